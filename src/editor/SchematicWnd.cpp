/*
 * Shows the engine's current module, passes input to it and moves the audio and MIDI devices with
 * the focus. Pictures go from Render into a back buffer that is made on demand and dropped when
 * the size changes or the focus leaves; OnPaint copies it, while the Repaint methods also draw
 * straight to the screen. Mouse points become view points, which pick the module that Deliver
 * sends an event to. A press sets the holder, which receives the later events until it is
 * released. AttachSynth comes first: without an engine only the black background shows and input
 * goes nowhere.
 */
#include "editor/SchematicWnd.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "core/module/InstCustom.h"
#include "editor/EditorWindowHelpers.h"
#include "editor/InstRef.h"
#include "exe/AudioHosts.h"
#include "exe/MidiDevices.h"
#include "exe/Synth.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/win32/Locks.h"
#include "platform/window/DC.h"
#include "platform/window/Ui.h"

namespace {

// The GDK cursors that stand for the program's two front-panel cursors.
constexpr const char* kPlainCursorName = "pointer";
constexpr const char* kEditCursorName = "text";

// Shared by all windows, so that a window gaining the focus can tell whether the devices already
// serve its engine.
CSynth* g_drivenEngine = nullptr;
CSchematicWnd* g_activeWindow = nullptr;

// The overlap of two rectangles: (0, 0, 10, 10) and (8, 8, 10, 10) give (8, 8, 2, 2). Rectangles
// that do not meet give a width or height of 0, which the callers test for.
Gdiplus::Rect Intersection(const Gdiplus::Rect& a, const Gdiplus::Rect& b)
{
    const int left = std::max(a.X, b.X);
    const int top = std::max(a.Y, b.Y);
    const int right = std::min(a.X + a.Width, b.X + b.Width);
    const int bottom = std::min(a.Y + a.Height, b.Y + b.Height);
    return Gdiplus::Rect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

} // namespace

std::unique_ptr<CSchematicWindowBase> MakeFrontPanelSchematicWnd()
{
    return std::make_unique<CSchematicWnd>();
}

CSchematicWnd::CSchematicWnd()
{
    pf::ui::RegisterCursorResource(CInstRef::kPlainCursorId, kPlainCursorName);
    pf::ui::RegisterCursorResource(CInstRef::kEditCursorId, kEditCursorName);
}

CSchematicWnd::~CSchematicWnd()
{
    // The engine's components read the window pointer under the graph mutex.
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    // The engine mutex is taken inside the graph mutex; keep this order, since the reverse
    // elsewhere could deadlock.
    if (m_pSynth) {
        std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
        GetDirectSoundHost().ReleaseDirectSoundSynth(m_pSynth);
    }
    // The actions free what they keep out of the graph while the engine
    // and this window still stand.
    m_undoHistory.Clear();
    // Another window may have attached itself to the engine since; its pointer must stay.
    if (m_pSynth && m_pSynth->m_pSchematicWnd == this)
        m_pSynth->m_pSchematicWnd = nullptr;
    if (g_drivenEngine == m_pSynth)
        g_drivenEngine = nullptr;
    if (g_activeWindow == this)
        g_activeWindow = nullptr;
    if (m_pToolbox)
        m_pToolbox->ForgetSchematicWnd(this);
}

CSynth* CSchematicWnd::GetDrivenEngine()
{
    return g_drivenEngine;
}

void CSchematicWnd::AttachSynth(CSynth* engine)
{
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    m_pSynth = engine;
    // Both point to modules of the engine shown before, so they are dropped without any release
    // being delivered.
    m_pHolder = nullptr;
    m_pTracked = nullptr;
    if (engine)
        engine->m_pSchematicWnd = this;
    m_modifier.AttachSynth(engine);
}

// Null without an engine or when the shown module is not a CInstCustom; callers then use zoom 1
// and origin 0 or do nothing.
CInstCustom* CSchematicWnd::ShownModule() const
{
    return m_pSynth ? dynamic_cast<CInstCustom*>(m_pSynth->GetShownModule()) : nullptr;
}

void CSchematicWnd::PlaceComponentWindows()
{
    CInstCustom* shown = ShownModule();
    if (!shown)
        return;
    float x = 0.0f;
    float y = 0.0f;
    shown->GetViewOrigin(x, y);
    m_pSynth->AttachViewToModule(this, shown->GetZoom(), int(x), int(y));
}

bool CSchematicWnd::IsBusy() const
{
    return m_pSynth && m_pSynth->m_pMouseCaptureInst != nullptr;
}

bool CSchematicWnd::NeedsBackgroundErase()
{
    return m_bForcedPaint || !IsBusy();
}

void CSchematicWnd::GetSelectionRect(Gdiplus::Rect& rect, bool)
{
    rect = Gdiplus::Rect();
}

void CSchematicWnd::Render(Gdiplus::Graphics& graphics)
{
    Gdiplus::SolidBrush black(Gdiplus::Color(0xFF000000));
    graphics.FillRectangle(&black, Gdiplus::Rect(0, 0, m_width, m_height));
    if (CInstCustom* shown = ShownModule())
        shown->DrawSchematicPlain(&graphics);
}

bool CSchematicWnd::EnsureBackBuffer()
{
    if (m_width <= 0 || m_height <= 0)
        return false;
    // Renders only when the buffer is missing, so a changed scene shows only after a reset or a
    // repaint into it.
    if (!m_backBuffer) {
        m_backBuffer = std::make_unique<Gdiplus::Bitmap>(m_width, m_height, Gdiplus::PixelFormat32bppPARGB);
        Gdiplus::Graphics graphics(m_backBuffer.get());
        Render(graphics);
    }
    return true;
}

void CSchematicWnd::RedrawAll()
{
    if (m_width <= 0 || m_height <= 0)
        return;
    m_backBuffer.reset();
    EnsureBackBuffer();
    Invalidate(FALSE);
}

void CSchematicWnd::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    // A buffer of the old size is dropped here and rendered anew by the next paint; an unchanged
    // size keeps it.
    if (cx != m_width || cy != m_height)
        m_backBuffer.reset();
    m_width = cx;
    m_height = cy;
    m_modifier.RefreshNavigator(false);
}

