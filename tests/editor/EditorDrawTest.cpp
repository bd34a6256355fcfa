// The editors' drawing helpers drawn into real images and real off-screen
// windows, checked by pixel probes: rounded rectangles as figures and
// fills, text from 8-bit strings, the quality guard, the back buffer, the
// off-screen context and the drag picture's window.
#include "editor/window/EditorDraw.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/SymbolTestSupport.h"
#include "platform/gdiplus/PixelProbe.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/Wnd.h"

namespace {

using Gdiplus::ARGB;
using Gdiplus::Bitmap;
using Gdiplus::Color;
using Gdiplus::Graphics;
using Gdiplus::RectF;
using pf_test::PixelAt;

// Checks drawing helpers by what they leave behind: the points of a built path, the box of a
// measured text and the colour of chosen pixels. The bitmap tests fill an image with one known
// colour, draw through a Graphics on it and probe spots around the expected shape. The window
// tests draw on a real window, pump the driver and then read a screenshot or a grabbed screen
// pixel. Colours are compared as whole ARGB values, alpha included, with no tolerance.
constexpr ARGB kRed = 0xFFFF0000;
constexpr ARGB kGreen = 0xFF00FF00;
constexpr ARGB kBlue = 0xFF0000FF;
constexpr ARGB kBlack = 0xFF000000;
constexpr ARGB kWhite = 0xFFFFFFFF;

// A path's point types as letters: S start, L line, B Bézier; "z" after a
// point that closes the figure.
std::string Types(const Gdiplus::GraphicsPath& path)
{
    std::vector<BYTE> types(size_t(path.GetPointCount()));
    path.GetPathTypes(types.data(), path.GetPointCount());
    std::string text;
    for (BYTE type : types) {
        // The low bits hold the kind of point and the higher bits are flags, so a closing point
        // would not compare equal to a plain kind without the mask.
        const int kind = type & Gdiplus::PathPointTypePathTypeMask;
        text += kind == Gdiplus::PathPointTypeStart ? 'S' : kind == Gdiplus::PathPointTypeLine ? 'L' : 'B';
        if (type & Gdiplus::PathPointTypeCloseSubpath)
            text += 'z';
    }
    return text;
}

std::vector<Gdiplus::PointF> Points(const Gdiplus::GraphicsPath& path)
{
    std::vector<Gdiplus::PointF> points(size_t(path.GetPointCount()));
    path.GetPathPoints(points.data(), path.GetPointCount());
    return points;
}

// A bitmap filled with one colour.
std::unique_ptr<Bitmap> Filled(int width, int height, ARGB colour)
{
    auto bitmap = std::make_unique<Bitmap>(width, height, Gdiplus::PixelFormat32bppPARGB);
    Graphics(bitmap.get()).Clear(Color(colour));
    return bitmap;
}

// ===== Rounded rectangles ==========================================================

TEST(EditorDraw, RoundRectOfSideDIsFourArcsWithoutLines)
{
    Gdiplus::GraphicsPath path;
    // With side and diameter both 10, an arc begins where the one before it ended, so no joining
    // line is added: one start point and 4 x 3 Bézier points make 13.
    BuildRoundRectPath(path, 0, 0, 10, 10, 10, false);
    EXPECT_EQ(Types(path), "SBBBBBBBBBBBBz");
}

TEST(EditorDraw, SquareCornerOfWidthDClosesFromTheLastArcToTheLeftEdge)
{
    Gdiplus::GraphicsPath path;
    BuildRoundRectPath(path, 0, 0, 10, 30, 10, true);
    // Two arcs, the right edge (joined to the next arc by its start), the
    // bottom-right arc; then from that arc's end straight to the corner and
    // up the left edge: no bottom line of its own.
    EXPECT_EQ(Types(path), "SBBBBBBLLLBBBLLz");
    const std::vector<Gdiplus::PointF> points = Points(path);
    ASSERT_EQ(points.size(), 15u);
    EXPECT_TRUE(points[12].Equals(Gdiplus::PointF(5, 30))) << "the bottom-right arc's end";
    EXPECT_TRUE(points[13].Equals(Gdiplus::PointF(0, 30)));
    // The last line stops at y = 10 and the close flag draws the rest, up to the start of the
    // first arc at (0, 5), one radius below the top.
    EXPECT_TRUE(points[14].Equals(Gdiplus::PointF(0, 10)));
}

TEST(EditorDraw, FillsRoundOrSquareTheBottomLeftCorner)
{
    const Gdiplus::SolidBrush red{Color(kRed)};
    for (bool square : {false, true}) {
        std::unique_ptr<Bitmap> bitmap = Filled(40, 40, kWhite);
        Graphics graphics(bitmap.get());
        if (square)
            FillRoundRectSquareCorner(&graphics, &red, 5, 5, 30, 30, 10);
        else
            FillRoundRect(&graphics, &red, 5, 5, 30, 30, 10);
        SCOPED_TRACE(square ? "square" : "round");
        EXPECT_EQ(PixelAt(*bitmap, 20, 20), kRed);
        // The box runs from 5 to 35 with a corner radius of 5. Pixel (6, 6) is 4 away from the
        // arc's centre (10, 10) both ways, about 5.7 in all, so it lies outside the arc though
        // inside the box.
        EXPECT_EQ(PixelAt(*bitmap, 6, 6), kWhite) << "top left is round";
        EXPECT_EQ(PixelAt(*bitmap, 34, 34), kWhite) << "bottom right is round";
        EXPECT_EQ(PixelAt(*bitmap, 6, 34), square ? kRed : kWhite);
    }
    // Without a tool nothing is drawn.
    std::unique_ptr<Bitmap> bitmap = Filled(40, 40, kWhite);
    Graphics graphics(bitmap.get());
    FillRoundRect(&graphics, nullptr, 5, 5, 30, 30, 10);
    DrawRoundRect(&graphics, nullptr, 5, 5, 30, 30, 10);
    EXPECT_EQ(PixelAt(*bitmap, 20, 20), kWhite);
}

TEST(EditorDraw, OutlinesRoundOrSquareTheBottomLeftCorner)
{
    const Gdiplus::Pen pen(Color(kBlack), 1.0f);
    for (bool square : {false, true}) {
        std::unique_ptr<Bitmap> bitmap = Filled(40, 40, kWhite);
        Graphics graphics(bitmap.get());
        if (square)
            DrawRoundRectSquareCorner(&graphics, &pen, 5, 5, 30, 30, 10);
        else
            DrawRoundRect(&graphics, &pen, 5, 5, 30, 30, 10);
        SCOPED_TRACE(square ? "square" : "round");
        EXPECT_EQ(PixelAt(*bitmap, 20, 20), kWhite) << "an outline";
        EXPECT_EQ(PixelAt(*bitmap, 5, 20), kBlack) << "the left edge";
        // The square outline runs through the corner point (5, 35). The round one leaves the left
        // edge a radius earlier, at y = 30, and meets the bottom at x = 10, so the same pixel
        // stays white.
        EXPECT_EQ(PixelAt(*bitmap, 5, 35), square ? kBlack : kWhite) << "the corner";
    }
}

// ===== Text ========================================================================

class EditorText : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pf_test::UseTestFonts(); }

    std::unique_ptr<Bitmap> Drawn(const CString& text, const char* face = "Arial")
    {
        std::unique_ptr<Bitmap> bitmap = Filled(80, 30, kWhite);
        Graphics graphics(bitmap.get());
        DrawText(graphics, text, face, 16.0f, kBlack, Gdiplus::StringAlignmentNear,
            Gdiplus::StringAlignmentCenter, RectF(0, 0, 80, 30), 0, true);
        // A new Graphics starts with the system default hint, so finding it here shows that
        // DrawText leaves no hint of its own behind.
        EXPECT_EQ(graphics.GetTextRenderingHint(), Gdiplus::TextRenderingHintSystemDefault);
        return bitmap;
    }
    // Counts the pixels that differ from the white ground at all, so smoothed glyph edges count
    // too; zero means that nothing was drawn.
    static int Ink(const Bitmap& bitmap)
    {
        int ink = 0;
        for (int y = 0; y < int(bitmap.GetHeight()); ++y)
            for (int x = 0; x < int(bitmap.GetWidth()); ++x)
                ink += PixelAt(bitmap, x, y) != kWhite ? 1 : 0;
        return ink;
    }
};

