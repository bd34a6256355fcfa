// The off-screen picture a text view draws into, private to the kit: a
// premultiplied bitmap the size of the area drawn, painted with the
// renderer directly (one laid-out line at a time) and then copied onto the
// caller's Graphics in one piece.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gdiplus/Image.h"
#include "platform/window/WinTypes.h"

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

namespace Gdiplus {
class Graphics;
}

namespace pf::textedit::detail {

class TextFont;

// A stretch of a line's display text [start, end) (UTF-8 bytes) drawn in
// one colour.
struct InkRange {
    int start;
    int end;
    COLORREF colour;
};

class TextCanvas {
public:
    // A width x height picture filled with `background` (an empty one when
    // either side is not above 0).
    TextCanvas(const TextFont& font, int width, int height, COLORREF background);
    ~TextCanvas();
    TextCanvas(const TextCanvas&) = delete;
    TextCanvas& operator=(const TextCanvas&) = delete;

    void FillRect(float x, float y, float width, float height, COLORREF colour);
    // Draws display text with its first column at x and its line's top at
    // `top`; only the bytes inside `ink` (ascending, not overlapping) are
    // drawn, in their colours.
    void DrawText(float x, float top, const std::string& display, const std::vector<InkRange>& ink);
    // Copies the picture onto graphics with its top left corner at (x, y).
    void Present(Gdiplus::Graphics& graphics, int x, int y);

private:
    const TextFont& m_font;
    std::unique_ptr<Gdiplus::Bitmap> m_bitmap;
    cairo_t* m_cr = nullptr;
    PangoLayout* m_layout = nullptr;
};

} // namespace pf::textedit::detail
