#include "shell/RunEnd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/window/Ui.h"
#include "shell/CommandLine.h"

namespace pf {
namespace {

// The signal that asked for the end (0: none yet) and the watchdog's
// descriptor, read by the handler.
std::atomic<int> g_stopSignal{0};
std::atomic<int> g_wakeDescriptor{-1};

constexpr int64_t kNanosecondsPerSecond = 1000000000;
// SIGHUP is what a run started from a terminal gets when the terminal is
// closed.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kStopSignalCount = sizeof kStopSignals / sizeof kStopSignals[0];

// What each stop signal did before the handlers came, given back at the end.
struct sigaction g_earlierActions[kStopSignalCount];

int64_t SteadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void WakeWatchdog()
{
    const int descriptor = g_wakeDescriptor.load();
    if (descriptor < 0)
        return;
    const uint64_t one = 1;
    const ssize_t written = ::write(descriptor, &one, sizeof one);
    (void)written;
}

// Only async-signal-safe work: atomics, the loop's stop, a write.
void OnStopSignal(int signal)
{
    const int savedErrno = errno;
    int none = 0;
    g_stopSignal.compare_exchange_strong(none, signal);
    pf::ui::RequestStop();
    WakeWatchdog();
    errno = savedErrno;
}

// Whether the run leaves the signal as it found it: hangups ignored by
// whoever started the program (nohup) stay ignored, so that the run
// outlives its terminal as it was asked to.
bool KeepsEarlierAction(size_t index)
{
    return kStopSignals[index] == SIGHUP && g_earlierActions[index].sa_handler == SIG_IGN;
}

void InstallStopHandlers()
{
    struct sigaction action { };
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : kStopSignals)
        sigaddset(&action.sa_mask, signal);
    for (size_t i = 0; i < kStopSignalCount; ++i) {
        ::sigaction(kStopSignals[i], nullptr, &g_earlierActions[i]);
        if (!KeepsEarlierAction(i))
            ::sigaction(kStopSignals[i], &action, nullptr);
    }
}

void RestoreEarlierActions()
{
    for (size_t i = 0; i < kStopSignalCount; ++i)
        if (!KeepsEarlierAction(i))
            ::sigaction(kStopSignals[i], &g_earlierActions[i], nullptr);
}

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "SIGTERM";
    }
}

} // namespace

RunEnd::RunEnd(std::string programName) : m_programName(std::move(programName))
{
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    g_wakeDescriptor = m_wake;
    InstallStopHandlers();
    m_watchdog = std::thread(&RunEnd::Watch, this);
}

RunEnd::~RunEnd()
{
    Finish();
    RestoreEarlierActions();
    g_wakeDescriptor = -1;
    if (m_wake >= 0)
        ::close(m_wake);
}

void RunEnd::SetTimeLimit(double seconds)
{
    m_limitAt = seconds > 0.0 ? SteadyNanoseconds() + int64_t(seconds * double(kNanosecondsPerSecond)) : 0;
    WakeWatchdog();
}

void RunEnd::BeginEnd()
{
    if (StartCount(Cause::kRunEnd, SteadyNanoseconds()))
        WakeWatchdog();
}

void RunEnd::BeginPaint()
{
    std::lock_guard<std::mutex> lock(m_endMutex);
    // After a signal the count runs through the paint.
    if (g_stopSignal != 0)
        return;
    m_paintFrom = SteadyNanoseconds();
    WakeWatchdog();
}

void RunEnd::EndPaint()
{
    {
        std::lock_guard<std::mutex> lock(m_endMutex);
        const int64_t paintFrom = m_paintFrom.exchange(0);
        if (paintFrom == 0)
            return;
        // The count goes on where it stood when the paint began; one that
        // began during the paint begins now.
        const int64_t now = SteadyNanoseconds();
        const int64_t countFrom = m_countFrom;
        if (countFrom != 0)
            m_countFrom = countFrom < paintFrom ? countFrom + (now - paintFrom) : now;
    }
    WakeWatchdog();
}

