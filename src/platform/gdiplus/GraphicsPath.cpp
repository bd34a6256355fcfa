/*
 * Builds figures from lines and cubic Béziers in two parallel arrays, one point and one type byte
 * per entry, then transforms, flattens, measures, hit-tests or replays them on a cairo context.
 * Line and curve adders check their input, call Continue to begin a figure or join the open one,
 * and append the remaining points. Arcs, ellipses and splines become Béziers, so readers meet just
 * three kinds of point. m_startNewFigure carries the state between calls: when set, the next point
 * begins a figure. Hit tests work on a flattened copy, while cairo receives the Béziers
 * themselves.
 */
#include "platform/gdiplus/GraphicsPath.h"

#include <algorithm>
#include <cmath>

#include "platform/gdiplus/Access_p.h"

namespace Gdiplus {

namespace {

// A type byte holds a kind and flags such as kClose together, so a kind must be masked with
// kKindMask before it is compared.
constexpr BYTE kStart = PathPointTypeStart;
constexpr BYTE kLine = PathPointTypeLine;
constexpr BYTE kBezier = PathPointTypeBezier;
constexpr BYTE kClose = PathPointTypeCloseSubpath;
constexpr BYTE kKindMask = PathPointTypePathTypeMask;

// True for a count of 0 or less without reading the array, so callers test the pointer and the
// least count themselves.
template <class P>
bool AllFinite(const P* points, INT count)
{
    for (INT i = 0; i < count; ++i)
        if (!std::isfinite(double(points[i].X)) || !std::isfinite(double(points[i].Y)))
            return false;
    return true;
}

// The ellipse parameter of the point at polar angle `theta` (radians) on an
// ellipse with half-axes a and b, continuous in theta: both angles lie in the
// same quadrant, so the nearest turn is the right one.
double ParametricAngle(double theta, double a, double b)
{
    // For a = 2, b = 1 and theta = 45 degrees this is atan2(2, 1), about 63.4 degrees; the ellipse
    // point at that parameter is (0.894, 0.894), which does lie at 45 degrees.
    double t = std::atan2(a * std::sin(theta), b * std::cos(theta));
    // atan2 answers within half a turn of zero, so the lost turns are put back: on a circle a
    // theta of 450 degrees gives t = 90, and one full turn is added to return 450.
    return t + 2 * M_PI * std::round((theta - t) / (2 * M_PI));
}

// A cubic with its start point spelled out; in the path arrays the start is simply the entry
// before the three Bézier points.
struct Segment {
    PointF p0, c1, c2, p3;
};

double DistanceToChord(const PointF& p, const PointF& a, const PointF& b)
{
    double dx = double(b.X) - a.X, dy = double(b.Y) - a.Y;
    double len = std::hypot(dx, dy);
    // When both chord ends coincide, as in a loop, there is no direction to measure against and
    // the division below would be by zero, so the distance to the end point counts.
    if (len < 1e-12)
        return std::hypot(double(p.X) - a.X, double(p.Y) - a.Y);
    // The cross product over the chord length is the perpendicular distance: for a = (0,0), b =
    // (3,4), p = (3,0) it is |3*4 - 0*3| / 5 = 2.4.
    return std::fabs((double(p.X) - a.X) * dy - (double(p.Y) - a.Y) * dx) / len;
}

PointF Mid(const PointF& a, const PointF& b) { return PointF((a.X + b.X) / 2, (a.Y + b.Y) / 2); }

// Line points (end points of the segments) approximating a Bézier within
// `flatness`, without its start point.
void FlattenBezier(const Segment& s, double flatness, int depth, std::vector<PointF>& out)
{
    // A cubic stays within the hull of its four points, so control points near the chord mean a
    // curve near the chord. The depth limit ends the recursion for a tiny flatness and caps one
    // curve at 65536 points.
    if (depth >= 16
        || (DistanceToChord(s.c1, s.p0, s.p3) <= flatness && DistanceToChord(s.c2, s.p0, s.p3) <= flatness)) {
        out.push_back(s.p3);
        return;
    }
    // Halves the curve by repeated midpoints (de Casteljau at t = 0.5). m lies on the curve and is
    // the end of the first half and the start of the second.
    PointF a = Mid(s.p0, s.c1), b = Mid(s.c1, s.c2), c = Mid(s.c2, s.p3);
    PointF d = Mid(a, b), e = Mid(b, c), m = Mid(d, e);
    // The first half must go first, because the points are appended in drawing order.
    FlattenBezier({s.p0, a, d, m}, flatness, depth + 1, out);
    FlattenBezier({m, e, c, s.p3}, flatness, depth + 1, out);
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and figures
// ---------------------------------------------------------------------------
GraphicsPath::GraphicsPath(FillMode fillMode) : m_fillMode(fillMode) {}

GraphicsPath::GraphicsPath(const PointF* points, const BYTE* types, INT count, FillMode fillMode)
    : m_fillMode(fillMode)
{
    // Nothing is copied until all checks have passed, so refused input leaves the path without
    // points and the reason in the status.
    if (!points || !types || count < 0 || !AllFinite(points, count)) {
        SetStatus(InvalidParameter);
        return;
    }
    // Every Bézier comes in threes and every figure begins with a start point.
    for (INT i = 0; i < count; ++i) {
        // The first entry and an entry after a closed one must be a start point. Since i skips
        // whole triples, types[i - 1] is then the last point of a curve, the one whose close flag
        // matters.
        BYTE kind = types[i] & kKindMask;
        bool ok = (i == 0 || (types[i - 1] & kClose)) ? kind == kStart
                                                       : (kind == kLine || kind == kStart || kind == kBezier);
        if (kind == kBezier) {
            // The bounds test comes before the two reads: with the types start, Bézier, Bézier and
            // count 3, i = 1 fails 1 + 2 < 3 and the path is refused without reading past the end.
            ok = ok && i + 2 < count && (types[i + 1] & kKindMask) == kBezier
                && (types[i + 2] & kKindMask) == kBezier;
            i += 2;
        }
        if (!ok) {
            SetStatus(InvalidParameter);
            return;
        }
    }
    m_points.assign(points, points + count);
    m_types.assign(types, types + count);
    // Later additions continue the last figure if the given types left it open.
    m_startNewFigure = count == 0 || (types[count - 1] & kClose);
}

GraphicsPath* GraphicsPath::Clone() const { return new GraphicsPath(*this); }

Status GraphicsPath::Reset()
{
    m_points.clear();
    m_types.clear();
    // The fill mode given to the constructor is lost here too; a path that needs winding must set
    // it again after Reset.
    m_fillMode = FillModeAlternate;
    m_startNewFigure = true;
    return SetStatus(Ok);
}

Status GraphicsPath::SetFillMode(FillMode fillMode)
{
    if (fillMode != FillModeAlternate && fillMode != FillModeWinding)
        return SetStatus(InvalidParameter);
    m_fillMode = fillMode;
    return SetStatus(Ok);
}

Status GraphicsPath::StartFigure()
{
    // Just sets the flag; the start point is written with the next addition, so repeated calls
    // create no empty figures.
    m_startNewFigure = true;
    return SetStatus(Ok);
}

Status GraphicsPath::CloseFigure()
{
    // Closing is a flag on the figure's last point and adds no point. On an empty path there is
    // nothing to mark.
    if (!m_types.empty())
        m_types.back() |= kClose;
    m_startNewFigure = true;
    return SetStatus(Ok);
}

Status GraphicsPath::CloseAllFigures()
{
    // Looks one entry ahead: point i - 1 ends a figure if i is past the end or begins another. For
    // start, line, line, start, line the flags go to entries 2 and 4.
    for (size_t i = 1; i <= m_types.size(); ++i)
        if (i == m_types.size() || (m_types[i] & kKindMask) == kStart)
            m_types[i - 1] |= kClose;
    m_startNewFigure = true;
    return SetStatus(Ok);
}

// Makes `first` the current point, which has to happen before Bézier points are appended, since a
// curve takes its start from the entry before it.
void GraphicsPath::Continue(const PointF& first)
{
    if (m_startNewFigure || m_points.empty()) {
        m_points.push_back(first);
        m_types.push_back(kStart);
        m_startNewFigure = false;
    } else if (!m_points.back().Equals(first)) {
        // An open figure is joined to the new start by a line, but a start equal to the last point
        // adds nothing. Lines (0,0)-(10,0) and (10,0)-(10,5) thus give three points; starting the
        // second at (12,0) would give four.
        m_points.push_back(first);
        m_types.push_back(kLine);
    }
}

void GraphicsPath::AppendBezierPoints(const PointF& c1, const PointF& c2, const PointF& end)
{
    m_points.push_back(c1);
    m_points.push_back(c2);
    m_points.push_back(end);
    m_types.insert(m_types.end(), 3, kBezier);
}

// ---------------------------------------------------------------------------
// Lines, arcs, Béziers, curves
// ---------------------------------------------------------------------------
Status GraphicsPath::AddLine(const PointF& pt1, const PointF& pt2)
{
    // Checked before Continue, so a refused call leaves the path unchanged; the other adders keep
    // to the same order.
    if (!Finite(pt1) || !Finite(pt2))
        return SetStatus(InvalidParameter);
    Continue(pt1);
    m_points.push_back(pt2);
    m_types.push_back(kLine);
    return SetStatus(Ok);
}

Status GraphicsPath::AddLine(REAL x1, REAL y1, REAL x2, REAL y2)
{
    return AddLine(PointF(x1, y1), PointF(x2, y2));
}

Status GraphicsPath::AddLine(const Point& pt1, const Point& pt2)
{
    return AddLine(PointF(REAL(pt1.X), REAL(pt1.Y)), PointF(REAL(pt2.X), REAL(pt2.Y)));
}

Status GraphicsPath::AddLine(INT x1, INT y1, INT x2, INT y2)
{
    return AddLine(PointF(REAL(x1), REAL(y1)), PointF(REAL(x2), REAL(y2)));
}

Status GraphicsPath::AddLines(const PointF* points, INT count)
{
    // A single point is accepted: it begins a figure, or extends the open one by a line to it.
    if (!points || count < 1 || !AllFinite(points, count))
        return SetStatus(InvalidParameter);
    Continue(points[0]);
    for (INT i = 1; i < count; ++i) {
        m_points.push_back(points[i]);
        m_types.push_back(kLine);
    }
    return SetStatus(Ok);
}

Status GraphicsPath::AddLines(const Point* points, INT count)
{
    // The pointer has to be tested here, as ToPointF reads the array before the other overload can
    // check it.
    if (!points || count < 1)
        return SetStatus(InvalidParameter);
    std::vector<PointF> p = ToPointF(points, count);
    return AddLines(p.data(), count);
}

// Appends an arc of the ellipse inscribed in `rect`, whose sides callers must have checked to be
// above zero. Positive sweeps run from the x axis towards the y axis, clockwise on a surface with
// y pointing down.
void GraphicsPath::AppendArc(const RectF& rect, double startAngle, double sweepAngle)
{
    const double a = rect.Width / 2.0, b = rect.Height / 2.0;
    const double cx = rect.X + a, cy = rect.Y + b;
    const double startRad = startAngle * M_PI / 180.0;
    const double ts = ParametricAngle(startRad, a, b);
    double te;
    // A sweep of 360 degrees or more is cut to one turn in its own direction, so 720 draws the
    // ellipse once.
    if (std::fabs(sweepAngle) >= 360.0)
        te = ts + std::copysign(2 * M_PI, sweepAngle);
    else
        te = ParametricAngle(startRad + sweepAngle * M_PI / 180.0, a, b);

    // At most a quarter turn per Bézier, as GDI+ splits arcs.
    int n = std::max(1, int(std::ceil(std::fabs(te - ts) / (M_PI / 2) - 1e-9)));
    // The 1e-9 taken off above keeps rounding from turning an exact four quarters into five
    // pieces. A sweep of 100 degrees on a circle gives n = 2 with 50 degrees each; a sweep of 0
    // still gives one Bézier, with all its points in one place.
    const double dt = (te - ts) / n;
    // The usual control point length for a circular arc, about 0.5523 of the radius for a quarter
    // turn. It takes the sign of dt, so the control points also fall on the right side for
    // negative sweeps.
    const double k = 4.0 / 3.0 * std::tan(dt / 4);
    auto at = [&](double t) { return PointF(REAL(cx + a * std::cos(t)), REAL(cy + b * std::sin(t))); };
    auto tangent = [&](double t) { return PointF(REAL(-a * std::sin(t)), REAL(b * std::cos(t))); };

    // With an open figure this draws the connecting line to the arc's start; AddPie gets its first
    // radius this way.
    Continue(at(ts));
    for (int i = 0; i < n; ++i) {
        // The last piece ends at te itself, not at a sum of steps that may have gathered rounding
        // errors.
        double t0 = ts + i * dt, t1 = (i + 1 == n) ? te : ts + (i + 1) * dt;
        PointF p0 = at(t0), p3 = at(t1), d0 = tangent(t0), d1 = tangent(t1);
        AppendBezierPoints(PointF(REAL(p0.X + k * d0.X), REAL(p0.Y + k * d0.Y)),
                           PointF(REAL(p3.X - k * d1.X), REAL(p3.Y - k * d1.Y)), p3);
    }
}

Status GraphicsPath::AddArc(const RectF& rect, REAL startAngle, REAL sweepAngle)
{
    // An empty rectangle is an error for an arc, whereas AddEllipse accepts it and adds nothing.
    if (!Finite(rect) || !Finite(startAngle) || !Finite(sweepAngle) || rect.Width <= 0
        || rect.Height <= 0)
        return SetStatus(InvalidParameter);
    AppendArc(rect, startAngle, sweepAngle);
    return SetStatus(Ok);
}

Status GraphicsPath::AddArc(REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle)
{
    return AddArc(RectF(x, y, width, height), startAngle, sweepAngle);
}

Status GraphicsPath::AddArc(const Rect& rect, REAL startAngle, REAL sweepAngle)
{
    return AddArc(RectF(rect), startAngle, sweepAngle);
}

Status GraphicsPath::AddBezier(const PointF& pt1, const PointF& pt2, const PointF& pt3, const PointF& pt4)
{
    if (!Finite(pt1) || !Finite(pt2) || !Finite(pt3) || !Finite(pt4))
        return SetStatus(InvalidParameter);
    Continue(pt1);
    AppendBezierPoints(pt2, pt3, pt4);
    return SetStatus(Ok);
}

Status GraphicsPath::AddBezier(REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3, REAL x4, REAL y4)
{
    return AddBezier(PointF(x1, y1), PointF(x2, y2), PointF(x3, y3), PointF(x4, y4));
}

Status GraphicsPath::AddBeziers(const PointF* points, INT count)
{
    // One start point plus three per curve, so 4, 7, 10 and so on: 7 points make two curves that
    // share points[3].
    if (!points || count < 4 || (count - 1) % 3 != 0 || !AllFinite(points, count))
        return SetStatus(InvalidParameter);
    Continue(points[0]);
    for (INT i = 1; i + 2 < count; i += 3)
        AppendBezierPoints(points[i], points[i + 1], points[i + 2]);
    return SetStatus(Ok);
}

void GraphicsPath::AppendCurve(const PointF* p, INT count, REAL tension, bool closed)
{
    // Cardinal spline: the Bézier between P[i] and P[i+1] has the control
    // points P[i] + s (P[i+1] - P[i-1]) and P[i+1] - s (P[i+2] - P[i]), with
    // s = tension / 3. An open curve's ends use the end point itself for the
    // missing neighbour.
    const double s = tension / 3.0;
    auto at = [&](INT i) -> const PointF& {
        // Neighbours wrap around; adding count mends the negative remainder, so i = -1 with 4
        // points gives index 3.
        if (closed)
            return p[((i % count) + count) % count];
        return p[std::clamp<INT>(i, 0, count - 1)];
    };
    // For (0,0), (6,6), (12,0) as an open curve with tension 0.5, s is 1/6 and the first Bézier
    // gets the control points (1,1) and (4,6). Tension 0 puts the control points on the end
    // points, which gives straight lines.
    Continue(p[0]);
    // A closed curve has one more segment, from the last point back to the first.
    const INT segments = closed ? count : count - 1;
    for (INT i = 0; i < segments; ++i) {
        const PointF &prev = at(i - 1), &p0 = at(i), &p1 = at(i + 1), &next = at(i + 2);
        PointF c1(REAL(p0.X + s * (p1.X - prev.X)), REAL(p0.Y + s * (p1.Y - prev.Y)));
        PointF c2(REAL(p1.X - s * (next.X - p0.X)), REAL(p1.Y - s * (next.Y - p0.Y)));
        AppendBezierPoints(c1, c2, p1);
    }
}

Status GraphicsPath::AddCurve(const PointF* points, INT count) { return AddCurve(points, count, 0.5f); }

Status GraphicsPath::AddCurve(const PointF* points, INT count, REAL tension)
{
    if (!points || count < 2 || !AllFinite(points, count) || !Finite(tension) || tension < 0)
        return SetStatus(InvalidParameter);
    AppendCurve(points, count, tension, false);
    return SetStatus(Ok);
}

Status GraphicsPath::AddCurve(const Point* points, INT count) { return AddCurve(points, count, 0.5f); }

Status GraphicsPath::AddCurve(const Point* points, INT count, REAL tension)
{
    if (!points || count < 2)
        return SetStatus(InvalidParameter);
    std::vector<PointF> p = ToPointF(points, count);
    return AddCurve(p.data(), count, tension);
}

Status GraphicsPath::AddClosedCurve(const PointF* points, INT count, REAL tension)
{
    if (!points || count < 3 || !AllFinite(points, count) || !Finite(tension) || tension < 0)
        return SetStatus(InvalidParameter);
    // Setting the flag before and after makes the curve a figure of its own: it neither joins an
    // open figure nor is extended by the next addition.
    m_startNewFigure = true;
    AppendCurve(points, count, tension, true);
    m_types.back() |= kClose;
    m_startNewFigure = true;
    return SetStatus(Ok);
}

// ---------------------------------------------------------------------------
// Closed shapes
// ---------------------------------------------------------------------------
Status GraphicsPath::AddClosedPolygon(const std::vector<PointF>& points)
{
    // Reads points[0] unchecked, so callers must pass a non-empty list of points they have already
    // validated.
    m_startNewFigure = true;
    Continue(points[0]);
    for (size_t i = 1; i < points.size(); ++i) {
        m_points.push_back(points[i]);
        m_types.push_back(kLine);
    }
    m_types.back() |= kClose;
    m_startNewFigure = true;
    return SetStatus(Ok);
}

Status GraphicsPath::AddRectangle(const RectF& rect)
{
    if (!Finite(rect) || rect.Width < 0 || rect.Height < 0)
        return SetStatus(InvalidParameter);
    // An empty rectangle succeeds without touching m_startNewFigure, so an open figure stays open.
    if (rect.Width == 0 || rect.Height == 0)
        return SetStatus(Ok);
    // The corners run the same way round for every rectangle, so overlapping ones add up under the
    // winding rule and cancel out under the alternate rule.
    return AddClosedPolygon({PointF(rect.X, rect.Y), PointF(rect.X + rect.Width, rect.Y),
                             PointF(rect.X + rect.Width, rect.Y + rect.Height),
                             PointF(rect.X, rect.Y + rect.Height)});
}

Status GraphicsPath::AddRectangle(const Rect& rect) { return AddRectangle(RectF(rect)); }

Status GraphicsPath::AddRectangles(const RectF* rects, INT count)
{
    if (!rects || count < 1)
        return SetStatus(InvalidParameter);
    // All rectangles are checked before the first is added, so one bad entry leaves the path
    // unchanged.
    for (INT i = 0; i < count; ++i)
        if (!Finite(rects[i]) || rects[i].Width < 0 || rects[i].Height < 0)
            return SetStatus(InvalidParameter);
    for (INT i = 0; i < count; ++i)
        AddRectangle(rects[i]);
    return SetStatus(Ok);
}

Status GraphicsPath::AddEllipse(const RectF& rect)
{
    if (!Finite(rect) || rect.Width < 0 || rect.Height < 0)
        return SetStatus(InvalidParameter);
    if (rect.Width == 0 || rect.Height == 0)
        return SetStatus(Ok);
    m_startNewFigure = true;
    // Starts at the middle of the right side and appends four Béziers, 13 points in all; for the
    // rectangle (0, 0, 20, 10) the first point is (20, 5).
    AppendArc(rect, 0, 360);
    m_types.back() |= kClose;
    m_startNewFigure = true;
    return SetStatus(Ok);
}

Status GraphicsPath::AddEllipse(REAL x, REAL y, REAL width, REAL height)
{
    return AddEllipse(RectF(x, y, width, height));
}

Status GraphicsPath::AddEllipse(const Rect& rect) { return AddEllipse(RectF(rect)); }

Status GraphicsPath::AddPie(const RectF& rect, REAL startAngle, REAL sweepAngle)
{
    if (!Finite(rect) || !Finite(startAngle) || !Finite(sweepAngle) || rect.Width <= 0
        || rect.Height <= 0)
        return SetStatus(InvalidParameter);
    m_startNewFigure = true;
    // The centre comes first: AppendArc then adds the line to the arc's start, and the close flag
    // supplies the radius back from its end.
    Continue(PointF(rect.X + rect.Width / 2, rect.Y + rect.Height / 2));
    AppendArc(rect, startAngle, sweepAngle);
    m_types.back() |= kClose;
    m_startNewFigure = true;
    return SetStatus(Ok);
}

Status GraphicsPath::AddPie(REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle)
{
    return AddPie(RectF(x, y, width, height), startAngle, sweepAngle);
}

Status GraphicsPath::AddPolygon(const PointF* points, INT count)
{
    if (!points || count < 3 || !AllFinite(points, count))
        return SetStatus(InvalidParameter);
    return AddClosedPolygon(std::vector<PointF>(points, points + count));
}

Status GraphicsPath::AddPolygon(const Point* points, INT count)
{
    if (!points || count < 3)
        return SetStatus(InvalidParameter);
    // Integers are always finite, so no further check is needed after the conversion.
    return AddClosedPolygon(ToPointF(points, count));
}

Status GraphicsPath::AddPath(const GraphicsPath* addingPath, BOOL connect)
{
    if (!addingPath)
        return SetStatus(InvalidParameter);
    const GraphicsPath other = *addingPath; // the argument may be this path
    if (other.m_points.empty())
        return SetStatus(Ok);
    size_t first = 0;
    // Connecting needs an open figure here. Continue then handles the first point of the other
    // path, as a line or not at all if it equals the last point, and the copy begins at entry 1 so
    // that its start type does not split the figure.
    if (connect && !m_startNewFigure && !m_points.empty()) {
        // The first figure continues the current one.
        Continue(other.m_points[0]);
        first = 1;
    } else {
        m_startNewFigure = true;
    }
    m_points.insert(m_points.end(), other.m_points.begin() + first, other.m_points.end());
    m_types.insert(m_types.end(), other.m_types.begin() + first, other.m_types.end());
    // Whether the figure is still open now depends on the added path, whose last figure has become
    // this path's last one.
    m_startNewFigure = other.m_startNewFigure;
    return SetStatus(Ok);
}

// ---------------------------------------------------------------------------
// Transforming and reading
// ---------------------------------------------------------------------------
Status GraphicsPath::Transform(const Matrix* matrix)
{
    if (!matrix)
        return SetStatus(InvalidParameter);
    // Moving the control points moves the curve with them, so the types stay as they are.
    if (!m_points.empty())
        matrix->TransformPoints(m_points.data(), INT(m_points.size()));
    return SetStatus(Ok);
}

Status GraphicsPath::Flatten(const Matrix* matrix, REAL flatness)
{
    if (!Finite(flatness) || flatness <= 0)
        return SetStatus(InvalidParameter);
    // Transforming first makes `flatness` a distance in the transformed coordinates.
    if (matrix)
        Transform(matrix);
    std::vector<PointF> points;
    std::vector<BYTE> types;
    for (size_t i = 0; i < m_points.size(); ++i) {
        BYTE kind = m_types[i] & kKindMask;
        // Starts and lines are copied as they are. The index tests guard the reads of the entry
        // before and the two after a Bézier point.
        if (kind != kBezier || i == 0 || i + 2 >= m_points.size()) {
            points.push_back(m_points[i]);
            types.push_back(m_types[i]);
            continue;
        }
        std::vector<PointF> line;
        // The curve's start is already in the output as the end of the previous piece. At least
        // one point comes back, so types.back() below belongs to this curve.
        FlattenBezier({m_points[i - 1], m_points[i], m_points[i + 1], m_points[i + 2]}, flatness, 0, line);
        for (const PointF& p : line) {
            points.push_back(p);
            types.push_back(kLine);
        }
        // Hands the flags of the curve's end point to the last line; without this a figure closed
        // on a curve would come out open.
        types.back() |= m_types[i + 2] & ~kKindMask;
        i += 2;
    }
    m_points.swap(points);
    m_types.swap(types);
    return SetStatus(Ok);
}

Status GraphicsPath::GetBounds(RectF* bounds, const Matrix* matrix, const Pen* pen) const
{
    if (!bounds)
        return SetStatus(InvalidParameter);
    if (m_points.empty()) {
        *bounds = RectF();
        return SetStatus(Ok);
    }
    // Works on a copy, so the matrix affects the answer and not the path.
    std::vector<PointF> points = m_points;
    if (matrix)
        matrix->TransformPoints(points.data(), INT(points.size()));
    // Control points count as well, so the box encloses each curve but can be larger than it.
    REAL left = points[0].X, right = left, top = points[0].Y, bottom = top;
    for (const PointF& p : points) {
        left = std::min(left, p.X);
        right = std::max(right, p.X);
        top = std::min(top, p.Y);
        bottom = std::max(bottom, p.Y);
    }
    // Half the pen width goes on each side: a width of 4 moves left and top by 2 and adds 4 to
    // both width and height.
    REAL grow = pen ? std::fabs(pen->GetWidth()) / 2 : 0;
    *bounds = RectF(left - grow, top - grow, right - left + 2 * grow, bottom - top + 2 * grow);
    return SetStatus(Ok);
}

Status GraphicsPath::GetPathPoints(PointF* points, INT count) const
{
    // A count that is too small is reported first, even with a null pointer; null with a
    // sufficient count gives InvalidParameter.
    if (!points || count < INT(m_points.size()))
        return SetStatus(count < INT(m_points.size()) ? InsufficientBuffer : InvalidParameter);
    std::copy(m_points.begin(), m_points.end(), points);
    return SetStatus(Ok);
}

Status GraphicsPath::GetPathTypes(BYTE* types, INT count) const
{
    if (!types || count < INT(m_types.size()))
        return SetStatus(count < INT(m_types.size()) ? InsufficientBuffer : InvalidParameter);
    std::copy(m_types.begin(), m_types.end(), types);
    return SetStatus(Ok);
}

Status GraphicsPath::GetLastPoint(PointF* lastPoint) const
{
    if (!lastPoint || m_points.empty())
        return SetStatus(InvalidParameter);
    *lastPoint = m_points.back();
    return SetStatus(Ok);
}

BOOL GraphicsPath::IsVisible(REAL x, REAL y, const Graphics*) const
{
    if (!Finite(x) || !Finite(y)) {
        SetStatus(InvalidParameter);
        return FALSE;
    }
    // Flatten rewrites the path it is called on, so the test runs on a copy.
    GraphicsPath flat(*this);
    flat.Flatten(nullptr, 0.1f);
    // Crossings of a ray to the right, each figure closed.
    int winding = 0, crossings = 0;
    const auto& pts = flat.m_points;
    const auto& types = flat.m_types;
    size_t begin = 0;
    while (begin < pts.size()) {
        size_t end = begin + 1;
        // Entries begin to end - 1 are one figure; edges must not run from one figure into the
        // next.
        while (end < pts.size() && (types[end] & kKindMask) != kStart)
            ++end;
        for (size_t i = begin; i < end; ++i) {
            const PointF& a = pts[i];
            // The last point is paired with the first, so an open figure is tested as if it were
            // closed.
            const PointF& b = pts[i + 1 < end ? i + 1 : begin];
            // An edge counts if exactly one end is at or above y, so a corner on the ray counts
            // once: for y = 5, the edge from Y 0 to 5 is skipped and the one from 5 to 10 counted.
            // Horizontal edges never pass, which keeps the division below from being by zero.
            if ((a.Y <= y) != (b.Y <= y)) {
                double xCross = a.X + (double(y) - a.Y) * (double(b.X) - a.X) / (double(b.Y) - a.Y);
                // Only crossings strictly to the right count. For a rectangle from (0,0) to
                // (10,10), points on the left and top edges are therefore inside, those on the
                // right and bottom edges outside.
                if (xCross > x) {
                    ++crossings;
                    winding += b.Y > a.Y ? 1 : -1;
                }
            }
        }
        begin = end;
    }
    SetStatus(Ok);
    // Inside two nested rectangles with the same direction the ray meets two edges: winding is 2
    // or -2, hence visible, while an even number of crossings is outside for the alternate mode.
    return m_fillMode == FillModeWinding ? winding != 0 : (crossings % 2) != 0;
}

BOOL GraphicsPath::IsVisible(const PointF& point, const Graphics* g) const
{
    return IsVisible(point.X, point.Y, g);
}

// ---------------------------------------------------------------------------
// PathAccess
// ---------------------------------------------------------------------------
void PathAccess::Append(const GraphicsPath& path, cairo_t* cr)
{
    // Adds to whatever path the context already holds; a caller that wants this path alone must
    // begin a new one first.
    const auto& p = path.m_points;
    const auto& t = path.m_types;
    for (size_t i = 0; i < p.size(); ++i) {
        BYTE kind = t[i] & kKindMask;
        // The close flag sits on the last point of a segment, which for a Bézier is two entries
        // further on.
        size_t last = i;
        if (kind == kStart) {
            cairo_move_to(cr, p[i].X, p[i].Y);
        } else if (kind == kBezier && i + 2 < p.size()) {
            cairo_curve_to(cr, p[i].X, p[i].Y, p[i + 1].X, p[i + 1].Y, p[i + 2].X, p[i + 2].Y);
            last = i + 2;
            i += 2;
        } else {
            cairo_line_to(cr, p[i].X, p[i].Y);
        }
        if (t[last] & kClose)
            cairo_close_path(cr);
    }
}

bool PathAccess::FitsDevice(const GraphicsPath& path, const cairo_matrix_t& toDevice)
{
    // The adders check their arguments, but a sum such as rect.X + rect.Width or a transform can
    // still overflow, so the stored points are tested again. Control points are included, and an
    // empty path fits.
    for (const PointF& pt : path.m_points)
        if (!Finite(pt) || !LandsInDevice(toDevice, pt.X, pt.Y))
            return false;
    return true;
}

// Does not check the pointer, so callers do that first; a count of 0 or less gives an empty
// vector.
std::vector<PointF> ToPointF(const Point* points, INT count)
{
    std::vector<PointF> out;
    for (INT i = 0; i < count; ++i)
        out.emplace_back(REAL(points[i].X), REAL(points[i].Y));
    return out;
}

} // namespace Gdiplus