TEST_F(EditorText, WindowsBytesAndUtf8DrawTheSamePixels)
{
    // The single byte 0xE9 is é in the Western Windows code page but an unfinished sequence in
    // UTF-8, where é is the two bytes 0xC3 0xA9. Both calls pass the same other arguments, so the
    // bytes alone must tell the encoding.
    std::unique_ptr<Bitmap> windows = Drawn("caf\xE9");
    std::unique_ptr<Bitmap> utf8 = Drawn("caf\xC3\xA9");
    // Without this check two blank images would pass as equal.
    ASSERT_GT(Ink(*utf8), 0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ(PixelAt(*windows, x, y), PixelAt(*utf8, x, y)) << x << "," << y;
}

TEST_F(EditorText, AMissingFaceDrawsAndMeasuresNothing)
{
    EXPECT_EQ(Ink(*Drawn("text", "No Such Face Anywhere")), 0);
    Bitmap bitmap(4, 4);
    Graphics graphics(&bitmap);
    const RectF box = MeasureText(graphics, "text", "No Such Face Anywhere", 16, 0, 100);
    EXPECT_TRUE(box.Equals(RectF()));
}

TEST_F(EditorText, MeasuresTheTextsBoxAndNothingForAnEmptyText)
{
    Bitmap bitmap(4, 4);
    Graphics graphics(&bitmap);
    EXPECT_TRUE(MeasureText(graphics, "", "Arial", 16, 0, 200).Equals(RectF()));
    const RectF one = MeasureText(graphics, "cafe", "Arial", 16, 0, 200);
    const RectF two = MeasureText(graphics, "cafecafe", "Arial", 16, 0, 200);
    EXPECT_GT(one.Width, 0.0f);
    EXPECT_GT(one.Height, 0.0f);
    EXPECT_GT(two.Width, one.Width);
    // Equal heights show that the doubled text was still measured as one line.
    EXPECT_FLOAT_EQ(two.Height, one.Height);
}

TEST_F(EditorText, QualityGuardSmoothsForItsScope)
{
    Bitmap bitmap(4, 4);
    Graphics graphics(&bitmap);
    // Both settings start at values the guard does not use, so that the last two checks tell a
    // restored value from one merely set to a default.
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeNone);
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintSingleBitPerPixel);
    {
        CQualityGuard guard(graphics);
        EXPECT_EQ(graphics.GetSmoothingMode(), Gdiplus::SmoothingModeHighQuality);
        EXPECT_EQ(graphics.GetTextRenderingHint(), Gdiplus::TextRenderingHintAntiAlias);
    }
    EXPECT_EQ(graphics.GetSmoothingMode(), Gdiplus::SmoothingModeNone);
    EXPECT_EQ(graphics.GetTextRenderingHint(), Gdiplus::TextRenderingHintSingleBitPerPixel);
}

