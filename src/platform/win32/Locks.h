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
// lock held. Debug builds assert the order on every lock, per thread.
//
// Each thread states its role where it starts (ThreadRoleScope); debug checks
// at the graph's choke points use it to refuse a graph walk on an audio
// thread or without the graph mutex.
#pragma once

#include <chrono>
#include <mutex>

namespace pf {

// ---------------------------------------------------------------------------
// Thread roles
enum class ThreadRole { Unset, Gui, Audio, Midi, Worker };

// The calling thread's role; Unset until a scope or SetThreadRole names it.
// [rt]
ThreadRole CurrentThreadRole();
bool IsAudioThread();
// Names the calling thread's role for the rest of its life. [any]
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

// Marks a render entry point: inside it the thread is an audio thread. [rt]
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

    // Waits without time-out. Asserts the lock order in debug builds. [any]
    void lock();
    bool try_lock();
    // Waits at most the given time; the audio threads' form. [rt]
    bool try_lock_for(std::chrono::nanoseconds timeout);
    void unlock();

    // For the asserts of the helpers named ...NoLock. [rt]
    bool IsHeldByCurrentThread() const;
    // How many times the calling thread holds it. [rt]
    int HeldCountByCurrentThread() const;
    // How many times the calling thread has taken it so far, re-entries
    // included (tests and diagnostics: whether a call took the lock). [rt]
    long TakeCountByCurrentThread() const;
    Rank GetRank() const { return m_rank; }

private:
    bool OrderAllows() const;
    // The bounded wait without the bookkeeping.
    bool TimedTake(std::chrono::nanoseconds timeout);

    std::recursive_timed_mutex m_mutex;
    const Rank m_rank;
};

RankedRecursiveMutex& GraphMutex();
RankedRecursiveMutex& AudioSwitchMutex();
RankedRecursiveMutex& EngineMutex();

// Releases every hold the calling thread has on a mutex for the scope (a
// sleep, a wait for another thread) and takes them back at its end, so other
// threads can walk the graph meanwhile. A thread that does not hold the mutex
// releases nothing. [any]
class MutexReleaseScope {
public:
    explicit MutexReleaseScope(RankedRecursiveMutex& mutex);
    ~MutexReleaseScope();
    MutexReleaseScope(const MutexReleaseScope&) = delete;
    MutexReleaseScope& operator=(const MutexReleaseScope&) = delete;

private:
    RankedRecursiveMutex& m_mutex;
    int m_released;
};

// The graph mutex released around a sleep or a wait. [any]
class GraphMutexReleaseScope : public MutexReleaseScope {
public:
    GraphMutexReleaseScope() : MutexReleaseScope(GraphMutex()) {}
};

} // namespace pf
