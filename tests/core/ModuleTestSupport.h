#pragma once
// Helpers shared by the module tests: a symbol library with the module, the
// module boundary kinds and the stand-in ids below; an engine root that owns
// its root module; stand-in components registered with the factory for ids
// that belong to other folders; and links made the way the editor makes
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/SymbolTestSupport.h"
#include "core/graph/Link.h"
#include "core/graph/PanelGuiBase.h"
#include "core/graph/SchematicViewBase.h"
#include "core/graph/SynthBase.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "core/module/ModuleIO.h"
#include "core/module/PresetServices.h"
#include "core/module/Schematic.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/Symbol.h"
#include "core/symbol/SymbolLibrary.h"
#include "platform/mfc/MessageBox.h"
#include "support/CoreWorld.h"

namespace pf_test {

// The stand-in ids (each has a symbol in the test library).
enum StubId : short {
    kXMidiInId = 6,
    kValueBoxId = 11,    // a value box (slot 120) 4 x 2, optionally with a built-in module
    kTestId = 14,        // a symbol without a class
    kModuleGuiId = 16,   // a front-panel GUI
    kSelectorId = 137,   // read for 444 too
    kMidiInId = 144,     // list item 0: the PC keyboard
    kTimerId = 147,      // timer-like (slot 147)
    kTooltipId = 170,
    kToParentMGuiId = 188,
    kPresetManagerId = 190,
    kToParentManagerId = 203,
    kPropertiesGuiId = 400,
    kDeveloperId = 405,
    kSelectorAliasId = 444,
    kWaveTableId = 621,
};

// ---------------------------------------------------------------------------
// The module symbol (id 1) and the module boundary symbols every test
// library has.
inline void StoreModuleSymbols(CSymbolLibrary& library)
{
    std::unique_ptr<CSymbol> module = library.NewSymbol(1);
    module->SetTitle("Module");
    module->SetExtent(-1, -2, 9, 4);
    library.StoreSymbol(std::move(module));
    BuildModuleBoundarySymbols(library);
}

// A stand-in's symbol: inputs down the left edge from row 1, outputs down
// the right edge from `firstOutputRow`, two rows apart; the body reaches
// `firstOutputRow` rows below the longer side's last pin row pair.
inline CSymbol* StorePinnedSymbol(CSymbolLibrary& library, short id, const char* title,
                                  const std::vector<int>& inputs,
                                  const std::vector<int>& outputs, int firstOutputRow)
{
    std::unique_ptr<CSymbol> symbol = library.NewSymbol(id);
    symbol->SetTitle(title);
    const size_t rows = std::max(inputs.size(), outputs.size());
    symbol->SetExtent(-1, 0, 8, float(2 * rows + firstOutputRow));
    for (size_t i = 0; i < inputs.size(); ++i)
        symbol->AddInput(inputs[i], 0, float(2 * i + 1), "");
    for (size_t i = 0; i < outputs.size(); ++i)
        symbol->AddOutput(outputs[i], 6, float(2 * i + firstOutputRow), "");
    return library.StoreSymbol(std::move(symbol));
}

// The symbol library of the module tests.
inline void BuildModuleTestSymbols(CSymbolLibrary& library)
{
    using namespace pf::conn;
    auto plain = [&](short id, const char* title, float width, float height) {
        std::unique_ptr<CSymbol> symbol = library.NewSymbol(id);
        symbol->SetTitle(title);
        symbol->SetExtent(0, 0, width, height);
        return library.StoreSymbol(std::move(symbol));
    };
    StoreModuleSymbols(library);

    plain(kXMidiInId, "XMidi", 9, 2)->AddOutput(Midi, 8, 1, "");
    plain(9, "XLeft", 9, 2);
    plain(10, "XRight", 9, 2);
    CSymbol* valueBox = plain(kValueBoxId, "Float", 4, 2);
    valueBox->AddInput(Float, 0, 1, "");
    valueBox->AddOutput(Float, 3, 1, "");
    plain(kTestId, "Test", 4, 2);
    plain(kModuleGuiId, "Module GUI", 6, 4)->AddInput(View, 0, 1, "View Input");
    plain(kSelectorId, "Selector", 6, 4);
    plain(kMidiInId, "MIDI In", 6, 4)->AddOutput(Midi, 5, 1, "");
    plain(kTimerId, "Timer", 6, 4);
    plain(kTooltipId, "Tooltip Help", 6, 4);
    plain(kToParentMGuiId, "ToParent", 6, 2)->AddOutput(View, 5, 1, "");
    plain(kPresetManagerId, "Preset Manager", 6, 4);
    plain(kToParentManagerId, "To Parent Manager", 6, 4);
    plain(kPropertiesGuiId, "Module Properties GUI", 6, 4);
    plain(kDeveloperId, "Developer", 7, 2);
    plain(kSelectorAliasId, "Selector", 6, 4);
    plain(kWaveTableId, "Table", 6, 4);
}

// ---------------------------------------------------------------------------
// Stand-in components.

// A plain component; the flags say how it answers the module's walks.
class StubInst : public CInstBase {
public:
    StubInst(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE x, BYTE y)
        : CInstBase(root, parent, symbol, x, y)
    {
    }
    ~StubInst() override { *m_pDeleted = true; }

