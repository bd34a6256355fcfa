/*
 * Draws symbol shapes onto small bitmaps and checks them by single pixels, ink bounds and ink
 * counts. Shapes are given in grid cells: a draw call adds the grid position and multiplies by the
 * zoom, which is 10 throughout, so cell 3 starts at pixel 30. Other tests cover what is computed
 * without drawing: extents, packed colours, dash style codes and path bounds. Each drawing test
 * starts from an empty canvas, so a pixel value of 0 means nothing was painted there.
 */
#include "core/symbol/SymbolShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/SymbolTestSupport.h"
#include "platform/gdiplus/GraphicsPath.h"

namespace {

using pf_test::Canvas;
using pf_test::PixelAt;

// Alpha comes first, so this is opaque red, read back from a bitmap as 0xFFFF0000.
const CShapeArgb kRed{255, 255, 0, 0};

// An edge that a shape does not report comes back as 1000 for left and top or -1000 for right and
// bottom, values that leave a min/max merge of smaller extents unchanged. Reported edges are
// position plus size, without the pen width and without sorting: the line from y 2 with height -4
// has bottom -2, above its top.
TEST(SymbolShapes, Extents)
{
    struct Case {
        const char* name;
        std::shared_ptr<CSymbolShape> shape;
        double left, top, right, bottom;
    };
    const Case cases[] = {
        {"base", std::make_shared<CSymbolShape>(), 1000, 1000, -1000, -1000},
        {"round rect", std::make_shared<CShapeRoundRect>(1, 2, 3, 4, kRed), 1000, 1000, -1000,
         -1000},
        {"line", std::make_shared<CShapeLine>(1, 2, 3, -4, 0.2, kRed), 1, 2, 4, -2},
        {"ellipse", std::make_shared<CShapeEllipse>(1, 2, 3, 4, kRed, 1), 1, 2, 4, 6},
        {"rect", std::make_shared<CShapeRect>(-1, -2, 3, 4, kRed, 1), -1, -2, 2, 2},
        {"text", std::make_shared<CShapeText>("T", "Arial", 1, 1, 2, 3, 4, kRed, kRed), 1, 2,
         -1000, -1000},
        {"arc", std::make_shared<CShapeArc>(0, 90, 1, 2, 3, 4, 0.2, kRed), 1, 2, 4, 6},
        {"outline", std::make_shared<CShapeEllipseOutline>(1, 2, 3, 4, 0.2, kRed, "dash"), 1,
         2, 4, 6},
    };
    for (const Case& c : cases) {
        // Exact comparison of doubles works here because the edges are small whole numbers.
        EXPECT_EQ(c.shape->GetLeft(), c.left) << c.name;
        EXPECT_EQ(c.shape->GetTop(), c.top) << c.name;
        EXPECT_EQ(c.shape->GetRight(), c.right) << c.name;
        EXPECT_EQ(c.shape->GetBottom(), c.bottom) << c.name;
    }
}

// A shadow is grey 0x80 in each channel whatever the shape's colour, and its alpha is halved by
// integer division: 255 gives 127 (0x7F), 128 gives 64 (0x40) and 1 gives 0.
TEST(SymbolShapes, ColoursAndShadowColours)
{
    // The inner parentheses are needed: without them the preprocessor would split the braced list
    // at its commas into extra macro arguments.
    EXPECT_EQ((CShapeArgb{255, 1, 2, 3}.ToArgb()), 0xFF010203u);
    EXPECT_EQ((CShapeArgb{255, 10, 20, 30}.Shadow().ToArgb()), 0x7F808080u);
    EXPECT_EQ((CShapeArgb{128, 10, 20, 30}.Shadow().ToArgb()), 0x40808080u);
    EXPECT_EQ((CShapeArgb{1, 10, 20, 30}.Shadow().ToArgb()), 0x00808080u);
}

TEST(SymbolShapes, RoundRectCoversItsBoxWithHalfCellCorners)
{
    // At zoom 10, (0, 0, 7, 2) at grid (3, 4) spans pixels 30-100 by 40-60.
    const CShapeRoundRect shape(0, 0, 7, 2, CShapeArgb{255, 0, 96, 0});
    Canvas canvas(120, 80);
    shape.Draw(&canvas.graphics, 10, 3, 4);
    const pf_test::InkBox box = pf_test::InkBounds(canvas.bitmap);
    // One pixel of slack on each side allows for how the edge falls on the pixel raster.
    EXPECT_NEAR(box.left, 30, 1);
    EXPECT_NEAR(box.right, 100, 1);
    EXPECT_NEAR(box.top, 40, 1);
    EXPECT_NEAR(box.bottom, 60, 1);
    EXPECT_COLOUR(canvas.bitmap, 65, 50, 0xFF006000, 0);
    // Corner radius 5: the corner pixel lies outside the arc, a pixel 2.8
    // from the arc's centre inside.
    EXPECT_COLOUR(canvas.bitmap, 31, 41, 0x00000000, 0);
    EXPECT_COLOUR(canvas.bitmap, 33, 43, 0xFF006000, 0);
    // The opposite corner mirrors the first: the arc's centre is (95, 55), so (99, 59) lies 5.7
    // away and outside, (97, 57) 2.8 away and inside.
    EXPECT_COLOUR(canvas.bitmap, 99, 59, 0x00000000, 0);
    EXPECT_COLOUR(canvas.bitmap, 97, 57, 0xFF006000, 0);
    // Straight edges run between the corners.
    EXPECT_COLOUR(canvas.bitmap, 31, 50, 0xFF006000, 0);
    EXPECT_COLOUR(canvas.bitmap, 65, 41, 0xFF006000, 0);
}

TEST(SymbolShapes, GridAndPixelPositionsPlaceTheSameShapeAlike)
{
    const CShapeRoundRect shape(1, 1, 4, 3, kRed);
    Canvas grid(100, 100), pixel(100, 100), pixelInt(100, 100);
    // Grid position (2, 3) times zoom 10 is pixel (20, 30), so all three calls name the same
    // place.
    shape.Draw(&grid.graphics, 10, 2, 3);
    shape.DrawAt(&pixel.graphics, 10, 20, 30);
    shape.DrawAtPixel(&pixelInt.graphics, 10, 20, 30);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            // ASSERT rather than EXPECT stops at the first differing pixel instead of reporting up
            // to 10,000 of them.
            ASSERT_EQ(PixelAt(grid.bitmap, x, y), PixelAt(pixel.bitmap, x, y));
            ASSERT_EQ(PixelAt(grid.bitmap, x, y), PixelAt(pixelInt.bitmap, x, y));
        }
}

