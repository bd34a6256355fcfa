/*
 * Tests the device numbering, error codes and stream rules of the audio library, on a scripted
 * fake and on real PortAudio. The fake runs inside the test process, where the test itself drives
 * the callback through RunCallback. Real PortAudio runs in a separate probe process, whose printed
 * lines are parsed into values and device names. The environment variable JACK_DEFAULT_SERVER
 * decides whether a probe can find a JACK server, so it has to be set before the probe starts and
 * removed after it. Tests that need a JACK server start their own and skip when jackd is not
 * there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AsioTestHost.h"
#include "CallbackHold.h"
#include "JackTestServer.h"
#include "platform/audio/FakeAudioLibrary.h"
#include "platform/audio/JackAsioDriver.h"
#include "platform/audio/PortAudioLibrary.h"
#include "platform/win32/Locks.h"
#include "platform/win32/Shell.h"
#include "support/AudioChecks.h"
#include "support/ProgramRun.h"
#include "support/TestEnv.h"

namespace {

// The latency is the value the minimum buffer count is worked out from; the other tests leave it
// at 10 ms.
AudioDeviceInfo Device(const char* name, int inputs, int outputs, double latency = 0.01)
{
    AudioDeviceInfo info;
    info.name = name;
    info.maxInputChannels = inputs;
    info.maxOutputChannels = outputs;
    info.defaultLowOutputLatency = latency;
    info.defaultSampleRate = 44100.0;
    return info;
}

std::vector<std::string> Names(CAudioLibrary& library)
{
    std::vector<std::string> names;
    // Valid ids run without gaps from 0 to CountDevices() - 1, and the info pointer is used
    // unchecked on that ground.
    for (int id = 0; id < library.CountDevices(); ++id)
        names.push_back(library.GetDeviceInfo(id)->name);
    return names;
}

// Records the callbacks a test drives and answers with a fill value.
struct CallbackLog {
    static int Callback(const void* input, void* output, unsigned long frames, double, void* user)
    {
        // The user pointer is the log itself, handed over by StereoOut, so the log has to outlive
        // the stream.
        auto* log = static_cast<CallbackLog*>(user);
        log->calls.fetch_add(1);
        log->lastInput = input;
        log->onAudioThread = pf::IsAudioThread();
        auto* out = static_cast<int16_t*>(output);
        // Writes two interleaved 16-bit samples per frame, so it fits only stereo output: 256
        // frames fill out[0] to out[511].
        for (unsigned long i = 0; i < frames * 2; ++i)
            out[i] = 1234;
        // With holding set, the callback stays blocked here until the test releases it, which lets
        // a test act while a callback is under way.
        if (log->holding)
            log->hold.HoldHere();
        return 0;
    }

    std::atomic<int> calls{0};
    // This field and the flags below are not atomic. Tests set holding before the stream starts,
    // and read the results only once the callback has returned.
    const void* lastInput = nullptr;
    bool onAudioThread = false;
    bool holding = false;
    pf_test::CallbackHold hold;
};

AudioStreamParameters StereoOut(int device, CallbackLog& log)
{
    AudioStreamParameters p;
    p.outputDevice = device;
    p.outputChannels = 2;
    p.flags = kAudioClipOff;
    p.callback = &CallbackLog::Callback;
    p.userData = &log;
    return p;
}

// The probe's output and exit code.
struct ProbeResult {
    // Stays -1 when the probe could not be started, so a check for exit code 0 also catches that.
    int exitCode = -1;
    std::string output;
    std::map<std::string, std::string> values; // "key value" lines
};

// Runs the probe to its end and collects what it printed. The output is read until it closes and
// only then is the process waited for; the other way round, a probe that filled the pipe would
// block on writing while this side blocked on its exit.
ProbeResult RunProbe(const std::vector<std::string>& arguments)
{
    ProbeResult result;
    pf::ChildProcess probe;
    pf::SpawnOptions options;
    options.captureOutput = true;
    std::vector<std::string> argv{PF_AUDIO_PROBE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    if (!probe.Start(argv, options))
        return result;
    char buffer[4096];
    for (long n; (n = probe.ReadOutput(buffer, sizeof(buffer))) > 0;)
        result.output.append(buffer, size_t(n));
    result.exitCode = probe.Wait();
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.find(' ');
        // Splits at the first space, so "default-output 0" becomes the key "default-output" with
        // the value "0". Device lines are left out because they would all share the key "device";
        // DeviceNames reads them from the raw output instead.
        if (space != std::string::npos && line.compare(0, 7, "device ") != 0)
            result.values[line.substr(0, space)] = line.substr(space + 1);
    }
    return result;
}

// The names of the probe's "device <id> <inputs> <outputs> <name>" lines.
std::vector<std::string> DeviceNames(const ProbeResult& list)
{
    std::vector<std::string> names;
    std::istringstream lines(list.output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("device ", 0) == 0)
            names.push_back(line.substr(line.find(' ', line.find(' ', line.find(' ', 7) + 1) + 1) + 1));
    return names;
}

} // namespace

// Checks that ids are dealt out as the default output first, then the other outputs in native
// order, then the devices that only capture. A device with no channels at all gets no id. The
// defaults are given as native indices and must come back as the new ids.
TEST(AudioLibrary, NumbersOutputDevicesFirstFromTheDefaultThenCaptureOnlyDevices)
{
    const std::vector<AudioDeviceInfo> native = {
        Device("Mic", 2, 0),
        Device("A", 0, 2),
        Device("Line", 2, 0),
        Device("B", 2, 8),
        Device("C", 1, 1),
        Device("Dead", 0, 0),
    };
    const struct {
        int defaultInput;
        int defaultOutput;
        std::vector<std::string> names;
        int expectedInput;
        int expectedOutput;
    } rows[] = {
        {2, 3, {"B", "A", "C", "Mic", "Line"}, 4, 0},
        {3, 1, {"A", "B", "C", "Mic", "Line"}, 1, 0},
        {kAudioNoDevice, kAudioNoDevice, {"A", "B", "C", "Mic", "Line"}, kAudioNoDevice, 0},
        {0, 2, {"A", "B", "C", "Mic", "Line"}, 3, 0}, // a capture-only default output counts as none
        {5, 5, {"A", "B", "C", "Mic", "Line"}, kAudioNoDevice, 0},
    };
    for (const auto& row : rows) {
        CFakeAudioLibrary library;
        library.SetDevices(native, row.defaultInput, row.defaultOutput);
        EXPECT_EQ(Names(library), row.names) << row.defaultInput << ", " << row.defaultOutput;
        EXPECT_EQ(library.GetDefaultInputDeviceID(), row.expectedInput);
        EXPECT_EQ(library.GetDefaultOutputDeviceID(), row.expectedOutput);
    }
    CFakeAudioLibrary captureOnly;
    // Without any output device the numbering starts with the capture devices, so Mic has id 0
    // although there is no default output.
    captureOnly.SetDevices({Device("Mic", 2, 0)}, 0, kAudioNoDevice);
    EXPECT_EQ(captureOnly.GetDefaultOutputDeviceID(), kAudioNoDevice);
    EXPECT_EQ(captureOnly.GetDefaultInputDeviceID(), 0);
    CFakeAudioLibrary none;
    EXPECT_EQ(none.CountDevices(), 0);
    EXPECT_EQ(none.GetDeviceInfo(0), nullptr);
    EXPECT_EQ(none.GetDefaultOutputDeviceID(), kAudioNoDevice);
}

TEST(AudioLibrary, PortAudioCodesBecomeTheClassicOnes)
{
    const struct {
        int portAudio;
        int classic;
    } rows[] = {
        {0, kAudioNoError},
        {1, 1},
        {-9999, kAudioHostError}, // unanticipated host error
        {-9998, kAudioInvalidChannelCount},
        {-9997, kAudioInvalidSampleRate},
        {-9996, kAudioInvalidDeviceId},
        {-9995, kAudioInvalidFlag},
        {-9994, kAudioSampleFormatNotSupported},
        {-9993, kAudioBadIODeviceCombination},
        {-9992, kAudioInsufficientMemory},
        {-9991, kAudioBufferTooBig},
        {-9990, kAudioBufferTooSmall},
        {-9989, kAudioNullCallback},
        {-9988, kAudioBadStreamPtr},
        {-9987, kAudioTimedOut},
        {-9986, kAudioInternalError},
        {-9985, kAudioDeviceUnavailable},
        {-10000, kAudioInternalError}, // not initialised
        {-9984, kAudioInternalError},  // host API specific stream info
        {-9972, kAudioInternalError},
        {-1, kAudioInternalError},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ClassicAudioError(row.portAudio), row.classic) << row.portAudio;
}

// The count is the number of buffers needed to hold the device's latency, rounded up, and at least
// 2.
TEST(AudioLibrary, MinimumBufferCountCoversTheDefaultLowLatency)
{
    CFakeAudioLibrary library;
    library.SetDevices({Device("Low", 0, 2, 0.0116), Device("High", 0, 2, 0.05), Device("None", 0, 2, 0.0)},
        kAudioNoDevice, 0);
    // 0.0116 s at 44,100 Hz is about 511.6 frames, which just fits into 2 buffers of 256.
    EXPECT_EQ(library.GetMinNumBuffers(0, 256, 44100.0), 2);
    // 0.05 s is 2205 frames, or 8.6 buffers, so 9 are needed.
    EXPECT_EQ(library.GetMinNumBuffers(1, 256, 44100.0), 9);
    // No latency would give 0 buffers; the lower bound of 2 applies.
    EXPECT_EQ(library.GetMinNumBuffers(2, 256, 44100.0), 2);
    EXPECT_EQ(library.GetMinNumBuffers(3, 256, 44100.0), 2); // no such device
}

TEST(AudioLibrary, TheFakeRecordsCallsAndAnswersAsScripted)
{
    CFakeAudioLibrary library;
    library.SetDevices({Device("Out", 0, 2), Device("Other", 0, 2)}, kAudioNoDevice, 0);
    CallbackLog log;
    CAudioStream* stream = nullptr;

    // Without a use nothing opens and a Terminate does nothing.
    EXPECT_EQ(library.OpenStream(&stream, StereoOut(0, log)), kAudioInternalError);
    EXPECT_EQ(library.Terminate(), kAudioInternalError);
    library.SetResult("Initialize", kAudioHostError);
    EXPECT_EQ(library.Initialize(), kAudioHostError);
    // A failed Initialize must not count as a use, or the uses would no longer match the Terminate
    // calls.
    EXPECT_EQ(library.Uses(), 0);
    library.SetResult("Initialize", kAudioNoError);
    ASSERT_EQ(library.Initialize(), kAudioNoError);
    EXPECT_EQ(library.Uses(), 1);

    AudioStreamParameters withoutCallback = StereoOut(0, log);
    withoutCallback.callback = nullptr;
    EXPECT_EQ(library.OpenStream(&stream, withoutCallback), kAudioNullCallback);
    library.SetDeviceOpenResult(0, kAudioDeviceUnavailable);
    EXPECT_EQ(library.OpenStream(&stream, StereoOut(0, log)), kAudioDeviceUnavailable);
    // The failed opens so far must have left the pointer untouched at null.
    EXPECT_EQ(stream, nullptr);
    ASSERT_EQ(library.OpenStream(&stream, StereoOut(1, log)), kAudioNoError);
    EXPECT_EQ(library.LastOpened().outputDevice, 1);
    EXPECT_EQ(stream->Parameters().outputChannels, 2);

    // The callback runs only while started, as the test drives it.
    int16_t out[512] = {};
    const int16_t in[512] = {};
    // The stream is open but not started, so RunCallback answers -1 and the log sees no call.
    EXPECT_EQ(library.RunCallback(in, out, 256), -1);
    library.SetResult("StartStream", kAudioTimedOut);
    EXPECT_EQ(library.StartStream(stream), kAudioTimedOut);
    EXPECT_FALSE(library.IsStreamRunning());
    library.SetResult("StartStream", kAudioNoError);
    ASSERT_EQ(library.StartStream(stream), kAudioNoError);
    EXPECT_EQ(library.RunCallback(in, out, 256), 0);
    EXPECT_EQ(log.calls.load(), 1);
    EXPECT_EQ(log.lastInput, in);
    EXPECT_TRUE(log.onAudioThread);
    // The last of the 512 samples shows that the whole buffer was filled.
    EXPECT_EQ(out[511], 1234);

    library.SetResult("CloseStream", kAudioInternalError);
    // A close that reports an error still takes the stream away: the callback no longer runs, and
    // a second close finds a bad stream pointer.
    EXPECT_EQ(library.CloseStream(stream), kAudioInternalError);
    EXPECT_EQ(library.RunCallback(in, out, 256), -1);
    EXPECT_EQ(library.CloseStream(stream), kAudioBadStreamPtr);
    EXPECT_EQ(library.Terminate(), kAudioNoError);
    EXPECT_EQ(log.calls.load(), 1);

    // Failed calls are recorded as well, in order: three OpenStream calls follow the two
    // Initialize calls, of which only the last succeeded. RunCallback is the test's own doing and
    // does not appear.
    EXPECT_EQ(library.CallNames(),
        (std::vector<std::string>{"OpenStream", "Terminate", "Initialize", "Initialize", "OpenStream",
            "OpenStream", "OpenStream", "StartStream", "StartStream", "CloseStream", "CloseStream",
            "Terminate"}));
}

// One thread is held inside the callback while another closes the stream. The close may return
// only after the callback has ended, since the caller is then free to destroy what the callback
// uses.
TEST(AudioLibraryThreads, ClosingAStreamWaitsForItsCallback)
{
    CFakeAudioLibrary library;
    library.SetDevices({Device("Out", 0, 2)}, kAudioNoDevice, 0);
    CallbackLog log;
    log.holding = true;
    CAudioStream* stream = nullptr;
    ASSERT_EQ(library.Initialize(), kAudioNoError);
    ASSERT_EQ(library.OpenStream(&stream, StereoOut(0, log)), kAudioNoError);
    ASSERT_EQ(library.StartStream(stream), kAudioNoError);

    int16_t out[512];
    std::thread audio([&] { library.RunCallback(nullptr, out, 256); });
    log.hold.WaitUntilHeld();
    bool endedBeforeClosed = false;
    std::thread gui([&] {
        library.CloseStream(stream);
        // Read right after CloseStream returns: it is true only if the callback had ended by then.
        // The plain bool is safe to check below because the thread is joined first.
        endedBeforeClosed = log.hold.Ended();
    });
    // Waits until the close has begun and marked the stream as not running. Released any earlier,
    // the callback could end by itself before the close, and the test would pass without showing
    // that the close waits.
    while (library.IsStreamRunning())
        std::this_thread::yield();
    log.hold.Release();
    audio.join();
    gui.join();
    EXPECT_TRUE(endedBeforeClosed);
    EXPECT_EQ(library.RunCallback(nullptr, out, 256), -1);
    library.Terminate();
}

TEST(AudioLibrary, PortAudioPrintsNothingOnAMachineWithoutCardsOrServer)
{
    const std::string home = pf_test::ScratchDir("bare-home");
    // The process id makes this a server name that nothing should be running under, so a JACK
    // server on the test machine does not change the result.
    setenv("JACK_DEFAULT_SERVER", ("pf-none-" + std::to_string(getpid())).c_str(), 1);
    const ProbeResult result = RunProbe({"list", home});
    // Left in place, the name would also apply to the later tests in this process.
    unsetenv("JACK_DEFAULT_SERVER");
    EXPECT_EQ(result.exitCode, 0);
    std::istringstream lines(result.output);
    // Every line must be part of the list itself, so any message a library printed into the
    // captured output fails the test.
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.rfind("device ", 0) == 0 || line.rfind("default-", 0) == 0) << line;
}

TEST(AudioLibraryThreads, PortAudioPlaysIntoAnAlsaFileDevice)
{
    const std::string home = pf_test::ScratchDir("alsa-home");
    const std::string wav = home + "/out.wav";
    // The ALSA file device writes what it is given to the WAV file and passes it on to the null
    // device, so no sound card is needed.
    pf_test::WriteFileText(home + "/.asoundrc",
        "pcm.pftest { type file; slave.pcm \"null\"; file \"" + wav + "\"; format \"wav\" }\n");
    setenv("JACK_DEFAULT_SERVER", ("pf-none-" + std::to_string(getpid())).c_str(), 1);
    const ProbeResult list = RunProbe({"list", home});
    // The space before and the newline after make this match the end of a complete device line,
    // not a part of a longer name.
    if (list.output.find(" pftest (ALSA)\n") == std::string::npos) {
        unsetenv("JACK_DEFAULT_SERVER");
        GTEST_SKIP() << "PortAudio has no ALSA host API";
    }
    EXPECT_NE(list.output.find("device 0 "), std::string::npos);
    EXPECT_EQ(list.values.at("default-output"), "0");

    // Nothing paces a file device: the stream is closed once 44,100 frames
    // (173 buffers) were rendered.
    const ProbeResult run = RunProbe({"run", home, "pftest (ALSA)", "173"});
    unsetenv("JACK_DEFAULT_SERVER");
    // Stops here on failure, because the at() calls below throw when the probe did not get as far
    // as printing their keys.
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.values.at("after-close"), "0");
    EXPECT_EQ(run.values.at("not-audio-thread"), "0");
    EXPECT_EQ(run.values.at("close"), "0");
    EXPECT_EQ(run.values.at("threads-left"), "0");

    // The device starts with a little silence of its own; the second after
    // it holds the 440 Hz sine at half scale.
    const pf_test::SineMeasure sine
        = pf_test::MeasureSine(pf_test::WaveLeftChannel(pf_test::ReadFileBytes(wav)), 44100.0, 44100);
    ASSERT_TRUE(sine.enough);
    EXPECT_NEAR(sine.frequency, 440.0, 1.0);
    // 0.1 dB allows about 1.2 percent of difference in amplitude.
    EXPECT_NEAR(sine.decibelsToHalf, 0.0, 0.1);
}

// The list taken ahead on a worker is the list a use takes, on ALSA alone
// and with a JACK server, whose clients PortAudio offers too.
TEST(AudioLibraryThreads, TheListTakenAheadIsTheListAUseTakesWithOrWithoutJack)
{
    const std::string home = pf_test::ScratchDir("ahead-home");
    pf_test::WriteFileText(home + "/.asoundrc", "pcm.pfahead { type null }\n");
    setenv("JACK_DEFAULT_SERVER", ("pf-none-" + std::to_string(getpid())).c_str(), 1);
    // An ASSERT inside the lambda returns only from the lambda, so a failure on ALSA does not keep
    // the JACK comparison from running. The trace names the one that failed.
    const auto compare = [&home](const char* where) {
        SCOPED_TRACE(where);
        const ProbeResult used = RunProbe({"list", home});
        const ProbeResult ahead = RunProbe({"list-ahead", home});
        ASSERT_EQ(used.exitCode, 0) << used.output;
        ASSERT_EQ(ahead.exitCode, 0) << ahead.output;
        // The probe's "list-ahead" run prints one more line after the list; cutting there leaves
        // only what "list" prints too. That line is checked on its own below: a Terminate without
        // a use is an internal error, as with the fake.
        EXPECT_EQ(pf_test::WithoutJackDatabaseLines(ahead.output.substr(0, ahead.output.find("terminate-beyond-uses"))),
                  pf_test::WithoutJackDatabaseLines(used.output));
        EXPECT_EQ(ahead.values.at("terminate-beyond-uses"), std::to_string(kAudioInternalError));
    };
    compare("ALSA");
    // Has to go before the JACK half, where the probe is meant to find a server.
    unsetenv("JACK_DEFAULT_SERVER");
    // A plain condition instead of a skip, so that the ALSA half still counts on machines without
    // jackd.
    if (pf_test::JackTestServer::Installed()) {
        pf_test::JackTestServer server;
        ASSERT_TRUE(server.Answers()) << server.Log();
        compare("JACK");
    }
}

TEST(AudioLibraryThreads, PortAudioRunsAtTheJackServersPace)
{
    PF_SKIP_WITHOUT_JACKD();
    pf_test::JackTestServer server;
    ASSERT_TRUE(server.Answers()) << server.Log();
    const ProbeResult run = RunProbe({"run", pf_test::ScratchDir("jack-home"), "system (JACK)", "344"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // 344 buffers of 256 frames at 44,100 Hz are 2.0 s.
    EXPECT_GE(std::stoi(run.values.at("callbacks")), 344);
    // The lower bound shows that the server paced the stream: an unpaced one would be through its
    // buffers almost at once. The margin of 0.2 s covers buffers that are asked for early.
    EXPECT_GE(std::stod(run.values.at("seconds")), 1.8);
    EXPECT_EQ(run.values.at("after-close"), "0");
    EXPECT_EQ(run.values.at("not-audio-thread"), "0");
}

// A JACK server that ends under a stream that plays into it: the library
// says the stream ended on its own (it did not while it played), and the
// close and the library's end that follow go through.
TEST(AudioLibraryThreads, AStreamWhoseJackServerEndsHasEndedOnItsOwn)
{
    PF_SKIP_WITHOUT_JACKD();
    pf_test::JackTestServer server;
    ASSERT_TRUE(server.Answers()) << server.Log();
    pf::ChildProcess probe;
    pf::SpawnOptions options;
    options.captureOutput = true;
    ASSERT_TRUE(probe.Start(
        {PF_AUDIO_PROBE, "outlive", pf_test::ScratchDir("jack-gone-home"), "system (JACK)"}, options));
    std::string output;
    char buffer[4096];
    // The probe's waits are bounded: its output ends within them.
    for (long n; output.find("\nplaying\n") == std::string::npos
         && (n = probe.ReadOutput(buffer, sizeof buffer)) > 0;)
        output.append(buffer, size_t(n));
    // Only now, with the stream known to be playing, is the server taken away; the rest of the
    // output tells what the library made of it.
    server.Stop();
    for (long n; (n = probe.ReadOutput(buffer, sizeof buffer)) > 0;)
        output.append(buffer, size_t(n));
    EXPECT_EQ(probe.Wait(), 0) << output;
    // The exact text fixes the order too: not ended while playing, ended after the server went,
    // then a close without error.
    EXPECT_EQ(output, "ended-while-playing 0\nplaying\nended 1\nclose 0\n");
}

// PortAudio's JACK host offers the server's clients as devices; the
// program's own (its JACK driver's "Patchforge", playing here, and the
// library's own client; the test program's name stands in for it) are not
// offered: playing into them plays into nothing.
TEST(AudioLibraryThreads, PortAudioDoesNotOfferTheProgramsOwnJackClients)
{
    PF_SKIP_WITHOUT_JACKD();
    pf_test::JackTestServer server;
    ASSERT_TRUE(server.Answers()) << server.Log();
    pf_test::AsioTestHost host;
    // Declared after the host and the server, so it is destroyed before them; it holds a pointer
    // to the host's callbacks.
    CJackAsioDriver driver;
    ASSERT_TRUE(driver.init(nullptr));
    ASSERT_EQ(host.CreateAllBuffers(driver, 256), kAsioOk);
    ASSERT_EQ(driver.start(), kAsioOk);
    // After the first switch the driver's client is surely active in the server, so the list taken
    // next had the chance to contain it.
    ASSERT_TRUE(host.WaitForSwitches(1, std::chrono::seconds(10)));

    const ProbeResult list = RunProbe({"list", pf_test::ScratchDir("jack-own-home")});
    ASSERT_EQ(list.exitCode, 0) << list.output;
    const std::vector<std::string> names = DeviceNames(list);
    // Finding the server's own device proves that JACK devices were listed at all; without it the
    // loop below could pass on an empty list.
    EXPECT_NE(std::find(names.begin(), names.end(), "system (JACK)"), names.end()) << list.output;
    for (const std::string& name : names)
        EXPECT_NE(name.rfind(pf_test::TestJackClientName(), 0), 0u) << list.output;
    EXPECT_EQ(driver.stop(), kAsioOk);
}

// A device is listed with its host API after its name, so that the JACK
// server's "system" of PortAudio's JACK host reads apart from the program's
// own "JACK" driver, and an ALSA device apart from the server's.
TEST(AudioLibraryThreads, EveryDeviceOfAlsaAndJackIsListedWithItsHostApi)
{
    PF_SKIP_WITHOUT_JACKD();
    pf_test::JackTestServer server;
    ASSERT_TRUE(server.Answers()) << server.Log();
    const std::string home = pf_test::ScratchDir("host-api-home");
    // A null device of its own gives ALSA something to list on a machine without sound cards.
    pf_test::WriteFileText(home + "/.asoundrc", "pcm.pfnamed { type null }\n");
    const ProbeResult list = RunProbe({"list", home});
    ASSERT_EQ(list.exitCode, 0) << list.output;
    const std::vector<std::string> names = DeviceNames(list);
    EXPECT_NE(std::find(names.begin(), names.end(), "system (JACK)"), names.end()) << list.output;
    EXPECT_EQ(std::find(names.begin(), names.end(), "system"), names.end()) << list.output;
    for (const std::string& name : names) {
        // The suffix is 7 characters long. Asking for more than 7 demands a name in front of it
        // and keeps the subtraction from wrapping round on short names.
        const bool alsa = name.size() > 7 && name.compare(name.size() - 7, 7, " (ALSA)") == 0;
        const bool jack = name.size() > 7 && name.compare(name.size() - 7, 7, " (JACK)") == 0;
        EXPECT_TRUE(alsa || jack) << name;
    }
}
