// Brushes: gradient geometry and colours, path gradients, textures.
// Colours of gradients are checked to +-2 per channel.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "PixelProbe.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/Image.h"

using namespace Gdiplus;
using pf_test::ExpectColour;
using pf_test::PixelAt;

namespace {

constexpr ARGB kRed = 0xFFFF0000;
constexpr ARGB kBlue = 0xFF0000FF;

// Red at t = 0 to blue at t = 1.
ARGB Mix(double t)
{
    auto c = [](double v) { return ARGB(std::lround(255 * v)); };
    return 0xFF000000 | c(1 - t) << 16 | c(t);
}

// Red at the centre point, blue all round the outline: Mix(t) along each ray.
Status RedToBlue(PathGradientBrush& brush)
{
    brush.SetCenterColor(Color(kRed));
    Color blue(kBlue);
    INT one = 1;
    return brush.SetSurroundColors(&blue, &one);
}

std::unique_ptr<Bitmap> Fill(int w, int h, const Brush& brush)
{
    auto bmp = std::make_unique<Bitmap>(w, h, PixelFormat32bppARGB);
    Graphics g(bmp.get());
    g.FillRectangle(&brush, 0, 0, w, h);
    EXPECT_EQ(Ok, g.GetLastStatus());
    return bmp;
}

} // namespace

TEST(BrushTest, SolidBrush)
{
    SolidBrush b(Color(0x80102030));
    Color c;
    b.GetColor(&c);
    EXPECT_EQ(0x80102030u, c.GetValue());
    b.SetColor(Color(kRed));
    std::unique_ptr<Brush> copy(b.Clone());
    EXPECT_EQ(BrushTypeSolidColor, copy->GetType());
    auto bmp = Fill(4, 4, *copy);
    EXPECT_COLOUR(*bmp, 2, 2, kRed, 0);
}

TEST(BrushTest, LinearGradientAlongTheAngle)
{
    // Angle 0: start colour on the left edge, end colour on the right edge.
    LinearGradientBrush across(RectF(0, 0, 100, 10), Color(kRed), Color(kBlue), 0);
    auto h = Fill(200, 10, across);
    for (int x : {0, 25, 50, 75, 99})
        EXPECT_COLOUR(*h, x, 5, Mix(x / 100.0), 2);
    // Tiled beyond the rectangle.
    EXPECT_EQ(PixelAt(*h, 25, 5), PixelAt(*h, 125, 5));

    // Angle 90: top to bottom.
    LinearGradientBrush down(RectF(0, 0, 10, 100), Color(kRed), Color(kBlue), 90);
    auto v = Fill(10, 100, down);
    for (int y : {0, 30, 60, 90})
        EXPECT_COLOUR(*v, 5, y, Mix(y / 100.0), 2);

    // Angle 270 (the label box): the start colour at the bottom.
    LinearGradientBrush up(RectF(0, 0, 10, 100), Color(kRed), Color(kBlue), 270);
    auto u = Fill(10, 100, up);
    for (int y : {10, 40, 75})
        EXPECT_COLOUR(*u, 5, y, Mix((100 - y) / 100.0), 2);

    // Angle 45 on a square: the boundary lines pass through the corners.
    LinearGradientBrush diagonal(RectF(0, 0, 100, 100), Color(kRed), Color(kBlue), 45);
    auto d = Fill(100, 100, diagonal);
    EXPECT_COLOUR(*d, 0, 0, kRed, 2);
    EXPECT_COLOUR(*d, 50, 50, Mix(0.5), 2);
    EXPECT_COLOUR(*d, 20, 80, Mix(0.5), 2);
    EXPECT_COLOUR(*d, 75, 75, Mix(0.75), 2);
}

