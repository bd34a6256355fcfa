#include "exe/MemBlock.h"

#include <array>
#include <atomic>
#include <cassert>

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
