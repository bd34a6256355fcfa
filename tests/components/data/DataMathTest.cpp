// Floats as ints: toward zero, NaN as 0, saturating.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "components/data/DataMath.h"

namespace {

TEST(DataMath, TruncateToInt)
{
    struct Case {
        double value;
        int expected;
    };
    const Case cases[] = {
        {2.9, 2},           {-2.9, -2},         {0.5, 0},       {-0.5, 0},
        {NAN, 0},           {2147483646.9, 2147483646},         {2147483647.0, INT_MAX},
        {3e9, INT_MAX},     {INFINITY, INT_MAX}, {-2147483648.0, INT_MIN},
        {-2147483647.5, -2147483647},           {-3e9, INT_MIN}, {-INFINITY, INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pf::data::TruncateToInt(c.value), c.expected) << c.value;
    static_assert(pf::data::TruncateToInt(-7.5) == -7);
}

} // namespace
