// Number conversions shared by the data components.
#pragma once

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

} // namespace pf::data
