// The editor's gestures on a real X display (a private Xvfb server), made
// by xdotool: a link drawn from one Float's output to another's input, both
// band-selected and dragged three squares right; two undo steps give back
// the schematic as it was.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "components/gui/ModuleGui.h"
#include "core/graph/Link.h"
#include "core/module/InstCustom.h"
#include "editor/tools/EditPanel.h"
#include "editor/EditorPoints.h"
#include "editor/EditorTestSupport.h"
#include "platform/win32/Locks.h"
#include "platform/window/display/TestDriver.h"
#include "support/EditorHost.h"
#include "support/ProgramDisplay.h"
#include "xvfb/EditorDisplayTest.h"

namespace {

using pf::ui::test::RunLoopUntil;

// The limit in milliseconds given to each wait below, not a fixed delay: RunLoopUntil comes back
// once its condition holds, so a passing run spends only the time the gestures take.
constexpr int kGestureWaitMs = 30000;
using editor_test::kFloat;
constexpr short kModule = 1;
constexpr short kModuleGui = 16;
constexpr short kFloatToArea = 54;
constexpr short kGuiObject = 146;

using editor_test::Text;

// Presses the left button at one screen point, moves through the middle to
// the other and lets go there.
void XdotoolDrag(CPoint from, CPoint to)
{
    // The stop in between gives the window motion while the button is down before the final point.
    // Halves are cut to whole pixels: from x 100 to 161 the middle is 130. Keep the two ends
    // several pixels apart, since a one-pixel drag would have its middle on an end.
    const CPoint middle((from.x + to.x) / 2, (from.y + to.y) / 2);
    // The whole gesture is one xdotool run, so press and release can't be split by a failure
    // between two runs. "--sync" waits for the pointer to move, so the pointer must not already
    // stand at the start point. A failed ASSERT leaves only this helper; the calling test goes on
    // to its own wait.
    ASSERT_EQ(pf_test::RunProgram({"xdotool", "mousemove", "--sync", Text(from.x), Text(from.y), "mousedown",
                  "1", "mousemove", "--sync", Text(middle.x), Text(middle.y), "mousemove", "--sync",
                  Text(to.x), Text(to.y), "mouseup", "1"}),
        0);
}

// The helpers touch the graph without locking, so a caller holds GraphMutex around them, as the
// edit panel test does.
class EditorGesturesXvfb : public editor_test::EditorDisplayTest {
protected:
    // A component of the module at a grid point.
    static CInstBase* Make(CSchematicModifier& modifier, CInstCustom* module, short type, int x, int y)
    {
        // CreateInstAt takes zoomed coordinates, so squares are multiplied by the zoom first:
        // square 40 at zoom 8 is passed as 320.
        const float zoom = modifier.GetZoom();
        return modifier.CreateInstAt(CInstRef(module), int(float(x) * zoom), int(float(y) * zoom), type)
            .m_pInst;
    }
    // A module whose Module GUI (a panel of 30 x 16 squares) shows one GUI
    // Object of 4 x 3 squares at (1, 4), selected with its panel open for
    // editing. The GUI Object.
    static CInstGuiObject* OpenPanel(CSchematicModifier& modifier, CInstCustom* top)
    {
        // The cast is unchecked and relies on kModule making a CInstCustom. A null result stays
        // null and makes each of the five parts below null too, so the one check after them covers
        // the module as well.
        auto* module = static_cast<CInstCustom*>(Make(modifier, top, kModule, 40, 10));
        auto* gui
            = module ? dynamic_cast<CInstGuiObject*>(Make(modifier, module, kModuleGui, 2, 2)) : nullptr;
        auto* item
            = module ? dynamic_cast<CInstGuiObject*>(Make(modifier, module, kGuiObject, 20, 2)) : nullptr;
        CInstBase* area = module ? Make(modifier, module, kFloatToArea, 2, 10) : nullptr;
        CInstBase* width = module ? Make(modifier, module, kFloat, 2, 20) : nullptr;
        CInstBase* height = module ? Make(modifier, module, kFloat, 2, 26) : nullptr;
        if (!gui || !item || !area || !width || !height)
            return nullptr;
        // The numbers go in as text, the way a finished edit hands them over. The array holds only
        // a pointer to the string, so both live for the same turn of the loop.
        for (const auto& [value, text] : {std::pair(width, "4"), std::pair(height, "3")}) {
            CString edited(text);
            CPtrArray items{&edited};
            value->OnEditDone(&items);
        }
        // The last two arguments are the output of the first component and the input of the
        // second: the width goes from output 0 into input 2 of the area, the height into input 3.
        // The area's own link to the item comes last, so its size inputs are linked and announced
        // before the item hears of it.
        for (CLink* link : {module->CreateLink(width, area, 0, 2), module->CreateLink(height, area, 0, 3),
                 module->CreateLink(gui, item, 0, 0), module->CreateLink(area, item, 0, 1)}) {
            if (!link)
                return nullptr;
            // The links are made directly on the module, so both ends are told by hand, the start
            // first.
            link->GetStart()->LinksChanged();
            link->GetEnd()->OnLinksChanged();
        }
        // The panel is wide enough for the test's drag: the item covers squares 1 to 5 across and
        // ends at 4 to 8 of 30.
        gui->SetViewSize(30.0f, 16.0f);
        // This is an offset, not a position; the item comes to (1, 4) because it starts at the
        // panel's origin.
        item->MoveItemBy(1.0f, 4.0f);
        CInstRef(module).TogglePanelEdit();
        // The test reads the module back as the front of the selection, so it must be the only
        // thing selected. Nothing in this set-up may land in the undo history either, as the test
        // expects exactly one entry after its drag.
        modifier.SetSelection({CInstRef(module)});
        return item;
    }
};

// Each gesture is followed by a wait for its effect, because the next one takes its screen points
// from the state the last one left.
TEST_F(EditorGesturesXvfb, ALinkDrawnThenBothFloatsBandSelectedAndDraggedUndoInTwoSteps)
{
    pf_test::EditorHost& host = *m_host;
    CSchematicWnd* window = m_window;
    CSchematicModifier& modifier = Modifier();
    CInstCustom* top = Top();
    const float zoom = modifier.GetZoom();
    CInstBase* a = nullptr;
    CInstBase* b = nullptr;
    std::vector<BYTE> fixture;
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        a = modifier.CreateInstAt(CInstRef(top), int(6 * zoom), int(6 * zoom), kFloat).m_pInst;
        // The second Float stands to the right of and below the first, so one band drawn from
        // upper left to lower right can hold both.
        b = modifier.CreateInstAt(CInstRef(top), int(36 * zoom), int(16 * zoom), kFloat).m_pInst;
        ASSERT_TRUE(a && b);
        window->RedrawAll();
        // Taken after the Floats are made and before any gesture: this is the state the two undo
        // steps must restore byte for byte.
        fixture = editor_test::SavedBytes(*top);
    }
    // Input sent before the frame has the keyboard and the display has caught up could miss the
    // window, so both are awaited first.
    ASSERT_TRUE(RunLoopUntil([&] { return pf::ui::test::HasKeyboard(host.Windows().Frame()); }, kGestureWaitMs));
    ASSERT_TRUE(pf::ui::test::WaitForDisplay(kGestureWaitMs));
    const CInstRef left(a);
    const CInstRef right(b);
    // The rectangles are copies of the starting places, while left and right still refer to the
    // live components and give their new places later.
    const Gdiplus::Rect leftStart = left.GetGridRect();
    const Gdiplus::Rect rightStart = right.GetGridRect();

