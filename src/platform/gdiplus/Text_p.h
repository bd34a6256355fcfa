#pragma once
// Private to the drawing layer: what the text code reads from fonts, and the
// conversion of the program's 8-bit texts for pango.
#include <string>

#include "platform/gdiplus/Font.h"

namespace Gdiplus {

struct FontAccess {
    static const std::string& Face(const Font& font) { return font.m_family.m_face; }
    static bool IsBold(const Font& font)
    {
        return (font.m_style & FontStyleBold) != 0 || font.m_family.m_forceBold;
    }
    static REAL PixelSize(const Font& font) { return font.m_pixelSize; }
};

// The first `length` bytes of `text` (all of it up to its terminator when
// length is negative, and never past an embedded NUL) as UTF-8: valid UTF-8
// passes through, anything else is read as Windows-1252.
std::string TextToUtf8(const char* text, int length);

} // namespace Gdiplus
