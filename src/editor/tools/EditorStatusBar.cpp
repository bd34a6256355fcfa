/*
 * Stores one text for each pane and paints them in a row with dividers. SetPaneText only stores
 * and invalidates; OnPaint draws all panes, taking their places from GetPaneRect.
 */
#include "editor/tools/EditorStatusBar.h"

#include "editor/window/EditorDraw.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Pen.h"
#include "platform/window/DC.h"

namespace {

constexpr const char* kFace = "Arial";
constexpr float kTextSize = 9.0f;
// The CPU pane's width: "CPU = 100.0%" and a margin.
constexpr int kCpuPaneWidth = 110;

} // namespace

void CEditorStatusBar::SetPaneText(int pane, const CString& text)
{
    // An unchanged text causes no repaint.
    if (pane < 0 || pane >= kPaneCount || m_texts[size_t(pane)] == text)
        return;
    m_texts[size_t(pane)] = text;
    // Texts set before the window exists are kept for its first paint.
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

CString CEditorStatusBar::GetPaneText(int pane) const
{
    return pane >= 0 && pane < kPaneCount ? m_texts[size_t(pane)] : CString();
}

CRect CEditorStatusBar::GetPaneRect(int pane) const
{
    CRect client;
    GetClientRect(&client);
    const int cpuRight = client.right - m_rightReserve;
    const int cpuLeft = cpuRight - kCpuPaneWidth;
    if (pane == kCpuPane)
        return CRect(cpuLeft, 0, cpuRight, client.bottom);
    // With a width of 900 and a reserve of 160, the CPU pane spans 630 to 740 and each share is
    // 210. The last shared pane ends at cpuLeft, taking up the division's remainder.
    const int share = cpuLeft / kCpuPane;
    return CRect(share * pane, 0, pane == kCpuPane - 1 ? cpuLeft : share * (pane + 1), client.bottom);
}

void CEditorStatusBar::OnPaint(CPaintDC& dc)
{
    Gdiplus::Graphics& graphics = dc.GetGraphics();
    CRect client;
    GetClientRect(&client);
    Gdiplus::SolidBrush fill{Gdiplus::Color(kBackground)};
    graphics.FillRectangle(&fill, 0, 0, client.Width(), client.Height());
    Gdiplus::Pen divider(Gdiplus::Color(0xFFB0B0B0), 1.0f);
    for (int pane = 0; pane < kPaneCount; ++pane) {
        const CRect rect = GetPaneRect(pane);
        // Half a pixel inwards centres the line on the pane's last pixel column.
        graphics.DrawLine(&divider, float(rect.right) - 0.5f, 2.0f, float(rect.right) - 0.5f,
                          float(rect.bottom) - 2.0f);
        DrawText(graphics, m_texts[size_t(pane)], kFace, kTextSize, kTextColour, Gdiplus::StringAlignmentNear,
                 Gdiplus::StringAlignmentCenter,
                 Gdiplus::RectF(float(rect.left) + 4.0f, 0.0f, float(rect.Width()) - 8.0f, float(rect.Height())),
                 Gdiplus::FontStyleRegular, true);
    }
}

BOOL CEditorStatusBar::OnEraseBkgnd(CDC*)
{
    // OnPaint fills the whole client area, so erasing first would only add flicker.
    return TRUE;
}
