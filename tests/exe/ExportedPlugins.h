#pragma once
// Small schematics exported as plug-ins, for the suites that load the
// exported files: the plug-in shell's suite in this process and the tests
// in third-party hosts, which play the same files.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ExportTestSupport.h"
#include "app/ProgramServices.h"
#include "components/data/values/ScalarValues.h"
#include "editor/operations/SchematicModifier.h"
#include "editor/references/InstRef.h"
#include "export/ExportDialogs.h"
#include "platform/win32/Locks.h"
#include "platform/window/dialogs/Dialog.h"
#include "platform/window/display/TestDriver.h"
#include "settings/AppSettings.h"

namespace export_test {

// The component types the plug-in schematics use.
constexpr short kFloat = 11;
constexpr short kFloatToPoly = 19;
constexpr short kSine = 33;
constexpr short kPitchToFreq = 35;
constexpr short kMonoMultiply = 78;
constexpr short kTimingInfo = 179;
constexpr short kFloatArrayToPoly = 184;
constexpr short kVstInput = 207;
constexpr short kAfterLoad = 258;
constexpr short kHostMonoOut = 332;
constexpr short kVstParameterArray = 409;
constexpr short kDelayCompensation = 453;

// A Float into input `in` of `to`.
inline void FloatInto(CInstCustom& module, CInstBase* to, int in, float value)
{
    auto* number = dynamic_cast<CInstFloat*>(Add(module, kFloat));
    ASSERT_NE(number, nullptr);
    number->SetValue(value);
    Link(module, number, 0, to, in);
}

// Host audio -> Mono Multiply by a host parameter ("Gain-1", a VST
// Parameter Array of one entry, whose values reach the running stream at
// once through a Float Array to Poly) of a Preset Manager of three programs
// -> host audio.
inline void BuildGain(CInstCustom& top)
{
    CInstBase* manager = Add(top, kPresetManager, 30, 2);
    IntInto(top, manager, 0, 3);
    manager->L2R_TriggerId(top.GetRoot()->NextCallId(), 0);
    CInstBase* gain = Add(top, kVstParameterArray, 40, 2);
    Link(top, manager, 0, gain, 0);
    IntInto(top, gain, 1, 1);
    StringInto(top, gain, 4, "Gain");
    StringInto(top, gain, 6, "x");
    CInstBase* level = Add(top, kFloatArrayToPoly, 50, 2);
    Link(top, gain, 0, level, 0);
    CInstBase* input = Add(top, kVstInput, 2, 10);
    CInstBase* product = Add(top, kMonoMultiply, 60, 10);
    Link(top, input, 0, product, 0);
    Link(top, level, 0, product, 1);
    Link(top, product, 0, Add(top, kHostMonoOut, 70, 10), 0);
}

// The demo's voice: a 440 Hz sine (pitch 69) at half scale, to the host;
// and Timing Info.
inline void BuildSine(CInstCustom& top)
{
    CInstBase* pitch = Add(top, kFloatToPoly, 14, 4);
    FloatInto(top, pitch, 0, 69.0f);
    CInstBase* levelStream = Add(top, kFloatToPoly, 14, 14);
    FloatInto(top, levelStream, 0, 0.5f);
    CInstBase* frequency = Add(top, kPitchToFreq, 22, 4);
    CInstBase* sine = Add(top, kSine, 30, 4);
    CInstBase* product = Add(top, kMonoMultiply, 38, 8);
    Link(top, pitch, 0, frequency, 0);
    Link(top, frequency, 0, sine, 0);
    Link(top, sine, 0, product, 0);
    Link(top, levelStream, 0, product, 1);
    Link(top, product, 0, Add(top, kHostMonoOut, 46, 4), 0);
    Add(top, kTimingInfo, 46, 20);
}

// Delay Compensation fed by After Load and an Int of `samples` (the trigger
// and the value summed at its input), in a sub-module of the top module
// when `nested`; in the top module, a host parameter "Latency" (behind a
// Preset Manager) adds its value to the delay.
inline void BuildShellDelay(CInstCustom& top, bool nested, int samples)
{
    CInstCustom* module = &top;
    if (nested) {
        module = new CInstCustom(top.GetRoot(), &top, GetSymbol(1), 80, 20);
        top.AddContentInst(module);
    }
    CInstBase* delay = Add(*module, kDelayCompensation, 60, 20);
    Link(*module, Add(*module, kAfterLoad, 40, 20), 0, delay, 0);
    IntInto(*module, delay, 0, samples);
    if (nested)
        return;
    CInstBase* manager = Add(top, kPresetManager, 30, 2);
    CInstBase* latency = Add(top, kVstParameter, 40, 2);
    Link(top, manager, 0, latency, 0);
    StringInto(top, latency, 2, "Latency");
    Link(top, latency, 0, delay, 0);
}

// Exports the module that `make` places in an engine as the plug-in `name`
// (plug-in id `id`, vendor "Patchforge") into `plugins`, from the run-time
// files of `install` (CopyRuntimeFiles), with the program's services of an
// editing session that end with the export: the module selected alone, as
// the editor's "Create VST/VSTi" exports it, the export dialog given the
// name and accepted. The exported file's path; `make` answers null (after
// failing the test) when it cannot place the module.
inline std::string ExportModulePlugin(const std::string& install, const std::string& plugins,
    const std::function<CInstCustom*(CSynth&)>& make, const char* name, const char* id = "Pf01")
{
    pf_test::SetInstallFolder(install);
    auto services = std::make_unique<pf::ProgramServices>(pf::ProgramSources());
    CAppSettings& settings = GetAppSettings();
    settings.m_pluginsFolder = plugins.c_str();
    settings.m_bFileCompression = true;
    settings.m_lastPluginsId = id;
    settings.m_lastVendorName = "Patchforge";
    {
        pf::ui::test::Driver driver;
        driver.OnNextModalDialog([name](CDialog& dialog) {
            dialog.SetDlgItemText(kExportNameId, name);
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));
        });
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        CSynth engine;
        if (CInstCustom* module = make(engine)) {
            CSchematicModifier modifier(nullptr);
            modifier.AttachSynth(&engine);
            modifier.SetSelection({CInstRef(module)});
            modifier.ExportVst();
        }
    }
    services.reset();
    return plugins + "/" + name + ".so";
}

// Exports the top module `build` fills as the plug-in `name`, as
// ExportModulePlugin does.
inline std::string ExportPlugin(const std::string& install, const std::string& plugins,
    const std::function<void(CInstCustom&)>& build, const char* name, const char* id = "Pf01")
{
    return ExportModulePlugin(
        install, plugins,
        [&build](CSynth& engine) {
            CInstCustom* root = engine.GetRootInstCustom();
            auto* top = new CInstCustom(&engine, root, GetSymbol(1), 10, 10);
            root->AddContentInst(top);
            build(*top);
            return top;
        },
        name, id);
}

} // namespace export_test
