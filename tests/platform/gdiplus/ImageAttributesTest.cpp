/*
 * Draws small painted bitmaps through a colour matrix and compares the resulting pixels. A test
 * sets a matrix on an ImageAttributes, passes it to DrawImage and reads the target back, through
 * DrawThrough where one pixel is enough and from a target of its own where both halves matter.
 * Source and target are 8 x 8, so drawing the whole source needs no scaling that could mix
 * neighbouring pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/ImageAttributes.h"
#include "platform/gdiplus/PixelProbe.h"

using namespace Gdiplus;

namespace {

// Set as it is, this matrix changes nothing; the tests alter single entries. A pixel counts as the
// row (red, green, blue, alpha, 1), so row 4 holds offsets, with 1.0 being the full channel range.
ColorMatrix Identity()
{
    ColorMatrix cm = {};
    for (int i = 0; i < 5; ++i)
        cm.m[i][i] = 1.0f;
    return cm;
}

// An 8 x 8 source: left half `left`, right half `right`.
void Paint(Bitmap& bitmap, ARGB left, ARGB right)
{
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            bitmap.SetPixel(x, y, Color(x < 4 ? left : right));
}

// Draws the whole of `source` (or the given source rectangle) onto an empty
// 8 x 8 bitmap through `attrs` and answers the pixel at (2, 2).
ARGB DrawThrough(Bitmap& source, const ImageAttributes* attrs, RectF src = RectF(0, 0, 8, 8))
{
    Bitmap target(8, 8, PixelFormat32bppARGB);
    Graphics g(&target);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // answer a pixel.
    EXPECT_EQ(Ok, g.DrawImage(&source, RectF(0, 0, 8, 8), src.X, src.Y, src.Width, src.Height, UnitPixel, attrs));
    return pf_test::PixelAt(target, 2, 2);
}

} // namespace

TEST(ImageAttributesTest, AlphaScaleFadesTheImage)
{
    Bitmap source(8, 8, PixelFormat32bppARGB);
    Paint(source, 0xFFC81E0A, 0xFFC81E0A);
    ImageAttributes attrs;
    ColorMatrix cm = Identity();
    // 0.003921569 is 1/255, so alpha 255 is scaled by 128/255 and becomes 128 (0x80). The colour
    // channels keep their values, as the matrix works on colours not multiplied by alpha.
    cm.m[3][3] = 128 * 0.003921569f;
    ASSERT_EQ(Ok, attrs.SetColorMatrix(&cm, ColorMatrixFlagsDefault, ColorAdjustTypeBitmap));
    EXPECT_TRUE(pf_test::ChannelDistance(0x80C81E0A, DrawThrough(source, &attrs)) <= 1)
        << pf_test::Hex(DrawThrough(source, &attrs));

    // A scale above 1 is no fade: alpha grows per pixel and clamps at 255.
    Paint(source, 0x60C81E0A, 0xC0C81E0A);
    // 0x60 doubles to 0xC0, while 0xC0 would become 384 and stops at 255.
    cm.m[3][3] = 2.0f;
    attrs.SetColorMatrix(&cm, ColorMatrixFlagsDefault, ColorAdjustTypeBitmap);
    Bitmap target(8, 8, PixelFormat32bppARGB);
    Graphics g(&target);
    ASSERT_EQ(Ok, g.DrawImage(&source, RectF(0, 0, 8, 8), 0, 0, 8, 8, UnitPixel, &attrs));
    EXPECT_COLOUR(target, 1, 4, 0xC0C81E0A, 1);
    EXPECT_COLOUR(target, 6, 4, 0xFFC81E0A, 1);
}

TEST(ImageAttributesTest, RowVectorTimesMatrixClampedPerChannel)
{
    struct Case {
        const char* what;
        int row, column;
        float value;
        ARGB source, expected;
    };
    const Case cases[] = {
        {"red doubled, clamps", 0, 0, 2.0f, 0xFFC81E0A, 0xFFFF1E0A},
        {"green offset by one half", 4, 1, 0.5f, 0xFFC81E0A, 0xFFC89E0A},
        {"blue taken from red", 0, 2, 1.0f, 0xFF64000A, 0xFF64006E},
        {"negative result clamps at 0", 4, 0, -1.0f, 0xFFC81E0A, 0xFF001E0A},
        {"alpha from green", 1, 3, 1.0f, 0x00008000, 0x80008000},
    };
    for (const Case& c : cases) {
        Bitmap source(8, 8, PixelFormat32bppARGB);
        Paint(source, c.source, c.source);
        ColorMatrix cm = Identity();
        // The row is the source channel, the column the result. Blue taken from red: 100 x 1.0 is
        // added to blue's own 10 and gives 110 (0x6E). The offset 0.5 adds 127.5 to green 30,
        // which gives 158 (0x9E).
        cm.m[c.row][c.column] += c.value;
        ImageAttributes attrs;
        ASSERT_EQ(Ok, attrs.SetColorMatrix(&cm));
        const ARGB actual = DrawThrough(source, &attrs);
        EXPECT_LE(pf_test::ChannelDistance(c.expected, actual), 1)
            << c.what << ": " << pf_test::Hex(actual) << " instead of " << pf_test::Hex(c.expected);
    }
}

TEST(ImageAttributesTest, OnlyTheCoveredSourceRectangleIsDrawn)
{
    Bitmap source(8, 8, PixelFormat32bppPARGB);
    Paint(source, 0xFFFF0000, 0xFF0000FF);
    ColorMatrix swap = {}; // red <-> blue
    swap.m[0][2] = swap.m[2][0] = swap.m[1][1] = swap.m[3][3] = swap.m[4][4] = 1.0f;
    ImageAttributes attrs;
    attrs.SetColorMatrix(&swap);
    Bitmap target(8, 8, PixelFormat32bppARGB);
    Graphics g(&target);
    // The right half, 4 pixels wide, is stretched to 8. With tolerance 0, a sample that took in
    // red from left of x = 4 would show up in the first columns.
    ASSERT_EQ(Ok, g.DrawImage(&source, RectF(0, 0, 8, 8), 4, 0, 4, 8, UnitPixel, &attrs));
    for (int x = 0; x < 8; ++x)
        EXPECT_COLOUR(target, x, 3, 0xFFFF0000, 0); // the blue half, swapped

    // A source rectangle outside the image draws nothing.
    Bitmap empty(8, 8, PixelFormat32bppARGB);
    Graphics g2(&empty);
    EXPECT_EQ(Ok, g2.DrawImage(&source, RectF(0, 0, 8, 8), 20, 20, 4, 4, UnitPixel, &attrs));
    EXPECT_EQ(0, pf_test::InkCount(empty));
}

TEST(ImageAttributesTest, BitmapMatrixWinsOverTheDefaultOne)
{
    Bitmap source(8, 8, PixelFormat32bppARGB);
    Paint(source, 0xFF808080, 0xFF808080);
    ColorMatrix dark = Identity(), none = Identity();
    dark.m[4][0] = -1.0f; // no red
    none.m[4][1] = -1.0f; // no green
    ImageAttributes attrs;
    attrs.SetColorMatrix(&dark, ColorMatrixFlagsDefault, ColorAdjustTypeDefault);
    attrs.SetColorMatrix(&none, ColorMatrixFlagsDefault, ColorAdjustTypeBitmap);
    // Both matrices together would give 0xFF000080. Here green alone is gone, so the bitmap matrix
    // replaces the default one; clearing it brings the default back, which removes red instead.
    EXPECT_EQ(0xFF800080u, DrawThrough(source, &attrs));
    ASSERT_EQ(Ok, attrs.ClearColorMatrix(ColorAdjustTypeBitmap));
    EXPECT_EQ(0xFF008080u, DrawThrough(source, &attrs));
    ASSERT_EQ(Ok, attrs.ClearColorMatrix());
    EXPECT_EQ(0xFF808080u, DrawThrough(source, &attrs));
    EXPECT_EQ(0xFF808080u, DrawThrough(source, nullptr));
}

TEST(ImageAttributesTest, SkipGraysLeavesGreyPixels)
{
    Bitmap source(8, 8, PixelFormat32bppARGB);
    Paint(source, 0xFF808080, 0xFF804020);
    ColorMatrix cm = Identity();
    cm.m[4][0] = 0.25f;
    ImageAttributes attrs;
    ASSERT_EQ(Ok, attrs.SetColorMatrix(&cm, ColorMatrixFlagsSkipGrays));
    Bitmap target(8, 8, PixelFormat32bppARGB);
    Graphics g(&target);
    ASSERT_EQ(Ok, g.DrawImage(&source, RectF(0, 0, 8, 8), 0, 0, 8, 8, UnitPixel, &attrs));
    // The left half has equal red, green and blue and must stay exact. On the right 0.25 x 255,
    // about 64, lifts red from 0x80 to 0xC0.
    EXPECT_COLOUR(target, 1, 1, 0xFF808080, 0);
    EXPECT_COLOUR(target, 6, 1, 0xFFC04020, 1);
}

TEST(ImageAttributesTest, UnusableMatricesAreRefused)
{
    ImageAttributes attrs;
    ColorMatrix cm = Identity();
    EXPECT_EQ(InvalidParameter, attrs.SetColorMatrix(nullptr));
    EXPECT_EQ(InvalidParameter, attrs.SetColorMatrix(&cm, ColorMatrixFlagsAltGray));
    EXPECT_EQ(InvalidParameter, attrs.SetColorMatrix(&cm, ColorMatrixFlagsDefault, ColorAdjustTypeAny));
    cm.m[2][1] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(InvalidParameter, attrs.SetColorMatrix(&cm));
    // The error stays readable after the call, yet the attributes can still be drawn with: a
    // refused matrix is not kept.
    EXPECT_EQ(InvalidParameter, attrs.GetLastStatus());

    Bitmap source(8, 8, PixelFormat32bppARGB);
    Paint(source, 0xFF102030, 0xFF102030);
    EXPECT_EQ(0xFF102030u, DrawThrough(source, &attrs)); // nothing was set
}
