// The editors' drawing helpers: an off-screen copy of a window context,
// rounded rectangles with an optional square bottom-left corner, text drawn
// and measured from 8-bit strings, a guard that switches a graphics to
// high-quality drawing for a scope, the schematic window's back buffer and
// the picture that follows the pointer while a toolbox item is dragged.
//
// A failing drawing call leaves its status in the graphics it was made on
// (GetLastStatus) and the drawing goes on; nothing is reported.
//
// Everything here runs on the GUI thread.
#pragma once

#include <memory>

#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/Image.h"
#include "platform/gdiplus/Pen.h"
#include "platform/mfc/String.h"
#include "platform/window/DC.h"
#include "platform/window/WinTypes.h"

class CWnd;

// ===========================================================================
// COffscreenDC
// ===========================================================================
// Drawing meant for a window context made in an image of its own, filled
// first with the context's background colour and copied into the context in
// one piece when the object goes, so the window never shows a half-drawn
// state. Coordinates are the context's (client pixels). [gui]
class COffscreenDC {
public:
    // Buffers the rectangle, or the context's clip rectangle when none is
    // given. An empty rectangle buffers nothing: the drawing goes nowhere.
    explicit COffscreenDC(CDC& target, const CRect* rect = nullptr);
    // Copies the rectangle into the context, replacing what was there.
    ~COffscreenDC();
    COffscreenDC(const COffscreenDC&) = delete;
    COffscreenDC& operator=(const COffscreenDC&) = delete;

    Gdiplus::Graphics& GetGraphics() { return *m_graphics; }
    const CRect& GetRect() const { return m_rect; }

private:
    CDC& m_target;
    CRect m_rect;
    std::unique_ptr<Gdiplus::Bitmap> m_bitmap; // 32bppPARGB, the rectangle's size
    std::unique_ptr<Gdiplus::Graphics> m_graphics;
};

// ===========================================================================
// Rounded rectangles
// ===========================================================================
// Adds one closed figure: a rectangle whose corners are quarter arcs in a
// d x d square, joined by the edges that are longer than the arcs leave
// (none where w or h is at most 2d). With squareCorner the bottom-left
// corner is square: from the bottom-right arc the bottom edge runs to the
// corner (when w exceeds d) and the left edge rises to the top-left arc
// (when h exceeds d). Pixels. [gui]
void BuildRoundRectPath(
    Gdiplus::GraphicsPath& path, float x, float y, float w, float h, float d, bool squareCorner);
// The outline with the pen, the filling with the brush; nothing without a
// graphics, a pen or a brush. [gui]
void DrawRoundRect(
    Gdiplus::Graphics* graphics, const Gdiplus::Pen* pen, float x, float y, float w, float h, float d);
void DrawRoundRectSquareCorner(
    Gdiplus::Graphics* graphics, const Gdiplus::Pen* pen, float x, float y, float w, float h, float d);
void FillRoundRect(
    Gdiplus::Graphics* graphics, const Gdiplus::Brush* brush, float x, float y, float w, float h, float d);
void FillRoundRectSquareCorner(
    Gdiplus::Graphics* graphics, const Gdiplus::Brush* brush, float x, float y, float w, float h, float d);

// ===========================================================================
// Text
// ===========================================================================
// Texts are 8-bit: valid UTF-8 is read as such, any other bytes as
// Windows-1252. The face is looked up among the installed fonts (a Windows
// face name finds its metric-compatible face); a face that is not there
// draws and measures nothing. Sizes are pixels; style bits: bold 1, italic
// 2, underline 4, strikeout 8.

// Draws the text in a solid colour into the layout rectangle with the two
// alignments (near, centre, far). With smooth the text is anti-aliased and
// the graphics is left at its system-default text hint afterwards. What
// reaches past the rectangle is cut off; formatFlags are the string format's
// (StringFormatFlagsNoWrap keeps the text on one line). [gui]
void DrawText(Gdiplus::Graphics& graphics, const CString& text, const char* face, float size,
    Gdiplus::ARGB colour, Gdiplus::StringAlignment alignment, Gdiplus::StringAlignment lineAlignment,
    const Gdiplus::RectF& rect, int style, bool smooth, int formatFlags = 0);
