/*
 * Computes boolean or, and, and not afresh at each pull, leaving input 1 unpulled once input 0
 * settles the answer.
 */
#include "components/data/arithmetic/Comparisons.h"

bool CInstBooleanOr::R2L_GetBoolean(int stamp, short /*index*/)
{
    return PullBoolean(0, stamp) || PullBoolean(1, stamp);
}

bool CInstBooleanAnd::R2L_GetBoolean(int stamp, short /*index*/)
{
    return PullBoolean(0, stamp) && PullBoolean(1, stamp);
}

bool CInstBooleanNot::R2L_GetBoolean(int stamp, short /*index*/)
{
    return !PullBoolean(0, stamp);
}
