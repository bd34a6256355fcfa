// Fuzz entry of the module reader. The input is a "MODULE" resource (u32
// length, u16 format version, one module record with its type id), read by
// the built-in module loader as the program reads its control modules, into
// an engine of the program's world (its composition root) whose factory
// knows the core's components and stand-ins for the GUIs of the generated
// sub-graphs, so that their blocks are read too (the libFuzzer target with
// the program's symbols of every type, the test suite with those of the
// module, its input and output kinds and the sub-graphs' components). A
// resource either gives no module, after a message, or a whole one; the
// whole one's record in the current layout must read back to the same
// record.
//
// Header-only, so that libFuzzer (ModuleReaderFuzz.cpp) and the core test
// suite run the same entry without a library of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/format/ModuleRecords.h"
#include "core/format/ModuleResources.h"
#include "core/graph/FormatVersions.h"
#include "core/graph/SynthBase.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/SymbolLibrary.h"
#include "app/ProgramServices.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"

namespace pf_fuzz {

// The engine root of the runs, with a root module of its own.
class ModuleReaderSynth : public CSynthBase {
public:
    ModuleReaderSynth() : m_pRootModule(new CInstCustom(this, nullptr, GetSymbol(1), 0, 0)) {}
    ~ModuleReaderSynth() override { delete m_pRootModule; }

    CInstModuleBase* GetRootModule() const override { return m_pRootModule; }
    CInstModuleBase* GetShownModule() const override { return m_pRootModule; }
    CSchematicViewBase* GetSchematicView() const override { return nullptr; }
    void RelinkWireless() override {}
    void OnSchematicChanged(bool, bool, bool) override {}
    void ResetVoiceAllocators() override {}
    void GetSchematicStats(pf::SchematicStats& stats) override { stats.fill(0); }
    void TogglePcKeyboardMidi() override {}
    void Redraw(const Gdiplus::Rect*) override {}
    void ShowModule(CInstModuleBase*) override {}
    void ShowModuleOf(CInstBase*) override {}

private:
    CInstCustom* m_pRootModule;
};

// The GUI of a generated sub-graph (the Module GUI, the Module Properties
// GUI), standing in for the front-panel components: its data is one byte,
// as in the kept fixtures' sub-graph blocks.
class SubGraphGuiStandIn : public CInstBase {
public:
    using CInstBase::CInstBase;

