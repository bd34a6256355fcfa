#include "engine/AudioRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/graph/InConnector.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "platform/win32/Clock.h"
#include "platform/win32/Locks.h"
#include "support/EngineDoubles.h"
#include "support/GraphEvent.h"
#include "platform/win32/ThreadCheck.h"

using namespace pf_test;

namespace {

using Lines = std::vector<std::string>;

constexpr float kUntouched = 0.5f;
constexpr float kCanary = 7.0f;
constexpr short kSampleCanary = 0x7777;

std::string Text(const char* fmt, long a, long b = 0, long c = 0, long d = 0)
{
    char text[128];
    std::snprintf(text, sizeof text, fmt, a, b, c, d);
    return text;
}

// Two input and two output channels of `frames` values, each followed by a
// canary; outputs start at kUntouched.
struct AsioBuffers {
    explicit AsioBuffers(int frames) : frames(frames)
    {
        for (std::vector<float>* channel : {&in[0], &in[1], &out[0], &out[1]}) {
            channel->assign(size_t(frames) + 1, kUntouched);
            channel->back() = kCanary;
        }
        inputs[0] = in[0].data();
        inputs[1] = in[1].data();
        outputs[0] = out[0].data();
        outputs[1] = out[1].data();
    }
    int Render(int position = 1000) { return AsioEngineCallback(inputs, outputs, 2, 2, frames, position); }
    bool OutputsAre(float value) const
    {
        for (const std::vector<float>& channel : out)
            if (std::any_of(channel.begin(), channel.end() - 1, [&](float v) { return v != value; }))
                return false;
        return true;
    }
    bool CanariesStand() const
    {
        return in[0].back() == kCanary && in[1].back() == kCanary && out[0].back() == kCanary &&
               out[1].back() == kCanary;
    }

    int frames;
    std::vector<float> in[2];
    std::vector<float> out[2];
    float* inputs[2];
    float* outputs[2];
};

// An ASIO In or Out that records each block as "<name>.Block frames,
// input offset, output offset, position" (offsets into the test's buffers)
// and can advance a manual clock by some ticks per block.
template <class Base>
class BlockRecorder : public Base {
public:
    using Base::Base;
    void ProcessBlock(float** inputs, float** outputs, int, int, int frames, int position) override
    {
        this->Record(Text("Block %ld %ld %ld %ld", frames, long(inputs[0] - m_buffers->inputs[0]),
                          long(outputs[1] - m_buffers->outputs[1]), position));
        if (m_clock)
            m_clock->Advance(m_ticksPerBlock);
    }

    const AsioBuffers* m_buffers = nullptr;
    pf::ManualClock* m_clock = nullptr;
    int64_t m_ticksPerBlock = 0;
};

// A Direct Sound Out that writes 1234 into every sample it is asked for,
// may raise the engine's audio paused flag meanwhile, and may advance a
// manual clock by some ticks per block (the first block's own count).
class PatternDirectSoundOut : public DirectSoundOutDouble {
public:
    using DirectSoundOutDouble::DirectSoundOutDouble;
    void RenderBlock(int sampleCount, short* buffer) override
    {
        DirectSoundOutDouble::RenderBlock(sampleCount, buffer);
        std::fill(buffer, buffer + sampleCount, short(1234));
        if (m_pauseEngine)
            m_pEngine->SetAudioPaused(true);
        if (m_clock)
            m_clock->Advance(m_blocks++ == 0 ? m_firstTicks : m_ticks);
    }

    bool m_pauseEngine = false;
    pf::ManualClock* m_clock = nullptr;
    int64_t m_firstTicks = 0;
    int64_t m_ticks = 0;
    int m_blocks = 0;
};

class AudioRenderTest : public EngineTest {
protected:
    void TearDown() override
    {
        SetAsioPaused(false);
        EngineTest::TearDown();
    }

    // The engine's ASIO Out (and ASIO In, unless told otherwise) on driver
    // 0, driven and running.
    template <class In = AsioInDouble, class Out = AsioOutDouble>
    void StartAsio(CSynth& engine, bool withIn = true)
    {
        if (withIn) {
            m_in = AddToRoot<In>(engine, PlainSymbol(158), &m_log, "in");
            engine.m_pAsioIn = m_in;
        }
        m_out = AddToRoot<Out>(engine, PlainSymbol(160), &m_log, "out");
        m_out->m_selected = 0;
        engine.m_pAsioOut = m_out;
        engine.StartAsio(false);
        ASSERT_EQ(CSynth::GetAudioState(), CSynth::kAudioAsio);
        m_log.Clear();
    }

