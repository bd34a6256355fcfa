// The spinner drag steps and values of Float and Int.
#include <gtest/gtest.h>

#include <climits>

#include "components/data/values/ValueDrag.h"

namespace {

// One pointer position and the step it must give; dx and dy are the travel since the press, with a
// negative dy pointing up.
struct StepCase {
    const char* what;
    float dx, dy;
    bool ctrl, shift;
    float expected;
};

// Matches no power of ten and no travel in the tables, so a result of 0.25 shows that the kept
// step came back.
constexpr float kLast = 0.25f;

// With Ctrl the expected steps fit ten to the power of dx / 4 cut towards zero, held between
// 0.000001 and 100000: 23 units left give -5, so 0.00001, and three units left give 0, so 1. A dy
// of exactly 1 or -1 still lies inside the band.
TEST(ValueDrag, FloatSteps)
{
    const StepCase cases[] = {
        {"straight up without Ctrl", 0, -2, false, false, 0},
        {"straight up with Ctrl: one per unit", 0, -2, true, false, 1},
        {"Ctrl, five units right: a decade", 5, -2, true, false, 10},
        {"Ctrl, three units right: still one", 3, -2, true, false, 1},
        {"Ctrl, 24 units right: at most 100000", 24, -2, true, false, 100000},
        {"Ctrl, five units left", -5, -2, true, false, 0.1f},
        {"Ctrl, three units left", -3, -2, true, false, 1},
        {"Ctrl, 40 units left: at least 0.000001", -40, -2, true, false, 0.000001f},
        {"Ctrl, 23 units left: five decades", -23, -2, true, false, 0.00001f},
        {"right without Ctrl: the travel", 3.5f, -2, false, false, 3.5f},
        {"ten units left without Ctrl", -10, -2, false, false, 0.1f},
        {"inside the band", 5, 1, true, false, 0},
        {"inside the band, above", 5, -1, false, false, 0},
        {"Shift keeps the last step", 5, -2, true, true, kLast},
        {"Shift keeps it anywhere", -40, 0.5f, false, true, kLast},
    };
    for (const StepCase& c : cases)
        EXPECT_FLOAT_EQ(pf::FloatDragStep(c.dx, c.dy, c.ctrl, c.shift, kLast), c.expected) << c.what;
}

TEST(ValueDrag, IntSteps)
{
    const StepCase cases[] = {
        {"at the start column", 0, -2, false, false, 1},
        {"left of it, with Ctrl", -5, -2, true, false, 1},
        {"eight units right: 10^(8/4)", 8, -2, false, false, 100},
        {"24 units right: at most 100000", 24, -2, false, false, 100000},
        {"Ctrl, five units right", 5, -2, true, false, 10},
        {"Ctrl, seven units right", 7, -2, true, false, 10},
        {"inside the band", 8, 1, false, false, 0},
        {"Shift keeps the last step", 8, -2, false, true, kLast},
    };
    for (const StepCase& c : cases)
        EXPECT_FLOAT_EQ(pf::IntDragStep(c.dx, c.dy, c.ctrl, c.shift, kLast), c.expected) << c.what;
}

TEST(ValueDrag, DraggedValues)
{
    // Up raises the value: 16 pixels at zoom 8 are two units.
    EXPECT_FLOAT_EQ(pf::FloatDragValue(1.0f, -2.0f, 10.0f), 21.0f);
    // Whole units count: 2.9 is cut to 2, so 1 - 2 * 0.5 gives 0.
    EXPECT_FLOAT_EQ(pf::FloatDragValue(1.0f, 2.9f, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(pf::FloatDragValue(1.0f, -2.0f, 0.0f), 1.0f);

    struct IntCase {
        int start;
        float dy, step;
        int expected;
    };
    // The results fit start - trunc(trunc(dy) * step - 0.5): a dy of 2.9 gives trunc(1.5) = 1, so
    // 5 becomes 4. The last three rows leave the int range and must stop at its ends, which needs
    // a limit before the conversion, since converting an out-of-range float to int is undefined.
    const IntCase cases[] = {
        {5, -2, 1, 7},  // trunc(-2.5) = -2
        {5, 2, 1, 4},   // trunc(1.5) = 1: down moves one less
        {5, 2.9f, 1, 4},
        {5, -3, 0.5f, 7}, // trunc(-2) = -2
        {2147483600, -100, 100000, INT_MAX},
        {-2147483600, 100, 100000, INT_MIN},
        {0, 1e30f, 100000, INT_MIN},
    };
    for (const IntCase& c : cases)
        EXPECT_EQ(pf::IntDragValue(c.start, c.dy, c.step), c.expected)
            << c.start << " dy " << c.dy << " step " << c.step;
}

} // namespace
