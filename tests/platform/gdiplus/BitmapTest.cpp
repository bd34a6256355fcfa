// Bitmaps: sizes, formats, exact pixel round trips, clones and locked pixels.
// (Image.cpp holds Image and Bitmap.)
#include <gtest/gtest.h>

#include <memory>

#include "PixelProbe.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"

using namespace Gdiplus;
using pf_test::PixelAt;

namespace {

// Translucent and edge colours that premultiplied storage alone would lose.
const ARGB kColours[] = {0x80123456, 0x01FF8040, 0x00FFFFFF, 0x7F7F7F7F, 0xFEFDFCFB, 0xFF000000, 0x00000000,
                         0x03030201};

} // namespace

TEST(BitmapTest, NewBitmapsAreTransparentAndReportTheirFormat)
{
    // The two formats without alpha must start as opaque black, 0xFF000000, while the two with
    // alpha start as 0. Pixel (6, 4) is the last one of the 7 by 5 bitmap, so reading it also
    // shows that the whole area is addressable.
    const PixelFormat formats[] = {PixelFormat32bppARGB, PixelFormat32bppPARGB, PixelFormat32bppRGB,
                                   PixelFormat24bppRGB};
    for (PixelFormat f : formats) {
        Bitmap b(7, 5, f);
        EXPECT_EQ(Ok, b.GetLastStatus());
        EXPECT_EQ(7u, b.GetWidth());
        EXPECT_EQ(5u, b.GetHeight());
        EXPECT_EQ(f, b.GetPixelFormat());
        EXPECT_EQ(ImageTypeBitmap, b.GetType());
        ARGB expected = (f == PixelFormat32bppRGB || f == PixelFormat24bppRGB) ? 0xFF000000 : 0;
        EXPECT_EQ(expected, PixelAt(b, 6, 4));
    }
}

TEST(BitmapTest, SizeLimits)
{
    struct Case {
        int w, h;
        Status status;
    };
    // Sizes of zero or less are bad arguments, while sizes that are too large count as failed
    // allocations. The side and the area are limited separately: 40000 x 1 is a small area with
    // too long a side, whereas 10000 x 10000 has sides well under the accepted 32767 but would
    // need 400 MB at four bytes a pixel.
    const Case cases[] = {
        {0, 10, InvalidParameter}, {10, 0, InvalidParameter}, {-5, 10, InvalidParameter},
        {40000, 1, OutOfMemory},   {1, 40000, OutOfMemory},   {10000, 10000, OutOfMemory},
        {32767, 1, Ok},            {1, 1, Ok},
    };
    for (const Case& k : cases) {
        Bitmap b(k.w, k.h);
        EXPECT_EQ(k.status, b.GetLastStatus()) << k.w << " x " << k.h;
        // A constructor can only report failure through its status, so a failed bitmap must stay
        // usable as an object: it has no width, and it refuses even pixel (0, 0).
        if (k.status != Ok) {
            EXPECT_EQ(0u, b.GetWidth());
            Color c;
            EXPECT_EQ(InvalidParameter, b.GetPixel(0, 0, &c));
        }
    }
    // The size is valid here, so the refusal can only come from the format value.
    Bitmap odd(4, 4, PixelFormat(0x12345678));
    EXPECT_EQ(InvalidParameter, odd.GetLastStatus());
}

TEST(BitmapTest, UnpremultipliedPixelsRoundTripExactly)
{
    Bitmap b(4, 4, PixelFormat32bppARGB);
    // The comparison allows no tolerance. With 0x01FF8040, alpha 1 leaves a premultiplied channel
    // only the values 0 and 1, so 0x80 and 0x40 could not be recovered from it; 0x00FFFFFF would
    // collapse to 0.
    for (ARGB c : kColours) {
        EXPECT_EQ(Ok, b.SetPixel(1, 2, Color(c)));
        EXPECT_EQ(c, PixelAt(b, 1, 2)) << pf_test::Hex(c);
    }
    Color c;
    // Coordinates count from zero, so x = 4 is one past the last column. A refused call must also
    // leave its error in the bitmap's last status.
    EXPECT_EQ(InvalidParameter, b.GetPixel(4, 0, &c));
    EXPECT_EQ(InvalidParameter, b.GetPixel(0, -1, &c));
    EXPECT_EQ(InvalidParameter, b.SetPixel(-1, 0, Color(0xFFFFFFFF)));
    EXPECT_EQ(InvalidParameter, b.GetLastStatus());
}

