// The DirectSound output host: CDXLMain opens one 16-bit stereo stream of
// 256-frame buffers through the audio library and, on the library's audio
// thread, has the driven engine render each buffer. It is installed as the
// engine's CDirectSoundHostBase. At most one engine is driven at a time: the
// one whose schematic window has the focus.
//
// The stream runs at 44,100 Hz where the device takes that rate, else at
// the device's own default rate: a desktop's sound server (a JACK server,
// PipeWire) runs at one rate, often 48,000 Hz, and refuses any other. The
// engine takes the stream's rate (CSynth::ApplyDriverSampleRate).
//
// CDirectSound is the stream-opening layer between the host and the audio
// library: the classic open contract with the program's checks, reports and
// device fall-back, in a fixed order; CDirectSound::Error turns a library
// code into the report the user sees.
//
// Threads: everything runs on the GUI thread (the stream is opened and
// closed under the engine mutex) except StreamCallback [rt]. Once
// StopDirectSound returns no callback runs (closing a running stream aborts
// it and waits for a callback in progress), so an engine that is released
// after its stream stopped is never rendered again.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/AudioHosts.h"
#include "platform/audio/AudioLibrary.h"

// ---------------------------------------------------------------------------
// A stream opened by CDirectSound: what was asked (with the devices it
// opened on), the library's stream and the blocks the stream's callback is
// handed, of exactly the stream's format and block size.
class CDirectSoundStream {
public:
    explicit CDirectSoundStream(const AudioStreamParameters& parameters) : m_parameters(parameters) {}
    CDirectSoundStream(const CDirectSoundStream&) = delete;
    CDirectSoundStream& operator=(const CDirectSoundStream&) = delete;

    // The devices are those the stream opened on.
    const AudioStreamParameters& Parameters() const { return m_parameters; }

private:
    friend class CDirectSound;

    // The library's callback: copies the captured block in, calls the
    // stream's callback on the stream's own blocks and copies the rendered
    // block out. [rt]
    static int LibraryCallback(const void* input, void* output, unsigned long frames, double outTime,
                               void* stream);

    AudioStreamParameters m_parameters;
    CAudioStream* m_stream = nullptr;
    std::unique_ptr<uint8_t[]> m_inputBlock;
    std::unique_ptr<uint8_t[]> m_outputBlock;
    size_t m_inputFrameBytes = 0;
    size_t m_outputFrameBytes = 0;
};

// ---------------------------------------------------------------------------
// The stream-opening layer, over pf::CurrentAudioLibrary(). [gui]
class CDirectSound {
public:
    // The sample-rate range of a stream.
    static constexpr double kMinSampleRate = 1000.0;
    static constexpr double kMaxSampleRate = 200000.0;

    // Opens a stream, stopped. The checks, in this order, answer without a
    // report: flags beyond clip-off and dither-off, a null handle, driver
    // data on either side, no device on either side; a device id at or
    // beyond the device count reports "invalid device id"; then the channel
    // and format rules of each side and a null callback answer without a
    // report again. From the stream record on (its memory, the sample rate,
    // the two blocks, the device side) a failure is reported by its own box
    // where it has one and then by Error("CDirectSound::OpenStream>", code).
    // 0 and the stream, or a code and null.
    int OpenStream(CDirectSoundStream** stream, const AudioStreamParameters& parameters,
                   const void* inputDriverData = nullptr, const void* outputDriverData = nullptr);
    int StartStream(CDirectSoundStream* stream);
    // Closes the library's stream (aborting it when running, after its
    // callback in progress) and frees the record; the library's result.
    int CloseStream(CDirectSoundStream* stream);
    // Whether the started stream has ended on its own (its device went
    // away). [gui]
    bool HasStreamEnded(CDirectSoundStream* stream);

    // Shows "CDirectSound::Error> " followed by the prefix and the code's
    // text.
    static void Error(const char* prefix, int code);
    // The code's text; empty for a code without one. [any]
    static const char* ErrorText(int code);

