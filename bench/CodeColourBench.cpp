// A keystroke in a long code text: the text coloured again and the lines on
// view drawn, as the code windows do after every edit operation, against
// drawing the same lines plain in the same run.
//
// Each iteration types (or takes back) one character in the middle of a
// 5,000-line text through the kit's buffer, reads the whole text, colours
// it with the pass of its mode, builds the per-line runs and draws the 30
// lines on view (a 640 x 480 box at zoom 8) with the code editor's view,
// whose draw-one-line hook draws the runs (Keystroke/<mode>). PlainDraw/<mode> draws the same
// lines with the kit's plain drawing; ColourOnly/<mode> is the colouring
// and the runs alone.
//
// Goal: Keystroke under one frame (16.7 ms) for both the assembler (mode 0)
// and the "Code" language (mode 2).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "codegen/colouring/ColourRuns.h"
#include "components/code/CodeEditWnd.h"
#include "editor/tools/TextWindows.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"
#include "platform/textedit/TextView.h"

namespace {

constexpr int kLines = 5000;
constexpr int kZoom = 8;
const Gdiplus::Rect kBox(0, 0, 640, 480);

// An assembler text of kLines lines: declarations, then instructions of
// every colour with comments and jumps to a label the text defines.
std::string AssemblerText()
{
    static const char* const kRows[] = {
        "movaps xmm0,in0;",
        "mulps xmm0,gain;  // scale",
        "addps xmm0,bias;",
        "mov eax,ebx; cmp eax,0; jnz done;",
        "fld x[2]; fmul; fstp x[3];",
        "movaps out0,xmm0;",
    };
    std::string text = "streamin in0; streamout out0; float gain=0.5; float bias=0.25; float x[4];\r\n";
    for (int i = 1; i < kLines - 1; ++i)
        text += std::string(kRows[i % 6]) + "\r\n";
    return text + "done:";
}

// A "Code" program of kLines lines.
std::string CodeText()
{
    static const char* const kRows[] = {
        "y = a * g + b;",
        "z = (a + b) / (g + 1);  // mix",
        "y = max(a, b) - min(a, 0.5);",
        "z = sin1(a) * h - b;",
    };
    std::string text = "streamin a; streamin b; streamout y; streamout z; float g=0.5, h=2;\r\n";
    for (int i = 1; i < kLines; ++i)
        text += std::string(kRows[i % 4]) + (i + 1 < kLines ? "\r\n" : "");
    return text;
}

std::string TextOf(int mode)
{
    return mode == 0 ? AssemblerText() : CodeText();
}

std::vector<std::vector<SColourRun>> Colour(const std::string& text, int mode)
{
    const CColourSpanList spans = ColourCodeComponentText(text.c_str(), mode);
    return BuildColourRuns(text.c_str(), int(text.size()), spans);
}

// A view of the mode's text, scrolled to its middle, at the zoom's font.
template <class View> void Prepare(View& view, int mode)
{
    view.SetText(TextOf(mode));
    view.SetTextFont("Courier New", pf::textedit::TextView::FontHeightForZoom(float(kZoom)));
    view.SetTopLine(kLines / 2 - 10);
}

void Keystroke(benchmark::State& state)
{
    const int mode = int(state.range(0));
    CCodeTextView view;
    Prepare(view, mode);
    Gdiplus::Bitmap target(kBox.Width, kBox.Height);
    Gdiplus::Graphics graphics(&target);
    pf::textedit::TextBuffer& buffer = view.GetBuffer();
    const pf::textedit::TextPos at{kLines / 2, 3};
    bool typed = false;
    for (auto _ : state) {
        if (typed)
            buffer.Delete(at, {at.line, at.index + 1}, pf::textedit::TextAction::Delete);
        else
            buffer.Insert(at, "q", pf::textedit::TextAction::Typing);
        typed = !typed;
        view.SetRuns(Colour(buffer.GetText(), mode));
        view.Draw(graphics, kBox);
    }
    state.counters["frames_per_second"]
        = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void PlainDraw(benchmark::State& state)
{
    pf::textedit::TextView view;
    Prepare(view, int(state.range(0)));
    Gdiplus::Bitmap target(kBox.Width, kBox.Height);
    Gdiplus::Graphics graphics(&target);
    for (auto _ : state)
        view.Draw(graphics, kBox);
}

void ColourOnly(benchmark::State& state)
{
    const int mode = int(state.range(0));
    const std::string text = TextOf(mode);
    for (auto _ : state) {
        auto runs = Colour(text, mode);
        benchmark::DoNotOptimize(runs.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

BENCHMARK(Keystroke)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainDraw)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(ColourOnly)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
