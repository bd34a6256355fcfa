/*
 * Hands out slot-binding records from a free list and takes them back for reuse, growing by whole
 * blocks when the list is empty; one mutex guards both the blocks and the list.
 */
#include "core/graph/BindingPool.h"

#include <algorithm>

CBindingPool& CBindingPool::Instance()
{
    // Never destroyed: outputs that die during static destruction still give
    // their records back.
    static CBindingPool* pool = new CBindingPool();
    return *pool;
}

CBindingPool::CBindingPool()
{
    AddBlockNoLock(kFirstBlockSize);
}

// The caller must hold the mutex; the constructor needs no lock, because nobody else can reach the
// pool yet.
void CBindingPool::AddBlockNoLock(int count)
{
    // Even a count of zero or less adds one record, so Take finds something at the back of the
    // list.
    count = std::max(count, 1);
    m_blocks.push_back(std::make_unique<CSlotBinding[]>(size_t(count)));
    CSlotBinding* block = m_blocks.back().get();
    m_free.reserve(m_free.size() + size_t(count));
    for (int i = 0; i < count; ++i)
        m_free.push_back(&block[i]);
}

CSlotBinding* CBindingPool::Take(float* address, CSoundProcessBase* process, int lane,
                                 int growCount)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_free.empty())
        AddBlockNoLock(growCount);
    CSlotBinding* binding = m_free.back();
    m_free.pop_back();
    binding->m_pAddress = address;
    binding->m_pProcess = process;
    binding->m_lane = lane;
    return binding;
}

void CBindingPool::Give(CSlotBinding* binding)
{
    if (!binding)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Its old fields stay until Take overwrites them.
    m_free.push_back(binding);
}

size_t CBindingPool::FreeCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_free.size();
}

size_t CBindingPool::BlockCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blocks.size();
}
