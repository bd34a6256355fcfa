// The mouse, drag and keyboard components in the program's schematic window
// on a real X display (a private Xvfb server), driven with xdotool: a drag
// in a Mouse Area, the cursor put back where the press was, a drag
// accumulator moved by the pointer, keys reaching Key Down and Is Key
// Pressed, a drag that loses the keyboard to a message box, and the mouse
// kept by the layer's own capture, never by a grab of the display's pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "components/gui/input/DragAccumulate.h"
#include "components/gui/input/Keyboard.h"
#include "components/gui/MouseTestSupport.h"
#include "platform/mfc/MessageBox.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/Ui.h"
#include "platform/window/xvfb/XvfbSupport.h"

namespace gui_test {
namespace {

using pf::ui::test::RunLoopUntil;

// Generous bounds for a loaded machine: nothing here is timed, a wait only
// gives up after this.
constexpr int kWaitMs = 30000;

constexpr short kPanelInputLDownId = 89;
constexpr short kMouseDragId = 55;
constexpr short kYDragId = 108;
constexpr short kKeyDownId = 210;
constexpr short kIsKeyPressedId = 253;
constexpr short kMouseOverId = 225;
constexpr short kMouseCaptureId = 426;

void Xdotool(std::vector<std::string> args)
{
    args.insert(args.begin(), "xdotool");
    ASSERT_EQ(pf_test::RunProgram(args), 0);
}

// The pointer's place as xdotool reads it from the server.
CPoint ServersPointer()
{
    std::string out;
    EXPECT_EQ(pf_test::RunProgram({"xdotool", "getmouselocation"}, &out), 0);
    int x = -1, y = -1;
    std::sscanf(out.c_str(), "x:%d y:%d", &x, &y);
    return CPoint(x, y);
}

// A message box answered by xdotool from a timer of the GUI thread, which
// waits in the box's loop meanwhile.
std::vector<std::string>* g_boxAnswer = nullptr;

void AnswerBox(HWND, UINT, UINT_PTR id, DWORD)
{
    if (!g_boxAnswer || pf::ui::test::ActiveModal().rfind("box:", 0) != 0)
        return;
    KillTimer(nullptr, id);
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), g_boxAnswer->begin(), g_boxAnswer->end());
    EXPECT_EQ(pf_test::RunProgram(argv), 0);
    g_boxAnswer = nullptr;
}

class PanelInputXvfb : public PanelInput {
protected:
    static void SetUpTestSuite()
    {
        PanelWorld::SetUpTestSuite();
        s_display.Start();
    }
    static void TearDownTestSuite()
    {
        s_display.Stop();
        PanelWorld::TearDownTestSuite();
    }

    void SetUp() override
    {
        if (!pf_test::HaveProgram("Xvfb"))
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_EQ(s_display.Problem(), "");
        ASSERT_TRUE(pf_test::HaveProgram("xdotool")) << "xdotool is not installed";
        PanelWorld::SetUp();
        ASSERT_TRUE(RunLoopUntil([&] { return pf::ui::test::HasKeyboard(&Frame()); }, kWaitMs));
        ASSERT_TRUE(pf::ui::test::WaitForDisplay(kWaitMs));
    }
    void TearDown() override
    {
        g_boxAnswer = nullptr;
        PanelWorld::TearDown();
    }

    // The pointer to a point of the panel, then the further commands.
    // "mousemove --sync" waits for a motion that never comes when the
    // pointer already stands at its target: a step of one pixel first.
    void PointerTo(float x, float y, std::vector<std::string> then = {})
    {
        const CPoint screen = ScreenPoint(x, y);
        Xdotool({"mousemove", std::to_string(screen.x + 1), std::to_string(screen.y + 1)});
        std::vector<std::string> args{"mousemove", "--sync", std::to_string(screen.x), std::to_string(screen.y)};
        args.insert(args.end(), then.begin(), then.end());
        Xdotool(args);
    }
    static bool WaitFor(const std::function<bool()>& done) { return RunLoopUntil(done, kWaitMs); }
    // Lets the loop run a while, for what must not happen.
    static void Settle() { RunLoopUntil([] { return false; }, 200); }

    static pf_test::SuiteDisplay s_display;
};

pf_test::SuiteDisplay PanelInputXvfb::s_display;

