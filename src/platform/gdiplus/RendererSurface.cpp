/*
 * Hands out a bitmap's cairo surface, turning away other pixel formats before ImageAccess is asked
 * for one.
 */
#include "platform/gdiplus/RendererSurface.h"

#include "platform/gdiplus/Access_p.h"

namespace Gdiplus {

cairo_surface_t* RendererSurfaceOf(Bitmap& bitmap)
{
    if (bitmap.GetPixelFormat() != PixelFormat32bppPARGB)
        return nullptr;
    cairo_surface_t* surface = ImageAccess::Surface(&bitmap);
    // Finishes pending drawing so the pixels can be read directly.
    if (surface)
        cairo_surface_flush(surface);
    return surface;
}

} // namespace Gdiplus
