// The world of the view-state suites: the editor's world (EditorWorld) with
// the window layer off-screen under a test driver, the engine's host
// doubles, and a top-level frame holding a schematic window (client 200 x
// 100 at frame (0, 100)) attached to the engine, whose editing object the
// tests drive. The engine's root module holds module A at grid (2, 3),
// which holds module B at grid (4, 5); both are named by their captions.
#pragma once

#include <memory>
#include <vector>

#include "editor/EditorTestSupport.h"
#include "editor/operations/SchematicModifier.h"
#include "editor/window/SchematicWnd.h"
#include "platform/window/display/TestDriver.h"
#include "support/EngineDoubles.h"

namespace editor_test {

class EditorViewWorld : public EditorWorld {
protected:
    static constexpr int kWindowWidth = 200;
    static constexpr int kWindowHeight = 100;
    static inline const CRect kWindowRect{0, 100, 200, 200};

    void SetUp() override
    {
        EditorWorld::SetUp();
        m_hosts = std::make_unique<pf_test::InstalledHostDoubles>(&m_calls);
        ASSERT_TRUE(m_frame.CreateEx(
            0, nullptr, "editor", WS_OVERLAPPED | WS_CAPTION, 40, 40, 400, 300, nullptr, nullptr));
        m_window = std::make_unique<CSchematicWnd>();
        m_window->AttachSynth(m_engine.get());
        ASSERT_TRUE(m_window->Create(
            nullptr, nullptr, WS_CHILD | WS_VISIBLE, kWindowRect, &m_frame, kSchematicWindowId));
        m_frame.ShowWindow(SW_SHOW);
        m_a = Module(2, 3);
        m_a->m_caption = "A";
        m_b = ModuleIn(m_a, 4, 5);
        m_b->m_caption = "B";
    }
    void TearDown() override
    {
        m_window.reset();
        if (m_frame.GetSafeHwnd())
            m_frame.DestroyWindow();
        m_hosts.reset();
        EditorWorld::TearDown();
    }

    CSchematicModifier& Modifier() { return m_window->GetModifier(); }
    CInstBase* Shown() const { return m_engine->GetShownModule(); }
    // A module inside another one.
    CInstCustom* ModuleIn(CInstCustom* parent, int gridX, int gridY)
    {
        auto* module = new CInstCustom(m_engine.get(), parent, ::GetSymbol(1), BYTE(gridX), BYTE(gridY));
        parent->AddContentInst(module);
        return module;
    }
    // A module taken out of its parent and deleted, with everything in it.
    static void DeleteModule(CInstCustom* module)
    {
        static_cast<CInstCustom*>(module->GetParent())->GetContent()->DetachInst(module);
        delete module;
    }
    static std::vector<CInstBase*> Instances(const std::vector<CInstRef>& refs)
    {
        std::vector<CInstBase*> insts;
        for (const CInstRef& ref : refs)
            insts.push_back(ref.m_pInst);
        return insts;
    }
    std::vector<CInstBase*> Path() { return Instances(Modifier().GetModulePath()); }
    std::vector<CInstBase*> Selection() { return Instances(Modifier().GetSelection()); }
    // Root -> A -> B, entered from the root.
    void EnterB()
    {
        ASSERT_TRUE(Modifier().ShowInside(CInstRef(m_a)));
        ASSERT_TRUE(Modifier().ShowInside(CInstRef(m_b)));
        ASSERT_EQ(Shown(), m_b);
    }
    // The manual clock in milliseconds.
    int64_t ClockMs() { return m_driver.Clock().Counter() * 1000 / m_driver.Clock().Frequency(); }

    pf::ui::test::Driver m_driver;
    pf_test::CallLog m_calls;
    std::unique_ptr<pf_test::InstalledHostDoubles> m_hosts;
    CWnd m_frame;
    std::unique_ptr<CSchematicWnd> m_window;
    CInstCustom* m_a = nullptr;
    CInstCustom* m_b = nullptr;
};

} // namespace editor_test
