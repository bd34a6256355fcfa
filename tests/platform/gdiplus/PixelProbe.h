#pragma once
// Pixel probes for drawing tests: render into an offscreen Bitmap, then read
// colours, ink boxes and runs, or compare with a golden PNG in
// tests/fixtures/gdiplus/. Colours are unpremultiplied ARGB (as GetPixel gives
// them) unless said otherwise.
//
// Golden images: MatchesGolden(bitmap, "name") compares premultiplied
// channels with |d| <= 2 and tolerates up to 0.1 % of pixels beyond that. On
// failure it writes name.actual.png and name.diff.png into $PF_TEST_TMP (or
// the temporary folder). With PF_REGENERATE_GOLDEN=1 it rewrites the golden
// file instead and passes.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdiplus/Image.h"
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

inline int ChannelDistance(ARGB a, ARGB b)
{
    int d = 0;
    for (int shift = 0; shift < 32; shift += 8)
        d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return d;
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
// side within `tol` pixels.
inline ::testing::AssertionResult ExpectInkBox(const Bitmap& bmp, int left, int top, int right, int bottom,
                                               int tol = 0)
{
    const InkBox box = InkBounds(bmp);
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

// The bitmap's pixels as a premultiplied renderer surface (caller destroys).
inline cairo_surface_t* SurfaceOf(const Bitmap& bmp)
{
    int w = int(bmp.GetWidth()), h = int(bmp.GetHeight());
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < w; ++x) {
            ARGB c = PixelAt(bmp, x, y);
            uint32_t a = c >> 24;
            auto pm = [a](uint32_t v) { return (v * a + 127) / 255; };
            row[x] = (a << 24) | (pm((c >> 16) & 0xFF) << 16) | (pm((c >> 8) & 0xFF) << 8) | pm(c & 0xFF);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

inline std::string GoldenOutputDir()
{
    const char* dir = std::getenv("PF_TEST_TMP");
    std::string out = dir ? dir : std::filesystem::temp_directory_path().string();
    std::filesystem::create_directories(out);
    return out;
}

inline ::testing::AssertionResult MatchesGolden(const Bitmap& bmp, const std::string& name)
{
    const std::string golden = FixturesDir() + "/gdiplus/" + name + ".png";
    cairo_surface_t* actual = SurfaceOf(bmp);
    const char* regenerate = std::getenv("PF_REGENERATE_GOLDEN");
    if (regenerate && std::string(regenerate) == "1") {
        std::filesystem::create_directories(FixturesDir() + "/gdiplus");
        cairo_status_t st = cairo_surface_write_to_png(actual, golden.c_str());
        cairo_surface_destroy(actual);
        if (st != CAIRO_STATUS_SUCCESS)
            return ::testing::AssertionFailure() << "cannot write " << golden;
        return ::testing::AssertionSuccess();
    }

    cairo_surface_t* expected = cairo_image_surface_create_from_png(golden.c_str());
    if (cairo_surface_status(expected) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(expected);
        cairo_surface_destroy(actual);
        return ::testing::AssertionFailure()
               << "no golden image " << golden << " (PF_REGENERATE_GOLDEN=1 makes it)";
    }
    int w = cairo_image_surface_get_width(actual), h = cairo_image_surface_get_height(actual);
    if (cairo_image_surface_get_width(expected) != w || cairo_image_surface_get_height(expected) != h) {
        cairo_surface_destroy(expected);
        cairo_surface_destroy(actual);
        return ::testing::AssertionFailure() << name << ": size differs from the golden image";
    }
    // Both surfaces are ARGB32 (the golden PNG has alpha) or RGB24; compare as
    // 32-bit words with alpha forced for RGB24.
    const bool opaqueGolden = cairo_image_surface_get_format(expected) == CAIRO_FORMAT_RGB24;
    cairo_surface_t* diff = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_surface_flush(diff);
    int beyond = 0;
    for (int y = 0; y < h; ++y) {
        auto* a = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(actual)
                                              + y * cairo_image_surface_get_stride(actual));
        auto* e = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(expected)
                                              + y * cairo_image_surface_get_stride(expected));
        auto* d = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(diff)
                                              + y * cairo_image_surface_get_stride(diff));
        for (int x = 0; x < w; ++x) {
            uint32_t ev = opaqueGolden ? (e[x] | 0xFF000000u) : e[x];
            int dist = ChannelDistance(a[x], ev);
            if (dist > 2)
                ++beyond;
            d[x] = dist > 2 ? 0xFF0000u : (dist > 0 ? 0x808080u : 0x000000u);
        }
    }
    cairo_surface_mark_dirty(diff);
    const double limit = 0.001 * w * h;
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    if (beyond > limit) {
        std::string base = GoldenOutputDir() + "/" + name;
        cairo_surface_write_to_png(actual, (base + ".actual.png").c_str());
        cairo_surface_write_to_png(diff, (base + ".diff.png").c_str());
        result = ::testing::AssertionFailure()
                 << name << ": " << beyond << " pixels differ by more than 2 (limit " << limit
                 << "); wrote " << base << ".actual.png and .diff.png";
    }
    cairo_surface_destroy(diff);
    cairo_surface_destroy(expected);
    cairo_surface_destroy(actual);
    return result;
}

} // namespace pf_test
