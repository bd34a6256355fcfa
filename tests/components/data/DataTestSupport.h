#pragma once
// Helpers shared by the data component tests: the program's start-up as far
// as these components need it (the built-in symbols, the core's and this
// folder's components, the properties-link reader), an engine root whose
// root module holds the test's top module, a component that answers pulls
// from set values or a sequence, one that records the triggers reaching it,
// and control modules built for one test under a "MODULE" resource number.
//
// Every test holds the graph mutex for its whole life, as the GUI thread
// does around the walks it starts; a test that lets another thread walk the
// graph releases it meanwhile (pf::GraphMutexReleaseScope).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "components/data/DataComponents.h"
#include "core/ModuleTestSupport.h"
#include "core/SchematicFormatKit.h"
#include "core/SymbolTestSupport.h"
#include "core/draw/PropertiesLink.h"
#include "core/format/ModuleRecords.h"
#include "core/format/ModuleResources.h"
#include "core/graph/SynthBase.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/SymbolLibrary.h"
#include "components/shared/SmallContainers.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"
#include "support/CoreWorld.h"
#include "symbols/BuiltinSymbols.h"

namespace pf_data_test {

using namespace pf::conn;
using pf_test::Bytes;

// ---------------------------------------------------------------------------
// What the program's start-up sets up before the first schematic, for as
// long as the object lives.
class DataWorld {
public:
    DataWorld()
        : m_world((pf_test::UseTestFonts(), pf::BuiltinSymbolBuilders()), pf::EngineServices(),
                  {&pf::RegisterDataComponents})
    {
    }

private:
    pf_test::CoreWorld m_world;
};

// ---------------------------------------------------------------------------
// The engine root: a root module of its own (pf_test::ModuleSynth), a shown
// module and a schematic window the test sets, and a record of the repaint
// requests with the thread that asked.
class DataSynth : public pf_test::ModuleSynth {
public:
    struct RedrawRequest {
        bool whole; // no area: the whole window
        Gdiplus::Rect area;
        std::thread::id thread;
    };

    CInstModuleBase* GetShownModule() const override { return m_pShownModule; }
    CSchematicViewBase* GetSchematicView() const override { return m_pView; }
    void Redraw(const Gdiplus::Rect* area) override
    {
        std::lock_guard<std::mutex> lock(m_redrawMutex);
        m_redraws.push_back({area == nullptr, area ? *area : Gdiplus::Rect(), std::this_thread::get_id()});
    }
    void ShowModule(CInstModuleBase* module) override { m_pShownModule = module; }
    void ShowModuleOf(CInstBase* component) override { m_pShownModule = component->GetParent(); }

    CInstModuleBase* m_pShownModule = nullptr;
    // The schematic window the components see; none unless a test sets one.
    CSchematicViewBase* m_pView = nullptr;
    std::mutex m_redrawMutex;
    std::vector<RedrawRequest> m_redraws;
};

// ---------------------------------------------------------------------------
// A component with one output whose pulls answer set values, or the next
// value of a sequence while one is left (the sequence's value then stays
// set); every pull's stamp is recorded, and sources that share a pull log
// write themselves into it at every number, text or truth pull (the order
// across sources). Areas, float lists and float arrays are answered while
// set (none otherwise).
class ValueSource : public CInstBase {
public:
    using CInstBase::CInstBase;

    float R2L_GetFloat(int stamp, short) override { return Next(stamp, m_floats, m_float); }
    int R2L_GetInt(int stamp, short) override { return Next(stamp, m_ints, m_int); }
    CString R2L_GetString(int stamp, short, int) override { return Next(stamp, m_strings, m_string); }
    bool R2L_GetBoolean(int stamp, short) override { return Next(stamp, m_bools, m_bool); }
    Gdiplus::ARGB* R2L_GetColor(int stamp, short) override
    {
        m_pullStamps.push_back(stamp);
        return m_hasColour ? &m_colour : nullptr;
    }
    Gdiplus::RectF* R2L_GetArea(int stamp, short) override
    {
        m_pullStamps.push_back(stamp);
        return m_area.get();
    }
    CFloatBuffer* R2L_GetFloatList(int stamp, short) override
    {
        m_pullStamps.push_back(stamp);
        return m_list.get();
    }
    CFloatArray* R2L_GetFloatArray(int stamp, short) override
    {
        m_pullStamps.push_back(stamp);
        return m_array.get();
    }
    // Sets the float list answered from now on.
    void SetList(const std::vector<float>& values)
    {
        m_list = std::make_unique<CFloatBuffer>(int(values.size()));
        std::copy(values.begin(), values.end(), m_list->m_pData);
    }

