// The editor's gestures on a real X display (a private Xvfb server), made
// by xdotool: a link drawn from one Float's output to another's input, both
// band-selected and dragged three squares right; two undo steps give back
// the schematic as it was.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/module/InstCustom.h"
#include "editor/EditorPoints.h"
#include "editor/EditorTestSupport.h"
#include "platform/win32/Locks.h"
#include "platform/window/TestDriver.h"
#include "support/EditorHost.h"
#include "support/ProgramDisplay.h"

namespace {

using pf::ui::test::RunLoopUntil;

constexpr int kWaitMs = 30000;
constexpr short kFloat = 11;

std::string Text(int value)
{
    return std::to_string(value);
}

// Presses the left button at one screen point, moves through the middle to
// the other and lets go there.
void XdotoolDrag(CPoint from, CPoint to)
{
    const CPoint middle((from.x + to.x) / 2, (from.y + to.y) / 2);
    ASSERT_EQ(pf_test::RunProgram({"xdotool", "mousemove", "--sync", Text(from.x), Text(from.y), "mousedown",
                  "1", "mousemove", "--sync", Text(middle.x), Text(middle.y), "mousemove", "--sync",
                  Text(to.x), Text(to.y), "mouseup", "1"}),
        0);
}

class EditorGesturesXvfb : public pf_test::ProgramDisplayTest { };

TEST_F(EditorGesturesXvfb, ALinkDrawnThenBothFloatsBandSelectedAndDraggedUndoInTwoSteps)
{
    pf_test::EditorHost host("", true);
    ASSERT_TRUE(host.Opened());
    CSchematicWnd* window = host.Schematic();
    ASSERT_NE(window, nullptr);
    CSchematicModifier& modifier = window->GetModifier();
    CInstCustom* top = host.Doc().GetTopModule();
    const float zoom = modifier.GetZoom();
    CInstBase* a = nullptr;
    CInstBase* b = nullptr;
    std::vector<BYTE> fixture;
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        a = modifier.CreateInstAt(CInstRef(top), int(6 * zoom), int(6 * zoom), kFloat).m_pInst;
        b = modifier.CreateInstAt(CInstRef(top), int(36 * zoom), int(16 * zoom), kFloat).m_pInst;
        ASSERT_TRUE(a && b);
        window->RedrawAll();
        fixture = editor_test::SavedBytes(*top);
    }
    ASSERT_TRUE(RunLoopUntil([&] { return pf::ui::test::HasKeyboard(host.Windows().Frame()); }, kWaitMs));
    ASSERT_TRUE(pf::ui::test::WaitForDisplay(kWaitMs));
    const CInstRef left(a);
    const CInstRef right(b);
    const Gdiplus::Rect leftStart = left.GetGridRect();
    const Gdiplus::Rect rightStart = right.GetGridRect();

    XdotoolDrag(
        editor_test::ConnectorOf(*window, a, left.GetInputCount()), editor_test::ConnectorOf(*window, b, 0));
    ASSERT_TRUE(RunLoopUntil([&] { return right.IsInputLinked(0); }, kWaitMs));

    // The band from above the first to below the second.
    const Gdiplus::PointF corner(float(leftStart.X - 2) * zoom, float(leftStart.Y - 2) * zoom);
    const Gdiplus::PointF far(float(rightStart.X + rightStart.Width + 2) * zoom,
        float(rightStart.Y + rightStart.Height + 2) * zoom);
    XdotoolDrag(editor_test::ScreenOf(*window, corner), editor_test::ScreenOf(*window, far));
    ASSERT_TRUE(RunLoopUntil([&] { return modifier.GetSelection().size() == 2; }, kWaitMs));

    const CPoint grip = editor_test::BodyOf(*window, a);
    XdotoolDrag(grip, CPoint(grip.x + int(3 * zoom), grip.y));
    ASSERT_TRUE(RunLoopUntil(
        [&] {
            return !window->GetUndoHistory().GetDone().empty() && left.GetGridRect().X == leftStart.X + 3
                && !window->GetGestures().moving;
        },
        kWaitMs));

    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    EXPECT_EQ(host.GraphSummary(), "top: 2 components, 1 links\nFloat\nFloat\n");
    EXPECT_EQ(left.GetGridRect().X, leftStart.X + 3);
    EXPECT_EQ(right.GetGridRect().X, rightStart.X + 3);
    EXPECT_EQ(left.GetGridRect().Y, leftStart.Y);
    EXPECT_EQ(window->GetUndoHistory().GetDone().size(), 2u) << "the link, the move";
    ASSERT_TRUE(window->UndoGroup());
    ASSERT_TRUE(window->UndoGroup());
    EXPECT_EQ(editor_test::SavedBytes(*top), fixture);
}

} // namespace
