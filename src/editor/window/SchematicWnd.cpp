/*
 * Shows one module of the attached engine, paints it through a back buffer and turns mouse
 * messages into component events. Each mouse handler first lets the editor's own mouse code take
 * the message; otherwise the client point becomes a view point, the module under it is looked up
 * and Deliver hands it the event. Between press and release m_pHolder keeps the module that gets
 * the captured events, while m_pTracked follows the pointer. Events may delete components, so
 * OnComponentDestroyed clears these pointers and the handlers read them again after a delivery.
 * Painting draws into the back buffer first and copies from there to the screen.
 */
#include "editor/window/SchematicWnd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>

#include "core/module/InstCustom.h"
#include "editor/tools/ConnTypeChooser.h"
#include "editor/window/EditorWindowHelpers.h"
#include "editor/tools/Toolbox.h"
#include "editor/references/InstRef.h"
#include "engine/AudioHosts.h"
#include "settings/ProductFlags.h"
#include "engine/Synth.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/win32/Locks.h"
#include "platform/window/DC.h"
#include "platform/window/Ui.h"

namespace {

// The GDK cursors that stand for the program's two front-panel cursors.
constexpr const char* kPlainCursorName = "pointer";
constexpr const char* kEditCursorName = "text";

// Rectangles that do not meet give a width or height of 0, never a negative one, and callers test
// for that before painting.
Gdiplus::Rect Intersection(const Gdiplus::Rect& a, const Gdiplus::Rect& b)
{
    const int left = std::max(a.X, b.X);
    const int top = std::max(a.Y, b.Y);
    const int right = std::min(a.X + a.Width, b.X + b.Width);
    const int bottom = std::min(a.Y + a.Height, b.Y + b.Height);
    return Gdiplus::Rect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

// The rectangle grown to hold a client rectangle too, each edge rounded
// out; the rectangle alone for an empty one.
Gdiplus::Rect UnionOf(const Gdiplus::Rect& rect, const Gdiplus::RectF& more)
{
    if (!(more.Width > 0.0f && more.Height > 0.0f))
        return rect;
    const int left = std::min(rect.X, int(std::floor(more.X)));
    const int top = std::min(rect.Y, int(std::floor(more.Y)));
    const int right = std::max(rect.X + rect.Width, int(std::ceil(more.X + more.Width)));
    const int bottom = std::max(rect.Y + rect.Height, int(std::ceil(more.Y + more.Height)));
    return Gdiplus::Rect(left, top, right - left, bottom - top);
}

// Each edge plus a half, truncated toward zero.
Gdiplus::Rect RoundedRect(float left, float top, float right, float bottom)
{
    // The edges are rounded, not the size: 1.4 to 3.6 gives 1 to 4, a width of 3, though the
    // length is 2.2. Rectangles that share an edge thus still share it after rounding.
    const int x = int(left + 0.5f);
    const int y = int(top + 0.5f);
    return Gdiplus::Rect(x, y, int(right + 0.5f) - x, int(bottom + 0.5f) - y);
}

void CheckGuiThread()
{
    PF_THREAD_CHECK(pf::ui::IsGuiThread() && "the schematic window runs on the GUI thread");
}

} // namespace

std::unique_ptr<CSchematicWindowBase> MakeFrontPanelSchematicWnd()
{
    return std::make_unique<CSchematicWnd>();
}

CSchematicWnd::CSchematicWnd()
{
    // Registered at construction, so that the ids have a cursor behind them before ApplyCursor
    // passes a component's cursor id to LoadCursor.
    pf::ui::RegisterCursorResource(CInstRef::kPlainCursorId, kPlainCursorName);
    pf::ui::RegisterCursorResource(CInstRef::kEditCursorId, kEditCursorName);
}

CSchematicWnd::~CSchematicWnd()
{
    // The engine's components read the window pointer under the graph mutex.
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    // The engine mutex is taken inside the graph mutex, and only for this call. Code that took the
    // two in the opposite order could deadlock with it.
    if (m_pSynth) {
        std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
        GetDirectSoundHost().ReleaseDirectSoundSynth(m_pSynth);
    }
    // The actions free what they keep out of the graph while the engine
    // and this window still stand.
    m_undoHistory.Clear();
    // Another window may have attached itself to the same engine since; its pointer must stay.
    if (m_pSynth && m_pSynth->m_pSchematicWnd == this)
        m_pSynth->m_pSchematicWnd = nullptr;
    ForgetFocusRecords();
    if (m_pToolbox)
        m_pToolbox->ForgetSchematicWnd(this);
}

void CSchematicWnd::AttachSynth(CSynth* engine)
{
    CheckGuiThread();
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    // The holder and the tracked module belong to the previous engine's content, so they are
    // dropped without a release event. The graph mutex is held because the components read the
    // window pointer under it.
    m_pSynth = engine;
    m_pHolder = nullptr;
    m_pTracked = nullptr;
    if (engine)
        engine->m_pSchematicWnd = this;
    m_modifier.AttachSynth(engine);
}

CInstCustom* CSchematicWnd::ShownModule() const
{
    // Null without an engine, without a shown module, or when the shown module is not a
    // CInstCustom; callers have to test for it.
    return m_pSynth ? dynamic_cast<CInstCustom*>(m_pSynth->GetShownModule()) : nullptr;
}

void CSchematicWnd::PlaceComponentWindows()
{
    CheckGuiThread();
    CInstCustom* shown = ShownModule();
    if (!shown)
        return;
    float x = 0.0f;
    float y = 0.0f;
    shown->GetViewOrigin(x, y);
    // A shown module implies an engine, so m_pSynth needs no test of its own here. The view origin
    // is cut to whole pixels.
    m_pSynth->AttachViewToModule(this, shown->GetZoom(), int(x), int(y));
}

bool CSchematicWnd::IsBusy() const
{
    // Tells of a mouse capture held by a component in the engine, which is separate from this
    // window's m_pHolder.
    return m_pSynth && m_pSynth->m_pMouseCaptureInst != nullptr;
}

bool CSchematicWnd::NeedsBackgroundErase()
{
    // The same condition OnPaint uses to go ahead, so the background is not asked for when the
    // paint would draw nothing.
    return m_bForcedPaint || !PaintsWait();
}

void CSchematicWnd::GetSelectionRect(Gdiplus::Rect& rect, bool withLinks)
{
    if (!m_modifier.HasSelection()) {
        rect = Gdiplus::Rect();
        return;
    }
    // The bounds are in view coordinates and the result is in client coordinates, ready for
    // RepaintRect.
    const Gdiplus::RectF client = m_modifier.ViewToClientRect(m_modifier.GetSelectionBounds(withLinks));
    rect = RoundedRect(client.X, client.Y, client.X + client.Width, client.Y + client.Height);
}

// ===========================================================================
// Life cycle and timers
// ===========================================================================

int CSchematicWnd::OnCreate(LPCREATESTRUCT cs)
{
    CheckGuiThread();
    // Returning -1 makes the window's creation fail. The tooltip and the timer come after the base
    // call because both need the finished window.
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    m_toolTip.CreateForOwner();
    if (!g_bExportedProduct && !m_nCpuTimer)
        StartCpuTimer();
    return 0;
}

void CSchematicWnd::StartCpuTimer()
{
    m_nCpuTimer = SetTimer(kCpuTimerId, kCpuTimerMs);
}

void CSchematicWnd::StopCpuTimer()
{
    // An id of 0 means that no timer runs, so stopping twice is harmless and OnCreate can tell
    // whether to start one.
    if (m_nCpuTimer)
        KillTimer(kCpuTimerId);
    m_nCpuTimer = 0;
}

void CSchematicWnd::OnTimer(UINT_PTR id)
{
    CheckGuiThread();
    // The editor's timers are offered the id first; an id that neither they nor the CPU readout
    // know goes to the base class.
    if (OnAutoLinkTimer(id) || OnPreviewBlinkTimer(id))
        return;
    if (id != kCpuTimerId) {
        CWnd::OnTimer(id);
        return;
    }
    // Stopped during the update and started again after it, so the next interval counts from the
    // end of the update.
    StopCpuTimer();
    ShowCpuLoad();
    StartCpuTimer();
}

void CSchematicWnd::ShowCpuLoad()
{
    CheckGuiThread();
    if (!m_pStatusBar)
        return;
    // A negative load stands for no reading, and the empty text then clears the pane. A load of
    // 12.34 shows as "CPU = 12.3%", and 137 is limited to "CPU = 100.0%".
    const float load = m_pSynth ? m_pSynth->GetCpuLoad() : -1.0f;
    CString text;
    if (load >= 0.0f) {
        char readout[32];
        std::snprintf(readout, sizeof readout, "CPU = %.1f%%", double(std::min(load, 100.0f)));
        text = readout;
    }
    m_pStatusBar->SetPaneText(CStatusTextSink::kCpuPane, text);
}

void CSchematicWnd::OnDestroy()
{
    CheckGuiThread();
    // Timer, drags, tooltip, name editor and chooser are all wound up while the window still
    // exists; the base class comes last.
    StopCpuTimer();
    AbandonDrags();
    m_toolTip.DestroyWindow();
    // A name editor still open goes without renaming anything.
    m_labelEdit.Abandon();
    if (m_pConnTypeChooser)
        m_pConnTypeChooser->DestroyWindow();
    CWnd::OnDestroy();
}

// ===========================================================================
// Rendering and painting
// ===========================================================================

bool CSchematicWnd::RenderBackBuffer()
{
    // GDI+ constructors report failure only through GetLastStatus, so both the bitmap and its
    // graphics are asked. On failure the buffer is released, and no half-made picture can be
    // presented later.
    Gdiplus::Graphics* graphics = m_backBuffer.Recreate();
    if (!graphics || m_backBuffer.GetImage()->GetLastStatus() != Gdiplus::Ok ||
        graphics->GetLastStatus() != Gdiplus::Ok) {
        m_backBuffer.Release();
        return false;
    }
    Render(*graphics);
    return true;
}

bool CSchematicWnd::PresentBackBuffer(Gdiplus::Graphics& target)
{
    // The present after a fresh render is the last try: a buffer the
    // drawing layer refuses would otherwise be rendered for ever.
    if (m_backBuffer.GetImage() && target.DrawImage(m_backBuffer.GetImage(), 0, 0) == Gdiplus::Ok)
        return true;
    if (!RenderBackBuffer())
        return false;
    if (target.DrawImage(m_backBuffer.GetImage(), 0, 0) == Gdiplus::Ok)
        return true;
    // Dropped, so that the next present begins with a fresh render instead of offering the refused
    // picture again.
    m_backBuffer.Release();
    return false;
}

void CSchematicWnd::RedrawAll()
{
    CheckGuiThread();
    if (m_backBuffer.GetWidth() <= 0 || m_backBuffer.GetHeight() <= 0)
        return;
    // Released before rendering, since the cache still holds the old scene and the new picture
    // must not be built from it.
    m_sceneCache.Release();
    RenderBackBuffer();
    // The new picture reaches the screen at the next paint.
    Invalidate(FALSE);
}

void CSchematicWnd::OnSize(UINT type, int cx, int cy)
{
    CheckGuiThread();
    CWnd::OnSize(type, cx, cy);
    m_width = cx;
    m_height = cy;
    m_backBuffer.Resize(cx, cy);
    // The front panel works without a scene cache, so its size is set to nothing there; the
    // editor's cache follows the window.
    if (IsFrontPanelMode())
        m_sceneCache.Resize(0, 0);
    else
        m_sceneCache.Resize(cx, cy);
    m_modifier.RefreshNavigator(false);
}

void CSchematicWnd::OnPaint(CPaintDC& dc)
{
    CheckGuiThread();
    // A paint that has to wait is dropped here, not queued, and the buffer keeps its state.
    if (!m_bForcedPaint && PaintsWait())
        return;
    // One request lets one paint through: OnLButtonDown sets the flag when the window gains the
    // focus, and it is cleared here even if the window has no area.
    m_bForcedPaint = false;
    if (m_width <= 0 || m_height <= 0)
        return;
    PresentBackBuffer(dc.GetGraphics());
}

BOOL CSchematicWnd::OnEraseBkgnd(CDC*)
{
    // Nothing is erased, because the back buffer covers the whole client area; clearing it first
    // would flicker.
    return FALSE;
}

void CSchematicWnd::RepaintRect(const Gdiplus::Rect& rect)
{
    CheckGuiThread();
    // Without a buffer there is nothing to patch, and the next paint renders the whole picture
    // anyway.
    Gdiplus::Graphics* graphics = m_backBuffer.GetGraphics();
    if (!graphics)
        return;
    // The clip keeps the rendering from touching the rest of the buffer. It must be reset
    // afterwards, as the same graphics object serves later repaints.
    graphics->SetClip(rect);
    Render(*graphics, &rect);
    graphics->ResetClip();
    CClientDC dc(this);
    dc.GetGraphics().DrawImage(m_backBuffer.GetImage(), rect, rect.X, rect.Y, rect.Width, rect.Height,
                               Gdiplus::UnitPixel);
}

void CSchematicWnd::RepaintNow()
{
    CheckGuiThread();
    if (IsBusy() || m_width <= 0 || m_height <= 0)
        return;
    // While panning the snapshot moves: the scene is not painted again.
    if (m_bPanSnapshotMode && m_backBuffer.GetImage()) {
        RepaintRect(Gdiplus::Rect(0, 0, m_width, m_height));
        return;
    }
    // With both pictures gone, PresentBackBuffer has to render the scene from the start. It goes
    // straight to the client DC, without waiting for a paint message.
    m_backBuffer.Release();
    m_sceneCache.Release();
    CClientDC dc(this);
    PresentBackBuffer(dc.GetGraphics());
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
    // From view to client coordinates, the reverse of ViewPoint: an extent starting at 130 with
    // the origin at 50.5 gives 79.5, cut to 79. Without a shown module the zoom is 1 and the
    // origin 0.
    return Gdiplus::Rect(int(float(x) - originX), int(float(y) - originY), width, height);
}

void CSchematicWnd::PaintArea(Gdiplus::Graphics& graphics, const Gdiplus::Rect& rect, CInstBase* component)
{
    const Gdiplus::RectF area(float(rect.X), float(rect.Y), float(rect.Width), float(rect.Height));
    if (component)
        m_modifier.PaintInstArea(graphics, area, component);
    else
        m_modifier.PaintArea(graphics, area, true);
}

void CSchematicWnd::PaintThrough(const Gdiplus::Rect& rect, CInstBase* component)
{
    const Gdiplus::Rect visible = Intersection(rect, Gdiplus::Rect(0, 0, m_width, m_height));
    if (visible.Width <= 0 || visible.Height <= 0)
        return;
    // Through the back buffer, so that the next paint does not bring the
    // old picture back; the scene cache holds the old picture: it is made
    // again when next needed.
    if (Gdiplus::Graphics* buffer = m_backBuffer.GetGraphics()) {
        m_sceneCache.Release();
        buffer->SetClip(visible);
        PaintArea(*buffer, visible, component);
        buffer->ResetClip();
        CClientDC dc(this);
        dc.GetGraphics().DrawImage(m_backBuffer.GetImage(), visible, visible.X, visible.Y, visible.Width,
                                   visible.Height, Gdiplus::UnitPixel);
        return;
    }
    // No back buffer exists yet, so the area is painted into a bitmap of its own size and reaches
    // the screen in one copy. The translation puts the client point (visible.X, visible.Y) at the
    // bitmap's corner.
    Gdiplus::Bitmap patch(visible.Width, visible.Height, Gdiplus::PixelFormat32bppPARGB);
    {
        // The inner scope ends the graphics object before the bitmap is drawn from, so that its
        // drawing is complete by then.
        Gdiplus::Graphics graphics(&patch);
        graphics.TranslateTransform(float(-visible.X), float(-visible.Y));
        PaintArea(graphics, visible, component);
    }
    CClientDC dc(this);
    dc.GetGraphics().DrawImage(&patch, visible.X, visible.Y);
}

bool CSchematicWnd::HoldsComponentRepaints() const
{
    // While one of these runs, RepaintComponent and RepaintComponentArea drop their request;
    // nothing is queued, so the end of the gesture has to bring the picture up to date.
    const GestureState& g = m_gestures;
    return g.moving || g.resizing || g.linking || g.rubberBand || g.bendDrag || g.InPanelDrag() || m_bPanning
        || m_bRepainting;
}

void CSchematicWnd::RepaintComponent(CInstBase* component)
{
    CheckGuiThread();
    if (!component || HoldsComponentRepaints())
        return;
    const float zoom = Zoom();
    const Gdiplus::Rect body = BodyRect(component);
    // The margin is a quarter of the zoom on each side and half a zoom more on the right. At zoom
    // 16 a body from 100 to 164 is painted from 96 to 176.
    const float grow = zoom / 4.0f;
    PaintThrough(RoundedRect(float(body.X) - grow, float(body.Y) - grow,
                             float(body.X + body.Width) + grow + zoom / 2.0f,
                             float(body.Y + body.Height) + grow),
                 nullptr);
}

void CSchematicWnd::RepaintComponentEdges(CInstBase* component, bool withLinks)
{
    CheckGuiThread();
    if (!component || IsBusy())
        return;
    const float zoom = Zoom();
    const Gdiplus::Rect body = BodyRect(component);
    const float top = float(body.Y) - zoom / 4.0f;
    const float bottom = float(body.Y + body.Height) + zoom / 4.0f;
    const float right = float(body.X + body.Width);
    // Two strips are painted, one at each side of the body. At zoom 16 without links, the input
    // strip runs from 4 pixels left of the body to 36 inside it, and the output strip from 36
    // inside to 12 beyond the right edge. Links add 400 pixels outward, limited to the window; the
    // 1e9 bounds mean no limit.
    const float reach = withLinks ? 25.0f * zoom : 0.0f;
    const float inputLeft = std::max(withLinks ? 0.0f : -1e9f, float(body.X) - zoom / 4.0f - reach);
    const float outputRight = std::min(withLinks ? float(m_width) : 1e9f, right + 0.75f * zoom + reach);
    Gdiplus::Rect input = RoundedRect(inputLeft, top, float(body.X) + 2.25f * zoom, bottom);
    Gdiplus::Rect output = RoundedRect(right - 2.25f * zoom, top, outputRight, bottom);
    // The only selected component shows its connector labels beside it.
    const CInstRef ref(component);
    if (m_modifier.GetSelection().size() == 1 && m_modifier.IsSelected(ref)) {
        input = UnionOf(input, m_modifier.ViewToClientRect(m_modifier.GetInputLabelsRect(ref)));
        output = UnionOf(output, m_modifier.ViewToClientRect(m_modifier.GetOutputLabelsRect(ref)));
    }
    PaintThrough(input, nullptr);
    PaintThrough(output, nullptr);
}

void CSchematicWnd::RepaintComponentArea(CInstBase* component, const Gdiplus::Rect& area)
{
    CheckGuiThread();
    if (!component || HoldsComponentRepaints())
        return;
    // At least one pixel: zoom 20 gives 2, while zoom 4 would give 0 and is raised to 1.
    const int grow = std::max(1, int(Zoom() / 8.0f));
    const Gdiplus::Rect grown(area.X - grow, area.Y - grow, area.Width + 2 * grow,
                              area.Height + 2 * grow);
    // Limited to the body, because only this component is painted and the pixels around it belong
    // to others.
    const Gdiplus::Rect clipped = Intersection(grown, BodyRect(component));
    if (clipped.Width <= 0 || clipped.Height <= 0)
        return;
    PaintThrough(clipped, component);
}

void CSchematicWnd::RepaintSelection()
{
    CheckGuiThread();
    Gdiplus::Rect rect;
    GetSelectionRect(rect, true);
    // Without a selection the rectangle is empty and nothing is repainted.
    if (rect.Width > 0 && rect.Height > 0)
        RepaintRect(rect);
}

void CSchematicWnd::CaptureMouse()
{
    SetCapture();
}

void CSchematicWnd::ReleaseMouse()
{
    // Only a capture of this window's own is released; another window's must not be taken away.
    if (GetCapture() == this)
        ReleaseCapture();
}

void CSchematicWnd::SetPopupMenuHandler(PopupMenuHandler handler)
{
    m_popupMenuHandler = std::move(handler);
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
    // The origin is added before truncation, so with an origin of 50.5 a client x of 40 becomes
    // view x 90.
    return Gdiplus::Point(int(float(client.x) + originX), int(float(client.y) + originY));
}

CInstBase* CSchematicWnd::HitModule(const Gdiplus::Point& view) const
{
    CInstCustom* shown = ShownModule();
    if (!shown)
        return nullptr;
    const float zoom = shown->GetZoom();
    // Goes from the last entry to the first, so where modules overlap the later one wins.
    for (int i = shown->GetContentSize() - 1; i >= 0; --i) {
        CInstBase* inst = shown->GetContentInst(i);
        if (inst && inst->IsModule() && inst->HitTest(view.X, view.Y, zoom))
            return inst;
    }
    return nullptr;
}

CInstBase* CSchematicWnd::PanelAt(const Gdiplus::Point& view) const
{
    CInstBase* module = HitModule(view);
    // The result of DoubleClick serves as the test of whether the module takes the mouse at this
    // point. It is therefore called on plain moves and cursor updates too, not just on real double
    // clicks.
    return module && CInstRef(module).DoubleClick(view.X, view.Y, Zoom()) ? module : nullptr;
}

bool CSchematicWnd::Deliver(CInstBase* module, CInstRef::MouseKind kind, const Gdiplus::Point& view)
{
    // Null is accepted, so callers can pass the result of a hit test or a pointer cleared by
    // OnComponentDestroyed without checking it.
    if (!module)
        return false;
    // A press or a release may change what a component stores; the moves
    // between them belong to the gesture the press began.
    if (kind != CInstRef::kMouseMove && kind != CInstRef::kCapturedMouseMove)
        WatchComponentInput();
    // Gives the component a surface to draw on during the event. The DC ends with this call, so
    // the graphics must not be kept.
    CClientDC dc(this);
    return CInstRef(module).Dispatch(kind, view.X, view.Y, Zoom(), &dc.GetGraphics());
}

void CSchematicWnd::Hold(CInstBase* module)
{
    // The first press wins: a second button pressed meanwhile does not replace the holder.
    if (m_pHolder)
        return;
    m_pHolder = module;
    // The release comes back here wherever the pointer is by then.
    SetCapture();
}

void CSchematicWnd::EndPress(CPoint client)
{
    // Deliveries and ReleaseCapture can lead back here through OnCaptureChanged. The flag stops a
    // second round of release events while the first is under way.
    if (!m_pHolder || m_bEndingPress)
        return;
    m_bEndingPress = true;
    const Gdiplus::Point view = ViewPoint(client);
    // A delivery may delete the holder: it is read again after each.
    Deliver(m_pHolder, CInstRef::kCapturedLeftUp, view);
    Deliver(m_pHolder, CInstRef::kLeftUp, view);
    // Cleared before the capture is given up, so that the capture message this causes finds no
    // press to end.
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
    // An id of 0 means the component asks for no cursor of its own, and ApplyCursor falls back to
    // the arrow or the sizing cursor.
    m_cursorId = module ? CInstRef(module).GetEditCursorId(view.X, view.Y) : 0;
    ApplyCursor();
}

void CSchematicWnd::ApplyCursor() const
{
    if (m_cursorId)
        SetCursor(LoadCursor(AfxGetInstanceHandle(), MAKEINTRESOURCE(m_cursorId)));
    else
        SetCursor(LoadCursor(nullptr, m_bSizingCursor ? IDC_SIZENWSE : IDC_ARROW));
}

void CSchematicWnd::OnComponentDestroyed(CInstBase* component)
{
    // Compares addresses and sends no event to the dying component. Code that delivers several
    // events in a row relies on this: it reads m_pHolder again and finds null if the component has
    // gone.
    if (m_pHolder == component)
        m_pHolder = nullptr;
    if (m_pTracked == component)
        m_pTracked = nullptr;
    ForgetInGestures(component);
    m_editPanel.Forget(component);
    m_modifier.OnComponentDestroyed(component);
}

void CSchematicWnd::ForgetInGestures(CInstBase* component)
{
    GestureState& g = m_gestures;
    // A label being edited loses its component, so the editing state ends with it.
    if (g.labelInst.m_pInst == component) {
        g.labelInst = CInstRef();
        g.labelEditing = false;
    }
    auto& started = m_drag.startSelection;
    started.erase(std::remove(started.begin(), started.end(), CInstRef(component)), started.end());
    auto& band = g.bandStartSelection;
    band.erase(std::remove(band.begin(), band.end(), CInstRef(component)), band.end());
    auto& panelBand = m_drag.panelBandStart;
    panelBand.erase(std::remove(panelBand.begin(), panelBand.end(), component), panelBand.end());
    auto& placed = m_drag.panelItemStarts;
    placed.erase(std::remove_if(placed.begin(), placed.end(),
                                [component](const auto& start) { return start.first == component; }),
                 placed.end());
    auto& proposals = g.autoLinkCandidates;
    proposals.erase(std::remove_if(proposals.begin(), proposals.end(),
                                   [component](const CLinkEnds& ends) {
                                       return ends.m_start.m_pInst == component || ends.m_end.m_pInst == component;
                                   }),
                    proposals.end());
    // The component takes its links down with it.
    const CLinkEnds hot(g.hotLink.m_pLink);
    if (hot.m_start.m_pInst == component || hot.m_end.m_pInst == component)
        g.hotLink = CLinkRef();
}

BOOL CSchematicWnd::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    // Messages for child windows go to the base class, so that they keep their own cursors.
    if (wnd != this)
        return CWnd::OnSetCursor(wnd, hitTest, message);
    ApplyCursor();
    CPoint point;
    // The message carries no position, so the pointer is asked for on the screen and converted for
    // the status text.
    GetCursorPos(&point);
    ScreenToClient(&point);
    UpdateStatusText(point);
    return TRUE;
}

