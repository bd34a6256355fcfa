/*
 * Draws rounded rectangles, caption boxes and axis labels into small bitmaps that start
 * transparent, then judges the helpers by the pixels they leave. Where text decides the size, the
 * expected position is computed from a separate measurement of the same caption, so the checks do
 * not depend on fixed font metrics. Edges are found by scanning for ink or for an exact colour,
 * and tolerances absorb rounding and antialiasing. The last test combines the helpers in one scene
 * and compares it with a stored image.
 */
#include <gtest/gtest.h>

#include "platform/gdiplus/DrawHelpers.h"
#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/PixelProbe.h"

using namespace Gdiplus;
using pf_test::InkBounds;
using pf_test::PixelAt;

namespace {

// The caption's measured bounds, as DrawLabelBox measures them.
RectF MeasureLabel(const char* text, float em)
{
    // Measuring needs a Graphics but draws nothing, so one pixel is enough. The font must match
    // the one the label is drawn with, or the expected edges in the tests would drift.
    Bitmap scratch(1, 1, PixelFormat32bppARGB);
    Graphics g(&scratch);
    Font font("Arial", em, FontStyleRegular, UnitPixel);
    RectF bounds;
    EXPECT_EQ(Ok, g.MeasureString(text, -1, &font, RectF(0, 0, 400, 100), nullptr, &bounds));
    return bounds;
}

// Columns that hold any ink in the rows [top, bottom].
pf_test::InkBox InkInRows(const Bitmap& bitmap, int top, int bottom)
{
    // Only left and right are filled in. Left starts at the bitmap width, one past the last
    // column, so that the first inked pixel lowers it; with no ink it stays there.
    pf_test::InkBox box;
    box.left = int(bitmap.GetWidth());
    for (int y = top; y <= bottom; ++y)
        for (int x = 0; x < int(bitmap.GetWidth()); ++x)
            if (PixelAt(bitmap, x, y) >> 24) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
            }
    return box;
}

} // namespace

TEST(DrawHelpersTest, RoundRectangleWithoutCornersIsAPlainRectangle)
{
    Bitmap rounded(60, 40, PixelFormat32bppARGB), plain(60, 40, PixelFormat32bppARGB);
    Graphics g1(&rounded), g2(&plain);
    // A corner size of 0 must give exactly the plain fill, without softened edges: the two bitmaps
    // are compared pixel by pixel, and 30 * 20 = 600 pixels must have the full colour.
    FillRoundRectangleColor(&g1, 0xFF2060A0, 10, 8, 30, 20, 0);
    SolidBrush brush{Color(0xFF2060A0)};
    g2.FillRectangle(&brush, RectF(10, 8, 30, 20));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ(PixelAt(plain, x, y), PixelAt(rounded, x, y)) << x << "," << y;
    EXPECT_EQ(600, pf_test::CountColour(rounded, 0xFF2060A0));

    Bitmap outlined(60, 40, PixelFormat32bppARGB), framed(60, 40, PixelFormat32bppARGB);
    Graphics g3(&outlined), g4(&framed);
    Pen pen(Color(0xFF000000), 1.0f);
    DrawRoundRectangle(&g3, &pen, 10, 8, 30, 20, 0);
    g4.DrawRectangle(&pen, RectF(10, 8, 30, 20));
    // For outlines, the amount of ink and two of the edges are compared rather than single pixels.
    EXPECT_EQ(pf_test::InkCount(framed), pf_test::InkCount(outlined));
    EXPECT_EQ(InkBounds(framed).left, InkBounds(outlined).left);
    EXPECT_EQ(InkBounds(framed).bottom, InkBounds(outlined).bottom);
}

