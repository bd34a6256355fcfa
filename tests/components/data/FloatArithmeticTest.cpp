// The float arithmetic and functions: their answers, the pull order of Max
// and Min, the trigger rules and the kept results of Power, Log10 and the
// trigonometric family.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "components/data/DataTestSupport.h"
#include "components/data/arithmetic/FloatArithmetic.h"

namespace pf_data_test {
namespace {

class FloatArithmetic : public DataTest {
protected:
    // A component of the type id with a Float source on each of its inputs.
    CInstBase* WithSources(short typeId, std::vector<ValueSource*>& sources)
    {
        CInstBase* inst = Add<CInstBase>(typeId);
        sources.clear();
        for (int i = 0; inst && i < inst->GetInputCount(); ++i) {
            sources.push_back(NewSource(Float));
            Wire(sources.back(), 0, inst, i);
        }
        return inst;
    }
    static size_t PullCount(const std::vector<ValueSource*>& sources)
    {
        size_t count = 0;
        for (const ValueSource* source : sources)
            count += source->m_pullStamps.size();
        return count;
    }
};

TEST_F(FloatArithmetic, AnswersAfterATrigger)
{
    struct Case {
        short typeId;
        float x, y;
        float expected;
    };
    const Case cases[] = {
        {59, 1.5f, 2.25f, 3.75f},          // Add
        {63, 1.5f, 2.25f, -0.75f},         // Subtract
        {56, 2.5f, -1.0f, -2.5f},          // Mult
        {66, 7.0f, 2.0f, 3.5f},            // Divide
        {66, 7.0f, 0.0f, 0.0f},            //   by zero
        {58, -1.0f, -3.0f, -1.0f},         // Max
        {57, -1.0f, -3.0f, -3.0f},         // Min
        {99, 3.0f, 2.0f, 8.0f},            // Power: input 1 raised to input 0
        {99, 0.5f, -4.0f, NAN},            //   negative base, fractional exponent
        {99, -1.0f, 0.0f, INFINITY},       //   zero base, negative exponent
        {306, 4.0f, 0, 0.25f},             // Invert
        {306, 0.0f, 0, 3.4028235e38f},     //   of zero
        {305, 2.0f, 0, -2.0f},             // Inverse
        {304, -2.5f, 0, 2.5f},             // Abs
        {240, 1000.0f, 0, 3.0f},           // Log10
        {240, 0.0f, 0, 0.0f},
        {240, -1.0f, 0, 0.0f},
        {283, 57.0f, 0, 0.009977324f},     // Pitch to Frequency
        {283, 69.0f, 0, 0.019954648f},
        {410, 0.5f, 0, std::sin(0.5f)},    // Sin
        {411, 0.5f, 0, std::cos(0.5f)},    // Cos
        {412, 0.5f, 0, std::tan(0.5f)},    // Tan
        {412, 1.5707964f, 0, 0.0f},        //   at the strict bound
        {412, -1.5707964f, 0, 0.0f},
        {413, 1.0f, 0, std::asin(1.0f)},   // Sin Inverse
        {413, -1.0001f, 0, 0.0f},
        {414, 1.0001f, 0, 0.0f},           // Cos Inverse
        {414, -1.0f, 0, std::acos(-1.0f)},
        {415, 2.0f, 0, std::atan(2.0f)},   // Tan Inverse
        {416, 1.0f, 0, std::sinh(1.0f)},   // Sinh
        {417, 1.0f, 0, std::cosh(1.0f)},   // Cosh
        {418, 1.0f, 0, std::tanh(1.0f)},   // Tanh
    };
    int stamp = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type id " << c.typeId << " x " << c.x << " y " << c.y);
        std::vector<ValueSource*> sources;
        CInstBase* inst = WithSources(c.typeId, sources);
        ASSERT_NE(inst, nullptr);
        sources[0]->m_float = c.x;
        if (sources.size() > 1)
            sources[1]->m_float = c.y;
        inst->L2R_TriggerId(++stamp, 0);
        const float answer = inst->R2L_GetFloat(stamp, 0);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(answer)) << answer;
        else
            EXPECT_FLOAT_EQ(answer, c.expected);
    }
}

