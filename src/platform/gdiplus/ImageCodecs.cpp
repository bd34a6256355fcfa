/*
 * Turns bitmaps into BMP, GIF, JPEG, TIFF or PNG bytes and back, and compares two bitmaps by how
 * they look. Saving looks up the encoder by class id, copies the bitmap into straight ARGB words
 * and appends the encoded file to the caller's vector. Loading recognises the signature, checks
 * the announced size and the file's end, and only then lets a decoder write rows into the new
 * bitmap through DecodeTarget. A decoder calls Begin before asking for rows, and the Bitmap
 * constructor calls Finish after success or drops the storage after failure.
 */
#include "platform/gdiplus/ImageCodecs.h"

#include "platform/gdiplus/Access_p.h"
#include "platform/gdiplus/ImageLibraries_p.h"
#include "platform/gdiplus/Pixbuf_p.h"
#include "platform/mfc/WholeFile.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace Gdiplus {
namespace {

// ---------------------------------------------------------------------------
// The encoder table (class ids as GDI+ numbers them)
// ---------------------------------------------------------------------------
enum class Format { Bmp, Jpeg, Gif, Tiff, Png };

// The class ids differ only in their first field, so the rest is written once here.
constexpr CLSID EncoderClsid(uint32_t data1)
{
    return CLSID{data1, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
}

struct EncoderRow {
    Format format;
    ImageCodecInfo info;
};

// The position of a row is the index FindImageEncoder answers and the slot GetImageEncoders fills,
// so the two stay in step as long as both walk this table.
const EncoderRow kEncoders[] = {
    {Format::Bmp,  {EncoderClsid(0x557CF400), "Built-in BMP Codec",  "BMP",  "*.BMP;*.DIB;*.RLE", "image/bmp"}},
    {Format::Jpeg, {EncoderClsid(0x557CF401), "Built-in JPEG Codec", "JPEG", "*.JPG;*.JPEG;*.JPE;*.JFIF", "image/jpeg"}},
    {Format::Gif,  {EncoderClsid(0x557CF402), "Built-in GIF Codec",  "GIF",  "*.GIF", "image/gif"}},
    {Format::Tiff, {EncoderClsid(0x557CF405), "Built-in TIFF Codec", "TIFF", "*.TIF;*.TIFF", "image/tiff"}},
    {Format::Png,  {EncoderClsid(0x557CF406), "Built-in PNG Codec",  "PNG",  "*.PNG", "image/png"}},
};
constexpr UINT kEncoderCount = sizeof(kEncoders) / sizeof(kEncoders[0]);

// Decoded images above this many pixels are refused before any pixel memory
// is taken: a few corrupt header bytes must not ask for gigabytes.
constexpr uint64_t kMaxDecodePixels = uint64_t(1) << 26;

// ---------------------------------------------------------------------------
// Pixels as straight (unpremultiplied) ARGB words, row by row
// ---------------------------------------------------------------------------
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<ARGB> argb;
    ARGB At(int x, int y) const { return argb[size_t(y) * width + x]; }
};

// Copies the whole bitmap into tightly packed rows, so the encoders need no stride and hold no
// lock while they work. The format must be one of 32 bits per pixel, since each pixel is copied as
// one ARGB word.
Status ReadPixels(Bitmap& bitmap, PixelFormat format, Pixels* out)
{
    BitmapData data;
    Status status = bitmap.LockBits(nullptr, ImageLockModeRead, format, &data);
    if (status != Ok)
        return status;
    out->width = int(data.Width);
    out->height = int(data.Height);
    out->argb.resize(size_t(data.Width) * data.Height);
    // Rows are copied singly because the locked stride may differ from width * 4. The signed
    // offset also keeps a negative stride working.
    for (unsigned y = 0; y < data.Height; ++y)
        std::memcpy(&out->argb[size_t(y) * data.Width],
                    static_cast<const BYTE*>(data.Scan0) + ptrdiff_t(y) * data.Stride,
                    data.Width * sizeof(ARGB));
    return bitmap.UnlockBits(&data);
}

// Decides whether the BMP and TIFF encoders write an alpha channel at all; one pixel below 0xFF is
// enough to need it.
bool IsOpaque(const Pixels& p)
{
    return std::all_of(p.argb.begin(), p.argb.end(), [](ARGB c) { return (c >> 24) == 0xFF; });
}

void PutLE16(std::vector<BYTE>& out, unsigned v)
{
    out.push_back(BYTE(v));
    out.push_back(BYTE(v >> 8));
}

void PutLE32(std::vector<BYTE>& out, uint32_t v)
{
    PutLE16(out, v & 0xFFFF);
    PutLE16(out, v >> 16);
}

// ---------------------------------------------------------------------------
// BMP: 24-bit for opaque images, else 32-bit with an alpha mask (V4 header)
// ---------------------------------------------------------------------------
Status EncodeBmp(const Pixels& p, std::vector<BYTE>& out)
{
    const bool opaque = IsOpaque(p);
    // 108 is the 40-byte header plus 16 bytes of masks, 4 of colour space and 48 of end points and
    // gamma, which must match what is written below. Pixels therefore start at 14 + 40 = 54 or 14
    // + 108 = 122.
    const uint32_t infoSize = opaque ? 40 : 108;
    const uint32_t bytesPerPixel = opaque ? 3 : 4;
    // BMP rows are padded to a multiple of four bytes. An opaque row of 5 pixels has 15 bytes: (15
    // + 3) & ~3 = 16.
    const uint32_t rowBytes = (uint32_t(p.width) * bytesPerPixel + 3) & ~3u;
    const uint32_t imageSize = rowBytes * uint32_t(p.height);
    const uint32_t offset = 14 + infoSize;

    out.reserve(out.size() + offset + imageSize);
    out.push_back('B');
    out.push_back('M');
    // The file size and the offset count from this file's own start, even when the vector already
    // held bytes.
    PutLE32(out, offset + imageSize);
    PutLE32(out, 0);
    PutLE32(out, offset);

    PutLE32(out, infoSize);
    PutLE32(out, uint32_t(p.width));
    PutLE32(out, uint32_t(p.height)); // bottom-up rows
    PutLE16(out, 1);
    PutLE16(out, bytesPerPixel * 8);
    PutLE32(out, opaque ? 0 : 3); // BI_RGB : BI_BITFIELDS
    PutLE32(out, imageSize);
    PutLE32(out, 3780); // 96 dpi in pixels per metre
    PutLE32(out, 3780);
    PutLE32(out, 0);
    PutLE32(out, 0);
    if (!opaque) {
        // Masks for red, green, blue and alpha, in that order. They describe the little-endian
        // word that the B, G, R, A bytes below form.
        PutLE32(out, 0x00FF0000);
        PutLE32(out, 0x0000FF00);
        PutLE32(out, 0x000000FF);
        PutLE32(out, 0xFF000000);
        PutLE32(out, 0x73524742); // 'sRGB'
        out.insert(out.end(), 36 + 12, 0); // end points and gamma, unused with sRGB
    }
    // The positive height in the header announces the bottom row first, so the rows are walked
    // backwards.
    for (int y = p.height - 1; y >= 0; --y) {
        size_t rowStart = out.size();
        for (int x = 0; x < p.width; ++x) {
            ARGB c = p.At(x, y);
            out.push_back(BYTE(c));
            out.push_back(BYTE(c >> 8));
            out.push_back(BYTE(c >> 16));
            if (!opaque)
                out.push_back(BYTE(c >> 24));
        }
        // Zero-fills the padding. Measuring from rowStart rather than from the vector's start
        // keeps this right when the vector was not empty.
        out.resize(rowStart + rowBytes, 0);
    }
    return Ok;
}

// ---------------------------------------------------------------------------
// GIF: a palette of at most 256 entries; exact when the picture has that few
// colours, else median cut. Alpha below one half becomes the transparent
// entry, anything else is drawn opaque.
// ---------------------------------------------------------------------------
struct ColourCount {
    uint32_t rgb;
    uint32_t count;
};

// Channel 0 is red, 1 green and 2 blue: the shifts are 16, 8 and 0.
int Channel(uint32_t rgb, int c) { return int((rgb >> (16 - 8 * c)) & 0xFF); }

// Splits the colours into at most `limit` boxes and answers one averaged
// colour per box.
std::vector<uint32_t> MedianCut(std::vector<ColourCount> colours, size_t limit)
{
    // A box is the half-open range [begin, end) of the colours vector. The boxes partition that
    // vector, so sorting inside one box never disturbs another.
    struct Box {
        size_t begin, end;
    };
    // Finds the channel with the largest spread in a box and answers that spread. Starting at -1
    // makes sure a channel is chosen even when the spread is 0; on a tie the earlier channel
    // stays.
    auto widest = [&](const Box& b, int* channel) {
        int best = -1;
        for (int c = 0; c < 3; ++c) {
            int lo = 255, hi = 0;
            for (size_t i = b.begin; i < b.end; ++i) {
                lo = std::min(lo, Channel(colours[i].rgb, c));
                hi = std::max(hi, Channel(colours[i].rgb, c));
            }
            if (hi - lo > best) {
                best = hi - lo;
                *channel = c;
            }
        }
        return best;
    };
    std::vector<Box> boxes{{0, colours.size()}};
    while (boxes.size() < limit) {
        int bestRange = 0, bestChannel = 0;
        size_t bestBox = boxes.size();
        for (size_t i = 0; i < boxes.size(); ++i) {
            int channel = 0;
            // A box with a single colour cannot be split and counts as range 0. The colours are
            // distinct, so a box with two or more has a range above 0 in some channel.
            int range = boxes[i].end - boxes[i].begin > 1 ? widest(boxes[i], &channel) : 0;
            if (range > bestRange) {
                bestRange = range;
                bestChannel = channel;
                bestBox = i;
            }
        }
        if (bestBox == boxes.size())
            break; // every box holds one colour
        Box box = boxes[bestBox];
        std::sort(colours.begin() + ptrdiff_t(box.begin), colours.begin() + ptrdiff_t(box.end),
                  [&](const ColourCount& a, const ColourCount& b) {
                      return Channel(a.rgb, bestChannel) < Channel(b.rgb, bestChannel);
                  });
        // Splits at the weighted median, so that both halves stand for about the same number of
        // pixels rather than of colours. With counts 6, 1, 1 the total is 8 and the first colour
        // already reaches 6 * 2 >= 8, so it gets a box of its own.
        uint64_t total = 0, half = 0;
        for (size_t i = box.begin; i < box.end; ++i)
            total += colours[i].count;
        size_t split = box.begin + 1;
        // Stopping one short of the end leaves at least one colour for the second box. An empty
        // box would make the averaging below divide by zero.
        for (size_t i = box.begin; i + 1 < box.end; ++i) {
            half += colours[i].count;
            split = i + 1;
            if (half * 2 >= total)
                break;
        }
        boxes[bestBox] = {box.begin, split};
        boxes.push_back({split, box.end});
    }
    std::vector<uint32_t> palette;
    for (const Box& b : boxes) {
        // The average is weighted by pixel count and rounded to nearest by the n / 2. For values
        // 10 (three pixels) and 20 (one pixel) it is (50 + 2) / 4 = 13.
        uint64_t sum[3] = {0, 0, 0}, n = 0;
        for (size_t i = b.begin; i < b.end; ++i) {
            for (int c = 0; c < 3; ++c)
                sum[c] += uint64_t(Channel(colours[i].rgb, c)) * colours[i].count;
            n += colours[i].count;
        }
        uint32_t rgb = 0;
        for (int c = 0; c < 3; ++c)
            rgb = (rgb << 8) | uint32_t((sum[c] + n / 2) / n);
        palette.push_back(rgb);
    }
    return palette;
}

// Output callback for giflib: UserData is the vector given to EGifOpen. Answering the full length
// tells the library that everything was taken.
int GifWrite(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<std::vector<BYTE>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

Status EncodeGif(const Pixels& p, std::vector<BYTE>& out)
{
    // Alpha 0x7F is transparent and 0x80 opaque. The histogram and the line loop must use the same
    // test, else a pixel could look up a colour that was never indexed.
    auto transparent = [](ARGB c) { return (c >> 24) < 0x80; };
    std::unordered_map<uint32_t, uint32_t> histogram;
    bool anyTransparent = false;
    for (ARGB c : p.argb) {
        if (transparent(c))
            anyTransparent = true;
        else
            ++histogram[c & 0xFFFFFF];
    }
    // One of the 256 entries is set aside when a transparent one is needed.
    const size_t colourLimit = anyTransparent ? 255 : 256;
    std::vector<uint32_t> palette;
    if (histogram.size() <= colourLimit) {
        for (const auto& entry : histogram)
            palette.push_back(entry.first);
        // The order of an unordered_map is unspecified; sorting makes the palette depend on the
        // picture alone. The median cut input is sorted for the same reason.
        std::sort(palette.begin(), palette.end());
    } else {
        std::vector<ColourCount> colours;
        colours.reserve(histogram.size());
        for (const auto& entry : histogram)
            colours.push_back({entry.first, entry.second});
        std::sort(colours.begin(), colours.end(),
                  [](const ColourCount& a, const ColourCount& b) { return a.rgb < b.rgb; });
        palette = MedianCut(std::move(colours), colourLimit);
    }

    // Maps each opaque colour to its nearest palette entry by squared distance. With an exact
    // palette the distance is 0 and the colour finds itself; on a tie the lower index wins. Doing
    // this per distinct colour spares the search per pixel.
    std::unordered_map<uint32_t, GifByteType> index;
    for (const auto& entry : histogram) {
        int best = 0;
        long bestDistance = -1;
        for (size_t i = 0; i < palette.size(); ++i) {
            long d = 0;
            for (int c = 0; c < 3; ++c) {
                long delta = Channel(entry.first, c) - Channel(palette[i], c);
                d += delta * delta;
            }
            if (bestDistance < 0 || d < bestDistance) {
                bestDistance = d;
                best = int(i);
            }
        }
        index[entry.first] = GifByteType(best);
    }
    // The transparent entry sits right behind the colours. In a picture with no opaque pixel the
    // palette is empty and this is 0.
    const int transparentIndex = int(palette.size());

    // A GIF colour table has a power of two entries, at least 2. Five colours and a transparent
    // entry need 6 and get 8; the spare entries stay black.
    int mapSize = 2;
    while (mapSize < transparentIndex + (anyTransparent ? 1 : 0))
        mapSize *= 2;
    std::vector<GifColorType> entries(size_t(mapSize), GifColorType{0, 0, 0});
    for (size_t i = 0; i < palette.size(); ++i)
        entries[i] = GifColorType{GifByteType(palette[i] >> 16), GifByteType(palette[i] >> 8), GifByteType(palette[i])};

    const GifEntries* lib = GifLibrary();
    if (!lib)
        return GenericError;
    int error = 0;
    GifFileType* gif = lib->EGifOpen(&out, GifWrite, &error);
    if (!gif)
        return GenericError;
    ColorMapObject* map = lib->GifMakeMapObject(mapSize, entries.data());
    bool ok = map != nullptr;
    // Must come before the screen descriptor, which writes the version into the file header.
    // Transparency needs the newer version, since it is stored in an extension block.
    lib->EGifSetGifVersion(gif, true);
    ok = ok && lib->EGifPutScreenDesc(gif, p.width, p.height, 8, 0, map) == GIF_OK;
    if (ok && anyTransparent) {
        // The flag byte 0x01 marks the last byte as a valid transparent index; the two bytes
        // between are the delay, here 0. The block has to precede the image it applies to.
        const GifByteType control[4] = {0x01, 0, 0, GifByteType(transparentIndex)};
        ok = lib->EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
    }
    ok = ok && lib->EGifPutImageDesc(gif, 0, 0, p.width, p.height, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(size_t(p.width));
    for (int y = 0; ok && y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            ARGB c = p.At(x, y);
            line[size_t(x)] = transparent(c) ? GifPixelType(transparentIndex) : index[c & 0xFFFFFF];
        }
        ok = lib->EGifPutLine(gif, line.data(), p.width) == GIF_OK;
    }
    // Closing comes first in the expression so that it also runs after a failure: it writes the
    // trailer and releases the encoder. The colour map made above is still ours and is freed
    // separately.
    ok = lib->EGifCloseFile(gif, &error) == GIF_OK && ok;
    lib->GifFreeMapObject(map);
    return ok ? Ok : GenericError;
}

// ---------------------------------------------------------------------------
// PNG and JPEG through gdk-pixbuf
// ---------------------------------------------------------------------------
Status EncodeWithPixbuf(const Pixels& p, const char* type, std::vector<BYTE>& out)
{
    const PixbufEntries* lib = PixbufLibrary();
    if (!lib)
        return GenericError;
    // JPEG has no alpha channel: the alpha is dropped and the straight colours are written as they
    // are, without blending onto a background.
    const bool alpha = std::strcmp(type, "jpeg") != 0;
    GdkPixbuf* pixbuf = lib->gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, p.width, p.height);
    if (!pixbuf)
        return OutOfMemory;
    guchar* rows = lib->gdk_pixbuf_get_pixels(pixbuf);
    const int stride = lib->gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < p.height; ++y) {
        // Each row starts from the stride again, because the pixbuf may pad its rows.
        guchar* d = rows + ptrdiff_t(y) * stride;
        for (int x = 0; x < p.width; ++x) {
            ARGB c = p.At(x, y);
            *d++ = guchar(c >> 16);
            *d++ = guchar(c >> 8);
            *d++ = guchar(c);
            if (alpha)
                *d++ = guchar(c >> 24);
        }
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    const gboolean saved = lib->gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, &error, nullptr);
    // Released before the result is looked at, so that both outcomes free it. The saved bytes are
    // in a buffer of their own, which g_free returns.
    g_object_unref(pixbuf);
    if (!saved) {
        g_clear_error(&error);
        return GenericError;
    }
    out.insert(out.end(), reinterpret_cast<BYTE*>(buffer), reinterpret_cast<BYTE*>(buffer) + size);
    g_free(buffer);
    return Ok;
}

