/*
 * Builds the stream-assembler text for a family of math components and compiles it, one table row
 * per EStreamFunction value. An instance keeps just its function value and looks its row up again
 * for its text, name, help and type rules. The constructor runs the row's text builder, then
 * compiles either into the slot that all instances of that function share or into code of its own.
 * Shared slots outlive the instances and are emptied through ReleaseShared. Comparisons differ in
 * type negotiation as well: they take numbers in and give a boolean type out.
 */
#include "components/dsp/streams/StreamArithmetic.h"

#include "components/dsp/streams/StreamText_p.h"
#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/Symbol.h"

using namespace pf::conn;

using StreamTextBuilder = CString (*)(const SStreamFunctionRow& row);

struct SStreamFunctionRow {
    EStreamFunction function;
    // Null in rows whose builder does not read it; BinaryText formats it as a string, so each of
    // its rows must set it.
    const char* operation; // the SSE instruction of a two-input row
    int predicate;         // the cmpps predicate of a comparison, -1 otherwise
    StreamTextBuilder text;
    bool shared;          // one code block for all instances of the class
    bool nameNeedsSymbol; // no name without a symbol
    short streamTypeId;   // a comparison's Stream id: named `name`, its Mono id `monoName`
    const char* name;
    const char* monoName;
    const char* helpText;
};

namespace {

// ===========================================================================
// Texts
// ===========================================================================

CString BinaryText(const SStreamFunctionRow& row)
{
    CString text = "movaps xmm0,in0;";
    // in1 is the second operand, so subps gives in0 - in1 and divps gives in0 / in1. Order matters
    // for minps and maxps too: if either value in a lane is NaN, the result is in1.
    text.AppendFormat("%s xmm0,in1;", row.operation);
    text += "movaps out0,xmm0;";
    return text;
}

CString CompareText(const SStreamFunctionRow& row)
{
    CString text = "movaps xmm0,in0;";
    // Each lane becomes a mask, all bits set where the comparison holds and 0 elsewhere, not 1.0
    // or 0.0. Predicates 5 and 6 are "not less than" and "not less or equal", so a NaN in either
    // input makes them true, while 1 and 2 come out false.
    text.AppendFormat("cmpps xmm0,in1,%d;", row.predicate);
    text += "movaps out0,xmm0;";
    return text;
}

CString InvertText(const SStreamFunctionRow& /*row*/)
{
    // The result is the reciprocal 1/x, not a change of sign. rcpps is an approximation good to
    // about 12 bits, and an input of 0 gives infinity.
    return "movaps xmm0,in0;rcpps xmm0,xmm0;movaps out0,xmm0;";
}

// Sine and cosine on every fourth sample of a block; the cosine is the sine
// a quarter of the table further on.
CString QuarterRateText(bool cosine)
{
    CString text = "float max=0.997;float mult=65536;float four=0.25;";
    if (cosine)
        text += "float add=16384;";
    text += pf::stream_text::kQuarterRateTest;
    // Only the top is limited: inputs above 0.997 are cut to it, negative ones pass unchanged. An
    // input of 0.5 becomes 0.5 * 65536 * 0.25 = 8192.
    text += "movaps xmm0,in0;minps xmm0,max;mulps xmm0,mult;mulps xmm0,four;";
    if (cosine)
        text += "addps xmm0,add;";
    text += "movaps out0,xmm0;";
    text += pf::stream_text::PerLane(pf::stream_text::kSineLookup);
    // The label has to stay behind the lookup: a jump to it then skips the whole calculation and
    // out0 keeps what it held.
    text += "end:";
    return text;
}

CString SineText(const SStreamFunctionRow& /*row*/)
{
    return QuarterRateText(false);
}

CString CosineText(const SStreamFunctionRow& /*row*/)
{
    return QuarterRateText(true);
}

CString TangentText(const SStreamFunctionRow& /*row*/)
{
    CString text = "float mult=65536;float add=16384;";
    text += "movaps xmm0,in0;mulps xmm0,mult;addps xmm0,add;movaps out0,xmm0;";
    text += pf::stream_text::PerLane(pf::stream_text::kSineLookup);
    return text;
}

// ===========================================================================
// The family
// ===========================================================================

using F = EStreamFunction;

// clang-format off
const SStreamFunctionRow kArithmeticRows[] = {
    {F::kAdd,            "addps", -1, &BinaryText,  false, true,  0,   "Stream Add",      nullptr,
     "Adds two signals together"},
    {F::kSubtract,       "subps", -1, &BinaryText,  false, true,  0,   "Stream Subtract", nullptr,
     "Subtracts one signal from another"},
    {F::kMultiply,       "mulps", -1, &BinaryText,  true,  true,  0,   "Stream Multiply", nullptr,
     "Multiplies two signals together"},
    {F::kDivide,         "divps", -1, &BinaryText,  true,  true,  0,   "Stream Divide",   nullptr,
     "Divides one signal by another"},
    {F::kMin,            "minps", -1, &BinaryText,  false, true,  0,   "Stream Min",      nullptr,
     "Calculates the minimum of two signals"},
    {F::kMax,            "maxps", -1, &BinaryText,  false, true,  0,   "Stream Max",      nullptr,
     "Calculates the maximum of two signals"},
    {F::kGreaterOrEqual, nullptr,  5, &CompareText, false, false, 321, "Stream Greater or Equal To",
     "Mono Greater or Equal To",
     "Calculates whether one signal is greater than or equal to another signal in value"},
    {F::kGreater,        nullptr,  6, &CompareText, false, false, 320, "Stream Greater", "Mono Greater",
     "Calculates whether one signal is greater than another in value"},
    {F::kLessOrEqual,    nullptr,  2, &CompareText, false, false, 319, "Stream Less or Equal To",
     "Mono Less or Equal To", "Calculates one signal is less than or equal to another signal in value"},
    {F::kLess,           nullptr,  1, &CompareText, false, false, 318, "Stream Less",    "Mono Less",
     "Calculates whether one signal is less than another in value"},
    {F::kInvert,         nullptr, -1, &InvertText,  false, false, 0,   "Poly Invert",     nullptr, ""},
    {F::kSine,           nullptr, -1, &SineText,    false, false, 0,   "Poly Sine",       nullptr, ""},
    {F::kCosine,         nullptr, -1, &CosineText,  false, false, 0,   "Poly Cosine",     nullptr, ""},
    {F::kTangent,        nullptr, -1, &TangentText, false, false, 0,   "Poly Tangent",    nullptr, ""},
};
// clang-format on

static_assert(sizeof kArithmeticRows / sizeof kArithmeticRows[0] == size_t(F::kCount), "one row per function");

// The class-wide blocks, by function; built and freed on the GUI thread.
std::unique_ptr<CCode> g_sharedCode[size_t(F::kCount)];

// Rows that are not comparisons must keep -1 here, since 0 is itself a valid cmpps predicate and
// would count as one.
bool IsComparison(const SStreamFunctionRow& row)
{
    return row.predicate >= 0;
}

} // namespace

