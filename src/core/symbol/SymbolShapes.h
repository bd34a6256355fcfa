// Symbol shapes: the simple drawings (rounded rectangles, lines, ellipses,
// rectangles, texts on a background, arcs and ellipse outlines) of which
// symbols and pin graphics are made.
//
// A shape keeps its geometry in grid cells relative to an origin (the
// component's grid position, or the pin point) and its colour as four
// integers 0-255. It draws at a zoom s (pixels per grid cell) either at a
// grid position (gx, gy): a box (x, y, w, h) lands at (s·x + s·gx,
// s·y + s·gy, s·w, s·h); or at a pixel position (px, py): (s·x + px,
// s·y + py). Shadows stand 0.4 cells right and down, in grey at half the
// shape's alpha. Every GDI+ object a drawing makes is freed before it
// returns, and GDI+ errors are not reported: a shape that cannot draw draws
// nothing.
//
// Shapes are built once at start-up and never change; drawing reads them
// only, so any thread may draw them.
#pragma once

#include "platform/mfc/Object.h"
#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

namespace Gdiplus {
class Graphics;
class GraphicsPath;
}

// A colour as four integer channels.
struct CShapeArgb {
    int m_alpha = 0;
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;

    // alpha << 24 | red << 16 | green << 8 | blue.
    DWORD ToArgb() const;
    // Grey 128,128,128 at half this alpha.
    CShapeArgb Shadow() const;
};

class CSymbolShape : public CObject {
public:
    // The extent a shape without one answers: left and top above right and
    // bottom, so that a union of extents ignores it.
    static constexpr double kNoExtentLow = 1000.0;
    static constexpr double kNoExtentHigh = -1000.0;
    // How far a shadow stands right and down, in grid cells.
    static constexpr double kShadowOffset = 0.4;

    ~CSymbolShape() override = default;

    // Draws at a grid position.
    virtual void Draw(Gdiplus::Graphics* graphics, float scale, float gx, float gy) const;
    // Draws at a pixel position.
    virtual void DrawAt(Gdiplus::Graphics* graphics, double scale, double px, double py) const;
    // Adds the outline to a path, at a grid position.
    virtual void AddToPath(Gdiplus::GraphicsPath* path, float scale, int gx, int gy) const;
    // Adds the outline to a path, at a pixel position.
    virtual void AddToPathAt(Gdiplus::GraphicsPath* path, double scale, double px, double py) const;
    // Draws at a grid position; the text is for shapes that show one.
    virtual void DrawWithText(Gdiplus::Graphics* graphics, float scale, int gx, int gy,
                              const CString& text) const;
    virtual void DrawBlend(Gdiplus::Graphics* graphics, float scale, int gx, int gy,
                           double blend) const;
    virtual void DrawAtPixelEx(Gdiplus::Graphics* graphics, float scale, int unused, int px,
                               int py) const;
    virtual void DrawShadow(Gdiplus::Graphics* graphics, float scale, int gx, int gy) const;
    virtual void DrawAtPixel(Gdiplus::Graphics* graphics, float scale, int px, int py) const;

    // Extent in grid cells relative to the origin.
    virtual double GetLeft() const { return kNoExtentLow; }
    virtual double GetTop() const { return kNoExtentLow; }
    virtual double GetRight() const { return kNoExtentHigh; }
    virtual double GetBottom() const { return kNoExtentHigh; }
};

// ---------------------------------------------------------------------------
// CShapeRoundRect: a filled rectangle whose corners are quarter circles of
// half a grid cell at any zoom. No extent.
class CShapeRoundRect : public CSymbolShape {
public:
    CShapeRoundRect(double x, double y, double width, double height, CShapeArgb colour);

    void Draw(Gdiplus::Graphics* graphics, float scale, float gx, float gy) const override;
    void DrawAt(Gdiplus::Graphics* graphics, double scale, double px, double py) const override;
    void DrawShadow(Gdiplus::Graphics* graphics, float scale, int gx, int gy) const override;
    void DrawAtPixel(Gdiplus::Graphics* graphics, float scale, int px, int py) const override;

private:
    // Fills the outline with its top-left corner at (left, top) pixels.
    void Fill(Gdiplus::Graphics* graphics, double scale, double left, double top,
              CShapeArgb colour) const;

