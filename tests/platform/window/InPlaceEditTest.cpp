// The in-place edit off-screen: how it ends and what its parent hears, the
// keys it keeps from the frame, the mouse it holds, its font and colours.
#include "platform/window/controls/InPlaceEdit.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdiplus/PixelProbe.h"
#include "platform/window/FrameWnd.h"
#include "platform/window/WindowTestSupport.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/input/Accelerators.h"
#include "platform/window/input/Clipboard.h"

namespace {

using pf::ui::test::Driver;
using pf::ui::test::KeycodeOf;
using pf_test::Log;
using pf_test::Only;
using pf_test::ProbeWnd;

constexpr UINT kEditId = 7;
constexpr WORD kInPlaceEditFullScreen = 32784, kInPlaceEditSave = 57603;

// The program's accelerator rows the edit meets: the edit keys, save, and
// full screen on F11 and on Escape.
std::vector<ACCEL> ProgramAccelerators()
{
    constexpr BYTE kKey = FVIRTKEY;
    return {
        {kKey, VK_F11, kInPlaceEditFullScreen},
        {kKey, VK_ESCAPE, kInPlaceEditFullScreen},
        {kKey | FCONTROL, 'S', kInPlaceEditSave},
        {kKey | FCONTROL, 'C', WORD(ID_EDIT_COPY)},
        {kKey | FCONTROL, VK_INSERT, WORD(ID_EDIT_COPY)},
        {kKey | FCONTROL, 'X', WORD(ID_EDIT_CUT)},
        {kKey | FSHIFT, VK_DELETE, WORD(ID_EDIT_CUT)},
        {kKey | FCONTROL, 'V', WORD(ID_EDIT_PASTE)},
        {kKey | FSHIFT, VK_INSERT, WORD(ID_EDIT_PASTE)},
    };
}

// The frame logs every command that reaches it.
class CommandFrame : public CFrameWnd {
public:
    explicit CommandFrame(Log& log) : m_log(log) { }
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override
    {
        if (code == CN_COMMAND && !info)
            m_log.push_back(pf::FormatC("frame:COMMAND %u", id));
        return CFrameWnd::OnCmdMsg(id, code, extra, info);
    }

private:
    Log& m_log;
};

// The edit's parent logs the notifications it receives.
class NotifiedWnd : public ProbeWnd {
public:
    using ProbeWnd::ProbeWnd;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        headers.push_back(*header);
        wParams.push_back(wParam);
        return ProbeWnd::OnNotify(wParam, lParam, result);
    }
    std::vector<NMHDR> headers;
    std::vector<WPARAM> wParams;
};

// Every EndEdit call with its flags and the texts at that moment.
class RecordingEdit : public CInPlaceEdit {
public:
    struct End {
        bool tab;
        bool outside;
        CString atFocus;
        CString text;
        bool hadWindow;
    };
    void EndEdit(bool tab, bool clickedOutside) override
    {
        CString text;
        GetWindowText(text);
        ends.push_back({tab, clickedOutside, GetTextAtFocus(), text, m_hWnd != nullptr});
        CInPlaceEdit::EndEdit(tab, clickedOutside);
    }
    void OnLButtonDblClk(UINT flags, CPoint point) override
    {
        ++doubleClicks;
        CInPlaceEdit::OnLButtonDblClk(flags, point);
    }
    std::vector<End> ends;
    int doubleClicks = 0;
};

// An edit that deletes itself once its window is gone, as the value boxes'
// editor does, and whose report of the end gives the focus to another
// window, as a Tab that opens the next box's editor does. The log tells the
// order, and how many notices the parent had when the edit went.
class HandingOnEdit : public CInPlaceEdit {
public:
    HandingOnEdit(CWnd& next, const std::vector<NMHDR>& notices, Log& log)
        : m_next(next), m_notices(notices), m_log(log)
    { }
    ~HandingOnEdit() override { m_log.push_back(pf::FormatC("deleted after %zu notices", m_notices.size())); }

protected:
    void ReportEnd(const CString&, const CString&, bool, bool) override
    {
        m_log.push_back("report");
        m_next.SetFocus();
        m_log.push_back("focus handed on");
    }
    void PostNcDestroy() override { delete this; }

private:
    CWnd& m_next;
    const std::vector<NMHDR>& m_notices;
    Log& m_log;
};

// The cases of a table reach the fixture through a reference: its members
// are public.
class InPlaceEditTest : public ::testing::Test {
public:
    static inline const CRect kBox{20, 10, 120, 30}; // in the parent

