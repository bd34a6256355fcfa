// Counter, Counter Advanced, Int Loop and Trigger Div: their counts and
// ranges, the stamps of what they send, and the stored data of the two
// counters at every version and every truncation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/data/ClockedTestSupport.h"
#include "components/data/flow/Counters.h"
#include "core/graph/Link.h"

namespace pf_data_test {
namespace {

using Counters = ClockedTestBuilders;

// ---------------------------------------------------------------------------
// Counter
TEST_F(Counters, CounterCountsResetsAndWrapsToZero)
{
    auto* counter = Add<CInstCounter>(326);
    ValueSource* inc = SourceInto(counter, 0, Trigger);
    ValueSource* reset = SourceInto(counter, 1, Trigger);
    TriggerProbe* probe = ProbeOn(counter, 0);

    // Each step and the reset pass on with the stamps they came with, so the probe sees three
    // triggers for two counts.
    inc->Fire(10);
    inc->Fire(11);
    EXPECT_EQ(counter->R2L_GetInt(0, 0), 2);
    reset->Fire(12);
    EXPECT_EQ(counter->R2L_GetInt(0, 0), 0);
    EXPECT_EQ(probe->Stamps(), (std::vector<int>{10, 11, 12}));

    counter->m_count = 2147483647;
    inc->Fire(13);
    EXPECT_EQ(counter->R2L_GetInt(0, 0), 0);
}

// ---------------------------------------------------------------------------
// Counter Advanced
struct AdvancedRig {
    // The members stand in the order of the brace list in NewCounter: the counter, the sources for
    // inputs 0 to 5, then the probes on outputs 0 to 2.
    CInstCounterAdvanced* counter = nullptr;
    ValueSource* step = nullptr;
    ValueSource* reset = nullptr;
    ValueSource* max = nullptr;
    ValueSource* min = nullptr;
    ValueSource* type = nullptr;
    ValueSource* start = nullptr;
    TriggerProbe* value = nullptr;
    TriggerProbe* reachedMax = nullptr;
    TriggerProbe* reachedMin = nullptr;
};

class CounterAdvanced : public ClockedTestBuilders {
protected:
    // Type 0 counts up, 1 counts down and 2 goes back and forth between the limits. The start
    // value is linked as 0.
    AdvancedRig NewCounter(int type, int min, int max)
    {
        auto* counter = Add<CInstCounterAdvanced>(257);
        // A brace list is evaluated from left to right, so the wiring runs in pin order. Max is
        // input 2 and min input 3, the reverse of this function's parameters.
        AdvancedRig rig{counter, SourceInto(counter, 0, Trigger), SourceInto(counter, 1, Trigger),
            IntInto(counter, 2, max), IntInto(counter, 3, min), IntInto(counter, 4, type),
            IntInto(counter, 5, 0), ProbeOn(counter, 0), ProbeOn(counter, 1), ProbeOn(counter, 2)};
        // Comes after the wiring, so the limits, type and start are already linked when the
        // counter is told that loading is over.
        counter->OnAfterLoad();
        return rig;
    }
    // The values after each of n steps.
    static std::vector<int> Steps(AdvancedRig& rig, int n)
    {
        std::vector<int> values;
        for (int i = 0; i < n; ++i) {
            rig.step->Fire(100 + i);
            values.push_back(rig.counter->R2L_GetInt(0, 0));
        }
        return values;
    }
};

// Steps at the limit still send the value but do not report Max again: five steps give five value
// triggers and one Reached Max, from the step to 3.
TEST_F(CounterAdvanced, UpReportsMaxOnceAndStaysThere)
{
    AdvancedRig rig = NewCounter(0, 0, 3);
    EXPECT_EQ(Steps(rig, 5), (std::vector<int>{1, 2, 3, 3, 3}));
    EXPECT_EQ(rig.reachedMax->m_triggers.size(), 1u);
    EXPECT_TRUE(rig.reachedMin->m_triggers.empty());
    // The value output keeps the received stamps; Reached Max has a new one.
    EXPECT_EQ(rig.value->Stamps(), (std::vector<int>{100, 101, 102, 103, 104}));
    // The step that reached 3 carried 102, so a stamp below 100 cannot be the received one.
    EXPECT_LT(rig.reachedMax->m_triggers[0].stamp, 100);
}

TEST_F(CounterAdvanced, DownReportsMin)
{
    AdvancedRig rig = NewCounter(1, 0, 3);
    rig.counter->m_value = 2;
    EXPECT_EQ(Steps(rig, 3), (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(rig.reachedMin->m_triggers.size(), 1u);
}

TEST_F(CounterAdvanced, UpAndDownTurnsAtBothEnds)
{
    // The turn happens at the limit itself, and each visit to a limit is reported once: from 2 the
    // next step gives 1, and from 0 it gives 1 again.
    AdvancedRig rig = NewCounter(2, 0, 2);
    const std::vector<int> values = Steps(rig, 5);
    EXPECT_EQ(values, (std::vector<int>{1, 2, 1, 0, 1}));
    EXPECT_EQ(rig.reachedMax->m_triggers.size(), 1u);
    EXPECT_EQ(rig.reachedMin->m_triggers.size(), 1u);
    // Reset goes back to start (min here) and up again.
    rig.reset->Fire(200);
    EXPECT_EQ(rig.counter->m_value, 0);
    EXPECT_TRUE(rig.counter->m_bGoingUp);
    EXPECT_EQ(rig.reachedMin->m_triggers.size(), 2u);
}

// With min 5 above max 3 the limit that is applied last decides. A trigger on a limit pin ends at
// 3, a step ends at 5, and the next trigger on max brings the value back to 3.
TEST_F(CounterAdvanced, MinAboveMaxWinsOnStepsAndLosesOnPins)
{
    AdvancedRig rig = NewCounter(0, 0, 0);
    rig.min->m_int = 5;
    rig.min->Fire(1);
    rig.max->m_int = 3;
    rig.max->Fire(2);
    EXPECT_EQ(rig.counter->m_value, 3);
    rig.step->Fire(3);
    EXPECT_EQ(rig.counter->m_value, 5);
    rig.max->Fire(4);
    EXPECT_EQ(rig.counter->m_value, 3);
}

TEST_F(CounterAdvanced, AtTheLargestIntAStepStaysThere)
{
    AdvancedRig rig = NewCounter(0, 0, 2147483647);
    rig.counter->m_value = 2147483646;
    // The step at the limit must not add 1 to the largest int, which would overflow.
    EXPECT_EQ(Steps(rig, 2), (std::vector<int>{2147483647, 2147483647}));
    EXPECT_EQ(rig.reachedMax->m_triggers.size(), 1u);

    // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
    AdvancedRig down = NewCounter(1, -2147483647 - 1, 0);
    down.counter->m_value = -2147483647;
    EXPECT_EQ(Steps(down, 2), (std::vector<int>{-2147483647 - 1, -2147483647 - 1}));
}

TEST_F(CounterAdvanced, AnUnlinkedMaxIsTheLargestButOne)
{
    auto* counter = Add<CInstCounterAdvanced>(257);
    counter->m_value = 2147483647;
    // Input 2 has no link here, so the trigger makes the counter take its fallback for max, and
    // the value 2147483647 is brought down to it.
    counter->L2R_TriggerId(1, 2);
    EXPECT_EQ(counter->m_max, CInstCounterAdvanced::kUnlinkedMax);
    EXPECT_EQ(counter->m_value, CInstCounterAdvanced::kUnlinkedMax);
}

TEST_F(CounterAdvanced, ALinkChangeOnAValueInputRereadsIt)
{
    auto* counter = Add<CInstCounterAdvanced>(257);
    ValueSource* min = NewSource(Int);
    min->m_int = 4;
    Link(min, 0, counter, 3); // told as the editor links
    EXPECT_EQ(counter->m_min, 4);
    EXPECT_EQ(counter->m_value, 0); // max 0 wins on the pins
}

// ---------------------------------------------------------------------------
// Int Loop
struct LoopRig {
    CInstIntLoop* loop = nullptr;
    ValueSource* n = nullptr;
    ValueSource* first = nullptr;
    ValueSource* start = nullptr;
    ValueSource* noLimit = nullptr;
    ActionProbe* value = nullptr;
    TriggerProbe* step = nullptr;
    TriggerProbe* finished = nullptr;
};

class IntLoop : public ClockedDataTest {
protected:
    LoopRig NewLoop(int n, int first, bool noLimit)
    {
        auto* loop = Add<CInstIntLoop>(272);
        LoopRig rig{loop, IntInto(loop, 0, n), IntInto(loop, 1, first), SourceInto(loop, 2, Trigger),
            BoolInto(loop, 3, noLimit)};
        rig.value = NewActionProbe();
        Wire(loop, 0, rig.value, 0);
        rig.step = ProbeOn(loop, 1);
        rig.finished = ProbeOn(loop, 2);
        return rig;
    }
};

// Without No Limit a run stops after 1000 rounds, so 5000 rounds from 0 end at 999; with it they
// end at 4999. Finished is sent once either way.
TEST_F(IntLoop, ThousandRoundsUnlessNoLimit)
{
    for (bool noLimit : {false, true}) {
        LoopRig rig = NewLoop(5000, 0, noLimit);
        rig.start->Fire(1);
        EXPECT_EQ(rig.step->m_triggers.size(), noLimit ? 5000u : 1000u);
        EXPECT_EQ(rig.finished->m_triggers.size(), 1u);
        EXPECT_EQ(rig.loop->R2L_GetInt(0, 0), noLimit ? 4999 : 999);
        EXPECT_FALSE(rig.loop->m_bRunning);
    }
}

TEST_F(IntLoop, NothingButFinishedForNoRounds)
{
    for (int n : {0, -3}) {
        LoopRig rig = NewLoop(n, 0, false);
        rig.start->Fire(1);
        EXPECT_TRUE(rig.step->m_triggers.empty());
        EXPECT_EQ(rig.finished->m_triggers.size(), 1u);
    }
}

TEST_F(IntLoop, ValuesWrapPastTheLargestInt)
{
    LoopRig rig = NewLoop(3, 2147483647, false);
    std::vector<int> values;
    // Read during each pass, because after the run the loop answers only its last value. The
    // values follow the wrap: 2147483647, then the smallest int, then one more.
    rig.value->m_action = [&] { values.push_back(rig.loop->R2L_GetInt(0, 0)); };
    rig.start->Fire(1);
    EXPECT_EQ(values, (std::vector<int>{2147483647, -2147483647 - 1, -2147483647}));
    // Each pass originates its triggers with new stamps.
    EXPECT_TRUE(NewStampsOnThisThread(*rig.step));
}

TEST_F(IntLoop, AStartFedBackMarksItsLink)
{
    LoopRig rig = NewLoop(3, 0, false);
    // Sends each step back into the loop's own start. The loop must not begin again inside a run:
    // it still makes three rounds and freezes this link, while the link from the outside start
    // stays unfrozen.
    CLink* back = Wire(rig.loop, 1, rig.loop, 2);
    rig.start->Fire(1);
    EXPECT_EQ(rig.step->m_triggers.size(), 3u);
    EXPECT_EQ(rig.finished->m_triggers.size(), 1u);
    EXPECT_TRUE(back->IsFrozen());
    EXPECT_FALSE(rig.start->m_outputs[0]->GetLinks().front()->IsFrozen());
}

// ---------------------------------------------------------------------------
// Trigger Div
TEST_F(Counters, TriggerDivPassesEveryNth)
{
    // A divisor of 3 lets stamps 3, 6 and 9 through; 0 acts like 1 and passes all nine.
    const struct {
        int divisor;
        std::vector<int> passed;
    } cases[] = {{3, {3, 6, 9}}, {1, {1, 2, 3, 4, 5, 6, 7, 8, 9}}, {0, {1, 2, 3, 4, 5, 6, 7, 8, 9}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.divisor);
        auto* div = Add<CInstTriggerDiv>(231);
        ValueSource* input = SourceInto(div, 0, Trigger);
        IntInto(div, 1, c.divisor);
        TriggerProbe* probe = ProbeOn(div, 0);
        div->OnAfterLoad();
        for (int stamp = 1; stamp <= 9; ++stamp)
            input->Fire(stamp);
        EXPECT_EQ(probe->Stamps(), c.passed);
    }
}

// ---------------------------------------------------------------------------
// Stored data
TEST_F(Counters, StoredCountsReadAtTheirVersions)
{
    // A record of version 74 has no count, so no bytes are given and the count is 0; at 75 it is a
    // four-byte integer.
    auto* old = LoadRecord<CInstCounter>(326, Bytes(), 74);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->m_count, 0);
    auto* counter = LoadRecord<CInstCounter>(326, Bytes().I32(-7), 75);
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->m_count, -7);
    EXPECT_EQ(SavedEntry(counter), EntryOf(326, Bytes().I32(-7)).Data());

    // Version 1 and the current version carry the same two fields, the value and one byte for the
    // direction, where 0 means down.
    for (WORD version : {WORD(1), pf::kSchematicFormatVersion}) {
        auto* advanced = LoadRecord<CInstCounterAdvanced>(257, Bytes().I32(9).U8(0), version);
        ASSERT_NE(advanced, nullptr);
        EXPECT_EQ(advanced->m_value, 9);
        EXPECT_FALSE(advanced->m_bGoingUp);
        EXPECT_EQ(SavedEntry(advanced), EntryOf(257, Bytes().I32(9).U8(0)).Data());
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(Counters, EveryTruncationOfTheirDataIsRefused)
{
    ExpectEveryCutRefused(326, Bytes().I32(5), 75);
    ExpectEveryCutRefused(257, Bytes().I32(5).U8(1), pf::kSchematicFormatVersion);
}

} // namespace
} // namespace pf_data_test