TEST(BitmapTest, PremultipliedAndOpaqueFormatsConvert)
{
    Bitmap p(2, 2, PixelFormat32bppPARGB);
    for (ARGB c : kColours) {
        p.SetPixel(0, 0, Color(c));
        ARGB back = PixelAt(p, 0, 0);
        // Alpha itself is stored unscaled and must match exactly. At alpha 0x80 a stored step is
        // worth about two colour levels, so rounding costs at most one: 0x12 (18) is stored as 9
        // and comes back as 18. At lower alpha the steps grow coarser, hence the limit below.
        EXPECT_EQ(c >> 24, back >> 24);
        // Colour channels survive premultiplication only to its precision.
        if ((c >> 24) >= 0x80) {
            EXPECT_LE(pf_test::ChannelDistance(c, back), 1) << pf_test::Hex(c);
        }
    }
    Bitmap rgb(2, 2, PixelFormat32bppRGB);
    rgb.SetPixel(1, 1, Color(0x80123456));
    // The alpha is dropped, not applied: the channels 12, 34, 56 come back undimmed under an
    // opaque alpha.
    EXPECT_EQ(0xFF123456u, PixelAt(rgb, 1, 1));
}

TEST(BitmapTest, DrawingKeepsTheExactValuesOfUntouchedPixels)
{
    Bitmap b(10, 10, PixelFormat32bppARGB);
    b.SetPixel(9, 9, Color(0x01FF8040));
    b.SetPixel(0, 0, Color(0x80123456));
    {
        // The inner scope destroys the Graphics before the pixels are read. The fill covers x and
        // y from 2 to 5, so both corner pixels must keep values that a trip through premultiplied
        // form could alter.
        Graphics g(&b);
        SolidBrush brush(0x80FF0000);
        g.FillRectangle(&brush, 2, 2, 4, 4);
    }
    EXPECT_EQ(0x01FF8040u, PixelAt(b, 9, 9));
    EXPECT_EQ(0x80123456u, PixelAt(b, 0, 0));
    EXPECT_EQ(0x80FF0000u, PixelAt(b, 3, 3));
    // A pixel that drawing changed takes the drawn value.
    {
        // Pixel (0, 0) still has an exact value from SetPixel. Opaque blue must replace it, or
        // reads would return the stale colour.
        Graphics g(&b);
        SolidBrush brush(0xFF0000FF);
        g.FillRectangle(&brush, 0, 0, 1, 1);
    }
    EXPECT_EQ(0xFF0000FFu, PixelAt(b, 0, 0));
}

TEST(BitmapTest, ClonesConvertOrKeepTheFormat)
{
    Bitmap b(6, 4, PixelFormat32bppARGB);
    // Eight colours fill row 0 and the first two pixels of row 1.
    for (int i = 0; i < 8; ++i)
        b.SetPixel(i % 6, i / 6, Color(kColours[i]));

    std::unique_ptr<Bitmap> same(static_cast<Bitmap*>(b.Clone()));
    ASSERT_TRUE(same);
    EXPECT_EQ(PixelFormat32bppARGB, same->GetPixelFormat());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(kColours[i], PixelAt(*same, i % 6, i / 6));

    // The clone starts at source column 1, so its pixel (2, 0) is source pixel (3, 0), which holds
    // kColours[3]. Converting to premultiplied form may move a channel by one.
    std::unique_ptr<Bitmap> part(b.Clone(Rect(1, 0, 3, 2), PixelFormat32bppPARGB));
    ASSERT_TRUE(part);
    EXPECT_EQ(3u, part->GetWidth());
    EXPECT_EQ(PixelFormat32bppPARGB, part->GetPixelFormat());
    EXPECT_LE(pf_test::ChannelDistance(kColours[3], PixelAt(*part, 2, 0)), 1);

    // Premultiplied pixels copied between premultiplied bitmaps stay bit-exact.
    std::unique_ptr<Bitmap> again(part->Clone(Rect(0, 0, 3, 2), PixelFormat32bppPARGB));
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(PixelAt(*part, x, 0), PixelAt(*again, x, 0));

    // Columns 4 to 6 do not fit in a width of 6. The area is not clipped: the clone is null and
    // the source bitmap records the error. A zero width is refused too.
    EXPECT_EQ(nullptr, b.Clone(Rect(4, 0, 3, 2), PixelFormat32bppARGB));
    EXPECT_EQ(InvalidParameter, b.GetLastStatus());
    EXPECT_EQ(nullptr, b.Clone(RectF(0, 0, 0, 2), PixelFormat32bppARGB));
}

