// The list controls on a panel in the program's schematic window on a real X
// display: the Drop List's menu answered with keys, and the Popup List's
// list dragged over and released with the real pointer, leaving no grab.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PanelOnDisplay.h"
#include "components/gui/controls/ListControls.h"
#include "editor/window/SchematicWnd.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/Ui.h"
#include "support/Golden.h"

namespace gui_test {
namespace {

using pf::ui::test::RunLoopUntil;

// The keys that answer the next popup menu, typed from a timer of the GUI
// thread once the menu is up (the thread waits in the menu's loop).
std::vector<std::string>* g_menuKeys = nullptr;

void AnswerMenu(HWND, UINT, UINT_PTR id, DWORD)
{
    if (!g_menuKeys || pf::ui::test::ActiveModal() != "menu")
        return;
    KillTimer(nullptr, id);
    std::vector<std::string> argv{"xdotool", "key"};
    argv.insert(argv.end(), g_menuKeys->begin(), g_menuKeys->end());
    EXPECT_EQ(pf_test::RunProgram(argv), 0);
    g_menuKeys = nullptr;
}

// A top-level window beside the panel that counts the presses reaching it.
class PressCounter : public CWnd {
public:
    void OnLButtonDown(UINT flags, CPoint point) override
    {
        ++m_presses;
        CWnd::OnLButtonDown(flags, point);
    }
    int m_presses = 0;
};

class ListControlsXvfb : public PanelOnDisplay {
protected:
    // A Drop List opening at (2, 2) of the panel and a Popup List with its
    // box at (1, 5), 10 x 2; both with four options and their outputs on
    // a trigger probe (drop list pins 0, 1; popup list pins 2, 3).
    void BuildPanel() override
    {
        m_drop = AddGui<CInstDropListControl>(237);
        m_popup = AddGui<CInstPopupListControl>(194);
        ASSERT_NE(m_drop, nullptr);
        ASSERT_NE(m_popup, nullptr);
        ValueSource* options = AddSource(pf::conn::String);
        options->m_string = "Alpha,Beta,Gamma,Delta";
        ValueSource* x = AddSource(pf::conn::Float);
        x->m_float = 2;
        ValueSource* area = AddSource(pf::conn::Area);
        area->m_area = Gdiplus::RectF(1, 5, 10, 2);
        m_probe = AddTriggerProbe(pf::conn::Trigger, 4);
        Link(x, 0, m_drop, 1);
        Link(x, 0, m_drop, 2);
        Link(options, 0, m_drop, 3);
        Link(area, 0, m_popup, 1);
        Link(options, 0, m_popup, 5);
        Link(m_drop, 0, m_probe, 0);
        Link(m_drop, 1, m_probe, 1);
        Link(m_popup, 1, m_probe, 2);
        Link(m_popup, 2, m_probe, 3);
        m_popup->OnAfterLoad();
    }
    void OpenDropList(std::vector<std::string> keys)
    {
        m_probe->m_triggers.clear();
        g_menuKeys = &keys;
        SetTimer(nullptr, 0, 50, &AnswerMenu);
        m_drop->L2R_TriggerId(m_drop->NextCallId(), 4);
        RunLoopUntil([] { return false; }, 300);
        EXPECT_EQ(g_menuKeys, nullptr) << "the menu was answered";
    }
    CPFGuiPopupList& List() { return m_popup->GetPopup(); }
    bool WaitForList(bool open)
    {
        return RunLoopUntil([&] { return List().IsOpen() == open && List().IsWindowVisible() == open; },
                            kDisplayWaitMs);
    }
    // Presses on the popup list's box and waits for the list.
    void PressTheBox()
    {
        m_probe->m_triggers.clear();
        PointerTo(3, 6, {"mousedown", "1"});
        ASSERT_TRUE(WaitForList(true));
        ASSERT_TRUE(pf::ui::test::WaitForDisplay(kDisplayWaitMs));
    }
    void ReleaseAt(CPoint screen)
    {
        Xdotool({"mousemove", "--sync", std::to_string(screen.x), std::to_string(screen.y), "mouseup", "1"});
        ASSERT_TRUE(WaitForList(false));
    }

    CInstDropListControl* m_drop = nullptr;
    CInstPopupListControl* m_popup = nullptr;
    TriggerProbe* m_probe = nullptr;
};

TEST_F(ListControlsXvfb, TheDropListsMenuAnswersKeys)
{
    OpenDropList({"Down", "Down", "Return"});
    ASSERT_TRUE(RunLoopUntil([&] { return m_probe->m_triggers.size() == 2; }, kDisplayWaitMs));
    EXPECT_EQ(m_probe->Pins(), (std::vector<short>{0, 1}));
    EXPECT_EQ(m_drop->GetSelected(), 1);

    OpenDropList({"Escape"});
    EXPECT_TRUE(m_probe->m_triggers.empty());
}

// Press on the box, drag to the third row, release: "Gamma", one trigger on
// each output. The open list as the screen shows it.
TEST_F(ListControlsXvfb, ThePopupListFollowsADrag)
{
    PressTheBox();
    EXPECT_FALSE(pf::ui::test::HoldsPointerGrab());
    CRect rect;
    List().GetWindowRect(&rect);
    EXPECT_TRUE(ScreenShows(rect, "gui/popup-list-open", pf_test::kTextPixelShare));
    const int row = List().GetRowHeight();
    ReleaseAt(CPoint(rect.left + 5, rect.top + 2 * row + row / 2));
    EXPECT_EQ(m_popup->GetText(), "Gamma");
    EXPECT_EQ(m_probe->Pins(), (std::vector<short>{2, 3}));
}

// Released outside the list: the text stays, nothing is sent, and no grab
// is left: a click on another window reaches it.
TEST_F(ListControlsXvfb, AReleaseOutsideLeavesNoGrab)
{
    PressCounter other;
    ASSERT_TRUE(other.CreateEx(0, nullptr, "other", WS_POPUP | WS_VISIBLE, CRect(600, 400, 800, 600), nullptr, 0));
    ASSERT_TRUE(pf::ui::test::WaitForDisplay(kDisplayWaitMs));
    PressTheBox();
    ReleaseAt(CPoint(700, 300));
    EXPECT_EQ(m_popup->GetText(), "Alpha");
    EXPECT_TRUE(m_probe->m_triggers.empty());
    EXPECT_FALSE(pf::ui::test::HoldsPointerGrab());
    Xdotool({"mousemove", "--sync", "700", "500", "click", "1"});
    EXPECT_TRUE(RunLoopUntil([&] { return other.m_presses == 1; }, kDisplayWaitMs));
}

} // namespace
} // namespace gui_test
