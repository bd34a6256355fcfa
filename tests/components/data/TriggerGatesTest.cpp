// The trigger gates and edges, After Load on a real engine, the Sleep on the
// manual clock, and the Trigger Thread's workers; the suites whose names end
// in "Threads" start threads and run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

#include "components/data/ClockedTestSupport.h"
#include "components/data/flow/Counters.h"
#include "components/data/flow/Tickers.h"
#include "components/data/flow/Timers.h"
#include "components/data/flow/TriggerGates.h"
#include "engine/Synth.h"
#include "platform/win32/Clock.h"

namespace pf_data_test {
namespace {

using TriggerGates = ClockedTestBuilders;

// Stamp 10 reaches the gate over both links into input 0, yet the probe lists it once, because a
// repeated stamp is dropped. Stamp 11 arrives while the boolean is false, so the list stays at
// {10}.
TEST_F(TriggerGates, TriggerSwitchPassesOncePerStampWhileTrue)
{
    auto* gate = Add<CInstTriggerSwitch>(259);
    ValueSource* input = SourceInto(gate, 0, Trigger);
    Wire(input, 0, gate, 0); // the same trigger over two links
    ValueSource* open = BoolInto(gate, 1, true);
    TriggerProbe* probe = ProbeOn(gate, 0);

    input->Fire(10);
    EXPECT_EQ(probe->Stamps(), std::vector<int>{10});
    open->m_bool = false;
    input->Fire(11);
    EXPECT_EQ(probe->Stamps(), std::vector<int>{10});
    // The boolean is read with a stamp of its own.
    EXPECT_NE(open->m_pullStamps.back(), 11);
}

// The two directions are checked apart: a pull at stamp 33 goes through to the source with its
// stamp unchanged, while a trigger at stamp 34 from that same source never reaches the probe.
TEST_F(TriggerGates, TriggerBlockerPassesPullsAndStopsTriggers)
{
    auto* blocker = Add<CInstTriggerBlocker>(67);
    ValueSource* value = FloatInto(blocker, 0, 2.5f);
    TriggerProbe* probe = NewProbe(Float);
    Wire(blocker, 0, probe, 0);
    EXPECT_EQ(blocker->R2L_GetFloat(33, 0), 2.5f);
    EXPECT_EQ(value->m_pullStamps.back(), 33);
    value->Fire(34);
    EXPECT_TRUE(probe->m_triggers.empty());
}

TEST_F(TriggerGates, BoolEdgesSendOnTheirTurn)
{
    const struct {
        short typeId;
        std::vector<int> sent;
    } cases[] = {{197, {2, 5}}, {198, {4}}};
    // Fired at stamps 1 to 5. The value rises at 2 and 5, which is what 197 sends, and falls at 4,
    // which is what 198 sends. The repeated true at 3 sends nothing, and neither does the false at
    // 1, since a new edge starts from false.
    const bool sequence[] = {false, true, true, false, true};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeId);
        CInstBase* edge = Add<CInstBase>(c.typeId);
        ValueSource* value = BoolInto(edge, 0, false);
        TriggerProbe* probe = ProbeOn(edge, 0);
        for (int i = 0; i < 5; ++i) {
            value->m_bool = sequence[i];
            value->Fire(i + 1);
        }
        EXPECT_EQ(probe->Stamps(), c.sent);
    }
}

// The stored byte 1 is the last value seen, so a first true after loading is no change and must
// send nothing.
TEST_F(TriggerGates, AnEdgeLoadedTrueWaitsForFalseFirst)
{
    auto* edge = LoadRecord<CInstBoolToTrueTrigger>(197, Bytes().U8(1), 40);
    ASSERT_NE(edge, nullptr);
    EXPECT_TRUE(edge->m_bLastValue);
    // The loaded edge sits in a parent of its own, so the source and the probe are created in that
    // same parent before they are wired to it.
    auto* value = NewSource(Boolean, dynamic_cast<CInstCustom*>(edge->GetParent()));
    value->m_bool = true;
    Wire(value, 0, edge, 0);
    TriggerProbe* probe = NewProbe(Trigger, dynamic_cast<CInstCustom*>(edge->GetParent()));
    Wire(edge, 0, probe, 0);
    value->Fire(1);
    EXPECT_TRUE(probe->m_triggers.empty());
}

