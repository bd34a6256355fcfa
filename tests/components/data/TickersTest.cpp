// The tickers and the Redraw Limiter under the test driver's manual clock:
// one system timer per class behind a hidden master, the order of the
// fan-out, the master's life, tickers outside an engine, ticks that delete
// or create tickers, and the limiter's bursts and suspended redraws.
#include <gtest/gtest.h>

#include "components/data/ClockedTestSupport.h"
#include "components/data/flow/Tickers.h"

namespace pf_data_test {
namespace {

using Tickers = ClockedDataTest;

// Both instances enter the list of their class, but only the class's master runs a system timer.
// Its expiry goes through the list in order, which is why the first ticker's stamp is lower than
// the second's.
TEST_F(Tickers, TwoTicker100sShareOneTimerAndFireInRegistrationOrder)
{
    auto* first = Add<CInstTicker100>(460);
    auto* second = Add<CInstTicker100>(460);
    ASSERT_NE(CInstTicker100::Class().master, nullptr);
    EXPECT_EQ(CInstTicker100::Class().list.size(), 2u);
    ASSERT_EQ(CInstTimer::RunningTimers().size(), 1u);
    EXPECT_EQ(CInstTimer::RunningTimers().front(), CInstTicker100::Class().master);

    TriggerProbe* a = ProbeOn(first, 0);
    TriggerProbe* b = ProbeOn(second, 0);
    // Nine milliseconds bring nothing and the tenth brings one trigger each, which fixes the
    // period at 10 ms. The 90 ms that follow add nine more, ten in all.
    m_driver.Advance(9);
    EXPECT_TRUE(a->m_triggers.empty());
    m_driver.Advance(1);
    ASSERT_EQ(a->m_triggers.size(), 1u);
    ASSERT_EQ(b->m_triggers.size(), 1u);
    EXPECT_LT(a->m_triggers[0].stamp, b->m_triggers[0].stamp);
    m_driver.Advance(90);
    EXPECT_EQ(a->m_triggers.size(), 10u);
    EXPECT_EQ(b->m_triggers.size(), 10u);
    EXPECT_TRUE(NewStampsOnThisThread(*a));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(Tickers, ThePeriodsOfTheThreeClasses)
{
    // The numbers in the class names are ticks per second: type 460 ticks every 10 ms, 459 every
    // 25 ms and 181 every 40 ms. In 200 ms that makes 20, 8 and 5 triggers.
    const struct {
        short typeId;
        size_t ticksIn200;
    } cases[] = {{460, 20}, {459, 8}, {181, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeId);
        TriggerProbe* probe = ProbeOn(Add<CInstBase>(c.typeId), 0);
        m_driver.Advance(200);
        EXPECT_EQ(probe->m_triggers.size(), c.ticksIn200);
    }
}

TEST_F(Tickers, TheLastTickerTakesItsMasterAlong)
{
    auto* ticker = Add<CInstTicker40>(459);
    const CInstTimer* master = CInstTicker40::Class().master;
    ASSERT_NE(master, nullptr);
    // Deleting the only registered ticker empties the class's list, and the master and its timer
    // go with it. Advancing the clock afterwards shows that no expiry is still outstanding.
    Delete(ticker);
    EXPECT_EQ(CInstTicker40::Class().master, nullptr);
    EXPECT_TRUE(CInstTicker40::Class().list.empty());
    EXPECT_TRUE(CInstTimer::RunningTimers().empty());
    m_driver.Advance(100);
    EXPECT_TRUE(Messages().empty());

    // A new ticker makes a new master and timer.
    TriggerProbe* probe = ProbeOn(Add<CInstTicker40>(459), 0);
    EXPECT_NE(CInstTicker40::Class().master, nullptr);
    EXPECT_EQ(CInstTimer::RunningTimers().size(), 1u);
    m_driver.Advance(25);
    EXPECT_EQ(probe->m_triggers.size(), 1u);
}

TEST_F(Tickers, DetachingUnregistersAndReattachingRegisters)
{
    auto* ticker = Add<CInstTicker100>(460);
    TriggerProbe* probe = ProbeOn(ticker, 0);
    // Detaching does not delete the ticker, so the probe can go on watching it. The 50 ms that
    // follow would have brought five triggers had it stayed registered.
    m_top->GetContent()->DetachInst(ticker);
    EXPECT_EQ(CInstTicker100::Class().master, nullptr);
    m_driver.Advance(50);
    EXPECT_TRUE(probe->m_triggers.empty());
    m_top->GetContent()->ReattachInst(ticker);
    // The probe's re-attached link has told it once already.
    const size_t relinked = probe->m_triggers.size();
    m_driver.Advance(50);
    EXPECT_EQ(probe->m_triggers.size(), relinked + 5);
}

TEST_F(Tickers, ATickerOutsideAnEngineIsSilentUntilRelinkedIntoOne)
{
    // With neither an engine nor a module, the ticker is created but not registered, so its class
    // has no master and time passes without effect.
    CInstBase* ticker = CreateInst(nullptr, nullptr, 181, 0, 0);
    ASSERT_NE(ticker, nullptr);
    EXPECT_EQ(CInstTicker25::Class().master, nullptr);
    m_driver.Advance(200);
    // Into the engine's top module, then re-linked as the editor does.
    ticker->SetParent(m_top);
    m_top->GetContent()->AddInst(ticker);
    TriggerProbe* probe = ProbeOn(ticker, 0);
    ticker->RelinkAll();
    EXPECT_EQ(CInstTicker25::Class().list.size(), 1u);
    // The probe's re-attached link has told it once already.
    const size_t relinked = probe->m_triggers.size();
    // At 40 ms a tick, 80 ms bring two triggers. The 200 ms spent outside the engine are not made
    // up for.
    m_driver.Advance(80);
    EXPECT_EQ(probe->m_triggers.size(), relinked + 2);
}

TEST_F(Tickers, ATickMayDeleteOrCreateTickers)
{
    auto* first = Add<CInstTicker100>(460);
    auto* second = Add<CInstTicker100>(460);
    TriggerProbe* secondProbe = ProbeOn(second, 0);
    // The first tick deletes the second ticker, which the same fan-out then
    // skips, and creates a third, which it reaches from the next tick on.
    ActionProbe* action = NewActionProbe();
    Wire(first, 0, action, 0);
    CInstBase* third = nullptr;
    // Runs inside the first ticker's trigger, while the fan-out is still going through the list.
    // The check on `third` limits the change to the first tick; later ticks are merely recorded by
    // the probe.
    action->m_action = [&] {
        if (third)
            return;
        Delete(second);
        third = Add<CInstBase>(460);
    };
    m_driver.Advance(10);
    EXPECT_TRUE(secondProbe->m_triggers.empty());
    ASSERT_NE(third, nullptr);
    // This probe is attached after the first tick, so its single trigger is the one at 20 ms. The
    // action probe has by then seen both ticks.
    TriggerProbe* thirdProbe = ProbeOn(third, 0);
    m_driver.Advance(10);
    EXPECT_EQ(action->m_triggers.size(), 2u);
    EXPECT_EQ(thirdProbe->m_triggers.size(), 1u);
    EXPECT_EQ(CInstTicker100::Class().list.size(), 2u);
}

TEST_F(Tickers, ATickMayTakeTheMasterAway)
{
    auto* first = Add<CInstTicker100>(460);
    auto* second = Add<CInstTicker100>(460);
    ActionProbe* action = NewActionProbe();
    Wire(first, 0, action, 0);
    // The list empties during the fan-out, so its master is deleted inside
    // its own expiry.
    action->m_action = [&] {
        Delete(second);
        // The first ticker is only unregistered, so the instance whose trigger is still running
        // stays alive. With the second one deleted just before, this empties the list.
        static_cast<CInstTickerBase*>(first)->Unregister();
    };
    m_driver.Advance(10);
    EXPECT_EQ(action->m_triggers.size(), 1u);
    EXPECT_EQ(CInstTicker100::Class().master, nullptr);
    EXPECT_TRUE(CInstTimer::RunningTimers().empty());
    m_driver.Advance(50);
    EXPECT_EQ(action->m_triggers.size(), 1u);
    EXPECT_TRUE(Messages().empty());
}

// ---------------------------------------------------------------------------
// The Redraw Limiter
class RedrawLimiter : public Tickers {
protected:
    // Puts a trigger source on the limiter's input and a probe on its output. The base set-up
    // comes first because it prepares the fixture in which the instances are added.
    void SetUp() override
    {
        Tickers::SetUp();
        m_limiter = Add<CInstRedrawLimiter>(478);
        m_input = SourceInto(m_limiter, 0, Trigger);
        m_probe = ProbeOn(m_limiter, 0);
    }

    CInstRedrawLimiter* m_limiter = nullptr;
    ValueSource* m_input = nullptr;
    TriggerProbe* m_probe = nullptr;
};

TEST_F(RedrawLimiter, OneTriggerPassesAtOnceAndOnceMoreAtTheTick)
{
    // The first trigger after a quiet time passes without waiting, under a new stamp and not the
    // 5000 it came with. It also leaves one more to be sent at the 10 ms tick. That second one
    // does not start another round, so the count stays at 2.
    m_input->Fire(5000);
    ASSERT_EQ(m_probe->m_triggers.size(), 1u);
    EXPECT_NE(m_probe->m_triggers[0].stamp, 5000);
    m_driver.Advance(10);
    EXPECT_EQ(m_probe->m_triggers.size(), 2u);
    m_driver.Advance(100);
    EXPECT_EQ(m_probe->m_triggers.size(), 2u);
    EXPECT_TRUE(NewStampsOnThisThread(*m_probe));
}

TEST_F(RedrawLimiter, ABurstCollapsesIntoOneTriggerAtTheTick)
{
    // Fifty triggers arrive over 5 ms, with ids from 6000 to 6049. The first passes at once and
    // the other 49 are held back, so the count is 1 after the loop. The tick 5 ms later sends a
    // single trigger for all of them.
    for (int ms = 0; ms < 5; ++ms) {
        for (int i = 0; i < 10; ++i)
            m_input->Fire(6000 + 10 * ms + i);
        m_driver.Advance(1);
    }
    EXPECT_EQ(m_probe->m_triggers.size(), 1u);
    m_driver.Advance(5);
    EXPECT_EQ(m_probe->m_triggers.size(), 2u);
    m_driver.Advance(100);
    EXPECT_EQ(m_probe->m_triggers.size(), 2u);
}

TEST_F(RedrawLimiter, WhileRedrawsAreSuspendedEveryTriggerPassesAtOnce)
{
    // During a suspension the limiter holds nothing back: three triggers in give three out, and
    // none follows at a later tick. The suspension is lowered again at the end to match this call.
    m_synth.RaiseRedrawSuspension();
    for (int i = 0; i < 3; ++i)
        m_input->Fire(7000 + i);
    EXPECT_EQ(m_probe->m_triggers.size(), 3u);
    m_driver.Advance(50);
    EXPECT_EQ(m_probe->m_triggers.size(), 3u);
    m_synth.LowerRedrawSuspension();
}

TEST_F(RedrawLimiter, OutsideAnEngineNothingPasses)
{
    CInstBase* limiter = CreateInst(nullptr, nullptr, 478, 0, 0);
    ASSERT_NE(limiter, nullptr);
    limiter->L2R_TriggerId(1, 0);
    // Without an engine the trigger is dropped and not kept for later, so nothing may be left
    // pending.
    EXPECT_FALSE(static_cast<CInstRedrawLimiter*>(limiter)->m_bPending);
    // The limiter was created without a module to hold it, so the test deletes it itself.
    delete limiter;
}

} // namespace
} // namespace pf_data_test
