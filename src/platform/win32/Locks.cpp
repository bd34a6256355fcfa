#include "platform/win32/Locks.h"

#include <cassert>

namespace pf {
namespace {

// How often the calling thread holds each rank.
thread_local int t_heldCount[RankedRecursiveMutex::kRankCount] = {};

[[maybe_unused]] bool OrderAllows(int rank)
{
    if (t_heldCount[rank] > 0)
        return true;
    for (int higher = rank + 1; higher < RankedRecursiveMutex::kRankCount; ++higher)
        if (t_heldCount[higher] > 0)
            return false;
    return true;
}

} // namespace

void RankedRecursiveMutex::lock()
{
    assert(OrderAllows(m_rank) && "audio-switch mutex taken while holding the engine mutex");
    m_mutex.lock();
    ++t_heldCount[m_rank];
}

bool RankedRecursiveMutex::try_lock()
{
    if (!m_mutex.try_lock())
        return false;
    ++t_heldCount[m_rank];
    return true;
}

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

// The two mutexes are never destroyed: audio and MIDI threads may still take
// them while the program exits.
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

} // namespace pf
