/*
 * Drives the sound host, CDXLMain, and the stream layer CDirectSound against a fake audio library
 * that records calls and can be told to fail. The fixture starts and stops the host under the
 * engine lock, and message boxes are read back from a record to check their text and order. Tests
 * go from opening a stream, through starts, stops and fallbacks, to which engine the callback
 * renders. The last part runs single tests in a child process against ALSA and JACK devices and
 * judges them by exit code.
 */
#include "devices/DirectSoundHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "AudioEntriesDouble.h"
#include "settings/ProductFlags.h"
#include "engine/Synth.h"
#include "platform/audio/FakeAudioLibrary.h"
#include "platform/audio/JackTestServer.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"
#include "platform/win32/Shell.h"
#include "support/EngineDoubles.h"
#include "support/TestEnv.h"

using namespace pf_test;

namespace {

using Lines = std::vector<std::string>;
using EngineLock = std::lock_guard<pf::RankedRecursiveMutex>;

// A channel count of 0 makes the device one-sided: Speakers only play and Mic only captures. The
// default rate is what the host falls back to where 44,100 Hz is refused.
AudioDeviceInfo Device(const char* name, int inputs, int outputs)
{
    AudioDeviceInfo info;
    info.name = name;
    info.maxInputChannels = inputs;
    info.maxOutputChannels = outputs;
    info.defaultLowOutputLatency = 0.01;
    info.defaultSampleRate = 44100.0;
    return info;
}

int Silent(const void*, void*, unsigned long, double, void*)
{
    return 0;
}

// The stream format the host opens, on device 0.
AudioStreamParameters StereoOut()
{
    // A good set of parameters, which the rows of kOpenRows then change. A buffer is 256 frames of
    // 2 channels at 2 bytes, so 1024 bytes.
    AudioStreamParameters p;
    p.outputDevice = 0;
    p.outputChannels = 2;
    p.outputFormat = AudioSampleFormat::Int16;
    p.sampleRate = 44100.0;
    p.framesPerBuffer = 256;
    p.flags = kAudioClipOff;
    p.callback = &Silent;
    return p;
}

int Count(const std::vector<std::string>& calls, const std::string& name)
{
    return int(std::count(calls.begin(), calls.end(), name));
}

class DirectSoundHostTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        m_entries.directSoundHost = &m_host;
        // Two output devices and a capture-only one; no default input.
        SetDevices({Device("Speakers", 0, 2), Device("Headphones", 0, 2), Device("Mic", 2, 0)}, kAudioNoDevice);
    }

    void SetDevices(std::vector<AudioDeviceInfo> devices, int defaultInput)
    {
        m_library.SetDevices(std::move(devices), defaultInput, 0);
    }

    bool Init(int device)
    {
        // The host is started and stopped with the engine mutex held, here and in StopStream.
        EngineLock lock(pf::EngineMutex());
        return m_host.InitDirectSound(device);
    }

    void StopStream()
    {
        EngineLock lock(pf::EngineMutex());
        m_host.StopDirectSound();
    }

    // An engine with a Direct Sound Out on the device (-1: none selected).
    std::unique_ptr<CSynth> MakeEngine(const std::string& name, int device)
    {
        // The name ties the engine to the entries' call log, which is why expected lines read
        // Render A 512 or StartDirectSound B. The object whose m_selected holds the device is also
        // the one m_pDirectSoundOut points to, so a test can change the selection later.
        auto engine = std::make_unique<CSynth>();
        auto* out = AddToRoot<DirectSoundOutDouble>(*engine, PlainSymbol(), &m_log, "out " + name);
        out->m_selected = device;
        engine->m_pDirectSoundOut = out;
        m_entries.Name(engine.get(), name);
        return engine;
    }

    // One buffer of 256 frames through the running stream, filled with 0x5555
    // first; the samples, or nothing when no stream runs.
    std::vector<short> RunBuffer()
    {
        // 256 frames of 2 channels are 512 samples. The fill value is neither silence nor what the
        // render double writes, so samples the callback left alone stand out.
        std::vector<short> samples(512, short(0x5555));
        if (m_library.RunCallback(nullptr, samples.data(), 256) != 0)
            return {};
        return samples;
    }

    // The order matters: members are destroyed from the last to the first, so the host goes while
    // the entries, the library scope and the fake library still exist.
    CFakeAudioLibrary m_library;
    pf::ScopedAudioLibrary m_scope{m_library};
    EngineEntriesDouble m_entries;
    CDXLMain m_host{EngineEntriesDouble::Entries()};
};

// ---------------------------------------------------------------------------
// The stream-opening layer
// ---------------------------------------------------------------------------

struct OpenRow {
    const char* name;
    void (*change)(AudioStreamParameters& p);
    // Which allocation of the open fails, counted from 1; 0 lets them all succeed. With an input
    // side the order is stream record, input block, output block; without one the output block is
    // the second.
    int failingAllocation;
    int code;
    // The boxes expected, in order; empty where the code is returned without a word to the user.
    Lines boxes;
};