// A press in a Mouse Area, 40 pixels of drag and the release: the LDown
// fires, the Mouse Drag steps along and its drag ends once.
TEST_F(PanelInputXvfb, ADragInAMouseAreaStepsAndEndsOnce)
{
    CInstMouseArea* area = AddArea(Gdiplus::RectF(0, 0, 16, 8));
    TriggerProbe* down = Probe(AddGui<CInstMouseLDown>(kPanelInputLDownId, area), {2});
    auto* drag = AddGui<CInstMouseDrag>(kMouseDragId, area);
    TriggerProbe* dragOutputs = Probe(drag, {2, 3});
    const auto count = [&](short pin) {
        const std::vector<short> pins = Pins(*dragOutputs);
        return std::count(pins.begin(), pins.end(), pin);
    };

    PointerTo(3, 2, {"mousedown", "1"});
    ASSERT_TRUE(WaitFor([&] { return drag->IsDragging(); }));
    EXPECT_EQ(down->m_triggers.size(), 1u);
    const CPoint start = ScreenPoint(3, 2);
    for (int step = 1; step <= 4; ++step)
        Xdotool({"mousemove", "--sync", std::to_string(start.x + 10 * step), std::to_string(start.y)});
    ASSERT_TRUE(WaitFor([&] { return std::fabs(drag->R2L_GetFloat(0, 0) - 8.0f) < 0.2f; }))
        << drag->R2L_GetFloat(0, 0);
    Xdotool({"mouseup", "1"});
    ASSERT_TRUE(WaitFor([&] { return !drag->IsDragging(); }));
    Settle();
    EXPECT_GE(count(3), 3) << "the press, the moves and the release step";
    EXPECT_EQ(count(2), 2) << "the dragging output at the start and at the one end";
    EXPECT_FALSE(Window()->IsBusy());
}

// Cursor mode 1: the cursor hides for the drag and the server puts the
// pointer back where the press was after the release.
TEST_F(PanelInputXvfb, AHeldCursorIsBackAtThePressAfterTheRelease)
{
    CInstMouseArea* area = AddArea(Gdiplus::RectF(0, 0, 16, 8));
    auto* drag = AddGui<CInstMouseDrag>(kMouseDragId, area);
    Feed(drag, 1, pf::conn::Int, 1);
    PointerTo(3, 2, {"mousedown", "1"});
    ASSERT_TRUE(WaitFor([&] { return drag->IsDragging(); }));
    EXPECT_EQ(pf::ui::CurrentCursorName(), "none");
    PointerTo(12, 6, {"mouseup", "1"});
    ASSERT_TRUE(WaitFor([&] { return !drag->IsDragging(); }));
    EXPECT_NE(pf::ui::CurrentCursorName(), "none");
    EXPECT_TRUE(WaitFor([&] { return ServersPointer() == ScreenPoint(3, 2); })) << ServersPointer().x;
}

// A Y Drag Accumulate at -1 per grid square: 5 squares up (40 pixels at
// zoom 8) raise it by 5, to a pixel's worth.
TEST_F(PanelInputXvfb, AYDragAccumulateFollowsThePointerUp)
{
    CInstMouseArea* area = AddArea(Gdiplus::RectF(0, 0, 16, 8));
    auto* acc = AddGui<CInstDragAccumulateBase>(kYDragId, area);
    Feed(acc, 1, pf::conn::Float, -100);
    Feed(acc, 2, pf::conn::Float, 100);
    Feed(acc, 3, pf::conn::Float, -1);
    PointerTo(4, 7, {"mousedown", "1"});
    ASSERT_TRUE(WaitFor([&] { return acc->IsDragging(); }));
    PointerTo(4, 2, {"mouseup", "1"});
    ASSERT_TRUE(WaitFor([&] { return !acc->IsDragging(); }));
    EXPECT_NEAR(acc->GetValue(0), 5.0f, 1.0f / kZoom);
}

