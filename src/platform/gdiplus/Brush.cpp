/*
 * Turns a brush's colours, geometry or image into the source of a cairo context. Constructors and
 * setters only check and store values. The work happens in ApplyTo, which builds a cairo pattern
 * from the stored state, hands it to UsePattern and answers a status. A path gradient takes one of
 * three routes there, according to its surround colours, its focus scales and whether Init
 * recognised an ellipse. The radial and wedge routes also replace cr's current path and narrow its
 * clip, so the shape to fill has to be added after ApplyTo.
 */
#include "platform/gdiplus/Brush.h"

#include <algorithm>
#include <cmath>

#include "platform/gdiplus/Access_p.h"

namespace Gdiplus {

namespace {

// Cairo takes channels from 0 to 1 and colour not multiplied by alpha, so the 8-bit values are
// only divided: 255 gives 1, 128 about 0.502.
void AddStop(cairo_pattern_t* p, double offset, const Color& c)
{
    cairo_pattern_add_color_stop_rgba(p, offset, c.GetR() / 255.0, c.GetG() / 255.0, c.GetB() / 255.0,
                                      c.GetA() / 255.0);
}

// The corner is the index, 0 to 3, of the point in the order in which the open patch was drawn. It
// must be called between begin_patch and end_patch.
void MeshColour(cairo_pattern_t* p, unsigned corner, const Color& c)
{
    cairo_mesh_pattern_set_corner_color_rgba(p, corner, c.GetR() / 255.0, c.GetG() / 255.0,
                                             c.GetB() / 255.0, c.GetA() / 255.0);
}

// Mixes each channel on its own, alpha included, without premultiplying. For t from 0 to 1 the
// result stays between the two inputs, so the narrowing to 8 bits loses nothing: 0 and 255 at t =
// 0.5 give 127.5, rounded to 128.
Color Lerp(const Color& a, const Color& b, double t)
{
    auto mix = [t](int x, int y) { return uint8_t(std::lround(x + (y - x) * t)); };
    return Color(mix(a.GetA(), b.GetA()), mix(a.GetR(), b.GetR()), mix(a.GetG(), b.GetG()),
                 mix(a.GetB(), b.GetB()));
}

// Installs a pattern as cr's source and lets go of it.
Status UsePattern(cairo_t* cr, cairo_pattern_t* pattern)
{
    // Cairo's constructors return an error object rather than null, and calls on it do nothing.
    // One check here therefore covers the creation and all the stops or patches added since.
    Status st = cairo_pattern_status(pattern) == CAIRO_STATUS_SUCCESS ? Ok : OutOfMemory;
    if (st == Ok)
        cairo_set_source(cr, pattern);
    // The context holds its own reference once the source is set, so the creator's reference is
    // dropped on both paths. Callers must not use the pattern afterwards.
    cairo_pattern_destroy(pattern);
    return st;
}

// As UsePattern, and clips cr to the outline (even-odd): a path gradient
// paints nothing outside its path.
Status UsePatternWithin(cairo_t* cr, cairo_pattern_t* pattern, const GraphicsPath& outline)
{
    Status st = UsePattern(cr, pattern);
    if (st != Ok)
        return st;
    // The outline must be the only path when clipping, so whatever path cr held is discarded, and
    // cairo_clip then clears the outline too. The fill rule and the narrowed clip remain on cr
    // after the return, so a caller that goes on drawing needs to save and restore around this.
    cairo_new_path(cr);
    PathAccess::Append(outline, cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    return Ok;
}

// A boundary point with its surround colour.
struct Rim {
    PointF p;
    Color c;
};

// The figures of a path as polygons, Béziers cut into even pieces, each
// point carrying the surround colour interpolated between the path points.
std::vector<std::vector<Rim>> RimPolygons(const GraphicsPath& path, const std::vector<Color>& colours)
{
    // The points and types run in parallel. The type byte also carries flags such as the closing
    // one, which the mask removes. Closing needs no handling because the callers join the last
    // point of each polygon to the first.
    const auto& pts = PathAccess::Points(path);
    const auto& types = PathAccess::Types(path);
    std::vector<std::vector<Rim>> figures;
    // With fewer colours than points the last colour repeats, and with none the rim is white.
    auto colourAt = [&](size_t i) { return colours.empty() ? Color(Color::White) : colours[std::min(i, colours.size() - 1)]; };
    for (size_t i = 0; i < pts.size(); ++i) {
        BYTE kind = types[i] & PathPointTypePathTypeMask;
        if (kind == PathPointTypeStart || figures.empty()) {
            figures.emplace_back();
            figures.back().push_back({pts[i], colourAt(i)});
        } else if (kind == PathPointTypeBezier && i + 2 < pts.size()) {
            // A Bézier segment is stored as two control points and an end point, and begins at the
            // point before it. At this point i stands on the first control point. The control
            // points' own surround colours are not used, only those of the two ends.
            const PointF &p0 = pts[i - 1], &c1 = pts[i], &c2 = pts[i + 1], &p3 = pts[i + 2];
            const Color from = colourAt(i - 1), to = colourAt(i + 2);
            constexpr int kPieces = 16;
            // Starts at 1 because the segment's first point is already in the polygon, and ends at
            // t = 1, exactly on its last. A figure of one start point and one Bézier thus gives 1
            // + 16 = 17 points.
            for (int k = 1; k <= kPieces; ++k) {
                double t = double(k) / kPieces, u = 1 - t;
                double x = u * u * u * p0.X + 3 * u * u * t * c1.X + 3 * u * t * t * c2.X + t * t * t * p3.X;
                double y = u * u * u * p0.Y + 3 * u * u * t * c1.Y + 3 * u * t * t * c2.Y + t * t * t * p3.Y;
                figures.back().push_back({PointF(REAL(x), REAL(y)), Lerp(from, to, t)});
            }
            // Skips the second control point and the end point; the loop's own step passes the
            // first control point.
            i += 2;
        } else {
            figures.back().push_back({pts[i], colourAt(i)});
        }
    }
    // A figure whose end repeats its start would give an edge of no length when the callers wrap
    // round, so the repeated point goes.
    for (auto& f : figures)
        if (f.size() > 1 && f.front().p.Equals(f.back().p))
            f.pop_back();
    return figures;
}

} // namespace

Brush::~Brush() = default;

// ---------------------------------------------------------------------------
// SolidBrush
// ---------------------------------------------------------------------------
SolidBrush::SolidBrush(const Color& color) : Brush(BrushTypeSolidColor), m_color(color) {}

// The caller owns the copy, as with the other Clone methods here.
Brush* SolidBrush::Clone() const { return new SolidBrush(*this); }

Status SolidBrush::GetColor(Color* color) const
{
    if (!color)
        return SetStatus(InvalidParameter);
    *color = m_color;
    return SetStatus(Ok);
}

Status SolidBrush::SetColor(const Color& color)
{
    m_color = color;
    return SetStatus(Ok);
}

// Needs no pattern object. Like the other ApplyTo methods it returns its status directly, not
// through SetStatus.
Status SolidBrush::ApplyTo(cairo_t* cr) const
{
    cairo_set_source_rgba(cr, m_color.GetR() / 255.0, m_color.GetG() / 255.0, m_color.GetB() / 255.0,
                          m_color.GetA() / 255.0);
    return Ok;
}

// ---------------------------------------------------------------------------
// LinearGradientBrush
// ---------------------------------------------------------------------------
LinearGradientBrush::LinearGradientBrush(const PointF& point1, const PointF& point2, const Color& color1,
                                         const Color& color2)
    : Brush(BrushTypeLinearGradient), m_start(point1), m_end(point2), m_colors{color1, color2}
{
    // Two equal points give no direction to the gradient, and ApplyTo refuses them again.
    if (!Finite(point1) || !Finite(point2) || point1.Equals(point2)) {
        SetStatus(InvalidParameter);
        return;
    }
    // The rectangle spanned by the two points, whichever order they came in. It is only what
    // GetRectangle reports, and its width or height is 0 for a vertical or horizontal gradient.
    m_rect = RectF(std::min(point1.X, point2.X), std::min(point1.Y, point2.Y),
                   std::fabs(point2.X - point1.X), std::fabs(point2.Y - point1.Y));
}

LinearGradientBrush::LinearGradientBrush(const Point& point1, const Point& point2, const Color& color1,
                                         const Color& color2)
    : LinearGradientBrush(PointF(REAL(point1.X), REAL(point1.Y)), PointF(REAL(point2.X), REAL(point2.Y)),
                          color1, color2)
{
}

LinearGradientBrush::LinearGradientBrush(const RectF& rect, const Color& color1, const Color& color2,
                                         REAL angle, BOOL isAngleScalable)
    : Brush(BrushTypeLinearGradient), m_rect(rect), m_colors{color1, color2}
{
    InitFromAngle(rect, angle, isAngleScalable);
}

LinearGradientBrush::LinearGradientBrush(const Rect& rect, const Color& color1, const Color& color2,
                                         REAL angle, BOOL isAngleScalable)
    : LinearGradientBrush(RectF(rect), color1, color2, angle, isAngleScalable)
{
}

LinearGradientBrush::LinearGradientBrush(const RectF& rect, const Color& color1, const Color& color2,
                                         LinearGradientMode mode)
    : Brush(BrushTypeLinearGradient), m_rect(rect), m_colors{color1, color2}
{
    static const REAL angles[4] = {0, 90, 45, 135};
    // The mode indexes the table of angles, so it is checked first. The table follows the order of
    // the enumeration: horizontal, vertical, forward diagonal, backward diagonal.
    if (mode < LinearGradientModeHorizontal || mode > LinearGradientModeBackwardDiagonal) {
        SetStatus(InvalidParameter);
        return;
    }
    // The diagonal modes run from corner to corner, as a scaled angle does.
    InitFromAngle(rect, angles[mode], true);
}

// Finds the start and end points that ApplyTo uses. Example: a 200 by 100 rectangle at the origin
// with a scalable 45 degrees turns to about 63.4 degrees, direction (0.447, 0.894) and length
// 178.9, so the gradient runs from (60, -30) to (140, 130). The line across the start then passes
// through corner (0, 0), the one across the end through (200, 100), and the middle colour joins
// the other two corners.
void LinearGradientBrush::InitFromAngle(const RectF& rect, REAL angle, bool isAngleScalable)
{
    if (!Finite(rect) || !std::isfinite(angle) || rect.Width <= 0 || rect.Height <= 0) {
        SetStatus(InvalidParameter);
        return;
    }
    double theta = angle * M_PI / 180.0;
    if (isAngleScalable) {
        // The angle holds in the unit square; stretching the square onto the
        // rectangle turns the gradient's direction to this one.
        theta = std::atan2(rect.Width * std::sin(theta), rect.Height * std::cos(theta));
    }
    // Angles clockwise on the screen; the start and end lines pass through
    // the rectangle's extreme corners along the direction.
    const double dx = std::cos(theta), dy = std::sin(theta);
    // The extent of the rectangle along the direction. The absolute values make it hold in all
    // quadrants: at 0 degrees it is the width, at 90 the height.
    const double length = std::fabs(rect.Width * dx) + std::fabs(rect.Height * dy);
    const double cx = rect.X + rect.Width / 2.0, cy = rect.Y + rect.Height / 2.0;
    m_start = PointF(REAL(cx - dx * length / 2), REAL(cy - dy * length / 2));
    m_end = PointF(REAL(cx + dx * length / 2), REAL(cy + dy * length / 2));
    SetStatus(Ok);
}

Brush* LinearGradientBrush::Clone() const { return new LinearGradientBrush(*this); }

Status LinearGradientBrush::SetLinearColors(const Color& color1, const Color& color2)
{
    m_colors[0] = color1;
    m_colors[1] = color2;
    return SetStatus(Ok);
}

Status LinearGradientBrush::GetLinearColors(Color* colors) const
{
    // The array must have room for two colours.
    if (!colors)
        return SetStatus(InvalidParameter);
    colors[0] = m_colors[0];
    colors[1] = m_colors[1];
    return SetStatus(Ok);
}

Status LinearGradientBrush::GetRectangle(RectF* rect) const
{
    if (!rect)
        return SetStatus(InvalidParameter);
    *rect = m_rect;
    return SetStatus(Ok);
}

Status LinearGradientBrush::SetWrapMode(WrapMode wrapMode)
{
    // Clamp is refused here, though TextureBrush takes it. ApplyTo relies on this, as it tells
    // only tiling from the flip modes.
    if (wrapMode < WrapModeTile || wrapMode >= WrapModeClamp)
        return SetStatus(InvalidParameter);
    m_wrapMode = wrapMode;
    return SetStatus(Ok);
}

Status LinearGradientBrush::ApplyTo(cairo_t* cr) const
{
    if (m_start.Equals(m_end))
        return InvalidParameter;
    cairo_pattern_t* p = cairo_pattern_create_linear(m_start.X, m_start.Y, m_end.X, m_end.Y);
    AddStop(p, 0, m_colors[0]);
    AddStop(p, 1, m_colors[1]);
    // The colour changes along one direction only, so the flip modes share one reflecting
    // extension. Tiling jumps from the second colour back to the first at each repeat.
    cairo_pattern_set_extend(p, m_wrapMode == WrapModeTile ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_REFLECT);
    return UsePattern(cr, p);
}

// ---------------------------------------------------------------------------
// PathGradientBrush
// ---------------------------------------------------------------------------
PathGradientBrush::PathGradientBrush(const GraphicsPath* path) : Brush(BrushTypePathGradient)
{
    // A missing path and one with too few points are told apart by the status. In both cases Init
    // does not run and ApplyTo later refuses the brush if its path is still empty.
    if (!path || path->GetPointCount() < 2) {
        SetStatus(path ? OutOfMemory : InvalidParameter);
        return;
    }
    Init(*path);
}

PathGradientBrush::PathGradientBrush(const PointF* points, INT count, WrapMode)
    : Brush(BrushTypePathGradient)
{
    GraphicsPath path;
    if (!points || count < 2 || path.AddLines(points, count) != Ok) {
        SetStatus(InvalidParameter);
        return;
    }
    // The points are taken as the corners of a polygon, so the last is joined to the first.
    path.CloseFigure();
    Init(path);
}

// Sets up everything derived from the path. The figures are closed before the surround colours are
// sized, so that there is one colour for each stored point, which RimPolygons looks up by the same
// index. The centre point starts in the middle of the bounds, not at the centroid.
void PathGradientBrush::Init(const GraphicsPath& path)
{
    m_path = path;
    m_path.CloseAllFigures();
    m_surround.assign(size_t(m_path.GetPointCount()), Color(Color::White));
    RectF bounds;
    m_path.GetBounds(&bounds);
    m_centre = PointF(bounds.X + bounds.Width / 2, bounds.Y + bounds.Height / 2);
    // A path that is exactly one ellipse gets the exact radial gradient.
    GraphicsPath ellipse;
    ellipse.AddEllipse(bounds);
    m_ellipseFigure = 0;
    // Compares the path with an ellipse built from its own bounds, point by point and type by
    // type. Equal counts come first because the loop indexes both lists by one length. The
    // positive sizes matter too: ApplyRadial divides by half of each.
    if (ellipse.GetPointCount() == m_path.GetPointCount() && bounds.Width > 0 && bounds.Height > 0) {
        const auto& a = PathAccess::Points(ellipse);
        const auto& b = PathAccess::Points(m_path);
        const auto& ta = PathAccess::Types(ellipse);
        const auto& tb = PathAccess::Types(m_path);
        // The tolerance grows with the path, since coordinates are rounded as floats: a path 200
        // wide and 100 high may differ by 0.02 in each coordinate.
        const double tol = 1e-4 * std::max(bounds.Width, bounds.Height);
        bool same = true;
        for (size_t i = 0; i < a.size() && same; ++i)
            same = ta[i] == tb[i] && std::fabs(a[i].X - b[i].X) <= tol && std::fabs(a[i].Y - b[i].Y) <= tol;
        if (same) {
            m_ellipseFigure = 1;
            m_ellipseRect = bounds;
        }
    }
    SetStatus(Ok);
}

Brush* PathGradientBrush::Clone() const { return new PathGradientBrush(*this); }

Status PathGradientBrush::SetCenterColor(const Color& color)
{
    m_centreColor = color;
    return SetStatus(Ok);
}

Status PathGradientBrush::GetCenterColor(Color* color) const
{
    if (!color)
        return SetStatus(InvalidParameter);
    *color = m_centreColor;
    return SetStatus(Ok);
}

Status PathGradientBrush::SetSurroundColors(const Color* colors, INT* count)
{
    // The count may lie between 1 and the number of path points. If it is smaller, the last colour
    // fills the rest: three colours on five points are stored as c0, c1, c2, c2, c2.
    if (!colors || !count || *count < 1 || *count > INT(m_surround.size()))
        return SetStatus(InvalidParameter);
    for (size_t i = 0; i < m_surround.size(); ++i)
        m_surround[i] = colors[std::min<size_t>(i, size_t(*count) - 1)];
    return SetStatus(Ok);
}

Status PathGradientBrush::GetSurroundColors(Color* colors, INT* count) const
{
    // On entry the count is the room in the array and must cover every path point; on return it is
    // the number written. That is the full number even after fewer colours were set.
    if (!colors || !count || *count < INT(m_surround.size()))
        return SetStatus(InvalidParameter);
    std::copy(m_surround.begin(), m_surround.end(), colors);
    *count = INT(m_surround.size());
    return SetStatus(Ok);
}

Status PathGradientBrush::SetCenterPoint(const PointF& point)
{
    if (!Finite(point))
        return SetStatus(InvalidParameter);
    m_centre = point;
    return SetStatus(Ok);
}

Status PathGradientBrush::GetCenterPoint(PointF* point) const
{
    if (!point)
        return SetStatus(InvalidParameter);
    *point = m_centre;
    return SetStatus(Ok);
}

Status PathGradientBrush::SetFocusScales(REAL xScale, REAL yScale)
{
    // Values below 0 or from 1 upwards are stored as well. ApplyTo sends them to the mesh, which
    // needs no particular range.
    if (!std::isfinite(xScale) || !std::isfinite(yScale))
        return SetStatus(InvalidParameter);
    m_focusX = xScale;
    m_focusY = yScale;
    return SetStatus(Ok);
}

Status PathGradientBrush::GetFocusScales(REAL* xScale, REAL* yScale) const
{
    if (!xScale || !yScale)
        return SetStatus(InvalidParameter);
    *xScale = m_focusX;
    *yScale = m_focusY;
    return SetStatus(Ok);
}

Status PathGradientBrush::GetRectangle(RectF* rect) const
{
    if (!rect)
        return SetStatus(InvalidParameter);
    return SetStatus(m_path.GetBounds(rect));
}

// Compares whole ARGB values, so a difference in alpha alone counts. An empty list answers true
// without touching its front.
bool PathGradientBrush::HasUniformSurround() const
{
    for (const Color& c : m_surround)
        if (c.GetValue() != m_surround.front().GetValue())
            return false;
    return true;
}

Status PathGradientBrush::ApplyTo(cairo_t* cr) const
{
    if (m_path.GetPointCount() < 2)
        return InvalidParameter;
    // One colour and one scale make each colour line a scaled copy of the outline, which the two
    // simpler routes depend on. A scale of 1 is left out because the focus would coincide with the
    // outline and leave no distance for the gradient. Example: scales 0.3 and 0.3 with one colour
    // give the radial or wedge route, 0.3 and 0.5 the mesh.
    const bool homothetic = HasUniformSurround() && m_focusX == m_focusY && m_focusX >= 0 && m_focusX < 1;
    if (homothetic && m_ellipseFigure)
        return ApplyRadial(cr);
    if (homothetic)
        return ApplyWedges(cr);
    return ApplyMesh(cr);
}

// An ellipse with equal focus scales: in the ellipse's unit-circle space the
// focus circle is the outer circle shrunk by the focus scale about the centre
// point, and every circle between them is another such homothety, so the
// renderer's two-circle radial gradient gives the colour along each ray from
// the centre point exactly.
Status PathGradientBrush::ApplyRadial(cairo_t* cr) const
{
    // Half axes and middle of the ellipse, then the centre point in unit-circle space. For a 200
    // by 100 ellipse at the origin and centre point (150, 50) this gives (0.5, 0).
    const double a = m_ellipseRect.Width / 2.0, b = m_ellipseRect.Height / 2.0;
    const double ex = m_ellipseRect.X + a, ey = m_ellipseRect.Y + b;
    const double cx = (m_centre.X - ex) / a, cy = (m_centre.Y - ey) / b;
    const double s = m_focusX;
    // Shrinking the unit circle by s about the centre point moves its middle to (1 - s) times that
    // point and makes its radius s. With centre (0.5, 0) and s = 0.2 the focus circle lies at
    // (0.4, 0) with radius 0.2. Padding fills it with the centre colour.
    cairo_pattern_t* p = cairo_pattern_create_radial((1 - s) * cx, (1 - s) * cy, s, 0, 0, 1);
    AddStop(p, 0, m_centreColor);
    AddStop(p, 1, m_surround.front());
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_matrix_t toUnit;
    // A pattern's matrix leads from user space to pattern space, so the mapping onto the unit
    // circle goes in as it is, not inverted. In the example above x = 150 becomes 150 / 100 - 1 =
    // 0.5.
    cairo_matrix_init(&toUnit, 1 / a, 0, 0, 1 / b, -ex / a, -ey / b);
    cairo_pattern_set_matrix(p, &toUnit);
    return UsePatternWithin(cr, p, m_path);
}

// A polygon (curves cut into short straight pieces) with one surround colour
// and equal focus scales: in the triangle from the centre point to each edge
// the colour depends only on how far the point lies from the centre towards
// the edge's line, which is a linear gradient across the triangle. Each
// triangle is widened beyond the edge (the gradient pads with the surround
// colour) and painted aliased, so that neighbours tile without seams; the
// outline clip then cuts the result to the path.
Status PathGradientBrush::ApplyWedges(cairo_t* cr) const
{
    // The triangles are recorded without bounds in the path's own coordinates and replayed when cr
    // paints, so the brush need not know the size or scale of the target.
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* rc = cairo_create(recording);
    cairo_set_antialias(rc, CAIRO_ANTIALIAS_NONE);
    const double cx = m_centre.X, cy = m_centre.Y, s = m_focusX;
    constexpr double kWiden = 4.0; // the triangles reach this far past the edges, relatively
    for (const auto& rim : RimPolygons(m_path, m_surround)) {
        const size_t n = rim.size();
        for (size_t i = 0; n >= 2 && i < n; ++i) {
            const PointF& a = rim[i].p;
            const PointF& b = rim[(i + 1) % n].p;
            // Foot of the perpendicular from the centre onto the edge's line.
            const double ex = double(b.X) - a.X, ey = double(b.Y) - a.Y, len2 = ex * ex + ey * ey;
            // Points that coincide have no edge line, and the division below would fail.
            if (len2 <= 0)
                continue;
            const double along = ((cx - a.X) * ex + (cy - a.Y) * ey) / len2;
            const double fx = a.X + along * ex, fy = a.Y + along * ey;
            // The centre lies on the edge's line: the triangle has no area and the gradient no
            // direction.
            if (std::hypot(fx - cx, fy - cy) < 1e-9)
                continue;
            // The gradient starts where the focus outline crosses the perpendicular and ends on
            // the edge. For centre (50, 50), the edge from (0, 0) to (100, 0) and s = 0.2 the foot
            // is (50, 0) and the start (50, 40), so a point at y = 20 is halfway between the
            // colours.
            cairo_pattern_t* g = cairo_pattern_create_linear(cx + s * (fx - cx), cy + s * (fy - cy), fx, fy);
            AddStop(g, 0, m_centreColor);
            AddStop(g, 1, m_surround.front());
            cairo_pattern_set_extend(g, CAIRO_EXTEND_PAD);
            cairo_set_source(rc, g);
            cairo_pattern_destroy(g);
            cairo_move_to(rc, cx, cy);
            // Both corners move out along their rays from the centre, so neighbouring triangles
            // still share a side. In the example (0, 0) becomes (-150, -150) and (100, 0) becomes
            // (250, -150).
            cairo_line_to(rc, cx + kWiden * (a.X - cx), cy + kWiden * (a.Y - cy));
            cairo_line_to(rc, cx + kWiden * (b.X - cx), cy + kWiden * (b.Y - cy));
            cairo_close_path(rc);
            cairo_fill(rc);
        }
    }
    cairo_destroy(rc);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(recording);
    // The pattern keeps its own reference to the recording, so this one can go before the pattern
    // is used.
    cairo_surface_destroy(recording);
    return UsePatternWithin(cr, p, m_path);
}

// Unequal focus scales or several surround colours: a mesh of patches from
// the focus outline (the boundary scaled by the focus scales about the centre
// point) out to the boundary, centre colour inside and surround colours on
// the boundary, plus a fan in the centre colour over the focus outline;
// curves are cut into short straight pieces. The renderer shades meshes to
// within a few levels per channel.
Status PathGradientBrush::ApplyMesh(cairo_t* cr) const
{
    cairo_pattern_t* p = cairo_pattern_create_mesh();
    const double cx = m_centre.X, cy = m_centre.Y;
    // Each axis has its own scale: with centre (50, 50) and scales 0.5 and 0.2 the point (0, 0)
    // moves to (25, 40).
    auto focus = [&](const PointF& q) {
        return PointF(REAL(cx + m_focusX * (q.X - cx)), REAL(cy + m_focusY * (q.Y - cy)));
    };
    for (const auto& rim : RimPolygons(m_path, m_surround)) {
        const size_t n = rim.size();
        if (n < 2)
            continue;
        for (size_t i = 0; i < n; ++i) {
            const Rim& q0 = rim[i];
            const Rim& q1 = rim[(i + 1) % n];
            PointF f0 = focus(q0.p), f1 = focus(q1.p);
            cairo_mesh_pattern_begin_patch(p);
            // The corners run boundary, boundary, focus, focus, and the colours below depend on
            // that order. The fourth side is closed by end_patch. Each point's colour serves both
            // patches that meet there, so they join without a step.
            cairo_mesh_pattern_move_to(p, q0.p.X, q0.p.Y);
            cairo_mesh_pattern_line_to(p, q1.p.X, q1.p.Y);
            cairo_mesh_pattern_line_to(p, f1.X, f1.Y);
            cairo_mesh_pattern_line_to(p, f0.X, f0.Y);
            MeshColour(p, 0, q0.c);
            MeshColour(p, 1, q1.c);
            MeshColour(p, 2, m_centreColor);
            MeshColour(p, 3, m_centreColor);
            cairo_mesh_pattern_end_patch(p);
            // With both scales 0 the focus outline shrinks to the centre point and the patches
            // above already reach it.
            if (m_focusX != 0 || m_focusY != 0) {
                cairo_mesh_pattern_begin_patch(p);
                cairo_mesh_pattern_move_to(p, cx, cy);
                cairo_mesh_pattern_line_to(p, f0.X, f0.Y);
                cairo_mesh_pattern_line_to(p, f1.X, f1.Y);
                // The patch is a triangle, yet it has four corners, the last falling on the first.
                // A corner without a colour would be transparent black, so all four are set.
                for (unsigned corner = 0; corner < 4; ++corner)
                    MeshColour(p, corner, m_centreColor);
                cairo_mesh_pattern_end_patch(p);
            }
        }
    }
    return UsePattern(cr, p);
}

// ---------------------------------------------------------------------------
// TextureBrush
// ---------------------------------------------------------------------------
TextureBrush::TextureBrush(Image* image, WrapMode wrapMode) : Brush(BrushTypeTextureFill), m_wrapMode(wrapMode)
{
    if (!image || !ImageAccess::Surface(image) || wrapMode < WrapModeTile || wrapMode > WrapModeClamp) {
        SetStatus(InvalidParameter);
        return;
    }
    // The brush draws from its own clone, so the caller may delete the image. The clone is tested
    // separately since making it can fail even when the original is usable.
    m_image.reset(image->Clone());
    if (!m_image || !ImageAccess::Surface(m_image.get()))
        SetStatus(OutOfMemory);
}

Brush* TextureBrush::Clone() const { return new TextureBrush(*this); }

Status TextureBrush::SetWrapMode(WrapMode wrapMode)
{
    if (wrapMode < WrapModeTile || wrapMode > WrapModeClamp)
        return SetStatus(InvalidParameter);
    m_wrapMode = wrapMode;
    return SetStatus(Ok);
}

Status TextureBrush::SetTransform(const Matrix* matrix)
{
    if (!matrix)
        return SetStatus(InvalidParameter);
    MatrixAccess::Assign(m_transform, MatrixAccess::ToCairo(*matrix));
    return SetStatus(Ok);
}

Status TextureBrush::GetTransform(Matrix* matrix) const
{
    if (!matrix)
        return SetStatus(InvalidParameter);
    MatrixAccess::Assign(*matrix, MatrixAccess::ToCairo(m_transform));
    return SetStatus(Ok);
}

Status TextureBrush::ResetTransform() { return SetStatus(m_transform.Reset()); }

Status TextureBrush::TranslateTransform(REAL dx, REAL dy, MatrixOrder order)
{
    return SetStatus(m_transform.Translate(dx, dy, order));
}

Status TextureBrush::ScaleTransform(REAL sx, REAL sy, MatrixOrder order)
{
    return SetStatus(m_transform.Scale(sx, sy, order));
}

Status TextureBrush::ApplyTo(cairo_t* cr) const
{
    cairo_surface_t* surface = m_image ? ImageAccess::Surface(m_image.get()) : nullptr;
    if (!surface)
        return InvalidParameter;
    cairo_pattern_t* p = cairo_pattern_create_for_surface(surface);
    switch (m_wrapMode) {
    // Tiling repeats the image, clamping leaves everything outside it transparent, and the flip
    // modes mirror it.
    case WrapModeTile: cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT); break;
    case WrapModeClamp: cairo_pattern_set_extend(p, CAIRO_EXTEND_NONE); break;
    default: cairo_pattern_set_extend(p, CAIRO_EXTEND_REFLECT); break;
    }
    // Texels are whole pixels: texel (0, 0) covers the device pixel at the
    // world origin, so the half-pixel shift of vector drawing is undone here.
    cairo_matrix_t inverse = MatrixAccess::ToCairo(m_transform), shift, toPattern;
    // The brush transform leads from texture to world, while cairo wants the way from world to
    // texture, hence the inverse.
    cairo_matrix_invert(&inverse);
    cairo_matrix_init_translate(&shift, 0.5, 0.5);
    // The shift applies first, in world units, then the inverse. With a scale of 2, world x = 3
    // becomes 3.5 and then texel position 1.75; the other order would give 2. Without a transform,
    // world (0, 0) falls on (0.5, 0.5), the middle of the first texel, so whole-pixel positions
    // show texels unblended despite the bilinear filter.
    cairo_matrix_multiply(&toPattern, &shift, &inverse);
    cairo_pattern_set_matrix(p, &toPattern);
    cairo_pattern_set_filter(p, CAIRO_FILTER_BILINEAR);
    return UsePattern(cr, p);
}

} // namespace Gdiplus