// ---------------------------------------------------------------------------
// Where decoders put their pixels: the storage of the bitmap being made, one
// row of unpremultiplied ARGB at a time, so no full-size copy of the picture
// is made on the way.
// ---------------------------------------------------------------------------
class DecodeTarget {
public:
    // Holds a reference only, so the bitmap must outlive the target. Nothing is allocated until a
    // decoder has checked the size and calls Begin.
    DecodeTarget(Bitmap& bitmap, PixelFormat format) : m_bitmap(bitmap), m_format(format) {}

    // Makes the bitmap's storage; false when it cannot be had.
    bool Begin(int width, int height)
    {
        m_createStatus = ImageAccess::Create(m_bitmap, width, height, m_format);
        return m_createStatus == Ok;
    }
    // Row y, room for width words; valid between Begin and Finish.
    ARGB* Row(int y) { return ImageAccess::DecodeRow(m_bitmap, y); }
    // Ok, or why the storage could not be made.
    Status CreateStatus() const { return m_createStatus; }
    // Tells that the picture has no alpha channel: every pixel is opaque.
    void SetOpaque() { m_opaque = true; }
    // Called once all rows are in place, and hands on whether SetOpaque was called on the way.
    void Finish() { ImageAccess::RowsDecoded(m_bitmap, m_opaque); }

private:
    Bitmap& m_bitmap;
    PixelFormat m_format;
    // Stays Ok when a decoder gives up before Begin. The Bitmap constructor relies on that to tell
    // a bad file from storage that could not be made.
    Status m_createStatus = Ok;
    bool m_opaque = false;
};

