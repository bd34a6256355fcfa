/*
 * Reads wave files into blocks of float samples, either one wave or an array of slots, and stores
 * those blocks with the schematic. A load opens the file, checks its sample bits, converts into a
 * new buffer and only then swaps it for the old one, announcing the change to the outputs. The
 * array component owns its buffers in slots and hands out a parallel list of plain block pointers,
 * which has to be rebuilt whenever a slot changes. The path rule and the float storage helpers are
 * plain functions shared by the components.
 */
#include "components/data/files/WaveFiles.h"

#include <algorithm>
#include <cstring>

#include "components/data/arrays/MemBuffers.h"
#include "files/CmdLinePath.h"
#include "engine/Synth.h"
#include "engine/SynthTables.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/MessageBox.h"

namespace pf::data {

namespace {

// The data chunk's bytes from its start; empty when they cannot be read.
std::vector<uint8_t> ReadWaveData(CRiffWaveFile& file)
{
    std::vector<uint8_t> bytes(file.GetSize());
    uint32_t read = 0;
    if (file.ResetFile() != 0 || file.Read(bytes.data(), uint32_t(bytes.size()), &read) != 0)
        return {};
    // A read may deliver less than the chunk size announced, so the vector shrinks to what really
    // arrived.
    bytes.resize(read);
    return bytes;
}

// A buffer with one block over `count` floats of the file's samples; none
// when the buffer is over the cap. `count` 0 gives nothing.
bool ConvertInto(
    CRiffWaveFile& file, int bits, WaveConversion conversion, int64_t count, int flag, pf::OwnedMem& out)
{
    // An empty wave counts as success and leaves out as it was; callers pass an empty buffer, so
    // the swap that follows clears the old wave.
    if (count == 0)
        return true;
    pf::OwnedMem next(pf::NewMemBuffer(count * int64_t(sizeof(float))));
    if (!next.Data())
        return false;
    const std::vector<uint8_t> bytes = ReadWaveData(file);
    // The file may hold fewer samples than its size promised. Taking the smaller count keeps the
    // conversion inside both the bytes read and the new buffer, while the block still spans count
    // floats.
    const int64_t held = ConvertedCount(int64_t(bytes.size()), bits, conversion);
    ConvertSamples(bytes.data(), bits, conversion, next.Data(), std::min(count, held));
    next.AddBlock(next.Data(), int(count * int64_t(sizeof(float))), flag);
    out = std::move(next);
    return true;
}

int ChannelsOf(const CRiffWaveFile& file)
{
    return file.Format() ? file.Format()->channels : 0;
}

// Without a format the result is 0, which ReadsBits refuses; past that test callers can use
// Format() without checking it for null.
int BitsOf(const CRiffWaveFile& file)
{
    return file.Format() ? file.Format()->bitsPerSample : 0;
}

bool ReadsBits(int bits)
{
    return bits == 16 || bits == 24;
}

// Says which wave was not read for its samples' format, rather than
// leaving silence where the user expects the wave.
void ReportUnreadFormat(const CString& path, const CRiffWaveFile& file)
{
    ReportMessage("'%s' holds %s samples: only 16 and 24-bit PCM waves are read", path.GetString(),
                  file.Format() ? DescribeWaveFormat(*file.Format()).GetString() : "unknown");
}

} // namespace

// Makes a relative path absolute against the default folder for the schematic's path. A component
// without a root gets its path back untouched, and a root that is no CSynth counts as having an
// empty schematic path.
CString ResolveComponentPath(CInstBase& inst, const CString& path)
{
    CSynthBase* root = inst.GetRoot();
    if (!root)
        return path;
    const auto* synth = dynamic_cast<CSynth*>(root);
    const CString folder = GetDefaultFolder(synth ? synth->m_schematicPath : CString());
    CCmdLinePath parsed(path);
    CString resolved = path;
    if (parsed.IsRelative()) {
        resolved = parsed.GetAbsolutePath(folder);
        // The folder test below must look at the joined path, not at the one passed in.
        parsed.Parse(resolved, false);
    }
    if (parsed.GetFolder().IsEmpty() && !parsed.GetFileName().IsEmpty())
        resolved = AddTrailingSeparator(folder) + parsed.GetFileName();
    return resolved;
}

pf::OwnedMem ReadStoredFloats(CArchive& archive, int32_t count, int flag)
{
    // The count is checked before any memory is requested. The cast turns a negative count into a
    // huge one, -1 into 4294967295, for that check.
    const size_t bytes = archive.CheckCount(ULONGLONG(uint32_t(count)), sizeof(float)) * sizeof(float);
    if (count <= 0)
        return {};
    pf::OwnedMem mem(pf::NewMemBuffer(int64_t(bytes)));
    if (!mem.Data()) {
        // The floats still have to be consumed when no buffer is available, or the next field
        // would be read from the middle of them.
        SkipBytes(archive, bytes);
        return {};
    }
    archive.Read(mem.Data(), UINT(bytes));
    mem.AddBlock(mem.Data(), int(bytes), flag);
    return mem;
}

// Writes whole floats only: a block of 10 bytes gives 8. The callers store m_size / sizeof(float)
// as the count, here 2, so both must round the same way for the archive to read back.
void WriteBlockFloats(CArchive& archive, const CMemBlock* block)
{
    if (block && block->m_size > 0)
        archive.Write(block->m_pData, UINT(block->m_size / int(sizeof(float)) * int(sizeof(float))));
}

} // namespace pf::data

