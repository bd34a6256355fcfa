// Transforms and graph arrays: a complex FFT and its inverse on arrays of
// real and imaginary parts, a magnitude and phase spectrum for drawing, the
// frequency and phase responses of a biquad over a frequency sweep, an
// editable array of values (Graph Create), one value picked out of an array,
// and two arrays paired into points. A graph here is a float array of a
// curve's values at successive indices.
#pragma once

#include "components/data/arrays/FloatArrayOps.h"
#include "components/shared/SmallContainers.h"
#include "core/graph/WalkOwned.h"

class CArchive;

// ===========================================================================
// CInstFft (479) and CInstInverseFft (480): the first 2^m elements of both
// inputs (the shorter extended with zeros), transformed forward scaled by
// 1/n, or back unscaled. An output is sent only when its array changed.
// Stored: both results.
// ===========================================================================
class CInstFft : public CInstArrayBase {
public:
    using CInstArrayBase::CInstArrayBase;

    void LoadData(CArchive& archive, WORD fileVersion) override;     // slot 23 [gui]
    void SaveData(CArchive& archive) override;                       // slot 24 [gui]
    void L2R_TriggerId(int stamp, short index) override;             // slot 91 [any]
    CFloatArray* R2L_GetFloatArray(int stamp, short index) override; // slot 159: no pull [any]

    CFloatArray m_real;
    CFloatArray m_imaginary;

protected:
    // FftInPlace's direction: 1 forward.
    virtual short Direction() const { return 1; }
};

class CInstInverseFft : public CInstFft {
public:
    using CInstFft::CInstFft;

protected:
    short Direction() const override { return -1; }
};

// ===========================================================================
// CInstGraphFft (178): magnitudes (scaled by n) and phases in degrees of the
// first n samples, n the largest power of two the input holds, at most
// 16384.
// ===========================================================================
class CInstGraphFft : public CInstArrayBase {
public:
    using CInstArrayBase::CInstArrayBase;

    void OnAfterLoad() override;                                     // slot 47 [gui]
    void L2R_TriggerId(int stamp, short index) override;             // slot 91 [any]
    CFloatArray* R2L_GetFloatArray(int stamp, short index) override; // slot 159 [any]

    CFloatArray m_magnitudes;
    CFloatArray m_phases;

private:
    void Compute();
};

// ===========================================================================
// The biquad responses (356, 357) over n frequencies from start (up to one
// step below end), linear or logarithmic, under the cached-arithmetic rule.
// Inputs 0-5 a0 a1 a2 (numerator) b0 b1 b2 (denominator), 6 start, 7 end,
// 8 n, 9 sample rate; then logA (frequency response only) and logF.
// ===========================================================================
class CInstBiquadResponseBase : public CInstCachedArrayBase {
public:
    using CInstCachedArrayBase::CInstCachedArrayBase;

    bool TriggerOnNewLink(short inIndex) override; // slot 138: false [gui]

protected:
    void Compute(int stamp) override;
    // The element at angle w of the coefficients; logA as pulled. [any]
    virtual double Element(const double* a, const double* b, double w, bool logA) const = 0;
    // The inputs of logA (-1 for none) and logF.
    virtual int LogAmplitudeInput() const { return -1; }
    virtual int LogFrequencyInput() const = 0;
};

// |H|^2, or 10 log10 |H|^2 while logA is true.
class CInstBiquadFrequencyResponse : public CInstBiquadResponseBase {
public:
    using CInstBiquadResponseBase::CInstBiquadResponseBase;

protected:
    double Element(const double* a, const double* b, double w, bool logA) const override;
    int LogAmplitudeInput() const override { return 10; }
    int LogFrequencyInput() const override { return 11; }
};

// atan2(Re H, -Im H): the argument of H plus a quarter turn, in radians.
class CInstBiquadPhaseResponse : public CInstBiquadResponseBase {
public:
    using CInstBiquadResponseBase::CInstBiquadResponseBase;

protected:
    double Element(const double* a, const double* b, double w, bool logA) const override;
    int LogFrequencyInput() const override { return 10; }
};

// ===========================================================================
// CInstGraphCreate (182): N (pin 0) resizes, "set" (pin 3) writes the value
// at the index; each change is sent. Stored: the array.
// ===========================================================================
class CInstGraphCreate : public CInstArrayBase {
public:
    using CInstArrayBase::CInstArrayBase;

    void LoadData(CArchive& archive, WORD fileVersion) override;     // slot 23 [gui]
    void SaveData(CArchive& archive) override;                       // slot 24 [gui]
    void OnAfterLoad() override;                                     // slot 47 [gui]
    void L2R_TriggerId(int stamp, short index) override;             // slot 91 [any]
    CFloatArray* R2L_GetFloatArray(int stamp, short index) override; // slot 159 [any]

    CFloatArray m_values;
};

// ===========================================================================
// CInstGraphToFloat (183): the element at the index, sent when it changed.
// ===========================================================================
class CInstGraphToFloat : public CInstArrayBase {
public:
    using CInstArrayBase::CInstArrayBase;

    float R2L_GetFloat(int stamp, short index) override; // slot 63 [any]
    void L2R_TriggerId(int stamp, short index) override; // slot 91 [any]

    float m_value = 0.0f;
};

// ===========================================================================
// CInstGraphToPointArray (242): (x[i], y[i]) over the shorter array, built
// at each pull (into the buffer of the pull before when the count is the
// same); triggers go nowhere.
// ===========================================================================
class CInstGraphToPointArray : public CInstArrayBase {
public:
    using CInstArrayBase::CInstArrayBase;

    CPointBuffer* R2L_GetPointArray(int stamp, short index) override; // slot 69 [any]
    void L2R_TriggerId(int stamp, short index) override;              // slot 91: nothing [any]
    bool TriggerOnNewLink(short inIndex) override;                    // slot 138: false [gui]

    pf::WalkOwned<CPointBuffer> m_points;
};
