/*
 * Paints rectangles and lines of text into an off-screen bitmap through one cairo context, then
 * draws that bitmap onto a Graphics in one call. The constructor lays down the background and sets
 * up one Pango layout, which DrawText reuses from call to call. Without a context, FillRect,
 * DrawText and Present return at once, so a canvas of no size can be used like any other.
 */
#include "platform/textedit/TextCanvas_p.h"

#include <pango/pangocairo.h>

#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/RendererSurface.h"
#include "platform/textedit/TextFont_p.h"

namespace pf::textedit::detail {
namespace {

void SetSource(cairo_t* cr, COLORREF colour)
{
    cairo_set_source_rgb(cr, GetRValue(colour) / 255.0, GetGValue(colour) / 255.0, GetBValue(colour) / 255.0);
}

// Widens 8 bits to Pango's 16: 257 is 65535 / 255, so 0 stays 0, 128 becomes 32896 and 255 becomes
// 65535.
guint16 Channel(BYTE value)
{
    return guint16(value * 257);
}

} // namespace

TextCanvas::TextCanvas(const TextFont& font, int width, int height, COLORREF background) : m_font(font)
{
    if (width <= 0 || height <= 0)
        return;
    m_bitmap = std::make_unique<Gdiplus::Bitmap>(width, height, Gdiplus::PixelFormat32bppPARGB);
    cairo_surface_t* surface = Gdiplus::RendererSurfaceOf(*m_bitmap);
    if (!surface)
        return;
    m_cr = cairo_create(surface);
    SetSource(m_cr, background);
    cairo_paint(m_cr);
    m_layout = pango_layout_new(font.Context());
    pango_layout_set_font_description(m_layout, font.Description());
}

TextCanvas::~TextCanvas()
{
    if (m_layout)
        g_object_unref(m_layout);
    if (m_cr)
        cairo_destroy(m_cr);
}

void TextCanvas::FillRect(float x, float y, float width, float height, COLORREF colour)
{
    if (!m_cr)
        return;
    SetSource(m_cr, colour);
    cairo_rectangle(m_cr, x, y, width, height);
    cairo_fill(m_cr);
}

void TextCanvas::DrawText(float x, float top, const std::string& display, const std::vector<InkRange>& ink)
{
    if (!m_cr || display.empty() || ink.empty())
        return;
    // Bytes outside every range are laid out (they keep their columns) but
    // drawn (next to) fully transparent.
    PangoAttrList* attributes = pango_attr_list_new();
    auto hide = [attributes](int start, int end) {
        if (start >= end)
            return;
        PangoAttribute* hidden = pango_attr_foreground_alpha_new(1);
        hidden->start_index = guint(start);
        hidden->end_index = guint(end);
        pango_attr_list_insert(attributes, hidden);
    };
    // Walks the gaps between the ranges, which is why they must ascend: with 10 bytes and ink [2,
    // 5), bytes 0-2 and 5-10 are hidden.
    int shown = 0;
    for (const InkRange& range : ink) {
        hide(shown, range.start);
        PangoAttribute* colour = pango_attr_foreground_new(Channel(GetRValue(range.colour)),
            Channel(GetGValue(range.colour)), Channel(GetBValue(range.colour)));
        colour->start_index = guint(range.start);
        colour->end_index = guint(range.end);
        // The list takes ownership of the attribute, so only the list is released below.
        pango_attr_list_insert(attributes, colour);
        shown = range.end;
    }
    hide(shown, int(display.size()));
    pango_layout_set_text(m_layout, display.data(), int(display.size()));
    // Replaces the attributes of the previous call; the layout holds its own reference.
    pango_layout_set_attributes(m_layout, attributes);
    pango_attr_list_unref(attributes);
    PangoLayoutLine* line = pango_layout_get_line_readonly(m_layout, 0);
    // Pango draws a layout line from its baseline, hence the ascent added to the top.
    cairo_move_to(m_cr, x, top + m_font.Ascent());
    pango_cairo_show_layout_line(m_cr, line);
}

void TextCanvas::Present(Gdiplus::Graphics& graphics, int x, int y)
{
    if (!m_cr)
        return;
    cairo_surface_t* surface = cairo_get_target(m_cr);
    // Finishes pending cairo drawing before the bitmap's pixels are read.
    cairo_surface_flush(surface);
    cairo_surface_mark_dirty(surface);
    graphics.DrawImage(m_bitmap.get(), x, y);
}

} // namespace pf::textedit::detail
