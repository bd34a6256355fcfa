/*
 * Keeps bitmap pixels in a cairo image surface and converts between its premultiplied words and
 * the unpremultiplied ARGB that callers see. Create sets up the storage, and pixel access,
 * cloning, locking and row decoding all work on it afterwards. For 32bppARGB a second buffer, the
 * master, holds exact colours; drawing only flags it stale, and RefreshMaster reconciles it before
 * it is next read. Code that touches surface memory directly flushes the surface first and marks
 * it dirty after writing. LockBits hands out a separate buffer, whose contents come back only
 * through UnlockBits.
 */
#include "platform/gdiplus/Image.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <sys/mman.h>

#include "platform/gdiplus/Access_p.h"

namespace Gdiplus {

namespace {

bool IsOpaqueFormat(PixelFormat format)
{
    return format == PixelFormat32bppRGB || format == PixelFormat24bppRGB;
}

bool IsLockableFormat(PixelFormat format)
{
    return format == PixelFormat32bppARGB || format == PixelFormat32bppPARGB
        || format == PixelFormat32bppRGB;
}

// Scales each colour channel by alpha / 255, rounded to the nearest value. With alpha 128 a
// channel of 200 becomes (200 * 128 + 127) / 255 = 100.
uint32_t Premultiply(ARGB c)
{
    uint32_t a = c >> 24;
    if (a == 255)
        return c;
    if (a == 0)
        return 0;
    auto pm = [a](uint32_t v) { return (v * a + 127) / 255; };
    return (a << 24) | (pm((c >> 16) & 0xFF) << 16) | (pm((c >> 8) & 0xFF) << 8) | pm(c & 0xFF);
}

// Approximate inverse of Premultiply: with alpha 128 a stored 100 gives (100 * 255 + 64) / 128 =
// 199, although it may have started as 200. This loss is the reason 32bppARGB images keep a master
// buffer. The cap at 255 handles channels larger than their alpha, which valid premultiplied data
// does not contain.
ARGB Unpremultiply(uint32_t p)
{
    uint32_t a = p >> 24;
    if (a == 255)
        return p;
    if (a == 0)
        return 0;
    auto um = [a](uint32_t v) { return std::min<uint32_t>(255, (v * 255 + a / 2) / a); };
    return (a << 24) | (um((p >> 16) & 0xFF) << 16) | (um((p >> 8) & 0xFF) << 8) | um(p & 0xFF);
}

// Surfaces of at least this many bytes get pixel memory of their own, in
// huge pages where the system offers them: filling a picture of hundreds of
// megabytes then takes a page fault per 2 MiB instead of per 4 KiB.
constexpr size_t kOwnMemoryBytes = size_t(8) << 20;

// Cairo identifies user data by the key's address; its contents do not matter.
const cairo_user_data_key_t kMappingKey {};

// What Unmap needs to give the pixel memory back, since munmap wants the length as well as the
// address.
struct Mapping {
    void* address;
    size_t length;
};

// Run by cairo when the surface it is attached to is finally destroyed, so mapped pixels live
// exactly as long as their surface. NewSurface calls it directly when attaching failed.
void Unmap(void* data)
{
    auto* mapping = static_cast<Mapping*>(data);
    ::munmap(mapping->address, mapping->length);
    delete mapping;
}

// An image surface of zeroed pixels; for large ones in memory mapped for it.
cairo_surface_t* NewSurface(cairo_format_t format, int width, int height)
{
    const int stride = cairo_format_stride_for_width(format, width);
    const size_t length = size_t(stride) * size_t(height);
    // At 4 bytes a pixel the limit is reached by 2048 x 1024 pixels, which is exactly 8 MiB. An
    // invalid stride also goes to cairo, which returns a surface in an error state.
    if (stride <= 0 || length < kOwnMemoryBytes)
        return cairo_image_surface_create(format, width, height);
    // Anonymous mappings start out zeroed, so both kinds of surface begin with the same contents.
    void* pixels = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pixels == MAP_FAILED)
        return cairo_image_surface_create(format, width, height);   // reports the shortage
    ::madvise(pixels, length, MADV_HUGEPAGE);
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels), format, width, height, stride);
    auto* mapping = new Mapping{pixels, length};
    // Once the user data is attached, the surface owns the mapping and callers just destroy the
    // surface as usual.
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS
        && cairo_surface_set_user_data(surface, &kMappingKey, mapping, Unmap) == CAIRO_STATUS_SUCCESS)
        return surface;
    // The surface goes first because it still points into the mapped memory. The mapping was not
    // attached, so it has to be released by hand.
    cairo_surface_destroy(surface);
    Unmap(mapping);
    return cairo_image_surface_create(format, width, height);
}

