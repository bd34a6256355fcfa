/*
 * Turns rounded boxes and short captions into Graphics calls. One function traces the outline, and
 * the draw and fill helpers each trace it into a fresh path for a single stroke or fill. The two
 * label functions build on these helpers and paint the box before the text, because later drawing
 * covers earlier drawing.
 */
#include "platform/gdiplus/DrawHelpers.h"

#include <cmath>

#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/StringFormat.h"

using namespace Gdiplus;

namespace {

void SetCentred(StringFormat& format)
{
    format.SetAlignment(StringAlignmentCenter);
    format.SetLineAlignment(StringAlignmentCenter);
}

} // namespace

// Runs clockwise from the left end of the top-left arc. The lines are inset by the full d, but an
// arc of diameter d ends d/2 from the corner, so the path bridges the gap with a straight piece:
// with x = y = 0, width = 100 and d = 10, the first arc ends at (5, 0) and the top line runs from
// (10, 0) to (90, 0). The lines run forward only while d is at most half of each side.
void AddRoundRectangle(GraphicsPath& path, float x, float y, float width, float height, float d)
{
    path.AddArc(x, y, d, d, 180, 90);
    path.AddLine(x + d, y, x + width - d, y);
    path.AddArc(x + width - d, y, d, d, 270, 90);
    path.AddLine(x + width, y + d, x + width, y + height - d);
    path.AddArc(x + width - d, y + height - d, d, d, 0, 90);
    path.AddLine(x + width - d, y + height, x + d, y + height);
    path.AddArc(x, y + height - d, d, d, 90, 90);
    path.AddLine(x, y + height - d, x, y + d);
    path.CloseFigure();
}

void DrawRoundRectangle(Graphics* graphics, const Pen* pen, float x, float y, float width, float height, float d)
{
    if (!graphics || !pen)
        return;
    GraphicsPath path;
    AddRoundRectangle(path, x, y, width, height, d);
    graphics->DrawPath(pen, &path);
}

void FillRoundRectangle(Graphics* graphics, const Brush* brush, float x, float y, float width, float height, float d)
{
    if (!graphics)
        return;
    GraphicsPath path;
    AddRoundRectangle(path, x, y, width, height, d);
    graphics->FillPath(brush, &path);
}

void FillRoundRectangleColor(Graphics* graphics, ARGB colour, float x, float y, float width, float height, float d)
{
    SolidBrush brush{Color(colour)};
    FillRoundRectangle(graphics, &brush, x, y, width, height, d);
}

void DrawLabelBox(Graphics* graphics, ARGB, const CString& text, float x, float y, float emSize, int maxWidth)
{
    if (!graphics)
        return;
    FontFamily family("Arial");
    Font font(&family, emSize, FontStyleRegular, UnitPixel);
    RectF bounds;
    graphics->MeasureString(text, text.GetLength(), &font, RectF(0, 0, 400, 100), nullptr, &bounds);
    // A caption 120 wide with maxWidth 100 gives 20 and moves the box 10 to the left; one that
    // fits gives 0.
    const float overflow = bounds.Width > float(maxWidth) ? bounds.Width - float(maxWidth) : 0.0f;

    const float left = bounds.X + x - overflow * 0.5f;
    // The padding scales with the text height: for bounds.Y = 0, bounds.Height = 10 and y = 50 the
    // box spans 47 to 61.
    const float top = bounds.Y + y - bounds.Height * 0.3f;
    const float width = bounds.Width + bounds.Height * 0.6f;
    const float height = bounds.Height * 1.4f;
    const float d = height * 0.2f;

    // At 270 degrees the gradient runs upwards, so the darker first colour lies at the bottom
    // edge.
    LinearGradientBrush shade(RectF(left, top, width, height), Color(0xC8D2D2D2), Color(0xC8F0F0F0), 270.0f, FALSE);
    shade.SetWrapMode(WrapModeTile);
    FillRoundRectangle(graphics, &shade, left, top, width, height, d);
    Pen outline(Color(0xFFC0C0C0), bounds.Height * 0.05f);
    DrawRoundRectangle(graphics, &outline, left, top, width, height, d);

    SolidBrush ink{Color(0xFF404040)};
    StringFormat format;
    SetCentred(format);
    // Truncation puts the vertical centre on a whole pixel: the box from 47 to 61 gives 1 + 47 + 7
    // + 1.5 = 56.5, hence 56.
    const PointF centre(left + width * 0.5f, std::trunc(bounds.Height * 0.1f + top + height * 0.5f + 1.5f));
    graphics->DrawString(text, text.GetLength(), &font, centre, &format, &ink);
}

void DrawAxisLabel(Graphics* graphics, const CString& text, float x, float y, float emSize, bool highlight)
{
    if (!graphics)
        return;
    const float w = 4 * emSize;
    FillRoundRectangleColor(graphics, highlight ? 0xFFFF8080 : 0xFFFFFFFF, x - w * 0.5f, y, w, emSize, emSize * 0.5f);

    FontFamily family("Arial");
    Font font(&family, emSize, FontStyleRegular, UnitPixel);
    StringFormat format;
    SetCentred(format);
    graphics->SetTextRenderingHint(TextRenderingHintAntiAlias);
    SolidBrush black{Color(0xFF000000)};
    // Both areas are centred on x; for emSize 10 the plain text gets 80 pixels over a box of 40.
    const RectF area = highlight ? RectF(x - w * 0.5f, y, w, emSize) : RectF(x - w, y, 2 * w, emSize);
    graphics->DrawString(text, text.GetLength(), &font, area, &format, &black);
}
