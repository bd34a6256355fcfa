/*
 * Answers an int pull by pulling the operands through the base's PullInt and handing them to the
 * DataMath.h helpers, with no result kept between pulls. Where two operands are needed, one is put
 * in a local first, because C++ leaves the evaluation order of function arguments open.
 */
#include "components/data/arithmetic/IntArithmetic.h"

#include "components/data/arithmetic/DataMath.h"

using namespace pf::data;

int CInstIntAdd::R2L_GetInt(int stamp, short /*index*/)
{
    const int b = PullInt(1, stamp);
    return WrappingAdd(PullInt(0, stamp), b);
}

int CInstIntSubtract::R2L_GetInt(int stamp, short /*index*/)
{
    const int b = PullInt(1, stamp);
    return WrappingSubtract(PullInt(0, stamp), b);
}

int CInstIntMult::R2L_GetInt(int stamp, short /*index*/)
{
    const int b = PullInt(1, stamp);
    return WrappingMultiply(PullInt(0, stamp), b);
}

int CInstIntDivide::R2L_GetInt(int stamp, short /*index*/)
{
    const int a = PullInt(0, stamp);
    return DivideTowardZero(a, PullInt(1, stamp));
}

int CInstIntModulus::R2L_GetInt(int stamp, short /*index*/)
{
    const int a = PullInt(0, stamp);
    return RemainderTowardZero(a, PullInt(1, stamp));
}

int CInstIntMin::R2L_GetInt(int stamp, short /*index*/)
{
    const int b = PullInt(1, stamp);
    const int a = PullInt(0, stamp);
    // The answer is a third pull, not a copy of a or b: with a = 3 and b = 5 the inputs are pulled
    // in the order 1, 0, 0.
    return PullInt(a < b ? 0 : 1, stamp);
}

int CInstIntMax::R2L_GetInt(int stamp, short /*index*/)
{
    const int b = PullInt(1, stamp);
    const int a = PullInt(0, stamp);
    return PullInt(b < a ? 0 : 1, stamp);
}

int CInstIntInverse::R2L_GetInt(int stamp, short /*index*/)
{
    return WrappingNegate(PullInt(0, stamp));
}

int CInstIntAbs::R2L_GetInt(int stamp, short /*index*/)
{
    const int a = PullInt(0, stamp);
    return a >= 0 ? a : WrappingNegate(a);
}
