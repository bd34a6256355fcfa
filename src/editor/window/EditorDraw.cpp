/*
 * Drawing helpers over GDI+ for flicker-free painting, rounded shapes, text and drag pictures.
 * COffscreenDC and CQualityGuard work by scope: the constructor sets things up and the destructor
 * copies the picture out or puts the old modes back. CBackBuffer keeps a picture between paints,
 * and a false result from its present calls means that nothing usable was shown and the picture
 * has to be drawn first. CDragImage keeps its own copy of a picture and shows it in a popup window
 * from BeginDrag to EndDrag.
 */
#include "editor/window/EditorDraw.h"

#include <algorithm>

#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/StringFormat.h"
#include "platform/window/Wnd.h"

using namespace Gdiplus;

// ===========================================================================
// COffscreenDC
// ===========================================================================

COffscreenDC::COffscreenDC(CDC& target, const CRect* rect)
    : m_target(target), m_rect(rect ? *rect : target.GetClipRect())
{
    // An empty rectangle still gets a surface to draw on; it is never copied.
    const int width = std::max(1, m_rect.Width());
    const int height = std::max(1, m_rect.Height());
    m_bitmap = std::make_unique<Bitmap>(width, height, PixelFormat32bppPARGB);
    m_graphics = std::make_unique<Graphics>(m_bitmap.get());
    // Callers keep drawing in the target's coordinates. With a rectangle starting at (40, 25), a
    // point at (50, 30) lands on bitmap pixel (10, 5).
    m_graphics->TranslateTransform(float(-m_rect.left), float(-m_rect.top));
    const COLORREF background = target.GetBkColor();
    SolidBrush fill(Color(GetRValue(background), GetGValue(background), GetBValue(background)));
    // The shift above already applies, so the fill starts at the rectangle's own corner and not at
    // zero.
    m_graphics->FillRectangle(&fill, Rect(m_rect.left, m_rect.top, width, height));
}

COffscreenDC::~COffscreenDC()
{
    // The graphics ends first, so that its drawing is complete and the bitmap is free to be read
    // below.
    m_graphics.reset();
    // Opaque throughout (filled with the background first), so drawing it
    // over the target replaces what was there.
    if (!m_rect.IsRectEmpty())
        m_target.GetGraphics().DrawImage(m_bitmap.get(), m_rect.left, m_rect.top);
}

// ===========================================================================
// Rounded rectangles
// ===========================================================================

void BuildRoundRectPath(GraphicsPath& path, float x, float y, float w, float h, float d, bool squareCorner)
{
    // The figure runs clockwise from the left end of the top-left arc, and d is the diameter of a
    // corner, not its radius. GDI+ joins successive pieces with straight lines: with w 100 and d
    // 10 the first arc ends at x + 5, the line runs from x + 10 to x + 90 and the next arc starts
    // at x + 95. An edge left out because the corners take up its length is therefore still
    // closed.
    path.StartFigure();
    path.AddArc(x, y, d, d, 180, 90);
    if (w - 2 * d > 0)
        path.AddLine(x + d, y, x + w - d, y);
    path.AddArc(x + w - d, y, d, d, 270, 90);
    if (h - 2 * d > 0)
        path.AddLine(x + w, y + d, x + w, y + h - d);
    path.AddArc(x + w - d, y + h - d, d, d, 0, 90);
    // The square corner is the bottom-left one. With no arc there, the bottom and left edges run
    // right into the corner, so each gives up d only at its other end.
    if (squareCorner) {
        if (w - d > 0)
            path.AddLine(x + w - d, y + h, x, y + h);
        if (h - d > 0)
            path.AddLine(x, y + h, x, y + d);
    } else {
        if (w - 2 * d > 0)
            path.AddLine(x + w - d, y + h, x + d, y + h);
        path.AddArc(x, y + h - d, d, d, 90, 90);
        if (h - 2 * d > 0)
            path.AddLine(x, y + h - d, x, y + d);
    }
    // Joins the end of the left edge to the start of the first arc, so that a pen draws a corner
    // there and not two loose ends.
    path.CloseFigure();
}

namespace {

// The figure handed to one of the graphics' path calls (DrawPath with a pen,
// FillPath with a brush); nothing without a graphics or a tool.
template <class Tool>
void PaintRoundRect(Graphics* graphics, const Tool* tool,
    Status (Graphics::*paint)(const Tool*, const GraphicsPath*), float x, float y, float w, float h, float d,
    bool squareCorner)
{
    if (!graphics || !tool)
        return;
    GraphicsPath path;
    BuildRoundRectPath(path, x, y, w, h, d, squareCorner);
    (graphics->*paint)(tool, &path);
}

} // namespace

