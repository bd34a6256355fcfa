// The audio library as the output host sees it: a use count (Initialize,
// Terminate), a numbered device list, and streams opened on given devices
// whose callback the library calls once per buffer on a thread of its own.
//
// Device ids: the devices with output channels come first, the default
// output at id 0, then the capture-only devices, so the position of a name in
// a list of output devices is its id. Results are 0 or one of the error codes
// below. Once CloseStream returns, the stream's callback never runs again:
// closing a running stream aborts it and waits for a callback in progress.
//
// The program uses the PortAudio back end (CPortAudioLibrary); tests install
// CFakeAudioLibrary. Streams are opened and closed on one thread [any]; the
// callback runs on the library's audio thread [rt].
#pragma once

#include <string>
#include <vector>

#include "platform/audio/CallbackGate.h"

// ---------------------------------------------------------------------------
// Results
enum : int {
    kAudioNoError = 0,
    kAudioHostError = -10000,
    kAudioInvalidChannelCount = -9999,
    kAudioInvalidSampleRate = -9998,
    kAudioInvalidDeviceId = -9997,
    kAudioInvalidFlag = -9996,
    kAudioSampleFormatNotSupported = -9995,
    kAudioBadIODeviceCombination = -9994,
    kAudioInsufficientMemory = -9993,
    kAudioBufferTooBig = -9992,
    kAudioBufferTooSmall = -9991,
    kAudioNullCallback = -9990,
    kAudioBadStreamPtr = -9989,
    kAudioTimedOut = -9988,
    kAudioInternalError = -9987,
    kAudioDeviceUnavailable = -9986,
};

inline constexpr int kAudioNoDevice = -1;

// ---------------------------------------------------------------------------
// Stream format
enum class AudioSampleFormat { Float32, Int16, Int32, Int24, Int8, UInt8 };

// Bytes of one sample; 0 for a value that names no format. [rt]
int AudioFormatBytes(AudioSampleFormat format);

typedef unsigned long AudioStreamFlags;
inline constexpr AudioStreamFlags kAudioClipOff = 1;    // samples out of range are not clipped
inline constexpr AudioStreamFlags kAudioDitherOff = 2;  // no dither when converting

// Called once per buffer with frames × channels interleaved samples each
// way; input is null when the stream has no input, output when it has no
// output. 0 keeps the stream running. [rt]
typedef int (*AudioStreamCallback)(const void* input, void* output, unsigned long frames, double outTime,
                                   void* userData);

struct AudioStreamParameters {
    int inputDevice = kAudioNoDevice;
    int inputChannels = 0;
    AudioSampleFormat inputFormat = AudioSampleFormat::Int16;
    int outputDevice = kAudioNoDevice;
    int outputChannels = 0;
    AudioSampleFormat outputFormat = AudioSampleFormat::Int16;
    double sampleRate = 44100.0;
    unsigned long framesPerBuffer = 256;
    unsigned long numberOfBuffers = 0;  // 0: the device's default low latency
    AudioStreamFlags flags = 0;
    AudioStreamCallback callback = nullptr;
    void* userData = nullptr;
};

struct AudioDeviceInfo {
    // As a user reads it in the device lists: PortAudio's devices carry
    // their host API, "system (JACK)".
    std::string name;
    int maxInputChannels = 0;
    int maxOutputChannels = 0;
    double defaultLowOutputLatency = 0.0;  // seconds
    double defaultSampleRate = 0.0;
};

// ---------------------------------------------------------------------------
// Streams
class CAudioStream {
public:
    virtual ~CAudioStream() = default;
    CAudioStream(const CAudioStream&) = delete;
    CAudioStream& operator=(const CAudioStream&) = delete;

    const AudioStreamParameters& Parameters() const { return m_parameters; }

protected:
    explicit CAudioStream(const AudioStreamParameters& parameters) : m_parameters(parameters) {}

    // The user's callback, on a thread marked as an audio thread, while the
    // stream runs; otherwise the output gets silence. [rt]
    int RunCallback(const void* input, void* output, unsigned long frames, double outTime);

    pf::CallbackGate m_gate;  // open while started

private:
    const AudioStreamParameters m_parameters;
};