// ===== The back buffer ================================================================

TEST(BackBuffer, ABufferWithoutAreaHasNothingToPresent)
{
    CBackBuffer buffer;
    std::unique_ptr<Bitmap> target = Filled(20, 20, kGreen);
    Graphics graphics(target.get());
    // True means that the caller has no painting left to do, which holds here because the buffer
    // has neither a size nor a picture.
    EXPECT_TRUE(buffer.Present(graphics));
    EXPECT_EQ(buffer.GetImage(), nullptr);
    EXPECT_EQ(PixelAt(*target, 10, 10), kGreen);
    EXPECT_EQ(buffer.Create(0, 5), nullptr);
}

TEST(BackBuffer, MadeOnDemandPaintedOnceAndPresentedAgain)
{
    CBackBuffer buffer;
    std::unique_ptr<Bitmap> target = Filled(20, 20, kGreen);
    Graphics graphics(target.get());
    // Resize notes the size without making a picture. The first Present then makes one, draws
    // nothing and returns false, which tells the caller to paint through GetGraphics and present
    // again.
    buffer.Resize(20, 20);
    EXPECT_FALSE(buffer.Present(graphics)) << "no picture yet: made anew";
    ASSERT_NE(buffer.GetGraphics(), nullptr);
    EXPECT_EQ(buffer.GetImage()->GetPixelFormat(), Gdiplus::PixelFormat32bppPARGB);
    EXPECT_EQ(PixelAt(*target, 10, 10), kGreen);
    buffer.GetGraphics()->Clear(Color(kRed));
    EXPECT_TRUE(buffer.Present(graphics));
    EXPECT_EQ(PixelAt(*target, 10, 10), kRed);

    const Bitmap* image = buffer.GetImage();
    buffer.Resize(20, 20);
    EXPECT_EQ(buffer.GetImage(), image) << "same size: kept";
    // A new size drops the picture but keeps the size, so Recreate can make a 10 pixel wide one
    // without arguments. Clear forgets the size as well, and Recreate then gives null.
    buffer.Resize(10, 10);
    EXPECT_EQ(buffer.GetImage(), nullptr);
    EXPECT_EQ(buffer.GetWidth(), 10);
    ASSERT_NE(buffer.Recreate(), nullptr);
    EXPECT_EQ(buffer.GetImage()->GetWidth(), 10u);
    buffer.Clear();
    EXPECT_EQ(buffer.GetImage(), nullptr);
    EXPECT_EQ(buffer.GetWidth(), 0);
    EXPECT_EQ(buffer.Recreate(), nullptr);
}

