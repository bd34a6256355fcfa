// The editor's toolbox at the editor's start: filled with every component
// type, then made a window, given the width the editor's frame gives it and
// painted, each line's label wrapped in that width. Shapes (Toolbox/...):
//  - EditorStart: fill, window, size and first paint, as the editor's
//    frame does them;
//  - BaselineFill: the fill alone (making each type once to ask its name),
//    which measures no label. EditorStart / BaselineFill is what the
//    window, its layout and its first paint add to the fill;
//  - WholeList: EditorStart and then every line asked for, as a scroll to
//    the list's end asks: every label measured once;
//  - Refilter: a shown toolbox whose every line was laid out, filtered to
//    "o" and back to everything and painted each time: the width's labels
//    are measured already.
// The counter "labels" is the labels measured per iteration.
//
//   bench_toolbox_layout
#include <benchmark/benchmark.h>

#include "app/ProgramServices.h"
#include "editor/tools/Toolbox.h"
#include "platform/mfc/MessageBox.h"
#include "platform/window/Ui.h"
#include "platform/window/Wnd.h"

namespace {

constexpr int kFrameHeight = 700;

struct ToolboxEnv {
    ToolboxEnv() : world(pf::ProgramSources())
    {
        pf::MessageService::Instance().SetEchoToStderr(false);
        // This thread is the GUI thread, off-screen.
        pf::ui::Initialise(true);
        frame.CreateEx(0, nullptr, "editor", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 0, 0, 800, kFrameHeight,
            nullptr, nullptr);
    }
    ~ToolboxEnv()
    {
        frame.DestroyWindow();
        pf::ui::Shutdown();
    }
    pf::ProgramServices world;
    CWnd frame;
};

ToolboxEnv& Env()
{
    static ToolboxEnv env;
    return env;
}

void Paint(CToolboxItemWnd& toolbox)
{
    toolbox.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// A toolbox as the editor's frame makes it, painted.
void MakeAsTheFrameDoes(CToolboxItemWnd& toolbox)
{
    toolbox.Populate();
    toolbox.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), &Env().frame, 1);
    toolbox.MoveWindow(0, 0, CToolboxItemWnd::kListWidth, kFrameHeight);
    Paint(toolbox);
}

void LabelCounter(benchmark::State& state, size_t labels)
{
    state.counters["labels"] = benchmark::Counter(double(labels), benchmark::Counter::kAvgIterations);
}

// As far as each shape goes.
enum class Shape { kBaselineFill, kEditorStart, kWholeList };

void AskForEveryLine(CToolboxItemWnd& toolbox)
{
    benchmark::DoNotOptimize(toolbox.GetRowRect(int(toolbox.GetRows().size()) - 1));
}

void Toolbox(benchmark::State& state, Shape shape)
{
    Env();
    size_t labels = 0;
    for (auto _ : state) {
        CToolboxItemWnd toolbox;
        if (shape == Shape::kBaselineFill)
            toolbox.Populate();
        else
            MakeAsTheFrameDoes(toolbox);
        if (shape == Shape::kWholeList)
            AskForEveryLine(toolbox);
        labels += toolbox.GetLabelLayoutCount();
        if (toolbox.GetSafeHwnd())
            toolbox.DestroyWindow();
    }
    LabelCounter(state, labels);
}

void Refilter(benchmark::State& state)
{
    Env();
    CToolboxItemWnd toolbox;
    MakeAsTheFrameDoes(toolbox);
    AskForEveryLine(toolbox);
    const size_t before = toolbox.GetLabelLayoutCount();
    for (auto _ : state) {
        toolbox.SetFilter("o");
        Paint(toolbox);
        toolbox.SetFilter("");
        Paint(toolbox);
    }
    LabelCounter(state, toolbox.GetLabelLayoutCount() - before);
    toolbox.DestroyWindow();
}

} // namespace

BENCHMARK_CAPTURE(Toolbox, EditorStart, Shape::kEditorStart)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Toolbox, BaselineFill, Shape::kBaselineFill)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Toolbox, WholeList, Shape::kWholeList)->Unit(benchmark::kMillisecond);
BENCHMARK(Refilter)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
