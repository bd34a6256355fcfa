/*
 * Exercises an allocator that hands out zeroed, 16-byte aligned blocks below 2 GiB, with code
 * allowed up to 4 GiB when nothing lower is left. Tests write through a block's writable view and
 * read back through the address handed out, so overlap, stale bytes or a wrong view shows as a
 * wrong byte. Some blocks receive machine code that CallSection then runs. Failed allocations
 * return null and are reported to a process-wide message service, so tests that count reports
 * clear its record first. Each test but the last makes its own arena; the last uses the
 * program-wide one.
 */
#include "platform/lowmem/LowArena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <vector>

#include "platform/lowmem/SectionCall.h"
#include "platform/mfc/MessageBox.h"
#include "platform/lowmem/LowCode.h"

namespace {

// Blocks must end below 2 GiB, where an address still fits a positive signed 32-bit value.
constexpr uintptr_t k2GiB = uintptr_t(1) << 31;
constexpr uintptr_t k4GiB = uintptr_t(1) << 32;

uintptr_t Address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// Where a block's bytes are written (an executable block's writable view).
uint8_t* Writable(void* p)
{
    // For a data block this is the same pointer; for an executable one it is another address, and
    // writing through p itself would fault.
    return static_cast<uint8_t*>(pf::LowArena::WritableView(p));
}

bool AllBytesAre(const void* p, size_t n, uint8_t v)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return std::all_of(b, b + n, [v](uint8_t x) { return x == v; });
}

// Remembers what was written to a live block, so that it can be checked again before the block is
// freed.
struct Block {
    uint8_t* p;
    size_t size;
    uint8_t fill;
};

// Sizes across every class boundary and into the large blocks.
std::vector<size_t> SampleSizes()
{
    // Pairs such as 16 and 17, 256 and 257, or 16384 and 16385 lie on both sides of a boundary; 0
    // must still give a usable, distinct block.
    std::vector<size_t> sizes = {0, 1, 15, 16, 17, 255, 256, 257, 4112, 4176, 16383, 16384, 16385,
                                 65536, 300000, 2 * 1024 * 1024 + 3};
    // A fixed seed gives the same sizes in each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int i = 0; i < 400; ++i)
        sizes.push_back(random() % 20000);
    return sizes;
}

TEST(LowArenaTest, BlocksOfEverySizeAreLowAlignedZeroedAndDisjoint)
{
    pf::LowArena arena;
    std::vector<Block> blocks;
    uint8_t fill = 1;
    for (size_t size : SampleSizes()) {
        for (bool exec : {false, true}) {
            auto* p = static_cast<uint8_t*>(arena.Allocate(size, exec));
            ASSERT_NE(p, nullptr) << size;
            // A block of size 0 is treated as one byte, so its own address must be below the limit
            // too.
            EXPECT_LT(Address(p) + std::max<size_t>(size, 1), k2GiB) << size;
            EXPECT_EQ(Address(p) % 16, 0u) << size;
            EXPECT_TRUE(AllBytesAre(p, size, 0)) << size;
            // Filled only after the zero check, and kept live while later blocks are made, so an
            // overlap would spoil one of the two.
            std::memset(Writable(p), fill, size);
            blocks.push_back({p, size, fill});
            // Runs through 1..250 and back to 1, leaving out 0, which would look like untouched
            // memory.
            fill = uint8_t(fill % 250 + 1);
        }
    }
    // A block that overlapped another would have had its bytes overwritten.
    for (const Block& b : blocks)
        EXPECT_TRUE(AllBytesAre(b.p, b.size, b.fill)) << b.size;
    EXPECT_EQ(arena.GetStats().liveBlocks, blocks.size());
    // Freed only after each block has been checked, since a freed block's contents no longer
    // count.
    for (const Block& b : blocks)
        arena.Free(b.p);
    EXPECT_EQ(arena.GetStats().liveBlocks, 0u);
    EXPECT_EQ(arena.GetStats().liveBytes, 0u);
}