void CSchematicWnd::OnPaint(CPaintDC& dc)
{
    // While a component has the mouse, its own repaints show the picture; m_bForcedPaint lets a
    // single paint through.
    if (!m_bForcedPaint && IsBusy())
        return;
    m_bForcedPaint = false;
    if (!EnsureBackBuffer())
        return;
    dc.GetGraphics().DrawImage(m_backBuffer.get(), 0, 0);
}

BOOL CSchematicWnd::OnEraseBkgnd(CDC*)
{
    return FALSE;
}

void CSchematicWnd::RepaintRect(const Gdiplus::Rect& rect)
{
    if (!m_backBuffer)
        return;
    {
        // Render draws the whole scene, and the clip limits what changes to the rectangle. The
        // block ends the Graphics before the bitmap is read as a source.
        Gdiplus::Graphics graphics(m_backBuffer.get());
        graphics.SetClip(rect);
        Render(graphics);
    }
    CClientDC dc(this);
    dc.GetGraphics().DrawImage(m_backBuffer.get(), rect, rect.X, rect.Y, rect.Width, rect.Height,
                               Gdiplus::UnitPixel);
}

void CSchematicWnd::RepaintNow()
{
    if (IsBusy() || m_width <= 0 || m_height <= 0)
        return;
    RedrawAll();
    CClientDC dc(this);
    dc.GetGraphics().DrawImage(m_backBuffer.get(), 0, 0);
}

Gdiplus::Rect CSchematicWnd::BodyRect(CInstBase* component) const
{
    CInstCustom* shown = ShownModule();
    const float zoom = shown ? shown->GetZoom() : 1.0f;
    float originX = 0.0f;
    float originY = 0.0f;
    if (shown)
        shown->GetViewOrigin(originX, originY);
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    component->GetExtent(x, y, width, height, zoom);
    // Scene pixels become client pixels by taking off the view origin, cut to whole pixels: x 100
    // with origin 30.5 gives int(69.5) = 69.
    return Gdiplus::Rect(int(float(x) - originX), int(float(y) - originY), width, height);
}

