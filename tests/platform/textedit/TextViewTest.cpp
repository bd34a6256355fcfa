// The text view, off-screen under the test driver: keys, the mouse, the
// wheel and the scroll bars, the edit operations and what they report,
// the draw-one-line hook, and drawing with and without a window.
#include "platform/textedit/TextView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/PixelProbe.h"
#include "platform/window/WindowTestSupport.h"
#include "platform/window/controls/Menu.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/input/Clipboard.h"
#include "support/Golden.h"

namespace {

using pf::textedit::TextAction;
using pf::textedit::TextLinePainter;
using pf::textedit::TextPos;
using pf::textedit::TextScrollBar;
using pf::textedit::TextView;
using pf::ui::test::Driver;
using pf::ui::test::KeycodeOf;
using pf_test::Log;
using pf_test::ProbeWnd;

// Exercises a text view with synthetic input and reads back its text, selection, scroll position
// and pixels. The fixture puts a 300 by 200 view with the focus in a parent window and records
// what the buffer's edit callback reports; Press and Chord send keys, while Cell, Edge and InBar
// turn columns, lines and bar offsets into screen points for the mouse. Time moves by the driver's
// clock, so tests advance it to keep clicks apart or to let a held arrow repeat. The drawing tests
// paint into a bitmap, and the last one takes a screenshot of the window.
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A key with the modifiers held around it (0: none).
struct Key {
    UINT vk;
    std::vector<UINT> modifiers;
};

// The last line gets no break, so Lines(100) has exactly 100 lines, the last with index 99.
std::string Lines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "line " + std::to_string(i) + (i + 1 < count ? "\r\n" : "");
    return text;
}

// A view of assembler text whose lines draw in the colours of the words
// that start them, as a code view draws its runs.
class ColouredView : public TextView {
public:
    // Blocks are given as first and end column, the end not included: in "addps xmm0,x;" 0 to 5 is
    // the mnemonic, 5 to 6 the blank and 6 to 10 the register. A line that starts with addps must
    // therefore have at least 10 characters.
    void DrawLineText(TextLinePainter& painter) override
    {
        const std::string& text = painter.GetText();
        if (text.rfind("addps", 0) != 0)
            return; // lines of other words draw nothing
        painter.DrawBlock(0, 5, kMagenta);
        painter.DrawBlock(5, 6, RGB(0, 0, 0));
        painter.DrawBlock(6, 10, kBlue);
        painter.DrawBlock(10, int(text.size()), RGB(0, 0, 0));
    }
};

class TextViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(parent.CreateTop(CRect(100, 100, 500, 400)));
        ASSERT_TRUE(view.Create(WS_VISIBLE, CRect(10, 10, 310, 210), &parent, 3));
        view.GetBuffer().SetEditCallback([this](TextAction action, const std::string& text) {
            heard.push_back({action, text});
        });
        // Keys go to the window with the focus, so without this typed text would not arrive in the
        // view.
        view.SetFocus();
        driver.Pump();
    }

    // Modifiers go down in the order given and come up in reverse, around one full press of the
    // key. None stays held for the next press.
    void Press(const Key& key)
    {
        for (UINT modifier : key.modifiers)
            driver.KeyDown(KeycodeOf(modifier));
        driver.Key(KeycodeOf(key.vk));
        for (auto it = key.modifiers.rbegin(); it != key.modifiers.rend(); ++it)
            driver.KeyUp(KeycodeOf(*it));
    }
    void Chord(UINT modifier, UINT vk) { Press({vk, {modifier}}); }
    // Gives a case a fresh start: SetText drops the undo history, the selection becomes a bare
    // caret, and earlier reports are forgotten.
    void Put(const std::string& text, TextPos caret)
    {
        view.SetText(text);
        view.SetSelection(caret, caret);
        heard.clear();
    }
    // The screen point of a character cell's middle (line on view from the
    // top line, column).
    CPoint Cell(int line, int column) const
    {
        // The half column aims at the middle of the cell, where a double click hits the character
        // without doubt.
        CPoint point(int((float(column) + 0.5f) * view.GetCharWidth()),
            line * view.GetLineHeight() + view.GetLineHeight() / 2);
        view.ClientToScreen(&point);
        return point;
    }
    // The screen point at the left edge of a column.
    CPoint Edge(int line, int column) const
    {
        // One pixel to the right of the edge, so that rounding the column down to whole pixels
        // cannot land in the column before. A click there puts the caret before that column's
        // character.
        CPoint point(int(float(column) * view.GetCharWidth()) + 1,
            line * view.GetLineHeight() + view.GetLineHeight() / 2);
        view.ClientToScreen(&point);
        return point;
    }
    // Takes a distance along the bar and stays in the middle across it. The direction is told by
    // the bar's address, so the bar has to be the view's own object, not a copy.
    CPoint InBar(const TextScrollBar& bar, int along) const
    {
        const CRect& r = bar.GetRect();
        CPoint point = &bar == &view.GetVerticalScrollBar() ? CPoint(r.CenterPoint().x, r.top + along)
                                                            : CPoint(r.left + along, r.CenterPoint().y);
        view.ClientToScreen(&point);
        return point;
    }
    std::vector<TextAction> Actions() const
    {
        std::vector<TextAction> actions;
        for (const auto& h : heard)
            actions.push_back(h.first);
        return actions;
    }

    // The view is declared after the parent and the driver, so it is destroyed before them.
    Driver driver;
    Log log;
    ProbeWnd parent{"P", log};
    TextView view;
    std::vector<std::pair<TextAction, std::string>> heard;
};

