/*
 * Checks the point and type arrays that GraphicsPath builds, along with its bounds, hit tests,
 * flattening, transforms and copies. A test adds shapes to a path, reads the raw arrays back
 * through PointsOf and TypesOf, and compares them with values worked out by hand. Curves are
 * stored as cubic Béziers, one start point and then three points per segment, so point counts show
 * how many segments were made. BezierAt evaluates those segments independently of the class.
 * Refused calls are checked both for their status and for leaving the path as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/gdiplus/DrawHelpers.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/Matrix.h"
#include "platform/gdiplus/Pen.h"

using namespace Gdiplus;

namespace {

std::vector<PointF> PointsOf(const GraphicsPath& p)
{
    std::vector<PointF> pts(size_t(p.GetPointCount()));
    // An empty vector may have a null data pointer, so an empty path skips the call.
    if (!pts.empty())
        p.GetPathPoints(pts.data(), INT(pts.size()));
    return pts;
}

std::vector<BYTE> TypesOf(const GraphicsPath& p)
{
    std::vector<BYTE> types(size_t(p.GetPointCount()));
    if (!types.empty())
        p.GetPathTypes(types.data(), INT(types.size()));
    return types;
}

void ExpectNear(const PointF& p, double x, double y, double tol = 1e-3)
{
    EXPECT_NEAR(x, p.X, tol);
    EXPECT_NEAR(y, p.Y, tol);
}

PointF BezierAt(const PointF& p0, const PointF& c1, const PointF& c2, const PointF& p3, double t)
{
    // Bernstein form of the cubic, worked in double and narrowed at the end to keep rounding well
    // under the test tolerances.
    double u = 1 - t;
    return PointF(REAL(u * u * u * p0.X + 3 * u * u * t * c1.X + 3 * u * t * t * c2.X + t * t * t * p3.X),
                  REAL(u * u * u * p0.Y + 3 * u * u * t * c1.Y + 3 * u * t * t * c2.Y + t * t * t * p3.Y));
}

} // namespace

TEST(GraphicsPathTest, LinesContinueTheFigureAndShapesStartTheirOwn)
{
    GraphicsPath p;
    p.AddLine(0, 0, 10, 0);
    p.AddLine(10, 0, 10, 10); // starts where the last ended: no joining point
    p.AddLine(20, 20, 30, 20); // joined by a line
    // The first line adds 2 points, the second 1 because its start coincides, the third 2: 5 in
    // all.
    EXPECT_EQ(5, p.GetPointCount());
    std::vector<BYTE> t = TypesOf(p);
    EXPECT_EQ(PathPointTypeStart, t[0]);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(PathPointTypeLine, t[size_t(i)]);

    p.AddRectangle(RectF(0, 0, 5, 5));
    p.AddLine(100, 100, 110, 100);
    t = TypesOf(p);
    // 5 line points, 4 for the rectangle at 5 to 8, and 2 for the new line at 9 and 10.
    ASSERT_EQ(11u, t.size());
    EXPECT_EQ(PathPointTypeStart, t[5]);
    // The rectangle's closing edge is a flag on its fourth point, not a fifth point.
    EXPECT_EQ(PathPointTypeLine | PathPointTypeCloseSubpath, t[8]);
    EXPECT_EQ(PathPointTypeStart, t[9]);

    p.CloseFigure();
    // Closing sets a flag on the last point and adds none, so the last point is still the line's
    // end.
    EXPECT_TRUE(TypesOf(p).back() & PathPointTypeCloseSubpath);
    PointF last;
    p.GetLastPoint(&last);
    ExpectNear(last, 110, 100);
}

TEST(GraphicsPathTest, ArcAnglesArePolarAnglesToThePointOnTheEllipse)
{
    // Ellipse 200 x 100 centred on (100, 50): the point at polar angle 45
    // degrees lies on the diagonal through the centre, where a parametric
    // angle of 45 degrees would not put it.
    GraphicsPath p;
    ASSERT_EQ(Ok, p.AddArc(RectF(0, 0, 200, 100), 45, 45));
    std::vector<PointF> pts = PointsOf(p);
    ASSERT_EQ(4u, pts.size());
    // Solves d²/100² + d²/50² = 1, giving d of about 44.7 and a start near (144.7, 94.7). A
    // parametric 45 degrees would start near (170.7, 85.4).
    const double d = 1 / std::sqrt(1.0 / (100.0 * 100.0) + 1.0 / (50.0 * 50.0)); // x = y on the diagonal
    ExpectNear(pts[0], 100 + d, 50 + d);
    ExpectNear(pts[3], 100, 100); // 90 degrees: the lowest point

    // The middle of the curve lies on the ellipse.
    for (double t : {0.25, 0.5, 0.75}) {
        PointF m = BezierAt(pts[0], pts[1], pts[2], pts[3], t);
        // Left side of the ellipse equation: 1 on the outline, less inside, more outside.
        double e = std::pow((m.X - 100) / 100.0, 2) + std::pow((m.Y - 50) / 50.0, 2);
        EXPECT_NEAR(1.0, e, 1e-3);
    }
}

TEST(GraphicsPathTest, ArcSweepsDirectionTurnsAndDegenerateBoxes)
{
    GraphicsPath neg;
    neg.AddArc(RectF(0, 0, 100, 100), 0, -90); // counter-clockwise up to the top
    std::vector<PointF> pts = PointsOf(neg);
    ExpectNear(pts.front(), 100, 50);
    ExpectNear(pts.back(), 50, 0);

    GraphicsPath full;
    // A sweep beyond 360 degrees counts as one full turn, so the curve ends where it began instead
    // of running 40 degrees further.
    full.AddArc(RectF(0, 0, 100, 50), 30, 400);
    pts = PointsOf(full);
    EXPECT_EQ(13u, pts.size()); // four quarter Béziers
    ExpectNear(pts.front(), pts.back().X, pts.back().Y);

    GraphicsPath three;
    three.AddArc(RectF(0, 0, 100, 100), 0, 270);
    // Three quarter turns: 1 + 3 * 3 = 10 points.
    EXPECT_EQ(10, three.GetPointCount());

    GraphicsPath none;
    EXPECT_EQ(InvalidParameter, none.AddArc(RectF(0, 0, 0, 10), 0, 90));
    EXPECT_EQ(InvalidParameter, none.AddArc(RectF(0, 0, 10, -1), 0, 90));
    EXPECT_EQ(0, none.GetPointCount());
}

TEST(GraphicsPathTest, RoundedRectangleFromArcsAndLines)
{
    // The rounded-rectangle path of the drawing helpers; with d = 0 the arcs
    // fail and the lines alone make a plain rectangle.
    GraphicsPath p;
    AddRoundRectangle(p, 0, 0, 40, 20, 8);
    EXPECT_EQ(24, p.GetPointCount());
    RectF b;
    p.GetBounds(&b);
    EXPECT_NEAR(0, b.X, 1e-4);
    EXPECT_NEAR(40, b.Width, 1e-4);

    GraphicsPath plain;
    AddRoundRectangle(plain, 0, 0, 40, 20, 0);
    std::vector<PointF> pts = PointsOf(plain);
    // Four lines that each start where the one before ended give 2 + 1 + 1 + 1 points; the last
    // repeats the first because the outline returns to its start.
    ASSERT_EQ(5u, pts.size());
    ExpectNear(pts[0], 0, 0);
    ExpectNear(pts[1], 40, 0);
    ExpectNear(pts[2], 40, 20);
    ExpectNear(pts[3], 0, 20);
    ExpectNear(pts[4], 0, 0);
}

TEST(GraphicsPathTest, CardinalSplineControlPoints)
{
    const PointF in[3] = {PointF(0, 0), PointF(30, 30), PointF(60, 0)};
    GraphicsPath p;
    ASSERT_EQ(Ok, p.AddCurve(in, 3)); // tension 0.5
    std::vector<PointF> pts = PointsOf(p);
    ASSERT_EQ(7u, pts.size());
    // Tension over 3, here 1/6. The middle point's neighbours are 60 apart in x, so its control
    // points lie 10 to either side, at (20, 30) and (40, 30). An end point has one neighbour and
    // uses that chord: (5, 5) and (55, 5).
    const double s = 0.5 / 3;
    // P0 + s (P1 - P0), P1 - s (P2 - P0), P1, P1 + s (P2 - P0), P2 - s (P2 - P1), P2.
    ExpectNear(pts[1], s * 30, s * 30);
    ExpectNear(pts[2], 30 - s * 60, 30);
    ExpectNear(pts[3], 30, 30);
    ExpectNear(pts[4], 30 + s * 60, 30);
    ExpectNear(pts[5], 60 - s * 30, s * 30);
    ExpectNear(pts[6], 60, 0);

    GraphicsPath straight;
    // With tension 0 the control points fall onto the given points and the segments become
    // straight.
    straight.AddCurve(in, 3, 0);
    pts = PointsOf(straight);
    ExpectNear(pts[1], 0, 0);
    ExpectNear(pts[2], 30, 30);

    GraphicsPath bad;
    EXPECT_EQ(InvalidParameter, bad.AddCurve(in, 1));
    EXPECT_EQ(0, bad.GetPointCount());

    GraphicsPath closed;
    EXPECT_EQ(Ok, closed.AddClosedCurve(in, 3));
    // Closing adds a third segment back to the first point: 1 + 3 * 3 = 10.
    EXPECT_EQ(10, closed.GetPointCount());
    EXPECT_TRUE(TypesOf(closed).back() & PathPointTypeCloseSubpath);
}

TEST(GraphicsPathTest, FlatteningStaysWithinTheToleranceAndGivesEndDirections)
{
    // A link route: a spline through three points, flattened with tolerance
    // 1; the ends' directions come from the second and the last-but-one point.
    const PointF in[3] = {PointF(0, 0), PointF(100, 80), PointF(200, 0)};
    GraphicsPath curve;
    curve.AddCurve(in, 3);
    std::vector<PointF> bez = PointsOf(curve);
    GraphicsPath flat(curve);
    ASSERT_EQ(Ok, flat.Flatten(nullptr, 1.0f));
    std::vector<PointF> pts = PointsOf(flat);
    ASSERT_GT(pts.size(), 6u);
    // The mask strips flags such as the close bit, leaving the bare point type to compare.
    for (BYTE t : TypesOf(flat))
        EXPECT_NE(PathPointTypeBezier, t & PathPointTypePathTypeMask);
    ExpectNear(pts.front(), 0, 0);
    ExpectNear(pts.back(), 200, 0);

    // Every chord midpoint is within the tolerance of the curve.
    auto distanceToCurve = [&](const PointF& q) {
        // Brute force: the nearest of 2001 samples on each of the two Béziers. The second starts
        // at index 3, the point it shares with the first.
        double best = 1e9;
        for (int seg = 0; seg < 2; ++seg)
            for (int k = 0; k <= 2000; ++k) {
                PointF c = BezierAt(bez[size_t(seg * 3)], bez[size_t(seg * 3 + 1)], bez[size_t(seg * 3 + 2)],
                                    bez[size_t(seg * 3 + 3)], k / 2000.0);
                best = std::min(best, std::hypot(double(c.X) - q.X, double(c.Y) - q.Y));
            }
        return best;
    };
    // Sampling can only overstate the distance to the curve, so the limit leaves 0.05 above the
    // tolerance of 1.
    for (size_t i = 0; i + 1 < pts.size(); ++i)
        EXPECT_LE(distanceToCurve(PointF((pts[i].X + pts[i + 1].X) / 2, (pts[i].Y + pts[i + 1].Y) / 2)), 1.05);

    // Start direction follows the first tangent (towards +x, +y).
    double angle = std::atan2(pts[1].Y - pts[0].Y, pts[1].X - pts[0].X);
    // The first control point lies on the tangent at the start, so it gives the exact direction.
    // The first chord already bends away from it, hence the 0.2 radian margin.
    double tangent = std::atan2(bez[1].Y - bez[0].Y, bez[1].X - bez[0].X);
    EXPECT_NEAR(tangent, angle, 0.2);
    EXPECT_EQ(InvalidParameter, flat.Flatten(nullptr, 0));
}

TEST(GraphicsPathTest, VisibilityByFillMode)
{
    GraphicsPath p;
    p.AddRectangle(RectF(0, 0, 20, 20));
    p.AddRectangle(RectF(5, 5, 10, 10));
    EXPECT_TRUE(p.IsVisible(2, 2));
    // The point is inside both rectangles. Alternate fill counts two crossings as outside, while
    // winding adds two turns in the same direction and counts it as inside.
    EXPECT_FALSE(p.IsVisible(10, 10));
    EXPECT_FALSE(p.IsVisible(30, 10));
    p.SetFillMode(FillModeWinding);
    EXPECT_TRUE(p.IsVisible(10, 10));

    GraphicsPath e;
    e.AddEllipse(RectF(0, 0, 100, 50));
    EXPECT_TRUE(e.IsVisible(50, 25));
    // Inside the bounding box but off the ellipse: (45/50)² + (20/25)² = 1.45, which is more than
    // 1.
    EXPECT_FALSE(e.IsVisible(5, 5));
}

TEST(GraphicsPathTest, BoundsTransformAndCopies)
{
    GraphicsPath p;
    p.AddEllipse(RectF(10, 20, 30, 40));
    RectF b;
    p.GetBounds(&b);
    EXPECT_NEAR(10, b.X, 1e-4);
    EXPECT_NEAR(60, b.GetBottom(), 1e-4);
    Pen pen(Color(0xFF000000), 4);
    // Half the pen's width lies outside the outline, so the left edge moves from 10 to 8.
    p.GetBounds(&b, nullptr, &pen);
    EXPECT_NEAR(8, b.X, 1e-4);

    Matrix m;
    m.Scale(2, 2);
    // The matrix applies to the reported bounds and leaves the path alone; Transform below changes
    // the points themselves and gives the same 20 without a matrix.
    p.GetBounds(&b, &m);
    EXPECT_NEAR(20, b.X, 1e-4);
    p.Transform(&m);
    p.GetBounds(&b);
    EXPECT_NEAR(20, b.X, 1e-4);

    GraphicsPath q;
    q.AddLine(0, 0, 5, 0);
    // Source and target are the same path, so the points to copy have to be fixed before any are
    // appended: 2 + 2 = 4.
    q.AddPath(&q, TRUE);
    EXPECT_EQ(4, q.GetPointCount()); // connected: the copy continues the open figure
    EXPECT_EQ(PathPointTypeLine, TypesOf(q)[2]);

    GraphicsPath r;
    r.AddLine(0, 0, 5, 0);
    r.AddPath(&q, FALSE);
    EXPECT_EQ(6, r.GetPointCount());
    // Without connecting, the appended figure keeps its start point at index 2, after r's own two
    // points.
    EXPECT_EQ(PathPointTypeStart, TypesOf(r)[2]);

    GraphicsPath* c = r.Clone();
    EXPECT_EQ(6, c->GetPointCount());
    delete c;

    const PointF pts[2] = {PointF(0, 0), PointF(1, 1)};
    // Bézier points come in groups of three after a start point, so a single one is malformed and
    // the whole array is refused.
    const BYTE badTypes[2] = {PathPointTypeStart, PathPointTypeBezier};
    GraphicsPath bad(pts, badTypes, 2);
    EXPECT_EQ(InvalidParameter, bad.GetLastStatus());
    EXPECT_EQ(0, bad.GetPointCount());

    PointF few[1];
    EXPECT_EQ(InsufficientBuffer, r.GetPathPoints(few, 1));
    // The first point is valid, yet the call must add neither: the count of 6 below shows that
    // input is checked before it is appended.
    const PointF nan[2] = {PointF(0, 0), PointF(std::nanf(""), 1)};
    EXPECT_EQ(InvalidParameter, r.AddLines(nan, 2));
    EXPECT_EQ(6, r.GetPointCount());
}
