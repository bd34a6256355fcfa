// The icon file reader: the first image of the directory, bitmap or PNG,
// every image of it, and files that are no icon files or are cut short.
#include "platform/gdiplus/IconFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/gdiplus/PixelProbe.h"
#include "support/IconFiles.h"

namespace {

using pf_test::IconImage;
using pf_test::MakeIconFile;

// kWhite is expected at (0, 0) of an image, where it marks the top left corner.
constexpr Gdiplus::ARGB kIconFileRed = 0xFFE02020;
constexpr Gdiplus::ARGB kGreen = 0xFF20C040;
constexpr Gdiplus::ARGB kIconFileBlue = 0xFF2040E0;
constexpr Gdiplus::ARGB kTranslucent = 0x80336699;
constexpr Gdiplus::ARGB kWhite = 0xFFFFFFFF;

TEST(IconFileTest, TheFirstImageOfTheDirectoryIsRead)
{
    // The images go into the file in the order given, so `size` and `colour` repeat the first
    // element of `images`. A reader that chose by size, smallest or largest, would fail one of the
    // first two cases.
    const struct {
        const char* name;
        std::vector<IconImage> images;
        int size;
        Gdiplus::ARGB colour;
    } cases[] = {
        {"three bitmaps, the smallest first", {{16, kIconFileRed}, {32, kGreen}, {48, kIconFileBlue}}, 16, kIconFileRed},
        {"the largest first", {{48, kIconFileBlue}, {16, kIconFileRed}}, 48, kIconFileBlue},
        {"a PNG image first", {{24, kGreen, true}, {16, kIconFileRed}}, 24, kGreen},
        {"a bitmap before a PNG image", {{32, kIconFileBlue}, {256, kIconFileRed, true}}, 32, kIconFileBlue},
        {"translucent pixels keep their alpha", {{20, kTranslucent}}, 20, kTranslucent},
        {"a 256-pixel image (size byte 0)", {{256, kGreen, true}}, 256, kGreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Gdiplus::Bitmap> icon = pf::ReadIconImage(MakeIconFile(c.images));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->GetWidth(), UINT(c.size));
        EXPECT_EQ(icon->GetHeight(), UINT(c.size));
        EXPECT_EQ(icon->GetPixelFormat(), Gdiplus::PixelFormat32bppARGB);
        // Bitmap images in an icon are stored bottom row first. A reader that did not flip them
        // would put the white pixel at (0, size - 1), where the third check wants the colour.
        EXPECT_COLOUR(*icon, 0, 0, kWhite, 0);
        EXPECT_COLOUR(*icon, c.size - 1, 0, c.colour, 0);
        EXPECT_COLOUR(*icon, 0, c.size - 1, c.colour, 0);
        EXPECT_COLOUR(*icon, c.size / 2, c.size / 2, c.colour, 0);
    }
}

// Returns a changed copy: the low `bytes` bytes of `value` go to offset `at`, lowest first, as
// icon files store numbers. 400 over 2 bytes becomes 0x90, 0x01. An offset outside the file makes
// at() throw.
std::vector<BYTE> WithWord(std::vector<BYTE> file, size_t at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        file.at(at + size_t(i)) = BYTE(value >> (8 * i));
    return file;
}

TEST(IconFileTest, DataThatHoldsNoReadableFirstImageGivesNothing)
{
    const std::vector<BYTE> good = MakeIconFile({{16, kIconFileRed}, {32, kGreen}});
    // The directory is a 6-byte header plus 16 bytes per entry, so the first image starts at 38.
    // Within an entry the data size stands at byte 8 and the data offset at byte 12, hence 6 + 8
    // and 6 + 12 below.
    const uint32_t firstOffset = 6 + 2 * 16;
    std::vector<BYTE> garbage = good;
    // 40 bytes cover the info header of a bitmap, so neither a header size nor a PNG signature is
    // left at the offset.
    for (size_t i = firstOffset; i < firstOffset + 40; ++i)
        garbage[i] = 0xA5;
    const struct {
        const char* name;
        std::vector<BYTE> file;
    } cases[] = {
        {"empty", {}},
        {"a directory header alone", {0, 0, 1, 0, 1, 0}},
        {"reserved word not 0", WithWord(good, 0, 1, 2)},
        {"a cursor file (type 2)", WithWord(good, 2, 2, 2)},
        {"no images", WithWord(good, 4, 0, 2)},
        {"more entries than the file holds", WithWord(good, 4, 400, 2)},
        {"image size 0", WithWord(good, 6 + 8, 0, 4)},
        {"image offset past the end", WithWord(good, 6 + 12, uint32_t(good.size() + 1), 4)},
        {"image size past the end", WithWord(good, 6 + 8, uint32_t(good.size()), 4)},
        {"image size wrapping around", WithWord(good, 6 + 8, 0xFFFFFFF0u, 4)},
        {"image offset inside the header", WithWord(good, 6 + 12, 2, 4)},
        {"no bitmap at the offset", garbage},
        {"a PNG file, not an icon file", pf_test::IconPngData({16, kIconFileRed})},
    };
    // The wrapping case shows why the end has to be computed without overflow: 38 + 0xFFFFFFF0 is
    // 22 in 32 bits, which would look like an end inside the file.
    for (const auto& c : cases)
        EXPECT_EQ(pf::ReadIconImage(c.file), nullptr) << c.name;
}

TEST(IconFileTest, EveryTruncationReadsTheFirstImageOnlyWhenItIsWhole)
{
    for (bool png : {false, true}) {
        const IconImage first{8, kIconFileRed, png};
        const std::vector<BYTE> file = MakeIconFile({first, {16, kIconFileBlue}});
        // The first image directly follows the directory, so it ends here. From this length on
        // reading must succeed, although the second image is still cut.
        const size_t whole
            = 6 + 2 * 16 + (png ? pf_test::IconPngData(first) : pf_test::IconBitmapData(first)).size();
        for (size_t length = 0; length < file.size(); ++length) {
            const std::vector<BYTE> cut(file.begin(), file.begin() + ptrdiff_t(length));
            std::unique_ptr<Gdiplus::Bitmap> icon = pf::ReadIconImage(cut);
            EXPECT_EQ(icon != nullptr, length >= whole) << (png ? "PNG " : "bitmap ") << length;
        }
    }
}

TEST(IconFileTest, EveryImageIsReadInDirectoryOrderLeavingOutWhatCannotBe)
{
    const std::vector<BYTE> three = MakeIconFile({{16, kIconFileRed}, {32, kGreen, true}, {48, kIconFileBlue}});
    std::vector<std::unique_ptr<Gdiplus::Bitmap>> images = pf::ReadIconImages(three);
    ASSERT_EQ(images.size(), 3u);
    const struct {
        UINT size;
        Gdiplus::ARGB colour;
    } expected[] = {{16, kIconFileRed}, {32, kGreen}, {48, kIconFileBlue}};
    for (size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(images[i]->GetWidth(), expected[i].size) << i;
        EXPECT_COLOUR(*images[i], 3, 3, expected[i].colour, 0);
    }

    // The second entry points past the end: the others are still read.
    const std::vector<BYTE> broken = WithWord(three, 6 + 16 + 12, uint32_t(three.size()), 4);
    images = pf::ReadIconImages(broken);
    // The unreadable image leaves no null in the list: the 48-pixel one moves up to index 1.
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0]->GetWidth(), 16u);
    EXPECT_EQ(images[1]->GetWidth(), 48u);

    EXPECT_TRUE(pf::ReadIconImages(WithWord(three, 2, 2, 2)).empty()) << "a cursor file";
    EXPECT_TRUE(pf::ReadIconImages({}).empty());
}

