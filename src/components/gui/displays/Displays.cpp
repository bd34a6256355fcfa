/*
 * Draws float arrays as graphs inside the schematic, as raw values or as a spectrum in decibels. A
 * trigger replaces m_points and m_count, scales the values and asks for a repaint; painting later
 * reads those fields, not the array on the connector. The base class turns points into pixels
 * through a Layout worked out anew for each drawing, and subclasses add grid lines through
 * DrawOverlay. For a spectrum the order is fixed: transform, magnitudes, decibels, range,
 * OnLevels, then normalisation. Constructors fill in a sine, so there is a picture before the
 * first trigger.
 */
#include "components/gui/displays/Displays.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "components/gui/PaintInputs_p.h"
#include "components/gui/displays/SchematicRedraw_p.h"
#include "core/symbol/Symbol.h"
#include "components/shared/FftRoutines.h"
#include "engine/Synth.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/DrawHelpers.h"
#include "platform/gdiplus/Pen.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/Numbers.h"

namespace {

// Alpha is the top byte: the body is opaque, while grid and highlight at 0x80 let about half of
// what lies beneath show through.
constexpr Gdiplus::ARGB kDisplayBodyColour = 0xFF000000;
constexpr Gdiplus::ARGB kGridColour = 0x80808080;
constexpr Gdiplus::ARGB kHighlightColour = 0x80FF8080;
constexpr Gdiplus::ARGB kDisplayLineColour = 0xDC6060FF;
constexpr Gdiplus::ARGB kDotColour = 0xDCFFFF60;
constexpr float kNoEngineNyquistHz = 22050.0f;
// The level of a bin whose magnitude is 0. TakeLevels compares with it by equality to put such
// bins on the floor.
constexpr float kNegativeInfinity = -std::numeric_limits<float>::infinity();

// The frequency and level grid of the logged spectrum.
constexpr float kGridHz[] = {55, 110, 220, 440, 880, 1760, 3520, 7040, 14080};
constexpr float kGridDb[] = {0, -3, -12, -24, -36, -48, -60, -72, -84, -96, -108, -120};

// A size read or asked for: within the displays' range, the default when
// it is not a number.
float UsableSize(float size, float fallback)
{
    // This test has to come first: comparisons with a NaN are false, so clamp would hand the NaN
    // back. Infinities need no test, since clamp turns them into the nearest limit.
    if (std::isnan(size))
        return fallback;
    return std::clamp(size, CInstDisplayBase::kMinSize, CInstDisplayBase::kMaxSize);
}

// The largest power of two within `length` (at least 1), and its log2.
int PowerOfTwoWithin(size_t length, int& log2)
{
    log2 = 0;
    // For a length of 1000 the loop passes 2, 4, ... 512 and stops at 1024, leaving log2 = 9 and a
    // result of 512. Lengths 0 and 1 give 1 with log2 = 0. The cap of 30 keeps the shift below
    // within an int.
    while ((size_t(2) << log2) <= length && log2 < 30)
        ++log2;
    return 1 << log2;
}

// Before the first array: `count` samples of sin(step i).
std::vector<float> SineSamples(int count, double step)
{
    std::vector<float> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        samples[size_t(i)] = float(std::sin(step * i));
    return samples;
}

} // namespace

// ===========================================================================
// CInstDisplayBase
// ===========================================================================

CInstDisplayBase::~CInstDisplayBase() = default;

CInstDisplayBase::Layout CInstDisplayBase::LayoutAt(float x, float y, float zoom) const
{
    Layout layout{x, y, zoom, {}};
    // At the default 40 by 20 squares, zoom 10, no margins and origin (0, 0), the plot is at (50,
    // 10) and 310 by 180 pixels. A body of 9 squares or narrower gives a width of 0 or less, which
    // DrawAt must check.
    layout.plot = Gdiplus::RectF(x + 5.0f * zoom, y + (m_topMargin + 1.0f) * zoom, (m_width - 9.0f) * zoom,
                                 (m_height - 2.0f - m_topMargin - m_bottomMargin) * zoom);
    return layout;
}

void CInstDisplayBase::Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* /*place*/,
                            const Gdiplus::RectF* /*clip*/)
{
    if (!graphics || !m_pSymbol)
        return;
    // Grid squares become pixels here; DrawAt takes pixels and divides by the zoom again for the
    // connector pins.
    const float x = float(m_gridX) * zoom, y = float(m_gridY) * zoom;
    DrawAt(graphics, x, y, zoom);
    DrawLabelBox(graphics, 0, m_caption, x, y - 1.5f * zoom, 1.1f * zoom,
                 int(zoom * m_pSymbol->GetExtentWidth()));
}

