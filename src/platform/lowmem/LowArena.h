#pragma once
// The low-memory arena: every block that generated code addresses, or whose
// address is written into generated code as a number, comes from here.
//
// Generated code keeps 32-bit byte patterns while it runs in long mode, so an
// address it uses must survive being held in a 32-bit register or field. Two
// limits follow:
//  - below 4 GiB an address survives "mov eax,imm32" and any 32-bit register
//    write, which zero-extend into the full register;
//  - below 2 GiB it also survives being a 32-bit displacement ("[eax+table]",
//    "[ebp+d32]" with an absolute part), which the processor sign-extends:
//    0x80001000 as a displacement means 0xFFFFFFFF80001000.
// Data blocks therefore always lie below 2 GiB. Executable blocks are reached
// only through registers ("call eax", "call esi", rel32 jumps inside a
// buffer), so when nothing is left below 2 GiB they may come from 2..4 GiB.
//
// Blocks are 16-byte aligned and zero-filled. Small blocks (up to 16 KiB) are
// carved from 64 KiB slabs of one size class, slabs from 1 MiB chunks; a
// larger block is a mapping of its own, unmapped when freed.
//
// Executable memory is never writable and executable at once: every
// executable chunk and large block is a memory file (memfd) mapped twice, a
// read-execute view in low memory, where code runs and to which every address
// written into code points, and a read-write view elsewhere, through which
// the bytes are written (WritableView). Both views show the same bytes at
// once. Large executable blocks are mapped in whole 64 KiB slabs, so that a
// slab belongs to one view pair. The views are shared mappings: a child made
// by fork() shares them with its parent (the program only starts programs
// with posix_spawn, whose child runs nothing of this process).
//
// Memory is mapped with MAP_32BIT first (the kernel gives out the 1 GiB below
// 2 GiB), then at free places found in /proc/self/maps, claimed with
// MAP_FIXED_NOREPLACE. Running out is an ordinary error: the allocation gives
// nullptr and the failure is reported through the message service.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pf {

struct LowArenaLimits {
    // False skips MAP_32BIT, so that only the hinted placement is used (tests
    // of the fallback).
    bool useMap32Bit = true;
    // Most bytes the arena maps at once; 0 for no limit beyond the address
    // space (tests of exhaustion).
    size_t mappedLimit = 0;
};

class LowArena {
public:
    struct Stats {
        size_t liveBlocks = 0;  // allocated and not yet freed
        size_t liveBytes = 0;   // their sizes as rounded by the arena
        size_t mappedBytes = 0; // chunks and large mappings held from the system
    };

    explicit LowArena(const LowArenaLimits& limits = LowArenaLimits());
    // Unmaps everything: blocks still in use become invalid.
    ~LowArena();
    LowArena(const LowArena&) = delete;
    LowArena& operator=(const LowArena&) = delete;

    // The program-wide arena behind LowAlloc and LowFree; never destroyed, so
    // that blocks freed during program exit stay valid to free. [any]
    static LowArena& Instance();

    // A zero-filled, 16-byte aligned block of at least `size` bytes below
    // 2 GiB (executable blocks: below 4 GiB, see above); nullptr, reported,
    // when the low address space or the limit is exhausted. [any]
    void* Allocate(size_t size, bool exec);
    // Returns a block to the arena; nullptr is ignored. Freeing a pointer the
    // arena did not hand out aborts the program (a programmer error). [any]
    void Free(void* p);
    // Maps the smallest region of code the arena maps (one slab of its own)
    // and gives it back: whatever keeps code pages from being made at all
    // (a file-size limit below their memory file) is met now, at the
    // caller's moment, not at the first code. [any]
    void TryCodeRegion();

    // The address at which the bytes at `p` are written: inside an
    // executable block of any arena, the same byte in its read-write view;
    // anywhere else `p` itself. Lock-free. [any]
    static void* WritableView(const void* p);

    // Frees `p` only at the next CollectDeferred with the same owner: for
    // blocks whose address compiled code may still embed. `codeOwner` names
    // the engine whose code embeds it, so that one engine's compile does not
    // free what another engine's running code still uses. [any]
    void DeferFree(void* p, const void* codeOwner);
    // Frees everything deferred with `codeOwner`. The caller guarantees that
    // no code compiled before this call runs again (the compile of that
    // owner, engine lock held). [gui]
    void CollectDeferred(const void* codeOwner);

    Stats GetStats() const; // [any]

    // Replaces the mapped-bytes limit (0: none) and answers the old one; what
    // is mapped already stays. Tests of exhaustion cap the program-wide
    // arena this way (ScopedLowArenaCap). [any]
    size_t SetMappedLimit(size_t limit);

private:
    struct Slab;
    struct SlabTableDeleter {
        void operator()(Slab* table) const;
    };
    static Slab* MapSlabTable();
    struct LargeBlock {
        size_t size;
        bool exec;
    };
    struct Deferred {
        void* block;
        const void* owner;
    };

    void* AllocateSmallNoLock(size_t sizeClass, bool exec);
    void* AllocateLargeNoLock(size_t size, bool exec);
    void FreeSmallNoLock(uint32_t slabIndex, uintptr_t address);
    void FreeLargeNoLock(uintptr_t address);
    uint32_t TakeSlabNoLock(bool exec);
    bool AddChunkNoLock(bool exec);
    void LinkPartialNoLock(uint32_t slabIndex);
    void UnlinkPartialNoLock(uint32_t slabIndex);
    void* MapRegionNoLock(size_t size, bool exec, bool slabAligned);
    // Puts the memory file's two views over a reserved low region; false
    // (the region still reserved) when the system refuses.
    static bool MapExecutableViews(void* region, size_t size);
    void UnmapRegionNoLock(void* p, size_t size);

    LowArenaLimits m_limits;
    mutable std::mutex m_lock;
    std::unique_ptr<Slab[], SlabTableDeleter> m_slabs; // one per 64 KiB of the low 4 GiB
    std::vector<uint32_t> m_partial[2];            // [exec][size class] -> first slab with room, 0 none
    std::vector<uint32_t> m_pooledSlabs[2];        // [exec] -> slabs of mapped chunks not carved
    std::vector<std::pair<uintptr_t, size_t>> m_chunks;
    std::unordered_map<uintptr_t, LargeBlock> m_large;
    std::vector<Deferred> m_deferred;
    Stats m_stats;
};

// Caps the program-wide arena at what it maps now plus `headroom` bytes
// (at least one byte, as 0 would lift the limit) for its lifetime, then
// restores the limit it found. [gui]
class ScopedLowArenaCap {
public:
    explicit ScopedLowArenaCap(size_t headroom)
        : m_old(LowArena::Instance().SetMappedLimit(
            std::max<size_t>(1, LowArena::Instance().GetStats().mappedBytes + headroom)))
    { }
    ~ScopedLowArenaCap() { LowArena::Instance().SetMappedLimit(m_old); }
    ScopedLowArenaCap(const ScopedLowArenaCap&) = delete;
    ScopedLowArenaCap& operator=(const ScopedLowArenaCap&) = delete;

private:
    size_t m_old;
};

} // namespace pf
