// The program-wide locks and the role of each thread.
//
// Three recursive mutexes, taken in this order by a thread that needs more
// than one:
// - the graph mutex serialises every walk and every change of the component
//   graph (pulls, pushes, triggers, MIDI sent down the graph, creating,
//   deleting and linking components) between the GUI thread, MIDI input and
//   workers. Audio threads never take it.
// - the audio-switch mutex guards the pausing of audio while a preset
//   manager switches programs.
// - the engine mutex guards compiling, switching audio engines and the
//   render callbacks; audio threads take it with a bounded wait only.
// All three are recursive because engine operations call each other with the
// lock held. The thread checks (ThreadCheck.h) assert the order on every
// lock, per thread.
//
// The graph mutex hands over in turn: a thread that releases it while
// another waits for it does not take it again before that one has had it. A
// GUI thread busy drawing, which takes it once per event, would otherwise
// take it back before the waiting MIDI input thread woke, event after event,
// and hold MIDI off for seconds.
//
// Each thread states its role where it starts (ThreadRoleScope); thread checks
// at the graph's choke points use it to refuse a graph walk on an audio
// thread or without the graph mutex (CheckGraphWalk below).
//
// A hold of the graph mutex is also the life of what its walks were handed:
// deletions put off with DeleteAfterGraphHold run when the thread lets go of
// its outermost hold (below).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "platform/win32/ThreadCheck.h"

namespace pf {

// ---------------------------------------------------------------------------
// Thread roles
enum class ThreadRole { Unset, Gui, Audio, Midi, Worker };

namespace detail {
// In the header so that the message service, in the library below this one,
// reads the role without linking to it.
inline thread_local ThreadRole t_threadRole = ThreadRole::Unset;
// How often the calling thread has let go of the graph mutex (its outermost
// hold, or for a release scope); read by every link a value pull crosses.
inline thread_local unsigned long t_graphLetGo = 0;
} // namespace detail

// The calling thread's role; Unset until a scope or SetThreadRole names it.
// [rt]
inline ThreadRole CurrentThreadRole()
{
    return detail::t_threadRole;
}

inline bool IsAudioThread()
{
    return detail::t_threadRole == ThreadRole::Audio;
}

// Names the calling thread's role for the rest of its life. [rt]
void SetThreadRole(ThreadRole role);

// Names the calling thread's role for the scope and restores the previous
// one after it. [rt]
class ThreadRoleScope {
public:
    explicit ThreadRoleScope(ThreadRole role);
    ~ThreadRoleScope();
    ThreadRoleScope(const ThreadRoleScope&) = delete;
    ThreadRoleScope& operator=(const ThreadRoleScope&) = delete;

private:
    ThreadRole m_previous;
};

// Marks a render entry point: inside it the thread is an audio thread, and
// the graph mutex, graph walks and message boxes fail their thread checks.
// [rt]
class AudioThreadScope : public ThreadRoleScope {
public:
    AudioThreadScope() : ThreadRoleScope(ThreadRole::Audio) {}
};

// ---------------------------------------------------------------------------
// Ranked recursive mutexes
class RankedRecursiveMutex {
public:
    // Ranks order the mutexes: a thread may take a mutex while it holds
    // mutexes of lower rank only, unless it already holds this one.
    enum Rank { kGraphRank = 0, kAudioSwitchRank = 1, kEngineRank = 2, kRankCount = 3 };

    explicit RankedRecursiveMutex(Rank rank) : m_rank(rank) {}
    RankedRecursiveMutex(const RankedRecursiveMutex&) = delete;
    RankedRecursiveMutex& operator=(const RankedRecursiveMutex&) = delete;

    // Waits without time-out; on the graph mutex, behind the threads already
    // waiting when the caller last released it. Checks the lock order. [any]
    void lock();
    bool try_lock();
    // Waits at most the given time; the audio threads' form. [audio]
    bool try_lock_for(std::chrono::nanoseconds timeout);
    void unlock();

    // For the thread checks of the helpers named ...NoLock. [rt]
    bool IsHeldByCurrentThread() const;
    // How many times the calling thread holds it. [rt]
    int HeldCountByCurrentThread() const;
    // How many times the calling thread has taken it so far, re-entries
    // included (tests and diagnostics: whether a call took the lock). [rt]
    long TakeCountByCurrentThread() const;
    // How many threads wait to take the graph mutex (tests and diagnostics;
    // 0 for the other mutexes). [rt]
    int WaitingThreads() const { return m_waiting.load(); }
    Rank GetRank() const { return m_rank; }

private:
    bool OrderAllows() const;
    // The bounded wait without the bookkeeping.
    bool TimedTake(std::chrono::nanoseconds timeout);
    // The thread checks before a lock, and the bookkeeping after one.
    void CheckTaking() const;
    void Took();
    // The hand-over in turn (the graph mutex's): a thread taking the mutex
    // anew first waits while a thread that waited when it last released the
    // mutex still waits and has not had it.
    bool HandsOver() const { return m_rank == kGraphRank; }
    void WaitForTurn();
    void Waiting(int change);
    void TookAnew();
    void Releasing();

