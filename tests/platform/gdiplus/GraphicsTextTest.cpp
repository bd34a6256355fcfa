// Text drawing and measuring, probed on an offscreen bitmap. No glyph shapes
// are compared: only where ink lands, how many lines a text takes, and how
// sizes scale. The fonts are pinned by the environment in FontTest.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/StringFormat.h"
#include "platform/gdiplus/PixelProbe.h"

using namespace Gdiplus;
using pf_test::DifferingPixels;
using pf_test::InkBounds;
using pf_test::InkBox;
using pf_test::InkCount;

namespace {

// Draws and measures text through one Graphics on a 200 by 120 bitmap, then reads the pixels back
// with the probe helpers and compares where ink landed with rectangles and measured boxes. Draw
// and Measure share the same default font, so a drawn text and its measured box can be set side by
// side. Ink, transform and hints stay on the shared Graphics between calls, so a test erases
// before it draws again and undoes a transform itself. GoogleTest builds a new fixture for each
// test, so nothing carries over from one to the next. The last two tests compare whole images
// instead and bring their own bitmaps.
class GraphicsTextTest : public ::testing::Test {
protected:
    GraphicsTextTest() : bitmap(200, 120, PixelFormat32bppARGB), g(&bitmap), ink(Color(0xFF000000)) {}

    // Returns the status unchecked, so a test can also expect a failure from it. The length -1
    // means that the text runs to its terminating zero; a null `with` picks the fixture's font.
    Status Draw(const char* text, const RectF& rect, const StringFormat* format = nullptr, const Font* with = nullptr)
    {
        return g.DrawString(text, -1, with ? with : &font, rect, format, &ink);
    }

    // Checks the status with EXPECT, since ASSERT cannot be used in a function that returns a
    // value; after a failure the test goes on with whatever the box holds. A null `lines` asks for
    // no line count.
    RectF Measure(const char* text, const RectF& rect, const StringFormat* format = nullptr, INT* lines = nullptr,
                  const Font* with = nullptr)
    {
        RectF box;
        EXPECT_EQ(Ok, g.MeasureString(text, -1, with ? with : &font, rect, format, &box, nullptr, lines));
        return box;
    }

    // Colour 0 has zero alpha, so the bitmap goes back to fully transparent, which the probes
    // count as no ink. The transform and the rendering hint stay as they are.
    void Erase() { g.Clear(Color(0)); }

    // Must stay declared before g: members are built in the order of declaration and destroyed in
    // reverse, and g is given a pointer to this bitmap.
    Bitmap bitmap;
    Graphics g;
    // The em is 16 pixels, and the limits in the tests rest on it: a line is about 18.4 pixels
    // high and the padding at each end of it is 16 / 6, about 2.7 pixels.
    Font font{"Arial", 16.0f, FontStyleRegular, UnitPixel};
    SolidBrush ink;
};

// `along` places the text within its line, `across` places the block of lines within the area.
StringFormat Aligned(StringAlignment along, StringAlignment across, INT flags = 0)
{
    StringFormat format(flags);
    format.SetAlignment(along);
    format.SetLineAlignment(across);
    return format;
}

// The ink box lies within the measured box (text ink may touch its edges).
void ExpectInside(const InkBox& ink, const RectF& box)
{
    // The edges of an empty box say nothing, so stop here. ASSERT leaves only this helper; the
    // calling test runs on.
    ASSERT_FALSE(ink.Empty());
    EXPECT_GE(ink.left, box.X - 2);
    EXPECT_LE(ink.right, box.GetRight() + 2);
    EXPECT_GE(ink.top, box.Y - 2);
    EXPECT_LE(ink.bottom, box.GetBottom() + 2);
}

// Texts in which no two lines look alike: numbered words, one unbroken run
// of letters, or numbered words eight to a line.
enum class TextShape { Words, Unbroken, Lines };

// Depends on nothing but its arguments, so for one shape a shorter text is the exact beginning of
// a longer one. The long-text test is built on this.
std::string TextOf(TextShape shape, size_t length)
{
    std::string text;
    uint32_t state = 1;
    for (unsigned n = 0; text.size() < length; ++n) {
        switch (shape) {
        case TextShape::Words:
            text += "w" + std::to_string(n) + " ";
            break;
        case TextShape::Unbroken:
            // Unsigned arithmetic wraps at 32 bits, as the generator needs. The letter comes from
            // the upper half because the low bits of such a generator repeat quickly. The first
            // state is 1103527590; shifted right by 16 it is 16838, and 16838 % 26 = 16 gives 'q'.
            state = state * 1103515245u + 12345u;
            text += char('a' + (state >> 16) % 26);
            break;
        case TextShape::Lines:
            // The line break takes the place of the blank after every eighth word, so w0 to w7
            // make up the first line.
            text += "w" + std::to_string(n) + (n % 8 == 7 ? "\r\n" : " ");
            break;
        }
    }
    // The last piece may run past the length; cutting it keeps the size exact. For Words and
    // length 5, "w0 w1 " becomes "w0 w1".
    text.resize(length);
    return text;
}

} // namespace