// At version 39 the record has no byte of its own and the last value loads as false; at version 40
// it holds one byte. Saving gives back that one-byte form, and a version 40 record cut short must
// be refused.
TEST_F(TriggerGates, StoredEdgesReadAtTheirVersions)
{
    for (short typeId : {short(197), short(198)}) {
        SCOPED_TRACE(typeId);
        auto* old = LoadRecord<CInstBoolEdgeTrigger>(typeId, Bytes(), 39);
        ASSERT_NE(old, nullptr);
        EXPECT_FALSE(old->m_bLastValue);
        auto* edge = LoadRecord<CInstBoolEdgeTrigger>(typeId, Bytes().U8(1), 40);
        ASSERT_NE(edge, nullptr);
        EXPECT_TRUE(edge->m_bLastValue);
        EXPECT_EQ(SavedEntry(edge), EntryOf(typeId, Bytes().U8(1)).Data());
        ExpectEveryCutRefused(typeId, Bytes().U8(1), 40);
    }
}

// An Int Transition from 2 to 3 with its value source.
struct TransitionRig {
    CInstIntTransition* transition = nullptr;
    ValueSource* value = nullptr;
};

class IntTransition : public ClockedTestBuilders {
protected:
    // Input 0 takes the changing value, input 1 the value to leave (2) and input 2 the value to
    // arrive at (3). Only the source of input 0 is handed back, as the tests change no other.
    TransitionRig NewTransition()
    {
        auto* transition = Add<CInstIntTransition>(266);
        TransitionRig rig{transition, IntInto(transition, 0, 0)};
        IntInto(transition, 1, 2);
        IntInto(transition, 2, 3);
        return rig;
    }
};

TEST_F(IntTransition, SendsOnFromThenTo)
{
    // Only a 3 straight after a 2 sends. In {1, 2, 3} that is stamp 3; in {2, 4, 3} the 4 comes
    // between and nothing is sent; in {3, 2, 3} the first 3 has no 2 before it, so only stamp 3 is
    // sent.
    const struct {
        std::vector<int> values;
        std::vector<int> sent;
    } cases[] = {{{1, 2, 3}, {3}}, {{2, 4, 3}, {}}, {{3, 2, 3}, {3}}};
    for (const auto& c : cases) {
        // A fresh transition for each case, so that the last value of one sequence cannot complete
        // a change in the next.
        TransitionRig rig = NewTransition();
        TriggerProbe* probe = ProbeOn(rig.transition, 0);
        for (size_t i = 0; i < c.values.size(); ++i) {
            rig.value->m_int = c.values[i];
            rig.value->Fire(int(i) + 1);
        }
        EXPECT_EQ(probe->Stamps(), c.sent);
    }
}

// OnAfterLoad takes the 2 waiting at input 0 as the previous value. The very first trigger, with
// 3, therefore already completes the change from 2 to 3.
TEST_F(IntTransition, StartsFromItsLoadedInput)
{
    TransitionRig rig = NewTransition();
    rig.value->m_int = 2;
    rig.transition->OnAfterLoad();
    EXPECT_EQ(rig.transition->m_previous, 2);
    TriggerProbe* probe = ProbeOn(rig.transition, 0);
    rig.value->m_int = 3;
    rig.value->Fire(9);
    EXPECT_EQ(probe->Stamps(), std::vector<int>{9});
}

