// The Selector in compiled stream sections: the code it emits, run on real
// data through OfflineSection, its once-per-pass memories, the
// initialisation requests it passes on, the recompile after an index
// change, and (SelectorThreads) an index changed by the GUI thread while a
// render thread runs the section.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "RoutingTestSupport.h"
#include "components/data/flow/Selector.h"
#include "platform/lowmem/CodeSink.h"

namespace routing_test {
namespace {

class SelectorStream : public RoutingStreamTest {
protected:
    // Three lane sources on inputs 1 to 3, an Int index, the section
    // reading the Selector's output.
    void SetUp() override
    {
        RoutingStreamTest::SetUp();
        m_selector = Make<CInstInputSelector>(137);
        ASSERT_NE(m_selector, nullptr);
        m_sources = LaneSources(3);
        for (int i = 0; i < 3; ++i)
            LinkNotified(m_sources[size_t(i)], 0, m_selector, i + 1);
        m_index = Value(1.0f, Int);
        LinkNotified(m_index, 0, m_selector, 0);
        m_section = std::make_unique<pf::OfflineSection>(*m_engine, 1, Poly);
        m_section->Connect(m_selector, 0, 0);
    }
    void TearDown() override
    {
        m_section.reset();
        RoutingStreamTest::TearDown();
    }
    // A change of the index, as its source announces it.
    void SetIndex(int index)
    {
        m_index->m_value = float(index);
        m_index->m_outputs[0]->SendTrigger(m_engine->NextCallId());
    }
    int SourceOffset(int n) const { return m_sources[size_t(n - 1)]->R2L_GetOffset(0); }