    // A trigger out of the output with a stamp.
    void Fire(int stamp) { m_outputs[0]->SendTrigger(stamp); }

    float m_float = 0.0f;
    int m_int = 0;
    CString m_string;
    bool m_bool = false;
    Gdiplus::ARGB m_colour = 0;
    bool m_hasColour = true;
    std::deque<float> m_floats;
    std::deque<int> m_ints;
    std::deque<CString> m_strings;
    std::deque<bool> m_bools;
    std::unique_ptr<Gdiplus::RectF> m_area;
    std::unique_ptr<CFloatBuffer> m_list;
    std::unique_ptr<CFloatArray> m_array;
    std::vector<int> m_pullStamps;
    std::vector<const ValueSource*>* m_pullLog = nullptr;

private:
    template <class T>
    T Next(int stamp, std::deque<T>& sequence, T& value)
    {
        m_pullStamps.push_back(stamp);
        if (m_pullLog)
            m_pullLog->push_back(this);
        if (!sequence.empty()) {
            value = sequence.front();
            sequence.pop_front();
        }
        return value;
    }
};

// ---------------------------------------------------------------------------
// A component with one input that records every trigger reaching it, and
// runs m_onTrigger (when set) as a downstream component would.
class TriggerProbe : public CInstBase {
public:
    struct Trigger {
        int stamp;
        short pin;
        std::thread::id thread;
    };

    using CInstBase::CInstBase;

    void L2R_TriggerId(int stamp, short index) override
    {
        m_triggers.push_back({stamp, index, std::this_thread::get_id()});
        if (m_onTrigger)
            m_onTrigger(stamp, index);
    }
    std::vector<int> Stamps() const
    {
        std::vector<int> stamps;
        for (const Trigger& trigger : m_triggers)
            stamps.push_back(trigger.stamp);
        return stamps;
    }

    std::vector<Trigger> m_triggers;
    std::function<void(int stamp, short pin)> m_onTrigger;
};

// ---------------------------------------------------------------------------
// A module stored as the program keeps its built-in modules: the record's
// length (u32) and format version (u16), then the module record.
inline std::vector<BYTE> ResourceOf(CInstCustom& module)
{
    std::vector<BYTE> record;
    EXPECT_TRUE(pf::WriteModuleRecord(module, record));
    const Bytes header = Bytes().U32(uint32_t(record.size())).U16(pf::kSchematicFormatVersion);
    std::vector<BYTE> bytes = header.Data();
    bytes.insert(bytes.end(), record.begin(), record.end());
    return bytes;
}

// ---------------------------------------------------------------------------
// A control module registered under a "MODULE" resource number (184, 185 or
// 187) for the object's lifetime, in place of the program's own: a module
// of that control's caption with one module input and one module output of
// the value's kind and nothing between them, built through the graph API and stored as the program
// stores its built-in modules. Once a component has loaded it, ControlProbes
// puts a probe behind the property input and a source in front of the
// property output.
class ScopedControlModule {
public:
    explicit ScopedControlModule(int resourceId) : m_resourceId(resourceId)
    {
        const Kind kind = KindOf(resourceId);
        CInstCustom module(nullptr, nullptr, GetSymbol(1), 0, 0);
        module.m_caption = kind.caption;
        if (CInstBase* input = CreateInst(nullptr, &module, kind.inputId, 2, 2))
            module.GetContent()->AddInst(input);
        if (CInstBase* output = CreateInst(nullptr, &module, kind.outputId, 12, 2))
            module.GetContent()->AddInst(output);
        module.ArrangeConnectors();
        m_bytes = ResourceOf(module);
        // The program's own control module stands aside meanwhile.
        m_program = pf::FindModuleResource(resourceId);
        pf::UnregisterModuleResource(resourceId);
        EXPECT_TRUE(pf::RegisterModuleResource(resourceId, m_bytes.data(), m_bytes.size()));
    }
    ~ScopedControlModule()
    {
        pf::UnregisterModuleResource(m_resourceId);
        if (m_program.data)
            pf::RegisterModuleResource(m_resourceId, m_program.data, m_program.size);
    }
    ScopedControlModule(const ScopedControlModule&) = delete;
    ScopedControlModule& operator=(const ScopedControlModule&) = delete;

private:
    struct Kind {
        const char* caption;
        short inputId, outputId;
    };
    static Kind KindOf(int resourceId)
    {
        switch (resourceId) {
        case 185:
            return {"ColourControl", 80, 81};
        case 187:
            return {"CheckBox", 3, 5};
        default:
            return {"EditControl", 2, 4};
        }
    }