// "a" typed with a Key Down enabled: key code 0x41, repeat count 1; Is Key
// Pressed "a" answers true while the key is held.
TEST_F(PanelInputXvfb, KeysReachKeyDownAndIsKeyPressed)
{
    auto* keyDown = dynamic_cast<CInstKeyListener*>(CreateInst(BuilderEngine(), Top(), kKeyDownId, 2, 2));
    ASSERT_NE(keyDown, nullptr);
    Top()->AddContentInst(keyDown);
    Feed(keyDown, 0, pf::conn::Boolean, 0, true);
    auto* pressed = dynamic_cast<CInstIsKeyPressed*>(CreateInst(BuilderEngine(), Top(), kIsKeyPressedId, 2, 2));
    ASSERT_NE(pressed, nullptr);
    Top()->AddContentInst(pressed);
    Feed(pressed, 0, pf::conn::String)->m_string = "a";
    Window()->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return CWnd::GetFocus() == Window(); }));

    Xdotool({"key", "a"});
    ASSERT_TRUE(WaitFor([&] { return keyDown->R2L_GetInt(0, 0) == 0x41; }));
    EXPECT_EQ(keyDown->R2L_GetInt(0, 1), 1);

    Xdotool({"keydown", "a"});
    EXPECT_TRUE(WaitFor([&] { return pressed->R2L_GetBoolean(BuilderEngine()->NextCallId(), 0); }));
    Xdotool({"keyup", "a"});
    EXPECT_TRUE(WaitFor([&] { return !pressed->R2L_GetBoolean(BuilderEngine()->NextCallId(), 0); }));
}

// A message box takes the keyboard in the middle of a drag, and the button
// goes up while it is up: the drag ends once, with the cursor shown again.
TEST_F(PanelInputXvfb, ADragThatLosesTheKeyboardEndsOnce)
{
    CInstMouseArea* area = AddArea(Gdiplus::RectF(0, 0, 16, 8));
    auto* drag = AddGui<CInstMouseDrag>(kMouseDragId, area);
    Feed(drag, 1, pf::conn::Int, 2);
    TriggerProbe* dragging = Probe(drag, {2});
    PointerTo(3, 2, {"mousedown", "1"});
    ASSERT_TRUE(WaitFor([&] { return drag->IsDragging(); }));
    PointerTo(8, 4);
    ASSERT_EQ(pf::ui::CurrentCursorName(), "none");

    std::vector<std::string> answer{"mouseup", "1", "key", "Return"};
    g_boxAnswer = &answer;
    SetTimer(nullptr, 0, 20, AnswerBox);
    AfxMessageBox("Interrupted");
    ASSERT_EQ(g_boxAnswer, nullptr) << "the box was answered";
    Settle();
    EXPECT_FALSE(drag->IsDragging());
    EXPECT_EQ(dragging->m_triggers.size(), 2u) << "started once, ended once";
    EXPECT_NE(pf::ui::CurrentCursorName(), "none");
    EXPECT_FALSE(Window()->IsBusy());
}

// Mouse Over keeps the window's mouse while the pointer moves over the
// panel, and Mouse Capture takes it: the layer's own capture, with no grab
// of the display's pointer.
TEST_F(PanelInputXvfb, MouseOverAndMouseCaptureTakeNoPointerGrab)
{
    EnableMoves();
    auto* over = AddGui<CInstMouseOver>(kMouseOverId);
    ValueSource* overArea = AddSource(pf::conn::Area);
    overArea->m_area = Gdiplus::RectF(2, 1, 6, 4);
    Link(overArea, 0, over, 1);
    PointerTo(4, 3);
    ASSERT_TRUE(WaitFor([&] { return over->R2L_GetBoolean(0, 0); }));
    EXPECT_EQ(CWnd::GetCapture(), Window());
    EXPECT_FALSE(pf::ui::test::HoldsPointerGrab());

    CInstMouseArea* area = AddArea(Gdiplus::RectF(0, 0, 16, 8));
    auto* capture = AddGui<CInstMouseCapture>(kMouseCaptureId, area);
    ValueSource* start = Feed(capture, 1, pf::conn::Trigger);
    start->Fire(BuilderEngine()->NextCallId());
    EXPECT_EQ(BuilderEngine()->m_pMouseCaptureInst, capture);
    EXPECT_EQ(CWnd::GetCapture(), Window());
    Settle();
    EXPECT_FALSE(pf::ui::test::HoldsPointerGrab());
    ValueSource* stop = Feed(capture, 2, pf::conn::Trigger);
    stop->Fire(BuilderEngine()->NextCallId());
    EXPECT_EQ(BuilderEngine()->m_pMouseCaptureInst, nullptr);
}

} // namespace
} // namespace gui_test