// ---------------------------------------------------------------------------
// Editing and what it reports

TEST_F(TextViewTest, TypedTextIsUndoneAsOneGroupAndRedoneWhole)
{
    driver.Type("abc");
    EXPECT_EQ(view.GetText(), "abc");
    Chord(VK_CONTROL, 'Z');
    EXPECT_EQ(view.GetText(), "");
    EXPECT_EQ(view.GetCaret(), (TextPos{0, 0}));
    Chord(VK_CONTROL, 'Y');
    EXPECT_EQ(view.GetText(), "abc");
    EXPECT_EQ(view.GetCaret(), (TextPos{0, 3}));
    // The undo group joins the three characters, but the callback still hears of each one on its
    // own.
    EXPECT_EQ(Actions(),
        (std::vector<TextAction>{
            TextAction::Typing, TextAction::Typing, TextAction::Typing, TextAction::Undo, TextAction::Redo}));
    // A move ends the group: the next typing is undone on its own.
    driver.Key(KeycodeOf(VK_LEFT));
    // The caret stood before the c, so this gives "abxc"; the undo takes out the x and leaves the
    // earlier typing alone.
    driver.Type("x");
    Chord(VK_CONTROL, 'Z');
    EXPECT_EQ(view.GetText(), "abc");
}

TEST_F(TextViewTest, EveryEditOperationIsReportedOnceAndCopyToo)
{
    struct Step {
        const char* what;
        std::vector<Key> keys;
        std::string text;
        TextAction action;
        std::string reported;
    };
    pf::SetClipboardText("xy");
    // The steps build on each other: each starts from the text, selection, clipboard and history
    // the step before left. The cut removes what select all had marked, and the second paste
    // brings back the same xy. Paste and typing report the text put in; cut, delete, undo and redo
    // report an empty one.
    const Step steps[] = {
        {"paste", {{'V', {VK_CONTROL}}}, "xy", TextAction::Paste, "xy"},
        {"copy without a selection", {{'C', {VK_CONTROL}}}, "xy", TextAction::Copy, ""},
        {"select all and copy", {{'A', {VK_CONTROL}}, {VK_INSERT, {VK_CONTROL}}}, "xy", TextAction::Copy,
            "xy"},
        {"cut", {{VK_DELETE, {VK_SHIFT}}}, "", TextAction::Cut, ""},
        {"paste again", {{VK_INSERT, {VK_SHIFT}}}, "xy", TextAction::Paste, "xy"},
        {"backspace", {{VK_BACK, {}}}, "x", TextAction::Delete, ""},
        {"undo", {{VK_BACK, {VK_MENU}}}, "xy", TextAction::Undo, ""},
        {"redo", {{'Z', {VK_CONTROL, VK_SHIFT}}}, "x", TextAction::Redo, ""},
        {"return", {{VK_RETURN, {}}}, "x\r\n", TextAction::Typing, "\r\n"},
    };
    for (const Step& step : steps) {
        heard.clear();
        for (const Key& key : step.keys)
            Press(key);
        EXPECT_EQ(view.GetText(), step.text) << step.what;
        ASSERT_FALSE(heard.empty()) << step.what;
        EXPECT_EQ(heard.back().first, step.action) << step.what;
        EXPECT_EQ(heard.back().second, step.reported) << step.what;
        // Exactly one report for each step; in the third step this also shows that selecting all
        // is not reported.
        EXPECT_EQ(heard.size(), 1u) << step.what;
    }
    // Undo with nothing left to undo reports nothing.
    view.SetText("");
    heard.clear();
    Chord(VK_CONTROL, 'Z');
    EXPECT_TRUE(heard.empty());
}

