#include "core/graph/BindingPool.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(BindingPool, TakesFromTheFreeListAndGrowsByTheTakersCount)
{
    CBindingPool& pool = CBindingPool::Instance();
    EXPECT_EQ(&pool, &CBindingPool::Instance());
    const size_t blocks = pool.BlockCount();
    const size_t free = pool.FreeCount();
    ASSERT_GE(blocks, 1u);

    // Empty the free list, then one more take makes a block of 4.
    std::vector<CSlotBinding*> taken;
    float slot = 0.0f;
    for (size_t i = 0; i < free; ++i)
        taken.push_back(pool.Take(&slot, nullptr, int(i % 4), 4));
    EXPECT_EQ(pool.FreeCount(), 0u);
    EXPECT_EQ(pool.BlockCount(), blocks);
    CSlotBinding* extra = pool.Take(&slot, nullptr, 3, 4);
    EXPECT_EQ(pool.BlockCount(), blocks + 1);
    EXPECT_EQ(pool.FreeCount(), 3u);
    EXPECT_EQ(extra->m_pAddress, &slot);
    EXPECT_EQ(extra->m_lane, 3);

    // A count below one still makes a block of one.
    taken.push_back(extra);
    for (int i = 0; i < 3; ++i)
        taken.push_back(pool.Take(&slot, nullptr, 0, 4));
    CSlotBinding* single = pool.Take(&slot, nullptr, 0, 0);
    EXPECT_EQ(pool.BlockCount(), blocks + 2);
    EXPECT_EQ(pool.FreeCount(), 0u);
    taken.push_back(single);

    for (CSlotBinding* binding : taken)
        pool.Give(binding);
    pool.Give(nullptr);
    EXPECT_EQ(pool.FreeCount(), free + 5);
    // The last given is the next taken.
    EXPECT_EQ(pool.Take(&slot, nullptr, 1, 4), single);
    pool.Give(single);
}

} // namespace
