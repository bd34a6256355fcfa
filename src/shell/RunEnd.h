// The end of a run, kept whatever the run's threads do.
//
// A run ends at a stop signal, at the end of its --seconds, when its
// window closes or when its render is done, always through the ordered
// shut-down on the GUI thread. A thread that never returns (a schematic
// looping on the GUI thread, a worker that never yields the graph mutex the
// shut-down needs) would keep the process alive for ever, so a watchdog
// thread keeps the time: from the moment the end is asked for (a signal, the
// time limit, the render's end; a window the user closes starts no count,
// since a box of the shut-down may wait for the user), the ordered
// shut-down has kShutDownSeconds; past that the process ends at once with
// kExitInterrupted. An output takes its name only once it is whole
// (CWavRender::KeepNamingForCommit, pf::FileReplacement), so nothing
// half-written is left, and the program names a finished render before it
// paints the screenshot, so that the watchdog never takes a finished output
// with it.
//
// The stop signals are SIGINT, SIGTERM and SIGHUP (the terminal the run was
// started from closed). Hangups ignored by whoever started the program
// (nohup) stay ignored: the run outlives its terminal as it was asked to.
//
// The screenshot's paint is not counted: a front panel may take seconds to
// draw, and a run with its render done would otherwise lose both. Between
// BeginPaint and EndPaint the count stands still; the paint has
// kPaintSeconds of its own, after which the process ends as above (a paint
// that never returns is a schematic that never lets go). A signal asks for
// the end now: after one the count runs through the paint, and one during
// the paint starts it again from the signal.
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
// The time the screenshot's paint has, outside the shut-down's count.
inline constexpr int kPaintSeconds = 60;

class RunEnd {
public:
    // Installs the handlers of the stop signals and starts the watchdog;
    // one object per process. Its message begins with `programName`. [gui]
    explicit RunEnd(std::string programName);
    // Stands the watchdog down (as Finish) and gives the stop signals their
    // earlier actions back. [gui]
    ~RunEnd();
    RunEnd(const RunEnd&) = delete;
    RunEnd& operator=(const RunEnd&) = delete;

    // Asks for the run's end `seconds` from now; 0: no time limit. [gui]
    void SetTimeLimit(double seconds);
    // The run's end has begun (its render finished): the rest of it has
    // kShutDownSeconds, unless a signal or the time limit started the count
    // earlier. [any]
    void BeginEnd();
    // The screenshot's paint begins and ends: the count stands still
    // meanwhile (see above). [gui]
    void BeginPaint();
    void EndPaint();
    // The signal that asked for the run's end ("SIGINT", "SIGTERM",
    // "SIGHUP"); null while none has. [any]
    const char* StopSignalName() const;
    // The ordered shut-down is done: the watchdog ends nothing from now on.
    // When it is ending the process already, this waits for that. [gui]
    void Finish();

private:
    // What asked for the end, for the message.
    enum class Cause : int { kNone, kSignal, kTimeLimit, kRunEnd };

    void Watch();
    // Starts the count unless it runs; true when it was started now.
    bool StartCount(Cause cause, int64_t now);
    // Ends the process when its time is up: the count's, or the paint's.
    // (m_endMutex held)
    void EndWhenDueNoLock(int64_t now);
    // Ends the process: `what` ran longer than `seconds` (after what
    // asked for the end, when `sayCause`). (m_endMutex held)
    void EndProcessNoLock(const char* what, int seconds, bool sayCause);
    // How long the watchdog may sleep from `now`: -1 for ever.
    int WaitMilliseconds(int64_t now) const;

    const std::string m_programName;
    int m_wake = -1;
    std::atomic<int64_t> m_limitAt{0};   // steady nanoseconds; 0: none
    std::atomic<int64_t> m_countFrom{0}; // steady nanoseconds; 0: not counting
    std::atomic<int> m_cause{int(Cause::kNone)};
    std::atomic<bool> m_finished{false};
    // When the screenshot's paint began (steady nanoseconds); 0: no paint
    // holds the count.
    std::atomic<int64_t> m_paintFrom{0};
    // Held by the watchdog while it decides to end the process and ends it,
    // by Finish and by the paint's begin and end, so that none of them
    // cross.
    std::mutex m_endMutex;
    std::thread m_watchdog;
};

} // namespace pf
