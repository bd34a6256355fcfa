// The high-resolution performance counter and Sleep, over one replaceable
// clock: the steady clock normally; tests install a manual clock whose time
// moves only when they say (or when someone sleeps on it).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/mfc/Types.h"

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

// Counter ticks since an arbitrary start; never goes back. [any]
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);

// Ticks per second of the counter. [any]
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// Waits at least the given milliseconds (on a manual clock: advances it). [any]
void Sleep(DWORD milliseconds);

namespace pf {

class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t Counter() = 0;
    virtual int64_t Frequency() = 0;
    virtual void Sleep(uint32_t milliseconds) = 0;
};

// std::chrono::steady_clock in nanoseconds; Sleep really sleeps.
class SteadyClock : public Clock {
public:
    int64_t Counter() override;
    int64_t Frequency() override { return 1000000000; }
    void Sleep(uint32_t milliseconds) override;
};

// Time that moves only through Advance and Sleep. Thread-safe.
class ManualClock : public Clock {
public:
    explicit ManualClock(int64_t frequency = 1000000) : m_frequency(frequency) {}
    int64_t Counter() override { return m_counter.load(); }
    int64_t Frequency() override { return m_frequency; }
    void Sleep(uint32_t milliseconds) override { Advance(int64_t(milliseconds) * m_frequency / 1000); }
    void Advance(int64_t ticks) { m_counter.fetch_add(ticks); }

private:
    std::atomic<int64_t> m_counter{0};
    const int64_t m_frequency;
};

// The clock the program-wide calls use.
Clock& CurrentClock();

// Installs a clock (null: the steady clock again) and gives the previous
// one. The caller keeps the clock alive while it is installed. Meant for
// tests and start-up, not for swapping while other threads read it.
Clock* SetClock(Clock* clock);

// Installs a clock for one scope.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock) : m_previous(SetClock(&clock)) {}
    ~ScopedClock() { SetClock(m_previous); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* m_previous;
};

} // namespace pf
