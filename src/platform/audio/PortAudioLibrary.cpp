#include "platform/audio/PortAudioLibrary.h"

#include <alsa/asoundlib.h>
#include <atomic>
#include <cstring>
#include <memory>
#include <pa_jack.h>
#include <portaudio.h>

#include "platform/audio/JackAsioDriver.h"
#include "platform/audio/JackMessages_p.h"

namespace {

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// PortAudio's JACK host offers every client of the server as a device,
// among them the program's own (pf::JackClientName): this library's client,
// the JACK driver's and the probe's, and those of other copies of the
// program, which the server names "Patchforge-01" and on. Playing into one
// of them plays into nothing.
bool IsOwnJackClient(const PaDeviceInfo& device)
{
    const PaHostApiInfo* host = Pa_GetHostApiInfo(device.hostApi);
    if (host == nullptr || host->type != paJACK || device.name == nullptr)
        return false;
    const char* own = pf::JackClientName();
    const size_t length = std::strlen(own);
    return std::strncmp(device.name, own, length) == 0
        && (device.name[length] == '\0' || device.name[length] == '-');
}

// The name a device is listed by: its own, then its host API's, so that
// "system" of PortAudio's JACK host reads apart from the program's JACK
// driver and from an ALSA device of the same name: "system (JACK)",
// "default (ALSA)".
std::string ListedName(const PaDeviceInfo& device)
{
    const std::string name = device.name != nullptr ? device.name : "";
    const PaHostApiInfo* host = Pa_GetHostApiInfo(device.hostApi);
    if (host == nullptr || host->name == nullptr)
        return name;
    // PortAudio calls it "JACK Audio Connection Kit".
    const char* api = host->type == paJACK ? "JACK" : host->name;
    return name + " (" + api + ")";
}

class CPortAudioStream : public CAudioStream {
public:
    explicit CPortAudioStream(const AudioStreamParameters& parameters) : CAudioStream(parameters) {}

    static int Callback(const void* input, void* output, unsigned long frames,
                        const PaStreamCallbackTimeInfo* time, PaStreamCallbackFlags, void* stream)
    {
        auto* self = static_cast<CPortAudioStream*>(stream);
        self->m_called.store(true, std::memory_order_relaxed);
        const double outTime = time != nullptr ? time->outputBufferDacTime : 0.0;
        return self->RunCallback(input, output, frames, outTime) == 0 ? paContinue : paComplete;
    }

    // PortAudio's word that the stream is no longer active, on whatever
    // thread ends it: its own, or the one that stops or closes it.
    static void Finished(void* stream) { static_cast<CPortAudioStream*>(stream)->m_finished.store(true); }

    PaStream* m_stream = nullptr;
    // Whether the callback has run since the stream opened: until it has, a
    // host API may not count a stream that it is starting as active.
    std::atomic<bool> m_called{false};
    std::atomic<bool> m_finished{false};

    using CAudioStream::m_gate;
};

// PortAudio's format for each of ours, in the order of AudioSampleFormat.
constexpr PaSampleFormat kNativeFormats[] = {paFloat32, paInt16, paInt32, paInt24, paInt8, paUInt8};

bool NativeFormat(AudioSampleFormat format, PaSampleFormat* native)
{
    const size_t index = size_t(format);
    if (index >= sizeof(kNativeFormats) / sizeof(kNativeFormats[0]))
        return false;
    *native = kNativeFormats[index];
    return true;
}

} // namespace

int ClassicAudioError(int portAudioError)
{
    if (portAudioError >= 0)
        return portAudioError;
    if (portAudioError == paUnanticipatedHostError)
        return kAudioHostError;
    if (portAudioError >= paInvalidChannelCount && portAudioError <= paDeviceUnavailable)
        return portAudioError - 1;
    return kAudioInternalError;
}

int CPortAudioLibrary::Failed(int portAudioError)
{
    m_lastError = Pa_GetErrorText(portAudioError);
    if (portAudioError == paUnanticipatedHostError) {
        const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo();
        if (host != nullptr && host->errorText != nullptr && host->errorText[0] != '\0')
            m_lastError += std::string(": ") + host->errorText;
    }
    return ClassicAudioError(portAudioError);
}

int CPortAudioLibrary::Initialize()
{
    WaitForProbe();
    return InitializeNow();
}