// ---------------------------------------------------------------------------
// After Load, on an engine of the shell
class AfterLoad : public ClockedTestBuilders {
protected:
    // A module record of the module's content.
    static std::vector<BYTE> Saved(CInstCustom& module)
    {
        std::vector<BYTE> record;
        EXPECT_TRUE(pf::WriteModuleRecord(module, record));
        return record;
    }
    // The record loaded into a new module of the engine's root module.
    static CInstCustom* Loaded(CSynth& engine, const std::vector<BYTE>& record)
    {
        auto* root = engine.GetRootInstCustom();
        auto* module = new CInstCustom(&engine, root, GetSymbol(1), 0, 0);
        // The record is read before the module joins the root's content. On a failure the
        // collected messages are printed with the expectation.
        EXPECT_TRUE(pf::ReadModuleRecord(*module, record.data(), record.size(), pf::kSchematicFormatVersion))
            << ::testing::PrintToString(Messages());
        root->GetContent()->AddInst(module);
        return module;
    }
    // A probe behind every After Load of the module, in content order.
    std::vector<TriggerProbe*> ProbeEach(CInstCustom* module)
    {
        std::vector<TriggerProbe*> probes;
        // A copy of the list, because the probes made in the loop go into this same module and
        // must not disturb the iteration.
        const std::vector<CInstBase*> insts = module->GetContent()->GetInsts();
        for (CInstBase* inst : insts) {
            if (!dynamic_cast<CInstAfterLoad*>(inst))
                continue;
            probes.push_back(NewProbe(Trigger, module));
            Wire(inst, 0, probes.back(), 0);
        }
        return probes;
    }
};

TEST_F(AfterLoad, EachFiresOnceAfterLoadingInStoredOrder)
{
    // Only these bytes leave the inner scope: the first engine is destroyed before the second one
    // loads them, so nothing in the loaded module can come from the old objects.
    std::vector<BYTE> record;
    {
        CSynth engine;
        auto* module = new CInstCustom(&engine, engine.GetRootInstCustom(), GetSymbol(1), 0, 0);
        engine.GetRootInstCustom()->GetContent()->AddInst(module);
        for (int i = 0; i < 2; ++i)
            module->GetContent()->AddInst(CreateInst(&engine, module, 258, BYTE(2), BYTE(2 + 6 * i)));
        EXPECT_EQ(engine.GetAfterLoadInsts().size(), 2u);
        record = Saved(*module);
    }

    CSynth loaded;
    CInstCustom* module = Loaded(loaded, record);
    ASSERT_EQ(loaded.GetAfterLoadInsts().size(), 2u);
    std::vector<TriggerProbe*> probes = ProbeEach(module);
    ASSERT_EQ(probes.size(), 2u);
    loaded.TriggerAfterLoad();
    ASSERT_EQ(probes[0]->m_triggers.size(), 1u);
    ASSERT_EQ(probes[1]->m_triggers.size(), 1u);
    // Stamps grow in the order of firing, so the smaller stamp shows that the After Load stored
    // first also fired first.
    EXPECT_LT(probes[0]->m_triggers[0].stamp, probes[1]->m_triggers[0].stamp);

    // One added by editing joins the list but fires only at the next load.
    module->GetContent()->AddInst(CreateInst(&loaded, module, 258, 2, 20));
    EXPECT_EQ(loaded.GetAfterLoadInsts().size(), 3u);
    EXPECT_EQ(probes[0]->m_triggers.size(), 1u);
    // The probes live in the module, so they are deleted before it is saved again; the record then
    // holds just the three After Loads. The vector's pointers are dead from here until ProbeEach
    // refills it.
    for (TriggerProbe* probe : probes)
        Delete(probe);
    const std::vector<BYTE> again = Saved(*module);

    CSynth next;
    CInstCustom* reloaded = Loaded(next, again);
    probes = ProbeEach(reloaded);
    ASSERT_EQ(probes.size(), 3u);
    next.TriggerAfterLoad();
    for (TriggerProbe* probe : probes)
        EXPECT_EQ(probe->m_triggers.size(), 1u);
}

