/*
 * Answers questions about one child panel by asking its wireless input and output afresh on each
 * call, keeping nothing but the two pointers. The stacking place needs both components, the areas
 * need the input alone. Areas come from the input in grid squares and are multiplied by the zoom
 * here before they meet pixel coordinates.
 */
#include "editor/references/SubPanelRef.h"

#include <algorithm>
#include <vector>

#include "core/wireless/Wireless.h"
#include "editor/window/EditorDraw.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Pen.h"

namespace {

Gdiplus::RectF Scaled(const Gdiplus::RectF& area, float zoom)
{
    return Gdiplus::RectF(area.X * zoom, area.Y * zoom, area.Width * zoom, area.Height * zoom);
}

} // namespace

// ----- Order ---------------------------------------------------------------------

WORD CSubPanelRef::GetOrder() const
{
    return m_pInput && m_pOutput ? WORD(m_pInput->m_order) : WORD(0xffff);
}

bool CSubPanelRef::IsFirst() const
{
    return m_pInput && m_pOutput && m_pInput->IsFirstInOrder();
}

bool CSubPanelRef::IsLast() const
{
    return m_pInput && m_pOutput && m_pOutput->IsLastPartner(m_pInput);
}

void CSubPanelRef::MoveTo(int order) const
{
    // The output does the move because it holds the partner list; with a null on either side the
    // order stays as it is.
    if (m_pInput && m_pOutput)
        m_pOutput->MovePartner(m_pInput, order);
}

int CSubPanelRef::GetLastOrder() const
{
    return m_pInput && m_pOutput ? m_pOutput->GetPartnerCount() - 1 : 0;
}

// ----- Areas ---------------------------------------------------------------------

bool CSubPanelRef::ContainsInst(CInstBase* inst) const
{
    return m_pInput && inst && m_pInput->HasGuiInst(inst);
}

Gdiplus::RectF CSubPanelRef::GetArea(float zoom) const
{
    return m_pInput ? Scaled(m_pInput->GetGuiAreaUnion(), zoom) : Gdiplus::RectF();
}

bool CSubPanelRef::HitTest(float x, float y, float zoom) const
{
    if (!m_pInput)
        return false;
    // The areas are tested one by one, not as their union, so a point in the gap between two areas
    // misses.
    std::vector<Gdiplus::RectF> areas;
    m_pInput->CollectGuiAreas(areas);
    return std::any_of(
        areas.begin(), areas.end(), [&](const Gdiplus::RectF& area) { return Scaled(area, zoom).Contains(x, y); });
}

bool CSubPanelRef::HasSeveralAreas() const
{
    if (!m_pInput)
        return false;
    std::vector<Gdiplus::RectF> areas;
    m_pInput->CollectGuiAreas(areas);
    return areas.size() > 1;
}

void CSubPanelRef::DrawFrame(Gdiplus::Graphics& graphics, float zoom) const
{
    if (!HasSeveralAreas())
        return;
    const Gdiplus::RectF area = GetArea(zoom);
    CQualityGuard quality(graphics);
    // The width grows with the zoom: at zoom 16 the line is 0.1875 * 16 = 3 pixels.
    Gdiplus::Pen pen(Gdiplus::Color(kFrameColour), zoom * kFrameWidth);
    pen.SetDashStyle(Gdiplus::DashStyleDot);
    // Corners one grid square across.
    DrawRoundRect(&graphics, &pen, area.X, area.Y, area.Width, area.Height, zoom);
}
