// The operators' base: the once-per-stamp trigger rule and the pulls of
// inputs a component lacks or leaves unlinked.
#include <gtest/gtest.h>

#include <vector>

#include "components/data/DataTestSupport.h"
#include "components/data/arithmetic/OperatorBase.h"

namespace pf_data_test {
namespace {

using OperatorBase = DataTest;

TEST_F(OperatorBase, OnlyARepeatOfTheLastStampIsDropped)
{
    auto* add = Add<CInstOperatorBase>(59);
    TriggerProbe* downstream = NewProbe(Float);
    Wire(add, 0, downstream, 0);
    for (int stamp : {5, 5, 6, 5, 5, 7})
        add->L2R_TriggerId(stamp, short(stamp % 2));
    EXPECT_EQ(downstream->Stamps(), (std::vector<int>{5, 6, 5, 7}));
    EXPECT_EQ(add->m_lastTriggerStamp, 7);
}

TEST_F(OperatorBase, MissingAndUnlinkedInputsReadNeutralValues)
{
    auto* op = Add<CInstOperatorBase>(133); // two Area inputs
    for (int input : {1, 2, -1}) {
        EXPECT_EQ(op->PullFloat(input, 1), 0.0f) << input;
        EXPECT_EQ(op->PullInt(input, 1), 0) << input;
        EXPECT_FALSE(op->PullBoolean(input, 1)) << input;
        EXPECT_EQ(op->PullString(input, 1), "") << input;
        EXPECT_EQ(op->PullArea(input, 1), nullptr) << input;
    }
}

} // namespace
} // namespace pf_data_test