TEST_F(TextViewTest, SelectedCharactersMoveWithCutAndPaste)
{
    Put("abcdef", {0, 0});
    // Shift with Right extends the selection by one character a press, from the anchor at 0 to 3.
    for (int i = 0; i < 3; ++i)
        Chord(VK_SHIFT, VK_RIGHT);
    EXPECT_EQ(view.GetSelectedText(), "abc");
    Chord(VK_CONTROL, 'X');
    EXPECT_EQ(view.GetText(), "def");
    EXPECT_EQ(pf::GetClipboardText(), "abc");
    // The caret has to leave the place of the cut, or the paste would just put the text back where
    // it was.
    Chord(VK_CONTROL, VK_END);
    Chord(VK_CONTROL, 'V');
    EXPECT_EQ(view.GetText(), "defabc");
    EXPECT_EQ(view.GetCaret(), (TextPos{0, 6}));
}

TEST_F(TextViewTest, KeysMoveTheCaretAndEdit)
{
    struct Case {
        const char* what;
        std::string text;
        TextPos caret;
        std::vector<Key> keys;
        std::string result;
        TextPos anchor, end; // the selection afterwards
    };
    const Case cases[] = {
        {"Home goes to the first non-blank, then to the start", "  ab", {0, 4}, {{VK_HOME, {}}}, "  ab",
            {0, 2}, {0, 2}},
        {"Home twice", "  ab", {0, 4}, {{VK_HOME, {}}, {VK_HOME, {}}}, "  ab", {0, 0}, {0, 0}},
        {"End", "ab\r\ncd", {0, 0}, {{VK_END, {}}}, "ab\r\ncd", {0, 2}, {0, 2}},
        {"Ctrl+End, Shift+Ctrl+Home", "ab\r\ncd", {0, 1},
            {{VK_END, {VK_CONTROL}}, {VK_HOME, {VK_CONTROL, VK_SHIFT}}}, "ab\r\ncd", {1, 2}, {0, 0}},
        {"Down keeps the column over a short line", "abcdef\r\nx\r\nabcdef", {0, 5},
            {{VK_DOWN, {}}, {VK_DOWN, {}}}, "abcdef\r\nx\r\nabcdef", {2, 5}, {2, 5}},
        {"Up on the first line goes to its start", "abc", {0, 2}, {{VK_UP, {}}}, "abc", {0, 0}, {0, 0}},
        {"Ctrl+Right to the next word", "one two", {0, 0}, {{VK_RIGHT, {VK_CONTROL}}}, "one two", {0, 4},
            {0, 4}},
        {"Ctrl+Left to the word's start", "one two", {0, 7}, {{VK_LEFT, {VK_CONTROL}}}, "one two", {0, 4},
            {0, 4}},
        {"Shift+Left selects, Left collapses to the left side", "abcd", {0, 3},
            {{VK_LEFT, {VK_SHIFT}}, {VK_LEFT, {VK_SHIFT}}, {VK_LEFT, {}}}, "abcd", {0, 1}, {0, 1}},
        {"Right steps over a whole character", "a\xc3\xa9z", {0, 1}, {{VK_RIGHT, {}}}, "a\xc3\xa9z", {0, 3},
            {0, 3}},
        {"Backspace at a line's start joins it to the one before", "ab\r\ncd", {1, 0}, {{VK_BACK, {}}},
            "abcd", {0, 2}, {0, 2}},
        {"Delete at a line's end joins the next", "ab\ncd", {0, 2}, {{VK_DELETE, {}}}, "abcd", {0, 2},
            {0, 2}},
        {"Delete removes the selection", "abcd", {0, 0}, {{VK_RIGHT, {VK_SHIFT}}, {VK_DELETE, {}}}, "bcd",
            {0, 0}, {0, 0}},
        {"Return keeps the line's indent", "\t ab", {0, 4}, {{VK_RETURN, {}}}, "\t ab\r\n\t ", {1, 2},
            {1, 2}},
        {"Tab types a tab", "ab", {0, 1}, {{VK_TAB, {}}}, "a\tb", {0, 2}, {0, 2}},
        {"a typed character replaces the selection", "abc", {0, 0}, {{VK_END, {VK_SHIFT}}, {'Q', {VK_SHIFT}}},
            "Q", {0, 1}, {0, 1}},
        {"Page Down moves a page less one line", Lines(100), {0, 0}, {{VK_NEXT, {}}}, Lines(100), {11, 0},
            {11, 0}},
        {"Page Up from there comes back", Lines(100), {11, 0}, {{VK_PRIOR, {}}}, Lines(100), {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        Put(c.text, c.caret);
        for (const Key& key : c.keys)
            Press(key);
        EXPECT_EQ(view.GetText(), c.result) << c.what;
        EXPECT_EQ(view.GetAnchor(), c.anchor) << c.what;
        EXPECT_EQ(view.GetCaret(), c.end) << c.what;
    }
}

TEST_F(TextViewTest, AnEditThatReplacesTheTextBehindTheViewLeavesTheCaretInside)
{
    Put("abc\r\ndef", {1, 3});
    // This takes the place of the fixture's callback, so nothing is recorded in this test.
    view.GetBuffer().SetEditCallback(
        [this](TextAction, const std::string&) { view.GetBuffer().SetText("z"); });
    driver.Type("q");
    EXPECT_EQ(view.GetText(), "z");
    EXPECT_EQ(view.GetCaret(), (TextPos{0, 1}));
    driver.Key(KeycodeOf(VK_LEFT));
    EXPECT_EQ(view.GetCaret(), (TextPos{0, 0}));
    // Lets the view paint once more with the shorter text.
    driver.Pump();
}

// ---------------------------------------------------------------------------
// Keys against the parents, and the edit commands

// A parent that takes every key press its children let through, as a frame
// with accelerators for the edit keys would.
class GreedyParent : public ProbeWnd {
public:
    using ProbeWnd::ProbeWnd;
    // TRUE tells the message loop that the key is dealt with, so the focused window does not get
    // it. Other messages, key releases among them, go on as usual.
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message != WM_KEYDOWN)
            return FALSE;
        taken.push_back(UINT(msg->wParam));
        return TRUE;
    }
    std::vector<UINT> taken;
};

