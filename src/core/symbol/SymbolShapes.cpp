/*
 * Turns shapes stored in grid cells into GDI+ calls. Each public drawing method works out the
 * pixel position of the shape's origin, by grid or by pixel, and most hand it to a private helper
 * that scales the size and makes the pen or brush. Positions are computed in double and narrowed
 * to REAL only when passed on. The base class supplies empty versions of the drawing methods, so a
 * shape takes part only in the drawings it overrides. Nothing is cached between calls, and GDI+
 * must have been started before any of them runs.
 */
#include "core/symbol/SymbolShapes.h"

#include <cstring>

#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/DrawHelpers.h"
#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/Pen.h"
#include "platform/gdiplus/StringFormat.h"

using Gdiplus::REAL;

// Packs the channels without masking, so each has to be within 0-255: a red of 256 would spill
// into the alpha. The casts come before the shifts because 255 << 24 does not fit a signed int.
// Alpha 255 with green 96 and the rest 0 gives 0xFF006000.
DWORD CShapeArgb::ToArgb() const
{
    return DWORD(m_alpha) << 24 | DWORD(m_red) << 16 | DWORD(m_green) << 8 | DWORD(m_blue);
}

CShapeArgb CShapeArgb::Shadow() const
{
    // Integer division: 255 becomes 127, and an alpha of 0 or 1 gives an invisible shadow.
    return CShapeArgb{m_alpha / 2, 128, 128, 128};
}

namespace {

// The packed value goes through the ARGB constructor, which keeps the alpha.
Gdiplus::Color ToColor(const CShapeArgb& colour)
{
    return Gdiplus::Color(Gdiplus::ARGB(colour.ToArgb()));
}

// The grey of text shadows: opaque whatever the text's colours.
const CShapeArgb kOpaqueShadow{255, 128, 128, 128};

// The generic sans-serif family, for texts whose font is not installed.
const char* const kFallbackFamily = "MS Sans Serif";

} // namespace

// ---------------------------------------------------------------------------
// CSymbolShape: a shape draws nothing unless its class says otherwise.

void CSymbolShape::Draw(Gdiplus::Graphics*, float, float, float) const {}
void CSymbolShape::DrawAt(Gdiplus::Graphics*, double, double, double) const {}
void CSymbolShape::AddToPath(Gdiplus::GraphicsPath*, float, int, int) const {}
void CSymbolShape::AddToPathAt(Gdiplus::GraphicsPath*, double, double, double) const {}

// Drops the text and calls the virtual Draw, so a shape that overrides only Draw still appears
// here.
void CSymbolShape::DrawWithText(Gdiplus::Graphics* graphics, float scale, int gx, int gy,
                                const CString&) const
{
    Draw(graphics, scale, float(gx), float(gy));
}

// A class without its own version is silently left out of that drawing; a line, for instance,
// casts no shadow.
void CSymbolShape::DrawBlend(Gdiplus::Graphics*, float, int, int, double) const {}
void CSymbolShape::DrawAtPixelEx(Gdiplus::Graphics*, float, int, int, int) const {}
void CSymbolShape::DrawShadow(Gdiplus::Graphics*, float, int, int) const {}
void CSymbolShape::DrawAtPixel(Gdiplus::Graphics*, float, int, int) const {}

// ---------------------------------------------------------------------------
// CShapeRoundRect

CShapeRoundRect::CShapeRoundRect(double x, double y, double width, double height,
                                 CShapeArgb colour)
    : m_x(x), m_y(y), m_width(width), m_height(height), m_colour(colour)
{
}

// Expects left and top already in pixels, while width and height are still in cells and are scaled
// here. The helper takes the packed colour, so no brush is made.
void CShapeRoundRect::Fill(Gdiplus::Graphics* graphics, double s, double left, double top,
                           CShapeArgb colour) const
{
    // Corners are arcs in boxes one cell wide, so their radius is half a
    // cell at any zoom.
    FillRoundRectangleColor(graphics, colour.ToArgb(), REAL(left), REAL(top), REAL(s * m_width),
                            REAL(s * m_height), REAL(s));
}