// ===========================================================================
// CInstStreamFunction
// ===========================================================================

CInstStreamFunction::CInstStreamFunction(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
    BYTE gridX, BYTE gridY, EStreamFunction function)
    : CInstDynBase2(root, parent, symbol, gridX, gridY), m_function(function)
{
    const SStreamFunctionRow& row = Row();
    // Neither compile call is handed the text, so m_asmText has to be set first.
    m_asmText = row.text(row);
    if (row.shared)
        CompileShared(g_sharedCode[size_t(m_function)]);
    else
        BuildCode();
}

// Leaves the shared slot alone, as other instances of the function may still use its code.
CInstStreamFunction::~CInstStreamFunction() = default;

// Indexes the table directly with no range check, so the rows must stand in enum order. The
// static_assert compares only the number of rows; two swapped rows would still build and give the
// wrong operation.
const SStreamFunctionRow& CInstStreamFunction::Row() const
{
    return kArithmeticRows[size_t(m_function)];
}

CString CInstStreamFunction::GetTypeName()
{
    const SStreamFunctionRow& row = Row();
    if (row.nameNeedsSymbol && !GetSymbol())
        return CString();
    // Any type id other than the row's Stream id selects the Mono name: kLess with id 318 is
    // "Stream Less", with any other id "Mono Less". Rows without a Mono name never look at the id.
    if (row.monoName && GetTypeId() != row.streamTypeId)
        return row.monoName;
    return row.name;
}

CString CInstStreamFunction::GetHelpText()
{
    return Row().helpText;
}

// Frees the block for every instance of the function at once, so pointers obtained earlier from
// GetSharedCode dangle afterwards. Functions with code per instance are unaffected.
void CInstStreamFunction::ReleaseShared()
{
    if (Row().shared)
        g_sharedCode[size_t(m_function)].reset();
}

// Null for a value outside the enum, for a function that is not shared, and after ReleaseShared.
// The slot keeps ownership of the block.
const CCode* CInstStreamFunction::GetSharedCode(EStreamFunction function)
{
    if (function < F::kAdd || function >= F::kCount)
        return nullptr;
    return g_sharedCode[size_t(function)].get();
}

// For a comparison the requested type describes the result, so the inputs get its numeric
// counterpart: PolyBoolean asks for Poly, MonoBoolean for Mono, anything else for Stream. The
// index is not used; whichever output asked, all pins are set.
void CInstStreamFunction::R2L_SetInOutType(int stamp, int type, short index)
{
    if (!IsComparison(Row())) {
        CInstDynBase2::R2L_SetInOutType(stamp, type, index);
        return;
    }
    if (!TakeVisitStamp(stamp) || !m_pSymbol)
        return;
    const int inputType = type == PolyBoolean ? Poly : type == MonoBoolean ? Mono : Stream;
    const size_t inputPins = m_pSymbol->GetInputs().size();
    // Bounded by both the symbol's pin count and the connectors present, so connectors beyond the
    // symbol's pins keep their type.
    for (size_t i = 0; i < inputPins && i < m_inputs.size(); ++i) {
        m_inputs[i]->SetType(inputType);
        m_inputs[i]->SetInOutType(stamp, inputType);
    }
    const size_t outputPins = m_pSymbol->GetOutputs().size();
    // Outputs take the requested type itself, not inputType, and pass nothing on.
    for (size_t i = 0; i < outputPins && i < m_outputs.size(); ++i)
        m_outputs[i]->SetType(type);
}
