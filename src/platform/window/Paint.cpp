// Retained surfaces, update rectangles, paints and drawing contexts, and the
// composition of a top-level window's surfaces that the screen shows.
#include <cairo.h>

#include <utility>

#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/RendererSurface.h"
#include "platform/win32/Locks.h"
#include "platform/window/Layer_p.h"

namespace pf::ui::detail {

namespace {

// The client rectangle leaves out the menu bar: a window 100 wide and 80 high with a 20-high menu
// gives (0, 0, 100, 60).
CRect ClientRectOf(const WindowRecord* rec)
{
    const CSize size = rec->ClientSize();
    return CRect(0, 0, size.cx, size.cy);
}

// A window shows only if its whole parent chain is visible; one hidden ancestor hides the subtree
// although the children keep their own WS_VISIBLE.
bool IsShown(const WindowRecord* rec)
{
    for (; rec; rec = rec->parent)
        if (!rec->IsVisible())
            return false;
    return true;
}

// Grows the update area to the bounding box of the old and the new part: (0, 0, 10, 10) and (90,
// 90, 100, 100) together give (0, 0, 100, 100). An area outside the client area changes nothing
// and asks for no paint.
void InvalidateRecord(WindowRecord* rec, const RECT* area, bool erase)
{
    const CRect client = ClientRectOf(rec);
    CRect r = area ? CRect(*area) : client;
    r &= client;
    if (r.IsRectEmpty())
        return;
    rec->update |= r;
    // A pending erase stays until the next paint or validation; a later invalidation without erase
    // does not cancel it.
    rec->erase = rec->erase || erase;
    RequestPaint();
}

void ValidateRecord(WindowRecord* rec, const RECT* area)
{
    if (!area) {
        rec->update.SetRectEmpty();
        rec->erase = false;
        return;
    }
    // The update area is kept as one rectangle: it shrinks where a whole
    // side strip is validated, and vanishes when it is covered.
    const CRect v(*area);
    CRect& u = rec->update;
    // The full width is covered, so the top or bottom can be trimmed: with u = (0, 0, 100, 100),
    // validating (0, 0, 100, 30) leaves (0, 30, 100, 100). Validating (20, 20, 50, 50) meets
    // neither outer condition and leaves u as it is, which costs some extra painting but loses
    // none.
    if (v.left <= u.left && v.right >= u.right) {
        if (v.top <= u.top && v.bottom >= u.bottom)
            u.SetRectEmpty();
        else if (v.top <= u.top && v.bottom > u.top)
            u.top = v.bottom;
        else if (v.bottom >= u.bottom && v.top < u.bottom)
            u.bottom = v.top;
    } else if (v.top <= u.top && v.bottom >= u.bottom) {
        if (v.left <= u.left && v.right > u.left)
            u.left = v.right;
        else if (v.right >= u.right && v.left < u.right)
            u.right = v.left;
    }
    if (u.IsRectEmpty()) {
        u.SetRectEmpty();
        rec->erase = false;
    }
}

// Lists parents before their children, and siblings bottom first. It collects handles, not
// records, because a paint handler may destroy windows further down the list.
void CollectPaintOrder(WindowRecord* rec, std::vector<HWND>& order)
{
    order.push_back(rec->handle);
    for (WindowRecord* child : rec->children)
        CollectPaintOrder(child, order);
}

void ComposeRecord(WindowRecord* rec, cairo_t* cr)
{
    if (rec->surface) {
        if (cairo_surface_t* surface = Gdiplus::RendererSurfaceOf(*rec->surface)) {
            cairo_set_source_surface(cr, surface, 0, 0);
            cairo_paint(cr);
        }
    }
    // Compose starts with the SOURCE operator, so the top-level surface replaces what the target
    // held. From here on, children are blended over it; cairo_save hands this operator down to the
    // whole recursion.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    for (WindowRecord* child : rec->children) {
        if (!child->IsVisible() || child->rect.IsRectEmpty())
            continue;
        // Child rectangles are in the parent's client coordinates. Clipping before translating,
        // inside a save and restore, makes the clips nest, so a grandchild is cut by each of its
        // ancestors and the next sibling starts from the parent's state again.
        cairo_save(cr);
        cairo_rectangle(cr, child->rect.left, child->rect.top, child->rect.Width(), child->rect.Height());
        cairo_clip(cr);
        cairo_translate(cr, child->rect.left, child->rect.top);
        ComposeRecord(child, cr);
        cairo_restore(cr);
    }
}

// A block of the client area (client coordinates) as the window's top-level
// window composes it.
std::unique_ptr<Gdiplus::Bitmap> ComposedBlock(WindowRecord* rec, const CRect& area)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, area.Width(), area.Height());
    cairo_t* cr = cairo_create(surface);
    const CPoint offset = OffsetInTopLevel(rec);
    // Moves the block's top-left to the image's origin: with the window at (10, 20) in its
    // top-level window and an area starting at (5, 5), everything shifts by (-15, -25).
    cairo_translate(cr, -(offset.x + area.left), -(offset.y + area.top));
    Compose(TopLevelOf(rec), cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    auto block = std::make_unique<Gdiplus::Bitmap>(area.Width(), area.Height(),
        cairo_image_surface_get_stride(surface), Gdiplus::PixelFormat32bppPARGB,
        cairo_image_surface_get_data(surface));
    cairo_surface_destroy(surface);
    return block;
}

