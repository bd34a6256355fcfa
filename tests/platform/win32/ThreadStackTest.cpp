#include "platform/win32/ThreadStack.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr uintptr_t kMiB = uintptr_t(1) << 20;

// The main thread's stack grows down from its top while it stays within
// the stack limit, and stops short of the kernel's gap above the mapping
// beneath it: the gap lies below the stack, never inside the limit.
TEST(ThreadStack, TheMainStackReachesItsLimitOrTheGapAboveTheMappingBeneath)
{
    const uintptr_t top = uintptr_t(0x7ff000000000);
    const struct {
        const char* what;
        uintptr_t belowEnd;
        uint64_t limit;
        uintptr_t lowest;
    } rows[] = {
        {"a small limit, the mapping far beneath", top - 1024 * kMiB, kMiB, top - kMiB},
        {"a limit of 256 KiB", top - 1024 * kMiB, 256 << 10, top - (256 << 10)},
        {"a limit past the mapping beneath", top - 10 * kMiB, 64 * kMiB, top - 10 * kMiB + pf::kStackGuardGapBytes},
        {"no limit", top - 100 * kMiB, 0, top - 100 * kMiB + pf::kStackGuardGapBytes},
        {"nothing beneath", 0, 8 * kMiB, top - 8 * kMiB},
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

} // namespace
