/*
 * Implements the schematic window's hover highlight, the type lookup of a component to create, and
 * the zoom slider. The slider and its modifier point at each other, so either side's departure has
 * to be told to the other through the Forget calls. A mouse press or drag runs from a client x
 * through PositionAt and the scale to the modifier's ChangeZoom; the slider's own value changes
 * through SetValue or SetRange.
 */
#include "editor/window/EditorWindowHelpers.h"

#include <algorithm>
#include <cmath>

#include "core/graph/InstBase.h"
#include "core/symbol/Symbol.h"
#include "editor/window/EditorDraw.h"
#include "editor/operations/SchematicModifier.h"
#include "editor/window/SchematicWnd.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Pen.h"
#include "platform/window/Ui.h"

using Gdiplus::Color;
using Gdiplus::RectF;

// ===========================================================================
// CHoverHighlight
// ===========================================================================

CHoverHighlight::CHoverHighlight(CWnd* window) : m_pWnd(window)
{ }

void CHoverHighlight::Update(bool active, const RectF& rect, bool repaint)
{
    if (!active) {
        if (m_bActive)
            Release(repaint);
        return;
    }
    // Moving to another rectangle takes two calls: this one invalidates the old area while m_rect
    // still holds it, and the next call, finding the highlight inactive, takes the new rectangle.
    if (m_bActive) {
        if (CSchematicModifier::SameRect(rect, m_rect))
            return;
        m_bActive = false;
        if (repaint)
            InvalidateRect(false);
        return;
    }
    if (m_pWnd && m_pWnd->GetSafeHwnd())
        m_pWnd->SetCapture();
    m_rect = rect;
    m_bActive = true;
    if (repaint)
        InvalidateRect(false);
}

void CHoverHighlight::Release(bool repaint)
{
    // Capture held by another window is left alone, since ReleaseCapture would take it away from
    // whichever window of the thread has it.
    if (m_pWnd && CWnd::GetCapture() == m_pWnd)
        ReleaseCapture();
    m_bActive = false;
    if (repaint)
        InvalidateRect(true);
    // Zeroed last, because InvalidateRect reads m_rect to find the area to repaint.
    m_rect = RectF();
}

void CHoverHighlight::InvalidateRect(bool erase) const
{
    if (!m_pWnd || !m_pWnd->GetSafeHwnd())
        return;
    // Rounds outwards so that partly covered pixels are repainted too: X 10.4 with width 5.2 ends
    // at 15.6 and gives 10 to 16, the right edge being exclusive.
    const CRect pixels(int(std::floor(m_rect.X)), int(std::floor(m_rect.Y)),
        int(std::ceil(m_rect.X + m_rect.Width)), int(std::ceil(m_rect.Y + m_rect.Height)));
    m_pWnd->InvalidateRect(&pixels, erase);
}

// ===========================================================================
// CInstSpec
// ===========================================================================

int CInstSpec::GetTypeId() const
{
    if (m_pSymbol)
        return m_pSymbol->GetTypeId();
    if (m_pInst && m_pInst->GetSymbol())
        return m_pInst->GetSymbol()->GetTypeId();
    // Also the answer when just m_pCreator is set, which is not consulted here.
    return -1;
}

// ===========================================================================
// CZoomControl
// ===========================================================================

namespace {

constexpr Gdiplus::ARGB kControlBackground = 0xFFF0F0F0;
constexpr Gdiplus::ARGB kTrack = 0xFF808080;
constexpr Gdiplus::ARGB kThumb = 0xFF5087E1;
constexpr Gdiplus::ARGB kInactive = 0xFFC0C0C0;
constexpr Gdiplus::ARGB kThumbOutline = 0xFF404040;
// Half of this is less than kTrackMargin, so at either end of the track the thumb stays inside the
// window.
constexpr float kThumbWidth = 8.0f;

} // namespace

CZoomControl::~CZoomControl()
{
    if (m_pModifier)
        m_pModifier->ForgetZoomControl(this);
}

void CZoomControl::Attach(CSchematicModifier* modifier)
{
    if (modifier == m_pModifier)
        return;
    if (m_pModifier)
        m_pModifier->ForgetZoomControl(this);
    m_pModifier = modifier;
    // The modifier calls back here and finds itself attached already.
    if (modifier)
        modifier->AttachZoomControl(this);
    if (m_scale.SetActive(modifier != nullptr))
        Repaint();
}

void CZoomControl::ForgetModifier(const CSchematicModifier* modifier)
{
    if (!modifier || modifier != m_pModifier)
        return;
    m_pModifier = nullptr;
    m_bDragging = false;
    if (m_scale.SetActive(false))
        Repaint();
}

void CZoomControl::SetRange(float value, float minimum, float maximum, float step)
{
    m_scale.SetRange(minimum, maximum, step);
    m_scale.SetValue(value);
    Repaint();
}

