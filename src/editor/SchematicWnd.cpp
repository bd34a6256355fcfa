#include "editor/SchematicWnd.h"

#include <algorithm>
#include <mutex>

#include "core/module/InstCustom.h"
#include "exe/AudioHosts.h"
#include "exe/MidiDevices.h"
#include "exe/Synth.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/win32/Locks.h"
#include "platform/window/DC.h"
#include "platform/window/Ui.h"

namespace {

CSynth* g_drivenEngine = nullptr;
CSchematicWnd* g_activeWindow = nullptr;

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

CSchematicWnd::CSchematicWnd() = default;

CSchematicWnd::~CSchematicWnd()
{
    if (m_pSynth) {
        std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
        GetDirectSoundHost().ReleaseDirectSoundSynth(m_pSynth);
    }
    if (m_pSynth && m_pSynth->m_pSchematicWnd == this)
        m_pSynth->m_pSchematicWnd = nullptr;
    if (g_drivenEngine == m_pSynth)
        g_drivenEngine = nullptr;
    if (g_activeWindow == this)
        g_activeWindow = nullptr;
}

CSynth* CSchematicWnd::GetDrivenEngine()
{
    return g_drivenEngine;
}

void CSchematicWnd::AttachSynth(CSynth* engine)
{
    m_pSynth = engine;
    if (engine)
        engine->m_pSchematicWnd = this;
}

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
}

void CSchematicWnd::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    if (cx != m_width || cy != m_height)
        m_backBuffer.reset();
    m_width = cx;
    m_height = cy;
}

void CSchematicWnd::OnPaint(CPaintDC& dc)
{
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
    return Gdiplus::Rect(int(float(x) - originX), int(float(y) - originY), width, height);
}

void CSchematicWnd::PaintThrough(const Gdiplus::Rect& rect)
{
    const Gdiplus::Rect visible = Intersection(rect, Gdiplus::Rect(0, 0, m_width, m_height));
    if (visible.Width <= 0 || visible.Height <= 0)
        return;
    Gdiplus::Bitmap patch(visible.Width, visible.Height, Gdiplus::PixelFormat32bppPARGB);
    {
        Gdiplus::Graphics graphics(&patch);
        graphics.TranslateTransform(float(-visible.X), float(-visible.Y));
        Render(graphics);
    }
    CClientDC dc(this);
    dc.GetGraphics().DrawImage(&patch, visible.X, visible.Y);
}

void CSchematicWnd::RepaintComponent(CInstBase* component)
{
    if (!component || IsBusy())
        return;
    CInstCustom* shown = ShownModule();
    const float zoom = shown ? shown->GetZoom() : 1.0f;
    const Gdiplus::Rect body = BodyRect(component);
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
    if (!component || IsBusy())
        return;
    CInstCustom* shown = ShownModule();
    const float zoom = shown ? shown->GetZoom() : 1.0f;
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

UINT CSchematicWnd::OnGetDlgCode()
{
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

void CSchematicWnd::OnKillFocus(CWnd* newWnd)
{
    CWnd::OnKillFocus(newWnd);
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
    SchematicNotify record{};
    record.header.hwndFrom = m_hWnd;
    record.header.idFrom = kSchematicWindowId;
    record.header.code = UINT(code);
    record.code = code;
    parent->SendMessage(WM_NOTIFY, kSchematicWindowId, reinterpret_cast<LPARAM>(&record));
}

void CSchematicWnd::OnRButtonDown(UINT nFlags, CPoint point)
{
    CWnd* parent = GetParent();
    if (!parent)
        return;
    ClientToScreen(&point);
    parent->ScreenToClient(&point);
    parent->SendMessage(WM_RBUTTONDOWN, nFlags, MAKELPARAM(WORD(point.x), WORD(point.y)));
}