    // Connectors are counted with the inputs first, so the index equal to the input count is the
    // first output: with one input, 0 is the input and 1 the output.
    XdotoolDrag(
        editor_test::ConnectorOf(*window, a, left.GetInputCount()), editor_test::ConnectorOf(*window, b, 0));
    ASSERT_TRUE(RunLoopUntil([&] { return right.IsInputLinked(0); }, kGestureWaitMs));

    // The band from above the first to below the second.
    const Gdiplus::PointF corner(float(leftStart.X - 2) * zoom, float(leftStart.Y - 2) * zoom);
    // Two squares of margin on each side put both ends of the band on empty space; a press on a
    // Float would take hold of it instead.
    const Gdiplus::PointF far(float(rightStart.X + rightStart.Width + 2) * zoom,
        float(rightStart.Y + rightStart.Height + 2) * zoom);
    XdotoolDrag(editor_test::ScreenOf(*window, corner), editor_test::ScreenOf(*window, far));
    ASSERT_TRUE(RunLoopUntil([&] { return modifier.GetSelection().size() == 2; }, kGestureWaitMs));

    const CPoint grip = editor_test::BodyOf(*window, a);
    // Both Floats are selected, so dragging the first by its body takes the second along. Three
    // squares at zoom 8 are 24 pixels.
    XdotoolDrag(grip, CPoint(grip.x + int(3 * zoom), grip.y));
    // The link is already in the history, so a history that isn't empty doesn't show that the move
    // is done. The new place and the end of the moving state do.
    ASSERT_TRUE(RunLoopUntil(
        [&] {
            return !window->GetUndoHistory().GetDone().empty() && left.GetGridRect().X == leftStart.X + 3
                && !window->GetGestures().moving;
        },
        kGestureWaitMs));

    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    EXPECT_EQ(host.GraphSummary(), "top: 2 components, 1 links\nFloat\nFloat\n");
    EXPECT_EQ(left.GetGridRect().X, leftStart.X + 3);
    EXPECT_EQ(right.GetGridRect().X, rightStart.X + 3);
    EXPECT_EQ(left.GetGridRect().Y, leftStart.Y);
    EXPECT_EQ(window->GetUndoHistory().GetDone().size(), 2u) << "the link, the move";
    // The move is taken back first, then the link.
    ASSERT_TRUE(window->UndoGroup());
    ASSERT_TRUE(window->UndoGroup());
    EXPECT_EQ(editor_test::SavedBytes(*top), fixture);
}