void CSchematicWnd::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (UsesEditorMouse()) {
        EditorLButtonDown(nFlags, point);
        return;
    }
    m_lastPoint = point;
    // A click that brings the focus asks for one paint that goes through even while paints have to
    // wait.
    if (GetFocus() != this) {
        m_bForcedPaint = true;
        Invalidate(FALSE);
    }
    SetFocus();
    const Gdiplus::Point view = ViewPoint(point);
    // A press with the space bar held is the editor's panning.
    if (GetKeyState(VK_SPACE) >= 0) {
        if (CInstBase* module = PanelAt(view)) {
            // Held before the delivery: if the event deletes the module, OnComponentDestroyed can
            // still clear the pointer, and the capture is already in place for the release.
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
        // Windows sends the double-click message in place of the second press, so the component
        // gets both events here.
        Hold(module);
        Deliver(module, press, view);
        // Looked up again, because the press may have deleted the module or changed what lies
        // under the pointer.
        Deliver(PanelAt(view), doubleClick, view);
    }
}

void CSchematicWnd::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    if (UsesEditorMouse()) {
        EditorLButtonDblClk(nFlags, point);
        return;
    }
    PressTwice(point, CInstRef::kLeftDown, CInstRef::kLeftDoubleClick);
    CWnd::OnLButtonDblClk(nFlags, point);
}