using pf::data::WaveConversion;

// ===========================================================================
// CInstWaveFile
// ===========================================================================

void CInstWaveFile::LoadData(CArchive& archive, WORD /*fileVersion*/)
{
    int32_t rate = 0, channels = 0, total = 0;
    archive >> rate >> channels >> total;
    if (total < 0)
        archive.CheckCount(ULONGLONG(uint32_t(total)), sizeof(float));
    m_mem = pf::data::ReadStoredFloats(archive, total, channels);
    m_rate = rate;
    m_channels = channels;
    // When no block came back the total drops to 0, so length and status describe what is held and
    // not what the archive announced.
    m_total = m_mem.Block() ? total : 0;
    m_status = m_total != 0 ? kLoaded : kEmpty;
}

void CInstWaveFile::SaveData(CArchive& archive)
{
    // The total comes from the block itself and not from m_total, so it matches the floats written
    // after it.
    const CMemBlock* block = m_mem.Block();
    const int32_t total = block ? block->m_size / int32_t(sizeof(float)) : 0;
    archive << int32_t(m_rate) << int32_t(m_channels) << total;
    pf::data::WriteBlockFloats(archive, block);
}

void CInstWaveFile::OnAfterLoad()
{
    SendFresh(0);
}

int CInstWaveFile::R2L_GetInt(int /*stamp*/, short index)
{
    switch (index) {
    case 1:
        return m_rate;
    case 2:
        return m_channels;
    case 3:
        // m_total counts floats over all channels: 88200 floats in 2 channels are 44100 samples
        // each. Zero channels give 0 instead of a division by zero.
        return m_channels != 0 ? m_total / m_channels : 0;
    case 4:
        return m_status;
    default:
        return 0;
    }
}

void CInstWaveFile::L2R_TriggerId(int stamp, short index)
{
    if (IsHeldBack())
        return;
    if (index == 1)
        Load(stamp);
    else if (index == 2)
        Delete(stamp);
}

CMemBlock* CInstWaveFile::R2L_GetMem(int /*stamp*/, short /*index*/)
{
    return m_mem.Block();
}

