#include "platform/win32/Locks.h"

#include <cassert>
#include <thread>

// Whether this is a ThreadSanitizer build (GCC names it one way, clang the
// other).
#if defined(__SANITIZE_THREAD__)
#define PF_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PF_THREAD_SANITIZER 1
#endif
#endif
#ifndef PF_THREAD_SANITIZER
#define PF_THREAD_SANITIZER 0
#endif

namespace pf {
namespace {

// How often the calling thread holds each rank.
thread_local int t_heldCount[RankedRecursiveMutex::kRankCount] = {};
// How often the calling thread has taken each rank.
thread_local long t_takeCount[RankedRecursiveMutex::kRankCount] = {};

// The locks the calling thread took, and how deep it is in no-lock scopes.
thread_local unsigned t_locksTaken = 0;
thread_local int t_noLockDepth = 0;

} // namespace

void SetThreadRole(ThreadRole role)
{
    detail::t_threadRole = role;
}

ThreadRoleScope::ThreadRoleScope(ThreadRole role) : m_previous(detail::t_threadRole)
{
    detail::t_threadRole = role;
}

ThreadRoleScope::~ThreadRoleScope()
{
    detail::t_threadRole = m_previous;
}

bool RankedRecursiveMutex::OrderAllows() const
{
    if (t_heldCount[m_rank] > 0)
        return true;
    for (int higher = m_rank + 1; higher < kRankCount; ++higher)
        if (t_heldCount[higher] > 0)
            return false;
    return true;
}

void RankedRecursiveMutex::CheckTaking() const
{
    assert(OrderAllows() && "mutexes taken out of order (graph, then audio-switch, then engine)");
    assert(t_noLockDepth == 0 && "a mutex taken where no lock may be taken");
}

void RankedRecursiveMutex::Took()
{
    ++t_heldCount[m_rank];
    ++t_takeCount[m_rank];
    ++t_locksTaken;
}

void RankedRecursiveMutex::lock()
{
    CheckTaking();
    assert(!(m_rank == kGraphRank && IsAudioThread()) && "the graph mutex taken on an audio thread");
    m_mutex.lock();
    Took();
}

bool RankedRecursiveMutex::try_lock()
{
    CheckTaking();
    if (!m_mutex.try_lock())
        return false;
    Took();
    return true;
}

bool RankedRecursiveMutex::try_lock_for(std::chrono::nanoseconds timeout)
{
    CheckTaking();
    if (!TimedTake(timeout))
        return false;
    Took();
    return true;
}

#if PF_THREAD_SANITIZER
// The library's timed wait takes the mutex through pthread_mutex_clocklock,
// which ThreadSanitizer does not see: it would miss the lock and report the
// unlock. Under it the wait polls try_lock until the deadline instead.
bool RankedRecursiveMutex::TimedTake(std::chrono::nanoseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (m_mutex.try_lock())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::yield();
    }
}
#else
bool RankedRecursiveMutex::TimedTake(std::chrono::nanoseconds timeout)
{
    return m_mutex.try_lock_for(timeout);
}
#endif

void RankedRecursiveMutex::unlock()
{
    assert(t_heldCount[m_rank] > 0 && "mutex released by a thread that does not hold it");
    --t_heldCount[m_rank];
    m_mutex.unlock();
}

bool RankedRecursiveMutex::IsHeldByCurrentThread() const
{
    return t_heldCount[m_rank] > 0;
}

int RankedRecursiveMutex::HeldCountByCurrentThread() const
{
    return t_heldCount[m_rank];
}

long RankedRecursiveMutex::TakeCountByCurrentThread() const
{
    return t_takeCount[m_rank];
}

// The mutexes are never destroyed: audio and MIDI threads may still take
// them while the program exits.
RankedRecursiveMutex& GraphMutex()
{
    static RankedRecursiveMutex* mutex = new RankedRecursiveMutex(RankedRecursiveMutex::kGraphRank);
    return *mutex;
}

RankedRecursiveMutex& AudioSwitchMutex()
{
    static RankedRecursiveMutex* mutex = new RankedRecursiveMutex(RankedRecursiveMutex::kAudioSwitchRank);
    return *mutex;
}

RankedRecursiveMutex& EngineMutex()
{
    static RankedRecursiveMutex* mutex = new RankedRecursiveMutex(RankedRecursiveMutex::kEngineRank);
    return *mutex;
}

NoLockScope::NoLockScope() : m_takenBefore(t_locksTaken)
{
    ++t_noLockDepth;
}

NoLockScope::~NoLockScope()
{
    --t_noLockDepth;
}

int NoLockScope::LocksTaken() const
{
    return int(t_locksTaken - m_takenBefore);
}

MutexReleaseScope::MutexReleaseScope(RankedRecursiveMutex& mutex)
    : m_mutex(mutex), m_released(mutex.HeldCountByCurrentThread())
{
    for (int i = 0; i < m_released; ++i)
        m_mutex.unlock();
}

MutexReleaseScope::~MutexReleaseScope()
{
    for (int i = 0; i < m_released; ++i)
        m_mutex.lock();
}

} // namespace pf
