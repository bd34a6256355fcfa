// Number conversions and 32-bit int arithmetic shared by the data
// components. Every function is defined for every input: no signed
// overflow, no division fault.
#pragma once

#include <cstdint>

namespace pf::data {

// A float as an int the way the graph reads one through an int input: toward
// zero, NaN as 0, values beyond the int range saturating at its ends. [rt]
constexpr int TruncateToInt(double value)
{
    if (value != value)
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    return int(value);
}

// Sums, differences, products and negations modulo 2^32, as the processor
// computes them: 2147483647 + 1 is -2147483648. [rt]
constexpr int WrappingAdd(int a, int b)
{
    return int(uint32_t(a) + uint32_t(b));
}

constexpr int WrappingSubtract(int a, int b)
{
    return int(uint32_t(a) - uint32_t(b));
}

constexpr int WrappingMultiply(int a, int b)
{
    return int(uint32_t(a) * uint32_t(b));
}

// -(-2147483648) stays -2147483648.
constexpr int WrappingNegate(int a)
{
    return int(0u - uint32_t(a));
}

// The quotient truncated toward zero. -2147483648 / -1 wraps to
// -2147483648 instead of faulting; a zero divisor gives 0 (callers with a
// different answer for it test first). [rt]
constexpr int DivideTowardZero(int a, int b)
{
    if (b == 0)
        return 0;
    if (b == -1)
        return WrappingNegate(a);
    return a / b;
}

// The remainder of that division, with the sign of a: -7 mod 2 is -1.
// -2147483648 mod -1 is 0; a zero divisor gives 0. [rt]
constexpr int RemainderTowardZero(int a, int b)
{
    if (b == 0 || b == -1)
        return 0;
    return a % b;
}

} // namespace pf::data
