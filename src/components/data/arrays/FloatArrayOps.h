// The float-array operations: element-wise arithmetic, rotation, a rolling
// history, a section, sorting, sum, maximum, normalisation, decibels, a stack
// of floats and indexed access (Float Array Get At, which shares its class
// with Int Array Get At in ArrayValues.h). Each owns its result and
// overwrites it at every computation; a pull answers a pointer to it, valid
// until the next.
//
// Only Float History (its history) and Float Array Get At (its value) are
// stored with the schematic.
#pragma once

#include <deque>
#include <vector>

#include "components/data/arrays/ArrayBase.h"
#include "components/data/arrays/ArrayValues.h"

class CArchive;

// ===========================================================================
// CInstCachedArrayBase: the cached-arithmetic rule. A trigger with a new
// stamp computes with it and passes it on through output 0; a pull computes
// on the very first pull, and afterwards only for a stamp that is neither
// the last pulled nor the last triggered one while a trigger is being fanned
// out (a branch asking for the change it was told about). Float Array Add,
// Add to Float Array, Multiply Float Array and the biquad responses.
// ===========================================================================
class CInstCachedArrayBase : public CInstArrayBase {
public:
    CInstCachedArrayBase(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    void L2R_TriggerId(int stamp, short index) override;             // slot 91 [any]
    CFloatArray* R2L_GetFloatArray(int stamp, short index) override; // slot 159 [any]

    int m_lastPullStamp = -1;
    CFloatArray m_result;

protected:
    // Pulls the inputs with the stamp and rewrites m_result. [any]
    virtual void Compute(int stamp) = 0;
};

// Both arrays added element by element, the shorter read as zeros beyond
// its end; a missing one counts as an empty array.
class CInstFloatArrayAdd : public CInstCachedArrayBase {
public:
    using CInstCachedArrayBase::CInstCachedArrayBase;

protected:
    void Compute(int stamp) override;
};

// array[i] + f.
class CInstAddToFloatArray : public CInstCachedArrayBase {
public:
    using CInstCachedArrayBase::CInstCachedArrayBase;

protected:
    void Compute(int stamp) override;
};

// array[i] * f.
class CInstMultiplyFloatArray : public CInstCachedArrayBase {
public:
    using CInstCachedArrayBase::CInstCachedArrayBase;

protected:
    void Compute(int stamp) override;
};

// ===========================================================================
// CInstShiftFloatArray: on DoIt (pin 2) the array rotated right by Shift
// (left for a negative shift), sent on output 0 even when empty. A pull
// computes only the very first time.
// ===========================================================================
class CInstShiftFloatArray : public CInstArrayBase {
public:
    using CInstArrayBase::CInstArrayBase;

    void L2R_TriggerId(int stamp, short index) override;             // slot 91 [any]
    CFloatArray* R2L_GetFloatArray(int stamp, short index) override; // slot 159 [any]

    CFloatArray m_result;

private:
    void Compute(int stamp);
    bool m_computed = false;
};

// ===========================================================================
// CInstFloatHistory: the last Size values added, newest first (H) and
// newest last (R, answered while Rev is true). Stored: H.
// ===========================================================================
class CInstFloatHistory : public CInstArrayBase {
public:
    using CInstArrayBase::CInstArrayBase;

    void LoadData(CArchive& archive, WORD fileVersion) override;     // slot 23 [gui]
    void SaveData(CArchive& archive) override;                       // slot 24 [gui]
    void L2R_TriggerId(int stamp, short index) override;             // slot 91: pins 0, 2 [any]
    CFloatArray* R2L_GetFloatArray(int stamp, short index) override; // slot 159 [any]

    CFloatArray m_history;  // newest first
    CFloatArray m_reversed; // newest last

private:
    void Resize(int stamp);
    void Add(int stamp);
    void Rebuild();
};

// ===========================================================================
// CInstFloatArraySection: N elements from First (fewer at the end of the
// array); acts only inside an engine, and only on a change of N or First.
// ===========================================================================
class CInstFloatArraySection : public CInstArrayBase {
public:
    using CInstArrayBase::CInstArrayBase;

    void OnAfterLoad() override;                                     // slot 47 [gui]
    void L2R_TriggerId(int stamp, short index) override;             // slot 91 [any]
    CFloatArray* R2L_GetFloatArray(int stamp, short index) override; // slot 159: no pull [any]

    int m_count = 1;
    int m_first = 0;
    CFloatArray m_result;

private:
    void Compute(int stamp);
};

// ===========================================================================
// CInstSortFloatArray: ascending; NaNs go last, in their order.
// ===========================================================================
class CInstSortFloatArray : public CInstArrayBase {
public:
    using CInstArrayBase::CInstArrayBase;

    void OnInLinkChanged(short inIndex) override;                    // slot 49 [gui]
    void L2R_TriggerId(int stamp, short index) override;             // slot 91 [any]
    CFloatArray* R2L_GetFloatArray(int stamp, short index) override; // slot 159 [any]

    CFloatArray m_result;
};

// ===========================================================================
// CInstSumFloatArray: the sum, added from index 0 into a 32-bit float.
// ===========================================================================
class CInstSumFloatArray : public CInstArrayBase {
public:
    using CInstArrayBase::CInstArrayBase;

    float R2L_GetFloat(int stamp, short index) override; // slot 63 [any]
    void L2R_TriggerId(int stamp, short index) override; // slot 91 [any]

    float m_sum = 0.0f;
};

// ===========================================================================
// CInstMaxFloatArray: the first largest element: output 0 its index, output
// 1 its value.
// ===========================================================================
class CInstMaxFloatArray : public CInstArrayBase {
public:
    using CInstArrayBase::CInstArrayBase;

    float R2L_GetFloat(int stamp, short index) override; // slot 63 [any]
    int R2L_GetInt(int stamp, short index) override;     // slot 64 [any]
    void L2R_TriggerId(int stamp, short index) override; // slot 91 [any]

    int m_index = 0;
    float m_value = 0.0f;
};

// ===========================================================================
// CInstNorm: the array scaled so that its largest magnitude is 1 (all zeros
// stay zeros); once per stamp.
// ===========================================================================
class CInstNorm : public CInstArrayBase {
public:
    using CInstArrayBase::CInstArrayBase;

    void OnAfterLoad() override;                                     // slot 47 [gui]
    void L2R_TriggerId(int stamp, short index) override;             // slot 91 [any]
    CFloatArray* R2L_GetFloatArray(int stamp, short index) override; // slot 159 [any]

    CFloatArray m_result;

private:
    void Compute(int stamp);
};

// ===========================================================================
// CInstDecibel: 20 log10 of each element, unclamped.
// ===========================================================================
class CInstDecibel : public CInstArrayBase {
public:
    using CInstArrayBase::CInstArrayBase;

    void L2R_TriggerId(int stamp, short index) override;             // slot 91 [any]
    CFloatArray* R2L_GetFloatArray(int stamp, short index) override; // slot 159 [any]

    CFloatArray m_result;
};

// ===========================================================================
// CInstFloatStack: Push (pin 1) and Pop (pin 2); output 0 the top value,
// output 1 the number of values.
// ===========================================================================
class CInstFloatStack : public CInstArrayBase {
public:
    using CInstArrayBase::CInstArrayBase;

    float R2L_GetFloat(int stamp, short index) override; // slot 63 [any]
    int R2L_GetInt(int stamp, short index) override;     // slot 64 [any]
    void L2R_TriggerId(int stamp, short index) override; // slot 91 [any]
    bool TriggerOnNewLink(short inIndex) override;       // slot 138: false [gui]

    std::deque<float> m_stack;
};
