// The float-array operations: their results, triggers and stamps, the
// cached-arithmetic rule, and the stored forms of Float History and Float
// Array Get At.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "components/data/ArrayTestSupport.h"
#include "components/data/arrays/FloatArrayOps.h"
#include "components/data/values/StringValue.h"

namespace pf_data_test {
namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

using FloatArrayOps = ArrayTest;

TEST_F(FloatArrayOps, ElementWiseArithmetic)
{
    auto* add = Build<CInstFloatArrayAdd>(360);
    SetArray(m_sources[0], {1, 2, 3});
    SetArray(m_sources[1], {10});
    add->L2R_TriggerId(5, 0);
    EXPECT_EQ(add->m_result, (std::vector<float>{11, 2, 3}));
    EXPECT_EQ(m_probe->Stamps(), (std::vector<int>{5}));
    m_sources[1]->m_array.reset();
    add->L2R_TriggerId(6, 1);
    EXPECT_EQ(add->m_result, (std::vector<float>{1, 2, 3}));
    m_sources[0]->m_array.reset();
    SetArray(m_sources[1], {4, 5});
    add->L2R_TriggerId(7, 1);
    EXPECT_EQ(add->m_result, (std::vector<float>{4, 5}));
    m_sources[1]->m_array.reset();
    add->L2R_TriggerId(8, 1);
    EXPECT_TRUE(add->m_result.empty());

    auto* plus = Build<CInstAddToFloatArray>(359);
    SetArray(m_sources[0], {1, -2});
    m_sources[1]->m_float = 0.5f;
    EXPECT_EQ(*plus->R2L_GetFloatArray(9, 0), (std::vector<float>{1.5f, -1.5f}));
    auto* times = Build<CInstMultiplyFloatArray>(358);
    SetArray(m_sources[0], {1, -2});
    m_sources[1]->m_float = 3.0f;
    EXPECT_EQ(*times->R2L_GetFloatArray(10, 0), (std::vector<float>{3, -6}));
    m_sources[0]->m_array.reset();
    times->L2R_TriggerId(11, 0);
    EXPECT_TRUE(times->m_result.empty());
}

TEST_F(FloatArrayOps, CachedRulePullCounts)
{
    auto* times = Build<CInstMultiplyFloatArray>(358);
    SetArray(m_sources[0], {2});
    m_sources[1]->m_float = 3.0f;
    // The first pull computes (two inputs pulled).
    EXPECT_EQ(*times->R2L_GetFloatArray(10, 0), (std::vector<float>{6}));
    EXPECT_EQ(Pulls(), 2u);
    m_sources[1]->m_float = 4.0f;
    // The same stamp, and a new one outside a fan-out, answer the kept result.
    EXPECT_EQ(*times->R2L_GetFloatArray(10, 0), (std::vector<float>{6}));
    EXPECT_EQ(*times->R2L_GetFloatArray(11, 0), (std::vector<float>{6}));
    EXPECT_EQ(Pulls(), 2u);
    // A new stamp during a fan-out computes again, once.
    m_synth.RaiseFanOutDepth();
    EXPECT_EQ(*times->R2L_GetFloatArray(12, 0), (std::vector<float>{8}));
    EXPECT_EQ(*times->R2L_GetFloatArray(12, 0), (std::vector<float>{8}));
    EXPECT_EQ(Pulls(), 4u);
    m_synth.LowerFanOutDepth();
    // A trigger computes; a pull of its stamp, fanned out or not, does not.
    times->L2R_TriggerId(13, 1);
    EXPECT_EQ(Pulls(), 6u);
    m_synth.RaiseFanOutDepth();
    times->R2L_GetFloatArray(13, 0);
    m_synth.LowerFanOutDepth();
    EXPECT_EQ(Pulls(), 6u);
    // A repeated trigger is ignored.
    times->L2R_TriggerId(13, 0);
    EXPECT_EQ(Pulls(), 6u);
    EXPECT_EQ(m_probe->Stamps(), (std::vector<int>{13}));
}

TEST_F(FloatArrayOps, ShiftRotatesByTheCountModuloTheLength)
{
    auto* shift = Build<CInstShiftFloatArray>(454);
    struct Case {
        int by;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {1, {4, 1, 2, 3}},
        {-1, {2, 3, 4, 1}},
        {6, {3, 4, 1, 2}},
        {0, {1, 2, 3, 4}},
        {INT_MIN, {1, 2, 3, 4}},
        {INT_MAX, {2, 3, 4, 1}},
    };
    SetArray(m_sources[0], {1, 2, 3, 4});
    int stamp = 20;
    for (const Case& c : cases) {
        m_sources[1]->m_int = c.by;
        shift->L2R_TriggerId(++stamp, 2);
        EXPECT_EQ(shift->m_result, c.expected) << c.by;
    }
    // Only DoIt acts; an empty array gives an empty result and still sends.
    m_probe->m_triggers.clear();
    shift->L2R_TriggerId(++stamp, 0);
    EXPECT_TRUE(m_probe->m_triggers.empty());
    SetArray(m_sources[0], {});
    shift->L2R_TriggerId(++stamp, 2);
    EXPECT_TRUE(shift->m_result.empty());
    EXPECT_EQ(m_probe->Stamps(), (std::vector<int>{stamp}));
    // A pull computes only the first time.
    auto* fresh = Build<CInstShiftFloatArray>(454);
    SetArray(m_sources[0], {1, 2});
    m_sources[1]->m_int = 1;
    EXPECT_EQ(*fresh->R2L_GetFloatArray(40, 0), (std::vector<float>{2, 1}));
    SetArray(m_sources[0], {7});
    EXPECT_EQ(*fresh->R2L_GetFloatArray(41, 0), (std::vector<float>{2, 1}));
}

TEST_F(FloatArrayOps, HistoryKeepsTheLastValuesBothWays)
{
    auto* history = Build<CInstFloatHistory>(449);
    m_sources[0]->m_int = 3;
    history->L2R_TriggerId(1, 0);
    EXPECT_EQ(m_probe->Stamps(), (std::vector<int>{1}));
    m_sources[1]->m_floats = {1, 2};
    history->L2R_TriggerId(2, 2);
    history->L2R_TriggerId(3, 2);
    EXPECT_EQ(*history->R2L_GetFloatArray(4, 0), (std::vector<float>{2, 1, 0}));
    m_sources[3]->m_bool = true;
    EXPECT_EQ(*history->R2L_GetFloatArray(5, 0), (std::vector<float>{0, 1, 2}));
    // The same size sends nothing; a bigger one pads at the old end; one
    // beyond the bound changes nothing.
    m_probe->m_triggers.clear();
    history->L2R_TriggerId(6, 0);
    EXPECT_TRUE(m_probe->m_triggers.empty());
    m_sources[0]->m_int = 4;
    history->L2R_TriggerId(7, 0);
    EXPECT_EQ(history->m_history, (std::vector<float>{2, 1, 0, 0}));
    m_sources[0]->m_int = INT_MAX;
    history->L2R_TriggerId(8, 0);
    EXPECT_EQ(history->m_history.size(), 4u);
    // Size 0 empties it, and Add leaves it empty.
    m_sources[0]->m_int = 0;
    history->L2R_TriggerId(9, 0);
    history->L2R_TriggerId(10, 2);
    EXPECT_TRUE(history->m_history.empty());
    EXPECT_TRUE(history->m_reversed.empty());
    EXPECT_EQ(m_probe->Stamps(), (std::vector<int>{7, 9, 10}));
}

TEST_F(FloatArrayOps, SectionOfAnArray)
{
    auto* section = Build<CInstFloatArraySection>(168);
    SetArray(m_sources[0], {1, 2, 3, 4, 5});
    m_sources[1]->m_int = 10;
    m_sources[2]->m_int = 3;
    section->L2R_TriggerId(1, 1);
    section->L2R_TriggerId(2, 2);
    EXPECT_EQ(section->m_result, (std::vector<float>{4, 5}));
    EXPECT_EQ(m_probe->Stamps(), (std::vector<int>{1, 2}));
    m_sources[2]->m_int = 5;
    section->L2R_TriggerId(3, 2);
    EXPECT_TRUE(section->m_result.empty());
    EXPECT_EQ(m_probe->Stamps(), (std::vector<int>{1, 2}));
    // First + N beyond the int range still ends at the array's end.
    m_sources[1]->m_int = INT_MAX;
    m_sources[2]->m_int = 1;
    section->L2R_TriggerId(4, 1);
    section->L2R_TriggerId(5, 2);
    EXPECT_EQ(section->m_result, (std::vector<float>{2, 3, 4, 5}));
    // An N below 1 is taken as 1; a negative First is ignored.
    m_sources[1]->m_int = -4;
    section->L2R_TriggerId(6, 1);
    EXPECT_EQ(section->m_count, 1);
    m_sources[2]->m_int = -1;
    section->L2R_TriggerId(7, 2);
    EXPECT_EQ(section->m_first, 1);
    EXPECT_EQ(*section->R2L_GetFloatArray(8, 0), (std::vector<float>{2}));
}

TEST_F(FloatArrayOps, SortSumMaxNormDecibel)
{
    auto* sort = Build<CInstSortFloatArray>(147);
    SetArray(m_sources[0], {3, kNaN, 1});
    sort->L2R_TriggerId(1, 0);
    ASSERT_EQ(sort->m_result.size(), 3u);
    EXPECT_EQ(sort->m_result[0], 1.0f);
    EXPECT_EQ(sort->m_result[1], 3.0f);
    EXPECT_TRUE(std::isnan(sort->m_result[2]));
    m_sources[0]->m_array.reset();
    sort->L2R_TriggerId(2, 0);
    EXPECT_TRUE(sort->m_result.empty());
    EXPECT_EQ(m_probe->Stamps(), (std::vector<int>{1, 2}));

    auto* sum = Build<CInstSumFloatArray>(148);
    SetArray(m_sources[0], {0.5f, 1.25f, -3});
    sum->L2R_TriggerId(3, 0);
    EXPECT_EQ(sum->R2L_GetFloat(0, 0), -1.25f);

    auto* max = Build<CInstMaxFloatArray>(232);
    SetArray(m_sources[0], {3, 7.5f, 7.5f, 1});
    max->L2R_TriggerId(4, 0);
    EXPECT_EQ(max->R2L_GetInt(0, 0), 1);
    EXPECT_EQ(max->R2L_GetInt(0, 1), 7);
    EXPECT_EQ(max->R2L_GetFloat(0, 0), 1.0f);
    EXPECT_EQ(max->R2L_GetFloat(0, 1), 7.5f);
    EXPECT_EQ(ProbePins(), (std::vector<short>{0, 1}));
    SetArray(m_sources[0], {-3e30f});
    max->L2R_TriggerId(5, 0);
    EXPECT_EQ(max->R2L_GetInt(0, 1), INT_MIN); // saturating, as an int input reads it

    auto* norm = Build<CInstNorm>(195);
    SetArray(m_sources[0], {0.5f, -2, 1});
    norm->L2R_TriggerId(6, 0);
    EXPECT_EQ(norm->m_result, (std::vector<float>{0.25f, -1, 0.5f}));
    SetArray(m_sources[0], {0, 0});
    norm->L2R_TriggerId(6, 0); // once per stamp
    EXPECT_EQ(norm->m_result.size(), 3u);
    norm->L2R_TriggerId(7, 0);
    EXPECT_EQ(norm->m_result, (std::vector<float>{0, 0}));

    auto* decibel = Build<CInstDecibel>(229);
    SetArray(m_sources[0], {1, 10, 0});
    decibel->L2R_TriggerId(8, 0);
    ASSERT_EQ(decibel->m_result.size(), 3u);
    EXPECT_EQ(decibel->m_result[0], 0.0f);
    EXPECT_NEAR(decibel->m_result[1], 20.0f, 1e-5);
    EXPECT_EQ(decibel->m_result[2], -std::numeric_limits<float>::infinity());
    ASSERT_EQ(m_probe->m_triggers.size(), 1u);
    EXPECT_NE(m_probe->m_triggers[0].stamp, 8); // a new stamp
}

TEST_F(FloatArrayOps, StackAndGetAt)
{
    auto* stack = Build<CInstFloatStack>(238);
    EXPECT_FALSE(stack->TriggerOnNewLink(0));
    m_sources[0]->m_floats = {1, 2};
    stack->L2R_TriggerId(1, 1);
    stack->L2R_TriggerId(2, 1);
    EXPECT_EQ(stack->R2L_GetFloat(0, 0), 2.0f);
    EXPECT_EQ(stack->R2L_GetInt(0, 1), 2);
    stack->L2R_TriggerId(3, 2);
    stack->L2R_TriggerId(4, 2);
    m_probe->m_triggers.clear();
    stack->L2R_TriggerId(5, 2);
    EXPECT_EQ(ProbePins(), (std::vector<short>{0, 1}));
    EXPECT_EQ(stack->R2L_GetInt(0, 1), 0);
    EXPECT_EQ(stack->R2L_GetFloat(0, 0), 0.0f);

    auto* getAt = Build<CInstFloatArrayGetAt>(348);
    SetArray(m_sources[0], {4, 5});
    struct Case {
        int index;
        float expected;
    };
    for (const Case& c : {Case{1, 5}, Case{-1, 0}, Case{2, 0}, Case{0, 4}}) {
        m_probe->m_triggers.clear();
        m_sources[1]->m_int = c.index;
        getAt->L2R_TriggerId(30, 2);
        EXPECT_EQ(getAt->R2L_GetFloat(0, 0), c.expected) << c.index;
        EXPECT_EQ(m_probe->Stamps(), (std::vector<int>{30, 30}));
    }
}

TEST_F(FloatArrayOps, StoredForms)
{
    const Bytes history = Bytes().I32(3).F32(3).F32(2).F32(1);
    auto* loaded = LoadRecord<CInstFloatHistory>(449, history, 94);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_history, (std::vector<float>{3, 2, 1}));
    EXPECT_EQ(loaded->m_reversed, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(SavedEntry(loaded), EntryOf(449, history).Data());
    ExpectEveryCutRefused(449, history, 94);
    pf::MessageService::Instance().ClearRecord();
    EXPECT_EQ(LoadRecord<CInstBase>(449, Bytes().I32(1 << 30), 94), nullptr);
    EXPECT_FALSE(Messages().empty());

    auto* old = LoadRecord<CInstFloatArrayGetAt>(348, Bytes(), 93);
    ASSERT_NE(old, nullptr);
    EXPECT_TRUE(old->m_recomputeAfterLoad);
    old->OnAfterLoad();
    EXPECT_FALSE(old->m_recomputeAfterLoad);
    auto* getAt = LoadRecord<CInstFloatArrayGetAt>(348, Bytes().F32(2.5f), 94);
    ASSERT_NE(getAt, nullptr);
    EXPECT_EQ(getAt->m_value, 2.5f);
    EXPECT_EQ(SavedEntry(getAt), EntryOf(348, Bytes().F32(2.5f)).Data());
    ExpectEveryCutRefused(348, Bytes().F32(2.5f), 94);
}

// One String linked into both inputs of a Float Array Add: the second pull
// makes the String build its array anew, and the first answer is still
// being added. The link that joins the second input computes the sum, as
// loading such a schematic does.
TEST_F(FloatArrayOps, AStringOnBothInputsIsAddedToItself)
{
    auto* text = Add<CInstString>(88);
    text->SetValue("1,2,3,4,5,6,7,8");
    auto* add = Add<CInstFloatArrayAdd>(360);
    Link(text, 0, add, 0);
    Link(text, 0, add, 1);
    const std::vector<float> doubled{2, 4, 6, 8, 10, 12, 14, 16};
    EXPECT_EQ(add->m_result, doubled);
    add->L2R_TriggerId(add->NextCallId(), 1);
    EXPECT_EQ(add->m_result, doubled);
}

// A pull walk that reaches one output through two links: a module passes
// each pull of its outputs to the String inside, through links of the
// String's one output. The inner Add pulls the String's array through both
// (the second pull builds it anew); the outer Add, in the same walk, is
// handed the first array again by the link that kept it, and adds it to
// the inner sum: (1,2,3) * 2 + (1,2,3).
TEST_F(FloatArrayOps, AnArrayKeptByALinkOutlivesTheNextPullOfItsSource)
{
    CInstCustom* module = NewModule(m_top, 2, 2);
    auto* text = MakeAs<CInstString>(module, 88, 2, 2);
    ASSERT_NE(text, nullptr);
    text->SetValue("1,2,3");
    CInstBase* first = Make(module, 5, 20, 2);
    CInstBase* second = Make(module, 5, 20, 6);
    Wire(text, 0, first, 0);
    Wire(text, 0, second, 0);
    auto* inner = Add<CInstFloatArrayAdd>(360, 20, 2);
    auto* outer = Add<CInstFloatArrayAdd>(360, 30, 2);
    Wire(module, 0, inner, 0);
    Wire(module, 1, inner, 1);
    Wire(inner, 0, outer, 0);
    Wire(module, 0, outer, 1);
    TriggerProbe* reader = NewProbe(FloatArray);
    Wire(outer, 0, reader, 0);
    const CFloatArray* sum = reader->m_inputs[0]->GetFloatArray(reader->NextCallId());
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(*sum, (std::vector<float>{3, 6, 9}));
    EXPECT_EQ(inner->m_result, (std::vector<float>{2, 4, 6}));
}

} // namespace
} // namespace pf_data_test
