// Pointer and keyboard routes of the window layer, off-screen under the test
// driver: double-clicks, capture, hover, cursors, focus, keys and the key
// state.
#include <gtest/gtest.h>

#include <utility>

#include "WindowTestSupport.h"
#include "platform/window/Ui.h"
#include "platform/window/controls/Menu.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/input/KeyCodes.h"

namespace {

using pf::ui::test::Driver;
using pf::ui::test::KeycodeOf;
using pf_test::Log;
using pf_test::Only;
using pf_test::ProbeWnd;

// These keycodes lie 8 above the scan codes of the main block: 24 - 8 = 16 is the 0x10 in Q's
// expected flags, and 50 - 8 = 42 is Shift's 0x2A. Left does not follow that rule: its 113 arrives
// as scan code 0x4B with the extended bit.
constexpr UINT kKeyQ = 24;
constexpr UINT kKeyLeft = 113;
constexpr UINT kKeyShift = 50;

class InputTest : public ::testing::Test {
protected:
    Driver driver;
    Log log;
};

// One pair of clicks: gapMs passes between them, the second lands dx pixels to the right of the
// first, and doubleClickClass decides whether the child's class takes double-clicks.
struct ClickCase {
    const char* name;
    uint32_t gapMs;
    int dx;
    bool doubleClickClass;
    Log expected;
};

TEST_F(InputTest, TheLayerMakesDoubleClicksFromTimeDistanceAndClass)
{
    // A double-click replaces the second DOWN, and its UP still follows. Both limits must hold at
    // once: 499 ms with 2 px makes one, while 501 ms at the same point or 3 px after 100 ms gives
    // a second plain DOWN.
    const ClickCase cases[] = {
        {"499 ms and 2 px", 499, 2, true,
            {"W:DOWN 10,10 1", "W:UP 10,10 0", "W:DBLCLK 12,10 1", "W:UP 12,10 0"}},
        {"501 ms", 501, 0, true, {"W:DOWN 10,10 1", "W:UP 10,10 0", "W:DOWN 10,10 1", "W:UP 10,10 0"}},
        {"3 px", 100, 3, true, {"W:DOWN 10,10 1", "W:UP 10,10 0", "W:DOWN 13,10 1", "W:UP 13,10 0"}},
        {"no CS_DBLCLKS", 100, 0, false,
            {"W:DOWN 10,10 1", "W:UP 10,10 0", "W:DOWN 10,10 1", "W:UP 10,10 0"}},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Each case gets new windows. Those of the case before are destroyed at the end of its
        // pass, so whatever they log then is wiped by the clear above.
        ProbeWnd top("T", log), w("W", log);
        ASSERT_TRUE(top.CreateTop(CRect(100, 100, 300, 300)));
        ASSERT_TRUE(w.CreateChild(&top, CRect(0, 0, 200, 200), c.doubleClickClass));
        // Screen point 110,110 is 10,10 in the child, because its parent's corner is at 100,100
        // and the child starts at 0,0 within it.
        driver.Click(CPoint(110, 110));
        driver.Advance(c.gapMs);
        driver.Click(CPoint(110 + c.dx, 110));
        EXPECT_EQ(Only(log, {"DOWN", "UP", "DBLCLK"}), c.expected);
    }
}

TEST_F(InputTest, ACapturedWindowGetsPressesOutsideAtNegativeClientPoints)
{
    ProbeWnd w("W", log);
    ASSERT_TRUE(w.CreateTop(CRect(100, 100, 200, 200)));
    // The capture has to be taken before the press, since the point lies outside the window and
    // would not otherwise be routed to it. Client coordinates are not clamped: -10 - 100 = -110.
    w.SetCapture();
    driver.Press(CPoint(-10, -10));
    driver.Release(CPoint(-10, -10));
    // Letting the button go does not end this capture: CAPTURECHANGED is expected after the UP,
    // from this call, with "-" because no window takes over.
    ReleaseCapture();
    EXPECT_EQ(Only(log, {"DOWN", "UP", "CAPTURECHANGED"}),
        (Log{"W:DOWN -110,-110 1", "W:UP -110,-110 0", "W:CAPTURECHANGED -"}));
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST_F(InputTest, ThePointerLeavesOneChildForTheNextAndTheNextPicksTheCursor)
{
    ProbeWnd top("T", log), a("A", log), b("B", log);
    ASSERT_TRUE(top.CreateTop(CRect(0, 0, 100, 50)));
    ASSERT_TRUE(a.CreateChild(&top, CRect(0, 0, 50, 50)));
    ASSERT_TRUE(b.CreateChild(&top, CRect(50, 0, 100, 50)));
    // Only B asks for a cursor of its own, so the pointer shows the default over A and changes on
    // the move into B.
    b.cursorToSet = LoadCursor(nullptr, IDC_SIZENWSE);
    driver.Move(CPoint(10, 10));
    EXPECT_EQ(pf::ui::CurrentCursorName(), "default");
    log.clear();
    driver.Move(CPoint(60, 10));
    // The old window hears LEAVE before the new one hears MOVE. The point is relative to B, which
    // starts at x = 50: 60 - 50 = 10.
    EXPECT_EQ(Only(log, {"MOVE", "LEAVE"}), (Log{"A:LEAVE", "B:MOVE 10,10 0"}));
    EXPECT_EQ(pf::ui::CurrentCursorName(), "nwse-resize");
    log.clear();
    driver.Leave();
    EXPECT_EQ(log, (Log{"B:LEAVE"}));
}

TEST_F(InputTest, FocusMovesBetweenChildrenAndADestroyedChildGivesItToItsParent)
{
    ProbeWnd top("P", log), a("A", log), b("B", log), c("C", log);
    ASSERT_TRUE(top.CreateTop(CRect(0, 0, 100, 100)));
    ASSERT_TRUE(a.CreateChild(&top, CRect(0, 0, 50, 50)));
    ASSERT_TRUE(b.CreateChild(&top, CRect(50, 0, 100, 50)));
    ASSERT_TRUE(c.CreateChild(&top, CRect(0, 50, 50, 100)));
    a.SetFocus();
    log.clear();
    b.SetFocus();
    // The loser is told first, and each message names the other window.
    EXPECT_EQ(log, (Log{"A:KILLFOCUS B", "B:SETFOCUS A"}));
    c.SetFocus();
    log.clear();
    c.DestroyWindow();
    // Focus is handed on before DESTROY, so C still gets its KILLFOCUS and the parent can be told
    // whom it follows.
    EXPECT_EQ(log, (Log{"C:KILLFOCUS P", "P:SETFOCUS C", "C:DESTROY"}));
    EXPECT_EQ(CWnd::GetFocus(), &top);
}

struct KeyCase {
    const char* name;
    std::vector<std::pair<UINT, bool>> keys; // keycode, down
    Log expected;
};

// KEYDOWN and KEYUP print the virtual key and the flags in hex, CHAR prints its character in
// decimal: key 51 is Q, 113 is 'q' and 81 is 'Q'. A release carries KF_UP and KF_REPEAT together,
// so Q's 0x10 becomes C010, and Left's 0x4B with the extended bit 0x100 becomes C14B. Left
// produces no CHAR.
TEST_F(InputTest, KeysArriveAsVirtualKeysWithScanCodesAndFlags)
{
    // nFlags is the high word of lParam: the scan code, KF_EXTENDED (bit
    // 24 of lParam), KF_REPEAT (bit 30) and KF_UP (bit 31).
    const KeyCase cases[] = {
        {"Q", {{kKeyQ, true}, {kKeyQ, false}}, {"W:KEYDOWN 51 1 0010", "W:CHAR 113", "W:KEYUP 51 1 C010"}},
        {"Left is extended", {{kKeyLeft, true}, {kKeyLeft, false}},
            {"W:KEYDOWN 25 1 014B", "W:KEYUP 25 1 C14B"}},
        {"auto-repeat", {{kKeyQ, true}, {kKeyQ, true}, {kKeyQ, false}},
            {"W:KEYDOWN 51 1 0010", "W:CHAR 113", "W:KEYDOWN 51 1 4010", "W:CHAR 113", "W:KEYUP 51 1 C010"}},
        {"Shift+Q", {{kKeyShift, true}, {kKeyQ, true}, {kKeyQ, false}, {kKeyShift, false}},
            {"W:KEYDOWN 10 1 002A", "W:KEYDOWN 51 1 0010", "W:CHAR 81", "W:KEYUP 51 1 C010",
                "W:KEYUP 10 1 C02A"}},
    };
    // The window and the driver's key state are shared by the cases, so each case must release
    // every key it presses, or the next would start with it held.
    ProbeWnd w("W", log);
    ASSERT_TRUE(w.CreateTop(CRect(0, 0, 50, 50)));
    w.SetFocus();
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        for (const auto& [keycode, down] : c.keys) {
            if (down)
                driver.KeyDown(keycode);
            else
                driver.KeyUp(keycode);
        }
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(InputTest, LosingTheProgramFocusReleasesHeldKeysAndEndsADrag)
{
    ProbeWnd w("W", log);
    ASSERT_TRUE(w.CreateTop(CRect(0, 0, 50, 50)));
    driver.Focus(&w);
    driver.KeyDown(kKeyShift);
    driver.Press(CPoint(10, 10));
    w.SetCapture();
    // A negative state means the key is down, as the top bit of the SHORT is set. The one left
    // Shift key sets both the general and the sided virtual key.
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_LT(GetKeyState(VK_LSHIFT), 0);
    log.clear();
    driver.Focus(nullptr);
    // The order matters: the key and the button are released while W still has the focus and the
    // capture, then the capture ends, and KILLFOCUS comes last.
    EXPECT_EQ(log, (Log{"W:KEYUP 10 1 C02A", "W:UP 10,10 0", "W:CAPTURECHANGED -", "W:KILLFOCUS -"}));
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    EXPECT_GE(GetKeyState(VK_LBUTTON), 0);
    log.clear();
    driver.Focus(&w);
    // The whole log is compared, so this also shows that Shift and the button are not pressed
    // again when the focus returns.
    EXPECT_EQ(log, (Log{"W:SETFOCUS -"}));
}

TEST_F(InputTest, MouseFlagsCarryButtonsAndModifiersAndTheWheelGoesUnderThePointer)
{
    ProbeWnd top("T", log), child("C", log);
    ASSERT_TRUE(top.CreateTop(CRect(0, 0, 100, 100)));
    ASSERT_TRUE(child.CreateChild(&top, CRect(50, 50, 100, 100)));
    driver.Focus(&top);
    driver.KeyDown(KeycodeOf(VK_CONTROL));
    driver.Press(CPoint(60, 60), pf::ui::test::Button::Right);
    driver.Press(CPoint(61, 60));
    driver.Wheel(CPoint(70, 80), 120);
    driver.Release(CPoint(61, 60));
    driver.Release(CPoint(60, 60), pf::ui::test::Button::Right);
    driver.KeyUp(KeycodeOf(VK_CONTROL));
    driver.Wheel(CPoint(10, 10), -120);
    // The last number adds up MK_LBUTTON 1, MK_RBUTTON 2 and MK_CONTROL 8: the right press gives 8
    // + 2 = 10, the left one 11, and the right release leaves 8. Wheel points stay in screen
    // coordinates (70,80, not the child's 20,30), and C gets the wheel although T has the focus.
    EXPECT_EQ(Only(log, {"RDOWN", "DOWN", "WHEEL", "UP", "RUP"}),
        (Log{"C:RDOWN 10,10 10", "C:DOWN 11,10 11", "C:WHEEL 120 70,80 11", "C:UP 11,10 10", "C:RUP 10,10 8",
            "T:WHEEL -120 10,10 0"}));
}

TEST_F(InputTest, DisabledWindowsAndWindowsOutsideTheProgressPumpGetNoInput)
{
    ProbeWnd top("T", log), a("A", log), b("B", log);
    ASSERT_TRUE(top.CreateTop(CRect(0, 0, 100, 50)));
    ASSERT_TRUE(a.CreateChild(&top, CRect(0, 0, 50, 50)));
    ASSERT_TRUE(b.CreateChild(&top, CRect(50, 0, 100, 50)));
    a.EnableWindow(FALSE);
    driver.Click(CPoint(10, 10));
    // The log covers T as well, so the press on disabled A is not passed on to its parent either.
    EXPECT_TRUE(Only(log, {"DOWN"}).empty());
    a.EnableWindow(TRUE);

    // During a progress step only the pump's window takes input.
    log.clear();
    // The clicks are posted so that they happen while the pump below runs; made directly, they
    // would be over before it started.
    pf::ui::PostToGuiThread([&] {
        driver.Click(CPoint(10, 10));
        driver.Click(CPoint(60, 10));
    });
    pf::ui::PumpProgressMessages(&b);
    EXPECT_EQ(Only(log, {"DOWN", "UP"}), (Log{"B:DOWN 10,10 1", "B:UP 10,10 0"}));
    log.clear();
    driver.Click(CPoint(10, 10));
    // Exactly one pair shows that the click on A made during the pump was dropped, not kept for
    // later.
    EXPECT_EQ(Only(log, {"DOWN", "UP"}), (Log{"A:DOWN 10,10 1", "A:UP 10,10 0"}));
}

// The off-screen screen is one monitor: 1280 x 1024 until the driver sets
// another, whose size, work area and menu-bar height the monitor query, the
// metrics and a menu bar made afterwards answer.
TEST_F(InputTest, TheDriversScreenIsTheMonitorEverywhereAndWhatTheMetricsAnswer)
{
    const auto rects
        = [](const pf::ui::MonitorArea& area) { return std::make_pair(area.monitor, area.workArea); };
    const CRect whole(0, 0, 1280, 1024);
    // The last point is off the screen and still answers with the only monitor there is.
    for (CPoint point : {CPoint(0, 0), CPoint(1279, 1023), CPoint(5000, -20)})
        EXPECT_EQ(rects(pf::ui::MonitorAreaAt(point)), std::make_pair(whole, whole));
    EXPECT_EQ(GetSystemMetrics(SM_CYMENU), 20);

    driver.SetScreen(CSize(800, 600), CRect(0, 24, 800, 600), 30);
    const CRect screen(0, 0, 800, 600), work(0, 24, 800, 600);
    for (CPoint point : {CPoint(10, 10), CPoint(1000, 700)})
        EXPECT_EQ(rects(pf::ui::MonitorAreaAt(point)), std::make_pair(screen, work));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
    EXPECT_EQ(GetSystemMetrics(SM_CXFULLSCREEN), 800);
    // The full-screen height is that of the work area: 600 - 24 = 576.
    EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), 576);
    EXPECT_EQ(GetSystemMetrics(SM_CYMENU), 30);
    ProbeWnd top("T", log);
    ASSERT_TRUE(top.CreateTop(CRect(0, 0, 200, 100), WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE));
    CMenu bar;
    ASSERT_TRUE(bar.CreateMenu());
    bar.AppendMenu(MF_STRING, 1, "File");
    top.SetMenu(&bar);
    // The window goes on using the menu, so the handle is detached to keep bar's destructor from
    // destroying it.
    bar.Detach();
    CRect client;
    top.GetClientRect(&client);
    // Only the menu bar is taken from the client area, 100 - 30 = 70; the caption costs nothing
    // off-screen.
    EXPECT_EQ(client, CRect(0, 0, 200, 70));
}

} // namespace
