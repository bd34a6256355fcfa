#pragma once
// The layout behind DrawString and MeasureString, over pango.
//
// The text is laid out in "line space": u runs along the lines, v across
// them, (0, 0) is the corner of the layout area where reading starts. For
// horizontal text line space is world space shifted to the layout origin;
// vertical text turns it 90 degrees clockwise, so lines run downwards and
// follow each other leftwards. Lines are placed one by one (alignment,
// right-to-left mirroring, line limits) rather than by pango, so that drawing
// and measuring share one geometry.
//
// A text is laid out only as far as it can show. The caller gives its
// reach, the part of line space where anything drawn can be seen (the clip
// when drawing; the layout area across the lines when measuring); from it
// and the line alignment follows how far across the lines the text is
// needed, and, when drawing, for lines that do not wrap, how far along them
// (measuring takes every line whole). Pango lays out a prefix of the text,
// and of each unwrapped line, that covers that much with two lines (two em
// along a line) to spare, since a cut changes only what lies just before
// it; the prefix doubles until it does. So the cost follows the area, not
// the text's length, which matters most for an unbreakable word: pango
// shapes the rest of it again for every line it breaks from it, quadratic
// in the length laid out.
//
// What shows is what the whole text laid out would show, with one rule for
// texts that run far past their area: a text whose lines go on past the
// needed extent (beyond the reach when the lines start at the near edge;
// twice the area's or the reach's size otherwise) starts at the near edge
// whatever its line alignment, and an unwrapped line longer than that along
// its line starts at its near end whatever its alignment: the beginning of
// an overlong text shows, never a middle that depends on its length. A text
// that fits is placed exactly as its formats say.
//
// Layouts are kept per thread between calls (the last few, by text, font,
// flags, space along the lines, rendering hint and the device matrix and
// font options they were made for), so a text painted again unchanged is
// not laid out again.
#include <cairo.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/GdiPlusTypes.h"

typedef struct _PangoLayoutLine PangoLayoutLine;

namespace Gdiplus {

// What DrawString and MeasureString were asked to do, in line space.
struct TextRequest {
    // The program's 8-bit text, up to its length or its first NUL (TextToUtf8
    // converts it when it is laid out).
    std::string_view bytes;
    const Font* font = nullptr;
    INT flags = 0;
    StringAlignment alignment = StringAlignmentNear;
    StringAlignment lineAlignment = StringAlignmentNear;
    PointF origin;     // world position of the layout area
    RectF area;        // world layout rectangle (point form: empty)
    double along = 0;  // space along the lines; 0 = unlimited
    double across = 0; // space across the lines; 0 = unlimited
    bool vertical = false;
};

// A part of line space: u along the lines, v across them; sides may be
// infinite.
struct TextReach {
    double uMin = 0, uMax = 0, vMin = 0, vMax = 0;

    // Where the text can show when measuring: anywhere along the lines, and
    // across them within the layout area (everywhere when it is unlimited).
    static TextReach ForMeasuring(const TextRequest& request);
    // Where drawing on cr can show: its clip, in cr's user space.
    static TextReach OfClip(cairo_t* cr);

    bool IsEmpty() const { return !(uMin < uMax && vMin < vMax); }
};

struct PlacedLine {
    PangoLayoutLine* line;
    double u;        // start of the ink origin along the line
    double baseline; // across the lines
    double boxLeft;  // the padded line box along the line
    double boxWidth;
    int startByte;
    int byteLength;
};

class ShapedText;

// A laid-out text and the place of each of its lines. [any]: each thread
// keeps its own layouts.
class TextLayout {
public:
    // `cr`: the context the text is drawn on, its matrix at line space;
    // null for measuring.
    TextLayout(const TextRequest& request, cairo_t* cr, TextRenderingHint hint, const TextReach& reach);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // Lines to draw: with the LineLimit flag only whole lines inside the
    // layout area, else every line within the needed extent.
    const std::vector<PlacedLine>& Lines() const { return m_lines; }
    // Lines that show at least in part (for measuring).
    size_t VisibleLineCount() const { return m_visible; }
    double Top() const { return m_top; }
    double Height() const { return m_height; }
    // Whether Lines() are every line of the text (before the line limit).
    bool Whole() const { return m_whole; }
    // The text as laid out (blanks that do not count removed; for a text
    // laid out in part, the part), which the lines' bytes index.
    const std::string& Text() const;

private:
    void Place(const TextRequest& request, const TextReach& reach);

    std::shared_ptr<const ShapedText> m_shaped;
    std::vector<PlacedLine> m_lines;
    size_t m_visible = 0;
    double m_top = 0;
    double m_height = 0;
    bool m_whole = false;
};

} // namespace Gdiplus
