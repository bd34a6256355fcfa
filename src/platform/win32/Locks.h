// The program-wide engine mutex and audio-switch mutex.
//
// The engine mutex guards compiling, switching audio engines and the ASIO
// callback; the audio-switch mutex guards the pausing of audio while programs
// are switched. Both are recursive, because engine operations call each
// other with the lock held. A thread that needs both takes the audio-switch
// mutex first; debug builds assert that order on every lock, per thread
// (taking the audio-switch mutex while holding only the engine mutex would
// deadlock against the ASIO callback).
#pragma once

#include <mutex>

namespace pf {

class RankedRecursiveMutex {
public:
    // Ranks order the mutexes: a thread may take a mutex while it holds
    // mutexes of lower rank only, unless it already holds this one.
    enum Rank { kAudioSwitchRank = 0, kEngineRank = 1, kRankCount = 2 };

    explicit RankedRecursiveMutex(Rank rank) : m_rank(rank) {}
    RankedRecursiveMutex(const RankedRecursiveMutex&) = delete;
    RankedRecursiveMutex& operator=(const RankedRecursiveMutex&) = delete;

    // Waits without time-out. Asserts the lock order in debug builds. [any]
    void lock();
    bool try_lock();
    void unlock();

    // For the asserts of the helpers named ...NoLock. [any]
    bool IsHeldByCurrentThread() const;

private:
    std::recursive_mutex m_mutex;
    const Rank m_rank;
};

RankedRecursiveMutex& AudioSwitchMutex();
RankedRecursiveMutex& EngineMutex();

} // namespace pf