    bool IsValueBox() override { return m_valueBox; }
    bool IsTimerLike() override { return m_timerLike; }
    bool Reserved141() override { return GetTypeId() == kToParentMGuiId; }
    bool Reserved142() override { return GetTypeId() == kToParentManagerId; }
    bool HasFrontPanel() override { return m_variable; }
    void SetStateValue(int value) override { m_stateValue = value; }
    bool GetEditFlag() override { return m_pBuiltIn != nullptr; }
    // The test's built-in module stands in for the properties link: the
    // reader installed by the tests turns the pointer back.
    CPropertiesLink* GetEditValue() override
    {
        return reinterpret_cast<CPropertiesLink*>(m_pBuiltIn);
    }
    void CreateBuiltInModule() override { m_log.push_back("create"); }
    CObject* GetBuiltInModuleValue() override
    {
        m_log.push_back("values");
        return nullptr;
    }
    void UpdateBuiltInModule() override { m_log.push_back("update"); }
    void UnlinkAll() override
    {
        m_log.push_back("unlink");
        CInstBase::UnlinkAll();
    }
    void RelinkAll() override
    {
        m_log.push_back("relink");
        CInstBase::RelinkAll();
    }
    void OnUnlinked() override { m_log.push_back("unlinked"); }
    void OnRelinked() override { m_log.push_back("relinked"); }
    void OnAfterLoad() override { m_log.push_back("afterload"); }
    void OnReload() override { m_log.push_back("reload"); }
    void ReleaseShared() override { m_log.push_back("release"); }
    void AfterLoadNoRedraw() override
    {
        CSynthBase* root = GetRoot();
        m_log.push_back(root && root->GetRedrawSuspension() > 0 ? "noredraw" : "redraw");
    }

    bool m_valueBox = false;
    bool m_timerLike = false;
    bool m_variable = false;
    int m_stateValue = -1;
    CInstCustom* m_pBuiltIn = nullptr; // owned by the test
    std::vector<std::string> m_log;
    bool m_deletedSink = false;
    bool* m_pDeleted = &m_deletedSink;
};

class SelectorStub : public StubInst {
public:
    using StubInst::StubInst;
    CString GetTypeName() override { return "Selector"; }
};

class MidiInStub : public StubInst, public CSelectorItemsBase {
public:
    using StubInst::StubInst;
    int GetItemCount() const override { return 1; }
    CString GetItemText(int item) const override { return item == 0 ? "PC Keyboard" : ""; }
    bool IsItemSelected(int item) const override { return item == 0 && m_pcKeyboard; }
    void ToggleItem(int item) override
    {
        if (item == 0)
            m_pcKeyboard = !m_pcKeyboard;
    }
    bool m_pcKeyboard = false;
};

class TooltipStub : public StubInst, public CTooltipSourceBase {
public:
    using StubInst::StubInst;
    CString GetText() override { return m_text; }
    CString m_text;
};

class PresetManagerStub : public StubInst, public CPresetManagerBase {
public:
    PresetManagerStub(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE x,
                      BYTE y)
        : StubInst(root, parent, symbol, x, y)
    {
        // A manager registers itself with the module it is made in.
        if (auto* module = dynamic_cast<CInstCustom*>(parent))
            module->SetPresetManager(this);
    }
    ~PresetManagerStub() override { CInstCustom::ForgetPresetManager(this); }
    void BuildParameterMap() override { ++m_builds; }
    CInstBase* FindManagedTarget() override { return m_pTarget; }
    void SendProgramState(int) override {}

