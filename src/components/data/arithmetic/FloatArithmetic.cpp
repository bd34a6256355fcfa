/*
 * Computes float functions of one or two inputs in two ways. The simple operators hold no state:
 * each pull fetches its inputs with the caller's stamp and works out the answer. Power, log and
 * the trigonometric family share a base that keeps m_result and the last trigger stamp; a new
 * trigger runs the subclass's Compute before it is passed on. Their pulls start with a computation
 * if none has happened yet, and after that each class decides when the kept result is stale.
 */
#include "components/data/arithmetic/FloatArithmetic.h"

#include <cmath>
#include <cstddef>

#include "components/data/arithmetic/DataMath.h"
#include "core/graph/InConnector.h"

namespace {

constexpr float kLargestFloat = 3.4028235e38f;

// The frequency of pitch 57 (440 Hz) as a fraction of 44100 Hz, and one
// twelfth of an octave, as the 32-bit floats the computation uses.
constexpr float kPitch57Frequency = 0.009977324f;
constexpr float kPitch57 = 57.0f;
constexpr float kSemitone = 0.083333336f;

// The last trigger stamp of a kept function before its first computation.
constexpr int kNeverComputed = -2;

// The 32-bit float nearest to pi / 2: Tan's strict bound.
constexpr float kHalfPi = 1.5707964f;

// The bound lies just above the true pi / 2, where the tangent would already have turned negative,
// so the comparison is strict. A NaN fails both tests and gives 0.
float Tangent(float x)
{
    return (x > -kHalfPi && x < kHalfPi) ? std::tan(x) : 0.0f;
}

// The range test keeps asin from returning NaN; a NaN input fails it as well and gives 0.
float ArcSine(float x)
{
    return (x >= -1.0f && x <= 1.0f) ? std::asin(x) : 0.0f;
}

float ArcCosine(float x)
{
    return (x >= -1.0f && x <= 1.0f) ? std::acos(x) : 0.0f;
}

// Ties a component type id to its function, so one class serves the whole family; a new function
// needs a row here.
struct TrigFunctionRow {
    short typeId;
    float (*apply)(float);
};

// clang-format off
const TrigFunctionRow kTrigFunctions[] = {
    {410, [](float x) { return std::sin(x); }},
    {411, [](float x) { return std::cos(x); }},
    {412, &Tangent},
    {413, &ArcSine},
    {414, &ArcCosine},
    {415, [](float x) { return std::atan(x); }},
    {416, [](float x) { return std::sinh(x); }},
    {417, [](float x) { return std::cosh(x); }},
    {418, [](float x) { return std::tanh(x); }},
};
// clang-format on

} // namespace

// ===========================================================================
// Pass-through components
// ===========================================================================

float CInstFloatAdd::R2L_GetFloat(int stamp, short /*index*/)
{
    // Pulled into a local first because C++ leaves the order of the operands of + open, and a pull
    // can run other components.
    const float y = PullFloat(1, stamp);
    return PullFloat(0, stamp) + y;
}

float CInstFloatSubtract::R2L_GetFloat(int stamp, short /*index*/)
{
    const float x = PullFloat(0, stamp);
    return x - PullFloat(1, stamp);
}

float CInstFloatMult::R2L_GetFloat(int stamp, short /*index*/)
{
    const float y = PullFloat(1, stamp);
    return PullFloat(0, stamp) * y;
}

int CInstFloatMult::R2L_GetInt(int stamp, short index)
{
    // The product is formed in floats and cut afterwards: 2.5 * 3 is 7.5 and answers 7, where
    // cutting the inputs first would give 6.
    return pf::data::TruncateToInt(R2L_GetFloat(stamp, index));
}

float CInstFloatDivide::R2L_GetFloat(int stamp, short /*index*/)
{
    const float x = PullFloat(0, stamp);
    const float y = PullFloat(1, stamp);
    // Negative zero compares equal to 0 too, so it also answers 0.
    return y == 0.0f ? 0.0f : x / y;
}

float CInstFloatMax::R2L_GetFloat(int stamp, short /*index*/)
{
    const float x = PullFloat(0, stamp);
    const float y = PullFloat(1, stamp);
    // The comparison picks an input, not a value: with x = 3 and y = 5, 5 < 3 is false and input 1
    // is pulled again. A NaN on either side makes the test false and also picks input 1.
    return PullFloat(y < x ? 0 : 1, stamp);
}

float CInstFloatMin::R2L_GetFloat(int stamp, short /*index*/)
{
    const float x = PullFloat(0, stamp);
    const float y = PullFloat(1, stamp);
    return PullFloat(y > x ? 0 : 1, stamp);
}

float CInstFloatInvert::R2L_GetFloat(int stamp, short /*index*/)
{
    const float x = PullFloat(0, stamp);
    // Both zeros give the positive largest float, since -0 equals 0 here.
    return x == 0.0f ? kLargestFloat : 1.0f / x;
}