// ---------------------------------------------------------------------------
// The library
class CAudioLibrary {
public:
    virtual ~CAudioLibrary() = default;

    // One use more; each successful Initialize needs one Terminate. A
    // Terminate beyond the use count does nothing (kAudioInternalError).
    virtual int Initialize() = 0;
    virtual int Terminate() = 0;

    virtual int CountDevices() = 0;
    // Null for an id outside the list.
    virtual const AudioDeviceInfo* GetDeviceInfo(int device) = 0;
    // kAudioNoDevice when there is none.
    virtual int GetDefaultInputDeviceID() = 0;
    virtual int GetDefaultOutputDeviceID() = 0;

    // Whether an output stream of the channels and format opens on the
    // device at the rate, as far as the library tells without opening one.
    // Needs a use.
    virtual bool SupportsOutputRate(int device, int channels, AudioSampleFormat format, double rate) = 0;

    // Opens a stream on the devices the parameters name, stopped. Needs a
    // use and a callback; the other checks of the classic contract are the
    // caller's.
    virtual int OpenStream(CAudioStream** stream, const AudioStreamParameters& parameters) = 0;
    virtual int StartStream(CAudioStream* stream) = 0;
    // Aborts a running stream, waits for its callback and frees the stream,
    // whatever the result.
    virtual int CloseStream(CAudioStream* stream) = 0;
    // Whether a started stream has ended on its own: its device went away
    // (a sound card unplugged, a JACK server that ended) or its host API
    // failed. False for a stream that was never started; a stream is only
    // ever closed on purpose, so a close is never taken for an end. [gui]
    virtual bool HasStreamEnded(CAudioStream* stream) = 0;

    // The library's own words for its last failure.
    virtual std::string GetLastErrorText() const = 0;

    // Takes the device list again where the library can without ending a
    // stream (no use running); devices that appeared or went since show.
    virtual void RefreshDevices() {}

    // The fewest buffers of the given frames that cover the device's default
    // low output latency at the rate; at least 2.
    int GetMinNumBuffers(int device, unsigned long framesPerBuffer, double sampleRate);
};

// A back end's native device list under the ids above. Devices with
// neither inputs nor outputs are left out.
class CAudioDeviceList {
public:
    // Native defaults are native indices, or kAudioNoDevice.
    void Assign(std::vector<AudioDeviceInfo> native, int nativeDefaultInput, int nativeDefaultOutput);

    int Count() const { return int(m_devices.size()); }
    // Null, or kAudioNoDevice, for an id outside the list.
    const AudioDeviceInfo* Info(int id) const;
    int NativeIndex(int id) const;
    int DefaultInput() const { return m_defaultInput; }
    // 0 when any device has outputs.
    int DefaultOutput() const { return m_devices.empty() || m_devices[0].maxOutputChannels == 0 ? kAudioNoDevice : 0; }

private:
    std::vector<AudioDeviceInfo> m_devices;  // by id
    std::vector<int> m_native;               // native index by id
    int m_defaultInput = kAudioNoDevice;
};

namespace pf {

// The library the program uses: PortAudio unless one is installed. [any]
CAudioLibrary& CurrentAudioLibrary();

// Installs a library (null: PortAudio again) and gives the previous one.
// Meant for tests and start-up; the caller keeps it alive while installed.
CAudioLibrary* SetAudioLibrary(CAudioLibrary* library);

// PortAudio's device list taken on a worker while the program starts, so
// that its first device question does not wait on the GUI thread for
// PortAudio's probe of every sound system. Nothing when another library is
// installed. [any]
void ProbeAudioDevicesAhead();
// Waits for that probe: the program calls it before it ends. [any]
void FinishAudioDevicesProbe();

class ScopedAudioLibrary {
public:
    explicit ScopedAudioLibrary(CAudioLibrary& library) : m_previous(SetAudioLibrary(&library)) {}
    ~ScopedAudioLibrary() { SetAudioLibrary(m_previous); }
    ScopedAudioLibrary(const ScopedAudioLibrary&) = delete;
    ScopedAudioLibrary& operator=(const ScopedAudioLibrary&) = delete;

private:
    CAudioLibrary* m_previous;
};

} // namespace pf
