// Drives the PortAudio library in a process of its own, for the tests that
// need a fresh ALSA configuration or a named JACK server (ALSA reads its
// configuration once per process):
//   pf_audio_probe list HOME
//       prints "device <id> <inputs> <outputs> <name>" per device, then
//       "default-input <id>" and "default-output <id>";
//   pf_audio_probe list-ahead HOME
//       the same from the list taken ahead on a worker (ProbeAhead), then
//       "terminate-beyond-uses <result>";
//   pf_audio_probe run HOME DEVICE CALLBACKS
//       opens a 16-bit stereo 44,100 Hz stream of 256-frame buffers on the
//       output device named DEVICE, renders a 440 Hz sine at half scale for
//       44,100 frames and silence after it, closes the stream once the
//       callback has run CALLBACKS times and prints what it saw;
//   pf_audio_probe outlive HOME DEVICE
//       opens the same stream, prints "playing" once its callback runs,
//       then waits (at most 20 s) for the stream to end on its own (its
//       device goes away: the caller ends the JACK server), closes it and
//       prints "ended 1" (or 0 when it did not end) and the close's result.
// HOME becomes $HOME before the library starts; JACK_DEFAULT_SERVER comes
// from the caller. Exit code 0 when everything worked.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "platform/audio/PortAudioLibrary.h"
#include "platform/win32/Locks.h"
#include "support/AudioChecks.h"

namespace {

constexpr unsigned long kFrames = 256;
constexpr double kRate = 44100.0;
constexpr long kSineFrames = 44100;

struct RunState {
    std::atomic<int> callbacks{0};
    std::atomic<int> notAudioThread{0};
    long frame = 0;
};

int SineCallback(const void*, void* output, unsigned long frames, double, void* user)
{
    auto* state = static_cast<RunState*>(user);
    if (!pf::IsAudioThread())
        state->notAudioThread.fetch_add(1);
    auto* out = static_cast<int16_t*>(output);
    for (unsigned long i = 0; i < frames; ++i, ++state->frame) {
        const double t = double(state->frame) / kRate;
        const double v = state->frame < kSineFrames ? 0.5 * std::sin(2.0 * M_PI * 440.0 * t) : 0.0;
        out[2 * i] = out[2 * i + 1] = int16_t(std::lround(v * 32767.0));
    }
    state->callbacks.fetch_add(1);
    return 0;
}

int FindDevice(CAudioLibrary& library, const char* name)
{
    for (int id = 0; id < library.CountDevices(); ++id)
        if (library.GetDeviceInfo(id)->name == name)
            return id;
    return kAudioNoDevice;
}

void PrintDevices(CAudioLibrary& library)
{
    for (int id = 0; id < library.CountDevices(); ++id) {
        const AudioDeviceInfo* info = library.GetDeviceInfo(id);
        std::printf("device %d %d %d %s\n", id, info->maxInputChannels, info->maxOutputChannels, info->name.c_str());
    }
    std::printf("default-input %d\ndefault-output %d\n", library.GetDefaultInputDeviceID(),
                library.GetDefaultOutputDeviceID());
}

int List(CAudioLibrary& library)
{
    if (library.Initialize() != kAudioNoError)
        return 1;
    PrintDevices(library);
    return library.Terminate() == kAudioNoError ? 0 : 1;
}

// The probe's own initialisation is balanced: a Terminate after it finds
// no use left.
int ListAhead(CPortAudioLibrary& library)
{
    library.ProbeAhead();
    PrintDevices(library);
    std::printf("terminate-beyond-uses %d\n", library.Terminate());
    return 0;
}

// The stream's parameters on the named device of a library in use;
// kAudioNoDevice as the output device when there is none, said so.
AudioStreamParameters SineStream(CAudioLibrary& library, const char* deviceName, RunState& state)
{
    const int device = FindDevice(library, deviceName);
    if (device == kAudioNoDevice)
        std::printf("no device %s\n", deviceName);
    AudioStreamParameters parameters;
    parameters.outputDevice = device;
    parameters.outputChannels = 2;
    parameters.sampleRate = kRate;
    parameters.framesPerBuffer = kFrames;
    parameters.numberOfBuffers = unsigned(library.GetMinNumBuffers(device, kFrames, kRate));
    parameters.flags = kAudioClipOff;
    parameters.callback = SineCallback;
    parameters.userData = &state;
    return parameters;
}

int Run(CAudioLibrary& library, const char* deviceName, int callbacks)
{
    if (library.Initialize() != kAudioNoError)
        return 1;
    RunState state;
    const AudioStreamParameters parameters = SineStream(library, deviceName, state);
    if (parameters.outputDevice == kAudioNoDevice) {
        library.Terminate();
        return 1;
    }

    const int threadsBefore = pf_test::TaskCount();
    CAudioStream* stream = nullptr;
    int error = library.OpenStream(&stream, parameters);
    const auto start = std::chrono::steady_clock::now();
    if (error == kAudioNoError)
        error = library.StartStream(stream);
    if (error != kAudioNoError) {
        std::printf("error %d %s\n", error, library.GetLastErrorText().c_str());
        if (stream != nullptr)
            library.CloseStream(stream);
        library.Terminate();
        return 1;
    }
    const auto deadline = start + std::chrono::seconds(10);
    while (state.callbacks.load() < callbacks && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int closeResult = library.CloseStream(stream);
    const int atClose = state.callbacks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::printf("callbacks %d\nseconds %.3f\nafter-close %d\nnot-audio-thread %d\nclose %d\nthreads-left %d\n",
                atClose, seconds, state.callbacks.load() - atClose, state.notAudioThread.load(), closeResult,
                pf_test::TaskCount() - threadsBefore);
    return library.Terminate() == kAudioNoError ? 0 : 1;
}

bool WaitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return condition();
}

int Outlive(CAudioLibrary& library, const char* deviceName)
{
    if (library.Initialize() != kAudioNoError)
        return 1;
    RunState state;
    const AudioStreamParameters parameters = SineStream(library, deviceName, state);
    CAudioStream* stream = nullptr;
    if (parameters.outputDevice == kAudioNoDevice || library.OpenStream(&stream, parameters) != kAudioNoError
        || library.StartStream(stream) != kAudioNoError) {
        std::printf("error %s\n", library.GetLastErrorText().c_str());
        if (stream != nullptr)
            library.CloseStream(stream);
        library.Terminate();
        return 1;
    }
    const bool played = WaitFor([&] { return state.callbacks.load() > 0; });
    std::printf("ended-while-playing %d\n", library.HasStreamEnded(stream) ? 1 : 0);
    std::printf("%s\n", played ? "playing" : "silent");
    std::fflush(stdout);
    const bool ended = played && WaitFor([&] { return library.HasStreamEnded(stream); });
    std::printf("ended %d\nclose %d\n", ended ? 1 : 0, library.CloseStream(stream));
    return library.Terminate() == kAudioNoError ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    setenv("HOME", argv[2], 1);
    CPortAudioLibrary library;
    if (std::strcmp(argv[1], "list") == 0)
        return List(library);
    if (std::strcmp(argv[1], "list-ahead") == 0)
        return ListAhead(library);
    if (std::strcmp(argv[1], "run") == 0 && argc == 5)
        return Run(library, argv[3], std::atoi(argv[4]));
    if (std::strcmp(argv[1], "outlive") == 0 && argc == 4)
        return Outlive(library, argv[3]);
    return 2;
}
