// The list box: items kept in order, selections by the user notified to the
// parent, selections by the program not, and the selected row drawn.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/gdiplus/PixelProbe.h"
#include "platform/window/controls/ListBox.h"
#include "platform/window/dialogs/Dialog.h"
#include "platform/window/display/TestDriver.h"

namespace {

using pf::ui::test::Driver;
using pf::ui::test::KeycodeOf;

constexpr UINT kListDialog = 120;
constexpr int kList = 1043;

// A dialog that records the list's notifications as (code, selection then).
class ListDialog : public CDialog {
public:
    ListDialog() : CDialog(kListDialog) { }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // The selection is read during the notification, so a recorded pair shows that the list
        // had already changed when its parent was told.
        if (LOWORD(wParam) == kList)
            seen.emplace_back(HIWORD(wParam), List().GetCurSel());
        return CDialog::OnCommand(wParam, lParam);
    }
    // The unchecked cast relies on SetUp, which proves with a dynamic_cast that the control is a
    // CListBox.
    CListBox& List() { return *static_cast<CListBox*>(GetDlgItem(kList)); }
    std::vector<std::pair<UINT, int>> seen;
};

class ListBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The template has to be registered before Create can find it by its number. LBS_NOTIFY
        // makes the list report to the dialog, and without a sort style the three names keep rows
        // 0, 1 and 2.
        pf::ui::RegisterDialogResource(kListDialog,
            {"Pick", 160, 120, {{"LISTBOX", "", kList, WS_TABSTOP | LBS_NOTIFY, 5, 5, 150, 60}}});
        ASSERT_TRUE(dialog.Create(kListDialog));
        ASSERT_NE(dynamic_cast<CListBox*>(dialog.GetDlgItem(kList)), nullptr)
            << "the template made a list box";
        for (const char* name : {"alpha.so", "beta.so", "gamma.so"})
            List().AddString(name);
        driver.Pump();
    }
    CListBox& List() { return dialog.List(); }
    // The screen point in the middle of a row.
    CPoint RowPoint(int index)
    {
        // Rows start 1 pixel below the client's top, so with rows of height h the middle of row 2
        // is at 1 + 2h + h/2. The index is not checked, which lets a test aim below the last row.
        CPoint point(20, 1 + index * List().GetItemHeight() + List().GetItemHeight() / 2);
        List().ClientToScreen(&point);
        return point;
    }

    // Declared before the dialog and so destroyed after it: the dialog's window goes while the
    // driver still exists.
    Driver driver;
    ListDialog dialog;
};

TEST_F(ListBoxTest, AClickSelectsTheRowAndNotifiesTheParent)
{
    driver.Click(RowPoint(2));
    EXPECT_EQ(List().GetCurSel(), 2);
    CString text;
    // The return value is the text's length, 8 for "gamma.so".
    EXPECT_EQ(List().GetText(2, text), 8);
    EXPECT_EQ(text, "gamma.so");
    ASSERT_EQ(dialog.seen.size(), 1u);
    EXPECT_EQ(dialog.seen[0], std::make_pair(UINT(LBN_SELCHANGE), 2));

    // The same row again changes nothing; a double-click on it is reported.
    driver.Clock().Advance(1000);
    // The second that has passed keeps this click from pairing with the first one. It pairs with
    // the next click instead, which adds the single LBN_DBLCLK.
    driver.Click(RowPoint(2));
    driver.Click(RowPoint(2));
    ASSERT_EQ(dialog.seen.size(), 2u);
    EXPECT_EQ(dialog.seen[1].first, UINT(LBN_DBLCLK));

    // Below the last row nothing is chosen.
    driver.Click(RowPoint(5));
    EXPECT_EQ(List().GetCurSel(), 2);
}

