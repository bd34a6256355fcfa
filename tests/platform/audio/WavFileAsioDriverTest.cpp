#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AsioTestHost.h"
#include "CallbackHold.h"
#include "platform/audio/AsioSamples.h"
#include "platform/audio/WavFileAsioDriver.h"
#include "platform/win32/Locks.h"
#include "support/SyncRecorder.h"
#include "support/TestEnv.h"

namespace {

using namespace std::chrono_literals;

uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

uint16_t U16(const std::vector<uint8_t>& b, size_t at)
{
    return uint16_t(b[at] | b[at + 1] << 8);
}

// Left sample n of every render here is n / 65536 and right is its
// negation: exact in float, different in every frame.
float Ramp(int64_t frame)
{
    return float(frame) / 65536.0f;
}

// A WAV File driver with buffers for both outputs, a host that writes the
// ramp (or a constant) and a render to a scratch folder.
class WavRun {
public:
    WavRun(const std::string& folder, WavSampleFormat format, int64_t frames, int32_t bufferSize = 256)
        : m_folder(pf_test::ScratchDir(folder)),
          m_render(std::make_shared<CWavRender>(m_folder + "/out.wav", format)), m_driver(m_render)
    {
        m_render->SetFrames(frames);
        m_host.SetOnSwitch([this, bufferSize](int32_t half) {
            for (int32_t i = 0; i < bufferSize; ++i) {
                const float v = m_constant != 0.0f ? m_constant : Ramp(m_frame + i);
                m_host.Output(0, half)[i] = v;
                m_host.Output(1, half)[i] = -v;
            }
            m_frame += bufferSize;
        });
        EXPECT_TRUE(m_driver.init(nullptr));
        EXPECT_EQ(m_host.CreateAllBuffers(m_driver, bufferSize), kAsioOk);
    }

    // Starts, opens the gate and waits for the file.
    bool Render()
    {
        if (m_driver.start() != kAsioOk)
            return false;
        m_render->OpenGate();
        return m_render->WaitUntilWritten(10s);
    }

    std::vector<uint8_t> File() const { return pf_test::ReadFileBytes(m_render->Path()); }
    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    void WriteConstant(float value) { m_constant = value; }

    // Starts the render and stops the driver while the render waits before
    // the block at `frame`; false when the driver did not start.
    bool StopBeforeBlock(int64_t frame)
    {
        m_render->SetBlockHook([this, frame](int64_t written) {
            if (written == frame)
                m_hold.HoldHere();
        });
        if (m_driver.start() != kAsioOk)
            return false;
        m_render->OpenGate();
        m_hold.WaitUntilHeld();
        std::thread stopper([this] { m_driver.stop(); });
        while (m_driver.IsRunning())
            std::this_thread::yield();
        m_hold.Release();
        stopper.join();
        return true;
    }

    std::string m_folder;
    std::shared_ptr<CWavRender> m_render;
    pf_test::AsioTestHost m_host;
    CWavFileAsioDriver m_driver;
    int64_t m_frame = 0;
    float m_constant = 0.0f;
    pf_test::CallbackHold m_hold;
};

} // namespace

