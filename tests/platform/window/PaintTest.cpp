// Retained surfaces, update rectangles and what the screen shows of them.
#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/PixelProbe.h"
#include "platform/window/Ui.h"
#include "platform/window/display/TestDriver.h"

namespace {

using pf::ui::test::Driver;
using pf_test::Log;
using pf_test::ProbeWnd;

// Each test gets a fresh driver and log, creates ProbeWnd windows and marks parts of them dirty.
// Nothing is expected to paint until driver.Pump, ProcessPendingPaints or UpdateWindow runs. The
// tests then read the paint count and last rectangle kept by the window, or pixels taken from
// Screenshot and CaptureClientImage. The windows are locals of the test bodies, so the log they
// refer to outlives them.
class PaintTest : public ::testing::Test {
protected:
    Driver driver;
    Log log;
};

TEST_F(PaintTest, InvalidatedRectanglesArePaintedOnceAsTheirUnion)
{
    ProbeWnd w("W", log);
    ASSERT_TRUE(w.CreateTop(CRect(0, 0, 100, 80)));
    driver.Pump();
    ASSERT_EQ(w.paints, 1);
    EXPECT_EQ(w.lastPaint, CRect(0, 0, 100, 80));

    // The bounding box takes the smallest left and top (10, 10) and the largest right and bottom
    // (60, 70), so it also covers ground that neither rectangle named.
    CRect a(10, 10, 20, 20), b(50, 40, 60, 70);
    w.InvalidateRect(&a);
    w.InvalidateRect(&b);
    pf::ui::ProcessPendingPaints();
    EXPECT_EQ(w.paints, 2);
    EXPECT_EQ(w.lastPaint, CRect(10, 10, 60, 70));

    w.InvalidateRect(&a);
    // A null rectangle validates the whole client area, so the pending paint is dropped and the
    // count stays at 2.
    w.ValidateRect(nullptr);
    pf::ui::ProcessPendingPaints();
    EXPECT_EQ(w.paints, 2);

    // Validating a side strip shrinks what is left to paint.
    CRect whole(0, 0, 100, 80), top(0, 0, 100, 30);
    w.InvalidateRect(&whole);
    // The strip spans the full width, so what remains is still one rectangle: rows 30 to 80.
    w.ValidateRect(&top);
    w.UpdateWindow();
    EXPECT_EQ(w.paints, 3);
    EXPECT_EQ(w.lastPaint, CRect(0, 30, 100, 80));
}

TEST_F(PaintTest, AWindowWithoutAreaDrawsNothing)
{
    ProbeWnd w("W", log);
    ASSERT_TRUE(w.CreateTop(CRect(0, 0, 0, 0)));
    w.Invalidate();
    driver.Pump();
    EXPECT_EQ(w.paints, 0);
    CClientDC dc(&w);
    Gdiplus::SolidBrush red(Gdiplus::Color(255, 255, 0, 0));
    // A graphics object is handed out even without a surface; the failure shows only in the status
    // of the drawing call.
    EXPECT_NE(dc.GetGraphics().FillRectangle(&red, 0, 0, 10, 10), Gdiplus::Ok);
    EXPECT_EQ(pf::ui::test::Screenshot(&w), nullptr);
}

TEST_F(PaintTest, TheScreenShowsChildrenOverTheirParentAndClientDrawing)
{
    ProbeWnd top("T", log), child("C", log);
    ASSERT_TRUE(top.CreateTop(CRect(0, 0, 40, 30)));
    ASSERT_TRUE(child.CreateChild(&top, CRect(10, 10, 30, 20)));
    top.onPaint = [](CPaintDC& dc) {
        Gdiplus::SolidBrush blue(Gdiplus::Color(255, 0, 0, 255));
        dc.GetGraphics().FillRectangle(&blue, 0, 0, 40, 30);
    };
    child.onPaint = [](CPaintDC& dc) {
        Gdiplus::SolidBrush red(Gdiplus::Color(255, 255, 0, 0));
        dc.GetGraphics().FillRectangle(&red, 0, 0, 20, 10);
    };
    driver.Pump();
    {
        // Outside a paint, straight onto the child.
        CClientDC dc(&child, CRect(0, 0, 5, 5));
        Gdiplus::SolidBrush green(Gdiplus::Color(255, 0, 255, 0));
        // The fill asks for 20 x 10, but the context was made for 5 x 5, so green ends at (5, 5)
        // of the child, which is (15, 15) of the parent.
        dc.GetGraphics().FillRectangle(&green, 0, 0, 20, 10);
    }
    std::unique_ptr<Gdiplus::Bitmap> shot = pf::ui::test::Screenshot(&top);
    ASSERT_NE(shot, nullptr);
    EXPECT_COLOUR(*shot, 2, 2, 0xFF0000FF, 0);
    EXPECT_COLOUR(*shot, 10, 10, 0xFF00FF00, 0);
    // This is (6, 6) of the child, just past the green, so the red of its own paint must survive.
    EXPECT_COLOUR(*shot, 16, 16, 0xFFFF0000, 0);
    // Right and bottom edges are exclusive: the child ends at 29, 19, and (30, 20) belongs to the
    // parent.
    EXPECT_COLOUR(*shot, 30, 20, 0xFF0000FF, 0);

    // A hidden child shows the parent again once it repaints.
    child.ShowWindow(SW_HIDE);
    driver.Pump();
    shot = pf::ui::test::Screenshot(&top);
    EXPECT_COLOUR(*shot, 16, 16, 0xFF0000FF, 0);
}

TEST_F(PaintTest, TheClassBackgroundErasesAndANewSizeRepaintsKeepingTheOldPicture)
{
    ProbeWnd w("W", log);
    ASSERT_TRUE(w.CreateTop(CRect(0, 0, 20, 20)));
    driver.Pump();
    // No onPaint is set, so the white can only come from the brush ProbeWnd registers with its
    // class.
    EXPECT_COLOUR(*pf::ui::test::Screenshot(&w), 5, 5, 0xFFFFFFFF, 0);
    w.SetWindowPos(nullptr, 0, 0, 30, 25, SWP_NOMOVE | SWP_NOZORDER);
    // Resizing only queues the paint; the count moves at the next pump, and then for the whole new
    // client area rather than the added strips.
    EXPECT_EQ(w.paints, 1);
    driver.Pump();
    EXPECT_EQ(w.paints, 2);
    EXPECT_EQ(w.lastPaint, CRect(0, 0, 30, 25));
}

} // namespace