// Code is never writable and executable at once: an executable block runs
// from a read-execute view, and its bytes are written through a read-write
// view of the same memory at another address; data blocks are plain
// read-write memory, their own writable view.
TEST(LowArenaTest, ExecutableBlocksRunFromReadExecuteViewsWrittenThroughAnother)
{
    pf::LowArena arena;
    // Two sizes served from shared chunks and one above 16384, which gets a mapping of its own.
    for (size_t size : {size_t(48), size_t(5000), size_t(100000)}) {
        auto* code = static_cast<uint8_t*>(arena.Allocate(size, true));
        void* data = arena.Allocate(size, false);
        uint8_t* view = Writable(code);
        // The trailing s marks a shared mapping, which lets two addresses show the same memory;
        // the data block below is private (p).
        EXPECT_EQ(pf_test::MappingPermissions(code), "r-xs") << size;
        EXPECT_EQ(pf_test::MappingPermissions(view), "rw-s") << size;
        EXPECT_NE(view, code);
        // An address inside the block translates with the same offset, so code can be patched at
        // any byte.
        EXPECT_EQ(Writable(code + size - 1), view + size - 1) << size;
        view[size - 1] = 0x5A;
        EXPECT_EQ(code[size - 1], 0x5A) << "one memory behind both views";
        EXPECT_EQ(pf_test::MappingPermissions(data), "rw-p") << size;
        EXPECT_EQ(Writable(data), data);
        arena.Free(code);
        arena.Free(data);
        if (size > 16384) {
            EXPECT_EQ(Writable(code), code) << "a freed large block leaves no view";
        }
    }
    int host = 0;
    // An address the arena does not own comes back unchanged, so callers need not know where a
    // pointer came from.
    EXPECT_EQ(Writable(&host), static_cast<void*>(&host));
}

TEST(LowArenaTest, FreedMemoryIsReusedAcrossSizeClassesAndComesBackZeroed)
{
    pf::LowArena arena;
    // One chunk's worth of 256-byte blocks, then one chunk's worth of 16 KiB
    // blocks: the emptied slabs must serve the second class.
    std::vector<void*> small;
    // 4096 * 256 bytes is 1 MiB, the same total as the 64 * 16384 bytes asked for later.
    for (int i = 0; i < 4096; ++i) {
        small.push_back(arena.Allocate(256, false));
        // Dirties the memory, so that the zero check on the second class proves it was cleared.
        std::memset(small.back(), 0xAB, 256);
    }
    const size_t mapped = arena.GetStats().mappedBytes;
    for (void* p : small)
        arena.Free(p);
    std::vector<void*> big;
    for (int i = 0; i < 64; ++i) {
        big.push_back(arena.Allocate(16384, false));
        ASSERT_TRUE(AllBytesAre(big.back(), 16384, 0));
    }
    // No new chunk was mapped, so the larger blocks must have come from the freed small ones.
    EXPECT_EQ(arena.GetStats().mappedBytes, mapped);
    for (void* p : big)
        arena.Free(p);

    // A reused block of the same class is zeroed again.
    void* a = arena.Allocate(100, false);
    std::memset(a, 0xCD, 100);
    arena.Free(a);
    // Same size and kind as the block just freed, so the arena can hand out the same memory; the
    // old 0xCD bytes must not show.
    void* b = arena.Allocate(100, false);
    EXPECT_TRUE(AllBytesAre(b, 100, 0));
    arena.Free(b);
}

TEST(LowArenaTest, LargeBlocksAreUnmappedWhenFreed)
{
    pf::LowArena arena;
    const size_t before = arena.GetStats().mappedBytes;
    // One byte over 3 MiB, so the mapping has to be rounded up to whole pages; hence the check is
    // for at least this size.
    void* p = arena.Allocate(3 * 1024 * 1024 + 1, false);
    ASSERT_NE(p, nullptr);
    EXPECT_GE(arena.GetStats().mappedBytes, before + 3 * 1024 * 1024 + 1);
    arena.Free(p);
    EXPECT_EQ(arena.GetStats().mappedBytes, before);
    EXPECT_EQ(pf_test::MappingPermissions(p), "");
}

TEST(LowArenaTest, WithoutMap32BitBlocksComeFromHintedPlacesBelow2GiBAndRun)
{
    pf::LowArenaLimits limits;
    // Turns off the mmap flag that asks the kernel for low addresses, so the arena has to find low
    // places itself.
    limits.useMap32Bit = false;
    pf::LowArena arena(limits);
    std::vector<void*> blocks;
    for (size_t size : {size_t(16), size_t(4096), size_t(20000), size_t(1u << 20)}) {
        for (bool exec : {false, true}) {
            void* p = arena.Allocate(size, exec);
            ASSERT_NE(p, nullptr);
            EXPECT_LT(Address(p) + size, k2GiB);
            blocks.push_back(p);
        }
    }
    // Code in a hinted executable block runs: "mov [edi],ecx; ret".
    auto* code = static_cast<uint8_t*>(arena.Allocate(16, true));
    // The code stores ecx at the address in edi; CallSection supplies data in edi and -77 in ecx.
    const uint8_t bytes[] = {0x89, 0x0F, 0xC3};
    // Written through the writable view, but run below from code's own address.
    std::memcpy(Writable(code), bytes, sizeof bytes);
    auto* data = static_cast<int32_t*>(arena.Allocate(16, false));
    pf::CallSection(code, data, -77);
    EXPECT_EQ(*data, -77);
    arena.Free(code);
    arena.Free(data);
    for (void* p : blocks)
        arena.Free(p);
}

