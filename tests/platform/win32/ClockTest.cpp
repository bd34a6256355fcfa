/*
 * Checks the Windows-style counter and Sleep against the default clock, which really waits, and
 * against a manual clock that a scope puts in its place and that moves only when told to.
 */
#include <gtest/gtest.h>

#include "platform/win32/Clock.h"

TEST(ClockTest, SteadyCounterAdvancesAndSleepWaits)
{
    LARGE_INTEGER frequency{};
    LARGE_INTEGER before{};
    LARGE_INTEGER after{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 1000000000);
    ASSERT_TRUE(QueryPerformanceCounter(&before));
    Sleep(5);
    ASSERT_TRUE(QueryPerformanceCounter(&after));
    // 5 ms at 1000000000 ticks a second is 5000000 ticks; a longer sleep is fine.
    EXPECT_GE(after.QuadPart - before.QuadPart, 5 * frequency.QuadPart / 1000);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

TEST(ClockTest, ManualClockReplacesTheCounterForOneScope)
{
    pf::ManualClock manual(10000000);
    {
        pf::ScopedClock scope(manual);
        LARGE_INTEGER frequency{};
        LARGE_INTEGER count{};
        QueryPerformanceFrequency(&frequency);
        EXPECT_EQ(frequency.QuadPart, 10000000);
        QueryPerformanceCounter(&count);
        EXPECT_EQ(count.QuadPart, 0);
        // Just above 32 bits, so both halves of the count are checked: low part 5, high part 1.
        manual.Advance(0x100000005LL);
        QueryPerformanceCounter(&count);
        EXPECT_EQ(count.u.LowPart, 5u);
        EXPECT_EQ(count.u.HighPart, 1);
        // Sleeping on a manual clock moves it instead of waiting.
        Sleep(1000);
        QueryPerformanceCounter(&count);
        // 1000 ms at 10000000 ticks a second adds 10000000.
        EXPECT_EQ(count.QuadPart, 0x100000005LL + 10000000);
    }
    EXPECT_EQ(&pf::CurrentClock() == &manual, false);
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    EXPECT_EQ(frequency.QuadPart, 1000000000);
}
