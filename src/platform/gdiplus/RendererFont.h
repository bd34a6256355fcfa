#pragma once
// The installed face behind a font of the drawing layer and the renderer's
// contexts, for the drawing layer's own text and the platform's text kit,
// which lays its lines out with the renderer itself; the font configuration
// loaded once for them and for the display's toolkit.
#include <string>

#include "platform/gdiplus/Font.h"

typedef struct _PangoContext PangoContext;

namespace Gdiplus {

// The installed family that draws the font (a Windows face such as
// "Courier New" gives its stand-in); empty for a font that is not available.
std::string RendererFaceOf(const Font& font);

// Has fontconfig read its configuration, once for the process. Called
// before anything makes a pango font map and before any font lookup of
// ours: a new font map reads the configuration on a thread of its own, and
// a lookup that found none yet would read it a second time beside it.
void LoadFontConfiguration();

// A new context (one reference, the caller's) on the renderer's font map
// of the calling thread, fontconfig loaded first.
PangoContext* NewRendererContext();

} // namespace Gdiplus