// The lambdas capture nothing and so convert to the plain function pointer of OpenRow. Statements
// parted by semicolons fit into one macro argument; a bare comma would split it.
#define PF_CHANGE(expr) [](AudioStreamParameters& p) { expr; }

const char* const kHostBox = "CDirectSound::Error> CDirectSound::HostOpenStream> ";
const char* const kOpenBox = "CDirectSound::Error> CDirectSound::OpenStream>";

// The buffer total must stay below 0x10000000 bytes: at 1024 bytes each, 262144 buffers reach it
// exactly and fail, one fewer passes. Rates from 1000 to 200000 are taken, both ends included. The
// fixture has three devices, so 3 is the first id past the end, and device 2, the microphone,
// serves as input.
const OpenRow kOpenRows[] = {
    {"flags above 3", PF_CHANGE(p.flags = 4), 0, kAudioInvalidFlag, {}},
    {"clip and dither off", PF_CHANGE(p.flags = 3), 0, kAudioNoError, {}},
    {"no device on either side", PF_CHANGE(p.outputDevice = -1), 0, kAudioInvalidDeviceId, {}},
    {"an output device id equal to the count", PF_CHANGE(p.outputDevice = 3), 0, kAudioInvalidDeviceId,
     {"CDirectSound::OpenStream> invalid device id"}},
    {"an input device id equal to the count", PF_CHANGE(p.inputDevice = 3; p.inputChannels = 2), 0,
     kAudioInvalidDeviceId, {"CDirectSound::OpenStream> invalid device id"}},
    {"an output device without channels", PF_CHANGE(p.outputChannels = 0), 0, kAudioInvalidChannelCount, {}},
    {"an output format of no size", PF_CHANGE(p.outputFormat = AudioSampleFormat(99)), 0,
     kAudioSampleFormatNotSupported, {}},
    {"input channels without an input device", PF_CHANGE(p.inputChannels = 2), 0, kAudioInvalidChannelCount, {}},
    {"an input device without channels", PF_CHANGE(p.inputDevice = 2), 0, kAudioInvalidChannelCount, {}},
    {"a null callback", PF_CHANGE(p.callback = nullptr), 0, kAudioNullCallback, {}},
    {"rate 999", PF_CHANGE(p.sampleRate = 999.0), 0, kAudioInvalidSampleRate,
     {"CDirectSound::OpenStream> invalid sample rate 1", std::string(kOpenBox) + "Invalid Sample Rate"}},
    {"rate 200001", PF_CHANGE(p.sampleRate = 200001.0), 0, kAudioInvalidSampleRate,
     {"CDirectSound::OpenStream> invalid sample rate 1", std::string(kOpenBox) + "Invalid Sample Rate"}},
    {"rate 1000", PF_CHANGE(p.sampleRate = 1000.0), 0, kAudioNoError, {}},
    {"rate 200000", PF_CHANGE(p.sampleRate = 200000.0), 0, kAudioNoError, {}},
    {"full duplex", PF_CHANGE(p.inputDevice = 2; p.inputChannels = 2), 0, kAudioNoError, {}},
    {"no memory for the stream record", PF_CHANGE((void)p), 1, kAudioInsufficientMemory, {}},
    {"no memory for the input block", PF_CHANGE(p.inputDevice = 2; p.inputChannels = 2), 2,
     kAudioInsufficientMemory,
     {"CDirectSound::OpenStream> insufficient memory", std::string(kOpenBox) + "Insufficient Memory"}},
    {"no memory for the output block", PF_CHANGE(p.inputDevice = 2; p.inputChannels = 2), 3,
     kAudioInsufficientMemory,
     {"CDirectSound::OpenStream> insufficient memory 2", std::string(kOpenBox) + "Insufficient Memory"}},
    {"no memory for the output block of an output-only stream", PF_CHANGE((void)p), 2, kAudioInsufficientMemory,
     {"CDirectSound::OpenStream> insufficient memory 2", std::string(kOpenBox) + "Insufficient Memory"}},
    {"buffers of no frames", PF_CHANGE(p.framesPerBuffer = 0), 0, kAudioBufferTooSmall,
     {std::string(kHostBox) + "Buffer Too Small", std::string(kOpenBox) + "Buffer Too Small"}},
    {"buffers of 256 MiB", PF_CHANGE(p.numberOfBuffers = 0x10000000 / 1024), 0, kAudioBufferTooBig,
     {std::string(kHostBox) + "Buffer TooBig", std::string(kOpenBox) + "Buffer TooBig"}},
    {"one buffer less", PF_CHANGE(p.numberOfBuffers = 0x10000000 / 1024 - 1), 0, kAudioNoError, {}},
};