// ---------------------------------------------------------------------------
// TIFF through libtiff: 8-bit RGB, with unassociated alpha when the picture
// is not opaque, LZW. Reading our own layout takes the samples as they are
// (exact); other layouts go through libtiff's RGBA reader, whose colours are
// premultiplied.
// ---------------------------------------------------------------------------
struct TiffMemory {
    // One of in and out is set: reading takes in, writing takes out. Both are borrowed, and pos is
    // the offset from the start of the vector.
    const std::vector<BYTE>* in = nullptr;
    std::vector<BYTE>* out = nullptr;
    uint64_t pos = 0;
    uint64_t Size() const { return in ? in->size() : out->size(); }
};

tmsize_t TiffRead(thandle_t h, void* buffer, tmsize_t n)
{
    auto* m = static_cast<TiffMemory*>(h);
    // A position at or past the end reads as 0 bytes. The test also keeps the subtraction below
    // from wrapping.
    if (!m->in || n < 0 || m->pos >= m->in->size())
        return 0;
    const uint64_t count = std::min<uint64_t>(uint64_t(n), m->in->size() - m->pos);
    std::memcpy(buffer, m->in->data() + m->pos, size_t(count));
    m->pos += count;
    return tmsize_t(count);
}

// Writes at pos, not at the end, because libtiff goes back to fill in offsets it wrote earlier.
// Only the part reaching past the end grows the vector, and a gap left by a seek is filled with
// zeros.
tmsize_t TiffWrite(thandle_t h, void* buffer, tmsize_t n)
{
    auto* m = static_cast<TiffMemory*>(h);
    if (!m->out || n < 0)
        return 0;
    if (m->out->size() < m->pos + uint64_t(n))
        m->out->resize(size_t(m->pos + uint64_t(n)));
    std::memcpy(m->out->data() + m->pos, buffer, size_t(n));
    m->pos += uint64_t(n);
    return n;
}

