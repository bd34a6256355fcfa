// Text drawing and measuring of Graphics, over the layouts of
// TextLayout_p.h, in their line space.
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/gdiplus/Graphics_p.h"
#include "platform/gdiplus/StringFormat.h"
#include "platform/gdiplus/TextLayout_p.h"
#include "platform/gdiplus/Text_p.h"

namespace Gdiplus {
namespace {

// Line space to world space, relative to the world transform.
cairo_matrix_t LineToWorld(const TextRequest& request)
{
    // In line space u runs along a line and v across the lines. Vertical text maps (u, v) to
    // (origin.X + across - v, origin.Y + u), so lines read downwards and stack from the right edge
    // leftwards. With origin (10, 20) and across 50, the point (5, 12) lands at (48, 25).
    cairo_matrix_t m;
    if (request.vertical) {
        cairo_matrix_init(&m, 0, 1, -1, 0, request.origin.X + request.across, request.origin.Y);
    } else {
        cairo_matrix_init_translate(&m, request.origin.X, request.origin.Y);
    }
    return m;
}

// NaN makes every ordered comparison false, so the callers' tests for a width or height below 0
// would let it through without this check.
bool IsFinite(const RectF& r)
{
    return std::isfinite(r.X) && std::isfinite(r.Y) && std::isfinite(r.Width) && std::isfinite(r.Height);
}

// Checks the arguments common to drawing and measuring and fills in the
// request; a failure status when they are unusable.
Status Prepare(const char* string, INT length, const Font* font, const StringFormat* format, TextRequest* request)
{
    // A length of -1 means the string ends at its NUL. Brush and rectangle are left to the
    // callers, since measuring has no brush.
    if (!string || length < -1 || !font)
        return InvalidParameter;
    if (font->GetLastStatus() != Ok)
        return font->GetLastStatus();
    // Lengths are in bytes, not codepoints, and an earlier NUL wins: "abc" with length 10 gives 3
    // bytes.
    request->bytes = std::string_view(string, length < 0 ? std::strlen(string) : ::strnlen(string, size_t(length)));
    request->font = font;
    // Without a format, the flags and alignments keep the values TextRequest starts with.
    if (format) {
        request->flags = format->GetFormatFlags();
        request->alignment = format->GetAlignment();
        request->lineAlignment = format->GetLineAlignment();
    }
    request->vertical = (request->flags & StringFormatFlagsDirectionVertical) != 0;
    return Ok;
}

// Must follow Prepare, because request->vertical decides which side limits the line length. A 200
// by 50 rectangle gives along 200 and across 50 for horizontal text, and the reverse for vertical.
void SetArea(const RectF& rect, TextRequest* request)
{
    request->origin = PointF(rect.X, rect.Y);
    request->area = rect;
    request->along = request->vertical ? rect.Height : rect.Width;
    request->across = request->vertical ? rect.Width : rect.Height;
}

// Clips cr to the layout rectangle as GDI+ clips: a device pixel is inside
// when its centre is. An unlimited (zero) side is not clipped.
void ClipToArea(cairo_t* cr, const cairo_matrix_t& world, const RectF& area)
{
    // Matrix and antialias mode are put back at the end, but the clip stays on cr, so the caller
    // has to bracket this with cairo_save and cairo_restore.
    cairo_antialias_t antialias = cairo_get_antialias(cr);
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    const bool axisAligned = world.xy == 0 && world.yx == 0;
    if (axisAligned) {
        const double big = kMaxDeviceCoordinate;
        double x0 = area.X, y0 = area.Y, x1 = area.X + area.Width, y1 = area.Y + area.Height;
        cairo_matrix_transform_point(&world, &x0, &y0);
        cairo_matrix_transform_point(&world, &x1, &y1);
        // Rounding both edges up keeps pixel i when left <= i < right: edges at 10.2 and 20.2 keep
        // pixels 11 to 20. The min and max handle a world transform that mirrors an axis.
        double left = std::ceil(std::min(x0, x1)), right = std::ceil(std::max(x0, x1));
        double top = std::ceil(std::min(y0, y1)), bottom = std::ceil(std::max(y0, y1));
        // A zero side gives equal edges, which would clip everything away, so it is stretched over
        // the whole device range instead.
        if (area.Width == 0) {
            left = -big;
            right = big;
        }
        if (area.Height == 0) {
            top = -big;
            bottom = big;
        }
        cairo_identity_matrix(cr);
        cairo_rectangle(cr, left, top, right - left, bottom - top);
        cairo_clip(cr);
    } else if (area.Width > 0 && area.Height > 0) {
        // Under rotation or shear the rectangle is clipped as a path in world space. This needs
        // both sides above zero; with one side unlimited, neither direction is clipped.
        cairo_set_matrix(cr, &world);
        cairo_rectangle(cr, area.X, area.Y, area.Width, area.Height);
        cairo_clip(cr);
    }
    cairo_set_matrix(cr, &saved);
    cairo_set_antialias(cr, antialias);
}

Status DrawText(Graphics& graphics, const TextRequest& request, bool clip, const Brush* brush)
{
    const cairo_matrix_t world = GraphicsAccess::World(graphics);
    if (!LandsInDevice(world, request.origin.X, request.origin.Y)
        || !LandsInDevice(world, request.origin.X + request.area.Width, request.origin.Y + request.area.Height))
        return InvalidParameter;
    // Comes after the coordinate check, so an empty string at an unusable position still returns
    // InvalidParameter.
    if (request.bytes.empty())
        return Ok;
    GraphicsDrawScope scope(graphics, GraphicsDrawScope::Vector);
    if (!scope.IsOpen())
        return Ok;
    cairo_t* cr = scope.Context();
    cairo_save(cr);
    // The clip has to be in place before TextReach::OfClip reads cr, so that lines outside the
    // rectangle count as out of reach.
    if (clip)
        ClipToArea(cr, world, request.area);
    // Cairo ties a source to the matrix in force when it is set. Setting the brush before the line
    // transform keeps its pattern from turning with vertical text.
    Status status = GraphicsAccess::SetBrushSource(cr, brush);
    if (status == Ok) {
        const cairo_matrix_t toLine = LineToWorld(request);
        cairo_transform(cr, &toLine);
        // Nothing is laid out where nothing can show (a box scrolled out of
        // view, its area clipped away).
        const TextReach reach = TextReach::OfClip(cr);
        if (!reach.IsEmpty()) {
            TextLayout text(request, cr, GraphicsAccess::TextHint(graphics), reach);
            for (const PlacedLine& line : text.Lines()) {
                // Pango draws a layout line with the current point at the left end of its
                // baseline, not at its top.
                cairo_move_to(cr, line.u, line.baseline);
                pango_cairo_show_layout_line(cr, line.line);
            }
        }
    }
    cairo_restore(cr);
    return status;
}

} // namespace

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------
Status Graphics::DrawString(const char* string, INT length, const Font* font, const RectF& layoutRect,
                            const StringFormat* stringFormat, const Brush* brush)
{
    // The report is filled in before any argument is checked, so it also receives calls that are
    // then refused.
    DrawReport report(*this, DrawPrimitive::String, nullptr, brush);
    report.Box(layoutRect);
    report.Text(string, length);
    TextRequest request;
    Status status = Prepare(string, length, font, stringFormat, &request);
    if (status != Ok)
        return SetStatus(status);
    // Zero sides pass, as they mean unlimited; only negative ones are refused.
    if (!brush || !IsFinite(layoutRect) || layoutRect.Width < 0 || layoutRect.Height < 0)
        return SetStatus(InvalidParameter);
    SetArea(layoutRect, &request);
    return SetStatus(DrawText(*this, request, !(request.flags & StringFormatFlagsNoClip), brush));
}

Status Graphics::DrawString(const char* string, INT length, const Font* font, const PointF& origin,
                            const StringFormat* stringFormat, const Brush* brush)
{
    DrawReport report(*this, DrawPrimitive::String, nullptr, brush);
    report.Points(&origin, 1);
    report.Text(string, length);
    TextRequest request;
    Status status = Prepare(string, length, font, stringFormat, &request);
    if (status != Ok)
        return SetStatus(status);
    if (!brush || !std::isfinite(origin.X) || !std::isfinite(origin.Y))
        return SetStatus(InvalidParameter);
    // There is no rectangle here, so SetArea is skipped and the request keeps its initial area and
    // extents. For the same reason clipping is off, whatever the format flags say.
    request.origin = origin;
    return SetStatus(DrawText(*this, request, false, brush));
}

Status Graphics::DrawString(const char* string, INT length, const Font* font, const PointF& origin,
                            const Brush* brush)
{
    return DrawString(string, length, font, origin, nullptr, brush);
}

// ---------------------------------------------------------------------------
// Measuring
// ---------------------------------------------------------------------------
Status Graphics::MeasureString(const char* string, INT length, const Font* font, const RectF& layoutRect,
                               const StringFormat* stringFormat, RectF* boundingBox, INT* codepointsFitted,
                               INT* linesFilled) const
{
    TextRequest request;
    Status status = Prepare(string, length, font, stringFormat, &request);
    if (status != Ok)
        return SetStatus(status);
    if (!boundingBox || !IsFinite(layoutRect) || layoutRect.Width < 0 || layoutRect.Height < 0)
        return SetStatus(InvalidParameter);
    SetArea(layoutRect, &request);

    // Measuring has no cairo context, so the reach comes from the request rather than from a clip.
    TextLayout text(request, nullptr, m_textHint, TextReach::ForMeasuring(request));
    const size_t visible = text.VisibleLineCount();
    double left = 0, right = 0;
    int fittedBytes = 0;
    for (size_t i = 0; i < visible; ++i) {
        const PlacedLine& line = text.Lines()[i];
        // The first line sets both extremes instead of being merged with 0: a single centred line
        // from 30 to 70 must give 30 to 70, not 0 to 70.
        left = i == 0 ? line.boxLeft : std::min(left, line.boxLeft);
        right = i == 0 ? line.boxLeft + line.boxWidth : std::max(right, line.boxLeft + line.boxWidth);
        // Ends up as the end of the last visible line, counted from the start of the text, so
        // bytes skipped between lines are included.
        fittedBytes = line.startByte + line.byteLength;
    }
    double top = text.Top(), height = visible ? text.Height() : 0;
    // Lines taller than the area are cut to it. With across 50, a block of height 80 centred at
    // top -15 becomes top 0, height 50. An across of 0 sets no limit.
    if (request.across > 0 && height > request.across) {
        top = std::max(top, 0.0);
        height = request.across;
    }
    // With no visible line the box is empty and sits at the line-space origin, which for vertical
    // text is the area's right edge.
    if (visible == 0)
        left = right = top = 0;

    RectF box;
    // Same mapping as LineToWorld: v grows leftwards, so the box's left edge comes from the far
    // side of the lines. With origin.X 10, across 50, top 0 and height 20, X is 40.
    if (request.vertical)
        box = RectF(REAL(request.origin.X + request.across - (top + height)), REAL(request.origin.Y + left),
                    REAL(height), REAL(right - left));
    else
        box = RectF(REAL(request.origin.X + left), REAL(request.origin.Y + top), REAL(right - left), REAL(height));
    *boundingBox = box;
    if (linesFilled)
        *linesFilled = INT(visible);
    if (codepointsFitted) {
        // When everything was laid out and is visible, the whole text is counted, including any
        // bytes after the last line's end, such as a final line break. Otherwise counting stops at
        // fittedBytes, which is 0 when no line is visible. The byte offsets refer to the layout's
        // own text, and the result is in codepoints: a two-byte "é" counts as 1.
        const bool all = text.Whole() && visible == text.Lines().size() && visible > 0;
        const std::string& counted = text.Text();
        *codepointsFitted = INT(g_utf8_strlen(counted.c_str(), all ? gssize(counted.size()) : gssize(fittedBytes)));
    }
    return SetStatus(Ok);
}

} // namespace Gdiplus