TEST_F(GraphicsTextTest, TextAppearsInsideItsRectangleAndAnUnknownFaceDrawsNothing)
{
    const RectF rect(10, 10, 180, 60);
    ASSERT_EQ(Ok, Draw("Hello World", rect));
    const InkBox box = InkBounds(bitmap);
    // Guards the bounds below, which would mean little if next to nothing had been drawn.
    EXPECT_GT(InkCount(bitmap), 100);
    EXPECT_GE(box.left, 10);
    // The division is in whole numbers, so the limit is 10 + 2 + 3 = 15.
    EXPECT_LE(box.left, 10 + 16 / 6 + 3); // the line padding, then the first glyph
    EXPECT_GE(box.top, 10);
    EXPECT_LT(box.bottom, 10 + 20);

    Erase();
    Font missing("No Such Face 123", 16.0f, FontStyleRegular, UnitPixel);
    // The font object can be built with an unknown face; the failure shows only when it is used,
    // both as the result and as the last status.
    EXPECT_EQ(FontFamilyNotFound, Draw("Hello", rect, nullptr, &missing));
    EXPECT_EQ(FontFamilyNotFound, g.GetLastStatus());
    EXPECT_EQ(0, InkCount(bitmap));
    // Drawing goes on after the failure.
    EXPECT_EQ(Ok, Draw("Hello", rect));
    EXPECT_GT(InkCount(bitmap), 0);
}

TEST_F(GraphicsTextTest, InkAndMeasuredBoxFollowEachAlignment)
{
    const RectF rect(20, 20, 160, 80);
    const StringAlignment all[] = {StringAlignmentNear, StringAlignmentCenter, StringAlignmentFar};
    for (StringAlignment along : all) {
        for (StringAlignment across : all) {
            SCOPED_TRACE(testing::Message() << "alignment " << along << ", line alignment " << across);
            Erase();
            StringFormat format = Aligned(along, across);
            ASSERT_EQ(Ok, Draw("Mid", rect, &format));
            const RectF box = Measure("Mid", rect, &format);
            ExpectInside(InkBounds(bitmap), box);
            // Indexed by the enum values Near 0, Center 1 and Far 2: the share of the free space
            // that lies before the box. A box 40 wide in this rectangle would start at 20, at 20 +
            // 120 * 0.5 = 80, or at 140.
            const double f[] = {0.0, 0.5, 1.0};
            EXPECT_NEAR(rect.X + (rect.Width - box.Width) * f[along], box.X, 0.01);
            EXPECT_NEAR(rect.Y + (rect.Height - box.Height) * f[across], box.Y, 0.01);
        }
    }
}

// A point acts as an area without size: centred text spreads evenly around it, far text ends at it
// and near text starts there.
TEST_F(GraphicsTextTest, PointFormAlignsRelativeToThePoint)
{
    StringFormat centred = Aligned(StringAlignmentCenter, StringAlignmentCenter);
    ASSERT_EQ(Ok, g.DrawString("Centre", -1, &font, PointF(100, 60), &centred, &ink));
    InkBox box = InkBounds(bitmap);
    // The tolerance is needed because the ink need not sit evenly inside the box that is being
    // centred.
    EXPECT_NEAR((box.left + box.right) / 2.0, 100, 2);
    EXPECT_NEAR((box.top + box.bottom) / 2.0, 60, 3);

    Erase();
    StringFormat far = Aligned(StringAlignmentFar, StringAlignmentFar);
    ASSERT_EQ(Ok, g.DrawString("Corner", -1, &font, PointF(100, 60), &far, &ink));
    box = InkBounds(bitmap);
    EXPECT_LE(box.right, 100);
    // The padding at the end of the line, about 2.7 pixels, keeps the ink short of the point; 6
    // leaves room for the space beside the last letter.
    EXPECT_GE(box.right, 100 - 6);
    EXPECT_LE(box.bottom, 60);
    EXPECT_GE(box.bottom, 60 - 8); // the descent lies below the ink of capitals

    Erase();
    ASSERT_EQ(Ok, g.DrawString("Near", -1, &font, PointF(100, 60), &ink));
    box = InkBounds(bitmap);
    EXPECT_GE(box.left, 100);
    EXPECT_LE(box.left, 100 + 6);
    EXPECT_GE(box.top, 60);
}