TEST(BackBuffer, PresentRectDrawsThePartInsideTheBuffer)
{
    CBackBuffer buffer;
    std::unique_ptr<Bitmap> target = Filled(30, 30, kGreen);
    Graphics graphics(target.get());
    // Rectangles exclude their right and bottom edges: a 20 x 20 buffer ends at pixel 19, so one
    // starting at (20, 20) shares nothing with it.
    const CRect outside(20, 20, 40, 40);
    EXPECT_FALSE(buffer.PresentRect(graphics, &outside)) << "no picture";
    buffer.Create(20, 20)->Clear(Color(kBlue));

    EXPECT_TRUE(buffer.PresentRect(graphics, &outside));
    EXPECT_EQ(PixelAt(*target, 10, 10), kGreen) << "wholly outside: nothing drawn";
    EXPECT_EQ(PixelAt(*target, 25, 25), kGreen);

    // Cut down to the buffer this leaves (0, 0) to (5, 5), so (2, 2) is drawn while (7, 2) and (2,
    // 7) lie just past it on either axis.
    const CRect corner(-5, -5, 5, 5);
    EXPECT_TRUE(buffer.PresentRect(graphics, &corner));
    EXPECT_EQ(PixelAt(*target, 2, 2), kBlue);
    EXPECT_EQ(PixelAt(*target, 7, 2), kGreen);
    EXPECT_EQ(PixelAt(*target, 2, 7), kGreen);

    EXPECT_TRUE(buffer.PresentRect(graphics, nullptr));
    EXPECT_EQ(PixelAt(*target, 19, 19), kBlue);
    EXPECT_EQ(PixelAt(*target, 20, 20), kGreen);
}

// ===== Windows: the off-screen context and the drag picture ============================

class EditorWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A popup without border or caption, so its client area starts at its corner and client
        // point (x, y) is screen point (100 + x, 100 + y).
        ASSERT_TRUE(
            m_main.CreateEx(0, nullptr, "main", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr));
        m_driver.Pump();
    }
    void TearDown() override { m_main.DestroyWindow(); }

    // What the screen shows at a point.
    static ARGB Screen(int x, int y)
    {
        std::unique_ptr<Bitmap> grab = pf::ui::test::GrabScreen(CRect(x, y, x + 1, y + 1));
        return PixelAt(*grab, 0, 0);
    }

    pf::ui::test::Driver m_driver;
    CWnd m_main;
};

