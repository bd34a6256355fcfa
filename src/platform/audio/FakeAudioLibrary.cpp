/*
 * Plays an audio library from scripted answers, without a device or a thread of its own. The
 * library calls work out a result from the script and the use count, and most pass it through
 * Record, which logs it. OpenStream creates a stream, StartStream opens its gate and publishes it
 * in m_running, and RunCallback drives whichever stream is published there. CloseStream withdraws
 * it and shuts the gate.
 */
#include "platform/audio/FakeAudioLibrary.h"

#include <algorithm>

// Makes the protected gate and RunCallback reachable for the library, which plays the device's
// part.
class CFakeAudioLibrary::Stream : public CAudioStream {
public:
    explicit Stream(const AudioStreamParameters& parameters) : CAudioStream(parameters) {}

    using CAudioStream::m_gate;
    using CAudioStream::RunCallback;
    bool closed = false;
    std::atomic<bool> ended{false};
};

// Constructor and destructor are defined here because the vector of unique_ptr needs the complete
// Stream, which the header only declares.
CFakeAudioLibrary::CFakeAudioLibrary() = default;
CFakeAudioLibrary::~CFakeAudioLibrary() = default;

void CFakeAudioLibrary::SetDevices(std::vector<AudioDeviceInfo> devices, int defaultInput, int defaultOutput)
{
    m_devices.Assign(std::move(devices), defaultInput, defaultOutput);
}

void CFakeAudioLibrary::SetResult(const std::string& call, int result)
{
    m_results[call] = result;
}

void CFakeAudioLibrary::SetDeviceOpenResult(int device, int result)
{
    m_deviceOpenResults[device] = result;
}

void CFakeAudioLibrary::SetDeviceRates(int device, std::vector<double> rates)
{
    if (rates.empty())
        m_deviceRates.erase(device);
    else
        m_deviceRates[device] = std::move(rates);
}

bool CFakeAudioLibrary::TakesRate(int device, double rate) const
{
    const auto found = m_deviceRates.find(device);
    // Rates are compared exactly, so 44100.0 in the list does not admit 44100.5.
    return found == m_deviceRates.end()
        || std::find(found->second.begin(), found->second.end(), rate) != found->second.end();
}

std::vector<std::string> CFakeAudioLibrary::CallNames() const
{
    std::vector<std::string> names;
    for (const Call& call : m_calls)
        names.push_back(call.name);
    return names;
}

int CFakeAudioLibrary::Result(const std::string& call) const
{
    const auto found = m_results.find(call);
    return found != m_results.end() ? found->second : kAudioNoError;
}

// Hands the result back so that callers can log and return in one statement.
int CFakeAudioLibrary::Record(const std::string& name, int result, const AudioStreamParameters& parameters)
{
    m_calls.push_back({name, result, parameters});
    return result;
}

int CFakeAudioLibrary::Initialize()
{
    const int result = Result("Initialize");
    if (result == kAudioNoError)
        ++m_uses;
    return Record("Initialize", result);
}

int CFakeAudioLibrary::Terminate()
{
    if (m_uses == 0)
        return Record("Terminate", kAudioInternalError);
    // The use is given up even when the script makes Terminate report a failure.
    --m_uses;
    return Record("Terminate", Result("Terminate"));
}

int CFakeAudioLibrary::CountDevices()
{
    return Record("CountDevices", m_devices.Count());
}

const AudioDeviceInfo* CFakeAudioLibrary::GetDeviceInfo(int device)
{
    // This call has no result code, so the id asked for is logged in its place.
    Record("GetDeviceInfo", device);
    return m_devices.Info(device);
}

int CFakeAudioLibrary::GetDefaultInputDeviceID()
{
    return Record("GetDefaultInputDeviceID", m_devices.DefaultInput());
}

int CFakeAudioLibrary::GetDefaultOutputDeviceID()
{
    return Record("GetDefaultOutputDeviceID", m_devices.DefaultOutput());
}

bool CFakeAudioLibrary::SupportsOutputRate(int device, int channels, AudioSampleFormat, double rate)
{
    const AudioDeviceInfo* info = m_devices.Info(device);
    const bool supported =
        m_uses > 0 && info && channels <= info->maxOutputChannels && TakesRate(device, rate);
    Record("SupportsOutputRate", supported ? 1 : 0);
    return supported;
}

int CFakeAudioLibrary::OpenStream(CAudioStream** stream, const AudioStreamParameters& parameters)
{
    *stream = nullptr;
    m_lastOpened = parameters;
    // The first failure wins: no use, then no callback, then the scripted answer, then the
    // devices, input before output. An input that refuses the rate therefore hides a scripted
    // failure of the output.
    int result = m_uses == 0 ? kAudioInternalError
        : parameters.callback == nullptr ? kAudioNullCallback
                                         : Result("OpenStream");
    for (const int device : {parameters.inputDevice, parameters.outputDevice}) {
        const auto found = m_deviceOpenResults.find(device);
        if (result == kAudioNoError && device >= 0 && found != m_deviceOpenResults.end())
            result = found->second;
        if (result == kAudioNoError && device >= 0 && !TakesRate(device, parameters.sampleRate))
            result = kAudioInvalidSampleRate;
    }
    if (result == kAudioNoError) {
        m_streams.push_back(std::make_unique<Stream>(parameters));
        *stream = m_streams.back().get();
    }
    return Record("OpenStream", result, parameters);
}

int CFakeAudioLibrary::StartStream(CAudioStream* stream)
{
    auto* s = static_cast<Stream*>(stream);
    const int result = s == nullptr || s->closed ? kAudioBadStreamPtr : Result("StartStream");
    if (result == kAudioNoError) {
        // The gate opens before the stream is published, so a RunCallback that finds it in
        // m_running can enter. Starting a second stream replaces the first as the one RunCallback
        // drives.
        s->m_gate.Open();
        m_running.store(s);
    }
    return Record("StartStream", result);
}

int CFakeAudioLibrary::CloseStream(CAudioStream* stream)
{
    auto* s = static_cast<Stream*>(stream);
    if (s == nullptr || s->closed)
        return Record("CloseStream", kAudioBadStreamPtr);
    // The exchange overwrites its expected value on failure, hence the copy. It clears m_running
    // only if this stream is the one there, so closing another stream leaves the running one
    // alone.
    Stream* expected = s;
    m_running.compare_exchange_strong(expected, nullptr);
    // Waits for a callback in progress; one that loaded the pointer earlier but enters later gets
    // silence.
    s->m_gate.Close();
    s->closed = true;
    return Record("CloseStream", Result("CloseStream"));
}

void CFakeAudioLibrary::EndRunningStream()
{
    // Only the flag changes: the stream stays published with its gate open, so RunCallback still
    // reaches the callback until CloseStream.
    if (Stream* s = m_running.load())
        s->ended.store(true);
}

bool CFakeAudioLibrary::HasStreamEnded(CAudioStream* stream)
{
    const auto* s = static_cast<const Stream*>(stream);
    return s != nullptr && !s->closed && s->ended.load();
}

int CFakeAudioLibrary::RunCallback(const void* input, void* output, unsigned long frames)
{
    // Loaded once, since a close on another thread may clear m_running between the test and the
    // call.
    Stream* s = m_running.load();
    if (s == nullptr)
        return -1;
    return s->RunCallback(input, output, frames, 0.0);
}
