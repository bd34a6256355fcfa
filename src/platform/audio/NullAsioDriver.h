// "Null": a driver without a device, for machines without audio hardware.
// Two silent inputs and two outputs that go nowhere, with the sizes and
// rates of "WAV File", paced like a device: one switch per period on the
// deadlines t0 + k × period, each computed from the start, so rounding never
// adds up. A switch that ends past the next deadline skips the periods it
// missed instead of delivering them in a burst.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>

#include "platform/audio/AsioDriverBase.h"

namespace pf {

// The clock the Null driver paces itself by; tests give their own.
class AsioPacer {
public:
    virtual ~AsioPacer() = default;
    // Monotonic nanoseconds. [any]
    virtual int64_t Now() = 0;
    // Returns at the absolute deadline (at once when it has passed). [any]
    virtual void SleepUntil(int64_t deadline) = 0;
};

// CLOCK_MONOTONIC, slept on with clock_nanosleep(TIMER_ABSTIME).
class MonotonicPacer : public AsioPacer {
public:
    int64_t Now() override;
    void SleepUntil(int64_t deadline) override;
};

} // namespace pf

// The name of the driver's pacing thread, which delivers the switches.
inline constexpr char kNullPacerThreadName[] = "pf null pacer";
// The driver's name in the driver list: the one driver that plays nothing.
inline constexpr char kNullAsioDriverName[] = "Null";

class CNullAsioDriver : public CAsioDriverBase {
public:
    // A null pacer means the monotonic clock.
    explicit CNullAsioDriver(std::shared_ptr<pf::AsioPacer> pacer = nullptr);
    ~CNullAsioDriver() override;

protected:
    bool OnInit(Layout& layout) override;
    AsioError OnStart() override;
    // Waits at most one period for the pacing thread to notice. [any]
    void OnStop() override;

private:
    void PaceThread();

    const std::shared_ptr<pf::AsioPacer> m_pacer;
    std::thread m_thread;
};
