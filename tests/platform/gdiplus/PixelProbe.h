#pragma once
// Pixel probes for drawing tests: render into an offscreen Bitmap, then read
// colours, ink boxes and runs, or compare with a golden PNG in
// tests/fixtures/gdiplus/. Colours are unpremultiplied ARGB (as GetPixel gives
// them) unless said otherwise.
//
// Golden images: MatchesGolden(bitmap, "name") compares with
// tests/fixtures/gdiplus/name.png by the rule of support/Golden.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdiplus/Image.h"
#include "support/Golden.h"
#include "support/TestEnv.h"

namespace pf_test {

using Gdiplus::ARGB;
using Gdiplus::Bitmap;

inline ARGB PixelAt(const Bitmap& bmp, int x, int y)
{
    Gdiplus::Color c;
    if (bmp.GetPixel(x, y, &c) != Gdiplus::Ok)
        return 0xDEADBEEF; // outside: a colour no test expects
    return c.GetValue();
}

inline std::string Hex(ARGB c)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", c);
    return text;
}

// Every channel of pixel (x, y) within `tol` of `expected`.
inline ::testing::AssertionResult ExpectColour(const Bitmap& bmp, int x, int y, ARGB expected,
                                               int tol = 0)
{
    ARGB actual = PixelAt(bmp, x, y);
    if (ChannelDistance(actual, expected) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << Hex(actual)
                                         << ", expected " << Hex(expected) << " +-" << tol;
}
#define EXPECT_COLOUR(bmp, x, y, argb, tol) EXPECT_TRUE(pf_test::ExpectColour(bmp, x, y, argb, tol))

// Pixels that differ from the background by more than `tol`.
inline bool IsInk(ARGB pixel, ARGB background, int tol) { return ChannelDistance(pixel, background) > tol; }

struct InkBox {
    int left = 0, top = 0, right = -1, bottom = -1; // inclusive; right < left when empty
    bool Empty() const { return right < left; }
    int Width() const { return Empty() ? 0 : right - left + 1; }
    int Height() const { return Empty() ? 0 : bottom - top + 1; }
};

inline InkBox InkBounds(const Bitmap& bmp, ARGB background = 0, int tol = 0)
{
    InkBox box;
    box.left = int(bmp.GetWidth());
    box.top = int(bmp.GetHeight());
    for (int y = 0; y < int(bmp.GetHeight()); ++y)
        for (int x = 0; x < int(bmp.GetWidth()); ++x)
            if (IsInk(PixelAt(bmp, x, y), background, tol)) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    if (box.right < 0)
        return InkBox();
    return box;
}

// The ink spans columns left..right and rows top..bottom (inclusive), each
// side within `tol` pixels; ink is what differs from `background`.
inline ::testing::AssertionResult ExpectInkBox(const Bitmap& bmp, int left, int top, int right, int bottom,
                                               int tol = 0, ARGB background = 0)
{
    const InkBox box = InkBounds(bmp, background);
    if (std::abs(box.left - left) <= tol && std::abs(box.top - top) <= tol && std::abs(box.right - right) <= tol
        && std::abs(box.bottom - bottom) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "ink spans (" << box.left << ", " << box.top << ") to (" << box.right
                                         << ", " << box.bottom << "), expected (" << left << ", " << top
                                         << ") to (" << right << ", " << bottom << ") +-" << tol;
}
#define EXPECT_INK_BOX(bmp, left, top, right, bottom, tol) \
    EXPECT_TRUE(pf_test::ExpectInkBox(bmp, left, top, right, bottom, tol))

inline int InkCount(const Bitmap& bmp, ARGB background = 0, int tol = 0)
{
    int n = 0;
    for (int y = 0; y < int(bmp.GetHeight()); ++y)
        for (int x = 0; x < int(bmp.GetWidth()); ++x)
            n += IsInk(PixelAt(bmp, x, y), background, tol) ? 1 : 0;
    return n;
}

// The pixels in which two bitmaps of one size differ at all.
inline int DifferingPixels(const Bitmap& a, const Bitmap& b)
{
    int n = 0;
    for (int y = 0; y < int(a.GetHeight()); ++y)
        for (int x = 0; x < int(a.GetWidth()); ++x)
            n += PixelAt(a, x, y) != PixelAt(b, x, y) ? 1 : 0;
    return n;
}

// Pixels within `tol` of `colour`.
inline int CountColour(const Bitmap& bmp, ARGB colour, int tol = 0)
{
    int n = 0;
    for (int y = 0; y < int(bmp.GetHeight()); ++y)
        for (int x = 0; x < int(bmp.GetWidth()); ++x)
            n += ChannelDistance(PixelAt(bmp, x, y), colour) <= tol ? 1 : 0;
    return n;
}

struct InkRun {
    bool ink;
    int length;
    bool operator==(const InkRun& o) const { return ink == o.ink && length == o.length; }
};
inline std::ostream& operator<<(std::ostream& os, const InkRun& r)
{
    return os << (r.ink ? "ink " : "gap ") << r.length;
}

// Runs of ink and background along the pixels from (x0, y0) to (x1, y1)
// (both included; horizontal, vertical or stepped like a Bresenham line).
inline std::vector<InkRun> RunsAlong(const Bitmap& bmp, int x0, int y0, int x1, int y1,
                                  ARGB background = 0, int tol = 0)
{
    std::vector<InkRun> runs;
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (int x = x0, y = y0;;) {
        bool ink = IsInk(PixelAt(bmp, x, y), background, tol);
        if (runs.empty() || runs.back().ink != ink)
            runs.push_back({ink, 1});
        else
            ++runs.back().length;
        if (x == x1 && y == y1)
            break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    return runs;
}

// --- golden images -----------------------------------------------------------

// The drawing layer's golden images live in tests/fixtures/gdiplus/.
inline ::testing::AssertionResult MatchesGolden(const Bitmap& bmp, const std::string& name)
{
    return MatchesGoldenImage(bmp, "gdiplus/" + name);
}

} // namespace pf_test
