// pf_make_panel_demo: builds the front-panel demo through the graph API and
// writes it as the stand-alone program's schematic stream.
//
//   pf_make_panel_demo OUT.pfe
//
// The top module's front panel holds two knobs, each with its readout above
// and its label ("Frequency", "Level") below:
//
// - frequency: a Mouse Area feeding a Y Drag Accumulate (110 to 880, -10 per
//   grid square so that an upward drag raises it, starting at 440), drawn
//   as a Filled Ellipse with a pointer Line turned by Rotate from the value,
//   read out as "%.0f Hz";
// - level: the same, 0 to 1, -0.05 per grid square, starting at 0.5, read
//   out as "%.2f".
//
// The sound:
//
//   frequency / (Sample Rate / 2) --> Sine --> Mono Multiply --+--> Mono out (left)
//   level ----------------------------------------^            +--> Mono out (right)
//
// A stream frequency is a fraction of half the sample rate; Sample Rate
// follows the engine's, so the sine sounds at the frequency shown at any
// device rate. Both values go straight into stream inputs: a float output
// that feeds stream code writes each new value into the running section's
// data, so the sound follows a drag at once (Float to Poly would hand a
// running voice only the value it had when the voice started). Each value
// change triggers the panel's Redraw, so the knobs and the readouts follow
// a drag at once.
#include <cstdint>
#include <cstdio>

#include "../DemoWriter.h"
#include "components/gui/ModuleGui.h"
#include "core/graph/FormatVersions.h"
#include "core/module/InstCustom.h"
#include "files/DocumentHeader.h"
#include "engine/Synth.h"

