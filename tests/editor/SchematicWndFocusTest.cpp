// The schematic window's keys and focus off-screen, on real engines with the
// audio hosts' doubles: keys reach the engine as they came (repeats
// included); the devices follow the focused window's engine; timer 5 runs
// in the active window only; the parent hears of focus changes only under
// the front-panel-only flag.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/module/InstCustom.h"
#include "editor/window/SchematicWnd.h"
#include "settings/ProductFlags.h"
#include "engine/Synth.h"
#include "editor/NotifyRecorder.h"
#include "platform/window/display/TestDriver.h"
#include "support/EngineDoubles.h"

namespace {

using pf::ui::test::KeycodeOf;
using pf_test::KeyListenerDouble;

// Two editor windows, A and B, side by side in one parent, each on its own
// engine; the product flags clear (the editor).
class SchematicWndFocus : public pf_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_TRUE(m_parent.CreateEx(0, nullptr, "editor", WS_OVERLAPPED | WS_CAPTION, 0, 0, 400, 200, nullptr,
                                      nullptr));
        m_parent.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        m_a.reset();
        m_b.reset();
        m_parent.DestroyWindow();
        EngineTest::TearDown();
    }
    std::unique_ptr<CSchematicWnd> Make(CSynth& engine, int left)
    {
        auto window = std::make_unique<CSchematicWnd>();
        window->AttachSynth(&engine);
        EXPECT_TRUE(window->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(left, 0, left + 200, 200),
                                   &m_parent, kSchematicWindowId));
        return window;
    }
    void OpenBoth()
    {
        m_a = Make(m_engineA, 0);
        m_b = Make(m_engineB, 200);
    }
    // Focuses the window; "A" or "B" when the devices were handed over
    // (to the engine named), "-" when not.
    std::string FocusAndSee(CSchematicWnd& window)
    {
        const size_t before = Switches();
        window.SetFocus();
        m_driver.Pump();
        if (Switches() == before)
            return "-";
        return CSchematicWnd::GetDrivenEngine() == &m_engineA ? "A" : "B";
    }
    size_t Switches() const { return m_log.Starting("directsound.SetDirectSoundSynth").size(); }

    pf::ui::test::Driver m_driver;
    CSynth m_engineA;
    CSynth m_engineB;
    editor_test::NotifyRecorder m_parent;
    std::unique_ptr<CSchematicWnd> m_a;
    std::unique_ptr<CSchematicWnd> m_b;
};

TEST_F(SchematicWndFocus, TheCpuTimerRunsInTheActiveWindowOnly)
{
    OpenBoth();
    EXPECT_TRUE(m_a->HasCpuTimer()) << "each editor window starts its own";
    m_driver.Focus(&m_parent);
    m_a->SetFocus();
    m_b->SetFocus();
    m_driver.Pump();
    EXPECT_FALSE(m_a->HasCpuTimer());
    EXPECT_TRUE(m_b->HasCpuTimer());
    EXPECT_EQ(CSchematicWnd::GetActiveWindow(), m_b.get());
    m_b.reset();
    EXPECT_EQ(CSchematicWnd::GetActiveWindow(), nullptr);
}

TEST_F(SchematicWndFocus, TheDevicesFollowTheFocusedEngine)
{
    OpenBoth();
    m_driver.Focus(&m_parent);
    m_log.Clear();
    const std::vector<std::string> seen = {FocusAndSee(*m_a), FocusAndSee(*m_b), FocusAndSee(*m_a)};
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "B", "A"}));
    EXPECT_EQ(m_log.Starting("asio.SetAsioSynth").size(), 3u);
    EXPECT_EQ(CSchematicWnd::GetDrivenEngine(), &m_engineA);
    EXPECT_EQ(CSchematicWnd::GetPreviousFocusWindow(), m_b.get());
}

TEST_F(SchematicWndFocus, FocusFromNoWindowWithNoPreviousOneSwitchesNothing)
{
    OpenBoth();
    ASSERT_EQ(CSchematicWnd::GetPreviousFocusWindow(), nullptr);
    m_log.Clear();
    // The focus comes from outside the program: no window gave it.
    m_driver.Focus(nullptr);
    EXPECT_EQ(FocusAndSee(*m_a), "-");
    m_driver.Focus(&m_parent);
    EXPECT_EQ(Switches(), 0u);
    EXPECT_EQ(CWnd::GetFocus(), m_a.get());
    EXPECT_EQ(CSchematicWnd::GetActiveWindow(), m_a.get());
}

TEST_F(SchematicWndFocus, TheParentHearsOfFocusChangesOnlyUnderTheFrontPanelOnlyFlag)
{
    OpenBoth();
    m_driver.Focus(&m_parent);
    m_a->SetFocus();
    m_parent.SetFocus();
    m_driver.Pump();
    EXPECT_TRUE(m_parent.codes.empty()) << "the editor";

    g_bExportedProduct = 1;
    g_bStandaloneApp = 1;
    m_a->SetFocus();
    m_parent.SetFocus();
    m_driver.Pump();
    EXPECT_EQ(m_parent.codes, (std::vector<int>{4, 3}));
}

TEST_F(SchematicWndFocus, KeysReachTheEngineAsTheyCameWithTheirRepeats)
{
    auto* listener = AddToRoot<KeyListenerDouble>(m_engineA, PlainSymbol(), &m_log, "keys");
    m_engineA.AddKeyDownInst(listener);
    OpenBoth();
    const int contentBefore = m_engineA.GetRootInstCustom()->GetContentSize();
    m_driver.Focus(&m_parent);
    m_a->SetFocus();
    m_log.Clear();
    m_driver.KeyDown(KeycodeOf('A'));
    m_driver.KeyDown(KeycodeOf('A'));
    m_driver.KeyUp(KeycodeOf('A'));
    const std::vector<std::string> keys = m_log.Starting("keys.OnKey");
    ASSERT_EQ(keys.size(), 2u);
    unsigned code = 0, repeat = 0, first = 0, second = 0;
    ASSERT_EQ(std::sscanf(keys[0].c_str(), "keys.OnKey %u %u %u", &code, &repeat, &first), 3);
    ASSERT_EQ(std::sscanf(keys[1].c_str(), "keys.OnKey %u %u %u", &code, &repeat, &second), 3);
    EXPECT_EQ(code, 0x41u);
    EXPECT_EQ(first & KF_REPEAT, 0u);
    EXPECT_NE(second & KF_REPEAT, 0u) << "the repeat says so (bit 30 of the message's flags)";
    EXPECT_EQ(m_engineA.m_keyDown['A'], 0);
    EXPECT_EQ(m_engineA.GetRootInstCustom()->GetContentSize(), contentBefore) << "no shortcut made anything";
}

} // namespace
