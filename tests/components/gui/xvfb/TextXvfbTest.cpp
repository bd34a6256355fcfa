// The Text component's editor in a real window on a real X display: opened
// by a click on the box, typed into on two lines and ended by a click
// outside, all with xdotool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/gui/GuiTestSupport.h"
#include "components/gui/drawing/Text.h"
#include "core/GraphTestSupport.h"
#include "editor/references/InstRef.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/Ui.h"
#include "platform/window/xvfb/XvfbSupport.h"

namespace gui_test {
namespace {

using pf::ui::test::RunLoopUntil;

// Generous bounds for a loaded machine: nothing here is timed, a wait only
// gives up after this.
constexpr int kTextWaitMs = 30000;

// The engine's window for the Text: a top-level window that records the
// edit notices and, as the schematic window does for a component whose hit
// test answers true, hands a left press on the text area to the component
// through the editor's dispatch.
class TextHost : public pf_test::EditWindow {
public:
    void OnLButtonDown(UINT flags, CPoint point) override
    {
        const CInstRef text(m_text);
        if (m_text && text.DoubleClick(point.x, point.y, m_zoom))
            text.LeftDown(point.x, point.y, m_zoom, nullptr);
        CWnd::OnLButtonDown(flags, point);
    }
    CInstText* m_text = nullptr;
    float m_zoom = 8.0f;
};

class TextXvfb : public GuiTest {
protected:
    static void SetUpTestSuite()
    {
        GuiTest::SetUpTestSuite();
        s_display.Start();
    }
    static void TearDownTestSuite()
    {
        s_display.Stop();
        GuiTest::TearDownTestSuite();
    }

    // A Text at grid (2, 3) of the root module at zoom 8, view origin
    // (0, 0), its output on a trigger probe (cleared once all is up); the
    // host window holds the keyboard.
    void SetUp() override
    {
        if (!pf_test::HaveProgram("Xvfb"))
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_EQ(s_display.Problem(), "");
        ASSERT_TRUE(pf_test::HaveProgram("xdotool")) << "xdotool is not installed";
        GuiTest::SetUp();
        Root()->SetZoom(8.0f);
        Root()->SetViewOrigin(0.0f, 0.0f);
        m_text = Make<CInstText>(236, 2, 3);
        ASSERT_NE(m_text, nullptr);
        m_probe = NewTriggerProbe();
        Link(m_text, 0, m_probe, 0);
        m_window.m_text = m_text;
        ASSERT_TRUE(m_window.CreateEx(0, nullptr, "text", WS_OVERLAPPED | WS_CAPTION, 100, 100, 400, 300, nullptr,
                                      nullptr));
        m_window.ShowWindow(SW_SHOW);
        m_engine->m_pSchematicWnd = &m_window;
        ASSERT_TRUE(RunLoopUntil([&] { return pf::ui::test::HasKeyboard(&m_window); }, kTextWaitMs));
        ASSERT_TRUE(pf::ui::test::WaitForDisplay(kTextWaitMs));
        m_probe->m_triggers.clear();
    }
    void TearDown() override
    {
        m_engine->m_pSchematicWnd = nullptr;
        GuiTest::TearDown();
    }

    static void Xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        ASSERT_EQ(pf_test::RunProgram(args), 0);
    }
    // A click at a client point of the host. "mousemove --sync" waits for a
    // motion that never comes when the pointer already stands at its
    // target: a step of one pixel first.
    void ClickAt(int x, int y)
    {
        CPoint screen(x, y);
        m_window.ClientToScreen(&screen);
        Xdotool({"mousemove", std::to_string(screen.x + 1), std::to_string(screen.y + 1)});
        Xdotool({"mousemove", "--sync", std::to_string(screen.x), std::to_string(screen.y), "click", "1"});
    }
    bool EditorHasFocus() const
    {
        const CWnd* focus = CWnd::GetFocus();
        const CMultiLineEditWnd& editor = m_text->GetEditor();
        return focus && (focus == &editor || editor.IsChild(focus));
    }
    CString Output() { return m_text->R2L_GetString(m_text->NextCallId(), 0, 0); }

    static inline pf_test::SuiteDisplay s_display;
    TextHost m_window;
    CInstText* m_text = nullptr;
    TriggerProbe* m_probe = nullptr;
};

// Click, "a", Return, "b", a click outside: the two lines on output 0, one
// trigger per change, and one notice (id 101, clicked outside) with both
// texts; the editor stood over the text area and is gone.
TEST_F(TextXvfb, ClickTypeTwoLinesAndClickOutside)
{
    ClickAt(60, 80);
    ASSERT_TRUE(RunLoopUntil([&] { return EditorHasFocus(); }, kTextWaitMs));
    // The text area is (25, 25) to (103, 135) in the window.
    CRect expected(25, 25, 103, 135);
    m_window.ClientToScreen(&expected);
    CRect editor;
    m_text->GetEditor().GetWindowRect(&editor);
    EXPECT_NEAR(editor.left, expected.left, 1);
    EXPECT_NEAR(editor.top, expected.top, 1);
    EXPECT_NEAR(editor.right, expected.right, 1);
    EXPECT_NEAR(editor.bottom, expected.bottom, 1);

    Xdotool({"type", "a"});
    Xdotool({"key", "Return"});
    Xdotool({"type", "b"});
    ASSERT_TRUE(RunLoopUntil([&] { return m_text->GetText() == "a\r\nb"; }, kTextWaitMs)) << m_text->GetText().std();
    EXPECT_EQ(m_probe->m_triggers.size(), 3u) << "one per change";

    ClickAt(300, 200);
    ASSERT_TRUE(RunLoopUntil([&] { return m_text->GetEditor().GetSafeHwnd() == nullptr; }, kTextWaitMs));
    EXPECT_EQ(Output(), "a\r\nb");
    ASSERT_EQ(m_window.m_notices.size(), 1u);
    const CValueChangeNotify& notice = m_window.m_notices[0];
    EXPECT_EQ(notice.idFrom, 101u);
    EXPECT_EQ(notice.code, 1u);
    EXPECT_EQ(notice.component, m_text);
    EXPECT_EQ(notice.oldText, "");
    EXPECT_EQ(notice.newText, "a\r\nb");
    EXPECT_TRUE(notice.flagB) << "clicked outside";
}

} // namespace
} // namespace gui_test
