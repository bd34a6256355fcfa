// The DirectSound host over the real audio library, run by
// DirectSoundHostTest in a process of its own: ALSA reads its configuration
// once per process, so the parent gives each run a fresh home
// (PF_CHILD_HOME, with an .asoundrc of its choosing) and, for the JACK run,
// JACK_DEFAULT_SERVER. A test that finds no ALSA file device skips.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devices/DirectSoundHost.h"
#include "engine/Synth.h"
#include "platform/audio/JackAsioDriver.h"
#include "platform/audio/JackMessages_p.h"
#include "platform/audio/JackTestServer.h"
#include "platform/win32/Shell.h"
#include "support/AudioChecks.h"
#include "support/EngineDoubles.h"
#include "support/GraphEvent.h"
#include "support/TestEnv.h"

using namespace pf_test;
using namespace std::chrono_literals;

namespace {

constexpr double kRate = 44100.0;
constexpr long kSineFrames = 44100;

// Each start probes the device's rate, and the file device over ALSA's null
// device answers the probe with a buffer of about 1.5 GB, which
// ThreadSanitizer takes several seconds to free: under it, fewer rounds of
// start and deletion, still each with the stream running.
#if defined(__SANITIZE_THREAD__)
constexpr int kEngineRounds = 5;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int kEngineRounds = 5;
#else
constexpr int kEngineRounds = 50;
#endif
#else
constexpr int kEngineRounds = 50;
#endif

// A Direct Sound Out whose section is a 440 Hz sine at half scale for its
// first second, silence after it, written as the component writes its
// samples (x 32767, truncated).
class SineOut : public DirectSoundOutDouble {
public:
    using DirectSoundOutDouble::DirectSoundOutDouble;

    void RenderBlock(int sampleCount, short* buffer) override
    {
        for (int i = 0; i < sampleCount / 2; ++i, ++m_frame) {
            const double t = double(m_frame) / kRate;
            const double v = m_frame < kSineFrames ? 0.5 * std::sin(2.0 * M_PI * 440.0 * t) : 0.0;
            buffer[2 * i] = buffer[2 * i + 1] = short(v * 32767.0);
        }
        m_frames.store(m_frame);
        m_blocks.fetch_add(1);
    }

    long m_frame = 0;  // the render thread's
    std::atomic<long> m_frames{0};
    std::atomic<long> m_blocks{0};
};

template <class Done>
bool WaitUntil(Done done, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class DirectSoundChildThreads : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        const char* home = std::getenv("PF_CHILD_HOME");
        ASSERT_NE(home, nullptr) << "run by DirectSoundHostTest";
        setenv("HOME", home, 1);
        m_home = home;
        // Where the engine keeps its table files.
        SetInstallFolder(m_home);
        // The engine's own start, stop and render; engines leave this host
        // when they are deleted.
        InstallDirectSoundHost(&m_host);
    }

    void TearDown() override
    {
        m_host.SetDirectSoundSynth(nullptr);
        InstallDirectSoundHost(nullptr);
        EngineTest::TearDown();
    }

    // The id of the named output device, -1 when the library has none.
    int FindOutput(const char* name)
    {
        CStringArray names;
        m_host.ListDirectSoundOutputs(names);
        for (size_t id = 0; id < names.size(); ++id)
            if (names[id] == name)
                return int(id);
        return -1;
    }

    std::unique_ptr<CSynth> MakeEngine(int device, SineOut** out)
    {
        auto engine = std::make_unique<CSynth>();
        GraphEvent event;
        *out = AddToRoot<SineOut>(*engine, PlainSymbol(), &m_log, "sine");
        (*out)->m_selected = device;
        engine->m_pDirectSoundOut = *out;
        return engine;
    }

    std::string m_home;
    CDXLMain m_host{EngineAudioEntries()};
};

TEST_F(DirectSoundChildThreads, PlaysTheEnginesSineIntoTheFileDevice)
{
    const int device = FindOutput("pftest (ALSA)");
    if (device < 0)
        GTEST_SKIP() << "PortAudio has no ALSA host API";
    EXPECT_EQ(device, 0);
    SineOut* out = nullptr;
    std::unique_ptr<CSynth> engine = MakeEngine(device, &out);
    // As a schematic window taking the focus does: CSynth::StartDirectSound.
    m_host.SetDirectSoundSynth(engine.get());
    ASSERT_TRUE(m_host.IsRunning()) << ::testing::PrintToString(Messages());
    EXPECT_EQ(CSynth::GetAudioState(), CSynth::kAudioDirectSound);
    // Nothing paces a file device: the stream stops once a second was
    // rendered.
    ASSERT_TRUE(WaitUntil([&] { return out->m_frames.load() >= kSineFrames; }, 10s));
    m_host.SetDirectSoundSynth(nullptr);
    EXPECT_FALSE(m_host.IsRunning());
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());

    const SineMeasure sine = MeasureSine(WaveLeftChannel(ReadFileBytes(m_home + "/out.wav")), kRate, kSineFrames);
    ASSERT_TRUE(sine.enough);
    EXPECT_NEAR(sine.frequency, 440.0, 1.0);
    EXPECT_NEAR(sine.decibelsToHalf, 0.0, 0.1);
}

TEST_F(DirectSoundChildThreads, ReleasesAndDeletesRunningEngines)
{
    const int device = FindOutput("pftest (ALSA)");
    if (device < 0)
        GTEST_SKIP() << "PortAudio has no ALSA host API";
    for (int round = 0; round < kEngineRounds; ++round) {
        SCOPED_TRACE(round);
        SineOut* out = nullptr;
        std::unique_ptr<CSynth> engine = MakeEngine(device, &out);
        m_host.SetDirectSoundSynth(engine.get());
        ASSERT_TRUE(m_host.IsRunning());
        ASSERT_TRUE(WaitUntil([&] { return out->m_blocks.load() > 0; }, 10s));
        // The engine leaves the host while its stream runs.
        engine.reset();
        EXPECT_FALSE(m_host.IsRunning());
        EXPECT_EQ(m_host.GetDrivenEngine(), nullptr);
    }
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
}