TEST_F(FloatArithmetic, MultAnswersIntPullsTowardZeroSaturating)
{
    std::vector<ValueSource*> sources;
    CInstBase* mult = WithSources(56, sources);
    struct Case {
        float x, y;
        int expected;
    };
    const Case cases[] = {
        {2.5f, -1.0f, -2}, {1.9f, 1.0f, 1}, {NAN, 1.0f, 0}, {1e10f, 1.0f, INT_MAX}, {-1e10f, 1.0f, INT_MIN},
    };
    int stamp = 10;
    for (const Case& c : cases) {
        sources[0]->m_float = c.x;
        sources[1]->m_float = c.y;
        EXPECT_EQ(mult->R2L_GetInt(++stamp, 0), c.expected) << c.x;
        // y is pulled first, both with the caller's stamp.
        EXPECT_EQ(sources[1]->m_pullStamps.back(), stamp);
        EXPECT_EQ(sources[0]->m_pullStamps.back(), stamp);
    }
}

TEST_F(FloatArithmetic, MaxAndMinAnswerTheSecondPullOfTheChosenInput)
{
    for (short typeId : {58, 57}) {
        SCOPED_TRACE(testing::Message() << "type id " << typeId);
        std::vector<ValueSource*> sources;
        CInstBase* inst = WithSources(typeId, sources);
        // A tie chooses input 1, which answers something else the second
        // time.
        sources[0]->m_float = 5.0f;
        sources[1]->m_floats = {5.0f, 7.0f};
        EXPECT_EQ(inst->R2L_GetFloat(20, 0), 7.0f);
        EXPECT_EQ(sources[0]->m_pullStamps, (std::vector<int>{20}));
        EXPECT_EQ(sources[1]->m_pullStamps, (std::vector<int>{20, 20}));
    }
    std::vector<ValueSource*> sources;
    CInstBase* max = WithSources(58, sources);
    sources[0]->m_floats = {9.0f, 4.0f};
    sources[1]->m_float = 5.0f;
    EXPECT_EQ(max->R2L_GetFloat(21, 0), 4.0f); // input 0 chosen and pulled again
    EXPECT_EQ(sources[0]->m_pullStamps.size(), 2u);
}

TEST_F(FloatArithmetic, TriggersPassOncePerStampExceptPitchToFrequency)
{
    for (short typeId : {59, 99, 240, 411, 283}) {
        SCOPED_TRACE(testing::Message() << "type id " << typeId);
        CInstBase* inst = Add<CInstBase>(typeId);
        ValueSource* upstream = NewSource(Float);
        for (int i = 0; i < inst->GetInputCount(); ++i)
            Wire(upstream, 0, inst, i);
        TriggerProbe* downstream = NewProbe(Float);
        Wire(inst, 0, downstream, 0);

        // One stamp reaching both inputs (or twice the one input).
        upstream->Fire(30);
        if (inst->GetInputCount() == 1)
            upstream->Fire(30);
        upstream->Fire(31);
        const std::vector<int> expected =
            typeId == 283 ? std::vector<int>{30, 30, 31} : std::vector<int>{30, 31};
        EXPECT_EQ(downstream->Stamps(), expected);
    }
}

TEST_F(FloatArithmetic, PowerComputesOnATriggerAndOnNewStampsOfAFanOut)
{
    std::vector<ValueSource*> sources;
    auto* power = static_cast<CInstFloatPower*>(WithSources(99, sources));
    sources[0]->m_float = 2.0f;
    sources[1]->m_float = 3.0f;

    // The first pull computes.
    EXPECT_EQ(power->R2L_GetFloat(10, 0), 9.0f);
    EXPECT_EQ(PullCount(sources), 2u);
    sources[1]->m_float = 4.0f;
    // The same stamp, and a new one outside a fan-out, answer the kept result.
    EXPECT_EQ(power->R2L_GetFloat(10, 0), 9.0f);
    EXPECT_EQ(power->R2L_GetFloat(11, 0), 9.0f);
    EXPECT_EQ(PullCount(sources), 2u);
    // A new stamp during a fan-out computes again, once.
    m_synth.RaiseFanOutDepth();
    EXPECT_EQ(power->R2L_GetFloat(12, 0), 16.0f);
    sources[1]->m_float = 5.0f;
    EXPECT_EQ(power->R2L_GetFloat(12, 0), 16.0f);
    EXPECT_EQ(PullCount(sources), 4u);
    m_synth.LowerFanOutDepth();
    // A trigger computes; a pull of its stamp, fanned out or not, does not.
    power->L2R_TriggerId(13, 1);
    EXPECT_EQ(PullCount(sources), 6u);
    m_synth.RaiseFanOutDepth();
    EXPECT_EQ(power->R2L_GetFloat(13, 0), 25.0f);
    m_synth.LowerFanOutDepth();
    EXPECT_EQ(PullCount(sources), 6u);
    // A repeated trigger is ignored.
    power->L2R_TriggerId(13, 0);
    EXPECT_EQ(PullCount(sources), 6u);
}

