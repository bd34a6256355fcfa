// The general arithmetic components, Add, Multiply, Divide and Modulus:
// their connectors are of the adaptive type Template, so that one component
// serves floats, ints and lists (x = input 0, y = input 1, pulled with the
// caller's stamp).
//
// Multiply, Divide and Modulus take the connector types of what is linked
// to them (CInstAdaptiveArithmeticBase) and keep a float list built when
// triggered: Multiply scales a Graph on input 0 by y; Divide and Modulus
// divide a FloatArray on input 0 by y element by element, with the rule of
// their float pull.
//
// Every int answer is defined for every input: products and sums wrap in 32
// bits, floats become ints toward zero with NaN as 0, saturating, and
// -2147483648 / -1 gives -2147483648 with remainder 0 (DataMath.h).
#pragma once

#include <memory>

#include "components/data/arithmetic/OperatorBase.h"
#include "core/symbol/ConnectorTypes.h"
#include "components/shared/SmallContainers.h"

// ===========================================================================
// CInstAdd
// ===========================================================================
class CInstAdd : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;

    float R2L_GetFloat(int stamp, short index) override; // slot 63: x + y, y pulled first [any]
    // slot 64: x + y as ints, wrapping, y pulled first, so that an output
    // set to Int answers the sum. [any]
    int R2L_GetInt(int stamp, short index) override;
    bool IsInAdaptive(short inIndex) override; // slot 132: true for each input [any]
    // slot 135: a type chosen for output 0. Template chooses the common type
    // kept so far, else (when there is none) what the components
    // downstream ask for; any other type is taken as it is and marks the
    // type as requested. [gui]
    void SetOutType(short outIndex, int type) override;

    int m_commonType = pf::conn::Template;
    bool m_bTypeRequested = false; // the last type chosen was not Template
};

// ===========================================================================
// CInstAdaptiveArithmeticBase: the connector types and the kept list of
// Multiply, Divide and Modulus.
//
// An input takes the connector type of the output at its first link, and
// Template when it has none; an output takes the first type that a linked
// component asks for, and Template when none asks. Both follow every change
// of their links and are worked out again after a load (types are not
// stored).
// ===========================================================================
class CInstAdaptiveArithmeticBase : public CInstOperatorBase {
public:
    // slot 74: the kept list while input 0 has the component's list type and
    // input 1 is Float; null otherwise, and before a list was built. [any]
    CFloatBuffer* R2L_GetFloatList(int stamp, short index) override;
    void OnAfterLoad() override;                    // slot 47: every connector retyped [gui]
    void OnInLinkChanged(short inIndex) override;   // slot 49: that input retyped [gui]
    void OnOutLinkChanged(short outIndex) override; // slot 50: that output retyped [gui]

    std::unique_ptr<CFloatBuffer> m_pResult; // null until a list was built

protected:
    // listType is the connector type input 0 must have for a list. [gui]
    CInstAdaptiveArithmeticBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                                BYTE gridX, BYTE gridY, int listType);

    // Input 0 has the list type and input 1 is Float. [any]
    bool ListInputsTyped() const;
    // Replaces the kept list by element i = combine(values[i], y) for the
    // count values; no list for none. [any]
    void KeepList(const float* values, int count, float y, float (*combine)(float, float));

private:
    void RetypeInput(short inIndex);
    void RetypeOutput(short outIndex);

    const int m_listType;
};

// ===========================================================================
// CInstMultiply
// ===========================================================================
class CInstMultiply : public CInstAdaptiveArithmeticBase {
public:
    // Lists come from a Graph. [gui]
    CInstMultiply(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                  BYTE gridY);

    float R2L_GetFloat(int stamp, short index) override; // slot 63: x * y [any]
    // slot 64: x * y as ints, the low 32 bits, y pulled first. [any]
    int R2L_GetInt(int stamp, short index) override;
    // slot 91: once per stamp: with a Graph on input 0 and a Float on input
    // 1, the Graph's list (when there is one) times y is kept; then the
    // trigger goes on with its stamp whatever the types. [any]
    void L2R_TriggerId(int stamp, short index) override;
};

// ===========================================================================
// CInstDivideBase: the trigger of Divide and Modulus. A repeated stamp is
// ignored; a new one is stored. A trigger on input 1 ends there (nothing is
// computed or passed on); one on input 0 keeps, with a FloatArray on input 0
// and a Float on input 1, the array divided by y element by element, then
// goes on with its stamp.
// ===========================================================================
class CInstDivideBase : public CInstAdaptiveArithmeticBase {
public:
    void L2R_TriggerId(int stamp, short index) override; // slot 91 [any]

protected:
    // combine is the float pull's rule for one element and y. [gui]
    CInstDivideBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                    BYTE gridY, float (*combine)(float, float));

private:
    float (*const m_combine)(float, float);
};

// ===========================================================================
// CInstDivide
// ===========================================================================
class CInstDivide : public CInstDivideBase {
public:
    CInstDivide(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                BYTE gridY);

    // slot 63: x / y by IEEE rules (an infinity or NaN when y is 0). [any]
    float R2L_GetFloat(int stamp, short index) override;
    // slot 64: x / y as ints, toward zero; -1 when y is 0. [any]
    int R2L_GetInt(int stamp, short index) override;
};

// ===========================================================================
// CInstModulus
// ===========================================================================
class CInstModulus : public CInstDivideBase {
public:
    CInstModulus(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                 BYTE gridY);

    // slot 63: x and y made ints toward zero (y pulled first); the
    // remainder with the sign of x, as a float; -1 when y's int is 0. [any]
    float R2L_GetFloat(int stamp, short index) override;
    // slot 64: the remainder of x / y as ints, with the sign of x; -1 when y
    // is 0. [any]
    int R2L_GetInt(int stamp, short index) override;
};
