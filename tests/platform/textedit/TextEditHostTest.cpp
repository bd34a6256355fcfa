// The editing host over a text view, off-screen under the test driver: the
// focus and the capture while editing, the edits it passes on, and each way
// of ending reported at most once.
#include "platform/textedit/TextEditHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/WindowTestSupport.h"
#include "platform/window/display/TestDriver.h"

namespace {

using pf::textedit::TextEditHost;
using pf::textedit::TextView;
using pf::ui::test::Driver;
using pf::ui::test::KeycodeOf;
using pf_test::Log;
using pf_test::ProbeWnd;

// Follows one edit from Open to its end: the recording host shows its text view over a parent
// window, the driver types, clicks or presses keys, and the host notes each edit and each reported
// end. While editing, the view has the focus and the host the mouse capture, which is how a press
// elsewhere is noticed. An end closes the host's window and is reported with the text before and
// after; later calls add nothing until the host is opened again.
struct End {
    std::string old;
    std::string text;
    bool tab;
    bool clickedOutside;
};

class RecordingHost : public TextEditHost {
public:
    // The base is constructed before m_view, so it may do no more with the reference than keep it.
    RecordingHost() : TextEditHost(m_view) { }
    // A report is a virtual call into m_ends, so the window has to be closed silently while this
    // class still exists.
    ~RecordingHost() override { CloseSilently(); }

    // The text goes in before the focus does, as the text at that moment is what the end later
    // reports as the old one. Open may be called again once the earlier edit has ended.
    bool Open(CWnd* parent, const std::string& text)
    {
        m_view.SetText(text);
        if (!Create(nullptr, nullptr, WS_CHILD, CRect(10, 10, 210, 110), parent, 5))
            return false;
        ShowWindow(SW_SHOW);
        SetFocus();
        return true;
    }

    TextView m_view;
    int m_edits = 0;
    std::vector<End> m_ends;

protected:
    void OnViewEdited() override { ++m_edits; }
    void ReportEnd(const std::string& old, const std::string& text, bool tab, bool clickedOutside) override
    {
        m_ends.push_back({old, text, tab, clickedOutside});
    }
};

class TextEditHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(parent.CreateTop(CRect(100, 100, 500, 400)));
        driver.Pump();
    }

    // The driver is declared first, so it is there before the parent window and is destroyed after
    // it.
    Driver driver;
    Log log;
    ProbeWnd parent{"P", log};
};

TEST_F(TextEditHostTest, TheViewHasTheFocusAndTheHostTheMouseWhileEditing)
{
    RecordingHost host;
    ASSERT_TRUE(host.Open(&parent, "abc"));
    driver.Pump();
    EXPECT_TRUE(host.IsEditing());
    EXPECT_EQ(CWnd::GetFocus(), &host.m_view);
    EXPECT_EQ(CWnd::GetCapture(), &host);
    CRect view;
    host.m_view.GetWindowRect(&view);
    // The parent stands at (100, 100) and the host at (10, 10) in it, 200 by 100 in size, which
    // gives (110, 110) to (310, 210) on the screen.
    EXPECT_EQ(view, CRect(110, 110, 310, 210)) << "the view fills the host";
    driver.Type("xy");
    // One report for each typed character; the text kept from the focus stays the old one.
    EXPECT_EQ(host.m_edits, 2);
    EXPECT_EQ(host.GetTextAtFocus(), "abc");
    host.EndEdit(false, false);
}

