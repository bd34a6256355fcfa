// The edit box: typing, change notices, selection, the clipboard and the
// mouse.
#include <gtest/gtest.h>

#include "platform/window/WindowTestSupport.h"
#include "platform/window/controls/Edit.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/input/Clipboard.h"

namespace {

using pf::ui::test::Driver;
using pf::ui::test::KeycodeOf;
using pf_test::Log;
using pf_test::Only;
using pf_test::ProbeWnd;

// Drives one edit box with synthetic keys and mouse input and checks its text, its selection and
// what its parent hears. Make has to come first in a test: it creates the parent and the box,
// gives the box the focus and empties the log, so later counts start from zero. Input goes through
// driver, the box changes and notifies parent, and parent writes to log, which Changes filters.
class EditTest : public ::testing::Test {
protected:
    void Make(DWORD style)
    {
        ASSERT_TRUE(parent.CreateTop(CRect(0, 0, 300, 100)));
        ASSERT_TRUE(edit.Create(style | WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 60), &parent, 1024));
        edit.SetFocus();
        // Pumped before the log is cleared, so that notices from creation and from taking the
        // focus are not counted as the test's own.
        driver.Pump();
        log.clear();
    }
    void Chord(UINT modifier, UINT vk) { pf_test::Chord(driver, modifier, vk); }
    CString Text() const
    {
        CString text;
        edit.GetWindowText(text);
        return text;
    }
    // Matches the box's id, 1024 from Make, together with the code 768 that the parent gets for a
    // change of text.
    size_t Changes() const { return Only(log, {"COMMAND 1024 768"}).size(); }

    Driver driver;
    Log log;
    ProbeWnd parent{"P", log};
    CEdit edit;
};

TEST_F(EditTest, TypingInsertsAtTheCaretAndEveryChangeTellsTheParent)
{
    Make(ES_AUTOHSCROLL);
    driver.Type("Hello, World!");
    EXPECT_EQ(Text(), "Hello, World!");
    EXPECT_EQ(Changes(), 13u);
    driver.Key(KeycodeOf(VK_BACK));
    driver.Key(KeycodeOf(VK_HOME));
    driver.Key(KeycodeOf(VK_DELETE));
    driver.Key(KeycodeOf(VK_END));
    driver.Key(KeycodeOf(VK_LEFT));
    driver.Type("d");
    EXPECT_EQ(Text(), "ello, Worldd");
    edit.SetWindowText("set");
    // 13 typed characters, then Backspace, Delete, the "d" and SetWindowText make 13 + 4 = 17.
    // Home, End and Left only move the caret and add nothing.
    EXPECT_EQ(Changes(), 17u);
    int start = -1, end = -1;
    edit.GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
}

TEST_F(EditTest, GainingAndLosingTheFocusTellTheParent)
{
    Make(ES_AUTOHSCROLL);
    parent.SetFocus();
    edit.SetFocus();
    // The parent taking the focus brings code 512, and the box getting it back brings 256.
    EXPECT_EQ(Only(log, {"COMMAND 1024"}), (Log{"P:COMMAND 1024 512", "P:COMMAND 1024 256"}));
}

TEST_F(EditTest, ShiftSelectsAndTheClipboardKeysCopyCutAndPaste)
{
    Make(ES_AUTOHSCROLL);
    driver.Type("one two");
    Chord(VK_SHIFT, VK_LEFT);
    Chord(VK_SHIFT, VK_LEFT);
    Chord(VK_SHIFT, VK_LEFT);
    Chord(VK_CONTROL, 'C');
    EXPECT_EQ(pf::GetClipboardText(), "two");
    // Copying left the selection in place, so the cut takes the same "two" and leaves "one " with
    // its space.
    Chord(VK_CONTROL, 'X');
    EXPECT_EQ(Text(), "one ");
    driver.Key(KeycodeOf(VK_HOME));
    Chord(VK_CONTROL, 'V');
    EXPECT_EQ(Text(), "twoone ");
    Chord(VK_CONTROL, 'A');
    Chord(VK_SHIFT, VK_DELETE);
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(pf::GetClipboardText(), "twoone ");
    pf::SetClipboardText("first line\r\nsecond");
    Chord(VK_SHIFT, VK_INSERT);
    EXPECT_EQ(Text(), "first line") << "one line only";
}

TEST_F(EditTest, MultiLineBoxesBreakLinesAndReadOnlyBoxesChangeNothing)
{
    Make(ES_MULTILINE | ES_AUTOVSCROLL);
    driver.Type("ab");
    driver.Key(KeycodeOf(VK_RETURN));
    driver.Type("cd");
    EXPECT_EQ(Text(), "ab\r\ncd");
    EXPECT_EQ(edit.GetLineCount(), 2);
    // The caret stands after "cd", at column 2 of the second line; Up keeps the column, so X lands
    // after "ab".
    driver.Key(KeycodeOf(VK_UP));
    driver.Type("X");
    EXPECT_EQ(Text(), "abX\r\ncd");

    edit.SetReadOnly(TRUE);
    const size_t changes = Changes();
    driver.Type("zz");
    driver.Key(KeycodeOf(VK_BACK));
    Chord(VK_CONTROL, 'V');
    EXPECT_EQ(Text(), "abX\r\ncd");
    EXPECT_EQ(Changes(), changes);
}

TEST_F(EditTest, AClickPlacesTheCaretAndADragSelects)
{
    Make(ES_AUTOHSCROLL);
    edit.SetWindowText("abcdef");
    CRect box;
    edit.GetWindowRect(&box);
    // The box is 200 wide and the text short, so a point 5 from the right edge lies beyond the
    // last character and the caret goes to 6.
    driver.Click(CPoint(box.right - 5, box.CenterPoint().y));
    int start = -1, end = -1;
    edit.GetSel(start, end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 6);
    driver.Press(CPoint(box.left + 1, box.CenterPoint().y));
    driver.Move(CPoint(box.right - 5, box.CenterPoint().y));
    driver.Release(CPoint(box.right - 5, box.CenterPoint().y));
    edit.GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 6);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

} // namespace
