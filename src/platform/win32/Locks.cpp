#include "platform/win32/Locks.h"

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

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

// Whether the calling thread released a mutex that hands over in turn while
// another thread waited for it, and how often the mutex had been taken anew
// by then.
thread_local bool t_owesTurn[RankedRecursiveMutex::kRankCount] = {};
thread_local unsigned long t_takesAtRelease[RankedRecursiveMutex::kRankCount] = {};

// The deletions the calling thread has put off, in order. Those from the
// floor on belong to its current hold of the graph mutex; a release scope
// raises the floor for its span. A thread that ends with some (one that
// ended inside a hold) runs them.
struct PutOff {
    void* object;
    void (*destroy)(void*);
};

class PutOffList {
public:
    PutOffList() = default;
    ~PutOffList() { RunFrom(0); }
    PutOffList(const PutOffList&) = delete;
    PutOffList& operator=(const PutOffList&) = delete;

    // Runs the deletions from `first` on, and those they put off in turn.
    void RunFrom(size_t first)
    {
        while (m_items.size() > first) {
            std::vector<PutOff> batch(m_items.begin() + std::ptrdiff_t(first), m_items.end());
            m_items.resize(first);
            for (const PutOff& item : batch)
                item.destroy(item.object);
        }
    }

    std::vector<PutOff> m_items;
    size_t m_floor = 0;
};

thread_local PutOffList t_putOff;

} // namespace

namespace detail {

void ThreadCheckFailed(const char* condition, const char* file, int line, const char* function)
{
    std::fprintf(stderr, "%s:%d: %s: Thread check `%s' failed.\n", file, line, function, condition);
    std::fflush(stderr);
    std::abort();
}

} // namespace detail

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
    PF_THREAD_CHECK(OrderAllows() && "mutexes taken out of order (graph, then audio-switch, then engine)");
    PF_THREAD_CHECK(t_noLockDepth == 0 && "a mutex taken where no lock may be taken");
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
    PF_THREAD_CHECK(!(m_rank == kGraphRank && IsAudioThread()) && "the graph mutex taken on an audio thread");
    const bool inTurn = HandsOver() && t_heldCount[m_rank] == 0;
    if (inTurn)
        WaitForTurn();
    if (!m_mutex.try_lock()) {
        Waiting(1);
        m_mutex.lock();
        Waiting(-1);
    }
    if (inTurn)
        TookAnew();
    Took();
}

bool RankedRecursiveMutex::try_lock()
{
    CheckTaking();
    if (!m_mutex.try_lock())
        return false;
    if (HandsOver() && t_heldCount[m_rank] == 0)
        TookAnew();
    Took();
    return true;
}

bool RankedRecursiveMutex::try_lock_for(std::chrono::nanoseconds timeout)
{
    CheckTaking();
    Waiting(1);
    const bool took = TimedTake(timeout);
    Waiting(-1);
    if (!took)
        return false;
    if (HandsOver() && t_heldCount[m_rank] == 0)
        TookAnew();
    Took();
    return true;
}

void RankedRecursiveMutex::WaitForTurn()
{
    if (!t_owesTurn[m_rank])
        return;
    t_owesTurn[m_rank] = false;
    const unsigned long released = t_takesAtRelease[m_rank];
    const auto turn = [&] { return m_waiting.load() == 0 || m_takes.load() != released; };
    if (turn())
        return;
    // Whoever takes the mutex or stops waiting for it after this count is
    // raised wakes the waits below; whoever did so before it, they see.
    ++m_turnWaiters;
    {
        std::unique_lock<std::mutex> lock(m_turnMutex);
        m_turn.wait(lock, turn);
    }
    --m_turnWaiters;
}

void RankedRecursiveMutex::Waiting(int change)
{
    m_waiting += change;
    if (change < 0 && HandsOver() && m_turnWaiters.load() > 0) {
        std::lock_guard<std::mutex> lock(m_turnMutex);
        m_turn.notify_all();
    }
}

void RankedRecursiveMutex::TookAnew()
{
    t_owesTurn[m_rank] = false;
    ++m_takes;
    if (m_turnWaiters.load() > 0) {
        std::lock_guard<std::mutex> lock(m_turnMutex);
        m_turn.notify_all();
    }
}

void RankedRecursiveMutex::Releasing()
{
    if (m_waiting.load() == 0)
        return;
    t_owesTurn[m_rank] = true;
    t_takesAtRelease[m_rank] = m_takes.load();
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
    PF_THREAD_CHECK(t_heldCount[m_rank] > 0 && "mutex released by a thread that does not hold it");
    --t_heldCount[m_rank];
    const bool letGo = t_heldCount[m_rank] == 0;
    if (HandsOver() && letGo)
        Releasing();
    m_mutex.unlock();
    // Outside the mutex: nobody else can reach what the hold put off.
    if (m_rank == kGraphRank && letGo) {
        ++detail::t_graphLetGo;
        t_putOff.RunFrom(t_putOff.m_floor);
    }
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
    if (m_mutex.GetRank() == RankedRecursiveMutex::kGraphRank) {
        ++detail::t_graphLetGo;
        m_outerPutOffFloor = t_putOff.m_floor;
        t_putOff.m_floor = t_putOff.m_items.size();
    }
    for (int i = 0; i < m_released; ++i)
        m_mutex.unlock();
}

MutexReleaseScope::~MutexReleaseScope()
{
    for (int i = 0; i < m_released; ++i)
        m_mutex.lock();
    if (m_mutex.GetRank() == RankedRecursiveMutex::kGraphRank)
        t_putOff.m_floor = m_outerPutOffFloor;
}

void DeleteAfterGraphHold(void* object, void (*destroy)(void*))
{
    if (!object)
        return;
    if (t_heldCount[RankedRecursiveMutex::kGraphRank] == 0) {
        destroy(object);
        return;
    }
    t_putOff.m_items.push_back({object, destroy});
}

size_t PutOffDeletions()
{
    return t_putOff.m_items.size();
}

} // namespace pf
