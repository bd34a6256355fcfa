// pf_make_demo: builds the demo schematic through the graph API and writes
// it as the stand-alone program's schematic stream.
//
//   pf_make_demo OUT.pfe
//
// The demo plays a 440 Hz sine at half of full scale on both channels:
//
//   Float p --> Float to Poly --> Pitch to Freq --> Sine --> Mono Multiply --+--> Mono out (left)
//   Float a --> Float to Poly ----------------------------------^            +--> Mono out (right)
//
// A stream frequency is a fraction of half the sample rate; Pitch to Freq
// makes it from a pitch (69, the A at 440 Hz) at the engine's sample rate,
// so the demo sounds at 440 Hz whatever rate its device runs at. The top
// module's two Mono outputs get the program's default audio devices when it
// loads.

#include "../DemoWriter.h"
#include "components/data/values/ScalarValues.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "files/DocumentHeader.h"
#include "engine/Synth.h"

namespace {

// The component type ids the demo uses.
constexpr short kFloat = 11;
constexpr short kFloatToPoly = 19;
constexpr short kSine = 33;
constexpr short kPitchToFreq = 35;
constexpr short kMonoOutBoundary = 76;
constexpr short kMonoMultiply = 78;

// A Float value component holding `value`, inside `module`.
CInstBase* AddFloat(CSynth& engine, CInstCustom& module, float value, int gridX, int gridY)
{
    auto* number = dynamic_cast<CInstFloat*>(CreateInst(&engine, &module, kFloat, gridX, gridY));
    if (number) {
        number->SetValue(value);
        module.AddContentInst(number);
    }
    return number;
}

// Any other component, inside `module`.
CInstBase* Add(CSynth& engine, CInstCustom& module, short typeId, int gridX, int gridY)
{
    CInstBase* inst = CreateInst(&engine, &module, typeId, gridX, gridY);
    if (inst)
        module.AddContentInst(inst);
    return inst;
}

// The demo's top module; false when a component cannot be made.
bool BuildTop(CSynth& engine, CInstCustom& top)
{
    CInstBase* pitch = AddFloat(engine, top, 69.0f, 2, 4);
    CInstBase* level = AddFloat(engine, top, 0.5f, 2, 14);
    // The Float to Poly converter writes its float into every lane of the
    // section that reads it, so it feeds a mono section as well as a poly one.
    CInstBase* pitchStream = Add(engine, top, kFloatToPoly, 14, 4);
    CInstBase* levelStream = Add(engine, top, kFloatToPoly, 14, 14);
    CInstBase* frequency = Add(engine, top, kPitchToFreq, 22, 4);
    CInstBase* sine = Add(engine, top, kSine, 30, 4);
    CInstBase* product = Add(engine, top, kMonoMultiply, 38, 8);
    CInstBase* left = Add(engine, top, kMonoOutBoundary, 46, 4);
    CInstBase* right = Add(engine, top, kMonoOutBoundary, 46, 12);
    if (!pitch || !level || !pitchStream || !levelStream || !frequency || !sine || !product || !left || !right)
        return false;
    // CreateLink(from, to, output index, input index)
    top.CreateLink(pitch, pitchStream, 0, 0);
    top.CreateLink(level, levelStream, 0, 0);
    top.CreateLink(pitchStream, frequency, 0, 0);
    top.CreateLink(frequency, sine, 0, 0); // the Sine's frequency input
    top.CreateLink(sine, product, 0, 0);
    top.CreateLink(levelStream, product, 0, 1);
    top.CreateLink(product, left, 0, 0);
    top.CreateLink(product, right, 0, 0);
    return true;
}

bool Write(const char* path)
{
    CDocumentHeader header;
    header.m_headerZoom = 8.0f;
    header.m_defaultZoom = 8.0f;
    header.m_appName = "Patchforge Demo";
    return pf_examples::WriteDemo(path, &BuildTop, header);
}

} // namespace

int main(int argc, char** argv)
{
    return pf_examples::DemoMakerMain(argc, argv, "pf_make_demo", &Write);
}