TEST_F(FloatArithmetic, Log10ComputesOnTriggersAndOnItsFirstPullOnly)
{
    std::vector<ValueSource*> sources;
    CInstBase* log = WithSources(240, sources);
    sources[0]->m_float = 100.0f;
    EXPECT_EQ(log->R2L_GetFloat(10, 0), 2.0f);
    sources[0]->m_float = 1000.0f;
    EXPECT_EQ(log->R2L_GetFloat(11, 0), 2.0f);
    m_synth.RaiseFanOutDepth();
    EXPECT_EQ(log->R2L_GetFloat(12, 0), 2.0f);
    m_synth.LowerFanOutDepth();
    EXPECT_EQ(sources[0]->m_pullStamps, (std::vector<int>{10}));
    log->L2R_TriggerId(13, 0);
    EXPECT_EQ(log->R2L_GetFloat(14, 0), 3.0f);
    EXPECT_EQ(sources[0]->m_pullStamps, (std::vector<int>{10, 13}));
}

TEST_F(FloatArithmetic, TrigFunctionComputesOnEveryPullButItsTriggersStamp)
{
    std::vector<ValueSource*> sources;
    CInstBase* sine = WithSources(410, sources);
    sources[0]->m_float = 0.0f;
    EXPECT_EQ(sine->R2L_GetFloat(10, 0), 0.0f);
    sources[0]->m_float = 1.0f;
    EXPECT_FLOAT_EQ(sine->R2L_GetFloat(11, 0), std::sin(1.0f));
    EXPECT_FLOAT_EQ(sine->R2L_GetFloat(11, 0), std::sin(1.0f));
    EXPECT_EQ(sources[0]->m_pullStamps, (std::vector<int>{10, 11, 11}));
    // The first pull's stamp became the last trigger stamp: not computed.
    sources[0]->m_float = 2.0f;
    EXPECT_FLOAT_EQ(sine->R2L_GetFloat(10, 0), std::sin(1.0f));
    sine->L2R_TriggerId(12, 0);
    EXPECT_FLOAT_EQ(sine->R2L_GetFloat(12, 0), std::sin(2.0f));
    EXPECT_EQ(sources[0]->m_pullStamps, (std::vector<int>{10, 11, 11, 12}));
}

TEST_F(FloatArithmetic, Log10AndCosComputeAgainWhenTheirInputLosesItsLink)
{
    struct Case {
        short typeId;
        float value;
        float linked;
        float unlinked;
    };
    const Case cases[] = {{240, 1000.0f, 3.0f, 0.0f}, {411, 3.1415927f, -1.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type id " << c.typeId);
        auto* inst = Add<CInstKeptFloatBase>(c.typeId);
        ValueSource* upstream = NewSource(Float);
        upstream->m_float = c.value;
        // Linking sends a trigger with a new stamp, which computes.
        CLink* link = Link(upstream, 0, inst, 0);
        EXPECT_FLOAT_EQ(inst->m_result, c.linked);
        Unlink(link);
        EXPECT_FLOAT_EQ(inst->m_result, c.unlinked);
        EXPECT_FLOAT_EQ(inst->R2L_GetFloat(inst->NextCallId(), 0), c.unlinked);
    }
}

} // namespace
} // namespace pf_data_test
