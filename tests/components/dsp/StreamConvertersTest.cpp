#include "components/dsp/streams/StreamConverters.h"

#include <gtest/gtest.h>

#include <climits>

#include "components/dsp/DspTestSupport.h"

using namespace dsp_test;

namespace {

// A component with a Float and a FloatArray output whose values are set.
class ValueSource : public CInstBase {
public:
    ValueSource(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol)
        : CInstBase(root, parent, symbol, 0, 0)
    { }
    float R2L_GetFloat(int, short) override { return m_value; }
    CFloatArray* R2L_GetFloatArray(int, short) override { return m_hasArray ? &m_array : nullptr; }

    float m_value = 0.0f;
    CFloatArray m_array;
    bool m_hasArray = true;
};

class StreamConvertersTest : public DspTest {
protected:
    ValueSource* Values() { return Add<ValueSource>(OwnSymbol({}, {Float, FloatArray})); }
};

std::array<uint32_t, 4> IntBits(const std::array<int32_t, 4>& values)
{
    return LaneSource::Ints(values);
}

std::array<uint32_t, 4> FloatBits(const std::array<float, 4>& values)
{
    return LaneSource::Floats(values);
}

// Both int conversions give the same lanes with the SSE2 text and with the
// x87 text; rounding is to nearest, ties to even.
TEST_F(StreamConvertersTest, IntConversionsWithAndWithoutSse2)
{
    struct Case {
        short typeId;
        std::array<uint32_t, 4> in, out;
    };
    const Case cases[] = {
        {185, FloatBits({2.5f, 3.5f, -2.5f, -7.75f}), IntBits({2, 4, -2, -8})},
        {186, IntBits({2050, -1, INT_MIN, 7}), FloatBits({2050, -1, -2147483648.0f, 7})},
    };
    for (bool sse2 : {true, false}) {
        SetSse2Flag(sse2);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.typeId << (sse2 ? " SSE2" : " x87"));
            CInstDynBase2* inst = Make<CInstDynBase2>(c.typeId);
            EXPECT_EQ(inst->GetAsmText().Find("xmm") >= 0, sse2);
            Connect(Source(c.in), 0, inst, 0);
            pf::OfflineSection section(*m_engine);
            section.Connect(inst, 0, 0);
            ASSERT_TRUE(section.Build());
            section.Run(1);
            EXPECT_EQ(Bits(section), c.out);
        }
    }
}

// Unpack then Pack restores four distinct lanes, with either instruction
// set; each unpacked output holds its lane in lane 0.
TEST_F(StreamConvertersTest, UnpackThenPackRestoresTheLanes)
{
    const std::array<uint32_t, 4> lanes = FloatBits({1.5f, -2, 3e6f, 0.25f});
    for (bool sse2 : {true, false}) {
        SCOPED_TRACE(sse2);
        SetSse2Flag(sse2);
        CInstBase* unpack = Make(206);
        CInstBase* pack = Make(205);
        Connect(Source(lanes, Mono4), 0, unpack, 0);
        for (int i = 0; i < 4; ++i)
            Connect(unpack, i, pack, i);
        pf::OfflineSection section(*m_engine, 5);
        section.Connect(pack, 0, 0);
        for (int i = 0; i < 4; ++i)
            section.Connect(unpack, i, i + 1);
        ASSERT_TRUE(section.Build());
        section.Run(1);
        EXPECT_EQ(Bits(section), lanes);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(section.GetLaneBits(i + 1, 0), lanes[size_t(i)]);
    }
}

// The index lanes wrap through the table's mask; a shorter array leaves the
// entries beyond it as the longer one set them.
TEST_F(StreamConvertersTest, FloatArrayToPolyReadsTheTableByIndex)
{
    auto* convert = Make<CInstFloatArrayToPoly>(184);
    ValueSource* values = Values();
    Connect(values, 1, convert, 0);
    Connect(Source(IntBits({2050, -1, 0, 9})), 0, convert, 1);
    pf::OfflineSection section(*m_engine);
    section.Connect(convert, 0, 0);
    ASSERT_TRUE(section.Build());

    values->m_array.resize(2100);
    for (size_t i = 0; i < values->m_array.size(); ++i)
        values->m_array[i] = float(i) + 0.5f;
    convert->L2R_TriggerId(m_engine->NextCallId(), 1);
    section.Run(1);
    EXPECT_EQ(Bits(section), FloatBits({2.5f, 2047.5f, 0.5f, 9.5f}));

    values->m_array = {-10, -11, -12};
    convert->OnAfterLoad();
    section.Run(1);
    EXPECT_EQ(Bits(section), FloatBits({-12, 2047.5f, -10, 9.5f}));

    // No array, or an empty one: nothing changes.
    values->m_hasArray = false;
    convert->L2R_TriggerId(m_engine->NextCallId(), 0);
    values->m_hasArray = true;
    values->m_array.clear();
    convert->L2R_TriggerId(m_engine->NextCallId(), 0);
    EXPECT_EQ(convert->GetTable()[0], -10.0f);
    EXPECT_EQ(convert->GetTable()[3], 3.5f);
}