toff_t TiffSeek(thandle_t h, toff_t offset, int whence)
{
    auto* m = static_cast<TiffMemory*>(h);
    const uint64_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->Size() : 0;
    // A relative seek whose sum wraps around is refused and leaves pos alone. A target past the
    // end is accepted: reading there gives nothing, and writing there grows the file.
    const uint64_t target = base + offset;
    if (target < base && whence != SEEK_SET)
        return toff_t(-1);
    m->pos = target;
    return target;
}

int TiffClose(thandle_t) { return 0; }
toff_t TiffStreamSize(thandle_t h) { return static_cast<TiffMemory*>(h)->Size(); }
// Answering 0 declines memory mapping, so libtiff goes through TiffRead instead.
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

// Corrupt files are reported through the status; libtiff's own messages
// would only reach stderr.
int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The quiet handlers are attached through the open options and so apply to this handle alone, not
// to the whole process. The memory object must live until TIFFClose. The answer is null when the
// file cannot be opened.
TIFF* OpenTiff(const TiffEntries* lib, TiffMemory* memory, const char* mode)
{
    TIFFOpenOptions* options = lib->TIFFOpenOptionsAlloc();
    lib->TIFFOpenOptionsSetErrorHandlerExtR(options, TiffQuiet, nullptr);
    lib->TIFFOpenOptionsSetWarningHandlerExtR(options, TiffQuiet, nullptr);
    TIFF* tif = lib->TIFFClientOpenExt("memory", mode, memory, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffStreamSize,
                                  TiffMap, TiffUnmap, options);
    lib->TIFFOpenOptionsFree(options);
    return tif;
}

Status EncodeTiff(const Pixels& p, std::vector<BYTE>& out)
{
    // The file is built in a vector of its own because libtiff's offsets count from position 0,
    // while out may already hold bytes. It also leaves out unchanged when encoding fails.
    std::vector<BYTE> file;
    TiffMemory memory;
    memory.out = &file;
    const TiffEntries* lib = TiffLibrary();
    TIFF* tif = lib ? OpenTiff(lib, &memory, "w") : nullptr;
    if (!tif)
        return GenericError;
    const bool alpha = !IsOpaque(p);
    const uint16_t samples = alpha ? 4 : 3;
    lib->TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(p.width));
    lib->TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(p.height));
    lib->TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    lib->TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    lib->TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    lib->TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    lib->TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    lib->TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Says that the fourth sample is alpha and that the colours are not multiplied by it.
    // IsPlainRgb looks for exactly this mark when the file is read back.
    if (alpha) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        lib->TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    lib->TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, lib->TIFFDefaultStripSize(tif, 0));
    std::vector<BYTE> row(size_t(p.width) * samples);
    bool ok = true;
    for (int y = 0; ok && y < p.height; ++y) {
        BYTE* d = row.data();
        for (int x = 0; x < p.width; ++x) {
            const ARGB c = p.At(x, y);
            *d++ = BYTE(c >> 16);
            *d++ = BYTE(c >> 8);
            *d++ = BYTE(c);
            if (alpha)
                *d++ = BYTE(c >> 24);
        }
        ok = lib->TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) == 1;
    }
    // Flushed explicitly because TIFFClose reports no error. The flush stands before the && so
    // that it is also attempted after a failed row.
    ok = lib->TIFFFlush(tif) == 1 && ok;
    lib->TIFFClose(tif);
    if (!ok)
        return GenericError;
    out.insert(out.end(), file.begin(), file.end());
    return Ok;
}

