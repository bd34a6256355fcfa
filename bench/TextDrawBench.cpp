// A long text painted in a front panel's area: a Draw Text's text drawn as
// it draws it without a font or a format (Arial Black one grid square high,
// centred both ways), in an area of 10 by 10 squares at zoom 12 of an
// image, against a short label drawn the same way in the same run.
//
// Text/<shape>/<characters>/<paint>: a text of 1K, 32K or 1M characters,
// words (shape 0) or one unbroken run of 'x' (shape 1, a loaded file of one
// long line), painted again unchanged (paint 0) or changed in its first
// character before every paint (paint 1, as a string input or MIDI
// printing replaces it). Label is a 10-character text painted again.
//
// Goal: the time follows the area, not the text: 1M characters within a
// few times the 1K figure, and well under a frame (16.7 ms) when changed.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"
#include "platform/gdiplus/StringFormat.h"

namespace {

constexpr float kZoom = 12.0f;
const Gdiplus::RectF kArea(kZoom, kZoom, 10 * kZoom, 10 * kZoom);

std::string TextOf(int shape, size_t length)
{
    const std::string unit = shape == 0 ? "lorem ipsum dolor sit amet " : "x";
    std::string text;
    while (text.size() < length)
        text += unit;
    text.resize(length);
    return text;
}

// Paints `text`, changed before every paint when `changing`.
void Paint(benchmark::State& state, std::string text, bool changing)
{
    Gdiplus::Bitmap target(13 * int(kZoom), 13 * int(kZoom));
    Gdiplus::Graphics graphics(&target);
    const Gdiplus::Font font("Arial Black", kZoom, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    const Gdiplus::SolidBrush brush(Gdiplus::Color(0xFFC81E24));
    char first = 'a';
    for (auto _ : state) {
        if (changing) {
            text[0] = first;
            first = first == 'z' ? 'a' : char(first + 1);
        }
        graphics.DrawString(text.c_str(), int(text.size()), &font, kArea, &format, &brush);
    }
    state.counters["characters"] = double(text.size());
}

void Label(benchmark::State& state)
{
    Paint(state, "Patchforge", false);
}

void Text(benchmark::State& state)
{
    Paint(state, TextOf(int(state.range(0)), size_t(state.range(1))), state.range(2) != 0);
}

} // namespace

BENCHMARK(Label)->Unit(benchmark::kMicrosecond);
BENCHMARK(Text)
    ->ArgsProduct({{0, 1}, {1 << 10, 1 << 15, 1 << 20}, {0, 1}})
    ->ArgNames({"shape", "characters", "paint"})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
