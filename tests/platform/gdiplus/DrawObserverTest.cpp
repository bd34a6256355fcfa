// The draw observer: each drawing call reported once, after it answered,
// with its geometry in device space, its colour and its status; refused
// calls too; only the installing thread's calls.
#include "platform/gdiplus/DrawObserver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/Image.h"
#include "platform/gdiplus/ImageAttributes.h"
#include "platform/gdiplus/Pen.h"
#include "platform/gdiplus/Region.h"

using namespace Gdiplus;

namespace {

using Points = std::vector<std::pair<float, float>>;

Points PointsOf(const DrawCall& call)
{
    Points points;
    for (const PointF& point : call.points)
        points.emplace_back(point.X, point.Y);
    return points;
}

class DrawObserverTest : public ::testing::Test {
protected:
    Bitmap m_bitmap{64, 64, PixelFormat32bppARGB};
    Graphics m_graphics{&m_bitmap};
    Pen m_pen{Color(0xFF112233), 3.0f};
    SolidBrush m_brush{Color(0xFF445566)};
};

// Under a world transform that doubles and moves by (10, 20), every
// primitive reports its points mapped, once, with the pen's or brush's
// colour.
TEST_F(DrawObserverTest, EachPrimitiveReportsItsDevicePointsOnce)
{
    m_graphics.ScaleTransform(2.0f, 2.0f);
    m_graphics.TranslateTransform(5.0f, 10.0f); // prepended: (x + 5, y + 10) * 2
    const PointF three[] = {PointF(0, 0), PointF(1, 2), PointF(3, 1)};
    GraphicsPath path;
    path.AddLine(0.0f, 0.0f, 4.0f, 0.0f);
    struct Case {
        const char* what;
        std::function<Status(Graphics&)> draw;
        DrawPrimitive primitive;
        bool filled;
        ARGB colour;
        Points points;
    };
    const Points box = {{10, 20}, {14, 20}, {14, 26}, {10, 26}}; // (0, 0, 2, 3)
    const Case cases[] = {
        {"line", [&](Graphics& g) { return g.DrawLine(&m_pen, 0.0f, 0.0f, 1.0f, 2.0f); }, DrawPrimitive::Line, false,
         0xFF112233, {{10, 20}, {12, 24}}},
        {"integer line", [&](Graphics& g) { return g.DrawLine(&m_pen, 0, 0, 1, 2); }, DrawPrimitive::Line,
         false, 0xFF112233, {{10, 20}, {12, 24}}},
        {"lines", [&](Graphics& g) { return g.DrawLines(&m_pen, three, 3); }, DrawPrimitive::Lines, false,
         0xFF112233, {{10, 20}, {12, 24}, {16, 22}}},
        {"rectangle", [&](Graphics& g) { return g.DrawRectangle(&m_pen, RectF(0, 0, 2, 3)); },
         DrawPrimitive::Rectangle, false, 0xFF112233, box},
        {"filled rectangle", [&](Graphics& g) { return g.FillRectangle(&m_brush, 0, 0, 2, 3); },
         DrawPrimitive::Rectangle, true, 0xFF445566, box},
        {"ellipse", [&](Graphics& g) { return g.FillEllipse(&m_brush, RectF(0, 0, 2, 3)); },
         DrawPrimitive::Ellipse, true, 0xFF445566, box},
        {"arc", [&](Graphics& g) { return g.DrawArc(&m_pen, RectF(0, 0, 2, 3), 0, 90); }, DrawPrimitive::Arc,
         false, 0xFF112233, box},
        {"curve", [&](Graphics& g) { return g.DrawCurve(&m_pen, three, 3); }, DrawPrimitive::Curve, false,
         0xFF112233, {{10, 20}, {12, 24}, {16, 22}}},
        {"polygon", [&](Graphics& g) { return g.FillPolygon(&m_brush, three, 3); }, DrawPrimitive::Polygon,
         true, 0xFF445566, {{10, 20}, {12, 24}, {16, 22}}},
        {"path", [&](Graphics& g) { return g.DrawPath(&m_pen, &path); }, DrawPrimitive::Path, false,
         0xFF112233, {{10, 20}, {18, 20}}},
        {"image", [&](Graphics& g) { return g.DrawImage(&m_bitmap, RectF(0, 0, 2, 3)); },
         DrawPrimitive::Image, false, 0, box},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawRecorder recorder;
        EXPECT_EQ(c.draw(m_graphics), Ok);
        ASSERT_EQ(recorder.Calls().size(), 1u);
        const DrawCall& call = recorder.Calls()[0];
        EXPECT_EQ(call.primitive, c.primitive);
        EXPECT_EQ(call.filled, c.filled);
        EXPECT_EQ(call.colour, c.colour);
        EXPECT_EQ(PointsOf(call), c.points);
        EXPECT_EQ(call.status, Ok);
    }
}

// The pen's width and join, an arc's angles, a curve's tension and a path's
// point types come with the call.
TEST_F(DrawObserverTest, CallsCarryTheirPenAndNumbers)
{
    DrawRecorder recorder;
    m_pen.SetLineJoin(LineJoinRound);
    const PointF two[] = {PointF(0, 0), PointF(4, 4)};
    GraphicsPath path;
    path.AddLines(two, 2);
    m_graphics.DrawArc(&m_pen, 0.0f, 0.0f, 8.0f, 8.0f, 30.0f, 45.0f);
    m_graphics.DrawCurve(&m_pen, two, 2, 0.25f);
    m_graphics.DrawPath(&m_pen, &path);
    ASSERT_EQ(recorder.Calls().size(), 3u);
    EXPECT_EQ(recorder.Calls()[0].numbers, (std::vector<REAL>{30.0f, 45.0f}));
    EXPECT_EQ(recorder.Calls()[1].numbers, (std::vector<REAL>{0.25f}));
    const DrawCall& stroke = recorder.Calls()[2];
    EXPECT_EQ(stroke.penWidth, 3.0f);
    EXPECT_EQ(stroke.lineJoin, LineJoinRound);
    EXPECT_EQ(stroke.types, (std::vector<BYTE>{BYTE(PathPointTypeStart), BYTE(PathPointTypeLine)}));
}

// A call the layer refuses is reported with what it was given and the
// refusal, so a test can see that nothing unusable reached the layer.
TEST_F(DrawObserverTest, RefusedCallsAreReportedWithTheirStatus)
{
    DrawRecorder recorder;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(m_graphics.DrawLine(&m_pen, 0.0f, 0.0f, nan, 1.0f), InvalidParameter);
    EXPECT_EQ(m_graphics.FillRectangle(&m_brush, 0.0f, 0.0f, -1.0f, 2.0f), InvalidParameter);
    EXPECT_EQ(m_graphics.DrawLine(nullptr, 0.0f, 0.0f, 1.0f, 1.0f), InvalidParameter);
    ASSERT_EQ(recorder.Calls().size(), 3u);
    EXPECT_FALSE(recorder.AllPointsFinite());
    for (const DrawCall& call : recorder.Calls())
        EXPECT_EQ(call.status, InvalidParameter);
    recorder.Clear();
    m_graphics.DrawLine(&m_pen, 0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_TRUE(recorder.AllPointsFinite());
}

// A call made inside another (the colour-transformed copy of an image) is
// part of it; text reports its layout and its words; Clear its colour.
TEST_F(DrawObserverTest, NestedCallsTextAndClearAreReportedOnce)
{
    DrawRecorder recorder;
    ImageAttributes attributes;
    ColorMatrix invert = {{{-1, 0, 0, 0, 0}, {0, -1, 0, 0, 0}, {0, 0, -1, 0, 0}, {0, 0, 0, 1, 0}, {1, 1, 1, 0, 1}}};
    attributes.SetColorMatrix(&invert);
    Bitmap source(4, 4, PixelFormat32bppARGB);
    m_graphics.DrawImage(&source, RectF(1, 2, 4, 4), 0, 0, 4, 4, UnitPixel, &attributes);
    Font font("Arial", 10.0f, FontStyleRegular, UnitPixel);
    m_graphics.DrawString("label", -1, &font, RectF(0, 0, 30, 10), nullptr, &m_brush);
    m_graphics.Clear(Color(0xFFFFFFFF));
    ASSERT_EQ(recorder.Calls().size(), 3u);
    EXPECT_EQ(recorder.Calls()[0].primitive, DrawPrimitive::Image);
    EXPECT_EQ(PointsOf(recorder.Calls()[0]), (Points{{1, 2}, {5, 2}, {5, 6}, {1, 6}}));
    EXPECT_EQ(recorder.Calls()[1].text, "label");
    EXPECT_EQ(recorder.Calls()[1].colour, 0xFF445566u);
    EXPECT_EQ(recorder.Calls()[2].primitive, DrawPrimitive::Clear);
    EXPECT_EQ(recorder.Calls()[2].colour, 0xFFFFFFFFu);
}

// Only the installing thread's drawing is seen; recorders nest and give
// the thread back its previous observer.
TEST_F(DrawObserverTest, ObserversBelongToTheirThread)
{
    DrawRecorder outer;
    {
        DrawRecorder inner;
        std::thread other([] {
            Bitmap bitmap(8, 8, PixelFormat32bppARGB);
            Graphics graphics(&bitmap);
            SolidBrush brush(Color(0xFF000000));
            graphics.FillRectangle(&brush, 0, 0, 4, 4);
        });
        other.join();
        m_graphics.FillRectangle(&m_brush, 0, 0, 4, 4);
        EXPECT_EQ(inner.Calls().size(), 1u);
        EXPECT_EQ(GetDrawObserver(), &inner);
    }
    EXPECT_EQ(GetDrawObserver(), &outer);
    EXPECT_TRUE(outer.Calls().empty());
}

} // namespace