TEST(BrushTest, LinearGradientScaledAngleModesAndWrapping)
{
    // Not scalable on a 2:1 rectangle: isolines perpendicular to 45 degrees.
    LinearGradientBrush plain(RectF(0, 0, 200, 100), Color(kRed), Color(kBlue), 45, FALSE);
    auto p = Fill(200, 100, plain);
    EXPECT_EQ(PixelAt(*p, 100, 50), PixelAt(*p, 120, 30));
    // Scalable: the angle is taken in the unit square, so the isoline through
    // the centre runs corner to corner (y = 100 - x / 2).
    LinearGradientBrush scaled(RectF(0, 0, 200, 100), Color(kRed), Color(kBlue), 45, TRUE);
    auto s = Fill(200, 100, scaled);
    EXPECT_COLOUR(*s, 100, 50, Mix(0.5), 2);
    EXPECT_COLOUR(*s, 60, 70, Mix(0.5), 2);
    EXPECT_COLOUR(*s, 0, 0, kRed, 2);
    LinearGradientBrush mode(RectF(0, 0, 200, 100), Color(kRed), Color(kBlue), LinearGradientModeForwardDiagonal);
    auto m = Fill(200, 100, mode);
    EXPECT_EQ(PixelAt(*s, 60, 70), PixelAt(*m, 60, 70));

    // Between two points; mirrored beyond them.
    LinearGradientBrush points(PointF(10, 0), PointF(90, 0), Color(kRed), Color(kBlue));
    EXPECT_EQ(Ok, points.SetWrapMode(WrapModeTileFlipX));
    auto f = Fill(170, 4, points);
    EXPECT_COLOUR(*f, 30, 2, Mix(0.25), 2);
    EXPECT_COLOUR(*f, 150, 2, Mix(0.25), 2);
    EXPECT_EQ(InvalidParameter, points.SetWrapMode(WrapModeClamp));
    EXPECT_EQ(WrapModeTileFlipX, points.GetWrapMode());

    LinearGradientBrush flat(RectF(0, 0, 0, 10), Color(kRed), Color(kBlue), 0);
    EXPECT_EQ(InvalidParameter, flat.GetLastStatus());
    Bitmap bmp(4, 4);
    Graphics g(&bmp);
    EXPECT_EQ(InvalidParameter, g.FillRectangle(&flat, 0, 0, 4, 4));
}

TEST(BrushTest, EllipsePathGradientIsRadialFromTheCentrePoint)
{
    GraphicsPath ellipse;
    ellipse.AddEllipse(RectF(0, 0, 100, 100));
    PathGradientBrush brush(&ellipse);
    EXPECT_EQ(Ok, RedToBlue(brush));
    PointF centre;
    brush.GetCenterPoint(&centre);
    EXPECT_FLOAT_EQ(50, centre.X);

    auto b = Fill(101, 101, brush);
    EXPECT_COLOUR(*b, 50, 50, kRed, 2);
    EXPECT_COLOUR(*b, 75, 50, Mix(0.5), 2);
    EXPECT_COLOUR(*b, 50, 20, Mix(0.6), 2);
    EXPECT_COLOUR(*b, 2, 2, 0, 0); // nothing outside the path

    // Off-centre: the colour runs along each ray from the centre point.
    brush.SetCenterPoint(PointF(30, 50));
    auto off = Fill(101, 101, brush);
    EXPECT_COLOUR(*off, 30, 50, kRed, 2);
    EXPECT_COLOUR(*off, 15, 50, Mix(0.5), 2);
    EXPECT_COLOUR(*off, 65, 50, Mix(0.5), 2);

    // Focus scales: the centre colour fills the shrunken ellipse.
    brush.SetCenterPoint(PointF(50, 50));
    brush.SetFocusScales(0.5f, 0.5f);
    auto focus = Fill(101, 101, brush);
    EXPECT_COLOUR(*focus, 60, 50, kRed, 2);
    EXPECT_COLOUR(*focus, 88, 50, Mix(0.52), 3);
}