const char* RunEnd::StopSignalName() const
{
    const int signal = g_stopSignal;
    return signal != 0 ? SignalName(signal) : nullptr;
}

void RunEnd::Finish()
{
    {
        std::lock_guard<std::mutex> lock(m_endMutex);
        m_finished = true;
    }
    WakeWatchdog();
    if (m_watchdog.joinable())
        m_watchdog.join();
}

bool RunEnd::StartCount(Cause cause, int64_t now)
{
    int64_t notCounting = 0;
    if (!m_countFrom.compare_exchange_strong(notCounting, now))
        return false;
    m_cause = int(cause);
    return true;
}

int RunEnd::WaitMilliseconds(int64_t now) const
{
    int64_t until = INT64_MAX;
    if (m_paintFrom != 0)
        until = m_paintFrom + kPaintSeconds * kNanosecondsPerSecond;
    else if (m_countFrom != 0)
        until = m_countFrom + kShutDownSeconds * kNanosecondsPerSecond;
    else if (m_limitAt != 0)
        until = m_limitAt;
    if (until == INT64_MAX)
        return -1;
    // Rounded up, so that the watchdog does not wake just before its time.
    const int64_t milliseconds = (until - now + 999999) / 1000000;
    return int(std::max<int64_t>(0, std::min<int64_t>(milliseconds, INT_MAX)));
}

void RunEnd::Watch()
{
    while (!m_finished) {
        const int64_t now = SteadyNanoseconds();
        if (g_stopSignal != 0)
            StartCount(Cause::kSignal, now);
        if (m_limitAt != 0 && now >= m_limitAt && StartCount(Cause::kTimeLimit, now))
            pf::ui::RequestStop();
        {
            std::lock_guard<std::mutex> lock(m_endMutex);
            EndWhenDueNoLock(now);
        }
        pollfd wake{m_wake, POLLIN, 0};
        // Without its descriptor it looks again now and then.
        if (::poll(&wake, 1, m_wake < 0 ? 100 : WaitMilliseconds(now)) > 0) {
            uint64_t count = 0;
            const ssize_t read = ::read(m_wake, &count, sizeof count);
            (void)read;
        }
    }
}

void RunEnd::EndWhenDueNoLock(int64_t now)
{
    if (m_finished)
        return;
    if (m_paintFrom != 0 && g_stopSignal != 0) {
        // A signal during the paint: the count runs from the signal.
        m_paintFrom = 0;
        m_countFrom = now;
        m_cause = int(Cause::kSignal);
    }
    if (m_paintFrom != 0) {
        if (now >= m_paintFrom + kPaintSeconds * kNanosecondsPerSecond)
            EndProcessNoLock("the screenshot's paint", kPaintSeconds, false);
        return;
    }
    if (m_countFrom != 0 && now >= m_countFrom + kShutDownSeconds * kNanosecondsPerSecond)
        EndProcessNoLock("its shut-down", kShutDownSeconds, true);
}

void RunEnd::EndProcessNoLock(const char* what, int seconds, bool sayCause)
{
    // Nothing here allocates: a stuck thread may hold the allocator's lock.
    const char* of = "";
    const char* cause = "";
    switch (sayCause ? Cause(m_cause.load()) : Cause::kNone) {
    case Cause::kSignal:
        of = " of ";
        cause = SignalName(g_stopSignal);
        break;
    case Cause::kTimeLimit:
        of = " of ";
        cause = "the end of --seconds";
        break;
    case Cause::kNone:
    case Cause::kRunEnd:
        break;
    }
    char message[512];
    const int length = std::snprintf(message, sizeof message,
        "%s: the run was ended: %s did not finish within %d seconds%s%s\n", m_programName.c_str(), what,
        seconds, of, cause);
    if (length > 0) {
        const ssize_t written
            = ::write(STDERR_FILENO, message, std::min<size_t>(size_t(length), sizeof message - 1));
        (void)written;
    }
    // Nothing else runs: no destructor, no handler of the threads still
    // stuck; the outputs without names go with the process.
    ::_exit(kExitInterrupted);
}

} // namespace pf