TEST(LowArenaTest, ExhaustionGivesNullAndAReportAndFreeingRecovers)
{
    pf::MessageService::Instance().ClearRecord();
    pf::LowArenaLimits limits;
    // 2097152 bytes hold six mappings of 307200 (1843200 in all); a seventh would need 2150400.
    limits.mappedLimit = 2 * 1024 * 1024;
    pf::LowArena arena(limits);
    std::vector<void*> blocks;
    for (;;) {
        // Alternates data and code, so both kinds are seen to count towards the one limit.
        void* p = arena.Allocate(300000, blocks.size() % 2 == 1);
        if (!p)
            break;
        blocks.push_back(p);
        // Ends the loop if the limit is not enforced.
        ASSERT_LT(blocks.size(), 100u);
    }
    EXPECT_EQ(blocks.size(), 6u); // 307200 bytes mapped per block
    const auto record = pf::MessageService::Instance().Recorded();
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record.back(), "Out of memory for the schematic's code and sound data: no room is left for a "
                             "block of 300000 bytes");
    // 253952 bytes remain under the limit, yet even a 16-byte block fails because it needs a whole
    // chunk.
    EXPECT_EQ(arena.Allocate(16, false), nullptr) << "no chunk fits in what is left";

    arena.Free(blocks.back());
    blocks.pop_back();
    // The freed mapping's bytes are given back to the limit, so the same size fits again.
    void* again = arena.Allocate(300000, false);
    EXPECT_NE(again, nullptr);
    arena.Free(again);
    for (void* p : blocks)
        arena.Free(p);
}

TEST(LowArenaTest, ImpossibleSizesAreReportedNotMapped)
{
    pf::MessageService::Instance().ClearRecord();
    pf::LowArena arena;
    // 8 GiB cannot fit below 2 GiB, whatever is free.
    EXPECT_EQ(arena.Allocate(size_t(1) << 33, false), nullptr);
    // Rounding this size up would wrap around to a small number, so it has to be refused before
    // any such sum.
    EXPECT_EQ(arena.Allocate(SIZE_MAX, true), nullptr);
    // One report for each refused request.
    EXPECT_EQ(pf::MessageService::Instance().Recorded().size(), 2u);
    EXPECT_EQ(arena.GetStats().mappedBytes, 0u);
}

// Places every free byte below 2 GiB under reservations of our own, so that
// nothing there is left for the arena.
class LowSpaceFiller {
public:
    LowSpaceFiller()
    {
        // Takes the largest pieces first and stays at a size until it fails, then halves it: 1
        // GiB, 512 MiB and so on down to one 4096-byte page.
        for (size_t size = size_t(1) << 30; size >= 4096;) {
            // PROT_NONE with MAP_NORESERVE occupies addresses without using memory for them.
            void* p = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_32BIT, -1, 0);
            if (p == MAP_FAILED) {
                size /= 2;
                continue;
            }
            m_reserved.emplace_back(p, size);
        }
        // MAP_32BIT need not reach every free low address, so a second pass reads the process's
        // own map and looks for the gaps that are left.
        std::ifstream maps("/proc/self/maps");
        std::string line;
        // The search for gaps starts at 1 MiB; lower addresses are left alone.
        uintptr_t previousEnd = uintptr_t(1) << 20;
        std::vector<std::pair<uintptr_t, uintptr_t>> gaps;
        while (std::getline(maps, line)) {
            unsigned long long start = 0, end = 0;
            std::sscanf(line.c_str(), "%llx-%llx", &start, &end);
            // The map is listed by ascending address, so nothing after this entry can matter.
            if (start >= k2GiB)
                break;
            if (start > previousEnd)
                gaps.emplace_back(previousEnd, start);
            previousEnd = std::max<uintptr_t>(previousEnd, end);
        }
        // The stretch between the last low mapping and the 2 GiB line has no entry after it that
        // would close it in the loop.
        if (previousEnd < k2GiB)
            gaps.emplace_back(previousEnd, k2GiB);
        for (auto [start, end] : gaps) {
            // MAP_FIXED_NOREPLACE fails instead of replacing a mapping made since the list was
            // read, for example by the vectors here; such a gap is skipped.
            void* p = ::mmap(reinterpret_cast<void*>(start), end - start, PROT_NONE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
            if (p != MAP_FAILED)
                m_reserved.emplace_back(p, end - start);
        }
    }
    // Gives the address space back, so later allocations in the same process can use it again.
    ~LowSpaceFiller()
    {
        for (auto [p, size] : m_reserved)
            ::munmap(p, size);
    }

private:
    std::vector<std::pair<void*, size_t>> m_reserved;
};