// The engine's list follows the content: detaching takes the After Load out and reattaching puts
// it back once, not twice.
TEST_F(AfterLoad, DetachedOrOutsideAnEngineItIsNotListed)
{
    CSynth engine;
    auto* module = new CInstCustom(&engine, engine.GetRootInstCustom(), GetSymbol(1), 0, 0);
    engine.GetRootInstCustom()->GetContent()->AddInst(module);
    CInstBase* afterLoad = CreateInst(&engine, module, 258, 2, 2);
    module->GetContent()->AddInst(afterLoad);
    module->GetContent()->DetachInst(afterLoad);
    EXPECT_TRUE(engine.GetAfterLoadInsts().empty());
    module->GetContent()->ReattachInst(afterLoad);
    EXPECT_EQ(engine.GetAfterLoadInsts().size(), 1u);

    // Created with neither engine nor parent, it has no list to join, and the engine's count stays
    // at 1. No content holds it, so the unique_ptr deletes it.
    std::unique_ptr<CInstBase> outside(CreateInst(nullptr, nullptr, 258, 0, 0));
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(engine.GetAfterLoadInsts().size(), 1u);
}

// ---------------------------------------------------------------------------
// Sleep on the manual clock
class SleepTest : public ClockedDataTest {
protected:
    // The probe's action notes the clock reading at which a trigger comes out of the Sleep, so
    // that a test can compare it with the reading taken before the Fire.
    void SetUp() override
    {
        ClockedDataTest::SetUp();
        m_sleep = Add<CInstSleep>(261);
        m_input = SourceInto(m_sleep, 0, Trigger);
        m_delay = IntInto(m_sleep, 1, 0);
        m_probe = NewActionProbe();
        Wire(m_sleep, 0, m_probe, 0);
        m_probe->m_action = [this] { m_sentAt = pf::CurrentClock().Counter(); };
    }
    // Milliseconds as counter ticks. It multiplies in 64 bits before dividing, so nothing is lost
    // to rounding early: at 10,000,000 ticks a second, 100 ms gives 1,000,000.
    int64_t Ms(int ms) const { return int64_t(ms) * pf::CurrentClock().Frequency() / 1000; }

    CInstSleep* m_sleep = nullptr;
    ValueSource* m_input = nullptr;
    ValueSource* m_delay = nullptr;
    ActionProbe* m_probe = nullptr;
    int64_t m_sentAt = -1;
};

TEST_F(SleepTest, TheTriggerLeavesAfterTheDelayOnTheSameThread)
{
    m_delay->m_int = 100;
    const int64_t before = pf::CurrentClock().Counter();
    // Counts how often this thread has taken the graph mutex. Holding it before and after would
    // look the same either way; only a higher count shows that it was let go in between.
    const long takes = pf::GraphMutex().TakeCountByCurrentThread();
    m_input->Fire(77);
    ASSERT_EQ(m_probe->m_triggers.size(), 1u);
    // The manual clock moves by exactly the time slept, so the test can ask for equality instead
    // of a range.
    EXPECT_EQ(m_sentAt - before, Ms(100));
    EXPECT_EQ(m_probe->m_triggers[0].stamp, 77);
    EXPECT_EQ(m_probe->m_triggers[0].thread, std::this_thread::get_id());
    // The graph mutex was let go for the sleep and taken back.
    EXPECT_GT(pf::GraphMutex().TakeCountByCurrentThread(), takes);
    EXPECT_TRUE(pf::GraphMutex().IsHeldByCurrentThread());
}

// With -5 the clock does not move and the take count stays the same, so the mutex is not even let
// go: the trigger passes straight through.
TEST_F(SleepTest, ANegativeDelayDoesNotWait)
{
    m_delay->m_int = -5;
    const int64_t before = pf::CurrentClock().Counter();
    const long takes = pf::GraphMutex().TakeCountByCurrentThread();
    m_input->Fire(78);
    ASSERT_EQ(m_probe->m_triggers.size(), 1u);
    EXPECT_EQ(m_sentAt, before);
    EXPECT_EQ(pf::GraphMutex().TakeCountByCurrentThread(), takes);
}

// A clock whose sleep runs an action first (with the graph mutex let go).
class ActingClock : public pf::ManualClock {
public:
    void Sleep(uint32_t milliseconds) override
    {
        // The action runs before the clock advances, while the component is still in the middle of
        // its wait.
        if (m_action)
            m_action();
        pf::ManualClock::Sleep(milliseconds);
    }
    std::function<void()> m_action;
};