TEST(DrawHelpersTest, RoundedCornersStayEmpty)
{
    Bitmap bitmap(60, 40, PixelFormat32bppARGB);
    Graphics g(&bitmap);
    FillRoundRectangleColor(&g, 0xFFFF0000, 10, 10, 40, 20, 12);
    // The rectangle covers x 10 to 49 and y 10 to 29, so these are its four extreme pixels, which
    // the rounding must leave fully transparent. The next list probes one pixel inside the middle
    // of the sides, plus the centre, where the colour must be undiluted.
    for (auto [x, y] : {std::pair{10, 10}, {49, 10}, {10, 29}, {49, 29}})
        EXPECT_COLOUR(bitmap, x, y, 0x00000000, 0);
    for (auto [x, y] : {std::pair{30, 11}, {11, 20}, {48, 20}, {30, 28}, {30, 20}})
        EXPECT_COLOUR(bitmap, x, y, 0xFFFF0000, 0);

    Bitmap outline(60, 40, PixelFormat32bppARGB);
    Graphics g2(&outline);
    DrawRoundRectangle(&g2, nullptr, 10, 10, 40, 20, 12); // no pen: nothing
    EXPECT_EQ(0, pf_test::InkCount(outline));
    Pen pen(Color(0xFF0000FF), 1.0f);
    DrawRoundRectangle(&g2, &pen, 10, 10, 40, 20, 12);
    // The outline must reach the top edge, leave the middle unfilled and cut the corner.
    EXPECT_COLOUR(outline, 30, 10, 0xFF0000FF, 0);
    EXPECT_COLOUR(outline, 30, 20, 0x00000000, 0);
    EXPECT_COLOUR(outline, 10, 10, 0x00000000, 0);
}

TEST(DrawHelpersTest, LabelBoxStartsAtXOrShiftsLeftByHalfTheOverflow)
{
    const char* text = "Oscillator";
    const float em = 11.0f;
    const RectF bounds = MeasureLabel(text, em);
    // Keeps the second case meaningful: its limit, the whole width less 20, then stays at 10 or
    // more.
    ASSERT_GT(bounds.Width, 30);
    struct Case {
        int maxWidth;
        float expectedLeft;
    };
    // The second limit makes the caption overflow by 20 plus the fraction that int() cuts off, and
    // the box moves left by half of that. For a width of 52.6 the limit is 32, the overflow 20.6
    // and the left edge 40 - 10.3 = 29.7.
    const Case cases[] = {
        {300, 40.0f},                                     // fits: left edge at x
        {int(bounds.Width) - 20, 40.0f - 10.0f - (bounds.Width - int(bounds.Width)) / 2},
    };
    for (const Case& c : cases) {
        Bitmap bitmap(200, 60, PixelFormat32bppARGB);
        Graphics g(&bitmap);
        DrawLabelBox(&g, 0x80FFFFFF, text, 40, 30, em, c.maxWidth);
        EXPECT_EQ(Ok, g.GetLastStatus());
        // The middle rows of the box: its straight left and right sides.
        const int middle = int(30 + bounds.Y + bounds.Height * 0.4f);
        // Rows near the top or bottom would meet the rounded corners and look narrower, so only
        // three rows near the middle are scanned.
        const pf_test::InkBox rows = InkInRows(bitmap, middle - 1, middle + 1);
        EXPECT_NEAR(c.expectedLeft, rows.left, 1.0) << c.maxWidth;
        // The box is wider than its caption by 0.6 of the text height. The scan gives the last
        // inked column, so 1 is added to get the edge.
        EXPECT_NEAR(c.expectedLeft + bounds.Width + bounds.Height * 0.6f, rows.right + 1, 1.5) << c.maxWidth;
        // The caption is dark grey text inside the box.
        EXPECT_GT(pf_test::CountColour(bitmap, 0xFF404040, 40), 20);
        const pf_test::InkBox all = InkBounds(bitmap);
        EXPECT_NEAR(30 + bounds.Y - bounds.Height * 0.3f, all.top, 1.0);
    }
}

