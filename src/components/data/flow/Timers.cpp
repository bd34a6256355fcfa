/*
 * Runs components on system timers that have no window. StartTimer enters the component in a
 * registry and has a timer set on the GUI thread; at expiry TimerProc finds the component by timer
 * id and calls its virtual OnTimer. A component is in the registry exactly while m_bActive is
 * true, even if its system timer is still waiting to be set. CInstSlide reuses this to move a
 * value step by step towards a target.
 */
#include "components/data/flow/Timers.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"
#include "platform/window/Ui.h"

namespace {

std::list<CInstTimer*>& Registry()
{
    // Never freed, so a timer destroyed during program exit can still take itself off the list.
    static auto* registry = new std::list<CInstTimer*>;
    return *registry;
}

// Kills a system timer on the GUI thread: at once there, else posted (the
// kill touches no component, so it needs no liveness watch).
void KillSystemTimer(UINT_PTR id)
{
    // A timer without a window belongs to the thread that set it, and only that thread can kill
    // it.
    if (pf::ui::IsGuiThread()) {
        KillTimer(nullptr, id);
        return;
    }
    pf::ui::PostToGuiThread([id] { KillTimer(nullptr, id); });
}

} // namespace

// ===========================================================================
// CInstTimer
// ===========================================================================

CInstTimer::CInstTimer(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstNamedByTable(root, parent, symbol, gridX, gridY)
{ }

CInstTimer::~CInstTimer()
{
    StopOwnTimer();
}

void CInstTimer::L2R_TriggerId(int stamp, short index)
{
    switch (index) {
    case 0: // duration changed
        // StopTimer leaves m_bRunWanted alone, so a running timer restarts with the new duration.
        // Going from 500 to 0 stops it, and a later 200 starts it again without a Start trigger.
        StopTimer();
        m_interval = std::max(0, ReadInt(0, stamp));
        if (m_bRunWanted)
            StartTimer(m_interval);
        break;
    case 1: // Start: a running timer starts a fresh period
        StopTimer();
        m_interval = std::max(0, ReadInt(0, stamp));
        StartTimer(m_interval);
        break;
    case 2: // Stop
        m_bRunWanted = false;
        StopTimer();
        break;
    default:
        break;
    }
}

void CInstTimer::UnlinkAll()
{
    StopTimer();
    CInstBase::UnlinkAll();
}

bool CInstTimer::TriggerOnNewLink(short /*inIndex*/)
{
    return false;
}

bool CInstTimer::IsTimerLike()
{
    return true;
}

void CInstTimer::StopTimer()
{
    StopOwnTimer();
}

void CInstTimer::OnTimer()
{
    if (!m_bActive) {
        AfxMessageBox("Error: Timer trigger when inactive", MB_OK);
        return;
    }
    if (COutConnector* out = GetOutput(0))
        out->SendTrigger(NextCallId());
}

void CInstTimer::StartTimer(int ms)
{
    // A duration of 0 returns before m_bRunWanted is set, so Start at 0 does not arm the timer for
    // a later duration.
    if (m_bActive || ms <= 0)
        return;
    Registry().push_back(this);
    m_bActive = true;
    m_bRunWanted = true;
    StartSystemTimer(ms);
}

void CInstTimer::StartSystemTimer(int ms)
{
    // Each start and stop takes a new number. If a start posted as 1 is followed by a stop (2) and
    // a start (3), only the post carrying 3 sets a timer.
    const unsigned serial = ++m_startSerial;
    if (pf::ui::IsGuiThread()) {
        m_timerId = SetTimer(nullptr, 0, UINT(ms), &CInstTimer::TimerProc);
        return;
    }
    pf::ui::PostToGuiThread([this, watch = m_liveness.GetWatch(), serial, ms] {
        // The watch is tested first, because the component may be gone by now and its members must
        // not be read.
        if (*watch && m_bActive && m_startSerial == serial)
            m_timerId = SetTimer(nullptr, 0, UINT(ms), &CInstTimer::TimerProc);
    });
}

void CInstTimer::StopOwnTimer()
{
    // Raised even when inactive, so that a start still in the queue is void.
    ++m_startSerial;
    if (!m_bActive)
        return;
    // An id of 0 means the posted start has not run yet, so there is no system timer to kill.
    if (m_timerId != 0)
        KillSystemTimer(m_timerId);
    m_bActive = false;
    Registry().remove(this);
    m_timerId = 0;
}

int CInstTimer::ReadInt(short index, int stamp)
{
    CInConnector* in = GetInput(index);
    return in ? in->GetInt(stamp) : 0;
}

void CInstTimer::TimerProc(HWND /*hwnd*/, UINT /*message*/, UINT_PTR eventId, DWORD /*time*/)
{
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    for (CInstTimer* timer : Registry()) {
        if (timer->m_timerId == eventId) {
            // Return at once: OnTimer may stop or delete timers, which changes the list this loop
            // is walking.
            timer->OnTimer();
            return;
        }
    }
    AfxMessageBox("Error: Timer Not Found", MB_OK);
    KillTimer(nullptr, eventId);
}

const std::list<CInstTimer*>& CInstTimer::RunningTimers()
{
    return Registry();
}

// ===========================================================================
// CInstSlide
// ===========================================================================

float CInstSlide::R2L_GetFloat(int /*stamp*/, short /*index*/)
{
    return m_current;
}

void CInstSlide::OnAfterLoad()
{
    m_target = ReadFloat(0, NextCallId());
    // Loading puts the value straight on the target, so nothing moves until an input changes.
    m_current = m_target;
    m_bInitialised = true;
    m_interval = std::max(0, ReadInt(1, NextCallId()));
    m_step = ReadFloat(2, NextCallId());
}

void CInstSlide::OnInLinkChanged(short inIndex)
{
    CInConnector* in = GetInput(inIndex);
    if (inIndex <= 2 && in && in->GetLinkCount() == 0)
        StopTimer();
}

void CInstSlide::L2R_TriggerId(int stamp, short index)
{
    switch (index) {
    case 0: // Target
        StopTimer();
        m_target = ReadFloat(0, stamp);
        // The first target is taken over without sliding and passed on with the received stamp.
        if (!m_bInitialised) {
            m_current = m_target;
            m_bInitialised = true;
            if (COutConnector* out = GetOutput(0))
                out->SendTrigger(stamp);
            return;
        }
        StartIfMoving();
        break;
    case 1: // Rate
        StopTimer();
        m_interval = std::max(0, ReadInt(1, stamp));
        StartIfMoving();
        break;
    case 2: // Step: a running timer goes on with its period
        m_step = ReadFloat(2, stamp);
        StartIfMoving();
        break;
    case 3: // Set
        // Neither sends nor starts anything; a slide already running goes on from the new value.
        m_current = ReadFloat(3, stamp);
        break;
    default:
        break;
    }
}

bool CInstSlide::TriggerOnNewLink(short inIndex)
{
    // Skips the timer's fixed false and gives the base component's answer.
    return CInstBase::TriggerOnNewLink(inIndex);
}

void CInstSlide::OnTimer()
{
    if (!m_bActive) {
        AfxMessageBox("Error: Timer trigger when inactive", MB_OK);
        return;
    }
    // The sign of the step is ignored; the target's side gives the direction. From 0 to 1 with
    // step 0.4 the values are 0.4, 0.8 and then 1, as 1.2 is cut back to the target.
    const float delta = m_target < m_current ? -std::fabs(m_step) : std::fabs(m_step);
    m_current += delta;
    if ((delta > 0.0f && m_target < m_current) || (delta < 0.0f && m_target > m_current))
        m_current = m_target;
    // Stops before sending, so a receiver that sets a new target during the send can start the
    // timer again without it being stopped here.
    if (m_current == m_target || m_step == 0.0f)
        StopTimer();
    if (COutConnector* out = GetOutput(0))
        out->SendTrigger(NextCallId());
}

void CInstSlide::StartIfMoving()
{
    if (m_target != m_current && m_step != 0.0f && !m_bActive)
        StartTimer(m_interval);
}

float CInstSlide::ReadFloat(short index, int stamp)
{
    CInConnector* in = GetInput(index);
    return in ? in->GetFloat(stamp) : 0.0f;
}
