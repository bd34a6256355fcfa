// Menus as a model: items, popups, resources, and popups tracked for an
// owner with their update pass.
#include <gtest/gtest.h>

#include "platform/window/FrameWnd.h"
#include "platform/window/WindowTestSupport.h"
#include "platform/window/controls/Menu.h"
#include "platform/window/display/TestDriver.h"

namespace {

using pf::ui::test::Driver;
using pf_test::Log;

TEST(Menu, ItemsAreCheckedEnabledAndDeletedByPositionOrCommand)
{
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 10, "&One");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING | MF_CHECKED, 11, "Two");
    CMenu sub;
    ASSERT_TRUE(sub.CreatePopupMenu());
    sub.AppendMenu(MF_STRING, 20, "Inner");
    // For MF_POPUP the id argument carries the submenu's handle. From here the popup belongs to
    // its item and is destroyed with it.
    ASSERT_TRUE(menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.m_hMenu), "Sub"));
    menu.AppendMenu(MF_STRING | MF_MENUBARBREAK, 12, "Next column");
    // Kept so that the handle can be looked up after the popup has been deleted.
    const HMENU subHandle = sub.m_hMenu;

    EXPECT_EQ(menu.GetMenuItemCount(), 5);
    EXPECT_EQ(menu.GetMenuItemID(0), 10u);
    EXPECT_EQ(menu.GetMenuItemID(1), 0u);
    // An item that opens a popup has no command and answers -1, while the separator answers 0.
    EXPECT_EQ(menu.GetMenuItemID(3), UINT(-1));
    EXPECT_EQ(menu.GetSubMenu(3)->GetMenuItemID(0), 20u);
    EXPECT_TRUE(pf::ui::MenuItems(menu.m_hMenu)[4].flags & MF_MENUBARBREAK);

    // CheckMenuItem and EnableMenuItem return the state from before the call, so item 10 answers
    // unchecked here although it is checked afterwards.
    EXPECT_EQ(menu.CheckMenuItem(10, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(menu.CheckMenuItem(11, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(menu.CheckMenuItem(20, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED) << "found inside the popup";
    EXPECT_EQ(menu.EnableMenuItem(0, MF_BYPOSITION | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(menu.GetMenuState(10, MF_BYCOMMAND), MF_CHECKED | MF_GRAYED);
    EXPECT_EQ(menu.EnableMenuItem(99, MF_BYCOMMAND | MF_GRAYED), UINT(-1));
    CString text;
    menu.GetMenuString(0, text, MF_BYPOSITION);
    EXPECT_EQ(text, "&One");

    // Positions close up after each deletion: without the separator the popup moves from 3 to 2,
    // which is the position deleted next. Removing command 11 then leaves items 10 and 12.
    EXPECT_TRUE(menu.DeleteMenu(1, MF_BYPOSITION));
    EXPECT_TRUE(menu.DeleteMenu(2, MF_BYPOSITION)); // the popup goes with its item
    EXPECT_EQ(CMenu::FromHandle(subHandle), nullptr);
    EXPECT_TRUE(menu.DeleteMenu(11, MF_BYCOMMAND));
    EXPECT_FALSE(menu.DeleteMenu(11, MF_BYCOMMAND));
    EXPECT_EQ(menu.GetMenuItemCount(), 2);
}

TEST(Menu, ResourcesBuildNestedPopups)
{
    // The first number of a row is its depth: rows at 1 go into the nearest popup at 0 above them,
    // so "Full" gets three items and "Std" one.
    pf::ui::RegisterMenuResource(131,
        {{0, MF_POPUP, 0, "Full"}, {1, MF_STRING, 32780, "100%"}, {1, MF_SEPARATOR, 0, ""},
            {1, MF_STRING, 57665, "E&xit"}, {0, MF_POPUP, 0, "Std"},
            {1, MF_STRING, 32784, "Full Screen\tF11"}});
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(131));
    ASSERT_EQ(menu.GetMenuItemCount(), 2);
    CString text;
    menu.GetMenuString(1, text, MF_BYPOSITION);
    EXPECT_EQ(text, "Std");
    EXPECT_EQ(menu.GetSubMenu(0)->GetMenuItemCount(), 3);
    // Separators count as positions, which puts the exit command at 2.
    EXPECT_EQ(menu.GetSubMenu(0)->GetMenuItemID(2), 57665u);
    menu.GetSubMenu(1)->GetMenuString(32784, text, MF_BYCOMMAND);
    EXPECT_EQ(text, "Full Screen\tF11");
    CMenu missing;
    EXPECT_FALSE(missing.LoadMenu(999));
}

// Handles 10 and 11 and ticks 11 in the update pass; 12 has no handler.
class MenuOwner : public CFrameWnd {
public:
    explicit MenuOwner(Log& log) : m_log(log) { }
    // Command 12 goes to the base class, which finds no handler, and the update pass greys the
    // item for that reason.
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override
    {
        if (id != 10 && id != 11)
            return CFrameWnd::OnCmdMsg(id, code, extra, info);
        if (code == CN_UPDATE_COMMAND_UI) {
            static_cast<CCmdUI*>(extra)->SetCheck(id == 11);
            return TRUE;
        }
        // With info set, the caller only asks whether a handler exists. That is answered with TRUE
        // but not logged, so the log holds only commands really carried out.
        if (!info)
            m_log.push_back(pf::FormatC("command %u", id));
        return TRUE;
    }

private:
    // Held by reference, so the log must outlive the owner; the test declares it first.
    Log& m_log;
};

TEST(Menu, ATrackedChoiceReachesTheOwnerAfterTheUpdatePassAndADismissSendsNothing)
{
    Driver driver;
    Log log;
    MenuOwner owner(log);
    ASSERT_TRUE(owner.Create(nullptr, "owner", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 100, 100)));
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 10, "Ten");
    menu.AppendMenu(MF_STRING | MF_CHECKED, 11, "Eleven");
    menu.AppendMenu(MF_STRING, 12, "Twelve");

    // The answer is set up beforehand because TrackPopupMenu returns only once the menu is closed.
    // Each answer serves one call.
    driver.ChooseMenuItem(11);
    EXPECT_TRUE(menu.TrackPopupMenu(TPM_RIGHTBUTTON, 40, 40, &owner));
    EXPECT_TRUE(log.empty()) << "the command is posted";
    driver.Pump();
    EXPECT_EQ(log, (Log{"command 11"}));
    // The driver keeps the menu as it was shown, after the update pass, so the checks and greying
    // can be read here.
    ASSERT_EQ(driver.LastMenu().size(), 3u);
    EXPECT_FALSE(driver.LastMenu()[0].checked);
    EXPECT_TRUE(driver.LastMenu()[1].checked);
    EXPECT_FALSE(driver.LastMenu()[2].enabled) << "nobody handles 12";

    log.clear();
    driver.ChooseMenuItem(12); // greyed: cannot be chosen
    EXPECT_FALSE(menu.TrackPopupMenu(0, 40, 40, &owner));
    // Choosing 0 dismisses the menu, which gives the same result as having no answer at all.
    driver.ChooseMenuItem(0);
    EXPECT_FALSE(menu.TrackPopupMenu(0, 40, 40, &owner));
    EXPECT_FALSE(menu.TrackPopupMenu(0, 40, 40, &owner)); // no answer: dismissed
    driver.ChooseMenuItem(10);
    // With TPM_RETURNCMD the chosen id is the return value and no command is posted, which the
    // pump and the empty log confirm.
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 40, 40, &owner), 10);
    driver.Pump();
    EXPECT_TRUE(log.empty());
}

} // namespace