void CInstDisplayBase::DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom)
{
    // The pins below are placed by dividing by zoom, so a zoom of 0, a negative one or a NaN must
    // not get past this point.
    if (!graphics || !std::isfinite(zoom) || zoom <= 0.0f)
        return;
    // The smallest allowed size is 1 square, for which width - 2 is negative. The body is then
    // left out, but the pins are still drawn so the display can be wired.
    if (m_width > 2.0f)
        FillRoundRectangleColor(graphics, kDisplayBodyColour, x, y, (m_width - 2.0f) * zoom, m_height * zoom, zoom);
    const Layout layout = LayoutAt(x, y, zoom);
    const Gdiplus::RectF& plot = layout.plot;
    if (plot.Width > 0.0f && plot.Height > 0.0f) {
        const Gdiplus::Pen axis{Gdiplus::Color(kGridColour), 1.0f};
        if (m_bCentred)
            graphics->DrawLine(&axis, plot.X, plot.Y + plot.Height / 2, plot.X + plot.Width, plot.Y + plot.Height / 2);
        graphics->DrawLine(&axis, plot.X, plot.Y, plot.X, plot.Y + plot.Height);
        graphics->DrawLine(&axis, plot.X + plot.Width, plot.Y, plot.X + plot.Width, plot.Y + plot.Height);
        // The overlay goes on before the clip is set, because its axis labels lie partly outside
        // the plot, and before the points, so that the curve covers the grid.
        DrawOverlay(*graphics, layout);
        const Gdiplus::GraphicsState state = graphics->Save();
        // Clipping matters on the logarithmic axis: with 2048 points, point 1 has t = log2(1/2047)
        // / 10 + 1, about -0.1, left of the plot. The clip keeps the body's full height, so dots
        // at the top and bottom edges are not cut in half.
        graphics->IntersectClip(Gdiplus::RectF(plot.X, y, plot.Width, m_height * zoom));
        DrawPoints(*graphics, layout);
        // The clip must be lifted before the pins are drawn, or those outside the plot's columns
        // would vanish.
        graphics->Restore(state);
    }
    for (COutConnector* output : m_outputs)
        output->DrawPin(graphics, zoom, x / zoom, y / zoom);
    for (CInConnector* input : m_inputs)
        input->DrawPin(graphics, zoom, x / zoom, y / zoom);
}

void CInstDisplayBase::DrawPoints(Gdiplus::Graphics& graphics, const Layout& layout)
{
    // The two sizes differ for a spectrum: m_points holds all n magnitudes while m_count is n / 2.
    // Taking the smaller keeps the reads inside the vector.
    const int count = std::min(m_count, int(m_points.size()));
    const Gdiplus::RectF& plot = layout.plot;
    std::vector<Gdiplus::PointF> points;
    points.reserve(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const float v = m_points[size_t(i)];
        // With a plot from y = 10 and 180 high, a centred value of 1, 0 or -1 lands at 10, 100 or
        // 190; an uncentred 1 or 0 lands at 10 or 190.
        const float py = m_bCentred ? plot.Y + plot.Height / 2 - v * plot.Height / 2 : plot.Y + plot.Height - v * plot.Height;
        float px = plot.X;
        // Point 0 keeps the left edge. Its log2(0) would be minus infinity, and with a single
        // point the division would be 0 / 0.
        if (i > 0) {
            float t = float(i) / float(m_count - 1);
            // Point 128 of 256 has t = 128/255 = 0.502 on the linear axis; here it becomes
            // log2(0.502) / 10 + 1, about 0.90, one octave taking a tenth of the width.
            if (m_bLogX)
                t = std::log2(t) / 10.0f + 1.0f;
            px = plot.X + plot.Width * t;
        }
        points.emplace_back(px, py);
    }
    const float unit = 0.1f * layout.zoom;
    const Gdiplus::Pen line{Gdiplus::Color(kDisplayLineColour), unit};
    // Splits the points into runs of finite ones, so that a NaN or infinite value leaves a gap
    // instead of reaching DrawLines.
    for (size_t begin = 0; begin < points.size();) {
        size_t end = begin;
        while (end < points.size() && pf::gui::IsFinite(points[end]))
            ++end;
        // A line needs two points. A lone finite point between gaps still shows through its dot
        // below.
        if (end - begin >= 2)
            graphics.DrawLines(&line, &points[begin], INT(end - begin));
        // Steps over the unusable point that ended the run; at the end of the list it just ends
        // the loop.
        begin = end + 1;
    }
    const Gdiplus::SolidBrush dot{Gdiplus::Color(kDotColour)};
    const float radius = 0.8f * unit;
    for (const Gdiplus::PointF& point : points)
        if (pf::gui::IsFinite(point))
            graphics.FillEllipse(&dot, point.X - radius, point.Y - radius, 2 * radius, 2 * radius);
}

