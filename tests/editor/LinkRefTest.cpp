// The editor's link geometry: pins, the drawn polyline and its hit tests,
// editing bend points, and the polyline kept with the link against what
// CLink::Draw draws.
#include "editor/references/LinkRef.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/draw/LinkRoute.h"
#include "core/symbol/ConnectorTypes.h"
#include "editor/SelectionTestSupport.h"
#include "platform/gdiplus/DrawObserver.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/Image.h"

namespace {

using editor_test::SelectionWorld;
using editor_test::XY;
using editor_test::XYs;
using Gdiplus::PointF;

class LinkRefs : public SelectionWorld {
protected:
    // A link from an output pin at grid (x0, y0) to an input pin at (x1, y1).
    CLinkRef LinkBetween(int x0, int y0, int x1, int y1)
    {
        // Both pins sit at offset (0, 0) of their symbols, so the ends of the link fall exactly on
        // the grid positions passed in.
        CInstBase* from = Recording(Symbol({}, {{pf::conn::Float, 0, 0}}), x0, y0);
        CInstBase* to = Recording(Symbol({{pf::conn::Float, 0, 0}}, {}), x1, y1);
        return CLinkRef(Link(from, 0, to, 0));
    }
    // Read at a zoom of 1, the bend points come out as grid squares: a point set at (30, 0) with
    // kZoom reads as (3, 0).
    static std::vector<XY> Grid(const CLinkRef& link) { return XYs(link.GetBendPoints(1.0f)); }
};

float DistanceToPolyline(const PointF& p, const std::vector<PointF>& line)
{
    // A line of fewer than two points has no segment, so the result stays infinite and fails a
    // test for "less than".
    float best = INFINITY;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const float dx = line[i + 1].X - line[i].X;
        const float dy = line[i + 1].Y - line[i].Y;
        const float length2 = dx * dx + dy * dy;
        // The point is projected on the segment and t is then held to 0..1, so beyond an end the
        // distance is to that end. For (0, 0)-(10, 0) and p at (13, 4), t is 130 / 100 = 1.3, cut
        // to 1, and the distance is hypot(-3, -4) = 5. A segment of no length would divide by
        // zero, so t is 0 there.
        float t = length2 > 0 ? ((p.X - line[i].X) * dx + (p.Y - line[i].Y) * dy) / length2 : 0.0f;
        t = std::fmin(1.0f, std::fmax(0.0f, t));
        best = std::fmin(best, std::hypot(line[i].X + t * dx - p.X, line[i].Y + t * dy - p.Y));
    }
    return best;
}

TEST_F(LinkRefs, StraightLinkHitTest)
{
    const CLinkRef link = LinkBetween(0, 0, 10, 0);
    ASSERT_EQ(link.GetStartPoint(kZoom).X, 0.0f);
    ASSERT_EQ(link.GetEndPoint(kZoom).X, 100.0f);
    EXPECT_FALSE(link.HasPointList());
    EXPECT_EQ(link.GetPolyline(kZoom).size(), 2u);

    // The tolerance is asked for rather than written out, so the two tests 0.1 inside and 0.1
    // outside it stay right if its value changes.
    const float tolerance = CLinkRef::HitTolerance(kZoom);
    PointF nearest;
    float t = -1;
    EXPECT_EQ(link.HitSegment(50, tolerance - 0.1f, tolerance, kZoom, &nearest, &t), 0);
    EXPECT_NEAR(t, 0.5f, 0.01f);
    EXPECT_NEAR(nearest.X, 50.0f, 0.01f);
    EXPECT_NEAR(nearest.Y, 0.0f, 0.01f);
    EXPECT_EQ(link.HitSegment(50, tolerance + 0.1f, tolerance, kZoom), -1) << "beyond the tolerance";
    // The link ends at x = 100, so a point on its extension misses, while the start point itself,
    // tested next, is a hit.
    EXPECT_EQ(link.HitSegment(101, 0, tolerance, kZoom), -1) << "beyond the end";
    EXPECT_TRUE(link.IsPointOnLink(0, 0, tolerance, kZoom));

    const CLinkRef zero = LinkBetween(20, 20, 20, 20);
    EXPECT_EQ(zero.HitSegment(200, 200, tolerance, kZoom), -1) << "zero length";

    // A reference without a link must answer with -1 or an empty list.
    const CLinkRef none;
    EXPECT_EQ(none.HitSegment(0, 0, tolerance, kZoom), -1);
    EXPECT_TRUE(none.GetPolyline(kZoom).empty());
    EXPECT_EQ(none.InsertBendPoint(0, 0, kZoom), -1);
}

