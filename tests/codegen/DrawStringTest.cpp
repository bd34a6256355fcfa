/*
 * Checks DrawStringText by drawing short texts on a small in-memory bitmap and reading single
 * pixels back. Each test builds its own CCanvas, so no ink carries over between tests. Expected
 * positions are the numbers in the text multiplied by the scale.
 */
#include "codegen/languages/DrawString.h"

#include <gtest/gtest.h>

#include "codegen/languages/ParserEntry.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"

namespace {

constexpr Gdiplus::ARGB kYellow = 0xFFFFFF00;
constexpr Gdiplus::ARGB kBlank = 0xFF000000;

// A 64 x 64 black image with the draw string drawn on it.
class CCanvas {
public:
    CCanvas() : m_bitmap(64, 64, Gdiplus::PixelFormat32bppARGB), m_graphics(&m_bitmap)
    {
        m_graphics.Clear(Gdiplus::Color(kBlank));
    }

    void Draw(const char* text, float scale) { DrawStringText(text, this, &m_graphics, scale); }

    // Flushes first, so that drawing still pending in the graphics object reaches the bitmap
    // before the pixel is read.
    Gdiplus::ARGB At(int x, int y)
    {
        m_graphics.Flush();
        Gdiplus::Color colour;
        m_bitmap.GetPixel(x, y, &colour);
        return colour.GetValue();
    }

    int InkCount()
    {
        int count = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x)
                count += At(x, y) != kBlank;
        }
        return count;
    }

private:
    // Must stay declared before m_graphics, which is constructed on its address and has to be
    // destroyed first.
    Gdiplus::Bitmap m_bitmap;
    Gdiplus::Graphics m_graphics;
};

} // namespace

TEST(DrawStringTest, LineIsDrawnScaledWithAWideYellowPen)
{
    CCanvas canvas;
    canvas.Draw("DrawLine(0,0,10,5);", 2.0f);
    EXPECT_EQ(canvas.At(10, 5), kYellow); // on the line to (20, 10)
    EXPECT_EQ(canvas.At(19, 10), kYellow);
    EXPECT_EQ(canvas.At(10, 6), kYellow); // within the pen's width
    EXPECT_EQ(canvas.At(30, 15), kBlank); // beyond the end
    EXPECT_EQ(canvas.At(5, 20), kBlank);
}

TEST(DrawStringTest, RectangleIsAnOutline)
{
    CCanvas canvas;
    // The last two numbers are width and height, not a corner: x runs from 5 * 2 = 10 to (5 + 10)
    // * 2 = 30.
    canvas.Draw("DrawRectangle(5,5,10,10);", 2.0f);
    EXPECT_EQ(canvas.At(10, 20), kYellow); // left edge at x 10
    EXPECT_EQ(canvas.At(30, 20), kYellow); // right edge at x 30
    EXPECT_EQ(canvas.At(20, 10), kYellow); // top edge at y 10
    EXPECT_EQ(canvas.At(20, 20), kBlank);  // inside
    EXPECT_EQ(canvas.At(40, 40), kBlank);
}

TEST(DrawStringTest, BlanksDoNotChangeTheDrawing)
{
    CCanvas tight;
    CCanvas loose;
    // The fractional width counts too: the right edge falls at (20 + 5.5) * 2 = 51, still inside
    // the 64 pixels.
    tight.Draw("DrawLine(0,0,10,5);DrawRectangle(20,20,5.5,3);", 2.0f);
    loose.Draw("  DrawLine ( 0 , 0 ,\t10 , 5 ) ;\r\n DrawRectangle( 20, 20 , 5.5 , 3 ) ; ", 2.0f);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(tight.At(x, y), loose.At(x, y)) << x << "," << y;
    }
}

TEST(DrawStringTest, ReadingStopsAtTheFirstTextThatIsNoStatement)
{
    CCanvas canvas;
    // The third statement is well formed, so its missing line shows that reading ends at the
    // lower-case name instead of skipping it.
    canvas.Draw("DrawLine(0,0,4,0); drawline(0,30,60,30); DrawLine(0,40,60,40);", 1.0f);
    EXPECT_EQ(canvas.At(2, 0), kYellow);
    EXPECT_EQ(canvas.At(30, 30), kBlank);
    EXPECT_EQ(canvas.At(30, 40), kBlank);

    CCanvas nothing;
    nothing.Draw("DrawLine(0,0,4,0)", 1.0f); // no ";"
    nothing.Draw("", 1.0f);
    EXPECT_EQ(nothing.InkCount(), 0);
    DrawStringText("DrawLine(0,0,4,0);", nullptr, nullptr, 1.0f); // no graphics: nothing to do
}
