/*
 * Looks up the entries of three image libraries by name and hands each set out as a table of
 * function pointers. The three functions share one macro body, which does the lookup at the first
 * call and keeps the outcome in function statics, so later calls only return a pointer. A table is
 * given out whole or not at all.
 */
#include "platform/gdiplus/ImageLibraries_p.h"

#include "platform/win32/LateLibrary.h"

namespace Gdiplus {

// Fills every member of the table from the library; the table when all of
// them were found, else null.
#define PF_TAKE_ENTRY(name)                                                                                  \
    table.name = reinterpret_cast<decltype(table.name)>(library.Entry(#name));                               \
    complete = complete && table.name != nullptr;

// The initialiser of a function static runs once, even with several threads calling, and a null
// outcome is kept too: a failed lookup is not tried again. Each expansion has its own lambda,
// hence its own library and table.
#define PF_IMAGE_LIBRARY(Entries, soname, LIST)                                                              \
    static const Entries* const entries = [] {                                                               \
        static pf::LateLibrary library(soname);                                                              \
        static Entries table;                                                                                \
        bool complete = true;                                                                                \
        LIST(PF_TAKE_ENTRY)                                                                                  \
        return complete ? &table : nullptr;                                                                  \
    }();                                                                                                     \
    return entries

const PixbufEntries* PixbufLibrary()
{
    PF_IMAGE_LIBRARY(PixbufEntries, "libgdk_pixbuf-2.0.so.0", PF_PIXBUF_ENTRIES);
}

const TiffEntries* TiffLibrary()
{
    PF_IMAGE_LIBRARY(TiffEntries, "libtiff.so.6", PF_TIFF_ENTRIES);
}

const GifEntries* GifLibrary()
{
    PF_IMAGE_LIBRARY(GifEntries, "libgif.so.7", PF_GIF_ENTRIES);
}

} // namespace Gdiplus
