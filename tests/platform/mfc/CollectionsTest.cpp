/*
 * Checks the free functions in pf that edit and read arrays by int index, on std::vector and on
 * the CStringArray and CPtrArray types. Positions and counts outside the array are part of the
 * contract: they are clamped, ignored or answered with a fallback.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/mfc/Collections.h"

namespace {

using Ints = std::vector<int>;

TEST(CollectionsTest, InsertAndRemoveClampToTheArray)
{
    Ints v{1, 2, 3};
    pf::InsertAt(v, 1, 9);
    // Index 99 appends and -5 inserts at the front, while a count of 0 inserts nothing.
    pf::InsertAt(v, 99, 7, 2);
    pf::InsertAt(v, -5, 0);
    pf::InsertAt(v, 2, 5, 0);
    EXPECT_EQ(v, (Ints{0, 1, 9, 2, 3, 7, 7}));

    // Only two elements follow index 5, so 2 is returned. Unlike an insert, a removal at a
    // negative index does nothing.
    EXPECT_EQ(pf::RemoveAt(v, 5, 10), 2);
    EXPECT_EQ(pf::RemoveAt(v, 0), 1);
    EXPECT_EQ(pf::RemoveAt(v, -1), 0);
    EXPECT_EQ(pf::RemoveAt(v, 4), 0);
    EXPECT_EQ(pf::RemoveAt(v, 1, 0), 0);
    EXPECT_EQ(v, (Ints{1, 9, 2, 3}));
}

TEST(CollectionsTest, RemoveFirstAndEveryKeepTheOrder)
{
    Ints v{4, 1, 4, 2, 4};
    EXPECT_TRUE(pf::RemoveFirst(v, 4));
    EXPECT_EQ(v, (Ints{1, 4, 2, 4}));
    EXPECT_FALSE(pf::RemoveFirst(v, 8));
    EXPECT_EQ(pf::RemoveEvery(v, 4), 2);
    EXPECT_EQ(v, (Ints{1, 2}));
    EXPECT_EQ(pf::IndexOf(v, 2), 1);
    EXPECT_EQ(pf::IndexOf(v, 4), -1);
}

TEST(CollectionsTest, RenumberHandsOutPositions)
{
    struct Item {
        int index = -1;
    };
    Item a, b, c;
    std::vector<Item*> items{&a, &b, &c};
    // Removes only the pointer; the item keeps its index of -1 because Renumber no longer reaches
    // it.
    pf::RemoveFirst(items, &a);
    pf::Renumber(items, [](Item* item, int i) { item->index = i; });
    EXPECT_EQ(b.index, 0);
    EXPECT_EQ(c.index, 1);
    EXPECT_EQ(a.index, -1);
}

TEST(CollectionsTest, BoundedAccess)
{
    CStringArray names{"a", "b"};
    EXPECT_EQ(pf::SizeOf(names), 2);
    EXPECT_TRUE(pf::IsValidIndex(names, 1));
    EXPECT_FALSE(pf::IsValidIndex(names, 2));
    EXPECT_FALSE(pf::IsValidIndex(names, -1));
    EXPECT_STREQ(pf::ElementOr(names, 1), "b");
    EXPECT_STREQ(pf::ElementOr(names, 7, CString("none")), "none");
    EXPECT_EQ(pf::ElementOr(CPtrArray{}, 0), nullptr);
}

} // namespace
