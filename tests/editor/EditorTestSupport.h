// The editor suites' world: the program's world with every component folder
// (tests/support/CoreWorld.h), an engine root per test whose root module
// holds the test's components, symbols of the suite's own with pins where a
// test puts them, and a component that records what the editor asks of it.
//
// Every test holds the graph mutex for its whole life, as the GUI thread
// does around each event (suites named *Threads release it).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/ProgramServices.h"
#include "core/SymbolTestSupport.h"
#include "core/graph/InstBase.h"
#include "core/module/InstCustom.h"
#include "core/symbol/Symbol.h"
#include "core/symbol/SymbolLibrary.h"
#include "editor/references/InstRef.h"
#include "engine/Synth.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"
#include "support/CoreWorld.h"
#include "support/RootComponents.h"
#include "symbols/BuiltinSymbols.h"

namespace editor_test {

// The bytes a component writes as its record.
inline std::vector<BYTE> SavedBytes(CInstBase& inst)
{
    CMemFile file(1024);
    {
        CArchive archive(&file, CArchive::store, 4096);
        inst.SaveBin(archive);
        archive.Close();
    }
    return std::vector<BYTE>(file.GetData(), file.GetData() + file.GetLength());
}

// A pin of a test symbol: connector type and position in grid squares.
struct Pin {
    int type;
    float x;
    float y;
};

// ---------------------------------------------------------------------------
// A component that records what reaches it: the mouse records (a copy, the
// pixel point read during the call), and in a shared log, each line after
// its name, the link notices of its connectors ("in k", "out k"), the calls
// around a change ("14", "15") and its sizes ("size w h"). Its box is its grid position with the size it was last
// given (its symbol's extent until then); it answers the edit mode, the
// mouse tests and the resize question as set.
class RecordingInst : public CInstBase {
public:
    struct MouseRecord {
        CMouseEvent event;
        Gdiplus::Point pixel;
    };

    RecordingInst(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE x, BYTE y,
        std::vector<std::string>* log, std::string name)
        : CInstBase(root, parent, symbol, x, y),
          m_pLog(log),
          m_name(std::move(name)),
          m_width(symbol ? float(symbol->GetExtentWidth()) : 0.0f),
          m_height(symbol ? float(symbol->GetExtentHeight()) : 0.0f)
    { }

    void GetExtent(int& x, int& y, int& width, int& height, float zoom) override
    {
        x = int(float(m_gridX) * zoom);
        y = int(float(m_gridY) * zoom);
        width = int(m_width * zoom);
        height = int(m_height * zoom);
    }
    void Reserved14() override { Log("14"); }
    void Reserved15() override { Log("15"); }
    void OnLButtonDown(CMouseEvent* event) override
    {
        m_mouse.push_back({*event, event->m_pPixel ? *event->m_pPixel : Gdiplus::Point(-1, -1)});
        event->m_handled = m_handles;
    }
    bool OnLButtonDblClk(float x, float y) override
    {
        m_local = Gdiplus::PointF(x, y);
        return m_takesMouse;
    }
    void SetWidth(float width, float height) override
    {
        m_width = width;
        m_height = height;
        Log("size " + std::to_string(int(width)) + " " + std::to_string(int(height)));
    }
    bool IsResizable() override { return m_resizable; }
    bool HitTestFrontPanel(float x, float y) override
    {
        m_local = Gdiplus::PointF(x, y);
        return m_takesMouse;
    }
    void OnInLinkChanged(short inIndex) override { Log("in " + std::to_string(inIndex)); }
    void OnOutLinkChanged(short outIndex) override { Log("out " + std::to_string(outIndex)); }
    int GetEditMode(int, int) override { return m_editMode; }

    void Log(const std::string& line)
    {
        if (m_pLog)
            m_pLog->push_back(m_name + " " + line);
    }

    std::vector<std::string>* m_pLog;
    std::string m_name;
    float m_width;
    float m_height;
    bool m_resizable = true;
    bool m_takesMouse = true;
    BYTE m_handles = 1;
    int m_editMode = 0;
    std::vector<MouseRecord> m_mouse;
    Gdiplus::PointF m_local{-1.0f, -1.0f};
};

// ---------------------------------------------------------------------------
class EditorWorld : public ::testing::Test, protected pf_test::RootComponents {
protected:
    CSynth* BuilderEngine() override { return m_engine.get(); }

