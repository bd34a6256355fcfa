/*
 * Keeps one colour matrix per adjust type and applies it while a bitmap is drawn. SetColorMatrix
 * checks a matrix before storing it, so the drawing code can rely on finite entries and a known
 * flag. DrawImageWithAttributes picks the matrix through ForBitmaps and takes one of three paths:
 * a plain draw without a matrix, a draw with opacity when PlainFade recognises a pure alpha scale,
 * or a pass of Transform over the covered pixels into a temporary cairo surface.
 */
#include "platform/gdiplus/ImageAttributes.h"

#include <algorithm>
#include <cmath>

#include "platform/gdiplus/Graphics_p.h"

namespace Gdiplus {
namespace {

// Guards every index into m_adjust, which has ColorAdjustTypeCount slots.
bool IsAdjustType(ColorAdjustType type) { return type >= ColorAdjustTypeDefault && type < ColorAdjustTypeCount; }

// The alpha scale of a matrix that changes nothing but alpha, by a factor
// in [0, 1]: such a matrix is a plain fade and needs no per-pixel work.
// Negative when the matrix does more.
double PlainFade(const ColorMatrix& cm)
{
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            if (!(r == 3 && c == 3) && cm.m[r][c] != (r == c ? 1.0f : 0.0f))
                return -1;
    // An alpha scale of 0.5 answers 0.5, the identity answers 1, and 1.5 answers -1 because its
    // clamping has to happen per pixel.
    const double scale = cm.m[3][3];
    return scale >= 0 && scale <= 1 ? scale : -1;
}

uint8_t ToByte(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// [r g b a 1] x M on unpremultiplied values, clamped; answered premultiplied
// for the renderer.
uint32_t Transform(ARGB argb, const ColorMatrix& cm, bool skipGrays)
{
    const double in[5] = {((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          (argb >> 24) / 255.0, 1.0};
    uint8_t out[4];
    // Equal bytes divide to equal doubles, so the exact comparison is reliable. A grey pixel keeps
    // its alpha as well as its colour.
    if (skipGrays && in[0] == in[1] && in[1] == in[2]) {
        for (int c = 0; c < 4; ++c)
            out[c] = uint8_t(std::lround(in[c] * 255.0));
    } else {
        for (int c = 0; c < 4; ++c) {
            double v = 0;
            for (int r = 0; r < 5; ++r)
                v += in[r] * cm.m[r][c];
            out[c] = ToByte(v);
        }
    }
    // Premultiplies by the transformed alpha, not the source alpha. With v = 200 and a = 128 this
    // gives (25600 + 127) / 255 = 100; v = 255 gives exactly a, so no channel exceeds alpha.
    const unsigned a = out[3];
    auto pre = [a](unsigned v) { return (v * a + 127) / 255; };
    return uint32_t(a) << 24 | pre(out[0]) << 16 | pre(out[1]) << 8 | pre(out[2]);
}

} // namespace

Status ImageAttributes::SetColorMatrix(const ColorMatrix* colorMatrix, ColorMatrixFlags mode, ColorAdjustType type)
{
    if (!colorMatrix || !IsAdjustType(type) || (mode != ColorMatrixFlagsDefault && mode != ColorMatrixFlagsSkipGrays))
        return m_lastStatus = InvalidParameter;
    // Runs before anything is stored, so a refused call leaves the earlier matrix in force.
    for (const auto& row : colorMatrix->m)
        for (REAL v : row)
            if (!std::isfinite(v))
                return m_lastStatus = InvalidParameter;
    Adjustment& adjust = m_adjust[type];
    adjust.enabled = true;
    adjust.matrix = *colorMatrix;
    adjust.flags = mode;
    return m_lastStatus = Ok;
}

Status ImageAttributes::ClearColorMatrix(ColorAdjustType type)
{
    if (!IsAdjustType(type))
        return m_lastStatus = InvalidParameter;
    m_adjust[type].enabled = false;
    return m_lastStatus = Ok;
}

const ImageAttributes::Adjustment* ImageAttributes::ForBitmaps() const
{
    if (m_adjust[ColorAdjustTypeBitmap].enabled)
        return &m_adjust[ColorAdjustTypeBitmap];
    if (m_adjust[ColorAdjustTypeDefault].enabled)
        return &m_adjust[ColorAdjustTypeDefault];
    return nullptr;
}

// The renderer has no colour matrix: the covered source pixels are
// transformed in software into a temporary surface, which is then drawn as
// the image would have been.
Status Graphics::DrawImageWithAttributes(Image* image, const RectF& dst, const RectF& src,
                                         const ImageAttributes* imageAttributes)
{
    const ImageAttributes::Adjustment* adjust = imageAttributes ? imageAttributes->ForBitmaps() : nullptr;
    if (!adjust)
        return DrawImageRect(image, dst, src);
    // Skipping greys rules out the fade path: grey pixels must keep their alpha while the others
    // fade.
    const double fade = adjust->flags == ColorMatrixFlagsDefault ? PlainFade(adjust->matrix) : -1;
    if (fade >= 0)
        return SetStatus(DrawSurfaceRect(ImageAccess::Surface(image), dst, src, fade));

    Bitmap* bitmap = dynamic_cast<Bitmap*>(image);
    if (!bitmap)
        return SetStatus(InvalidParameter);
    // Width and height may be negative, hence the min and max below. X = 10.5 with Width = -4
    // spans 6.5 to 10.5 and covers columns 6 up to, but not including, 11.
    const double x0 = src.X, x1 = double(src.X) + src.Width, y0 = src.Y, y1 = double(src.Y) + src.Height;
    const double left = std::max(0.0, std::floor(std::min(x0, x1)));
    const double top = std::max(0.0, std::floor(std::min(y0, y1)));
    const double right = std::min(double(bitmap->GetWidth()), std::ceil(std::max(x0, x1)));
    const double bottom = std::min(double(bitmap->GetHeight()), std::ceil(std::max(y0, y1)));
    if (right <= left || bottom <= top)
        return SetStatus(Ok); // the source lies outside the image: nothing to draw

    Rect area(int(left), int(top), int(right - left), int(bottom - top));
    BitmapData data;
    Status status = bitmap->LockBits(&area, ImageLockModeRead, PixelFormat32bppARGB, &data);
    if (status != Ok)
        return SetStatus(status);
    cairo_surface_t* temp = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, area.Width, area.Height);
    if (cairo_surface_status(temp) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(temp);
        bitmap->UnlockBits(&data);
        return SetStatus(OutOfMemory);
    }
    // Cairo needs a flush before its pixels are written directly and mark_dirty afterwards, else
    // it may draw stale content.
    cairo_surface_flush(temp);
    unsigned char* pixels = cairo_image_surface_get_data(temp);
    const int stride = cairo_image_surface_get_stride(temp);
    const bool skipGrays = adjust->flags == ColorMatrixFlagsSkipGrays;
    for (int y = 0; y < area.Height; ++y) {
        const ARGB* in = reinterpret_cast<const ARGB*>(static_cast<const BYTE*>(data.Scan0) + ptrdiff_t(y) * data.Stride);
        uint32_t* out = reinterpret_cast<uint32_t*>(pixels + ptrdiff_t(y) * stride);
        for (int x = 0; x < area.Width; ++x)
            out[x] = Transform(in[x], adjust->matrix, skipGrays);
    }
    cairo_surface_mark_dirty(temp);
    bitmap->UnlockBits(&data);

    // Rebases the source on the temporary surface's corner and keeps fractions and signs: X = 10.5
    // with left = 6 becomes 4.5, still with Width = -4.
    const RectF local(REAL(src.X - left), REAL(src.Y - top), src.Width, src.Height);
    status = DrawSurfaceRect(temp, dst, local, 1.0);
    cairo_surface_destroy(temp);
    return SetStatus(status);
}

} // namespace Gdiplus