void CSchematicWnd::PaintThrough(const Gdiplus::Rect& rect)
{
    const Gdiplus::Rect visible = Intersection(rect, Gdiplus::Rect(0, 0, m_width, m_height));
    if (visible.Width <= 0 || visible.Height <= 0)
        return;
    // Through the back buffer, so that the next paint does not bring the
    // old picture back.
    if (m_backBuffer) {
        RepaintRect(visible);
        return;
    }
    Gdiplus::Bitmap patch(visible.Width, visible.Height, Gdiplus::PixelFormat32bppPARGB);
    {
        Gdiplus::Graphics graphics(&patch);
        // Shifts the scene so that the visible corner lands at the patch's (0, 0): with visible.X
        // 50, scene pixel 50 goes to patch pixel 0.
        graphics.TranslateTransform(float(-visible.X), float(-visible.Y));
        Render(graphics);
    }
    CClientDC dc(this);
    dc.GetGraphics().DrawImage(&patch, visible.X, visible.Y);
}

void CSchematicWnd::RepaintComponent(CInstBase* component)
{
    if (!component)
        return;
    CInstCustom* shown = ShownModule();
    const float zoom = shown ? shown->GetZoom() : 1.0f;
    const Gdiplus::Rect body = BodyRect(component);
    // With zoom 16 and a body of (100, 50, 32, 16), grow is 4 and the right edge gets 8 more: the
    // edges are 96, 46, 144 and 70, so the rectangle is (96, 46, 48, 24).
    const float grow = zoom / 4.0f;
    const float left = float(body.X) - grow;
    const float top = float(body.Y) - grow;
    const float right = float(body.X + body.Width) + grow + zoom / 2.0f;
    const float bottom = float(body.Y + body.Height) + grow;
    const int x = int(left + 0.5f);
    const int y = int(top + 0.5f);
    PaintThrough(Gdiplus::Rect(x, y, int(right + 0.5f) - x, int(bottom + 0.5f) - y));
}

void CSchematicWnd::RepaintComponentArea(CInstBase* component, const Gdiplus::Rect& area)
{
    if (!component)
        return;
    CInstCustom* shown = ShownModule();
    const float zoom = shown ? shown->GetZoom() : 1.0f;
    // At zoom 16 the margin is 2 pixels; at zoom 4 int(0.5) is 0, and max raises it to 1.
    const int grow = std::max(1, int(zoom / 8.0f));
    const Gdiplus::Rect grown(area.X - grow, area.Y - grow, area.Width + 2 * grow,
                              area.Height + 2 * grow);
    const Gdiplus::Rect clipped = Intersection(grown, BodyRect(component));
    if (clipped.Width <= 0 || clipped.Height <= 0)
        return;
    PaintThrough(clipped);
}

void CSchematicWnd::CaptureMouse()
{
    SetCapture();
}

void CSchematicWnd::ReleaseMouse()
{
    if (GetCapture() == this)
        ReleaseCapture();
}

UINT CSchematicWnd::OnGetDlgCode()
{
    // Inside a dialog, Tab, Enter and the arrows would otherwise be used for moving between
    // controls and not reach OnKeyDown.
    return DLGC_WANTALLKEYS;
}

void CSchematicWnd::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (m_pSynth)
        m_pSynth->OnKeyDown(nChar, nRepCnt, nFlags);
}

void CSchematicWnd::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (m_pSynth)
        m_pSynth->OnKeyUp(nChar, nRepCnt, nFlags);
}

void CSchematicWnd::OnSetFocus(CWnd* oldWnd)
{
    CWnd::OnSetFocus(oldWnd);
    UpdateFocusWithin();
}

void CSchematicWnd::OnKillFocus(CWnd* newWnd)
{
    CWnd::OnKillFocus(newWnd);
    UpdateFocusWithin();
}

void CSchematicWnd::SetPopupMenuHandler(PopupMenuHandler handler)
{
    m_popupMenuHandler = std::move(handler);
}