TEST_F(EditorWindows, OffscreenContextFillsItsRectangleAndCopiesItInOnePiece)
{
    {
        CClientDC dc(&m_main);
        dc.SetBkColor(RGB(0, 0, 255));
        const CRect area(10, 10, 50, 50);
        // Declared after dc and so destroyed before it, while the context it was made from still
        // exists. The probes wait until the block has ended.
        COffscreenDC offscreen(dc, &area);
        const Gdiplus::SolidBrush red{Color(kRed)};
        // Coordinates stay those of the window and are not shifted by the area's corner: the
        // square covers 20 to 30, so (25, 25) is red and (15, 15) keeps the background.
        offscreen.GetGraphics().FillRectangle(&red, 20, 20, 10, 10);
    }
    m_driver.Pump();
    std::unique_ptr<Bitmap> shot = pf::ui::test::Screenshot(&m_main);
    EXPECT_EQ(PixelAt(*shot, 15, 15), kBlue) << "the background colour";
    EXPECT_EQ(PixelAt(*shot, 25, 25), kRed);
    EXPECT_EQ(PixelAt(*shot, 5, 5), kWhite) << "outside the rectangle";
    EXPECT_EQ(PixelAt(*shot, 60, 60), kWhite);

    // Without a rectangle: the context's whole clip.
    {
        CClientDC dc(&m_main);
        dc.SetBkColor(RGB(0, 255, 0));
        COffscreenDC offscreen(dc);
        EXPECT_EQ(offscreen.GetRect().Width(), 300);
    }
    m_driver.Pump();
    EXPECT_EQ(PixelAt(*pf::ui::test::Screenshot(&m_main), 250, 150), kGreen);
}

TEST_F(EditorWindows, DragPictureFollowsItsHotspotOneWindowAtATime)
{
    // Red with a transparent top-left pixel, which shows black.
    std::unique_ptr<Bitmap> red = Filled(10, 10, kRed);
    red->SetPixel(0, 0, Color(0x00000000));
    std::unique_ptr<Bitmap> green = Filled(10, 10, kGreen);

    CDragImage drag(red.get());
    EXPECT_FALSE(drag.BeginDrag(nullptr, CPoint(5, 5), CPoint(50, 40))) << "no window";
    ASSERT_TRUE(drag.BeginDrag(&m_main, CPoint(5, 5), CPoint(50, 40)));
    m_driver.Pump();
    // The window's corner is at (100, 100): the picture's at (145, 135).
    EXPECT_EQ(Screen(150, 140), kRed);
    EXPECT_EQ(Screen(145, 135), kBlack);
    EXPECT_EQ(Screen(144, 140), kWhite);

    drag.DragMove(CPoint(80, 40));
    m_driver.Pump();
    // The hotspot is now at screen (180, 140), so the picture covers 175 to 185 across and its old
    // place shows the window again.
    EXPECT_EQ(Screen(180, 140), kRed);
    EXPECT_EQ(Screen(150, 140), kWhite);

    drag.SetImage(green.get());
    m_driver.Pump();
    EXPECT_FALSE(drag.IsDragging()) << "a new picture ends the drag first";
    EXPECT_EQ(Screen(180, 140), kWhite);
    // With the hotspot at the picture's corner it covers (180, 140) to (190, 150). The probe at
    // (175, 135) lies where the red picture's corner was.
    ASSERT_TRUE(drag.BeginDrag(&m_main, CPoint(0, 0), CPoint(80, 40)));
    m_driver.Pump();
    EXPECT_EQ(Screen(185, 145), kGreen);
    EXPECT_EQ(Screen(175, 135), kWhite) << "the old picture is gone";

    drag.EndDrag();
    m_driver.Pump();
    EXPECT_FALSE(drag.IsDragging());
    EXPECT_EQ(Screen(185, 145), kWhite);

    CDragImage empty;
    EXPECT_FALSE(empty.BeginDrag(&m_main, CPoint(0, 0), CPoint(0, 0))) << "no picture";
}

} // namespace
