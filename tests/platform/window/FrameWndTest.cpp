// Frames and views: layout under the menu bar, command routing, the update
// pass, and accelerators after the focus window's pre-translation.
#include <gtest/gtest.h>

#include "platform/window/FrameWnd.h"
#include "platform/window/WindowTestSupport.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/input/Accelerators.h"

namespace {

using pf::ui::test::Driver;
using pf::ui::test::KeycodeOf;
using pf_test::Log;

// Builds a frame with a menu, accelerators and one view, then follows keys and commands through
// them. A key goes first to the focus window's PreTranslateMessage, and only if that declines can
// an accelerator turn it into a command. A command reaches TestFrame::OnCmdMsg, which offers it to
// the active view through the base class before taking it itself. Both classes write to one shared
// log, so its order shows who acted.
constexpr UINT kFitScreen = 32788, kFullScreen = 32784, kZoom100 = 32780, kNobody = 555;

class TestView : public CView {
public:
    explicit TestView(Log& log) : m_log(log) { }
    bool eatKeys = false;
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (eatKeys && msg->message == WM_KEYDOWN) {
            m_log.push_back(pf::FormatC("view ate %02X", unsigned(msg->wParam)));
            return TRUE;
        }
        return FALSE;
    }
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override
    {
        if (id != 100)
            return CView::OnCmdMsg(id, code, extra, info);
        // A non-null info only asks who would handle the command, so nothing is logged for it. The
        // update pass also gets TRUE, which keeps item 100 enabled.
        if (code == CN_COMMAND && !info)
            m_log.push_back("view 100");
        return TRUE;
    }

private:
    Log& m_log;
};

class TestFrame : public CFrameWnd {
public:
    explicit TestFrame(Log& log) : m_log(log) { }
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override
    {
        if (id != kFitScreen && id != kFullScreen && id != kZoom100 && id != 100)
            return CFrameWnd::OnCmdMsg(id, code, extra, info);
        // The base class comes first because it routes to the active view; acting before it would
        // take command 100 away from the view.
        if (CFrameWnd::OnCmdMsg(id, code, extra, info))
            return TRUE; // the view took it
        // For this code extra points to a CCmdUI. Of the ids handled here, just kZoom100 gets a
        // check mark.
        if (code == CN_UPDATE_COMMAND_UI)
            static_cast<CCmdUI*>(extra)->SetCheck(id == kZoom100);
        else if (!info)
            m_log.push_back(pf::FormatC("frame %u", id));
        return TRUE;
    }

private:
    Log& m_log;
};

class FrameWndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The first number in a row is its depth: the popup is at 0 and its items at 1. Menu and
        // accelerators share the id 128 and must be registered before LoadFrame looks them up.
        pf::ui::RegisterMenuResource(128,
            {{0, MF_POPUP, 0, "Zoom"}, {1, MF_STRING, kZoom100, "100%"}, {1, MF_STRING, kNobody, "Nobody"},
                {1, MF_STRING, 100, "View's"}});
        pf::ui::RegisterAcceleratorResource(
            128, {{FVIRTKEY | FCONTROL, 'F', WORD(kFitScreen)}, {FVIRTKEY, VK_F11, WORD(kFullScreen)}});
        ASSERT_TRUE(frame.LoadFrame(128, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU));
        frame.SetTitle("alpha");
        frame.OnUpdateFrameTitle(TRUE);
        // Created with an empty rectangle, since the frame's layout sizes the pane with this id to
        // fill its client area.
        ASSERT_TRUE(view.Create(nullptr, nullptr, WS_VISIBLE, CRect(), &frame, AFX_IDW_PANE_FIRST));
        frame.SetActiveView(&view);
        // The height includes the menu bar, which leaves a client area of exactly 200 x 100.
        frame.SetWindowPos(nullptr, 10, 20, 200, 100 + GetSystemMetrics(SM_CYMENU), SWP_NOZORDER);
        frame.ActivateFrame();
        driver.Pump();
    }

    Driver driver;
    Log log;
    // log is declared before frame and view because both keep a reference to it.
    TestFrame frame{log};
    TestView view{log};
};

TEST_F(FrameWndTest, TheViewFillsTheClientAreaBelowTheMenuBar)
{
    CString title;
    frame.GetWindowText(title);
    EXPECT_EQ(title, "alpha");
    CRect client, window, viewRect;
    frame.GetClientRect(&client);
    frame.GetWindowRect(&window);
    view.GetWindowRect(&viewRect);
    EXPECT_EQ(client, CRect(0, 0, 200, 100));
    EXPECT_EQ(window, CRect(10, 20, 210, 120 + GetSystemMetrics(SM_CYMENU)));
    EXPECT_EQ(viewRect, CRect(10, 20 + GetSystemMetrics(SM_CYMENU), 210, 120 + GetSystemMetrics(SM_CYMENU)));
    EXPECT_EQ(CWnd::GetFocus(), &view) << "the frame hands its focus to the view";
}

TEST_F(FrameWndTest, AcceleratorsComeAfterTheFocusWindowsPreTranslation)
{
    const UINT ctrl = KeycodeOf(VK_CONTROL), f = KeycodeOf('F'), f11 = KeycodeOf(VK_F11);
    driver.KeyDown(ctrl);
    driver.Key(f);
    driver.KeyUp(ctrl);
    driver.Key(f11);
    driver.Key(f); // F alone is no accelerator
    // The same F11 that gave "frame 32784" now stops at the view, whose TRUE ends its handling; 7A
    // is VK_F11 in hexadecimal.
    view.eatKeys = true;
    driver.Key(f11);
    EXPECT_EQ(log, (Log{"frame 32788", "frame 32784", "view ate 7A"}));
}

TEST_F(FrameWndTest, CommandsRouteToTheViewFirstAndTheUpdatePassGreysUnhandledItems)
{
    frame.SendMessage(WM_COMMAND, 100, 0);
    frame.SendMessage(WM_COMMAND, kZoom100, 0);
    EXPECT_EQ(log, (Log{"view 100", "frame 32780"}));

    CMenu* zoom = frame.GetMenu()->GetSubMenu(0);
    ASSERT_NE(zoom, nullptr);
    // Opening a popup sends this message, and the frame answers by running the update pass over
    // the popup's items. kNobody finds no handler in view or frame, so it is greyed.
    frame.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(zoom->m_hMenu), 0);
    EXPECT_EQ(zoom->GetMenuState(kZoom100, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(zoom->GetMenuState(kNobody, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(zoom->GetMenuState(100, MF_BYCOMMAND), MF_ENABLED);
}

} // namespace
