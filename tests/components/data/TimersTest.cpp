// The Timer and the Slide on the window layer's thread timers, under the
// test driver's manual clock: starts, stops and duration changes, the
// running-timer registry, the two error messages, starts from a worker
// thread, and the Slide's steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "components/data/ClockedTestSupport.h"
#include "components/data/flow/Timers.h"
#include "platform/win32/ThreadCheck.h"

namespace pf_data_test {
namespace {

using Timers = ClockedDataTest;

// A Timer (327) with its duration source and Start and Stop sources, and a
// probe on its output.
struct TimerRig {
    CInstTimer* timer;
    ValueSource* duration;
    ValueSource* start;
    ValueSource* stop;
    TriggerProbe* probe;

    void SetDuration(int ms, int stamp)
    {
        duration->m_int = ms;
        duration->Fire(stamp);
    }
    size_t Count() const { return probe->m_triggers.size(); }
};

class TimerTest : public Timers {
protected:
    TimerRig NewTimer(int ms)
    {
        auto* timer = Add<CInstTimer>(327);
        TimerRig rig{timer, IntInto(timer, 0, ms), SourceInto(timer, 1, Trigger),
            SourceInto(timer, 2, Trigger), ProbeOn(timer, 0)};
        return rig;
    }
};

TEST_F(TimerTest, AStartWithoutAPositiveDurationStartsNothing)
{
    for (int duration : {0, -5}) {
        SCOPED_TRACE(duration);
        TimerRig rig = NewTimer(duration);
        rig.start->Fire(1);
        m_driver.Advance(1000);
        EXPECT_EQ(rig.Count(), 0u);
        EXPECT_FALSE(rig.timer->m_bActive);
        EXPECT_FALSE(rig.timer->m_bRunWanted);
        // Run wanted is clear: a positive duration does not start it.
        rig.SetDuration(200, 2);
        m_driver.Advance(1000);
        EXPECT_EQ(rig.Count(), 0u);
        // The next Start does; one trigger per period, none at the start.
        rig.start->Fire(3);
        EXPECT_EQ(rig.Count(), 0u);
        m_driver.Advance(1000);
        EXPECT_EQ(rig.Count(), 5u);
        EXPECT_TRUE(NewStampsOnThisThread(*rig.probe));
        rig.stop->Fire(4);
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(TimerTest, DurationChangesRestartWhileRunIsWanted)
{
    TimerRig rig = NewTimer(300);
    rig.start->Fire(1);
    rig.SetDuration(0, 2);
    EXPECT_FALSE(rig.timer->m_bActive);
    m_driver.Advance(1000);
    EXPECT_EQ(rig.Count(), 0u);
    // Still wanted: a positive duration starts it again without a Start.
    rig.SetDuration(200, 3);
    m_driver.Advance(600);
    EXPECT_EQ(rig.Count(), 3u);

    // A change while running starts a fresh period of the new length.
    rig.start->Fire(4);
    m_driver.Advance(150);
    const size_t before = rig.Count();
    rig.SetDuration(500, 5);
    m_driver.Advance(499);
    EXPECT_EQ(rig.Count(), before);
    m_driver.Advance(1);
    EXPECT_EQ(rig.Count(), before + 1);

    // Stopped, a duration change leaves it stopped.
    rig.stop->Fire(6);
    rig.SetDuration(100, 7);
    m_driver.Advance(1000);
    EXPECT_EQ(rig.Count(), before + 1);
    EXPECT_FALSE(rig.timer->m_bActive);
}

TEST_F(TimerTest, TimersRunApartAndADeletedOneLeavesNothingBehind)
{
    TimerRig first = NewTimer(100);
    TimerRig second = NewTimer(100);
    first.start->Fire(1);
    second.start->Fire(2);
    EXPECT_EQ(CInstTimer::RunningTimers().size(), 2u);
    first.stop->Fire(3);
    m_driver.Advance(500);
    EXPECT_EQ(first.Count(), 0u);
    EXPECT_EQ(second.Count(), 5u);

    // Deleted while running: out of the registry, and its system timer gone
    // (an expiry left behind would report "Timer Not Found").
    Delete(second.timer);
    EXPECT_TRUE(CInstTimer::RunningTimers().empty());
    m_driver.Advance(500);
    EXPECT_EQ(second.Count(), 5u);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(TimerTest, DetachingStopsAndReattachingDoesNotRestart)
{
    TimerRig rig = NewTimer(100);
    rig.start->Fire(1);
    m_top->GetContent()->DetachInst(rig.timer);
    EXPECT_FALSE(rig.timer->m_bActive);
    m_top->GetContent()->ReattachInst(rig.timer);
    // The probe's re-attached link has told it once already.
    const size_t relinked = rig.Count();
    m_driver.Advance(500);
    EXPECT_EQ(rig.Count(), relinked);
    rig.start->Fire(2);
    m_driver.Advance(100);
    EXPECT_EQ(rig.Count(), relinked + 1);
}

TEST_F(TimerTest, UnknownExpiriesAndInactiveTimersReport)
{
    // An id that no component holds: reported, and its system timer killed.
    const UINT_PTR stray = SetTimer(nullptr, 0, 50, &CInstTimer::TimerProc);
    m_driver.Advance(50);
    EXPECT_EQ(CountMessages("Error: Timer Not Found"), 1u);
    m_driver.Advance(500);
    EXPECT_EQ(CountMessages("Error: Timer Not Found"), 1u);
    EXPECT_FALSE(KillTimer(nullptr, stray));

    // An expiry reaching a stopped Timer sends nothing.
    TimerRig rig = NewTimer(100);
    rig.timer->OnTimer();
    EXPECT_EQ(CountMessages("Error: Timer trigger when inactive"), 1u);
    EXPECT_EQ(rig.Count(), 0u);
}

// The cases that start threads.
class TimerThreads : public TimerTest {
protected:
    // Runs the work on a worker thread holding the graph mutex, while this
    // thread lets the mutex go and waits for it.
    static void OnWorker(const std::function<void()>& work)
    {
        pf::GraphMutexReleaseScope release;
        std::thread worker([&] {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            work();
        });
        worker.join();
    }
};

TEST_F(TimerThreads, AStartFromAWorkerIsPostedToTheGuiThread)
{
    TimerRig rig = NewTimer(200);
    OnWorker([&] { rig.start->Fire(1); });
    EXPECT_TRUE(rig.timer->m_bActive);
    EXPECT_EQ(rig.timer->m_timerId, 0u);
    // The posted start runs; the first expiry comes one period later.
    m_driver.Pump();
    EXPECT_NE(rig.timer->m_timerId, 0u);
    m_driver.Advance(199);
    EXPECT_EQ(rig.Count(), 0u);
    m_driver.Advance(1);
    ASSERT_EQ(rig.Count(), 1u);
    EXPECT_TRUE(NewStampsOnThisThread(*rig.probe));

    // A start and a stop from a worker before the loop runs: nothing starts.
    rig.stop->Fire(2);
    OnWorker([&] {
        rig.start->Fire(3);
        rig.stop->Fire(4);
    });
    m_driver.Advance(1000);
    EXPECT_EQ(rig.Count(), 1u);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(TimerThreads, APostedStartOfADeletedTimerDoesNothing)
{
    TimerRig rig = NewTimer(100);
    OnWorker([&] { rig.start->Fire(1); });
    Delete(rig.timer);
    m_driver.Advance(500);
    EXPECT_EQ(rig.Count(), 0u);
    EXPECT_TRUE(Messages().empty());
}

// Debug builds stop a graph walk off the GUI thread without the graph
// mutex; TimerProc takes the mutex itself, so a call without it is sound.
TEST_F(TimerThreads, TimerProcHoldsTheGraphMutex)
{
    TimerRig rig = NewTimer(100);
    rig.start->Fire(1);
    const UINT_PTR id = rig.timer->m_timerId;
    {
        pf::GraphMutexReleaseScope release;
        std::thread other([id] { CInstTimer::TimerProc(nullptr, WM_TIMER, id, 0); });
        other.join();
    }
    EXPECT_EQ(rig.Count(), 1u);
}

TEST_F(TimerThreads, AWalkWithoutTheGraphMutexDies)
{
#if !PF_THREAD_CHECKS_ON
    GTEST_SKIP() << "the thread checks are off in this build";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TimerRig rig = NewTimer(100);
    rig.start->Fire(1);
    EXPECT_DEATH(
        {
            pf::GraphMutexReleaseScope release;
            std::thread other([&] { rig.timer->OnTimer(); });
            other.join();
        },
        "graph walk without the graph mutex");
#endif
}

// ---------------------------------------------------------------------------
// The Slide
struct SlideRig {
    CInstSlide* slide;
    ValueSource* target;
    ValueSource* rate;
    ValueSource* step;
    TriggerProbe* probe;
};

class SlideTest : public Timers {
protected:
    SlideRig NewSlide(float target, int rate, float step)
    {
        auto* slide = Add<CInstSlide>(328);
        return {slide, FloatInto(slide, 0, target), IntInto(slide, 1, rate), FloatInto(slide, 2, step),
            ProbeOn(slide, 0)};
    }
};

TEST_F(SlideTest, ALoadedSlideStepsToItsTargetAndStops)
{
    SlideRig rig = NewSlide(0.0f, 20, 3.0f);
    rig.slide->OnAfterLoad();
    EXPECT_TRUE(rig.probe->m_triggers.empty());
    rig.target->m_float = 10.0f;
    rig.target->Fire(1);
    EXPECT_TRUE(rig.slide->m_bActive);
    for (float expected : {3.0f, 6.0f, 9.0f, 10.0f}) {
        m_driver.Advance(20);
        EXPECT_EQ(rig.slide->R2L_GetFloat(0, 0), expected);
    }
    EXPECT_EQ(rig.probe->m_triggers.size(), 4u);
    EXPECT_FALSE(rig.slide->m_bActive);
    m_driver.Advance(200);
    EXPECT_EQ(rig.probe->m_triggers.size(), 4u);
    EXPECT_TRUE(NewStampsOnThisThread(*rig.probe));

    // Downward, the step's sign does not matter.
    rig.step->m_float = -4.0f;
    rig.step->Fire(2);
    rig.target->m_float = 1.0f;
    rig.target->Fire(3);
    m_driver.Advance(60);
    EXPECT_EQ(rig.slide->R2L_GetFloat(0, 0), 1.0f);
    EXPECT_FALSE(rig.slide->m_bActive);
}

TEST_F(SlideTest, AZeroStepOrRateNeverStarts)
{
    const struct {
        int rate;
        float step;
    } cases[] = {{20, 0.0f}, {0, 3.0f}, {-20, 3.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        SlideRig rig = NewSlide(0.0f, c.rate, c.step);
        rig.slide->OnAfterLoad();
        rig.target->m_float = 10.0f;
        rig.target->Fire(1);
        m_driver.Advance(500);
        EXPECT_FALSE(rig.slide->m_bActive);
        EXPECT_TRUE(rig.probe->m_triggers.empty());
        EXPECT_EQ(rig.slide->R2L_GetFloat(0, 0), 0.0f);
    }
}

TEST_F(SlideTest, TheFirstTargetOfAnUnloadedSlideJumps)
{
    SlideRig rig = NewSlide(7.0f, 20, 1.0f);
    rig.target->Fire(4242);
    EXPECT_EQ(rig.slide->R2L_GetFloat(0, 0), 7.0f);
    ASSERT_EQ(rig.probe->m_triggers.size(), 1u);
    EXPECT_EQ(rig.probe->m_triggers[0].stamp, 4242);
    EXPECT_FALSE(rig.slide->m_bActive);
    // Set moves the value without a trigger or a start.
    auto* set = FloatInto(rig.slide, 3, 2.0f);
    set->Fire(5);
    EXPECT_EQ(rig.slide->R2L_GetFloat(0, 0), 2.0f);
    EXPECT_EQ(rig.probe->m_triggers.size(), 1u);
    EXPECT_FALSE(rig.slide->m_bActive);
}

TEST_F(SlideTest, AnInputLeftWithoutLinksStopsIt)
{
    SlideRig rig = NewSlide(0.0f, 20, 1.0f);
    rig.slide->OnAfterLoad();
    rig.target->m_float = 10.0f;
    rig.target->Fire(1);
    ASSERT_TRUE(rig.slide->m_bActive);
    Unlink(rig.slide->GetInput(2)->GetLink(0));
    EXPECT_FALSE(rig.slide->m_bActive);
}

} // namespace
} // namespace pf_data_test
