/*
 * Sends the global counter, frequency and sleep calls to one process-wide clock pointer, where
 * null means the steady clock.
 */
#include "platform/win32/Clock.h"

#include <chrono>
#include <thread>

namespace pf {
namespace {

SteadyClock& TheSteadyClock()
{
    // Never deleted, so threads still running at exit can use it.
    static SteadyClock* clock = new SteadyClock;
    return *clock;
}

std::atomic<Clock*> g_clock{nullptr};

} // namespace

int64_t SteadyClock::Counter()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SteadyClock::Sleep(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

Clock& CurrentClock()
{
    // Acquire pairs with the exchange in SetClock: a thread that sees the new pointer also sees
    // the clock's constructed state.
    Clock* clock = g_clock.load(std::memory_order_acquire);
    return clock ? *clock : TheSteadyClock();
}

Clock* SetClock(Clock* clock)
{
    Clock* previous = g_clock.exchange(clock, std::memory_order_acq_rel);
    // Never null: restoring the first result installs the steady clock's own address, which
    // CurrentClock treats like null.
    return previous ? previous : &TheSteadyClock();
}

} // namespace pf

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (!count)
        return FALSE;
    count->QuadPart = pf::CurrentClock().Counter();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency)
        return FALSE;
    frequency->QuadPart = pf::CurrentClock().Frequency();
    return TRUE;
}

void Sleep(DWORD milliseconds)
{
    pf::CurrentClock().Sleep(milliseconds);
}