void CInstDisplayBase::GetExtent(int& x, int& y, int& width, int& height, float zoom)
{
    if (!m_pSymbol)
        return;
    // The origin comes from the symbol, but the size comes from the display's own fields, since
    // resizing changes those and not the symbol. Without a symbol the caller's variables are left
    // as they were.
    x = int(float(m_gridX) * zoom + zoom * m_pSymbol->GetExtentX());
    y = int(float(m_gridY) * zoom + zoom * m_pSymbol->GetExtentY());
    width = int(zoom * m_width);
    height = int(zoom * m_height);
}

void CInstDisplayBase::LoadData(CArchive& archive, WORD /*fileVersion*/)
{
    float width = 0.0f, height = 0.0f;
    archive >> width >> height;
    // Going through SetWidth bounds whatever the archive held, so a damaged size cannot reach the
    // drawing.
    SetWidth(width, height);
}

void CInstDisplayBase::SaveData(CArchive& archive)
{
    // Width then height, the order in which LoadData reads them back.
    archive << m_width << m_height;
}

void CInstDisplayBase::SetWidth(float width, float height)
{
    m_width = UsableSize(width, kDefaultWidth);
    m_height = UsableSize(height, kDefaultHeight);
}

bool CInstDisplayBase::IsResizable()
{
    return true;
}

void CInstDisplayBase::DrawOverlay(Gdiplus::Graphics& /*graphics*/, const Layout& /*layout*/) {}

void CInstDisplayBase::DrawVerticalGridLine(Gdiplus::Graphics& graphics, const Layout& layout, float fraction,
                                            const CString& label, bool highlight)
{
    const Gdiplus::RectF& plot = layout.plot;
    const float x = plot.X + fraction * plot.Width;
    // A spectrum peak in bin 0 is at 0 Hz, whose place on the logarithmic axis is minus infinity;
    // that line is dropped here.
    if (!std::isfinite(x))
        return;
    const Gdiplus::Pen pen{Gdiplus::Color(highlight ? kHighlightColour : kGridColour), 1.0f};
    graphics.DrawLine(&pen, x, plot.Y, x, plot.Y + plot.Height);
    if (!label.IsEmpty())
        DrawAxisLabel(&graphics, label, x, plot.Y + plot.Height, layout.zoom, highlight);
}

void CInstDisplayBase::DrawHorizontalGridLine(Gdiplus::Graphics& graphics, const Layout& layout, float fraction,
                                              const CString& label, bool highlight)
{
    const Gdiplus::RectF& plot = layout.plot;
    // Fraction 0 is the top of the plot and 1 the bottom, the reverse of the levels, so callers
    // pass 1 minus the normalised level.
    const float y = plot.Y + fraction * plot.Height;
    if (!std::isfinite(y))
        return;
    const float s = layout.zoom;
    const Gdiplus::Pen pen{Gdiplus::Color(highlight ? kHighlightColour : kGridColour), 1.0f};
    graphics.DrawLine(&pen, layout.x + 2.0f * s, y, layout.x + 2.0f * s + (m_width - 6.0f) * s, y);
    if (!label.IsEmpty())
        DrawAxisLabel(&graphics, label, layout.x + 3.0f * s, y - s / 2, s, highlight);
}

void CInstDisplayBase::RedrawWhereShown()
{
    pf::gui::RedrawInSchematic(*this, false);
}

// ===========================================================================
// CInstWaveDisplay
// ===========================================================================

CInstWaveDisplay::CInstWaveDisplay(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                                   BYTE gridY)
    : CInstNamedByGuiTable(root, parent, symbol, gridX, gridY)
{
    // The step is 4 pi / 512. m_count must be set along with the vector, because DrawPoints spaces
    // the points by it.
    m_points = SineSamples(512, 12.56636 / 512);
    m_count = 512;
}

CInstWaveDisplay::~CInstWaveDisplay() = default;

