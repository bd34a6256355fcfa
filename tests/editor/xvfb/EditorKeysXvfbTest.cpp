// The editor's keys on a real X display (a private Xvfb server), typed with
// xdotool over a new schematic in the edit mode: F makes a Float at the
// pointer, Delete takes it away again, each one recorded edit.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/module/InstCustom.h"
#include "editor/EditorPoints.h"
#include "editor/undo/UndoInstActions.h"
#include "platform/win32/Locks.h"
#include "platform/window/display/TestDriver.h"
#include "support/EditorHost.h"
#include "support/ProgramDisplay.h"
#include "xvfb/EditorDisplayTest.h"

namespace {

using pf::ui::test::RunLoopUntil;

constexpr int kKeysWaitMs = 30000;
using editor_test::kFloat;

class EditorKeysXvfb : public editor_test::EditorDisplayTest { };

TEST_F(EditorKeysXvfb, FMakesAFloatAtThePointerAndDeleteTakesItAway)
{
    pf_test::EditorHost& host = *m_host;
    CSchematicWnd* window = m_window;
    CSchematicModifier& modifier = Modifier();
    CInstCustom* top = Top();
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        modifier.SetZoom(8.0f);
        modifier.SetViewOrigin(0.0f, 0.0f);
        window->RedrawAll();
    }
    ASSERT_TRUE(RunLoopUntil([&] { return pf::ui::test::HasKeyboard(host.Windows().Frame()); }, kKeysWaitMs));
    ASSERT_TRUE(pf::ui::test::WaitForDisplay(kKeysWaitMs));
    // A click on empty space gives the window the keyboard.
    const CPoint pointer = editor_test::ScreenOf(*window, Gdiplus::PointF(80.0f, 40.0f));
    Xdotool({"mousemove", "--sync", std::to_string(pointer.x), std::to_string(pointer.y), "click", "1"});
    ASSERT_TRUE(RunLoopUntil([&] { return CWnd::GetFocus() == window; }, kKeysWaitMs));

    Xdotool({"key", "f"});
    ASSERT_TRUE(RunLoopUntil([&] { return top->GetContentSize() == 1; }, kKeysWaitMs));
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        CInstBase* made = top->GetContentInst(0);
        EXPECT_EQ(made->GetTypeId(), kFloat);
        EXPECT_EQ(made->m_gridX, 10);
        EXPECT_EQ(made->m_gridY, 5);
    }

    Xdotool({"key", "Delete"});
    ASSERT_TRUE(RunLoopUntil([&] { return top->GetContentSize() == 0; }, kKeysWaitMs));
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    EXPECT_EQ(host.GraphSummary(), "top: 0 components, 0 links\n");
    const auto& done = window->GetUndoHistory().GetDone();
    ASSERT_EQ(done.size(), 2u) << "one insert, one delete";
    EXPECT_NE(dynamic_cast<CUndoAddInsts*>(done[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<CUndoDeleteInsts*>(done[1].get()), nullptr);
}

} // namespace
