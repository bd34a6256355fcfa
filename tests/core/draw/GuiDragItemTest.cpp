// The drag item: limits, the minimum read from another handle, inclusive hit
// tests and the handle drawn into a real bitmap, checked by pixel probes.
#include "core/draw/GuiDragItem.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"
#include "platform/gdiplus/PixelProbe.h"

namespace {

// A new item keeps the base's initial values and starts where its owner's
// values are.
TEST(GuiDragItem, InitialValuesAndTheStartFromTheOwnersValues)
{
    float x = 0.3f;
    float y = 0.7f;
    CGuiDragItem item(7, 0.5f, 0.5f, 1.0f, 2.0f, &x, &y);
    EXPECT_EQ(item.m_id, 7);
    EXPECT_EQ(item.m_x, 0.3f);
    EXPECT_EQ(item.m_y, 0.7f);
    EXPECT_EQ(item.m_xMin, 0.0f);
    EXPECT_EQ(item.m_xRange, 1.0f);
    EXPECT_EQ(item.m_yMin, 0.0f);
    EXPECT_EQ(item.m_yRange, 1.0f);
    EXPECT_EQ(item.m_pXMinSource, nullptr);
    EXPECT_EQ(item.m_pYMinSource, nullptr);
    EXPECT_EQ(item.m_colour, 0x80FFFFFFu);
    EXPECT_TRUE(item.m_bWidthScales);
    EXPECT_TRUE(item.m_bHeightScales);

    CGuiDragItem fixed(1, 0.25f, 0.75f, 1.0f, 1.0f, nullptr, nullptr);
    EXPECT_EQ(fixed.m_x, 0.25f);
    EXPECT_EQ(fixed.m_y, 0.75f);
}

// Drag points in a box 8 x 4 squares: x kept within [0, 0.25], y within
// [0.5, 1]; a box of no width (a NaN point) leaves the minimum, never NaN.
TEST(GuiDragItem, DragKeepsEachAxisWithinItsLimits)
{
    struct Case {
        float px, py, boxWidth;
        float x, y;
    };
    const Case cases[] = {
        {12.0f, 2.0f, 8.0f, 0.25f, 0.5f}, // 1.5 widths
        {-3.0f, 2.0f, 8.0f, 0.0f, 0.5f},
        {1.0f, 3.0f, 8.0f, 0.125f, 0.75f},
        {2.0f, 9.0f, 8.0f, 0.25f, 1.0f},
        {0.0f, 3.0f, 0.0f, 0.0f, 0.75f}, // 0 / 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << ", " << c.py << " in width " << c.boxWidth);
        float x = 0.1f;
        float y = 0.6f;
        CGuiDragItem item(1, 0, 0, 1, 1, &x, &y);
        item.SetXLimits(0.0f, 0.25f);
        item.SetYLimits(0.5f, 0.5f);
        item.Drag(c.px, c.py, c.boxWidth, 4.0f);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(item.m_x, c.x);
        EXPECT_EQ(item.m_y, c.y);
    }
    // An axis without a value does not move.
    float x = 0.5f;
    CGuiDragItem horizontal(1, 0.5f, 0.5f, 1, 1, &x, nullptr);
    horizontal.Drag(2.0f, 4.0f, 8.0f, 4.0f);
    EXPECT_EQ(x, 0.25f);
    EXPECT_EQ(horizontal.m_y, 0.5f);
}

// With its minimum read from another handle's value (0.4) and a range of
// 0.25, the handle stops at the other handle and never goes further than the
// range to its right; it follows the other handle when that moves.
TEST(GuiDragItem, TheMinimumComesFromAnotherHandle)
{
    float other = 0.4f;
    float x = 0.5f;
    CGuiDragItem item(2, 0, 0.5f, 1, 1, &x, nullptr);
    item.SetXLimitSource(&other, 0.25f);
    const float boxWidth = 8.0f;
    item.Drag(0.1f * boxWidth, 0, boxWidth, 1);
    EXPECT_FLOAT_EQ(x, 0.4f);
    item.Drag(0.9f * boxWidth, 0, boxWidth, 1);
    EXPECT_FLOAT_EQ(x, 0.65f);
    other = 0.5f;
    item.Drag(0.1f * boxWidth, 0, boxWidth, 1);
    EXPECT_FLOAT_EQ(x, 0.5f);
}

// A handle at x 0.5, two squares wide (its width not scaled), in a box 8
// wide spans 3 to 5: both edges hit, just past one misses. It is found where
// its owner's value has put it since.
TEST(GuiDragItem, HitTestsIncludeTheEdges)
{
    float x = 0.5f;
    CGuiDragItem item(1, 0, 0.5f, 2.0f, 0.5f, &x, nullptr);
    item.m_bWidthScales = false;
    const struct {
        float px, py;
        bool hit;
    } cases[] = {
        {3.0f, 2.0f, true}, {5.0f, 2.0f, true}, {5.01f, 2.0f, false}, {2.99f, 2.0f, false},
        {4.0f, 1.0f, true}, {4.0f, 3.0f, true}, {4.0f, 3.01f, false}, // height: half the box (4)
    };
    for (const auto& c : cases)
        EXPECT_EQ(item.HitTest(c.px, c.py, 8.0f, 4.0f), c.hit) << c.px << ", " << c.py;
    x = 0.25f;
    EXPECT_TRUE(item.HitTest(1.0f, 2.0f, 8.0f, 4.0f));
    EXPECT_FALSE(item.HitTest(4.0f, 2.0f, 8.0f, 4.0f));
}

// A handle 0.25 x 0.5 of a box 8 x 4 at zoom 8 fills 16 x 16 pixels around
// its centre in its colour; with the width's scale flag cleared its width is
// 0.25 squares, 2 pixels.
TEST(GuiDragItem, DrawFillsTheHandle)
{
    for (bool widthScales : {true, false}) {
        SCOPED_TRACE(widthScales ? "width scaled" : "width in squares");
        Gdiplus::Bitmap bitmap(64, 32);
        Gdiplus::Graphics graphics(&bitmap);
        CGuiDragItem item(1, 0.5f, 0.5f, 0.25f, 0.5f, nullptr, nullptr);
        item.m_bWidthScales = widthScales;
        item.SetColour(0xFF20C040);
        item.Draw(&graphics, 8.0f, 8.0f, 4.0f);
        const int width = widthScales ? 16 : 2;
        EXPECT_INK_BOX(bitmap, 32 - width / 2, 8, 32 + width / 2 - 1, 23, 0);
        EXPECT_COLOUR(bitmap, 32, 16, 0xFF20C040, 0);
    }
}

} // namespace
