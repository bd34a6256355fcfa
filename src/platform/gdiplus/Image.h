#pragma once
// Images of the drawing layer. Every image is a Bitmap held in memory; there
// are no metafiles. Images have no resolution of their own: they are drawn
// pixel for pixel unless a destination size is given.
//
// Storage by pixel format:
// - 32bppPARGB: the renderer's premultiplied surface itself.
// - 32bppARGB: an unpremultiplied master buffer plus the premultiplied surface
//   the renderer draws with. Drawing marks the master stale; it is refreshed
//   only for pixels whose premultiplied value changed, so SetPixel/GetPixel
//   round trips are exact also for translucent colours.
// - 32bppRGB and 24bppRGB: an opaque surface (alpha reads back as 255).
#include <cstdint>
#include <vector>

#include "platform/gdiplus/GdiPlusTypes.h"

typedef struct _cairo_surface cairo_surface_t;

namespace Gdiplus {

struct EncoderParameters;
class Bitmap;

// Largest bitmap: each side and the pixel count (256 MiB of pixels). A
// bitmap beyond either keeps OutOfMemory and holds no pixels.
constexpr int kMaxBitmapSide = 32767;
constexpr int64_t kMaxBitmapPixels = int64_t(1) << 26;

// Whether a bitmap of that size can be made: both sides at least 1 and
// within the cap.
constexpr bool IsBitmapSizeAllowed(int64_t width, int64_t height)
{
    return width >= 1 && height >= 1 && width <= kMaxBitmapSide && height <= kMaxBitmapSide
        && width * height <= kMaxBitmapPixels;
}

class Image {
public:
    virtual ~Image();

    UINT GetWidth() const;
    UINT GetHeight() const;
    PixelFormat GetPixelFormat() const { return m_format; }
    ImageType GetType() const { return m_surface ? ImageTypeBitmap : ImageTypeUnknown; }
    Status GetBounds(RectF* srcRect, Unit* srcUnit) const;
    // Images have no resolution of their own; these answer the screen's 96.
    REAL GetHorizontalResolution() const { return 96.0f; }
    REAL GetVerticalResolution() const { return 96.0f; }

    // A copy of the whole image in its own pixel format.
    virtual Image* Clone() const;

    // Encodes the image with the encoder `clsidEncoder` (see GetImageEncoders)
    // and appends the file's bytes to `stream`. Implemented with the codecs.
    Status Save(std::vector<BYTE>& stream, const CLSID* clsidEncoder,
                const EncoderParameters* encoderParams = nullptr);
    // Encodes the image likewise and writes the file at `filename` (a path
    // of this system; callers translate stored paths first): the file is
    // replaced only once all of it is written, so a failed save leaves the
    // old file as it was and no temporary file. Win32Error when the file
    // cannot be written.
    Status Save(const char* filename, const CLSID* clsidEncoder,
                const EncoderParameters* encoderParams = nullptr);

    Status GetLastStatus() const { return m_lastStatus; }

protected:
    friend class Graphics;
    friend struct ImageAccess;

    Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    Status SetStatus(Status status) const { return m_lastStatus = status; }

    // Makes the storage for width x height pixels of `format`, all zero.
    // InvalidParameter for sizes below 1 or an unsupported format, OutOfMemory
    // beyond the size cap.
    Status Create(INT width, INT height, PixelFormat format);

    // The premultiplied surface, brought up to date with the master buffer.
    cairo_surface_t* Surface() const { return m_surface; }
    // Called after the renderer drew into the surface.
    void SurfaceChanged();
    // Brings the unpremultiplied master up to date after drawing.
    void RefreshMaster() const;

    // Unpremultiplied ARGB of a pixel inside the image.
    ARGB ReadPixel(int x, int y) const;
    void WritePixel(int x, int y, ARGB argb);

    // Decoding straight into the storage of an image just made with Create:
    // the decoder writes each row as unpremultiplied ARGB into DecodeRow(y)
    // (width words, possibly over several passes), then calls RowsDecoded
    // once, which brings every row into the image's format in place;
    // `opaque` tells that every pixel has alpha 255 (nothing to premultiply).
    ARGB* DecodeRow(int y);
    void RowsDecoded(bool opaque);
    // Drops the storage: the image has no pixels, 0 x 0.
    void DropStorage();

    cairo_surface_t* m_surface = nullptr;
    PixelFormat m_format = PixelFormatUndefined;
    mutable std::vector<ARGB> m_master; // 32bppARGB only
    mutable bool m_masterStale = false;
    mutable Status m_lastStatus = Ok;
};

class Bitmap : public Image {
public:
    // All pixels zero (transparent black). Width and height must be at least
    // 1; the area is capped (OutOfMemory beyond it).
    Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
    // Copies `height` rows of `stride` bytes from scan0, laid out in `format`
    // (one of the 32-bit formats). Unlike GDI+, the bitmap keeps its own copy.
    Bitmap(INT width, INT height, INT stride, PixelFormat format, const BYTE* scan0);
    // Decodes an image file held in memory (BMP, PNG, JPEG, GIF, TIFF) into
    // a 32bppARGB bitmap; corrupt data leaves the status UnknownImageFormat
    // and no pixels. Implemented with the codecs.
    explicit Bitmap(const std::vector<BYTE>& stream);
    // The same into `format` (32bppARGB or 32bppPARGB), decoded straight
    // into the bitmap's own storage: a PNG, BMP, JPEG or GIF file needs no
    // full-size copy of its pixels beside the bitmap's (PNG none at all; the
    // others the library's decoded picture), where Bitmap(stream) followed
    // by Clone to another format holds the picture several times.
    Bitmap(const std::vector<BYTE>& stream, PixelFormat format);
    ~Bitmap() override;
    static Bitmap* FromStream(const std::vector<BYTE>& stream);

    Bitmap* Clone(const Rect& rect, PixelFormat format) const;
    Bitmap* Clone(const RectF& rect, PixelFormat format) const;
    Bitmap* Clone(INT x, INT y, INT width, INT height, PixelFormat format) const;
    Image* Clone() const override;

    // Unpremultiplied ARGB; InvalidParameter outside the bitmap.
    Status GetPixel(INT x, INT y, Color* color) const;
    Status SetPixel(INT x, INT y, const Color& color);

    // Pixel access in any of the 32-bit formats, converted as needed. `rect`
    // null means the whole bitmap. With ImageLockModeUserInputBuf the caller's
    // Scan0 and Stride are used. Writes reach the bitmap at UnlockBits.
    Status LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* lockedBitmapData);
    Status UnlockBits(BitmapData* lockedBitmapData);

private:
    Bitmap() = default;
    struct Lock;
    Lock* m_lock = nullptr;
};

} // namespace Gdiplus