void CInstWaveFile::Load(int stamp)
{
    m_reader = std::make_unique<CRiffWaveFile>();
    const CString path = pf::data::ResolveComponentPath(*this, PullString(0, NextCallId()));
    // A file that does not open changes the status only; the wave loaded before, its rate and its
    // length stay.
    if (m_reader->Open(path, nullptr, CRiffWaveFile::kModeRead) != 0) {
        SetStatus(kBadFile, stamp);
        return;
    }
    SetStatus(kLoading, stamp);
    m_path = path;
    const int bits = pf::data::BitsOf(*m_reader);
    const int64_t count = pf::data::ConvertedCount(m_reader->GetSize(), bits, WaveConversion::Plain);
    pf::OwnedMem next;
    if (!pf::data::ReadsBits(bits)) {
        SetStatus(kBadFormat, stamp);
        pf::data::ReportUnreadFormat(path, *m_reader);
        return;
    }
    // A wave too large for a buffer ends with the same status as an unreadable format, and the old
    // wave stays.
    if (!pf::data::ConvertInto(
            *m_reader, bits, WaveConversion::Plain, count, pf::data::ChannelsOf(*m_reader), next)) {
        SetStatus(kBadFormat, stamp);
        return;
    }
    // Rate, channels and total are set before the swap because its callback wakes outputs whose
    // readers pull these values. The loaded status follows last.
    m_rate = int(m_reader->Format()->samplesPerSec);
    m_channels = m_reader->Format()->channels;
    m_total = int(count);
    pf::ReplaceMemBlock(m_mem, std::move(next), [this, stamp] { Announce(stamp); });
    SetStatus(kLoaded, stamp);
}

void CInstWaveFile::Delete(int stamp)
{
    // The numbers go to zero first, so readers woken by the swap do not pair the old length with a
    // missing block.
    m_rate = m_channels = m_total = 0;
    pf::ReplaceMemBlock(m_mem, pf::OwnedMem(), [this, stamp] { Announce(stamp); });
    SetStatus(kEmpty, stamp);
}

void CInstWaveFile::SetStatus(int status, int stamp)
{
    m_status = status;
    PassOn(stamp, 4);
}

void CInstWaveFile::Announce(int stamp)
{
    // Output 4 is left out because SetStatus sends it on its own.
    for (int output = 0; output < 4; ++output)
        PassOn(stamp, output);
}

// ===========================================================================
// CInstWaveFileArray
// ===========================================================================

void CInstWaveFileArray::LoadData(CArchive& archive, WORD fileVersion)
{
    int32_t mode = 2;
    // Before version 85 the channel mode was not stored.
    if (fileVersion >= 85)
        archive >> mode;
    int32_t count = 0;
    archive >> count;
    // Each slot takes at least the four bytes of its float count, which bounds a plausible slot
    // count before the loop starts.
    archive.CheckCount(ULONGLONG(uint32_t(count)), sizeof(int32_t));
    if (count > kMaxSlots)
        throw CArchiveException(CArchiveException::badIndex, CString());
    // Everything is read into locals and moved into the members at the end, so an exception
    // halfway leaves the component as it was.
    std::vector<pf::OwnedMem> slots;
    CIntArray rates, samples;
    for (int32_t i = 0; i < count; ++i) {
        int32_t floats = 0;
        archive >> floats;
        slots.push_back(pf::data::ReadStoredFloats(archive, floats, mode));
        // The derived length serves older files: 1000 floats in mode 2 give 500 per channel. Newer
        // files overwrite it with the stored value.
        int32_t rate = 0, perChannel = mode > 0 ? floats / mode : 0;
        // Before version 88 the rate and length of each wave were not stored.
        if (fileVersion >= 88)
            archive >> rate >> perChannel;
        rates.push_back(rate);
        samples.push_back(perChannel);
    }
    m_mode = mode;
    m_slots = std::move(slots);
    m_rates = std::move(rates);
    m_samples = std::move(samples);
    RefreshBlocks();
}

void CInstWaveFileArray::SaveData(CArchive& archive)
{
    // Writes the newest layout, with mode, rates and lengths included. It indexes m_rates and
    // m_samples by slot, so neither may be shorter than m_slots.
    archive << int32_t(m_mode) << int32_t(m_slots.size());
    for (size_t i = 0; i < m_slots.size(); ++i) {
        const CMemBlock* block = m_slots[i].Block();
        archive << int32_t(block ? block->m_size / int(sizeof(float)) : 0);
        pf::data::WriteBlockFloats(archive, block);
        archive << int32_t(m_rates[i]) << int32_t(m_samples[i]);
    }
}

void CInstWaveFileArray::OnAfterLoad()
{
    SendFresh(0);
}

int CInstWaveFileArray::R2L_GetInt(int /*stamp*/, short index)
{
    return index == 3 ? m_mode : 0;
}