TEST(WavFileAsioDriverThreads, WritesExactlyTheFramesWithTheirHeaderInBothFormats)
{
    struct Row {
        WavSampleFormat format;
        int64_t frames;
        int32_t bufferSize;
    };
    const Row rows[] = {
        {WavSampleFormat::Float32, 1000, 256},  // a last, partial block
        {WavSampleFormat::Int16, 1000, 256},
        {WavSampleFormat::Float32, 512, 32},    // whole blocks only
        {WavSampleFormat::Int16, 0, 256},       // a header and no data
    };
    for (const Row& row : rows) {
        const bool isFloat = row.format == WavSampleFormat::Float32;
        SCOPED_TRACE(std::string(isFloat ? "float, " : "16-bit, ") + std::to_string(row.frames) + " frames");
        WavRun run("exact", row.format, row.frames, row.bufferSize);
        ASSERT_TRUE(run.Render()) << run.m_render->GetError();
        EXPECT_EQ(run.m_host.SwitchCount(), int((row.frames + row.bufferSize - 1) / row.bufferSize));

        const std::vector<uint8_t> file = run.File();
        const size_t header = isFloat ? 58 : 44;
        const uint32_t sampleBytes = isFloat ? 4 : 2;
        const uint32_t dataBytes = uint32_t(row.frames) * 2 * sampleBytes;
        ASSERT_EQ(file.size(), header + dataBytes);
        EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
        EXPECT_EQ(U32(file, 4), file.size() - 8);
        EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(U32(file, 16), isFloat ? 18u : 16u);
        EXPECT_EQ(U16(file, 20), isFloat ? 3 : 1);
        EXPECT_EQ(U16(file, 22), 2);
        EXPECT_EQ(U32(file, 24), 44100u);
        EXPECT_EQ(U32(file, 28), 44100u * 2 * sampleBytes);
        EXPECT_EQ(U16(file, 32), 2 * sampleBytes);
        EXPECT_EQ(U16(file, 34), 8 * sampleBytes);
        if (isFloat) {
            EXPECT_EQ(U16(file, 36), 0);
            EXPECT_EQ(std::string(file.begin() + 38, file.begin() + 42), "fact");
            EXPECT_EQ(U32(file, 42), 4u);
            EXPECT_EQ(U32(file, 46), uint32_t(row.frames));
        }
        EXPECT_EQ(std::string(file.begin() + long(header) - 8, file.begin() + long(header) - 4), "data");
        EXPECT_EQ(U32(file, header - 4), dataBytes);

        // The ramp comes back: exactly in float, through the 16-bit
        // conversion otherwise.
        for (int64_t n = 0; n < row.frames; ++n) {
            for (int channel = 0; channel < 2; ++channel) {
                const float sent = channel == 0 ? Ramp(n) : -Ramp(n);
                const size_t at = header + size_t(n * 2 + channel) * sampleBytes;
                if (isFloat) {
                    float v;
                    std::memcpy(&v, &file[at], 4);
                    ASSERT_EQ(v, sent) << "frame " << n << ", channel " << channel;
                } else {
                    int16_t expected;
                    FloatToAsio(&sent, &expected, 1, kAsioInt16LSB);
                    ASSERT_EQ(int16_t(U16(file, at)), expected) << "frame " << n << ", channel " << channel;
                }
            }
        }
        EXPECT_EQ(run.FolderEntries(), std::vector<std::string>{"out.wav"});
    }
}

namespace {

// The write system calls the process made so far (every thread's).
long WriteCalls()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = 0;
    while (io >> key >> value)
        if (key == "syscw:")
            return value;
    return -1;
}

} // namespace

TEST(WavFileAsioDriverThreads, TheFileIsWrittenInChunksOfAtLeast64KiB)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime writes to a pipe of its own whenever it checks
    // the memory of an object it has not seen (a render's objects are new
    // ones each time), and the process's count of writes holds those too.
    GTEST_SKIP() << "the sanitizer build writes beside the file";
#endif
    // A whole render first, so that what the process does only once is not
    // counted.
    ASSERT_TRUE(WavRun("chunks-first", WavSampleFormat::Int16, 40000).Render());
    // 157 blocks, 160,044 bytes: two whole chunks and the rest.
    WavRun run("chunks", WavSampleFormat::Int16, 40000);
    const long before = WriteCalls();
    if (before < 0)
        GTEST_SKIP() << "/proc/self/io is not readable here";
    ASSERT_TRUE(run.Render()) << run.m_render->GetError();
    EXPECT_LE(WriteCalls() - before, 3);
    const std::vector<uint8_t> file = run.File();
    ASSERT_EQ(file.size(), 44u + 40000u * 4);
    int16_t last;
    const float sent = Ramp(39999);
    FloatToAsio(&sent, &last, 1, kAsioInt16LSB);
    EXPECT_EQ(int16_t(U16(file, file.size() - 4)), last);
}

TEST(WavFileAsioDriverThreads, TheFinishedHookRunsOnceWithTheOutcomeSet)
{
    {
        WavRun run("finished", WavSampleFormat::Float32, 1000);
        std::atomic<int> calls{0};
        std::atomic<bool> writtenInHook{false};
        run.m_render->SetFinishedHook([&] {
            ++calls;
            writtenInHook = run.m_render->IsWritten();
        });
        ASSERT_TRUE(run.Render());
        // The hook runs once the outcome is out, on the render thread, which
        // a stop joins.
        ASSERT_EQ(run.m_driver.stop(), kAsioOk);
        EXPECT_EQ(calls.load(), 1);
        EXPECT_TRUE(writtenInHook.load());
    }

    // A render that cannot begin finishes too, with its reason.
    auto failed = std::make_shared<CWavRender>(pf_test::ScratchDir("finished") + "/missing/out.wav",
                                               WavSampleFormat::Int16);
    std::string reason;
    failed->SetFinishedHook([&] { reason = failed->GetError(); });
    CWavFileAsioDriver driver(failed);
    pf_test::AsioTestHost host;
    ASSERT_TRUE(driver.init(nullptr));
    ASSERT_EQ(host.CreateAllBuffers(driver, 256), kAsioOk);
    EXPECT_EQ(driver.start(), kAsioHardwareFailure);
    EXPECT_NE(reason.find("missing/out.wav"), std::string::npos) << reason;
}