TEST_F(DirectSoundHostTest, OpenStreamChecksInOrder)
{
    m_library.Initialize();
    for (const OpenRow& row : kOpenRows) {
        SCOPED_TRACE(row.name);
        pf::MessageService::Instance().ClearRecord();
        AudioStreamParameters p = StereoOut();
        row.change(p);
        CDirectSound layer;
        layer.SetFailingAllocation(row.failingAllocation);
        CDirectSoundStream* stream = nullptr;
        EXPECT_EQ(layer.OpenStream(&stream, p), row.code);
        EXPECT_EQ(Messages(), row.boxes);
        // The handle may be set only when the open succeeds; a failed open must leave it null,
        // also when the stream record was allocated before a later block failed.
        EXPECT_EQ(stream == nullptr, row.code != kAudioNoError);
        if (stream != nullptr) {
            EXPECT_EQ(stream->Parameters().outputDevice, p.outputDevice);
            EXPECT_EQ(layer.CloseStream(stream), kAudioNoError);
        }
    }
    // The checks before the handle is written, and driver data.
    AudioStreamParameters p = StereoOut();
    CDirectSound layer;
    EXPECT_EQ(layer.OpenStream(nullptr, p), kAudioBadStreamPtr);
    CDirectSoundStream* stream = nullptr;
    int data = 0;
    // Driver data is refused in either argument, although the rest of the parameters are good.
    EXPECT_EQ(layer.OpenStream(&stream, p, &data, nullptr), kAudioHostError);
    EXPECT_EQ(layer.OpenStream(&stream, p, nullptr, &data), kAudioHostError);
    EXPECT_EQ(stream, nullptr);
    EXPECT_TRUE(Messages().empty());
    m_library.Terminate();
}

TEST_F(DirectSoundHostTest, ErrorNamesEveryCode)
{
    // The codes run without a gap from -10000 to -9986, besides 0; -9985 and 1 lie just outside
    // and give an empty text. Error shows its box for each of them, so even 0 reports success
    // under the prefix.
    const std::map<int, std::string> texts = {
        {0, "success"},
        {-10000, "hError"},
        {-9999, "Invalid Channel Count"},
        {-9998, "Invalid Sample Rate"},
        {-9997, "Invalid Device Id"},
        {-9996, "InvalidFlag"},
        {-9995, "Sample Format Not Supported"},
        {-9994, "Bad IO Device Combination"},
        {-9993, "Insufficient Memory"},
        {-9992, "Buffer TooBig"},
        {-9991, "Buffer Too Small"},
        {-9990, "Null Callback"},
        {-9989, "Bad Stream Pointer"},
        {-9988, "Timed Out"},
        {-9987, "Internal Error"},
        {-9986, "Device Unavailable"},
        {-9985, ""},
        {1, ""},
    };
    for (const auto& [code, text] : texts) {
        pf::MessageService::Instance().ClearRecord();
        CDirectSound::Error("Prefix> ", code);
        EXPECT_EQ(Messages(), Lines{"CDirectSound::Error> Prefix> " + text}) << code;
    }
}

// The capture device fails with the library's code; the output opens alone.
struct CaptureRow {
    int libraryCode;
    const char* box;  // null: none
};

// Several library codes share one box, and kAudioTimedOut has none of its own. Whatever the code,
// the start itself still fails, with the general hError boxes.
const CaptureRow kCaptureRows[] = {
    {kAudioInvalidChannelCount, "DSERR_INVALIDPARAM"},
    {kAudioBadIODeviceCombination, "DSERR_INVALIDPARAM"},
    {kAudioSampleFormatNotSupported, "DSERR_BADFORMAT"},
    {kAudioHostError, "DSERR_GENERIC"},
    {kAudioDeviceUnavailable, "DSERR_NODRIVER"},
    {kAudioInsufficientMemory, "DSERR_OUTOFMEMORY"},
    {kAudioInternalError, "DSERR_UNINITIALIZED"},
    {kAudioTimedOut, nullptr},
};

TEST_F(DirectSoundHostTest, NamesACaptureDeviceThatFails)
{
    SetDevices({Device("Speakers", 0, 2), Device("Mic", 2, 0)}, 1);
    for (const CaptureRow& row : kCaptureRows) {
        SCOPED_TRACE(row.libraryCode);
        pf::MessageService::Instance().ClearRecord();
        m_library.SetDeviceOpenResult(1, row.libraryCode);
        EXPECT_FALSE(Init(0));
        // The failure is reported once at each level on its way out, from HostOpenStream through
        // OpenStream to InitDirectSound. A box that names the capture error comes before all
        // three.
        Lines boxes = {std::string(kHostBox) + "hError", std::string(kOpenBox) + "hError",
                       "CDirectSound::Error> CDXLMain::InitDirectSound> hError"};
        if (row.box != nullptr)
            boxes.insert(boxes.begin(), row.box);
        EXPECT_EQ(Messages(), boxes);
        EXPECT_EQ(m_library.Uses(), 0);
    }

    // Another capture device that fits takes over without a box.
    SetDevices({Device("Speakers", 0, 2), Device("Mic", 2, 0), Device("Line", 2, 0)}, 1);
    pf::MessageService::Instance().ClearRecord();
    // Mic, device 1, still fails from the last row, so the capture side moves to Line, device 2,
    // while the output stays at 0.
    EXPECT_TRUE(Init(0));
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(m_library.LastOpened().inputDevice, 2);
    EXPECT_EQ(m_library.LastOpened().outputDevice, 0);
    StopStream();
}

// ---------------------------------------------------------------------------
// Starting and stopping
// ---------------------------------------------------------------------------

