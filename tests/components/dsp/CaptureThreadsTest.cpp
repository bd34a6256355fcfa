// The capture components inside an engine whose ASIO Out renders through
// the test's driver host or the Manual driver: taps with nothing downstream
// record, relinking recompiles once, GUI-side reads on another thread than
// the audio one never mix two blocks, and a stored length comes back.
#include "components/dsp/streams/CaptureComponents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "codegen/StreamTestSupport.h"
#include "components/dsp/EngineAudioRig.h"
#include "components/io/audio/AudioOutputs.h"
#include "components/io/IoTestSupport.h"
#include "platform/lowmem/CodeSink.h"
#include "platform/lowmem/LowArena.h"

namespace {

using io_test::IoWorld;
using stream_test::TextInst;

class CaptureWorld : public IoWorld {
protected:
    // A Mono counter 1, 2, 3 ... per rendered frame.
    TextInst* CounterSource()
    {
        return Add<TextInst>(OwnSymbol({}, {pf::conn::Mono}), CString(stream_test::kCounter));
    }
    CInstASIOSoundOut* RunningAsioOut()
    {
        auto* out = Make<CInstASIOSoundOut>(160);
        out->SelectItem(0);
        return out;
    }
    // One ASIO block of `frames` frames, as the driver's callback renders it.
    void AsioBlock(CInstASIOSoundOut* out, int frames)
    {
        std::vector<float> left(static_cast<size_t>(frames));
        std::vector<float> right(static_cast<size_t>(frames));
        float* pointers[2] = {left.data(), right.data()};
        std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
        out->ProcessBlock(nullptr, pointers, 0, 2, frames, 0);
    }
    CFloatArray GetArray(CInstBase* inst, short output)
    {
        return *inst->R2L_GetFloatArray(Engine().NextCallId(), output);
    }
    static size_t LiveLowBlocks() { return pf::LowArena::Instance().GetStats().liveBlocks; }
};

class CaptureTapsTest : public CaptureWorld { };

// A Mono to Graph with nothing downstream is compiled by the running output
// and records what it renders; it counts as running.
TEST_F(CaptureTapsTest, TapWithNothingDownstreamRecordsWhileAsioOutRenders)
{
    CInstASIOSoundOut* out = RunningAsioOut();
    auto* graph = Make<CInstMonoToGraph>(233);
    Connect(CounterSource(), 0, graph, 0);
    EXPECT_TRUE(graph->L2R_AmIRunning(Engine().NextCallId(), 0));
    ASSERT_EQ(CSynth::GetAudioState(), CSynth::kAudioAsio);
    graph->L2R_ReLink(Engine().NextCallId(), 0);
    AsioBlock(out, 1500);
    graph->L2R_TriggerId(Engine().NextCallId(), 2);
    const CFloatArray array = GetArray(graph, 0);
    ASSERT_EQ(array.size(), 1024u);
    EXPECT_EQ(array.front(), 477.0f);
    EXPECT_EQ(array.back(), 1500.0f);
}

// Counts the compile passes that reach it: stage 1, once per stamp.
class CompileCounter : public TextInst {
public:
    using TextInst::TextInst;
    void R2L_Compile(int stamp, BYTE* block, int stage, pf::CodeSink& code, short index) override
    {
        if (stage == 1 && stamp != m_lastStamp) {
            m_lastStamp = stamp;
            ++m_passes;
        }
        TextInst::R2L_Compile(stamp, block, stage, code, index);
    }