    std::vector<DoubleInst*> AddPlugins(CSynth& engine, int count)
    {
        std::vector<DoubleInst*> plugins;
        for (int i = 1; i <= count; ++i) {
            plugins.push_back(AddToRoot<DoubleInst>(engine, PlainSymbol(), &m_log, "p" + std::to_string(i)));
            engine.AddVstPlugin(plugins.back());
        }
        return plugins;
    }

    AsioInDouble* m_in = nullptr;
    AsioOutDouble* m_out = nullptr;
};

// ---------------------------------------------------------------------------
// The DirectSound render
// ---------------------------------------------------------------------------

struct DirectSoundRow {
    const char* name;
    bool paused;
    bool withOut;
    int state;
    bool pauseDuring; // the component raises audio paused in its block
    int samples;
    Lines calls;
    bool silent;
    bool measured;
};

const DirectSoundRow kDirectSoundRows[] = {
    {"audio paused: exactly the count of zeros", true, true, 1, false, 511, {}, true, false},
    {"the Direct Sound Out renders", false, true, 1, false, 512, {"ds.RenderBlock 512 [E]"}, false, true},
    {"an odd count goes to the component whole", false, true, 1, false, 511, {"ds.RenderBlock 511 [E]"}, false,
     true},
    {"paused raised during the block", false, true, 1, true, 512, {"ds.RenderBlock 512 [E]"}, true, true},
    {"no Direct Sound Out", false, false, 1, false, 512, {}, true, true},
    {"ASIO is the running family", false, true, 2, false, 512, {}, true, true},
};

TEST_F(AudioRenderTest, DirectSoundRenderWritesTheComponentsBlockOrExactlyTheCountOfZeros)
{
    pf::ManualClock clock;
    pf::ScopedClock scoped(clock);
    for (const DirectSoundRow& row : kDirectSoundRows) {
        SCOPED_TRACE(row.name);
        CSynth engine;
        // One block is half a second, so one measurement publishes.
        engine.SetSampleRate(row.samples);
        PatternDirectSoundOut* out = nullptr;
        if (row.withOut) {
            out = AddToRoot<PatternDirectSoundOut>(engine, PlainSymbol(169), &m_log, "ds");
            out->m_pauseEngine = row.pauseDuring;
            engine.m_pDirectSoundOut = out;
        }
        engine.SetAudioPaused(row.paused);
        SetAudioState(row.state);
        std::vector<short> buffer(size_t(row.samples) + 1, short(0x5555));
        buffer.back() = kSampleCanary;
        m_log.Clear();

        engine.RenderDirectSound(row.samples, buffer.data());

        EXPECT_EQ(m_log.Lines(), row.calls);
        const short expected = row.silent ? 0 : 1234;
        EXPECT_EQ(std::count(buffer.begin(), buffer.end() - 1, expected), row.samples);
        EXPECT_EQ(buffer.back(), kSampleCanary);
        EXPECT_EQ(engine.GetCpuLoad() != -1.0f, row.measured);
        SetAudioState(CSynth::kAudioStopped);
    }
}

TEST_F(AudioRenderTest, DirectSoundRenderRunsTheDiagnosticCallsFirstInDiagnosticModeOnly)
{
    for (bool diagnostic : {false, true}) {
        CSynth engine;
        AddPlugins(engine, 2);
        auto* out = AddToRoot<PatternDirectSoundOut>(engine, PlainSymbol(169), &m_log, "ds");
        engine.m_pDirectSoundOut = out;
        engine.SetDiagnosticMode(diagnostic);
        SetAudioState(CSynth::kAudioDirectSound);
        std::vector<short> buffer(512);
        m_log.Clear();
        engine.RenderDirectSound(512, buffer.data());
        const Lines block{"ds.RenderBlock 512 [E]"};
        const Lines diagnosed{"p1.OnAudioBlockInternal 256 [E]", "p1.OnAudioBlockInternal2 [E]",
                              "p2.OnAudioBlockInternal 256 [E]", "p2.OnAudioBlockInternal2 [E]",
                              "ds.RenderBlock 512 [E]"};
        EXPECT_EQ(m_log.Lines(), diagnostic ? diagnosed : block);
        SetAudioState(CSynth::kAudioStopped);
    }
}

// ---------------------------------------------------------------------------
// The ASIO render
// ---------------------------------------------------------------------------

struct AsioRow {
    const char* name;
    bool asioPaused;
    bool withIn;
    bool diagnostic;
    int state;            // set after the start
    bool outLeavesEngine; // the engine's ASIO Out is unregistered after the start
    Lines calls;
    bool silent;
    bool tookEngineMutex;
};

const AsioRow kAsioRows[] = {
    {"ASIO paused: zeros without the engine mutex", true, true, false, 2, false, {}, true, false},
    {"the ASIO In runs before the ASIO Out", false, true, false, 2, false,
     {"in.ProcessBlock 2 2 256 1000 [E]", "out.ProcessBlock 2 2 256 1000 [E]"}, false, true},
    {"without an ASIO In", false, false, false, 2, false, {"out.ProcessBlock 2 2 256 1000 [E]"}, false, true},
    {"no driven ASIO Out", false, true, false, 2, true, {}, true, true},
    {"DirectSound is the running family", false, true, false, 1, false, {}, true, true},
    {"diagnostic mode: the plug-ins' block calls first, in list order", false, true, true, 2, false,
     {"p1.OnAudioBlockInternal 256 [E]", "p1.OnAudioBlockInternal2 [E]", "p2.OnAudioBlockInternal 256 [E]",
      "p2.OnAudioBlockInternal2 [E]", "in.ProcessBlock 2 2 256 1000 [E]", "out.ProcessBlock 2 2 256 1000 [E]"},
     false, true},
};

TEST_F(AudioRenderTest, AsioCallbackRendersTheDrivenComponentsOrSilence)
{
    for (const AsioRow& row : kAsioRows) {
        SCOPED_TRACE(row.name);
        CSynth engine;
        AddPlugins(engine, 2);
        StartAsio(engine, row.withIn);
        engine.SetDiagnosticMode(row.diagnostic);
        SetAsioPaused(row.asioPaused);
        SetAudioState(row.state);
        if (row.outLeavesEngine)
            engine.m_pAsioOut = nullptr;
        AsioBuffers buffers(256);
        const long takenBefore = pf::EngineMutex().TakeCountByCurrentThread();

        EXPECT_EQ(buffers.Render(), 0);

        EXPECT_EQ(m_log.Lines(), row.calls);
        EXPECT_TRUE(buffers.OutputsAre(row.silent ? 0.0f : kUntouched));
        EXPECT_TRUE(buffers.CanariesStand());
        EXPECT_EQ(pf::EngineMutex().TakeCountByCurrentThread() != takenBefore, row.tookEngineMutex);
        engine.m_pAsioOut = m_out;
        SetAsioPaused(false);
    }
}

struct SplitRow {
    int frames;
    std::vector<int> subBlocks;
};

const SplitRow kSplitRows[] = {
    {1, {1}},
    {256, {256}},
    {4096, {4096}},
    {4097, {4096, 1}},
    {5000, {4096, 904}},
    {8192, {4096, 4096}},
    {10000, {4096, 4096, 1808}},
};

TEST_F(AudioRenderTest, LongPeriodsRunAsSubBlocksOfAtMost4096Frames)
{
    using InRecorder = BlockRecorder<AsioInDouble>;
    using OutRecorder = BlockRecorder<AsioOutDouble>;
    CSynth engine;
    AddPlugins(engine, 1);
    StartAsio<InRecorder, OutRecorder>(engine);
    engine.SetDiagnosticMode(true);
    for (const SplitRow& row : kSplitRows) {
        SCOPED_TRACE(row.frames);
        AsioBuffers buffers(row.frames);
        static_cast<InRecorder*>(m_in)->m_buffers = &buffers;
        static_cast<OutRecorder*>(m_out)->m_buffers = &buffers;
        const long takenBefore = pf::EngineMutex().TakeCountByCurrentThread();
        m_log.Clear();
        buffers.Render(-2);

        Lines expected;
        int offset = 0;
        for (int frames : row.subBlocks) {
            expected.push_back(Text("p1.OnAudioBlockInternal %ld", frames));
            expected.push_back("p1.OnAudioBlockInternal2");
            for (const char* path : {"in", "out"})
                expected.push_back(path + Text(".Block %ld %ld %ld %ld", frames, offset, offset, offset - 2));
            offset += frames;
        }
        EXPECT_EQ(m_log.Starting(""), expected);
        EXPECT_EQ(pf::EngineMutex().TakeCountByCurrentThread(), takenBefore + 1);
        EXPECT_TRUE(buffers.CanariesStand());
    }
}

TEST_F(AudioRenderTest, ASplitPeriodIsMeasuredOnce)
{
    pf::ManualClock clock;
    pf::ScopedClock scoped(clock);
    using OutRecorder = BlockRecorder<AsioOutDouble>;
    CSynth engine;
    StartAsio<AsioInDouble, OutRecorder>(engine, false);
    auto* out = static_cast<OutRecorder*>(m_out);
    out->m_clock = &clock;
    out->m_ticksPerBlock = 1000; // 1 ms per sub-block
    // Half a second at 44,100 Hz: five sub-blocks of 4,096 frames and one
    // of 1,570, 6 ms in all.
    AsioBuffers buffers(22050);
    out->m_buffers = &buffers;
    buffers.Render();
    EXPECT_NEAR(engine.GetCpuLoad(), 6.0 / 500.0 * 100.0, 1e-4);
}

// ---------------------------------------------------------------------------
// CPU load
// ---------------------------------------------------------------------------

TEST_F(AudioRenderTest, CpuLoadIsTheMeanOfHalfASecondOfBlocksFromTheFirstOn)
{
    pf::ManualClock clock; // microseconds
    pf::ScopedClock scoped(clock);
    CSynth engine;
    auto* out = AddToRoot<PatternDirectSoundOut>(engine, PlainSymbol(169), &m_log, "ds");
    engine.m_pDirectSoundOut = out;
    SetAudioState(CSynth::kAudioDirectSound);
    out->m_clock = &clock;
    out->m_firstTicks = 5805; // about 50 % of a 512-frame block
    out->m_ticks = 2903;      // about 25 %
    const double blockMicroseconds = 1024.0 / (44100.0 * 2.0) * 1e6;
    const double first = out->m_firstTicks / blockMicroseconds * 100.0;
    const double others = out->m_ticks / blockMicroseconds * 100.0;
    std::vector<short> buffer(1024);
    const auto renderBlocks = [&](int count) {
        for (int i = 0; i < count; ++i)
            engine.RenderDirectSound(1024, buffer.data());
    };

    EXPECT_EQ(engine.GetCpuLoad(), -1.0f);
    renderBlocks(43); // 43 x 512 / 44,100 s is just below half a second
    EXPECT_EQ(engine.GetCpuLoad(), -1.0f);
    // Blocks without frames and measurements without a duration or with a
    // nonsense load are not counted.
    engine.RenderDirectSound(1, buffer.data());
    engine.UpdateCpuLoad(50.0f, 0.0f);
    engine.UpdateCpuLoad(std::numeric_limits<float>::quiet_NaN(), 0.01f);
    renderBlocks(1);
    EXPECT_NEAR(engine.GetCpuLoad(), (first + 43.0 * others) / 44.0, 1e-3);

    // (0, 0) shows "no measurement" until the next half second is complete.
    engine.UpdateCpuLoad(0.0f, 0.0f);
    EXPECT_EQ(engine.GetCpuLoad(), -1.0f);
    renderBlocks(43);
    EXPECT_EQ(engine.GetCpuLoad(), -1.0f);
    renderBlocks(1);
    EXPECT_NEAR(engine.GetCpuLoad(), others, 1e-3);
}

// ---------------------------------------------------------------------------
// The audio-thread check (debug builds)
// ---------------------------------------------------------------------------

// An ASIO Out that pulls its input through a link while it renders.
class PullingAsioOut : public AsioOutDouble {
public:
    using AsioOutDouble::AsioOutDouble;
    void ProcessBlock(float**, float**, int, int, int, int) override { GetInput(0)->GetFloat(0); }
};

// Builds and takes down its graph as a GUI event would.
class AudioRenderDeathTest : public pf_test::GraphEvent, public AudioRenderTest {};

TEST_F(AudioRenderDeathTest, ALinkPulledInARenderBlockTripsTheAudioThreadCheck)
{
#if !PF_THREAD_CHECKS_ON
    GTEST_SKIP() << "the thread checks are off in this build";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CSynth engine;
    auto* source = AddToRoot<StreamSourceDouble>(engine, MonoOutSymbol(), &m_log, "source", 1);
    auto* out = AddToRoot<PullingAsioOut>(engine, MonoInSymbol(), &m_log, "out");
    Connect(engine, source, 0, out, 0);
    out->m_selected = 0;
    engine.m_pAsioOut = out;
    engine.StartAsio(false);
    AsioBuffers buffers(64);
    EXPECT_DEATH(buffers.Render(), "graph walk on an audio thread");
#endif
}

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------

// The test thread is the GUI thread: it builds, compiles and takes down the
// graph holding the graph mutex, which the audio path never takes.
class AudioRenderThreads : public pf_test::GraphEvent, public AudioRenderTest {};

// Another thread holds the engine mutex (a compile, say) for the whole test.
TEST_F(AudioRenderThreads, ABusyEngineCostsSilentBlocksAndCountsThem)
{
    CSynth engine;
    StartAsio(engine);
    auto* ds = AddToRoot<PatternDirectSoundOut>(engine, PlainSymbol(169), &m_log, "ds");
    engine.m_pDirectSoundOut = ds;
    // The DirectSound render would render in this state; the ASIO callback
    // gives up before it reads the state.
    SetAudioState(CSynth::kAudioDirectSound);
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool release = false;
    std::thread compile([&] {
        std::lock_guard<pf::RankedRecursiveMutex> engineLock(pf::EngineMutex());
        std::unique_lock<std::mutex> lock(mutex);
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return held; });
    }