TEST_F(GraphicsTextTest, WrapsAtWordsAndInsideOverlongWordsUnlessNoWrap)
{
    struct Case {
        const char* text;
        float width;
        INT flags;
        // The exact number of lines, or 0 where the text only has to take more than one.
        INT lines;
    };
    const Case cases[] = {
        {"one two three four", 180, 0, 1},
        {"one two three four", 60, 0, 4},
        {"one two three four", 60, StringFormatFlagsNoWrap, 1},
        {"abcdefghijklmnopqrstuvwxyz", 60, 0, 0}, // more than one line: checked below
        {"abcdefghijklmnopqrstuvwxyz", 60, StringFormatFlagsNoWrap, 1},
        {"a\r\nb\nc", 180, 0, 3},
        {"a\r\nb\nc", 180, StringFormatFlagsNoWrap, 3},
        {"one two three four", 0, 0, 1}, // zero width: unlimited
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        StringFormat format(c.flags);
        // No case expects -1, so a count that was never written fails both checks below.
        INT lines = -1;
        // The height of 400 leaves room for all the lines, so only the width and the flags decide
        // the count.
        const RectF box = Measure(c.text, RectF(0, 0, c.width, 400), &format, &lines);
        if (c.lines == 0) {
            EXPECT_GT(lines, 1);
        } else {
            EXPECT_EQ(c.lines, lines);
        }
        // The height of a single line is the unit: a block of three must measure exactly three of
        // them, with nothing added between lines.
        const RectF oneLine = Measure("one", RectF(0, 0, 0, 0));
        EXPECT_NEAR(oneLine.Height * lines, box.Height, 0.01);
        // Lines that do not wrap may run past the width, and zero sets no limit, so neither is
        // checked.
        if (c.width > 0 && !(c.flags & StringFormatFlagsNoWrap)) {
            EXPECT_LE(box.Width, c.width + 0.01);
        }
    }
}

TEST_F(GraphicsTextTest, DrawingIsClippedToTheLayoutRectangleUnlessNoClip)
{
    const RectF rect(20, 20, 40, 10); // narrower and lower than the text
    StringFormat noWrap(StringFormatFlagsNoWrap);
    ASSERT_EQ(Ok, Draw("Clipped text here", rect, &noWrap));
    InkBox box = InkBounds(bitmap);
    ASSERT_FALSE(box.Empty());
    EXPECT_GE(box.left, 20);
    // The area covers columns 20 to 59 and rows 20 to 29, since 20 + 40 and 20 + 10 are already
    // outside.
    EXPECT_LE(box.right, 59);
    EXPECT_GE(box.top, 20);
    EXPECT_LE(box.bottom, 29);

    Erase();
    // NoWrap stays set so that clipping is the only difference from the first drawing; with
    // wrapping, the text would break at a width of 40 and not reach x = 100.
    StringFormat noClip(StringFormatFlagsNoWrap | StringFormatFlagsNoClip);
    ASSERT_EQ(Ok, Draw("Clipped text here", rect, &noClip));
    box = InkBounds(bitmap);
    EXPECT_GT(box.right, 100);
    EXPECT_GT(box.bottom, 30);

    // A zero width or height is unlimited, not empty.
    Erase();
    ASSERT_EQ(Ok, Draw("Clipped text here", RectF(20, 20, 0, 0)));
    box = InkBounds(bitmap);
    EXPECT_GT(box.right, 100);
    EXPECT_GT(box.bottom, 30);
}

