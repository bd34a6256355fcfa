#include "platform/gdiplus/RendererFont.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include "platform/gdiplus/Text_p.h"

namespace Gdiplus {

std::string RendererFaceOf(const Font& font)
{
    return font.IsAvailable() ? FontAccess::Face(font) : std::string();
}

void LoadFontConfiguration()
{
    // fontconfig falls back to its built-in defaults when it can read no
    // configuration, as it would for pango: the result changes nothing here.
    static const bool loaded = FcInit() == FcTrue;
    static_cast<void>(loaded);
}

PangoContext* NewRendererContext()
{
    LoadFontConfiguration();
    return pango_font_map_create_context(pango_cairo_font_map_get_default());
}

} // namespace Gdiplus
