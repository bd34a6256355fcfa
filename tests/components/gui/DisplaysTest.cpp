// The displays drawn through their schematic Draw, checked through the draw
// observer (the device points and texts each hands the layer) and against
// golden pictures; their data on triggers; their stored sizes.
#include "components/gui/displays/Displays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/gui/GuiTestSupport.h"
#include "core/graph/FormatVersions.h"
#include "core/symbol/ConnectorTypes.h"
#include "platform/gdiplus/DrawObserver.h"
#include "platform/gdiplus/PixelProbe.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"
#include "platform/mfc/Numbers.h"

namespace gui_test {
namespace {

using Gdiplus::DrawCall;
using Gdiplus::DrawPrimitive;
using Gdiplus::DrawRecorder;

enum : short { kFftDisplay = 26, kFftDisplayLogged = 48, kWaveDisplay = 51 };

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr Gdiplus::ARGB kGridColour = 0x80808080;

// `count` samples of a sine of `hz` at `rate`.
CFloatArray Sine(int count, double hz, double rate, float amplitude = 1.0f)
{
    CFloatArray samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        samples[size_t(i)] = amplitude * float(std::sin(2 * M_PI * hz * i / rate));
    return samples;
}

// The grey vertical lines of a drawing, left to right in drawing order.
std::vector<float> VerticalGridLines(const DrawRecorder& recorder)
{
    std::vector<float> xs;
    for (const DrawCall& call : recorder.Of(DrawPrimitive::Line))
        if (call.colour == kGridColour && call.points[0].X == call.points[1].X)
            xs.push_back(call.points[0].X);
    return xs;
}

// The plot's dots.
size_t Dots(const DrawRecorder& recorder)
{
    size_t dots = 0;
    for (const DrawCall& call : recorder.Of(DrawPrimitive::Ellipse))
        dots += call.colour == 0xDCFFFF60;
    return dots;
}

std::vector<std::string> Texts(const DrawRecorder& recorder)
{
    std::vector<std::string> texts;
    for (const DrawCall& call : recorder.Of(DrawPrimitive::String))
        texts.push_back(call.text);
    return texts;
}

bool Has(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class DisplaysTest : public GuiTest {
protected:
    // A display of a type at grid (2, 3) with its array from a source.
    template <class T>
    T* Display(short typeId)
    {
        auto* display = dynamic_cast<T*>(Make(typeId));
        EXPECT_NE(display, nullptr);
        if (!display)
            return nullptr;
        display->m_gridX = 2;
        display->m_gridY = 3;
        m_data = NewSource(pf::conn::FloatArray);
        Link(m_data, 0, display, 0);
        return display;
    }
    void Feed(CInstBase* display, const CFloatArray& values)
    {
        m_data->m_floats = values;
        display->L2R_TriggerId(m_engine->NextCallId(), 0);
    }
    // The display's Draw into a white bitmap at a zoom.
    static std::unique_ptr<Gdiplus::Bitmap> Drawn(CInstBase& display, float zoom, int width = 360, int height = 200)
    {
        auto bitmap = std::make_unique<Gdiplus::Bitmap>(width, height, Gdiplus::PixelFormat32bppARGB);
        Gdiplus::Graphics graphics(bitmap.get());
        graphics.Clear(Gdiplus::Color(0xFFFFFFFF));
        display.Draw(&graphics, zoom, nullptr, nullptr);
        return bitmap;
    }
    static void Record(CInstBase& display, float zoom, DrawRecorder& recorder)
    {
        recorder.Clear();
        Drawn(display, zoom);
    }

    ValueSource* m_data = nullptr;
};

// ---------------------------------------------------------------------------
// Layout

// At zoom 8 and grid (2, 3): the body from (16, 24), 38 x 20 squares,
// rounded by a square; the plot from 5 squares in, 31 x 18 squares; the
// centre line and both sides of the plot in grey; the first point at the
// plot's left, the last at its right; the extent from the symbol's origin.
TEST_F(DisplaysTest, TheBodyThePlotAndItsAxes)
{
    auto* wave = Display<CInstWaveDisplay>(kWaveDisplay);
    Feed(wave, {0, 1, -1});
    DrawRecorder recorder;
    Record(*wave, 8.0f, recorder);
    ASSERT_FALSE(recorder.Of(DrawPrimitive::Path).empty());
    const DrawCall body = recorder.Of(DrawPrimitive::Path)[0];
    EXPECT_TRUE(body.filled);
    EXPECT_EQ(body.colour, 0xFF000000u);
    const auto xs = std::minmax_element(body.points.begin(), body.points.end(),
                                        [](const auto& a, const auto& b) { return a.X < b.X; });
    EXPECT_FLOAT_EQ(xs.first->X, 16.0f);
    EXPECT_FLOAT_EQ(xs.second->X, 16.0f + 38 * 8);
    const std::vector<DrawCall> lines = recorder.Of(DrawPrimitive::Line);
    ASSERT_GE(lines.size(), 3u);
    const float left = 56, top = 32, right = 56 + 248, bottom = 32 + 144;
    EXPECT_EQ(PointsOf(lines[0]), (PointList{{left, 104}, {right, 104}}));
    EXPECT_EQ(PointsOf(lines[1]), (PointList{{left, top}, {left, bottom}}));
    EXPECT_EQ(PointsOf(lines[2]), (PointList{{right, top}, {right, bottom}}));
    ASSERT_EQ(recorder.Of(DrawPrimitive::Lines).size(), 1u);
    const DrawCall plot = recorder.Of(DrawPrimitive::Lines)[0];
    EXPECT_EQ(PointsOf(plot), (PointList{{left, 104}, {(left + right) / 2, top}, {right, bottom}}));
    EXPECT_EQ(plot.colour, 0xDC6060FFu);
    EXPECT_FLOAT_EQ(plot.penWidth, 0.8f);
    EXPECT_EQ(Dots(recorder), 3u);
    int x = 0, y = 0, width = 0, height = 0;
    wave->GetExtent(x, y, width, height, 8.0f);
    EXPECT_EQ((std::vector<int>{x, y, width, height}), (std::vector<int>{8, 24, 320, 160}));
    EXPECT_TRUE(wave->IsResizable());
}

// On the logarithmic axis (the logged spectrum) the last point stands at
// the right edge and the point at 1/1024 of the count at the left edge.
TEST_F(DisplaysTest, TheLoggedSpectrumsPointsOnTheLogarithmicAxis)
{
    auto* logged = Display<CInstFftDisplayLogged>(kFftDisplayLogged);
    Feed(logged, Sine(2050, 440, 44100)); // 2,048 used: 1,024 points
    ASSERT_EQ(logged->GetCount(), 1024);
    DrawRecorder recorder;
    Record(*logged, 8.0f, recorder);
    ASSERT_EQ(recorder.Of(DrawPrimitive::Lines).size(), 1u);
    const std::vector<Gdiplus::PointF> points = recorder.Of(DrawPrimitive::Lines)[0].points;
    ASSERT_EQ(points.size(), 1024u);
    EXPECT_NEAR(points[1].X, 56.0f, 0.2f);
    EXPECT_NEAR(points[1023].X, 56.0f + 248, 1e-3);
    // A square of bottom margin: the floor 17 squares below the top.
    EXPECT_NEAR(std::max_element(points.begin(), points.end(),
                                 [](const auto& a, const auto& b) { return a.Y < b.Y; })->Y,
                32.0f + 17 * 8, 1e-3);
}

// ---------------------------------------------------------------------------
// Wave Display

TEST_F(DisplaysTest, WaveDisplayNormalisesByItsPeak)
{
    struct Case {
        const char* what;
        CFloatArray values;
        std::optional<float> fullScale;
        CFloatArray points;
    };
    const Case cases[] = {
        {"by the largest size", {0.5f, -2, 1}, std::nullopt, {0.25f, -1, 0.5f}},
        {"by the full-scale value", {0.5f, -2, 1}, 4.0f, {0.125f, -0.5f, 0.25f}},
        {"all zero: the zero line", {0, 0, 0}, std::nullopt, {0, 0, 0}},
        {"a full scale of 0: the zero line", {0.5f, -2, 1}, 0.0f, {0, 0, 0}},
        {"a negative full scale: the zero line", {0.5f, -2, 1}, -4.0f, {0, 0, 0}},
        {"empty", {}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* wave = Display<CInstWaveDisplay>(kWaveDisplay);
        if (c.fullScale) {
            ValueSource* full = NewSource(pf::conn::Float);
            full->m_float = *c.fullScale;
            Link(full, 0, wave, 1);
        }
        Feed(wave, c.values);
        EXPECT_EQ(wave->GetPoints(), c.points);
        EXPECT_EQ(wave->GetCount(), int(c.points.size()));
        DrawRecorder recorder;
        Record(*wave, 8.0f, recorder);
        EXPECT_TRUE(recorder.AllPointsFinite());
        ClearChain();
    }
}

// Until an array arrives two sine cycles are shown; a trigger without an
// array changes nothing; a value that is not a number breaks the line and
// gets no dot.
TEST_F(DisplaysTest, WaveDisplayPictureMissingArraysAndUnusableValues)
{
    auto* wave = Display<CInstWaveDisplay>(kWaveDisplay);
    ASSERT_EQ(wave->GetCount(), 512);
    EXPECT_NEAR(wave->GetPoints()[64], 1.0f, 1e-4);
    wave->L2R_TriggerId(m_engine->NextCallId(), 0); // no array
    EXPECT_EQ(wave->GetCount(), 512);
    Feed(wave, {0, 0.5f, kNaN, 0.5f, 0, 1});
    DrawRecorder recorder;
    Record(*wave, 8.0f, recorder);
    EXPECT_TRUE(recorder.AllPointsFinite());
    ASSERT_EQ(recorder.Of(DrawPrimitive::Lines).size(), 2u);
    EXPECT_EQ(recorder.Of(DrawPrimitive::Lines)[0].points.size(), 2u);
    EXPECT_EQ(recorder.Of(DrawPrimitive::Lines)[1].points.size(), 3u);
    EXPECT_EQ(Dots(recorder), 5u);
}

// ---------------------------------------------------------------------------
// FFT Display

// 1,000 values: the first 512 make the spectrum of 256 points, whatever
// follows them.
TEST_F(DisplaysTest, FftDisplayUsesTheLargestPowerOfTwo)
{
    auto* fft = Display<CInstFftDisplay>(kFftDisplay);
    CFloatArray values = Sine(1000, 3000, 44100);
    Feed(fft, values);
    EXPECT_EQ(fft->GetCount(), 256);
    const std::vector<float> first(fft->GetPoints().begin(), fft->GetPoints().begin() + 256);
    std::fill(values.begin() + 512, values.end(), 50.0f);
    Feed(fft, CFloatArray(values.begin(), values.begin() + 512));
    EXPECT_EQ(std::vector<float>(fft->GetPoints().begin(), fft->GetPoints().begin() + 256), first);
    EXPECT_NEAR(*std::max_element(first.begin(), first.end()), 1.0f, 1e-6);
    EXPECT_NEAR(*std::min_element(first.begin(), first.end()), 0.0f, 1e-6);
    // Fewer than two values change nothing.
    Feed(fft, {1.0f});
    EXPECT_EQ(fft->GetCount(), 256);
}

// Silence has no level: every bin lies on the floor and the range is
// -inf. Levels without spread (a single impulse) lie at the top, and so
// does a lone bin with energy (a DC offset) among silent ones, which lie on
// the floor. No point that is not a number is drawn.
TEST_F(DisplaysTest, SilentBinsLieOnTheFloorAndEqualLevelsAtTheTop)
{
    struct Case {
        const char* what;
        short typeId;
        CFloatArray signal;
        float first, others; // the normalised level of bin 0 and of the rest
    };
    CFloatArray impulse(64, 0.0f);
    impulse[0] = 1;
    const Case cases[] = {
        {"silence", kFftDisplay, CFloatArray(64, 0.0f), 0, 0},
        {"silence, logged", kFftDisplayLogged, CFloatArray(64, 0.0f), 0, 0},
        {"an impulse", kFftDisplay, impulse, 1, 1},
        {"an impulse, logged", kFftDisplayLogged, impulse, 1, 1},
        {"a DC offset", kFftDisplay, CFloatArray(64, 0.5f), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* fft = Display<CInstFftDisplayBase>(c.typeId);
        Feed(fft, c.signal);
        ASSERT_EQ(fft->GetCount(), 32);
        EXPECT_EQ(fft->GetPoints()[0], c.first);
        for (int i = 1; i < 32; ++i)
            EXPECT_EQ(fft->GetPoints()[size_t(i)], c.others) << i;
        EXPECT_EQ(std::isinf(fft->GetMinDb()), c.first == 0.0f);
        DrawRecorder recorder;
        Record(*fft, 8.0f, recorder);
        EXPECT_TRUE(recorder.AllPointsFinite());
        ASSERT_EQ(recorder.Of(DrawPrimitive::Lines).size(), 1u);
        const float floor = 32.0f + float(fft->GetHeight() - 2 - (c.typeId == kFftDisplayLogged)) * 8;
        EXPECT_FLOAT_EQ(recorder.Of(DrawPrimitive::Lines)[0].points.back().Y, c.others == 0 ? floor : 32.0f);
        ClearChain();
    }
}

// The plain spectrum's grid: one line in the middle of the plot.
TEST_F(DisplaysTest, FftDisplayDrawsAMiddleGridLine)
{
    auto* fft = Display<CInstFftDisplay>(kFftDisplay);
    DrawRecorder recorder;
    Record(*fft, 8.0f, recorder);
    EXPECT_EQ(VerticalGridLines(recorder), (std::vector<float>{56, 304, 180}));
    EXPECT_TRUE(Texts(recorder).size() <= 1u); // the caption at most
}

// ---------------------------------------------------------------------------
// FFT Display (logged)

// At 44,100 Hz the 440 Hz line stands at log2(440 / 22,050) / 10 + 1 of the
// plot's width; a 440 Hz sine peaks within a bin of 440 Hz; outside an
// engine the axis ends at 22,050 Hz, and another rate moves it.
TEST_F(DisplaysTest, LoggedSpectrumsFrequencyAxisAndPeak)
{
    auto* logged = Display<CInstFftDisplayLogged>(kFftDisplayLogged);
    Feed(logged, Sine(4096, 440, 44100));
    const float bin = 44100.0f / 4096;
    EXPECT_NEAR(logged->GetPeakHz(), 440.0f, bin);
    DrawRecorder recorder;
    Record(*logged, 8.0f, recorder);
    const std::vector<float> lines = VerticalGridLines(recorder);
    ASSERT_EQ(lines.size(), 2u + 9u); // the plot's sides, then 55 Hz to 14,080 Hz
    EXPECT_NEAR((lines[5] - 56.0f) / 248.0f, 0.4353f, 0.002f);
    EXPECT_NEAR(logged->FrequencyFraction(440), std::log2(440.0f / 22050) / 10 + 1, 1e-6);
    const std::vector<std::string> texts = Texts(recorder);
    for (const char* label : {"55", "440", "880", "1.8K", "3.5K", "7.0K", "14.1K"})
        EXPECT_TRUE(Has(texts, label)) << label;
    EXPECT_TRUE(Has(texts, pf::FormatC("%.3f", logged->GetPeakHz())));
    // The peak line, highlighted.
    size_t highlighted = 0;
    for (const DrawCall& call : recorder.Of(DrawPrimitive::Line))
        highlighted += call.colour == 0x80FF8080;
    EXPECT_EQ(highlighted, 1u);

    std::unique_ptr<CInstBase> outside(CreateInst(nullptr, nullptr, kFftDisplayLogged, 0, 0));
    auto* free = dynamic_cast<CInstFftDisplayLogged*>(outside.get());
    ASSERT_NE(free, nullptr);
    EXPECT_FLOAT_EQ(free->FrequencyFraction(22050), 1.0f);
    m_engine->SetSampleRate(48000);
    EXPECT_FLOAT_EQ(logged->FrequencyFraction(24000), 1.0f);
}

// Level lines stand only where they lie within the spectrum's smallest and
// largest level, each labelled; the largest and smallest are labelled at
// the top and bottom; a peak at 0 Hz has no place on the axis and no line.
TEST_F(DisplaysTest, LoggedSpectrumsLevelLines)
{
    auto* logged = Display<CInstFftDisplayLogged>(kFftDisplayLogged);
    Feed(logged, Sine(4096, 440, 44100));
    DrawRecorder recorder;
    Record(*logged, 8.0f, recorder);
    const std::vector<std::string> texts = Texts(recorder);
    int within = 0, outside = 0;
    for (int level : {0, -3, -12, -24, -36, -48, -60, -72, -84, -96, -108, -120}) {
        const bool inRange = level >= logged->GetMinDb() && level <= logged->GetMaxDb();
        EXPECT_EQ(Has(texts, std::to_string(level)), inRange) << level;
        (inRange ? within : outside)++;
    }
    EXPECT_GT(within, 0);
    EXPECT_GT(outside, 0);
    EXPECT_TRUE(Has(texts, pf::FormatC("%.2f", logged->GetMaxDb())));
    EXPECT_TRUE(Has(texts, pf::FormatC("%.2f", logged->GetMinDb())));

    Feed(logged, CFloatArray(64, 0.5f)); // all energy at 0 Hz
    EXPECT_EQ(logged->GetPeakHz(), 0.0f);
    Record(*logged, 8.0f, recorder);
    EXPECT_TRUE(recorder.AllPointsFinite());
    size_t highlighted = 0;
    for (const DrawCall& call : recorder.Of(DrawPrimitive::Line))
        highlighted += call.colour == 0x80FF8080;
    EXPECT_EQ(highlighted, 0u);
}

// Labels are written in the C locale whatever the process's numeric locale.
TEST_F(DisplaysTest, LoggedSpectrumsLabelsInTheCLocale)
{
    auto* logged = Display<CInstFftDisplayLogged>(kFftDisplayLogged);
    Feed(logged, Sine(4096, 440, 44100, 0.1f));
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_LOG_(INFO) << "the de_DE.UTF-8 locale is missing: labels written in the C locale only";
    DrawRecorder recorder;
    Record(*logged, 8.0f, recorder);
    std::setlocale(LC_NUMERIC, "C");
    const std::vector<std::string> texts = Texts(recorder);
    EXPECT_TRUE(Has(texts, "1.8K"));
    EXPECT_TRUE(Has(texts, pf::FormatC("%.2f", logged->GetMinDb())));
    for (const std::string& text : texts)
        EXPECT_EQ(text.find(','), std::string::npos) << text;
}

// ---------------------------------------------------------------------------
// Sizes

// Resized to 60 x 30 it stores and reads back 60 x 30; every truncation of
// the record is refused without a crash; sizes are kept within 1 to 500
// squares, and one that is not a number counts as the default.
TEST_F(DisplaysTest, SizesAreStoredAndKeptInRange)
{
    auto* wave = Display<CInstWaveDisplay>(kWaveDisplay);
    wave->m_caption = "Wave";
    wave->SetWidth(60, 30);
    const std::vector<BYTE> bytes = SavedData(*wave);
    ASSERT_EQ(bytes.size(), 8u);
    for (short typeId : {kWaveDisplay, kFftDisplay, kFftDisplayLogged}) {
        SCOPED_TRACE(typeId);
        auto* copy = dynamic_cast<CInstDisplayBase*>(Make(typeId));
        ASSERT_TRUE(LoadSavedData(*copy, bytes));
        EXPECT_EQ(copy->GetWidth(), 60.0f);
        EXPECT_EQ(copy->GetHeight(), 30.0f);
        for (size_t length = 0; length < bytes.size(); ++length)
            EXPECT_FALSE(LoadSavedData(*copy, std::vector<BYTE>(bytes.begin(), bytes.begin() + long(length)))) << length;
    }
    struct Case {
        float width, height;
        float keptWidth, keptHeight;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.5f, -3, 1, 1},
        {1000, infinity, 500, 500},
        {kNaN, kNaN, CInstDisplayBase::kDefaultWidth, CInstDisplayBase::kDefaultHeight},
        {12, 9, 12, 9},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> record(8);
        std::memcpy(record.data(), &c.width, 4);
        std::memcpy(record.data() + 4, &c.height, 4);
        ASSERT_TRUE(LoadSavedData(*wave, record));
        EXPECT_EQ(wave->GetWidth(), c.keptWidth);
        EXPECT_EQ(wave->GetHeight(), c.keptHeight);
        DrawRecorder recorder;
        Record(*wave, 8.0f, recorder);
        for (const DrawCall& call : recorder.Calls())
            EXPECT_EQ(call.status, Gdiplus::Ok) << int(call.primitive);
    }
}

// ---------------------------------------------------------------------------
// The pictures: each display with its grid and labels at zoom 8.
TEST_F(DisplaysTest, DisplaysGolden)
{
    auto* wave = Display<CInstWaveDisplay>(kWaveDisplay);
    CFloatArray mix = Sine(400, 2, 400);
    const CFloatArray third = Sine(400, 6, 400, 0.3f);
    for (size_t i = 0; i < mix.size(); ++i)
        mix[i] += third[i];
    Feed(wave, mix);
    wave->m_caption = "Wave";
    auto* fft = Display<CInstFftDisplay>(kFftDisplay);
    Feed(fft, Sine(1024, 5000, 44100));
    fft->m_caption = "FFT";
    auto* logged = Display<CInstFftDisplayLogged>(kFftDisplayLogged);
    Feed(logged, Sine(4096, 440, 44100));
    logged->m_caption = "Logged";
    EXPECT_TRUE(pf_test::MatchesGoldenImage(*Drawn(*wave, 8.0f), "gui/wave-display-zoom8", pf_test::kTextPixelShare));
    EXPECT_TRUE(pf_test::MatchesGoldenImage(*Drawn(*fft, 8.0f), "gui/fft-display-zoom8", pf_test::kTextPixelShare));
    EXPECT_TRUE(
        pf_test::MatchesGoldenImage(*Drawn(*logged, 8.0f), "gui/fft-display-logged-zoom8", pf_test::kTextPixelShare));
}

} // namespace
} // namespace gui_test
