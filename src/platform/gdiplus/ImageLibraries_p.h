#pragma once
// gdk-pixbuf, libtiff and giflib, opened at the first picture that needs
// one (LateLibrary.h) rather than by the program's loader: a start that
// reads no picture of those formats loads neither them nor the dozen
// libraries behind them (JPEG, WebP, LERC, JBIG ...). The program calls
// their entries through tables, not under their own names: the display
// module takes gdk-pixbuf's names from the program (DisplayModule.cmake),
// and must find gdk-pixbuf's own there. Only files of src/platform/gdiplus
// include this.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gif_lib.h>
#include <tiffio.h>

namespace Gdiplus {

#define PF_PIXBUF_ENTRIES(X)                                                                                 \
    X(gdk_pixbuf_get_bits_per_sample)                                                                        \
    X(gdk_pixbuf_get_has_alpha)                                                                              \
    X(gdk_pixbuf_get_height)                                                                                 \
    X(gdk_pixbuf_get_n_channels)                                                                             \
    X(gdk_pixbuf_get_pixels)                                                                                 \
    X(gdk_pixbuf_get_rowstride)                                                                              \
    X(gdk_pixbuf_get_width)                                                                                  \
    X(gdk_pixbuf_loader_close)                                                                               \
    X(gdk_pixbuf_loader_get_pixbuf)                                                                          \
    X(gdk_pixbuf_loader_new_with_type)                                                                       \
    X(gdk_pixbuf_loader_write)                                                                               \
    X(gdk_pixbuf_new)                                                                                        \
    X(gdk_pixbuf_read_pixels)                                                                                \
    X(gdk_pixbuf_save_to_buffer)

#define PF_TIFF_ENTRIES(X)                                                                                   \
    X(TIFFClientOpenExt)                                                                                     \
    X(TIFFClose)                                                                                             \
    X(TIFFDefaultStripSize)                                                                                  \
    X(TIFFFlush)                                                                                             \
    X(TIFFGetField)                                                                                          \
    X(TIFFGetFieldDefaulted)                                                                                 \
    X(TIFFIsTiled)                                                                                           \
    X(TIFFOpenOptionsAlloc)                                                                                  \
    X(TIFFOpenOptionsFree)                                                                                   \
    X(TIFFOpenOptionsSetErrorHandlerExtR)                                                                    \
    X(TIFFOpenOptionsSetWarningHandlerExtR)                                                                  \
    X(TIFFReadRGBAImageOriented)                                                                             \
    X(TIFFReadScanline)                                                                                      \
    X(TIFFScanlineSize64)                                                                                    \
    X(TIFFSetField)                                                                                          \
    X(TIFFWriteScanline)

#define PF_GIF_ENTRIES(X)                                                                                    \
    X(EGifCloseFile)                                                                                         \
    X(EGifOpen)                                                                                              \
    X(EGifPutExtension)                                                                                      \
    X(EGifPutImageDesc)                                                                                      \
    X(EGifPutLine)                                                                                           \
    X(EGifPutScreenDesc)                                                                                     \
    X(EGifSetGifVersion)                                                                                     \
    X(GifFreeMapObject)                                                                                      \
    X(GifMakeMapObject)

// One member per entry, under the entry's own name.
#define PF_IMAGE_LIBRARY_MEMBER(name) decltype(&::name) name = nullptr;

struct PixbufEntries {
    PF_PIXBUF_ENTRIES(PF_IMAGE_LIBRARY_MEMBER)
};

struct TiffEntries {
    PF_TIFF_ENTRIES(PF_IMAGE_LIBRARY_MEMBER)
};

struct GifEntries {
    PF_GIF_ENTRIES(PF_IMAGE_LIBRARY_MEMBER)
};

#undef PF_IMAGE_LIBRARY_MEMBER

// The library's entries, the library opened at the first call; null when
// the library or one of the entries cannot be had (said once on stderr), and
// the picture then fails as one the codec cannot read or write. [any]
const PixbufEntries* PixbufLibrary();
const TiffEntries* TiffLibrary();
const GifEntries* GifLibrary();

} // namespace Gdiplus
