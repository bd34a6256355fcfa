#pragma once
// The installed face behind a font of the drawing layer, for the platform's
// text kit, which lays its lines out with the renderer itself.
#include <string>

#include "platform/gdiplus/Font.h"

namespace Gdiplus {

// The installed family that draws the font (a Windows face such as
// "Courier New" gives its stand-in); empty for a font that is not available.
std::string RendererFaceOf(const Font& font);

} // namespace Gdiplus