    int m_builds = 0;
    CInstBase* m_pTarget = nullptr;
};

// A Module GUI or Module Properties GUI with a settable box and view.
class PanelStub : public StubInst, public CPanelGuiBase {
public:
    using StubInst::StubInst;

    Gdiplus::RectF GetGuiArea() override { return m_view; }
    bool IsPropertiesGui() const override { return GetTypeId() == kPropertiesGuiId; }
    int GetBoxWidth() const override { return m_width; }
    int GetBoxHeight() const override { return m_height; }
    void SetBoxSize(int width, int height) override
    {
        m_width = width;
        m_height = height;
    }
    Gdiplus::RectF GetViewRect() const override { return m_view; }
    void SetViewRect(float x, float y, float width, float height, bool) override
    {
        m_view = Gdiplus::RectF(x, y, width, height);
    }
    BYTE GetAnchorFlags() const override { return 0; }
    void FitToPanel() override { ++m_fits; }
    bool HasBorder() override { return true; }
    int GetMouseCaptureValue() const override { return m_capture; }
    bool IsActive() const override { return true; }
    void SetActive(bool) override {}
    bool GetMouseDefault() const override { return false; }
    void SetMouseDefault(bool) override {}
    CPanelItemFields GetPanelItemFields() const override { return {}; }
    void SetPanelItemFields(const CPanelItemFields&) override {}
    CInstBase* GetToChildMGuis() override { return m_pToChildMGuis; }
    bool CollectGuiInsts(CInstPtrArray*) override { return false; }
    int GetPanelCursor(float x, float y) override
    {
        m_lastPoint = Gdiplus::RectF(x, y, 0, 0);
        return m_cursor;
    }
    bool HitTestPanel(float x, float y) override
    {
        m_lastPoint = Gdiplus::RectF(x, y, 0, 0);
        return true;
    }
    bool IsViewUnlinked() override { return true; }
    void PaintView(Gdiplus::Graphics*, float, float, float, const Gdiplus::RectF*) override {}
    void OnLButtonDown(CMouseEvent* event) override
    {
        CSynthBase* root = GetRoot();
        m_ownerDuringClick = root ? root->m_pMouseOwnerModule : nullptr;
        m_clicks.push_back(event ? event->kind : -1);
    }

    int m_width = 10;
    int m_height = 8;
    Gdiplus::RectF m_view{1, 1, 6, 4};
    int m_fits = 0;
    int m_capture = 0;
    int m_cursor = -1;
    Gdiplus::RectF m_lastPoint;
    CInstBase* m_pToChildMGuis = nullptr;
    CInstModuleBase* m_ownerDuringClick = nullptr;
    std::vector<int> m_clicks;
};

template <class T>
CInstBase* CreateStub(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE x,
                      BYTE y)
{
    return new T(root, parent, symbol, x, y);
}

// The stand-in rows, sorted by id. To Parent MGUI (188), To Parent Manager
// (203) and Developer (405) are the core's own classes.
inline const pf::ComponentRow kStubComponents[] = {
    {kXMidiInId, "StubInst", &CreateStub<StubInst>},
    {9, "StubInst", &CreateStub<StubInst>},
    {10, "StubInst", &CreateStub<StubInst>},
    {kValueBoxId, "StubInst", &CreateStub<StubInst>},
    {kModuleGuiId, "PanelStub", &CreateStub<PanelStub>},
    {kSelectorId, "SelectorStub", &CreateStub<SelectorStub>},
    {kMidiInId, "MidiInStub", &CreateStub<MidiInStub>},
    {kTimerId, "StubInst", &CreateStub<StubInst>},
    {kTooltipId, "TooltipStub", &CreateStub<TooltipStub>},
    {kPresetManagerId, "PresetManagerStub", &CreateStub<PresetManagerStub>},
    {kPropertiesGuiId, "PanelStub", &CreateStub<PanelStub>},
    {kWaveTableId, "StubInst", &CreateStub<StubInst>},
};

// The test's value boxes hand out their built-in module through the
// properties-link pointer (see StubInst::GetEditValue).
inline CInstModuleBase* ReadTestBuiltInModule(CPropertiesLink* link)
{
    return reinterpret_cast<CInstCustom*>(link);
}

// ---------------------------------------------------------------------------
// An engine root that owns its root module.
class ModuleSynth : public CSynthBase {
public:
    ModuleSynth() : m_pRootModule(new CInstCustom(this, nullptr, GetSymbol(1), 0, 0)) {}
    // An engine with services of its own.
    explicit ModuleSynth(const pf::EngineServices& services)
        : CSynthBase(services), m_pRootModule(new CInstCustom(this, nullptr, GetSymbol(1), 0, 0))
    {
    }
    ~ModuleSynth() override { delete m_pRootModule; }