    CInstInputSelector* m_selector = nullptr;
    std::vector<LaneSource*> m_sources;
    dsp_test::ValueSource* m_index = nullptr;
    std::unique_ptr<pf::OfflineSection> m_section;
};

TEST_F(SelectorStream, StageOneCopiesTheSelectedInputIntoItsSlot)
{
    ASSERT_EQ(m_selector->GetValueType(), Poly);
    ASSERT_TRUE(m_section->Build());
    EXPECT_EQ(m_section->GetOffset(0), m_selector->m_outputSlot);
    EXPECT_TRUE(CodeHas(*m_section, SlotCopy(SourceOffset(2), m_selector->m_outputSlot)));
    EXPECT_FALSE(CodeHas(*m_section, SlotCopy(SourceOffset(1), m_selector->m_outputSlot)));
    m_section->Run(1);
    EXPECT_EQ(Lanes(*m_section), LanesOf(2));
}

TEST_F(SelectorStream, OneCompilePerPassAndStage)
{
    int size = 4176;
    const int pass = m_engine->NextCallId();
    m_selector->R2L_AllocateOffsets(pass, size, 0);
    std::vector<BYTE> block(size_t(size) + 16);
    pf::CodeSink code = pf::CodeSink::Growable();
    m_selector->R2L_Compile(pass, block.data(), 1, code, 0);
    EXPECT_EQ(code.Bytes(), SlotCopy(SourceOffset(2), m_selector->m_outputSlot));
    m_selector->R2L_Compile(pass, block.data(), 1, code, 0);
    EXPECT_EQ(code.Position(), 14u);
    // Another stage of the pass, and the same stage in a new pass, compile.
    m_selector->R2L_Compile(pass, block.data(), 2, code, 0);
    m_selector->R2L_Compile(m_engine->NextCallId(), block.data(), 1, code, 0);
    EXPECT_EQ(code.Position(), 28u);
}

TEST_F(SelectorStream, InitialisationRequestsReachUnselectedPathsInactive)
{
    auto* selector = Make<CInstInputSelector>(137);
    std::vector<InitRecorder*> recorders;
    for (int i = 0; i < 3; ++i) {
        recorders.push_back(NewInitRecorder());
        LinkNotified(recorders.back(), 0, selector, i + 1);
    }
    LinkNotified(m_index, 0, selector, 0); // input 2 selected

    CInitDataContext context;
    context.m_bFirstPhase = 1;
    selector->R2L_InitData(m_engine->NextCallId(), &context, 0);
    EXPECT_TRUE(recorders[0]->m_dataActive.empty());
    EXPECT_EQ(recorders[1]->m_dataActive, std::vector<int>{1});
    EXPECT_TRUE(recorders[2]->m_dataActive.empty());

    context.m_bFirstPhase = 0;
    const int pass = m_engine->NextCallId();
    selector->R2L_InitData(pass, &context, 0);
    selector->R2L_InitData(pass, &context, 0); // once per pass
    EXPECT_EQ(recorders[0]->m_dataActive, std::vector<int>{0});
    EXPECT_EQ(recorders[1]->m_dataActive, (std::vector<int>{1, 1}));
    EXPECT_EQ(recorders[2]->m_dataActive, std::vector<int>{0});
    EXPECT_EQ(context.m_bActive, 1);

    // The voice initialisation of the same pass still runs, per lane.
    CSoundProcess process(m_engine.get());
    selector->R2L_InitSound(pass, &process, 0, 0);
    selector->R2L_InitSound(pass, &process, 0, 0);
    selector->R2L_InitSound(pass, &process, 1, 0);
    EXPECT_EQ(recorders[0]->m_soundActive, (std::vector<int>{0, 0}));
    EXPECT_EQ(recorders[1]->m_soundActive, (std::vector<int>{1, 1}));
    EXPECT_EQ(recorders[2]->m_soundActive, (std::vector<int>{0, 0}));
    EXPECT_EQ(process.m_bAccepting, 1);
}

TEST_F(SelectorStream, AnIndexChangeRecompilesDownstreamUnderTheEngineMutex)
{
    RecompileRecorder* downstream = NewRecompileRecorder();
    LinkNotified(m_selector, 0, downstream, 0);
    ASSERT_TRUE(m_section->Build());
    SetIndex(2);
    EXPECT_EQ(downstream->m_engineHeld, std::vector<bool>{true});

    ASSERT_TRUE(m_section->Build());
    EXPECT_TRUE(CodeHas(*m_section, SlotCopy(SourceOffset(3), m_selector->m_outputSlot)));
    m_section->Run(1);
    EXPECT_EQ(Lanes(*m_section), LanesOf(3));

    // Compiles blocked: no recompile.
    m_engine->m_bCompileBlocked = 1;
    SetIndex(0);
    m_engine->m_bCompileBlocked = 0;
    EXPECT_EQ(downstream->m_engineHeld.size(), 1u);
}

// The render thread runs the section block by block, holding the engine
// mutex as audio holds it; the GUI thread changes the index a thousand
// times, each change rebuilding the section as an audio output would.
using SelectorThreads = SelectorStream;

TEST_F(SelectorThreads, IndexChangesWhileASectionRuns)
{
    RecompileRecorder* downstream = NewRecompileRecorder();
    downstream->m_section = m_section.get();
    LinkNotified(m_selector, 0, downstream, 0);
    ASSERT_TRUE(m_section->Build());

    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::atomic<int> strays{0};
    std::thread render([&] {
        while (!done.load()) {
            std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
            m_section->Run(64, 64);
            // Read from the block directly: the section's own lane query
            // walks the links, which only the GUI thread may do.
            const float lane = pf::LoadDataFloat(m_section->GetDataBlock(), m_selector->m_outputSlot);
            if (lane != 1.0f && lane != 2.0f && lane != 3.0f)
                strays.fetch_add(1);
            blocks.fetch_add(1);
        }
    });
    // The changes start once the render thread runs and end after it ran
    // again, so blocks and changes overlap however the threads are scheduled.
    while (blocks.load() == 0)
        std::this_thread::yield();
    for (int change = 0; change < 1000; ++change)
        SetIndex(change % 3);
    const int seen = blocks.load();
    while (blocks.load() == seen)
        std::this_thread::yield();
    done.store(true);
    render.join();
    EXPECT_EQ(strays.load(), 0);
    EXPECT_GT(blocks.load(), 0);
    EXPECT_EQ(downstream->m_engineHeld.size(), 1000u);
}

} // namespace
} // namespace routing_test