    void SetUp() override
    {
        pf::ui::RegisterAcceleratorResource(kInPlaceEditAcceleratorId, ProgramAccelerators());
        ASSERT_TRUE(frame.LoadFrame(kInPlaceEditAcceleratorId, WS_OVERLAPPED | WS_CAPTION));
        frame.SetWindowPos(nullptr, 100, 100, 300, 200, SWP_NOZORDER);
        ASSERT_TRUE(parent.CreateChild(&frame, CRect(0, 0, 300, 150)));
        ASSERT_TRUE(other.CreateChild(&frame, CRect(0, 150, 300, 200)));
        frame.ActivateFrame();
        driver.Pump();
    }
    // Opens the edit as its owners do: created over the box, the text put
    // in, the focus given and everything selected.
    void Open(const char* text = "old")
    {
        ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, kBox, &parent, kEditId));
        edit.SetWindowText(text);
        edit.SetFocus();
        edit.SetSel(0, -1);
        hwnd = edit.m_hWnd;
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
    CPoint OnScreen(CPoint client) const
    {
        parent.ClientToScreen(&client);
        return client;
    }
    // The commands that reached the frame.
    Log FrameCommands() const
    {
        Log commands;
        for (const std::string& entry : log)
            if (entry.rfind("frame:", 0) == 0)
                commands.push_back(entry);
        return commands;
    }
    CPoint InsideBox() const { return OnScreen(CPoint(kBox.left + 5, kBox.top + 5)); }
    CPoint OutsideBox() const { return OnScreen(CPoint(200, 100)); }

    Driver driver;
    Log log;
    CommandFrame frame{log};
    NotifiedWnd parent{"P", log};
    ProbeWnd other{"Q", log};
    RecordingEdit edit;
    HWND hwnd = nullptr;
};

// Each way of ending: the flags of the first end, the text it leaves, and
// exactly one bare notice to the parent, however often the end comes again
// (destroying the window takes the focus away once more).
TEST_F(InPlaceEditTest, EachEndTellsTheParentOnceWithItsFlags)
{
    struct Case {
        const char* name;
        std::function<void(InPlaceEditTest&)> end;
        bool tab;
        bool outside;
        const char* text; // the text when it ended
    };
    const Case cases[] = {
        {"Tab", [](InPlaceEditTest& t) { t.driver.Key(KeycodeOf(VK_TAB)); }, true, false, "new"},
        {"Enter", [](InPlaceEditTest& t) { t.driver.Key(KeycodeOf(VK_RETURN)); }, false, false, "new"},
        {"Escape", [](InPlaceEditTest& t) { t.driver.Key(KeycodeOf(VK_ESCAPE)); }, false, false, "old"},
        {"a click outside", [](InPlaceEditTest& t) { t.driver.Click(t.OutsideBox()); }, false, true, "new"},
        {"focus loss", [](InPlaceEditTest& t) { t.other.SetFocus(); }, false, false, "new"},
        {"focus loss after Enter",
            [](InPlaceEditTest& t) {
                t.driver.Key(KeycodeOf(VK_RETURN));
                t.other.SetFocus();
            },
            false, false, "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit.ends.clear();
        parent.headers.clear();
        parent.wParams.clear();
        Open();
        driver.Type("new");
        c.end(*this);
        EXPECT_EQ(edit.m_hWnd, nullptr) << "the window is gone";
        ASSERT_FALSE(edit.ends.empty());
        EXPECT_EQ(edit.ends[0].tab, c.tab);
        EXPECT_EQ(edit.ends[0].outside, c.outside);
        EXPECT_EQ(edit.ends[0].atFocus, "old");
        EXPECT_EQ(edit.ends[0].text, c.text);
        ASSERT_EQ(parent.headers.size(), 1u);
        EXPECT_EQ(parent.wParams[0], kEditId);
        EXPECT_EQ(parent.headers[0].idFrom, kEditId);
        EXPECT_EQ(parent.headers[0].code, kInPlaceEditEndCode);
        EXPECT_EQ(parent.headers[0].hwndFrom, hwnd);
        // The press that ended it reaches no window behind it (its release
        // goes to the window under the pointer, the edit being gone).
        EXPECT_TRUE(Only(log, {"DOWN", "DBLCLK"}).empty());
        EXPECT_TRUE(FrameCommands().empty());
    }
}

// The focus leaving while the end is reported ends nothing more: the edit
// goes once, after its parent heard the one notice.
TEST_F(InPlaceEditTest, AnEndWhoseReportMovesTheFocusClosesOnce)
{
    Log order;
    auto* edit = new HandingOnEdit(other, parent.headers, order);
    ASSERT_TRUE(edit->Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, kBox, &parent, kEditId));
    edit->SetFocus();
    driver.Pump();
    driver.Key(KeycodeOf(VK_TAB));
    EXPECT_EQ(order, (Log{"report", "focus handed on", "deleted after 1 notices"}));
    EXPECT_EQ(parent.headers.size(), 1u);
}

// Opened again, the edit tells its parent again: once per opening.
TEST_F(InPlaceEditTest, EveryOpeningEndsWithItsOwnNotice)
{
    for (int opening = 1; opening <= 3; ++opening) {
        Open();
        driver.Key(KeycodeOf(VK_RETURN));
        EXPECT_EQ(parent.headers.size(), size_t(opening));
    }
}