TEST_F(TextViewTest, EditChordsReachTheViewBeforeItsParentsAccelerators)
{
    GreedyParent greedy("G", log);
    ASSERT_TRUE(greedy.CreateTop(CRect(600, 100, 900, 300)));
    TextView inner;
    ASSERT_TRUE(inner.Create(WS_VISIBLE, CRect(0, 0, 300, 200), &greedy, 1));
    inner.SetText("copy me");
    inner.SelectAll();
    inner.SetFocus();
    // Empties the clipboard, so that the text found after Ctrl+C can only come from that copy.
    pf::SetClipboardText("");
    Chord(VK_CONTROL, 'C');
    EXPECT_EQ(pf::GetClipboardText(), "copy me");
    Chord(VK_CONTROL, 'Z');
    // The selection still covers the whole text, so pasting the copied words over it leaves the
    // text the same. Ctrl+Z before it had nothing to undo.
    Chord(VK_SHIFT, VK_INSERT);
    EXPECT_EQ(inner.GetText(), "copy me");
    // Plain keys pass the parents first: a host can take Tab and Escape.
    driver.Key(KeycodeOf(VK_TAB));
    driver.Key(KeycodeOf(VK_ESCAPE));
    EXPECT_EQ(inner.GetText(), "copy me");
    // The modifiers are key presses too and do reach the parent: Ctrl for each of two chords,
    // Shift for one, then Tab and Escape. C, Z and Insert are absent, because the view took them
    // first.
    EXPECT_EQ(greedy.taken, (std::vector<UINT>{VK_CONTROL, VK_CONTROL, VK_SHIFT, VK_TAB, VK_ESCAPE}));
}

// An update pass that records what it was told.
class RecordingCmdUI : public CCmdUI {
public:
    // Just notes the answer and does not call the base class, so no menu item has to stand behind
    // the object.
    void Enable(BOOL on) override { enabled = on != FALSE; }
    bool enabled = false;
};

