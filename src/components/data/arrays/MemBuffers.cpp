/*
 * These modules create raw memory blocks, turn arrays into memory and back into minimum and
 * maximum curves, cut a block into parts, pick blocks out of block arrays and access single bytes.
 * Those that make memory hold it in a pf::OwnedMem, fill the new one completely and only then
 * replace the old. Those that remember a block belonging to another module pair TakeMemBlock with
 * LeaveMemBlock and forget the pointer in OnMemDeleted. The remaining ones pull the block at each
 * use and keep no pointer to it.
 */
#include "components/data/arrays/MemBuffers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/graph/InConnector.h"
#include "core/symbol/ConnectorTypes.h"
#include "platform/mfc/Archive.h"

// Moves the archive forward by reading into a small stack buffer, so no memory of the skipped size
// is needed: 10000 bytes are read as 4096, 4096 and 1808.
void pf::data::SkipBytes(CArchive& archive, size_t count)
{
    BYTE piece[4096];
    while (count > 0) {
        const UINT n = UINT(std::min(count, sizeof piece));
        archive.Read(piece, n);
        count -= n;
    }
}

namespace {

// Whether [offset, offset + 1) lies inside the block's bytes.
bool HoldsByte(const CMemBlock* block, int offset)
{
    return block && block->m_pData && offset >= 0 && offset < block->m_size;
}

} // namespace

namespace pf::data {

CString MemArrayText(const std::vector<CMemBlock*>& blocks)
{
    CString text;
    text.Format("n waves=%d\r\n", int(blocks.size()));
    text += "index\tsize in bytes\r\n";
    for (size_t i = 0; i < blocks.size(); ++i) {
        text.AppendFormat("%d\t\t", int(i));
        // An empty slot is listed with size 0, so the row numbers still match the indexes in the
        // array.
        text.AppendFormat("%d\t", blocks[i] ? blocks[i]->m_size : 0);
        text += "\r\n";
    }
    return text;
}

} // namespace pf::data

// ===========================================================================
// CInstMemCreate
// ===========================================================================

void CInstMemCreate::LoadData(CArchive& archive, WORD /*fileVersion*/)
{
    // The stored form is a 32-bit byte count followed by that many raw bytes. A count of zero or
    // less has no bytes after it and leaves m_mem as it is.
    int32_t count = 0;
    archive >> count;
    if (count <= 0)
        return;
    const size_t bytes = archive.CheckCount(ULONGLONG(count), 1);
    pf::OwnedMem mem(pf::NewMemBuffer(int64_t(bytes)));
    if (!mem.Data()) {
        // Without memory for them the bytes must still be consumed, or whatever is stored next
        // would be read from the wrong position.
        pf::data::SkipBytes(archive, bytes);
        return;
    }
    archive.Read(mem.Data(), UINT(bytes));
    mem.AddBlock(mem.Data(), count, 0);
    // m_mem changes only here, once the contents have been read.
    m_mem = std::move(mem);
}

void CInstMemCreate::SaveData(CArchive& archive)
{
    const CMemBlock* block = m_mem.Block();
    if (!block || !block->m_pData || block->m_size <= 0) {
        // A lone zero stands for no block, which LoadData takes as nothing to read.
        archive << int32_t(0);
        return;
    }
    archive << int32_t(block->m_size);
    archive.Write(block->m_pData, UINT(block->m_size));
}

// Pin 1 makes a new buffer of the size on pin 0, and pin 2 goes on with an empty holder, which
// removes the current block. A failed allocation also leaves the holder without a block, so it
// ends the same way.
void CInstMemCreate::L2R_TriggerId(int stamp, short index)
{
    pf::OwnedMem next;
    if (index == 1) {
        const int size = PullInt(0, NextCallId());
        next = pf::OwnedMem(pf::NewMemBuffer(size));
        if (next.Data())
            next.AddBlock(next.Data(), size, 0);
    } else if (index != 2) {
        return;
    }
    pf::ReplaceMemBlock(m_mem, std::move(next), [this, stamp] { PassOn(stamp); });
}

CMemBlock* CInstMemCreate::R2L_GetMem(int /*stamp*/, short /*index*/)
{
    return m_mem.Block();
}

// ===========================================================================
// CInstMemToInteger
// ===========================================================================

int CInstMemToInteger::R2L_GetInt(int /*stamp*/, short index)
{
    if (index == 0)
        return m_address;
    return index == 1 ? m_size : 0;
}

