/*
 * Composes the assembly text of three low-pass biquad components from two building blocks: the
 * coefficient computation and one filter section. Both blocks take the names of their operands in
 * a struct, so the same code can work on inputs, outputs or declared variables. Each row of the
 * table pairs a member with the function that writes its text, and the constructor calls that
 * function and assembles the result. Where both blocks are used, the coefficients come first:
 * their text ends at the label that the skipped samples jump to, and the sections after it run on
 * every sample.
 */
#include "components/dsp/filters/BiquadFilters.h"

#include "codegen/assemblers/ProcessorFeatures.h"
#include "components/dsp/streams/StreamText_p.h"

using namespace pf::stream_text;

namespace {

// ===========================================================================
// Texts
// ===========================================================================

// The names a coefficient text reads and writes.
struct SCoefficientNames {
    const char* cutoff;
    const char* resonance;
    // The five coefficient names are stored to, so they must be variables or outputs; cutoff and
    // resonance are only read.
    const char* a0;
    const char* a1;
    const char* a2;
    const char* b1;
    const char* b2;
};

// The constants of the coefficient code, with the cutoff's clamp.
CString CoefficientDeclarations(const char* vmax, const char* vmin)
{
    CString text = "float one=1.0;float mone=-1.0;float two=2.0;float sin=0.0;float cos=0.0;";
    text.AppendFormat("float vmax=%s;float vmin=%s;", vmax, vmin);
    // Despite its name, four holds 0.25: f x 65536 x 0.25 is the table position f x 16384. Adding
    // 16384, a quarter of the 65536 entries, turns the sine lookup into a cosine. For f = 0.5 the
    // positions are 8192 and 24576, both giving sin(pi / 4), so k is about 1.
    text += "float four=0.25;float mult=65536;float add=16384;float qmin=0.01;";
    // SineIndexText relies on these declarations, so this condition must stay the same as the one
    // in BiquadTangentText.
    if (UseLaneForms())
        text += kSineIndexDeclarations;
    return text;
}

// xmm1 = k = sin(pi f / 2) x rcp(cos(pi f / 2)), from xmm0 = f x 16384,
// through the sine table at that position and a quarter table further on.
CString BiquadTangentText()
{
    if (UseLaneForms()) {
        CString text = "movaps xmm1,xmm0;addps xmm1,add;";
        text += SineIndexText(0);
        text += SineIndexText(1);
        // GatherText leaves its result in xmm4, so the cosine has to move to xmm1 before the
        // second gather brings in the sine.
        text += GatherText(1, "cos", "sine");
        text += "movaps xmm1,xmm4;";
        text += GatherText(0, "sin", "sine");
        return text + "rcpps xmm1,xmm1;mulps xmm1,xmm4;";
    }
    // The variables sin and cos serve as scratch space: each lane holds first the position, then
    // its integer form, then the value from the table.
    CString text = "movaps sin,xmm0;addps xmm0,add;movaps cos,xmm0;";
    // fistp rounds the position to an integer in place, the mask wraps it into 0 to 65535, and the
    // shift by 2 makes it a byte offset into 4-byte floats: 8192 becomes 32768.
    text += PerLane("fld sin[#];fistp sin[#];mov eax,sin[#];and eax,65535;shl eax,2;add eax,sine;fld [eax];"
                    "fstp sin[#];");
    text += PerLane("fld cos[#];fistp cos[#];mov eax,cos[#];and eax,65535;shl eax,2;add eax,sine;fld [eax];"
                    "fstp cos[#];");
    return text + "movaps xmm1,cos;rcpps xmm1,xmm1;mulps xmm1,sin;";
}

// The coefficients on every fourth sample; the text ends with "end:".
CString CoefficientText(const SCoefficientNames& n)
{
    CString text = kQuarterRateTest;
    // The upper limit stays below 1 because the cosine is 0 at f = 1 and its reciprocal would be
    // infinite. minps returns its second operand when the first is NaN, so a NaN cutoff becomes
    // vmax.
    text.AppendFormat(
        "movaps xmm0,%s;minps xmm0,vmax;maxps xmm0,vmin;mulps xmm0,mult;mulps xmm0,four;", n.cutoff);
    text += BiquadTangentText();
    // k^2, r = k / Q (Q floored at 0.01), n = 1 / (k^2 + 1 + r).
    text += "movaps xmm2,xmm1;mulps xmm2,xmm1;";
    text.AppendFormat("movaps xmm3,%s;maxps xmm3,qmin;rcpps xmm3,xmm3;mulps xmm3,xmm1;", n.resonance);
    // From here on xmm2 holds k^2, xmm3 r and xmm4 n, and the three coefficient steps below need
    // them unchanged. With k = 1 and Q = 1, n is 1/3, which gives a0 = a2 = 1/3, a1 = 2/3, b1 = 0
    // and b2 = 1/3, a gain of 1 at frequency 0.
    text += "movaps xmm4,xmm2;addps xmm4,one;addps xmm4,xmm3;rcpps xmm4,xmm4;";
    text.AppendFormat("movaps xmm5,xmm2;mulps xmm5,xmm4;movaps %s,xmm5;movaps %s,xmm5;mulps xmm5,two;"
                      "movaps %s,xmm5;",
        n.a0, n.a2, n.a1);
    text.AppendFormat("movaps xmm5,xmm2;subps xmm5,one;mulps xmm5,two;mulps xmm5,xmm4;movaps %s,xmm5;", n.b1);
    text.AppendFormat(
        "movaps xmm5,xmm2;addps xmm5,one;subps xmm5,xmm3;mulps xmm5,xmm4;movaps %s,xmm5;", n.b2);
    // The label stands after the last store, so skipped samples leave the coefficients as they
    // were.
    return text + "end:";
}

// The names one direct-form-II section reads and writes.
struct SSectionNames {
    const char* x;
    // May be the same name as x, since x is read before y is stored.
    const char* y;
    const char* d1;
    const char* d2;
    const char* a0;
    const char* a1;
    const char* a2;
    const char* b1;
    const char* b2;
    // The caller must declare this variable as -1; its name differs between the texts.
    const char* minusOne;
};

// w = x + (b2 x -1) d2 + (b1 x -1) d1, y = a0 w + a2 d2 + a1 d1, d2 = d1
// flushed through aa and ss, d1 = w.
CString SectionText(const SSectionNames& n)
{
    CString text;
    text.AppendFormat("movaps xmm0,%s;mulps xmm0,%s;mulps xmm0,%s;", n.b2, n.minusOne, n.d2);
    // xmm0 now holds w and must survive until it is stored in d1.
    text.AppendFormat("movaps xmm1,%s;mulps xmm1,%s;mulps xmm1,%s;addps xmm0,xmm1;addps xmm0,%s;", n.b1,
        n.minusOne, n.d1, n.x);
    text.AppendFormat(
        "movaps xmm1,%s;mulps xmm1,xmm0;movaps xmm2,%s;mulps xmm2,%s;addps xmm1,xmm2;", n.a0, n.a2, n.d2);
    text.AppendFormat("movaps xmm2,%s;mulps xmm2,%s;addps xmm1,xmm2;", n.a1, n.d1);
    // Both states have been read by now, and d2 must take the old d1 before w replaces it. A d1 of
    // 1e-30 vanishes in the sum with 1e-18 and leaves 0, while 0.5 passes unchanged.
    text.AppendFormat(
        "movaps xmm2,%s;addps xmm2,aa;addps xmm2,ss;movaps %s,xmm2;movaps %s,xmm0;", n.d1, n.d2, n.d1);
    text.AppendFormat("movaps %s,xmm1;", n.y);
    return text;
}

// SectionText uses aa and ss by these fixed names, so a text that contains a section must include
// this line.
const char* const kStateDeclarations = "float aa=1e-18;float ss=-1e-18;";
const char* const kCoefficientVariables = "float a0=0.0;float a1=0.0;float a2=0.0;float b1=0.0;float b2=0.0;";

CString BiquadFilterText()
{
    CString text = kStateDeclarations;
    text += CoefficientDeclarations("0.99", "0.005");
    text += kCoefficientVariables;
    // Each section has its own pair of states: d1 and d2 for the first, e1 and e2 for the second.
    text += "float d1=0.0;float d2=0.0;float e1=0.0;float e2=0.0;";
    text += CoefficientText({"in1", "in2", "a0", "a1", "a2", "b1", "b2"});
    text += SectionText({"in0", "out0", "d1", "d2", "a0", "a1", "a2", "b1", "b2", "mone"});
    // The second section reads the first one's result from out0 and overwrites it, using the same
    // coefficients.
    text += SectionText({"out0", "out0", "e1", "e2", "a0", "a1", "a2", "b1", "b2", "mone"});
    return Lines(text);
}

CString FilterCoefficientsText()
{
    CString text = CoefficientDeclarations("0.997", "0.01");
    // The outputs themselves keep the coefficients between updates, so no variables are declared
    // for them.
    text += CoefficientText({"in0", "in1", "out0", "out1", "out2", "out3", "out4"});
    return Lines(text);
}

CString BiquadFilterCoeffText()
{
    CString text = kStateDeclarations;
    text += kCoefficientVariables;
    text += "float d1=0.0;float d2=0.0;float minus1=-1.0;";
    // Inputs 1 to 5 take a0, a1, a2, b1 and b2, the order in which Filter Coefficients puts them
    // out at 0 to 4.
    text += SectionText({"in0", "out0", "d1", "d2", "in1", "in2", "in3", "in4", "in5", "minus1"});
    return Lines(text);
}

// ===========================================================================
// The family
// ===========================================================================

struct SBiquadRow {
    // The rows must follow the order of EBiquad, because the constructor picks a row by index; the
    // static_assert compares only the counts.
    EBiquad member;
    // Called for each new instance, so UseLaneForms is asked at that time and not when the table
    // is set up.
    CString (*text)();
    const char* name;
    const char* helpText;
};

// clang-format off
const SBiquadRow kBiquadRows[] = {
    {EBiquad::kFilter,       &BiquadFilterText,       "Biquad Filter",
     "A low pass biquad IIR filter using 2 poles, 2 zeros and 12dB per octave"},
    {EBiquad::kCoefficients, &FilterCoefficientsText, "Filter Coefficients",
     "Calculates the coefficients used for a biquad IIR filter using 2 poles, 2 zeros and 12dB per octave"},
    {EBiquad::kFilterCoeff,  &BiquadFilterCoeffText,  "Biquad Filter Coeff",
     "A coefficient controlled biquad filter using 2 poles, 2 zeros and 12dB per octave. The coefficients for "
     "this filter are taken as inputs"},
};
// clang-format on

static_assert(sizeof kBiquadRows / sizeof kBiquadRows[0] == size_t(EBiquad::kCount), "one row per member");

} // namespace

// ===========================================================================
// CInstBiquadFamily
// ===========================================================================

CInstBiquadFamily::CInstBiquadFamily(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY, EBiquad member)
    : CInstTableFamily(root, parent, symbol, gridX, gridY)
{
    const SBiquadRow& row = kBiquadRows[size_t(member)];
    m_asmText = row.text();
    // Needs m_asmText from the line above; the null slot means the code is not shared by the
    // class.
    Assemble(row.name, row.helpText, nullptr);
}