TEST_F(TextViewTest, TheEditCommandsRunTheOperationsAndSayWhenTheyCan)
{
    Put("alpha", {0, 0});
    // Asks as a menu update would. The view has to handle the update even where the command cannot
    // run, and then answer with a disabled state.
    auto canRun = [this](UINT id) {
        RecordingCmdUI ui;
        ui.m_nID = id;
        EXPECT_TRUE(view.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr));
        return ui.enabled;
    };
    pf::SetClipboardText("");
    // Copy needs a selection, paste a text on the clipboard and undo a history; at this point
    // there is none of the three.
    EXPECT_FALSE(canRun(ID_EDIT_COPY));
    EXPECT_FALSE(canRun(ID_EDIT_PASTE));
    EXPECT_FALSE(canRun(ID_EDIT_UNDO));
    EXPECT_TRUE(canRun(ID_EDIT_SELECT_ALL));
    view.SendMessage(WM_COMMAND, ID_EDIT_SELECT_ALL);
    view.SendMessage(WM_COMMAND, ID_EDIT_COPY);
    EXPECT_EQ(pf::GetClipboardText(), "alpha");
    EXPECT_TRUE(canRun(ID_EDIT_CUT));
    view.SendMessage(WM_COMMAND, ID_EDIT_CLEAR);
    EXPECT_EQ(view.GetText(), "");
    EXPECT_TRUE(canRun(ID_EDIT_UNDO));
    view.SendMessage(WM_COMMAND, ID_EDIT_UNDO);
    EXPECT_EQ(view.GetText(), "alpha");
    EXPECT_TRUE(canRun(ID_EDIT_REDO));
    // Clear without a selection removes nothing.
    view.SetSelection({0, 2}, {0, 2});
    // With a bare caret the command does nothing, unlike the Delete key, which would take the next
    // character.
    view.SendMessage(WM_COMMAND, ID_EDIT_CLEAR);
    EXPECT_EQ(view.GetText(), "alpha");
    // Select all and the empty Clear are missing from the list: neither is an edit operation.
    EXPECT_EQ(Actions(), (std::vector<TextAction>{TextAction::Copy, TextAction::Delete, TextAction::Undo}));
}

// ---------------------------------------------------------------------------
// Mouse, wheel and scroll bars

TEST_F(TextViewTest, APressPlacesTheCaretADragSelectsAndADoubleClickTakesAWord)
{
    Put("alpha beta\r\ngamma", {0, 0});
    driver.Click(Edge(0, 3));
    EXPECT_EQ(view.GetCaret(), (TextPos{0, 3}));
    EXPECT_FALSE(view.HasSelection());
    driver.KeyDown(KeycodeOf(VK_SHIFT));
    // With Shift held the press moves the caret but keeps the anchor of the click before.
    driver.Click(Edge(1, 2));
    driver.KeyUp(KeycodeOf(VK_SHIFT));
    EXPECT_EQ(view.GetAnchor(), (TextPos{0, 3}));
    EXPECT_EQ(view.GetCaret(), (TextPos{1, 2}));

    // Time has to pass before the next press, or it could count as the second click of a double
    // click.
    driver.Advance(1000);
    // The press sets the anchor at {0, 1}; each move takes the caret along, over the line break to
    // {1, 5}. The release must also give the capture back.
    driver.Press(Edge(0, 1));
    driver.Move(Edge(0, 4));
    driver.Move(Edge(1, 5));
    driver.Release(Edge(1, 5));
    EXPECT_EQ(view.GetSelectedText(), "lpha beta\r\ngamma");
    EXPECT_EQ(CWnd::GetCapture(), nullptr);

    driver.Advance(1000);
    // Column 7 is the e of beta, and the word runs from column 6 to 10. The anchor goes to its
    // start and the caret to its end.
    driver.Click(Cell(0, 7));
    driver.Click(Cell(0, 7));
    EXPECT_EQ(view.GetAnchor(), (TextPos{0, 6}));
    EXPECT_EQ(view.GetCaret(), (TextPos{0, 10}));
    EXPECT_EQ(view.GetSelectedText(), "beta");
}

TEST_F(TextViewTest, ColumnsFollowTabsAndCharacters)
{
    // On the screen the tab fills columns 0 to 3, x is in column 4, the two-byte letter in 5 and y
    // in 6. In bytes these start at 0, 1, 2 and 4, so a click at column 6 gives index 4.
    Put("\tx\xc3\xa9y", {0, 0});
    driver.Click(Edge(0, 4));
    EXPECT_EQ(view.GetCaret(), (TextPos{0, 1})) << "a tab reaches column 4";
    driver.Advance(1000);
    driver.Click(Edge(0, 6));
    EXPECT_EQ(view.GetCaret(), (TextPos{0, 4})) << "one column for the two bytes of the letter";
    driver.Advance(1000);
    // Column 1 is closer to the tab's left edge than to its right edge at column 4, so the caret
    // goes before the tab.
    driver.Click(Edge(0, 1));
    EXPECT_EQ(view.GetCaret(), (TextPos{0, 0})) << "the nearer side of the tab";
}