void CZoomControl::SetValue(float value)
{
    m_scale.SetValue(value);
    Repaint();
}

void CZoomControl::Repaint()
{
    if (!GetSafeHwnd())
        return;
    // Invalidate alone would leave the painting until the message queue is empty; UpdateWindow
    // paints at once, so the thumb keeps up with a stream of mouse moves.
    Invalidate(FALSE);
    UpdateWindow();
}

float CZoomControl::TrackX(float position) const
{
    CRect client;
    GetClientRect(&client);
    // In a client 212 pixels wide the track is 200 long, so position 0.5 lies at x 106. A window
    // narrower than both margins gets length 0, and every position falls on the left margin.
    const float length = float(std::max(0, client.Width() - 2 * kTrackMargin));
    return float(kTrackMargin) + position * length;
}

float CZoomControl::PositionAt(int x) const
{
    CRect client;
    GetClientRect(&client);
    const int length = client.Width() - 2 * kTrackMargin;
    // Guards the division below when the margins leave no track.
    if (length <= 0)
        return 0.0f;
    // While the mouse is captured, x can lie outside the window, even below zero; the clamp turns
    // that into an end of the track.
    return std::clamp(float(x - kTrackMargin) / float(length), 0.0f, 1.0f);
}

BOOL CZoomControl::OnEraseBkgnd(CDC*)
{
    // Reports the background as erased, because OnPaint clears the whole client area itself;
    // erasing here as well would flicker.
    return TRUE;
}

void CZoomControl::OnPaint(CPaintDC& dc)
{
    CRect client;
    GetClientRect(&client);
    const float width = float(client.Width());
    const float height = float(client.Height());
    Gdiplus::Graphics& graphics = dc.GetGraphics();
    graphics.Clear(Color(kControlBackground));
    const bool active = m_scale.IsActive();
    const float middle = height / 2.0f;
    Gdiplus::Pen track(Color(active ? kTrack : kInactive), 2.0f);
    graphics.DrawLine(&track, float(kTrackMargin), middle, width - float(kTrackMargin), middle);
    // Starts after the track is drawn, so the line keeps the graphics' own smoothing and just the
    // rounded thumb gets the high-quality mode.
    CQualityGuard quality(graphics);
    // Leaves 3 pixels above and below: a 20 pixel high window gets a 14 pixel thumb starting at y
    // 3. The minimum of 4 keeps the height positive in a very low window.
    const float thumbHeight = std::max(4.0f, height - 6.0f);
    const RectF thumb(TrackX(m_scale.GetPosition()) - kThumbWidth / 2.0f, middle - thumbHeight / 2.0f,
        kThumbWidth, thumbHeight);
    Gdiplus::SolidBrush fill{Color(active ? kThumb : kInactive)};
    Gdiplus::Pen outline(Color(kThumbOutline), 1.0f);
    FillRoundRect(&graphics, &fill, thumb.X, thumb.Y, thumb.Width, thumb.Height, 3.0f);
    DrawRoundRect(&graphics, &outline, thumb.X, thumb.Y, thumb.Width, thumb.Height, 3.0f);
}

void CZoomControl::DragTo(int x)
{
    // Leaves m_scale untouched: the thumb moves when the new zoom comes back through SetValue.
    if (m_pModifier)
        m_pModifier->ChangeZoom(m_scale.ValueAt(PositionAt(x)), true);
}

void CZoomControl::BeginDrag(CPoint point)
{
    if (!m_pModifier)
        return;
    m_bDragging = true;
    SetCapture();
    // The press itself already sets the zoom, so a click on the track works without any mouse
    // movement.
    DragTo(point.x);
}

void CZoomControl::OnLButtonDown(UINT flags, CPoint point)
{
    CWnd::OnLButtonDown(flags, point);
    BeginDrag(point);
}

void CZoomControl::OnLButtonDblClk(UINT flags, CPoint point)
{
    CWnd::OnLButtonDblClk(flags, point);
    BeginDrag(point);
}

void CZoomControl::OnMouseMove(UINT flags, CPoint point)
{
    CWnd::OnMouseMove(flags, point);
    if (m_bDragging)
        DragTo(point.x);
}

void CZoomControl::OnLButtonUp(UINT flags, CPoint point)
{
    CWnd::OnLButtonUp(flags, point);
    if (!m_bDragging)
        return;
    DragTo(point.x);
    // Cleared before the release, because ReleaseCapture sends the capture change to
    // OnCaptureChanged before it returns.
    m_bDragging = false;
    if (GetCapture() == this)
        ReleaseCapture();
}

void CZoomControl::OnCaptureChanged(CWnd* wnd)
{
    // Losing the capture to another window ends the drag without a button-up; the zoom stays at
    // the last value sent.
    if (wnd != this)
        m_bDragging = false;
    CWnd::OnCaptureChanged(wnd);
}
