// Text in the layer's own controls: one line at a time, measured and drawn
// without the drawing layer's line padding, so that a caret lands between
// the glyphs it draws. Private to src/platform/window.
#pragma once

#include <string>

#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/window/Wnd.h"

namespace pf::ui::detail {

// The font of a window (WM_SETFONT), else the dialogs' font.
const Gdiplus::Font& FontOf(const CWnd* wnd);
// The dialogs' font: an 8-point sans face.
const Gdiplus::Font& DialogFont();

// The advance of a line of text.
float TextWidth(const Gdiplus::Font& font, const std::string& text);
float LineHeight(const Gdiplus::Font& font);
// Draws one line with its first glyph at x and its line top at y.
void DrawLine(Gdiplus::Graphics& graphics, const Gdiplus::Font& font, const std::string& text, float x,
    float y, COLORREF colour);

Gdiplus::Color ToColor(COLORREF colour);

} // namespace pf::ui::detail