// 8-bit contiguous RGB or RGBA with unassociated alpha, in strips.
bool IsPlainRgb(const TiffEntries* lib, TIFF* tif, bool* alpha)
{
    // Decides whether DecodeTiff may take the samples as stored. A layout that fails any of these
    // tests still decodes, but through the RGBA reader.
    uint16_t bits = 0, samples = 0, planar = 0, photometric = 0, extraCount = 0;
    uint16_t* extra = nullptr;
    lib->TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    lib->TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    lib->TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    lib->TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    uint16_t orientation = ORIENTATION_TOPLEFT;
    lib->TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    // The photometric tag has no default, so a file without it is not plain.
    if (!lib->TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        return false;
    *alpha = samples == 4 && extraCount == 1 && extra && extra[0] == EXTRASAMPLE_UNASSALPHA;
    return bits == 8 && planar == PLANARCONFIG_CONTIG && photometric == PHOTOMETRIC_RGB && !lib->TIFFIsTiled(tif)
        && orientation == ORIENTATION_TOPLEFT && (samples == 3 || *alpha);
}

Status DecodeTiff(const std::vector<BYTE>& stream, DecodeTarget& target)
{
    TiffMemory memory;
    memory.in = &stream;
    const TiffEntries* lib = TiffLibrary();
    TIFF* tif = lib ? OpenTiff(lib, &memory, "rm") : nullptr;
    if (!tif)
        return UnknownImageFormat;
    uint32_t w = 0, h = 0;
    lib->TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    lib->TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    // The order matters: the size is bounded before Begin makes storage. With both sides at least
    // 1 and the product at most 2^26, the casts to int cannot overflow.
    bool ok = w > 0 && h > 0 && uint64_t(w) * h <= kMaxDecodePixels && target.Begin(int(w), int(h));
    bool alpha = false;
    if (ok && IsPlainRgb(lib, tif, &alpha)) {
        if (!alpha)
            target.SetOpaque();
        std::vector<BYTE> row(size_t(lib->TIFFScanlineSize64(tif)));
        const size_t samples = alpha ? 4 : 3;
        // The scanline size comes from libtiff; a row shorter than w pixels would make the loop
        // below read past the buffer.
        ok = row.size() >= size_t(w) * samples;
        for (uint32_t y = 0; ok && y < h; ++y) {
            ok = lib->TIFFReadScanline(tif, row.data(), y, 0) == 1;
            const BYTE* s = row.data();
            ARGB* out = target.Row(int(y));
            for (uint32_t x = 0; ok && x < w; ++x, s += samples)
                out[x] = Color::MakeARGB(alpha ? s[3] : 0xFF, s[0], s[1], s[2]);
        }
    } else if (ok) {
        // This path does need a second full-size buffer, since the RGBA reader delivers the whole
        // picture at once. The size limit checked above bounds it too.
        std::vector<uint32_t> raster(size_t(w) * h);
        ok = lib->TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 1) == 1;
        for (size_t i = 0; ok && i < raster.size(); ++i) {
            const uint32_t c = raster[i], a = TIFFGetA(c);
            // Undoes the premultiplication with rounding: v = 64 at a = 128 gives (16320 + 64) /
            // 128 = 128. Alpha 0 holds no colour to recover and gives 0, and the minimum catches a
            // colour larger than its alpha.
            auto straight = [a](uint32_t v) { return a ? BYTE(std::min<uint32_t>(255, (v * 255 + a / 2) / a)) : BYTE(0); };
            target.Row(int(i / w))[i % w] =
                Color::MakeARGB(BYTE(a), straight(TIFFGetR(c)), straight(TIFFGetG(c)), straight(TIFFGetB(c)));
        }
    }
    lib->TIFFClose(tif);
    return ok ? Ok : UnknownImageFormat;
}

// ---------------------------------------------------------------------------
// Decoding: the format from the file's signature, its size from the header,
// then gdk-pixbuf with the loader of that format only
// ---------------------------------------------------------------------------
uint32_t BE16(const BYTE* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t BE32(const BYTE* p) { return BE16(p) << 16 | BE16(p + 2); }
uint32_t LE16(const BYTE* p) { return uint32_t(p[1]) << 8 | p[0]; }
uint32_t LE32(const BYTE* p) { return LE16(p + 2) << 16 | LE16(p); }

// Answers the type name the rest of the decoding branches on; for BMP, JPEG and GIF it is also the
// gdk-pixbuf loader name. The lengths are passed explicitly because the TIFF signatures contain a
// zero byte.
const char* SniffFormat(const std::vector<BYTE>& s)
{
    auto starts = [&](const char* magic, size_t n) { return s.size() >= n && std::memcmp(s.data(), magic, n) == 0; };
    if (starts("\x89PNG\r\n\x1a\n", 8))
        return "png";
    if (starts("\xFF\xD8\xFF", 3))
        return "jpeg";
    if (starts("GIF87a", 6) || starts("GIF89a", 6))
        return "gif";
    if (starts("II*\0", 4) || starts("MM\0*", 4))
        return "tiff";
    if (starts("BM", 2))
        return "bmp";
    return nullptr;
}

// Width and height the header announces; false when it cannot be read.
bool JpegSize(const std::vector<BYTE>& s, uint64_t* w, uint64_t* h)
{
    // Walks the marker segments after the two-byte start marker. A segment is 0xFF, the marker and
    // a big-endian length that counts itself but not the marker: one at 2 with length 16 puts the
    // next at 2 + 2 + 16 = 20.
    size_t i = 2;
    while (i + 4 <= s.size()) {
        if (s[i] != 0xFF)
            return false;
        const BYTE marker = s[i + 1];
        if (marker == 0xFF) {
            ++i; // fill byte
            continue;
        }
        const size_t length = BE16(&s[i + 2]);
        // The frame headers are C0 to CF except C4, C8 and CC, which share the range but are not
        // frames. After the length and a precision byte come the height at i + 5 and the width at
        // i + 7.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (i + 9 > s.size())
                return false;
            *h = BE16(&s[i + 5]);
            *w = BE16(&s[i + 7]);
            return true;
        }
        // The length includes its own two bytes, so a smaller value cannot be valid.
        if (length < 2)
            return false;
        i += 2 + length;
    }
    return false;
}

// Plain forward search for n bytes. Answers npos when they do not occur, also when from lies
// beyond the end.
size_t Find(const std::vector<BYTE>& s, size_t from, const char* what, size_t n)
{
    for (size_t i = from; i + n <= s.size(); ++i)
        if (std::memcmp(&s[i], what, n) == 0)
            return i;
    return std::string::npos;
}

// The loaders hand out whatever rows they decoded from a file cut short
// without an error; a file must hold its end to be taken.
bool HoldsItsEnd(const char* type, const std::vector<BYTE>& s)
{
    if (!std::strcmp(type, "png"))
        return Find(s, 8, "IEND", 4) != std::string::npos;
    if (!std::strcmp(type, "jpeg")) {
        // Markers cannot occur inside the entropy-coded data: after the
        // first scan the end-of-image marker must follow.
        const size_t scan = Find(s, 2, "\xFF\xDA", 2);
        return scan != std::string::npos && Find(s, scan + 2, "\xFF\xD9", 2) != std::string::npos;
    }
    if (!std::strcmp(type, "bmp")) {
        if (s.size() < 34)
            return false;
        // The 12-byte header stores 16-bit sizes at 18 and 20, and its depth at 24; the longer
        // ones store 32-bit sizes at 18 and 22, where a negative height means rows from the top
        // down.
        const bool os2 = LE32(&s[14]) == 12;
        const uint64_t width = os2 ? LE16(&s[18]) : uint64_t(std::llabs(int32_t(LE32(&s[18]))));
        const uint64_t height = os2 ? LE16(&s[20]) : uint64_t(std::llabs(int32_t(LE32(&s[22]))));
        const uint32_t bits = os2 ? LE16(&s[24]) : LE16(&s[28]);
        const uint32_t compression = os2 ? 0 : LE32(&s[30]);
        if (compression != 0 && compression != 3 && compression != 6)
            return true; // run-length data has no fixed size; the loader checks it
        // Row size rounded up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31)
        // / 32 = 4 words, 16 bytes. Decode has already limited width times height, which keeps
        // this product small.
        const uint64_t rowBytes = (bits * width + 31) / 32 * 4;
        return s.size() >= LE32(&s[10]) + rowBytes * height;
    }
    return true; // GIF and TIFF readers report a missing end themselves
}

