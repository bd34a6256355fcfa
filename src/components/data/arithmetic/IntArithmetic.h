// The int arithmetic: one 32-bit int from one or two int inputs (a = input
// 0, b = input 1), computed at every pull from the inputs pulled with the
// caller's stamp; a trigger from an input is passed on once per stamp
// (CInstOperatorBase).
//
// Every answer is defined for every input: sums, differences, products and
// negations wrap in 32 bits, a zero divisor gives 0, and -2147483648 / -1
// gives -2147483648 with remainder 0 (DataMath.h).
#pragma once

#include "components/data/arithmetic/OperatorBase.h"

// a + b, wrapping, b pulled first.
class CInstIntAdd : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;
    int R2L_GetInt(int stamp, short index) override; // slot 64 [any]
};

// a - b, wrapping, b pulled first.
class CInstIntSubtract : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;
    int R2L_GetInt(int stamp, short index) override; // slot 64 [any]
};

// The low 32 bits of a * b, b pulled first.
class CInstIntMult : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;
    int R2L_GetInt(int stamp, short index) override; // slot 64 [any]
};

// a / b truncated toward zero; 0 when b is 0.
class CInstIntDivide : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;
    int R2L_GetInt(int stamp, short index) override; // slot 64 [any]
};

// The remainder of that division, with the sign of a; 0 when b is 0.
class CInstIntModulus : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;
    int R2L_GetInt(int stamp, short index) override; // slot 64 [any]
};

// Pulls b, then a; then pulls a again when a < b, else b again (a tie
// chooses input 1), and answers that second pull.
class CInstIntMin : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;
    int R2L_GetInt(int stamp, short index) override; // slot 64 [any]
};

// As Int Min with a chosen when b < a.
class CInstIntMax : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;
    int R2L_GetInt(int stamp, short index) override; // slot 64 [any]
};

// -a, wrapping: -2147483648 stays -2147483648.
class CInstIntInverse : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;
    int R2L_GetInt(int stamp, short index) override; // slot 64 [any]
};

// a when a >= 0, else -a, wrapping: -2147483648 stays -2147483648.
class CInstIntAbs : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;
    int R2L_GetInt(int stamp, short index) override; // slot 64 [any]
};
