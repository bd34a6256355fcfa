/*
 * Encodes bitmaps as BMP, JPEG, GIF, TIFF and PNG, decodes the bytes again and compares the
 * pixels. Blocks and Smooth make the pictures, Encode and Decode form the round trip, and
 * MaxDifference reduces the result to one number. Other tests give the decoder bytes it has to
 * refuse, made by patching header fields, cutting files short or changing random bytes, and expect
 * UnknownImageFormat. Layouts that need another writer are built by hand in OneBitBmp or with
 * libtiff and libpng.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <png.h>
#include <tiffio.h>

#include "platform/gdiplus/ImageCodecs.h"
#include "platform/gdiplus/PictureBytes.h"
#include "platform/gdiplus/PixelProbe.h"

using namespace Gdiplus;
using pf_test::Encode;
using pf_test::EncoderFor;

namespace {

// 37 x 23 (odd sizes exercise row padding), a few dozen colours in blocks.
std::unique_ptr<Bitmap> Blocks(bool translucent)
{
    // There are at most 10 x 6 x 3 = 180 colours, so a GIF palette of 256 holds them all and its
    // round trip can be exact. At 3 bytes a pixel a row takes 111 bytes, which BMP pads to 112.
    auto bitmap = std::make_unique<Bitmap>(37, 23, PixelFormat32bppARGB);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            const BYTE a = translucent ? BYTE(40 + 50 * ((x / 8) % 5)) : 255;
            bitmap->SetPixel(x, y, Color(a, BYTE(x / 4 * 28), BYTE(y / 4 * 40), BYTE((x + y) % 3 * 100)));
        }
    return bitmap;
}

// A gentle two-way ramp: many colours, no edges.
std::unique_ptr<Bitmap> Smooth(int size)
{
    // At size 64 red and green take 64 values each, which makes 4096 colours, far more than a GIF
    // palette holds. Blue only moves between 97 and 159.
    auto bitmap = std::make_unique<Bitmap>(size, size, PixelFormat32bppARGB);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            bitmap->SetPixel(x, y, Color(255, BYTE(x * 255 / size), BYTE(y * 255 / size), BYTE(128 + (x - y) / 2)));
    return bitmap;
}

// The largest channel distance over the pixel pairs; 0 means the pictures agree. It walks the size
// of `a` without comparing sizes, so a test that depends on them has to check them itself.
int MaxDifference(Bitmap& a, Bitmap& b)
{
    int worst = 0;
    for (int y = 0; y < int(a.GetHeight()); ++y)
        for (int x = 0; x < int(a.GetWidth()); ++x)
            worst = std::max(worst, pf_test::ChannelDistance(pf_test::PixelAt(a, x, y), pf_test::PixelAt(b, x, y)));
    return worst;
}

std::unique_ptr<Bitmap> Decode(const std::vector<BYTE>& bytes)
{
    // FromStream returns a raw pointer that the caller owns. A failed decode still gives an
    // object, so the tests look at GetLastStatus and not for null.
    return std::unique_ptr<Bitmap>(Bitmap::FromStream(bytes));
}

} // namespace

TEST(ImageCodecsTest, EncodersAreListedAndFoundByMimeType)
{
    UINT count = 0, size = 0;
    ASSERT_EQ(Ok, GetImageEncodersSize(&count, &size));
    ASSERT_EQ(5u, count);
    std::vector<ImageCodecInfo> encoders(count);
    EXPECT_EQ(InvalidParameter, GetImageEncoders(count, size - 1, encoders.data()));
    ASSERT_EQ(Ok, GetImageEncoders(count, size, encoders.data()));
    const char* mimes[] = {"image/bmp", "image/jpeg", "image/gif", "image/tiff", "image/png"};
    for (int i = 0; i < 5; ++i) {
        CLSID clsid;
        // The result is the index in the encoder list, so the order of `mimes` matters, and the
        // CLSID found must belong to the same entry.
        EXPECT_EQ(i, FindImageEncoder(mimes[i], &clsid));
        EXPECT_STREQ(mimes[i], encoders[size_t(i)].MimeType);
        EXPECT_TRUE(clsid == encoders[size_t(i)].Clsid);
    }
    // -1 means not found. The match is exact: neither the alias image/jpg nor upper case is
    // accepted.
    EXPECT_EQ(-1, FindImageEncoder("image/jpg", nullptr));
    EXPECT_EQ(-1, FindImageEncoder("IMAGE/PNG", nullptr));
    EXPECT_EQ(-1, FindImageEncoder(nullptr, nullptr));
}

TEST(ImageCodecsTest, LosslessFormatsRoundTripExactly)
{
    struct Case {
        const char* mime;
        bool translucent;
    };
    // JPEG is absent because it is lossy, and translucent GIF because a GIF pixel is either opaque
    // or fully transparent.
    const Case cases[] = {
        {"image/png", false}, {"image/png", true},  {"image/bmp", false}, {"image/bmp", true},
        {"image/tiff", false}, {"image/tiff", true}, {"image/gif", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mime << (c.translucent ? " translucent" : " opaque"));
        auto original = Blocks(c.translucent);
        const std::vector<BYTE> bytes = Encode(*original, c.mime);
        auto decoded = Decode(bytes);
        ASSERT_EQ(Ok, decoded->GetLastStatus());
        EXPECT_EQ(PixelFormat32bppARGB, decoded->GetPixelFormat());
        ASSERT_EQ(37u, decoded->GetWidth());
        ASSERT_EQ(23u, decoded->GetHeight());
        EXPECT_EQ(0, MaxDifference(*original, *decoded));
    }
}

TEST(ImageCodecsTest, BitmapsOfEveryPixelFormatSave)
{
    auto original = Blocks(false);
    // An opaque original loses nothing in these formats: premultiplying by alpha 255 changes no
    // channel, and the RGB formats drop an alpha that is 255 anyway.
    const PixelFormat formats[] = {PixelFormat32bppPARGB, PixelFormat32bppRGB, PixelFormat24bppRGB};
    for (PixelFormat format : formats) {
        std::unique_ptr<Bitmap> copy(original->Clone(0, 0, 37, 23, format));
        ASSERT_NE(nullptr, copy);
        auto decoded = Decode(Encode(*copy, "image/png"));
        ASSERT_EQ(Ok, decoded->GetLastStatus()) << format;
        EXPECT_EQ(0, MaxDifference(*original, *decoded)) << format;
    }
}

TEST(ImageCodecsTest, GifKeepsTransparencyAndReducesManyColours)
{
    // Each position has its own colour, and a quarter of the 256 pixels are transparent. That
    // leaves 192 opaque colours and one transparent entry, which fit the palette, so opaque pixels
    // must match exactly.
    Bitmap holes(16, 16, PixelFormat32bppARGB);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            holes.SetPixel(x, y, Color((x + y) % 4 == 0 ? 0 : 255, BYTE(x * 16), BYTE(y * 16), 0));
    auto decoded = Decode(Encode(holes, "image/gif"));
    ASSERT_EQ(Ok, decoded->GetLastStatus());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const ARGB expected = pf_test::PixelAt(holes, x, y);
            const ARGB actual = pf_test::PixelAt(*decoded, x, y);
            if (expected >> 24 == 0) {
                EXPECT_EQ(0u, actual >> 24) << x << "," << y;
            } else {
                EXPECT_EQ(expected, actual) << x << "," << y;
            }
        }

    // 4096 colours: median cut to at most 256, each pixel close to its own.
    auto ramp = Smooth(64);
    decoded = Decode(Encode(*ramp, "image/gif"));
    ASSERT_EQ(Ok, decoded->GetLastStatus());
    std::set<ARGB> colours;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            colours.insert(pf_test::PixelAt(*decoded, x, y));
    EXPECT_LE(colours.size(), 256u);
    // The lower bound catches a palette left mostly unused, which the limit of 256 would let
    // through.
    EXPECT_GT(colours.size(), 128u);
    EXPECT_LE(MaxDifference(*ramp, *decoded), 24);
}

TEST(ImageCodecsTest, JpegRoundTripStaysCloseOnASmoothImage)
{
    // JPEG blurs sharp edges, so the bound of 8 is tested on the ramp, where red and green change
    // by at most 6 from one pixel to the next.
    auto ramp = Smooth(48);
    const std::vector<BYTE> bytes = Encode(*ramp, "image/jpeg");
    ASSERT_GT(bytes.size(), 3u);
    EXPECT_EQ(0xFF, bytes[0]);
    EXPECT_EQ(0xD8, bytes[1]);
    auto decoded = Decode(bytes);
    ASSERT_EQ(Ok, decoded->GetLastStatus());
    EXPECT_LE(MaxDifference(*ramp, *decoded), 8);
}

TEST(ImageCodecsTest, SavingNeedsAKnownEncoderAndAppends)
{
    auto bitmap = Blocks(false);
    // The three bytes tell appending from overwriting: refused saves must leave the length at 3,
    // and the BMP signature must then begin at index 3.
    std::vector<BYTE> bytes = {1, 2, 3};
    CLSID unknown;
    EXPECT_EQ(InvalidParameter, bitmap->Save(bytes, &unknown));
    EXPECT_EQ(InvalidParameter, bitmap->Save(bytes, nullptr));
    EXPECT_EQ(InvalidParameter, bitmap->GetLastStatus());
    EXPECT_EQ(3u, bytes.size());
    const CLSID bmp = EncoderFor("image/bmp");
    ASSERT_EQ(Ok, bitmap->Save(bytes, &bmp));
    EXPECT_EQ('B', bytes[3]);
    EXPECT_EQ('M', bytes[4]);
}

TEST(ImageCodecsTest, DataThatIsNotAnImageIsUnknownImageFormat)
{
    // Three entries are a valid signature with nothing behind it, so recognising the format is not
    // enough to succeed.
    std::vector<std::vector<BYTE>> bad = {
        {},
        {'B', 'M'},
        {'G', 'I', 'F', '8', '9', 'a'},
        {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'},
        std::vector<BYTE>(300, 0xFF),
    };
    std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>";
    bad.emplace_back(svg.begin(), svg.end()); // a format the layer does not read
    for (const auto& bytes : bad) {
        auto decoded = Decode(bytes);
        EXPECT_EQ(UnknownImageFormat, decoded->GetLastStatus()) << bytes.size();
        EXPECT_EQ(0u, decoded->GetWidth());
    }

    // A header announcing a gigantic picture is refused before decoding.
    auto bitmap = Blocks(false);
    std::vector<BYTE> huge = Encode(*bitmap, "image/bmp");
    const uint32_t side = 1000000;
    // A BMP holds its width at byte 18 and its height at byte 22, lowest byte first. A million
    // squared is 10^12 pixels, some 4 TB at 4 bytes each.
    std::memcpy(&huge[18], &side, 4);
    std::memcpy(&huge[22], &side, 4);
    EXPECT_EQ(UnknownImageFormat, Decode(huge)->GetLastStatus());

    // So is an info header that no BMP has or that the file cannot hold:
    // the loader would size a buffer by it (4 GiB here) before reading on.
    for (const uint32_t infoSize : {0xFF00006Cu, 41u, 4000u}) {
        // Byte 14 holds the size of the info header. 41 is one more than the common 40-byte
        // header, and 4000 bytes would run past the end of this small file.
        std::vector<BYTE> header = Encode(*bitmap, "image/bmp");
        std::memcpy(&header[14], &infoSize, 4);
        EXPECT_EQ(UnknownImageFormat, Decode(header)->GetLastStatus()) << infoSize;
    }
}

namespace {

// A 2 x 2 one-bit BMP with a colour table of `colours` entries announced.
std::vector<BYTE> OneBitBmp(uint32_t colours)
{
    // 14 bytes of file header, 40 of info header, 8 for two palette entries and 8 for two pixel
    // rows, as each row is padded to 4 bytes.
    std::vector<BYTE> b(14 + 40 + 8 + 8, 0);
    // Copies the value in the host's byte order, which has to be little-endian as in the file.
    // Byte 10 holds the offset of the pixels (62) and byte 46 the number of palette entries.
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, uint32_t(b.size()));
    put32(10, 14 + 40 + 8);
    put32(14, 40);
    put32(18, 2);
    put32(22, 2);
    b[26] = 1;  // planes
    b[28] = 1;  // bits per pixel
    put32(46, colours);
    put32(54, 0x00000000); // black
    put32(58, 0x00FFFFFF); // white
    // Rows are stored bottom first and the highest bit is the leftmost pixel, so 0x80 gives index
    // 1 (white), then index 0 (black).
    b[62] = 0x80;          // bottom row: white, black
    b[66] = 0x40;          // top row: black, white
    return b;
}

} // namespace

TEST(ImageCodecsTest, BmpColourTablesMustFitTheDepthAndTheFile)
{
    // 0 means the full table for the depth, 2 entries at 1 bit, and so equals the second case. 3
    // is more than 1 bit can address, and the last count would need about 16 GiB at 4 bytes an
    // entry.
    const struct {
        uint32_t colours;
        bool decodes;
    } cases[] = {{0, true}, {2, true}, {3, false}, {0xFFFFFF2Eu, false}};
    for (const auto& c : cases) {
        auto decoded = Decode(OneBitBmp(c.colours));
        EXPECT_EQ(c.decodes ? Ok : UnknownImageFormat, decoded->GetLastStatus()) << c.colours;
        if (c.decodes) {
            EXPECT_EQ(0xFFFFFFFFu, pf_test::PixelAt(*decoded, 0, 1)) << c.colours;
        }
    }
    // Deeper pixels may carry a table too, but never one past the file.
    auto bitmap = Blocks(false);
    std::vector<BYTE> deep = Encode(*bitmap, "image/bmp");
    const uint32_t count = 0xFFFFFF2Eu;
    std::memcpy(&deep[46], &count, 4);
    EXPECT_EQ(UnknownImageFormat, Decode(deep)->GetLastStatus());
}

TEST(ImageCodecsTest, CorruptAndTruncatedFilesNeverCrash)
{
    auto bitmap = Blocks(true);
    const char* mimes[] = {"image/bmp", "image/jpeg", "image/gif", "image/tiff", "image/png"};
    // The fixed seed repeats the same damage on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20240611);
    for (const char* mime : mimes) {
        SCOPED_TRACE(mime);
        const std::vector<BYTE> valid = Encode(*bitmap, mime);
        for (int i = 0; i < 150; ++i) {
            std::vector<BYTE> bytes = valid;
            const bool truncate = i % 2 == 0;
            if (truncate) {
                // At most three quarters remain, so a cut takes picture data and not just a few
                // closing bytes. The check below that no cut file decodes relies on this.
                bytes.resize(std::uniform_int_distribution<size_t>(0, valid.size() * 3 / 4)(random));
            } else {
                const int changes = std::uniform_int_distribution<int>(1, 8)(random);
                for (int n = 0; n < changes; ++n)
                    bytes[std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(random)] = BYTE(random());
            }
            auto decoded = Decode(bytes);
            const Status status = decoded->GetLastStatus();
            if (status == Ok) {
                // Changed pixel data can still decode; the picture stays bounded.
                EXPECT_FALSE(truncate) << "a file cut to " << bytes.size() << " bytes decoded";
                EXPECT_GT(decoded->GetWidth(), 0u);
                // 2^26 pixels are 256 MiB at 4 bytes each. The product is taken in 64 bits because
                // two 32-bit sides can overflow 32.
                EXPECT_LE(uint64_t(decoded->GetWidth()) * decoded->GetHeight(), uint64_t(1) << 26);
            } else {
                EXPECT_EQ(UnknownImageFormat, status);
            }
        }
    }
}

TEST(ImageCodecsTest, BitmapsEqualComparesPicturesOverWhite)
{
    auto a = Blocks(true);
    // Premultiplying rounds: red 28 at alpha 40 is stored as 4, which reads back as about 25. Over
    // white both come to 219 (28 x 40 / 255 + 215), so the pictures still count as equal.
    std::unique_ptr<Bitmap> b(a->Clone(0, 0, 37, 23, PixelFormat32bppPARGB));
    ASSERT_NE(nullptr, b);
    EXPECT_TRUE(BitmapsEqual(a.get(), a.get()));
    EXPECT_TRUE(BitmapsEqual(a.get(), b.get()));

    b->SetPixel(5, 5, Color(0xFF123456));
    EXPECT_FALSE(BitmapsEqual(a.get(), b.get()));

    // Fully transparent pixels all show white, whatever colour they hold.
    Bitmap clear1(4, 4, PixelFormat32bppARGB), clear2(4, 4, PixelFormat32bppARGB);
    clear2.SetPixel(1, 1, Color(0x00FF0000));
    EXPECT_TRUE(BitmapsEqual(&clear1, &clear2));

    Bitmap wider(5, 4, PixelFormat32bppARGB);
    EXPECT_FALSE(BitmapsEqual(&clear1, &wider));
    EXPECT_FALSE(BitmapsEqual(&clear1, nullptr));
}

TEST(ImageCodecsTest, TiffLayoutsOfOtherWritersAreRead)
{
    // Separate colour planes, as some scanners write them: read through
    // libtiff's general reader.
    std::string path = pf_test::ScratchDir("tiff") + "/planar.tif";
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(nullptr, tif);
    // TIFFSetField is variadic and cannot convert its arguments: width, length and rows per strip
    // need a 32-bit unsigned value, hence the u suffix.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 3u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 3u);
    // With 3 rows per strip each plane is one strip, so a plane is written completely before the
    // next begins. The formula gives the 36 samples different values up to 203, so swapped planes
    // or rows would show.
    for (uint16_t plane = 0; plane < 3; ++plane)
        for (uint32_t y = 0; y < 3; ++y) {
            BYTE row[4];
            for (int x = 0; x < 4; ++x)
                row[x] = BYTE(plane * 80 + y * 20 + x);
            ASSERT_EQ(1, TIFFWriteScanline(tif, row, y, plane));
        }
    // Closing writes the TIFF directory, so the file can be read back only after this.
    TIFFClose(tif);

    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, file);
    std::vector<BYTE> bytes(4096);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    auto decoded = Decode(bytes);
    ASSERT_EQ(Ok, decoded->GetLastStatus());
    ASSERT_EQ(4u, decoded->GetWidth());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Color::MakeARGB(255, BYTE(y * 20 + x), BYTE(80 + y * 20 + x), BYTE(160 + y * 20 + x)),
                      pf_test::PixelAt(*decoded, x, y));
}

namespace {

// A PNG written by libpng itself, in layouts our encoder never writes.
struct PngLayout {
    const char* name;
    int colour;   // PNG colour type
    int depth;
    bool interlaced;
    std::vector<png_color> palette;
    // May be shorter than the palette; the entries beyond it are opaque.
    std::vector<BYTE> paletteAlpha;   // tRNS of a palette picture
    int transparentGrey;              // tRNS of a grey picture; -1 for none
    std::function<std::vector<BYTE>(int y)> row;   // the packed samples of row y
    std::function<ARGB(int x, int y)> expected;
};

// The write callback of libpng; its I/O pointer is the vector that WritePngRows registers.
void AppendPng(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<std::vector<BYTE>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// libpng leaves this frame by a long jump on errors: it holds no object
// with a destructor.
bool WritePngRows(png_structp png, png_infop info, const PngLayout& layout, int width, int height,
                  png_bytepp rows, std::vector<BYTE>* out)
{
    // setjmp first returns 0; a libpng error in a call below comes back here with another value.
    // It therefore has to stand before those calls.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, out, AppendPng, nullptr);
    // The order counts: the header fixes depth and colour type, palette and transparency follow,
    // and png_write_info then writes them ahead of the image data.
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), layout.depth, layout.colour,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!layout.palette.empty())
        png_set_PLTE(png, info, layout.palette.data(), int(layout.palette.size()));
    if (!layout.paletteAlpha.empty())
        png_set_tRNS(png, info, layout.paletteAlpha.data(), int(layout.paletteAlpha.size()), nullptr);
    png_color_16 grey{0, 0, 0, 0, png_uint_16(layout.transparentGrey)};
    // The signed value decides, because -1 has already become 65535 in `grey`.
    if (layout.transparentGrey >= 0)
        png_set_tRNS(png, info, nullptr, 0, &grey);
    png_write_info(png, info);
    // Takes complete rows and makes the Adam7 passes itself when the picture is interlaced.
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

std::vector<BYTE> WritePng(const PngLayout& layout, int width, int height)
{
    // The vectors live here, outside the frame that a long jump leaves. `rows` owns the samples
    // and has to outlast the pointers into it.
    std::vector<std::vector<BYTE>> rows;
    std::vector<png_bytep> rowPointers;
    for (int y = 0; y < height; ++y)
        rows.push_back(layout.row(y));
    for (auto& row : rows)
        rowPointers.push_back(row.data());
    std::vector<BYTE> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const bool written = WritePngRows(png, info, layout, width, height, rowPointers.data(), &out);
    png_destroy_write_struct(&png, &info);
    return written ? out : std::vector<BYTE>();
}

} // namespace

TEST(ImageCodecsTest, PngLayoutsOfOtherWritersAreRead)
{
    const int w = 5, h = 3;
    auto bits = [](int x, int y) { return (x + y) % 2; };
    auto index = [](int x, int y) { return (x + y) % 3; };
    const std::vector<png_color> primaries = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    const PngLayout layouts[] = {
        {"grey-1", PNG_COLOR_TYPE_GRAY, 1, false, {}, {}, -1,
         [&](int y) {
             // The leftmost pixel is the highest bit: row 0 has the bits 0, 1, 0, 1, 0 and becomes
             // 0x50, with the last three bits unused.
             BYTE packed = 0;
             for (int x = 0; x < w; ++x)
                 packed = BYTE(packed | bits(x, y) << (7 - x));
             return std::vector<BYTE>{packed};
         },
         [&](int x, int y) { return bits(x, y) ? 0xFFFFFFFFu : 0xFF000000u; }},
        {"grey-8-transparent-0", PNG_COLOR_TYPE_GRAY, 8, false, {}, {}, 0,
         [&](int) {
             // The greys are 0, 60, 120, 180 and 240; the first equals the transparent grey and is
             // expected as 0.
             std::vector<BYTE> row;
             for (int x = 0; x < w; ++x)
                 row.push_back(BYTE(60 * x));
             return row;
         },
         [](int x, int) { return x == 0 ? 0u : Color::MakeARGB(255, BYTE(60 * x), BYTE(60 * x), BYTE(60 * x)); }},
        {"grey-alpha-8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {}, {}, -1,
         [&](int y) {
             std::vector<BYTE> row;
             for (int x = 0; x < w; ++x)
                 row.insert(row.end(), {BYTE(40 * x), BYTE(50 + 60 * y)});
             return row;
         },
         [](int x, int y) { return Color::MakeARGB(BYTE(50 + 60 * y), BYTE(40 * x), BYTE(40 * x), BYTE(40 * x)); }},
        {"palette-4-translucent-entry", PNG_COLOR_TYPE_PALETTE, 4, false, primaries, {255, 128}, -1,
         [&](int y) {
             // Two pixels share a byte, the left one in the high half: the indices 0, 1, 2, 0, 1
             // of row 0 pack to 0x01, 0x20, 0x10.
             std::vector<BYTE> row((w + 1) / 2, 0);
             for (int x = 0; x < w; ++x)
                 row[size_t(x / 2)] = BYTE(row[size_t(x / 2)] | index(x, y) << (x % 2 ? 0 : 4));
             return row;
         },
         [&](int x, int y) {
             const png_color c = primaries[size_t(index(x, y))];
             // The layout gives two alphas for three colours: red 255 and green 128, while blue
             // has none and stays opaque.
             return Color::MakeARGB(index(x, y) == 1 ? 128 : 255, c.red, c.green, c.blue);
         }},
        {"rgb-16", PNG_COLOR_TYPE_RGB, 16, false, {}, {}, -1,
         [&](int y) {
             // Samples are 16 bits, high byte first, and the decoder is expected to keep the high
             // byte: 0x30FF gives 0x30, where scaling to 8 bits with rounding would give 0x31.
             std::vector<BYTE> row;
             for (int x = 0; x < w; ++x)
                 row.insert(row.end(), {BYTE(x * 0x30), 0xFF, BYTE(y * 0x40), 0x80, 0xAB, 0xCD});
             return row;
         },
         [](int x, int y) { return Color::MakeARGB(255, BYTE(x * 0x30), BYTE(y * 0x40), 0xAB); }},
        {"rgba-8-interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, {}, {}, -1,
         [&](int y) {
             std::vector<BYTE> row;
             for (int x = 0; x < w; ++x)
                 row.insert(row.end(), {BYTE(50 * x), BYTE(80 * y), 100, BYTE(30 + 40 * x)});
             return row;
         },
         [](int x, int y) { return Color::MakeARGB(BYTE(30 + 40 * x), BYTE(50 * x), BYTE(80 * y), 100); }},
    };
    for (const PngLayout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const std::vector<BYTE> bytes = WritePng(layout, w, h);
        ASSERT_FALSE(bytes.empty());
        Bitmap plain(bytes);
        // The same bytes are decoded straight into premultiplied form. Rounding there can change
        // the colours of translucent pixels, so this bitmap is compared over white and the exact
        // values are checked on `plain`.
        Bitmap premultiplied(bytes, PixelFormat32bppPARGB);
        ASSERT_EQ(Ok, plain.GetLastStatus());
        ASSERT_EQ(Ok, premultiplied.GetLastStatus());
        EXPECT_EQ(PixelFormat32bppPARGB, premultiplied.GetPixelFormat());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_EQ(layout.expected(x, y), pf_test::PixelAt(plain, x, y)) << x << "," << y;
        EXPECT_TRUE(BitmapsEqual(&plain, &premultiplied));
    }
}
