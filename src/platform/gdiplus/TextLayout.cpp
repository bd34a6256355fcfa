#include "platform/gdiplus/TextLayout_p.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/gdiplus/RendererFont.h"
#include "platform/gdiplus/Text_p.h"

namespace Gdiplus {
namespace {

// Empty space before and after every line, in em, in drawing and measuring
// alike (GDI+ leaves about this much so that overhanging glyphs fit).
constexpr double kLinePaddingEm = 1.0 / 6.0;
// A cut changes the shaping and the line breaks just before it: the lines
// needed must end this many lines before the last line laid out, and a line
// cut along its length must reach this far past the length needed.
constexpr size_t kSpareLines = 2;
constexpr double kSpareEm = 2.0;
// Ink may stand this far out of its line's box, so lines starting this
// close past the reach are drawn too.
constexpr double kOverhangEm = 1.0;
// The first prefix guesses the narrowest advance at this much of the font's
// average one; a text of narrower glyphs doubles the prefix.
constexpr double kNarrowAdvance = 0.75;
constexpr double kLeastAverageEm = 0.25;
constexpr double kGuessedAverageEm = 0.5;
// Bytes per line guessed for unwrapped lines that are not cut.
constexpr double kGuessedLineBytes = 64;
constexpr size_t kKeptLayouts = 8;
constexpr double kUnlimited = std::numeric_limits<double>::infinity();

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using ContextPtr = std::unique_ptr<PangoContext, ObjectUnref>;
using LayoutPtr = std::unique_ptr<PangoLayout, ObjectUnref>;

double FromPango(int units)
{
    return double(units) / PANGO_SCALE;
}

double AlignmentFactor(StringAlignment align)
{
    switch (align) {
    case StringAlignmentCenter:
        return 0.5;
    case StringAlignmentFar:
        return 1.0;
    default:
        return 0.0;
    }
}

bool RightToLeft(const TextRequest& request)
{
    return (request.flags & StringFormatFlagsDirectionRightToLeft) != 0;
}

bool Wraps(const TextRequest& request)
{
    return request.along > 0 && !(request.flags & StringFormatFlagsNoWrap);
}

// The alignment factor along the lines, right-to-left mirrored, and that of
// the near end.
double AlongFactor(const TextRequest& request)
{
    const double f = AlignmentFactor(request.alignment);
    return RightToLeft(request) ? 1.0 - f : f;
}

double NearFactor(const TextRequest& request)
{
    return RightToLeft(request) ? 1.0 : 0.0;
}

// GDI+ does not count the blanks at the end of a line unless asked to.
// Copied in runs, since the text may be long.
std::string DropTrailingBlanks(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;
    size_t blank = text.find(' ');
    while (blank != std::string::npos) {
        const size_t after = text.find_first_not_of(' ', blank);
        if (after == std::string::npos || text[after] == '\r' || text[after] == '\n') {
            out.append(text, copied, blank - copied);
            copied = after == std::string::npos ? text.size() : after;
        }
        blank = after == std::string::npos ? after : text.find(' ', after);
    }
    out.append(text, copied, std::string::npos);
    return out;
}

// The start of the character at or before byte `at` of UTF-8 text.
size_t CharStart(const std::string& text, size_t at)
{
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

// Length of the paragraph separator at `at` (as pango reads them: CR, LF,
// CR LF, U+2029), 0 when there is none.
size_t SeparatorAt(const std::string& text, size_t at)
{
    if (text[at] == '\r')
        return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    if (text[at] == '\n')
        return 1;
    if (text.compare(at, 3, "\xE2\x80\xA9") == 0)
        return 3;
    return 0;
}

// `text` with every paragraph longer than `budget` bytes cut to it (at a
// character's start); `cuts` gets the end of each cut paragraph in the
// result, in order.
std::string CutParagraphs(const std::string& text, size_t budget, std::vector<size_t>* cuts)
{
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = start, separator = 0;
        while (end < text.size() && (separator = SeparatorAt(text, end)) == 0)
            ++end;
        if (end - start > budget) {
            out.append(text, start, CharStart(text, start + budget) - start);
            cuts->push_back(out.size());
        } else {
            out.append(text, start, end - start);
        }
        out.append(text, end, separator);
        start = end + separator;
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
    pango_font_description_set_weight(
        desc, FontAccess::IsBold(font) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(
        desc, (font.GetStyle() & FontStyleItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return desc;
}

// How far a text is needed, in line space.
struct TextNeeds {
    // Lines whose box starts before this, the lines placed from v = 0, are
    // needed.
    double across = kUnlimited;
    // An unwrapped line is needed this far from its near end.
    double along = kUnlimited;
    // Whether unwrapped lines may be laid out in part (drawing only).
    bool cutLines = false;
};

TextNeeds NeedsOf(const TextRequest& request, const TextReach& reach, bool drawing)
{
    const double em = FontAccess::PixelSize(*request.font);
    TextNeeds needs;
    if (request.lineAlignment == StringAlignmentNear)
        needs.across = reach.vMax + kOverhangEm * em;
    else
        needs.across = 2 * std::max({request.across, std::fabs(reach.vMin), std::fabs(reach.vMax)});
    if (AlongFactor(request) == NearFactor(request))
        needs.along = RightToLeft(request) ? request.along - reach.uMin : reach.uMax;
    else
        needs.along = 2 * std::max({request.along, std::fabs(reach.uMin), std::fabs(reach.uMax)});
    needs.across = std::max(needs.across, 0.0);
    needs.along = std::max(needs.along, 0.0);
    needs.cutLines = drawing && !Wraps(request) && std::isfinite(needs.along);
    return needs;
}

// Everything a layout depends on but its text and its budgets.
struct ShapeKey {
    std::string face;
    REAL pixelSize = 0;
    INT style = 0;
    bool bold = false;
    INT flags = 0;
    double along = 0;
    TextRenderingHint hint = TextRenderingHintSystemDefault;
    bool drawing = false;
    // The linear part of the device matrix, and the target's font options:
    // what the renderer's context takes from the drawing context.
    double xx = 1, yx = 0, xy = 0, yy = 1;
    unsigned long fontOptions = 0;

    bool operator==(const ShapeKey& o) const
    {
        return pixelSize == o.pixelSize && style == o.style && bold == o.bold && flags == o.flags
            && along == o.along && hint == o.hint && drawing == o.drawing && xx == o.xx && yx == o.yx
            && xy == o.xy && yy == o.yy && fontOptions == o.fontOptions && face == o.face;
    }
};

ShapeKey KeyOf(const TextRequest& request, cairo_t* cr, TextRenderingHint hint)
{
    ShapeKey key;
    key.face = FontAccess::Face(*request.font);
    key.pixelSize = FontAccess::PixelSize(*request.font);
    key.style = request.font->GetStyle();
    key.bold = FontAccess::IsBold(*request.font);
    key.flags = request.flags;
    key.along = request.along;
    key.hint = hint;
    key.drawing = cr != nullptr;
    if (cr) {
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        key.xx = m.xx;
        key.yx = m.yx;
        key.xy = m.xy;
        key.yy = m.yy;
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_surface_get_font_options(cairo_get_target(cr), options);
        key.fontOptions = cairo_font_options_hash(options);
        cairo_font_options_destroy(options);
    }
    return key;
}

} // namespace

// ---------------------------------------------------------------------------
// ShapedText: a text laid out by pango, as far as the last needs asked
// ---------------------------------------------------------------------------
class ShapedText {
public:
    struct Line {
        PangoLayoutLine* line;
        double baseline, logicalX, width;
        bool cut; // its paragraph goes on past it
    };

    ShapedText(ShapeKey key, const TextRequest& request, cairo_t* cr, TextRenderingHint hint);

    bool Matches(const ShapeKey& key, std::string_view bytes) const
    {
        return m_key == key && m_bytes == bytes;
    }
    // Lays the text out again, further, until the needs are covered.
    void Cover(const TextRequest& request, const TextNeeds& needs);

    const std::vector<Line>& Lines() const { return m_lines; }
    // The lines that are as the whole text would have them.
    size_t ExactLines() const
    {
        if (m_allBytes)
            return m_lines.size();
        return m_lines.size() > kSpareLines ? m_lines.size() - kSpareLines : 0;
    }
    // Whether every byte of the text was laid out (some lines may be cut).
    bool AllBytes() const { return m_allBytes; }
    bool AnyCut() const { return !m_cuts.empty(); }
    const std::string& Text() const { return m_text; }
    double Ascent() const { return m_ascent; }
    double LineHeight() const { return m_lineHeight; }
    double Top(size_t line) const { return m_lines[line].baseline - m_ascent; }
    double Bottom(size_t line) const { return m_lines[line].baseline + m_lineHeight - m_ascent; }

private:
    bool CoversAcross(const TextNeeds& needs) const;
    bool CoversAlong(const TextNeeds& needs) const;
    void Shape(double paragraphBudget, double byteBudget);

    ShapeKey m_key;
    std::string m_bytes;  // as asked
    std::string m_source; // blanks that do not count removed
    bool m_wraps;
    double m_em;
    ContextPtr m_context;
    LayoutPtr m_layout;
    double m_ascent = 0;
    double m_lineHeight = 0;
    double m_advance = 0; // the font's average
    // What was laid out: the budgets (infinite: none), the text and its lines.
    bool m_shaped = false;
    double m_paragraphBudget = 0;
    double m_byteBudget = 0;
    std::string m_text;
    std::vector<size_t> m_cuts;
    bool m_allBytes = false;
    std::vector<Line> m_lines;
};

ShapedText::ShapedText(ShapeKey key, const TextRequest& request, cairo_t* cr, TextRenderingHint hint)
    : m_key(std::move(key)),
      m_bytes(request.bytes),
      m_source(TextToUtf8(m_bytes.data(), int(m_bytes.size()))),
      m_wraps(Wraps(request)),
      m_em(FontAccess::PixelSize(*request.font)),
      m_context(NewRendererContext())
{
    if (!(request.flags & StringFormatFlagsMeasureTrailingSpaces))
        m_source = DropTrailingBlanks(m_source);
    PangoContext* context = m_context.get();
    ApplyHint(context, hint);
    pango_context_set_base_dir(context, RightToLeft(request) ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);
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

    const double pad = m_em * kLinePaddingEm;
    if (m_wraps) {
        const double wrapWidth = std::max(1.0 / PANGO_SCALE, request.along - 2 * pad);
        pango_layout_set_width(layout, int(std::floor(wrapWidth * PANGO_SCALE)));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    } else {
        pango_layout_set_width(layout, -1);
    }

    // The line pitch is the main font's; lines with fallback glyphs may be
    // taller, which pango accounts for in their baselines.
    PangoFont* main = pango_context_load_font(context, desc);
    PangoFontMetrics* metrics = main ? pango_font_get_metrics(main, nullptr) : nullptr;
    if (metrics) {
        m_ascent = FromPango(pango_font_metrics_get_ascent(metrics));
        m_lineHeight = FromPango(pango_font_metrics_get_height(metrics));
        if (m_lineHeight <= 0)
            m_lineHeight = m_ascent + FromPango(pango_font_metrics_get_descent(metrics));
        m_advance = FromPango(pango_font_metrics_get_approximate_char_width(metrics));
        pango_font_metrics_unref(metrics);
    }
    if (main)
        g_object_unref(main);
    pango_font_description_free(desc);
}

bool ShapedText::CoversAcross(const TextNeeds& needs) const
{
    const size_t exact = ExactLines();
    return m_allBytes || (exact > 0 && Top(exact - 1) >= needs.across);
}

bool ShapedText::CoversAlong(const TextNeeds& needs) const
{
    if (!needs.cutLines)
        return m_cuts.empty();
    const size_t exact = ExactLines();
    for (size_t i = 0; i < exact && Top(i) < needs.across; ++i)
        if (m_lines[i].cut && m_lines[i].width - kSpareEm * m_em < needs.along)
            return false;
    return true;
}

void ShapedText::Cover(const TextRequest& request, const TextNeeds& needs)
{
    if (m_shaped && CoversAcross(needs) && CoversAlong(needs))
        return;
    // A first guess from the font, which is enough for most texts: lines
    // of the narrowest glyphs the font is likely to have. Fonts of a pixel
    // or so give averages rounded to nothing.
    const double average = m_advance > kLeastAverageEm * m_em ? m_advance : kGuessedAverageEm * m_em;
    const double advance = average * kNarrowAdvance;
    const double lineStep = m_lineHeight > 0 ? m_lineHeight : m_em;
    double paragraphs = kUnlimited, bytes = kUnlimited;
    if (advance > 0 && lineStep > 0) {
        const double lines = std::ceil(needs.across / lineStep) + kSpareLines + 1;
        if (needs.cutLines)
            paragraphs = std::ceil((needs.along + kSpareEm * m_em) / advance) + 8;
        const double perLine = m_wraps ? std::ceil(request.along / advance) + 8
                                       : (needs.cutLines ? paragraphs + 2 : kGuessedLineBytes);
        bytes = lines * perLine;
    }
    if (m_shaped) {
        bytes = std::max(bytes, m_byteBudget);
        if (needs.cutLines)
            paragraphs = std::max(paragraphs, m_paragraphBudget);
    }
    for (;;) {
        Shape(paragraphs, bytes);
        const bool across = CoversAcross(needs), along = CoversAlong(needs);
        if (across && along)
            return;
        bytes *= 2;
        if (!along)
            paragraphs *= 2;
    }
}

void ShapedText::Shape(double paragraphBudget, double byteBudget)
{
    m_shaped = true;
    m_paragraphBudget = paragraphBudget;
    m_byteBudget = byteBudget;
    m_cuts.clear();
    if (paragraphBudget < double(m_source.size()))
        m_text = CutParagraphs(m_source, size_t(paragraphBudget), &m_cuts);
    else
        m_text = m_source;
    m_allBytes = byteBudget >= double(m_text.size());
    if (!m_allBytes) {
        m_text.resize(CharStart(m_text, size_t(byteBudget)));
        m_cuts.erase(std::lower_bound(m_cuts.begin(), m_cuts.end(), m_text.size()), m_cuts.end());
    }
    pango_layout_set_text(m_layout.get(), m_text.c_str(), int(m_text.size()));

    m_lines.clear();
    if (m_text.empty())
        return;
    PangoLayoutIter* iter = pango_layout_get_iter(m_layout.get());
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        PangoRectangle logical;
        pango_layout_line_get_extents(line, nullptr, &logical);
        const size_t end = size_t(line->start_index + line->length);
        m_lines.push_back({line, FromPango(pango_layout_iter_get_baseline(iter)), FromPango(logical.x),
            FromPango(logical.width), std::binary_search(m_cuts.begin(), m_cuts.end(), end)});
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
}

namespace {

// The layouts kept on this thread, the last used first.
std::shared_ptr<ShapedText> ShapeFor(
    const TextRequest& request, cairo_t* cr, TextRenderingHint hint, const TextNeeds& needs)
{
    thread_local std::vector<std::shared_ptr<ShapedText>> kept;
    ShapeKey key = KeyOf(request, cr, hint);
    const auto found = std::find_if(kept.begin(), kept.end(),
        [&](const std::shared_ptr<ShapedText>& shaped) { return shaped->Matches(key, request.bytes); });
    std::shared_ptr<ShapedText> shaped;
    if (found != kept.end()) {
        shaped = *found;
        kept.erase(found);
    } else {
        shaped = std::make_shared<ShapedText>(std::move(key), request, cr, hint);
    }
    kept.insert(kept.begin(), shaped);
    if (kept.size() > kKeptLayouts)
        kept.pop_back();
    shaped->Cover(request, needs);
    return shaped;
}

} // namespace

// ---------------------------------------------------------------------------
// TextReach
// ---------------------------------------------------------------------------
TextReach TextReach::ForMeasuring(const TextRequest& request)
{
    TextReach reach;
    reach.uMin = -kUnlimited;
    reach.uMax = kUnlimited;
    reach.vMin = 0;
    reach.vMax = request.across > 0 ? request.across : kUnlimited;
    return reach;
}

TextReach TextReach::OfClip(cairo_t* cr)
{
    TextReach reach;
    cairo_clip_extents(cr, &reach.uMin, &reach.vMin, &reach.uMax, &reach.vMax);
    return reach;
}

// ---------------------------------------------------------------------------
// TextLayout
// ---------------------------------------------------------------------------
TextLayout::TextLayout(
    const TextRequest& request, cairo_t* cr, TextRenderingHint hint, const TextReach& reach)
{
    const TextNeeds needs = NeedsOf(request, reach, cr != nullptr);
    m_shaped = ShapeFor(request, cr, hint, needs);
    const ShapedText& shaped = *m_shaped;
    if (shaped.Lines().empty())
        return;
    const double pad = FontAccess::PixelSize(*request.font) * kLinePaddingEm;
    const double f = AlongFactor(request);
    const double fNear = NearFactor(request);

    // The lines needed; when they are all of the text, it is placed as its
    // line alignment says, else from the near edge.
    const size_t exact = shaped.ExactLines();
    size_t count = 0;
    while (count < exact && shaped.Top(count) < needs.across)
        ++count;
    const bool allLines = shaped.AllBytes() && count == shaped.Lines().size();
    m_whole = allLines && !shaped.AnyCut();

    const bool lineLimit = (request.flags & StringFormatFlagsLineLimit) != 0 && request.across > 0;
    if (lineLimit)
        while (count > 0 && shaped.Bottom(count - 1) > request.across + 1e-3)
            --count;
    if (count == 0)
        return;
    m_height = shaped.Bottom(count - 1);
    if (allLines) {
        m_top = (request.across - m_height) * AlignmentFactor(request.lineAlignment);
        if (request.across <= 0)
            m_top = -m_height * AlignmentFactor(request.lineAlignment);
    }

    for (size_t i = 0; i < count; ++i) {
        const ShapedText::Line& r = shaped.Lines()[i];
        const double boxWidth = r.width + 2 * pad;
        const bool overlong = needs.cutLines && (r.cut || r.width >= needs.along);
        const double boxLeft = (request.along - boxWidth) * (overlong ? fNear : f);
        m_lines.push_back({r.line, boxLeft + pad - r.logicalX, m_top + r.baseline, boxLeft, boxWidth,
            r.line->start_index, r.line->length});
        const double lineTop = m_top + r.baseline - shaped.Ascent();
        if (request.across <= 0 || lineTop < request.across)
            ++m_visible;
    }
}

TextLayout::~TextLayout() = default;

const std::string& TextLayout::Text() const
{
    return m_shaped->Text();
}

} // namespace Gdiplus
