#pragma once
// Helpers shared by the graph tests: an engine root, a module with a content,
// a sound process with a low-memory data block, a component that answers
// set values and records what reaches it, and symbols with given pins; and
// the schematic window that records what the components' in-place editors
// tell it, also as a real window (the data, code and front-panel suites).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/graph/InConnector.h"
#include "core/graph/InstModuleBase.h"
#include "core/graph/Link.h"
#include "core/graph/OutConnector.h"
#include "core/graph/SchematicViewBase.h"
#include "core/graph/SoundProcessBase.h"
#include "core/graph/SynthBase.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/Symbol.h"
#include "core/symbol/SymbolLibrary.h"
#include "platform/lowmem/LowMem.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/MessageBox.h"
#include "platform/window/Wnd.h"
#include "support/CoreWorld.h"
#include "support/RealTimeCheck.h"

namespace pf_test {

// ---------------------------------------------------------------------------
class TestView : public CSchematicViewBase {
public:
    bool IsAlternateLinkColour() const override { return m_alternate; }
    void GetSelectionRect(Gdiplus::Rect& rect, bool) override { rect = Gdiplus::Rect(); }
    void RepaintRect(const Gdiplus::Rect&) override {}
    void GetClientRect(Gdiplus::Rect& rect) override { rect = Gdiplus::Rect(); }
    bool m_alternate = false;
};

// A schematic window, as the components see it, that records what the
// in-place editors tell it: the end-of-edit notices, the navigator refreshes
// (their immediate flags) and the whole-window repaints.
class EditView : public TestView {
public:
    void NotifyValueChange(const CValueChangeNotify& notice) override { m_notices.push_back(notice); }
    void RefreshNavigator(bool immediate) override { m_navigatorRefreshes.push_back(immediate); }
    void RepaintNow() override { ++m_repaints; }
    std::vector<CValueChangeNotify> m_notices;
    std::vector<bool> m_navigatorRefreshes;
    int m_repaints = 0;
};

// The same as a real window of the window layer, the parent of the edit
// windows, which also records the WM_NOTIFY headers that reach it (an
// in-place edit's end notice is a bare one).
class EditWindow : public CWnd, public EditView {
public:
    struct Header {
        WPARAM wParam;
        UINT_PTR idFrom;
        UINT code;
        HWND hwndFrom;
    };

    // A visible top-level window at a screen rectangle. [gui]
    BOOL CreateTop(const CRect& rect)
    {
        return CreateEx(0, nullptr, "edits", WS_POPUP | WS_VISIBLE, rect, nullptr, 0);
    }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        m_headers.push_back({wParam, header->idFrom, header->code, header->hwndFrom});
        return CWnd::OnNotify(wParam, lParam, result);
    }
    bool IsWindowVisible() const override { return CWnd::IsWindowVisible() != FALSE; }
    using CWnd::GetClientRect;
    using EditView::GetClientRect;

    std::vector<Header> m_headers;
};

class TestSynth : public CSynthBase {
public:
    CInstModuleBase* GetRootModule() const override { return nullptr; }
    CInstModuleBase* GetShownModule() const override { return nullptr; }
    CSchematicViewBase* GetSchematicView() const override { return m_pView; }
    void RelinkWireless() override {}
    void OnSchematicChanged(bool, bool, bool) override {}
    void ResetVoiceAllocators() override {}
    void GetSchematicStats(pf::SchematicStats& stats) override { stats.fill(0); }
    void TogglePcKeyboardMidi() override {}
    void Redraw(const Gdiplus::Rect*) override {}
    void ShowModule(CInstModuleBase*) override {}
    void ShowModuleOf(CInstBase*) override {}

    CSchematicViewBase* m_pView = nullptr;
};

// ---------------------------------------------------------------------------
// A module whose content is two plain lists; it deletes its components
// first, then the links that are left.
class TestModule : public CInstModuleBase {
public:
    using Factory = std::function<CInstBase*(TestModule*, short typeId, BYTE x, BYTE y)>;

    explicit TestModule(CSynthBase* root, CInstModuleBase* parent = nullptr)
        : CInstModuleBase(root, parent, nullptr, 10, 10), m_pRoot(root)
    {
    }
    ~TestModule() override
    {
        std::vector<CInstBase*> content;
        content.swap(m_content);
        for (CInstBase* inst : content)
            delete inst;
        std::vector<CLink*> links;
        links.swap(m_links);
        for (CLink* link : links)
            delete link;
    }

    CSynthBase* GetRoot() override { return m_pRoot ? m_pRoot : CInstBase::GetRoot(); }
    bool IsModule() override { return true; }

