/*
 * Implements arithmetic whose connectors take on the types they are linked to. Float and int pulls
 * each fetch the inputs in their own type, so an int result never passes through a float.
 * Multiply, Divide and Modulus can also combine a whole list with one float: a trigger builds the
 * list through KeepList, and list pulls only hand out what was kept. That path opens only when the
 * input types match, which depends on the retyping done after loading and at each link change.
 */
#include "components/data/arithmetic/GeneralArithmetic.h"

#include "components/data/arithmetic/DataMath.h"
#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"

using namespace pf::conn;
using pf::data::TruncateToInt;

namespace {

// The int answer of Divide and Modulus for a zero divisor.
constexpr int kZeroDivisorAnswer = -1;

float Product(float element, float y)
{
    return element * y;
}

// There is no zero test here, so with IEEE floats 1 / 0 gives infinity; the -1 answer belongs to
// the int pull alone.
float Quotient(float x, float y)
{
    return x / y;
}

// Modulus's float rule: the remainder of the truncated values, the sign of
// x's; -1 when y truncates to 0.
float Remainder(float x, float y)
{
    // Both values are cut before dividing: 7.9 and 2.5 become 7 mod 2 = 1. The test must follow
    // the cut, because a y of 0.5 also becomes 0. An answer of -1 is not proof of a zero divisor,
    // as -7 mod 2 gives it too.
    const int divisor = TruncateToInt(y);
    if (divisor == 0)
        return float(kZeroDivisorAnswer);
    return float(pf::data::RemainderTowardZero(TruncateToInt(x), divisor));
}

} // namespace

// ===========================================================================
// CInstAdd
// ===========================================================================

float CInstAdd::R2L_GetFloat(int stamp, short /*index*/)
{
    const float y = PullFloat(1, stamp);
    return PullFloat(0, stamp) + y;
}

int CInstAdd::R2L_GetInt(int stamp, short /*index*/)
{
    // Ints are pulled as ints and added modulo 2^32, which stays exact where a float would round
    // large values.
    const int y = PullInt(1, stamp);
    return pf::data::WrappingAdd(PullInt(0, stamp), y);
}

bool CInstAdd::IsInAdaptive(short inIndex)
{
    return inIndex >= 0 && inIndex < GetInputCount();
}

void CInstAdd::SetOutType(short outIndex, int type)
{
    COutConnector* out = GetOutput(outIndex);
    if (!out)
        return;
    // Recorded before type is replaced below; afterwards a Template request could no longer be
    // told from a concrete one.
    m_bTypeRequested = type != Template;
    // A Template request settles on the type already agreed, and only without one asks what the
    // output is linked to. With neither, type is None and the next step turns it back into
    // Template.
    if (type == Template)
        type = m_commonType != None ? m_commonType : out->GetDownstreamType();
    m_commonType = type != None ? type : int(Template);
    out->SetType(m_commonType);
}

// ===========================================================================
// CInstAdaptiveArithmeticBase
// ===========================================================================

CInstAdaptiveArithmeticBase::CInstAdaptiveArithmeticBase(CSynthBase* root,
                                                         CInstModuleBase* parent,
                                                         const CSymbol* symbol, BYTE gridX,
                                                         BYTE gridY, int listType)
    : CInstOperatorBase(root, parent, symbol, gridX, gridY), m_listType(listType)
{
}

// Ignores the stamp and pulls nothing: the list dates from the last trigger that built one. The
// component owns it, and the pointer is good only until KeepList replaces or clears it.
CFloatBuffer* CInstAdaptiveArithmeticBase::R2L_GetFloatList(int /*stamp*/, short /*index*/)
{
    return ListInputsTyped() ? m_pResult.get() : nullptr;
}

// Applies the same rules as a link change to every connector, so that types match the links a
// loaded schematic has.
void CInstAdaptiveArithmeticBase::OnAfterLoad()
{
    for (short i = 0; i < GetInputCount(); ++i)
        RetypeInput(i);
    for (short i = 0; i < GetOutputCount(); ++i)
        RetypeOutput(i);
}

void CInstAdaptiveArithmeticBase::OnInLinkChanged(short inIndex)
{
    RetypeInput(inIndex);
}

void CInstAdaptiveArithmeticBase::OnOutLinkChanged(short outIndex)
{
    RetypeOutput(outIndex);
}

// The type of y must be exactly Float: with an Int source on input 1 the component gives no list,
// even when input 0 carries the right kind.
bool CInstAdaptiveArithmeticBase::ListInputsTyped() const
{
    const CInConnector* list = GetInput(0);
    const CInConnector* y = GetInput(1);
    return list && y && list->GetType() == m_listType && y->GetType() == Float;
}

void CInstAdaptiveArithmeticBase::KeepList(const float* values, int count, float y,
                                           float (*combine)(float, float))
{
    // A missing or empty list clears the kept one, so later pulls answer null instead of old data.
    if (!values || count <= 0) {
        m_pResult.reset();
        return;
    }
    // Built before the old list goes, which may be the one being read.
    auto result = std::make_unique<CFloatBuffer>(count);
    // Each element goes first and y second, which matters for the quotient and remainder: {6, 9}
    // with y = 3 gives {2, 3} for Divide.
    for (int i = 0; i < count; ++i)
        result->m_pData[i] = combine(values[i], y);
    m_pResult = std::move(result);
}

