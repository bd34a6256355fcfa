/*
 * Checks the record an initialisation pass keeps of instances: one list of all it has met and one
 * of those met while active, both without duplicates, and a reset for the next pass.
 */
#include "core/graph/InitDataContext.h"

#include <gtest/gtest.h>

namespace {

TEST(InitDataContext, RegistersOnceAndIntoTheActiveListOnlyWhileActive)
{
    CInitDataContext context;
    EXPECT_EQ(context.m_passStamp, -1);
    EXPECT_TRUE(context.m_bFirstPhase);
    EXPECT_TRUE(context.m_bActive);

    // These addresses serve only as identities; Register must not read through them.
    auto* a = reinterpret_cast<CInstBase*>(0x1000);
    auto* b = reinterpret_cast<CInstBase*>(0x2000);
    EXPECT_TRUE(context.Register(a));
    EXPECT_FALSE(context.Register(a));
    context.m_bActive = 0;
    EXPECT_TRUE(context.Register(b));
    EXPECT_EQ(context.m_insts, (CInstPtrArray{a, b}));
    EXPECT_EQ(context.m_activeInsts, (CInstPtrArray{a}));
    context.m_bActive = 1;
    EXPECT_FALSE(context.Register(b)); // known, but now entered as active
    EXPECT_EQ(context.m_activeInsts, (CInstPtrArray{a, b}));

    context.AddValueOutput(nullptr);
    // Changed so that Reset has to restore it, along with emptying the three lists.
    context.m_bFirstPhase = 0;
    context.Reset(42);
    EXPECT_EQ(context.m_passStamp, 42);
    EXPECT_TRUE(context.m_bFirstPhase);
    EXPECT_TRUE(context.m_insts.empty());
    EXPECT_TRUE(context.m_activeInsts.empty());
    EXPECT_TRUE(context.m_valueOutputs.empty());
    context.Reset();
    EXPECT_EQ(context.m_passStamp, -1);
}

} // namespace