int CPortAudioLibrary::Terminate()
{
    WaitForProbe();
    return TerminateNow();
}

int CPortAudioLibrary::InitializeNow()
{
    pf::SilenceJackMessages();
    // PortAudio's JACK host opens a client at the first use, when it holds
    // none of its own: the drivers' of a gone server are closed first
    // as it opens it (JackGoneServer.cpp tells why).
    // PortAudio keeps the pointer: the name lives as long as the program.
    PaJack_SetClientName(pf::JackClientName());
    snd_lib_error_set_handler(QuietAlsa);
    pf::SetLibraryOpeningJackClients(true);
    const PaError error = Pa_Initialize();
    pf::SetLibraryOpeningJackClients(false);
    snd_lib_error_set_handler(nullptr);
    if (error != paNoError)
        return Failed(error);
    ++m_uses;
    TakeDevices();
    return kAudioNoError;
}

int CPortAudioLibrary::TerminateNow()
{
    if (m_uses == 0)
        return kAudioInternalError;
    --m_uses;
    const PaError error = Pa_Terminate();
    return error == paNoError ? kAudioNoError : Failed(error);
}

void CPortAudioLibrary::ProbeAhead()
{
    std::lock_guard<std::mutex> lock(m_probeMutex);
    if (m_probeClosed || m_probe.joinable())
        return;
    m_probe = std::thread([this] {
        if (InitializeNow() == kAudioNoError)
            TerminateNow();
    });
}

void CPortAudioLibrary::WaitForProbe()
{
    // Held while the probe is joined: a call from another thread meanwhile
    // waits for the same probe rather than running beside it.
    std::lock_guard<std::mutex> lock(m_probeMutex);
    m_probeClosed = true;
    if (m_probe.joinable())
        m_probe.join();
}

void CPortAudioLibrary::TakeDevices()
{
    std::vector<AudioDeviceInfo> native;
    const int count = Pa_GetDeviceCount();
    for (int i = 0; i < count; ++i) {
        const PaDeviceInfo* device = Pa_GetDeviceInfo(i);
        AudioDeviceInfo info;
        // Left without channels, the device list leaves it out.
        if (device != nullptr && !IsOwnJackClient(*device)) {
            info.name = ListedName(*device);
            info.maxInputChannels = device->maxInputChannels;
            info.maxOutputChannels = device->maxOutputChannels;
            info.defaultLowOutputLatency = device->defaultLowOutputLatency;
            info.defaultSampleRate = device->defaultSampleRate;
        }
        native.push_back(std::move(info));
    }
    m_devices.Assign(std::move(native), Pa_GetDefaultInputDevice(), Pa_GetDefaultOutputDevice());
    m_haveDevices = true;
}

void CPortAudioLibrary::EnsureDevices()
{
    WaitForProbe();
    if (m_haveDevices)
        return;
    if (InitializeNow() == kAudioNoError)
        TerminateNow();
}

void CPortAudioLibrary::RefreshDevices()
{
    WaitForProbe();
    // PortAudio takes its devices as it initialises, and only the first of
    // nested initialisations does: with a use open, the list stands.
    if (m_uses > 0)
        return;
    m_haveDevices = false;
    EnsureDevices();
}

int CPortAudioLibrary::CountDevices()
{
    EnsureDevices();
    return m_devices.Count();
}

const AudioDeviceInfo* CPortAudioLibrary::GetDeviceInfo(int device)
{
    EnsureDevices();
    return m_devices.Info(device);
}

int CPortAudioLibrary::GetDefaultInputDeviceID()
{
    EnsureDevices();
    return m_devices.DefaultInput();
}

int CPortAudioLibrary::GetDefaultOutputDeviceID()
{
    EnsureDevices();
    return m_devices.DefaultOutput();
}

bool CPortAudioLibrary::SupportsOutputRate(int device, int channels, AudioSampleFormat format, double rate)
{
    PaStreamParameters output = {};
    output.device = m_devices.NativeIndex(device);
    output.channelCount = channels;
    const PaDeviceInfo* info = output.device >= 0 && m_uses > 0 ? Pa_GetDeviceInfo(output.device) : nullptr;
    if (info == nullptr || !NativeFormat(format, &output.sampleFormat))
        return false;
    output.suggestedLatency = info->defaultLowOutputLatency;
    return Pa_IsFormatSupported(nullptr, &output, rate) == paFormatIsSupported;
}