TEST_F(DirectSoundHostTest, OpensTheStreamOfTheHostOnce)
{
    ASSERT_TRUE(Init(1));
    const AudioStreamParameters opened = m_library.LastOpened();
    EXPECT_EQ(opened.outputDevice, 1);
    EXPECT_EQ(opened.outputChannels, 2);
    EXPECT_EQ(opened.outputFormat, AudioSampleFormat::Int16);
    // Without a default input device the stream is output only.
    EXPECT_EQ(opened.inputDevice, kAudioNoDevice);
    EXPECT_EQ(opened.inputChannels, 0);
    EXPECT_EQ(opened.sampleRate, 44100.0);
    EXPECT_EQ(opened.framesPerBuffer, 256u);
    EXPECT_EQ(opened.numberOfBuffers, unsigned(m_library.GetMinNumBuffers(1, 256, 44100.0)));
    EXPECT_EQ(opened.flags, kAudioClipOff);
    EXPECT_TRUE(m_library.IsStreamRunning());
    EXPECT_TRUE(m_host.IsRunning());

    // While it runs, a second start opens nothing and says nothing.
    m_library.ClearCalls();
    // The result is true although device 0 was asked for and device 1 goes on playing: a running
    // stream is left as it is, and changing the device needs a stop first.
    EXPECT_TRUE(Init(0));
    EXPECT_TRUE(m_library.Calls().empty());
    StopStream();
    EXPECT_FALSE(m_library.IsStreamRunning());
    EXPECT_EQ(m_library.Uses(), 0);

    // With a default input device the capture side is opened too.
    SetDevices({Device("Speakers", 0, 2), Device("Mic", 2, 0)}, 1);
    ASSERT_TRUE(Init(0));
    EXPECT_EQ(m_library.LastOpened().inputDevice, 1);
    EXPECT_EQ(m_library.LastOpened().inputChannels, 2);
    EXPECT_EQ(m_library.LastOpened().inputFormat, AudioSampleFormat::Int16);
    StopStream();
    EXPECT_TRUE(Messages().empty());
}

// A device that does not take 44,100 Hz (a sound server's, running at its
// own rate) opens at its default rate, which the host then gives. A device
// whose own rate is no stream's fails as the open reports it.
TEST_F(DirectSoundHostTest, OpensAtTheDevicesOwnRateWhereItRefuses44100)
{
    struct Case {
        const char* name;
        std::vector<double> rates; // empty: every rate
        double ownRate;
        double opened;             // 0: the open fails
    };
    // The host prefers 44,100 Hz, so a device that takes it is opened at it even when its own rate
    // is 48,000. The last row fails because 999 lies below the 1000 Hz that OpenStream demands.
    const Case cases[] = {
        {"takes every rate", {}, 48000.0, 44100.0},
        {"takes 44100 among others", {48000.0, 44100.0}, 48000.0, 44100.0},
        {"takes its own only", {48000.0}, 48000.0, 48000.0},
        {"own rate out of range", {48000.0}, 999.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pf::MessageService::Instance().ClearRecord();
        AudioDeviceInfo server = Device("server", 0, 2);
        server.defaultSampleRate = c.ownRate;
        SetDevices({server}, kAudioNoDevice);
        m_library.SetDeviceRates(0, c.rates);
        EXPECT_EQ(m_host.GetDirectSoundSampleRate(), 44100.0) << "none runs";
        ASSERT_EQ(Init(0), c.opened != 0.0);
        if (c.opened == 0.0) {
            EXPECT_EQ(Messages().back(), "CDirectSound::Error> CDXLMain::InitDirectSound> hError");
            continue;
        }
        EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
        EXPECT_EQ(m_library.LastOpened().sampleRate, c.opened);
        EXPECT_EQ(m_host.GetDirectSoundSampleRate(), c.opened);
        StopStream();
        EXPECT_EQ(m_host.GetDirectSoundSampleRate(), 44100.0);
    }
}

TEST_F(DirectSoundHostTest, ReportsAFailedStartInOrder)
{
    // Ids run from 0 to 2 here. A bad id is named by a box of its own in OpenStream, and only
    // InitDirectSound adds an error box after it.
    EXPECT_FALSE(Init(3));
    EXPECT_EQ(Messages(), (Lines{"CDirectSound::OpenStream> invalid device id",
                                 "CDirectSound::Error> CDXLMain::InitDirectSound> Invalid Device Id"}));
    EXPECT_FALSE(m_host.IsRunning());

    pf::MessageService::Instance().ClearRecord();
    // Both playing devices must fail, since the host would otherwise move on from device 0 to
    // device 1, as the last part of this test shows.
    m_library.SetDeviceOpenResult(0, kAudioDeviceUnavailable);
    m_library.SetDeviceOpenResult(1, kAudioDeviceUnavailable);
    EXPECT_FALSE(Init(0));
    EXPECT_EQ(Messages(), (Lines{std::string(kHostBox) + "hError", std::string(kOpenBox) + "hError",
                                 "CDirectSound::Error> CDXLMain::InitDirectSound> hError"}));
    EXPECT_FALSE(m_host.IsRunning());
    EXPECT_EQ(m_library.Uses(), 0);

    // A later start may try again.
    m_library.SetDeviceOpenResult(1, kAudioNoError);
    pf::MessageService::Instance().ClearRecord();
    EXPECT_TRUE(Init(0));
    EXPECT_EQ(m_library.LastOpened().outputDevice, 1);
    EXPECT_TRUE(Messages().empty());
    StopStream();
}

TEST_F(DirectSoundHostTest, FallsBackToTheNextDeviceWithTwoOutputs)
{
    // Mono is passed over because the stream needs two output channels, so the search ends at
    // device 2, not 1. The caller asked for device 0 and gets no box about the change.
    SetDevices({Device("Main", 0, 2), Device("Mono", 0, 1), Device("Second", 0, 2)}, kAudioNoDevice);
    m_library.SetDeviceOpenResult(0, kAudioDeviceUnavailable);
    ASSERT_TRUE(Init(0));
    EXPECT_EQ(m_library.LastOpened().outputDevice, 2);
    EXPECT_TRUE(Messages().empty());
    StopStream();
}

TEST_F(DirectSoundHostTest, BalancesEveryInitializeWithATerminate)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Four kinds of round take turns: the library's start fails, the open fails, the stream's
        // start fails, and in the fourth nothing does. Round 5, for example, has 5 % 4 = 1, so
        // OpenStream fails, with device 5 % 2 = 1 asked for.
        m_library.SetResult("Initialize", round % 4 == 0 ? kAudioHostError : kAudioNoError);
        m_library.SetResult("OpenStream", round % 4 == 1 ? kAudioDeviceUnavailable : kAudioNoError);
        m_library.SetResult("StartStream", round % 4 == 2 ? kAudioTimedOut : kAudioNoError);
        const bool started = Init(round % 2);
        EXPECT_EQ(started, round % 4 == 3);
        StopStream();
        EXPECT_EQ(m_library.Uses(), 0);
    }
    const std::vector<std::string> calls = m_library.CallNames();
    // Five of the twenty Initialize calls failed, yet there are as many Terminate calls: a failed
    // start of the library is paired as well.
    EXPECT_EQ(Count(calls, "Initialize"), 20);
    EXPECT_EQ(Count(calls, "Terminate"), 20);
    // A stream that did not start was closed.
    EXPECT_EQ(Count(calls, "StartStream"), Count(calls, "CloseStream"));
    m_host.EndAudioLibrary();
    EXPECT_EQ(m_library.Uses(), 0);
}