TEST_F(SleepTest, ASleepDeletedMeanwhileSendsNothing)
{
    ActingClock clock;
    // Declared after the clock it installs, so it is destroyed first and the acting clock is no
    // longer in use when it goes away.
    pf::ScopedClock scoped(clock);
    clock.m_action = [this] {
        // The Sleep has let the mutex go at this point, so the deletion takes it again as any
        // other thread's edit would. The trigger under way must then notice that its component is
        // gone. m_sleep dangles afterwards and is not used again.
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        Delete(m_sleep);
    };
    m_delay->m_int = 10;
    m_input->Fire(79);
    EXPECT_TRUE(m_probe->m_triggers.empty());
}

// ---------------------------------------------------------------------------
// Trigger Thread
class TriggerThreadThreads : public ClockedDataTest {
protected:
    void TearDown() override
    {
        {
            // Workers need the graph mutex to finish, so joining them while this thread holds it
            // would hang. The join also comes before the base TearDown, so no worker outlives the
            // fixture's objects.
            pf::GraphMutexReleaseScope release;
            pf::data::JoinTriggerThreadWorkers();
        }
        // The starter is static and would otherwise carry over into the next test.
        CInstTriggerThread::SetThreadStarter(nullptr);
        ClockedDataTest::TearDown();
    }
    // Lets the workers run: the graph mutex let go until `done` answers
    // true (read under the mutex) or the real-time deadline passes.
    bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000)
    {
        pf::GraphMutexReleaseScope release;
        // Real time, because the manual clock stands still while this loop waits.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            {
                // Held just for the question and dropped before the pause below, which gives the
                // workers their turn. When the function returns, the outer scope takes the mutex
                // back, so the caller can read the results under it.
                std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
                if (done())
                    return true;
            }
            // Checked after the question, so `done` is asked at least once even with a timeout of
            // 0.
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

TEST_F(TriggerThreadThreads, AProbeBehindItSeesAnotherThread)
{
    auto* thread = Add<CInstTriggerThread>(262);
    ValueSource* input = SourceInto(thread, 0, Trigger);
    TriggerProbe* probe = ProbeOn(thread, 0);
    input->Fire(123);
    ASSERT_TRUE(WaitFor([&] { return !probe->m_triggers.empty(); }));
    EXPECT_NE(probe->m_triggers[0].thread, std::this_thread::get_id());
    // The worker sends under a stamp of its own, not the 123 that started it.
    EXPECT_NE(probe->m_triggers[0].stamp, 123);
}

TEST_F(TriggerThreadThreads, WorkersAndATickerCountIntoOneCounterExactly)
{
    auto* counter = Add<CInstCounter>(326);
    auto* thread = Add<CInstTriggerThread>(262);
    ValueSource* input = SourceInto(thread, 0, Trigger);
    Wire(thread, 0, counter, 0);
    auto* ticker = Add<CInstTicker100>(460);
    Wire(ticker, 0, counter, 0);

    // Each of the 200 workers adds one, and 50 advances of 10 ms give one tick each, so the
    // counter must end at exactly 250. A lost or doubled count on either side would show.
    constexpr int kWorkers = 200;
    for (int i = 0; i < kWorkers; ++i)
        input->Fire(1000 + i);
    // The GUI thread ticks while the workers run.
    {
        pf::GraphMutexReleaseScope release;
        for (int i = 0; i < 50; ++i)
            m_driver.Advance(10);
        pf::data::JoinTriggerThreadWorkers();
    }
    EXPECT_EQ(counter->m_count, kWorkers + 50);
}

TEST_F(TriggerThreadThreads, DeletedWhileWorkersWaitNothingIsSent)
{
    auto* thread = Add<CInstTriggerThread>(262);
    ValueSource* input = SourceInto(thread, 0, Trigger);
    TriggerProbe* probe = ProbeOn(thread, 0);
    for (int i = 0; i < 10; ++i)
        input->Fire(i);
    // The workers wait for the mutex this thread holds.
    Delete(thread);
    {
        pf::GraphMutexReleaseScope release;
        // Joining first gives the empty probe its meaning: every worker has had the mutex and
        // finished, rather than not having run yet.
        pf::data::JoinTriggerThreadWorkers();
    }
    EXPECT_TRUE(probe->m_triggers.empty());
}