bool TiffSize(const std::vector<BYTE>& s, uint64_t* w, uint64_t* h)
{
    const bool little = s[0] == 'I';
    auto u16 = [&](size_t at) { return little ? LE16(&s[at]) : BE16(&s[at]); };
    auto u32 = [&](size_t at) { return little ? LE32(&s[at]) : BE32(&s[at]); };
    if (s.size() < 8)
        return false;
    // The offset of the first directory. Below 8 it would point into the file header itself.
    const size_t ifd = u32(4);
    if (ifd + 2 > s.size() || ifd < 8)
        return false;
    const size_t count = u16(ifd);
    bool haveW = false, haveH = false;
    for (size_t n = 0; n < count; ++n) {
        // A directory is a 16-bit count followed by 12-byte entries: tag at 0, type at 2, value at
        // 8. Every entry is bounds-checked, so a large false count ends at the end of the file.
        const size_t entry = ifd + 2 + n * 12;
        if (entry + 12 > s.size())
            return false;
        const uint32_t tag = u16(entry), type = u16(entry + 2);
        // Type 3 is a 16-bit value stored in the first two bytes of the field. In a big-endian
        // file 640 is 02 80 00 00, which read as 32 bits would come out as 0x02800000.
        const uint64_t value = type == 3 ? u16(entry + 8) : u32(entry + 8);
        if (tag == 256) {
            *w = value;
            haveW = true;
        } else if (tag == 257) {
            *h = value;
            haveH = true;
        }
    }
    return haveW && haveH;
}

// The sizes of the BMP info headers there are, and room for it in the file:
// the loader sizes its header buffer by this field before it checks it.
bool IsBmpInfoSize(uint32_t size, size_t fileSize)
{
    static const uint32_t kSizes[] = {12, 16, 40, 52, 56, 64, 108, 124};
    // The list is searched first, so size is at most 124 when it is added and the sum cannot wrap.
    return std::find(std::begin(kSizes), std::end(kSizes), size) != std::end(kSizes) && 14 + size <= fileSize;
}

// The colour table a BMP header announces: at most one entry per colour the
// pixel depth can name, and inside the file. The loader sizes its table by
// the announced count before it reads it, so a count of -210 asked it for
// 4 GiB.
bool BmpColourTableFits(const std::vector<BYTE>& s)
{
    // Relies on IsBmpInfoSize having passed: with a header of 40 bytes or more the file has at
    // least 54 bytes, so the count at 46 to 49 can be read.
    const uint32_t infoSize = LE32(&s[14]);
    if (infoSize < 40)
        return true; // the short headers carry no count
    const uint32_t bits = LE16(&s[28]);
    // At 8 bits, 256 entries pass and 257 do not. Above 8 bits only the room in the file limits
    // the count. The 64-bit type keeps used * 4 from wrapping, and a count of 0 passes.
    const uint64_t used = LE32(&s[46]);
    if (bits <= 8 && used > (uint64_t(1) << bits))
        return false;
    return 14 + infoSize + used * 4 <= s.size();
}

// Reads the size from the header alone, without a decoding library, and checks the file length for
// each format before touching its fields. Zero sizes are passed on as they are; Decode refuses
// them itself.
bool AnnouncedSize(const char* type, const std::vector<BYTE>& s, uint64_t* w, uint64_t* h)
{
    if (!std::strcmp(type, "png")) {
        if (s.size() < 24 || std::memcmp(&s[12], "IHDR", 4) != 0)
            return false;
        *w = BE32(&s[16]);
        *h = BE32(&s[20]);
        return true;
    }
    if (!std::strcmp(type, "gif")) {
        if (s.size() < 10)
            return false;
        *w = LE16(&s[6]);
        *h = LE16(&s[8]);
        return true;
    }
    if (!std::strcmp(type, "bmp")) {
        // The checks build on each other: 26 bytes make the size fields readable, the info size
        // proves that the header is in the file, and only then may the colour table check read
        // further into it.
        if (s.size() < 26 || !IsBmpInfoSize(LE32(&s[14]), s.size()) || !BmpColourTableFits(s))
            return false;
        if (LE32(&s[14]) == 12) {
            *w = LE16(&s[18]);
            *h = LE16(&s[20]);
        } else {
            // The sign gives the row order, not the size. The absolute value is taken in 64 bits
            // because that of -2^31 does not fit into 32.
            const int32_t height = int32_t(LE32(&s[22]));
            *w = uint64_t(std::abs(int64_t(int32_t(LE32(&s[18])))));
            *h = uint64_t(std::abs(int64_t(height)));
        }
        return true;
    }
    if (!std::strcmp(type, "jpeg"))
        return JpegSize(s, w, h);
    return TiffSize(s, w, h);
}

// ---------------------------------------------------------------------------
// PNG through libpng, row by row into the target: the only full-size buffer
// is the bitmap's own. libpng reports errors by a long jump, so the frame it
// leaves holds no object with a destructor.
// ---------------------------------------------------------------------------
struct PngInput {
    // Read position in the borrowed file bytes. It lives in DecodePng, outside the frame that the
    // long jump abandons.
    const std::vector<BYTE>* bytes;
    size_t pos;
};

void PngRead(png_structp png, png_bytep out, size_t count)
{
    auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
    // pos never exceeds the size, so the subtraction cannot wrap. png_error does not return, so a
    // short file never reaches the copy.
    if (in->bytes->size() - in->pos < count)
        png_error(png, "cut short");
    std::memcpy(out, in->bytes->data() + in->pos, count);
    in->pos += count;
}

// libpng requires that its error handler does not return. The jump lands in the setjmp of ReadPng,
// which must therefore still be running.
void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngQuiet(png_structp, png_const_charp) {}