// An item of a module's open edit panel dragged three squares right: one
// edit, which undoes to the fixture's bytes.
TEST_F(EditorGesturesXvfb, AnItemOfAnOpenEditPanelDraggedMovesAsOneEdit)
{
    pf_test::EditorHost& host = *m_host;
    CSchematicWnd* window = m_window;
    CSchematicModifier& modifier = Modifier();
    CInstCustom* top = Top();
    const float zoom = modifier.GetZoom();
    CInstGuiObject* item = nullptr;
    std::vector<BYTE> fixture;
    CPoint from;
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        item = OpenPanel(modifier, top);
        ASSERT_NE(item, nullptr);
        window->RedrawAll();
        fixture = editor_test::SavedBytes(*top);
        // The middle of the item in panel squares: 1 + 4 / 2 = 3 across and 4 + 3 / 2 = 5.5 down.
        // The point is then turned from panel to window and from window to screen coordinates.
        const CPoint view = CEditPanel(modifier.GetSelection().front())
                                .PanelToWindow(int(3.0f * zoom), int(5.5f * zoom), zoom);
        from = editor_test::ScreenOf(*window, Gdiplus::PointF(float(view.x), float(view.y)));
    }
    ASSERT_TRUE(RunLoopUntil([&] { return pf::ui::test::HasKeyboard(host.Windows().Frame()); }, kGestureWaitMs));
    ASSERT_TRUE(pf::ui::test::WaitForDisplay(kGestureWaitMs));

    XdotoolDrag(from, CPoint(from.x + int(3.0f * zoom), from.y));
    // The history starts empty here, so its first entry marks the edit; the second condition waits
    // until the drag itself has ended.
    ASSERT_TRUE(RunLoopUntil(
        [&] { return !window->GetUndoHistory().GetDone().empty() && !window->GetGestures().InPanelDrag(); },
        kGestureWaitMs));

    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    // Across, 1 + 3 = 4; down, the 4 is the starting value, unchanged by a level drag.
    EXPECT_EQ(CEditPanel::GetItemArea(item).X, 4.0f);
    EXPECT_EQ(CEditPanel::GetItemArea(item).Y, 4.0f);
    EXPECT_EQ(window->GetUndoHistory().GetDone().size(), 1u);
    ASSERT_TRUE(window->UndoGroup());
    EXPECT_EQ(CEditPanel::GetItemArea(item).X, 1.0f);
    EXPECT_EQ(editor_test::SavedBytes(*top), fixture);
}

} // namespace