BOOL CSchematicWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // A zero lParam marks a menu choice, as controls pass their handle there. Id 64003 calls the
    // handler with 3.
    if (lParam == 0 && id >= kPopupMenuFirstId && m_popupMenuHandler) {
        // Forgotten first: the handler may open the next menu.
        const PopupMenuHandler handler = std::move(m_popupMenuHandler);
        // A moved-from handler need not be empty, so it is cleared before the call; clearing after
        // it would wipe a handler set by the call.
        m_popupMenuHandler = nullptr;
        handler(int(id - kPopupMenuFirstId));
        return TRUE;
    }
    if (RouteEditChange(wParam))
        return TRUE;
    const BOOL handled = CWnd::OnCommand(wParam, lParam);
    // A child that gains or loses the focus tells its parent; the focus may
    // have come from, or gone to, a window outside.
    const UINT code = HIWORD(wParam);
    if ((code == EN_SETFOCUS || code == EN_KILLFOCUS) && IsChild(FromHandle(reinterpret_cast<HWND>(lParam))))
        UpdateFocusWithin();
    return handled;
}

bool CSchematicWnd::HasFocusWithin() const
{
    CWnd* focus = GetFocus();
    return focus && (focus == this || IsChild(focus));
}

void CSchematicWnd::UpdateFocusWithin()
{
    const bool within = HasFocusWithin();
    if (within == m_bFocusWithin)
        return;
    // Stored before the calls below, so that a focus message arriving while they run compares with
    // the new state and does not repeat them.
    m_bFocusWithin = within;
    if (within)
        GainFocus();
    else
        LoseFocus();
}

void CSchematicWnd::GainFocus()
{
    g_activeWindow = this;
    // The devices move only to an engine they do not drive yet: focus that
    // comes back from a dialog of the same program must not restart audio.
    if (m_pSynth && g_drivenEngine != m_pSynth) {
        g_drivenEngine = m_pSynth;
        GetAsioHost().SetAsioSynth(m_pSynth);
        GetDirectSoundHost().SetDirectSoundSynth(m_pSynth);
        OpenMidiDevices(m_pSynth);
    }
    NotifyParent(kNotifyGainedFocus);
}

void CSchematicWnd::LoseFocus()
{
    EndPress(m_lastPoint);
    if (GetCapture() == this)
        ReleaseCapture();
    // The key-ups of keys held now go to whichever window has the focus:
    // without this their notes would hang until pressed again.
    if (m_pSynth)
        m_pSynth->ReleaseHeldKeys();
    m_backBuffer.reset();
    NotifyParent(kNotifyLostFocus);
}

void CSchematicWnd::NotifyParent(int code)
{
    CWnd* parent = GetParent();
    if (!parent)
        return;
    // Lives on the stack, which is enough because SendMessage returns only after the parent has
    // handled it.
    SchematicNotify record{};
    record.header.hwndFrom = m_hWnd;
    record.header.idFrom = kSchematicWindowId;
    record.header.code = UINT(code);
    record.code = code;
    parent->SendMessage(WM_NOTIFY, kSchematicWindowId, reinterpret_cast<LPARAM>(&record));
}

// ===========================================================================
// The front-panel mouse
// ===========================================================================

float CSchematicWnd::Zoom() const
{
    CInstCustom* shown = ShownModule();
    return shown ? shown->GetZoom() : 1.0f;
}

Gdiplus::Point CSchematicWnd::ViewPoint(CPoint client) const
{
    float originX = 0.0f;
    float originY = 0.0f;
    if (CInstCustom* shown = ShownModule())
        shown->GetViewOrigin(originX, originY);
    return Gdiplus::Point(int(float(client.x) + originX), int(float(client.y) + originY));
}

CInstBase* CSchematicWnd::HitModule(const Gdiplus::Point& view) const
{
    CInstCustom* shown = ShownModule();
    if (!shown)
        return nullptr;
    const float zoom = shown->GetZoom();
    for (int i = shown->GetContentSize() - 1; i >= 0; --i) {
        CInstBase* inst = shown->GetContentInst(i);
        // Entries that are not modules are passed over, so they do not shield a module that lies
        // beneath them.
        if (inst && inst->IsModule() && inst->HitTest(view.X, view.Y, zoom))
            return inst;
    }
    return nullptr;
}

