// The comparisons and the boolean logic: a boolean computed at every pull
// from inputs pulled with the caller's stamp (x = input 0, y = input 1); a
// trigger from an input is passed on once per stamp (CInstOperatorBase).
// Unlinked inputs read 0, the empty string or false, so two unlinked inputs
// compare equal.
#pragma once

#include <functional>

#include "components/data/arithmetic/OperatorBase.h"

// ===========================================================================
// CInstComparison: x and y pulled in this order through one of the base's
// pulls and compared. Floats compare as 32-bit floats (NaN is unequal and
// unordered to everything), ints signed, strings byte for byte.
// ===========================================================================
template <class T, T (CInstOperatorBase::*Pull)(int, int), class Compare>
class CInstComparison : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;

    bool R2L_GetBoolean(int stamp, short /*index*/) override // slot 70 [any]
    {
        const T x = (this->*Pull)(0, stamp);
        const T y = (this->*Pull)(1, stamp);
        return Compare()(x, y);
    }
};

template <class Compare>
using CInstFloatComparison = CInstComparison<float, &CInstOperatorBase::PullFloat, Compare>;
template <class Compare>
using CInstIntComparison = CInstComparison<int, &CInstOperatorBase::PullInt, Compare>;

// The members, one class each.
class CInstFloatGreaterOrEqual : public CInstFloatComparison<std::greater_equal<float>> {
public:
    using CInstComparison::CInstComparison;
};
class CInstFloatGreater : public CInstFloatComparison<std::greater<float>> {
public:
    using CInstComparison::CInstComparison;
};
class CInstFloatLessOrEqual : public CInstFloatComparison<std::less_equal<float>> {
public:
    using CInstComparison::CInstComparison;
};
class CInstFloatLess : public CInstFloatComparison<std::less<float>> {
public:
    using CInstComparison::CInstComparison;
};
class CInstFloatEquals : public CInstFloatComparison<std::equal_to<float>> {
public:
    using CInstComparison::CInstComparison;
};
class CInstIntGreaterOrEqual : public CInstIntComparison<std::greater_equal<int>> {
public:
    using CInstComparison::CInstComparison;
};
class CInstIntGreater : public CInstIntComparison<std::greater<int>> {
public:
    using CInstComparison::CInstComparison;
};
class CInstIntLessOrEqual : public CInstIntComparison<std::less_equal<int>> {
public:
    using CInstComparison::CInstComparison;
};
class CInstIntLess : public CInstIntComparison<std::less<int>> {
public:
    using CInstComparison::CInstComparison;
};
class CInstIntEquals : public CInstIntComparison<std::equal_to<int>> {
public:
    using CInstComparison::CInstComparison;
};
// Each input joins the strings of its links in link order; the two texts
// are equal byte for byte (letter case counts).
class CInstStringEquals
    : public CInstComparison<CString, &CInstOperatorBase::PullString, std::equal_to<CString>> {
public:
    using CInstComparison::CInstComparison;
};

// ===========================================================================
// The boolean operators. Or and And pull input 1 only when input 0 leaves
// the answer open, which matters when input 1's component works on a pull.
// ===========================================================================
class CInstBooleanOr : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;
    bool R2L_GetBoolean(int stamp, short index) override; // slot 70 [any]
};

class CInstBooleanAnd : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;
    bool R2L_GetBoolean(int stamp, short index) override; // slot 70 [any]
};

class CInstBooleanNot : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;
    bool R2L_GetBoolean(int stamp, short index) override; // slot 70 [any]
};
