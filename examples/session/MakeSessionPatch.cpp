// pf_make_session_patch: builds the patch of the README's first session
// ("Build a 440 Hz patch in the editor") through the graph API, with the
// components, values and links that the session's steps place with the
// pointer, and writes it as the file the session saves.
//
//   pf_make_session_patch OUT.pfe
//
// The sound:
//
//   Sample Rate --> Float Divide (rate / 2) ----------+
//   Float 2 ---------^                                v
//   Float 440 -----------------------------> Float Divide --> Sine --+--> Mono Out
//                                                                   +--> Mono Out
//
// A stream frequency is a fraction of half the sample rate: the frequency in
// hertz divided by half the engine's sample rate sounds at that frequency at
// any device rate, as in the front-panel demo. The value goes straight into
// the Sine's stream input, so a value typed into the Float is heard at once
// (Float to Poly would hand the one voice only the value it had when the
// voice started).
#include "../DemoWriter.h"
#include "core/module/InstCustom.h"
#include "engine/Synth.h"

namespace {

// The component type ids the patch uses.
enum Part : short {
    kSine = 33,
    kFloatDivide = 66,
    kMonoOutBoundary = 76,
    kSampleRate = 472,
};

// The editor's zoom, at which the session builds the patch.
constexpr float kZoom = 8.0f;

// The patch, in the order the session places its components.
bool BuildTop(CSynth& engine, CInstCustom& top)
{
    pf_examples::TopBuilder build(engine, top);
    CInstBase* frequency = build.Number(440.0f, 4, 18);
    CInstBase* two = build.Number(2.0f, 4, 10);
    CInstBase* rate = build.Add(kSampleRate, 4, 2);
    CInstBase* nyquist = build.Add(kFloatDivide, 22, 4);
    CInstBase* fraction = build.Add(kFloatDivide, 32, 16);
    CInstBase* sine = build.Add(kSine, 42, 14);
    CInstBase* left = build.Add(kMonoOutBoundary, 56, 12);
    CInstBase* right = build.Add(kMonoOutBoundary, 56, 20);
    build.Link(rate, 0, nyquist, 0);
    build.Link(two, 0, nyquist, 1);
    build.Link(frequency, 0, fraction, 0);
    build.Link(nyquist, 0, fraction, 1);
    build.Link(fraction, 0, sine, 0); // the Sine's Freq input
    build.Link(sine, 0, left, 0);
    build.Link(sine, 0, right, 0);
    return build.Complete();
}

} // namespace

int main(int argc, char** argv)
{
    return pf_examples::EditedSchematicMakerMain(argc, argv, "pf_make_session_patch", &BuildTop, kZoom);
}