TEST(BrushTest, RectanglePathGradientRunsFromTheCentrePointToEachEdge)
{
    GraphicsPath rect;
    rect.AddRectangle(RectF(0, 0, 100, 60));
    PathGradientBrush brush(&rect);
    EXPECT_EQ(Ok, RedToBlue(brush));

    auto b = Fill(101, 61, brush);
    EXPECT_COLOUR(*b, 50, 30, kRed, 2);
    EXPECT_COLOUR(*b, 75, 30, Mix(0.5), 2);
    EXPECT_COLOUR(*b, 50, 15, Mix(0.5), 2);
    EXPECT_COLOUR(*b, 25, 45, Mix(0.5), 2);
    EXPECT_COLOUR(*b, 98, 58, Mix(0.96), 2);
    EXPECT_COLOUR(*b, 100, 30, 0, 0); // the path's edge pixels lie outside

    // The same gradient under a scaling world transform keeps its precision.
    GraphicsPath small;
    small.AddRectangle(RectF(0, 0, 25, 15));
    PathGradientBrush scaled(&small);
    EXPECT_EQ(Ok, RedToBlue(scaled));
    Bitmap big(101, 61, PixelFormat32bppARGB);
    Graphics g(&big);
    g.ScaleTransform(4, 4);
    g.FillRectangle(&scaled, 0, 0, 25, 15);
    EXPECT_COLOUR(big, 75, 30, Mix(0.5), 2);
    EXPECT_COLOUR(big, 50, 15, Mix(0.5), 2);
    EXPECT_COLOUR(big, 62, 30, Mix(0.24), 2);

    brush.SetCenterPoint(PointF(20, 30));
    auto off = Fill(101, 61, brush);
    EXPECT_COLOUR(*off, 10, 30, Mix(0.5), 2);
    EXPECT_COLOUR(*off, 60, 30, Mix(0.5), 2);

    brush.SetCenterPoint(PointF(50, 30));
    brush.SetFocusScales(0.5f, 0.5f);
    auto focus = Fill(101, 61, brush);
    EXPECT_COLOUR(*focus, 60, 30, kRed, 2);
    EXPECT_COLOUR(*focus, 72, 40, kRed, 2);
    EXPECT_COLOUR(*focus, 87, 30, Mix(0.48), 2);
    EXPECT_COLOUR(*focus, 99, 30, Mix(0.96), 2);
}

TEST(BrushTest, UnevenFocusAndPerPointColours)
{
    // An ellipse with unequal focus scales goes through the mesh.
    GraphicsPath ellipse;
    ellipse.AddEllipse(RectF(0, 0, 100, 100));
    PathGradientBrush brush(&ellipse);
    EXPECT_EQ(Ok, RedToBlue(brush));
    brush.SetFocusScales(0.5f, 0.0f);
    auto b = Fill(101, 101, brush);
    EXPECT_COLOUR(*b, 50, 50, kRed, 2);
    EXPECT_COLOUR(*b, 60, 50, kRed, 2); // inside the focus (flattened to a segment across x)
    EXPECT_COLOUR(*b, 50, 75, Mix(0.5), 4);
    EXPECT_COLOUR(*b, 2, 2, 0, 0);

    // One colour per corner of a triangle.
    const PointF tri[3] = {PointF(0, 0), PointF(100, 0), PointF(0, 100)};
    PathGradientBrush corners(tri, 3);
    const Color colours[3] = {Color(kRed), Color(0xFF00FF00), Color(kBlue)};
    INT three = 3;
    EXPECT_EQ(Ok, corners.SetSurroundColors(colours, &three));
    corners.SetCenterColor(Color(0xFF808080));
    auto t = Fill(101, 101, corners);
    EXPECT_COLOUR(*t, 1, 0, kRed, 8);
    EXPECT_COLOUR(*t, 98, 0, 0xFF00FF00, 8);
    EXPECT_COLOUR(*t, 0, 98, kBlue, 8);
    EXPECT_COLOUR(*t, 80, 80, 0, 0);

    INT four = 4;
    EXPECT_EQ(InvalidParameter, corners.SetSurroundColors(colours, &four));
}

TEST(BrushTest, TextureTilesFromTheWorldOrigin)
{
    Bitmap tile(2, 2, PixelFormat32bppARGB);
    tile.SetPixel(0, 0, Color(kRed));
    tile.SetPixel(1, 0, Color(kBlue));
    tile.SetPixel(0, 1, Color(kBlue));
    tile.SetPixel(1, 1, Color(0x80FFFFFF));
    TextureBrush brush(&tile);
    tile.SetPixel(0, 0, Color(0)); // the brush keeps its own copy
    auto b = Fill(8, 8, brush);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            ARGB expected = (x % 2 == 0 && y % 2 == 0) ? kRed : (x % 2 && y % 2) ? 0x80FFFFFF : kBlue;
            EXPECT_COLOUR(*b, x, y, expected, 0);
        }
    brush.TranslateTransform(1, 0);
    auto shifted = Fill(8, 8, brush);
    EXPECT_COLOUR(*shifted, 1, 0, kRed, 0);

    TextureBrush none(nullptr);
    EXPECT_EQ(InvalidParameter, none.GetLastStatus());
}