    std::recursive_timed_mutex m_mutex;
    const Rank m_rank;
    // Threads waiting in lock or try_lock_for, how often a thread has taken
    // the mutex anew (not re-entering it), and threads waiting for their turn.
    std::atomic<int> m_waiting{0};
    std::atomic<unsigned long> m_takes{0};
    std::atomic<int> m_turnWaiters{0};
    std::mutex m_turnMutex;
    std::condition_variable m_turn;
};

RankedRecursiveMutex& GraphMutex();
RankedRecursiveMutex& AudioSwitchMutex();
RankedRecursiveMutex& EngineMutex();

// Releases every hold the calling thread has on a mutex for the scope (a
// sleep, a wait for another thread) and takes them back at its end, so other
// threads can walk the graph meanwhile. A thread that does not hold the mutex
// releases nothing. The deletions that the interrupted hold of the graph
// mutex put off wait for its real end: the walk that made them goes on after
// the scope; holds taken inside the scope run only their own. [any]
class MutexReleaseScope {
public:
    explicit MutexReleaseScope(RankedRecursiveMutex& mutex);
    ~MutexReleaseScope();
    MutexReleaseScope(const MutexReleaseScope&) = delete;
    MutexReleaseScope& operator=(const MutexReleaseScope&) = delete;

private:
    RankedRecursiveMutex& m_mutex;
    int m_released;
    // Where the put-off deletions of the hold outside began (the graph
    // mutex's); those of the interrupted hold lie above it.
    size_t m_outerPutOffFloor = 0;
};

// The graph mutex released around a sleep or a wait. [any]
class GraphMutexReleaseScope : public MutexReleaseScope {
public:
    GraphMutexReleaseScope() : MutexReleaseScope(GraphMutex()) {}
};

// ---------------------------------------------------------------------------
// Deletions put off to the end of a hold of the graph mutex
//
// A component that answers a pull with an object it makes anew at every
// pull (a pen, a font, a float array ...) replaces the one it answered
// before, which the walk that was handed it may still use: its puller may
// pull again before it reads the first answer, and a link gives its kept
// answer to the later paths of its pull walk (Link.h). Every walk runs
// inside one hold of the graph mutex, so the replaced object is deleted,
// with `destroy`, when the calling thread lets go of its outermost hold, in
// the order it was put off (a MutexReleaseScope, after which the walk goes
// on, does not end the hold); by a thread that holds none, at once. What a
// puller keeps beyond its hold it copies. [any]
void DeleteAfterGraphHold(void* object, void (*destroy)(void*));
// How many deletions the calling thread has put off (tests). [any]
size_t PutOffDeletions();
// How often the calling thread has let go of the graph mutex, at the end of
// its outermost hold or for a release scope: while it was let go, other
// walks may have replaced what this thread's walk was handed. [any]
inline unsigned long GraphLetGoCount()
{
    return detail::t_graphLetGo;
}

// Marks a stretch that must take no lock (a path tagged [rt]): the thread
// checks fail when one of the mutexes above is taken inside it. LocksTaken counts
// the locks the thread took since the scope began, in every build, for the
// tests of those paths. Scopes nest. [rt]
class NoLockScope {
public:
    NoLockScope();
    ~NoLockScope();
    NoLockScope(const NoLockScope&) = delete;
    NoLockScope& operator=(const NoLockScope&) = delete;

    int LocksTaken() const;

private:
    unsigned m_takenBefore;
};

// ---------------------------------------------------------------------------
// The thread contract of the graph, checked where the thread checks are on
// (ThreadCheck.h).
//
// A graph walk (a pull, push or trigger crossing a link or a wireless
// partnership, the compile walks) and a graph change (creating, deleting,
// linking, unlinking, relinking or detaching components, editing partner
// lists) are allowed on any thread but an audio thread, and only while the
// thread holds the graph mutex. The links, the connectors' link lists, the
// wireless partner lists, the module content and the making and deleting of
// components check it, so every walk and change passes a check; the window
// layer (once per event), MIDI input (once per message), timers and workers
// (once per run) take the mutex. Helpers named ...NoLock that need the
// engine mutex check EngineMutex().IsHeldByCurrentThread(). [rt]
inline void CheckGraphWalk()
{
    PF_THREAD_CHECK(!IsAudioThread() && "graph walk on an audio thread");
    PF_THREAD_CHECK(GraphMutex().IsHeldByCurrentThread() && "graph walk without the graph mutex");
}

inline void CheckGraphChange()
{
    PF_THREAD_CHECK(!IsAudioThread() && "graph change on an audio thread");
    PF_THREAD_CHECK(GraphMutex().IsHeldByCurrentThread() && "graph change without the graph mutex");
}

// The message service and the window layer: never on an audio thread, which
// reports through the audio report ring instead (AudioReportRing.h). [rt]
inline void CheckNotAudioThread()
{
    PF_THREAD_CHECK(!IsAudioThread() && "message box on an audio thread");
}

} // namespace pf