// The input index is ignored: a trigger on either input reads the array again and rescales it.
// With no array to be had, the previous picture stays.
void CInstWaveDisplay::L2R_TriggerId(int stamp, short /*index*/)
{
    CInConnector* input = GetInput(0);
    const CFloatArray* array = input ? input->GetFloatArray(stamp) : nullptr;
    if (!array)
        return;
    m_count = int(array->size());
    m_points = *array;
    // Start values that the samples replace. For {-2, 1} top becomes 1 and bottom -2, so the peak
    // is 2 and the points are -1 and 0.5. NaN samples never win these comparisons and do not
    // affect the peak.
    float top = -1000.0f, bottom = 1000.0f;
    for (float value : m_points) {
        top = std::max(top, value);
        bottom = std::min(bottom, value);
    }
    CInConnector* fullScale = GetInput(1);
    // An unlinked input must not supply the scale, hence the link count. With bottom at 0 the
    // given value alone decides: at full scale 4 a sample of 1 is drawn at 0.25, and samples above
    // 4 rise past the plot.
    if (fullScale && fullScale->GetLinkCount() > 0) {
        top = fullScale->GetFloat(NextCallId());
        bottom = 0.0f;
    }
    const float peak = std::max(top, std::fabs(bottom));
    // A peak of 0 (or below, or not a number) has no scale: the zero line.
    const float scale = peak > 0.0f ? 1.0f / peak : 0.0f;
    for (float& value : m_points)
        value = peak > 0.0f ? value * scale : 0.0f;
    RedrawWhereShown();
}

// ===========================================================================
// CInstFftDisplayBase
// ===========================================================================

void CInstFftDisplayBase::L2R_TriggerId(int stamp, short index)
{
    if (index != 0)
        return;
    CInConnector* input = GetInput(0);
    const CFloatArray* array = input ? input->GetFloatArray(stamp) : nullptr;
    // A spectrum of one value would have n / 2 = 0 bins to show.
    if (!array || array->size() < 2)
        return;
    int log2 = 0;
    const int n = PowerOfTwoWithin(array->size(), log2);
    // For real samples the upper half of the transform mirrors the lower, so n / 2 bins are shown.
    // An array of 1000 gives n = 512 and 256 bins; its last 488 samples are not used.
    m_count = n / 2;
    // The transform works in place, so it gets copies and the connector's array stays untouched.
    std::vector<double> re(array->begin(), array->begin() + n), im(size_t(n), 0.0);
    pf::FftInPlace(1, log2, re.data(), im.data());
    const double scale = MagnitudeScale(n);
    m_points.resize(size_t(n));
    for (size_t k = 0; k < size_t(n); ++k) {
        const double x = scale * re[k], y = scale * im[k];
        m_points[k] = float(std::sqrt(y * y + x * x));
    }
    TakeLevels();
    RedrawWhereShown();
}

void CInstFftDisplayBase::TakeLevels()
{
    const int count = std::min(m_count, int(m_points.size()));
    // Converts in place: from here until the loop at the end, m_points holds decibels rather than
    // magnitudes.
    pf::AmplitudeToDecibels(m_points.data(), count);
    float largest = kNegativeInfinity, smallest = std::numeric_limits<float>::infinity();
    for (int i = 0; i < count; ++i) {
        const float level = m_points[size_t(i)];
        // Infinite or NaN levels would spoil the range. They are left out of it, and a NaN remains
        // in m_points as a gap in the curve.
        if (std::isfinite(level)) {
            largest = std::max(largest, level);
            smallest = std::min(smallest, level);
        }
    }
    if (largest < smallest) // no bin with energy: silence
        largest = smallest = kNegativeInfinity;
    m_maxDb = largest;
    m_minDb = smallest;
    // Must come after the range is stored and before the loop below overwrites the decibels with
    // 0..1.
    OnLevels();
    // Silent bins on the floor; levels without spread (a flat spectrum, or
    // one loud bin among silent ones) at the top.
    const float range = largest - smallest;
    // Levels of -60, -30, -20 and minus infinity have a range of 40 and become 0, 0.75, 1 and 0.
    // Minus infinity is tested first, as dividing it by the range would leave it infinite and the
    // point undrawn.
    for (int i = 0; i < count; ++i) {
        float& level = m_points[size_t(i)];
        if (level == kNegativeInfinity)
            level = 0.0f;
        else if (range > 0.0f)
            level = (level - smallest) / range;
        else if (std::isfinite(level))
            level = 1.0f;
    }
}

// ===========================================================================
// CInstFftDisplay
// ===========================================================================

