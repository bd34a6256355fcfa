// The program's composition root: what it installs, that it takes all of it
// down again, and loading through the start-up main uses.
#include "app/ProgramServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ModuleReaderFuzz.h"
#include "codegen/languages/Code.h"
#include "components/data/DataComponents.h"
#include "components/dsp/DspComponents.h"
#include "components/gui/GuiComponents.h"
#include "core/format/ModuleRecords.h"
#include "core/graph/FormatVersions.h"
#include "core/graph/PanelGuiBase.h"
#include "core/graph/ValueRecords.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "core/wireless/Wireless.h"
#include "export/ExportDialogs.h"
#include "components/shared/SmallContainers.h"
#include "engine/SynthTables.h"
#include "platform/window/Ui.h"

namespace {

// What the services answer while installed, and outside them.
struct Installed {
    bool symbols;
    // Needs both lookups to succeed: ids 1 and 402 stand in for the rest, which are not looked up
    // here.
    bool coreRows;
    // An empty table would count as fully registered, so the false expected outside the services
    // also shows that at least one of the three tables has rows before anything is registered.
    bool folderRows; // every row of the data, signal-processing and front-panel folders
    bool settingsSource;
    bool floatLists;
    bool tableAddresses;
    // False without a symbol library, whatever the record writer would do; outside the services it
    // tells nothing beyond `symbols`, and the before and after checks leave it out.
    bool moduleRecords;
    bool exporter;
};

// Asks the global lookups rather than a services object, so it can run before, during and after
// the services' lifetime.
Installed Probe()
{
    CFloatBuffer list(3);
    const float* values = nullptr;
    std::vector<BYTE> bytes;
    // The library is tested first because the module is built with GetSymbol(1); without a library
    // the && stops there and the lambda never runs.
    const bool records = pf::GetSymbolLibrary() && [&] {
        CInstCustom module(nullptr, nullptr, GetSymbol(1), 0, 0);
        return pf::WriteModuleRecord(module, bytes);
    }();
    // The values are matched to the fields of Installed by position, so a field added or moved
    // there must be added or moved here too. The float list passes when its view has the 3
    // elements of `list` and points at that list's own storage.
    return {pf::GetSymbolLibrary() != nullptr,
            pf::FindComponentRow(1) != nullptr && pf::FindComponentRow(402) != nullptr,
            std::all_of(pf::GetDataComponentTable().begin(), pf::GetDataComponentTable().end(),
                        [](const pf::DataComponentRow& row) { return pf::FindComponentRow(row.typeId); }) &&
                std::all_of(pf::GetDspComponentTable().begin(), pf::GetDspComponentTable().end(),
                            [](const pf::ComponentRow& row) { return pf::FindComponentRow(row.typeId); }) &&
                std::all_of(pf::GetGuiComponentTable().begin(), pf::GetGuiComponentTable().end(),
                            [](const pf::GuiComponentRow& row) { return pf::FindComponentRow(row.typeId); }),
            pf::GetProgramEngineServices().settings != nullptr,
            pf::ViewFloatList(&list, &values) == 3 && values == list.m_pData,
            GetAsmTableAddress(kTableSine) != 0,
            records,
            pf::HasModuleExporter()};
}

TEST(ProgramServices, BuildsEveryServiceAndTakesItAllDownAgain)
{
    // Expects a process with nothing installed: services still alive from elsewhere would fail the
    // checks below.
    const Installed before = Probe();
    EXPECT_FALSE(before.symbols || before.coreRows || before.folderRows || before.settingsSource || before.floatLists ||
                 before.tableAddresses || before.exporter);
    {
        // Lives until the end of this block, so its destructor has run by the time the second
        // probe asks.
        pf::ProgramServices services(pf::ProgramSources());
        EXPECT_TRUE(services.AllComponentsRegistered());
        // Built apart from the services and freed by hand at the end of the test, after the last
        // probe.
        BuildSynthTables();
        const Installed during = Probe();
        EXPECT_TRUE(during.symbols);
        EXPECT_TRUE(during.coreRows);
        EXPECT_TRUE(during.folderRows);
        EXPECT_TRUE(during.settingsSource);
        EXPECT_TRUE(during.floatLists);
        EXPECT_TRUE(during.tableAddresses);
        EXPECT_TRUE(during.moduleRecords);
        EXPECT_TRUE(during.exporter) << "the editor's export commands reach the shell";
        EXPECT_EQ(services.GetEngineServices().settings, pf::GetProgramEngineServices().settings);
        EXPECT_EQ(pf::GetProgramEngineServices().progressPump, &pf::PumpProgressDialog);
        // Before the window layer runs (a headless start-up) a pass's steps
        // pump nothing.
        ASSERT_FALSE(pf::ui::IsInitialised());
        // One step of a pass of two: the position still advances to 1 with no pump running.
        CLoadProgress pass(nullptr, 2);
        pass.Step();
        EXPECT_EQ(pass.GetPosition(), 1);
        // Below 2 GiB an address keeps its value as a signed 32-bit number; 0x80000000 is the
        // first that would turn negative.
        EXPECT_LT(GetAsmTableAddress(kTableSine), 0x80000000u);
    }
    // The tables outlive the services; their addresses are no longer given.
    const Installed after = Probe();
    EXPECT_FALSE(after.symbols || after.coreRows || after.folderRows || after.settingsSource || after.floatLists ||
                 after.tableAddresses || after.exporter);
    EXPECT_EQ(pf::GetProgramEngineServices().progressPump, nullptr);
    FreeSynthTables();
}

// A world built without the program's exporter (the suites' CoreWorld)
// leaves the export commands without one.
TEST(ProgramServices, SourcesWithoutAnExporterInstallNone)
{
    // A copy of the program's own sources with the exporter alone emptied, so the missing exporter
    // is the one difference from the program's set.
    pf::ProgramServiceSources sources = pf::ProgramSources();
    sources.exporter = pf::ModuleExporter();
    pf::ProgramServices services(sources);
    EXPECT_FALSE(pf::HasModuleExporter());
}

// A module holding generated front-panel and properties sub-graphs is
// stored and read back through the start-up main uses, their GUIs the
// front-panel folder's.
TEST(ProgramServices, AModuleWithGeneratedPanelsLoadsThroughTheProgramsStartUp)
{
    // Declared outside the inner block so that it outlives the engine and both modules, which use
    // its symbols and component rows.
    pf::ProgramServices services(pf::ProgramSources());
    {
        pf_fuzz::ModuleReaderSynth engine;
        CInstModuleBase* root = engine.GetRootModule();
        CInstCustom source(&engine, root, GetSymbol(1), 4, 4);
        source.CreateFrontPanelGraph();
        source.CreatePropertiesGraph();
        ASSERT_NE(source.GetFrontPanelGraphWirelessIn(), nullptr);
        // A marker set by hand, looked for again in the copy; the assertion before it guards this
        // dereference.
        source.GetFrontPanelGraphWirelessIn()->m_order = 4;
        std::vector<BYTE> bytes;
        ASSERT_TRUE(pf::WriteModuleRecord(source, bytes));

        // Starts without calls to create either graph, so the panels found below come from reading
        // the record.
        CInstCustom copy(&engine, root, GetSymbol(1), 0, 0);
        ASSERT_TRUE(pf::ReadModuleRecord(copy, bytes.data(), bytes.size(), GetFileVersion()));
        EXPECT_TRUE(copy.IsFrontPanelGraphOn());
        EXPECT_TRUE(copy.IsPropertiesGraphOn());
        ASSERT_NE(copy.GetFrontPanelGraphWirelessIn(), nullptr);
        EXPECT_EQ(copy.GetFrontPanelGraphWirelessIn()->m_order, 4);
        EXPECT_EQ(copy.GetPropertiesGraphWirelessOut()->m_caption, "Properties");
        // The cast checks the concrete class of the GUI read back; a different class gives null
        // and stops the test before the calls below.
        auto* properties = dynamic_cast<CPanelGuiBase*>(copy.GetPropertiesGraphGui());
        ASSERT_NE(properties, nullptr);
        EXPECT_TRUE(properties->IsPropertiesGui());
        EXPECT_EQ(properties->GetBoxWidth(), 20);
        EXPECT_NE(dynamic_cast<CPanelGuiBase*>(copy.GetFrontPanelGraphGui()), nullptr);
    }
}

} // namespace