TEST(LowArenaTest, WithNothingLeftBelow2GiBDataFailsAndCodeMayMoveUpTo4GiB)
{
    pf::MessageService::Instance().ClearRecord();
    pf::LowArena arena;
    // Made after the arena and so destroyed before it. The arena has no chunk yet, so the small
    // request below cannot be met from memory it already holds.
    LowSpaceFiller filler;
    // A small and a large request take different paths in the arena; each must return null and
    // leave one report.
    EXPECT_EQ(arena.Allocate(64, false), nullptr);
    EXPECT_EQ(arena.Allocate(100000, false), nullptr);
    EXPECT_EQ(pf::MessageService::Instance().Recorded().size(), 2u);

    // Code is reached through registers only, so it may lie in 2..4 GiB, when
    // that space is free (under AddressSanitizer its shadow fills it).
    auto* code = static_cast<uint8_t*>(arena.Allocate(64, true));
    // Both outcomes are accepted, as they depend on the address space: a block above 2 GiB must
    // work, and a refusal must add a third report.
    if (code) {
        EXPECT_GE(Address(code), k2GiB);
        EXPECT_LT(Address(code), k4GiB);
        // "mov eax,ecx; mov [stored],eax; ret" with the 64-bit address of a
        // host cell: no data block below 2 GiB is left, and code cannot
        // write into its own block.
        int32_t stored = 0;
        // Bytes 0..1 are the register move, byte 2 is the store's opcode, 3..10 hold the 64-bit
        // address and 11 is the return: 12 in all.
        uint8_t bytes[12] = {0x89, 0xC8, 0xA3};
        const uint64_t cell = Address(&stored);
        std::memcpy(bytes + 3, &cell, sizeof cell);
        bytes[11] = 0xC3;
        std::memcpy(Writable(code), bytes, 12);
        // This code does not use the data pointer, so an address in its own block will do.
        pf::CallSection(code, code + 32, -77);
        EXPECT_EQ(stored, -77);
        arena.Free(code);
    } else {
        EXPECT_EQ(pf::MessageService::Instance().Recorded().size(), 3u);
    }
}