TEST_F(GraphicsTextTest, LineLimitKeepsOnlyWholeLines)
{
    const RectF oneLine = Measure("x", RectF(0, 0, 0, 0));
    // With lines about 18.4 high the area is about 27.6: the second line starts inside it and is
    // cut, the third would start at 36.8 and is left out.
    const RectF rect(10, 10, 180, oneLine.Height * 1.5f);
    INT lines = 0;
    Measure("a\nb\nc", rect, nullptr, &lines);
    EXPECT_EQ(2, lines); // the second line shows in part
    StringFormat limit(StringFormatFlagsLineLimit);
    const RectF box = Measure("a\nb\nc", rect, &limit, &lines);
    EXPECT_EQ(1, lines);
    EXPECT_NEAR(oneLine.Height, box.Height, 0.01);

    ASSERT_EQ(Ok, Draw("A\nB\nC", rect, &limit));
    // A second line would put ink below this limit, so drawing has to drop the same lines as
    // measuring.
    EXPECT_LT(InkBounds(bitmap).bottom, 10 + oneLine.Height);
}

TEST_F(GraphicsTextTest, SizesScaleWithTheEm)
{
    Font small("Arial", 10.0f, FontStyleRegular, UnitPixel);
    Font large("Arial", 20.0f, FontStyleRegular, UnitPixel);
    const RectF a = Measure("Scaling", RectF(0, 0, 0, 0), nullptr, nullptr, &small);
    const RectF b = Measure("Scaling", RectF(0, 0, 0, 0), nullptr, nullptr, &large);
    EXPECT_NEAR(2.0, b.Width / a.Width, 0.02);
    EXPECT_NEAR(2.0, b.Height / a.Height, 0.02);
    EXPECT_NEAR(11.5, a.Height, 0.5); // Arial's line spacing is 1.15 em

    // 15 points at 96 dots per inch are 15 * 96 / 72 = 20 pixels, so this must measure like
    // `large`.
    Font points("Arial", 15.0f, FontStyleRegular, UnitPoint); // 20 pixels
    const RectF c = Measure("Scaling", RectF(0, 0, 0, 0), nullptr, nullptr, &points);
    EXPECT_NEAR(b.Width, c.Width, 0.01);

    ASSERT_EQ(Ok, g.DrawString("H", -1, &small, PointF(10, 10), &ink));
    const int smallHeight = InkBounds(bitmap).Height();
    Erase();
    ASSERT_EQ(Ok, g.DrawString("H", -1, &large, PointF(10, 10), &ink));
    // Ink heights are whole pixels, hence the wide tolerance: if the small H is 7 high, a large
    // one of 15 already gives 2.14. The cast avoids a division in whole numbers.
    EXPECT_NEAR(2.0, double(InkBounds(bitmap).Height()) / smallHeight, 0.25);
}

TEST_F(GraphicsTextTest, MeasuringPadsLinesAndIgnoresTrailingBlanks)
{
    // Empty text gets no padding either: its box has no size at all.
    const RectF empty = Measure("", RectF(5, 5, 100, 100));
    EXPECT_EQ(0, empty.Width);
    EXPECT_EQ(0, empty.Height);

    const RectF plain = Measure("abc", RectF(0, 0, 0, 0));
    EXPECT_NEAR(plain.Width, Measure("abc   ", RectF(0, 0, 0, 0)).Width, 0.01);
    StringFormat trailing(StringFormatFlagsMeasureTrailingSpaces);
    // Three blanks of Arial at 16 pixels are about 13 wide together, so 8 is passed only if they
    // are counted.
    EXPECT_GT(Measure("abc   ", RectF(0, 0, 0, 0), &trailing).Width, plain.Width + 8);

    // Both ends of a line carry a sixth of the em.
    const RectF two = Measure("abcabc", RectF(0, 0, 0, 0));
    // With w for the letters and p for the padding at one end, `plain` is w + 2p and `two` is 2w +
    // 2p. Twice the first less the second leaves 2p, about 5.33.
    EXPECT_NEAR(2 * 16.0 / 6, 2 * plain.Width - two.Width, 0.3);
}