// The stride counts bytes, so the offset is added to the byte pointer before the cast to words.
// Callers flush the surface before using the row.
uint32_t* Row(cairo_surface_t* s, int y)
{
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s)
                                       + ptrdiff_t(y) * cairo_image_surface_get_stride(s));
}

} // namespace

// ---------------------------------------------------------------------------
// Image
// ---------------------------------------------------------------------------
Image::~Image()
{
    if (m_surface)
        cairo_surface_destroy(m_surface);
}

UINT Image::GetWidth() const
{
    return m_surface ? UINT(cairo_image_surface_get_width(m_surface)) : 0;
}

UINT Image::GetHeight() const
{
    return m_surface ? UINT(cairo_image_surface_get_height(m_surface)) : 0;
}

Status Image::GetBounds(RectF* srcRect, Unit* srcUnit) const
{
    if (!srcRect || !srcUnit)
        return SetStatus(InvalidParameter);
    *srcRect = RectF(0, 0, REAL(GetWidth()), REAL(GetHeight()));
    *srcUnit = UnitPixel;
    return SetStatus(m_surface ? Ok : InvalidParameter);
}

// Builds the new storage completely before letting go of the old surface, so a failure leaves the
// previous surface and format in place.
Status Image::Create(INT width, INT height, PixelFormat format)
{
    if (width < 1 || height < 1)
        return SetStatus(InvalidParameter);
    if (format != PixelFormat32bppARGB && format != PixelFormat32bppPARGB && !IsOpaqueFormat(format))
        return SetStatus(InvalidParameter);
    if (!IsBitmapSizeAllowed(width, height))
        return SetStatus(OutOfMemory);

    // The 24-bit format is also stored as 32-bit words; the top byte of an RGB24 surface is unused
    // by cairo, which is why reads force alpha to 255.
    cairo_format_t cf = IsOpaqueFormat(format) ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    cairo_surface_t* surface = NewSurface(cf, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return SetStatus(OutOfMemory);
    }
    if (format == PixelFormat32bppARGB) {
        try {
            m_master.assign(size_t(width) * size_t(height), 0);
        } catch (const std::bad_alloc&) {
            cairo_surface_destroy(surface);
            return SetStatus(OutOfMemory);
        }
    }
    if (m_surface)
        cairo_surface_destroy(m_surface);
    m_surface = surface;
    m_format = format;
    m_masterStale = false;
    return SetStatus(Ok);
}

// Only sets a flag, so a series of drawing calls costs one refresh, at the next read of the
// master.
void Image::SurfaceChanged()
{
    if (m_format == PixelFormat32bppARGB)
        m_masterStale = true;
}

void Image::RefreshMaster() const
{
    if (!m_masterStale)
        return;
    cairo_surface_flush(m_surface);
    const int w = int(GetWidth()), h = int(GetHeight());
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = Row(m_surface, y);
        ARGB* master = &m_master[size_t(y) * size_t(w)];
        // A pixel keeps its exact unpremultiplied value unless drawing changed it.
        for (int x = 0; x < w; ++x)
            if (Premultiply(master[x]) != row[x])
                master[x] = Unpremultiply(row[x]);
    }
    m_masterStale = false;
}

// The caller checks the coordinates and that there is a surface.
ARGB Image::ReadPixel(int x, int y) const
{
    if (m_format == PixelFormat32bppARGB) {
        RefreshMaster();
        return m_master[size_t(y) * GetWidth() + size_t(x)];
    }
    cairo_surface_flush(m_surface);
    uint32_t p = Row(m_surface, y)[x];
    return IsOpaqueFormat(m_format) ? (p | 0xFF000000u) : Unpremultiply(p);
}

// Writes master and surface together, so a later refresh finds them in agreement and keeps the
// exact colour. Coordinates must already be checked.
void Image::WritePixel(int x, int y, ARGB argb)
{
    if (m_format == PixelFormat32bppARGB) {
        RefreshMaster();
        m_master[size_t(y) * GetWidth() + size_t(x)] = argb;
    }
    cairo_surface_flush(m_surface);
    Row(m_surface, y)[x] = IsOpaqueFormat(m_format) ? (argb | 0xFF000000u) : Premultiply(argb);
    // Cairo has to be told about pixels changed behind its back, or it may go on using cached
    // contents.
    cairo_surface_mark_dirty_rectangle(m_surface, x, y, 1, 1);
}