TEST_F(DirectSoundHostTest, ReportsAFailedClose)
{
    ASSERT_TRUE(Init(0));
    // A close that fails must not leave the host half running: it counts as stopped, the library's
    // use is given back, and the user gets a single box.
    m_library.SetResult("CloseStream", kAudioHostError);
    StopStream();
    EXPECT_FALSE(m_host.IsRunning());
    EXPECT_FALSE(m_library.IsStreamRunning());
    EXPECT_EQ(m_library.Uses(), 0);
    EXPECT_EQ(Messages(), Lines{"CDXLMain::StopDirectSound> error"});
}

TEST_F(DirectSoundHostTest, ListsOutputDevicesByTheirIds)
{
    // The library's own order: an output, a capture-only device, the
    // default output.
    m_library.SetDevices({Device("A", 0, 2), Device("Capture", 2, 0), Device("B", 2, 2)}, 1, 2);
    // Ids put the default output first: B is 0, A is 1 and Capture is 2. A name's place among the
    // added ones is therefore the id that InitDirectSound takes, and Init(1) plays on A. Names are
    // appended after what the array held, and the capture-only device is left out.
    CStringArray names{CString("kept")};
    m_host.ListDirectSoundOutputs(names);
    EXPECT_EQ(names, (CStringArray{CString("kept"), CString("B"), CString("A")}));
    ASSERT_TRUE(Init(1));
    EXPECT_EQ(m_library.LastOpened().outputDevice, 1);
    EXPECT_EQ(m_library.LastOpened().inputDevice, 2);
    StopStream();
}

// ---------------------------------------------------------------------------
// The callback and the driven engine
// ---------------------------------------------------------------------------