    CInstModuleBase* GetRootModule() const override { return m_pRootModule; }
    CInstModuleBase* GetShownModule() const override { return m_pRootModule; }
    CSchematicViewBase* GetSchematicView() const override { return nullptr; }
    void RelinkWireless() override {}
    void OnSchematicChanged(bool resetVoices, bool relinkWireless, bool refresh) override
    {
        m_changes.push_back(int(resetVoices) + 2 * int(relinkWireless) + 4 * int(refresh));
    }
    void ResetVoiceAllocators() override {}
    void GetSchematicStats(pf::SchematicStats& stats) override
    {
        stats.fill(0);
        m_pRootModule->GetContent()->CollectStatistics(stats);
    }
    void TogglePcKeyboardMidi() override {}
    void Redraw(const Gdiplus::Rect*) override {}
    void ShowModule(CInstModuleBase*) override {}
    void ShowModuleOf(CInstBase*) override {}

    CInstCustom* m_pRootModule;
    std::vector<int> m_changes;
};

// ---------------------------------------------------------------------------
// How the fixtures build content: components made by the factory, modules,
// links and the recorded messages.
class ContentBuilders {
protected:
    // A component made by the factory inside `module` and added to its
    // content.
    static CInstBase* Make(CInstCustom* module, short typeId, int x = 0, int y = 0)
    {
        CInstBase* inst = CreateInst(module->GetRoot(), module, typeId, x, y);
        if (inst)
            module->GetContent()->AddInst(inst);
        return inst;
    }
    template <class T>
    static T* MakeAs(CInstCustom* module, short typeId, int x = 0, int y = 0)
    {
        return dynamic_cast<T*>(Make(module, typeId, x, y));
    }
    static CInstCustom* NewModule(CInstCustom* parent, int x = 0, int y = 0)
    {
        return MakeAs<CInstCustom>(parent, 1, x, y);
    }
    // A link in `module` from output `out` of `from` to input `in` of `to`,
    // attached at both ends; with notify both connectors are told, as the
    // editor's create-link action does.
    static CLink* Connect(CInstCustom* module, CInstBase* from, int out, CInstBase* to, int in,
                          bool notify = true)
    {
        CLink* link = module->CreateLink(from, to, out, in);
        if (link && notify) {
            link->GetStart()->LinksChanged();
            link->GetEnd()->OnLinksChanged();
        }
        return link;
    }
    static std::vector<std::string> Messages()
    {
        return pf::MessageService::Instance().Recorded();
    }
};

// The fixture: the test library, the core's and the stand-ins' rows, an
// engine with a top module in its root module.
class ModuleTest : public ::testing::Test, protected ContentBuilders {
protected:
    static void SetUpTestSuite()
    {
        pf::SymbolRangeBuilders builders;
        builders.ids1To140 = &BuildModuleTestSymbols;
        s_world = std::make_unique<CoreWorld>(builders);
        pf::RegisterComponents(kStubComponents);
        pf::SetBuiltInModuleReader(&ReadTestBuiltInModule);
    }
    static void TearDownTestSuite()
    {
        for (const pf::ComponentRow& row : kStubComponents)
            pf::UnregisterComponent(row.typeId);
        s_world.reset();
    }

    void SetUp() override
    {
        pf::MessageService::Instance().ClearRecord();
        pf::MessageService::Instance().SetEchoToStderr(false);
        m_top = NewModule(m_synth.m_pRootModule, 10, 10);
    }
    void TearDown() override { pf::MessageService::Instance().SetEchoToStderr(true); }

    // Takes a link out with notification and deletes it.
    static void Disconnect(CLink* link)
    {
        link->Disable(true);
        delete link;
    }

    static std::unique_ptr<CoreWorld> s_world;
    ModuleSynth m_synth;
    CInstCustom* m_top = nullptr;
};

inline std::unique_ptr<CoreWorld> ModuleTest::s_world;

} // namespace pf_test