    int m_resourceId;
    std::vector<BYTE> m_bytes;
    pf::ModuleResource m_program;
};

// ---------------------------------------------------------------------------
// The properties link's layout of two panel items ((1 + i, 2, 30, 40, 5, 6))
// and two orders (7, 8) as a version stores it: before 61 without counts, the items of four values before 55, no
// orders before 58. From 61 (and always written) with counts.
inline void AddLayoutItem(Bytes& layout, int item, bool withView)
{
    layout.F32(1.0f + item).F32(2).I32(30).I32(40);
    if (withView)
        layout.F32(5).F32(6);
}

inline Bytes LayoutOf(WORD version)
{
    Bytes layout;
    if (version >= 61)
        layout.I32(2);
    for (int item = 0; item < 2; ++item)
        AddLayoutItem(layout, item, version >= 55);
    if (version >= 58) {
        if (version >= 61)
            layout.I32(2);
        layout.I16(7).I16(8);
    }
    return layout;
}

inline Bytes WrittenLayout(int items, int orders)
{
    Bytes layout;
    layout.I32(items);
    for (int item = 0; item < items; ++item)
        AddLayoutItem(layout, item, true);
    layout.I32(orders);
    for (int order = 0; order < orders; ++order)
        layout.I16(7 + order);
    return layout;
}

// ---------------------------------------------------------------------------
// The fixture: the world once per suite; per test an engine whose root
// module holds the top module, which is the shown module; the message
// record cleared and kept off stderr.
class DataTest : public ::testing::Test, protected pf_test::ContentBuilders {
protected:
    static void SetUpTestSuite() { s_world = std::make_unique<DataWorld>(); }
    static void TearDownTestSuite() { s_world.reset(); }

    void SetUp() override
    {
        pf::MessageService::Instance().ClearRecord();
        pf::MessageService::Instance().SetEchoToStderr(false);
        m_top = NewModule(m_synth.m_pRootModule, 10, 10);
        m_synth.m_pShownModule = m_top;
    }
    void TearDown() override { pf::MessageService::Instance().SetEchoToStderr(true); }

    // A component of a type id made by the factory in the top module.
    template <class T>
    T* Add(short typeId, int x = 0, int y = 0)
    {
        T* inst = MakeAs<T>(m_top, typeId, x, y);
        EXPECT_NE(inst, nullptr) << "type id " << typeId;
        return inst;
    }

    // A source with one output of a connector type, and a probe with inputs
    // of one, in a module (the top module unless given).
    ValueSource* NewSource(int type, CInstCustom* module = nullptr)
    {
        return Place(new ValueSource(&m_synth, Target(module), PinSymbol(type, false), 0, 0));
    }
    TriggerProbe* NewProbe(int type = Trigger, CInstCustom* module = nullptr, int inputs = 1)
    {
        return Place(new TriggerProbe(&m_synth, Target(module), PinSymbol(type, true, inputs), 0, 0));
    }

    // A link in the component's own module, the connectors not told.
    static CLink* Wire(CInstBase* from, int out, CInstBase* to, int in)
    {
        auto* module = dynamic_cast<CInstCustom*>(from->GetParent());
        return module ? module->CreateLink(from, to, out, in) : nullptr;
    }
    // The same with both connectors told, as the editor links; and a link
    // taken out with both told, then deleted.
    static CLink* Link(CInstBase* from, int out, CInstBase* to, int in)
    {
        auto* module = dynamic_cast<CInstCustom*>(from->GetParent());
        return module ? Connect(module, from, out, to, in) : nullptr;
    }
    static void Unlink(CLink* link)
    {
        link->Disable(true);
        if (auto* module = dynamic_cast<CInstCustom*>(link->GetModule()))
            module->GetContent()->RemoveLink(link);
        delete link;
    }

    // The text of output 0 of `text` through one String Add, handed from
    // there to `ways` String Adds and joined again by String Adds in a row,
    // all linked as the editor links; the last join, which answers the
    // text `ways` times.
    CInstBase* FanOutAndJoinText(CInstBase* text, int ways)
    {
        constexpr short kStringAdd = 128;
        CInstBase* fan = Add<CInstBase>(kStringAdd);
        Link(text, 0, fan, 0);
        CInstBase* joined = nullptr;
        for (int way = 0; way < ways; ++way) {
            CInstBase* branch = Add<CInstBase>(kStringAdd);
            Link(fan, 0, branch, 0);
            if (!joined) {
                joined = branch;
                continue;
            }
            CInstBase* join = Add<CInstBase>(kStringAdd);
            Link(joined, 0, join, 0);
            Link(branch, 0, join, 1);
            joined = join;
        }
        return joined;
    }

