// The stream arithmetic, comparison and function components: fourteen small
// stream components that compute one value per lane from one or two stream
// inputs, all four lanes at once.
//
// They differ only in data, so they are one class over a table of rows
// (StreamArithmetic.cpp): the assembler text, the display names, the help
// text, whether the class keeps one code block for all its instances, and
// whether it is a comparison. Each of the fourteen classes is that class
// bound to its row. Most come as two type ids, a Stream variant with
// adaptive pins and a Mono variant; both variants are one class and emit
// the same code.
//
// - Add, Subtract, Multiply, Divide, Min, Max: out0 = in0 op in1 per lane
//   (input 0 the left operand). Multiply and Divide assemble once per class.
// - Greater or Equal To, Greater, Less or Equal To, Less: cmpps with
//   predicates 5, 6, 2, 1, all ones in a lane where the comparison holds, 0
//   elsewhere (a NaN lane holds for the first two, not the last two). Linked
//   to a PolyBoolean input their inputs become Poly, to a MonoBoolean input
//   Mono.
// - Poly Invert: the processor's approximate reciprocal (about 12 bits).
// - Poly Sine, Poly Cosine: sin and cos of pi/2 x in0 (in0 clamped above at
//   0.997) from the engine's sine table, updated on the samples whose index
//   in the block is a multiple of 4 and held in between. Poly Tangent: the
//   table at in0 x 65536 + 16384, cos(2 pi in0), on every sample. Table
//   indices come from the processor's default rounding and wrap through the
//   table's mask.
#pragma once

#include <memory>

#include "codegen/stream/StreamBase.h"
#include "components/dsp/FamilyMember.h"

enum class EStreamFunction : int {
    kAdd,
    kSubtract,
    kMultiply,
    kDivide,
    kMin,
    kMax,
    kGreaterOrEqual,
    kGreater,
    kLessOrEqual,
    kLess,
    kInvert,
    kSine,
    kCosine,
    kTangent,
    kCount
};

struct SStreamFunctionRow;

// ---------------------------------------------------------------------------
// CInstStreamFunction: the family's one class.
class CInstStreamFunction : public CInstDynBase2 {
public:
    // Writes the row's text and assembles it (per class or per instance).
    // [gui]
    CInstStreamFunction(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
        BYTE gridY, EStreamFunction function);
    ~CInstStreamFunction() override;

    // The row's name; the first six rows' only with a symbol, the
    // comparisons' by the Stream or the Mono type id. [any]
    CString GetTypeName() override;
    CString GetHelpText() override; // [any]
    // Rows with a class-wide block free it; the next instance assembles it
    // again. [gui]
    void ReleaseShared() override;
    // Comparisons, once per visit stamp: the inputs take Poly for a
    // PolyBoolean request, Mono for MonoBoolean, else Stream, and pass it
    // upstream; the output takes the requested type. Other rows: the
    // adaptive pins' default. [gui]
    void R2L_SetInOutType(int stamp, int type, short index) override;

    EStreamFunction GetFunction() const { return m_function; } // [any]
    // The class-wide block of a row that keeps one; null while there is none
    // and for the other rows. [gui]
    static const CCode* GetSharedCode(EStreamFunction function);

private:
    const SStreamFunctionRow& Row() const;

    EStreamFunction m_function;
};

// ---------------------------------------------------------------------------
// The fourteen classes.
template <EStreamFunction F> using CInstStreamFunctionOf = CInstMemberOf<CInstStreamFunction, F>;

using CInstStreamAdd = CInstStreamFunctionOf<EStreamFunction::kAdd>;
using CInstStreamSubtract = CInstStreamFunctionOf<EStreamFunction::kSubtract>;
using CInstStreamMultiply = CInstStreamFunctionOf<EStreamFunction::kMultiply>;
using CInstStreamDivide = CInstStreamFunctionOf<EStreamFunction::kDivide>;
using CInstStreamMin = CInstStreamFunctionOf<EStreamFunction::kMin>;
using CInstStreamMax = CInstStreamFunctionOf<EStreamFunction::kMax>;
using CInstStreamGreaterOrEqual = CInstStreamFunctionOf<EStreamFunction::kGreaterOrEqual>;
using CInstStreamGreater = CInstStreamFunctionOf<EStreamFunction::kGreater>;
using CInstStreamLessOrEqual = CInstStreamFunctionOf<EStreamFunction::kLessOrEqual>;
using CInstStreamLess = CInstStreamFunctionOf<EStreamFunction::kLess>;
using CInstPolyInvert = CInstStreamFunctionOf<EStreamFunction::kInvert>;
using CInstPolySine = CInstStreamFunctionOf<EStreamFunction::kSine>;
using CInstPolyCosine = CInstStreamFunctionOf<EStreamFunction::kCosine>;
using CInstPolyTangent = CInstStreamFunctionOf<EStreamFunction::kTangent>;
