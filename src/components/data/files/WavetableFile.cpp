/*
 * Turns the raw bytes of a wavetable file into a float block and keeps that block for pulls and
 * for saving with the schematic. A Load trigger pulls the path, reads the file, and has the parser
 * build a complete table before any member changes, so a failure at any of these steps leaves the
 * previous wave in place. Restoring from an archive skips the parser and derives the wave count
 * from the stored totals.
 */
#include "components/data/files/WavetableFile.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "files/RiffWaveFile.h"
#include "components/data/files/TextFiles.h"
#include "components/data/files/WaveFiles.h"
#include "core/graph/OutConnector.h"
#include "core/symbol/ConnectorTypes.h"
#include "platform/mfc/Archive.h"

namespace pf::data {

namespace {

// Tag 4, wave size 4, count 2 and reserved 2 bytes; the samples start right after.
constexpr size_t kHeaderBytes = 12;

} // namespace

WavetableRead ReadWavetable(const uint8_t* bytes, size_t size, Wavetable& table)
{
    if (size < kHeaderBytes || std::memcmp(bytes, "vawt", 4) != 0)
        return WavetableRead::NotAWavetable;
    const uint32_t waveSize = Le32(bytes + 4);
    const int16_t count = int16_t(Le16(bytes + 8));
    // The product is taken in 64 bits, so the size test below sees the true value instead of a
    // wrapped one.
    const int64_t total = int64_t(waveSize) * count;
    if (count < 0 || waveSize > uint32_t(INT32_MAX) || total * int64_t(sizeof(float)) > kMaxMemBlockBytes)
        return WavetableRead::Refused;
    Wavetable read;
    read.waveSize = int32_t(waveSize);
    read.count = count;
    read.total = int32_t(total);
    const int64_t blockBytes = total * int64_t(sizeof(float));
    if (blockBytes > 0) {
        read.mem = pf::OwnedMem(pf::NewMemBuffer(blockBytes));
        if (!read.mem.Data())
            return WavetableRead::Refused;
        // Copies no more than the file holds: 4 x 2 waves need 32 bytes, but a 28-byte file
        // supplies only 16 after its header.
        std::memcpy(read.mem.Data(), bytes + kHeaderBytes,
            size_t(std::min<int64_t>(blockBytes, int64_t(size - kHeaderBytes))));
    }
    read.mem.AddBlock(read.mem.Data(), int(blockBytes), 0);
    table = std::move(read);
    return WavetableRead::Loaded;
}

} // namespace pf::data

// ===========================================================================
// CInstWavetableFile
// ===========================================================================

void CInstWavetableFile::LoadData(CArchive& archive, WORD /*fileVersion*/)
{
    int32_t waveSize = 0, total = 0;
    archive >> waveSize >> total;
    pf::OwnedMem mem = pf::data::ReadStoredFloats(archive, total, 0);
    m_waveSize = waveSize;
    m_total = mem.Block() ? total : 0;
    // The count is not stored, so it is rebuilt as whole waves: 1000 samples of size 256 give 3. A
    // wave size of 0 gives 0 instead of dividing by it.
    m_count = waveSize > 0 ? m_total / waveSize : 0;
    m_mem = std::move(mem);
    if (m_mem.Block())
        ShowSamplesPresent();
}

void CInstWavetableFile::SaveData(CArchive& archive)
{
    const CMemBlock* block = m_mem.Block();
    // LoadData reads in this same order: wave size, number of floats, then the floats.
    archive << int32_t(m_waveSize) << int32_t(block ? block->m_size / int(sizeof(float)) : 0);
    pf::data::WriteBlockFloats(archive, block);
}

int CInstWavetableFile::R2L_GetInt(int /*stamp*/, short index)
{
    if (index == 1)
        return m_waveSize;
    return index == 2 ? m_count : 0;
}

void CInstWavetableFile::L2R_TriggerId(int stamp, short index)
{
    if (IsHeldBack())
        return;
    if (index != 1)
        return;
    const CString path = PullString(0, NextCallId());
    std::string bytes;
    // The 12 extra bytes leave room for the header, so a table that exactly fills the largest
    // block can still be read.
    if (!pf::data::ReadRegularFile(path, int64_t(pf::kMaxMemBlockBytes) + 12, bytes))
        return;
    pf::data::Wavetable table;
    if (pf::data::ReadWavetable(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), table)
        != pf::data::WavetableRead::Loaded)
        return;
    m_path = path;
    // The numbers are set before the block is announced, because a receiver may pull them while
    // the trigger is still on its way.
    m_waveSize = table.waveSize;
    m_count = table.count;
    m_total = table.total;
    pf::ReplaceMemBlock(m_mem, std::move(table.mem), [this, stamp] {
        ShowSamplesPresent();
        for (int output = 0; output < 3; ++output)
            PassOn(stamp, output);
    });
}

CMemBlock* CInstWavetableFile::R2L_GetMem(int /*stamp*/, short /*index*/)
{
    return m_mem.Block();
}

void CInstWavetableFile::ShowSamplesPresent()
{
    if (COutConnector* out = GetOutput(0))
        out->SetType(pf::conn::MemMono);
}