    // The control module a value component loaded, with a probe on its
    // property input's output and a source of the value's type linked into
    // its property output.
    struct ControlProbes {
        TriggerProbe* input = nullptr;
        ValueSource* output = nullptr;
    };
    ControlProbes ProbeControl(CInstBase* owner, int valueType)
    {
        ControlProbes probes;
        CPropertiesLink* link = owner->GetEditValue();
        CInstCustom* control = link ? link->GetModule() : nullptr;
        EXPECT_NE(control, nullptr);
        if (!control)
            return probes;
        probes.input = NewProbe(valueType, control);
        probes.output = NewSource(valueType, control);
        Wire(control->GetInnerInput(0), 0, probes.input, 0);
        Wire(probes.output, 0, control->GetInnerOutput(0), 0);
        return probes;
    }

    // ----- Stored records. A component's entry: its type id, grid position
    // (3, 4), caption "v" and its own data; a module record of a format
    // version holding that one entry.
    static Bytes EntryOf(short typeId, const Bytes& own)
    {
        return Bytes().I16(typeId).U8(3).U8(4).Str("v").Append(own);
    }
    static Bytes RecordOf(short typeId, const Bytes& own, WORD version)
    {
        return pf_test::ModuleRecord(version)
            .WithContent(pf_test::Content(version).Component(typeId, 3, 4, "v", own))
            .Build();
    }
    // The component read from its module record, in a module placed in the
    // top module; null when the read was refused.
    template <class T>
    T* LoadRecord(short typeId, const Bytes& own, WORD version)
    {
        const Bytes record = RecordOf(typeId, own, version);
        auto module = std::make_unique<CInstCustom>(&m_synth, m_top, GetSymbol(1), 0, 0);
        if (!pf::ReadModuleRecord(*module, record.Data().data(), record.Size(), version))
            return nullptr;
        CInstCustom* loaded = module.release();
        m_top->GetContent()->AddInst(loaded);
        return dynamic_cast<T*>(loaded->GetContent()->GetInst(0));
    }
    // The component's entry as it writes it.
    static std::vector<BYTE> SavedEntry(CInstBase* inst)
    {
        CMemFile file(1024);
        CArchive archive(&file, CArchive::store, 4096);
        inst->SaveBin(archive);
        archive.Close();
        return std::vector<BYTE>(file.GetData(), file.GetData() + file.GetLength());
    }
    // Every cut of the module record before its end (in a long record every
    // cut near either end and a stride between) is refused with a message.
    void ExpectEveryCutRefused(short typeId, const Bytes& own, WORD version)
    {
        const std::vector<BYTE> data = RecordOf(typeId, own, version).Data();
        const size_t edge = 256;
        for (size_t cut = 0; cut < data.size(); cut += (cut < edge || cut + edge > data.size()) ? 1 : 61) {
            pf::MessageService::Instance().ClearRecord();
            CInstCustom module(&m_synth, nullptr, GetSymbol(1), 0, 0);
            EXPECT_FALSE(pf::ReadModuleRecord(module, data.data(), cut, version))
                << "type " << typeId << " version " << version << " cut at " << cut;
            EXPECT_FALSE(Messages().empty()) << "cut at " << cut;
        }
    }

private:
    CInstCustom* Target(CInstCustom* module) const { return module ? module : m_top; }
    template <class T>
    static T* Place(T* inst)
    {
        auto* module = dynamic_cast<CInstCustom*>(inst->GetParent());
        module->GetContent()->AddInst(inst);
        return inst;
    }
    // A symbol with input pins down the left edge from (0, 1), or one output
    // pin at (6, 1).
    const CSymbol* PinSymbol(int type, bool input, int inputs = 1)
    {
        std::unique_ptr<CSymbol> symbol = pf::GetSymbolLibrary()->NewSymbol(kTestTypeId);
        symbol->SetExtent(-1, 0, 8, float(2 * inputs + 1));
        if (input) {
            for (int i = 0; i < inputs; ++i)
                symbol->AddInput(type, 0, float(2 * i + 1), "in");
        } else {
            symbol->AddOutput(type, 6, 1, "out");
        }
        m_symbols.push_back(std::move(symbol));
        return m_symbols.back().get();
    }

    static constexpr short kTestTypeId = 900;
    static std::unique_ptr<DataWorld> s_world;

    // Taken before the engine is built and released after it is gone.
    std::unique_lock<pf::RankedRecursiveMutex> m_graphLock{pf::GraphMutex()};
    std::vector<std::unique_ptr<CSymbol>> m_symbols;

protected:
    DataSynth m_synth;
    CInstCustom* m_top = nullptr;
};

inline std::unique_ptr<DataWorld> DataTest::s_world;

} // namespace pf_data_test
