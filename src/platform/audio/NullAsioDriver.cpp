/*
 * Paces a driver without hardware from a thread of its own. Starting the driver launches the
 * thread, which sleeps until each deadline on the pacer's clock and then delivers one switch
 * through the base class. The thread ends itself when a switch is refused, so stopping only has to
 * join it.
 */
#include "platform/audio/NullAsioDriver.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <time.h>

#include "platform/win32/ThreadName.h"

namespace pf {

int64_t MonotonicPacer::Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void MonotonicPacer::SleepUntil(int64_t deadline)
{
    const timespec until{time_t(deadline / 1000000000), long(deadline % 1000000000)};
    // clock_nanosleep returns its error instead of setting errno. The deadline is absolute, so a
    // sleep cut short by a signal resumes without drift.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

} // namespace pf

CNullAsioDriver::CNullAsioDriver(std::shared_ptr<pf::AsioPacer> pacer)
    : CAsioDriverBase(kNullAsioDriverName), m_pacer(pacer ? std::move(pacer) : std::make_shared<pf::MonotonicPacer>())
{
}

CNullAsioDriver::~CNullAsioDriver()
{
    Shutdown();
}

bool CNullAsioDriver::OnInit(Layout& layout)
{
    layout = Layout();
    return true;
}

AsioError CNullAsioDriver::OnStart()
{
    m_thread = std::thread(&CNullAsioDriver::PaceThread, this);
    return kAsioOk;
}

void CNullAsioDriver::OnStop()
{
    if (m_thread.joinable())
        m_thread.join();
}

void CNullAsioDriver::PaceThread()
{
    pf::SetCurrentThreadName(kNullPacerThreadName);
    const double rate = GetLayout().sampleRate;
    // Nanoseconds from the start to the k-th deadline, and back.
    const long double periodNs = (long double)BufferSize() * 1e9L / (long double)rate;
    auto offset = [periodNs](int64_t k) { return int64_t(std::llroundl((long double)k * periodNs)); };

    const int64_t start = m_pacer->Now();
    int64_t k = 1;
    for (int32_t half = 0;; half ^= 1) {
        m_pacer->SleepUntil(start + offset(k));
        if (!DeliverSwitch(half, true))
            return;
        ++k;
        const int64_t now = m_pacer->Now();
        if (start + offset(k) > now)
            continue;
        // Overrun: the next deadline is the first one still ahead.
        k = std::max<int64_t>(k, int64_t((long double)(now - start) / periodNs));
        // The division can land on a deadline already passed. With a 10 ms period and 37 ms
        // elapsed it gives 3, due at 30 ms, so k moves on to 4.
        while (start + offset(k) <= now)
            ++k;
    }
}