    void LoadData(CArchive& archive, WORD) override { m_value = archive.ReadByte(); }
    void SaveData(CArchive& archive) override { archive << m_value; }

private:
    BYTE m_value = 0;
};

inline CInstBase* CreateSubGraphGui(CSynthBase* root, CInstModuleBase* parent,
                                    const CSymbol* symbol, BYTE x, BYTE y)
{
    return new SubGraphGuiStandIn(root, parent, symbol, x, y);
}

inline const pf::ComponentRow kSubGraphGuis[] = {
    {16, "SubGraphGuiStandIn", &CreateSubGraphGui},
    {400, "SubGraphGuiStandIn", &CreateSubGraphGui},
};

// The symbols of the module, of the module input and output kinds and of
// the components of the generated sub-graphs.
inline void BuildModuleReaderSymbols(CSymbolLibrary& library)
{
    using namespace pf::conn;
    std::unique_ptr<CSymbol> module = library.NewSymbol(1);
    module->SetTitle("Module");
    module->SetExtent(-1, -2, 9, 4);
    library.StoreSymbol(std::move(module));
    struct Kind {
        short inputId, outputId;
        int type;
    };
    const Kind kinds[] = {
        {2, 4, String},  {3, 5, Float},      {23, 24, Poly},     {60, 61, View},
        {73, 74, Midi},  {75, 76, Mono},     {80, 81, Colour},   {82, 83, Area},
        {91, 92, Int},   {112, 113, Trigger}, {114, 115, Bitmap}, {122, 123, Pointer},
        {135, 136, Bus}, {138, 139, Template},
    };
    for (const Kind& kind : kinds) {
        const CString name = ConnectorTypeName(ConnectorTypeToNameIndex(kind.type));
        library.StoreSymbol(library.MakeModuleInputSymbol(kind.inputId, name, kind.type));
        library.StoreSymbol(library.MakeModuleOutputSymbol(kind.outputId, name, kind.type));
    }
    auto make = [&](short id, bool input, bool output) {
        std::unique_ptr<CSymbol> symbol = library.NewSymbol(id);
        symbol->SetExtent(-1, 0, 8, 4);
        if (input)
            symbol->AddInput(input && output ? View : Template, 0, 1, "");
        if (output)
            symbol->AddOutput(input && output ? View : Template, 6, 1, "");
        library.StoreSymbol(std::move(symbol));
    };
    make(16, true, true);
    make(400, true, true);
    make(401, true, false);
    make(402, false, true);
}

// The sources of the program's world for the runs: the given symbols, the
// rest the program's own but headless and without table addresses.
inline pf::ProgramServiceSources FuzzSources(const pf::SymbolRangeBuilders& symbols)
{
    pf::ProgramServiceSources sources;
    sources.symbols = symbols;
    return sources;
}

// The program's own symbols and component folders, headless and without
// table addresses.
inline pf::ProgramServiceSources ProgramFuzzSources()
{
    pf::ProgramServiceSources sources = pf::ProgramSources();
    sources.engine = pf::EngineServices();
    sources.tableAddresses = nullptr;
    return sources;
}

// What the runs need, for the lifetime of the object: the program's world,
// the sub-graph GUIs' stand-ins where the factory has no class of its own, a
// quiet message service and the engine. Building and taking down the
// engine, and each run, hold the graph mutex, as every change and walk of a
// graph does.
class ModuleReaderEnv {
public:
    explicit ModuleReaderEnv(const pf::ProgramServiceSources& sources =
                                 FuzzSources({&BuildModuleReaderSymbols, nullptr, nullptr}))
        : m_world(sources)
    {
        for (const pf::ComponentRow& row : kSubGraphGuis)
            if (!pf::FindComponentRow(row.typeId) && pf::RegisterComponents(&row, 1))
                m_standIns.push_back(row.typeId);
        pf::MessageService::Instance().SetEchoToStderr(false);
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        m_pSynth = std::make_unique<ModuleReaderSynth>();
    }
    ~ModuleReaderEnv()
    {
        {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            m_pSynth.reset();
        }
        for (short typeId : m_standIns)
            pf::UnregisterComponent(typeId);
        pf::MessageService::Instance().ClearRecord();
        pf::MessageService::Instance().SetEchoToStderr(true);
    }
    ModuleReaderEnv(const ModuleReaderEnv&) = delete;
    ModuleReaderEnv& operator=(const ModuleReaderEnv&) = delete;

    CSynthBase* Root() const { return m_pSynth.get(); }

private:
    pf::ProgramServices m_world;
    std::vector<short> m_standIns;
    std::unique_ptr<ModuleReaderSynth> m_pSynth;
};

// The resource number the runs register their input under.
inline constexpr int kFuzzModuleResource = 9000;

// False when a property that must hold for every input failed.
inline bool FuzzModuleReader(ModuleReaderEnv& env, const uint8_t* data, size_t size)
{
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    if (!pf::RegisterModuleResource(kFuzzModuleResource, data, size))
        return size == 0;
    std::unique_ptr<CInstCustom> module(LoadBuiltinModule(kFuzzModuleResource, env.Root()));
    pf::UnregisterModuleResource(kFuzzModuleResource);
    if (!module)
        return true;

    // A module read from a record can always be stored, and the stored
    // record reads back to itself.
    std::vector<BYTE> first, second;
    if (!pf::WriteModuleRecord(*module, first))
        return false;
    // Gone before the copy is read: components of which an engine holds
    // one (host outputs, say) are refused while the original holds them.
    module.reset();
    CInstCustom again(env.Root(), nullptr, GetSymbol(1), 0, 0);
    if (!pf::ReadModuleRecord(again, first.data(), first.size(), GetFileVersion()))
        return false;
    again.OnAfterLoad();
    if (!pf::WriteModuleRecord(again, second))
        return false;
    return first == second;
}

} // namespace pf_fuzz
