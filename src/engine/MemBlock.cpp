#include "engine/MemBlock.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <mutex>
#include <utility>

#include "platform/win32/Locks.h"

namespace {

constexpr size_t kReaderTypeCount = sizeof pf::kMemReaderTypeIds / sizeof pf::kMemReaderTypeIds[0];

// Read by any thread that destroys a block; written at start-up. One slot
// per entry of kMemReaderTypeIds.
std::array<std::atomic<MemDropRoutine>, kReaderTypeCount> g_dropRoutines{};
std::atomic<MemReaderTypeQuery> g_readerTypeQuery{nullptr};

// The slot of the type id, or kReaderTypeCount when it has none.
size_t SlotOf(int typeId)
{
    for (size_t i = 0; i < kReaderTypeCount; ++i)
        if (pf::kMemReaderTypeIds[i] == typeId)
            return i;
    return kReaderTypeCount;
}

} // namespace

CMemBlock::CMemBlock(float* data, int size, int channels) : m_pData(data), m_size(size), m_channels(channels) {}

CMemBlock::~CMemBlock()
{
    // Walk a copy, so that a drop routine that leaves the block anyway
    // cannot disturb the walk.
    const std::vector<CInstBase*> readers = std::move(m_readers);
    m_readers.clear();
    const MemReaderTypeQuery typeOf = g_readerTypeQuery.load();
    if (!typeOf)
        return;
    for (CInstBase* reader : readers) {
        if (!reader)
            continue;
        const size_t slot = SlotOf(typeOf(reader));
        if (slot == kReaderTypeCount)
            continue;
        if (MemDropRoutine drop = g_dropRoutines[slot].load())
            drop(reader, this);
    }
}

namespace pf {

void RegisterMemDropRoutine(int typeId, MemDropRoutine routine)
{
    const size_t slot = SlotOf(typeId);
    assert(slot != kReaderTypeCount && "this type does not read Mem blocks");
    if (slot != kReaderTypeCount)
        g_dropRoutines[slot].store(routine);
}

void SetMemReaderTypeQuery(MemReaderTypeQuery query)
{
    g_readerTypeQuery.store(query);
}

} // namespace pf

namespace pf {

void TakeMemBlock(CMemBlock* block, CInstBase* reader)
{
    if (block)
        block->m_readers.push_back(reader);
}

void LeaveMemBlock(CMemBlock* block, CInstBase* reader)
{
    if (block)
        block->m_readers.erase(std::remove(block->m_readers.begin(), block->m_readers.end(), reader),
                               block->m_readers.end());
}

LowBuffer NewMemBuffer(int64_t bytes)
{
    if (bytes < 1 || bytes > kMaxMemBlockBytes)
        return LowBuffer();
    return LowBuffer(size_t(bytes));
}

OwnedMem::OwnedMem(LowBuffer buffer) : m_buffer(std::move(buffer)) {}

OwnedMem::~OwnedMem()
{
    Release();
}

OwnedMem::OwnedMem(OwnedMem&& other) noexcept
    : m_blocks(std::move(other.m_blocks)), m_buffer(std::move(other.m_buffer))
{
    other.m_blocks.clear();
}

OwnedMem& OwnedMem::operator=(OwnedMem&& other) noexcept
{
    if (this != &other) {
        Release();
        m_blocks = std::move(other.m_blocks);
        other.m_blocks.clear();
        m_buffer = std::move(other.m_buffer);
    }
    return *this;
}

CMemBlock* OwnedMem::AddBlock(float* data, int size, int channels)
{
    m_blocks.push_back(new CMemBlock(data, size, channels));
    return m_blocks.back();
}

void OwnedMem::Release()
{
    // A dying block's readers may look at the others (a splitter's drop
    // routine deletes what it made), so each leaves the list before it dies.
    while (!m_blocks.empty()) {
        CMemBlock* block = m_blocks.back();
        m_blocks.pop_back();
        delete block;
    }
    if (m_buffer) {
        std::lock_guard<RankedRecursiveMutex> engine(EngineMutex());
        m_buffer.Reset();
    }
}

void ReplaceMemBlock(OwnedMem& current, OwnedMem next, const std::function<void()>& announce)
{
    OwnedMem old(std::move(current));
    current = std::move(next);
    if (announce)
        announce();
    old.Release();
}

} // namespace pf
