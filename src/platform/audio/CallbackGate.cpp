#include "platform/audio/CallbackGate.h"

#include <sched.h>
#include <time.h>

namespace pf {

void CallbackGate::Open()
{
    m_open.store(true);
}

// Both sides use sequentially consistent operations: a callback that counted
// itself in before the gate closed is waited for, and one that counts itself
// in after it sees the gate closed and leaves at once.
void CallbackGate::Close()
{
    m_open.store(false);
    for (int spins = 0; m_inside.load() != 0; ++spins) {
        if (spins < 100) {
            sched_yield();
        } else {
            const timespec pause{0, 100000};
            nanosleep(&pause, nullptr);
        }
    }
}

// A callback that finds the gate already closed leaves without counting
// itself: callbacks that keep knocking would otherwise keep the count above
// zero and hold Close() waiting for no one.
bool CallbackGate::Enter()
{
    if (!m_open.load())
        return false;
    m_inside.fetch_add(1);
    if (m_open.load())
        return true;
    m_inside.fetch_sub(1);
    return false;
}

void CallbackGate::Leave()
{
    m_inside.fetch_sub(1);
}

} // namespace pf