// For 32bppARGB the decoder fills the master, for other formats the surface itself, which then
// holds unpremultiplied words until RowsDecoded converts them.
ARGB* Image::DecodeRow(int y)
{
    if (m_format == PixelFormat32bppARGB)
        return &m_master[size_t(y) * GetWidth()];
    return Row(m_surface, y);
}

void Image::RowsDecoded(bool opaque)
{
    cairo_surface_flush(m_surface);
    const int w = int(GetWidth()), h = int(GetHeight());
    const bool inSurface = m_format != PixelFormat32bppARGB;
    // Opaque pixels are their own premultiplied form: rows decoded into the
    // surface are already right.
    for (int y = 0; y < h && !(opaque && inSurface); ++y) {
        const ARGB* decoded = DecodeRow(y);
        uint32_t* row = Row(m_surface, y);
        // Reached only for 32bppARGB, where the master and the surface are separate memory, so the
        // copy never overlaps.
        if (opaque)
            std::memcpy(row, decoded, size_t(w) * sizeof(ARGB));
        else
            for (int x = 0; x < w; ++x)
                row[x] = IsOpaqueFormat(m_format) ? (decoded[x] | 0xFF000000u) : Premultiply(decoded[x]);
    }
    cairo_surface_mark_dirty(m_surface);
    m_masterStale = false;
}

void Image::DropStorage()
{
    if (m_surface)
        cairo_surface_destroy(m_surface);
    m_surface = nullptr;
    // Swapping with an empty vector frees the memory, whereas clear() would keep the capacity.
    std::vector<ARGB>().swap(m_master);
    m_masterStale = false;
    m_format = PixelFormatUndefined;
}

Image* Image::Clone() const
{
    // The call below reaches Bitmap's override and does not recurse; an image that is no Bitmap
    // gives null.
    Bitmap* self = const_cast<Bitmap*>(dynamic_cast<const Bitmap*>(this));
    return self ? self->Clone() : nullptr;
}

// ---------------------------------------------------------------------------
// Bitmap
// ---------------------------------------------------------------------------
struct Bitmap::Lock {
    // The locked area in bitmap coordinates; row 0 of the buffer is row rect.Y of the bitmap.
    Rect rect;
    UINT flags = 0;
    PixelFormat format = PixelFormatUndefined;
    std::vector<uint32_t> buffer; // when the caller gave none
    // Either the buffer above or the caller's memory. UnlockBits recognises the lock by this
    // address.
    void* scan0 = nullptr;
    int stride = 0;
};

// A failure shows only in GetLastStatus, so callers check that before using the bitmap.
Bitmap::Bitmap(INT width, INT height, PixelFormat format)
{
    Create(width, height, format);
}

Bitmap::Bitmap(INT width, INT height, INT stride, PixelFormat format, const BYTE* scan0)
{
    const bool rgb24 = format == PixelFormat24bppRGB;
    if (!rgb24 && !IsLockableFormat(format)) {
        SetStatus(InvalidParameter);
        return;
    }
    const int bytesPerPixel = rgb24 ? 3 : 4;
    // The absolute value admits negative strides: rows are found at scan0 + y * stride, so scan0
    // then points at the top row and later rows lie at lower addresses. A 24-bit row of 3 pixels
    // needs at least 9 bytes.
    if (scan0 && std::abs(int64_t(stride)) < int64_t(width) * bytesPerPixel) {
        SetStatus(InvalidParameter);
        return;
    }
    // A null scan0 is allowed and leaves a zeroed bitmap with status Ok.
    if (Create(width, height, format) != Ok || !scan0)
        return;
    cairo_surface_flush(m_surface);
    for (int y = 0; y < height; ++y) {
        const BYTE* row = scan0 + ptrdiff_t(y) * stride;
        uint32_t* stored = Row(m_surface, y);
        for (int x = 0; x < width; ++x) {
            const BYTE* p = row + x * bytesPerPixel;
            // Assembled byte by byte in the order blue, green, red, so the source rows need no
            // alignment.
            uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
            v |= rgb24 ? 0xFF000000u : uint32_t(p[3]) << 24;
            if (format == PixelFormat32bppARGB) {
                m_master[size_t(y) * size_t(width) + size_t(x)] = v;
                stored[x] = Premultiply(v);
            } else {
                // Data given as 32bppPARGB is already in the surface's form and is stored
                // unchanged.
                stored[x] = IsOpaqueFormat(format) ? (v | 0xFF000000u) : v;
            }
        }
    }
    cairo_surface_mark_dirty(m_surface);
}

Bitmap::~Bitmap()
{
    // A lock still open is dropped here without writing its pixels back.
    delete m_lock;
}

