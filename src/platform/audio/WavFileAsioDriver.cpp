/*
 * Renders the host's output into a two-channel wave file, block after block without pacing. The
 * render object holds the settings and the outcome, shared between threads under one mutex. The
 * driver's thread waits for the render's gate, writes the header, then delivers switches and packs
 * each filled half into a chunk that is flushed to the file once large enough. At the end the
 * thread names the file itself or hands it to the render object for a later commit. Settings must
 * be in place before the gate opens, the sample rate already at the driver's init.
 */
#include "platform/audio/WavFileAsioDriver.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/audio/AsioSamples.h"
#include "platform/mfc/WholeFile.h"

namespace {

constexpr int kFileChannels = 2;

// Low byte first, as RIFF wants, whatever the machine's byte order: 0x1234 goes out as 34 12. Bits
// above the sixteenth are dropped.
void PutU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

// Takes exactly four characters and no terminator, so a shorter tag needs its padding, as "fmt "
// has.
void PutTag(std::vector<uint8_t>& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

int BytesPerSample(WavSampleFormat format)
{
    return format == WavSampleFormat::Float32 ? 4 : 2;
}

} // namespace

std::vector<uint8_t> WavFileHeader(WavSampleFormat format, uint32_t sampleRate, int64_t frames)
{
    const bool isFloat = format == WavSampleFormat::Float32;
    const uint32_t blockAlign = uint32_t(kFileChannels * BytesPerSample(format));
    const uint32_t dataBytes = uint32_t(frames) * blockAlign;
    // IEEE float data is not PCM: its format chunk carries the (empty)
    // extension size and a fact chunk gives the frame count.
    const uint32_t formatChunk = isFloat ? 18 : 16;
    const uint32_t factChunk = isFloat ? 12 : 0;
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    // The RIFF size counts everything after itself, so it is 8 less than the file: 1000 frames of
    // 16 bits give 4 + 24 + 0 + 8 + 4000 = 4036 in a file of 4044 bytes.
    PutU32(out, 4 + (8 + formatChunk) + factChunk + 8 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, formatChunk);
    // The format code is 3 for IEEE float and 1 for PCM.
    PutU16(out, isFloat ? 3 : 1);
    PutU16(out, kFileChannels);
    PutU32(out, sampleRate);
    PutU32(out, sampleRate * blockAlign);
    PutU16(out, blockAlign);
    PutU16(out, uint32_t(BytesPerSample(format) * 8));
    if (isFloat) {
        PutU16(out, 0);
        PutTag(out, "fact");
        PutU32(out, 4);
        PutU32(out, uint32_t(frames));
    }
    PutTag(out, "data");
    PutU32(out, dataBytes);
    return out;
}

// Bounds the whole file, header included, to what 32 bits can count. The header is 44 bytes for
// 16-bit samples and 58 for float, which leaves 1073741812 and 536870904 frames.
int64_t MaxWaveFileFrames(WavSampleFormat format)
{
    const int64_t header = int64_t(WavFileHeader(format, 0, 0).size());
    return (int64_t(0xFFFFFFFFu) - header) / (kFileChannels * BytesPerSample(format));
}

// ---------------------------------------------------------------------------
// CWavRender
CWavRender::CWavRender(std::string path, WavSampleFormat format) : m_path(std::move(path)), m_format(format) {}

CWavRender::~CWavRender() = default;

void CWavRender::SetFrames(int64_t frames)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frames = frames;
    // A negative length in seconds marks that the frame count applies, so the later of SetFrames
    // and SetSeconds wins.
    m_seconds = -1.0;
}

void CWavRender::SetSeconds(double seconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_seconds = seconds;
}

void CWavRender::SetSampleRate(uint32_t rate)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sampleRate = rate;
}

uint32_t CWavRender::GetSampleRate() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sampleRate;
}

void CWavRender::SetBlockHook(std::function<void(int64_t)> hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blockHook = std::move(hook);
}

void CWavRender::SetFinishedHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_finishedHook = std::move(hook);
}

void CWavRender::KeepNamingForCommit()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_namesOnCommit = true;
}

bool CWavRender::NamesOnCommit() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_namesOnCommit;
}

// Names a completed file that the render thread left here. It works at most once: the file is
// moved out under the lock, so a second call, like one before the end or after a failure, finds
// none and gives the "not complete" reason. The naming itself runs outside the lock, so other
// threads can query the render meanwhile.
bool CWavRender::Commit(std::string& reason)
{
    std::unique_ptr<pf::FileReplacement> file;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        file = std::move(m_uncommitted);
    }
    if (!file) {
        reason = "the render of " + m_path + " is not complete";
        return false;
    }
    if (file->Commit(reason))
        return true;
    reason = "cannot write " + m_path + ": " + reason;
    return false;
}