TEST_F(GraphicsTextTest, VerticalTextRunsDownwardsFromTheRightEdge)
{
    const RectF rect(20, 10, 60, 100);
    StringFormat vertical(StringFormatFlagsDirectionVertical);
    ASSERT_EQ(Ok, Draw("Vertical", rect, &vertical));
    const InkBox ink = InkBounds(bitmap);
    const RectF box = Measure("Vertical", rect, &vertical);
    ExpectInside(ink, box);
    EXPECT_GT(ink.Height(), 2 * ink.Width());
    // Near line alignment means the right edge here, while near alignment along the text means the
    // top.
    EXPECT_NEAR(rect.GetRight(), box.GetRight(), 0.01);
    EXPECT_NEAR(rect.Y, box.Y, 0.01);

    INT lines = 0;
    Measure("Vertical text wraps along the height", rect, &vertical, &lines);
    EXPECT_GT(lines, 1);
}

TEST_F(GraphicsTextTest, RightToLeftMirrorsTheAlignment)
{
    const RectF rect(10, 10, 180, 40);
    StringFormat rtl(StringFormatFlagsDirectionRightToLeft);
    // The format keeps its default near alignment, which in right-to-left text is the right edge,
    // at 190.
    ASSERT_EQ(Ok, Draw("Right", rect, &rtl));
    const InkBox ink = InkBounds(bitmap);
    EXPECT_GT(ink.left, 100);
    EXPECT_GE(ink.right, 190 - 8);
    EXPECT_NEAR(rect.GetRight(), Measure("Right", rect, &rtl).GetRight(), 0.01);
}

TEST_F(GraphicsTextTest, RenderingHintChoosesAliasedOrSmoothText)
{
    // Counts the pixels that are neither empty nor solid. Black ink on a transparent bitmap leaves
    // the coverage of a glyph's edge in the alpha, so any such pixel means smoothed text.
    auto partialAlpha = [&] {
        int n = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 200; ++x) {
                const ARGB a = pf_test::PixelAt(bitmap, x, y) >> 24;
                n += a > 0 && a < 255;
            }
        return n;
    };
    // The smoothing mode is for vector drawing only; text follows its hint.
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    const TextRenderingHint aliased[] = {TextRenderingHintSystemDefault, TextRenderingHintSingleBitPerPixelGridFit,
                                         TextRenderingHintSingleBitPerPixel};
    for (TextRenderingHint hint : aliased) {
        Erase();
        g.SetTextRenderingHint(hint);
        ASSERT_EQ(Ok, Draw("Smooth?", RectF(10, 10, 180, 40)));
        // Without this check a hint that drew nothing would pass as aliased.
        EXPECT_GT(InkCount(bitmap), 50);
        EXPECT_EQ(0, partialAlpha()) << hint;
    }
    Erase();
    g.SetTextRenderingHint(TextRenderingHintAntiAlias);
    ASSERT_EQ(Ok, Draw("Smooth?", RectF(10, 10, 180, 40)));
    EXPECT_GT(partialAlpha(), 20);
}

TEST_F(GraphicsTextTest, EightBitTextIsUtf8OrElseWindows1252)
{
    // C3 A9 is an e with an acute accent and E2 82 AC the euro sign. In the second drawing E9
    // followed by a blank is not valid UTF-8, so that text has to be read as Windows-1252, where
    // E9 and 80 are the same two characters.
    ASSERT_EQ(Ok, Draw("caf\xC3\xA9 \xE2\x82\xAC", RectF(10, 10, 180, 40)));
    const int utf8Ink = InkCount(bitmap);
    const InkBox utf8Box = InkBounds(bitmap);
    Erase();
    ASSERT_EQ(Ok, Draw("caf\xE9 \x80", RectF(10, 10, 180, 40))); // the same in Windows-1252
    EXPECT_EQ(utf8Ink, InkCount(bitmap));
    EXPECT_EQ(utf8Box.right, InkBounds(bitmap).right);

    // An explicit length stops early; bytes past it are not read.
    Erase();
    const char text[] = {'I', 'I', 'I', 'W', 'W', 'W'};
    ASSERT_EQ(Ok, g.DrawString(text, 3, &font, PointF(10, 10), &ink));
    EXPECT_LT(InkBounds(bitmap).Width(), 20);
}