Status Bitmap::GetPixel(INT x, INT y, Color* color) const
{
    if (!color || !m_surface || x < 0 || y < 0 || x >= INT(GetWidth()) || y >= INT(GetHeight()))
        return SetStatus(InvalidParameter);
    color->SetValue(ReadPixel(x, y));
    return SetStatus(Ok);
}

Status Bitmap::SetPixel(INT x, INT y, const Color& color)
{
    if (!m_surface || x < 0 || y < 0 || x >= INT(GetWidth()) || y >= INT(GetHeight()))
        return SetStatus(InvalidParameter);
    WritePixel(x, y, color.GetValue());
    return SetStatus(Ok);
}

// The rectangle must lie wholly inside the bitmap; it is not clipped. The caller owns the returned
// copy, and on failure gets null with the reason in this bitmap's status.
Bitmap* Bitmap::Clone(INT x, INT y, INT width, INT height, PixelFormat format) const
{
    if (!m_surface || x < 0 || y < 0 || width < 1 || height < 1
        || int64_t(x) + width > int64_t(GetWidth()) || int64_t(y) + height > int64_t(GetHeight())) {
        SetStatus(InvalidParameter);
        return nullptr;
    }
    Bitmap* copy = new Bitmap(width, height, format);
    if (copy->GetLastStatus() != Ok) {
        SetStatus(copy->GetLastStatus());
        delete copy;
        return nullptr;
    }
    RefreshMaster();
    cairo_surface_flush(m_surface);
    cairo_surface_flush(copy->m_surface);
    const bool premultipliedSource = !IsOpaqueFormat(m_format);
    for (int row = 0; row < height; ++row) {
        const uint32_t* src = Row(m_surface, y + row) + x;
        uint32_t* dst = Row(copy->m_surface, row);
        for (int col = 0; col < width; ++col) {
            ARGB argb = ReadPixel(x + col, y + row);
            if (copy->m_format == PixelFormat32bppARGB)
                copy->m_master[size_t(row) * size_t(width) + size_t(col)] = argb;
            if (IsOpaqueFormat(copy->m_format))
                dst[col] = argb | 0xFF000000u;
            else
                dst[col] = premultipliedSource ? src[col] : Premultiply(argb);
        }
    }
    cairo_surface_mark_dirty(copy->m_surface);
    SetStatus(Ok);
    return copy;
}

Bitmap* Bitmap::Clone(const Rect& rect, PixelFormat format) const
{
    return Clone(rect.X, rect.Y, rect.Width, rect.Height, format);
}

Bitmap* Bitmap::Clone(const RectF& rect, PixelFormat format) const
{
    // NaN, infinities and huge values are refused before the casts, as converting a float outside
    // the range of INT is undefined.
    if (!std::isfinite(rect.X) || !std::isfinite(rect.Y) || !std::isfinite(rect.Width)
        || !std::isfinite(rect.Height) || std::fabs(rect.X) > kMaxBitmapSide
        || std::fabs(rect.Y) > kMaxBitmapSide || std::fabs(rect.Width) > kMaxBitmapSide
        || std::fabs(rect.Height) > kMaxBitmapSide) {
        SetStatus(InvalidParameter);
        return nullptr;
    }
    // The casts cut towards zero: 10.9 becomes 10, and an X of -0.5 becomes 0 and is accepted.
    return Clone(INT(rect.X), INT(rect.Y), INT(rect.Width), INT(rect.Height), format);
}

Image* Bitmap::Clone() const
{
    // Without pixels the size is 0 x 0, which the called overload rejects, so the result is null.
    return Clone(0, 0, INT(GetWidth()), INT(GetHeight()), m_format);
}

