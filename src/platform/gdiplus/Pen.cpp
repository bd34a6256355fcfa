/*
 * Keeps the settings of a pen and strokes paths with them through cairo. The setters check their
 * arguments and record a status; nothing reaches the renderer until PenAccess::Stroke reads the
 * stored width, join, dashes, caps and paint. Stroke then takes one of two routes: a plain
 * cairo_stroke when a single renderer cap will do, or an alpha group that collects the stroke and
 * separately built cap outlines and masks the paint with them. Dash lengths stay in pen widths
 * until that moment, so changing the width rescales the pattern.
 */
#include "platform/gdiplus/Pen.h"

#include <cmath>

#include "platform/gdiplus/Access_p.h"
#include "platform/gdiplus/Brush.h"

namespace Gdiplus {

namespace {

// Dash patterns in pen widths.
const std::vector<double>& DashPattern(DashStyle style)
{
    // The vectors are static because callers get a reference. Solid and Custom both yield the
    // empty one, so callers test for Custom first and read m_customDash instead.
    static const std::vector<double> none;
    static const std::vector<double> dash = {3, 1};
    static const std::vector<double> dot = {1, 1};
    static const std::vector<double> dashDot = {3, 1, 1, 1};
    static const std::vector<double> dashDotDot = {3, 1, 1, 1, 1, 1};
    switch (style) {
    case DashStyleDash: return dash;
    case DashStyleDot: return dot;
    case DashStyleDashDot: return dashDot;
    case DashStyleDashDotDot: return dashDotDot;
    default: return none;
    }
}

bool IsKnownCap(LineCap cap)
{
    return (cap >= LineCapFlat && cap <= LineCapTriangle)
        || (cap >= LineCapNoAnchor && cap <= LineCapArrowAnchor);
}

bool IsKnownDashCap(DashCap cap) { return cap == DashCapFlat || cap == DashCapRound || cap == DashCapTriangle; }

// Caps the renderer draws itself.
bool IsRendererCap(LineCap cap)
{
    return cap == LineCapFlat || cap == LineCapSquare || cap == LineCapRound || cap == LineCapNoAnchor;
}

cairo_line_cap_t RendererCap(LineCap cap)
{
    // Caps that cairo lacks, the triangle and the anchors, map to butt; AppendCap draws their
    // shapes as outlines.
    switch (cap) {
    case LineCapSquare: return CAIRO_LINE_CAP_SQUARE;
    case LineCapRound: return CAIRO_LINE_CAP_ROUND;
    default: return CAIRO_LINE_CAP_BUTT;
    }
}

LineCap CapOfDash(DashCap cap) { return cap == DashCapRound ? LineCapRound : LineCapFlat; }

struct Vec {
    double x, y;
};

// Appends the outline of a cap at end point p, facing outwards along unit d,
// for a pen `w` wide.
void AppendCap(cairo_t* cr, LineCap cap, Vec p, Vec d, double w)
{
    // n is d turned by a quarter, so p + n*h and p - n*h are the two corners of the stroke's end.
    // With p = (0,0), d = (1,0) and w = 4, n is (0,1), h is 2, and the square cap runs (0,2),
    // (2,2), (2,-2), (0,-2).
    const Vec n{-d.y, d.x};
    const double h = w / 2;
    auto to = [cr](double x, double y, bool first) {
        if (first)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    };
    switch (cap) {
    case LineCapSquare:
        to(p.x + n.x * h, p.y + n.y * h, true);
        to(p.x + n.x * h + d.x * h, p.y + n.y * h + d.y * h, false);
        to(p.x - n.x * h + d.x * h, p.y - n.y * h + d.y * h, false);
        to(p.x - n.x * h, p.y - n.y * h, false);
        break;
    case LineCapRound:
        // Without a new subpath, cairo_arc would draw a line from the previous cap's current point
        // to the start of the circle.
        cairo_new_sub_path(cr);
        cairo_arc(cr, p.x, p.y, h, 0, 2 * M_PI);
        break;
    case LineCapTriangle:
        to(p.x + n.x * h, p.y + n.y * h, true);
        to(p.x + d.x * h, p.y + d.y * h, false);
        to(p.x - n.x * h, p.y - n.y * h, false);
        break;
    // Anchors are centred on the end point and twice the pen's width.
    case LineCapSquareAnchor:
        to(p.x + (n.x + d.x) * w, p.y + (n.y + d.y) * w, true);
        to(p.x + (-n.x + d.x) * w, p.y + (-n.y + d.y) * w, false);
        to(p.x + (-n.x - d.x) * w, p.y + (-n.y - d.y) * w, false);
        to(p.x + (n.x - d.x) * w, p.y + (n.y - d.y) * w, false);
        break;
    case LineCapRoundAnchor:
        cairo_new_sub_path(cr);
        cairo_arc(cr, p.x, p.y, w, 0, 2 * M_PI);
        break;
    case LineCapDiamondAnchor:
        to(p.x + d.x * w, p.y + d.y * w, true);
        to(p.x + n.x * w, p.y + n.y * w, false);
        to(p.x - d.x * w, p.y - d.y * w, false);
        to(p.x - n.x * w, p.y - n.y * w, false);
        break;
    case LineCapArrowAnchor:
        // Tip one width beyond the end point, base one width behind it.
        to(p.x + d.x * w, p.y + d.y * w, true);
        to(p.x - d.x * w + n.x * w, p.y - d.y * w + n.y * w, false);
        to(p.x - d.x * w - n.x * w, p.y - d.y * w - n.y * w, false);
        break;
    default:
        return;
    }
    cairo_close_path(cr);
}

// Outward direction at a figure's end: from the nearest distinct point.
bool EndDirection(const std::vector<PointF>& pts, size_t end, size_t towards, Vec* d)
{
    // The walk starts at the end point itself, whose distance of 0 is skipped. Walking down to
    // index 0 makes both i and towards + step wrap to the largest size_t, so the loop still stops.
    const int step = towards > end ? 1 : -1;
    for (size_t i = end; i != towards + step; i += step) {
        double dx = double(pts[end].X) - pts[i].X, dy = double(pts[end].Y) - pts[i].Y;
        double len = std::hypot(dx, dy);
        // Repeated points, such as a curve's control point lying on its end, give no direction and
        // are passed over. For an end at (10,0) and a next distinct point (7,4), the difference
        // (3,-4) has length 5 and d becomes (0.6,-0.8).
        if (len > 1e-9) {
            *d = {dx / len, dy / len};
            return true;
        }
    }
    return false;
}

void AppendFigureCaps(cairo_t* cr, const GraphicsPath& path, LineCap startCap, LineCap endCap, double w)
{
    const auto& pts = PathAccess::Points(path);
    const auto& types = PathAccess::Types(path);
    size_t begin = 0;
    while (begin < pts.size()) {
        // A figure runs from its start point up to the next point typed as a start. Points and w
        // are both in the path's own units, since cr's transform applies to the outlines too.
        size_t last = begin;
        while (last + 1 < pts.size() && (types[last + 1] & PathPointTypePathTypeMask) != PathPointTypeStart)
            ++last;
        // Closed figures have no ends, and a single point has no direction.
        if (!(types[last] & PathPointTypeCloseSubpath) && last > begin) {
            Vec d;
            if (EndDirection(pts, begin, last, &d))
                AppendCap(cr, startCap, {pts[begin].X, pts[begin].Y}, d, w);
            if (EndDirection(pts, last, begin, &d))
                AppendCap(cr, endCap, {pts[last].X, pts[last].Y}, d, w);
        }
        begin = last + 1;
    }
}

bool HasOpenFigure(const GraphicsPath& path)
{
    const auto& types = PathAccess::Types(path);
    // The close flag sits on a figure's last point. An empty path returns false, which sends
    // Stroke down its plain route.
    for (size_t i = 0; i < types.size(); ++i) {
        bool lastOfFigure = i + 1 == types.size()
            || (types[i + 1] & PathPointTypePathTypeMask) == PathPointTypeStart;
        if (lastOfFigure && !(types[i] & PathPointTypeCloseSubpath))
            return true;
    }
    return false;
}

Status SetPenSource(const Pen& pen, const Brush* brush, cairo_t* cr)
{
    if (brush)
        return BrushAccess::ApplyTo(*brush, cr);
    Color c;
    pen.GetColor(&c);
    cairo_set_source_rgba(cr, c.GetR() / 255.0, c.GetG() / 255.0, c.GetB() / 255.0, c.GetA() / 255.0);
    return Ok;
}

} // namespace

// ---------------------------------------------------------------------------
// Pen
// ---------------------------------------------------------------------------
Pen::Pen(const Color& color, REAL width) : m_color(color)
{
    SetWidth(width);
}

Pen::Pen(const Brush* brush, REAL width)
{
    SetWidth(width);
    if (!brush) {
        // Stroke needs this flag because a null m_brush otherwise means a solid pen of m_color.
        m_hasPaint = false;
        SetStatus(InvalidParameter);
        return;
    }
    SetBrush(brush);
}

// The brush is cloned, so the two pens own separate ones. The last status is not copied and starts
// as Ok.
Pen::Pen(const Pen& other)
    : m_color(other.m_color),
      m_brush(other.m_brush ? other.m_brush->Clone() : nullptr),
      m_width(other.m_width),
      m_dashStyle(other.m_dashStyle),
      m_customDash(other.m_customDash),
      m_dashOffset(other.m_dashOffset),
      m_dashCap(other.m_dashCap),
      m_startCap(other.m_startCap),
      m_endCap(other.m_endCap),
      m_lineJoin(other.m_lineJoin),
      m_miterLimit(other.m_miterLimit),
      m_alignment(other.m_alignment),
      m_hasPaint(other.m_hasPaint)
{
}

Pen& Pen::operator=(const Pen& other)
{
    if (this != &other) {
        // Copying first means that an exception while cloning the brush leaves this pen unchanged;
        // the finished clone is then moved in.
        Pen copy(other);
        m_color = copy.m_color;
        m_brush = std::move(copy.m_brush);
        m_width = copy.m_width;
        m_dashStyle = copy.m_dashStyle;
        m_customDash = copy.m_customDash;
        m_dashOffset = copy.m_dashOffset;
        m_dashCap = copy.m_dashCap;
        m_startCap = copy.m_startCap;
        m_endCap = copy.m_endCap;
        m_lineJoin = copy.m_lineJoin;
        m_miterLimit = copy.m_miterLimit;
        m_alignment = copy.m_alignment;
        m_hasPaint = copy.m_hasPaint;
        m_lastStatus = Ok;
    }
    return *this;
}

Pen::~Pen() = default;

Pen* Pen::Clone() const { return new Pen(*this); }

Status Pen::SetWidth(REAL width)
{
    if (!std::isfinite(width))
        return SetStatus(InvalidParameter);
    m_width = width;
    return SetStatus(Ok);
}

Status Pen::SetColor(const Color& color)
{
    m_color = color;
    // The brush has to go, because GetColor and Stroke prefer it over m_color.
    m_brush.reset();
    return SetStatus(Ok);
}

Status Pen::GetColor(Color* color) const
{
    if (!color)
        return SetStatus(InvalidParameter);
    // Only a SolidBrush has a single colour to report; for other brushes the caller's colour stays
    // untouched.
    if (m_brush) {
        auto* solid = dynamic_cast<const SolidBrush*>(m_brush.get());
        if (!solid)
            return SetStatus(InvalidParameter);
        return SetStatus(solid->GetColor(color));
    }
    *color = m_color;
    return SetStatus(Ok);
}

Status Pen::SetBrush(const Brush* brush)
{
    if (!brush)
        return SetStatus(InvalidParameter);
    m_brush.reset(brush->Clone());
    return SetStatus(Ok);
}

Brush* Pen::GetBrush() const
{
    SetStatus(Ok);
    return m_brush ? m_brush->Clone() : new SolidBrush(m_color);
}

PenType Pen::GetPenType() const
{
    if (!m_brush)
        return PenTypeSolidColor;
    // The cast relies on pen types having the same numeric values as the matching brush types.
    return PenType(m_brush->GetType());
}

Status Pen::SetDashStyle(DashStyle dashStyle)
{
    // Custom is accepted even before a pattern is set; the count is then 0 and Stroke draws an
    // undashed line. A pattern set earlier is kept while another style is chosen.
    if (dashStyle < DashStyleSolid || dashStyle > DashStyleCustom)
        return SetStatus(InvalidParameter);
    m_dashStyle = dashStyle;
    return SetStatus(Ok);
}

Status Pen::SetDashPattern(const REAL* dashArray, INT count)
{
    if (!dashArray || count < 1)
        return SetStatus(InvalidParameter);
    // Checking all entries before assigning keeps the old pattern intact on failure. Cairo rejects
    // negative lengths and an all-zero pattern.
    for (INT i = 0; i < count; ++i)
        if (!std::isfinite(dashArray[i]) || dashArray[i] <= 0)
            return SetStatus(InvalidParameter);
    m_customDash.assign(dashArray, dashArray + count);
    m_dashStyle = DashStyleCustom;
    return SetStatus(Ok);
}

INT Pen::GetDashPatternCount() const
{
    SetStatus(Ok);
    if (m_dashStyle == DashStyleCustom)
        return INT(m_customDash.size());
    return INT(DashPattern(m_dashStyle).size());
}

Status Pen::GetDashPattern(REAL* dashArray, INT count) const
{
    INT n = GetDashPatternCount();
    if (!dashArray || count < n)
        return SetStatus(InvalidParameter);
    for (INT i = 0; i < n; ++i)
        dashArray[i] = m_dashStyle == DashStyleCustom ? m_customDash[size_t(i)]
                                                      : REAL(DashPattern(m_dashStyle)[size_t(i)]);
    return SetStatus(Ok);
}

Status Pen::SetDashOffset(REAL dashOffset)
{
    if (!std::isfinite(dashOffset))
        return SetStatus(InvalidParameter);
    m_dashOffset = dashOffset;
    return SetStatus(Ok);
}

Status Pen::SetDashCap(DashCap dashCap)
{
    if (!IsKnownDashCap(dashCap))
        return SetStatus(InvalidParameter);
    m_dashCap = dashCap;
    return SetStatus(Ok);
}

Status Pen::SetStartCap(LineCap startCap)
{
    if (!IsKnownCap(startCap))
        return SetStatus(InvalidParameter);
    m_startCap = startCap;
    return SetStatus(Ok);
}

Status Pen::SetEndCap(LineCap endCap)
{
    if (!IsKnownCap(endCap))
        return SetStatus(InvalidParameter);
    m_endCap = endCap;
    return SetStatus(Ok);
}

Status Pen::SetLineCap(LineCap startCap, LineCap endCap, DashCap dashCap)
{
    // Checked together so that one bad value cannot leave the pen half changed.
    if (!IsKnownCap(startCap) || !IsKnownCap(endCap) || !IsKnownDashCap(dashCap))
        return SetStatus(InvalidParameter);
    m_startCap = startCap;
    m_endCap = endCap;
    m_dashCap = dashCap;
    return SetStatus(Ok);
}

Status Pen::SetLineJoin(LineJoin lineJoin)
{
    if (lineJoin < LineJoinMiter || lineJoin > LineJoinMiterClipped)
        return SetStatus(InvalidParameter);
    m_lineJoin = lineJoin;
    return SetStatus(Ok);
}

Status Pen::SetMiterLimit(REAL miterLimit)
{
    if (!std::isfinite(miterLimit))
        return SetStatus(InvalidParameter);
    // The limit is a ratio of miter length to line width, which cannot fall below 1; 0.25 is
    // stored as 1 and still reports Ok.
    m_miterLimit = miterLimit < 1 ? 1 : miterLimit;
    return SetStatus(Ok);
}

Status Pen::SetAlignment(PenAlignment penAlignment)
{
    if (penAlignment != PenAlignmentCenter && penAlignment != PenAlignmentInset)
        return SetStatus(InvalidParameter);
    m_alignment = penAlignment;
    return SetStatus(Ok);
}

// ---------------------------------------------------------------------------
// Stroking
// ---------------------------------------------------------------------------
Status PenAccess::Stroke(const Pen& pen, cairo_t* cr, const GraphicsPath& path)
{
    // Overwrites cr's line settings, source and path without saving them, and draws the path
    // through cr's current transform.
    if (!pen.m_hasPaint)
        return InvalidParameter;
    // Never thinner than one device pixel (measured by the transform's area scale).
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    // The root of the determinant is the average scale. With a transform scaling x by 4 and y by
    // 1, scale is 2; a pen 0.25 wide covers 0.5 pixel, so w becomes 1 / 2 = 0.5.
    const double scale = std::sqrt(std::fabs(ctm.xx * ctm.yy - ctm.xy * ctm.yx));
    double w = std::fabs(double(pen.m_width));
    if (w * scale < 1.0)
        w = 1.0 / scale;
    // Wider than the renderer's coordinate range: nothing sensible to draw.
    if (w * scale > kMaxDeviceCoordinate)
        return ValueOverflow;

    cairo_set_line_width(cr, w);
    cairo_set_miter_limit(cr, pen.m_miterLimit);
    switch (pen.m_lineJoin) {
    case LineJoinBevel: cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL); break;
    case LineJoinRound: cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND); break;
    default: cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER); break;
    }

    // Dash lengths use the w adjusted above, not the pen's stored width. A pen of width 0 at scale
    // 1 gets w = 1, and Dash becomes 3 pixels on, 1 off.
    std::vector<double> dashes;
    if (pen.m_dashStyle == DashStyleCustom) {
        for (REAL v : pen.m_customDash)
            dashes.push_back(v * w);
    } else {
        for (double v : DashPattern(pen.m_dashStyle))
            dashes.push_back(v * w);
    }
    const bool dashed = !dashes.empty();
    if (dashed)
        cairo_set_dash(cr, dashes.data(), int(dashes.size()), pen.m_dashOffset * w);
    else
        cairo_set_dash(cr, nullptr, 0, 0);

    // One renderer cap serves when both ends (and the dashes) agree on one it draws.
    const LineCap segmentCap = dashed ? CapOfDash(pen.m_dashCap) : pen.m_startCap;
    const bool open = HasOpenFigure(path);
    // Cairo applies its one cap to both line ends and to the ends of dashes. Round ends with round
    // dashes qualify; round ends with flat dashes do not, since cairo would round the dashes as
    // well. A path of closed figures has no ends to disagree.
    const bool simple = !open
        || (pen.m_startCap == pen.m_endCap && IsRendererCap(pen.m_startCap) && segmentCap == pen.m_startCap);
    if (simple) {
        Status st = SetPenSource(pen, pen.m_brush.get(), cr);
        if (st != Ok)
            return st;
        cairo_set_line_cap(cr, RendererCap(open ? pen.m_startCap : segmentCap));
        cairo_new_path(cr);
        PathAccess::Append(path, cr);
        cairo_stroke(cr);
        return Ok;
    }

    // Different caps at the two ends: the stroke and its caps are drawn opaque
    // into a group that then masks the pen's paint, so overlaps do not darken
    // translucent pens.
    cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_set_line_cap(cr, RendererCap(segmentCap));
    cairo_new_path(cr);
    PathAccess::Append(path, cr);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    AppendFigureCaps(cr, path, pen.m_startCap, pen.m_endCap, w);
    cairo_fill(cr);
    cairo_pattern_t* coverage = cairo_pop_group(cr);
    // The paint is set after the pop, which restored the old source. Where stroke and cap overlap
    // the coverage is still 1, so a half-transparent pen stays at 0.5 there; painting twice would
    // give 0.75.
    Status st = SetPenSource(pen, pen.m_brush.get(), cr);
    if (st == Ok)
        cairo_mask(cr, coverage);
    // The pattern is owned here and must be released even if the brush failed.
    cairo_pattern_destroy(coverage);
    return st;
}

} // namespace Gdiplus
