#include "platform/win32/ThreadStack.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr uintptr_t kMiB = uintptr_t(1) << 20;

// The main thread's stack grows down from its top while it stays within
// the stack limit, and stops short of the kernel's gap above the mapping
// beneath it: the gap lies below the stack, never inside the limit. A
// larger limit than the program gives its main thread, or none, gives the
// walks the room of that one: with the mapping beneath terabytes away (as
// the kernel lays out a process without a limit), a walk that never ends
// would go on until memory ran out.
TEST(ThreadStack, TheMainStackReachesItsLimitOrTheGapAboveTheMappingBeneath)
{
    const uintptr_t top = uintptr_t(0x7ff000000000);
    const uintptr_t room = pf::kMainWalkStackBytes;
    const uint64_t kGiB = uint64_t(1) << 30;
    const struct {
        const char* what;
        uintptr_t belowEnd;
        uint64_t limit;
        uintptr_t lowest;
    } rows[] = {
        {"a small limit, the mapping far beneath", top - 1024 * kMiB, kMiB, top - kMiB},
        {"a limit of 256 KiB", top - 1024 * kMiB, 256 << 10, top - (256 << 10)},
        {"a limit past the mapping beneath", top - 10 * kMiB, 64 * kMiB,
            top - 10 * kMiB + pf::kStackGuardGapBytes},
        {"no limit, the mapping beneath within the room", top - 10 * kMiB, 0,
            top - 10 * kMiB + pf::kStackGuardGapBytes},
        {"no limit", top - 100 * kMiB, 0, top - room},
        {"no limit, the mapping terabytes beneath", top / 3, 0, top - room},
        {"a limit of 1 TiB", top / 3, 1024 * kGiB, top - room},
        {"a limit just past the room", top - 1024 * kMiB, room + 4096, top - room},
        {"nothing beneath", 0, 8 * kMiB, top - 8 * kMiB},
        {"nothing beneath, no limit", 0, 0, top - room},
        {"the mapping beneath within the gap", top - pf::kStackGuardGapBytes / 2, 8 * kMiB, top},
    };
    for (const auto& row : rows)
        EXPECT_EQ(pf::LowestMainStackAddress(top, row.belowEnd, row.limit), row.lowest) << row.what;
}

struct Room {
    uintptr_t low = 0;
    uintptr_t size = 0;
    uintptr_t frame = 0;
    size_t left = 0;
};

// A thread learns its stack and keeps a quarter of a small one (at most
// 1 MiB) beneath its walks: the room it is told of lies within the stack.
TEST(ThreadStackThreads, AThreadWalksItsOwnStackLessAQuarter)
{
    for (const size_t bytes : {size_t(256) << 10, size_t(1) << 20, size_t(8) << 20}) {
        pthread_attr_t attributes;
        ASSERT_EQ(pthread_attr_init(&attributes), 0);
        ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
        Room room;
        pthread_t thread;
        ASSERT_EQ(pthread_create(
                      &thread, &attributes,
                      [](void* argument) -> void* {
                          auto* r = static_cast<Room*>(argument);
                          pf::LearnThreadStack(r->low, r->size);
                          r->frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
                          r->left = pf::StackRoomLeft();
                          return nullptr;
                      },
                      &room),
                  0);
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attributes);
        // The thread may be given a larger stack that an ended thread left
        // for reuse; what it is told is the stack it has.
        EXPECT_GE(room.size, bytes - (64 << 10)) << bytes;
        EXPECT_LE(room.size, 4 * bytes) << bytes;
        EXPECT_GT(room.frame, room.low) << bytes;
        EXPECT_LT(room.frame, room.low + room.size) << bytes;
        // The room runs from the thread's frame down to the reserve, which
        // is all that the thread's own thread-local data at the top of its
        // stack (a sanitizer's are large) leaves of a small stack.
        const uintptr_t floor = room.low + std::min(kMiB, room.size / 4);
        const uintptr_t expected = room.frame > floor ? room.frame - floor : 0;
        EXPECT_NEAR(double(room.left), double(expected), 4096.0) << bytes;
        EXPECT_LE(room.left, room.size - (floor - room.low)) << bytes;
    }
}

// The main thread's stack is learned from its mapping, whatever it has
// reached so far: the room below this frame is most of the stack.
TEST(ThreadStack, TheMainThreadLearnsTheStackItCanGrowTo)
{
    uintptr_t low = 0, size = 0;
    ASSERT_TRUE(pf::LearnThreadStack(low, size));
    const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    EXPECT_LT(low, here);
    EXPECT_LT(here - low, size);
    EXPECT_GT(pf::StackRoomLeft(), 0u);
    EXPECT_LT(pf::StackRoomLeft(), here - low);
}

// Without the process's map (no /proc mounted) the main thread learns the
// same stack: its top from where the kernel put the program's file name,
// its bottom from the stack limit, which the program raised to the room it
// gives its main thread. The mapping beneath lies further down than that
// room (the kernel keeps 128 MiB at least below a stack).
TEST(ThreadStack, WithoutItsMapTheMainThreadLearnsTheSameStack)
{
    uintptr_t mappedLow = 0, mappedSize = 0;
    pf::LearnMainStack("/proc/self/maps", mappedLow, mappedSize);
    uintptr_t low = 0, size = 0;
    pf::LearnMainStack("/nonexistent/maps", low, size);
    EXPECT_EQ(low, mappedLow);
    EXPECT_EQ(size, mappedSize);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &limit), 0);
    const uint64_t expected = limit.rlim_cur == RLIM_INFINITY
        ? pf::kMainWalkStackBytes
        : std::min<uint64_t>(limit.rlim_cur, pf::kMainWalkStackBytes);
    EXPECT_EQ(size, expected);
}

// Threads started without a stack size of their own are given the walks'
// stack, whatever stack the limit the program was started under made the
// default: a large limit would make every thread's stack that large.
TEST(ThreadStack, ThreadsAreGivenTheWalksStackWhateverTheDefault)
{
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_getattr_default_np(&attributes), 0);
    size_t before = 0;
    ASSERT_EQ(pthread_attr_getstacksize(&attributes, &before), 0);
    for (const size_t bytes : {size_t(2) << 20, size_t(1) << 30}) {
        ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
        ASSERT_EQ(pthread_setattr_default_np(&attributes), 0);
        pf::GiveThreadsWalkStacks();
        pthread_attr_t given;
        ASSERT_EQ(pthread_getattr_default_np(&given), 0);
        size_t size = 0;
        EXPECT_EQ(pthread_attr_getstacksize(&given, &size), 0);
        EXPECT_EQ(size, pf::kThreadWalkStackBytes) << bytes;
        pthread_attr_destroy(&given);
    }
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, before), 0);
    EXPECT_EQ(pthread_setattr_default_np(&attributes), 0);
    pthread_attr_destroy(&attributes);
}

} // namespace
