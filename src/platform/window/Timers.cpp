// Window timers and thread timers on the foundation's clock: the loop asks
// how long it may sleep and fires what is due, one timer run at a time on
// the GUI thread.
#include <algorithm>

#include "platform/win32/Clock.h"
#include "platform/win32/Locks.h"
#include "platform/window/Layer_p.h"

namespace pf::ui::detail {

namespace {

// The shortest period the system keeps, as Windows does.
constexpr UINT kMinimumElapse = 10;

int64_t MsToTicks(UINT ms)
{
    return int64_t(ms) * TicksPerSecond() / 1000;
}

std::vector<Timer>::iterator FindTimer(HWND hwnd, UINT_PTR id)
{
    return std::find_if(
        L().timers.begin(), L().timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
}

UINT_PTR AddTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    elapse = std::max(elapse, kMinimumElapse);
    auto it = FindTimer(hwnd, id);
    if (it == L().timers.end()) {
        L().timers.push_back(Timer{});
        it = L().timers.end() - 1;
    }
    // Setting a running timer again starts its period afresh.
    *it = Timer{hwnd, id, elapse, proc, Now() + MsToTicks(elapse), L().nextTimerSerial++};
    if (L().wake)
        L().wake();
    return id;
}

} // namespace

int64_t Now()
{
    return pf::CurrentClock().Counter();
}

int64_t TicksPerSecond()
{
    return pf::CurrentClock().Frequency();
}

DWORD NowMs()
{
    const int64_t perMs = std::max<int64_t>(1, TicksPerSecond() / 1000);
    return DWORD(Now() / perMs);
}

int64_t TicksUntilNextTimer()
{
    if (L().timers.empty())
        return -1;
    int64_t next = L().timers.front().due;
    for (const Timer& t : L().timers)
        next = std::min(next, t.due);
    return std::max<int64_t>(0, next - Now());
}

void FireDueTimers()
{
    const int64_t now = Now();
    std::vector<std::pair<int64_t, uint64_t>> due;
    for (const Timer& t : L().timers)
        if (t.due <= now)
            due.emplace_back(t.due, t.serial);
    std::sort(due.begin(), due.end());
    for (const auto& [when, serial] : due) {
        // A handler may have killed, re-set or destroyed what comes next.
        auto it = std::find_if(L().timers.begin(), L().timers.end(),
            [serial = serial](const Timer& t) { return t.serial == serial; });
        if (it == L().timers.end())
            continue;
        const int64_t period = MsToTicks(it->elapse);
        it->due = when + period;
        if (it->due <= now)
            it->due = now + period; // a late loop does not catch up with a burst
        const Timer fired = *it;
        std::lock_guard<pf::RankedRecursiveMutex> lock(pf::GraphMutex());
        if (fired.proc)
            fired.proc(fired.hwnd, WM_TIMER, fired.id, NowMs());
        else
            CallWindowProc(Wnd(fired.hwnd), WM_TIMER, fired.id, 0);
    }
}

void DropTimersOf(HWND hwnd)
{
    std::vector<Timer>& timers = L().timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
        timers.end());
}

void DropAllTimers()
{
    L().timers.clear();
}

} // namespace pf::ui::detail

using namespace pf::ui::detail;

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    PF_ASSERT_GUI();
    if (!m_pRecord)
        return 0;
    return AddTimer(m_hWnd, id, elapse, proc);
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
    return ::KillTimer(m_hWnd, id);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    PF_ASSERT_GUI();
    if (hwnd)
        return Record(hwnd) ? AddTimer(hwnd, id, elapse, proc) : 0;
    // A thread timer keeps its id when set again, else gets a new one.
    if (id == 0 || FindTimer(nullptr, id) == L().timers.end())
        id = L().nextThreadTimerId++;
    return AddTimer(nullptr, id, elapse, proc);
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    PF_ASSERT_GUI();
    auto it = FindTimer(hwnd, id);
    if (it == L().timers.end())
        return FALSE;
    L().timers.erase(it);
    return TRUE;
}
