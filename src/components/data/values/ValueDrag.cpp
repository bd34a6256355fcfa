#include "components/data/values/ValueDrag.h"

#include <algorithm>
#include <cmath>

#include "components/data/arithmetic/DataMath.h"

namespace {

constexpr double kLargestStep = 100000.0;
constexpr double kSmallestStep = 0.000001;
// The decades of the Ctrl steps to the left end at the smallest step.
constexpr int kSmallestDecade = 6;

// Whether the pointer is still inside the band of one unit above and below
// the press.
bool InDeadBand(float dy)
{
    return std::fabs(dy) <= 1.0f;
}

// 10^(trunc(dx) / 4), the quotient truncated toward zero, for a dx above 0.
double CtrlDecadeStep(float dx)
{
    const int decades = pf::data::TruncateToInt(dx) / 4;
    return std::min(std::pow(10.0, std::min(decades, 5)), kLargestStep);
}

} // namespace

namespace pf {

float FloatDragStep(float dx, float dy, bool ctrl, bool shift, float lastStep)
{
    if (shift)
        return lastStep;
    if (InDeadBand(dy))
        return 0.0f;
    if (ctrl) {
        if (dx > 0.0f)
            return float(CtrlDecadeStep(dx));
        if (dx == 0.0f)
            return 1.0f;
        const int decades = -(data::TruncateToInt(dx) / 4);
        return decades < kSmallestDecade ? float(std::pow(10.0, -decades))
                                         : float(kSmallestStep);
    }
    if (dx > 0.0f)
        return dx;
    if (dx == 0.0f)
        return 0.0f;
    return float(std::pow(10.0, -std::fabs(double(dx)) * 0.1));
}

float IntDragStep(float dx, float dy, bool ctrl, bool shift, float lastStep)
{
    if (shift)
        return lastStep;
    if (InDeadBand(dy))
        return 0.0f;
    if (!(dx > 0.0f))
        return 1.0f;
    if (ctrl)
        return float(CtrlDecadeStep(dx));
    return float(std::min(std::pow(10.0, double(dx) * 0.25), kLargestStep));
}

float FloatDragValue(float start, float dy, float step)
{
    return start - std::trunc(dy) * step;
}

int IntDragValue(int start, float dy, float step)
{
    const double moved = std::trunc(double(step) * std::trunc(double(dy)) - 0.5);
    return data::TruncateToInt(double(start) - moved);
}

} // namespace pf
