// pf_make_level_effect: builds the effect of the README's "Make it a
// plug-in" through the graph API, with the components, values and links
// that its steps place with the pointer, and makes a module of them with the
// editor's own Make Module, as the steps do. The file it writes is the one
// the steps save; CI exports its module with the "Create VST/VSTi" exporter
// and plays the plug-in in Ardour.
//
//   pf_make_level_effect OUT.pfe
//
// The sound, inside the module:
//
//   VST input --+--> Stream Multiply --+--> Mono Out (External)
//   Mono In ----+         ^            +--> Mono Out (Element)
//                         |
//   Preset Manager --> VST Parameter ("Level", starting at 1)
//   String "Level" ------^ (Name)  ^
//   Float 1 -----------------------+ (Value)
//
// A host hears only the VST input and the Mono Out (External): they are the
// plug-in's channels. The Mono In and the Mono Out (Element) are the
// module's pins, which carry its sound in a schematic and which the plug-in
// export asks for (at least one input and one output, all audio or MIDI).
// The VST Parameter behind the Preset Manager is the parameter a host shows
// and automates; the String names it.
#include "../DemoWriter.h"
#include "core/module/InstCustom.h"
#include "editor/operations/SchematicModifier.h"
#include "editor/references/InstRef.h"
#include "engine/Synth.h"

namespace {

// The component type ids the effect uses.
enum Part : short {
    kStreamMultiply = 20,
    kMonoInBoundary = 75,
    kMonoOutBoundary = 76,
    kVstParameter = 189,
    kPresetManager = 190,
    kVstInput = 207,
    kHostMonoOut = 332,
};

// The editor's zoom, at which the steps build the effect.
constexpr float kZoom = 8.0f;

// The effect, in the order the steps place its components, then made a
// module as the editor's Make Module makes it.
bool BuildTop(CSynth& engine, CInstCustom& top)
{
    pf_examples::TopBuilder build(engine, top);
    CInstBase* hostInput = build.Add(kVstInput, 4, 4);
    CInstBase* pinInput = build.Add(kMonoInBoundary, 4, 12);
    CInstBase* product = build.Add(kStreamMultiply, 30, 8);
    CInstBase* hostOutput = build.Add(kHostMonoOut, 44, 6);
    CInstBase* pinOutput = build.Add(kMonoOutBoundary, 44, 12);
    CInstBase* manager = build.Add(kPresetManager, 4, 20);
    CInstBase* level = build.Add(kVstParameter, 18, 20);
    CInstBase* name = build.Text("Level", 2, 44);
    CInstBase* start = build.Number(1.0f, 2, 50);
    // The sound: both inputs are added at the multiply's upper input.
    build.Link(hostInput, 0, product, 0);
    build.Link(pinInput, 0, product, 0);
    build.Link(product, 0, hostOutput, 0);
    build.Link(product, 0, pinOutput, 0);
    // The parameter: Preset, Name, Value in, Current value out.
    build.Link(manager, 0, level, 0);
    build.Link(name, 0, level, 2);
    build.Link(start, 0, level, 1);
    build.Link(level, 0, product, 1);
    if (!build.Complete())
        return false;

    CSchematicModifier modifier(nullptr);
    modifier.AttachSynth(&engine);
    modifier.SetZoom(kZoom);
    std::vector<CInstRef> all;
    for (CInstBase* inst : {hostInput, pinInput, product, hostOutput, pinOutput, manager, level, name, start})
        all.emplace_back(inst);
    // What the editor's Make Module does: the module made of copies, the
    // components themselves taken out and gone.
    const CInstRef module = modifier.MakeModule(all);
    if (module.IsEmpty())
        return false;
    modifier.DeleteInsts(all);
    for (const CInstRef& inst : all)
        inst.Delete();
    return top.GetContentSize() == 1;
}

} // namespace

int main(int argc, char** argv)
{
    return pf_examples::EditedSchematicMakerMain(argc, argv, "pf_make_level_effect", &BuildTop, kZoom);
}