TEST_F(GraphicsTextTest, UnderlineAndStrikeoutAddLines)
{
    Font plain("Arial", 20.0f, FontStyleRegular, UnitPixel);
    Font underline("Arial", 20.0f, FontStyleUnderline, UnitPixel);
    Font strike("Arial", 20.0f, FontStyleStrikeout, UnitPixel);
    // None of these letters reaches below the baseline, so only an underline can lower the bottom
    // of the ink. A strikeout crosses the letters and leaves the bottom alone, so it is found by
    // the added ink.
    ASSERT_EQ(Ok, g.DrawString("ace", -1, &plain, PointF(10, 10), &ink));
    const InkBox plainBox = InkBounds(bitmap);
    const int plainInk = InkCount(bitmap);
    Erase();
    ASSERT_EQ(Ok, g.DrawString("ace", -1, &underline, PointF(10, 10), &ink));
    EXPECT_GT(InkBounds(bitmap).bottom, plainBox.bottom);
    Erase();
    ASSERT_EQ(Ok, g.DrawString("ace", -1, &strike, PointF(10, 10), &ink));
    EXPECT_EQ(plainBox.bottom, InkBounds(bitmap).bottom);
    EXPECT_GT(InkCount(bitmap), plainInk + 10);
}

TEST_F(GraphicsTextTest, BoldAndArialBlackDrawHeavier)
{
    Font regular("Arial", 20.0f, FontStyleRegular, UnitPixel);
    Font bold("Arial", 20.0f, FontStyleBold, UnitPixel);
    Font black("Arial Black", 20.0f, FontStyleRegular, UnitPixel);
    // Erases first, so each count belongs to one font alone.
    auto inkOf = [&](const Font& font) {
        Erase();
        EXPECT_EQ(Ok, g.DrawString("Heavy", -1, &font, PointF(10, 10), &ink));
        return InkCount(bitmap);
    };
    const int regularInk = inkOf(regular);
    EXPECT_GT(inkOf(bold), regularInk * 5 / 4);
    // No face matches Arial Black's metrics; its bold stand-in keeps the weight.
    EXPECT_EQ(inkOf(bold), inkOf(black));
}

TEST_F(GraphicsTextTest, WorldTransformMovesAndScalesText)
{
    ASSERT_EQ(Ok, g.DrawString("Move", -1, &font, PointF(10, 10), &ink));
    const InkBox before = InkBounds(bitmap);
    Erase();
    g.TranslateTransform(50, 20);
    ASSERT_EQ(Ok, g.DrawString("Move", -1, &font, PointF(10, 10), &ink));
    const InkBox after = InkBounds(bitmap);
    // A shift by whole pixels keeps every glyph at the same place within its pixel, so the edges
    // must match exactly and need no tolerance.
    EXPECT_EQ(before.left + 50, after.left);
    EXPECT_EQ(before.top + 20, after.top);

    Erase();
    // The shift from above is still set and would combine with the scaling. The point (5, 5)
    // doubled lands on (10, 10), where the first text was drawn.
    g.ResetTransform();
    g.ScaleTransform(2, 2);
    ASSERT_EQ(Ok, g.DrawString("Move", -1, &font, PointF(5, 5), &ink));
    EXPECT_NEAR(2.0, double(InkBounds(bitmap).Width()) / before.Width(), 0.1);
}

TEST_F(GraphicsTextTest, BadArgumentsAreRefusedAndDrawNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    RectF box;
    EXPECT_EQ(InvalidParameter, g.DrawString(nullptr, -1, &font, RectF(0, 0, 50, 50), nullptr, &ink));
    // The negative length -1 has a meaning of its own; -2 has none.
    EXPECT_EQ(InvalidParameter, g.DrawString("x", -2, &font, RectF(0, 0, 50, 50), nullptr, &ink));
    EXPECT_EQ(InvalidParameter, g.DrawString("x", -1, nullptr, RectF(0, 0, 50, 50), nullptr, &ink));
    EXPECT_EQ(InvalidParameter, g.DrawString("x", -1, &font, RectF(0, 0, 50, 50), nullptr, nullptr));
    // Zero stands for unlimited, but a negative size is an error, in drawing and in measuring.
    EXPECT_EQ(InvalidParameter, g.DrawString("x", -1, &font, RectF(0, 0, -5, 50), nullptr, &ink));
    EXPECT_EQ(InvalidParameter, g.DrawString("x", -1, &font, RectF(nan, 0, 50, 50), nullptr, &ink));
    EXPECT_EQ(InvalidParameter, g.DrawString("x", -1, &font, PointF(0, nan), &ink));
    // A finite number can be refused as well, when it lies this far out.
    EXPECT_EQ(InvalidParameter, g.DrawString("x", -1, &font, PointF(1e30f, 0), &ink));
    EXPECT_EQ(InvalidParameter, g.MeasureString("x", -1, &font, RectF(0, 0, 50, 50), nullptr, nullptr));
    EXPECT_EQ(InvalidParameter, g.MeasureString("x", -1, &font, RectF(0, 0, 50, -1), nullptr, &box));
    // As with an unknown face, the zero size is reported when the font is used.
    Font bad("Arial", 0.0f, FontStyleRegular, UnitPixel);
    EXPECT_EQ(InvalidParameter, g.DrawString("x", -1, &bad, PointF(10, 10), &ink));
    // One count at the end covers all the calls above, as nothing is erased between them.
    EXPECT_EQ(0, InkCount(bitmap));
}