TEST_F(LinkRefs, BendPointsAreInsertedInCurveOrder)
{
    const CLinkRef link = LinkBetween(0, 0, 10, 0);
    link.SetBendPoints({PointF(30, 0), PointF(60, 0)}, kZoom);
    // Each insertion works on the list left by the one before. The click at 15 is 1.5 squares and
    // is stored as 2, giving 2, 3, 6; 85 then lies past the third point and gets index 3, and 45
    // lies between 3 and 6 and gets index 2.
    EXPECT_EQ(link.InsertBendPoint(15, 1, kZoom), 0) << "before the first";
    EXPECT_EQ(Grid(link), (std::vector<XY>{{2, 0}, {3, 0}, {6, 0}}));
    EXPECT_EQ(link.InsertBendPoint(85, 0, kZoom), 3) << "after the last";
    EXPECT_EQ(link.InsertBendPoint(45, 0, kZoom), 2) << "between";
    EXPECT_EQ(link.InsertBendPoint(50, 30, kZoom), -1) << "off the link";

    PointF at;
    // The box of the point at (20, 0) holds y = 9 but not y = 10, so its bottom edge is outside.
    // The point handed back is the bend point's own position, not the pointer's.
    EXPECT_EQ(link.HitBendPoint(21, 9, kZoom, &at), 0);
    EXPECT_EQ(at.X, 20.0f);
    EXPECT_EQ(link.HitBendPoint(25, 10, kZoom), -1) << "bottom edge of the boxes";

    const CLinkRef two = LinkBetween(0, 5, 10, 5);
    two.SetBendPoints({PointF(30, 50), PointF(60, 50)}, kZoom);
    EXPECT_EQ(two.InsertBendPoint(85, 50, kZoom), 2) << "after the last of two";
}

TEST_F(LinkRefs, RemovingTheLastBendPointLeavesNoList)
{
    const CLinkRef link = LinkBetween(0, 0, 10, 0);
    link.SetBendPoints({PointF(50, 20)}, kZoom);
    ASSERT_TRUE(link.HasPointList());
    // An index past the end must leave the list as it is; the one point is still there for the
    // next call.
    link.RemoveBendPoint(1); // outside
    link.RemoveBendPoint(0);
    EXPECT_FALSE(link.HasPointList());
    EXPECT_EQ(link.GetPolyline(kZoom).size(), 2u) << "drawn straight";

    // Setting an empty list has to end in the same state as removing the last point.
    link.SetBendPoints({PointF(50, 20)}, kZoom);
    link.SetBendPoints({}, kZoom);
    EXPECT_FALSE(link.HasPointList());
}

TEST_F(LinkRefs, BendPointsFromThePointerStayOnTheCanvas)
{
    const CLinkRef link = LinkBetween(0, 0, 10, 0);
    link.SetBendPoints({PointF(50, 20), PointF(70, 20)}, kZoom);
    // Grid coordinates are held to 0..255: -40 becomes 0, and 3000 / 10 = 300 becomes 255.
    link.MoveBendPoint(0, -40, 3000, kZoom);
    EXPECT_EQ(Grid(link)[0], XY(0, 255));
    link.MoveBendPoint(2, 10, 10, kZoom); // outside: nothing
    // 5000 / 10 = 500 is cut to 255 and -7 to 0. NAN becomes 0 rather than reaching an integer
    // conversion, and 26 / 10 = 2.6 rounds to 3.
    link.SetBendPoints({PointF(5000, -7), PointF(NAN, 26)}, kZoom);
    EXPECT_EQ(Grid(link), (std::vector<XY>{{255, 0}, {0, 3}}));
}

