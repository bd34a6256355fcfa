/*
 * Counts the records that a load or save has reached, moves a progress bar to match and carries
 * the pass's cancellation. A CLoadProgress registers itself with the root for its lifetime, and
 * the record code finds it there through StepOrCancelled and IsPassCancelled. Cancellation is a
 * flag to be polled, not an exception, so callers must return by themselves.
 */
#include "core/format/LoadProgress.h"

#include <algorithm>

namespace {

// Modules and components outside and inside built-in modules (the
// statistics counters 1, 2, 7 and 8).
int CountRecords(CSynthBase* root)
{
    if (!root)
        return 0;
    pf::SchematicStats stats{};
    root->GetSchematicStats(stats);
    return stats[1] + stats[2] + stats[7] + stats[8];
}

} // namespace

void pf::SetProgressMessagePump(ProgressMessagePump pump)
{
    // Changes a copy of the current services, so that the other services stay as they are.
    EngineServices services = GetProgramEngineServices();
    services.progressPump = pump;
    SetProgramEngineServices(services);
}

bool pf::StepOrCancelled(CSynthBase* root)
{
    CLoadProgressBase* progress = root ? root->GetLoadProgress() : nullptr;
    if (!progress)
        return false;
    if (progress->m_cancelled)
        return true;
    // The pump may cancel the pass during this step; the result is still false, so the current
    // record goes on until the next check.
    progress->Step();
    return false;
}

bool pf::IsPassCancelled(CSynthBase* root)
{
    CLoadProgressBase* progress = root ? root->GetLoadProgress() : nullptr;
    return progress && progress->m_cancelled;
}

CLoadProgress::CLoadProgress(CSynthBase* root, int total)
    : m_total(total > 0 ? total : CountRecords(root)), m_pRoot(root)
{
    if (m_pRoot) {
        m_pPrevious = m_pRoot->GetLoadProgress();
        m_pRoot->SetLoadProgress(this);
    }
}

CLoadProgress::~CLoadProgress()
{
    // The earlier pass is held by a bare pointer and must outlive this one.
    if (m_pRoot && m_pRoot->GetLoadProgress() == this)
        m_pRoot->SetLoadProgress(m_pPrevious);
}

void CLoadProgress::AttachProgressBar(CProgressBarBase* bar)
{
    m_pBar = bar;
    if (m_pBar) {
        m_pBar->SetRange(0, m_total);
        m_pBar->SetPos(0);
    }
}

void CLoadProgress::Step()
{
    m_position = std::min(m_position + 1, m_total);
    if (const pf::ProgressMessagePump pump = pf::GetEngineServices(m_pRoot).progressPump)
        pump(*this);
    // With a total of 10 and an interval of 4 the bar moves at 4, 7, 8, 9 and 10, so it ends full.
    const bool between = m_interval > 0 && m_position % m_interval != 0 &&
                         m_total - m_position >= m_interval;
    if (!between)
        MoveBar();
}

void CLoadProgress::Complete()
{
    m_position = m_total;
    MoveBar();
}

void CLoadProgress::MoveBar()
{
    if (m_pBar)
        m_pBar->SetPos(m_position);
}
