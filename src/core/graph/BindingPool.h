// Slot bindings of value outputs and the process-wide pool they come from.
//
// A slot binding names one 32-bit float of a sound process's data block into
// which an output writes its value (see COutConnector). Binding every lane of
// every sound process must not allocate per binding, so the records come
// from one pool: it allocates 1,600 records at once when it is first used,
// keeps a free list, and when the list runs empty allocates a new block of
// the size the taker asks for. Taking and giving back never allocate
// otherwise; blocks are never freed, and the pool lives until the process
// ends. A small lock of its own makes taking and giving safe from any
// thread (bindings are made by compiles and by voice allocation).
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/mfc/Object.h"

class CSoundProcessBase;

class CSlotBinding : public CObject {
public:
    float* m_pAddress = nullptr;
    CSoundProcessBase* m_pProcess = nullptr;
    int m_lane = 0;
};

class CBindingPool {
public:
    static constexpr int kFirstBlockSize = 1600;

    // The program's pool, made on first use and never destroyed. [any]
    static CBindingPool& Instance();

    // A record filled with the address, process and lane; when the free list
    // is empty, first allocates a block of growCount records (at least one).
    // [any]
    CSlotBinding* Take(float* address, CSoundProcessBase* process, int lane, int growCount);
    // Puts a record back on the free list. [any]
    void Give(CSlotBinding* binding);

    // For tests and diagnostics. [any]
    size_t FreeCount() const;
    size_t BlockCount() const;

    CBindingPool(const CBindingPool&) = delete;
    CBindingPool& operator=(const CBindingPool&) = delete;

private:
    CBindingPool();
    void AddBlockNoLock(int count);

    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<CSlotBinding[]>> m_blocks;
    std::vector<CSlotBinding*> m_free;
};