// Both the shape's offset and the grid position are scaled: at zoom 10, x = 1.5 and gx = 4 give 15
// + 40 = 55 pixels.
void CShapeRoundRect::Draw(Gdiplus::Graphics* graphics, float scale, float gx, float gy) const
{
    Fill(graphics, scale, scale * m_x + double(scale) * gx, scale * m_y + double(scale) * gy,
         m_colour);
}

// Only the shape's offset is scaled; px and py are pixels already. At zoom 10, x = 1.5 and px = 4
// give 19.
void CShapeRoundRect::DrawAt(Gdiplus::Graphics* graphics, double scale, double px,
                             double py) const
{
    Fill(graphics, scale, scale * m_x + px, scale * m_y + py, m_colour);
}

// The offset is added before scaling, so the shadow keeps its distance in cells: 4 pixels at zoom
// 10, 8 at zoom 20. It has to be drawn before the shape, as it would otherwise tint the part they
// share.
void CShapeRoundRect::DrawShadow(Gdiplus::Graphics* graphics, float scale, int gx, int gy) const
{
    Fill(graphics, scale, scale * (m_x + kShadowOffset) + double(scale) * gx,
         scale * (m_y + kShadowOffset) + double(scale) * gy, m_colour.Shadow());
}

// Same placement as DrawAt, for callers with a float zoom and whole pixels.
void CShapeRoundRect::DrawAtPixel(Gdiplus::Graphics* graphics, float scale, int px,
                                  int py) const
{
    Fill(graphics, scale, scale * m_x + px, scale * m_y + py, m_colour);
}

// ---------------------------------------------------------------------------
// CShapeLine

CShapeLine::CShapeLine(double x, double y, double dx, double dy, double width,
                       CShapeArgb colour)
    : m_x(x), m_y(y), m_dx(dx), m_dy(dy), m_width(width), m_colour(colour)
{
}

// Here left and top are the line's starting point, not a box corner; the end is found by adding
// the scaled delta, which may be negative.
void CShapeLine::Stroke(Gdiplus::Graphics* graphics, double s, double left, double top) const
{
    Gdiplus::Pen pen(ToColor(m_colour), REAL(s * m_width));
    // Round caps reach half the pen's width past both ends, so strokes that share an end join
    // without a notch. A width of 0.2 at zoom 10 is a 2 pixel pen, reaching 1 pixel further.
    pen.SetStartCap(Gdiplus::LineCapRound);
    pen.SetEndCap(Gdiplus::LineCapRound);
    graphics->DrawLine(&pen, REAL(left), REAL(top), REAL(left + s * m_dx),
                       REAL(top + s * m_dy));
}

void CShapeLine::Draw(Gdiplus::Graphics* graphics, float scale, float gx, float gy) const
{
    Stroke(graphics, scale, scale * m_x + double(scale) * gx, scale * m_y + double(scale) * gy);
}

void CShapeLine::DrawAt(Gdiplus::Graphics* graphics, double scale, double px, double py) const
{
    Stroke(graphics, scale, scale * m_x + px, scale * m_y + py);
}

// Contributes the bare segment, without width or colour. GDI+ links it to the last point of a
// figure still open in the path, so the order in which shapes are added matters.
void CShapeLine::AddToPath(Gdiplus::GraphicsPath* path, float scale, int gx, int gy) const
{
    const double left = scale * m_x + double(scale) * gx;
    const double top = scale * m_y + double(scale) * gy;
    path->AddLine(REAL(left), REAL(top), REAL(left + scale * m_dx), REAL(top + scale * m_dy));
}

void CShapeLine::DrawAtPixel(Gdiplus::Graphics* graphics, float scale, int px, int py) const
{
    Stroke(graphics, scale, scale * m_x + px, scale * m_y + py);
}