void CInstMemToInteger::L2R_TriggerId(int stamp, short index)
{
    if (index != 0)
        return;
    const CMemBlock* block = PullMem(0, NextCallId());
    if (!block)
        return;
    // Mem buffers are low memory; an address that is not (no creator makes
    // one) reads as 0 rather than a cut-off number.
    const uintptr_t address = reinterpret_cast<uintptr_t>(block->m_pData);
    // 0x7FFFFFFF is the largest address kept; 0x80000000 would already turn negative as an int.
    m_address = address <= uintptr_t(INT32_MAX) ? int(address) : 0;
    m_size = block->m_size;
    // Address and size are both updated before either output is sent, so they belong to the same
    // block when a receiver reads the two.
    PassOn(stamp, 0);
    PassOn(stamp, 1);
}

// ===========================================================================
// CInstArrayToMem
// ===========================================================================

void CInstArrayToMem::OnAfterLoad()
{
    // The memory is not stored with the module, so it is built from the input array after loading.
    L2R_TriggerId(NextCallId(), 0);
}

CMemBlock* CInstArrayToMem::R2L_GetMem(int /*stamp*/, short /*index*/)
{
    return m_mem.Block();
}

// An empty array or a failed allocation returns early: the previous block stays and nothing is
// passed on.
void CInstArrayToMem::L2R_TriggerId(int stamp, short /*index*/)
{
    const std::vector<float> values = PullValues(stamp);
    if (values.empty())
        return;
    const int64_t bytes = int64_t(values.size()) * int64_t(sizeof(float));
    pf::OwnedMem next(pf::NewMemBuffer(bytes));
    if (!next.Data())
        return;
    // Filled before the replacement, so no receiver sees the new block with unset contents.
    std::memcpy(next.Data(), values.data(), size_t(bytes));
    next.AddBlock(next.Data(), int(bytes), 1);
    pf::ReplaceMemBlock(m_mem, std::move(next), [this, stamp] { PassOn(stamp); });
}

// One class serves a float and an integer variant; the type of the input connector decides which
// name, help text and pull apply.
CString CInstArrayToMem::GetTypeName()
{
    return pf::DataDisplayName(TakesFloats() ? 457 : 458);
}

CString CInstArrayToMem::GetHelpText()
{
    return pf::DataHelpText(TakesFloats() ? 457 : 458);
}

// A missing input counts as not float, so the integer variant is assumed.
bool CInstArrayToMem::TakesFloats() const
{
    const CInConnector* in = GetInput(0);
    return in && in->GetType() == pf::conn::FloatArray;
}

std::vector<float> CInstArrayToMem::PullValues(int stamp)
{
    if (TakesFloats()) {
        const CFloatArray* array = PullFloatArray(0, stamp);
        return array ? *array : std::vector<float>();
    }
    std::vector<float> values;
    if (const CIntArray* array = PullIntArray(0, stamp))
        for (int value : *array)
            values.push_back(float(value));
    return values;
}

// ===========================================================================
// CInstMemToFloatArrayMinMax
// ===========================================================================

void CInstMemToFloatArrayMinMax::OnInLinkChanged(short inIndex)
{
    L2R_TriggerId(NextCallId(), inIndex);
}

int CInstMemToFloatArrayMinMax::R2L_GetInt(int /*stamp*/, short index)
{
    return index == 4 ? m_samples : 0;
}

// Only the block and step pins act. The arrays are cleared first, so a missing block or a step of
// zero or less sends empty arrays and a count of 0 instead of old values.
void CInstMemToFloatArrayMinMax::L2R_TriggerId(int /*stamp*/, short index)
{
    if (index != 0 && index != 1)
        return;
    for (CFloatArray& array : m_arrays)
        array.clear();
    if (const CMemBlock* block = PullMem(0, NextCallId())) {
        const int step = PullInt(1, NextCallId());
        if (step > 0)
            Compute(*block, step);
    }
    // The four arrays always have equal length, so the first one gives the number of groups for
    // output 4.
    m_samples = int(m_arrays[0].size());
    for (int output = 0; output < 5; ++output)
        SendFresh(output);
}

CFloatArray* CInstMemToFloatArrayMinMax::R2L_GetFloatArray(int /*stamp*/, short index)
{
    return index >= 0 && index < 4 ? &m_arrays[index] : nullptr;
}

