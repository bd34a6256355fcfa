/*
 * Turns triggers into repaint calls that go up input 0, for the whole view or for a region. A
 * trigger either repaints directly or goes through RequestRedraw, which drops it, runs it or sets
 * the pending flag that OnTick later consumes. HiRes is kept in a member, read again after
 * loading, when its links change and when a trigger reaches its input.
 */
#include "components/gui/drawing/Redraw.h"

#include "core/graph/InConnector.h"
#include "engine/Synth.h"
#include "platform/gdiplus/Region.h"

namespace {

// A missing input counts as false.
bool RedrawBooleanOfInput(CInstBase& inst, int index, int stamp)
{
    CInConnector* input = inst.GetInput(index);
    return input && input->GetBoolean(stamp);
}

bool RedrawsSuspended(CSynthBase& root)
{
    return root.GetRedrawSuspension() != 0;
}

} // namespace

// ===========================================================================
// CInstRedrawBase
// ===========================================================================

void CInstRedrawBase::OnAfterLoad()
{
    // No walk hands in a stamp here, so the read gets a new one.
    ReadHiRes(NextCallId());
}

void CInstRedrawBase::OnInLinkChanged(short inIndex)
{
    if (inIndex == HiResInput())
        ReadHiRes(NextCallId());
}

void CInstRedrawBase::ReadHiRes(int stamp)
{
    m_bHiRes = RedrawBooleanOfInput(*this, HiResInput(), stamp);
}

void CInstRedrawBase::OnTick()
{
    if (!m_bRedrawPending)
        return;
    // Cleared before the repaint, so that a request made during RedrawNow can set the flag again
    // and is kept for the next tick.
    m_bRedrawPending = false;
    CSynthBase* root = GetRoot();
    if (root && !RedrawsSuspended(*root))
        RedrawNow();
}

void CInstRedrawBase::RedrawNow() {}

void CInstRedrawBase::RequestRedraw()
{
    CSynthBase* root = GetRoot();
    if (!root || RedrawsSuspended(*root)) {
        // Also drops a repaint deferred earlier, which would otherwise run at a tick after the
        // suspension ends.
        m_bRedrawPending = false;
        return;
    }
    if (!CSynth::IsHostAutomation()) {
        // The immediate repaint stands in for a deferred one; with the flag left set, the next
        // tick would repaint again.
        m_bRedrawPending = false;
        RedrawNow();
        return;
    }
    m_bRedrawPending = true;
}

// ===========================================================================
// CInstRedraw
// ===========================================================================

void CInstRedraw::L2R_TriggerId(int stamp, short index)
{
    if (index == 1) {
        // HiRes goes round RequestRedraw, so neither automation nor suspension is looked at.
        if (m_bHiRes)
            RedrawNow();
        else
            RequestRedraw();
    } else if (index == HiResInput()) {
        ReadHiRes(stamp);
    }
}

void CInstRedraw::RedrawNow()
{
    if (CInConnector* input = GetInput(0))
        input->Redraw(NextCallId());
}

// ===========================================================================
// CInstRedrawArea
// ===========================================================================

CInstRedrawArea::CInstRedrawArea(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                                 BYTE gridX, BYTE gridY)
    : CInstNamedByGuiTable(root, parent, symbol, gridX, gridY)
{
}

// Defined here because the header only forward-declares Region, and unique_ptr needs the complete
// type to delete it.
CInstRedrawArea::~CInstRedrawArea() = default;

void CInstRedrawArea::L2R_TriggerId(int stamp, short index)
{
    if (index == HiResInput()) {
        ReadHiRes(stamp);
        return;
    }
    if (index != 2)
        return;
    if (m_bHiRes) {
        RedrawNow();
        return;
    }
    // The area of the first trigger is kept. With triggers at areas A and B and a tick at C, the
    // repaint covers A and C.
    if (m_bRedrawPending)
        return;
    // Only now can the repaint be deferred: the area it was asked for is
    // kept, to be joined with the area at the tick.
    if (CSynth::IsHostAutomation()) {
        CInConnector* input = GetInput(1);
        if (const Gdiplus::RectF* area = input ? input->GetArea(stamp) : nullptr) {
            m_storedArea = *area;
            m_bAreaCaptured = true;
        }
    }
    RequestRedraw();
}

void CInstRedrawArea::RedrawNow()
{
    // One stamp serves both the pull of the area and the call up the view.
    const int stamp = NextCallId();
    RebuildRegion(stamp);
    if (CInConnector* input = GetInput(0))
        input->RedrawArea(stamp, m_region.get());
}

void CInstRedrawArea::RebuildRegion(int stamp)
{
    CInConnector* input = GetInput(1);
    const Gdiplus::RectF* area = input ? input->GetArea(stamp) : nullptr;
    if (area) {
        // Union gives the bounding rectangle, gap included: spans 0 to 10 and 20 to 30 become 0 to
        // 30.
        if (m_bAreaCaptured)
            Gdiplus::RectF::Union(m_storedArea, m_storedArea, *area);
        else
            m_storedArea = *area;
    } else if (!m_bAreaCaptured) {
        return;
    }
    m_region = std::make_unique<Gdiplus::Region>(m_storedArea);
    // A region that GDI+ could not build is not kept; RedrawNow then hands up null.
    if (m_region->GetLastStatus() != Gdiplus::Ok)
        m_region.reset();
    // The captured area is used up, so the next repaint starts from its own area alone.
    m_bAreaCaptured = false;
}

// ===========================================================================
// CInstSuspendRedraws
// ===========================================================================

bool CInstSuspendRedraws::R2L_GetBoolean(int /*stamp*/, short /*index*/)
{
    CSynthBase* root = GetRoot();
    return root && root->GetRedrawSuspension() > 0;
}