void CInstAdaptiveArithmeticBase::RetypeInput(short inIndex)
{
    CInConnector* input = GetInput(inIndex);
    if (!input)
        return;
    // The source type is asked for only when a link exists. No link, or a source of type None,
    // puts the input back to Template, ready to adopt the next type.
    const int source = input->GetLinkCount() > 0 ? input->GetSourceType() : int(None);
    input->SetType(source != None ? source : int(Template));
}

void CInstAdaptiveArithmeticBase::RetypeOutput(short outIndex)
{
    COutConnector* output = GetOutput(outIndex);
    if (!output)
        return;
    // Outputs take their type from what they feed, the reverse of inputs, and fall back to
    // Template in the same way.
    const int wanted = output->GetDownstreamType();
    output->SetType(wanted != None ? wanted : int(Template));
}

// ===========================================================================
// CInstMultiply
// ===========================================================================

CInstMultiply::CInstMultiply(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                             BYTE gridX, BYTE gridY)
    : CInstAdaptiveArithmeticBase(root, parent, symbol, gridX, gridY, Graph)
{
}

float CInstMultiply::R2L_GetFloat(int stamp, short /*index*/)
{
    const float x = PullFloat(0, stamp);
    return x * PullFloat(1, stamp);
}

int CInstMultiply::R2L_GetInt(int stamp, short /*index*/)
{
    const int y = PullInt(1, stamp);
    return pf::data::WrappingMultiply(PullInt(0, stamp), y);
}

void CInstMultiply::L2R_TriggerId(int stamp, short /*index*/)
{
    if (!TakeNewStamp(stamp))
        return;
    if (ListInputsTyped()) {
        // When input 0 yields no list at all, KeepList is not called and the previous result
        // stays; only a list without elements clears it.
        if (const CFloatBuffer* list = GetInput(0)->GetGraph(stamp))
            KeepList(list->m_pData, list->m_count, PullFloat(1, stamp), &Product);
    }
    // Passed on for plain numbers as well, and after KeepList, so a list pull made in response
    // finds the new list.
    PassOn(stamp);
}

// ===========================================================================
// CInstDivideBase
// ===========================================================================

CInstDivideBase::CInstDivideBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                                 BYTE gridX, BYTE gridY, float (*combine)(float, float))
    : CInstAdaptiveArithmeticBase(root, parent, symbol, gridX, gridY, FloatArray),
      m_combine(combine)
{
}

void CInstDivideBase::L2R_TriggerId(int stamp, short index)
{
    // A trigger from input 1 ends here: a new y takes effect in the list only at the next trigger
    // from input 0. TakeNewStamp is called first, so such a trigger still has its stamp taken.
    if (!TakeNewStamp(stamp) || index == 1)
        return;
    if (ListInputsTyped()) {
        // The array is handed on as a bare pointer and count, which lets KeepList serve both this
        // type and the buffer Multiply reads.
        if (const CFloatArray* array = GetInput(0)->GetFloatArray(stamp))
            KeepList(array->data(), int(array->size()), PullFloat(1, stamp), m_combine);
    }
    PassOn(stamp);
}

// ===========================================================================
// CInstDivide
// ===========================================================================

CInstDivide::CInstDivide(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                         BYTE gridX, BYTE gridY)
    : CInstDivideBase(root, parent, symbol, gridX, gridY, &Quotient)
{
}

float CInstDivide::R2L_GetFloat(int stamp, short /*index*/)
{
    const float x = PullFloat(0, stamp);
    return Quotient(x, PullFloat(1, stamp));
}

int CInstDivide::R2L_GetInt(int stamp, short /*index*/)
{
    const int x = PullInt(0, stamp);
    const int y = PullInt(1, stamp);
    // The zero test has to come first, since DivideTowardZero would answer 0 rather than -1. Other
    // quotients are cut toward zero: -7 / 2 is -3.
    return y == 0 ? kZeroDivisorAnswer : pf::data::DivideTowardZero(x, y);
}

// ===========================================================================
// CInstModulus
// ===========================================================================

CInstModulus::CInstModulus(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                           BYTE gridX, BYTE gridY)
    : CInstDivideBase(root, parent, symbol, gridX, gridY, &Remainder)
{
}

float CInstModulus::R2L_GetFloat(int stamp, short /*index*/)
{
    // Here y is pulled before x, while the int pull below takes x first; keep each order, as pulls
    // run other components.
    const float y = PullFloat(1, stamp);
    return Remainder(PullFloat(0, stamp), y);
}

int CInstModulus::R2L_GetInt(int stamp, short /*index*/)
{
    const int x = PullInt(0, stamp);
    const int y = PullInt(1, stamp);
    // As in Divide, zero is caught before the helper, which would answer 0. The sign follows x: 7
    // mod -2 is 1.
    return y == 0 ? kZeroDivisorAnswer : pf::data::RemainderTowardZero(x, y);
}