TEST(BitmapTest, LockBitsReadsAndWritesInTheAskedFormat)
{
    Bitmap b(4, 3, PixelFormat32bppARGB);
    b.SetPixel(2, 1, Color(0x80FF0000));

    BitmapData d;
    // Scan0 points at the first pixel of the locked area, not of the bitmap, so px[1] is bitmap
    // pixel (2, 1). The stride is 8 because a row of the area holds two four-byte pixels.
    Rect r(1, 1, 2, 2);
    ASSERT_EQ(Ok, b.LockBits(&r, ImageLockModeRead, PixelFormat32bppPARGB, &d));
    EXPECT_EQ(2u, d.Width);
    EXPECT_EQ(2u, d.Height);
    EXPECT_EQ(8, d.Stride);
    auto* px = static_cast<uint32_t*>(d.Scan0);
    EXPECT_EQ(0x80800000u, px[1]); // premultiplied
    BitmapData other;
    // One lock excludes another, even for reading, so the first must be released before the bitmap
    // is locked again.
    EXPECT_EQ(WrongState, b.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &other));
    EXPECT_EQ(Ok, b.UnlockBits(&d));

    // A null rectangle locks the whole bitmap, so pixel (2, 1) is at index 1 * 4 + 2. The write to
    // px[0] is checked only after UnlockBits, which ends the access.
    ASSERT_EQ(Ok, b.LockBits(nullptr, ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, &d));
    px = static_cast<uint32_t*>(d.Scan0);
    EXPECT_EQ(0x80FF0000u, px[1 * 4 + 2]);
    px[0] = 0x40102030;
    EXPECT_EQ(Ok, b.UnlockBits(&d));
    EXPECT_EQ(0x40102030u, PixelAt(b, 0, 0));

    // A caller's buffer in premultiplied form.
    uint32_t buffer[2] = {0x80400000, 0xFF00FF00};
    // With ImageLockModeUserInputBuf, Scan0 and Stride are inputs and must be set before LockBits.
    // The buffer must outlive the lock.
    d.Scan0 = buffer;
    d.Stride = 8;
    Rect row(0, 2, 2, 1);
    ASSERT_EQ(Ok, b.LockBits(&row, ImageLockModeWrite | ImageLockModeUserInputBuf, PixelFormat32bppPARGB, &d));
    EXPECT_EQ(Ok, b.UnlockBits(&d));
    // Unpremultiplying 0x40 at alpha 0x80 gives 64 * 255 / 128 = 127.5, rounded to 0x80.
    EXPECT_EQ(0x80800000u, PixelAt(b, 0, 2));
    EXPECT_EQ(0xFF00FF00u, PixelAt(b, 1, 2));

    Rect outside(3, 0, 2, 1);
    EXPECT_EQ(InvalidParameter, b.LockBits(&outside, ImageLockModeRead, PixelFormat32bppARGB, &d));
    EXPECT_EQ(InvalidParameter, b.LockBits(nullptr, ImageLockModeRead, PixelFormat24bppRGB, &d));
    // The two refused locks must leave nothing locked, so there is nothing to unlock.
    EXPECT_EQ(InvalidParameter, b.UnlockBits(&d));
}

TEST(BitmapTest, ConstructedFromPixelRows)
{
    // Bytes run blue, green, red, alpha, so 30 20 10 80 reads as 0x80102030.
    const BYTE bgra[] = {0x30, 0x20, 0x10, 0x80, 0xFF, 0x00, 0x00, 0xFF, // row 0
                         0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04};
    Bitmap b(2, 2, 8, PixelFormat32bppARGB, bgra);
    EXPECT_EQ(Ok, b.GetLastStatus());
    EXPECT_EQ(0x80102030u, PixelAt(b, 0, 0));
    EXPECT_EQ(0xFF0000FFu, PixelAt(b, 1, 0));
    EXPECT_EQ(0x04030201u, PixelAt(b, 1, 1));

    // Two three-byte pixels take six bytes; the last two are padding up to the stride of 8 and
    // must not be read as colour.
    const BYTE bgr[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0, 0};
    Bitmap rgb(2, 1, 8, PixelFormat24bppRGB, bgr);
    EXPECT_EQ(0xFF030201u, PixelAt(rgb, 0, 0));
    EXPECT_EQ(0xFF060504u, PixelAt(rgb, 1, 0));

    // Four pixels need 16 bytes a row, more than the stride of 8.
    Bitmap narrow(4, 1, 8, PixelFormat32bppARGB, bgra);
    EXPECT_EQ(InvalidParameter, narrow.GetLastStatus());
}