CString CInstWaveFileArray::R2L_GetString(int /*stamp*/, short /*index*/, int /*mode*/)
{
    if (m_slots.empty())
        return "Empty wave array";
    CString text;
    text.Format("%d Waves\r\n", int(m_slots.size()));
    text += "index\tbytes\tsamples\tchannels\trate\r\n";
    for (size_t i = 0; i < m_slots.size(); ++i) {
        CString line;
        line.Format("%d\t\t", int(i));
        text += line;
        if (const CMemBlock* block = m_slots[i].Block()) {
            // One sample across all channels takes channels * 4 bytes: a stereo block of 8000
            // bytes shows 1000 samples. A block with 0 channels shows 0.
            const int divisor = block->m_channels * int(sizeof(float));
            line.Format("%d\t%d\t%d\t%d", block->m_size, divisor != 0 ? block->m_size / divisor : 0,
                block->m_channels, m_rates[i]);
            text += line;
        } else {
            text += "<empty>";
        }
        text += "\r\n";
    }
    return text;
}

void CInstWaveFileArray::L2R_TriggerId(int stamp, short index)
{
    if (IsHeldBack())
        return;
    switch (index) {
    case 1:
        Resize(stamp);
        break;
    case 2:
        Delete(stamp);
        break;
    case 5:
        Load(stamp);
        break;
    case 6:
        SwitchMono(stamp);
        break;
    default:
        break;
    }
}

CIntArray* CInstWaveFileArray::R2L_GetIntArray(int /*stamp*/, short index)
{
    if (index == 1)
        return &m_rates;
    return index == 2 ? &m_samples : nullptr;
}

CMemBlockArray* CInstWaveFileArray::R2L_GetMemArray(int /*stamp*/, short /*index*/)
{
    return &m_blocks;
}

// A negative size is ignored and one above kMaxSlots is cut to it. The counts grow before the
// slots and shrink after them, so m_rates and m_samples cover each slot at every announcement.
void CInstWaveFileArray::Resize(int stamp)
{
    const int wanted = PullInt(0, stamp);
    if (wanted < 0)
        return;
    const size_t size = size_t(std::min(wanted, kMaxSlots));
    if (size == m_slots.size())
        return;
    // Going from 5 slots to 3 moves the last two in here, which keeps their memory alive while
    // output 0 announces the shorter list.
    std::vector<pf::OwnedMem> removed;
    if (size < m_slots.size())
        removed.assign(
            std::make_move_iterator(m_slots.begin() + long(size)), std::make_move_iterator(m_slots.end()));
    else
        ResizeCounts(size);
    m_slots.resize(size);
    RefreshBlocks();
    SendFresh(0);
    // The removed blocks die after the announcement; each tells its readers.
    removed.clear();
    // This takes effect only when shrinking; when growing, the counts already have this size.
    ResizeCounts(size);
    PassOn(stamp, 1);
    PassOn(stamp, 2);
}

void CInstWaveFileArray::Delete(int stamp)
{
    const int index = PullInt(3, stamp);
    if (index < 0 || size_t(index) >= m_slots.size())
        return;
    // Only the slot's content goes; the slot stays, so later waves keep their indexes. The local
    // keeps the old memory alive until the method returns, after readers have been told.
    pf::OwnedMem old = std::move(m_slots[size_t(index)]);
    m_slots[size_t(index)] = pf::OwnedMem();
    RefreshBlocks();
    SendFresh(0);
    m_rates[size_t(index)] = m_samples[size_t(index)] = 0;
    PassOn(stamp, 1);
    PassOn(stamp, 2);
}