TEST_F(TextEditHostTest, EachWayOfEndingReportsOnceAndNothingAfter)
{
    struct Case {
        const char* what;
        void (*end)(Driver&, RecordingHost&, ProbeWnd&);
        bool tab;
        bool clickedOutside;
    };
    // The point (450, 350) is inside the parent but outside the host, so the press reaches the
    // host just through its capture. In the last case the first call's flags must stand, not those
    // of the second.
    const Case cases[] = {
        {"Tab", [](Driver& d, RecordingHost&, ProbeWnd&) { d.Key(KeycodeOf(VK_TAB)); }, true, false},
        {"Escape", [](Driver& d, RecordingHost&, ProbeWnd&) { d.Key(KeycodeOf(VK_ESCAPE)); }, false, false},
        {"a press outside", [](Driver& d, RecordingHost&, ProbeWnd&) { d.Click(CPoint(450, 350)); }, false,
            true},
        {"the focus going to the parent", [](Driver&, RecordingHost&, ProbeWnd& p) { p.SetFocus(); }, false,
            false},
        {"EndEdit twice",
            [](Driver&, RecordingHost& h, ProbeWnd&) {
                h.EndEdit(true, true);
                h.EndEdit(false, false);
            },
            true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingHost host;
        ASSERT_TRUE(host.Open(&parent, "ab"));
        driver.Pump();
        // The caret starts before the text, so the c gives "cab".
        driver.Type("c");
        c.end(driver, host, parent);
        driver.Pump();
        EXPECT_EQ(host.GetSafeHwnd(), nullptr);
        ASSERT_EQ(host.m_ends.size(), 1u);
        EXPECT_EQ(host.m_ends[0].old, "ab");
        EXPECT_EQ(host.m_ends[0].text, "cab");
        EXPECT_EQ(host.m_ends[0].tab, c.tab);
        EXPECT_EQ(host.m_ends[0].clickedOutside, c.clickedOutside);
        // With the edit over, neither another call nor another press outside may add a report.
        host.EndEdit(false, false);
        driver.Click(CPoint(450, 350));
        EXPECT_EQ(host.m_ends.size(), 1u);
        EXPECT_EQ(host.m_view.GetText(), "cab") << "Tab and Escape type nothing";
    }
}

TEST_F(TextEditHostTest, ClosedSilentlyItReportsNothingAndDestroyedWithItsParentOnce)
{
    RecordingHost closed;
    ASSERT_TRUE(closed.Open(&parent, "ab"));
    driver.Type("c");
    // The text has been changed by now, and still no end is reported.
    closed.CloseSilently();
    EXPECT_EQ(closed.GetSafeHwnd(), nullptr);
    EXPECT_TRUE(closed.m_ends.empty());

    // The focus leaves with the parent: that ends the edit, once.
    RecordingHost host;
    ASSERT_TRUE(host.Open(&parent, "ab"));
    driver.Type("c");
    // The host's window goes with its parent, though the host object lives on; the later EndEdit
    // has to cope with having no window.
    parent.DestroyWindow();
    driver.Pump();
    EXPECT_EQ(host.GetSafeHwnd(), nullptr);
    EXPECT_FALSE(host.IsEditing());
    ASSERT_EQ(host.m_ends.size(), 1u);
    EXPECT_EQ(host.m_ends[0].text, "cab");
    host.EndEdit(false, false);
    EXPECT_EQ(host.m_ends.size(), 1u);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST_F(TextEditHostTest, APressInsideGoesToTheViewAndEachOpeningReportsAgain)
{
    RecordingHost host;
    ASSERT_TRUE(host.Open(&parent, "one two"));
    // Column 5.5 is the middle of the w in "one two". Two clicks there with no time between them
    // make a double click, which selects the word.
    CPoint word(int(5.5f * host.m_view.GetCharWidth()), 5);
    host.m_view.ClientToScreen(&word);
    driver.Click(word);
    driver.Click(word);
    EXPECT_TRUE(host.IsEditing());
    EXPECT_EQ(host.m_view.GetSelectedText(), "two");
    // The view handled the presses, yet the capture is with the host again, so a press outside
    // would still be noticed.
    EXPECT_EQ(CWnd::GetCapture(), &host);
    driver.Key(KeycodeOf(VK_TAB));
    // The same host object is opened a second time. It must report again, with the new text as the
    // old one and not what the first edit left behind.
    ASSERT_TRUE(host.Open(&parent, "again"));
    driver.Key(KeycodeOf(VK_ESCAPE));
    ASSERT_EQ(host.m_ends.size(), 2u);
    EXPECT_EQ(host.m_ends[1].old, "again");
}

} // namespace