// While the edit is open the program's accelerators act on the edit itself:
// the edit keys copy, cut and paste; save and full screen (F11, Escape)
// never reach the frame. Without the edit F11 does.
TEST_F(InPlaceEditTest, TheProgramsShortcutsStayWithTheEdit)
{
    parent.SetFocus();
    driver.Key(KeycodeOf(VK_F11));
    ASSERT_EQ(FrameCommands(), (Log{pf::FormatC("frame:COMMAND %u", kInPlaceEditFullScreen)}));

    Open("one two");
    driver.Key(KeycodeOf(VK_F11));
    Chord(VK_CONTROL, 'S');
    EXPECT_TRUE(FrameCommands().empty());
    EXPECT_NE(edit.m_hWnd, nullptr);
    EXPECT_EQ(Text(), "one two");

    Chord(VK_CONTROL, 'C');
    EXPECT_EQ(pf::GetClipboardText(), "one two");
    driver.Key(KeycodeOf(VK_END));
    Chord(VK_CONTROL, 'V');
    EXPECT_EQ(Text(), "one twoone two");
    Chord(VK_CONTROL, 'A');
    Chord(VK_SHIFT, VK_DELETE);
    EXPECT_EQ(Text(), "");
    Chord(VK_SHIFT, VK_INSERT);
    Chord(VK_CONTROL, VK_INSERT);
    EXPECT_EQ(Text(), "one twoone two");
    EXPECT_TRUE(FrameCommands().empty());

    driver.Key(KeycodeOf(VK_ESCAPE));
    EXPECT_EQ(edit.m_hWnd, nullptr);
    EXPECT_TRUE(FrameCommands().empty()) << "Escape cancels the edit, it is no full screen";
    EXPECT_EQ(parent.headers.size(), 1u);
}

// The edit holds the mouse: a click inside places the caret and keeps it
// open (the capture taken back after the release); the right button and
// the wheel do nothing, and reach nothing behind it.
TEST_F(InPlaceEditTest, TheMouseStaysWithTheEditUntilAClickOutside)
{
    Open("abcdef");
    EXPECT_EQ(CWnd::GetCapture(), &edit);
    EXPECT_EQ(edit.GetTextAtFocus(), "abcdef");

    CRect box;
    edit.GetWindowRect(&box);
    driver.Click(CPoint(box.right - 3, box.CenterPoint().y));
    int start = -1, end = -1;
    edit.GetSel(start, end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 6);
    EXPECT_EQ(CWnd::GetCapture(), &edit);

    driver.Click(OutsideBox(), pf::ui::test::Button::Right);
    driver.Wheel(OutsideBox(), 120);
    driver.Wheel(InsideBox(), -120);
    EXPECT_NE(edit.m_hWnd, nullptr);
    EXPECT_TRUE(edit.ends.empty());
    EXPECT_TRUE(Only(log, {"RDOWN", "RUP", "WHEEL", "DOWN"}).empty());

    // A quick second click outside is a double-click for the layer: it ends
    // the edit as well.
    driver.Click(CPoint(box.left + 1, box.CenterPoint().y));
    driver.Click(CPoint(box.left - 1, box.CenterPoint().y));
    EXPECT_EQ(edit.doubleClicks, 1);
    ASSERT_FALSE(edit.ends.empty());
    EXPECT_TRUE(edit.ends[0].outside);
    EXPECT_EQ(parent.headers.size(), 1u);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

// The font takes the client height: bold for style 1, italic for 2, plain
// for any other; the box paints in its colours.
TEST_F(InPlaceEditTest, FontAndColours)
{
    struct Case {
        int style;
        INT expected;
    };
    Open("");
    for (const Case c : {Case{1, Gdiplus::FontStyleBold}, Case{2, Gdiplus::FontStyleItalic},
             Case{3, Gdiplus::FontStyleRegular}, Case{0, Gdiplus::FontStyleRegular}}) {
        SCOPED_TRACE(c.style);
        edit.SetTextFont("Arial", c.style);
        ASSERT_NE(edit.GetTextFont(), nullptr);
        EXPECT_EQ(edit.GetTextFont()->GetGdiplusFont()->GetStyle(), c.expected);
        EXPECT_EQ(edit.GetTextFont()->GetHeight(), kBox.Height());
    }

    edit.SetBackColour(RGB(0, 0, 200));
    edit.SetTextColour(RGB(255, 255, 0));
    edit.SetWindowText("MMMM");
    driver.Pump();
    const std::unique_ptr<Gdiplus::Bitmap> shot = pf::ui::test::Screenshot(&frame);
    CRect box(kBox);
    EXPECT_EQ(pf_test::PixelAt(*shot, box.right - 2, box.bottom - 2), 0xFF0000C8u) << "the background";
    bool textInk = false;
    for (int x = box.left; x < box.left + 30; ++x)
        for (int y = box.top; y < box.bottom; ++y)
            textInk = textInk || pf_test::PixelAt(*shot, x, y) == 0xFFFFFF00u;
    EXPECT_TRUE(textInk) << "the text";
}

} // namespace