namespace {

// The component type ids the demo uses.
enum Part : short {
    kModuleGui = 16,
    kSine = 33,
    kFloatMult = 56,
    kFloatAdd = 59,
    kLine = 62,
    kMouseArea = 65,
    kFloatDivide = 66,
    kMonoOutBoundary = 76,
    kMonoMultiply = 78,
    kSampleRate = 472,
    kDrawText = 96,
    kRotate = 107,
    kYDragAccumulate = 108,
    kRedraw = 132,
    kFormatString = 407,
    kFilledRectangle = 218,
    kFilledEllipse = 220,
};

// The panel: a box of 30 x 20 grid squares, its view 26 x 18 inside the
// border.
constexpr int kBoxWidth = 30;
constexpr int kBoxHeight = 20;
constexpr float kViewWidth = 26.0f;
constexpr float kViewHeight = 18.0f;
constexpr float kZoom = 8.0f;

using PanelBuilder = pf_examples::TopBuilder;

// A knob's look and travel.
struct Knob {
    const char* area;     // the knob's square in the view
    float centreX, centreY;
    float minimum, maximum, perSquare, start;
    int column;           // where its components stand in the schematic
};

// A drag accumulator's stored value, as a load would set it.
void SetStartValue(CInstBase& drag, float value)
{
    CMemFile file;
    {
        CArchive store(&file, CArchive::store);
        store << value;
        store.Close();
    }
    file.SeekToBegin();
    CArchive load(&file, CArchive::load);
    drag.LoadData(load, pf::kSchematicFormatVersion);
}

// The knob under the panel's view: the value its drag gives (the drag
// accumulator's output 0). Every change redraws the panel.
CInstBase* AddKnob(PanelBuilder& build, CInstBase* view, CInstBase* redraw, const Knob& knob)
{
    const int x = knob.column;
    CInstBase* area = build.Text(knob.area, x, 2);
    CInstBase* mouse = build.Add(kMouseArea, x + 14, 2);
    build.Link(view, 0, mouse, 0);
    build.Link(area, 0, mouse, 1);
    CInstBase* drag = build.Add(kYDragAccumulate, x + 24, 2);
    build.Link(mouse, 0, drag, 0);
    build.Link(build.Number(knob.minimum, x, 8), 0, drag, 1);
    build.Link(build.Number(knob.maximum, x, 12), 0, drag, 2);
    build.Link(build.Number(knob.perSquare, x, 16), 0, drag, 3);
    if (drag)
        SetStartValue(*drag, knob.start);
    build.Link(drag, 2, redraw, 1); // after each change

    CInstBase* body = build.Add(kFilledEllipse, x + 14, 20);
    build.Link(view, 0, body, 0);
    build.Link(area, 0, body, 1);
    build.Link(build.Text("(255:70:70:80)", x, 22), 0, body, 2);

    // The pointer turns through 270 degrees, straight up at the middle of
    // the travel: angle = value x 270 / range - (minimum x 270 / range + 135).
    const float perUnit = 270.0f / (knob.maximum - knob.minimum);
    CInstBase* scaled = build.Add(kFloatMult, x + 14, 30);
    build.Link(drag, 0, scaled, 0);
    build.Link(build.Number(perUnit, x, 30), 0, scaled, 1);
    CInstBase* angle = build.Add(kFloatAdd, x + 24, 30);
    build.Link(scaled, 0, angle, 0);
    build.Link(build.Number(-(knob.minimum * perUnit + 135.0f), x, 34), 0, angle, 1);
    CInstBase* turn = build.Add(kRotate, x + 34, 30);
    build.Link(view, 0, turn, 0);
    build.Link(build.Number(knob.centreX, x, 38), 0, turn, 1);
    build.Link(build.Number(knob.centreY, x, 42), 0, turn, 2);
    build.Link(angle, 0, turn, 3);
    CInstBase* pointer = build.Add(kLine, x + 44, 30);
    build.Link(turn, 0, pointer, 0);
    char line[64];
    std::snprintf(line, sizeof line, "%g,%g,0,-2.6", double(knob.centreX), double(knob.centreY));
    build.Link(build.Text(line, x + 34, 40), 0, pointer, 1);
    build.Link(build.Text("WHITE,0.35", x + 34, 44), 0, pointer, 2);
    return drag;
}

// A line of white text centred in an area of the view; its components
// stand in the schematic from (x, y) on.
void AddText(PanelBuilder& build, CInstBase* view, CInstBase* text, const char* area, int x, int y)
{
    CInstBase* draw = build.Add(kDrawText, x + 24, y);
    build.Link(view, 0, draw, 0);
    build.Link(build.Text(area, x, y + 4), 0, draw, 1);
    build.Link(build.Text("WHITE", x, y + 8), 0, draw, 2);
    build.Link(text, 0, draw, 3);
    build.Link(build.Text("Arial,1.6", x, y + 12), 0, draw, 4);
    build.Link(build.Text("0,1,1", x, y + 16), 0, draw, 5);
}

// A value as text (through a Format String) in an area of the view.
void AddReadout(PanelBuilder& build, CInstBase* view, CInstBase* value, const char* format, const char* area,
    int x, int y)
{
    CInstBase* formatted = build.Add(kFormatString, x + 14, y);
    build.Link(value, 0, formatted, 0);
    build.Link(build.Text(format, x, y), 0, formatted, 1);
    AddText(build, view, formatted, area, x, y + 4);
}

// The sine at the frequency, times the level, to both outputs.
void AddSound(PanelBuilder& build, CInstBase* frequency, CInstBase* level, int x)
{
    CInstBase* rate = build.Add(kSampleRate, x - 14, 10);
    CInstBase* nyquist = build.Add(kFloatDivide, x - 6, 10);
    build.Link(rate, 0, nyquist, 0);
    build.Link(build.Number(2.0f, x - 14, 14), 0, nyquist, 1);
    CInstBase* fraction = build.Add(kFloatDivide, x, 2);
    build.Link(frequency, 0, fraction, 0);
    build.Link(nyquist, 0, fraction, 1);
    CInstBase* sine = build.Add(kSine, x + 16, 2);
    CInstBase* product = build.Add(kMonoMultiply, x + 26, 6);
    CInstBase* left = build.Add(kMonoOutBoundary, x + 34, 2);
    CInstBase* right = build.Add(kMonoOutBoundary, x + 34, 10);
    build.Link(fraction, 0, sine, 0);
    build.Link(sine, 0, product, 0);
    build.Link(level, 0, product, 1);
    build.Link(product, 0, left, 0);
    build.Link(product, 0, right, 0);
}

// The demo's top module; false when a component cannot be made or linked.
bool BuildTop(CSynth& engine, CInstCustom& top)
{
    PanelBuilder build(engine, top);
    auto* gui = dynamic_cast<CInstModuleGui*>(build.Add(kModuleGui, 2, 2));
    if (!gui)
        return false;
    gui->SetBoxSize(kBoxWidth, kBoxHeight);
    gui->SetViewRect(1.0f, 1.0f, kViewWidth, kViewHeight, true);
    CInstBase* redraw = build.Add(kRedraw, 12, 2);
    build.Link(gui, 0, redraw, 0);
    CInstBase* background = build.Add(kFilledRectangle, 22, 2);
    build.Link(redraw, 0, background, 0);
    build.Link(build.Text("0,0,26,18", 12, 10), 0, background, 1);
    build.Link(build.Text("(255:30:30:36)", 12, 14), 0, background, 2);

    // The knobs stand low in the panel, so that a long upward drag stays
    // inside it.
    const Knob frequencyKnob{"3,8,7,7", 6.5f, 11.5f, 110.0f, 880.0f, -10.0f, 440.0f, 40};
    const Knob levelKnob{"16,8,7,7", 19.5f, 11.5f, 0.0f, 1.0f, -0.05f, 0.5f, 100};
    CInstBase* frequency = AddKnob(build, redraw, redraw, frequencyKnob);
    CInstBase* level = AddKnob(build, redraw, redraw, levelKnob);
    AddReadout(build, redraw, frequency, "%.0f Hz", "1,2,10,2.5", 40, 50);
    AddReadout(build, redraw, level, "%.2f", "14,2,10,2.5", 100, 50);
    AddText(build, redraw, build.Text("Frequency", 40, 80), "1,15.3,11,2.5", 40, 84);
    AddText(build, redraw, build.Text("Level", 100, 80), "14,15.3,11,2.5", 100, 84);
    AddSound(build, frequency, level, 170);
    return build.Complete();
}

bool Write(const char* path)
{
    CDocumentHeader header;
    header.m_headerZoom = kZoom;
    header.m_defaultZoom = kZoom;
    // The window's client area is the panel's view.
    header.m_clientWidth = int32_t(kViewWidth * kZoom);
    header.m_clientHeight = int32_t(kViewHeight * kZoom);
    header.m_appName = "Patchforge Panel Demo";
    return pf_examples::WriteDemo(path, &BuildTop, header);
}

} // namespace

int main(int argc, char** argv)
{
    return pf_examples::DemoMakerMain(argc, argv, "pf_make_panel_demo", &Write);
}