void CSchematicWnd::OnMouseMove(UINT nFlags, CPoint point)
{
    if (UsesEditorMouse()) {
        EditorMouseMove(nFlags, point);
        return;
    }
    m_lastPoint = point;
    const Gdiplus::Point view = ViewPoint(point);
    // The module tracked so far hears of the move first, even if the pointer has left it, which
    // lets it notice the departure.
    Deliver(m_pTracked, CInstRef::kMouseMove, view);
    CInstBase* under = HitModule(view);
    if (!under) {
        m_pTracked = nullptr;
    } else if (under != m_pTracked) {
        Deliver(under, CInstRef::kMouseMove, view);
        // Hit again rather than taken from the local pointer, since the delivery may have deleted
        // that module.
        m_pTracked = HitModule(view);
    }
    // During a press the holder gets the move wherever the pointer is; the tooltip is cleared, and
    // the cursor and the base class are left out.
    if (m_pHolder) {
        m_toolTip.ClearTool();
        Deliver(m_pHolder, CInstRef::kCapturedMouseMove, view);
        return;
    }
    UpdatePanelTooltip(m_pTracked);
    UpdateCursor(view);
    Deliver(PanelAt(view), CInstRef::kMouseMove, view);
    // With no module under the pointer and no press held, a leftover capture would keep the mouse
    // from other windows.
    if (!m_pTracked && !m_pHolder && GetCapture() == this)
        ReleaseCapture();
    CWnd::OnMouseMove(nFlags, point);
}