// A GDI+ pen is centred on the path by default, so a stroke 2 wide reaches 1 beyond the given
// rectangle on each side.
void DrawRoundRect(Graphics* graphics, const Pen* pen, float x, float y, float w, float h, float d)
{
    PaintRoundRect(graphics, pen, &Graphics::DrawPath, x, y, w, h, d, false);
}

void DrawRoundRectSquareCorner(
    Graphics* graphics, const Pen* pen, float x, float y, float w, float h, float d)
{
    PaintRoundRect(graphics, pen, &Graphics::DrawPath, x, y, w, h, d, true);
}

void FillRoundRect(Graphics* graphics, const Brush* brush, float x, float y, float w, float h, float d)
{
    PaintRoundRect(graphics, brush, &Graphics::FillPath, x, y, w, h, d, false);
}

void FillRoundRectSquareCorner(
    Graphics* graphics, const Brush* brush, float x, float y, float w, float h, float d)
{
    PaintRoundRect(graphics, brush, &Graphics::FillPath, x, y, w, h, d, true);
}

// ===========================================================================
// Text
// ===========================================================================

void DrawText(Graphics& graphics, const CString& text, const char* face, float size, ARGB colour,
    StringAlignment alignment, StringAlignment lineAlignment, const RectF& rect, int style, bool smooth,
    int formatFlags)
{
    // There is no fallback face: if this one is not available, nothing is drawn.
    const FontFamily family(face);
    if (!family.IsAvailable())
        return;
    // The size is in pixels, not points, so it does not depend on the display's resolution.
    const Font font(&family, size, style, UnitPixel);
    StringFormat format(formatFlags);
    format.SetAlignment(alignment);
    format.SetLineAlignment(lineAlignment);
    // Without smooth, the hint in force, such as one set by CQualityGuard, stays as it is.
    if (smooth)
        graphics.SetTextRenderingHint(TextRenderingHintAntiAlias);
    const SolidBrush brush{Color(colour)};
    graphics.DrawString(text, -1, &font, rect, &format, &brush);
    if (smooth)
        graphics.SetTextRenderingHint(TextRenderingHintSystemDefault);
}

// Empty text, an unavailable face and a failed measurement all give an empty rectangle, so a
// caller cannot tell them apart.
RectF MeasureText(
    Graphics& graphics, const CString& text, const char* face, float size, int style, float layoutWidth)
{
    const FontFamily family(face);
    if (text.IsEmpty() || !family.IsAvailable())
        return RectF();
    const Font font(&family, size, style, UnitPixel);
    RectF box;
    // Text is laid out within layoutWidth and a height of 100, using the default format; the
    // format flags a caller gives DrawText play no part here.
    if (graphics.MeasureString(text, -1, &font, RectF(0, 0, layoutWidth, 100), nullptr, &box) != Ok)
        return RectF();
    return box;
}

// ===========================================================================
// CQualityGuard
// ===========================================================================

CQualityGuard::CQualityGuard(Graphics& graphics)
    : m_graphics(graphics),
      m_smoothing(graphics.GetSmoothingMode()),
      m_textHint(graphics.GetTextRenderingHint())
{
    // The initialisers have already read the old modes, so changing them here loses nothing.
    graphics.SetSmoothingMode(SmoothingModeHighQuality);
    graphics.SetTextRenderingHint(TextRenderingHintAntiAlias);
}

// Writes to the graphics, which must therefore outlive the guard. Nested guards unwind in reverse
// order and end at the first one's modes.
CQualityGuard::~CQualityGuard()
{
    m_graphics.SetSmoothingMode(m_smoothing);
    m_graphics.SetTextRenderingHint(m_textHint);
}

// ===========================================================================
// CBackBuffer
// ===========================================================================

void CBackBuffer::Clear()
{
    // The size is forgotten too, whereas Release alone keeps it for a later Recreate or Present.
    Release();
    m_width = 0;
    m_height = 0;
}

// Only notes the size and drops the old picture; the new bitmap is made by a later Create,
// Recreate or present call. An unchanged size keeps the picture.
void CBackBuffer::Resize(int width, int height)
{
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    Release();
}

// The buffer owns the graphics it returns. The pointer ends with the next Release, which Create,
// Clear and a real Resize also run, so it must not be kept across them.
Graphics* CBackBuffer::Create(int width, int height)
{
    Release();
    m_width = width;
    m_height = height;
    if (!HasArea())
        return nullptr;
    m_image = std::make_unique<Bitmap>(width, height, PixelFormat32bppPARGB);
    m_graphics = std::make_unique<Graphics>(m_image.get());
    return m_graphics.get();
}

Graphics* CBackBuffer::Recreate()
{
    return HasArea() ? Create(m_width, m_height) : nullptr;
}

void CBackBuffer::Release()
{
    // The graphics draws into the bitmap, so it has to go before it.
    m_graphics.reset();
    m_image.reset();
}