TEST(WavFileAsioDriverThreads, LoudSamplesClipIn16Bit)
{
    WavRun run("loud", WavSampleFormat::Int16, 10);
    run.WriteConstant(1.5f);
    ASSERT_TRUE(run.Render());
    const std::vector<uint8_t> file = run.File();
    ASSERT_EQ(file.size(), 44u + 40u);
    EXPECT_EQ(int16_t(U16(file, 44)), 32767);
    EXPECT_EQ(int16_t(U16(file, 46)), -32767);
}

TEST(WavFileAsioDriverThreads, RendersNothingBeforeTheGateOpensAndIdlesAfterTheEnd)
{
    WavRun run("gate", WavSampleFormat::Float32, 600);
    ASSERT_EQ(run.m_driver.start(), kAsioOk);
    EXPECT_FALSE(run.m_render->WaitUntilWritten(50ms));
    EXPECT_EQ(run.m_host.SwitchCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(run.m_render->Path()));

    run.m_render->OpenGate();
    ASSERT_TRUE(run.m_render->WaitUntilWritten(10s));
    EXPECT_EQ(run.m_host.SwitchCount(), 3);
    // A finished render is not written again, by this driver or another start.
    ASSERT_EQ(run.m_driver.stop(), kAsioOk);
    ASSERT_EQ(run.m_driver.start(), kAsioOk);
    ASSERT_EQ(run.m_driver.stop(), kAsioOk);
    EXPECT_EQ(run.m_host.SwitchCount(), 3);
    EXPECT_TRUE(run.m_render->IsWritten());
}

TEST(WavFileAsioDriverThreads, TwoRendersAreByteIdentical)
{
    std::vector<uint8_t> files[2];
    for (std::vector<uint8_t>& file : files) {
        WavRun run("twice", WavSampleFormat::Int16, 5000, 128);
        ASSERT_TRUE(run.Render());
        file = run.File();
    }
    EXPECT_EQ(files[0].size(), 44u + 5000u * 4);
    EXPECT_EQ(files[0], files[1]);
}