bool ReadPng(png_structp png, png_infop info, DecodeTarget* target)
{
    // Comes back a second time with a nonzero value when libpng fails in any call below. Rows
    // decoded by then stay in the bitmap until its constructor drops them.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colour = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colour, nullptr, nullptr, nullptr);
    // Repeats the limit on the values libpng itself read, before any storage is made.
    if (w == 0 || h == 0 || uint64_t(w) * h > kMaxDecodePixels)
        return false;
    // Every layout becomes 8-bit B, G, R, A bytes: the ARGB word in memory
    // (the decoder runs on little-endian machines only).
    if (colour == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    // A transparency chunk turns into a real alpha channel, so a picture without an alpha type is
    // opaque only if that chunk is missing.
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    else if (!(colour & PNG_COLOR_MASK_ALPHA))
        target->SetOpaque();
    if (depth == 16)
        png_set_strip_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_bgr(png);
    // Adds a 0xFF alpha byte where the picture has no alpha, so that each layout ends up with four
    // bytes per pixel.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    // Applies the transformations requested above; the row size asked for next is only right after
    // this call.
    png_read_update_info(png, info);
    // A row must fill exactly w words, since png_read_row writes straight into the bitmap with no
    // bound of its own.
    if (png_get_rowbytes(png, info) != size_t(w) * 4 || !target->Begin(int(w), int(h)))
        return false;
    // Interlaced pictures are completed pass by pass in the rows themselves.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < h; ++y)
            png_read_row(png, reinterpret_cast<png_bytep>(target->Row(int(y))), nullptr);
    // Reads on to the end of the file, so damage behind the last row also fails the decoding.
    png_read_end(png, nullptr);
    return true;
}

Status DecodePng(const std::vector<BYTE>& stream, DecodeTarget& target)
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "PNG rows are read as little-endian ARGB words");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngQuiet);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    PngInput input{&stream, 0};
    bool ok = info != nullptr;
    if (ok) {
        png_set_read_fn(png, &input, PngRead);
        ok = ReadPng(png, info, &target);
    }
    // Runs on both outcomes and copes with either structure not having been created.
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    return ok ? Ok : UnknownImageFormat;
}

// ---------------------------------------------------------------------------
// BMP, JPEG and GIF through gdk-pixbuf with the loader of that format only
// ---------------------------------------------------------------------------
Status DecodeWithPixbuf(const char* type, const std::vector<BYTE>& stream, DecodeTarget& target)
{
    GdkPixbuf* pixbuf = DecodePixbuf(type, stream.data(), stream.size());
    // A picture came: the library is open.
    const PixbufEntries* lib = PixbufLibrary();
    Status status = UnknownImageFormat;
    // The size is checked again on the picture the loader produced, which need not match the
    // header. The null test comes first because lib may be null when there is no picture.
    if (pixbuf
        && uint64_t(lib->gdk_pixbuf_get_width(pixbuf)) * uint64_t(lib->gdk_pixbuf_get_height(pixbuf)) <= kMaxDecodePixels
        && target.Begin(lib->gdk_pixbuf_get_width(pixbuf), lib->gdk_pixbuf_get_height(pixbuf))) {
        if (!lib->gdk_pixbuf_get_has_alpha(pixbuf))
            target.SetOpaque();
        for (int y = 0; y < lib->gdk_pixbuf_get_height(pixbuf); ++y)
            ReadPixbufRow(pixbuf, y, target.Row(y));
        status = Ok;
    }
    if (pixbuf)
        g_object_unref(pixbuf);
    return status;
}

// The decoded picture in the target, or UnknownImageFormat. The format
// comes from the file's signature; the size its header announces is checked
// before any pixel memory is taken.
Status Decode(const std::vector<BYTE>& stream, DecodeTarget& target)
{
    const char* type = SniffFormat(stream);
    uint64_t w = 0, h = 0;
    // Cheap checks on the raw bytes come before any library sees them. 8192 x 8192 is exactly 2^26
    // pixels and passes; one more column does not. The end is tested last because its BMP
    // arithmetic counts on the bounded size.
    if (!type || !AnnouncedSize(type, stream, &w, &h) || w == 0 || h == 0 || w * h > kMaxDecodePixels
        || !HoldsItsEnd(type, stream))
        return UnknownImageFormat;
    if (!std::strcmp(type, "tiff"))
        return DecodeTiff(stream, target);
    if (!std::strcmp(type, "png"))
        return DecodePng(stream, target);
    return DecodeWithPixbuf(type, stream, target);
}

} // namespace

// Decodes with the loader of the given type and answers a reference the caller must release with
// g_object_unref, or null on failure. A picture that comes back has 8 bits per sample, at least 3
// channels and positive sizes, which ReadPixbufRow depends on.
GdkPixbuf* DecodePixbuf(const char* type, const BYTE* data, size_t size)
{
    const PixbufEntries* lib = PixbufLibrary();
    if (!lib)
        return nullptr;
    GError* error = nullptr;
    GdkPixbufLoader* loader = lib->gdk_pixbuf_loader_new_with_type(type, &error);
    g_clear_error(&error);
    if (!loader)
        return nullptr;
    bool ok = lib->gdk_pixbuf_loader_write(loader, data, size, &error);
    g_clear_error(&error);
    // A loader must be closed before its last reference goes, even after a failed write, so the
    // call stands before the &&. Closing also reports data that ended too early.
    ok = lib->gdk_pixbuf_loader_close(loader, &error) && ok;
    g_clear_error(&error);
    GdkPixbuf* pixbuf = ok ? lib->gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf
        && (lib->gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || lib->gdk_pixbuf_get_n_channels(pixbuf) < 3
            || lib->gdk_pixbuf_get_width(pixbuf) <= 0 || lib->gdk_pixbuf_get_height(pixbuf) <= 0))
        pixbuf = nullptr;
    // The loader owns the picture it hands out. Without a reference of our own, releasing the
    // loader would free it.
    if (pixbuf)
        g_object_ref(pixbuf);
    g_object_unref(loader);
    return pixbuf;
}

// Converts row y into straight ARGB. out needs room for the picture's width, and y must lie inside
// the picture, as neither is checked. Stepping by the channel count handles both 3 and 4 bytes per
// pixel.
void ReadPixbufRow(GdkPixbuf* pixbuf, int y, ARGB* out)
{
    // The picture came from the library: it is open.
    const PixbufEntries* lib = PixbufLibrary();
    const int channels = lib->gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = lib->gdk_pixbuf_get_has_alpha(pixbuf);
    const guchar* s = lib->gdk_pixbuf_read_pixels(pixbuf) + ptrdiff_t(y) * lib->gdk_pixbuf_get_rowstride(pixbuf);
    for (int x = 0; x < lib->gdk_pixbuf_get_width(pixbuf); ++x, s += channels)
        out[x] = Color::MakeARGB(alpha ? s[3] : 0xFF, s[0], s[1], s[2]);
}

// ---------------------------------------------------------------------------
// Encoder list
// ---------------------------------------------------------------------------
Status GetImageEncodersSize(UINT* numEncoders, UINT* size)
{
    if (!numEncoders || !size)
        return InvalidParameter;
    *numEncoders = kEncoderCount;
    *size = kEncoderCount * UINT(sizeof(ImageCodecInfo));
    return Ok;
}