void CInstWaveFileArray::Load(int stamp)
{
    CRiffWaveFile file;
    const CString path = PullString(4, stamp);
    if (file.Open(path, nullptr, CRiffWaveFile::kModeRead) != 0)
        return;
    const int index = PullInt(3, stamp);
    const int channels = pf::data::ChannelsOf(file);
    const int bits = pf::data::BitsOf(file);
    // A bad index or a file with more than two channels is dropped without a message, before any
    // sample is read.
    if (index < 0 || size_t(index) >= m_slots.size() || channels > 2)
        return;
    if (!pf::data::ReadsBits(bits)) {
        pf::data::ReportUnreadFormat(path, file);
        return;
    }
    // The samples are fitted to the array's mode: a stereo file is mixed down in mode 1, a mono
    // file is doubled in mode 2, and other pairs are taken as they are.
    WaveConversion conversion = WaveConversion::Plain;
    if (channels == 2 && m_mode == 1)
        conversion = WaveConversion::Downmix;
    else if (channels == 1 && m_mode == 2)
        conversion = WaveConversion::Duplicate;
    const int64_t count = pf::data::ConvertedCount(file.GetSize(), bits, conversion);
    pf::OwnedMem next;
    if (!pf::data::ConvertInto(file, bits, conversion, count, m_mode, next))
        return;
    const size_t slot = size_t(index);
    m_rates[slot] = int(file.Format()->samplesPerSec);
    // The count is in floats after conversion, so 2000 floats in mode 2 are 1000 samples per
    // channel.
    m_samples[slot] = m_mode > 0 ? int(count / m_mode) : 0;
    // The pointer list is refreshed inside the callback, before the outputs are passed on;
    // otherwise woken readers would find the replaced block still listed.
    pf::ReplaceMemBlock(m_slots[slot], std::move(next), [this, stamp] {
        RefreshBlocks();
        for (int output = 0; output < 3; ++output)
            PassOn(stamp, output);
    });
}

void CInstWaveFileArray::SwitchMono(int stamp)
{
    const bool mono = PullBoolean(6, stamp);
    const int mode = mono ? 1 : 2;
    // Only modes 1 and 2 can be converted into each other; an array loaded with another mode keeps
    // it.
    if (mode == m_mode || (m_mode != 1 && m_mode != 2))
        return;
    // All slots are converted before any member changes, so one failed buffer leaves the whole
    // array in its old mode.
    std::vector<pf::OwnedMem> converted;
    if (!ConvertSlots(mode, converted))
        return;
    // The old blocks live until the method returns, after both outputs were announced. Rates and
    // lengths need no update: 2000 stereo floats and the 1000 mono floats made from them are both
    // 1000 samples per channel.
    std::vector<pf::OwnedMem> old = std::move(m_slots);
    m_slots = std::move(converted);
    m_mode = mode;
    RefreshBlocks();
    PassOn(stamp, 0);
    PassOn(stamp, 3);
}

void CInstWaveFileArray::ResizeCounts(size_t size)
{
    m_rates.resize(size, 0);
    m_samples.resize(size, 0);
}

// Entry i must describe slot i, so empty slots get an entry too. The pointers own nothing and go
// stale when a slot's buffer is replaced, so call this after each change to m_slots and before
// announcing it.
void CInstWaveFileArray::RefreshBlocks()
{
    m_blocks.clear();
    for (const pf::OwnedMem& slot : m_slots)
        m_blocks.push_back(slot.Block());
}

bool CInstWaveFileArray::ConvertSlots(int mode, std::vector<pf::OwnedMem>& converted) const
{
    for (const pf::OwnedMem& slot : m_slots) {
        const CMemBlock* block = slot.Block();
        const int64_t floats = block ? block->m_size / int64_t(sizeof(float)) : 0;
        // Mono halves the float count and drops an odd last float, 5 becoming 2; stereo doubles
        // it.
        const int64_t count = mode == 1 ? floats / 2 : floats * 2;
        if (count == 0) {
            // An empty slot still adds an entry, or the waves after it would move down one index.
            converted.emplace_back();
            continue;
        }
        pf::OwnedMem next(pf::NewMemBuffer(count * int64_t(sizeof(float))));
        if (!next.Data())
            return false;
        const float* from = block->m_pData;
        float* to = next.Data();
        // To mono, each pair is averaged: 0.2 and 0.6 give 0.4. To stereo, i / 2 makes outputs 0
        // and 1 both read input 0. Going to mono and back therefore does not restore the two
        // channels.
        for (int64_t i = 0; i < count; ++i)
            to[i] = mode == 1 ? (from[2 * i] + from[2 * i + 1]) * 0.5f : from[i / 2];
        next.AddBlock(next.Data(), int(count * int64_t(sizeof(float))), mode);
        converted.push_back(std::move(next));
    }
    return true;
}
