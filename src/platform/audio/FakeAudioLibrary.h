// An audio library for tests: scripted devices and results, every call
// recorded, and a stream callback that runs only when the test says so
// (RunCallback), on the test's thread.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioLibrary.h"

class CFakeAudioLibrary : public CAudioLibrary {
public:
    struct Call {
        std::string name;                   // "Initialize", "OpenStream", ...
        int result;
        AudioStreamParameters parameters;   // OpenStream's
    };

    CFakeAudioLibrary();
    ~CFakeAudioLibrary() override;

    // The devices in the library's own order; defaults are indices into
    // it, or kAudioNoDevice. They get the classic ids at once.
    void SetDevices(std::vector<AudioDeviceInfo> devices, int defaultInput, int defaultOutput);
    // What a call answers from now on ("Initialize", "Terminate",
    // "OpenStream", "StartStream", "CloseStream"); 0 lets it work again. A
    // failed Initialize counts no use; a failed CloseStream still closes.
    void SetResult(const std::string& call, int result);
    // Opening a stream whose input or output is this device id fails so.
    void SetDeviceOpenResult(int device, int result);
    // The only rates a stream on this device id opens at (else
    // kAudioInvalidSampleRate); a device without a list (or an empty one)
    // takes every rate.
    void SetDeviceRates(int device, std::vector<double> rates);
    void SetLastErrorText(const std::string& text) { m_lastError = text; }

    std::vector<Call> Calls() const { return m_calls; }
    std::vector<std::string> CallNames() const;
    void ClearCalls() { m_calls.clear(); }
    // Successful Initialize calls not yet terminated.
    int Uses() const { return m_uses; }

    // The started stream's callback with these buffers, as the library's
    // thread would call it; -1 (nothing called) when no stream runs. [rt]
    int RunCallback(const void* input, void* output, unsigned long frames);
    bool IsStreamRunning() const { return m_running.load() != nullptr; }
    // The started stream ends on its own, as one whose device went away:
    // HasStreamEnded says so until it is closed. [any]
    void EndRunningStream();
    // The parameters of the stream opened last (open or not).
    AudioStreamParameters LastOpened() const { return m_lastOpened; }

    int Initialize() override;
    int Terminate() override;
    int CountDevices() override;
    const AudioDeviceInfo* GetDeviceInfo(int device) override;
    int GetDefaultInputDeviceID() override;
    int GetDefaultOutputDeviceID() override;
    bool SupportsOutputRate(int device, int channels, AudioSampleFormat format, double rate) override;
    int OpenStream(CAudioStream** stream, const AudioStreamParameters& parameters) override;
    int StartStream(CAudioStream* stream) override;
    int CloseStream(CAudioStream* stream) override;
    bool HasStreamEnded(CAudioStream* stream) override;
    std::string GetLastErrorText() const override { return m_lastError; }

private:
    class Stream;

    int Result(const std::string& call) const;
    bool TakesRate(int device, double rate) const;
    int Record(const std::string& name, int result, const AudioStreamParameters& parameters = {});

    CAudioDeviceList m_devices;
    std::map<std::string, int> m_results;
    std::map<int, int> m_deviceOpenResults;
    std::map<int, std::vector<double>> m_deviceRates;
    std::vector<Call> m_calls;
    int m_uses = 0;
    std::string m_lastError;
    AudioStreamParameters m_lastOpened;
    std::atomic<Stream*> m_running{nullptr};
    // Closed streams stay until the library goes, so a callback the test
    // runs while another thread closes never touches freed memory.
    std::vector<std::unique_ptr<Stream>> m_streams;
};