TEST(SymbolShapes, ShadowsStandOffsetInGreyAtHalfAlpha)
{
    struct Case {
        const char* name;
        std::shared_ptr<CSymbolShape> shape;
        Gdiplus::ARGB shadow;
    };
    const Case cases[] = {
        {"round rect", std::make_shared<CShapeRoundRect>(0, 0, 4, 4, kRed), 0x7F808080},
        {"ellipse", std::make_shared<CShapeEllipse>(0, 0, 4, 4, CShapeArgb{128, 1, 2, 3}, 1),
         0x40808080},
        {"rect", std::make_shared<CShapeRect>(0, 0, 4, 4, kRed, 1), 0x7F808080},
        // A text casts an opaque shadow even on a clear background.
        {"text", std::make_shared<CShapeText>("", "Arial", 1, 0, 0, 4, 4,
                                              CShapeArgb{0, 0, 0, 0}, kRed),
         0xFF808080},
    };
    for (const Case& c : cases) {
        Canvas canvas(80, 80);
        c.shape->DrawShadow(&canvas.graphics, 10, 1, 1);
        // Offset by 0.4 cells: the shadow of a shape at 10-50 covers 14-54.
        // Translucent pixels round through premultiplied storage.
        EXPECT_TRUE(pf_test::ExpectColour(canvas.bitmap, 30, 30, c.shadow, 2)) << c.name;
        // Row 12 belongs to the shape's own box but lies above the shadow, so it stays empty only
        // if the shadow is shifted and the shape itself is not drawn.
        EXPECT_TRUE(pf_test::ExpectColour(canvas.bitmap, 30, 12, 0)) << c.name;
        // Column 52 is past the shape's right edge at 50 and is covered by the shadow alone. For
        // the ellipse it is 18.4 pixels from the shadow's centre (34, 34), inside the radius of
        // 20.
        EXPECT_TRUE(pf_test::ExpectColour(canvas.bitmap, 52, 30, c.shadow, 2)) << c.name;
    }
}

TEST(SymbolShapes, LinesAndArcsCastNoShadow)
{
    const CShapeLine line(0, 0, 4, 4, 0.5, kRed);
    const CShapeArc arc(0, 360, 0, 0, 4, 4, 0.5, kRed);
    Canvas canvas(80, 80);
    line.DrawShadow(&canvas.graphics, 10, 1, 1);
    arc.DrawShadow(&canvas.graphics, 10, 1, 1);
    EXPECT_EQ(pf_test::InkCount(canvas.bitmap), 0);

    // Drawing the same line on the same canvas shows that the zero count above does not come from
    // a shape placed off the bitmap.
    line.Draw(&canvas.graphics, 10, 1, 1);
    EXPECT_COLOUR(canvas.bitmap, 30, 30, 0xFFFF0000, 0);
}