TEST(LowArenaTest, ConcurrentAllocationAndFreeingKeepBlocksIntact)
{
    pf::LowArena arena;
    // Threads only count faults; the total is checked once they have all been joined.
    std::atomic<int> faults{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&arena, &faults, t] {
            // Each thread has its own generator, seeded by its number, so the threads share
            // nothing but the arena and the counter.
            std::mt19937 random(t);
            std::vector<Block> live;
            for (int i = 0; i < 10000; ++i) {
                // Two steps in three allocate, so the set of live blocks grows and frees hit
                // blocks of varying age.
                if (live.empty() || random() % 3 != 0) {
                    // About one request in 50 is 20000..69999 bytes and goes to the large blocks;
                    // the others are below 600 bytes.
                    const size_t size = random() % 50 == 0 ? 20000 + random() % 50000 : random() % 600;
                    auto* p = static_cast<uint8_t*>(arena.Allocate(size, random() % 4 == 0));
                    if (!p || Address(p) >= k2GiB || !AllBytesAre(p, size, 0))
                        ++faults;
                    else {
                        // Each thread has its own range of 16 values: 1..16 for thread 0, 113..128
                        // for thread 7. A byte from another thread's block therefore always
                        // differs.
                        const uint8_t fill = uint8_t(t * 16 + i % 16 + 1);
                        std::memset(Writable(p), fill, size);
                        live.push_back({p, size, fill});
                    }
                } else {
                    const size_t k = random() % live.size();
                    if (!AllBytesAre(live[k].p, live[k].size, live[k].fill))
                        ++faults;
                    arena.Free(live[k].p);
                    // Fills the hole with the last entry, as the order of the live blocks does not
                    // matter.
                    live[k] = live.back();
                    live.pop_back();
                }
            }
            // The blocks still live are checked and freed too, so the arena must end with none.
            for (const Block& b : live) {
                if (!AllBytesAre(b.p, b.size, b.fill))
                    ++faults;
                arena.Free(b.p);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(arena.GetStats().liveBlocks, 0u);
}

TEST(LowArenaTest, DeferredFreesWaitForTheCollectOfTheirOwner)
{
    pf::LowArena arena;
    // Only the addresses of these two are used, as keys that tell the owners apart.
    int engineA = 0, engineB = 0;
    void* a1 = arena.Allocate(32, true);
    void* a2 = arena.Allocate(40000, false);
    void* b1 = arena.Allocate(32, false);
    arena.DeferFree(a1, &engineA);
    arena.DeferFree(a2, &engineA);
    arena.DeferFree(b1, &engineB);
    // Deferring null adds nothing, as the counts below show.
    arena.DeferFree(nullptr, &engineB);
    // A deferred block still counts as live until its owner's collect.
    EXPECT_EQ(arena.GetStats().liveBlocks, 3u);
    arena.CollectDeferred(&engineB);
    EXPECT_EQ(arena.GetStats().liveBlocks, 2u);
    // A null owner is not a wildcard: the two blocks of engineA must stay.
    arena.CollectDeferred(nullptr);
    EXPECT_EQ(arena.GetStats().liveBlocks, 2u);
    arena.CollectDeferred(&engineA);
    EXPECT_EQ(arena.GetStats().liveBlocks, 0u);
    // A second collect finds nothing left for this owner and must not free the blocks again.
    arena.CollectDeferred(&engineA);
    EXPECT_EQ(arena.GetStats().liveBlocks, 0u);
}

TEST(LowArenaDeathTest, FreeingAPointerTheArenaDidNotHandOutStops)
{
    pf::LowArena arena;
    auto* p = static_cast<uint8_t*>(arena.Allocate(64, false));
    void* large = arena.Allocate(100000, false);
    int onTheStack = 0;
    // An aligned address inside a live block is still not one that was handed out. The death runs
    // in a child process, so this process's arena stays as it was and p can be freed at the end.
    EXPECT_DEATH(arena.Free(p + 16), "was not handed out");
    EXPECT_DEATH(arena.Free(&onTheStack), "was not handed out");
    EXPECT_DEATH(arena.Free(static_cast<uint8_t*>(large) + 4096), "was not handed out");
    arena.Free(large);
    // After the first free the arena no longer knows the address, so a second free is stopped in
    // the same way.
    EXPECT_DEATH(arena.Free(large), "was not handed out");
    arena.Free(p);
}

#if defined(__SANITIZE_ADDRESS__)
// Built only with AddressSanitizer. A freed small block stays mapped within its chunk, so without
// poisoning the write would go unnoticed.
TEST(LowArenaDeathTest, TheSanitizerCatchesUseOfAFreedSmallBlock)
{
    pf::LowArena arena;
    // volatile keeps the compiler from dropping a write whose result is not used.
    auto* p = static_cast<volatile uint8_t*>(arena.Allocate(64, false));
    arena.Free(const_cast<uint8_t*>(p));
    EXPECT_DEATH(p[8] = 1, "use-after-poison");
}
#endif

} // namespace

// A scoped cap holds the program-wide arena at what it maps plus the
// headroom, and gives the old limit back when it goes.
TEST(LowArenaTest, ScopedCapLimitsTheProgramWideArenaAndRestores)
{
    pf::LowArena& arena = pf::LowArena::Instance();
    pf::MessageService::Instance().ClearRecord();
    {
        // No headroom: the arena may map nothing beyond what it holds now, and 4 MiB needs a
        // mapping of its own.
        pf::ScopedLowArenaCap cap(0);
        EXPECT_EQ(arena.Allocate(4u << 20, false), nullptr);
    }
    EXPECT_EQ(pf::MessageService::Instance().Recorded().size(), 1u);
    // The same request succeeds once the cap has gone out of scope.
    void* block = arena.Allocate(4u << 20, false);
    EXPECT_NE(block, nullptr);
    arena.Free(block);
}