void CSchematicWnd::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (UsesEditorMouse()) {
        EditorLButtonUp(nFlags, point);
        return;
    }
    m_lastPoint = point;
    if (m_pHolder) {
        // With a holder, the release goes to the module that took the press, not to the one now
        // under the pointer.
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
    if (UsesEditorMouse()) {
        EditorRButtonDown(nFlags, point);
        return;
    }
    m_lastPoint = point;
    bool handled = false;
    if (!m_pHolder) {
        const Gdiplus::Point view = ViewPoint(point);
        if (CInstBase* module = PanelAt(view)) {
            Hold(module);
            handled = Deliver(module, CInstRef::kRightDown, view);
            // A press the module did not take is undone at once, so that no release is owed to it
            // and the parent can have the click.
            if (!handled) {
                m_pHolder = nullptr;
                if (GetCapture() == this)
                    ReleaseCapture();
            }
        }
    }
    CWnd::OnRButtonDown(nFlags, point);
    // A handled press stops here. Otherwise the parent gets the message, with the point converted
    // by way of the screen to its own client coordinates.
    CWnd* parent = handled ? nullptr : GetParent();
    if (!parent)
        return;
    ClientToScreen(&point);
    parent->ScreenToClient(&point);
    // Each coordinate is packed into 16 bits; a negative one keeps its low bits, which the
    // receiver reads back as signed.
    parent->SendMessage(WM_RBUTTONDOWN, nFlags, MAKELPARAM(WORD(point.x), WORD(point.y)));
}