// The box the text takes when laid out from (0, 0) in a rectangle of the
// given width and 100 pixels' height; an empty box for an empty text. [gui]
Gdiplus::RectF MeasureText(Gdiplus::Graphics& graphics, const CString& text, const char* face, float size,
    int style, float layoutWidth);

// ===========================================================================
// CQualityGuard
// ===========================================================================
// High-quality smoothing and anti-aliased text for the scope; the modes the
// graphics had come back at its end. [gui]
class CQualityGuard {
public:
    explicit CQualityGuard(Gdiplus::Graphics& graphics);
    ~CQualityGuard();
    CQualityGuard(const CQualityGuard&) = delete;
    CQualityGuard& operator=(const CQualityGuard&) = delete;

private:
    Gdiplus::Graphics& m_graphics;
    Gdiplus::SmoothingMode m_smoothing;
    Gdiplus::TextRenderingHint m_textHint;
};

// ===========================================================================
// CBackBuffer
// ===========================================================================
// The schematic window's picture of its client area: painted once into a
// 32bppPARGB image and copied to the screen at every paint, so that only a
// size change or a failed copy makes the window paint it again. [gui]
class CBackBuffer {
public:
    // No image, size 0 x 0.
    void Clear();
    // Nothing for the same size; otherwise the size is kept and the image
    // goes (the next Present makes it again).
    void Resize(int width, int height);
    // An image of that size, which becomes the buffer's size, and the
    // graphics on it; null (and no image) for a size without area.
    Gdiplus::Graphics* Create(int width, int height);
    // Create with the kept size; null when the size has no area.
    Gdiplus::Graphics* Recreate();
    // The graphics, then the image.
    void Release();

    // Copies the picture to (0, 0) of the target; true when it was drawn,
    // also for a buffer without area, which has nothing to draw. False when
    // the picture had to be made anew (there was none, or the copy failed:
    // its status stays in the target): the caller paints into GetGraphics
    // and presents again.
    bool Present(Gdiplus::Graphics& target);
    // The part of the picture inside a client rectangle, at its place (all
    // of it without a rectangle); true, drawing nothing, for a rectangle
    // outside the buffer. Without a picture: made anew, false.
    bool PresentRect(Gdiplus::Graphics& target, const CRect* rect);

    Gdiplus::Graphics* GetGraphics() const { return m_graphics.get(); }
    Gdiplus::Bitmap* GetImage() const { return m_image.get(); }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

private:
    bool HasArea() const { return m_width > 0 && m_height > 0; }

    std::unique_ptr<Gdiplus::Bitmap> m_image;
    std::unique_ptr<Gdiplus::Graphics> m_graphics;
    int m_width = 0;
    int m_height = 0;
};

// ===========================================================================
// CDragImage
// ===========================================================================
// The picture of a dragged toolbox item, shown in an undecorated popup
// window that never takes the focus; the drag's owner holds the mouse
// capture, so the window under the pointer takes no pointer events. The
// picture is drawn over opaque black. One window at a time: a new picture
// or a new drag ends the drag shown. [gui]
class CDragImage {
public:
    // Keeps a copy of the picture (none for null).
    explicit CDragImage(Gdiplus::Bitmap* image = nullptr);
    ~CDragImage();
    CDragImage(const CDragImage&) = delete;
    CDragImage& operator=(const CDragImage&) = delete;

    // Ends a drag in progress, then keeps a copy of the new picture.
    void SetImage(Gdiplus::Bitmap* image);
    // Shows the picture with its hotspot at a position relative to the
    // window's top-left corner; false, showing nothing, without a picture or
    // a window.
    bool BeginDrag(CWnd* window, CPoint hotspot, CPoint position);
    // Moves the picture's hotspot to a position relative to the drag's
    // window; nothing while no drag is shown.
    void DragMove(CPoint position);
    // Takes the picture down.
    void EndDrag();

    bool IsDragging() const { return m_popup != nullptr; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

private:
    class PopupWnd;

    // The screen point of the picture's top-left corner for a position.
    CPoint ScreenPlace(CPoint position) const;

    std::unique_ptr<Gdiplus::Bitmap> m_image; // over opaque black
    std::unique_ptr<PopupWnd> m_popup;
    HWND m_hWindow = nullptr; // the drag's window; it may go during the drag
    CPoint m_hotspot;
    int m_width = 0;
    int m_height = 0;
};