// A window that keeps the mouse capture and passes the mouse on to its view,
// as the hosts of the code and text windows do.
class CapturingHost : public CWnd {
public:
    TextView view;
    // The view lies at the host's client origin, so the point needs no conversion. The capture is
    // taken again after the view has had the message, because the view's own handling of a press
    // or release can change it.
    void Forward(UINT message, UINT flags, CPoint point)
    {
        view.SendMessage(message, flags, MAKELPARAM(WORD(point.x), WORD(point.y)));
        SetCapture();
    }
    void OnLButtonDown(UINT flags, CPoint point) override { Forward(WM_LBUTTONDOWN, flags, point); }
    void OnMouseMove(UINT flags, CPoint point) override { Forward(WM_MOUSEMOVE, flags, point); }
    void OnLButtonUp(UINT flags, CPoint point) override { Forward(WM_LBUTTONUP, flags, point); }
};

TEST_F(TextViewTest, ADragGoesOnUnderAHostThatKeepsTheCapture)
{
    CapturingHost host;
    ASSERT_TRUE(host.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(10, 220, 310, 290), &parent, 7));
    ASSERT_TRUE(host.view.Create(WS_VISIBLE, CRect(0, 0, 300, 70), &host, 3));
    host.view.SetText("one two three");
    host.view.SetFocus();
    host.SetCapture();
    auto at = [&](int column) {
        CPoint point(int(float(column) * host.view.GetCharWidth()) + 1, 5);
        host.view.ClientToScreen(&point);
        return point;
    };
    // Columns 4 to 7 are "two". The press and the moves arrive at the host and reach the view
    // through Forward, so the view has to select without holding the capture itself.
    driver.Press(at(4));
    EXPECT_EQ(CWnd::GetCapture(), &host);
    driver.Move(at(7));
    driver.Release(at(7));
    EXPECT_EQ(host.view.GetSelectedText(), "two");
    EXPECT_EQ(CWnd::GetCapture(), &host);
    // The test took the capture, so it gives it back before the host goes.
    ReleaseCapture();
}

TEST_F(TextViewTest, TheWheelScrollsThreeLinesANotchWithinTheText)
{
    Put(Lines(100), {0, 0});
    const CPoint middle = Cell(3, 3);
    // One notch is 120, and a negative value scrolls down; two notches of three lines make 6.
    driver.Wheel(middle, -120);
    driver.Wheel(middle, -120);
    EXPECT_EQ(view.GetTopLine(), 6);
    for (int i = 0; i < 10; ++i)
        driver.Wheel(middle, 120);
    EXPECT_EQ(view.GetTopLine(), 0);
    // Forty notches ask for 120 lines. The scrolling stops at 99, with the last line at the top of
    // the view.
    driver.Wheel(middle, -120 * 40);
    EXPECT_EQ(view.GetTopLine(), 99) << "never below the last line";
    EXPECT_EQ(view.GetCaret(), (TextPos{0, 0})) << "the wheel leaves the caret";
}

