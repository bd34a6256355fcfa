/*
 * Checks how a bitmap holder gets its picture, from a bitmap in memory or from a file, and how two
 * holders are compared. The helpers draw small pictures, encode them or build a file byte by byte,
 * and write them to a scratch folder that the fixture sets up before each test. Holders then open
 * those files, and the tests look at size, pixel format and pixels. Files that cannot be read must
 * give a holder without an image rather than a failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/graph/BitmapHolder.h"
#include "platform/gdiplus/ImageCodecs.h"
#include "support/TestEnv.h"

namespace {

using namespace Gdiplus;

// A small picture with opaque and translucent pixels; `variant` changes one.
Bitmap* Picture(int width, int height, int variant = 0)
{
    // The caller owns the result. Column 0 has alpha 128 and the rest 255, so both kinds of pixel
    // go through saving and comparing. Red is 40 times x and would wrap from a width of 8 on.
    auto* bitmap = new Bitmap(width, height, PixelFormat32bppARGB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap->SetPixel(x, y, Color(BYTE(x == 0 ? 128 : 255), BYTE(40 * x), BYTE(30 * y), BYTE(90)));
    // Only the bottom right pixel changes, so a comparison has to reach the very last pixel to
    // notice it. A variant of 0 leaves the picture as it is.
    if (variant)
        bitmap->SetPixel(width - 1, height - 1, Color(255, 1, 2, BYTE(variant)));
    return bitmap;
}

void SaveAs(Bitmap* bitmap, const char* mime, const std::string& path)
{
    CLSID clsid;
    // A failed ASSERT leaves only this helper; the calling test goes on and then finds no file to
    // open.
    ASSERT_GE(FindImageEncoder(mime, &clsid), 0);
    std::vector<BYTE> bytes;
    ASSERT_EQ(bitmap->Save(bytes, &clsid), Ok);
    pf_test::WriteFileBytes(path, bytes.data(), bytes.size());
}

void WriteBytes(const std::string& path, const std::vector<BYTE>& bytes)
{
    pf_test::WriteFileBytes(path, bytes.data(), bytes.size());
}

// A 3 x 2 bitmap file of 24 bits per pixel, bottom-up, rows padded to 4 bytes.
std::vector<BYTE> Bmp24()
{
    std::vector<BYTE> file;
    // Numbers are stored low byte first, and the 32-bit writer sends its low half first for the
    // same reason.
    auto u16 = [&](uint16_t v) { file.push_back(BYTE(v)); file.push_back(BYTE(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(uint16_t(v)); u16(uint16_t(v >> 16)); };
    // Three pixels of 3 bytes make 9, padded to 12, so two rows take 24 bytes and the whole file
    // 78, counting the 54 bytes of headers.
    const uint32_t rowBytes = 12, pixelBytes = rowBytes * 2;
    file.push_back('B');
    file.push_back('M');
    u32(54 + pixelBytes);
    u32(0);
    u32(54);
    u32(40);
    u32(3);
    u32(2);
    u16(1);
    u16(24);
    u32(0);
    u32(pixelBytes);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    // The first row written is the bottom one, with green 100; the top row follows with 101.
    for (int row = 0; row < 2; ++row) {
        for (int x = 0; x < 3; ++x) {
            file.push_back(BYTE(10 * x));      // blue
            file.push_back(BYTE(100 + row));   // green
            file.push_back(BYTE(200));         // red
        }
        for (uint32_t pad = 9; pad < rowBytes; ++pad)
            file.push_back(0);
    }
    return file;
}

class BitmapHolderTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = pf_test::ScratchDir("bitmap-holder"); }
    std::string Path(const char* name) const { return m_dir + "/" + name; }
    std::string m_dir;
};

TEST_F(BitmapHolderTest, HolderTakesOverABitmap)
{
    Bitmap* bitmap = Picture(4, 3);
    // The holder owns the bitmap from here on, so the test does not delete it.
    CBitmapHolder holder(bitmap);
    EXPECT_EQ(holder.GetBitmap(), bitmap);
    EXPECT_EQ(holder.m_width, 4u);
    EXPECT_EQ(holder.m_height, 3u);
    EXPECT_TRUE(holder.m_path.IsEmpty());
    EXPECT_EQ(holder.m_useCount, 0);
    EXPECT_TRUE(holder.IsKindOf(RUNTIME_CLASS(CBitmapHolder)));

    // Without an image the result is still a holder, not null, and the caller has to delete it.
    CBitmapHolder* made = CBitmapHolder::FromImage(nullptr);
    EXPECT_FALSE(made->HasImage());
    EXPECT_EQ(made->m_width, 0u);
    delete made;
}

TEST_F(BitmapHolderTest, FilesOfTheSamePictureCompareEqual)
{
    Bitmap* picture = Picture(5, 4);
    SaveAs(picture, "image/png", Path("a.png"));
    SaveAs(picture, "image/png", Path("b.png"));
    delete picture;
    Bitmap* other = Picture(5, 4, 77);
    SaveAs(other, "image/png", Path("other.png"));
    delete other;
    Bitmap* wider = Picture(6, 4);
    SaveAs(wider, "image/png", Path("wider.png"));
    delete wider;

    CBitmapHolder a(CString(Path("a.png").c_str()));
    CBitmapHolder b(CString(Path("b.png").c_str()));
    CBitmapHolder changed(CString(Path("other.png").c_str()));
    CBitmapHolder widerHolder(CString(Path("wider.png").c_str()));
    ASSERT_TRUE(a.HasImage());
    EXPECT_EQ(a.m_path, CString(Path("a.png").c_str()));
    EXPECT_EQ(a.GetBitmap()->GetPixelFormat(), PixelFormat32bppPARGB);
    EXPECT_TRUE(a.HasSameImage(&b));
    EXPECT_TRUE(b.HasSameImage(&a));
    EXPECT_FALSE(a.HasSameImage(&changed));
    // Pictures of different size are never the same, whichever of the two is asked; the 5 x 4 one
    // matches the left part of the 6 x 4 one.
    EXPECT_FALSE(a.HasSameImage(&widerHolder));
    EXPECT_FALSE(widerHolder.HasSameImage(&a));
}

TEST_F(BitmapHolderTest, PicturesAreComparedOverWhite)
{
    // Fully transparent pixels of any colour look the same: white.
    auto* red = new Bitmap(2, 2, PixelFormat32bppARGB);
    auto* blue = new Bitmap(2, 2, PixelFormat32bppARGB);
    // Alpha is 0 in all four pixels and only the hidden colour differs. Comparing raw pixel values
    // would call these two different.
    for (int i = 0; i < 4; ++i) {
        red->SetPixel(i % 2, i / 2, Color(0, 255, 0, 0));
        blue->SetPixel(i % 2, i / 2, Color(0, 0, 0, 255));
    }
    CBitmapHolder a(red), b(blue);
    EXPECT_TRUE(a.HasSameImage(&b));
}

TEST_F(BitmapHolderTest, A24BitFileBecomesPremultiplied32Bit)
{
    WriteBytes(Path("rgb.bmp"), Bmp24());
    // Stored names may use backslashes.
    std::string stored = Path("rgb.bmp");
    for (char& c : stored)
        if (c == '/')
            c = '\\';
    CBitmapHolder holder{CString(stored.c_str())};
    ASSERT_TRUE(holder.HasImage());
    EXPECT_EQ(holder.m_width, 3u);
    EXPECT_EQ(holder.m_height, 2u);
    EXPECT_EQ(holder.GetBitmap()->GetPixelFormat(), PixelFormat32bppPARGB);
    Color pixel;
    // For x = 2 in the top row the file holds blue 10 x 2 = 20, green 100 + 1 = 101 and red 200.
    // With alpha 255 premultiplying leaves these values unchanged.
    ASSERT_EQ(holder.GetBitmap()->GetPixel(2, 0, &pixel), Ok);
    // Row 0 is the top row, stored last.
    EXPECT_EQ(pixel.GetValue(), Color(255, 200, 101, 20).GetValue());
}

TEST_F(BitmapHolderTest, MissingOrBrokenFilesLeaveAnEmptyHolder)
{
    WriteBytes(Path("broken.png"), {0x89, 'P', 'N', 'G', 1, 2, 3});
    // Three ways to fail: no file, a file that breaks off after a few bytes, and a folder in place
    // of a file.
    for (const std::string& path : {Path("missing.png"), Path("broken.png"), m_dir}) {
        SCOPED_TRACE(path);
        CBitmapHolder holder{CString(path.c_str())};
        EXPECT_FALSE(holder.HasImage());
        EXPECT_EQ(holder.m_width, 0u);
        EXPECT_EQ(holder.m_height, 0u);
        // Without an image there is nothing to match, so the holder does not even equal itself.
        EXPECT_FALSE(holder.HasSameImage(&holder));
    }
}

} // namespace