// The same block as the screen shows it, foreign windows inside included;
// null when the window does not show or the block is not wholly on the
// screen.
std::unique_ptr<Gdiplus::Bitmap> ScreenBlock(WindowRecord* rec, const CRect& area)
{
    if (L().kind != pf::ui::BackendKind::Display || !IsShown(rec))
        return nullptr;
    CRect onScreen = area;
    onScreen.OffsetRect(ClientOrigin(rec));
    // The intersection equals the rectangle only when no part of it lies off the screen.
    if ((onScreen & TheBackend()->ScreenRect()) != onScreen)
        return nullptr;
    return TheBackend()->GrabScreen(onScreen);
}

// Replaces the pixels of `to` under `from` placed at `at` (clipped to `to`).
bool CopyPixels(Gdiplus::Bitmap& from, Gdiplus::Bitmap& to, CPoint at)
{
    // The source is shifted by as much as the destination was clipped: with at.x = -5, dest.left
    // becomes 0 and the source starts at column 5.
    const CRect dest = CRect(at.x, at.y, at.x + INT(from.GetWidth()), at.y + INT(from.GetHeight()))
        & CRect(0, 0, INT(to.GetWidth()), INT(to.GetHeight()));
    if (dest.IsRectEmpty())
        return false;
    const Gdiplus::Rect destRect(dest.left, dest.top, dest.Width(), dest.Height());
    const Gdiplus::Rect sourceRect(dest.left - at.x, dest.top - at.y, dest.Width(), dest.Height());
    Gdiplus::BitmapData read;
    if (from.LockBits(&sourceRect, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppPARGB, &read)
        != Gdiplus::Ok)
        return false;
    // The write lock takes over the read lock's buffer and stride, so UnlockBits copies straight
    // from the source's pixels. The source must therefore stay locked until that is done.
    Gdiplus::BitmapData write = read;
    const bool copied
        = to.LockBits(&destRect, Gdiplus::ImageLockModeWrite | Gdiplus::ImageLockModeUserInputBuf,
              Gdiplus::PixelFormat32bppPARGB, &write)
            == Gdiplus::Ok
        && to.UnlockBits(&write) == Gdiplus::Ok;
    from.UnlockBits(&read);
    return copied;
}

} // namespace

void ResizeSurface(WindowRecord* rec)
{
    const CSize size = rec->ClientSize();
    if (size.cx <= 0 || size.cy <= 0) {
        rec->surface.reset();
        rec->update.SetRectEmpty();
        rec->erase = false;
        return;
    }
    // A mere move, or a resize to the same client size, keeps the surface and its pending update.
    if (rec->surface && int(rec->surface->GetWidth()) == size.cx && int(rec->surface->GetHeight()) == size.cy)
        return;
    auto surface = std::make_shared<Gdiplus::Bitmap>(size.cx, size.cy, Gdiplus::PixelFormat32bppPARGB);
    if (surface->GetLastStatus() != Gdiplus::Ok) {
        rec->surface.reset();
        return;
    }
    // What the window showed stays until it paints again. A window not
    // shown showed nothing, and it paints whole before it is: copying its
    // picture (a frame sized before it first shows) only took the time.
    if (rec->surface && IsShown(rec)) {
        Gdiplus::Graphics graphics(surface.get());
        graphics.DrawImage(rec->surface.get(), 0, 0);
    }
    // Drawing contexts still open on the old surface share its ownership and go on drawing into
    // it; the invalidation below makes the window repaint whole on the new one.
    rec->surface = std::move(surface);
    InvalidateRecord(rec, nullptr, true);
}