TEST_F(TextViewTest, ScrollBarsAppearWhenTheTextDoesNotFitAndScrollIt)
{
    Put("short", {0, 0});
    driver.Pump();
    EXPECT_FALSE(view.GetVerticalScrollBar().IsShown());
    EXPECT_FALSE(view.GetHorizontalScrollBar().IsShown());

    Put(Lines(100), {0, 0});
    driver.Pump();
    const TextScrollBar& bar = view.GetVerticalScrollBar();
    ASSERT_TRUE(bar.IsShown());
    EXPECT_FALSE(view.GetHorizontalScrollBar().IsShown());
    const int length = bar.GetRect().Height();
    // Three pixels before the bar's end is inside the arrow. One click scrolls by one line.
    driver.Click(InBar(bar, length - 3)); // the down arrow
    EXPECT_EQ(view.GetTopLine(), 1);
    driver.Advance(1000);
    driver.Click(InBar(bar, length - 30)); // the track below the thumb
    // A click on the track scrolls by a page less one line: from 1, with 12 whole lines in sight,
    // to 12.
    EXPECT_EQ(view.GetTopLine(), 1 + view.GetVisibleLineCount() - 1);
    driver.Advance(1000);
    // Held on the up arrow, it repeats.
    driver.Press(InBar(bar, 3));
    driver.Advance(400 + 50 * 4);
    driver.Release(InBar(bar, 3));
    EXPECT_LT(view.GetTopLine(), 12 - 1 - 3);
    // The thumb dragged to the end shows the last line at the top.
    driver.Advance(1000);
    // Two pixels into the thumb, so the press takes hold of it and not of the track above.
    const int thumb = bar.ThumbOffset() + 2;
    driver.Press(InBar(bar, thumb));
    // The pointer goes 50 pixels past the bar's end; the thumb has to stop at the end of its
    // track.
    driver.Move(InBar(bar, length + 50));
    driver.Release(InBar(bar, length + 50));
    EXPECT_EQ(view.GetTopLine(), 99);

    // A long line brings the horizontal bar; the caret at its end scrolls.
    Put(std::string(200, 'w'), {0, 0});
    driver.Key(KeycodeOf(VK_END));
    driver.Pump();
    EXPECT_TRUE(view.GetHorizontalScrollBar().IsShown());
    // The line has 200 columns, so a left column above 150 means that the view has followed the
    // caret close to the line's end.
    EXPECT_GT(view.GetLeftColumn(), 150);
    driver.Key(KeycodeOf(VK_HOME));
    EXPECT_EQ(view.GetLeftColumn(), 0);
}

TEST_F(TextViewTest, MovesKeepTheCaretOnView)
{
    Put(Lines(100), {0, 0});
    Chord(VK_CONTROL, VK_END);
    // The last line comes to the bottom of the view: with 12 whole lines in sight the top one is
    // 88. The wheel and the thumb can go further, to 99, but a caret move scrolls no more than it
    // needs.
    EXPECT_EQ(view.GetTopLine(), 99 - view.GetVisibleLineCount() + 1);
    Chord(VK_CONTROL, VK_HOME);
    EXPECT_EQ(view.GetTopLine(), 0);
}

// ---------------------------------------------------------------------------
// Drawing

TEST(TextViewDrawTest, WithoutAWindowTheLinesFillTheBoxAtTheirPitch)
{
    TextView view;
    view.SetText("abc\r\ndef\r\nghi");
    // This font height gives lines of 16 pixels, on which the rows measured below depend.
    view.SetTextFont("Courier New", TextView::FontHeightForZoom(8.0f));
    EXPECT_EQ(view.GetLineHeight(), 16);
    Gdiplus::Bitmap bitmap(300, 120);
    {
        Gdiplus::Graphics graphics(&bitmap);
        // The grey differs from the view's white background, so a pixel painted outside the box
        // would show.
        graphics.Clear(Gdiplus::Color(0xff808080));
        view.Draw(graphics, Gdiplus::Rect(20, 10, 200, 40));
    }
    // The box is the background, and nothing is drawn outside it.
    EXPECT_COLOUR(bitmap, 210, 12, 0xffffffff, 0);
    // The box covers x from 20 to 219 and y from 10 to 49. These three points lie just left of it,
    // just right of it and in the first row below it.
    EXPECT_COLOUR(bitmap, 19, 12, 0xff808080, 0);
    EXPECT_COLOUR(bitmap, 221, 12, 0xff808080, 0);
    EXPECT_COLOUR(bitmap, 100, 50, 0xff808080, 0);
    // One line of ink per 16 pixels, starting at the box's left; the third
    // line is cut off at the box's bottom.
    Gdiplus::Bitmap* box = bitmap.Clone(20, 10, 200, 40, Gdiplus::PixelFormat32bppARGB);
    const pf_test::InkBox ink = pf_test::InkBounds(*box, 0xffffffff, 64);
    EXPECT_LE(ink.left, 2);
    // Three characters wide at most, with two pixels allowed for smoothed edges.
    EXPECT_LT(ink.right, int(3 * view.GetCharWidth()) + 2);
    // The box is 40 pixels high: two whole lines of 16 and 8 pixels of the third, so only the
    // first two are measured.
    for (int line = 0; line < 2; ++line) {
        Gdiplus::Bitmap* row = box->Clone(0, 16 * line, 200, 16, Gdiplus::PixelFormat32bppARGB);
        EXPECT_GT(pf_test::InkCount(*row, 0xffffffff, 64), 20) << "line " << line;
        // Clone hands over a new bitmap that the caller has to delete.
        delete row;
    }
    delete box;
}