// Walks the samples once, keeping a running minimum and maximum per channel and writing them out
// at the end of each group.
void CInstMemToFloatArrayMinMax::Compute(const CMemBlock& block, int step)
{
    const bool mono = block.m_channels == 1;
    // Counts whole frames: 4 bytes for one channel, 8 for an interleaved pair. Any channel count
    // other than 1 is read as pairs, and bytes left over at the end are dropped.
    const int64_t count = block.m_pData && block.m_size > 0 ? block.m_size / (mono ? 4 : 8) : 0;
    if (count == 0)
        return;
    const int64_t group = std::min<int64_t>(step, count);
    // Rounded up so that a shorter last group gets its own entry: 10 frames with step 4 give (10 +
    // 3) / 4 = 3 groups, of 4, 4 and 2 frames.
    for (CFloatArray& array : m_arrays)
        array.assign(size_t((count + group - 1) / group), 0.0f);
    const float* data = block.m_pData;
    float leftMin = 0, leftMax = 0, rightMin = 0, rightMax = 0;
    for (int64_t i = 0; i < count; ++i) {
        const float left = mono ? data[i] : data[2 * i];
        // A mono block reports its one channel on the right outputs as well.
        const float right = mono ? left : data[2 * i + 1];
        if (i % group == 0) {
            // Each group starts from its own first sample; starting from 0 would give a group of
            // purely negative samples a maximum of 0.
            leftMin = leftMax = left;
            rightMin = rightMax = right;
        }
        leftMin = std::min(leftMin, left);
        leftMax = std::max(leftMax, left);
        rightMin = std::min(rightMin, right);
        rightMax = std::max(rightMax, right);
        // The second test closes the short last group. In the example of 10 frames, i = 9 writes
        // entry 9 / 4 = 2.
        if ((i + 1) % group == 0 || i + 1 == count) {
            const size_t at = size_t(i / group);
            m_arrays[0][at] = leftMin;
            m_arrays[1][at] = leftMax;
            m_arrays[2][at] = rightMin;
            m_arrays[3][at] = rightMax;
        }
    }
}

// ===========================================================================
// CInstMemArrayMakerBase
// ===========================================================================

CInstMemArrayMakerBase::~CInstMemArrayMakerBase()
{
    pf::LeaveMemBlock(m_source, this);
}

void CInstMemArrayMakerBase::OnAfterLoad()
{
    Rebuild(NextCallId());
}

CString CInstMemArrayMakerBase::R2L_GetString(int /*stamp*/, short /*index*/, int /*mode*/)
{
    return pf::data::MemArrayText(m_built.Blocks());
}

void CInstMemArrayMakerBase::L2R_TriggerId(int stamp, short /*index*/)
{
    Rebuild(stamp);
}

// The built blocks depend on the source, so they go when the source is given up. RelinkAll builds
// them again.
void CInstMemArrayMakerBase::UnlinkAll()
{
    CInstArrayBase::UnlinkAll();
    if (!m_source)
        return;
    LeaveSource();
    m_built.Release();
}

void CInstMemArrayMakerBase::RelinkAll()
{
    CInstArrayBase::RelinkAll();
    OnAfterLoad();
}

CMemBlockArray* CInstMemArrayMakerBase::R2L_GetMemArray(int /*stamp*/, short /*index*/)
{
    // Receivers get null rather than an empty array when nothing was built.
    return m_built.Blocks().empty() ? nullptr : &m_built.Blocks();
}

// Swaps the source and builds anew. Build runs even with a null source, and the trigger is passed
// on in either case, so receivers also learn that the blocks are gone.
void CInstMemArrayMakerBase::Rebuild(int stamp)
{
    // The old blocks are set aside and released last, because modules further along may still hold
    // pointers to them until PassOn has let them fetch the new ones.
    pf::OwnedMem previous = std::move(m_built);
    LeaveSource();
    m_source = PullMem(0, stamp);
    pf::TakeMemBlock(m_source, this);
    Build(stamp, m_source);
    PassOn(stamp);
    previous.Release();
}

void CInstMemArrayMakerBase::LeaveSource()
{
    pf::LeaveMemBlock(m_source, this);
    m_source = nullptr;
}

// ===========================================================================
// CInstMemToMemArray
// ===========================================================================

void CInstMemToMemArray::OnMemDeleted(CMemBlock* block)
{
    if (block != m_source)
        return;
    m_source = nullptr;
    m_built.Release();
}