// ---------------------------------------------------------------------------
// CShapeEllipse

CShapeEllipse::CShapeEllipse(double x, double y, double width, double height,
                             CShapeArgb colour, BYTE flag)
    : m_x(x), m_y(y), m_width(width), m_height(height), m_colour(colour), m_flag(flag)
{
}

// The position and size describe the box around the ellipse; equal width and height give a circle.
void CShapeEllipse::Fill(Gdiplus::Graphics* graphics, double s, double left, double top,
                         CShapeArgb colour) const
{
    Gdiplus::SolidBrush brush(ToColor(colour));
    graphics->FillEllipse(&brush, REAL(left), REAL(top), REAL(s * m_width), REAL(s * m_height));
}

void CShapeEllipse::Draw(Gdiplus::Graphics* graphics, float scale, float gx, float gy) const
{
    Fill(graphics, scale, scale * m_x + double(scale) * gx, scale * m_y + double(scale) * gy,
         m_colour);
}

void CShapeEllipse::DrawAt(Gdiplus::Graphics* graphics, double scale, double px,
                           double py) const
{
    Fill(graphics, scale, scale * m_x + px, scale * m_y + py, m_colour);
}

// The blend factor is ignored: the ellipse appears in its full colour, as with Draw.
void CShapeEllipse::DrawBlend(Gdiplus::Graphics* graphics, float scale, int gx, int gy,
                              double) const
{
    Draw(graphics, scale, float(gx), float(gy));
}

// Reuses Fill with the shadow's colour, so the shadow has exactly the ellipse's size.
void CShapeEllipse::DrawShadow(Gdiplus::Graphics* graphics, float scale, int gx, int gy) const
{
    Fill(graphics, scale, scale * (m_x + kShadowOffset) + double(scale) * gx,
         scale * (m_y + kShadowOffset) + double(scale) * gy, m_colour.Shadow());
}

// ---------------------------------------------------------------------------
// CShapeRect

CShapeRect::CShapeRect(double x, double y, double width, double height, CShapeArgb colour,
                       BYTE flag)
    : m_x(x), m_y(y), m_width(width), m_height(height), m_colour(colour), m_flag(flag)
{
}

// Same contract as the ellipse's Fill: the position in pixels, the size in cells.
void CShapeRect::Fill(Gdiplus::Graphics* graphics, double s, double left, double top,
                      CShapeArgb colour) const
{
    Gdiplus::SolidBrush brush(ToColor(colour));
    graphics->FillRectangle(&brush, REAL(left), REAL(top), REAL(s * m_width),
                            REAL(s * m_height));
}

void CShapeRect::Draw(Gdiplus::Graphics* graphics, float scale, float gx, float gy) const
{
    Fill(graphics, scale, scale * m_x + double(scale) * gx, scale * m_y + double(scale) * gy,
         m_colour);
}

void CShapeRect::DrawAt(Gdiplus::Graphics* graphics, double scale, double px, double py) const
{
    Fill(graphics, scale, scale * m_x + px, scale * m_y + py, m_colour);
}

// The unnamed int is ignored, so the result equals DrawAtPixel. Of the shapes here only the
// rectangle overrides this method.
void CShapeRect::DrawAtPixelEx(Gdiplus::Graphics* graphics, float scale, int, int px,
                               int py) const
{
    Fill(graphics, scale, scale * m_x + px, scale * m_y + py, m_colour);
}

// As the colour's alpha is halved, a rectangle with alpha 0 casts no visible shadow.
void CShapeRect::DrawShadow(Gdiplus::Graphics* graphics, float scale, int gx, int gy) const
{
    Fill(graphics, scale, scale * (m_x + kShadowOffset) + double(scale) * gx,
         scale * (m_y + kShadowOffset) + double(scale) * gy, m_colour.Shadow());
}

