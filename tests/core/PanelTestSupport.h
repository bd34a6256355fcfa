#pragma once
// Helpers shared by the tests of module drawing, module panels and the
// properties link: a symbol library with the module, its boundary kinds, the
// wireless and bus components and stand-ins with the pins of the built-in
// ones; panel GUIs that register with their module as the Module GUI and the
// Module Properties GUI do; a GUI Object for properties panels; value-box
// owners of a properties link; a schematic window that reports the
// selection rectangle of one module and records repaints.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/GraphTestSupport.h"
#include "core/ModuleTestSupport.h"
#include "core/draw/PropertiesLink.h"
#include "core/graph/GraphSettings.h"
#include "core/graph/PanelGuiBase.h"
#include "core/graph/SchematicViewBase.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "core/module/ModulePointer.h"
#include "core/module/Schematic.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/wireless/Bus.h"
#include "core/wireless/ModuleSubGraphs.h"
#include "core/wireless/Wireless.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"

namespace pf_test {

// The ids of this library beyond those of ModuleTestSupport.h.
enum PanelTestId : short {
    kTriggerButtonId = 17,
    kRefId = 120,
    kPointerId = 121,
    kBusCreateId = 134,
    kGuiObjectId = 146,
    kBusExtractId = 200,
    kFloatSourceProbeId = 301,
    kStringSourceProbeId = 302,
    kFloatSinkProbeId = 305,
    kWirelessOutId = 401,
    kWirelessInId = 402,
    kModuleWirelessOutId = 419,
};

// ---------------------------------------------------------------------------
// Settings: each test sets what it needs; the fixture puts the defaults back.
inline pf::GraphSettings& TestSettings()
{
    static pf::GraphSettings settings;
    return settings;
}

inline pf::GraphSettings ReadTestSettings()
{
    return TestSettings();
}

// ---------------------------------------------------------------------------
// A Module GUI or Module Properties GUI (by its type id) that registers with
// its module when it is made or switched on and unregisters when it is
// deleted or switched off, with a settable box, view and border, and a
// painted view: its view rectangle filled with m_paint. As a GUI Object
// (146) it does not register: it is an item of a panel.
class PanelGui : public PanelStub {
public:
    PanelGui(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE x, BYTE y)
        : PanelStub(root, parent, symbol, x, y)
    {
        Register();
    }
    ~PanelGui() override { Unregister(); }

    void UnlinkAll() override
    {
        PanelStub::UnlinkAll();
        Unregister();
    }
    void RelinkAll() override
    {
        PanelStub::RelinkAll();
        Register();
    }
    bool HasBorder() override { return m_border; }
    bool IsViewUnlinked() override
    {
        COutConnector* view = GetOutput(0);
        return view && view->GetLinkCount() == 0;
    }
    bool IsActive() const override { return m_active; }
    void SetActive(bool active) override { m_active = active; }
    bool GetMouseDefault() const override { return m_mouse; }
    void SetMouseDefault(bool on) override { m_mouse = on; }
    CPanelItemFields GetPanelItemFields() const override
    {
        CPanelItemFields fields;
        fields.m_x = m_itemX;
        fields.m_y = m_itemY;
        fields.m_panelWidth = m_width;
        fields.m_panelHeight = m_height;
        fields.m_viewRect = m_view;
        return fields;
    }
    void SetPanelItemFields(const CPanelItemFields& fields) override
    {
        m_itemX = fields.m_x;
        m_itemY = fields.m_y;
        m_width = fields.m_panelWidth;
        m_height = fields.m_panelHeight;
        m_view = fields.m_viewRect;
    }
    void SetViewRect(float x, float y, float width, float height, bool recompute) override
    {
        PanelStub::SetViewRect(x, y, width, height, recompute);
        m_recomputed = m_recomputed || recompute;
    }
    void PaintView(Gdiplus::Graphics* graphics, float x, float y, float zoom,
                   const Gdiplus::RectF* clip) override
    {
        ++m_paints;
        m_lastClip = clip ? *clip : Gdiplus::RectF(-1, -1, -1, -1);
        Gdiplus::SolidBrush brush{Gdiplus::Color(m_paint)};
        graphics->FillRectangle(&brush, x, y, m_view.Width * zoom, m_view.Height * zoom);
    }
    // Once per stamp, as the GUI components answer.
    void L2R_GetGuiInsts(int stamp, CInstPtrArray* list, short) override
    {
        if (stamp == m_lastGuiStamp)
            return;
        m_lastGuiStamp = stamp;
        list->push_back(this);
    }
    // The block of a generated sub-graph: box and view.
    void SaveData(CArchive& archive) override
    {
        archive << int32_t(m_width) << int32_t(m_height) << m_view.X << m_view.Y << m_view.Width
                << m_view.Height;
    }
    void LoadData(CArchive& archive, WORD) override
    {
        int32_t width = 0, height = 0;
        archive >> width >> height >> m_view.X >> m_view.Y >> m_view.Width >> m_view.Height;
        m_width = width;
        m_height = height;
    }

