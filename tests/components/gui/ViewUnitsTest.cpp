// The folder's one conversion between grid squares and device pixels, and
// the zoom it may divide by.
#include "components/gui/drawing/ViewUnits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "components/gui/GuiTestSupport.h"

namespace gui_test {
namespace {

TEST(ViewUnits, AZoomThatCannotBeDividedByCountsAsEight)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float zoom, usable;
    } cases[] = {{8.0f, 8.0f}, {0.5f, 0.5f}, {12.0f, 12.0f}, {0.0f, 8.0f}, {-0.0f, 8.0f},
                 {-4.0f, 8.0f}, {nan, 8.0f}, {inf, 8.0f}, {-inf, 8.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        EXPECT_EQ(pf::gui::UsableZoom(c.zoom), c.usable);
        EXPECT_EQ(pf::gui::PixelsToGrid(16.0f, c.zoom), 16.0f / c.usable);
        EXPECT_EQ(pf::gui::GridToPixels(2.5f, c.zoom), 2.5f * c.usable);
        EXPECT_EQ(pf::gui::ViewFrame(c.zoom, 0, 0).Zoom(), c.usable);
    }
}

TEST(ViewUnits, AreasScaleEveryValueAndNothingIsRounded)
{
    EXPECT_EQ(Values(pf::gui::PixelsToGrid(Gdiplus::RectF(16, 8, 40, 24), 8.0f)), AreaValues({2, 1, 5, 3}));
    EXPECT_EQ(Values(pf::gui::GridToPixels(Gdiplus::RectF(0.25f, 1.5f, 2.125f, 3), 8.0f)),
              AreaValues({2, 12, 17, 24}));
    EXPECT_EQ(pf::gui::PixelsToGrid(3.0f, 8.0f), 0.375f);
}

// A point (x, y) lands on (x * zoom - x offset, y * zoom - y offset) and
// comes back; children placed at (X, Y) get the offsets shifted by X and Y
// times the zoom.
TEST(ViewUnits, AFrameMapsGridToDeviceAndBack)
{
    const pf::gui::ViewFrame frame(8.0f, -16.0f, -24.0f);
    const Gdiplus::PointF device = frame.ToDevice(Gdiplus::PointF(2, 3));
    EXPECT_EQ(device.X, 32.0f);
    EXPECT_EQ(device.Y, 48.0f);
    const Gdiplus::PointF grid = frame.ToGrid(Gdiplus::PointF(32, 48));
    EXPECT_EQ(grid.X, 2.0f);
    EXPECT_EQ(grid.Y, 3.0f);
    EXPECT_EQ(Values(frame.ToDevice(Gdiplus::RectF(2, 3, 1.5f, 2))), AreaValues({32, 48, 12, 16}));
    EXPECT_EQ(Values(frame.ToGrid(Gdiplus::RectF(32, 48, 12, 16))), AreaValues({2, 3, 1.5f, 2}));

    const pf::gui::ViewFrame child = frame.Child(3.0f, 2.0f);
    EXPECT_EQ(child.Zoom(), 8.0f);
    EXPECT_EQ(child.XOffset(), -40.0f);
    EXPECT_EQ(child.YOffset(), -40.0f);
    // The child's origin is the parent's (3, 2).
    EXPECT_EQ(child.ToDevice(Gdiplus::PointF(0, 0)).X, frame.ToDevice(Gdiplus::PointF(3, 2)).X);
    EXPECT_EQ(child.ToDevice(Gdiplus::PointF(0, 0)).Y, frame.ToDevice(Gdiplus::PointF(3, 2)).Y);
}

} // namespace
} // namespace gui_test