    int m_lastStamp = -1;
    int m_passes = 0;
};

// A tap's L2R_ReLink compiles the running output's section once: whether
// the tap's block needs a new layout or not, and once for one stamp.
TEST_F(CaptureTapsTest, ReLinkRecompilesTheRunningOutputOnce)
{
    RunningAsioOut();
    auto* counter = Add<CompileCounter>(OwnSymbol({}, {pf::conn::Mono}), CString(stream_test::kCounter));
    for (short type : {233, 227}) {
        SCOPED_TRACE(type);
        CInstBase* tap = Make(type);
        Connect(counter, 0, tap, 0);
        int passes = counter->m_passes;
        tap->L2R_ReLink(Engine().NextCallId(), 0); // a new block: laid out afresh
        EXPECT_EQ(counter->m_passes, passes + 1);
        const int stamp = Engine().NextCallId();
        passes = counter->m_passes;
        tap->L2R_ReLink(stamp, 0);
        tap->L2R_ReLink(stamp, 0);
        EXPECT_EQ(counter->m_passes, passes + 1);
    }
}

// While an audio thread renders a counter, every Mono to Graph (233) read is
// a run of consecutive counts and every buffered read two such runs split
// at the write position.
class CaptureThreads : public CaptureWorld { };

bool Consecutive(const CFloatArray& values, size_t from, size_t to)
{
    for (size_t i = from + 1; i < to; ++i)
        if (values[i] != values[i - 1] + 1)
            return false;
    return true;
}

TEST_F(CaptureThreads, ReadsNeverMixTwoBlocks)
{
    CInstASIOSoundOut* out = RunningAsioOut();
    TextInst* source = CounterSource();
    auto* graph = Make<CInstMonoToGraph>(233);
    auto* buffer = Make<CInstMonoToGraphBuffer>(159);
    Connect(source, 0, graph, 0);
    Connect(source, 0, buffer, 0);
    Connect(buffer, 0, out, 0);
    graph->L2R_ReLink(Engine().NextCallId(), 0);
    AsioBlock(out, 2048); // every ring entry shown is written
    m_graph.unlock();

    std::atomic<bool> stop{false};
    std::thread audio([&] {
        while (!stop.load())
            AsioBlock(out, 256);
    });
    int mixed = 0;
    for (int read = 0; read < 10000; ++read) {
        // Each read is a GUI event: it walks the graph under the graph mutex.
        std::lock_guard<pf::RankedRecursiveMutex> event(pf::GraphMutex());
        graph->L2R_TriggerId(Engine().NextCallId(), 2);
        const CFloatArray ring = GetArray(graph, 0);
        if (!Consecutive(ring, 0, ring.size()))
            ++mixed;
        const CFloatArray shown = GetArray(buffer, 1);
        size_t split = 1;
        while (split < shown.size() && shown[split] == shown[split - 1] + 1)
            ++split;
        if (!Consecutive(shown, split, shown.size()))
            ++mixed;
    }
    stop = true;
    audio.join();
    m_graph.lock();
    EXPECT_EQ(mixed, 0);
}

// Code compiled before a delete runs until the next compile: the holders
// of a Mono to Graph and the trampoline of a Frames Sine deleted while
// blocks run stay valid until then.
TEST_F(CaptureThreads, DeletingWhileBlocksRunIsClean)
{
    CInstASIOSoundOut* out = RunningAsioOut();
    TextInst* source = CounterSource();
    CInstBase* graph = CreateInst(&Engine(), Root(), 233, 0, 0);
    CInstBase* sine = CreateInst(&Engine(), Root(), 152, 0, 0);
    CInstBase* toPoly = Make(151);
    ASSERT_TRUE(graph && sine);
    Connect(source, 0, graph, 0);
    Connect(sine, 0, toPoly, 0);
    Connect(toPoly, 0, out, 0);
    graph->L2R_ReLink(Engine().NextCallId(), 0);
    m_graph.unlock();

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        while (!stop.load()) {
            AsioBlock(out, 512);
            blocks.fetch_add(1);
        }
    });
    while (blocks.load() < 20)
        std::this_thread::yield();
    const size_t live = LiveLowBlocks();
    {
        std::lock_guard<pf::RankedRecursiveMutex> lock(pf::GraphMutex());
        delete graph;
        delete sine;
    }
    const long after = blocks.load();
    while (blocks.load() < after + 20)
        std::this_thread::yield();
    stop = true;
    audio.join();
    // The ring's holder, the frame holder and the trampoline stay until the
    // code that addresses them is compiled away.
    EXPECT_EQ(LiveLowBlocks(), live);
    m_graph.lock();
    Engine().Compile(true);
    EXPECT_LE(LiveLowBlocks() + 3, live);
    AsioBlock(out, 512);
}

// ===========================================================================
// Through the driver layer and stored
// ===========================================================================

class CaptureEngineTest : public engine_rig::EngineWorld { };

// A Mono to Float with nothing downstream takes the samples an ASIO Out
// renders through the Manual driver.
TEST_F(CaptureEngineTest, MonoToFloatTapRecordsWhileAsioOutRendersThroughTheManualDriver)
{
    engine_rig::ManualAsio driver(256);
    CSynth engine;
    m_engine = &engine;
    CInstMonoToFloat* tap = nullptr;
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        tap = Make<CInstMonoToFloat>(227);
        auto* out = Make<CInstASIOSoundOut>(engine_rig::kAsioOut);
        ASSERT_TRUE(tap && out);
        out->SelectItem(0);
        Connect(Add<TextInst>(OwnSymbol({}, {pf::conn::Mono}), CString(stream_test::kCounter)), 0, tap, 0);
        EXPECT_TRUE(tap->L2R_AmIRunning(engine.NextCallId(), 0));
        tap->L2R_ReLink(engine.NextCallId(), 0);
    }
    ASSERT_TRUE(driver.Switch(0));
    ASSERT_TRUE(driver.Switch(1));
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        tap->L2R_TriggerId(engine.NextCallId(), 1);
        EXPECT_EQ(tap->R2L_GetFloat(engine.NextCallId(), 0), 512.0f);
    }
    driver.Stop();
    DeleteContent();
}

// A Mono to Graph whose length comes from an Int of 100, saved and read
// into another engine, records 100 samples there.
TEST_F(CaptureEngineTest, SavedAndReloadedMonoToGraphKeepsItsLength)
{
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    std::vector<BYTE> bytes;
    {
        CSynth saved;
        m_engine = &saved;
        CInstInt* value = IntOf(100);
        auto* tap = Make<CInstMonoToGraph>(233);
        ASSERT_TRUE(value && tap);
        Connect(value, 0, tap, 1);
        ASSERT_TRUE(StoreContent(bytes));
    }
    CSynth loaded;
    ASSERT_TRUE(LoadContent(loaded, bytes));
    auto* tap = Find<CInstMonoToGraph>();
    ASSERT_NE(tap, nullptr);
    tap->L2R_TriggerId(loaded.NextCallId(), 2);
    EXPECT_EQ(tap->R2L_GetFloatArray(loaded.NextCallId(), 0)->size(), 100u);
    DeleteContent();
}

} // namespace