    const long dropped = GetDroppedBlockCount();
    AsioBuffers buffers(256);
    EXPECT_EQ(buffers.Render(), 0);
    EXPECT_TRUE(buffers.OutputsAre(0.0f));
    EXPECT_EQ(GetDroppedBlockCount(), dropped + 1);

    std::vector<short> samples(512, short(0x5555));
    engine.RenderDirectSound(512, samples.data());
    EXPECT_EQ(std::count(samples.begin(), samples.end(), short(0)), 512);
    EXPECT_EQ(GetDroppedBlockCount(), dropped + 2);
    EXPECT_TRUE(m_log.Lines().empty());

    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    changed.notify_all();
    compile.join();
}

// The GUI thread recompiles the running section while one thread renders
// ASIO blocks through a real section and another starts and releases voices
// in processes it registers, for two seconds.
TEST_F(AudioRenderThreads, RecompilesRendersAndLaneOperationsRunTogether)
{
    CSynth engine;
    StartAsio<AsioInDouble, SectionAsioOutDouble>(engine);
    auto* out = static_cast<SectionAsioOutDouble*>(m_out);
    engine.Compile(true);
    ASSERT_EQ(out->m_compiles.load(), 1);

    std::atomic<bool> stop{false};
    std::thread audio([&] {
        AsioBuffers buffers(256);
        int position = 0;
        while (!stop.load()) {
            buffers.Render(position);
            position += 256;
        }
    });
    std::atomic<long> voices{0};
    std::thread lanes([&] {
        pf::SetThreadRole(pf::ThreadRole::Midi);
        while (!stop.load()) {
            // Registered by its first lane; once released, the render frees
            // the lane and retires the process, and the engine deletes it.
            auto* process = new CSoundProcess(&engine, 8192);
            process->ResetLane(0, true);
            process->StartLane(0, 60, 100);
            process->ReleaseLane(0);
            ++voices;
        }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    long compiles = 1;
    while (std::chrono::steady_clock::now() < end) {
        engine.Compile(compiles % 2 == 0);
        ++compiles;
        std::this_thread::yield();
    }
    // Both other threads have had their turn before they stop.
    while (out->m_blocks.load() == 0 || voices.load() == 0)
        std::this_thread::yield();
    stop = true;
    audio.join();
    lanes.join();

    EXPECT_EQ(out->m_compiles.load(), compiles);
    // Every process the lanes made is registered, retired or deleted: the
    // engine deletes the rest (checked by the sanitizer builds).
}

} // namespace
