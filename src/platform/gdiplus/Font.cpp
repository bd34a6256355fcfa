#include "platform/gdiplus/Font.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/gdiplus/RendererFont.h"
#include "platform/gdiplus/Text_p.h"
#include "platform/mfc/String.h"

namespace Gdiplus {
namespace {

// Windows faces that stored schematics name, and the installed faces that
// stand in for them. There is no metric-compatible Arial Black; a bold sans
// keeps its heavy look.
struct FaceAlias {
    const char* windowsName;
    const char* face;
    // Carried into the family's m_forceBold, so that "Arial Black" is a bold Liberation Sans.
    bool bold;
};

constexpr FaceAlias kFaceAliases[] = {
    {"Arial",           "Liberation Sans",        false},
    {"Times New Roman", "Liberation Serif",       false},
    {"Courier New",     "Liberation Mono",        false},
    {"Arial Narrow",    "Liberation Sans Narrow", false},
    {"Arial Black",     "Liberation Sans",        true},
    {"Tahoma",          "DejaVu Sans",            false},
    {"Verdana",         "DejaVu Sans",            false},
    {"MS Sans Serif",   "DejaVu Sans",            false},
};

// fontconfig's comparison ignores case in UTF-8 text, which is why wanted names are converted
// before they get here.
bool SameName(const std::string& a, const char* b)
{
    return FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(a.c_str()),
                              reinterpret_cast<const FcChar8*>(b)) == 0;
}

// The family names fontconfig lists, read once per configuration: fonts
// are made at every paint, and listing every face each time would dominate.
class InstalledFamilies {
public:
    // The installed spelling of `name`, or the empty string.
    std::string Find(const std::string& name)
    {
        // Held over both the reload and the search, since another thread's reload would clear the
        // list being walked. The result is a copy and stays valid afterwards.
        std::lock_guard<std::mutex> lock(m_mutex);
        FcConfig* config = FcConfigGetCurrent();
        // Compares only the pointer: the lists are rebuilt when another configuration becomes
        // current, not when fonts are added to the same one.
        if (config != m_config) {
            Reload(config);
            m_config = config;
        }
        for (const std::string& family : m_families)
            if (SameName(name, family.c_str()))
                return family;
        return std::string();
    }

    // Every family once, by its first (own) name, sorted.
    std::vector<std::string> List()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        FcConfig* config = FcConfigGetCurrent();
        if (config != m_config) {
            Reload(config);
            m_config = config;
        }
        std::vector<std::string> names = m_firstNames;
        // The list has one entry per face, so a family's regular and bold repeat its name; unique
        // drops only adjacent repeats and needs the sort first.
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        return names;
    }

private:
    void Reload(FcConfig* config)
    {
        m_families.clear();
        m_firstNames.clear();
        FcPattern* all = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
        // The empty pattern matches every font, and the object set limits the answer to family
        // names. Without a configuration both lists stay empty.
        FcFontSet* fonts = config ? FcFontList(config, all, objects) : nullptr;
        for (int i = 0; fonts && i < fonts->nfont; ++i) {
            FcChar8* family = nullptr;
            // A face may carry several family names, for instance in other languages. Find accepts
            // each of them, while List offers just the first.
            for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n) {
                // The string belongs to the font set destroyed below, so it is copied.
                m_families.emplace_back(reinterpret_cast<const char*>(family));
                if (n == 0)
                    m_firstNames.push_back(m_families.back());
            }
        }
        if (fonts)
            FcFontSetDestroy(fonts);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(all);
    }

    std::mutex m_mutex;
    FcConfig* m_config = nullptr;
    std::vector<std::string> m_families;
    std::vector<std::string> m_firstNames;
};

InstalledFamilies& Installed()
{
    // Comes before any lookup, so that FcConfigGetCurrent is not asked before this call has run.
    LoadFontConfiguration();
    static InstalledFamilies installed;
    return installed;
}

// Based on 96 pixels per inch: 12 points are 12 * 96 / 72 = 16 pixels. The 0 for other units makes
// Font::Init refuse them.
REAL PixelsPerUnit(Unit unit)
{
    switch (unit) {
    case UnitWorld:
    case UnitPixel: return 1.0f;
    case UnitPoint: return 96.0f / 72.0f;
    case UnitInch: return 96.0f;
    case UnitDocument: return 96.0f / 300.0f;
    case UnitMillimeter: return 96.0f / 25.4f;
    default: return 0.0f; // UnitDisplay has no meaning for a font
    }
}

} // namespace