// A text far longer than its area draws, pixel for pixel, what its
// beginning draws when that too runs well past the area (the first lines
// from the near edge, whatever the alignments), and where it has more lines
// than fit, measures alike (a line that does not wrap is measured whole).
TEST_F(GraphicsTextTest, ALongTextDrawsAsItsBeginningDoes)
{
    using Shape = TextShape;
    const struct {
        const char* name;
        TextShape shape;
        INT flags;
        StringAlignment along, across;
        bool measuredAlike = true;
    } cases[] = {
        {"words", Shape::Words, 0, StringAlignmentNear, StringAlignmentNear},
        {"one unbroken word", Shape::Unbroken, 0, StringAlignmentNear, StringAlignmentNear},
        {"centred lines", Shape::Words, 0, StringAlignmentCenter, StringAlignmentNear},
        {"centred across the lines", Shape::Unbroken, 0, StringAlignmentCenter, StringAlignmentCenter},
        {"far both ways", Shape::Words, 0, StringAlignmentFar, StringAlignmentFar},
        {"lines that do not wrap", Shape::Lines, StringFormatFlagsNoWrap, StringAlignmentNear, StringAlignmentNear},
        {"one centred line that does not wrap", Shape::Words, StringFormatFlagsNoWrap, StringAlignmentCenter,
            StringAlignmentCenter, false},
        {"right to left", Shape::Words, StringFormatFlagsDirectionRightToLeft, StringAlignmentNear,
            StringAlignmentNear},
        {"vertical", Shape::Words, StringFormatFlagsDirectionVertical, StringAlignmentNear, StringAlignmentNear},
        {"whole lines only", Shape::Words, StringFormatFlagsLineLimit, StringAlignmentNear, StringAlignmentCenter},
        {"not clipped", Shape::Words, StringFormatFlagsNoClip, StringAlignmentNear, StringAlignmentNear},
    };
    // About 80 / 18.4 = 4.3 lines fit, so 2000 characters already run far past the area in every
    // wrapped case.
    const RectF rect(10, 10, 150, 80);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StringFormat format = Aligned(c.along, c.across, c.flags);
        const std::string beginning = TextOf(c.shape, 2000);
        const std::string text = TextOf(c.shape, 12000);
        // The comparison below means something only if the short text really begins the long one.
        ASSERT_EQ(text.compare(0, beginning.size(), beginning), 0);

        Bitmap shortImage(200, 120, PixelFormat32bppARGB), longImage(200, 120, PixelFormat32bppARGB);
        Graphics shortGraphics(&shortImage), longGraphics(&longImage);
        ASSERT_EQ(Ok, shortGraphics.DrawString(beginning.c_str(), -1, &font, rect, &format, &ink));
        ASSERT_EQ(Ok, longGraphics.DrawString(text.c_str(), -1, &font, rect, &format, &ink));
        // Two blank images would also be equal, so first make sure that text was drawn.
        EXPECT_GT(InkCount(longImage), 200);
        EXPECT_EQ(DifferingPixels(shortImage, longImage), 0);
        if (!c.measuredAlike)
            continue;

        RectF shortBox, longBox;
        INT shortFitted = 0, longFitted = 0, shortLines = 0, longLines = 0;
        ASSERT_EQ(Ok, g.MeasureString(beginning.c_str(), -1, &font, rect, &format, &shortBox, &shortFitted,
                          &shortLines));
        ASSERT_EQ(Ok, g.MeasureString(text.c_str(), -1, &font, rect, &format, &longBox, &longFitted, &longLines));
        EXPECT_TRUE(longBox.Equals(shortBox));
        EXPECT_EQ(longFitted, shortFitted);
        EXPECT_EQ(longLines, shortLines);
        // Shows that even the short text did not fit whole; otherwise the equal counts would prove
        // nothing about cutting off.
        EXPECT_LT(longFitted, INT(beginning.size()));
    }
}