CInstBase* CSchematicWnd::PanelAt(const Gdiplus::Point& view) const
{
    CInstBase* module = HitModule(view);
    // DoubleClick is used as a question here: its answer decides whether the panel takes the mouse
    // at this point, for presses, moves and releases alike.
    return module && CInstRef(module).DoubleClick(view.X, view.Y, Zoom()) ? module : nullptr;
}

bool CSchematicWnd::Deliver(CInstBase* module, CInstRef::MouseKind kind, const Gdiplus::Point& view)
{
    // A null module counts as not handled, so callers can pass on what PanelAt or m_pHolder gives
    // without a test of their own.
    if (!module)
        return false;
    CClientDC dc(this);
    return CInstRef(module).Dispatch(kind, view.X, view.Y, Zoom(), &dc.GetGraphics());
}

void CSchematicWnd::Hold(CInstBase* module)
{
    if (m_pHolder)
        return;
    m_pHolder = module;
    // The release comes back here wherever the pointer is by then.
    SetCapture();
}

void CSchematicWnd::EndPress(CPoint client)
{
    // The flag is for re-entry: a component that releases the capture during a delivery brings
    // OnCaptureChanged, which calls EndPress while the holder is still set. Without the flag the
    // releases would be sent twice.
    if (!m_pHolder || m_bEndingPress)
        return;
    m_bEndingPress = true;
    const Gdiplus::Point view = ViewPoint(client);
    // A delivery may delete the holder: it is read again after each.
    Deliver(m_pHolder, CInstRef::kCapturedLeftUp, view);
    Deliver(m_pHolder, CInstRef::kLeftUp, view);
    m_pHolder = nullptr;
    ReleaseEngineCapture();
    if (GetCapture() == this)
        ReleaseCapture();
    m_bEndingPress = false;
}

void CSchematicWnd::ReleaseEngineCapture()
{
    m_modifier.ReleaseMouseCapture();
}

void CSchematicWnd::UpdateCursor(const Gdiplus::Point& view)
{
    CInstBase* module = PanelAt(view);
    m_cursorId = module ? CInstRef(module).GetEditCursorId(view.X, view.Y) : 0;
    ApplyCursor();
}

void CSchematicWnd::ApplyCursor() const
{
    if (m_cursorId)
        SetCursor(LoadCursor(AfxGetInstanceHandle(), MAKEINTRESOURCE(m_cursorId)));
    else
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

void CSchematicWnd::OnComponentDestroyed(CInstBase* component)
{
    // Either pointer left in place would make the next move or release go to a deleted object.
    if (m_pHolder == component)
        m_pHolder = nullptr;
    if (m_pTracked == component)
        m_pTracked = nullptr;
    m_modifier.OnComponentDestroyed(component);
}

BOOL CSchematicWnd::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    if (wnd != this)
        return CWnd::OnSetCursor(wnd, hitTest, message);
    ApplyCursor();
    return TRUE;
}

void CSchematicWnd::OnLButtonDown(UINT nFlags, CPoint point)
{
    m_lastPoint = point;
    if (GetFocus() != this) {
        // The press below may give a component the mouse, and OnPaint would then skip; the forced
        // flag lets this one paint through.
        m_bForcedPaint = true;
        Invalidate(FALSE);
    }
    SetFocus();
    const Gdiplus::Point view = ViewPoint(point);
    // A press with the space bar held is the editor's panning.
    if (GetKeyState(VK_SPACE) >= 0) {
        if (CInstBase* module = PanelAt(view)) {
            // Held before the delivery: if the press deletes the module, OnComponentDestroyed then
            // clears the holder. Holding it afterwards would keep a dead pointer.
            Hold(module);
            Deliver(module, CInstRef::kLeftDown, view);
        }
    }
    UpdateCursor(view);
    CWnd::OnLButtonDown(nFlags, point);
}

void CSchematicWnd::PressTwice(CPoint point, CInstRef::MouseKind press, CInstRef::MouseKind doubleClick)
{
    m_lastPoint = point;
    const Gdiplus::Point view = ViewPoint(point);
    if (CInstBase* module = PanelAt(view)) {
        Hold(module);
        Deliver(module, press, view);
        // The panel is looked up again, as the press may have deleted or changed the module; a
        // null result is simply not delivered.
        Deliver(PanelAt(view), doubleClick, view);
    }
}