float CInstFloatInverse::R2L_GetFloat(int stamp, short /*index*/)
{
    return -PullFloat(0, stamp);
}

float CInstFloatAbs::R2L_GetFloat(int stamp, short /*index*/)
{
    return std::fabs(PullFloat(0, stamp));
}

// ===========================================================================
// CInstPitchToFrequency
// ===========================================================================

float CInstPitchToFrequency::R2L_GetFloat(int stamp, short /*index*/)
{
    // Pitch 69 is (69 - 57) / 12 = 1 octave up, which doubles the fraction to about 0.019955, or
    // 880 Hz.
    const float octaves = (PullFloat(0, stamp) - kPitch57) * kSemitone;
    return kPitch57Frequency * float(std::pow(2.0, double(octaves)));
}

void CInstPitchToFrequency::L2R_TriggerId(int stamp, short /*index*/)
{
    PassOn(stamp);
}

// ===========================================================================
// CInstKeptFloatBase
// ===========================================================================

CInstKeptFloatBase::CInstKeptFloatBase(CSynthBase* root, CInstModuleBase* parent,
                                       const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstOperatorBase(root, parent, symbol, gridX, gridY)
{
    // Assigned in the body because the member belongs to a base class and can't stand in this
    // initializer list.
    m_lastTriggerStamp = kNeverComputed;
}

void CInstKeptFloatBase::L2R_TriggerId(int stamp, short /*index*/)
{
    if (!TakeNewStamp(stamp))
        return;
    // The result must be stored before the trigger goes on, since components downstream may pull
    // it while PassOn runs.
    m_result = Compute(stamp);
    PassOn(stamp);
}

bool CInstKeptFloatBase::NeverComputed() const
{
    return m_lastTriggerStamp == kNeverComputed;
}

// The stamp is stored before Compute, so NeverComputed is already false while the inputs are being
// pulled.
void CInstKeptFloatBase::ComputeFirst(int stamp)
{
    m_lastTriggerStamp = stamp;
    m_result = Compute(stamp);
}

// Leaves m_lastTriggerStamp alone and passes no trigger on. A component that has never computed
// therefore still computes at its first pull, and nothing downstream is told of the new value from
// here.
void CInstKeptFloatBase::RecomputeWhenUnlinked()
{
    const CInConnector* input = GetInput(0);
    if (input && input->GetLinkCount() == 0)
        m_result = Compute(NextCallId());
}

// ===========================================================================
// CInstFloatPower
// ===========================================================================

float CInstFloatPower::R2L_GetFloat(int stamp, short /*index*/)
{
    if (NeverComputed()) {
        m_lastPulledStamp = stamp;
        ComputeFirst(stamp);
        return m_result;
    }
    // Example: after a first pull with stamp 10, a pull with 11 outside a fan-out answers the kept
    // result but still records 11, so another pull with 11 does not compute even inside a fan-out.
    if (stamp == m_lastPulledStamp)
        return m_result;
    m_lastPulledStamp = stamp;
    if (stamp != m_lastTriggerStamp && InTriggerFanOut())
        m_result = Compute(stamp);
    return m_result;
}

float CInstFloatPower::Compute(int stamp)
{
    // The inputs run against the usual reading order: 3 on input 0 and 2 on input 1 give 2 ^ 3 =
    // 8.
    const float exponent = PullFloat(0, stamp);
    const float base = PullFloat(1, stamp);
    return float(std::pow(double(base), double(exponent)));
}

// ===========================================================================
// CInstLog10
// ===========================================================================

float CInstLog10::R2L_GetFloat(int stamp, short /*index*/)
{
    if (NeverComputed())
        ComputeFirst(stamp);
    return m_result;
}

void CInstLog10::OnInLinkChanged(short /*inIndex*/)
{
    RecomputeWhenUnlinked();
}

float CInstLog10::Compute(int stamp)
{
    const float x = PullFloat(0, stamp);
    // Zero, negative and NaN inputs all fail the test and give 0, so no infinity or NaN comes from
    // them; 1000 gives 3.
    return x > 0.0f ? std::log10(x) : 0.0f;
}

// ===========================================================================
// CInstTrigFunction
// ===========================================================================

float CInstTrigFunction::R2L_GetFloat(int stamp, short /*index*/)
{
    // The recomputing branch does not store its stamp, so repeated pulls with one stamp compute
    // each time until a trigger brings that stamp.
    if (NeverComputed())
        ComputeFirst(stamp);
    else if (stamp != m_lastTriggerStamp)
        m_result = Compute(stamp);
    return m_result;
}

void CInstTrigFunction::OnInLinkChanged(short /*inIndex*/)
{
    RecomputeWhenUnlinked();
}

float CInstTrigFunction::Compute(int stamp)
{
    // The input is pulled before the table is searched, so this happens even for a type id without
    // a row, which answers 0.
    const float x = PullFloat(0, stamp);
    for (const TrigFunctionRow& row : kTrigFunctions)
        if (row.typeId == GetTypeId())
            return row.apply(x);
    return 0.0f;
}
