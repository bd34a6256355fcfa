/*
 * Opens, runs and closes the one audio stream a CDXLMain host keeps, and feeds the driven CSynth
 * from it. InitDirectSound builds the parameters, CDirectSound checks them and tries devices until
 * one opens, and the CDirectSoundStream it hands back carries the blocks its callback works in.
 * While the stream runs, the library calls LibraryCallback, which passes each block to
 * StreamCallback and so to the engine. The stream callback and the control methods share the
 * driven engine, which is loaded and stored as a single value. Initialize comes before the open,
 * and the stream is closed before Terminate.
 */
#include "devices/DirectSoundHost.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "engine/Synth.h"
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/String.h"

namespace {

// Above this a stream's native buffers are refused as too big.
constexpr double kMaxNativeBytes = 0x10000000;
// The native buffer holds 16-bit samples.
constexpr int kNativeSampleBytes = 2;

// The code is a long so that the same row type serves both the library's own codes and the
// DirectSound results further down.
struct CodeText {
    long code;
    const char* text;
};

// Searches the table from the top and answers null for a code without a row, so each caller
// decides what an unnamed code means: ErrorText turns it into an empty string, InitInputBuffer
// shows nothing.
template <size_t N>
const char* TextOf(const CodeText (&table)[N], long code)
{
    for (const CodeText& row : table)
        if (row.code == code)
            return row.text;
    return nullptr;
}

constexpr CodeText kErrorTexts[] = {
    {kAudioNoError,                  "success"},
    {kAudioHostError,                "hError"},
    {kAudioInvalidChannelCount,      "Invalid Channel Count"},
    {kAudioInvalidSampleRate,        "Invalid Sample Rate"},
    {kAudioInvalidDeviceId,          "Invalid Device Id"},
    {kAudioInvalidFlag,              "InvalidFlag"},
    {kAudioSampleFormatNotSupported, "Sample Format Not Supported"},
    {kAudioBadIODeviceCombination,   "Bad IO Device Combination"},
    {kAudioInsufficientMemory,       "Insufficient Memory"},
    {kAudioBufferTooBig,             "Buffer TooBig"},
    {kAudioBufferTooSmall,           "Buffer Too Small"},
    {kAudioNullCallback,             "Null Callback"},
    {kAudioBadStreamPtr,             "Bad Stream Pointer"},
    {kAudioTimedOut,                 "Timed Out"},
    {kAudioInternalError,            "Internal Error"},
    {kAudioDeviceUnavailable,        "Device Unavailable"},
};

// DirectSound's results for a capture buffer that could not be made.
constexpr long kDsErrInvalidParam = long(0x80070057);
constexpr long kDsErrBadFormat = long(0x88780064);
constexpr long kDsErrGeneric = long(0x80004005);
constexpr long kDsErrNoDriver = long(0x88780078);
constexpr long kDsErrOutOfMemory = long(0x8007000E);
constexpr long kDsErrUninitialized = long(0x887800AA);
// Any other failure (the generic "unexpected" result); not named.
constexpr long kDsErrUnexpected = long(0x8000FFFF);

// The library's result for the capture side -> the DirectSound result it
// stands for.
struct CaptureRow {
    int libraryCode;
    long result;
};

// Several library codes share one result, so the way back is not unique. A code without a row
// stays at kDsErrUnexpected in InitInputBuffer.
constexpr CaptureRow kCaptureResults[] = {
    {kAudioInvalidChannelCount,      kDsErrInvalidParam},
    {kAudioInvalidSampleRate,        kDsErrInvalidParam},
    {kAudioInvalidDeviceId,          kDsErrInvalidParam},
    {kAudioBadIODeviceCombination,   kDsErrInvalidParam},
    {kAudioSampleFormatNotSupported, kDsErrBadFormat},
    {kAudioHostError,                kDsErrGeneric},
    {kAudioDeviceUnavailable,        kDsErrNoDriver},
    {kAudioInsufficientMemory,       kDsErrOutOfMemory},
    {kAudioInternalError,            kDsErrUninitialized},  // the library has no use
};

// The DirectSound results a failed capture buffer is named by.
constexpr CodeText kCaptureMessages[] = {
    {kDsErrInvalidParam,  "DSERR_INVALIDPARAM"},
    {kDsErrBadFormat,     "DSERR_BADFORMAT"},
    {kDsErrGeneric,       "DSERR_GENERIC"},
    {kDsErrNoDriver,      "DSERR_NODRIVER"},
    {kDsErrOutOfMemory,   "DSERR_OUTOFMEMORY"},
    {kDsErrUninitialized, "DSERR_UNINITIALIZED"},
};

// The side of a stream that asks for a device must have channels and a
// format; a side without a device asks for no channels.
int CheckSide(int device, int channels, AudioSampleFormat format)
{
    // A negative device means the side is not used. Its format is then not looked at, but a
    // channel count left over from elsewhere is an error.
    if (device < 0)
        return channels != 0 ? kAudioInvalidChannelCount : kAudioNoError;
    if (channels < 1)
        return kAudioInvalidChannelCount;
    return AudioFormatBytes(format) > 0 ? kAudioNoError : kAudioSampleFormatNotSupported;
}

// The asked device first, then every other device whose channels of that
// direction are enough, in index order.
std::vector<int> Candidates(CAudioLibrary& library, int asked, int channels, bool output)
{
    // The asked device goes in without a look at its channels, so the list is never empty and the
    // library itself judges that device. OpenOnDevices relies on it standing first.
    std::vector<int> devices{asked};
    const int count = library.CountDevices();
    for (int device = 0; device < count; ++device) {
        const AudioDeviceInfo* info = library.GetDeviceInfo(device);
        // A device without info counts as offering no channels. CheckSide has made sure at least
        // one is asked for, so such a device is not added.
        const int offered = info == nullptr ? 0 : output ? info->maxOutputChannels : info->maxInputChannels;
        if (device != asked && offered >= channels)
            devices.push_back(device);
    }
    return devices;
}

} // namespace