void CSchematicWnd::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    PressTwice(point, CInstRef::kLeftDown, CInstRef::kLeftDoubleClick);
    CWnd::OnLButtonDblClk(nFlags, point);
}

void CSchematicWnd::OnMouseMove(UINT nFlags, CPoint point)
{
    m_lastPoint = point;
    const Gdiplus::Point view = ViewPoint(point);
    // The module tracked so far hears the move first, even when the pointer has left it, so it
    // learns that the pointer is gone.
    Deliver(m_pTracked, CInstRef::kMouseMove, view);
    CInstBase* under = HitModule(view);
    if (!under) {
        m_pTracked = nullptr;
    } else if (under != m_pTracked) {
        Deliver(under, CInstRef::kMouseMove, view);
        // Hit again, since the delivery may have removed the module that was under the pointer.
        m_pTracked = HitModule(view);
    }
    if (m_pHolder) {
        m_toolTip.ClearTool();
        Deliver(m_pHolder, CInstRef::kCapturedMouseMove, view);
        return;
    }
    UpdatePanelTooltip(m_pTracked);
    UpdateCursor(view);
    Deliver(PanelAt(view), CInstRef::kMouseMove, view);
    if (!m_pTracked && !m_pHolder && GetCapture() == this)
        ReleaseCapture();
    CWnd::OnMouseMove(nFlags, point);
}

void CSchematicWnd::OnLButtonUp(UINT nFlags, CPoint point)
{
    m_lastPoint = point;
    if (m_pHolder) {
        EndPress(point);
    } else {
        const Gdiplus::Point view = ViewPoint(point);
        UpdateCursor(view);
        Deliver(PanelAt(view), CInstRef::kLeftUp, view);
    }
    if (GetCapture() == this)
        ReleaseCapture();
    CWnd::OnLButtonUp(nFlags, point);
}

void CSchematicWnd::OnRButtonDown(UINT nFlags, CPoint point)
{
    m_lastPoint = point;
    bool handled = false;
    if (!m_pHolder) {
        const Gdiplus::Point view = ViewPoint(point);
        if (CInstBase* module = PanelAt(view)) {
            Hold(module);
            handled = Deliver(module, CInstRef::kRightDown, view);
            if (!handled) {
                // Cleared before the capture is released: otherwise OnCaptureChanged would take
                // this for a held press and send the module left releases for a right press.
                m_pHolder = nullptr;
                if (GetCapture() == this)
                    ReleaseCapture();
            }
        }
    }
    CWnd::OnRButtonDown(nFlags, point);
    CWnd* parent = handled ? nullptr : GetParent();
    if (!parent)
        return;
    // The parent reads the point in its own client pixels, so it goes through screen pixels. WORD
    // keeps the low 16 bits, so a negative coordinate survives for a reader that takes them as
    // signed.
    ClientToScreen(&point);
    parent->ScreenToClient(&point);
    parent->SendMessage(WM_RBUTTONDOWN, nFlags, MAKELPARAM(WORD(point.x), WORD(point.y)));
}

void CSchematicWnd::OnRButtonUp(UINT nFlags, CPoint point)
{
    m_lastPoint = point;
    if (m_pHolder) {
        Deliver(m_pHolder, CInstRef::kRightUp, ViewPoint(point));
        // Checked after the delivery: while a component still has the engine's capture, the module
        // stays the holder past this release.
        if (!(m_pSynth && m_pSynth->m_pMouseCaptureInst)) {
            m_pHolder = nullptr;
            if (GetCapture() == this)
                ReleaseCapture();
        }
        RedrawAll();
    }
    CWnd::OnRButtonUp(nFlags, point);
}

void CSchematicWnd::OnRButtonDblClk(UINT nFlags, CPoint point)
{
    PressTwice(point, CInstRef::kRightDown, CInstRef::kRightDoubleClick);
    CWnd::OnRButtonDblClk(nFlags, point);
}

void CSchematicWnd::OnCaptureChanged(CWnd* wnd)
{
    if (wnd != this)
        EndPress(m_lastPoint);
    CWnd::OnCaptureChanged(wnd);
}