TEST_F(DirectSoundHostTest, TheCallbackRendersTheDrivenEngineOrSilence)
{
    auto a = MakeEngine("A", 0);
    // The count is in samples, not frames: 256 frames arrive as 512.
    m_entries.onRender = [](CSynth&, int count, short* buffer) { std::fill(buffer, buffer + count, short(1234)); };
    m_host.SetDirectSoundSynth(a.get());
    ASSERT_TRUE(m_host.IsRunning());
    m_entries.ClearCalls();

    EXPECT_EQ(RunBuffer(), std::vector<short>(512, 1234));
    EXPECT_EQ(m_entries.Calls(), Lines{"Render A 512"});

    // Paused: zeros, and the engine is not asked.
    m_host.SetDirectSoundPaused(true);
    EXPECT_TRUE(m_host.IsDirectSoundPaused());
    // The stream goes on running while paused, as the buffer of zeros shows; a stopped one would
    // return no samples at all.
    EXPECT_EQ(RunBuffer(), std::vector<short>(512, 0));
    m_host.SetDirectSoundPaused(false);

    // Without an output buffer nothing is written and nothing rendered.
    std::vector<short> captured(512, 7);
    EXPECT_EQ(m_library.RunCallback(captured.data(), nullptr, 256), 0);
    EXPECT_EQ(m_entries.Calls(), Lines{"Render A 512"});

    // Without a driven engine: frames x 2 zero samples.
    m_host.ReleaseDirectSoundSynth(a.get());
    EXPECT_FALSE(m_host.IsRunning());
    EXPECT_EQ(m_host.GetDrivenEngine(), nullptr);
    ASSERT_TRUE(Init(0));
    // The buffer is 88 samples longer than the 512 to be written, so that sample 512 still holding
    // 0x5555 shows the callback stops at the end.
    std::vector<short> samples(600, short(0x5555));
    ASSERT_EQ(m_library.RunCallback(nullptr, samples.data(), 256), 0);
    EXPECT_EQ(std::vector<short>(samples.begin(), samples.begin() + 512), std::vector<short>(512, 0));
    EXPECT_EQ(samples[512], short(0x5555));
    StopStream();
    EXPECT_EQ(m_entries.Calls(), Lines{"Render A 512"});
}

TEST_F(DirectSoundHostTest, AnEngineDeletedWhileItsStreamRunsLeavesAudioStoppedForTheNext)
{
    // The engines' own starts have to reach the host under test, so it is installed until the end,
    // when the fixture's own returns; m_host is gone once the test is over.
    InstallDirectSoundHost(&m_host);
    // The stand-alone program compiles an engine's own section when its
    // audio starts from silence.
    g_bExportedProduct = 1;
    g_bStandaloneApp = 1;
    auto a = MakeEngine("A", 0);
    a->StartDirectSound();
    ASSERT_EQ(CSynth::GetAudioState(), CSynth::kAudioDirectSound);
    ASSERT_TRUE(m_host.IsRunning());
    // Deleted without a stop first, so the deletion has to end the stream and reset the shared
    // audio state. Were the state left at kAudioDirectSound, the next engine's start would not be
    // one from silence, on which the compile depends.
    a.reset();
    EXPECT_EQ(CSynth::GetAudioState(), CSynth::kAudioStopped);
    EXPECT_FALSE(m_host.IsRunning());

    auto b = MakeEngine("B", 1);
    // This voice source logs RebuildVoiceLinks, the trace that B's section was compiled. The log
    // is cleared afterwards so that only the start can put the line there.
    b->AddVoiceSource(AddToRoot<DoubleInst>(*b, PlainSymbol(), &m_log, "voices"));
    m_log.Clear();
    b->StartDirectSound();
    EXPECT_EQ(m_log.Starting("voices.RebuildVoiceLinks"), Lines{"voices.RebuildVoiceLinks"})
        << "the start compiles B's section";
    EXPECT_EQ(CSynth::GetAudioState(), CSynth::kAudioDirectSound);
    EXPECT_TRUE(m_host.IsRunning());
    b.reset();
    EXPECT_EQ(CSynth::GetAudioState(), CSynth::kAudioStopped);
    InstallDirectSoundHost(&m_hosts->directSound);
}

struct DrivenRow {
    const char* name;
    // The steps run on fresh engines: A has device 0 selected and B has none, unless a step
    // selects one.
    void (*steps)(CDXLMain& host, CSynth& a, CSynth& b);
    Lines calls;
    const char* driven;
    bool running;
};

// A handover stops the old engine before the new one starts. B without a device is not even asked
// to start when it takes over from A, but it is when it comes first; in both cases it ends up
// driven with no stream. For null or a release the host ends the stream without a call to the
// engine.
const DrivenRow kDrivenRows[] = {
    {"the first engine starts", [](CDXLMain& h, CSynth& a, CSynth&) { h.SetDirectSoundSynth(&a); },
     {"StartDirectSound A"}, "A", true},
    {"the driven engine again changes nothing",
     [](CDXLMain& h, CSynth& a, CSynth&) {
         h.SetDirectSoundSynth(&a);
         h.SetDirectSoundSynth(&a);
     },
     {"StartDirectSound A"}, "A", true},
    {"null stops the running stream",
     [](CDXLMain& h, CSynth& a, CSynth&) {
         h.SetDirectSoundSynth(&a);
         h.SetDirectSoundSynth(nullptr);
     },
     {"StartDirectSound A"}, "", false},
    {"from A running to B without a device",
     [](CDXLMain& h, CSynth& a, CSynth& b) {
         h.SetDirectSoundSynth(&a);
         h.SetDirectSoundSynth(&b);
     },
     {"StartDirectSound A", "StopDirectSound A 0"}, "B", false},
    {"from A running to B with a device",
     [](CDXLMain& h, CSynth& a, CSynth& b) {
         static_cast<DirectSoundOutDouble*>(b.m_pDirectSoundOut)->m_selected = 1;
         h.SetDirectSoundSynth(&a);
         h.SetDirectSoundSynth(&b);
     },
     {"StartDirectSound A", "StopDirectSound A 0", "StartDirectSound B"}, "B", true},
    {"a first engine without a device is driven and silent",
     [](CDXLMain& h, CSynth&, CSynth& b) { h.SetDirectSoundSynth(&b); }, {"StartDirectSound B"}, "B", false},
    {"releasing the driven engine stops it",
     [](CDXLMain& h, CSynth& a, CSynth&) {
         h.SetDirectSoundSynth(&a);
         EngineLock lock(pf::EngineMutex());
         h.ReleaseDirectSoundSynth(&a);
     },
     {"StartDirectSound A"}, "", false},
    {"releasing another engine changes nothing",
     [](CDXLMain& h, CSynth& a, CSynth& b) {
         h.SetDirectSoundSynth(&a);
         EngineLock lock(pf::EngineMutex());
         h.ReleaseDirectSoundSynth(&b);
     },
     {"StartDirectSound A"}, "A", true},
};

