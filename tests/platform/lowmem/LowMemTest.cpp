/*
 * Checks that low addresses survive the trip through 32-bit numbers and decimal text, and that low
 * blocks go back to the arena after a direct free, a delete, the end of a buffer or a deferred
 * collect. The arena belongs to the whole program, so the tests that count blocks take the live
 * count first and judge later steps by the difference from it. A pointer that does not fit in 32
 * bits has to end the process.
 */
#include "platform/lowmem/LowMem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/lowmem/LowArena.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

size_t LiveBlocks()
{
    return pf::LowArena::Instance().GetStats().liveBlocks;
}

TEST(LowMemTest, AddressesTravelAs32BitNumbersAndDecimalText)
{
    struct Case {
        uintptr_t address;
        uint32_t low32;
        const char* text;
    };
    const Case cases[] = {
        {0x00000010u, 0x10u, "16"},
        {0x40001230u, 0x40001230u, "1073746480"},
        {0x7FFFFFF0u, 0x7FFFFFF0u, "2147483632"},
        // Above 2 GiB "%d" writes a negative number; read back as uint32_t it
        // is the same address.
        {0x80000000u, 0x80000000u, "-2147483648"},
        {0xFFFFFFF0u, 0xFFFFFFF0u, "-16"},
    };
    for (const Case& c : cases) {
        const void* p = reinterpret_cast<const void*>(c.address);
        EXPECT_EQ(pf::Low32(p), c.low32);
        EXPECT_EQ(pf::LowAddressText(p), c.text);
        EXPECT_EQ(pf::FromLow32(pf::Low32(p)), p);
        // The signed form converts back modulo 2^32: -16 becomes 4294967280, which is 0xFFFFFFF0
        // again.
        EXPECT_EQ(pf::FromLow32(uint32_t(pf::LowAddressInt(p))), p);
    }
}

TEST(LowMemDeathTest, Low32StopsOnAHighPointer)
{
    int onTheStack = 0;
    EXPECT_DEATH(pf::Low32(&onTheStack), "above 4 GiB");
    // The first address that needs a 33rd bit; plain truncation would turn it into null.
    EXPECT_DEATH(pf::Low32(reinterpret_cast<void*>(uintptr_t(1) << 32)), "above 4 GiB");
}

TEST(LowMemTest, LowAllocGivesLowBlocksFromTheProgramArena)
{
    const size_t before = LiveBlocks();
    void* data = pf::LowAlloc(100);
    void* code = pf::LowAlloc(100, true);
    ASSERT_NE(data, nullptr);
    ASSERT_NE(code, nullptr);
    // Stricter than fitting in 32 bits: below 2 GiB the address is also positive as a signed int.
    EXPECT_LT(pf::Low32(data), 0x80000000u);
    EXPECT_LT(pf::Low32(code), 0x80000000u);
    EXPECT_EQ(LiveBlocks(), before + 2);
    pf::LowFree(data);
    pf::LowFree(code);
    pf::LowFree(nullptr);
    EXPECT_EQ(LiveBlocks(), before);
}

struct Holder {
    Holder(int v, std::string n) : value(v), name(std::move(n)) { ++constructed; }
    ~Holder() { ++destroyed; }
    int value;
    std::string name;
    alignas(16) float lanes[4] = {};
    // Counted over the whole process and not reset, so the expected values of 1 hold only while a
    // single Holder has been made.
    static int constructed, destroyed;
};
int Holder::constructed = 0;
int Holder::destroyed = 0;

struct Throws {
    Throws() { throw std::runtime_error("no"); }
};

TEST(LowMemTest, LowNewConstructsInLowMemoryAndLowDeleteDestroys)
{
    const size_t before = LiveBlocks();
    // The long name makes the string hold ordinary heap memory, which only a real destructor call
    // gives back.
    Holder* h = pf::LowNew<Holder>(42, "a name longer than any small-string buffer");
    ASSERT_NE(h, nullptr);
    EXPECT_LT(pf::Low32(h), 0x80000000u);
    EXPECT_EQ(pf::Low32(h->lanes) % 16, 0u);
    EXPECT_EQ(h->value, 42);
    EXPECT_EQ(Holder::constructed, 1);
    pf::LowDelete(h);
    EXPECT_EQ(Holder::destroyed, 1);
    pf::LowDelete<Holder>(nullptr);
    EXPECT_EQ(LiveBlocks(), before);

    // The constructor fails after the block has been taken, so LowNew has to free it before the
    // exception gets out.
    EXPECT_THROW(pf::LowNew<Throws>(), std::runtime_error);
    EXPECT_EQ(LiveBlocks(), before);
}

TEST(LowMemTest, LowBufferOwnsItsBlockThroughMovesAndRelease)
{
    const size_t before = LiveBlocks();
    {
        pf::LowBuffer a(4176);
        ASSERT_TRUE(a);
        EXPECT_EQ(a.Size(), 4176u);
        EXPECT_FALSE(a.IsExecutable());
        a.As<float>()[0] = 1.5f;
        pf::LowBuffer b(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_EQ(b.As<float>()[0], 1.5f);
        pf::LowBuffer c(64, true);
        EXPECT_TRUE(c.IsExecutable());
        // Move assignment frees the 64-byte block that c held and takes over the 4176-byte one,
        // which leaves one live block among a, b and c.
        c = std::move(b);
        EXPECT_EQ(c.Size(), 4176u);
        EXPECT_EQ(LiveBlocks(), before + 1);
        // Release hands the block to the caller without freeing it, so the count stays and LowFree
        // has to follow.
        void* kept = c.Release();
        EXPECT_FALSE(c);
        EXPECT_EQ(LiveBlocks(), before + 1);
        pf::LowFree(kept);
        pf::LowBuffer d(10);
        d.Reset();
        EXPECT_FALSE(d);
    }
    EXPECT_EQ(LiveBlocks(), before);
}

TEST(LowMemTest, DeferredLowFreesWaitForTheirCollect)
{
    const size_t before = LiveBlocks();
    // Only the address matters: it is the key that ties a deferred free to its owner.
    int engine = 0;
    pf::DeferLowFree(pf::LowAlloc(16, true), &engine);
    pf::DeferLowFree(pf::LowAlloc(16));
    EXPECT_EQ(LiveBlocks(), before + 2);
    // Without a key, only the block deferred without one is freed; the other waits for the collect
    // with &engine.
    pf::CollectDeferredLowFrees();
    EXPECT_EQ(LiveBlocks(), before + 1);
    pf::CollectDeferredLowFrees(&engine);
    EXPECT_EQ(LiveBlocks(), before);
}

#if defined(__SANITIZE_ADDRESS__)
// Host memory referenced only from a low block is in use, not leaked: the
// arena is scanned by the leak checker.
TEST(LowMemTest, HostMemoryReferencedOnlyFromLowMemoryIsNoLeak)
{
    auto** cell = static_cast<int**>(pf::LowAlloc(sizeof(int*)));
    *cell = new int[16]();
    // This check reports through its result and does not end the process, so both allocations can
    // still be freed below.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
    delete[] *cell;
    pf::LowFree(cell);
}
#endif

} // namespace