TEST_F(LinkRefs, PolylineFollowsItsPointsAndPins)
{
    CInstBase* from = Recording(Symbol({}, {{pf::conn::Float, 0, 0}}), 0, 0);
    CInstBase* to = Recording(Symbol({{pf::conn::Float, 0, 0}}, {}), 20, 4);
    const CLinkRef link(Link(from, 0, to, 0));
    link.SetBendPoints({PointF(60, 90)}, kZoom);
    // Built anew from the current points on each call, this is the reference for what the kept
    // polyline should be after each change.
    const auto recomputed = [&] { return pf::FlattenLinkRoute(link.GetPathPoints(kZoom), pf::LinkTension(*link.m_pLink)); };
    const std::vector<PointF> before = link.GetPolyline(kZoom);
    EXPECT_EQ(XYs(before), XYs(recomputed()));
    link.MoveBendPoint(0, 120, 10, kZoom);
    EXPECT_NE(XYs(link.GetPolyline(kZoom)), XYs(before)) << "the kept polyline dropped with its points";
    EXPECT_EQ(XYs(link.GetPolyline(kZoom)), XYs(recomputed()));
    // Moving the component changes a pin and none of the link's own points, so a kept polyline
    // that watched its bend points only would be stale here.
    CInstRef(to).MoveBy(3, 2, kZoom);
    EXPECT_EQ(XYs(link.GetPolyline(kZoom)), XYs(recomputed())) << "a pin moved";
    // The tension is written out here, which ties a link with one bend point to 0.5 without asking
    // LinkTension.
    EXPECT_EQ(XYs(link.GetPolyline(20.0f)), XYs(pf::FlattenLinkRoute(link.GetPathPoints(20.0f), 0.5f))) << "another zoom";
}

// Every vertex of the polyline lies on the curve that CLink::Draw draws.
TEST_F(LinkRefs, PolylineLiesOnTheDrawnCurve)
{
    // The fixed seed repeats the same links from run to run of one build, and the trace gives the
    // number of the one that failed.
    std::mt19937 random(77);
    std::uniform_int_distribution<int> grid(0, 60);
    std::uniform_int_distribution<int> bends(1, 4);
    auto image = std::make_unique<Gdiplus::Bitmap>(64, 64);
    Gdiplus::Graphics graphics(image.get());
    for (int n = 0; n < 50; ++n) {
        SCOPED_TRACE(n);
        const CLinkRef link = LinkBetween(grid(random), grid(random), grid(random), grid(random));
        ASSERT_FALSE(link.IsEmpty());
        std::vector<PointF> points;
        for (int k = bends(random); k > 0; --k)
            points.emplace_back(float(grid(random)) * kZoom, float(grid(random)) * kZoom);
        link.SetBendPoints(points, kZoom);

        // Made anew for each link just before its Draw, so that the single curve expected below
        // belongs to this link.
        Gdiplus::DrawRecorder recorder;
        link.m_pLink->Draw(&graphics, kZoom, false, 0, 0);
        const std::vector<Gdiplus::DrawCall> curves = recorder.Of(Gdiplus::DrawPrimitive::Curve);
        ASSERT_EQ(curves.size(), 1u);
        ASSERT_EQ(curves[0].numbers.size(), 1u);
        Gdiplus::GraphicsPath path;
        path.AddCurve(curves[0].points.data(), int(curves[0].points.size()), curves[0].numbers[0]);
        // The reference curve is flattened far finer than the half unit allowed below, so its own
        // error hardly counts.
        path.Flatten(nullptr, 0.01f);
        std::vector<PointF> drawn(size_t(path.GetPointCount()));
        path.GetPathPoints(drawn.data(), int(drawn.size()));

        for (const PointF& vertex : link.GetPolyline(kZoom))
            ASSERT_LT(DistanceToPolyline(vertex, drawn), 0.5f) << vertex.X << ", " << vertex.Y;
    }
}

TEST_F(LinkRefs, BoundsOfStraightAndCurvedLinks)
{
    // The link runs up and to the left, so the box must be turned round: X is 2 * 10, Y is 3 * 10,
    // the width (10 - 2) * 10 and the height (8 - 3) * 10.
    const CLinkRef straight = LinkBetween(10, 8, 2, 3);
    const Gdiplus::RectF box = straight.GetBounds(kZoom);
    EXPECT_EQ(box.X, 20.0f);
    EXPECT_EQ(box.Y, 30.0f);
    EXPECT_EQ(box.Width, 80.0f);
    EXPECT_EQ(box.Height, 50.0f);

    // The curve passes through its bend point but may swing out beyond it, so the box is tested
    // with limits and not exact sides.
    const CLinkRef curved = LinkBetween(0, 0, 10, 0);
    curved.SetBendPoints({PointF(50, 80)}, kZoom);
    const Gdiplus::RectF bounds = curved.GetBounds(kZoom);
    EXPECT_LE(bounds.X, 0.0f);
    EXPECT_GE(bounds.GetBottom(), 80.0f);
}

} // namespace
