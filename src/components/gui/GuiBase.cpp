/*
 * Forwards view-chain calls between a node's first View input and first View output, and remembers
 * which output link last brought a mouse capture up. Each slot looks its connector up afresh;
 * without one the call ends there, with a neutral answer where a result is due. A capture stores
 * its link, while a release or a new press clears it, in each case before the call travels on. The
 * template bodies are compiled here for the two bases named at the end.
 */
#include "components/gui/GuiBase.h"

#include <algorithm>

#include "components/data/flow/Tickers.h"
// Its extern declaration of the Ticker 100 instance must come before the
// instance made here, in whatever order a batched build joins the files.
#include "components/gui/drawing/Redraw.h"
#include "core/graph/InConnector.h"
#include "core/graph/Link.h"
#include "core/graph/OutConnector.h"

// ===========================================================================
// CaptureLinkMemory
// ===========================================================================

namespace pf::gui {

// Stores what Find answers, so a link that fails the check once is dropped for good: it is not
// answered again until the next Remember, even if it regains the capture.
CLink* CaptureLinkMemory::Get(const CInstBase& owner)
{
    m_pLink = Find(owner);
    return m_pLink;
}

CLink* CaptureLinkMemory::Find(const CInstBase& owner) const
{
    // With nothing remembered there is no need to walk the outputs.
    if (!m_pLink)
        return nullptr;
    for (const COutConnector* output : owner.m_outputs) {
        const std::vector<CLink*>& links = output->GetLinks();
        // The order of the two tests matters: the search compares addresses only, while HasCapture
        // reads the link itself. A deleted link is in no output's list, so the second test is not
        // reached for it.
        if (std::find(links.begin(), links.end(), m_pLink) != links.end() && m_pLink->HasCapture())
            return m_pLink;
    }
    return nullptr;
}

// ===========================================================================
// ViewPassThrough
// ===========================================================================

template <class Base>
void ViewPassThrough<Base>::R2L_SetMouseCapture(int stamp, CLink* link, short /*index*/)
{
    // The link is stored even when input 0 is absent and the capture goes no further.
    m_captureLink.Remember(link);
    if (CInConnector* input = this->GetInput(0))
        input->CaptureMouse(stamp);
}

template <class Base>
void ViewPassThrough<Base>::R2L_ReleaseMouseCapture(int stamp, short /*index*/)
{
    m_captureLink.Forget();
    if (CInConnector* input = this->GetInput(0))
        input->ReleaseMouse(stamp);
}

template <class Base>
void ViewPassThrough<Base>::R2L_Invalidate(int stamp, short /*index*/)
{
    if (CInConnector* input = this->GetInput(0))
        input->Redraw(stamp);
}

template <class Base>
void ViewPassThrough<Base>::R2L_InvalidateRegion(int stamp, Gdiplus::Region* region, short /*index*/)
{
    if (CInConnector* input = this->GetInput(0))
        input->RedrawArea(stamp, region);
}

template <class Base>
void ViewPassThrough<Base>::L2R_GetGuiInsts(int stamp, CInstPtrArray* list, short /*index*/)
{
    if (COutConnector* output = this->GetOutput(0))
        output->GetGuiInsts(stamp, list);
}

template <class Base>
void ViewPassThrough<Base>::L2R_MouseEvent(int stamp, CMouseEvent* event, short /*index*/)
{
    // Forgetting comes before the press goes down, so a capture that comes up during that call is
    // kept; cleared afterwards, it would be lost. The null test guards only the read of kind: a
    // null event is still passed on.
    if (event && event->kind == 0)
        m_captureLink.Forget();
    if (COutConnector* output = this->GetOutput(0))
        output->MouseEvent(stamp, event);
}

template <class Base>
void ViewPassThrough<Base>::L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y,
                                      float zoom, short /*index*/, CInstBase* drawOwner,
                                      const Gdiplus::RectF* clip)
{
    if (COutConnector* output = this->GetOutput(0))
        output->DrawView(stamp, graphics, x, y, zoom, drawOwner, clip);
}

template <class Base>
bool ViewPassThrough<Base>::L2R_HitTest(int flag, int stamp, float x, float y, short /*index*/)
{
    COutConnector* output = this->GetOutput(0);
    return output ? output->HitTest(flag, stamp, x, y) : false;
}

template <class Base>
bool ViewPassThrough<Base>::R2L_GetWndArea(int stamp, float& x, float& y, float& width,
                                           float& height, short /*index*/)
{
    CInConnector* input = this->GetInput(0);
    // On false without an input the four references are left unwritten, so the caller must test
    // the answer before using them.
    return input ? input->GetWndArea(stamp, x, y, width, height) : false;
}

template <class Base>
void ViewPassThrough<Base>::L2R_GetWirelessOuts(int stamp, CInstPtrArray* list, short /*index*/)
{
    if (COutConnector* output = this->GetOutput(0))
        output->GetWirelessOuts(stamp, list);
}

template <class Base>
int ViewPassThrough<Base>::L2R_GetMouseCursor(int stamp, short /*index*/, float x, float y)
{
    COutConnector* output = this->GetOutput(0);
    return output ? output->GetMouseCursor(stamp, x, y) : -1;
}

template <class Base>
Gdiplus::RectF* ViewPassThrough<Base>::R2L_GetViewArea(int stamp, short /*index*/)
{
    CInConnector* input = this->GetInput(0);
    return input ? input->GetViewArea(stamp) : nullptr;
}

template <class Base>
void ViewPassThrough<Base>::L2R_ViewAreaChanged(int stamp, short /*index*/)
{
    if (COutConnector* output = this->GetOutput(0))
        output->ViewAreaChanged(stamp);
}

// These lines must stay below the member definitions, since only bodies already seen are
// instantiated. A further base needs its own line here.
template class ViewPassThrough<CInstBase>;
template class ViewPassThrough<CInstTicker100>;

} // namespace pf::gui

// ===========================================================================
// CInstGuiBase
// ===========================================================================

CInstGuiBase::~CInstGuiBase() = default;