void CWavRender::OpenGate()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_gateOpen = true;
    m_changed.notify_all();
}

// False means either a timeout or a failed render; IsFinished tells them apart. When naming is
// kept for Commit, true means that the data is complete, not that the file has its name yet.
bool CWavRender::WaitUntilWritten(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_for(lock, timeout, [this] { return m_state == State::Written || m_state == State::Failed; });
    return m_state == State::Written;
}

bool CWavRender::IsWritten() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state == State::Written;
}

std::string CWavRender::GetError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

bool CWavRender::IsFinished() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state == State::Written || m_state == State::Failed;
}

// The frame count depends on the rate when the length was given in seconds: 1.5 s at 44100 Hz is
// 66150 frames.
int64_t CWavRender::FramesAt(double sampleRate) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_seconds < 0.0)
        return m_frames;
    return std::llround(m_seconds * sampleRate);
}

// A stop wins over an open gate. The flag lives outside the mutex, so whoever sets it must call
// Wake afterwards.
bool CWavRender::WaitForGate(const std::atomic<bool>& stopping)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_gateOpen || stopping.load(); });
    return !stopping.load();
}

void CWavRender::Wake()
{
    // Taking the lock keeps the notification from falling between the waiter's check of the stop
    // flag and its sleep, where it would be lost and the thread would wait on.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_changed.notify_all();
}

int64_t CWavRender::GetRenderedFrames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_renderedFrames;
}

uint32_t CWavRender::GetRenderedRate() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_renderedRate;
}

void CWavRender::SetRenderedShape(int64_t frames, uint32_t rate)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_renderedFrames = frames;
    m_renderedRate = rate;
}

// Claims the render for one thread. The state never returns to Pending, so a finished render
// cannot be run again.
bool CWavRender::BeginRender()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state != State::Pending)
        return false;
    m_state = State::Rendering;
    return true;
}

// Publishes state, error and file in one step, so a waiter that sees the end also sees the rest.
// It runs on the render thread, or on the starting thread when the file could not be opened.
void CWavRender::Finish(bool written, const std::string& error, std::unique_ptr<pf::FileReplacement> file)
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state = written ? State::Written : State::Failed;
        m_error = error;
        m_uncommitted = std::move(file);
        m_changed.notify_all();
        // Copied so that it runs after the lock is released: the hook may then call this object's
        // methods, which take the same mutex. Waiters may wake before it has run.
        hook = m_finishedHook;
    }
    if (hook)
        hook();
}

std::function<void(int64_t)> CWavRender::BlockHook() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blockHook;
}

// ---------------------------------------------------------------------------
// CWavFileAsioDriver
CWavFileAsioDriver::CWavFileAsioDriver(std::shared_ptr<CWavRender> render)
    : CAsioDriverBase("WAV File"), m_render(std::move(render))
{
}

CWavFileAsioDriver::~CWavFileAsioDriver()
{
    Shutdown();
}

bool CWavFileAsioDriver::OnInit(Layout& layout)
{
    layout = Layout();
    if (!m_render)
        return false;
    layout.sampleRate = double(m_render->GetSampleRate());
    return true;
}

AsioError CWavFileAsioDriver::OnStart()
{
    // Cleared before the thread exists; left over from an earlier stop, the flag would end the new
    // thread at the gate.
    m_stopping.store(false);
    // A finished render opens no file, and without one the thread returns at once. The driver
    // still starts, but delivers no switches.
    if (!m_render->IsFinished()) {
        m_file = std::make_unique<pf::FileReplacement>();
        std::string reason;
        if (!m_file->Open(m_render->Path().c_str(), reason)) {
            m_file.reset();
            m_render->Finish(false, "cannot write " + m_render->Path() + ": " + reason);
            return kAsioHardwareFailure;
        }
    }
    // Room for a whole write and one more block, so a block never waits
    // for the file.
    const size_t frameBytes = kFileChannels * size_t(BytesPerSample(m_render->Format()));
    m_chunk.assign(kWriteBytes + size_t(BufferSize()) * frameBytes, 0);
    m_chunkUsed = 0;
    m_thread = std::thread(&CWavFileAsioDriver::RenderThread, this);
    return kAsioOk;
}

void CWavFileAsioDriver::OnStop()
{
    m_stopping.store(true);
    m_render->Wake();
    // The thread uses m_file and the chunk without a lock, so it must have ended before the file
    // is released.
    if (m_thread.joinable())
        m_thread.join();
    // What was not named or handed on goes, and with it its bytes.
    m_file.reset();
}