TEST(IconFileTest, LoadingReadsTheFileAndRefusesWhatIsNoFile)
{
    const std::string folder = pf_test::ScratchDir("icon-file");
    pf_test::WriteIconFile(folder + "/three.ico", {{16, kIconFileRed}, {32, kGreen}, {48, kIconFileBlue}});
    std::unique_ptr<Gdiplus::Bitmap> icon = pf::LoadIconImage(folder + "/three.ico");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetWidth(), 16u);
    EXPECT_COLOUR(*icon, 5, 5, kIconFileRed, 0);

    pf_test::WriteFileText(folder + "/empty.ico", "");
    // The empty name leaves the path of the folder itself, which exists but is no file.
    for (const char* name : {"/missing.ico", "/empty.ico", ""})
        EXPECT_EQ(pf::LoadIconImage(folder + name), nullptr) << name;

    // A file beyond 16 MiB is not read.
    std::vector<BYTE> large = MakeIconFile({{16, kIconFileRed}});
    // One byte over the limit, padded with zeros behind a complete image. ReadIconImage accepts
    // the same bytes, so the refusal comes from loading and not from the contents.
    large.resize((size_t(16) << 20) + 1);
    pf_test::WriteFileBytes(folder + "/large.ico", large.data(), large.size());
    EXPECT_NE(pf::ReadIconImage(large), nullptr);
    EXPECT_EQ(pf::LoadIconImage(folder + "/large.ico"), nullptr);
}

} // namespace