TEST(SymbolShapes, LineHasRoundCapsAndScaledWidth)
{
    // Width 0.4 cells at zoom 10: 4 pixels, with a half disc past each end.
    const CShapeLine line(1, 2, 5, 0, 0.4, kRed);
    Canvas canvas(80, 40);
    // The line runs from (10, 20) to (60, 20); caps of radius 2 extend the ink to 8 and 62.
    line.Draw(&canvas.graphics, 10, 0, 0);
    const pf_test::InkBox box = pf_test::InkBounds(canvas.bitmap);
    EXPECT_NEAR(box.left, 8, 1);
    EXPECT_NEAR(box.right, 62, 1);
    EXPECT_NEAR(box.Height(), 4, 1);
    EXPECT_COLOUR(canvas.bitmap, 35, 20, 0xFFFF0000, 0);
}

// Samples a circle of radius r around (cx, cy) one degree at a time and
// counts the samples without ink.
int GapsOnCircle(const Gdiplus::Bitmap& bitmap, double cx, double cy, double r)
{
    int gaps = 0;
    // At radius 40 one degree is about 0.7 pixels of arc, so the samples leave no pixel-wide hole
    // unseen. The result counts samples, not pixels, and ranges from 0 to 360.
    for (int degree = 0; degree < 360; ++degree) {
        const double a = degree * M_PI / 180;
        const int x = int(std::lround(cx + r * std::cos(a)));
        const int y = int(std::lround(cy + r * std::sin(a)));
        // Only a completely empty pixel is a gap; a faint antialiased edge counts as ink.
        gaps += PixelAt(bitmap, x, y) == 0 ? 1 : 0;
    }
    return gaps;
}

TEST(SymbolShapes, EllipseOutlineDashesOnlyByAKnownNameAndOnlyAtAGridPosition)
{
    // Box (1, 1, 8, 8) at zoom 10: a circle of radius 40 around (50, 50),
    // its pen 3 pixels wide.
    auto outline = [](const char* dashStyle) {
        return CShapeEllipseOutline(1, 1, 8, 8, 0.3, kRed, dashStyle);
    };
    {
        Canvas canvas(100, 100);
        outline("dash").Draw(&canvas.graphics, 10, 0, 0);
        EXPECT_GT(GapsOnCircle(canvas.bitmap, 50, 50, 40), 40);
        EXPECT_COLOUR(canvas.bitmap, 50, 50, 0x00000000, 0);
    }
    // Names are matched exactly, including case, so "Dash" is not "dash". An unknown name falls
    // back to a solid line instead of failing.
    for (const char* solid : {"solid", "dashStyleSolid", "Dash", ""}) {
        Canvas canvas(100, 100);
        outline(solid).Draw(&canvas.graphics, 10, 0, 0);
        EXPECT_EQ(GapsOnCircle(canvas.bitmap, 50, 50, 40), 0) << solid;
    }
    {
        // Drawn at a pixel position the outline is solid whatever its name.
        Canvas canvas(100, 100);
        outline("dot").DrawAt(&canvas.graphics, 10, 0, 0);
        EXPECT_EQ(GapsOnCircle(canvas.bitmap, 50, 50, 40), 0);
    }
    // The codes agree with the GDI+ DashStyle values, from 0 for solid to 4 for dash-dot-dot. An
    // unknown name gives -1, which stays distinct from solid although both draw without gaps.
    EXPECT_EQ(CShapeEllipseOutline::DashStyleFromName("solid"), 0);
    EXPECT_EQ(CShapeEllipseOutline::DashStyleFromName("dashdotdot"), 4);
    EXPECT_EQ(CShapeEllipseOutline::DashStyleFromName("dashStyleSolid"), -1);
}