// Reads the host's two output halves as floats and converts them to the file's format at the end
// of the chunk. It does no bounds check: the caller must have flushed once kWriteBytes was
// reached, so that one more block fits.
void CWavFileAsioDriver::PackBlock(int32_t half, int32_t frames)
{
    const AsioSampleType type =
        m_render->Format() == WavSampleFormat::Float32 ? kAsioFloat32LSB : kAsioInt16LSB;
    const auto* left = static_cast<const float*>(ChannelHalf(false, 0, half));
    const auto* right = static_cast<const float*>(ChannelHalf(false, 1, half));
    FloatsToInterleavedPair(left, right, frames, type, m_chunk.data() + m_chunkUsed);
    m_chunkUsed += size_t(frames) * kFileChannels * size_t(BytesPerSample(m_render->Format()));
}

bool CWavFileAsioDriver::Append(const void* data, size_t size)
{
    std::memcpy(m_chunk.data() + m_chunkUsed, data, size);
    m_chunkUsed += size;
    return m_chunkUsed < kWriteBytes || FlushChunk();
}

bool CWavFileAsioDriver::FlushChunk()
{
    const bool written = m_file->Write(m_chunk.data(), m_chunkUsed);
    // The chunk is emptied even when the write failed, since a failure ends the render.
    m_chunkUsed = 0;
    return written;
}

CWavFileAsioDriver::BlocksResult CWavFileAsioDriver::RenderBlocks(int64_t frames)
{
    // Set before the gate opened; read once, not once per block.
    const std::function<void(int64_t)> hook = m_render->BlockHook();
    // The last block is delivered whole but only its needed part is packed: 1000 frames with a
    // buffer of 512 take two switches and keep 512 and 488 frames. Zero frames deliver none, and
    // the final flush writes just the header.
    int32_t half = 0;
    for (int64_t written = 0; written < frames; written += BufferSize(), half ^= 1) {
        if (hook)
            hook(written);
        // Held for the switch, the packing and any flush of this block, and entered anew for the
        // next one; a refused entry ends the render as stopped.
        pf::CallbackGateScope inside(Gate());
        if (!inside.Entered() || !DeliverSwitch(half, true))
            return BlocksResult::Stopped;
        PackBlock(half, int32_t(std::min<int64_t>(BufferSize(), frames - written)));
        if (m_chunkUsed >= kWriteBytes && !FlushChunk())
            return BlocksResult::WriteFailed;
    }
    return FlushChunk() ? BlocksResult::Complete : BlocksResult::WriteFailed;
}

std::string CWavFileAsioDriver::WriteFailure(int error) const
{
    return "cannot write " + m_render->Path() + ": " + std::strerror(error);
}

// Returns an empty string on success, otherwise the text that becomes the render's error.
std::string CWavFileAsioDriver::WriteFile()
{
    const double rate = GetLayout().sampleRate;
    const int64_t frames = m_render->FramesAt(rate);
    m_render->SetRenderedShape(frames, uint32_t(std::lround(rate)));
    const std::vector<uint8_t> header = WavFileHeader(m_render->Format(), uint32_t(std::lround(rate)), frames);
    // The header above may hold wrapped sizes for such a count, but it is dropped here before a
    // byte is written.
    if (frames < 0 || frames > MaxWaveFileFrames(m_render->Format()))
        return "a render of " + std::to_string(frames) + " frames does not fit a wave file";
    if (!Append(header.data(), header.size()))
        return WriteFailure(errno);
    switch (RenderBlocks(frames)) {
    case BlocksResult::Stopped:
        return "the render of " + m_render->Path() + " was stopped before it was complete";
    case BlocksResult::WriteFailed:
        return WriteFailure(errno);
    case BlocksResult::Complete:
        break;
    }
    return CompleteFile();
}

// With naming kept for Commit, m_file stays set for RenderThread to hand over. Otherwise it is
// named and released here, and the render object receives no file.
std::string CWavFileAsioDriver::CompleteFile()
{
    if (m_render->NamesOnCommit())
        return std::string();
    std::string reason;
    const bool named = m_file->Commit(reason);
    m_file.reset();
    return named ? std::string() : "cannot write " + m_render->Path() + ": " + reason;
}

void CWavFileAsioDriver::RenderThread()
{
    // The order matters: the render is claimed only after the gate, so a stop while waiting leaves
    // it Pending and a later start can still run it.
    if (!m_file || !m_render->WaitForGate(m_stopping) || !m_render->BeginRender())
        return;
    const std::string failure = WriteFile();
    // Released before Finish, so a failed render leaves nothing for Commit to name.
    if (!failure.empty())
        m_file.reset();
    m_render->Finish(failure.empty(), failure, std::move(m_file));
}
