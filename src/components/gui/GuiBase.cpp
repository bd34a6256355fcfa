#include "components/gui/GuiBase.h"

#include <algorithm>

#include "core/graph/InConnector.h"
#include "core/graph/Link.h"
#include "core/graph/OutConnector.h"

// ===========================================================================
// CaptureLinkMemory
// ===========================================================================

namespace pf::gui {

CLink* CaptureLinkMemory::Get(const CInstBase& owner)
{
    if (!m_pLink)
        return nullptr;
    for (const COutConnector* output : owner.m_outputs) {
        const std::vector<CLink*>& links = output->GetLinks();
        if (std::find(links.begin(), links.end(), m_pLink) != links.end() && m_pLink->HasCapture())
            return m_pLink;
    }
    m_pLink = nullptr;
    return nullptr;
}

} // namespace pf::gui

// ===========================================================================
// CInstGuiBase
// ===========================================================================

CInstGuiBase::~CInstGuiBase() = default;

// ----- The view-chain slots ---------------------------------------------------------------

void CInstGuiBase::R2L_SetMouseCapture(int stamp, CLink* link, short /*index*/)
{
    m_captureLink.Remember(link);
    if (CInConnector* input = GetInput(0))
        input->CaptureMouse(stamp);
}

void CInstGuiBase::R2L_ReleaseMouseCapture(int stamp, short /*index*/)
{
    m_captureLink.Forget();
    if (CInConnector* input = GetInput(0))
        input->ReleaseMouse(stamp);
}

void CInstGuiBase::R2L_Invalidate(int stamp, short /*index*/)
{
    if (CInConnector* input = GetInput(0))
        input->Redraw(stamp);
}

void CInstGuiBase::R2L_InvalidateRegion(int stamp, Gdiplus::Region* region, short /*index*/)
{
    if (CInConnector* input = GetInput(0))
        input->RedrawArea(stamp, region);
}

void CInstGuiBase::L2R_GetGuiInsts(int stamp, CInstPtrArray* list, short /*index*/)
{
    if (COutConnector* output = GetOutput(0))
        output->GetGuiInsts(stamp, list);
}

void CInstGuiBase::L2R_MouseEvent(int stamp, CMouseEvent* event, short /*index*/)
{
    if (event && event->kind == 0)
        m_captureLink.Forget();
    if (COutConnector* output = GetOutput(0))
        output->MouseEvent(stamp, event);
}

void CInstGuiBase::L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom,
                             short /*index*/, CInstBase* drawOwner, const Gdiplus::RectF* clip)
{
    if (COutConnector* output = GetOutput(0))
        output->DrawView(stamp, graphics, x, y, zoom, drawOwner, clip);
}

bool CInstGuiBase::L2R_HitTest(int flag, int stamp, float x, float y, short /*index*/)
{
    COutConnector* output = GetOutput(0);
    return output ? output->HitTest(flag, stamp, x, y) : false;
}

bool CInstGuiBase::R2L_GetWndArea(int stamp, float& x, float& y, float& width, float& height,
                                  short /*index*/)
{
    CInConnector* input = GetInput(0);
    return input ? input->GetWndArea(stamp, x, y, width, height) : false;
}

void CInstGuiBase::L2R_GetWirelessOuts(int stamp, CInstPtrArray* list, short /*index*/)
{
    if (COutConnector* output = GetOutput(0))
        output->GetWirelessOuts(stamp, list);
}

int CInstGuiBase::L2R_GetMouseCursor(int stamp, short /*index*/, float x, float y)
{
    COutConnector* output = GetOutput(0);
    return output ? output->GetMouseCursor(stamp, x, y) : -1;
}

Gdiplus::RectF* CInstGuiBase::R2L_GetViewArea(int stamp, short /*index*/)
{
    CInConnector* input = GetInput(0);
    return input ? input->GetViewArea(stamp) : nullptr;
}

void CInstGuiBase::L2R_ViewAreaChanged(int stamp, short /*index*/)
{
    if (COutConnector* output = GetOutput(0))
        output->ViewAreaChanged(stamp);
}