// ===========================================================================
// CDirectSoundStream
// ===========================================================================

int CDirectSoundStream::LibraryCallback(const void* input, void* output, unsigned long frames, double outTime,
                                        void* stream)
{
    // The stream pointer is the userData that OpenOnDevices set, while the caller's own callback
    // and userData stay in m_parameters. The caller's callback therefore works on the record's
    // blocks and not on the library's buffers.
    auto& s = *static_cast<CDirectSoundStream*>(stream);
    const AudioStreamParameters& p = s.m_parameters;
    // The library keeps to the stream's block size; a larger block goes
    // through as it came.
    if (frames > p.framesPerBuffer)
        return p.callback(input, output, frames, outTime, p.userData);
    // The blocks hold framesPerBuffer frames, which is why larger counts have already been passed
    // on above. A direction the library gives no buffer for stays null for the callback too.
    void* inputBlock = input != nullptr ? s.m_inputBlock.get() : nullptr;
    void* outputBlock = output != nullptr ? s.m_outputBlock.get() : nullptr;
    if (inputBlock != nullptr)
        std::memcpy(inputBlock, input, frames * s.m_inputFrameBytes);
    const int result = p.callback(inputBlock, outputBlock, frames, outTime, p.userData);
    // The whole block is copied out whatever the callback wrote. The block is reused from call to
    // call, so a callback that leaves it untouched would repeat the previous sound.
    if (outputBlock != nullptr)
        std::memcpy(output, outputBlock, frames * s.m_outputFrameBytes);
    return result;
}

// ===========================================================================
// CDirectSound
// ===========================================================================

