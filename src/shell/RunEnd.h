// The end of a run, kept whatever the run's threads do.
//
// A run ends at SIGINT or SIGTERM, at the end of its --seconds, when its
// window closes or when its render is done, always through the ordered
// shut-down on the GUI thread. A thread that never returns (a schematic
// looping on the GUI thread, a worker that never yields the graph mutex the
// shut-down needs) would keep the process alive for ever, so a watchdog
// thread keeps the time: from the moment the end is asked for (a signal, the
// time limit, the render's end; a window the user closes starts no count,
// since a box of the shut-down may wait for the user), the ordered
// shut-down has kShutDownSeconds; past that the process ends at once with
// kExitInterrupted. Its outputs go with it: they take their names only once
// the ordered shut-down is done (CWavRender::KeepNamingForCommit,
// pf::FileReplacement), so nothing half-written is left.
//
// The signal handlers do only what is safe there: they note the signal, ask
// the loops to stop (pf::ui::RequestStop) and wake the watchdog through a
// descriptor.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace pf {

// The time the ordered shut-down has once the run's end was asked for.
inline constexpr int kShutDownSeconds = 5;

class RunEnd {
public:
    // Installs the handlers of SIGINT and SIGTERM and starts the watchdog;
    // one object per process. Its message begins with `programName`. [gui]
    explicit RunEnd(std::string programName);
    // Stands the watchdog down (as Finish) and gives both signals their
    // default action back. [gui]
    ~RunEnd();
    RunEnd(const RunEnd&) = delete;
    RunEnd& operator=(const RunEnd&) = delete;

    // Asks for the run's end `seconds` from now; 0: no time limit. [gui]
    void SetTimeLimit(double seconds);
    // The run's end has begun (its render finished): the rest of it has
    // kShutDownSeconds, unless a signal or the time limit started the count
    // earlier. [any]
    void BeginEnd();
    // The ordered shut-down is done: the watchdog ends nothing from now on.
    // When it is ending the process already, this waits for that. [gui]
    void Finish();

private:
    // What asked for the end, for the message.
    enum class Cause : int { kNone, kSignal, kTimeLimit, kRunEnd };

    void Watch();
    // Starts the count unless it runs; true when it was started now.
    bool StartCount(Cause cause, int64_t now);
    // Ends the process unless the shut-down finished meanwhile.
    void EndProcess();
    // How long the watchdog may sleep from `now`: -1 for ever.
    int WaitMilliseconds(int64_t now) const;

    const std::string m_programName;
    int m_wake = -1;
    std::atomic<int64_t> m_limitAt{0};   // steady nanoseconds; 0: none
    std::atomic<int64_t> m_countFrom{0}; // steady nanoseconds; 0: not counting
    std::atomic<int> m_cause{int(Cause::kNone)};
    std::atomic<bool> m_finished{false};
    // Held by the watchdog while it ends the process and by Finish, so
    // that the two never cross.
    std::mutex m_endMutex;
    std::thread m_watchdog;
};

} // namespace pf