TEST_F(ListBoxTest, KeysMoveTheSelectionWithinTheList)
{
    // Keys go to the focused window, so the list needs the focus first. Nothing is selected yet,
    // and the first Down therefore picks row 0.
    List().SetFocus();
    const struct {
        UINT vk;
        int selected;
    } steps[]
        = {{VK_DOWN, 0}, {VK_DOWN, 1}, {VK_END, 2}, {VK_DOWN, 2}, {VK_HOME, 0}, {VK_UP, 0}, {VK_NEXT, 2}};
    for (const auto& step : steps) {
        driver.Key(KeycodeOf(step.vk));
        EXPECT_EQ(List().GetCurSel(), step.selected) << "key " << step.vk;
    }
    // Only real changes are notified: down, down, end, home, page down.
    ASSERT_EQ(dialog.seen.size(), 5u);
    for (const auto& [code, selected] : dialog.seen)
        EXPECT_EQ(code, UINT(LBN_SELCHANGE));
    EXPECT_EQ(dialog.seen.back().second, 2);
}

TEST_F(ListBoxTest, TheProgramsChangesKeepTheSelectionOnItsItemWithoutNotifying)
{
    // The selection follows its item: inserting at 0 moves beta.so from 1 to 2, and deleting row 0
    // moves it back. DeleteString returns the number of items left, 3 and then 2.
    EXPECT_EQ(List().SetCurSel(1), 1);
    EXPECT_EQ(List().InsertString(0, "aardvark.so"), 0);
    EXPECT_EQ(List().GetCurSel(), 2) << "still beta.so";
    EXPECT_EQ(List().DeleteString(0), 3);
    EXPECT_EQ(List().GetCurSel(), 1);
    EXPECT_EQ(List().DeleteString(1), 2);
    EXPECT_EQ(List().GetCurSel(), LB_ERR) << "its item is gone";

    // Two items remain, so 2 is the first index past the end. A failed GetText also empties the
    // string it was given.
    for (int index : {-2, 2, 7}) {
        CString text("kept");
        EXPECT_EQ(List().GetText(index, text), LB_ERR) << index;
        EXPECT_TRUE(text.IsEmpty());
        EXPECT_EQ(List().SetCurSel(index), LB_ERR) << index;
        EXPECT_EQ(List().DeleteString(UINT(index)), LB_ERR) << index;
    }
    // Inserting at 2, the current count, would still append; 3 would leave a gap.
    EXPECT_EQ(List().InsertString(3, "x"), LB_ERR);
    EXPECT_EQ(List().InsertString(-2, "x"), LB_ERR);
    EXPECT_EQ(List().GetCount(), 2);
    // Clearing the selection returns -1, the same value as LB_ERR, so the result cannot tell
    // success from failure.
    EXPECT_EQ(List().SetCurSel(-1), -1);
    EXPECT_EQ(List().GetCurSel(), LB_ERR);
    EXPECT_TRUE(dialog.seen.empty());
    List().ResetContent();
    EXPECT_EQ(List().GetCount(), 0);
}

TEST_F(ListBoxTest, TheSelectedRowIsHighlighted)
{
    List().SetFocus();
    List().SetCurSel(1);
    driver.Pump();
    CRect list;
    List().GetClientRect(&list);
    Gdiplus::Bitmap shot(list.Width(), list.Height());
    ASSERT_TRUE(List().CaptureClientImage(shot, 0, 0, list.Width(), list.Height()));
    const int row = List().GetItemHeight();
    // The right end of each row holds no text: background or highlight.
    EXPECT_COLOUR(shot, list.Width() - 4, 1 + row / 2, 0xFFFFFFFF, 0);
    // The 1 is the same top offset as in RowPoint; row 1 alone has the highlight colour.
    EXPECT_COLOUR(shot, list.Width() - 4, 1 + row + row / 2, 0xFF0078D7, 0);
    EXPECT_COLOUR(shot, list.Width() - 4, 1 + 2 * row + row / 2, 0xFFFFFFFF, 0);
}

} // namespace