TEST(TextViewDrawTest, TheDrawOneLineHookColoursItsBlocksOnTheBackground)
{
    ColouredView view;
    view.SetText("addps xmm0,x;\r\nmovaps x,xmm0;");
    view.SetTextFont("Courier New", TextView::FontHeightForZoom(8.0f));
    const float w = view.GetCharWidth();
    Gdiplus::Bitmap bitmap(300, 40);
    {
        Gdiplus::Graphics graphics(&bitmap);
        view.Draw(graphics, Gdiplus::Rect(0, 0, 300, 40));
    }
    // Cuts a run of columns out of one 16-pixel line, one pixel narrower on each side, so that the
    // smoothed edge of a neighbouring block is not counted. The caller owns the bitmap.
    auto strip = [&](float fromColumn, float toColumn, int top) {
        return bitmap.Clone(int(fromColumn * w) + 1, top, int((toColumn - fromColumn) * w) - 2, 16,
            Gdiplus::PixelFormat32bppARGB);
    };
    Gdiplus::Bitmap* mnemonic = strip(0, 5, 0);
    Gdiplus::Bitmap* blank = strip(5, 6, 0);
    Gdiplus::Bitmap* reg = strip(6, 10, 0);
    Gdiplus::Bitmap* second = strip(0, 14, 16);
    EXPECT_GT(pf_test::CountColour(*mnemonic, 0xffff00ff, 40), 10);
    // With a tolerance of 0 each pixel of the blank has to be exactly the background; a block must
    // not colour the space behind it.
    EXPECT_EQ(pf_test::CountColour(*blank, 0xffffffff, 0), blank->GetWidth() * blank->GetHeight())
        << "the blank after the mnemonic has the text background";
    EXPECT_GT(pf_test::CountColour(*reg, 0xff0000ff, 40), 10);
    // The register's strip must hold none of the mnemonic's colour, which would mean that a block
    // ran past its end column.
    EXPECT_EQ(pf_test::CountColour(*reg, 0xffff00ff, 40), 0);
    // The hook returned without drawing for movaps, and the view must not fall back to drawing the
    // text itself.
    EXPECT_EQ(pf_test::InkCount(*second, 0xffffffff, 0), 0) << "a line the hook draws nothing of stays empty";
    delete mnemonic;
    delete blank;
    delete reg;
    delete second;
}

TEST_F(TextViewTest, TheWindowShowsTheSelectionAndTheCaretWhileFocused)
{
    ColouredView coloured;
    ASSERT_TRUE(coloured.Create(WS_VISIBLE, CRect(10, 220, 310, 290), &parent, 4));
    coloured.SetText("addps xmm0,x;\r\naddps xmm1,x;\r\n\tmov eax,ebx;");
    coloured.SetTextFont("Courier New", TextView::FontHeightForZoom(8.0f));
    // Runs from the register of the first line over the break to index 4 of the second, so the
    // picture shows a selection across two lines.
    coloured.SetSelection({0, 6}, {1, 4});
    coloured.SetFocus();
    driver.Pump();
    std::unique_ptr<Gdiplus::Bitmap> shot = pf::ui::test::Screenshot(&parent);
    ASSERT_NE(shot, nullptr);
    // The screenshot is in the parent's coordinates; this cuts out the coloured view's rectangle.
    Gdiplus::Bitmap* area = shot->Clone(10, 220, 300, 70, Gdiplus::PixelFormat32bppARGB);
    EXPECT_TRUE(pf_test::MatchesGoldenImage(*area, "textedit/selection-and-caret", pf_test::kTextPixelShare));
    // The selection's background behind the selected characters.
    EXPECT_COLOUR(*area, int(8.5f * coloured.GetCharWidth()), 1, 0xff0078d7, 0);
    delete area;

    // Without the focus the selection and the caret go.
    view.SetFocus();
    driver.Pump();
    shot = pf::ui::test::Screenshot(&parent);
    // The same point as before, now in the parent's coordinates: the view's origin (10, 220) is
    // added, so row 1 becomes 221. It shows the plain background again.
    EXPECT_COLOUR(*shot, 10 + int(8.5f * coloured.GetCharWidth()), 221, 0xffffffff, 0);
}

} // namespace
