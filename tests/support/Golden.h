#pragma once
// Golden images for every drawing suite: a bitmap is compared with a PNG kept
// under tests/fixtures/<name>.png, premultiplied channels within 2 of each
// other, with up to 0.1 % of the pixels allowed beyond that (a share a check
// may widen for text-heavy pictures, kTextPixelShare). On failure the
// actual image and a difference map are written beside the test's temporary
// files ($PF_TEST_TMP or the temporary folder) as <base>.actual.png and
// <base>.diff.png. With PF_REGENERATE_GOLDEN=1 the golden file is written
// instead and the check passes.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/gdiplus/Image.h"

namespace pf_test {

// The share of pixels that may differ beyond the channel rule.
constexpr double kPixelShare = 0.001;
// Pictures of mostly text drawn by the display's own toolkit (menus,
// dialogs), where glyph edges may land a little differently between runs.
constexpr double kTextPixelShare = 0.01;

// The largest difference between the four channels of two colours.
inline int ChannelDistance(Gdiplus::ARGB a, Gdiplus::ARGB b)
{
    int d = 0;
    for (int shift = 0; shift < 32; shift += 8)
        d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return d;
}

// The bitmap's pixels as a premultiplied renderer surface (caller destroys).
cairo_surface_t* SurfaceOf(const Gdiplus::Bitmap& bitmap);

// Where failed comparisons leave their images.
std::string GoldenOutputDir();

// name: the path under tests/fixtures without ".png", e.g. "gdiplus/shapes".
::testing::AssertionResult MatchesGoldenImage(
    const Gdiplus::Bitmap& bitmap, const std::string& name, double pixelShare = kPixelShare);

// Two images of the same size alike by the golden rule; `name` labels the
// images written on failure.
::testing::AssertionResult ImagesAlike(const Gdiplus::Bitmap& actual, const Gdiplus::Bitmap& expected,
    const std::string& name, double pixelShare = kPixelShare);

} // namespace pf_test