int CPortAudioLibrary::OpenStream(CAudioStream** stream, const AudioStreamParameters& parameters)
{
    *stream = nullptr;
    if (m_uses == 0)
        return Failed(paNotInitialized);
    // Without a callback PortAudio would open a blocking stream, which this
    // library does not offer.
    if (parameters.callback == nullptr)
        return Failed(paNullCallback);
    PaStreamParameters sides[2] = {};
    PaStreamParameters* input = nullptr;
    PaStreamParameters* output = nullptr;
    const struct {
        int device;
        int channels;
        AudioSampleFormat format;
        PaStreamParameters** side;
    } requested[2] = {
        {parameters.inputDevice, parameters.inputChannels, parameters.inputFormat, &input},
        {parameters.outputDevice, parameters.outputChannels, parameters.outputFormat, &output},
    };
    for (int i = 0; i < 2; ++i) {
        if (requested[i].device < 0)
            continue;
        const int native = m_devices.NativeIndex(requested[i].device);
        if (native < 0)
            return Failed(paInvalidDevice);
        PaStreamParameters& side = sides[i];
        side.device = native;
        side.channelCount = requested[i].channels;
        if (!NativeFormat(requested[i].format, &side.sampleFormat))
            return Failed(paSampleFormatNotSupported);
        const PaDeviceInfo* info = Pa_GetDeviceInfo(native);
        if (info == nullptr)
            return Failed(paInvalidDevice);
        side.suggestedLatency = parameters.numberOfBuffers > 0
            ? double(parameters.numberOfBuffers) * double(parameters.framesPerBuffer) / parameters.sampleRate
            : (i == 0 ? info->defaultLowInputLatency : info->defaultLowOutputLatency);
        *requested[i].side = &side;
    }
    PaStreamFlags flags = paNoFlag;
    if (parameters.flags & kAudioClipOff)
        flags |= paClipOff;
    if (parameters.flags & kAudioDitherOff)
        flags |= paDitherOff;

    auto opened = std::make_unique<CPortAudioStream>(parameters);
    const PaError error = Pa_OpenStream(&opened->m_stream, input, output, parameters.sampleRate,
                                        parameters.framesPerBuffer, flags, &CPortAudioStream::Callback,
                                        opened.get());
    if (error != paNoError)
        return Failed(error);
    Pa_SetStreamFinishedCallback(opened->m_stream, &CPortAudioStream::Finished);
    *stream = opened.release();
    return kAudioNoError;
}

int CPortAudioLibrary::StartStream(CAudioStream* stream)
{
    auto* s = static_cast<CPortAudioStream*>(stream);
    if (s == nullptr)
        return kAudioBadStreamPtr;
    s->m_gate.Open();
    const PaError error = Pa_StartStream(s->m_stream);
    if (error == paNoError)
        return kAudioNoError;
    s->m_gate.Close();
    return Failed(error);
}

bool CPortAudioLibrary::HasStreamEnded(CAudioStream* stream)
{
    auto* s = static_cast<CPortAudioStream*>(stream);
    // The gate is open from the start until the close: a stream that
    // finished meanwhile did so on its own. A JACK server that ends marks
    // its streams inactive without a finished call; a host API that fails
    // answers an error.
    if (s == nullptr || !s->m_gate.IsOpen())
        return false;
    return s->m_finished.load() || (s->m_called.load() && Pa_IsStreamActive(s->m_stream) != 1);
}

int CPortAudioLibrary::CloseStream(CAudioStream* stream)
{
    std::unique_ptr<CPortAudioStream> s(static_cast<CPortAudioStream*>(stream));
    if (!s)
        return kAudioBadStreamPtr;
    s->m_gate.Close();
    // A JACK stream whose server has gone stops only when woken (see
    // JackGoneServer.cpp); the stop leaves it stopped, so the close does not
    // stop it again.
    if (Pa_IsStreamStopped(s->m_stream) == 0)
        pf::RunWakingLibraryOfGoneServer([&] { Pa_AbortStream(s->m_stream); });
    const PaError error = Pa_CloseStream(s->m_stream);
    return error == paNoError ? kAudioNoError : Failed(error);
}