TEST_F(DirectSoundChildThreads, RunsAtTheJackServersPace)
{
    const int device = FindOutput("system (JACK)");
    ASSERT_GE(device, 0) << "the JACK device is listed";
    SineOut* out = nullptr;
    std::unique_ptr<CSynth> engine = MakeEngine(device, &out);
    const auto start = std::chrono::steady_clock::now();
    m_host.SetDirectSoundSynth(engine.get());
    ASSERT_TRUE(m_host.IsRunning()) << ::testing::PrintToString(Messages());
    ASSERT_TRUE(WaitUntil([&] { return out->m_blocks.load() >= 344; }, 10s));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m_host.SetDirectSoundSynth(nullptr);
    // 344 buffers of 256 frames at 44,100 Hz are 2.0 s.
    EXPECT_GE(seconds, 1.8);
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
}

TEST_F(DirectSoundChildThreads, OpensAtTheRateOfAJackServerAt48000)
{
    const int device = FindOutput("system (JACK)");
    ASSERT_GE(device, 0) << "the JACK device is listed";
    SineOut* out = nullptr;
    std::unique_ptr<CSynth> engine = MakeEngine(device, &out);
    m_host.SetDirectSoundSynth(engine.get());
    ASSERT_TRUE(m_host.IsRunning()) << ::testing::PrintToString(Messages());
    EXPECT_EQ(m_host.GetDirectSoundSampleRate(), 48000.0);
    // The engine takes the stream's rate.
    engine->ApplyDriverSampleRate();
    EXPECT_EQ(engine->GetSampleRate(), 48000);
    ASSERT_TRUE(WaitUntil([&] { return out->m_blocks.load() >= 10; }, 10s));
    // PortAudio's client carries the program's name (the test program's own
    // here, which stands in for "Patchforge").
    std::string ports;
    pf::ChildProcess lsp;
    pf::SpawnOptions options;
    options.captureOutput = true;
    ASSERT_TRUE(lsp.Start({"jack_lsp"}, options));
    char buffer[4096];
    for (long n; (n = lsp.ReadOutput(buffer, sizeof buffer)) > 0;)
        ports.append(buffer, size_t(n));
    lsp.Wait();
    EXPECT_NE(ports.find("\n" + pf_test::TestJackClientName() + ":"), std::string::npos) << ports;
    EXPECT_EQ(ports.find("PortAudio"), std::string::npos) << ports;
    m_host.SetDirectSoundSynth(nullptr);
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
}

// A JACK server of the child's own ends while the library has it open
// (its JACK host holds a client, and a stream plays on PF_CHILD_DEVICE: the
// server's "system (JACK)" device, both ways since the home has no ALSA
// device, or the ALSA file device "pftest (ALSA)"). Nothing may abort, hang
// or open a client under the library's one: the JACK driver finds no
// server, the stream closes, the library terminates, its device list is
// read again without the server's devices, a stream opens on the file
// device where the home has one, and the library ends; the parent checks
// that this process exits 0.
TEST_F(DirectSoundChildThreads, OutlivesTheJackServerEnding)
{
    const char* played = std::getenv("PF_CHILD_DEVICE");
    ASSERT_NE(played, nullptr) << "run by DirectSoundHostTest";
    pf_test::JackTestServer server;
    ASSERT_TRUE(server.Answers()) << server.Log();
    m_host.RefreshDirectSoundOutputs();
    const int device = FindOutput(played);
    if (device < 0 && std::string(played) == "pftest (ALSA)")
        GTEST_SKIP() << "PortAudio has no ALSA host API";
    ASSERT_GE(device, 0) << played << " is listed";
    ASSERT_GE(FindOutput("system (JACK)"), 0) << "the JACK device is listed";
    SineOut* out = nullptr;
    std::unique_ptr<CSynth> engine = MakeEngine(device, &out);
    m_host.SetDirectSoundSynth(engine.get());
    ASSERT_TRUE(m_host.IsRunning()) << ::testing::PrintToString(Messages());
    ASSERT_TRUE(WaitUntil([&] { return out->m_blocks.load() > 0; }, 10s));

    server.Stop();
    // Once PortAudio has heard of the server's end, a stop of its JACK
    // stream waits for a process callback that no longer comes.
    ASSERT_TRUE(WaitUntil([] { return pf::JackServerGoneNoticed(); }, 10s));
    EXPECT_TRUE(pf::JackClientOfGoneServerOpen());
    EXPECT_FALSE(CJackAsioDriver::ServerAnswers());
    m_host.SetDirectSoundSynth(nullptr);
    EXPECT_FALSE(m_host.IsRunning());
    EXPECT_FALSE(pf::JackClientOfGoneServerOpen());

    m_host.RefreshDirectSoundOutputs();
    EXPECT_LT(FindOutput("system (JACK)"), 0);
    std::unique_ptr<CSynth> next;
    if (const int file = FindOutput("pftest (ALSA)"); file >= 0) {
        next = MakeEngine(file, &out);
        m_host.SetDirectSoundSynth(next.get());
        ASSERT_TRUE(m_host.IsRunning()) << ::testing::PrintToString(Messages());
        ASSERT_TRUE(WaitUntil([&] { return out->m_blocks.load() > 0; }, 10s));
        m_host.SetDirectSoundSynth(nullptr);
    }
    m_host.EndAudioLibrary();
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
}

} // namespace