    // For tests: the nth allocation of each following open fails (1 the
    // stream record, 2 the input block, 3 the output block); 0 none.
    void SetFailingAllocation(int ordinal) { m_failingAllocation = ordinal; }

private:
    // The device side: the native-buffer and buffer-count checks, then the
    // open on the asked output device or, failing that, on every other
    // device with enough output channels in index order; when the capture
    // side is what fails, on every device with enough input channels.
    // Reports by Error("CDirectSound::HostOpenStream> ", code).
    int HostOpenStream(CDirectSoundStream& stream);
    int OpenOnDevices(CDirectSoundStream& stream, unsigned long buffers);
    int TryOpen(CDirectSoundStream& stream, const AudioStreamParameters& parameters);
    // Whether the asked output opens without the capture side.
    bool OutputOpensAlone(const AudioStreamParameters& parameters);
    // Names a capture side the library could not make: the library's
    // result as the DirectSound result it stands for, reported by a box
    // when the result is one the program names. Answers the result.
    long InitInputBuffer(int captureResult);
    // The block of one side, frames × channels × bytes; false when that
    // memory is not there.
    bool AllocateBlock(unsigned long frames, int channels, AudioSampleFormat format,
                       std::unique_ptr<uint8_t[]>& block, size_t& frameBytes);
    bool AllocationAllowed() { return ++m_allocations != m_failingAllocation; }

    int m_failingAllocation = 0;
    int m_allocations = 0;
};

// ---------------------------------------------------------------------------
// The host
class CDXLMain final : public CDirectSoundHostBase {
public:
    static constexpr unsigned long kDirectSoundFramesPerBuffer = 256;
    // The rate asked for first.
    static constexpr double kDirectSoundSampleRate = 44100.0;
    static constexpr int kDirectSoundChannels = 2;

    // The host calls the engine through the entries. [gui]
    explicit CDXLMain(const AudioEngineEntries& engine);
    // Stops the stream. [gui]
    ~CDXLMain() override;
    CDXLMain(const CDXLMain&) = delete;
    CDXLMain& operator=(const CDXLMain&) = delete;

    // ----- CDirectSoundHostBase
    // Nothing while running. One use of the library more; the stream on
    // the output device and, when the library has a default input device,
    // on that device too (full duplex; the captured samples go to the
    // engine's input hook), at the rate of StreamRateFor; started. A
    // failure gives the use back and reports by
    // CDirectSound::Error("CDXLMain::InitDirectSound> ", code).
    // (engine lock held) [gui]
    bool InitDirectSound(int deviceId) override;
    // When running: closes the stream (no callback runs once it returns)
    // and gives the library's use back; a failed close reports
    // "CDXLMain::StopDirectSound> error". (engine lock held) [gui]
    void StopDirectSound() override;
    void SetDirectSoundSynth(CSynth* engine) override;
    void ReleaseDirectSoundSynth(CSynth* engine) override;
    void SetDirectSoundPaused(bool paused) override { m_paused.store(paused); }
    bool IsDirectSoundPaused() override { return m_paused.load(); }
    void ListDirectSoundOutputs(CStringArray& names) override;
    void RefreshDirectSoundOutputs() override;
    double GetDirectSoundSampleRate() override { return m_sampleRate.load(); }
    CSynth* TakeStoppedStream() override;

    // The rate a stream on the device opens at: 44,100 Hz when the device
    // takes it (or is not in the library's list), else the device's
    // default rate where that lies in the range a stream accepts. Needs a
    // use of the library. [gui]
    static double StreamRateFor(CAudioLibrary& library, int deviceId);

    // One more Terminate of the library, at application exit after
    // StopDirectSound (the library ignores one beyond its use count). [gui]
    void EndAudioLibrary();

    // The stream's callback, userData = the host: the driven engine's
    // input hook gets the captured samples, and the output gets the driven
    // engine's render, zeros while paused or when no engine is driven.
    // Answers 0 (go on). [rt]
    static int StreamCallback(const void* input, void* output, unsigned long frames, double outTime,
                              void* userData);

    bool IsRunning() const { return m_running.load(); }                 // [any]
    CSynth* GetDrivenEngine() const { return m_drivenEngine.load(); }   // [any]

private:
    const AudioEngineEntries m_engine;
    CDirectSound m_directSound;
    CDirectSoundStream* m_stream = nullptr;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_paused{false};
    std::atomic<CSynth*> m_drivenEngine{nullptr};
    std::atomic<double> m_sampleRate{kDirectSoundSampleRate};
    int m_defaultInputDevice = kAudioNoDevice;
    // The running stream's end was told (TakeStoppedStream).
    bool m_stopTaken = false;
};
