/*
 * Drives many tickers from one system timer per class. Register and Unregister keep the class list
 * and create or delete the hidden master with its first and last entry; the master's OnTimer then
 * calls OnTick on each listed ticker. The limiter uses that tick to release a trigger it held
 * back.
 */
#include "components/data/flow/Tickers.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/graph/OutConnector.h"
#include "core/graph/SynthBase.h"
#include "platform/win32/Locks.h"

// ===========================================================================
// CInstTickerBase
// ===========================================================================

CInstTickerBase::CInstTickerBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
    BYTE gridY, TickerClass& tickerClass)
    : CInstTimer(root, parent, symbol, gridX, gridY), m_class(tickerClass)
{ }

CInstTickerBase::~CInstTickerBase()
{
    if (!IsMaster())
        Unregister();
}

// Replaces the timer's pin handling, so no trigger can start or stop a ticker.
void CInstTickerBase::L2R_TriggerId(int /*stamp*/, short /*index*/)
{ }

void CInstTickerBase::UnlinkAll()
{
    Unregister();
    CInstBase::UnlinkAll();
}

void CInstTickerBase::RelinkAll()
{
    CInstBase::RelinkAll();
    Register();
}

void CInstTickerBase::StopTimer()
{
    if (IsMaster())
        CInstTimer::StopTimer();
    else
        Unregister();
}

void CInstTickerBase::OnTimer()
{
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    // A tick may delete this master: only locals and the class record are
    // read from here on.
    TickerClass& tickerClass = m_class;
    // A ticker listed twice is in the copy twice and ticks twice per period.
    const std::vector<CInstTickerBase*> snapshot(tickerClass.list.begin(), tickerClass.list.end());
    for (CInstTickerBase* ticker : snapshot) {
        const auto& live = tickerClass.list;
        if (std::find(live.begin(), live.end(), ticker) != live.end())
            ticker->OnTick();
    }
}

void CInstTickerBase::OnTick()
{
    if (COutConnector* out = GetOutput(0))
        out->SendTrigger(NextCallId());
}

void CInstTickerBase::Register()
{
    m_class.list.push_back(this);
    if (m_class.master)
        return;
    // The master has no root, so its constructor does not call Register again.
    CInstTickerBase* master = NewMaster();
    m_class.master = master;
    master->StartTimer(m_class.periodMs);
}

void CInstTickerBase::Unregister()
{
    if (IsMaster())
        return;
    // An unchanged size means the ticker was not listed, so the master is left alone.
    const size_t before = m_class.list.size();
    m_class.list.remove(this);
    if (m_class.list.size() == before || !m_class.list.empty() || !m_class.master)
        return;
    // The master's destructor sees itself still stored and skips this.
    delete m_class.master;
    m_class.master = nullptr;
}

// ===========================================================================
// CInstRedrawLimiter
// ===========================================================================

void CInstRedrawLimiter::L2R_TriggerId(int /*stamp*/, short /*index*/)
{
    OnTriggerRequest();
}

void CInstRedrawLimiter::OnTriggerRequest()
{
    CSynthBase* root = GetRoot();
    if (!root) {
        m_bPending = false;
        return;
    }
    if (!m_bPending)
        Send();
    // Set after a send too: triggers at 0, 2 and 4 ms with a tick at 10 ms go out at 0 and 10, and
    // a lone trigger also goes out twice.
    m_bPending = root->GetRedrawSuspension() == 0;
}

void CInstRedrawLimiter::OnTick()
{
    if (m_bPending) {
        CSynthBase* root = GetRoot();
        if (root && root->GetRedrawSuspension() == 0)
            Send();
    }
    // Cleared after Send, so a trigger fed back during the send finds one pending and sends
    // nothing.
    m_bPending = false;
}

void CInstRedrawLimiter::Send()
{
    if (COutConnector* out = GetOutput(0))
        out->SendTrigger(NextCallId());
}