    int GetContentSize() const override { return int(m_content.size()); }
    CInstBase* GetContentInst(int position) const override
    {
        return pf::ElementOr(m_content, position, static_cast<CInstBase*>(nullptr));
    }
    void AddContentInst(CInstBase* inst) override
    {
        m_content.push_back(inst);
        inst->SetParent(this);
    }
    CInstBase* CreateChildInst(short typeId, BYTE x, BYTE y) override
    {
        return m_factory ? m_factory(this, typeId, x, y) : nullptr;
    }
    void AddContentLink(CLink* link) override { m_links.push_back(link); }
    void RemoveContentLink(CLink* link) override { pf::RemoveFirst(m_links, link); }
    BYTE GetModuleFlags() const override { return m_flags; }
    int GetModuleRevision() const override { return m_revision; }

    // Adds a component made elsewhere, numbering it.
    template <class T>
    T* Add(T* inst)
    {
        inst->m_indexInParent = short(m_content.size());
        AddContentInst(inst);
        return inst;
    }

    CSynthBase* m_pRoot;
    std::vector<CInstBase*> m_content; // owned; null entries stand for empty positions
    std::vector<CLink*> m_links;       // owned
    Factory m_factory;
    BYTE m_flags = 0;
    int m_revision = 3;
};

// ---------------------------------------------------------------------------
class TestSoundProcess : public CSoundProcessBase {
public:
    explicit TestSoundProcess(size_t size = 8192)
        : m_pBlock(static_cast<BYTE*>(pf::LowAlloc(size))), m_size(size)
    {
        SetDataBlock(m_pBlock);
    }
    ~TestSoundProcess() override
    {
        UnbindConnectors();
        pf::LowFree(m_pBlock);
    }
    float SlotAt(int byteOffset) const
    {
        return *reinterpret_cast<const float*>(m_pBlock + byteOffset);
    }

    BYTE* m_pBlock;
    size_t m_size;
};

// ---------------------------------------------------------------------------
// A component with set answers per output and a record of what arrives.
class ValueInst : public CInstBase {
public:
    ValueInst(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE x = 0,
              BYTE y = 0)
        : CInstBase(root, parent, symbol, x, y)
    {
    }

    float R2L_GetFloat(int, short) override { ++m_floatPulls; return m_float; }
    int R2L_GetInt(int, short) override { return m_int; }
    CString R2L_GetString(int, short, int) override { ++m_stringPulls; return m_string; }
    bool R2L_GetBoolean(int, short) override { ++m_boolPulls; return m_bool; }
    CFloatArray* R2L_GetFloatArray(int, short) override { return m_hasArrays ? &m_floats : nullptr; }
    CIntArray* R2L_GetIntArray(int, short) override { return m_hasArrays ? &m_ints : nullptr; }
    CStringArray* R2L_GetStringArray(int, short) override
    {
        return m_hasArrays ? &m_strings : nullptr;
    }
    int R2L_GetOffset(short) override { return m_offset; }
    void L2R_TriggerId(int stamp, short index) override
    {
        m_triggers.push_back({stamp, index});
        if (m_relayTrigger && !m_outputs.empty())
            m_outputs[0]->SendTrigger(stamp);
    }
    void L2R_LinkChanged(int stamp, short index) override
    {
        m_linkChanged.push_back(stamp);
        CInstBase::L2R_LinkChanged(stamp, index);
    }
    void L2R_RelinkInLinksChanged(int stamp, short index) override
    {
        m_relinkInLinks.push_back(stamp);
        CInstBase::L2R_RelinkInLinksChanged(stamp, index);
    }
    void OnInLinkChanged(short index) override { m_inLinkChanged.push_back(index); }
    void L2R_MouseEvent(int, CMouseEvent* event, short index) override
    {
        m_mouse.push_back(index);
        if (m_handleMouse)
            event->m_handled = 1;
    }
    void R2L_Compile(int, BYTE*, int stage, pf::CodeSink&, short) override
    {
        m_compiles.push_back(stage);
    }
    void R2L_InitSound(int, CSoundProcessBase*, int lane, short) override
    {
        m_initSounds.push_back(lane);
    }
    void LoadData(CArchive& archive, WORD) override { archive >> m_data; }
    void SaveData(CArchive& archive) override { archive << m_data; }
    void OnAfterLoad() override
    {
        CSynthBase* root = GetRoot();
        m_redrawDepthInAfterLoad = root ? root->GetRedrawSuspension() : -1;
    }

