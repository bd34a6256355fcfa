#include "platform/lowmem/LowArena.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/lowmem/LowMem.h"
#include "platform/mfc/File.h"
#include "platform/mfc/MessageBox.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define PF_LOWMEM_ASAN 1
#endif

namespace pf {
namespace {

constexpr unsigned kSlabShift = 16;
constexpr size_t kSlabSize = size_t(1) << kSlabShift;
constexpr size_t kChunkSize = size_t(1) << 20;
constexpr size_t kPageSize = 4096;
constexpr uintptr_t k2GiB = uintptr_t(1) << 31;
constexpr uintptr_t k4GiB = uintptr_t(1) << 32;
constexpr size_t kSlabCount = size_t(k4GiB >> kSlabShift);
// Hinted placement stays above the first MiB: the kernel refuses the lowest
// pages, and a non-PIE program keeps its image and heap there.
constexpr uintptr_t kHintFloor = uintptr_t(1) << 20;
// Requests beyond this are refused outright: they could never fit.
constexpr size_t kLargestRequest = size_t(1) << 30;

// Sizes of the small classes: fine steps where most objects are (holders,
// trampolines, lane slots), coarser above, every one a multiple of 16.
constexpr uint32_t kClassSizes[] = {
    16,   32,   48,   64,   80,   96,   112,  128,  144,   160,   176,   192,   208,  224,
    240,  256,  320,  384,  448,  512,  640,  768,  896,   1024,  1280,  1536,  1792, 2048,
    2560, 3072, 3584, 4096, 5120, 6144, 7168, 8192, 10240, 12288, 14336, 16384,
};
constexpr size_t kClassCount = sizeof(kClassSizes) / sizeof(kClassSizes[0]);
constexpr size_t kLargestSmall = kClassSizes[kClassCount - 1];

size_t SizeClassOf(size_t size)
{
    if (size <= 256)
        return size == 0 ? 0 : (size - 1) / 16;
    size_t c = 16;
    while (kClassSizes[c] < size)
        ++c;
    return c;
}

size_t RoundUp(size_t v, size_t step)
{
    return (v + step - 1) / step * step;
}

void Poison(void* p, size_t n)
{
#ifdef PF_LOWMEM_ASAN
    ASAN_POISON_MEMORY_REGION(p, n);
#else
    (void)p;
    (void)n;
#endif
}

void Unpoison(void* p, size_t n)
{
#ifdef PF_LOWMEM_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
    (void)p;
    (void)n;
#endif
}

// Host objects may be referenced only from low blocks (an object made with
// LowNew holding a std::string); the leak checker must scan the arena.
void RegisterRoot(void* p, size_t n)
{
#ifdef PF_LOWMEM_ASAN
    __lsan_register_root_region(p, n);
#else
    (void)p;
    (void)n;
#endif
}

void UnregisterRoot(void* p, size_t n)
{
#ifdef PF_LOWMEM_ASAN
    __lsan_unregister_root_region(p, n);
#else
    (void)p;
    (void)n;
#endif
}

// Per 64 KiB slab of the low 4 GiB, the distance from an executable view to
// its writable view; 0 where the slab is no executable view. One table for
// the process: the regions of different arenas never overlap. An entry is
// set before any block of its slab is handed out and cleared only after the
// last one is freed, so readers need no lock.
std::atomic<intptr_t>* WritableDistances()
{
    static auto* table = new std::atomic<intptr_t>[kSlabCount]();
    return table;
}

void SetWritableDistance(uintptr_t start, size_t size, intptr_t distance)
{
    for (uintptr_t slab = start >> kSlabShift; slab < (start + size) >> kSlabShift; ++slab)
        WritableDistances()[slab].store(distance, std::memory_order_relaxed);
}

[[noreturn]] void InvalidFree(const void* p)
{
    std::fprintf(stderr, "LowArena::Free> %p was not handed out by this arena\n", p);
    std::abort();
}

// Start and end of every mapping below `limit`, in address order.
std::vector<std::pair<uintptr_t, uintptr_t>> MappedRangesBelow(uintptr_t limit)
{
    std::vector<std::pair<uintptr_t, uintptr_t>> ranges;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long long start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx", &start, &end) != 2)
            continue;
        if (start >= limit)
            break;
        ranges.emplace_back(uintptr_t(start), uintptr_t(end));
    }
    return ranges;
}

// The highest 64 KiB aligned place in [low, high) where `size` bytes are free,
// or 0. Highest first, so that a heap growing up from a non-PIE image keeps
// its room as long as possible.
uintptr_t FindFreePlace(const std::vector<std::pair<uintptr_t, uintptr_t>>& ranges, size_t size,
                        uintptr_t low, uintptr_t high)
{
    uintptr_t gapEnd = high;
    for (size_t i = ranges.size() + 1; i-- > 0;) {
        const uintptr_t gapStart = i == 0 ? low : std::max(low, ranges[i - 1].second);
        const uintptr_t end = std::min(gapEnd, high);
        if (end > gapStart && end - gapStart >= size) {
            const uintptr_t place = (end - size) & ~uintptr_t(kSlabSize - 1);
            if (place >= gapStart)
                return place;
        }
        if (i > 0)
            gapEnd = std::min(gapEnd, ranges[i - 1].first);
        if (gapEnd <= low)
            break;
    }
    return 0;
}

// Claims `size` bytes at a free place in [low, high), or gives nullptr.
void* MapHinted(size_t size, int prot, uintptr_t low, uintptr_t high)
{
    // Another thread may take the place between reading the map and claiming
    // it; a few rereads settle that.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const uintptr_t place = FindFreePlace(MappedRangesBelow(high), size, low, high);
        if (place == 0)
            return nullptr;
        void* p = ::mmap(reinterpret_cast<void*>(place), size, prot,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (p == reinterpret_cast<void*>(place))
            return p;
        if (p != MAP_FAILED) {
            // A kernel without MAP_FIXED_NOREPLACE takes the place as a hint
            // only and may have put the mapping anywhere.
            ::munmap(p, size);
            return nullptr;
        }
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

} // namespace

// All zero bytes is a slab that is not the arena's: the table is a mapping
// of zero pages, which the system fills in only where slabs are used.
struct LowArena::Slab {
    uint32_t freeHead; // address of the first free block, 0 none
    uint32_t bump;     // bytes from the slab start handed out at least once
    uint32_t prev;     // neighbours in the partial list of its class (slab
    uint32_t next;     // indices; index 0 is never mapped, so 0 means none)
    uint16_t used;     // blocks handed out and not freed
    uint8_t sizeClass; // class + 1 while carved, 0 while pooled
    uint8_t state;     // 0 not the arena's, 1 data chunk, 2 executable chunk
};

void LowArena::SlabTableDeleter::operator()(Slab* table) const
{
    munmap(table, kSlabCount * sizeof(Slab));
}

// The table of every 64 KiB of the low 4 GiB (1.3 MB), untouched until used.
LowArena::Slab* LowArena::MapSlabTable()
{
    void* table = mmap(nullptr, kSlabCount * sizeof(LowArena::Slab), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (table == MAP_FAILED) {
        std::fprintf(stderr, "LowArena: cannot map the slab table: %s\n", std::strerror(errno));
        std::abort();
    }
    return static_cast<Slab*>(table);
}

LowArena::LowArena(const LowArenaLimits& limits)
    : m_limits(limits), m_slabs(MapSlabTable())
{
    m_partial[0].assign(kClassCount, 0);
    m_partial[1].assign(kClassCount, 0);
}

LowArena::~LowArena()
{
    for (auto& [address, block] : m_large)
        UnmapRegionNoLock(reinterpret_cast<void*>(address), block.size);
    for (auto& [address, size] : m_chunks)
        UnmapRegionNoLock(reinterpret_cast<void*>(address), size);
}

LowArena& LowArena::Instance()
{
    static LowArena* arena = new LowArena();
    return *arena;
}

void* LowArena::Allocate(size_t size, bool exec)
{
    void* p = nullptr;
    if (size <= kLargestRequest) {
        std::lock_guard<std::mutex> hold(m_lock);
        p = size <= kLargestSmall ? AllocateSmallNoLock(SizeClassOf(size), exec)
                                  : AllocateLargeNoLock(size, exec);
    }
    if (!p)
        ReportMessage("Out of memory for the schematic's code and sound data: no room is left for a "
                      "block of %llu bytes",
                      static_cast<unsigned long long>(size));
    return p;
}

void LowArena::TryCodeRegion()
{
    // Past the small classes an executable block takes a region of its own,
    // rounded up to one slab; small ones share chunks of many slabs.
    Free(Allocate(kLargestSmall + 1, true));
}

void* LowArena::AllocateSmallNoLock(size_t sizeClass, bool exec)
{
    uint32_t index = m_partial[exec][sizeClass];
    if (index == 0) {
        index = TakeSlabNoLock(exec);
        if (index == 0)
            return nullptr;
        Slab& fresh = m_slabs[index];
        fresh.sizeClass = uint8_t(sizeClass + 1);
        fresh.freeHead = 0;
        fresh.bump = 0;
        fresh.used = 0;
        LinkPartialNoLock(index);
    }
    Slab& slab = m_slabs[index];
    const uint32_t size = kClassSizes[sizeClass];
    uint8_t* block;
    if (slab.freeHead != 0) {
        block = static_cast<uint8_t*>(FromLow32(slab.freeHead));
        Unpoison(block, size);
        std::memcpy(&slab.freeHead, block, sizeof(uint32_t));
    } else {
        block = static_cast<uint8_t*>(FromLow32(index << kSlabShift)) + slab.bump;
        Unpoison(block, size);
        slab.bump += size;
    }
    ++slab.used;
    if (slab.freeHead == 0 && slab.bump + size > kSlabSize)
        UnlinkPartialNoLock(index);
    std::memset(WritableView(block), 0, size);
    ++m_stats.liveBlocks;
    m_stats.liveBytes += size;
    return block;
}

void* LowArena::AllocateLargeNoLock(size_t size, bool exec)
{
    const size_t mapped = RoundUp(size, exec ? kSlabSize : kPageSize);
    void* p = MapRegionNoLock(mapped, exec, exec);
    if (!p)
        return nullptr;
    m_large.emplace(reinterpret_cast<uintptr_t>(p), LargeBlock{mapped, exec});
    ++m_stats.liveBlocks;
    m_stats.liveBytes += mapped;
    return p;
}

void LowArena::Free(void* p)
{
    if (!p)
        return;
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    if (address >= k4GiB)
        InvalidFree(p);
    std::lock_guard<std::mutex> hold(m_lock);
    const uint32_t index = uint32_t(address >> kSlabShift);
    if (m_slabs[index].sizeClass != 0)
        FreeSmallNoLock(index, address);
    else
        FreeLargeNoLock(address);
}

void LowArena::FreeSmallNoLock(uint32_t index, uintptr_t address)
{
    Slab& slab = m_slabs[index];
    const uint32_t size = kClassSizes[slab.sizeClass - 1];
    const uintptr_t offset = address & (kSlabSize - 1);
    if (offset % size != 0 || offset >= slab.bump)
        InvalidFree(reinterpret_cast<void*>(address));
    const bool wasFull = slab.freeHead == 0 && slab.bump + size > kSlabSize;
    void* block = reinterpret_cast<void*>(address);
    std::memcpy(WritableView(block), &slab.freeHead, sizeof(uint32_t));
    Poison(block, size);
    slab.freeHead = uint32_t(address);
    --slab.used;
    --m_stats.liveBlocks;
    m_stats.liveBytes -= size;
    if (wasFull)
        LinkPartialNoLock(index);
    if (slab.used == 0) {
        // An empty slab goes back to the pool, where any class can take it.
        UnlinkPartialNoLock(index);
        slab.sizeClass = 0;
        m_pooledSlabs[slab.state == 2].push_back(index);
    }
}

void LowArena::FreeLargeNoLock(uintptr_t address)
{
    auto it = m_large.find(address);
    if (it == m_large.end())
        InvalidFree(reinterpret_cast<void*>(address));
    UnmapRegionNoLock(reinterpret_cast<void*>(address), it->second.size);
    --m_stats.liveBlocks;
    m_stats.liveBytes -= it->second.size;
    m_large.erase(it);
}

uint32_t LowArena::TakeSlabNoLock(bool exec)
{
    std::vector<uint32_t>& pool = m_pooledSlabs[exec];
    if (pool.empty() && !AddChunkNoLock(exec))
        return 0;
    const uint32_t index = pool.back();
    pool.pop_back();
    return index;
}

bool LowArena::AddChunkNoLock(bool exec)
{
    void* p = MapRegionNoLock(kChunkSize, exec, true);
    if (!p)
        return false;
    const uintptr_t start = reinterpret_cast<uintptr_t>(p);
    m_chunks.emplace_back(start, kChunkSize);
    // Pooled highest first, so that slabs are carved in address order.
    const uint32_t first = uint32_t(start >> kSlabShift);
    const uint32_t count = uint32_t(kChunkSize / kSlabSize);
    for (uint32_t i = count; i-- > 0;) {
        m_slabs[first + i].state = exec ? 2 : 1;
        m_pooledSlabs[exec].push_back(first + i);
    }
    return true;
}

void LowArena::LinkPartialNoLock(uint32_t index)
{
    Slab& slab = m_slabs[index];
    uint32_t& head = m_partial[slab.state == 2][slab.sizeClass - 1];
    slab.prev = 0;
    slab.next = head;
    if (head != 0)
        m_slabs[head].prev = index;
    head = index;
}

void LowArena::UnlinkPartialNoLock(uint32_t index)
{
    Slab& slab = m_slabs[index];
    uint32_t& head = m_partial[slab.state == 2][slab.sizeClass - 1];
    if (slab.prev != 0)
        m_slabs[slab.prev].next = slab.next;
    else if (head == index)
        head = slab.next;
    else
        return; // not in the list
    if (slab.next != 0)
        m_slabs[slab.next].prev = slab.prev;
    slab.prev = slab.next = 0;
}

void* LowArena::MapRegionNoLock(size_t size, bool exec, bool slabAligned)
{
    if (m_limits.mappedLimit != 0 && m_stats.mappedBytes + size > m_limits.mappedLimit)
        return nullptr;
    // An executable region is reserved without access, then covered by the
    // executable view of its memory file.
    const int prot = exec ? PROT_NONE : PROT_READ | PROT_WRITE;
    void* result = nullptr;
    if (m_limits.useMap32Bit) {
        // MAP_32BIT gives page alignment only; slabs need 64 KiB, so map the
        // slack and give back what lies outside the aligned part.
        const size_t span = slabAligned ? size + kSlabSize - kPageSize : size;
        void* p = ::mmap(nullptr, span, prot, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
        if (p != MAP_FAILED) {
            const uintptr_t start = reinterpret_cast<uintptr_t>(p);
            const uintptr_t aligned = slabAligned ? RoundUp(start, kSlabSize) : start;
            if (aligned + size <= k2GiB) {
                if (aligned > start)
                    ::munmap(p, aligned - start);
                if (start + span > aligned + size)
                    ::munmap(reinterpret_cast<void*>(aligned + size), start + span - aligned - size);
                result = reinterpret_cast<void*>(aligned);
            } else {
                ::munmap(p, span);
            }
        }
    }
    if (!result)
        result = MapHinted(size, prot, kHintFloor, k2GiB);
    if (!result && exec)
        result = MapHinted(size, prot, k2GiB, k4GiB);
    if (!result)
        return nullptr;
    if (exec && !MapExecutableViews(result, size)) {
        ::munmap(result, size);
        return nullptr;
    }
    m_stats.mappedBytes += size;
    RegisterRoot(result, size);
    return result;
}

bool LowArena::MapExecutableViews(void* region, size_t size)
{
    const int file = ::memfd_create("patchforge-code", MFD_CLOEXEC);
    if (file < 0)
        return false;
    if (::ftruncate(file, off_t(size)) != 0) {
        const int error = errno;
        ::close(file);
        if (error == EFBIG)
            ReportMemoryFileLimit("code pages", size);
        return false;
    }
    const bool mapped = ::mmap(region, size, PROT_READ | PROT_EXEC, MAP_SHARED | MAP_FIXED, file, 0) == region;
    void* writable = mapped ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0) : MAP_FAILED;
    // The mappings keep the memory file.
    ::close(file);
    if (writable == MAP_FAILED)
        return false;
    SetWritableDistance(reinterpret_cast<uintptr_t>(region), size,
                        reinterpret_cast<intptr_t>(writable) - reinterpret_cast<intptr_t>(region));
    return true;
}

void* LowArena::WritableView(const void* p)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    if (address >= k4GiB)
        return const_cast<void*>(p);
    const intptr_t distance = WritableDistances()[address >> kSlabShift].load(std::memory_order_relaxed);
    return reinterpret_cast<void*>(address + uintptr_t(distance));
}

void LowArena::UnmapRegionNoLock(void* p, size_t size)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(p);
    if (const intptr_t distance = WritableDistances()[start >> kSlabShift].load(std::memory_order_relaxed)) {
        ::munmap(reinterpret_cast<void*>(start + uintptr_t(distance)), size);
        SetWritableDistance(start, size, 0);
    }
    UnregisterRoot(p, size);
    // The sanitizer's shadow outlives the mapping; a later mapping at the same
    // place must not inherit the poison of freed blocks.
    Unpoison(p, size);
    ::munmap(p, size);
    m_stats.mappedBytes -= size;
}

void LowArena::DeferFree(void* p, const void* codeOwner)
{
    if (!p)
        return;
    std::lock_guard<std::mutex> hold(m_lock);
    m_deferred.push_back(Deferred{p, codeOwner});
}

void LowArena::CollectDeferred(const void* codeOwner)
{
    std::vector<void*> due;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto keep = std::stable_partition(m_deferred.begin(), m_deferred.end(),
                                          [codeOwner](const Deferred& d) { return d.owner != codeOwner; });
        for (auto it = keep; it != m_deferred.end(); ++it)
            due.push_back(it->block);
        m_deferred.erase(keep, m_deferred.end());
    }
    for (void* p : due)
        Free(p);
}

LowArena::Stats LowArena::GetStats() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_stats;
}

size_t LowArena::SetMappedLimit(size_t limit)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const size_t old = m_limits.mappedLimit;
    m_limits.mappedLimit = limit;
    return old;
}

} // namespace pf