void CShapeRect::DrawAtPixel(Gdiplus::Graphics* graphics, float scale, int px, int py) const
{
    Fill(graphics, scale, scale * m_x + px, scale * m_y + py, m_colour);
}

// ---------------------------------------------------------------------------
// CShapeText

CShapeText::CShapeText(const CString& text, const CString& fontName, double size, double x,
                       double y, double width, double height, CShapeArgb background,
                       CShapeArgb textColour)
    : m_text(text),
      m_fontName(fontName),
      m_size(size),
      m_x(x),
      m_y(y),
      m_width(width),
      m_height(height),
      m_background(background),
      m_textColour(textColour)
{
}

// Goes round the outline clockwise from a point H right of the top-left corner. With X = 0, W = 60
// and H = 16 the top line runs from 16 to 44, the arcs bulge out to 60, and the bottom line
// returns to 0.
void CShapeText::FillTab(Gdiplus::Graphics* graphics, double s, double left, double top,
                         CShapeArgb colour) const
{
    // Square on the left, a half circle of the box's height on the right.
    const REAL X = REAL(left), Y = REAL(top);
    const REAL W = REAL(s * m_width), H = REAL(s * m_height);
    Gdiplus::GraphicsPath path;
    // If W is less than 2H this line runs backwards, but it only retraces the top edge and adds no
    // area.
    path.AddLine(X + H, Y, X + W - H, Y);
    // Two quarter arcs in one H by H box make the half circle. The first starts at the box's top
    // centre, H/2 beyond the end of the line before it; GDI+ bridges that gap by itself, as it
    // does at the bottom.
    path.AddArc(X + W - H, Y, H, H, 270, 90);
    path.AddArc(X + W - H, Y, H, H, 0, 90);
    path.AddLine(X + W - H, Y + H, X, Y + H);
    path.AddLine(X, Y + H, X, Y);
    // Draws the missing piece of the top edge, from the top-left corner to the starting point.
    path.CloseFigure();
    Gdiplus::SolidBrush brush(ToColor(colour));
    graphics->FillPath(&brush, &path);
}

// Shared by the grid and the pixel drawing; it paints only the letters, so the background has to
// be down already.
void CShapeText::DrawText(Gdiplus::Graphics* graphics, double s, double left, double top) const
{
    Gdiplus::StringFormat format;
    // Centres across the box and, with the next line, from top to bottom. Wrapping is left at the
    // GDI+ default, so a text wider than its box breaks into lines.
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    Gdiplus::FontFamily family(m_fontName);
    // Has to be settled before the font is made: a font built on a missing family is invalid, and
    // DrawString would then draw nothing.
    if (!family.IsAvailable())
        family = Gdiplus::FontFamily(kFallbackFamily);
    // Points, not pixels, so the size on screen also depends on the resolution of the graphics:
    // size 0.8 at zoom 10 is 8 points, about 10.7 pixels at 96 dpi. The box does not grow with it.
    Gdiplus::Font font(&family, REAL(s * m_size), Gdiplus::FontStyleRegular,
                       Gdiplus::UnitPoint);
    Gdiplus::SolidBrush brush(ToColor(m_textColour));
    // The text sits slightly low in its box.
    const Gdiplus::RectF box(REAL(left), REAL(top + 0.06 * s), REAL(s * m_width),
                             REAL(s * m_height));
    // A length of -1 tells GDI+ that the text ends at its terminating null.
    graphics->DrawString(m_text, -1, &font, box, &format, &brush);
}

void CShapeText::Draw(Gdiplus::Graphics* graphics, float scale, float gx, float gy) const
{
    const double left = scale * m_x + double(scale) * gx;
    const double top = scale * m_y + double(scale) * gy;
    // The background goes first, or it would cover the text.
    FillTab(graphics, scale, left, top, m_background);
    DrawText(graphics, scale, left, top);
}