    bool m_border = true;
    bool m_active = true;
    bool m_mouse = false;
    bool m_recomputed = false;
    float m_itemX = 0.0f;
    float m_itemY = 0.0f;
    int m_paints = 0;
    int m_lastGuiStamp = -1;
    Gdiplus::ARGB m_paint = 0xFF2040C0;
    Gdiplus::RectF m_lastClip;

private:
    void Register()
    {
        if (m_registered || GetTypeId() == kGuiObjectId)
            return;
        m_registered = true;
        if (auto* module = dynamic_cast<CInstCustom*>(GetParent()))
            module->AddGuiComponent(this);
    }
    void Unregister()
    {
        if (!m_registered)
            return;
        m_registered = false;
        if (auto* module = dynamic_cast<CInstCustom*>(GetParent()))
            module->RemoveGuiComponent(this);
    }
    bool m_registered = false;
};

// ---------------------------------------------------------------------------
// A value component that owns a properties link: it answers its value and
// caption, and records the edits its control module reports.
class OwnerStub : public StubInst {
public:
    OwnerStub(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE x, BYTE y)
        : StubInst(root, parent, symbol, x, y), m_link(this, nullptr, 0)
    {
    }
    float R2L_GetFloat(int, short) override { return m_value; }
    CString R2L_GetString(int, short index, int) override { return m_texts[size_t(index) % 8]; }
    void OnEditChange(int stamp, int index) override { m_edits.push_back({stamp, index}); }
    bool GetEditFlag() override { return true; }
    CPropertiesLink* GetEditValue() override { return &m_link; }

    struct Edit {
        int stamp;
        int index;
    };
    float m_value = 0.0f;
    CString m_texts[8];
    std::vector<Edit> m_edits;
    CPropertiesLink m_link;
};

// ---------------------------------------------------------------------------
// A schematic window showing the module `m_pSelected` as the selection: its
// rectangle is the module's extent at the parent's zoom (with or without
// links, the same). Every repaint is recorded.
class PanelView : public CSchematicViewBase {
public:
    bool IsAlternateLinkColour() const override { return false; }
    void GetSelectionRect(Gdiplus::Rect& rect, bool) override
    {
        rect = Gdiplus::Rect();
        if (!m_pSelected)
            return;
        auto* parent = dynamic_cast<CInstCustom*>(m_pSelected->GetParent());
        const float zoom = parent ? parent->GetZoom() : 1.0f;
        m_pSelected->GetExtent(rect.X, rect.Y, rect.Width, rect.Height, zoom);
    }
    void RepaintRect(const Gdiplus::Rect& rect) override { m_repaints.push_back(rect); }
    void GetClientRect(Gdiplus::Rect& rect) override { rect = m_client; }

