/*
 * Turns GDI+ bitmaps into cairo surfaces and compares them pixel by pixel, either with a PNG from
 * the fixtures directory or with a second bitmap. Both entry points convert through SurfaceOf,
 * hand the surfaces to CompareSurfaces and destroy them afterwards. A comparison that fails on
 * pixels leaves the actual image and a difference map in the output directory. With regeneration
 * switched on in the environment, the golden image is written instead of compared.
 */
#include "support/Golden.h"

#include <filesystem>

#include "support/TestEnv.h"

namespace pf_test {

namespace {

// A pixel that can't be read counts as 0, transparent black, so a failed read shows up as a
// difference instead of stopping the comparison.
Gdiplus::ARGB PixelOf(const Gdiplus::Bitmap& bitmap, int x, int y)
{
    Gdiplus::Color c;
    return bitmap.GetPixel(x, y, &c) == Gdiplus::Ok ? c.GetValue() : 0;
}

// The stride is in bytes and may exceed width * 4, so it is applied to the byte pointer before the
// cast.
uint32_t* Row(cairo_surface_t* surface, int y)
{
    return reinterpret_cast<uint32_t*>(
        cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface));
}

// Compares two surfaces of one size; writes the actual image and the
// difference map under `base` when more than `pixelShare` of the pixels
// differ beyond the rule.
::testing::AssertionResult CompareSurfaces(cairo_surface_t* actual, cairo_surface_t* expected,
    const std::string& label, const std::string& base, double pixelShare)
{
    const int w = cairo_image_surface_get_width(actual), h = cairo_image_surface_get_height(actual);
    // The loops below index both surfaces with the actual image's size, so unequal sizes must
    // leave here; no images are written in that case.
    if (cairo_image_surface_get_width(expected) != w || cairo_image_surface_get_height(expected) != h)
        return ::testing::AssertionFailure() << label << ": the sizes differ";
    // A golden PNG without alpha loads as RGB24: its alpha counts as opaque.
    const bool opaqueExpected = cairo_image_surface_get_format(expected) == CAIRO_FORMAT_RGB24;
    cairo_surface_flush(actual);
    cairo_surface_flush(expected);
    cairo_surface_t* diff = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_surface_flush(diff);
    int beyond = 0;
    for (int y = 0; y < h; ++y) {
        const uint32_t* a = Row(actual, y);
        const uint32_t* e = Row(expected, y);
        uint32_t* d = Row(diff, y);
        for (int x = 0; x < w; ++x) {
            const uint32_t ev = opaqueExpected ? (e[x] | 0xFF000000u) : e[x];
            const int dist = ChannelDistance(a[x], ev);
            beyond += dist > 2 ? 1 : 0;
            // In the map, red marks pixels that count against the limit, grey a tolerated
            // difference of 1 or 2, black equality.
            d[x] = dist > 2 ? 0xFF0000u : (dist > 0 ? 0x808080u : 0x000000u);
        }
    }
    cairo_surface_mark_dirty(diff);
    // The limit itself still passes: a share of 0.25 on 4 x 2 pixels allows 2 differing pixels,
    // and the third fails.
    const double limit = pixelShare * w * h;
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    if (beyond > limit) {
        cairo_surface_write_to_png(actual, (base + ".actual.png").c_str());
        cairo_surface_write_to_png(diff, (base + ".diff.png").c_str());
        result = ::testing::AssertionFailure()
            << label << ": " << beyond << " pixels differ by more than 2 (limit " << limit << "); wrote "
            << base << ".actual.png and .diff.png";
    }
    cairo_surface_destroy(diff);
    return result;
}

// Slashes become underscores so that a name such as "a/b" needs no subdirectory in the output
// directory.
std::string OutputBase(const std::string& name)
{
    std::string flat = name;
    std::replace(flat.begin(), flat.end(), '/', '_');
    return GoldenOutputDir() + "/" + flat;
}

} // namespace

// The caller owns the returned surface and must destroy it.
cairo_surface_t* SurfaceOf(const Gdiplus::Bitmap& bitmap)
{
    const int w = int(bitmap.GetWidth()), h = int(bitmap.GetHeight());
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(s);
    for (int y = 0; y < h; ++y) {
        uint32_t* row = Row(s, y);
        for (int x = 0; x < w; ++x) {
            const Gdiplus::ARGB c = PixelOf(bitmap, x, y);
            const uint32_t a = c >> 24;
            // Cairo's ARGB32 holds premultiplied colour, GDI+ pixels here are straight. Adding 127
            // rounds to nearest: value 255 at alpha 128 gives 32767 / 255 = 128.
            auto pm = [a](uint32_t v) { return (v * a + 127) / 255; };
            row[x] = (a << 24) | (pm((c >> 16) & 0xFF) << 16) | (pm((c >> 8) & 0xFF) << 8) | pm(c & 0xFF);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

std::string GoldenOutputDir()
{
    const char* dir = std::getenv("PF_TEST_TMP");
    std::string out = dir ? dir : std::filesystem::temp_directory_path().string();
    std::filesystem::create_directories(out);
    return out;
}

::testing::AssertionResult MatchesGoldenImage(
    const Gdiplus::Bitmap& bitmap, const std::string& name, double pixelShare)
{
    const std::string golden = FixturesDir() + "/" + name + ".png";
    cairo_surface_t* actual = SurfaceOf(bitmap);
    const char* regenerate = std::getenv("PF_REGENERATE_GOLDEN");
    // Only the exact value "1" regenerates; the test then succeeds without any comparison.
    if (regenerate && std::string(regenerate) == "1") {
        std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
        const cairo_status_t status = cairo_surface_write_to_png(actual, golden.c_str());
        cairo_surface_destroy(actual);
        if (status != CAIRO_STATUS_SUCCESS)
            return ::testing::AssertionFailure() << "cannot write " << golden;
        return ::testing::AssertionSuccess();
    }
    cairo_surface_t* expected = cairo_image_surface_create_from_png(golden.c_str());
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    // Cairo reports a failed load through the surface's status, not a null pointer, and such a
    // surface may still be destroyed below.
    if (cairo_surface_status(expected) != CAIRO_STATUS_SUCCESS)
        result = ::testing::AssertionFailure()
            << "no golden image " << golden << " (PF_REGENERATE_GOLDEN=1 makes it)";
    else
        result = CompareSurfaces(actual, expected, name, OutputBase(name), pixelShare);
    cairo_surface_destroy(expected);
    cairo_surface_destroy(actual);
    return result;
}

::testing::AssertionResult ImagesAlike(const Gdiplus::Bitmap& actual, const Gdiplus::Bitmap& expected,
    const std::string& name, double pixelShare)
{
    cairo_surface_t* a = SurfaceOf(actual);
    cairo_surface_t* e = SurfaceOf(expected);
    ::testing::AssertionResult result = CompareSurfaces(a, e, name, OutputBase(name), pixelShare);
    cairo_surface_destroy(a);
    cairo_surface_destroy(e);
    return result;
}

} // namespace pf_test