int CDirectSound::OpenStream(CDirectSoundStream** stream, const AudioStreamParameters& parameters,
                             const void* inputDriverData, const void* outputDriverData)
{
    const AudioStreamParameters& p = parameters;
    m_allocations = 0;
    // A numeric bound, not a mask. It comes before the stream pointer is touched, so on this error
    // the caller's pointer keeps its old value; on the later errors it is null.
    if (p.flags > (kAudioClipOff | kAudioDitherOff))
        return kAudioInvalidFlag;
    if (stream == nullptr)
        return kAudioBadStreamPtr;
    *stream = nullptr;
    // Driver-specific data is not supported for either side, so anything but null is refused.
    if (inputDriverData != nullptr || outputDriverData != nullptr)
        return kAudioHostError;
    // One side may be missing, but not both.
    if (p.inputDevice < 0 && p.outputDevice < 0)
        return kAudioInvalidDeviceId;
    // Valid ids run from 0 to the count less one: with three devices, 3 is refused. A negative id
    // passes here because it marks an unused side.
    const int devices = pf::CurrentAudioLibrary().CountDevices();
    if (p.inputDevice >= devices || p.outputDevice >= devices) {
        AfxMessageBox("CDirectSound::OpenStream> invalid device id");
        return kAudioInvalidDeviceId;
    }
    if (const int error = CheckSide(p.inputDevice, p.inputChannels, p.inputFormat))
        return error;
    if (const int error = CheckSide(p.outputDevice, p.outputChannels, p.outputFormat))
        return error;
    if (p.callback == nullptr)
        return kAudioNullCallback;

    if (!AllocationAllowed())
        return kAudioInsufficientMemory;
    // The record owns both blocks, and the unique_ptr frees it on every failing path below. Only
    // the release at the end hands it to the caller, who must give it back through CloseStream.
    std::unique_ptr<CDirectSoundStream> record(new (std::nothrow) CDirectSoundStream(p));
    if (!record)
        return kAudioInsufficientMemory;
    // The chain below runs in order and its conditions do the work: the rate is checked, the input
    // block made, then the output block, and the devices are opened only when all three went well.
    int error = kAudioNoError;
    // Written so that a rate that is not a number is refused too.
    if (!(p.sampleRate >= kMinSampleRate && p.sampleRate <= kMaxSampleRate)) {
        AfxMessageBox("CDirectSound::OpenStream> invalid sample rate 1");
        error = kAudioInvalidSampleRate;
    } else if (!AllocateBlock(p.framesPerBuffer, p.inputChannels, p.inputFormat, record->m_inputBlock,
                              record->m_inputFrameBytes)) {
        AfxMessageBox("CDirectSound::OpenStream> insufficient memory");
        error = kAudioInsufficientMemory;
    } else if (!AllocateBlock(p.framesPerBuffer, p.outputChannels, p.outputFormat, record->m_outputBlock,
                              record->m_outputFrameBytes)) {
        AfxMessageBox("CDirectSound::OpenStream> insufficient memory 2");
        error = kAudioInsufficientMemory;
    } else {
        error = HostOpenStream(*record);
    }
    // HostOpenStream has already shown a box for its own failures, so one failed open can raise
    // several boxes, each naming a further caller.
    if (error != kAudioNoError) {
        Error("CDirectSound::OpenStream>", error);
        return error;
    }
    *stream = record.release();
    return kAudioNoError;
}

// Makes a zeroed block and sets the bytes of one frame. For 512 frames of two 16-bit channels that
// is 4 bytes a frame and 2048 in all.
bool CDirectSound::AllocateBlock(unsigned long frames, int channels, AudioSampleFormat format,
                                 std::unique_ptr<uint8_t[]>& block, size_t& frameBytes)
{
    frameBytes = size_t(std::max(channels, 0)) * size_t(AudioFormatBytes(format));
    // An unused side has no channels, so it needs no block and counts as a success.
    if (frameBytes == 0)
        return true;
    // Dividing instead of multiplying keeps the check itself from overflowing; frameBytes is not
    // zero here.
    if (!AllocationAllowed() || frames > SIZE_MAX / frameBytes)
        return false;
    block.reset(new (std::nothrow) uint8_t[frames * frameBytes]());
    return block != nullptr;
}

// Works out how many buffers the stream needs and refuses sizes out of range before any device is
// opened.
int CDirectSound::HostOpenStream(CDirectSoundStream& stream)
{
    const AudioStreamParameters& p = stream.m_parameters;
    CAudioLibrary& library = pf::CurrentAudioLibrary();
    // The size is judged by the wider side, so a mono input with a stereo output counts as two
    // channels.
    const int channels = std::max(p.inputChannels, p.outputChannels);
    int error = kAudioNoError;
    if (channels < 1) {
        error = kAudioInvalidChannelCount;
    } else {
        const double nativeBytes = double(p.framesPerBuffer) * channels * kNativeSampleBytes;
        const int device = p.outputDevice >= 0 ? p.outputDevice : p.inputDevice;
        // The caller's count is only a lower limit. InitDirectSound passes 0, which leaves the
        // choice to the library's minimum for this device, block size and rate.
        const unsigned long buffers = std::max(
            p.numberOfBuffers,
            static_cast<unsigned long>(library.GetMinNumBuffers(device, p.framesPerBuffer, p.sampleRate)));
        const double totalBytes = nativeBytes * double(buffers);
        // With 512 frames, two channels and 4 buffers the total is 512 * 2 * 2 * 4 = 8192 bytes,
        // which passes. One mono frame in one buffer is 2 bytes and too small, as is a block of no
        // frames. The upper limit itself is refused.
        if (totalBytes <= 3.0)
            error = kAudioBufferTooSmall;
        else if (totalBytes >= kMaxNativeBytes)
            error = kAudioBufferTooBig;
        else
            error = OpenOnDevices(stream, buffers);
    }
    if (error != kAudioNoError)
        Error("CDirectSound::HostOpenStream> ", error);
    return error;
}