CInstFftDisplay::CInstFftDisplay(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                                 BYTE gridY)
    : CInstFftDisplayBase(root, parent, symbol, gridX, gridY)
{
    m_bCentred = false;
    m_count = 1024;
    m_points = SineSamples(2048, 6.28318 / 2048);
    float smallest = 1000.0f, largest = -1000.0f;
    for (float sample : m_points) {
        smallest = std::min(smallest, sample);
        largest = std::max(largest, sample);
    }
    // Maps the sine's -1..1 to about -1..0, which gives the starting array a constant part as well
    // as its single cycle.
    for (float& sample : m_points)
        sample = (sample - smallest) / (largest - smallest) + smallest;
    // TakeLevels expects magnitudes in m_points, so the spectrum has to be taken first.
    pf::MagnitudeSpectrum(m_points.data(), int(m_points.size()));
    TakeLevels();
}

CInstFftDisplay::~CInstFftDisplay() = default;

void CInstFftDisplay::DrawOverlay(Gdiplus::Graphics& graphics, const Layout& layout)
{
    DrawVerticalGridLine(graphics, layout, 0.5f, CString(), false);
}

double CInstFftDisplay::MagnitudeScale(int /*n*/) const
{
    return 1.0;
}

// ===========================================================================
// CInstFftDisplayLogged
// ===========================================================================

CInstFftDisplayLogged::CInstFftDisplayLogged(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                                             BYTE gridX, BYTE gridY)
    : CInstFftDisplayBase(root, parent, symbol, gridX, gridY), m_pEngine(dynamic_cast<const CSynth*>(root))
{
    m_bCentred = false;
    m_bLogX = true;
    m_bottomMargin = 1.0f;
    m_count = 256;
    m_points = SineSamples(512, 6.28318 / 512);
    pf::MagnitudeSpectrum(m_points.data(), int(m_points.size()));
    // Calls the virtual OnLevels from within the constructor. In this class's own constructor body
    // that reaches the override below, which needs m_pEngine, already set in the initialiser list.
    TakeLevels();
}

CInstFftDisplayLogged::~CInstFftDisplayLogged() = default;

double CInstFftDisplayLogged::MagnitudeScale(int n) const
{
    // Cancels the transform's division by n. For n = 512 the levels come out 20 log10(512), about
    // 54 dB, higher than without it; the curve keeps its shape, but the level labels and grid
    // lines move.
    return double(n);
}

void CInstFftDisplayLogged::OnLevels()
{
    const int count = std::min(m_count, int(m_points.size()));
    if (count < 1)
        return;
    // Bin k stands for k / count of half the sample rate. At 44,100 Hz with 512 bins, bin 10 gives
    // 10 / 512 * 22050, about 430.7 Hz.
    m_peakHz = float(pf::FloatArrayMaxIndex(m_points.data(), count)) / float(count) * NyquistHz();
}

float CInstFftDisplayLogged::NyquistHz() const
{
    return m_pEngine ? m_pEngine->GetSampleRate() / 2.0f : kNoEngineNyquistHz;
}

float CInstFftDisplayLogged::FrequencyFraction(float hz) const
{
    // Half the sample rate maps to 1 and each octave below it takes off 0.1: with 22,050 Hz at the
    // right edge, 11,025 Hz lies at 0.9 and 55 Hz at about 0.135. A frequency of 0 gives minus
    // infinity.
    return std::log2(hz / NyquistHz()) / 10.0f + 1.0f;
}

void CInstFftDisplayLogged::DrawOverlay(Gdiplus::Graphics& graphics, const Layout& layout)
{
    for (float hz : kGridHz) {
        // Writes 880 as "880" and 1760 as "1.8K".
        const std::string label = hz < 1000.0f ? pf::FormatC("%.0f", hz) : pf::FormatC("%.1fK", hz / 1000.0f);
        DrawVerticalGridLine(graphics, layout, FrequencyFraction(hz), CString(label.c_str()), false);
    }
    DrawVerticalGridLine(graphics, layout, FrequencyFraction(m_peakHz), CString(pf::FormatC("%.3f", m_peakHz).c_str()),
                         true);
    for (float db : kGridDb) {
        // During silence both limits are minus infinity, so every level is above the largest and
        // the whole list is skipped.
        if (db < m_minDb || db > m_maxDb)
            continue;
        // With levels from -90 to -10 dB, the -36 dB line lies at 1 - 54/80 = 0.325 from the top.
        // If both limits equal db this is 0 / 0, and the helper drops the line.
        const float fraction = 1.0f - (db - m_minDb) / (m_maxDb - m_minDb);
        DrawHorizontalGridLine(graphics, layout, fraction, CString(pf::FormatC("%.0f", db).c_str()), false);
    }
    DrawHorizontalGridLine(graphics, layout, 0.0f, CString(pf::FormatC("%.2f", m_maxDb).c_str()), false);
    DrawHorizontalGridLine(graphics, layout, 1.0f, CString(pf::FormatC("%.2f", m_minDb).c_str()), false);
}