namespace {

// Paints its client area in one colour.
void FillWith(ProbeWnd& w, Gdiplus::ARGB colour)
{
    // The colour is copied because the handler outlives this call; the window is held by
    // reference, and its size is read at each paint.
    w.onPaint = [colour, &w](CPaintDC& dc) {
        CRect client;
        w.GetClientRect(&client);
        Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
        dc.GetGraphics().FillRectangle(&brush, 0, 0, client.Width(), client.Height());
    };
}

TEST_F(PaintTest, CaptureClientImageCopiesTheComposedClientAreaIntoPlace)
{
    ProbeWnd top("T", log), child("C", log);
    FillWith(top, 0xFF102030);
    FillWith(child, 0xFFC08020);
    ASSERT_TRUE(top.CreateTop(CRect(50, 50, 150, 130)));
    ASSERT_TRUE(child.CreateChild(&top, CRect(10, 10, 30, 30)));
    driver.Pump();
    EXPECT_EQ(top.GetNativeWindowId(), 0u) << "no native window off-screen";

    Gdiplus::Bitmap target(60, 40);
    // From (5, 5) of the top-level window to (3, 0): the child lands at (8, 5).
    ASSERT_TRUE(top.CaptureClientImage(target, 3, 0, 40, 30, 5, 5));
    EXPECT_COLOUR(target, 3, 0, 0xFF102030, 0);
    EXPECT_COLOUR(target, 8, 5, 0xFFC08020, 0);
    // The child's 10 to 30 becomes 8 to 28 across (minus 5, plus 3) and 5 to 25 down (minus 5), so
    // this is its last pixel and (28, 25) the first one past it.
    EXPECT_COLOUR(target, 27, 24, 0xFFC08020, 0);
    EXPECT_COLOUR(target, 28, 25, 0xFF102030, 0);
    EXPECT_COLOUR(target, 2, 0, 0x00000000, 0) << "left of the block nothing changes";
    // The block is 40 wide from x = 3, so its last column is 42.
    EXPECT_COLOUR(target, 43, 0, 0x00000000, 0) << "right of the block nothing changes";

    // A child captures its own client area; a block is clipped to the client
    // area, and one wholly outside copies nothing.
    Gdiplus::Bitmap small(30, 30);
    // Source coordinates are the child's own: from (10, 10) of a 20 x 20 client only 10 x 10 of
    // the requested 30 x 30 is left to copy.
    ASSERT_TRUE(child.CaptureClientImage(small, 0, 0, 30, 30, 10, 10));
    EXPECT_COLOUR(small, 9, 9, 0xFFC08020, 0);
    EXPECT_COLOUR(small, 10, 10, 0x00000000, 0);
    // x = 20 is already past the last column, 19, so nothing overlaps; the next call fails for its
    // zero width.
    EXPECT_FALSE(child.CaptureClientImage(small, 0, 0, 5, 5, 20, 0));
    EXPECT_FALSE(child.CaptureClientImage(small, 0, 0, 0, 5));
    EXPECT_EQ(child.GetNativeWindowId(), 0u);
}

} // namespace