// Unlike Draw this fills the whole box, so its right end is square instead of round.
void CShapeText::DrawAt(Gdiplus::Graphics* graphics, double scale, double px, double py) const
{
    const double left = scale * m_x + px;
    const double top = scale * m_y + py;
    Gdiplus::SolidBrush brush(ToColor(m_background));
    graphics->FillRectangle(&brush, REAL(left), REAL(top), REAL(scale * m_width),
                            REAL(scale * m_height));
    DrawText(graphics, scale, left, top);
}

// Casts the shadow of the tab alone, without letters. Halving the background's own alpha would
// leave nothing for a clear background, hence the fixed colour.
void CShapeText::DrawShadow(Gdiplus::Graphics* graphics, float scale, int gx, int gy) const
{
    FillTab(graphics, scale, scale * (m_x + kShadowOffset) + double(scale) * gx,
            scale * (m_y + kShadowOffset) + double(scale) * gy, kOpaqueShadow);
}

// Goes through the virtual DrawAt, so a change to the rectangular background there shows here as
// well.
void CShapeText::DrawAtPixel(Gdiplus::Graphics* graphics, float scale, int px, int py) const
{
    DrawAt(graphics, scale, px, py);
}

// ---------------------------------------------------------------------------
// CShapeArc

CShapeArc::CShapeArc(double startAngle, double sweepAngle, double x, double y, double width,
                     double height, double lineWidth, CShapeArgb colour)
    : m_startAngle(startAngle),
      m_sweepAngle(sweepAngle),
      m_x(x),
      m_y(y),
      m_width(width),
      m_height(height),
      m_lineWidth(lineWidth),
      m_colour(colour)
{
}

// The box is that of the whole ellipse, not of the visible piece. Angles are in degrees from the
// positive x axis and are not scaled; the line width is.
void CShapeArc::Stroke(Gdiplus::Graphics* graphics, double s, double left, double top) const
{
    Gdiplus::Pen pen(ToColor(m_colour), REAL(s * m_lineWidth));
    graphics->DrawArc(&pen, REAL(left), REAL(top), REAL(s * m_width), REAL(s * m_height),
                      REAL(m_startAngle), REAL(m_sweepAngle));
}

// The path counterpart of Stroke, with the same box and angles but no pen. GDI+ joins the arc's
// start to the end of a figure still open in the path, so lines and arcs added in turn form one
// outline.
void CShapeArc::AddArc(Gdiplus::GraphicsPath* path, double s, double left, double top) const
{
    path->AddArc(REAL(left), REAL(top), REAL(s * m_width), REAL(s * m_height),
                 REAL(m_startAngle), REAL(m_sweepAngle));
}

void CShapeArc::Draw(Gdiplus::Graphics* graphics, float scale, float gx, float gy) const
{
    Stroke(graphics, scale, scale * m_x + double(scale) * gx, scale * m_y + double(scale) * gy);
}

void CShapeArc::DrawAt(Gdiplus::Graphics* graphics, double scale, double px, double py) const
{
    Stroke(graphics, scale, scale * m_x + px, scale * m_y + py);
}

void CShapeArc::AddToPath(Gdiplus::GraphicsPath* path, float scale, int gx, int gy) const
{
    AddArc(path, scale, scale * m_x + double(scale) * gx, scale * m_y + double(scale) * gy);
}

// Among the shapes here only the arc can be added to a path at a pixel position; the others
// inherit the empty version.
void CShapeArc::AddToPathAt(Gdiplus::GraphicsPath* path, double scale, double px,
                            double py) const
{
    AddArc(path, scale, scale * m_x + px, scale * m_y + py);
}

void CShapeArc::DrawAtPixel(Gdiplus::Graphics* graphics, float scale, int px, int py) const
{
    Stroke(graphics, scale, scale * m_x + px, scale * m_y + py);
}

// ---------------------------------------------------------------------------
// CShapeEllipseOutline