    double m_x, m_y, m_width, m_height;
    CShapeArgb m_colour;
};

// ---------------------------------------------------------------------------
// CShapeLine: a line from (x, y) by (dx, dy) with round caps. No shadow.
class CShapeLine : public CSymbolShape {
public:
    CShapeLine(double x, double y, double dx, double dy, double width, CShapeArgb colour);

    void Draw(Gdiplus::Graphics* graphics, float scale, float gx, float gy) const override;
    void DrawAt(Gdiplus::Graphics* graphics, double scale, double px, double py) const override;
    void AddToPath(Gdiplus::GraphicsPath* path, float scale, int gx, int gy) const override;
    void DrawAtPixel(Gdiplus::Graphics* graphics, float scale, int px, int py) const override;

    double GetLeft() const override { return m_x; }
    double GetTop() const override { return m_y; }
    double GetRight() const override { return m_x + m_dx; }
    double GetBottom() const override { return m_y + m_dy; }

private:
    void Stroke(Gdiplus::Graphics* graphics, double scale, double left, double top) const;

    double m_x, m_y, m_dx, m_dy, m_width;
    CShapeArgb m_colour;
};

// ---------------------------------------------------------------------------
// CShapeEllipse: a filled ellipse in its box. The flag byte is kept as given
// and read by nothing.
class CShapeEllipse : public CSymbolShape {
public:
    CShapeEllipse(double x, double y, double width, double height, CShapeArgb colour,
                  BYTE flag);

    void Draw(Gdiplus::Graphics* graphics, float scale, float gx, float gy) const override;
    void DrawAt(Gdiplus::Graphics* graphics, double scale, double px, double py) const override;
    void DrawBlend(Gdiplus::Graphics* graphics, float scale, int gx, int gy,
                   double blend) const override;
    void DrawShadow(Gdiplus::Graphics* graphics, float scale, int gx, int gy) const override;

    double GetLeft() const override { return m_x; }
    double GetTop() const override { return m_y; }
    double GetRight() const override { return m_x + m_width; }
    double GetBottom() const override { return m_y + m_height; }

private:
    void Fill(Gdiplus::Graphics* graphics, double scale, double left, double top,
              CShapeArgb colour) const;

    double m_x, m_y, m_width, m_height;
    CShapeArgb m_colour;
    [[maybe_unused]] BYTE m_flag;
};

// ---------------------------------------------------------------------------
// CShapeRect: a filled rectangle. The flag byte is kept and read by nothing.
class CShapeRect : public CSymbolShape {
public:
    CShapeRect(double x, double y, double width, double height, CShapeArgb colour, BYTE flag);

    void Draw(Gdiplus::Graphics* graphics, float scale, float gx, float gy) const override;
    void DrawAt(Gdiplus::Graphics* graphics, double scale, double px, double py) const override;
    void DrawAtPixelEx(Gdiplus::Graphics* graphics, float scale, int unused, int px,
                       int py) const override;
    void DrawShadow(Gdiplus::Graphics* graphics, float scale, int gx, int gy) const override;
    void DrawAtPixel(Gdiplus::Graphics* graphics, float scale, int px, int py) const override;

    double GetLeft() const override { return m_x; }
    double GetTop() const override { return m_y; }
    double GetRight() const override { return m_x + m_width; }
    double GetBottom() const override { return m_y + m_height; }

private:
    void Fill(Gdiplus::Graphics* graphics, double scale, double left, double top,
              CShapeArgb colour) const;

    double m_x, m_y, m_width, m_height;
    CShapeArgb m_colour;
    [[maybe_unused]] BYTE m_flag;
};

// ---------------------------------------------------------------------------
// CShapeText: a text centred in its box over a background. At a grid
// position the background is square on the left and a half circle of the
// box's height on the right; at a pixel position it is a plain rectangle.
// The font's em size is the stored size times the zoom, in points; a font
// name that is not installed falls back to the generic sans-serif family.
// The shadow is opaque grey whatever the colours, so even a text on a clear
// background casts one. Extent: left and top only.
class CShapeText : public CSymbolShape {
public:
    CShapeText(const CString& text, const CString& fontName, double size, double x, double y,
               double width, double height, CShapeArgb background, CShapeArgb textColour);

