// The int arithmetic: answers at the ends of the int range, the pull order
// of Min and Max and the trigger rule.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "components/data/DataTestSupport.h"
#include "components/data/arithmetic/IntArithmetic.h"

namespace pf_data_test {
namespace {

using IntArithmetic = DataTest;

TEST_F(IntArithmetic, AnswersWrapAndNeverFault)
{
    struct Case {
        short typeId;
        int a, b;
        int expected;
    };
    const Case cases[] = {
        {292, 2, 3, 5},                  // Add
        {292, INT_MAX, 1, INT_MIN},
        {291, 2, 3, -1},                 // Subtract
        {291, INT_MIN, 1, INT_MAX},
        {289, -4, 3, -12},               // Mult
        {289, INT_MIN, -1, INT_MIN},
        {289, 65536, 65536, 0},          //   the low 32 bits
        {290, 7, 2, 3},                  // Divide
        {290, -7, 2, -3},
        {290, 7, 0, 0},
        {290, INT_MIN, -1, INT_MIN},
        {301, -7, 2, -1},                // Modulus
        {301, 7, -2, 1},
        {301, 7, 0, 0},
        {301, INT_MIN, -1, 0},
        {300, 4, 9, 4},                  // Min
        {300, 9, 4, 4},
        {299, 4, 9, 9},                  // Max
        {299, 9, 4, 9},
        {303, 5, 0, -5},                 // Inverse
        {303, INT_MIN, 0, INT_MIN},
        {302, -5, 0, 5},                 // Abs
        {302, 5, 0, 5},
        {302, INT_MIN, 0, INT_MIN},
    };
    int stamp = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type id " << c.typeId << " a " << c.a << " b " << c.b);
        CInstBase* inst = Add<CInstBase>(c.typeId);
        ASSERT_NE(inst, nullptr);
        const int values[] = {c.a, c.b};
        std::vector<ValueSource*> sources;
        for (int i = 0; i < inst->GetInputCount(); ++i) {
            sources.push_back(NewSource(Int));
            sources.back()->m_int = values[i];
            Wire(sources.back(), 0, inst, i);
        }
        EXPECT_EQ(inst->R2L_GetInt(++stamp, 0), c.expected);
        for (const ValueSource* source : sources)
            EXPECT_EQ(source->m_pullStamps.back(), stamp);
        // Read through an Int input downstream, as a float.
        EXPECT_EQ(inst->m_outputs[0]->GetFloat(++stamp), float(c.expected));
    }
    // Unlinked inputs read 0: a divisor of nothing gives 0.
    EXPECT_EQ(Add<CInstBase>(290)->R2L_GetInt(1, 0), 0);
    EXPECT_EQ(Add<CInstBase>(301)->R2L_GetInt(1, 0), 0);
}

TEST_F(IntArithmetic, MinAndMaxPullBThenAThenTheChosenOneAgain)
{
    struct Case {
        short typeId;
        int a, b;
        int answer;
        std::vector<int> order; // the inputs pulled
    };
    const Case cases[] = {
        {300, 5, 5, 6, {1, 0, 1}}, // a tie: input 1 again, answered
        {299, 5, 5, 6, {1, 0, 1}},
        {300, 3, 5, 4, {1, 0, 0}},
        {299, 7, 5, 8, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type id " << c.typeId << " a " << c.a << " b " << c.b);
        CInstBase* inst = Add<CInstBase>(c.typeId);
        // Each source answers its value, then one more: the second pull shows.
        std::vector<const ValueSource*> log;
        ValueSource* sources[2];
        const int values[] = {c.a, c.b};
        for (int i = 0; i < 2; ++i) {
            sources[i] = NewSource(Int);
            sources[i]->m_pullLog = &log;
            sources[i]->m_ints = {values[i], values[i] + 1};
            Wire(sources[i], 0, inst, i);
        }
        EXPECT_EQ(inst->R2L_GetInt(40, 0), c.answer);
        std::vector<int> order;
        for (const ValueSource* source : log)
            order.push_back(source == sources[0] ? 0 : 1);
        EXPECT_EQ(order, c.order);
    }
}

TEST_F(IntArithmetic, OneStampOnBothInputsPassesOnce)
{
    CInstBase* add = Add<CInstBase>(292);
    ValueSource* upstream = NewSource(Int);
    Wire(upstream, 0, add, 0);
    Wire(upstream, 0, add, 1);
    TriggerProbe* downstream = NewProbe(Int);
    Wire(add, 0, downstream, 0);
    upstream->Fire(50);
    upstream->Fire(51);
    add->L2R_TriggerId(51, 0);
    EXPECT_EQ(downstream->Stamps(), (std::vector<int>{50, 51}));
}

} // namespace
} // namespace pf_data_test
