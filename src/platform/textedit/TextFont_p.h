// The font of a text view and its grid, private to the kit: a renderer
// context, the font description and the metrics every line uses.
#pragma once

#include <string>

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontDescription PangoFontDescription;

namespace pf::textedit::detail {

class TextFont {
public:
    TextFont();
    ~TextFont();
    TextFont(const TextFont&) = delete;
    TextFont& operator=(const TextFont&) = delete;

    // face: a family as the drawing layer names it ("Courier New" gives its
    // installed stand-in; an unknown face the monospaced default); height:
    // the cell height in pixels, which is the line pitch (at least 1);
    // weight: 700 and above is bold.
    void Set(const std::string& face, int height, int weight);

    int LineHeight() const { return m_lineHeight; }
    // The advance of one column.
    float CharWidth() const { return m_charWidth; }
    // From a line's top to its baseline.
    float Ascent() const { return m_ascent; }
    PangoContext* Context() const { return m_context; }
    const PangoFontDescription* Description() const { return m_description; }

private:
    PangoContext* m_context;
    PangoFontDescription* m_description = nullptr;
    int m_lineHeight = 1;
    float m_charWidth = 1.0f;
    float m_ascent = 0.0f;
};

} // namespace pf::textedit::detail