Status Bitmap::LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data)
{
    if (!data || !m_surface || !IsLockableFormat(format)
        || !(flags & (ImageLockModeRead | ImageLockModeWrite)))
        return SetStatus(InvalidParameter);
    // One lock at a time, whatever its rectangle; UnlockBits must come before the next.
    if (m_lock)
        return SetStatus(WrongState);
    Rect r = rect ? *rect : Rect(0, 0, INT(GetWidth()), INT(GetHeight()));
    if (r.X < 0 || r.Y < 0 || r.Width < 1 || r.Height < 1
        || int64_t(r.X) + r.Width > int64_t(GetWidth()) || int64_t(r.Y) + r.Height > int64_t(GetHeight()))
        return SetStatus(InvalidParameter);

    // Held by the unique_ptr until everything has succeeded, so an early return frees it and
    // leaves the bitmap unlocked.
    auto lock = std::make_unique<Lock>();
    lock->rect = r;
    lock->flags = flags;
    lock->format = format;
    if (flags & ImageLockModeUserInputBuf) {
        // The caller's rows need 4 bytes per locked pixel, 40 for a width of 10. Negative strides
        // are refused here, unlike in the constructor.
        if (!data->Scan0 || data->Stride < r.Width * 4)
            return SetStatus(InvalidParameter);
        lock->scan0 = data->Scan0;
        lock->stride = data->Stride;
    } else {
        try {
            lock->buffer.assign(size_t(r.Width) * size_t(r.Height), 0);
        } catch (const std::bad_alloc&) {
            return SetStatus(OutOfMemory);
        }
        lock->scan0 = lock->buffer.data();
        lock->stride = r.Width * 4;
    }

    // Without the read flag the buffer is not filled from the bitmap. A write-only caller must
    // therefore set every pixel of the rectangle, because UnlockBits stores all of them, including
    // the zeros of an untouched buffer.
    if (flags & ImageLockModeRead) {
        RefreshMaster();
        cairo_surface_flush(m_surface);
        for (int y = 0; y < r.Height; ++y) {
            auto* out = reinterpret_cast<uint32_t*>(static_cast<BYTE*>(lock->scan0) + ptrdiff_t(y) * lock->stride);
            const uint32_t* stored = Row(m_surface, r.Y + y) + r.X;
            for (int x = 0; x < r.Width; ++x) {
                // The surface already holds premultiplied words, so this format skips the
                // conversion through ReadPixel.
                if (format == PixelFormat32bppPARGB)
                    out[x] = IsOpaqueFormat(m_format) ? (stored[x] | 0xFF000000u) : stored[x];
                else if (format == PixelFormat32bppRGB)
                    out[x] = ReadPixel(r.X + x, r.Y + y) | 0xFF000000u;
                else
                    out[x] = ReadPixel(r.X + x, r.Y + y);
            }
        }
    }

    data->Width = UINT(r.Width);
    data->Height = UINT(r.Height);
    data->Stride = lock->stride;
    data->PixelFormat = format;
    data->Scan0 = lock->scan0;
    data->Reserved = 0;
    // From here the bitmap owns the lock, until UnlockBits or the destructor.
    m_lock = lock.release();
    return SetStatus(Ok);
}

Status Bitmap::UnlockBits(BitmapData* data)
{
    // A different Scan0 is refused and the lock stays open. Only this field of `data` is looked
    // at; size, stride and format come from the stored lock, so changing the others has no effect.
    if (!data || !m_lock || data->Scan0 != m_lock->scan0)
        return SetStatus(InvalidParameter);
    // Takes the lock over, so its buffer is freed on every return below and the bitmap can be
    // locked again.
    std::unique_ptr<Lock> lock(m_lock);
    m_lock = nullptr;
    if (!(lock->flags & ImageLockModeWrite))
        return SetStatus(Ok);

    const Rect& r = lock->rect;
    RefreshMaster();
    cairo_surface_flush(m_surface);
    for (int y = 0; y < r.Height; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(static_cast<const BYTE*>(lock->scan0)
                                                           + ptrdiff_t(y) * lock->stride);
        uint32_t* stored = Row(m_surface, r.Y + y) + r.X;
        for (int x = 0; x < r.Width; ++x) {
            uint32_t v = in[x];
            if (lock->format == PixelFormat32bppRGB)
                v |= 0xFF000000u;
            if (lock->format == PixelFormat32bppPARGB && !IsOpaqueFormat(m_format)) {
                // Premultiplied data goes to the surface as it is; the master
                // follows it.
                stored[x] = v;
                if (m_format == PixelFormat32bppARGB)
                    m_master[size_t(r.Y + y) * GetWidth() + size_t(r.X + x)] = Unpremultiply(v);
                continue;
            }
            // Premultiplied data for an opaque bitmap gets its full colour back before alpha is
            // forced to 255: 0x80640000, red 100 at alpha 128, is stored as 0xFFC70000, red 199.
            ARGB argb = lock->format == PixelFormat32bppPARGB ? Unpremultiply(v) : v;
            if (m_format == PixelFormat32bppARGB)
                m_master[size_t(r.Y + y) * GetWidth() + size_t(r.X + x)] = argb;
            stored[x] = IsOpaqueFormat(m_format) ? (argb | 0xFF000000u) : Premultiply(argb);
        }
    }
    cairo_surface_mark_dirty_rectangle(m_surface, r.X, r.Y, r.Width, r.Height);
    return SetStatus(Ok);
}

} // namespace Gdiplus