Status GetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders)
{
    // The caller must pass back exactly the numbers GetImageEncodersSize gave; a larger buffer is
    // refused too.
    if (!encoders || numEncoders != kEncoderCount || size != kEncoderCount * sizeof(ImageCodecInfo))
        return InvalidParameter;
    for (UINT i = 0; i < kEncoderCount; ++i)
        encoders[i] = kEncoders[i].info;
    return Ok;
}

// Answers the index in the encoder table, or -1 when the type is null or unknown. The comparison
// is case-sensitive, and clsid may be null when only the index is wanted.
int FindImageEncoder(const char* mimeType, CLSID* clsid)
{
    for (UINT i = 0; mimeType && i < kEncoderCount; ++i) {
        if (std::strcmp(kEncoders[i].info.MimeType, mimeType) == 0) {
            if (clsid)
                *clsid = kEncoders[i].info.Clsid;
            return int(i);
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Image::Save and decoding into a Bitmap
// ---------------------------------------------------------------------------
Status Image::Save(std::vector<BYTE>& stream, const CLSID* clsidEncoder, const EncoderParameters*)
{
    // Stays null for a null or unknown class id, which is refused before any pixels are read.
    const EncoderRow* row = nullptr;
    for (const EncoderRow& r : kEncoders)
        if (clsidEncoder && r.info.Clsid == *clsidEncoder)
            row = &r;
    if (!row)
        return SetStatus(InvalidParameter);
    Bitmap* bitmap = dynamic_cast<Bitmap*>(this);
    Pixels pixels;
    // Only a Bitmap has pixels to lock; any other kind of image ends as InvalidParameter. The
    // encoders append to the stream and do not clear it first.
    Status status = bitmap ? ReadPixels(*bitmap, PixelFormat32bppARGB, &pixels) : InvalidParameter;
    if (status != Ok)
        return SetStatus(status);
    switch (row->format) {
    case Format::Bmp: status = EncodeBmp(pixels, stream); break;
    case Format::Gif: status = EncodeGif(pixels, stream); break;
    case Format::Jpeg: status = EncodeWithPixbuf(pixels, "jpeg", stream); break;
    case Format::Tiff: status = EncodeTiff(pixels, stream); break;
    case Format::Png: status = EncodeWithPixbuf(pixels, "png", stream); break;
    }
    return SetStatus(status);
}

Status Image::Save(const char* filename, const CLSID* clsidEncoder, const EncoderParameters* encoderParams)
{
    // Encoding is finished in memory before the file is touched, so a failed encoding leaves an
    // existing file as it was. That failure's status is already set by the other overload.
    std::vector<BYTE> bytes;
    const Status status = Save(bytes, clsidEncoder, encoderParams);
    if (status != Ok)
        return status;
    const bool written
        = filename && pf::ReplaceFileContents(filename, std::string(bytes.begin(), bytes.end()));
    return SetStatus(written ? Ok : Win32Error);
}

Bitmap::Bitmap(const std::vector<BYTE>& stream) : Bitmap(stream, PixelFormat32bppARGB) {}

Bitmap::Bitmap(const std::vector<BYTE>& stream, PixelFormat format)
{
    // DecodeTarget rows are 32-bit words, so just the two 32-bit alpha formats are taken.
    if (format != PixelFormat32bppARGB && format != PixelFormat32bppPARGB) {
        SetStatus(InvalidParameter);
        return;
    }
    DecodeTarget target(*this, format);
    Status status = Decode(stream, target);
    if (status == Ok) {
        target.Finish();
    } else {
        // A decoder may fail halfway through the rows; dropping the storage keeps a partly filled
        // picture from being used. If the storage itself could not be made, that reason replaces
        // the general UnknownImageFormat.
        DropStorage();
        if (target.CreateStatus() != Ok)
            status = target.CreateStatus();
    }
    SetStatus(status);
}

// The caller owns the result. Damaged data still gives an object, so failure shows in its status
// and not as a null pointer.
Bitmap* Bitmap::FromStream(const std::vector<BYTE>& stream)
{
    return new Bitmap(stream);
}

} // namespace Gdiplus

// Reads the header only: success does not mean that the picture decodes, since the pixel limit,
// zero sizes and the file's end are not tested here. The outputs are written on success only.
bool PeekImageSize(const std::vector<BYTE>& stream, UINT* width, UINT* height)
{
    const char* type = Gdiplus::SniffFormat(stream);
    uint64_t w = 0, h = 0;
    if (!type || !Gdiplus::AnnouncedSize(type, stream, &w, &h) || w > UINT32_MAX || h > UINT32_MAX)
        return false;
    *width = UINT(w);
    *height = UINT(h);
    return true;
}

// ---------------------------------------------------------------------------
// Picture equality
// ---------------------------------------------------------------------------
bool BitmapsEqual(Gdiplus::Bitmap* a, Gdiplus::Bitmap* b)
{
    using namespace Gdiplus;
    // Two null pointers count as equal, one null and one bitmap do not.
    if (!a || !b)
        return a == b;
    if (a->GetWidth() != b->GetWidth() || a->GetHeight() != b->GetHeight())
        return false;
    // Premultiplied over white: channel + (255 - alpha), exact in integers.
    auto overWhite = [](Bitmap* bitmap, std::vector<uint32_t>* out) {
        BitmapData data;
        if (bitmap->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppPARGB, &data) != Ok)
            return false;
        out->reserve(size_t(data.Width) * data.Height);
        for (unsigned y = 0; y < data.Height; ++y) {
            const ARGB* row = reinterpret_cast<const ARGB*>(static_cast<const BYTE*>(data.Scan0) + ptrdiff_t(y) * data.Stride);
            for (unsigned x = 0; x < data.Width; ++x) {
                // A premultiplied channel is at most alpha, so the sum stays within 255 and does
                // not spill into its neighbour. Black at alpha 128 becomes 127, equal to opaque
                // grey 127, and fully transparent pixels all become white.
                const uint32_t c = row[x], rest = 255 - (c >> 24);
                out->push_back(((c >> 16 & 0xFF) + rest) << 16 | ((c >> 8 & 0xFF) + rest) << 8 | ((c & 0xFF) + rest));
            }
        }
        return bitmap->UnlockBits(&data) == Ok;
    };
    std::vector<uint32_t> pa, pb;
    // Bitmaps whose pixels cannot be read count as different. Comparing the vectors alone would
    // not notice a different shape, which is why the sizes were compared first.
    return overWhite(a, &pa) && overWhite(b, &pb) && pa == pb;
}
