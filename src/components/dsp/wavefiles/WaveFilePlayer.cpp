/*
 * Plays stereo frames from a pair of tables in low memory, one frame per sample, with code built
 * in the constructor. The frames come from a 16-bit wave file when input 0 is triggered, or from
 * the archive when a patch is loaded. Both ways decode into a temporary array first and take the
 * engine mutex only for FillNoLock and the new count.
 */
#include "components/dsp/wavefiles/WaveFilePlayer.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "components/dsp/streams/StreamText_p.h"
#include "core/graph/InConnector.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"

namespace {

// The float nearest 1/32767: 32767 plays as 1.0.
constexpr float kSampleScale = 3.0518509e-05f;

// The low byte comes first, and the cast to int16_t restores the sign: bytes 0x00 0x80 give
// -32768, which scales to just below -1.0.
float Sample16(const uint8_t* bytes)
{
    return float(int16_t(uint16_t(bytes[0] | bytes[1] << 8))) * kSampleScale;
}

// Reads and drops the bytes in pieces of at most 4096, so 10000 bytes take reads of 4096, 4096 and
// 1808.
void SkipArchiveBytes(CArchive& archive, uint64_t count)
{
    BYTE piece[4096];
    while (count > 0) {
        const UINT n = UINT(std::min<uint64_t>(count, sizeof piece));
        archive.Read(piece, n);
        count -= n;
    }
}

} // namespace

CInstWaveFilePlayer::CInstWaveFilePlayer(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstDynBase2(root, parent, symbol, gridX, gridY), m_buffers(sizeof(SBuffers), false, root)
{
    auto* buffers = m_buffers.As<SBuffers>();
    if (!buffers)
        return; // low memory exhausted (reported): silent, no code
    // Clears both channels and the position before any code can read them.
    new (buffers) SBuffers{};
    CString position, left, right;
    if (!pf::FormatCodeAddress(position, "mov eax,%d;", &buffers->position)
        || !pf::FormatCodeAddress(left, "add eax,%d;", buffers->left)
        || !pf::FormatCodeAddress(right, "add eax,%d;", buffers->right))
        return;
    // Position 65537 is masked to frame 1, byte offset 4. The stored position is never masked
    // itself; its 32-bit overflow still lands on frame 0, as 2^32 is a multiple of 65536.
    CString text = position + "mov eax,[eax];and eax,65535;shl eax,2;";
    // Adding the channel's address destroys the offset in eax, so it is kept on the stack for the
    // right channel.
    text += "push eax;" + left + "fld [eax];fstp out0[0];pop eax;";
    text += "push eax;" + right + "fld [eax];fstp out1[0];pop eax;";
    // eax no longer holds the position's address here and must be loaded again before the
    // increment.
    text += position + "inc [eax];";
    m_asmText = pf::stream_text::Lines(text);
    BuildCode();
}

CInstWaveFilePlayer::~CInstWaveFilePlayer() = default;

void CInstWaveFilePlayer::LoadData(CArchive& archive, WORD /*fileVersion*/)
{
    int32_t count = 0;
    archive >> count;
    // A negative count reads as more frames than any record holds.
    const size_t stored = archive.CheckCount(ULONGLONG(uint32_t(count)), 2 * sizeof(float));
    // Frames beyond kFrames are not kept, but they are still skipped below so that the archive
    // stands at the data after this record.
    const size_t kept = std::min(stored, size_t(kFrames));
    std::vector<float> frames(2 * kept);
    archive.Read(frames.data(), UINT(frames.size() * sizeof(float)));
    SkipArchiveBytes(archive, uint64_t(stored - kept) * 2 * sizeof(float));
    std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
    FillNoLock(frames.data(), int(kept));
    m_count = int(kept);
}

void CInstWaveFilePlayer::SaveData(CArchive& archive)
{
    const SBuffers* buffers = GetBuffers();
    // Without buffers the record is a bare count of 0, which LoadData reads back as no frames.
    // Otherwise left and right alternate, the order FillNoLock expects.
    const int count = buffers ? m_count : 0;
    archive << int32_t(count);
    for (int i = 0; i < count; ++i)
        archive << buffers->left[i] << buffers->right[i];
}

void CInstWaveFilePlayer::L2R_TriggerId(int /*stamp*/, short index)
{
    if (IsHeldBack())
        return;
    if (index != 0)
        return;
    CInConnector* input = GetInput(0);
    const CString path = input ? input->GetString(NextCallId(), 0) : CString();
    m_reader = std::make_unique<CRiffWaveFile>();
    // A failed open leaves the tables, the count and m_path as they were, so the previous wave
    // keeps playing.
    if (m_reader->Open(path, nullptr, CRiffWaveFile::kModeRead) != 0)
        return;
    // Other samples read as 16-bit frames would play as noise.
    if (const pf::data::WaveFormat* format = m_reader->Format(); format && format->bitsPerSample != 16) {
        ReportMessage("'%s' holds %s samples: only 16-bit PCM waves are played",
                      path.GetString(), pf::data::DescribeWaveFormat(*format).GetString());
        return;
    }
    // Set only once the file has opened and passed the format check.
    m_path = path;
    LoadWave(*m_reader);
}

void CInstWaveFilePlayer::LoadWave(CRiffWaveFile& file)
{
    if (const pf::data::WaveFormat* format = file.Format()) {
        m_rate = int(format->samplesPerSec);
        m_channels = format->channels;
    }
    m_dataSize = file.GetSize();
    // A frame is two 16-bit samples, 4 bytes: 400 bytes of data give 100 frames.
    const int count = int(std::min<uint32_t>(m_dataSize / 4, kFrames));
    std::vector<uint8_t> bytes(size_t(count) * 4, 0);
    uint32_t read = 0;
    // On failure nothing counts as read, and the fill below then silences the whole array.
    if (file.ResetFile() != 0 || file.Read(bytes.data(), uint32_t(bytes.size()), &read) != 0)
        read = 0;
    // Frames the file does not hold stay silent.
    std::fill(bytes.begin() + read, bytes.end(), 0);
    std::vector<float> frames(2 * size_t(count));
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = Sample16(&bytes[2 * i]);
    std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
    FillNoLock(frames.data(), count);
    m_count = count;
}

// The caller holds the engine mutex and passes at most kFrames frames. Both tables are cleared
// first, so a shorter wave leaves no tail of the previous one; the position is not changed.
void CInstWaveFilePlayer::FillNoLock(const float* frames, int count)
{
    auto* buffers = m_buffers.As<SBuffers>();
    if (!buffers)
        return;
    std::fill(std::begin(buffers->left), std::end(buffers->left), 0.0f);
    std::fill(std::begin(buffers->right), std::end(buffers->right), 0.0f);
    for (int i = 0; i < count; ++i) {
        buffers->left[i] = frames[2 * i];
        buffers->right[i] = frames[2 * i + 1];
    }
}

CString CInstWaveFilePlayer::GetTypeName()
{
    return "Wave File";
}
