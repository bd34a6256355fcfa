// Floats as ints: toward zero, NaN as 0, saturating; int arithmetic that
// wraps and never faults.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "components/data/arithmetic/DataMath.h"

namespace {

// Runs the conversion and the int helpers over tables of inputs with expected results, and repeats
// a few cases in static_assert, which holds those functions to being constexpr.
TEST(DataMath, TruncateToInt)
{
    struct Case {
        double value;
        int expected;
    };
    // A double holds every int exactly, so 2147483646.9 must still truncate to 2147483646, while
    // 3e9 stops at INT_MAX.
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

TEST(DataMath, IntArithmeticWrapsAndNeverFaults)
{
    using namespace pf::data;
    struct Case {
        int a, b;
        int sum, difference, product, quotient, remainder;
    };
    // A zero divisor gives quotient and remainder 0. The remainder takes the dividend's sign: -7
    // is -3 * 2 - 1. 65536 * 65536 is 2^32, whose low 32 bits are 0.
    const Case cases[] = {
        {7, 2, 9, 5, 14, 3, 1},
        {-7, 2, -5, -9, -14, -3, -1},
        {7, -2, 5, 9, -14, -3, 1},
        {7, 0, 7, 7, 0, 0, 0},
        {INT_MAX, 1, INT_MIN, INT_MAX - 1, INT_MAX, INT_MAX, 0},
        {INT_MIN, -1, INT_MAX, INT_MIN + 1, INT_MIN, INT_MIN, 0},
        {INT_MIN, 1, INT_MIN + 1, INT_MAX, INT_MIN, INT_MIN, 0},
        {65536, 65536, 131072, 0, 0, 1, 0},
        {INT_MIN, INT_MIN, 0, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        // Names the operand pair in a failure, since all rows share the checks below.
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
        EXPECT_EQ(WrappingAdd(c.a, c.b), c.sum);
        EXPECT_EQ(WrappingSubtract(c.a, c.b), c.difference);
        EXPECT_EQ(WrappingMultiply(c.a, c.b), c.product);
        EXPECT_EQ(DivideTowardZero(c.a, c.b), c.quotient);
        EXPECT_EQ(RemainderTowardZero(c.a, c.b), c.remainder);
    }
    EXPECT_EQ(WrappingNegate(5), -5);
    EXPECT_EQ(WrappingNegate(INT_MIN), INT_MIN);
    EXPECT_EQ(WrappingNegate(INT_MAX), INT_MIN + 1);
    // Signed overflow is not allowed in a constant expression, so this compiles only while both
    // functions avoid it for INT_MIN.
    static_assert(WrappingNegate(INT_MIN) == INT_MIN && DivideTowardZero(INT_MIN, -1) == INT_MIN);
}

} // namespace
