// Text drawing and measuring of Graphics, over pango.
//
// The text is laid out in "line space": u runs along the lines, v across
// them, (0, 0) is the corner of the layout area where reading starts. For
// horizontal text line space is world space shifted to the layout origin;
// vertical text turns it 90 degrees clockwise, so lines run downwards and
// follow each other leftwards. Lines are placed one by one (alignment,
// right-to-left mirroring, line limits) rather than by pango, so that drawing
// and measuring share one geometry.
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdiplus/Graphics_p.h"
#include "platform/gdiplus/RendererFont.h"
#include "platform/gdiplus/StringFormat.h"
#include "platform/gdiplus/Text_p.h"

namespace Gdiplus {
namespace {

// Empty space before and after every line, in em, in drawing and measuring
// alike (GDI+ leaves about this much so that overhanging glyphs fit).
constexpr double kLinePaddingEm = 1.0 / 6.0;

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using ContextPtr = std::unique_ptr<PangoContext, ObjectUnref>;
using LayoutPtr = std::unique_ptr<PangoLayout, ObjectUnref>;

double FromPango(int units) { return double(units) / PANGO_SCALE; }

double AlignmentFactor(StringAlignment align)
{
    switch (align) {
    case StringAlignmentCenter: return 0.5;
    case StringAlignmentFar: return 1.0;
    default: return 0.0;
    }
}

// What DrawString and MeasureString were asked to do, in line space.
struct TextRequest {
    std::string utf8;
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

struct PlacedLine {
    PangoLayoutLine* line;
    double u;        // start of the ink origin along the line
    double baseline; // across the lines
    double boxLeft;  // the padded line box along the line
    double boxWidth;
    int startByte;
    int byteLength;
};

// A laid-out text and the place of each of its lines.
class TextLayout {
public:
    TextLayout(const TextRequest& request, cairo_t* cr, TextRenderingHint hint);

    // Lines to draw: with the LineLimit flag only whole lines inside the
    // layout area, else every line.
    const std::vector<PlacedLine>& Lines() const { return m_lines; }
    // Lines that show at least in part (for measuring).
    size_t VisibleLineCount() const { return m_visible; }
    double Top() const { return m_top; }
    double Height() const { return m_height; }
    // The text as laid out (blanks that do not count removed).
    const std::string& Text() const { return m_text; }

private:
    void Place(const TextRequest& request);