TEST(DrawHelpersTest, AxisLabelBoxIsFourEmWideAndPlainTextMaySpreadWider)
{
    const float em = 10.0f, x = 100.0f;
    const char* wide = "-100.25 dB"; // wider than the 40-pixel box
    for (bool highlight : {false, true}) {
        SCOPED_TRACE(highlight);
        Bitmap bitmap(200, 30, PixelFormat32bppARGB);
        Graphics g(&bitmap);
        DrawAxisLabel(&g, wide, x, 10, em, highlight);
        // The helper leaves this hint set on the caller's Graphics, so it also affects text drawn
        // afterwards.
        EXPECT_EQ(TextRenderingHintAntiAlias, g.GetTextRenderingHint());
        const ARGB box = highlight ? 0xFFFF8080 : 0xFFFFFFFF;
        // The box's row just below its rounded top: 4 em wide, centred on x.
        int left = 200, right = -1;
        // Only exact matches count, so blended edge pixels are ignored. With em 10 and x 100 the
        // box should span columns 80 to 119; the tolerance of 3 allows for the rounded corners
        // still cutting into this row.
        for (int px = 0; px < 200; ++px)
            if (PixelAt(bitmap, px, 12) == box) {
                left = std::min(left, px);
                right = std::max(right, px);
            }
        EXPECT_NEAR(x - 2 * em, left, 3);
        EXPECT_NEAR(x + 2 * em - 1, right, 3);
        // Black text: clipped to the box when highlighted, else wider.
        int textLeft = 200, textRight = -1;
        for (int y = 0; y < 30; ++y)
            for (int px = 0; px < 200; ++px)
                if (pf_test::ChannelDistance(PixelAt(bitmap, px, y), 0xFF000000) < 100) {
                    textLeft = std::min(textLeft, px);
                    textRight = std::max(textRight, px);
                }
        // Without this check a label with no text would pass the highlighted case, since the
        // starting values 200 and -1 satisfy both limits.
        ASSERT_LE(textLeft, textRight);
        if (highlight) {
            EXPECT_GE(textLeft, x - 2 * em);
            EXPECT_LE(textRight, x + 2 * em);
        } else {
            // The text must stick out on both sides, which also shows that it is centred and not
            // merely too long on the right.
            EXPECT_LT(textLeft, x - 2 * em);
            EXPECT_GT(textRight, x + 2 * em);
        }
    }
}

TEST(DrawHelpersTest, AFailingFontRecordsItsStatusAndDrawingGoesOn)
{
    Bitmap bitmap(100, 40, PixelFormat32bppARGB);
    Graphics g(&bitmap);
    DrawLabelBox(nullptr, 0, "x", 0, 0, 10, 100); // no Graphics: nothing happens
    // The negative size makes the font unusable. The helper has no return value to report it, so
    // the error must show up in the Graphics' last status, and no caption pixels may appear.
    DrawLabelBox(&g, 0, "Label", 10, 10, -4.0f, 100); // a font of no size
    EXPECT_EQ(InvalidParameter, g.GetLastStatus());
    EXPECT_EQ(0, pf_test::CountColour(bitmap, 0xFF404040, 40));
}

TEST(DrawHelpersTest, SceneMatchesGolden)
{
    Bitmap bitmap(240, 120, PixelFormat32bppARGB);
    Graphics g(&bitmap);
    // The opaque background gives the translucent boxes something to blend with. The two quality
    // modes affect later calls only, so they are set before the shapes and text.
    g.Clear(Color(0xFF5A7896));
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    g.SetTextRenderingHint(TextRenderingHintAntiAlias);
    LinearGradientBrush shade(RectF(10, 10, 100, 50), Color(0xFFFFD080), Color(0xFFC04000), 90.0f, FALSE);
    // The fill and the outline share one rectangle and corner size, so the stroke has to follow
    // the filled edge. Drawing them in the other order would let the fill cover the inner half of
    // the stroke.
    FillRoundRectangle(&g, &shade, 10, 10, 100, 50, 16);
    Pen pen(Color(0xFF202020), 2.0f);
    DrawRoundRectangle(&g, &pen, 10, 10, 100, 50, 16);
    FillRoundRectangleColor(&g, 0xC0FFFFFF, 130, 12, 90, 30, 0);
    DrawLabelBox(&g, 0x80FFFFFF, "Oscillator", 120, 60, 11, 100);
    DrawLabelBox(&g, 0x80FFFFFF, "A rather long caption", 130, 90, 11, 60);
    DrawAxisLabel(&g, "-6 dB", 40, 80, 10, false);
    DrawAxisLabel(&g, "440 Hz", 40, 100, 10, true);
    // The comparison covers the whole bitmap, so changing a position, colour or the drawing order
    // above also requires a new stored image.
    EXPECT_TRUE(pf_test::MatchesGolden(bitmap, "draw_helpers"));
}