TEST_F(DirectSoundHostTest, DrivesTheEngineWithTheFocus)
{
    for (const DrivenRow& row : kDrivenRows) {
        SCOPED_TRACE(row.name);
        auto a = MakeEngine("A", 0);
        auto b = MakeEngine("B", -1);
        m_entries.ClearCalls();
        row.steps(m_host, *a, *b);
        EXPECT_EQ(m_entries.Calls(), row.calls);
        CSynth* driven = m_host.GetDrivenEngine();
        EXPECT_EQ(driven == a.get() ? "A" : driven == b.get() ? "B" : driven ? "?" : "", std::string(row.driven));
        EXPECT_EQ(m_host.IsRunning(), row.running);
        EXPECT_EQ(m_library.IsStreamRunning(), row.running);
        if (!row.running) {
            EXPECT_TRUE(RunBuffer().empty());
        }
        // The engines die at the end of the round, so the host must let go of them first; this
        // also brings the use count back to 0 for the next row.
        m_host.SetDirectSoundSynth(nullptr);
        EXPECT_EQ(m_library.Uses(), 0);
    }
}

TEST_F(DirectSoundHostTest, ANewEngineIsDrivenOnlyAfterItsStart)
{
    auto a = MakeEngine("A", 0);
    std::vector<short> duringStart;
    // Runs a buffer in the middle of the start, when the stream is already open but the host does
    // not drive A yet. The callback must then write zeros and leave the engine alone, or it would
    // render one whose start is not finished.
    m_entries.onStartDirectSound = [&](CSynth&) { duringStart = RunBuffer(); };
    m_host.SetDirectSoundSynth(a.get());
    EXPECT_EQ(duringStart, std::vector<short>(512, 0));
    EXPECT_EQ(m_entries.Calls(), Lines{"StartDirectSound A"});
    RunBuffer();
    EXPECT_EQ(m_entries.Calls(), (Lines{"StartDirectSound A", "Render A 512"}));
    m_host.SetDirectSoundSynth(nullptr);
}

// A stream whose device goes away is told once, with the engine it
// renders; one closed on purpose, or started again, owes nothing.
TEST_F(DirectSoundHostTest, AStreamThatEndsOnItsOwnIsToldOnceWithItsEngine)
{
    auto a = MakeEngine("A", 0);
    m_host.SetDirectSoundSynth(a.get());
    ASSERT_TRUE(m_host.IsRunning());
    EXPECT_EQ(m_host.TakeStoppedStream(), nullptr) << "it plays";
    m_library.EndRunningStream();
    // The question takes the answer with it: the first call returns the engine, the second null
    // until another stream ends by itself.
    EXPECT_EQ(m_host.TakeStoppedStream(), a.get());
    EXPECT_EQ(m_host.TakeStoppedStream(), nullptr) << "once";
    StopStream();
    EXPECT_EQ(m_host.TakeStoppedStream(), nullptr) << "closed";

    // Stopping the stream did not let go of A, so the end of the new stream on device 1 is told
    // with the same engine.
    ASSERT_TRUE(Init(1));
    EXPECT_EQ(m_host.TakeStoppedStream(), nullptr) << "a new stream plays";
    m_library.EndRunningStream();
    EXPECT_EQ(m_host.TakeStoppedStream(), a.get()) << "the new stream's end is told too";
    m_host.SetDirectSoundSynth(nullptr);
}

// ---------------------------------------------------------------------------
// The real library, in a process of its own (ALSA reads its configuration
// once per process): tests/exe/child/DirectSoundChild.cpp
// ---------------------------------------------------------------------------

struct ChildResult {
    // Stays -1 when the child cannot be started, which fails a check for exit code 0.
    int exitCode = -1;
    std::string output;
    // A skipped test still exits with 0, so the skip has to be read from the output.
    bool skipped = false;
};

