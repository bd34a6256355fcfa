#include "platform/gdiplus/RendererFont.h"

#include "platform/gdiplus/Text_p.h"

namespace Gdiplus {

std::string RendererFaceOf(const Font& font)
{
    return font.IsAvailable() ? FontAccess::Face(font) : std::string();
}

} // namespace Gdiplus