// Paints one window without its children, erase first if one is pending, under the graph mutex.
// The mutex is recursive, so a paint started from posted work, which already holds it, does not
// deadlock.
void PaintNow(WindowRecord* rec)
{
    std::lock_guard<pf::RankedRecursiveMutex> lock(pf::GraphMutex());
    const CRect area = rec->update & ClientRectOf(rec);
    const bool erase = rec->erase;
    // Cleared before the handlers run, so that what they invalidate is kept for the next paint. A
    // window without a surface drops its update here too; getting a surface invalidates it whole
    // again.
    rec->update.SetRectEmpty();
    rec->erase = false;
    if (area.IsRectEmpty() || !rec->surface)
        return;
    CWnd* wnd = rec->wnd;
    const HWND hwnd = rec->handle;
    CPaintDC dc(wnd, area);
    if (erase)
        CallWindowProc(wnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(static_cast<CDC*>(&dc)), 0);
    // The erase handler may have destroyed the window, which leaves rec dangling; only the saved
    // handle can tell. The context presents its area when it goes out of scope, while the mutex is
    // still held.
    if (Wnd(hwnd) == wnd)
        CallWindowProc(wnd, WM_PAINT, reinterpret_cast<WPARAM>(&dc), 0);
}

void Present(WindowRecord* rec, const CRect& clientArea)
{
    if (!IsShown(rec) || !TheBackend())
        return;
    CRect area = clientArea & ClientRectOf(rec);
    if (area.IsRectEmpty())
        return;
    area.OffsetRect(OffsetInTopLevel(rec));
    TheBackend()->Present(*TopLevelOf(rec), area);
}

void Compose(WindowRecord* top, cairo_t* cr)
{
    const CSize size = top->ClientSize();
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, size.cx, size.cy);
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    ComposeRecord(top, cr);
    cairo_restore(cr);
}

void NoteDrawn()
{
    // The hook is taken out before it is called, so it runs once even if it causes another draw.
    if (std::function<void()> hook = std::exchange(L().firstDrawn, nullptr))
        hook();
}

} // namespace pf::ui::detail

using namespace pf::ui::detail;

void pf::ui::ProcessPendingPaints()
{
    PF_ASSERT_GUI();
    // Reset before painting, so that an invalidation made by a handler asks for a further pass
    // instead of being lost.
    L().paintPending = false;
    std::vector<HWND> order;
    for (WindowRecord* top : L().toplevels)
        CollectPaintOrder(top, order);
    for (HWND hwnd : order) {
        WindowRecord* rec = Record(hwnd);
        // The record is looked up afresh because an earlier paint may have destroyed this window.
        // Hidden windows are skipped but keep their update area.
        if (rec && !rec->update.IsRectEmpty() && IsShown(rec))
            PaintNow(rec);
    }
}

void pf::ui::InvalidateHandle(HWND hwnd, const RECT* rect, bool erase)
{
    const bool whole = rect == nullptr;
    // The rectangle is copied because the caller's may be gone by the time posted work runs. For
    // the same reason the lambda looks the handle up again, and a window destroyed meanwhile is
    // ignored.
    const CRect area = rect ? CRect(*rect) : CRect();
    auto invalidate = [hwnd, whole, area, erase] {
        if (WindowRecord* rec = Record(hwnd))
            InvalidateRecord(rec, whole ? nullptr : &area, erase);
    };
    if (IsGuiThread())
        invalidate();
    else
        Post(invalidate);
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    pf::ui::InvalidateHandle(hwnd, rect, erase != FALSE);
    return hwnd != nullptr;
}

// ---------------------------------------------------------------------------
// CWnd painting

void CWnd::Invalidate(BOOL erase)
{
    InvalidateRect(nullptr, erase);
}

