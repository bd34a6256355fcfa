#pragma once
// Font families and fonts of the drawing layer.
//
// GDI+ refuses a family that is not installed, while fontconfig always
// substitutes something. So a family exists here only when fontconfig lists a
// face of that name (letter case ignored), or when the name is one of the
// Windows faces the layer maps onto an installed metric-compatible face
// ("Arial" -> "Liberation Sans" ...). Names are 8-bit text: UTF-8, else
// Windows-1252.
#include <string>
#include <vector>

#include "platform/gdiplus/GdiPlusTypes.h"

namespace Gdiplus {

constexpr int LF_FACESIZE = 32;
using LANGID = WORD;
constexpr LANGID LANG_NEUTRAL = 0;

class FontFamily {
public:
    FontFamily(); // no family: status InvalidParameter
    explicit FontFamily(const char* name);

    // The installed face's own spelling, or the Windows name of an aliased
    // face, truncated to fit LF_FACESIZE bytes on a character boundary; the
    // empty string for a family that was not found.
    Status GetFamilyName(char name[LF_FACESIZE], LANGID language = LANG_NEUTRAL) const;
    BOOL IsAvailable() const { return m_status == Ok; }
    Status GetLastStatus() const { return m_status; }

private:
    friend struct FontAccess;

    std::string m_name; // as GetFamilyName reports it (UTF-8)
    std::string m_face; // the installed family that draws it
    bool m_forceBold = false;
    Status m_status = InvalidParameter;
};

// The families fontconfig lists, each once by its own name, sorted; read when
// the collection is made.
class InstalledFontCollection {
public:
    InstalledFontCollection();

    INT GetFamilyCount() const;
    // The first `wanted` families (at most the count); `found` gets how many.
    Status GetFamilies(INT wanted, FontFamily* families, INT* found) const;

private:
    std::vector<std::string> m_families;
};

class Font {
public:
    // Sizes in UnitPixel and UnitWorld are pixels; UnitPoint, UnitInch,
    // UnitDocument and UnitMillimeter are converted at 96 pixels per inch.
    // A size that is not above 0 or not finite gives InvalidParameter; very
    // large sizes are capped at kMaxEmPixels.
    Font(const FontFamily* family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
    Font(const char* familyName, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);

    Status GetFamily(FontFamily* family) const;
    INT GetStyle() const { return m_style; }
    REAL GetSize() const { return m_emSize; }
    Unit GetUnit() const { return m_unit; }
    BOOL IsAvailable() const { return m_status == Ok; }
    Status GetLastStatus() const { return m_status; }

    // Glyph rasters grow with the square of the size; beyond this many pixels
    // a font only costs memory without showing more.
    static constexpr REAL kMaxEmPixels = 2048;

private:
    friend struct FontAccess;
    void Init(REAL emSize, Unit unit);

    FontFamily m_family;
    REAL m_emSize = 0;
    REAL m_pixelSize = 0;
    INT m_style = FontStyleRegular;
    Unit m_unit = UnitPoint;
    Status m_status = InvalidParameter;
};

} // namespace Gdiplus