// Layouts kept from earlier calls on a thread draw as new ones do: each
// call here is drawn again on a thread of its own, which has none, as text,
// font, area, transform, clip and rendering hint change between calls.
TEST_F(GraphicsTextTest, KeptLayoutsDrawAsNewOnesDo)
{
    const std::string text = TextOf(TextShape::Words, 20000);
    std::string changed = text;
    // Same length, one letter different at the start: a layout found by length or by later text
    // alone would draw the wrong first letter.
    changed[0] = 'K';
    // The order matters, as each step can meet what the earlier ones left behind: the second
    // repeats the first, and the last returns to it after all the changes. "zoomed" covers the
    // same pixels as the first, since 5, 5, 75, 40 doubled is 10, 10, 150, 80. An area starting at
    // -2000 brings into view the text some 108 lines down.
    const struct {
        const char* name;
        std::string text;
        REAL size;
        RectF rect;
        REAL scale;
        RectF clip; // empty: none
        TextRenderingHint hint;
    } steps[] = {
        {"first", text, 16, RectF(10, 10, 150, 80), 1, RectF(), TextRenderingHintAntiAlias},
        {"again", text, 16, RectF(10, 10, 150, 80), 1, RectF(), TextRenderingHintAntiAlias},
        {"moved", text, 16, RectF(30, 20, 150, 80), 1, RectF(), TextRenderingHintAntiAlias},
        {"its middle in view", text, 16, RectF(10, -2000, 150, 2100), 1, RectF(), TextRenderingHintAntiAlias},
        {"narrower", text, 16, RectF(10, 10, 100, 80), 1, RectF(), TextRenderingHintAntiAlias},
        {"changed", changed, 16, RectF(10, 10, 150, 80), 1, RectF(), TextRenderingHintAntiAlias},
        {"larger", text, 20, RectF(10, 10, 150, 80), 1, RectF(), TextRenderingHintAntiAlias},
        {"zoomed", text, 16, RectF(5, 5, 75, 40), 2, RectF(), TextRenderingHintAntiAlias},
        {"clipped", text, 16, RectF(10, -2000, 150, 2100), 1, RectF(0, 60, 200, 30), TextRenderingHintAntiAlias},
        {"aliased", text, 16, RectF(10, 10, 150, 80), 1, RectF(), TextRenderingHintSingleBitPerPixelGridFit},
        {"the first again", text, 16, RectF(10, 10, 150, 80), 1, RectF(), TextRenderingHintAntiAlias},
    };
    // Builds the Graphics, font and brush anew on each call, so two calls have only the step's
    // values in common. It captures nothing and only reads the step, so it can run on either
    // thread.
    const auto draw = [](const auto& step, Bitmap& image) {
        Graphics graphics(&image);
        graphics.SetTextRenderingHint(step.hint);
        graphics.ScaleTransform(step.scale, step.scale);
        if (!step.clip.IsEmptyArea())
            graphics.SetClip(step.clip);
        const Font face("Arial", step.size, FontStyleRegular, UnitPixel);
        const SolidBrush brush(Color(0xFF000000));
        return graphics.DrawString(step.text.c_str(), -1, &face, step.rect, nullptr, &brush);
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        Bitmap kept(200, 120, PixelFormat32bppARGB), fresh(200, 120, PixelFormat32bppARGB);
        // Runs on the test's own thread, where the layouts of earlier steps may still be kept.
        ASSERT_EQ(Ok, draw(step, kept));
        // Starts as a failure, so a status that was never set cannot pass for success.
        Status freshStatus = GenericError;
        // The join must come before the status and the image are read: it ends the writing and
        // makes it visible here. The thread only stores the status and leaves the checking to the
        // test.
        std::thread([&] { freshStatus = draw(step, fresh); }).join();
        ASSERT_EQ(Ok, freshStatus);
        EXPECT_GT(InkCount(kept), 500);
        EXPECT_EQ(DifferingPixels(kept, fresh), 0);
    }
}