    static void SetUpTestSuite()
    {
        pf_test::UseTestFonts();
        s_world = std::make_unique<pf_test::CoreWorld>(
            pf::BuiltinSymbolBuilders(), pf::EngineServices(), pf::ProgramSources().componentFolders);
        ASSERT_TRUE(s_world->AllComponentsRegistered());
    }
    static void TearDownTestSuite()
    {
        Symbols().clear();
        s_world.reset();
    }
    void SetUp() override
    {
        pf::MessageService::Instance().ClearRecord();
        pf::MessageService::Instance().SetEchoToStderr(false);
        m_engine = std::make_unique<CSynth>();
    }
    void TearDown() override
    {
        m_engine.reset();
        pf::MessageService::Instance().SetEchoToStderr(true);
    }

    // The type id of the suite's symbols: past every built-in type, so no
    // class is ever made for it.
    static constexpr short kSuiteTypeId = 900;
    // A symbol of the suite (kSuiteTypeId) with its pins where given, the
    // extent {0, 0, width, height} and the tags.
    static const CSymbol* Symbol(const std::vector<Pin>& inputs, const std::vector<Pin>& outputs,
        float width = 6.0f, float height = 4.0f, const std::vector<const char*>& tags = {})
    {
        std::unique_ptr<CSymbol> symbol = pf::GetSymbolLibrary()->NewSymbol(kSuiteTypeId);
        symbol->SetExtent(0, 0, width, height);
        for (const char* tag : tags)
            symbol->AddTag(tag);
        for (const Pin& pin : inputs)
            symbol->AddInput(pin.type, pin.x, pin.y, "");
        for (const Pin& pin : outputs)
            symbol->AddOutput(pin.type, pin.x, pin.y, "");
        Symbols().push_back(std::move(symbol));
        return Symbols().back().get();
    }
    // A recording component at a grid position, in the root module unless
    // another module is given.
    RecordingInst* Recording(const CSymbol* symbol, int gridX = 0, int gridY = 0, std::string name = "",
        CInstCustom* module = nullptr)
    {
        CInstCustom* parent = module ? module : Root();
        auto* inst = new RecordingInst(
            m_engine.get(), parent, symbol, BYTE(gridX), BYTE(gridY), &m_log, std::move(name));
        parent->AddContentInst(inst);
        return inst;
    }
    // The log lines that contain the text.
    std::vector<std::string> LogWith(const std::string& text) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : m_log)
            if (line.find(text) != std::string::npos)
                lines.push_back(line);
        return lines;
    }
    // A Float value component (one Float input 0, one Float output 1)
    // whose box starts at grid (x, y).
    CInstBase* FloatAt(int x, int y)
    {
        CInstBase* value = Make(11, x, y);
        const Gdiplus::Rect box = CInstRef(value).GetGridRect();
        value->m_gridX = BYTE(2 * x - box.X);
        value->m_gridY = BYTE(2 * y - box.Y);
        return value;
    }
    // A module of the root module at a grid position.
    CInstCustom* Module(int gridX = 0, int gridY = 0) { return Make<CInstCustom>(1, gridX, gridY); }
    // A component of the type made by the factory inside a module.
    CInstBase* MakeIn(CInstCustom* module, short typeId, int gridX = 3, int gridY = 3)
    {
        CInstBase* inst = CreateInst(m_engine.get(), module, typeId, BYTE(gridX), BYTE(gridY));
        if (inst)
            module->AddContentInst(inst);
        return inst;
    }

    // The bytes a component writes as its record.
    static std::vector<BYTE> Saved(CInstBase& inst) { return SavedBytes(inst); }

    std::unique_lock<pf::RankedRecursiveMutex> m_graph{pf::GraphMutex()};
    std::unique_ptr<CSynth> m_engine;
    std::vector<std::string> m_log;

    static inline std::unique_ptr<pf_test::CoreWorld> s_world;

private:
    static std::vector<std::unique_ptr<CSymbol>>& Symbols()
    {
        static std::vector<std::unique_ptr<CSymbol>> symbols;
        return symbols;
    }
};

} // namespace editor_test