void CWnd::InvalidateRect(LPCRECT rect, BOOL erase)
{
    PF_ASSERT_GUI();
    if (m_pRecord)
        InvalidateRecord(m_pRecord, rect, erase != FALSE);
}

void CWnd::ValidateRect(LPCRECT rect)
{
    PF_ASSERT_GUI();
    if (m_pRecord)
        ValidateRecord(m_pRecord, rect);
}

// Paints at once instead of waiting for the loop, and only this window: children with pending
// updates are left to the next paint pass.
void CWnd::UpdateWindow()
{
    PF_ASSERT_GUI();
    if (m_pRecord && !m_pRecord->update.IsRectEmpty() && IsShown(m_pRecord))
        PaintNow(m_pRecord);
}

BOOL CWnd::CaptureClientImage(
    Gdiplus::Bitmap& target, int destX, int destY, int width, int height, int srcX, int srcY) const
{
    PF_ASSERT_GUI();
    WindowRecord* rec = m_pRecord;
    if (!rec || width <= 0 || height <= 0)
        return FALSE;
    const CRect area = CRect(srcX, srcY, srcX + width, srcY + height) & ClientRectOf(rec);
    if (area.IsRectEmpty())
        return FALSE;
    std::unique_ptr<Gdiplus::Bitmap> block = ScreenBlock(rec, area);
    if (!block)
        block = ComposedBlock(rec, area);
    // The destination moves with the clipped source: for srcX = -10 and destX = 0, the area starts
    // at 0 and lands at x = 10, leaving the first ten target columns untouched.
    return CopyPixels(*block, target, CPoint(destX + (area.left - srcX), destY + (area.top - srcY)));
}

unsigned long CWnd::GetNativeWindowId() const
{
    PF_ASSERT_GUI();
    WindowRecord* rec = m_pRecord;
    if (!rec || !rec->IsTopLevel() || !TheBackend())
        return 0;
    return TheBackend()->NativeClientId(*rec);
}

bool CWnd::EmbedToolkitWidget(void* widget)
{
    PF_ASSERT_GUI();
    WindowRecord* rec = m_pRecord;
    return widget && rec && rec->IsTopLevel() && TheBackend()
        && TheBackend()->EmbedClientWidget(*rec, widget);
}

BOOL CWnd::RedrawWindow(LPCRECT rect, void*, UINT flags)
{
    PF_ASSERT_GUI();
    WindowRecord* rec = m_pRecord;
    if (!rec)
        return FALSE;
    const HWND hwnd = rec->handle;
    if (flags & RDW_INVALIDATE)
        InvalidateRecord(rec, rect, (flags & RDW_ERASE) != 0);
    if (flags & RDW_VALIDATE)
        ValidateRecord(rec, rect);
    if (flags & RDW_ALLCHILDREN) {
        const CRect area = rect ? CRect(*rect) : ClientRectOf(rec);
        for (WindowRecord* child : rec->children) {
            CRect part;
            if (!part.IntersectRect(area, child->rect))
                continue;
            // Into the child's own coordinates: an area (0, 0, 100, 100) over a child at (80, 80,
            // 120, 120) meets it in (80, 80, 100, 100), which becomes (0, 0, 20, 20).
            part.OffsetRect(-child->rect.left, -child->rect.top);
            // RDW_UPDATENOW is held back from the children; the ordered list below paints them
            // after the parent.
            child->wnd->RedrawWindow(&part, nullptr, flags & ~RDW_UPDATENOW);
        }
    }
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
        std::vector<HWND> order;
        CollectPaintOrder(rec, order);
        // The window itself comes first in the order, so this drops all its descendants.
        if (!(flags & RDW_ALLCHILDREN))
            order.resize(1);
        for (HWND h : order)
            if (WindowRecord* r = Record(h); r && !r->update.IsRectEmpty() && IsShown(r))
                PaintNow(r);
    }
    // False when one of the paints destroyed the window, which is why the handle was saved at the
    // start.
    return Record(hwnd) != nullptr;
}

// Inside a paint handler this is already empty unless something was invalidated since, because
// PaintNow clears the update first.
BOOL CWnd::GetUpdateRect(LPRECT rect, BOOL) const
{
    const CRect update = m_pRecord ? m_pRecord->update : CRect();
    if (rect)
        *rect = update;
    return !update.IsRectEmpty();
}