TEST_F(TriggerThreadThreads, AThreadThatCannotStartIsReportedOnce)
{
    // Stands in for a system out of threads by throwing std::system_error, the exception
    // std::thread itself throws then. All three triggers fail to start a worker, but only one
    // message may appear.
    CInstTriggerThread::SetThreadStarter([](std::function<void()>) -> std::thread {
        throw std::system_error(EAGAIN, std::generic_category());
    });
    auto* thread = Add<CInstTriggerThread>(262);
    ValueSource* input = SourceInto(thread, 0, Trigger);
    TriggerProbe* probe = ProbeOn(thread, 0);
    for (int i = 0; i < 3; ++i)
        input->Fire(i);
    EXPECT_EQ(CountMessages("A Trigger Thread could not start its thread"), 1u);
    EXPECT_TRUE(probe->m_triggers.empty());
}

// The window layer's loop on the real clock (no test driver): a worker's
// Sleep lets the graph mutex go, so the GUI thread's timer keeps firing.
class TriggerThreadLoopThreads : public ClockedTestBuilders {
protected:
    // Exit code 1 marks a loop ended by the deadline, so a stuck test fails on the exit code
    // instead of hanging.
    static void QuitLoop(HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(1); }
};

TEST_F(TriggerThreadLoopThreads, TimerTriggersLandDuringAWorkersSleep)
{
    pf::ui::Initialise(true);
    auto* timer = Add<CInstTimer>(327);
    IntInto(timer, 0, 10);
    ValueSource* start = SourceInto(timer, 1, Trigger);
    ActionProbe* ticks = NewActionProbe();
    Wire(timer, 0, ticks, 0);
    std::vector<int64_t> tickTimes;
    ticks->m_action = [&] { tickTimes.push_back(pf::CurrentClock().Counter()); };

    auto* thread = Add<CInstTriggerThread>(262);
    ValueSource* input = SourceInto(thread, 0, Trigger);
    // Wired ahead of the Sleep on the same output, so that sleptFrom is read before the wait
    // begins. The other way round it would be read after the wait, and no tick could fall between
    // the two times.
    ActionProbe* before = NewActionProbe();
    Wire(thread, 0, before, 0);
    auto* sleep = Add<CInstSleep>(261);
    Wire(thread, 0, sleep, 0);
    IntInto(sleep, 1, 50);
    ActionProbe* after = NewActionProbe();
    Wire(sleep, 0, after, 0);
    int64_t sleptFrom = 0;
    int64_t sleptTo = 0;
    before->m_action = [&] { sleptFrom = pf::CurrentClock().Counter(); };
    after->m_action = [&] {
        sleptTo = pf::CurrentClock().Counter();
        PostQuitMessage(0);
    };

    start->Fire(1);
    input->Fire(2);
    int exitCode = -1;
    {
        // The timer's callbacks and the worker both need the graph mutex, so this thread must not
        // hold it while the loop runs. The worker started above can get no further until here.
        pf::GraphMutexReleaseScope release;
        const UINT_PTR deadline = SetTimer(nullptr, 0, 5000, &QuitLoop);
        exitCode = pf::ui::RunMessageLoop();
        KillTimer(nullptr, deadline);
        pf::data::JoinTriggerThreadWorkers();
    }
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(after->m_triggers.size(), 1u);
    EXPECT_NE(after->m_triggers[0].thread, std::this_thread::get_id());
    // Counts the ticks strictly inside the wait. A 10 ms timer has room for several in 50 ms, but
    // real scheduling varies, so one is enough to show that the wait did not block the timer.
    const auto during = std::count_if(
        tickTimes.begin(), tickTimes.end(), [&](int64_t t) { return t > sleptFrom && t < sleptTo; });
    EXPECT_GE(during, 1);
    for (const TriggerProbe::Trigger& tick : ticks->m_triggers)
        EXPECT_EQ(tick.thread, std::this_thread::get_id());
}

} // namespace
} // namespace pf_data_test