// True means there is nothing left to do, also when there is no area. False leaves a fresh bitmap
// that the caller must draw into before presenting again.
bool CBackBuffer::Present(Graphics& target)
{
    if (!HasArea())
        return true;
    if (m_image) {
        if (target.DrawImage(m_image.get(), 0, 0) == Ok)
            return true;
        // A bitmap that could not be drawn is given up, and the code falls through to make a new
        // one.
        Release();
    }
    Create(m_width, m_height);
    return false;
}

bool CBackBuffer::PresentRect(Graphics& target, const CRect* rect)
{
    if (!m_image) {
        // Without an area no bitmap is made and the result is still false, unlike in Present.
        Recreate();
        return false;
    }
    if (!rect) {
        target.DrawImage(m_image.get(), 0, 0);
        return true;
    }
    RectF part;
    // Source and destination share one position and size, so nothing is scaled. For a 200 by 100
    // buffer, a 100 by 100 rectangle at (150, 50) is cut to 50 by 50; without an overlap nothing
    // is drawn and the result is still true.
    if (RectF::Intersect(part,
            RectF(float(rect->left), float(rect->top), float(rect->Width()), float(rect->Height())),
            RectF(0, 0, float(m_width), float(m_height))))
        target.DrawImage(m_image.get(), part, part.X, part.Y, part.Width, part.Height, UnitPixel);
    return true;
}

// ===========================================================================
// CDragImage
// ===========================================================================

// The undecorated window that shows the picture.
class CDragImage::PopupWnd : public CWnd {
public:
    explicit PopupWnd(Bitmap& image) : m_image(image) { }

    void OnPaint(CPaintDC& dc) override { dc.GetGraphics().DrawImage(&m_image, 0, 0); }
    // Reports the background as handled, so that no erase flashes up before OnPaint draws the
    // picture.
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    // Refers to the bitmap CDragImage owns, so the window must be gone before that bitmap is
    // replaced or freed.
    Bitmap& m_image;
};

CDragImage::CDragImage(Bitmap* image)
{
    SetImage(image);
}

CDragImage::~CDragImage()
{
    EndDrag();
}

void CDragImage::SetImage(Bitmap* image)
{
    // The popup paints from m_image, so the drag ends before the bitmap is released.
    EndDrag();
    m_image.reset();
    m_width = 0;
    m_height = 0;
    if (!image || image->GetWidth() == 0 || image->GetHeight() == 0)
        return;
    m_width = int(image->GetWidth());
    m_height = int(image->GetHeight());
    m_image = std::make_unique<Bitmap>(m_width, m_height, PixelFormat32bppPARGB);
    Graphics graphics(m_image.get());
    // The popup is an ordinary opaque window; transparent parts of the picture show as black.
    graphics.Clear(Color(Color::Black));
    graphics.DrawImage(image, 0, 0);
}

// Positions count from the corner of the whole window, frame included, not from its client area.
// With the window at (300, 200), position (50, 40) and hotspot (10, 5), the popup goes to (340,
// 235).
CPoint CDragImage::ScreenPlace(CPoint position) const
{
    CRect place;
    if (CWnd* window = CWnd::FromHandle(m_hWindow))
        window->GetWindowRect(&place);
    return CPoint(place.left + position.x - m_hotspot.x, place.top + position.y - m_hotspot.y);
}

bool CDragImage::BeginDrag(CWnd* window, CPoint hotspot, CPoint position)
{
    EndDrag();
    if (!m_image || !window || !window->GetSafeHwnd())
        return false;
    // Handle and hotspot are set before ScreenPlace, which reads both.
    m_hWindow = window->GetSafeHwnd();
    m_hotspot = hotspot;
    const CPoint place = ScreenPlace(position);
    auto popup = std::make_unique<PopupWnd>(*m_image);
    // The popup must not take the activation from the window being dragged in. It becomes m_popup
    // only once created, so after a failure DragMove does nothing.
    if (!popup->CreateEx(WS_EX_NOACTIVATE | WS_EX_TOPMOST, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE,
            place.x, place.y, m_width, m_height, m_hWindow, nullptr))
        return false;
    m_popup = std::move(popup);
    return true;
}

void CDragImage::DragMove(CPoint position)
{
    if (!m_popup)
        return;
    const CPoint place = ScreenPlace(position);
    // Only the place changes: the flags make the call ignore the zero size and leave stacking
    // order and activation alone.
    m_popup->SetWindowPos(nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Can be called with no drag under way, as SetImage, BeginDrag and the destructor do. The window
// is destroyed before the object that handles its messages.
void CDragImage::EndDrag()
{
    if (m_popup)
        m_popup->DestroyWindow();
    m_popup.reset();
    m_hWindow = nullptr;
}
