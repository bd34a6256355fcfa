// The float arithmetic and functions: one float from one or two float
// inputs (x = input 0, y = input 1).
//
// Most compute on demand: a pull on output 0 pulls the inputs with the
// caller's stamp and answers the result, and a trigger from an input is
// passed on once per stamp (CInstOperatorBase). Float Power, Log10 and the
// trigonometric family compute when triggered and keep the result, which
// pulls answer (CInstKeptFloatBase); Pitch to Frequency passes on every
// trigger.
#pragma once

#include "components/data/arithmetic/OperatorBase.h"

// ===========================================================================
// The pass-through components: the answer computed at every pull.
// ===========================================================================

// x + y, y pulled first.
class CInstFloatAdd : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;
    float R2L_GetFloat(int stamp, short index) override; // slot 63 [any]
};

// x - y.
class CInstFloatSubtract : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;
    float R2L_GetFloat(int stamp, short index) override; // slot 63 [any]
};

// x * y, y pulled first; the int pull answers the product as an int
// (toward zero, NaN 0, saturating).
class CInstFloatMult : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;
    float R2L_GetFloat(int stamp, short index) override; // slot 63 [any]
    int R2L_GetInt(int stamp, short index) override;     // slot 64 [any]
};

// x / y; 0 when y is 0.
class CInstFloatDivide : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;
    float R2L_GetFloat(int stamp, short index) override; // slot 63 [any]
};

// The larger: x when y < x, else y (a tie chooses input 1). The chosen
// input is pulled a second time with the same stamp and that value
// answered.
class CInstFloatMax : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;
    float R2L_GetFloat(int stamp, short index) override; // slot 63 [any]
};

// The smaller: x when y > x, else y, pulled again as in Float Max.
class CInstFloatMin : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;
    float R2L_GetFloat(int stamp, short index) override; // slot 63 [any]
};

// 1 / x; the largest float (3.4028235e38) when x is 0.
class CInstFloatInvert : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;
    float R2L_GetFloat(int stamp, short index) override; // slot 63 [any]
};

// -x.
class CInstFloatInverse : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;
    float R2L_GetFloat(int stamp, short index) override; // slot 63 [any]
};

// |x|.
class CInstFloatAbs : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;
    float R2L_GetFloat(int stamp, short index) override; // slot 63 [any]
};

// ===========================================================================
// CInstPitchToFrequency: x is a pitch in semitones, 57 at 440 Hz; the answer
// is the frequency as a fraction of a 44100 Hz sample rate,
// 0.009977324 * 2 ^ ((x - 57) / 12).
// ===========================================================================
class CInstPitchToFrequency : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;
    float R2L_GetFloat(int stamp, short index) override; // slot 63 [any]
    // slot 91: every trigger passed on with its stamp, repeated or not.
    // [any]
    void L2R_TriggerId(int stamp, short index) override;
};

// ===========================================================================
// CInstKeptFloatBase: a function computed when triggered, its result kept.
// A trigger with a new stamp stores the stamp, pulls the inputs with it,
// keeps the result and passes the trigger on; a repeated stamp is ignored.
// How pulls answer is each component's own (a first pull always computes).
// ===========================================================================
class CInstKeptFloatBase : public CInstOperatorBase {
public:
    // The last trigger stamp reads "never computed" until the first
    // computation. [gui]
    CInstKeptFloatBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                       BYTE gridX, BYTE gridY);

    void L2R_TriggerId(int stamp, short index) override; // slot 91 [any]

    float m_result = 0.0f;

protected:
    // The function of the inputs pulled with the stamp. [any]
    virtual float Compute(int stamp) = 0;
    bool NeverComputed() const;
    // The first pull ever: its stamp becomes the last trigger stamp and the
    // result is computed. [any]
    void ComputeFirst(int stamp);
    // Once input 0 has lost its last link the result is computed again from
    // the unlinked input, with a new stamp. [gui]
    void RecomputeWhenUnlinked();
};

// ===========================================================================
// CInstFloatPower: y raised to the power x (input 0 is the exponent, input 1
// the base), with the standard pow's edge cases.
// ===========================================================================
class CInstFloatPower : public CInstKeptFloatBase {
public:
    using CInstKeptFloatBase::CInstKeptFloatBase;

    // slot 63: after the first pull, a repeat of the last pulled stamp
    // answers the kept result; a new one becomes the last pulled stamp and
    // computes again only when it is not the last trigger stamp and a
    // trigger is being fanned out (a branch asking for the change it was
    // told about). [any]
    float R2L_GetFloat(int stamp, short index) override;

    int m_lastPulledStamp = -1;

protected:
    float Compute(int stamp) override;
};

// ===========================================================================
// CInstLog10: log10(x) when x > 0, else 0. Only the first pull computes;
// later pulls answer the kept result.
// ===========================================================================
class CInstLog10 : public CInstKeptFloatBase {
public:
    using CInstKeptFloatBase::CInstKeptFloatBase;

    float R2L_GetFloat(int stamp, short index) override; // slot 63 [any]
    void OnInLinkChanged(short inIndex) override;        // slot 49 [gui]

protected:
    float Compute(int stamp) override;
};

// ===========================================================================
// CInstTrigFunction: the trigonometric and hyperbolic family, type ids 410 to
// 418; the type id chooses the function (and, through the table, the name
// and help text). Angles in radians, on the 32-bit float x: Tan is 0 unless
// -1.5707964 < x < 1.5707964, Sin Inverse and Cos Inverse are 0 outside
// -1 <= x <= 1.
// ===========================================================================
class CInstTrigFunction : public CInstKeptFloatBase {
public:
    using CInstKeptFloatBase::CInstKeptFloatBase;

    // slot 63: the first pull computes; later pulls compute again for any
    // stamp other than the last trigger stamp. [any]
    float R2L_GetFloat(int stamp, short index) override;
    void OnInLinkChanged(short inIndex) override; // slot 49 [gui]

protected:
    float Compute(int stamp) override;
};