void CSchematicWnd::OnRButtonUp(UINT nFlags, CPoint point)
{
    if (UsesEditorMouse()) {
        EditorRButtonUp(nFlags, point);
        return;
    }
    m_lastPoint = point;
    if (m_pHolder) {
        Deliver(m_pHolder, CInstRef::kRightUp, ViewPoint(point));
        // If a component still has the engine's mouse capture after the release, the holder stays
        // and goes on getting the captured moves.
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
    if (UsesEditorMouse()) {
        EditorRButtonDblClk(nFlags, point);
        return;
    }
    PressTwice(point, CInstRef::kRightDown, CInstRef::kRightDoubleClick);
    CWnd::OnRButtonDblClk(nFlags, point);
}

void CSchematicWnd::OnCaptureChanged(CWnd* wnd)
{
    // When the capture goes elsewhere, no button release will arrive, so the press ends at the
    // last point seen. If this window merely captures again, the press goes on.
    if (wnd != this)
        EndPress(m_lastPoint);
    CWnd::OnCaptureChanged(wnd);
}

void CSchematicWnd::OnMouseLeave()
{
    CInstBase* tracked = m_pTracked;
    m_pTracked = nullptr;
    m_toolTip.ClearTool();
    // A point above and left of the view's start lies on no component, so the module sees the
    // pointer as gone. The tracked pointer is cleared before this event.
    Deliver(tracked, CInstRef::kMouseMove, Gdiplus::Point(-1, -1));
    CWnd::OnMouseLeave();
}

void CSchematicWnd::UpdatePanelTooltip(CInstBase* module)
{
    auto* custom = dynamic_cast<CInstCustom*>(module);
    // A null module, as OnMouseMove passes over empty space, fails the cast and clears the tooltip
    // like a module without help.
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
    // The range covers moves and the left, right and middle buttons, but not the wheel. The relay
    // comes before the base class, which may consume the message.
    if (msg && msg->hwnd == m_hWnd && msg->message >= WM_MOUSEMOVE && msg->message <= WM_MBUTTONDBLCLK)
        m_toolTip.RelayOwnerEvent(msg);
    return CWnd::PreTranslateMessage(msg);
}

// ===========================================================================
// Editing-object services
// ===========================================================================

void CSchematicWnd::ZoomKeepingCentre(float oldZoom, float newZoom)
{
    if (!(oldZoom > 0.0f))
        return;
    CRect client;
    GetClientRect(&client);
    const Gdiplus::PointF origin = m_modifier.GetViewOrigin();
    const float centreX = float(client.Width()) / 2.0f + origin.X;
    const float centreY = float(client.Height()) / 2.0f + origin.Y;
    // The point at the window's centre stays there. With a width of 800 and an origin of 100 the
    // centre is at 500; doubling the zoom moves it to 1000, and the new origin is 100 + 1000 - 500
    // = 600.
    float x = origin.X + centreX * (newZoom / oldZoom) - centreX;
    float y = origin.Y + centreY * (newZoom / oldZoom) - centreY;
    if (m_modifier.HasSelection()) {
        // A selection takes precedence, and its middle goes to the centre instead. The union
        // starts from the first component's rectangle, because an empty one at 0 would stretch the
        // bounds to the canvas corner.
        Gdiplus::RectF bounds = CInstRef(m_modifier.GetSelection().front()).GetPixelRect(newZoom);
        for (const CInstRef& ref : m_modifier.GetSelection())
            Gdiplus::RectF::Union(bounds, bounds, ref.GetPixelRect(newZoom));
        const Gdiplus::PointF middle = CSchematicModifier::CentreOf(bounds);
        // Comes down to the middle less half the window: with the numbers above and a middle at
        // 900, 100 + 900 - 500 = 500.
        x = origin.X + middle.X - centreX;
        y = origin.Y + middle.Y - centreY;
    }
    const int canvas = int(float(CSchematicModifier::kCanvasSize) * newZoom + 0.5f);
    // A canvas narrower than the window is pinned to its left edge, and the origin never goes
    // negative. The far end is not limited here.
    if (canvas < client.Width() || x < 0.0f)
        x = 0.0f;
    if (canvas < client.Height() || y < 0.0f)
        y = 0.0f;
    // Just the origin changes here; the new zoom itself is not stored.
    m_modifier.SetViewOrigin(x, y);
    RepaintNow();
}

void CSchematicWnd::SetToolboxWnd(CToolboxItemWnd* toolbox)
{
    if (toolbox == m_pToolbox)
        return;
    CToolboxItemWnd* old = m_pToolbox;
    // Switched before either toolbox is told, so that a call coming back in with the same toolbox
    // ends at the first test. Null detaches the current one.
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
    // A toolbox may be attached while it has no window, so the handle is tested too. RDW_UPDATENOW
    // repaints it before the call returns.
    if (m_pToolbox && m_pToolbox->GetSafeHwnd())
        m_pToolbox->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}