    void Draw(Gdiplus::Graphics* graphics, float scale, float gx, float gy) const override;
    void DrawAt(Gdiplus::Graphics* graphics, double scale, double px, double py) const override;
    void DrawShadow(Gdiplus::Graphics* graphics, float scale, int gx, int gy) const override;
    void DrawAtPixel(Gdiplus::Graphics* graphics, float scale, int px, int py) const override;

    double GetLeft() const override { return m_x; }
    double GetTop() const override { return m_y; }

private:
    void FillTab(Gdiplus::Graphics* graphics, double scale, double left, double top,
                 CShapeArgb colour) const;
    void DrawText(Gdiplus::Graphics* graphics, double scale, double left, double top) const;

    CString m_text;
    CString m_fontName;
    double m_size;
    double m_x, m_y, m_width, m_height;
    CShapeArgb m_background;
    CShapeArgb m_textColour;
};

// ---------------------------------------------------------------------------
// CShapeArc: the arc of the ellipse in its box from the start angle through
// the sweep (degrees, clockwise as GDI+ counts them). No shadow.
class CShapeArc : public CSymbolShape {
public:
    CShapeArc(double startAngle, double sweepAngle, double x, double y, double width,
              double height, double lineWidth, CShapeArgb colour);

    void Draw(Gdiplus::Graphics* graphics, float scale, float gx, float gy) const override;
    void DrawAt(Gdiplus::Graphics* graphics, double scale, double px, double py) const override;
    void AddToPath(Gdiplus::GraphicsPath* path, float scale, int gx, int gy) const override;
    void AddToPathAt(Gdiplus::GraphicsPath* path, double scale, double px,
                     double py) const override;
    void DrawAtPixel(Gdiplus::Graphics* graphics, float scale, int px, int py) const override;

    double GetLeft() const override { return m_x; }
    double GetTop() const override { return m_y; }
    double GetRight() const override { return m_x + m_width; }
    double GetBottom() const override { return m_y + m_height; }

private:
    void Stroke(Gdiplus::Graphics* graphics, double scale, double left, double top) const;
    void AddArc(Gdiplus::GraphicsPath* path, double scale, double left, double top) const;

    double m_startAngle, m_sweepAngle;
    double m_x, m_y, m_width, m_height;
    double m_lineWidth;
    CShapeArgb m_colour;
};

// ---------------------------------------------------------------------------
// CShapeEllipseOutline: the outline of the ellipse in its box. Only the
// grid-position drawing honours the dash style name ("solid", "dash", "dot",
// "dashdot", "dashdotdot"; anything else is solid); the other drawings and
// the shadow are solid.
class CShapeEllipseOutline : public CSymbolShape {
public:
    CShapeEllipseOutline(double x, double y, double width, double height, double lineWidth,
                         CShapeArgb colour, const CString& dashStyle);

    void Draw(Gdiplus::Graphics* graphics, float scale, float gx, float gy) const override;
    void DrawAt(Gdiplus::Graphics* graphics, double scale, double px, double py) const override;
    void AddToPath(Gdiplus::GraphicsPath* path, float scale, int gx, int gy) const override;
    void DrawBlend(Gdiplus::Graphics* graphics, float scale, int gx, int gy,
                   double blend) const override;
    void DrawShadow(Gdiplus::Graphics* graphics, float scale, int gx, int gy) const override;
    void DrawAtPixel(Gdiplus::Graphics* graphics, float scale, int px, int py) const override;

    double GetLeft() const override { return m_x; }
    double GetTop() const override { return m_y; }
    double GetRight() const override { return m_x + m_width; }
    double GetBottom() const override { return m_y + m_height; }

    // The GDI+ dash style (0-4) a name selects, or -1 for none.
    static int DashStyleFromName(const CString& name);

private:
    void Stroke(Gdiplus::Graphics* graphics, double scale, double left, double top,
                CShapeArgb colour, int dashStyle) const;

    double m_x, m_y, m_width, m_height;
    double m_lineWidth;
    CShapeArgb m_colour;
    CString m_dashStyle;
};