// ---------------------------------------------------------------------------
// Drawing contexts

CDC::CDC(CWnd* wnd, const CRect& clip) : m_pWnd(wnd)
{
    // The context holds a share of the surface, so drawing stays valid if the window is resized or
    // destroyed meanwhile. Without a window or surface it gets a Graphics with no target.
    WindowRecord* rec = wnd ? WndAccess::RecordOf(wnd) : nullptr;
    std::shared_ptr<Gdiplus::Bitmap> surface = rec ? rec->surface : nullptr;
    if (surface) {
        m_clip = clip & CRect(0, 0, int(surface->GetWidth()), int(surface->GetHeight()));
        m_graphics = std::make_unique<Gdiplus::Graphics>(surface.get());
        m_graphics->SetClip(Gdiplus::Rect(m_clip.left, m_clip.top, m_clip.Width(), m_clip.Height()));
    } else {
        m_graphics = std::make_unique<Gdiplus::Graphics>(nullptr);
    }
    m_surface = std::move(surface);
    m_hwnd = wnd ? wnd->m_hWnd : nullptr;
}

CDC::~CDC() = default;

COLORREF CDC::SetTextColor(COLORREF colour)
{
    const COLORREF old = m_textColour;
    m_textColour = colour;
    return old;
}

COLORREF CDC::SetBkColor(COLORREF colour)
{
    const COLORREF old = m_bkColour;
    m_bkColour = colour;
    return old;
}

void CDC::PresentIfAlive()
{
    m_graphics->Flush();
    // m_pWnd is compared but not dereferenced, as the window may be gone. The record must still
    // exist and belong to the same object before anything is presented.
    if (WindowRecord* rec = Record(m_hwnd); rec && rec->wnd == m_pWnd && !m_clip.IsRectEmpty())
        Present(rec, m_clip);
}

CPaintDC::CPaintDC(CWnd* wnd, const CRect& rcPaint) : CDC(wnd, rcPaint), m_rcPaint(GetClipRect())
{ }

CPaintDC::~CPaintDC()
{
    PresentIfAlive();
}

// The oversized rectangle stands for the whole client area; the base constructor cuts it to the
// surface, for example to 200 by 100.
CClientDC::CClientDC(CWnd* wnd) : CDC(wnd, CRect(0, 0, 0x7FFF, 0x7FFF))
{ }

CClientDC::CClientDC(CWnd* wnd, const CRect& area) : CDC(wnd, area)
{ }

CClientDC::~CClientDC()
{
    PresentIfAlive();
}

// ---------------------------------------------------------------------------
// Fonts

BOOL CFont::CreateFont(int height, int, int, int, int weight, BYTE italic, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE,
    BYTE, LPCSTR faceName)
{
    return CreateSimpleFont(height, weight, italic != 0, faceName);
}

BOOL CFont::CreateSimpleFont(int height, int weight, bool italic, LPCSTR faceName)
{
    // A positive height is the cell (ascent and descent): the em is about
    // seven eighths of it for the faces the program uses; a negative height
    // is the em itself.
    const float em = height < 0 ? float(-height) : float(height) * 0.875f;
    if (em <= 0)
        return FALSE;
    INT style = Gdiplus::FontStyleRegular;
    // Weights collapse to two: below FW_BOLD, even semi-bold, the face is regular.
    if (weight >= FW_BOLD)
        style |= Gdiplus::FontStyleBold;
    if (italic)
        style |= Gdiplus::FontStyleItalic;
    auto font = std::make_unique<Gdiplus::Font>(
        faceName && *faceName ? faceName : "Arial", em, style, Gdiplus::UnitPixel);
    if (!font->IsAvailable())
        font = std::make_unique<Gdiplus::Font>("Arial", em, style, Gdiplus::UnitPixel);
    if (!font->IsAvailable())
        return FALSE;
    // Assigned only on success, so a failed call keeps the previous font. m_height stores the
    // requested size without its sign, not the em: 16 stays 16 although the em is 14.
    m_font = std::move(font);
    m_height = height < 0 ? -height : height;
    return TRUE;
}

BOOL CFont::DeleteObject()
{
    const bool had = m_font != nullptr;
    m_font.reset();
    m_height = 0;
    return had;
}