// Tries the asked pair first, then the asked input with other outputs, then the asked output with
// other inputs. The first pair that opens wins, and TryOpen records it in the stream.
int CDirectSound::OpenOnDevices(CDirectSoundStream& stream, unsigned long buffers)
{
    CAudioLibrary& library = pf::CurrentAudioLibrary();
    // A reference to the stream's own parameters. TryOpen changes them only on success, after
    // which this method returns at once, so the asked devices stay intact through all the
    // attempts.
    const AudioStreamParameters& asked = stream.m_parameters;
    AudioStreamParameters open = asked;
    open.numberOfBuffers = buffers;
    open.callback = &CDirectSoundStream::LibraryCallback;
    // The library keeps this address for its callbacks, so the record must stay where it is until
    // the stream is closed.
    open.userData = &stream;

    const bool hasOutput = asked.outputDevice >= 0;
    const bool hasInput = asked.inputDevice >= 0;
    int first = kAudioNoError;
    // An input-only stream gets the single entry -1, so that the loop still makes one attempt.
    const std::vector<int> outputs =
        hasOutput ? Candidates(library, asked.outputDevice, asked.outputChannels, true) : std::vector<int>{-1};
    for (const int device : outputs) {
        open.outputDevice = device;
        const int result = TryOpen(stream, open);
        if (result == kAudioNoError)
            return kAudioNoError;
        // Keeps the result of the asked devices, since later ones say more about the substitutes
        // than about the request.
        if (first == kAudioNoError)
            first = result;
    }
    // When the asked output opens by itself, the capture side is what
    // fails: the asked output with every other capture device that fits.
    open.outputDevice = asked.outputDevice;
    if (hasInput && hasOutput && OutputOpensAlone(open)) {
        std::vector<int> inputs = Candidates(library, asked.inputDevice, asked.inputChannels, false);
        // The asked input has already failed with the asked output in the first pass, so it is not
        // tried again.
        inputs.erase(inputs.begin());
        for (const int device : inputs) {
            open.inputDevice = device;
            if (TryOpen(stream, open) == kAudioNoError)
                return kAudioNoError;
        }
        // Reached only when no other capture device worked either. It names the first failure for
        // the user; the value it answers is not needed here.
        InitInputBuffer(first);
    }
    // The caller gets the general host error whatever the single attempts answered; the library's
    // own text goes to stderr.
    std::fprintf(stderr, "CDirectSound::HostOpenStream> %s\n", library.GetLastErrorText().c_str());
    return kAudioHostError;
}

int CDirectSound::TryOpen(CDirectSoundStream& stream, const AudioStreamParameters& parameters)
{
    CAudioStream* opened = nullptr;
    const int result = pf::CurrentAudioLibrary().OpenStream(&opened, parameters);
    if (result == kAudioNoError) {
        stream.m_stream = opened;
        stream.m_parameters.inputDevice = parameters.inputDevice;
        stream.m_parameters.outputDevice = parameters.outputDevice;
    }
    return result;
}

// Opens the output without its capture side to learn which of the two is at fault. The probe is
// never started and is closed at once, so it does not stay open beside the attempts that follow.
bool CDirectSound::OutputOpensAlone(const AudioStreamParameters& parameters)
{
    CAudioLibrary& library = pf::CurrentAudioLibrary();
    AudioStreamParameters alone = parameters;
    alone.inputDevice = kAudioNoDevice;
    alone.inputChannels = 0;
    CAudioStream* probe = nullptr;
    if (library.OpenStream(&probe, alone) != kAudioNoError)
        return false;
    library.CloseStream(probe);
    return true;
}

// Makes no buffer: it translates the library's code and shows the DirectSound name.
// kAudioInvalidSampleRate, for example, becomes kDsErrInvalidParam and shows "DSERR_INVALIDPARAM".
// A code that maps to kDsErrUnexpected has no name and shows no box.
long CDirectSound::InitInputBuffer(int captureResult)
{
    long result = kDsErrUnexpected;
    for (const CaptureRow& row : kCaptureResults)
        if (row.libraryCode == captureResult)
            result = row.result;
    if (const char* text = TextOf(kCaptureMessages, result))
        AfxMessageBox(text);
    return result;
}

int CDirectSound::StartStream(CDirectSoundStream* stream)
{
    if (stream == nullptr)
        return kAudioBadStreamPtr;
    return pf::CurrentAudioLibrary().StartStream(stream->m_stream);
}