CShapeEllipseOutline::CShapeEllipseOutline(double x, double y, double width, double height,
                                           double lineWidth, CShapeArgb colour,
                                           const CString& dashStyle)
    : m_x(x),
      m_y(y),
      m_width(width),
      m_height(height),
      m_lineWidth(lineWidth),
      m_colour(colour),
      m_dashStyle(dashStyle)
{
}

// The index in the table is the result, so the order must stay that of the GDI+ DashStyle values,
// from DashStyleSolid = 0 to DashStyleDashDotDot = 4. The comparison is exact: "dot" gives 2,
// "Dot" gives -1. A sixth name would yield 5, which GDI+ takes as a custom pattern.
int CShapeEllipseOutline::DashStyleFromName(const CString& name)
{
    static const char* const kNames[] = {"solid", "dash", "dot", "dashdot", "dashdotdot"};
    for (int style = 0; style < int(sizeof(kNames) / sizeof(kNames[0])); ++style)
        if (std::strcmp(name, kNames[style]) == 0)
            return style;
    return -1;
}

// The pen is centred on the ellipse, so half of its width falls outside the box: at zoom 10 a line
// width of 0.2 reaches 1 pixel beyond it.
void CShapeEllipseOutline::Stroke(Gdiplus::Graphics* graphics, double s, double left,
                                  double top, CShapeArgb colour, int dashStyle) const
{
    Gdiplus::Pen pen(ToColor(colour), REAL(s * m_lineWidth));
    // A negative style leaves the pen as GDI+ creates it, which is solid; -1 must not reach the
    // cast.
    if (dashStyle >= 0)
        pen.SetDashStyle(Gdiplus::DashStyle(dashStyle));
    graphics->DrawEllipse(&pen, REAL(left), REAL(top), REAL(s * m_width), REAL(s * m_height));
}

// The name is looked up again on each call. An unknown name yields -1 and so a solid outline.
void CShapeEllipseOutline::Draw(Gdiplus::Graphics* graphics, float scale, float gx,
                                float gy) const
{
    Stroke(graphics, scale, scale * m_x + double(scale) * gx, scale * m_y + double(scale) * gy,
           m_colour, DashStyleFromName(m_dashStyle));
}

void CShapeEllipseOutline::DrawAt(Gdiplus::Graphics* graphics, double scale, double px,
                                  double py) const
{
    Stroke(graphics, scale, scale * m_x + px, scale * m_y + py, m_colour, -1);
}

// Adds the ellipse as a closed figure; line width and dashes belong to the pen and are not part of
// it.
void CShapeEllipseOutline::AddToPath(Gdiplus::GraphicsPath* path, float scale, int gx,
                                     int gy) const
{
    path->AddEllipse(REAL(scale * m_x + double(scale) * gx),
                     REAL(scale * m_y + double(scale) * gy), REAL(scale * m_width),
                     REAL(scale * m_height));
}

// Ignores the blend factor, and passing -1 sets the dash name aside too.
void CShapeEllipseOutline::DrawBlend(Gdiplus::Graphics* graphics, float scale, int gx, int gy,
                                     double) const
{
    Stroke(graphics, scale, scale * m_x + double(scale) * gx, scale * m_y + double(scale) * gy,
           m_colour, -1);
}

// The ring keeps its line width and only moves and changes colour, so the shadow is a ring as
// well, not a filled disc.
void CShapeEllipseOutline::DrawShadow(Gdiplus::Graphics* graphics, float scale, int gx,
                                      int gy) const
{
    Stroke(graphics, scale, scale * (m_x + kShadowOffset) + double(scale) * gx,
           scale * (m_y + kShadowOffset) + double(scale) * gy, m_colour.Shadow(), -1);
}

void CShapeEllipseOutline::DrawAtPixel(Gdiplus::Graphics* graphics, float scale, int px,
                                       int py) const
{
    Stroke(graphics, scale, scale * m_x + px, scale * m_y + py, m_colour, -1);
}
