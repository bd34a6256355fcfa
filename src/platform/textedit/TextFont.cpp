#include "platform/textedit/TextFont_p.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "platform/gdiplus/RendererFont.h"

namespace pf::textedit::detail {
namespace {

// The size the cell-to-em ratio is measured at.
constexpr double kProbeEm = 100.0;

// Ascent and descent of the description's font at its size, in pixels.
void Measure(PangoContext* context, const PangoFontDescription* description, double* ascent, double* descent)
{
    PangoFontMetrics* metrics = pango_context_get_metrics(context, description, nullptr);
    *ascent = double(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE;
    *descent = double(pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
    pango_font_metrics_unref(metrics);
}

} // namespace

TextFont::TextFont() : m_context(Gdiplus::NewRendererContext())
{
    // Grey smoothing, unhinted metrics and unrounded positions: columns
    // keep one advance whatever the size.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(m_context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(m_context, FALSE);
    Set("Courier New", 16, 400);
}

TextFont::~TextFont()
{
    if (m_description)
        pango_font_description_free(m_description);
    g_object_unref(m_context);
}

void TextFont::Set(const std::string& face, int height, int weight)
{
    height = std::max(1, height);
    std::string family = Gdiplus::RendererFaceOf(Gdiplus::Font(face.c_str(), 10.0f));
    if (family.empty())
        family = "Monospace";
    if (m_description)
        pango_font_description_free(m_description);
    m_description = pango_font_description_new();
    pango_font_description_set_family(m_description, family.c_str());
    pango_font_description_set_weight(m_description, weight >= 700 ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);

    // The height is the cell (ascent and descent), as a positive font
    // height is: the em follows from the face's proportions.
    double ascent = 0, descent = 0;
    pango_font_description_set_absolute_size(m_description, kProbeEm * PANGO_SCALE);
    Measure(m_context, m_description, &ascent, &descent);
    const double em = ascent + descent > 0 ? height * kProbeEm / (ascent + descent) : height;
    pango_font_description_set_absolute_size(m_description, em * PANGO_SCALE);
    Measure(m_context, m_description, &ascent, &descent);
    m_lineHeight = height;
    m_ascent = float(ascent);

    PangoLayout* layout = pango_layout_new(m_context);
    pango_layout_set_font_description(layout, m_description);
    pango_layout_set_text(layout, "0000000000", -1);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    m_charWidth = std::max(1.0f, float(logical.width) / PANGO_SCALE / 10.0f);
}

} // namespace pf::textedit::detail