// Runs one test of the child program and gathers its output. The home folder is passed in the
// environment, which the child inherits, and taken out again so that a later child does not see
// it.
ChildResult RunChild(const std::string& test, const std::string& home)
{
    ChildResult result;
    setenv("PF_CHILD_HOME", home.c_str(), 1);
    pf::ChildProcess child;
    pf::SpawnOptions options;
    options.captureOutput = true;
    if (child.Start({PF_DIRECTSOUND_CHILD, "--gtest_filter=DirectSoundChildThreads." + test}, options)) {
        char buffer[4096];
        // Reads to the end of the output before waiting; a child that writes more than its pipe
        // holds would otherwise block and not exit.
        for (long n; (n = child.ReadOutput(buffer, sizeof(buffer))) > 0;)
            result.output.append(buffer, size_t(n));
        result.exitCode = child.Wait();
    }
    unsetenv("PF_CHILD_HOME");
    result.skipped = result.output.find("[  SKIPPED ]") != std::string::npos;
    return result;
}

// A home whose ALSA configuration has a device "pftest" that plays into
// out.wav and captures from the null device. (A file device alone captures
// into the same file, and the host opens the capture side too when the
// library has a default input, as it has here.)
std::string AlsaFileHome(const std::string& name)
{
    const std::string home = ScratchDir(name);
    // The asym type gives playback and capture separate devices. The file device writes what it is
    // given to out.wav and passes it on to null, so no sound hardware is needed.
    WriteFileText(home + "/.asoundrc",
                  "pcm.pftest { type asym;\n"
                  "  playback.pcm { type file; slave.pcm \"null\"; file \"" + home + "/out.wav\"; format \"wav\" }\n"
                  "  capture.pcm \"null\" }\n");
    return home;
}

// No JACK server of another test or user answers the child.
class NoJackServer {
public:
    // The process id makes up a server name that no running server should have, and the child
    // inherits it as the default to connect to.
    NoJackServer() { setenv("JACK_DEFAULT_SERVER", ("pf-none-" + std::to_string(getpid())).c_str(), 1); }
    ~NoJackServer() { unsetenv("JACK_DEFAULT_SERVER"); }
};

// Runs a test of the child on the ALSA file device; skips when PortAudio
// has no ALSA host API.
void RunOnAlsaFileDevice(const std::string& test, const std::string& homeName)
{
    // Has to live until the child has ended, since its destructor removes the variable.
    NoJackServer noJack;
    const ChildResult run = RunChild(test, AlsaFileHome(homeName));
    if (run.skipped)
        GTEST_SKIP() << "PortAudio has no ALSA host API";
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

TEST(DirectSoundHostThreads, PlaysTheEnginesSineIntoAnAlsaFileDevice)
{
    RunOnAlsaFileDevice("PlaysTheEnginesSineIntoTheFileDevice", "ds-sine");
}

// Rounds of start and deletion of the engine with the stream running.
TEST(DirectSoundHostThreads, ReleasesAndDeletesRunningEngines)
{
    RunOnAlsaFileDevice("ReleasesAndDeletesRunningEngines", "ds-rounds");
}

TEST(DirectSoundHostThreads, RunsAtTheJackServersPace)
{
    if (!JackTestServer::Installed())
        GTEST_SKIP() << "jackd not installed";
    // Declared before the child's run and destroyed after it, so the server is there for as long
    // as the child needs it.
    JackTestServer server;
    ASSERT_TRUE(server.Answers()) << server.Log();
    const ChildResult run = RunChild("RunsAtTheJackServersPace", ScratchDir("ds-jack"));
    // With a server that answers there is no reason to skip, so a skip in the child counts as a
    // failure.
    EXPECT_FALSE(run.skipped) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

// A JACK server at 48,000 Hz, the usual rate of JACK and PipeWire: the
// stream opens at that rate, in JACK under the program's name.
TEST(DirectSoundHostThreads, OpensAtTheRateOfAJackServerAt48000)
{
    if (!JackTestServer::Installed())
        GTEST_SKIP() << "jackd not installed";
    JackTestServer server(48000);
    ASSERT_TRUE(server.Answers()) << server.Log();
    const ChildResult run = RunChild("OpensAtTheRateOfAJackServerAt48000", ScratchDir("ds-jack-48k"));
    EXPECT_FALSE(run.skipped) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

// The library keeps a JACK server's client while a stream plays on the
// server or on another device; the server ending under it must not abort
// the program then or at the library's end (the child starts and stops its
// own server, since an abort kills the process).
TEST(DirectSoundHostThreads, OutlivesTheJackServerEndingUnderAPlayingStream)
{
    PF_SKIP_WITHOUT_JACKD();
    // Without an ALSA device the JACK stream plays and captures; a stop of
    // its capture side once the server has gone is what hung and aborted.
    const struct {
        const char* device;
        std::string home;
    } rows[] = {
        {"system (JACK)", ScratchDir("ds-gone-jack")},
        {"pftest (ALSA)", AlsaFileHome("ds-gone-file")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.device);
        setenv("PF_CHILD_DEVICE", row.device, 1);
        const ChildResult run = RunChild("OutlivesTheJackServerEnding", row.home);
        // Removed before the checks, because a skip returns from the test at once and would leave
        // it set.
        unsetenv("PF_CHILD_DEVICE");
        if (run.skipped)
            GTEST_SKIP() << "PortAudio has no ALSA host API";
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }
}

} // namespace
