#include "components/dsp/streams/CaptureComponents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "components/dsp/DspTestSupport.h"
#include "support/RegisterPatterns.h"

using namespace dsp_test;

namespace {

// Counts the triggers that reach its input.
class TriggerCounter : public CInstBase {
public:
    TriggerCounter(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol)
        : CInstBase(root, parent, symbol, 0, 0)
    { }
    void L2R_TriggerId(int /*stamp*/, short /*index*/) override { ++m_triggers; }

    int m_triggers = 0;
};

class CaptureComponentsTest : public DspTest {
protected:
    // A Mono (or Poly) counter 1, 2, 3 ... into input 0 of `inst`, and a
    // section that compiles `inst` through its output 0.
    void Feed(CInstBase* inst, int type = Mono)
    {
        Connect(Text({}, {type}, stream_test::kCounter), 0, inst, 0);
        m_section = std::make_unique<pf::OfflineSection>(*m_engine, 1, type);
        m_section->Connect(inst, 0, 0);
        ASSERT_TRUE(m_section->Build());
    }
    TriggerCounter* Counter(CInstBase* from, int output)
    {
        auto* counter = Add<TriggerCounter>(OwnSymbol({Trigger}, {}));
        Connect(from, output, counter, 0);
        return counter;
    }
    static std::vector<float> Counts(int first, int last)
    {
        std::vector<float> counts;
        for (int n = first; n <= last; ++n)
            counts.push_back(float(n));
        return counts;
    }
    CFloatArray Array(CInstBase* inst, short output)
    {
        return *inst->R2L_GetFloatArray(m_engine->NextCallId(), output);
    }