    CInstCustom* m_pSelected = nullptr;
    Gdiplus::Rect m_client{0, 0, 1000, 1000};
    std::vector<Gdiplus::Rect> m_repaints;
};

// An engine root with a schematic window.
class PanelSynth : public ModuleSynth {
public:
    CSchematicViewBase* GetSchematicView() const override { return m_pView; }
    CSchematicViewBase* m_pView = nullptr;
};

// ---------------------------------------------------------------------------
inline void BuildPanelTestSymbols(CSymbolLibrary& library)
{
    using namespace pf::conn;
    auto make = [&](short id, const char* title, std::vector<int> inputs,
                    std::vector<int> outputs) {
        return StorePinnedSymbol(library, id, title, inputs, outputs, 1);
    };
    StoreModuleSymbols(library);

    library.StoreSymbol(library.MakeValueSymbol(kValueBoxId, "Float", Float, Float));
    make(kTriggerButtonId, "Trigger Button", {Trigger}, {Trigger});
    make(kModuleGuiId, "Module GUI", {View}, {View});
    make(kPropertiesGuiId, "Module Properties GUI", {View}, {View});
    make(kGuiObjectId, "GUI Object", {View}, {});
    make(kRefId, "Ref", {Pointer, Template}, {Template});
    make(kPointerId, "Pointer", {}, {Pointer});
    make(kBusCreateId, "Create", {String}, {Bus});
    make(kBusExtractId, "Extract", {String, Bus}, {});
    make(kFloatSourceProbeId, "FloatSource", {}, {Float});
    make(kStringSourceProbeId, "StringSource", {}, {String});
    make(kFloatSinkProbeId, "FloatSink", {Float}, {});
    make(kWirelessOutId, "Link", {Template}, {});
    make(kWirelessInId, "Link", {}, {Template});
    make(kModuleWirelessOutId, "Out", {Template}, {});
}

inline const pf::ComponentRow kPanelComponents[] = {
    {kValueBoxId, "OwnerStub", &CreateStub<OwnerStub>},
    {kModuleGuiId, "PanelGui", &CreateStub<PanelGui>},
    {kTriggerButtonId, "OwnerStub", &CreateStub<OwnerStub>},
    {kGuiObjectId, "PanelGui", &CreateStub<PanelGui>},
    {kFloatSourceProbeId, "ValueInst", &CreateStub<ValueInst>},
    {kStringSourceProbeId, "ValueInst", &CreateStub<ValueInst>},
    {kFloatSinkProbeId, "ValueInst", &CreateStub<ValueInst>},
    {kPropertiesGuiId, "PanelGui", &CreateStub<PanelGui>},
};

// The fixture: the library above, the core's rows and the stand-ins, the
// sub-graph services and the properties-link reader installed, the test
// settings in force, an engine with a schematic window.
class PanelTest : public ::testing::Test, protected ContentBuilders {
protected:
    static void SetUpTestSuite()
    {
        pf::SymbolRangeBuilders builders;
        builders.ids1To140 = &BuildPanelTestSymbols;
        pf::EngineServices engine;
        engine.settings = &ReadTestSettings;
        s_world = std::make_unique<CoreWorld>(builders, engine);
        pf::RegisterComponents(kPanelComponents);
    }
    static void TearDownTestSuite()
    {
        for (const pf::ComponentRow& row : kPanelComponents)
            pf::UnregisterComponent(row.typeId);
        s_world.reset();
    }

    void SetUp() override
    {
        TestSettings() = pf::GraphSettings();
        pf::MessageService::Instance().ClearRecord();
        pf::MessageService::Instance().SetEchoToStderr(false);
        m_synth.m_pView = &m_view;
        m_top = NewModule(m_synth.m_pRootModule, 10, 10);
    }
    void TearDown() override
    {
        TestSettings() = pf::GraphSettings();
        pf::MessageService::Instance().SetEchoToStderr(true);
    }

    static std::unique_ptr<CoreWorld> s_world;
    PanelView m_view;
    PanelSynth m_synth;
    CInstCustom* m_top = nullptr;
};

inline std::unique_ptr<CoreWorld> PanelTest::s_world;

} // namespace pf_test
