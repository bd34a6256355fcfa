#include "components/dsp/streams/StreamArithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "components/dsp/DspTestSupport.h"
#include "engine/SynthTables.h"

using namespace dsp_test;

namespace {

class StreamArithmeticTest : public DspTest {
protected:
    // out0 of the component with sources of the lanes given at its inputs,
    // after one frame.
    std::array<uint32_t, 4> Compute(short typeId, const std::vector<std::array<float, 4>>& inputs)
    {
        CInstBase* inst = Make(typeId);
        EXPECT_NE(inst, nullptr);
        for (size_t i = 0; i < inputs.size(); ++i)
            Connect(Floats(inputs[i]), 0, inst, int(i));
        pf::OfflineSection section(*m_engine);
        section.Connect(inst, 0, 0);
        EXPECT_TRUE(section.Build());
        section.Run(1);
        return Bits(section);
    }
};

std::array<uint32_t, 4> AsBits(const std::array<float, 4>& values)
{
    return LaneSource::Floats(values);
}

constexpr uint32_t kTrue = 0xFFFFFFFFu;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Input 0 is the left operand; a comparison gives all ones where it holds,
// and a NaN lane holds for the two "greater" predicates only.
TEST_F(StreamArithmeticTest, EveryTwoInputMemberLaneByLane)
{
    struct Case {
        short typeId;
        std::array<float, 4> in0, in1;
        std::array<uint32_t, 4> out;
    };
    const std::array<float, 4> a = {10, 20, 3, -4}, b = {1, 40, 0.5f, -16};
    const std::array<float, 4> nanLeft = {1, 2, kNaN, 4}, nanRight = {1, 3, 0, kNaN};
    const Case cases[] = {
        {15, a, b, AsBits({11, 60, 3.5f, -20})},
        {298, a, b, AsBits({11, 60, 3.5f, -20})},
        {295, a, b, AsBits({9, -20, 2.5f, 12})},
        {297, a, b, AsBits({9, -20, 2.5f, 12})},
        {20, a, b, AsBits({10, 800, 1.5f, 64})},
        {78, a, b, AsBits({10, 800, 1.5f, 64})},
        {294, a, b, AsBits({10, 0.5f, 6, 0.25f})},
        {296, a, b, AsBits({10, 0.5f, 6, 0.25f})},
        {86, a, b, AsBits({1, 20, 0.5f, -16})},
        {307, a, b, AsBits({1, 20, 0.5f, -16})},
        {85, a, b, AsBits({10, 40, 3, -4})},
        {308, a, b, AsBits({10, 40, 3, -4})},
        {321, nanLeft, nanRight, {kTrue, 0, kTrue, kTrue}},
        {325, nanLeft, nanRight, {kTrue, 0, kTrue, kTrue}},
        {320, nanLeft, nanRight, {0, 0, kTrue, kTrue}},
        {324, nanLeft, nanRight, {0, 0, kTrue, kTrue}},
        {319, nanLeft, nanRight, {kTrue, kTrue, 0, 0}},
        {323, nanLeft, nanRight, {kTrue, kTrue, 0, 0}},
        {318, nanLeft, nanRight, {0, kTrue, 0, 0}},
        {322, nanLeft, nanRight, {0, kTrue, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        EXPECT_EQ(Compute(c.typeId, {c.in0, c.in1}), c.out);
    }
}

TEST_F(StreamArithmeticTest, InvertIsTheApproximateReciprocal)
{
    const std::array<float, 4> in = {1, 3, -0.1f, 0};
    const std::array<uint32_t, 4> bits = Compute(38, {in});
    for (int lane = 0; lane < 3; ++lane) {
        float out;
        std::memcpy(&out, &bits[size_t(lane)], 4);
        const float exact = 1.0f / in[size_t(lane)];
        EXPECT_LE(std::fabs(out - exact), 1.5f * std::ldexp(1.0f, -12) * std::fabs(exact)) << lane;
    }
    float atZero;
    std::memcpy(&atZero, &bits[3], 4);
    EXPECT_TRUE(std::isinf(atZero));
}

// Lookups in the engine's sine table: the index rounds to nearest and wraps
// through the mask.
TEST_F(StreamArithmeticTest, TrigonometricLookups)
{
    struct Case {
        short typeId;
        float in;
        int index;
    };
    const Case cases[] = {
        {42, 1.0f, 16335},                     // sine: min(1, 0.997) x 16384 = 16334.848
        {42, -0.5f, 57344},                    // no lower clamp: -8192 wraps
        {43, 0.0f, 16384},                     // cosine: a quarter further on
        {43, 0.5f, 24576}, {44, 0.25f, 32768}, // tangent: 0.25 x 65536 + 16384
        {44, 1.0f, 16384},                     // no clamp, 81920 wraps
    };
    const float* sine = GetSineTable();
    ASSERT_NE(sine, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typeId << " " << c.in);
        const std::array<uint32_t, 4> bits = Compute(c.typeId, {{c.in, c.in, c.in, c.in}});
        uint32_t expected;
        std::memcpy(&expected, &sine[c.index], 4);
        EXPECT_EQ(bits, (std::array<uint32_t, 4>{expected, expected, expected, expected}));
    }
}

// Sine and cosine work on the samples whose index in the block is a multiple
// of 4, and hold their output in between; the rhythm restarts with each block.
TEST_F(StreamArithmeticTest, SineAndCosineChangeOnEveryFourthSampleOfABlock)
{
    TextInst* ramp = Text({}, {Poly}, "float step=0.001;movaps xmm0,out0;addps xmm0,step;movaps out0,xmm0;");
    CInstBase* sine = Make(42);
    CInstBase* cosine = Make(43);
    Connect(ramp, 0, sine, 0);
    Connect(ramp, 0, cosine, 0);
    pf::OfflineSection section(*m_engine, 2);
    section.Connect(sine, 0, 0);
    section.Connect(cosine, 0, 1);
    ASSERT_TRUE(section.Build());

    constexpr int kBlock = 441;
    std::array<uint32_t, 4> last[2] = {Bits(section, 0), Bits(section, 1)};
    for (int frame = 0; frame < 2 * kBlock + 20; ++frame) {
        section.Run(1, kBlock);
        const bool update = (frame % kBlock) % 4 == 0;
        for (int input = 0; input < 2; ++input) {
            const std::array<uint32_t, 4> now = Bits(section, input);
            EXPECT_EQ(now != last[input], update) << "frame " << frame << " input " << input;
            last[input] = now;
        }
    }
}

// A comparison takes the stream type of what reads it: its inputs (and the
// adaptive components upstream) become Poly for a PolyBoolean reader, Mono
// for a MonoBoolean one; its output takes the reader's type.
TEST_F(StreamArithmeticTest, ComparisonTakesItsInputTypeFromItsReader)
{
    struct Case {
        int readerType;
        int inputType;
    };
    const Case cases[] = {{PolyBoolean, Poly}, {MonoBoolean, Mono}, {Mono4, Stream}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readerType);
        CInstBase* compare = Make(320);
        CInstBase* add = Make(15);
        Connect(add, 0, compare, 0);
        pf::OfflineSection section(*m_engine, 1, c.readerType);
        section.Connect(compare, 0, 0);
        section.Input(0)->SetInOutType(m_engine->NextCallId(), c.readerType);
        EXPECT_EQ(compare->m_inputs[0]->GetType(), c.inputType);
        EXPECT_EQ(compare->m_inputs[1]->GetType(), c.inputType);
        EXPECT_EQ(compare->m_outputs[0]->GetType(), c.readerType);
        EXPECT_EQ(add->m_outputs[0]->GetType(), c.inputType);
    }
}

TEST_F(StreamArithmeticTest, NamesAndHelpTexts)
{
    const NameCase cases[] = {
        {15, "Stream Add", "Adds two signals together"},
        {297, "Stream Subtract", "Subtracts one signal from another"},
        {78, "Stream Multiply", "Multiplies two signals together"},
        {294, "Stream Divide", "Divides one signal by another"},
        {307, "Stream Min", "Calculates the minimum of two signals"},
        {85, "Stream Max", "Calculates the maximum of two signals"},
        {321, "Stream Greater or Equal To",
            "Calculates whether one signal is greater than or equal to another signal in value"},
        {325, "Mono Greater or Equal To",
            "Calculates whether one signal is greater than or equal to another signal in value"},
        {320, "Stream Greater", "Calculates whether one signal is greater than another in value"},
        {324, "Mono Greater", "Calculates whether one signal is greater than another in value"},
        {319, "Stream Less or Equal To",
            "Calculates one signal is less than or equal to another signal in value"},
        {322, "Mono Less", "Calculates whether one signal is less than another in value"},
        {38, "Poly Invert", ""},
        {42, "Poly Sine", ""},
        {43, "Poly Cosine", ""},
        {44, "Poly Tangent", ""},
    };
    ExpectNames(cases);
    // The arithmetic members are nameless without a symbol; the others are
    // not.
    CInstStreamAdd add(m_engine.get(), Root(), nullptr, 0, 0);
    EXPECT_EQ(add.GetTypeName(), CString());
    CInstPolySine sine(m_engine.get(), Root(), nullptr, 0, 0);
    EXPECT_EQ(sine.GetTypeName(), CString("Poly Sine"));
}

// Stream Multiply and Stream Divide assemble once per class; each instance
// binds a copy of its own. Released, the block is assembled again.
TEST_F(StreamArithmeticTest, MultiplyAndDivideShareOneBlockPerClass)
{
    struct Case {
        short streamId, monoId;
        EStreamFunction function;
        std::array<float, 4> result; // (1, 2, 3, 4) op 2, then op 4
    };
    const Case cases[] = {
        {20, 78, EStreamFunction::kMultiply, {8, 16, 24, 32}},
        {294, 296, EStreamFunction::kDivide, {0.125f, 0.25f, 0.375f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.streamId);
        auto* first = Make<CInstStreamFunction>(c.streamId);
        const CCode* shared = CInstStreamFunction::GetSharedCode(c.function);
        ASSERT_NE(shared, nullptr);
        auto* second = Make<CInstStreamFunction>(c.streamId);
        auto* mono = Make<CInstStreamFunction>(c.monoId);
        EXPECT_EQ(CInstStreamFunction::GetSharedCode(c.function), shared);
        EXPECT_NE(first->GetCode(), second->GetCode());
        EXPECT_NE(mono->GetCode(), shared);

        // A chain of two instances: each computes with its own offsets.
        Connect(Floats({1, 2, 3, 4}), 0, first, 0);
        Connect(Floats({2, 2, 2, 2}), 0, first, 1);
        Connect(first, 0, second, 0);
        Connect(Floats({4, 4, 4, 4}), 0, second, 1);
        pf::OfflineSection section(*m_engine);
        section.Connect(second, 0, 0);
        ASSERT_TRUE(section.Build());
        section.Run(1);
        EXPECT_EQ(Bits(section), AsBits(c.result));

        first->ReleaseShared();
        EXPECT_EQ(CInstStreamFunction::GetSharedCode(c.function), nullptr);
        Make(c.streamId);
        EXPECT_NE(CInstStreamFunction::GetSharedCode(c.function), nullptr);
    }
    // Rows without a class-wide block keep none.
    Make<CInstStreamFunction>(15)->ReleaseShared();
    EXPECT_EQ(CInstStreamFunction::GetSharedCode(EStreamFunction::kAdd), nullptr);
}

} // namespace