void CInstMemToMemArray::Build(int stamp, const CMemBlock* source)
{
    if (!source)
        return;
    const int size = PullInt(1, stamp);
    if (size <= 0 || !source->m_pData || source->m_size <= 0)
        return;
    // Size counts 4-byte floats, and 64 bits keep the product from overflowing. Once there is at
    // least one part, partBytes is no larger than the source, so the later cast to int loses
    // nothing.
    const int64_t partBytes = int64_t(size) * 4;
    const int64_t parts = source->m_size / partBytes;
    if (parts > pf::data::kMaxArrayElements)
        return;
    // m_pData is a float pointer, so j * size steps in floats. A source of 40 bytes with size 4
    // gives 40 / 16 = 2 parts, at bytes 0 and 16; the last 8 bytes belong to no part.
    for (int64_t j = 0; j < parts; ++j)
        m_built.AddBlock(source->m_pData + j * size, int(partBytes), 0);
}

// ===========================================================================
// CInstMemArrayGetAt
// ===========================================================================

void CInstMemArrayGetAt::L2R_TriggerId(int stamp, short /*index*/)
{
    PassOn(stamp);
}

// Looked up afresh at each pull, so no block has to be remembered or registered. Null is the
// fallback for an index without an element.
CMemBlock* CInstMemArrayGetAt::R2L_GetMem(int stamp, short /*index*/)
{
    const CMemBlockArray* blocks = PullMemArray(0, stamp);
    if (!blocks)
        return nullptr;
    return pf::ElementOr(*blocks, PullInt(1, stamp), static_cast<CMemBlock*>(nullptr));
}

// ===========================================================================
// CInstMemGetAt
// ===========================================================================

CInstMemGetAt::~CInstMemGetAt()
{
    pf::LeaveMemBlock(m_block, this);
}

void CInstMemGetAt::L2R_TriggerId(int /*stamp*/, short index)
{
    if (index != 2)
        return;
    const CMemBlockArray* blocks = PullMemArray(0, NextCallId());
    const int at = PullInt(1, NextCallId());
    CMemBlock* block = blocks ? pf::ElementOr(*blocks, at, static_cast<CMemBlock*>(nullptr)) : nullptr;
    // The registration moves only when the block changes, which keeps one TakeMemBlock matched by
    // one LeaveMemBlock. The outputs are sent even if the block is the same.
    if (block != m_block) {
        pf::LeaveMemBlock(m_block, this);
        m_block = block;
        pf::TakeMemBlock(m_block, this);
    }
    SendFresh(0);
    SendFresh(1);
}

CMemBlock* CInstMemGetAt::R2L_GetMem(int /*stamp*/, short /*index*/)
{
    return m_block;
}

// Later pulls then answer null instead of a pointer to deleted memory, until the next trigger on
// pin 2 picks a block.
void CInstMemGetAt::OnMemDeleted(CMemBlock* block)
{
    if (block == m_block)
        m_block = nullptr;
}

// ===========================================================================
// CInstWriteB, CInstReadB
// ===========================================================================

void CInstWriteB::L2R_TriggerId(int /*stamp*/, short index)
{
    if (index != 3)
        return;
    CMemBlock* block = PullMem(0, NextCallId());
    const int offset = PullInt(1, NextCallId());
    const int byte = PullInt(2, NextCallId());
    // The offset counts bytes, hence the cast from the float pointer. Only the low 8 bits are
    // written: 300 is stored as 44 and -1 as 255. An offset outside the block writes nothing.
    if (HoldsByte(block, offset))
        reinterpret_cast<BYTE*>(block->m_pData)[offset] = BYTE(byte & 0xFF);
}

// Reads the memory at the time of the pull, giving 0 to 255, so the answer follows later writes.
// The trigger only passes the stamp on.
int CInstReadB::R2L_GetInt(int /*stamp*/, short index)
{
    constexpr int kNoByte = 99;
    if (index != 0)
        return kNoByte;
    const int offset = PullInt(1, NextCallId());
    const CMemBlock* block = PullMem(0, NextCallId());
    if (!HoldsByte(block, offset))
        return kNoByte;
    return reinterpret_cast<const BYTE*>(block->m_pData)[offset];
}

void CInstReadB::L2R_TriggerId(int stamp, short /*index*/)
{
    PassOn(stamp);
}