    std::unique_ptr<pf::OfflineSection> m_section;
};

TEST_F(CaptureComponentsTest, NamesAndHelpTexts)
{
    ExpectNames({
        {159, "Mono to Graph",
            "Creates a graph from a mono signal. Use this to look at a signal on a display"},
        {177, "Poly to Graph",
            "Takes only the first 2048 samples from a poly signal and puts them in a float array"},
        {227, "Mono to Float", "Allows you to take an instant sample of data from a Mono stream"},
        {233, "Mono to Graph",
            "Takes a snapshot of samples from a mono signal. Use this to look at a signal on a display"},
    });
}

// A trigger takes the sample; a trigger goes out only when it changed.
TEST_F(CaptureComponentsTest, MonoToFloatTakesTheSampleAndTriggersOnChangeOnly)
{
    auto* inst = Make<CInstMonoToFloat>(227);
    TriggerCounter* counter = Counter(inst, 0);
    Connect(Text({}, {Mono}, stream_test::kCounter), 0, inst, 0);
    // A tap: the engine's own section compiles it.
    m_engine->CompileOwnSection(false);
    BYTE* block = m_engine->GetRootSoundProcess()->GetDataBlock();
    // From registers of a fixed pattern: the section writes the capture's
    // holders as well as the block, so it runs once a frame.
    const pf_test::PatternEntry section(m_engine->GetCodeBufferA(), 0);
    auto run = [&](int frames) {
        for (int frame = 0; frame < frames; ++frame)
            section.Call(block, frame);
    };
    run(5);
    inst->L2R_TriggerId(m_engine->NextCallId(), 1);
    EXPECT_EQ(inst->R2L_GetFloat(0, 0), 5.0f);
    inst->L2R_TriggerId(m_engine->NextCallId(), 1);
    EXPECT_EQ(counter->m_triggers, 1);
    run(1);
    inst->L2R_TriggerId(m_engine->NextCallId(), 1);
    EXPECT_EQ(inst->R2L_GetFloat(0, 0), 6.0f);
    EXPECT_EQ(counter->m_triggers, 2);
}

// The number of samples is clamped to 1 .. 16,384; the array follows it.
TEST_F(CaptureComponentsTest, MonoToGraphLengthIsClamped)
{
    const struct {
        int samples;
        size_t length;
    } cases[] = {{0, 1}, {-5, 1}, {20000, 16384}, {100, 100}, {16384, 16384}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        auto* inst = Make<CInstMonoToGraph>(233);
        Connect(Value(float(c.samples), Int), 0, inst, 1);
        inst->L2R_TriggerId(m_engine->NextCallId(), 1);
        EXPECT_EQ(Array(inst, 0).size(), c.length);
        Feed(inst);
        m_section->Run(int(c.length) + 3);
        inst->L2R_TriggerId(m_engine->NextCallId(), 2);
        const CFloatArray array = Array(inst, 0);
        ASSERT_EQ(array.size(), c.length);
        EXPECT_EQ(array.back(), float(c.length + 3));
    }
}

// After loading, Mono to Graph takes its length from input 1 and its input
// the Mono type.
TEST_F(CaptureComponentsTest, MonoToGraphTakesItsLengthAfterLoading)
{
    auto* inst = Make<CInstMonoToGraph>(233);
    Connect(Value(100, Int), 0, inst, 1);
    inst->OnAfterLoad();
    EXPECT_EQ(Array(inst, 0).size(), 100u);
    EXPECT_EQ(inst->GetInput(0)->GetType(), Mono);
}

// A get after 1,500 samples with the length 1,024 gives the last 1,024
// samples, oldest first, and sends a trigger.
TEST_F(CaptureComponentsTest, MonoToGraphGivesTheRingOldestFirst)
{
    auto* inst = Make<CInstMonoToGraph>(233);
    TriggerCounter* counter = Counter(inst, 0);
    Feed(inst);
    EXPECT_EQ(Array(inst, 0), CFloatArray(1024, 0.0f));
    m_section->Run(1500);
    inst->L2R_TriggerId(m_engine->NextCallId(), 2);
    EXPECT_EQ(Array(inst, 0), Counts(477, 1500));
    EXPECT_EQ(counter->m_triggers, 1);
}

// A fresh buffered Mono to Graph shows 512 zeros; after 600 samples its
// ring's first 512 entries; its output carries the input on.
TEST_F(CaptureComponentsTest, MonoToGraphBufferShowsTheFirst512RingEntries)
{
    auto* inst = Make<CInstMonoToGraphBuffer>(159);
    EXPECT_EQ(Array(inst, 1), CFloatArray(512, 0.0f));
    Feed(inst);
    m_section->Run(600);
    EXPECT_EQ(Array(inst, 1), Counts(1, 512));
    EXPECT_EQ(m_section->GetLane(0, 0), 600.0f);
}

// Poly to Graph records the first samples of lane 0 (then keeps the newest
// in the last entry), passes its input on and leaves the zero slot alone.
TEST_F(CaptureComponentsTest, PolyToGraphRecordsTheFirstSamples)
{
    auto* inst = Make<CInstPolyToGraph>(177);
    TriggerCounter* counter = Counter(inst, 1);
    Feed(inst, Poly);
    m_section->Run(10);
    CFloatArray expected = Counts(1, 10);
    expected.resize(2048, 0.0f);
    EXPECT_EQ(Array(inst, 1), expected);
    EXPECT_EQ(m_section->GetLane(0, 2), 10.0f);
    inst->L2R_TriggerId(m_engine->NextCallId(), 1);
    inst->L2R_TriggerId(m_engine->NextCallId(), 0);
    EXPECT_EQ(counter->m_triggers, 1);

    m_section->Run(2990);
    const CFloatArray array = Array(inst, 1);
    EXPECT_EQ(CFloatArray(array.begin(), array.end() - 1), Counts(1, 2047));
    EXPECT_EQ(array.back(), 3000.0f);
    const BYTE zero[16] = {};
    EXPECT_EQ(std::memcmp(m_section->GetDataBlock(), zero, 16), 0);
}

// Mono to Float and Mono to Graph are in the engine's tap lists while they
// exist and are linked; they count as running destinations.
TEST_F(CaptureComponentsTest, TapsJoinAndLeaveTheEngineLists)
{
    const struct {
        short typeId;
        const std::vector<CStreamTapBase*>& (CSynth::*list)() const;
    } cases[] = {{227, &CSynth::GetMonoTaps}, {233, &CSynth::GetGraphTaps}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeId);
        std::unique_ptr<CInstBase> inst(CreateInst(m_engine.get(), Root(), c.typeId, 0, 0));
        ASSERT_NE(inst, nullptr);
        auto* tap = dynamic_cast<CStreamTapBase*>(inst.get());
        auto listed = [&](CInstBase*) {
            const auto& taps = (m_engine.get()->*c.list)();
            return std::count(taps.begin(), taps.end(), tap);
        };
        EXPECT_EQ(listed(inst.get()), 1);
        EXPECT_TRUE(inst->L2R_AmIRunning(m_engine->NextCallId(), 0));
        inst->UnlinkAll();
        EXPECT_EQ(listed(inst.get()), 0);
        inst->RelinkAll();
        EXPECT_EQ(listed(inst.get()), 1);
        inst.reset();
        EXPECT_EQ(listed(nullptr), 0);

        std::unique_ptr<CInstBase> outside(CreateInst(nullptr, nullptr, c.typeId, 0, 0));
        EXPECT_EQ((m_engine.get()->*c.list)().size(), 0u);
    }
}

} // namespace
