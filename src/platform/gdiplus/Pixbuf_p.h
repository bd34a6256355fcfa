#pragma once
// Decoding through gdk-pixbuf, shared by the codecs and the icon reader.
// Only files of src/platform/gdiplus include this.
#include "platform/gdiplus/ImageLibraries_p.h"

#include "platform/gdiplus/GdiPlusTypes.h"

namespace Gdiplus {

// The picture of `size` bytes decoded by gdk-pixbuf's loader of `type`
// alone ("bmp", "ico" ...), with 8-bit channels (RGB or RGBA) and a size
// of at least 1 x 1; null otherwise (also without the library). The caller
// unrefs it.
GdkPixbuf* DecodePixbuf(const char* type, const BYTE* data, size_t size);

// Row y of the picture as unpremultiplied ARGB words (width of them).
void ReadPixbufRow(GdkPixbuf* pixbuf, int y, ARGB* out);

} // namespace Gdiplus