// The record is deleted even when the library reports an error, so the caller must drop its
// pointer in either case. The library's stream is closed first because its callback uses the
// record's blocks.
int CDirectSound::CloseStream(CDirectSoundStream* stream)
{
    if (stream == nullptr)
        return kAudioBadStreamPtr;
    const int result = pf::CurrentAudioLibrary().CloseStream(stream->m_stream);
    delete stream;
    return result;
}

bool CDirectSound::HasStreamEnded(CDirectSoundStream* stream)
{
    return stream != nullptr && pf::CurrentAudioLibrary().HasStreamEnded(stream->m_stream);
}

// The prefix names the caller, so a refused rate reads "CDirectSound::Error>
// CDirectSound::OpenStream>Invalid Sample Rate".
void CDirectSound::Error(const char* prefix, int code)
{
    CString text;
    text.Format("CDirectSound::Error> %s%s", prefix, ErrorText(code));
    AfxMessageBox(text);
}

// Never null, because Error passes the answer straight to a %s.
const char* CDirectSound::ErrorText(int code)
{
    const char* text = TextOf(kErrorTexts, code);
    return text != nullptr ? text : "";
}

// ===========================================================================
// CDXLMain
// ===========================================================================

CDXLMain::CDXLMain(const AudioEngineEntries& engine) : m_engine(engine) {}

// The stream is closed before the engine is cleared, since the callback reads both through this
// object.
CDXLMain::~CDXLMain()
{
    StopDirectSound();
    m_drivenEngine.store(nullptr);
}

// Answers true at once when a stream already runs, whatever deviceId says; to change the device,
// StopDirectSound must come first. A success holds one use of the library until StopDirectSound
// ends it.
bool CDXLMain::InitDirectSound(int deviceId)
{
    if (m_running.load())
        return true;
    CAudioLibrary& library = pf::CurrentAudioLibrary();
    int error = library.Initialize();
    if (error == kAudioNoError) {
        // Asked of the device list this use took.
        m_defaultInputDevice = library.GetDefaultInputDeviceID();
        AudioStreamParameters p;
        // Without a capture device the stream is output only: asking a side
        // without a device for channels would fail the whole stream.
        if (m_defaultInputDevice != kAudioNoDevice) {
            p.inputDevice = m_defaultInputDevice;
            p.inputChannels = kDirectSoundChannels;
            p.inputFormat = AudioSampleFormat::Int16;
        }
        p.outputDevice = deviceId;
        p.outputChannels = kDirectSoundChannels;
        p.outputFormat = AudioSampleFormat::Int16;
        p.sampleRate = StreamRateFor(library, deviceId);
        p.framesPerBuffer = kDirectSoundFramesPerBuffer;
        // Zero asks for no particular count, so HostOpenStream takes the library's minimum.
        p.numberOfBuffers = 0;
        p.flags = kAudioClipOff;
        p.callback = &CDXLMain::StreamCallback;
        p.userData = this;
        error = m_directSound.OpenStream(&m_stream, p);
        if (error == kAudioNoError) {
            error = m_directSound.StartStream(m_stream);
            // A stream that does not start is not left open.
            if (error != kAudioNoError) {
                m_directSound.CloseStream(m_stream);
                m_stream = nullptr;
            }
        }
    }
    if (error == kAudioNoError) {
        // The rate is stored before m_running is set, so code that sees the stream running also
        // finds its rate. Clearing m_stopTaken lets TakeStoppedStream report the end of this new
        // stream.
        m_sampleRate.store(m_stream->Parameters().sampleRate);
        m_stopTaken = false;
        m_running.store(true);
        return true;
    }
    library.Terminate();
    CDirectSound::Error("CDXLMain::InitDirectSound> ", error);
    return false;
}

// The check of m_running makes a second call harmless and ends the library's use once for each
// successful start.
void CDXLMain::StopDirectSound()
{
    if (!m_running.load())
        return;
    const int closed = m_directSound.CloseStream(m_stream);
    pf::CurrentAudioLibrary().Terminate();
    m_stream = nullptr;
    m_running.store(false);
    m_sampleRate.store(kDirectSoundSampleRate);
    // The box comes last, when the host is already in its stopped state, because a start may
    // follow whether or not the close went well.
    if (closed != kAudioNoError)
        AfxMessageBox("CDXLMain::StopDirectSound> error");
}