void CSchematicWnd::OnMouseLeave()
{
    CInstBase* tracked = m_pTracked;
    m_pTracked = nullptr;
    m_toolTip.ClearTool();
    Deliver(tracked, CInstRef::kMouseMove, Gdiplus::Point(-1, -1));
    CWnd::OnMouseLeave();
}

void CSchematicWnd::UpdatePanelTooltip(CInstBase* module)
{
    // The cast also turns a null module into null, so leaving all modules hides the tip.
    auto* custom = dynamic_cast<CInstCustom*>(module);
    if (!custom || !custom->FindTooltipHelp()) {
        m_toolTip.ClearTool();
        return;
    }
    const Gdiplus::Rect body = BodyRect(module);
    m_toolTip.ShowText(
        custom->GetTooltipText(), CRect(body.X, body.Y, body.X + body.Width, body.Y + body.Height));
}

BOOL CSchematicWnd::PreTranslateMessage(MSG* msg)
{
    // The range covers move and button messages but not the wheel; messages of child windows carry
    // another handle and are left out.
    if (msg && msg->hwnd == m_hWnd && msg->message >= WM_MOUSEMOVE && msg->message <= WM_MBUTTONDBLCLK)
        m_toolTip.RelayOwnerEvent(msg);
    return CWnd::PreTranslateMessage(msg);
}

void CSchematicWnd::OnDestroy()
{
    m_toolTip.DestroyWindow();
    CWnd::OnDestroy();
}

// ===========================================================================
// Editing-object services
// ===========================================================================

void CSchematicWnd::ZoomKeepingCentre(float oldZoom, float newZoom)
{
    // Guards the division below; the negated form also rejects NaN.
    if (!(oldZoom > 0.0f))
        return;
    CRect client;
    GetClientRect(&client);
    const Gdiplus::PointF origin = m_modifier.GetViewOrigin();
    const float centreX = float(client.Width()) / 2.0f + origin.X;
    const float centreY = float(client.Height()) / 2.0f + origin.Y;
    // With a client width of 800, origin 100 and the zoom doubled, centreX is 500 and x becomes
    // 100 + 1000 - 500 = 600: view point 500 is now 1000, again 400 from the left edge.
    float x = origin.X + centreX * (newZoom / oldZoom) - centreX;
    float y = origin.Y + centreY * (newZoom / oldZoom) - centreY;
    if (m_modifier.HasSelection()) {
        Gdiplus::RectF bounds = CInstRef(m_modifier.GetSelection().front()).GetPixelRect(newZoom);
        for (const CInstRef& ref : m_modifier.GetSelection())
            Gdiplus::RectF::Union(bounds, bounds, ref.GetPixelRect(newZoom));
        const Gdiplus::PointF middle = CSchematicModifier::CentreOf(bounds);
        // This comes to the middle less half the client size: middle 700 with the same numbers
        // gives 100 + 700 - 500 = 300, which places it at 400.
        x = origin.X + middle.X - centreX;
        y = origin.Y + middle.Y - centreY;
    }
    const int canvas = int(float(CSchematicModifier::kCanvasSize) * newZoom + 0.5f);
    if (canvas < client.Width() || x < 0.0f)
        x = 0.0f;
    if (canvas < client.Height() || y < 0.0f)
        y = 0.0f;
    m_modifier.SetViewOrigin(x, y);
    RepaintNow();
}

void CSchematicWnd::SetToolboxWnd(CToolboxItemWnd* toolbox)
{
    if (toolbox == m_pToolbox)
        return;
    CToolboxItemWnd* old = m_pToolbox;
    m_pToolbox = toolbox;
    if (old)
        old->ForgetSchematicWnd(this);
    // The toolbox calls back here and finds itself held already.
    if (toolbox)
        toolbox->AttachSchematicWnd(this);
}

void CSchematicWnd::RefreshNavigator(bool immediate)
{
    m_modifier.RefreshNavigator(immediate);
}

void CSchematicWnd::RedrawToolbox()
{
    // A toolbox without a window yet has a null handle and is skipped; RDW_UPDATENOW paints before
    // the call returns.
    if (m_pToolbox && m_pToolbox->GetSafeHwnd())
        m_pToolbox->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}
