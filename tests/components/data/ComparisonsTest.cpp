// The comparisons and the boolean operators: answers, the pulls Or and And
// leave out, and the trigger rule.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "components/data/arithmetic/Comparisons.h"
#include "components/data/DataTestSupport.h"

namespace pf_data_test {
namespace {

using Comparisons = DataTest;

// Builds each component from its type id alone, so the table runs through the factory and the
// base-class interface. Besides the answer it checks that one question pulls x and then y, once
// each, with the stamp of the question.
TEST_F(Comparisons, NumbersCompareAsTheirTypes)
{
    struct Case {
        short typeId;
        float x, y;
        bool expected;
    };
    // The first row needs an exact comparison: 1.0000001f rounds to the float just above 1, so a
    // tolerance or a cast to int would call the two equal. The Int rows hold whole numbers with
    // both signs, so an unsigned comparison would get -3 against 2 wrong.
    const Case cases[] = {
        {313, 1.0f, 1.0000001f, false}, // Float Equals: they differ as floats
        {313, 0.5f, 0.5f, true},
        {317, 2.0f, 2.0f, true},        // Float Greater or Equal
        {317, 1.0f, 2.0f, false},
        {316, 2.0f, 2.0f, false},       // Float Greater
        {316, 3.0f, 2.0f, true},
        {315, 2.0f, 2.0f, true},        // Float Less or Equal To
        {315, 3.0f, 2.0f, false},
        {208, 1.0f, 2.0f, true},        // Float Less
        {208, 2.0f, 2.0f, false},
        {312, 2, 2, true},              // Int Greater or Equal
        {312, -3, 2, false},
        {311, 2, -3, true},             // Int Greater
        {311, 2, 2, false},
        {310, -1, -1, true},            // Int Less or Equal To
        {310, 0, -1, false},
        {309, -1, 0, true},             // Int Less: signed
        {309, 0, -1, false},
        {95, 7, 7, true},               // Int Equals
        {95, 7, -7, false},
    };
    int stamp = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type id " << c.typeId << " x " << c.x << " y " << c.y);
        CInstBase* inst = Add<CInstBase>(c.typeId);
        ASSERT_NE(inst, nullptr);
        // The first input's pin type chooses the kind of source, so one table serves the Float and
        // the Int components.
        const int type = inst->m_inputs[0]->GetType();
        ValueSource* x = NewSource(type);
        ValueSource* y = NewSource(type);
        x->m_float = c.x;
        y->m_float = c.y;
        x->m_int = int(c.x);
        y->m_int = int(c.y);
        std::vector<const ValueSource*> log;
        x->m_pullLog = y->m_pullLog = &log;
        Wire(x, 0, inst, 0);
        Wire(y, 0, inst, 1);
        EXPECT_EQ(inst->R2L_GetBoolean(++stamp, 0), c.expected);
        EXPECT_EQ(log, (std::vector<const ValueSource*>{x, y}));
        EXPECT_EQ(y->m_pullStamps.back(), stamp);
    }
}

// Every one of these comparisons is false for NaN in IEEE arithmetic. An implementation that
// negates the opposite test, such as !(x > y) for Less or Equal, would answer true here, so NaN is
// tried on either side.
TEST_F(Comparisons, NanIsNeitherEqualNorOrdered)
{
    for (short typeId : {313, 317, 316, 315, 208}) {
        for (bool nanFirst : {true, false}) {
            CInstBase* inst = Add<CInstBase>(typeId);
            ValueSource* x = NewSource(Float);
            ValueSource* y = NewSource(Float);
            (nanFirst ? x : y)->m_float = NAN;
            Wire(x, 0, inst, 0);
            Wire(y, 0, inst, 1);
            EXPECT_FALSE(inst->R2L_GetBoolean(1, 0)) << typeId << (nanFirst ? " NaN, 0" : " 0, NaN");
        }
    }
}

TEST_F(Comparisons, StringsCompareByteForByteOverTheirJoinedLinks)
{
    struct Case {
        // One source per text, all wired to the same input in this order; an empty list leaves the
        // input unlinked.
        std::vector<const char*> x, y;
        bool expected;
    };
    const Case cases[] = {
        {{"a"}, {"A"}, false},
        {{""}, {""}, true},
        {{}, {}, true}, // unlinked inputs read empty texts
        {{"ab", "c"}, {"abc"}, true},
        {{"abc"}, {"abc "}, false},
    };
    for (const Case& c : cases) {
        auto* equals = Add<CInstStringEquals>(314);
        for (int input = 0; input < 2; ++input) {
            for (const char* text : input == 0 ? c.x : c.y) {
                ValueSource* source = NewSource(String);
                source->m_string = text;
                Wire(source, 0, equals, input);
            }
        }
        EXPECT_EQ(equals->R2L_GetBoolean(1, 0), c.expected) << (c.x.empty() ? "unlinked" : c.x[0]);
    }
}

TEST_F(Comparisons, OrAndAndPullInputOneOnlyWhenTheAnswerIsOpen)
{
    struct Case {
        short typeId;
        bool x, y;
        bool expected;
        // True when the second input must be read: Or is settled by a true x and And by a false x,
        // so those rows expect no pull of y.
        bool pullsY;
    };
    const Case cases[] = {
        {440, true, false, true, false},  // Or
        {440, false, true, true, true},
        {440, false, false, false, true},
        {439, false, true, false, false}, // And
        {439, true, true, true, true},
        {439, true, false, false, true},
        {256, true, false, false, false}, // Not
        {256, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type id " << c.typeId << " x " << c.x << " y " << c.y);
        CInstBase* inst = Add<CInstBase>(c.typeId);
        ValueSource* x = NewSource(Boolean);
        x->m_bool = c.x;
        Wire(x, 0, inst, 0);
        ValueSource* y = NewSource(Boolean);
        y->m_bool = c.y;
        // Not has a single input, so its y stays unwired and its rows expect no pull of it.
        if (inst->GetInputCount() > 1)
            Wire(y, 0, inst, 1);
        EXPECT_EQ(inst->R2L_GetBoolean(7, 0), c.expected);
        EXPECT_EQ(x->m_pullStamps, (std::vector<int>{7}));
        EXPECT_EQ(!y->m_pullStamps.empty(), c.pullsY);
    }
}

// A source linked twice sends the same stamp twice per event, and the component must pass it on
// once. The second event, 61, shows that the block holds for a repeated stamp only, not for later
// ones.
TEST_F(Comparisons, OneStampThroughTwoLinksPassesOnce)
{
    for (short typeId : {256, 313, 314, 440}) {
        CInstBase* inst = Add<CInstBase>(typeId);
        ValueSource* upstream = NewSource(inst->m_inputs[0]->GetType());
        Wire(upstream, 0, inst, 0);
        // For Not this is input 0 again, so both links end on one pin; the two-input components
        // get one link on each pin.
        Wire(upstream, 0, inst, inst->GetInputCount() - 1);
        TriggerProbe* downstream = NewProbe(Boolean);
        Wire(inst, 0, downstream, 0);
        upstream->Fire(60);
        upstream->Fire(61);
        EXPECT_EQ(downstream->Stamps(), (std::vector<int>{60, 61})) << typeId;
    }
}

} // namespace
} // namespace pf_data_test