// Float to Poly writes its value when the lanes are initialised; a trigger
// only takes the new value, which reaches the stream at the next
// initialisation.
TEST_F(StreamConvertersTest, FloatToPolyKeepsItsValueUntilTheNextInitialisation)
{
    auto* convert = Make<CInstFloatToPoly>(19);
    ValueSource* values = Values();
    Connect(values, 0, convert, 0);
    pf::OfflineSection section(*m_engine);
    section.Connect(convert, 0, 0);
    values->m_value = 1.5f;
    ASSERT_TRUE(section.Build());
    EXPECT_EQ(Bits(section), FloatBits({1.5f, 1.5f, 1.5f, 1.5f}));

    values->m_value = -4;
    convert->L2R_TriggerId(m_engine->NextCallId(), 0);
    section.Run(8);
    EXPECT_EQ(convert->GetValue(), -4.0f);
    EXPECT_EQ(Bits(section), FloatBits({1.5f, 1.5f, 1.5f, 1.5f}));
    ASSERT_TRUE(section.Build());
    EXPECT_EQ(Bits(section), FloatBits({-4, -4, -4, -4}));
}

// Poly To Poly has no slot: what reads it reads the zero slot.
TEST_F(StreamConvertersTest, PolyToPolyReadsAsTheZeroSlot)
{
    CInstBase* pass = Make(201);
    Connect(Floats({1, 2, 3, 4}), 0, pass, 0);
    pf::OfflineSection section(*m_engine);
    section.Connect(pass, 0, 0);
    ASSERT_TRUE(section.Build());
    section.Run(1);
    EXPECT_EQ(section.GetOffset(0), 0);
    EXPECT_EQ(Bits(section), IntBits({0, 0, 0, 0}));
}

// Pack, Unpack and Poly to PolyInt send their input type upstream when their
// links change and after loading, so adaptive components there take it.
TEST_F(StreamConvertersTest, ConvertersSendTheirInputTypeUpstream)
{
    struct Case {
        short typeId;
        int inputType;
    };
    const Case cases[] = {{205, Mono}, {206, Mono4}, {185, Poly}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        CInstBase* convert = Make(c.typeId);
        CInstBase* add = Make(15);
        Connect(add, 0, convert, 0);
        convert->L2R_LinkChanged(m_engine->NextCallId(), 0);
        EXPECT_EQ(add->m_outputs[0]->GetType(), c.inputType);
        EXPECT_EQ(add->m_inputs[0]->GetType(), c.inputType);

        CInstBase* later = Make(15);
        Connect(later, 0, convert, 0);
        convert->OnAfterLoad();
        EXPECT_EQ(later->m_outputs[0]->GetType(), c.inputType);
    }
}

TEST_F(StreamConvertersTest, NamesAndHelpTexts)
{
    const NameCase cases[] = {
        {19, "Float to Poly", ""},
        {184, "Float Array to Poly",
            "Creates a poly signal which consists of values extracted from a float array. The values "
            "are extracted using a poly int signal as an index"},
        {185, "Poly to PolyInt",
            "Converts a poly signal to a poly int signal by rounding each sample from a float to an int"},
        {186, "PolyInt to Poly",
            "Converts a poly int signal to a poly signal by changing each sample from an int to a float"},
        {201, "Poly To Poly", ""},
        {205, "Pack",
            "Packs 4 mono streams into one Mono4 which can then be connected to other stream components "
            "to process 4 channels at the same time.\nThis component is used to enhance performance in "
            "the mono section by taking advantage of SSE"},
        {206, "Unpack",
            "Unpacks 4 mono channels that were previously packed into a Mono4 using the Pack component"},
    };
    ExpectNames(cases);
    // Without an engine the int conversions keep no text.
    CInstPolyIntToPoly outside(nullptr, nullptr, GetSymbol(186), 0, 0);
    EXPECT_TRUE(outside.GetAsmText().IsEmpty());
    EXPECT_EQ(outside.GetCode(), nullptr);
}

} // namespace
