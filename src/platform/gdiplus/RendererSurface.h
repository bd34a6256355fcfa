#pragma once
// The renderer surface behind a premultiplied bitmap, for the window layer:
// a window's retained surface is such a bitmap, drawn into through Graphics
// and copied to the screen from its surface without converting it.
#include "platform/gdiplus/Image.h"

namespace Gdiplus {

// The bitmap's own surface (premultiplied ARGB, cairo's ARGB32), flushed and
// current with what was drawn; null for a bitmap of another pixel format or
// one that could not be made. The bitmap keeps owning it.
cairo_surface_t* RendererSurfaceOf(Bitmap& bitmap);

} // namespace Gdiplus
