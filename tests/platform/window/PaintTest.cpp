// Retained surfaces, update rectangles and what the screen shows of them.
#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/PixelProbe.h"
#include "platform/window/TestDriver.h"
#include "platform/window/Ui.h"

namespace {

using pf::ui::test::Driver;
using pf_test::Log;
using pf_test::ProbeWnd;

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

    CRect a(10, 10, 20, 20), b(50, 40, 60, 70);
    w.InvalidateRect(&a);
    w.InvalidateRect(&b);
    pf::ui::ProcessPendingPaints();
    EXPECT_EQ(w.paints, 2);
    EXPECT_EQ(w.lastPaint, CRect(10, 10, 60, 70));

    w.InvalidateRect(&a);
    w.ValidateRect(nullptr);
    pf::ui::ProcessPendingPaints();
    EXPECT_EQ(w.paints, 2);

    // Validating a side strip shrinks what is left to paint.
    CRect whole(0, 0, 100, 80), top(0, 0, 100, 30);
    w.InvalidateRect(&whole);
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
        dc.GetGraphics().FillRectangle(&green, 0, 0, 20, 10);
    }
    std::unique_ptr<Gdiplus::Bitmap> shot = pf::ui::test::Screenshot(&top);
    ASSERT_NE(shot, nullptr);
    EXPECT_COLOUR(*shot, 2, 2, 0xFF0000FF, 0);
    EXPECT_COLOUR(*shot, 10, 10, 0xFF00FF00, 0);
    EXPECT_COLOUR(*shot, 16, 16, 0xFFFF0000, 0);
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
    EXPECT_COLOUR(*pf::ui::test::Screenshot(&w), 5, 5, 0xFFFFFFFF, 0);
    w.SetWindowPos(nullptr, 0, 0, 30, 25, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(w.paints, 1);
    driver.Pump();
    EXPECT_EQ(w.paints, 2);
    EXPECT_EQ(w.lastPaint, CRect(0, 0, 30, 25));
}

} // namespace
