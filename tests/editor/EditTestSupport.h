// The world of the editing suites: the editor's world (EditorWorld) with
// the window layer off-screen, the engine's host doubles, an editable
// schematic window on the engine inside a frame that records the window's
// notification codes, an editor host that records the modified states it
// is given, and the round trip that proves an edit undoes to the very
// bytes it started from.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/graph/Link.h"
#include "core/module/Schematic.h"
#include "editor/EditorTestSupport.h"
#include "editor/NotifyRecorder.h"
#include "editor/window/SchematicWnd.h"
#include "editor/undo/UndoHistory.h"
#include "engine/EngineNeighbours.h"
#include "platform/window/display/TestDriver.h"
#include "support/EngineDoubles.h"

namespace editor_test {

// Stands in for the edit mode's frame: the states it was given.
class RecordingEditorHost : public CEditorHostBase {
public:
    void SetModified(bool modified) override { states.push_back(modified); }
    CInstBase* GetTopModule() const override { return top; }
    std::vector<bool> states;
    CInstBase* top = nullptr;
};

class EditWorld : public EditorWorld {
protected:
    static constexpr float kZoom = 10.0f;

    void SetUp() override
    {
        EditorWorld::SetUp();
        m_hosts = std::make_unique<pf_test::InstalledHostDoubles>(&m_calls);
        ASSERT_TRUE(m_frame.CreateEx(0, nullptr, "editor", WS_OVERLAPPED | WS_CAPTION, 40, 40, 400, 300, nullptr,
            nullptr));
        m_window = std::make_unique<CSchematicWnd>();
        m_window->AttachSynth(m_engine.get());
        ASSERT_TRUE(
            m_window->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &m_frame, kSchematicWindowId));
        m_engine->m_pEditorHost = &m_host;
        Modifier().SetZoom(kZoom);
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
    CUndoHistory& History() { return m_window->GetUndoHistory(); }
    std::vector<BYTE> RootBytes() { return Saved(*Root()); }
    // What a module's content saves: its components and links.
    static std::vector<BYTE> ContentBytes(CInstCustom& module)
    {
        CMemFile file(1024);
        {
            CArchive archive(&file, CArchive::store, 4096);
            module.GetContent()->Save(archive);
            archive.Close();
        }
        return std::vector<BYTE>(file.GetData(), file.GetData() + file.GetLength());
    }

    CInstBase* Float(int x, int y) { return FloatAt(x, y); }
    CLink* Link(CInstBase* from, int out, CInstBase* to, int in) { return Root()->CreateLink(from, to, out, in); }
    static std::vector<CInstRef> Refs(const std::vector<CInstBase*>& insts)
    {
        std::vector<CInstRef> refs;
        for (CInstBase* inst : insts)
            refs.emplace_back(inst);
        return refs;
    }
    void Select(const std::vector<CInstBase*>& insts) { Modifier().SetSelection(Refs(insts)); }

    // Executes the action, then undoes, redoes and undoes it again: the
    // root's bytes must be those before (S0) after each undo and those
    // after (S1) after the redo. With endDone the history is left done
    // (redone once more), so that its destruction meets both states.
    // S0 is taken by the caller before the creator of the action changed
    // anything (a component placed before its action is made).
    void RoundTrip(const std::vector<BYTE>& s0, std::unique_ptr<CUndoAction> action, bool endDone)
    {
        m_window->ExecuteAction(std::move(action));
        const std::vector<BYTE> s1 = RootBytes();
        EXPECT_NE(s0, s1) << "the edit changed nothing";
        ASSERT_TRUE(m_window->UndoGroup());
        EXPECT_EQ(RootBytes(), s0) << "first undo";
        ASSERT_TRUE(m_window->RedoGroup());
        EXPECT_EQ(RootBytes(), s1) << "redo";
        ASSERT_TRUE(m_window->UndoGroup());
        EXPECT_EQ(RootBytes(), s0) << "second undo";
        if (endDone) {
            ASSERT_TRUE(m_window->RedoGroup());
            EXPECT_EQ(RootBytes(), s1) << "final redo";
        }
    }

    pf_test::CallLog m_calls;
    std::unique_ptr<pf_test::InstalledHostDoubles> m_hosts;
    pf::ui::test::Driver m_driver;
    NotifyRecorder m_frame;
    RecordingEditorHost m_host;
    std::unique_ptr<CSchematicWnd> m_window;
};

} // namespace editor_test