TEST(SymbolShapes, TextDrawsOnATabShapedBackground)
{
    // Box (0, 0, 10, 2) at zoom 10: 100 x 20 pixels; the right end is a half
    // circle of diameter 20 around (90, 10).
    const CShapeText text("MMM", "Arial", 1.0, 0, 0, 10, 2, CShapeArgb{255, 0, 0, 255},
                          CShapeArgb{255, 255, 255, 255});
    Canvas canvas(120, 40);
    text.Draw(&canvas.graphics, 10, 1, 1); // box at 10-110 by 10-30
    EXPECT_COLOUR(canvas.bitmap, 11, 11, 0xFF0000FF, 0);   // square left end
    EXPECT_COLOUR(canvas.bitmap, 11, 29, 0xFF0000FF, 0);
    // The half circle is centred at (100, 20) with radius 10. This pixel is 11.3 away and stays
    // empty; the next probe is 8 away and filled.
    EXPECT_COLOUR(canvas.bitmap, 108, 12, 0x00000000, 0);  // rounded right end
    EXPECT_COLOUR(canvas.bitmap, 108, 20, 0xFF0000FF, 0);

    // White glyphs, centred in the box.
    pf_test::InkBox glyphs;
    // Left and top start at the canvas size so that the first glyph pixel replaces them in the min
    // below.
    glyphs.left = 120;
    glyphs.top = 40;
    // Near-white pixels are taken as glyph ink; the blue background differs from white by 255 in
    // red and green.
    int white = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
            if (pf_test::ChannelDistance(PixelAt(canvas.bitmap, x, y), 0xFFFFFFFF) < 64) {
                ++white;
                glyphs.left = std::min(glyphs.left, x);
                glyphs.right = std::max(glyphs.right, x);
                glyphs.top = std::min(glyphs.top, y);
                glyphs.bottom = std::max(glyphs.bottom, y);
            }
    // The bounds mean nothing if no glyph pixel was found, so the test stops here in that case.
    ASSERT_GT(white, 20);
    EXPECT_NEAR((glyphs.left + glyphs.right) / 2.0, 60, 3);
    EXPECT_NEAR((glyphs.top + glyphs.bottom) / 2.0, 20, 4);
    EXPECT_GT(glyphs.top, 10);
    EXPECT_LT(glyphs.bottom, 30);

    // At a pixel position the background is a plain rectangle.
    Canvas plain(120, 40);
    // Pixel (10, 10) is the same box as grid (1, 1) above, so the corner pixel that was empty
    // there must now be blue.
    text.DrawAt(&plain.graphics, 10, 10, 10);
    EXPECT_COLOUR(plain.bitmap, 108, 12, 0xFF0000FF, 0);
}

TEST(SymbolShapes, TextInAFontThatIsNotInstalledStillDraws)
{
    // With a fully transparent background the ink counted below comes from the glyphs.
    const CShapeText text("MMM", "No Such Face", 1.0, 0, 0, 10, 2, CShapeArgb{0, 0, 0, 0},
                          CShapeArgb{255, 255, 255, 255});
    Canvas canvas(120, 40);
    text.Draw(&canvas.graphics, 10, 1, 1);
    EXPECT_GT(pf_test::InkCount(canvas.bitmap), 20);
}

TEST(SymbolShapes, PathOperationsAddTheOutline)
{
    Gdiplus::GraphicsPath path;
    // In pixels the line runs from (20, 20) to (40, 20), the arc lies in the box 50-70 and the
    // ellipse in the box 0-20.
    CShapeLine(1, 1, 2, 0, 0.2, kRed).AddToPath(&path, 10, 1, 1);
    CShapeArc(0, 90, 0, 0, 2, 2, 0.2, kRed).AddToPathAt(&path, 10, 50, 50);
    CShapeEllipseOutline(0, 0, 2, 2, 0.2, kRed, "").AddToPath(&path, 10, 0, 0);
    CShapeRect(0, 0, 2, 2, kRed, 1).AddToPath(&path, 10, 0, 0); // no outline to add
    Gdiplus::RectF bounds;
    path.GetBounds(&bounds);
    EXPECT_NEAR(bounds.X, 0, 1e-3);
    // The quarter arc around (60, 60) ends at (70, 60) and (60, 70), which sets both far edges.
    // The pens' 2 pixels are not part of the path, or the bounds would start below 0.
    EXPECT_NEAR(bounds.GetRight(), 70, 1e-3);
    EXPECT_NEAR(bounds.GetBottom(), 70, 1e-3);
    EXPECT_GT(path.GetPointCount(), 2);
}

TEST(SymbolShapes, DrawWithTextDrawsAtTheGridPosition)
{
    const CShapeRect rect(0, 0, 2, 2, kRed, 1);
    Canvas a(60, 60), b(60, 60);
    // A rect has no use for the text argument, so this must match a plain Draw at the same grid
    // position.
    rect.DrawWithText(&a.graphics, 10, 2, 3, "ignored");
    rect.Draw(&b.graphics, 10, 2, 3);
    EXPECT_EQ(pf_test::InkBounds(a.bitmap).left, pf_test::InkBounds(b.bitmap).left);
    EXPECT_EQ(pf_test::InkCount(a.bitmap), pf_test::InkCount(b.bitmap));
    EXPECT_COLOUR(a.bitmap, 30, 40, 0xFFFF0000, 0);
}

} // namespace