TEST(WavFileAsioDriverThreads, TheBlockHookRunsBeforeEachBlockOffTheAudioThread)
{
    WavRun run("hook", WavSampleFormat::Float32, 1000);
    std::vector<int64_t> positions;
    std::vector<int> switchesSeen;
    bool hookOnAudioThread = false;
    run.m_render->SetBlockHook([&](int64_t written) {
        positions.push_back(written);
        switchesSeen.push_back(run.m_host.SwitchCount());
        hookOnAudioThread = hookOnAudioThread || pf::IsAudioThread();
    });
    ASSERT_TRUE(run.Render());
    EXPECT_EQ(positions, (std::vector<int64_t>{0, 256, 512, 768}));
    EXPECT_EQ(switchesSeen, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(hookOnAudioThread);
}

TEST(WavFileAsioDriverThreads, SecondsCountAtTheDriversRate)
{
    WavRun run("seconds", WavSampleFormat::Int16, 0);
    ASSERT_EQ(run.m_driver.disposeBuffers(), kAsioOk);
    ASSERT_EQ(run.m_driver.setSampleRate(48000.0), kAsioOk);
    ASSERT_EQ(run.m_host.CreateAllBuffers(run.m_driver, 256), kAsioOk);
    run.m_render->SetSeconds(0.01);
    ASSERT_TRUE(run.Render());
    const std::vector<uint8_t> file = run.File();
    EXPECT_EQ(U32(file, 24), 48000u);
    EXPECT_EQ(file.size(), 44u + 480u * 4);
    // What the job reports of the file it wrote.
    EXPECT_EQ(run.m_render->GetRenderedFrames(), 480);
    EXPECT_EQ(run.m_render->GetRenderedRate(), 48000u);
}

TEST(WavFileAsioDriverThreads, AFailedRenderLeavesNoFileAndReplacesNone)
{
    // A folder that does not exist: the start fails and says why.
    {
        auto render = std::make_shared<CWavRender>(pf_test::ScratchDir("nofolder") + "/missing/out.wav",
                                                   WavSampleFormat::Float32);
        render->SetFrames(100);
        CWavFileAsioDriver driver(render);
        pf_test::AsioTestHost host;
        ASSERT_TRUE(driver.init(nullptr));
        ASSERT_EQ(host.CreateAllBuffers(driver, 256), kAsioOk);
        EXPECT_EQ(driver.start(), kAsioHardwareFailure);
        EXPECT_FALSE(render->WaitUntilWritten(0ms));
        EXPECT_NE(render->GetError().find("missing/out.wav"), std::string::npos) << render->GetError();
        EXPECT_FALSE(std::filesystem::exists(render->Path()));
    }
    // Stopped half-way: the previous file stays as it was, nothing else is left.
    WavRun run("stopped", WavSampleFormat::Float32, 100000);
    pf_test::WriteFileText(run.m_render->Path(), "previous");
    ASSERT_TRUE(run.StopBeforeBlock(256));
    EXPECT_FALSE(run.m_render->WaitUntilWritten(0ms));
    EXPECT_NE(run.m_render->GetError().find("stopped"), std::string::npos) << run.m_render->GetError();
    EXPECT_EQ(pf_test::ReadFileText(run.m_render->Path()), "previous");
    EXPECT_EQ(run.FolderEntries(), std::vector<std::string>{"out.wav"});
    EXPECT_EQ(run.m_host.SwitchCount(), 1);
}

// A render is one wave file, whose sizes are 32-bit: the longest one the
// file holds begins (it is stopped at its first block), one frame more fails
// as it begins and says so, in both formats.
TEST(WavFileAsioDriverThreads, ARenderLongerThanAWaveFileHoldsFailsAsItBegins)
{
    EXPECT_EQ(MaxWaveFileFrames(WavSampleFormat::Int16), (0xFFFFFFFFll - 44) / 4);
    EXPECT_EQ(MaxWaveFileFrames(WavSampleFormat::Float32), (0xFFFFFFFFll - 58) / 8);
    for (const WavSampleFormat format : {WavSampleFormat::Int16, WavSampleFormat::Float32}) {
        const int64_t most = MaxWaveFileFrames(format);
        SCOPED_TRACE(most);
        // One run at a time: each holds the one test host.
        {
            WavRun tooLong("too-long", format, most + 1);
            EXPECT_FALSE(tooLong.Render());
            EXPECT_EQ(tooLong.m_render->GetError(),
                "a render of " + std::to_string(most + 1) + " frames does not fit a wave file");
        }
        WavRun longest("longest", format, most);
        ASSERT_TRUE(longest.StopBeforeBlock(0));
        EXPECT_NE(longest.m_render->GetError().find("stopped"), std::string::npos)
            << longest.m_render->GetError();
    }
}

// A whole render survives a power cut once it has its name: its bytes reach
// the disk before the rename and the name after it, whether the driver
// names it at once or its owner keeps the naming for a commit. Until that
// commit the earlier file stays as it was, and nothing else is beside it.
TEST(WavFileAsioDriverThreads, ARenderIsOnTheDiskWithItsNameWhenItIsNamed)
{
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "named at the commit" : "named at once");
        WavRun run("durable", WavSampleFormat::Int16, 1000);
        pf_test::WriteFileText(run.m_render->Path(), "previous");
        if (kept)
            run.m_render->KeepNamingForCommit();
        const auto recorder = std::make_unique<pf_test::SyncRecorder>(run.m_folder);
        ASSERT_TRUE(run.Render()) << run.m_render->GetError();
        if (kept) {
            EXPECT_EQ(pf_test::ReadFileText(run.m_render->Path()), "previous");
            EXPECT_EQ(run.FolderEntries(), std::vector<std::string>{"out.wav"});
            std::string reason;
            ASSERT_TRUE(run.m_render->Commit(reason)) << reason;
            EXPECT_FALSE(run.m_render->Commit(reason)) << "named twice";
        }
        EXPECT_EQ(run.File().size(), 44u + 1000u * 4);
        EXPECT_EQ(recorder->DurabilityOf(run.m_render->Path()), "");
        EXPECT_EQ(run.FolderEntries(), std::vector<std::string>{"out.wav"});
    }
}

// A render kept for a commit that never comes leaves nothing once its job
// goes, as a run that ends before it commits; an earlier file stays.
TEST(WavFileAsioDriverThreads, ARenderNeverCommittedLeavesNothing)
{
    std::string folder;
    {
        WavRun run("uncommitted", WavSampleFormat::Int16, 1000);
        folder = run.m_folder;
        pf_test::WriteFileText(run.m_render->Path(), "previous");
        run.m_render->KeepNamingForCommit();
        ASSERT_TRUE(run.Render()) << run.m_render->GetError();
    }
    EXPECT_EQ(pf_test::FolderEntries(folder), std::vector<std::string>{"out.wav"});
    EXPECT_EQ(pf_test::ReadFileText(folder + "/out.wav"), "previous");
}
