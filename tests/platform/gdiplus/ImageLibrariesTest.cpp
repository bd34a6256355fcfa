// gdk-pixbuf and giflib are opened by the first picture that needs them,
// not by the loader: a process that reads or writes no such picture never
// maps them. (ctest runs each test in a process of its own; libtiff is
// linked into this test program for the codec tests, so it is not looked
// at here.)
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdiplus/ImageCodecs.h"
#include "platform/gdiplus/PictureBytes.h"

using namespace Gdiplus;
using pf_test::Encode;

namespace {

bool IsMapped(const std::string& library)
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(library) != std::string::npos)
            return true;
    return false;
}

TEST(ImageLibrariesTest, EachLibraryIsMappedByTheFirstPictureThatNeedsItAndWorks)
{
    Bitmap picture(5, 3, PixelFormat32bppARGB);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            picture.SetPixel(x, y, Color(255, BYTE(50 * x), BYTE(80 * y), 7));
    // BMP is written by the program itself; no library is needed for it.
    const std::vector<BYTE> bmp = Encode(picture, "image/bmp");
    struct Case {
        const char* library;
        std::function<void()> use;
    };
    const Case cases[] = {
        {"libgdk_pixbuf",
            [&] {
                // BMP is read through gdk-pixbuf's loader.
                Bitmap read(bmp, PixelFormat32bppARGB);
                ASSERT_EQ(Ok, read.GetLastStatus());
                Color colour;
                read.GetPixel(4, 2, &colour);
                EXPECT_EQ(colour.GetValue(), Color(255, 200, 160, 7).GetValue());
            }},
        {"libgif",
            [&] {
                const std::vector<BYTE> gif = Encode(picture, "image/gif");
                ASSERT_GE(gif.size(), 6u);
                EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        EXPECT_FALSE(IsMapped(c.library));
        c.use();
        EXPECT_TRUE(IsMapped(c.library));
    }
}

} // namespace