// Reports each ended stream once: the first call after the end answers the driven engine, later
// calls null. It closes nothing, and m_running stays set until StopDirectSound runs.
CSynth* CDXLMain::TakeStoppedStream()
{
    if (!m_running.load() || m_stopTaken || !m_directSound.HasStreamEnded(m_stream))
        return nullptr;
    m_stopTaken = true;
    return m_drivenEngine.load();
}

// Prefers the standard rate and takes the device's own only when the standard one is not
// supported. A device that refuses it and reports 48000 is opened at 48000, provided that lies
// within CDirectSound's limits; otherwise the standard rate is tried after all.
double CDXLMain::StreamRateFor(CAudioLibrary& library, int deviceId)
{
    const AudioDeviceInfo* device = library.GetDeviceInfo(deviceId);
    if (device == nullptr
        || library.SupportsOutputRate(deviceId, kDirectSoundChannels, AudioSampleFormat::Int16,
                                      kDirectSoundSampleRate))
        return kDirectSoundSampleRate;
    const double own = device->defaultSampleRate;
    if (own >= CDirectSound::kMinSampleRate && own <= CDirectSound::kMaxSampleRate)
        return own;
    return kDirectSoundSampleRate;
}

void CDXLMain::EndAudioLibrary()
{
    pf::CurrentAudioLibrary().Terminate();
}

int CDXLMain::StreamCallback(const void* input, void* output, unsigned long frames, double, void* userData)
{
    auto& host = *static_cast<CDXLMain*>(userData);
    // Samples are counted over all channels: 512 frames of two channels are 1024 samples.
    const int samples = int(frames) * kDirectSoundChannels;
    // Loaded once, so that input and output of one block go to the same engine even if another is
    // set meanwhile.
    CSynth* engine = host.m_drivenEngine.load();
    // Input is delivered while paused too; the pause only silences the output.
    if (input != nullptr && engine != nullptr)
        engine->OnAudioInput(samples, static_cast<const short*>(input));
    if (output == nullptr)
        return 0;
    if (engine != nullptr && !host.m_paused.load())
        host.m_engine.renderDirectSound(*engine, samples, static_cast<short*>(output));
    else
        std::memset(output, 0, size_t(samples) * sizeof(short));
    return 0;
}

// ===========================================================================
// The driven engine
// ===========================================================================

void CDXLMain::SetDirectSoundSynth(CSynth* engine)
{
    // Hands the stream from one engine to another. Setting the engine that is already driven does
    // nothing, which also covers null after null, so the first branch below has a real engine.
    CSynth* previous = m_drivenEngine.load();
    if (engine == previous)
        return;
    if (previous == nullptr) {
        // It starts nothing unless the engine has a device selected.
        m_engine.startDirectSound(*engine);
    } else if (engine == nullptr) {
        // No engine takes over, so the stream is closed directly, without going through the
        // previous engine.
        StopDirectSound();
    } else {
        // Keeps the previous engine's selection, so it starts again when it
        // takes the focus back.
        m_engine.stopDirectSound(*previous, false);
        if (engine->HasDirectSoundOut())
            m_engine.startDirectSound(*engine);
    }
    // Driven only after its start: callbacks during the start still see the
    // previous engine (or none).
    m_drivenEngine.store(engine);
}

// Lets go of an engine only if it is the driven one, so releasing another leaves the sound alone.
// The stream is closed before the pointer is cleared, and the engine itself is not called.
void CDXLMain::ReleaseDirectSoundSynth(CSynth* engine)
{
    if (engine == nullptr || engine != m_drivenEngine.load())
        return;
    StopDirectSound();
    m_drivenEngine.store(nullptr);
}

// ===========================================================================
// Devices
// ===========================================================================

void CDXLMain::RefreshDirectSoundOutputs()
{
    // The list is left as it is while a stream runs, so a caller that wants a gone device removed
    // must stop the stream first.
    if (!m_running.load())
        pf::CurrentAudioLibrary().RefreshDevices();
}

// Appends to names without clearing it. Devices without outputs are left out, so a position in the
// list is not always the library's id: if device 0 only captures, device 1 is the first name
// added.
void CDXLMain::ListDirectSoundOutputs(CStringArray& names)
{
    CAudioLibrary& library = pf::CurrentAudioLibrary();
    const int count = library.CountDevices();
    for (int device = 0; device < count; ++device) {
        const AudioDeviceInfo* info = library.GetDeviceInfo(device);
        if (info != nullptr && info->maxOutputChannels > 0)
            names.push_back(CString(info->name.c_str()));
    }
}
