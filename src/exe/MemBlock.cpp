#include "exe/MemBlock.h"

#include <array>
#include <atomic>
#include <cassert>

namespace {

// Read by any thread that destroys a block; written at start-up.
std::array<std::atomic<MemDropRoutine>, pf::kMaxMemReaderTypeId + 1> g_dropRoutines{};
std::atomic<MemReaderTypeQuery> g_readerTypeQuery{nullptr};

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
        const int typeId = typeOf(reader);
        if (typeId <= 0 || typeId > pf::kMaxMemReaderTypeId)
            continue;
        if (MemDropRoutine drop = g_dropRoutines[size_t(typeId)].load())
            drop(reader, this);
    }
}

namespace pf {

void RegisterMemDropRoutine(int typeId, MemDropRoutine routine)
{
    assert(typeId > 0 && typeId <= kMaxMemReaderTypeId);
    if (typeId > 0 && typeId <= kMaxMemReaderTypeId)
        g_dropRoutines[size_t(typeId)].store(routine);
}

void SetMemReaderTypeQuery(MemReaderTypeQuery query)
{
    g_readerTypeQuery.store(query);
}

} // namespace pf