    struct Trigger {
        int stamp;
        short index;
    };

    float m_float = 0.0f;
    int m_int = 0;
    CString m_string;
    bool m_bool = false;
    bool m_hasArrays = true;
    CFloatArray m_floats;
    CIntArray m_ints;
    CStringArray m_strings;
    int m_offset = 0;
    int m_data = 0;
    bool m_relayTrigger = false;
    bool m_handleMouse = false;
    int m_floatPulls = 0;
    int m_stringPulls = 0;
    int m_boolPulls = 0;
    int m_redrawDepthInAfterLoad = -2;
    std::vector<Trigger> m_triggers;
    std::vector<int> m_linkChanged;
    std::vector<int> m_relinkInLinks;
    std::vector<short> m_inLinkChanged;
    std::vector<short> m_mouse;
    std::vector<int> m_compiles;
    std::vector<int> m_initSounds;
};

// ---------------------------------------------------------------------------
// A fixture with the program's symbol library (empty of symbols: tests make
// their own), an engine root and its module.
class GraphTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_world = std::make_unique<CoreWorld>(pf::SymbolRangeBuilders{}); }
    static void TearDownTestSuite() { s_world.reset(); }

    void SetUp() override
    {
        pf::MessageService::Instance().ClearRecord();
        pf::MessageService::Instance().SetEchoToStderr(false);
    }
    void TearDown() override { pf::MessageService::Instance().SetEchoToStderr(true); }

    std::vector<std::string> Messages() const { return pf::MessageService::Instance().Recorded(); }

    static CString Name(const char* prefix, size_t i)
    {
        CString name;
        name.Format("%s%d", prefix, int(i));
        return name;
    }

    // A symbol with inputs at (0, 2i + 3) and outputs at (6, 2i + 3).
    const CSymbol* MakeSymbol(short typeId, const std::vector<int>& inputs,
                              const std::vector<int>& outputs,
                              const std::vector<const char*>& tags = {})
    {
        std::unique_ptr<CSymbol> symbol = pf::GetSymbolLibrary()->NewSymbol(typeId);
        symbol->SetExtent(-1, 0, 8, float(2 * std::max(inputs.size(), outputs.size()) + 3));
        for (size_t i = 0; i < inputs.size(); ++i)
            symbol->AddInput(inputs[i], 0, float(2 * i + 3), Name("in", i));
        for (size_t i = 0; i < outputs.size(); ++i)
            symbol->AddOutput(outputs[i], 6, float(2 * i + 3), Name("out", i));
        for (const char* tag : tags)
            symbol->AddTag(tag);
        m_symbols.push_back(std::move(symbol));
        return m_symbols.back().get();
    }

    ValueInst* NewInst(const std::vector<int>& inputs, const std::vector<int>& outputs,
                       BYTE x = 0, BYTE y = 0)
    {
        return m_module.Add(new ValueInst(&m_synth, &m_module, MakeSymbol(50, inputs, outputs), x, y));
    }

    // A link of the module from output `out` of `from` to input `in` of `to`.
    CLink* Connect(CInstBase* from, int out, CInstBase* to, int in)
    {
        CLink* link = new CLink(&m_module);
        link->SetStart(from->m_outputs[size_t(out)]);
        link->SetEnd(to->m_inputs[size_t(in)]);
        m_module.AddContentLink(link);
        return link;
    }

    static std::unique_ptr<CoreWorld> s_world;
    std::vector<std::unique_ptr<CSymbol>> m_symbols;
    TestSynth m_synth;
    TestModule m_module{&m_synth};
};

inline std::unique_ptr<CoreWorld> GraphTest::s_world;

// ---------------------------------------------------------------------------
// The [rt] calls that inputs and outputs share, made as an audio callback
// makes them: no lock, no allocation. The connector belongs to `owner` and
// has a pin of the given type.
template <class Connector>
void ExpectConnectorRealTimeCalls(Connector* connector, const CInstBase* owner, int type)
{
    int seen = 0;
    int alpha = 0, red = 0, green = 0, blue = 0;
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"GetType", [&] { seen += connector->GetType(); }},
        {"GetPinSymbol", [&] { seen += connector->GetPinSymbol() != nullptr; }},
        {"GetOwner", [&] { seen += connector->GetOwner() == owner; }},
        {"GetLinkColour", [&] { seen += connector->GetLinkColour(alpha, red, green, blue); }},
    };
    for (const auto& [name, call] : calls)
        ExpectRealTime(name, call);
    EXPECT_EQ(seen, type + 3);
}

} // namespace pf_test
