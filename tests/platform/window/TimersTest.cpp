// Window timers and thread timers on the driver's manual clock.
#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "platform/window/Ui.h"
#include "platform/window/display/TestDriver.h"

namespace {

using pf::ui::test::Driver;
using pf_test::Log;
using pf_test::ProbeWnd;

class TimersTest : public ::testing::Test {
protected:
    Driver driver;
    Log log;
};

TEST_F(TimersTest, ATimerTicksEveryPeriodAndSettingItAgainRestartsIt)
{
    ProbeWnd w("W", log);
    ASSERT_TRUE(w.CreateTop(CRect(0, 0, 10, 10)));
    w.SetTimer(1, 100);
    log.clear();
    driver.Advance(350);
    EXPECT_EQ(log, (Log{"W:TIMER 1", "W:TIMER 1", "W:TIMER 1"}));

    log.clear();
    driver.Advance(40); // 390: the next tick was due at 400
    w.SetTimer(1, 100);
    driver.Advance(99);
    EXPECT_TRUE(log.empty());
    driver.Advance(1);
    EXPECT_EQ(log, (Log{"W:TIMER 1"}));

    log.clear();
    w.KillTimer(1);
    driver.Advance(1000);
    EXPECT_TRUE(log.empty());
}

// Deletes itself from its own timer; nothing may reach it afterwards.
class SelfDeleting : public CWnd {
public:
    explicit SelfDeleting(int& ticks) : m_ticks(ticks) { }
    void OnTimer(UINT_PTR) override
    {
        ++m_ticks;
        delete this;
    }

private:
    int& m_ticks;
};

TEST_F(TimersTest, AWindowDestroyedInItsTimerGetsNoMoreTicks)
{
    int ticks = 0;
    auto* w = new SelfDeleting(ticks);
    ASSERT_TRUE(w->CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    w->SetTimer(7, 50);
    w->SetTimer(8, 50); // due at the same moment as the one that deletes
    driver.Advance(500);
    EXPECT_EQ(ticks, 1);
}

TEST_F(TimersTest, ThreadTimersKeepTheirIdWhenSetAgain)
{
    static std::vector<UINT_PTR>* fired = nullptr;
    std::vector<UINT_PTR> seen;
    fired = &seen;
    const TIMERPROC proc = [](HWND hwnd, UINT message, UINT_PTR id, DWORD) {
        EXPECT_EQ(hwnd, nullptr);
        EXPECT_EQ(message, WM_TIMER);
        EXPECT_TRUE(pf::ui::IsGuiThread());
        fired->push_back(id);
    };
    const UINT_PTR a = SetTimer(nullptr, 0, 30, proc);
    const UINT_PTR b = SetTimer(nullptr, 0, 45, proc);
    EXPECT_NE(a, b);
    EXPECT_EQ(SetTimer(nullptr, a, 30, proc), a);
    driver.Advance(90);
    // At 90 ms both are due: the one set first fires first.
    EXPECT_EQ(seen, (std::vector<UINT_PTR>{a, b, a, b, a}));
    EXPECT_TRUE(KillTimer(nullptr, a));
    EXPECT_TRUE(KillTimer(nullptr, b));
    EXPECT_FALSE(KillTimer(nullptr, b));
    fired = nullptr;
}

} // namespace