// A negative length means null-terminated; a null pointer gives an empty string.
std::string TextToUtf8(const char* text, int length)
{
    if (!text)
        return std::string();
    size_t n = length < 0 ? std::strlen(text) : ::strnlen(text, size_t(length));
    return pf::ToDisplayUtf8(CString(text, int(n)));
}

// ---------------------------------------------------------------------------
// FontFamily
// ---------------------------------------------------------------------------
FontFamily::FontFamily() = default;

FontFamily::FontFamily(const char* name)
{
    // Set first, so every early return below reports the family as not found.
    m_status = FontFamilyNotFound;
    if (!name || !*name)
        return;
    const std::string wanted = TextToUtf8(name, -1);
    std::string installed = Installed().Find(wanted);
    if (!installed.empty()) {
        m_name = installed;
        m_face = installed;
        m_status = Ok;
        return;
    }
    for (const FaceAlias& alias : kFaceAliases) {
        if (!SameName(wanted, alias.windowsName))
            continue;
        m_face = Installed().Find(alias.face);
        if (m_face.empty())
            return;
        m_name = alias.windowsName;
        m_forceBold = alias.bold;
        m_status = Ok;
        return;
    }
}

// Takes a snapshot; later configuration changes do not alter this collection.
InstalledFontCollection::InstalledFontCollection() : m_families(Installed().List()) { }

INT InstalledFontCollection::GetFamilyCount() const
{
    return INT(m_families.size());
}

// Writes at most as many entries as exist: asking for 5 of 3 fills 3 and sets found to 3. Each
// entry is looked up again by name and carries its own status.
Status InstalledFontCollection::GetFamilies(INT wanted, FontFamily* families, INT* found) const
{
    if (!families || !found || wanted < 0)
        return InvalidParameter;
    const INT n = std::min(wanted, GetFamilyCount());
    for (INT i = 0; i < n; ++i)
        families[i] = FontFamily(m_families[size_t(i)].c_str());
    *found = n;
    return Ok;
}

Status FontFamily::GetFamilyName(char name[LF_FACESIZE], LANGID) const
{
    if (!name)
        return InvalidParameter;
    size_t n = m_name.size();
    // A name of exactly LF_FACESIZE bytes is cut as well, because the terminator needs one.
    if (n >= size_t(LF_FACESIZE)) {
        n = LF_FACESIZE - 1;
        // m_name[n] is the first byte dropped; if it is a continuation byte, the cut lies inside a
        // character and moves back to its lead byte. If LF_FACESIZE is 32, a two-byte character at
        // 30 and 31 moves n from 31 to 30.
        while (n > 0 && (static_cast<unsigned char>(m_name[n]) & 0xC0) == 0x80)
            --n; // do not split a UTF-8 sequence
    }
    std::memcpy(name, m_name.data(), n);
    name[n] = '\0';
    return m_status;
}

// ---------------------------------------------------------------------------
// Font
// ---------------------------------------------------------------------------
Font::Font(const FontFamily* family, REAL emSize, INT style, Unit unit)
    : m_style(style), m_unit(unit)
{
    if (family)
        m_family = *family;
    Init(emSize, unit);
}

Font::Font(const char* familyName, REAL emSize, INT style, Unit unit)
    : m_family(familyName), m_style(style), m_unit(unit)
{
    Init(emSize, unit);
}

// A bad size or unit takes precedence over the family's status and leaves both sizes untouched.
// The finite test is needed for NaN, which would pass the comparison with 0.
void Font::Init(REAL emSize, Unit unit)
{
    const REAL perUnit = PixelsPerUnit(unit);
    if (!std::isfinite(emSize) || emSize <= 0 || perUnit <= 0) {
        m_status = InvalidParameter;
        return;
    }
    // The limit is in pixels, so it is converted to the font's unit first: for inches it is
    // kMaxEmPixels / 96. Both stored sizes then describe the same, possibly reduced, font.
    m_emSize = std::fmin(emSize, kMaxEmPixels / perUnit);
    m_pixelSize = m_emSize * perUnit;
    m_status = m_family.GetLastStatus();
}

// The family is copied even if the font failed, and the status is the font's: a found family with
// a bad size still answers InvalidParameter.
Status Font::GetFamily(FontFamily* family) const
{
    if (!family)
        return InvalidParameter;
    *family = m_family;
    return m_status;
}

} // namespace Gdiplus
