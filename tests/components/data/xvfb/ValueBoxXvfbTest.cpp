// A Float's in-place editor on a real X display (the suite's private Xvfb
// server): opened by a press on the box as the window's editing path hands
// it over, typed into and ended with xdotool, or ended by a real click
// outside it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/data/DataTestSupport.h"
#include "components/data/values/ScalarValues.h"
#include "components/data/values/ValueEdit.h"
#include "core/GraphTestSupport.h"
#include "engine/Synth.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/xvfb/XvfbSupport.h"
#include "support/RootComponents.h"

namespace pf_data_test {
namespace {

using pf::ui::test::RunLoopUntil;

// Generous bounds for a loaded machine: a wait only gives up after this.
constexpr int kDisplayWaitMs = 30000;
// The window's place on the screen.
constexpr int kWindowLeft = 100;
constexpr int kWindowTop = 100;

class ValueBoxXvfb : public ::testing::Test, protected pf_test::RootComponents {
protected:
    static void SetUpTestSuite()
    {
        s_world = std::make_unique<DataWorld>();
        s_display.Start();
    }
    static void TearDownTestSuite()
    {
        s_display.Stop();
        ClearOwnSymbols();
        s_world.reset();
    }
    CSynth* BuilderEngine() override { return m_engine.get(); }

    // The engine's window shows the root module at zoom 8 from the origin;
    // a Float of 0 at grid (4, 3) with a probe behind it.
    void SetUp() override
    {
        if (!pf_test::HaveProgram("Xvfb"))
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_EQ(s_display.Problem(), "");
        ASSERT_TRUE(pf_test::HaveProgram("xdotool")) << "xdotool is not installed";
        pf::MessageService::Instance().ClearRecord();
        pf::MessageService::Instance().SetEchoToStderr(false);
        m_engine = std::make_unique<CSynth>();
        Root()->SetZoom(8.0f);
        ASSERT_TRUE(m_window.CreateTop(CRect(kWindowLeft, kWindowTop, kWindowLeft + 300, kWindowTop + 120)));
        m_engine->m_pSchematicWnd = &m_window;
        m_value = Make<CInstFloat>(11, 4, 3);
        ASSERT_NE(m_value, nullptr);
        m_value->SetValue(0.0f);
        m_downstream = Add<TriggerProbe>(OwnSymbol({pf::conn::Float}, {}), BYTE(0), BYTE(0));
        Connect(m_value, 0, m_downstream, 0);
        ASSERT_TRUE(RunLoopUntil([&] { return pf::ui::test::HasKeyboard(&m_window); }, kDisplayWaitMs));
        ASSERT_TRUE(pf::ui::test::WaitForDisplay(kDisplayWaitMs));
    }
    void TearDown() override
    {
        if (!m_engine)
            return;
        DeleteRootContent();
        m_engine->m_pSchematicWnd = nullptr;
        m_engine.reset();
        if (m_window.GetSafeHwnd())
            m_window.DestroyWindow();
        pf::MessageService::Instance().SetEchoToStderr(true);
    }

    static void Xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        ASSERT_EQ(pf_test::RunProgram(args), 0);
    }
    // A press on the text box, as the window hands it over, and the wait
    // for the editor to take the keyboard.
    void Open()
    {
        CMouseEvent press;
        press.m_x = 8.0f;
        press.m_y = 4.0f;
        press.m_zoom = 8.0f;
        m_value->OnLButtonDown(&press);
        ASSERT_NE(m_value->m_pEditWnd, nullptr);
        ASSERT_TRUE(RunLoopUntil([&] { return CWnd::GetFocus() == m_value->m_pEditWnd; }, kDisplayWaitMs));
        ASSERT_TRUE(pf::ui::test::WaitForDisplay(kDisplayWaitMs));
    }
    bool WaitForEnd()
    {
        return RunLoopUntil([&] { return m_value->m_pEditWnd == nullptr; }, kDisplayWaitMs);
    }

    std::unique_lock<pf::RankedRecursiveMutex> m_graph{pf::GraphMutex()};
    pf_test::EditWindow m_window;
    std::unique_ptr<CSynth> m_engine;
    CInstFloat* m_value = nullptr;
    TriggerProbe* m_downstream = nullptr;

    static inline pf_test::SuiteDisplay s_display;

private:
    static inline std::unique_ptr<DataWorld> s_world;
};

// "12" typed and Return: each key announced downstream, one notice with
// the texts at the end, the editor gone.
TEST_F(ValueBoxXvfb, TypedAndEndedWithReturn)
{
    Open();
    Xdotool({"type", "--delay", "20", "12"});
    ASSERT_TRUE(RunLoopUntil([&] { return m_value->m_valueText == "12"; }, kDisplayWaitMs))
        << m_value->m_valueText.std();
    Xdotool({"key", "Return"});
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(m_value->GetValue(), 12.0f);
    EXPECT_EQ(m_downstream->m_triggers.size(), 2u);
    ASSERT_EQ(m_window.m_notices.size(), 1u);
    EXPECT_EQ(m_window.m_notices[0].oldText, "0");
    EXPECT_EQ(m_window.m_notices[0].newText, "12");
    EXPECT_FALSE(m_window.m_notices[0].flagA);
    EXPECT_FALSE(m_window.m_notices[0].flagB);
    ASSERT_EQ(m_window.m_headers.size(), 1u);
    EXPECT_EQ(m_window.m_headers[0].idFrom, 1u);
}

// A real click in the window beside the editor ends it, telling that the
// click was outside.
TEST_F(ValueBoxXvfb, ARealClickOutsideEndsTheEdit)
{
    Open();
    Xdotool({"type", "--delay", "20", "7"});
    ASSERT_TRUE(RunLoopUntil([&] { return m_value->m_valueText == "7"; }, kDisplayWaitMs));
    Xdotool({"mousemove", "--sync", std::to_string(kWindowLeft + 250), std::to_string(kWindowTop + 90), "click",
             "1"});
    ASSERT_TRUE(WaitForEnd());
    ASSERT_EQ(m_window.m_notices.size(), 1u);
    EXPECT_EQ(m_window.m_notices[0].newText, "7");
    EXPECT_TRUE(m_window.m_notices[0].flagB);
}

} // namespace
} // namespace pf_data_test