    ContextPtr m_context;
    LayoutPtr m_layout;
    std::string m_text;
    double m_ascent = 0;
    double m_lineHeight = 0;
    std::vector<PlacedLine> m_lines;
    size_t m_visible = 0;
    double m_top = 0;
    double m_height = 0;
};

// GDI+ does not count the blanks at the end of a line unless asked to.
std::string DropTrailingBlanks(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t blanks = 0;
    for (char c : text) {
        if (c == ' ') {
            ++blanks;
            continue;
        }
        if (c != '\r' && c != '\n')
            out.append(blanks, ' ');
        blanks = 0;
        out.push_back(c);
    }
    return out;
}

void ApplyHint(PangoContext* context, TextRenderingHint hint)
{
    cairo_font_options_t* options = cairo_font_options_create();
    const bool smooth = hint == TextRenderingHintAntiAliasGridFit || hint == TextRenderingHintAntiAlias
        || hint == TextRenderingHintClearTypeGridFit;
    const bool gridFit = hint == TextRenderingHintSingleBitPerPixelGridFit
        || hint == TextRenderingHintAntiAliasGridFit || hint == TextRenderingHintClearTypeGridFit;
    cairo_font_options_set_antialias(options, smooth ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options, gridFit ? CAIRO_HINT_STYLE_SLIGHT : CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);
}

PangoFontDescription* Describe(const Font& font)
{
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, FontAccess::Face(font).c_str());
    pango_font_description_set_absolute_size(desc, FontAccess::PixelSize(font) * PANGO_SCALE);
    pango_font_description_set_weight(desc, FontAccess::IsBold(font) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc, (font.GetStyle() & FontStyleItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return desc;
}

TextLayout::TextLayout(const TextRequest& request, cairo_t* cr, TextRenderingHint hint)
    : m_context(NewRendererContext())
{
    PangoContext* context = m_context.get();
    ApplyHint(context, hint);
    const bool rtl = (request.flags & StringFormatFlagsDirectionRightToLeft) != 0;
    pango_context_set_base_dir(context, rtl ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);
    if (cr)
        pango_cairo_update_context(cr, context);

    m_layout.reset(pango_layout_new(context));
    PangoLayout* layout = m_layout.get();
    pango_layout_set_auto_dir(layout, FALSE);
    pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
    pango_layout_set_line_spacing(layout, 1.0f);
    PangoFontDescription* desc = Describe(*request.font);
    pango_layout_set_font_description(layout, desc);

    PangoAttrList* attrs = pango_attr_list_new();
    if (request.font->GetStyle() & FontStyleUnderline)
        pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (request.font->GetStyle() & FontStyleStrikeout)
        pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    if (request.flags & StringFormatFlagsNoFontFallback)
        pango_attr_list_insert(attrs, pango_attr_fallback_new(FALSE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);

    const double pad = FontAccess::PixelSize(*request.font) * kLinePaddingEm;
    if (request.along > 0 && !(request.flags & StringFormatFlagsNoWrap)) {
        const double wrapWidth = std::max(1.0 / PANGO_SCALE, request.along - 2 * pad);
        pango_layout_set_width(layout, int(std::floor(wrapWidth * PANGO_SCALE)));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    } else {
        pango_layout_set_width(layout, -1);
    }
    m_text = (request.flags & StringFormatFlagsMeasureTrailingSpaces) ? request.utf8 : DropTrailingBlanks(request.utf8);
    pango_layout_set_text(layout, m_text.c_str(), int(m_text.size()));

    // The line pitch is the main font's; lines with fallback glyphs may be
    // taller, which pango accounts for in their baselines.
    PangoFont* main = pango_context_load_font(context, desc);
    PangoFontMetrics* metrics = main ? pango_font_get_metrics(main, nullptr) : nullptr;
    if (metrics) {
        m_ascent = FromPango(pango_font_metrics_get_ascent(metrics));
        m_lineHeight = FromPango(pango_font_metrics_get_height(metrics));
        if (m_lineHeight <= 0)
            m_lineHeight = m_ascent + FromPango(pango_font_metrics_get_descent(metrics));
        pango_font_metrics_unref(metrics);
    }
    if (main)
        g_object_unref(main);
    pango_font_description_free(desc);

    if (!m_text.empty())
        Place(request);
}

void TextLayout::Place(const TextRequest& request)
{
    const double pad = FontAccess::PixelSize(*request.font) * kLinePaddingEm;
    const bool rtl = (request.flags & StringFormatFlagsDirectionRightToLeft) != 0;
    double f = AlignmentFactor(request.alignment);
    if (rtl)
        f = 1.0 - f;
    const double below = m_lineHeight - m_ascent; // from a baseline to the bottom of its line

    struct Raw {
        PangoLayoutLine* line;
        double baseline, logicalX, width;
    };
    std::vector<Raw> raw;
    PangoLayoutIter* iter = pango_layout_get_iter(m_layout.get());
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        PangoRectangle logical;
        pango_layout_line_get_extents(line, nullptr, &logical);
        raw.push_back({line, FromPango(pango_layout_iter_get_baseline(iter)), FromPango(logical.x), FromPango(logical.width)});
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);

    size_t count = raw.size();
    const bool lineLimit = (request.flags & StringFormatFlagsLineLimit) != 0 && request.across > 0;
    if (lineLimit)
        while (count > 0 && raw[count - 1].baseline + below > request.across + 1e-3)
            --count;
    if (count == 0)
        return;
    m_height = raw[count - 1].baseline + below;
    m_top = (request.across - m_height) * AlignmentFactor(request.lineAlignment);
    if (request.across <= 0)
        m_top = -m_height * AlignmentFactor(request.lineAlignment);

    for (size_t i = 0; i < count; ++i) {
        const Raw& r = raw[i];
        const double boxWidth = r.width + 2 * pad;
        const double boxLeft = (request.along - boxWidth) * f;
        m_lines.push_back({r.line, boxLeft + pad - r.logicalX, m_top + r.baseline, boxLeft, boxWidth,
                           r.line->start_index, r.line->length});
        const double lineTop = m_top + r.baseline - m_ascent;
        if (request.across <= 0 || lineTop < request.across)
            ++m_visible;
    }
}

// Line space to world space, relative to the world transform.
cairo_matrix_t LineToWorld(const TextRequest& request)
{
    cairo_matrix_t m;
    if (request.vertical) {
        cairo_matrix_init(&m, 0, 1, -1, 0, request.origin.X + request.across, request.origin.Y);
    } else {
        cairo_matrix_init_translate(&m, request.origin.X, request.origin.Y);
    }
    return m;
}

bool IsFinite(const RectF& r)
{
    return std::isfinite(r.X) && std::isfinite(r.Y) && std::isfinite(r.Width) && std::isfinite(r.Height);
}

// Checks the arguments common to drawing and measuring and fills in the
// request; a failure status when they are unusable.
Status Prepare(const char* string, INT length, const Font* font, const StringFormat* format, TextRequest* request)
{
    if (!string || length < -1 || !font)
        return InvalidParameter;
    if (font->GetLastStatus() != Ok)
        return font->GetLastStatus();
    request->utf8 = TextToUtf8(string, length);
    request->font = font;
    if (format) {
        request->flags = format->GetFormatFlags();
        request->alignment = format->GetAlignment();
        request->lineAlignment = format->GetLineAlignment();
    }
    request->vertical = (request->flags & StringFormatFlagsDirectionVertical) != 0;
    return Ok;
}

void SetArea(const RectF& rect, TextRequest* request)
{
    request->origin = PointF(rect.X, rect.Y);
    request->area = rect;
    request->along = request->vertical ? rect.Height : rect.Width;
    request->across = request->vertical ? rect.Width : rect.Height;
}

// Clips cr to the layout rectangle as GDI+ clips: a device pixel is inside
// when its centre is. An unlimited (zero) side is not clipped.
void ClipToArea(cairo_t* cr, const cairo_matrix_t& world, const RectF& area)
{
    cairo_antialias_t antialias = cairo_get_antialias(cr);
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    const bool axisAligned = world.xy == 0 && world.yx == 0;
    if (axisAligned) {
        const double big = kMaxDeviceCoordinate;
        double x0 = area.X, y0 = area.Y, x1 = area.X + area.Width, y1 = area.Y + area.Height;
        cairo_matrix_transform_point(&world, &x0, &y0);
        cairo_matrix_transform_point(&world, &x1, &y1);
        double left = std::ceil(std::min(x0, x1)), right = std::ceil(std::max(x0, x1));
        double top = std::ceil(std::min(y0, y1)), bottom = std::ceil(std::max(y0, y1));
        if (area.Width == 0) {
            left = -big;
            right = big;
        }
        if (area.Height == 0) {
            top = -big;
            bottom = big;
        }
        cairo_identity_matrix(cr);
        cairo_rectangle(cr, left, top, right - left, bottom - top);
        cairo_clip(cr);
    } else if (area.Width > 0 && area.Height > 0) {
        cairo_set_matrix(cr, &world);
        cairo_rectangle(cr, area.X, area.Y, area.Width, area.Height);
        cairo_clip(cr);
    }
    cairo_set_matrix(cr, &saved);
    cairo_set_antialias(cr, antialias);
}

Status DrawText(Graphics& graphics, const TextRequest& request, bool clip, const Brush* brush)
{
    const cairo_matrix_t world = GraphicsAccess::World(graphics);
    if (!LandsInDevice(world, request.origin.X, request.origin.Y)
        || !LandsInDevice(world, request.origin.X + request.area.Width, request.origin.Y + request.area.Height))
        return InvalidParameter;
    if (request.utf8.empty())
        return Ok;
    GraphicsDrawScope scope(graphics, GraphicsDrawScope::Vector);
    if (!scope.IsOpen())
        return Ok;
    cairo_t* cr = scope.Context();
    cairo_save(cr);
    if (clip)
        ClipToArea(cr, world, request.area);
    Status status = GraphicsAccess::SetBrushSource(cr, brush);
    if (status == Ok) {
        const cairo_matrix_t toLine = LineToWorld(request);
        cairo_transform(cr, &toLine);
        TextLayout text(request, cr, GraphicsAccess::TextHint(graphics));
        for (const PlacedLine& line : text.Lines()) {
            cairo_move_to(cr, line.u, line.baseline);
            pango_cairo_show_layout_line(cr, line.line);
        }
    }
    cairo_restore(cr);
    return status;
}

} // namespace

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------
Status Graphics::DrawString(const char* string, INT length, const Font* font, const RectF& layoutRect,
                            const StringFormat* stringFormat, const Brush* brush)
{
    DrawReport report(*this, DrawPrimitive::String, nullptr, brush);
    report.Box(layoutRect);
    report.Text(string, length);
    TextRequest request;
    Status status = Prepare(string, length, font, stringFormat, &request);
    if (status != Ok)
        return SetStatus(status);
    if (!brush || !IsFinite(layoutRect) || layoutRect.Width < 0 || layoutRect.Height < 0)
        return SetStatus(InvalidParameter);
    SetArea(layoutRect, &request);
    return SetStatus(DrawText(*this, request, !(request.flags & StringFormatFlagsNoClip), brush));
}

Status Graphics::DrawString(const char* string, INT length, const Font* font, const PointF& origin,
                            const StringFormat* stringFormat, const Brush* brush)
{
    DrawReport report(*this, DrawPrimitive::String, nullptr, brush);
    report.Points(&origin, 1);
    report.Text(string, length);
    TextRequest request;
    Status status = Prepare(string, length, font, stringFormat, &request);
    if (status != Ok)
        return SetStatus(status);
    if (!brush || !std::isfinite(origin.X) || !std::isfinite(origin.Y))
        return SetStatus(InvalidParameter);
    request.origin = origin;
    return SetStatus(DrawText(*this, request, false, brush));
}

Status Graphics::DrawString(const char* string, INT length, const Font* font, const PointF& origin,
                            const Brush* brush)
{
    return DrawString(string, length, font, origin, nullptr, brush);
}

// ---------------------------------------------------------------------------
// Measuring
// ---------------------------------------------------------------------------
Status Graphics::MeasureString(const char* string, INT length, const Font* font, const RectF& layoutRect,
                               const StringFormat* stringFormat, RectF* boundingBox, INT* codepointsFitted,
                               INT* linesFilled) const
{
    TextRequest request;
    Status status = Prepare(string, length, font, stringFormat, &request);
    if (status != Ok)
        return SetStatus(status);
    if (!boundingBox || !IsFinite(layoutRect) || layoutRect.Width < 0 || layoutRect.Height < 0)
        return SetStatus(InvalidParameter);
    SetArea(layoutRect, &request);

    TextLayout text(request, nullptr, m_textHint);
    const size_t visible = text.VisibleLineCount();
    double left = 0, right = 0;
    int fittedBytes = 0;
    for (size_t i = 0; i < visible; ++i) {
        const PlacedLine& line = text.Lines()[i];
        left = i == 0 ? line.boxLeft : std::min(left, line.boxLeft);
        right = i == 0 ? line.boxLeft + line.boxWidth : std::max(right, line.boxLeft + line.boxWidth);
        fittedBytes = line.startByte + line.byteLength;
    }
    double top = text.Top(), height = visible ? text.Height() : 0;
    if (request.across > 0 && height > request.across) {
        top = std::max(top, 0.0);
        height = request.across;
    }
    if (visible == 0)
        left = right = top = 0;

    RectF box;
    if (request.vertical)
        box = RectF(REAL(request.origin.X + request.across - (top + height)), REAL(request.origin.Y + left),
                    REAL(height), REAL(right - left));
    else
        box = RectF(REAL(request.origin.X + left), REAL(request.origin.Y + top), REAL(right - left), REAL(height));
    *boundingBox = box;
    if (linesFilled)
        *linesFilled = INT(visible);
    if (codepointsFitted) {
        const bool all = visible == text.Lines().size() && visible > 0;
        const std::string& counted = text.Text();
        *codepointsFitted = INT(g_utf8_strlen(counted.c_str(), all ? gssize(counted.size()) : gssize(fittedBytes)));
    }
    return SetStatus(Ok);
}

} // namespace Gdiplus
