#include "components/dsp/sources/Oscillators.h"

#include "codegen/assemblers/ProcessorFeatures.h"
#include "components/dsp/streams/StreamText_p.h"
#include "engine/SynthTables.h"

using namespace pf::stream_text;

namespace {

// How a member turns the reciprocal of the frequency into its row value.
enum class ERowScale { kOne, kDouble, kHalf, kOddHarmonics };

struct SWaveOscRow {
    EWaveOsc member;
    ERowScale scale;
    WaveShape table;
    const char* name;
    const char* helpText;
};

using W = EWaveOsc;

// clang-format off
const SWaveOscRow kOscillatorRows[] = {
    {W::kSawtooth,   ERowScale::kOne,          WaveShape::kSawtooth, "Sawtooth",
     "Generates a bandlimited Sawtooth wave using a 256*2K sample wave table and linear interpolation"},
    {W::kSawtoothDb, ERowScale::kDouble,       WaveShape::kSawtooth, "Sawtooth DB",
     "Same as the Sawtooth but uses harmonics up to double the available bandwidth.\n"
     "This is provided primarily for learning purposes."},
    {W::kSawtoothHb, ERowScale::kHalf,         WaveShape::kSawtooth, "Sawtooth HB",
     "Same as the Sawtooth but only using harmonics up to half of the available bandwidth"},
    {W::kTriangle,   ERowScale::kOddHarmonics, WaveShape::kTriangle, "Triangle",
     "Generates a bandlimited Triangle wave using a 256*2K sample wave table and linear interpolation"},
};
// clang-format on

static_assert(sizeof kOscillatorRows / sizeof kOscillatorRows[0] == size_t(W::kCount), "one row per member");

// The class-wide blocks, by member.
pf::ClassWideCode g_oscillatorClassCode[size_t(W::kCount)];

// Starts filling the table the texts read, for a component inside an engine.
void LoadTable(CSynthBase* root, WaveShape table)
{
    if (!root)
        return;
    if (table == WaveShape::kSawtooth)
        LoadSawTable();
    else
        LoadTriangleTable();
}

// ===========================================================================
// The generator
// ===========================================================================

const char* const kDeclarations
    = "float var=0.0;float one=1.0;float waveIndex=0.0;float mult=2048;float half=-0.5;float h=0.5;"
      "float max=255;float two=2.0;float iLower=0.0;float iUpper=0.0;float fRest=0.0;float fUpper=0.0;"
      "float fLower=0.0;";

// xmm0 = the row value before clamping, from the frequency.
CString RowValueText(ERowScale scale)
{
    switch (scale) {
    case ERowScale::kDouble:
        return "movaps xmm0,in0;rcpps xmm0,xmm0;mulps xmm0,two;";
    case ERowScale::kHalf:
        return "movaps xmm0,in0;mulps xmm0,two;rcpps xmm0,xmm0;";
    case ERowScale::kOddHarmonics:
        // Row r of the triangle table reaches harmonic 2r - 1: the highest
        // row whose top harmonic stays below half the sample rate is the
        // whole part of (1/f + 1)/2.
        return "movaps xmm0,in0;rcpps xmm0,xmm0;addps xmm0,one;mulps xmm0,h;";
    case ERowScale::kOne:
        break;
    }
    return "movaps xmm0,in0;rcpps xmm0,xmm0;";
}

// waveIndex = the byte offset of the row, per lane: the clamped row value
// rounded to an integer, its low 8 bits, times 8,192.
CString OscillatorRowText(ERowScale scale, bool sse2)
{
    CString text = RowValueText(scale);
    text += "minps xmm0,max;addps xmm0,half;";
    if (sse2)
        return text + "cvtps2dq xmm2,xmm0;pand xmm2,tff;pslld xmm2,13;movaps waveIndex,xmm2;";
    text += "movaps waveIndex,xmm0;";
    text += PerLane("fld waveIndex[#];fistp waveIndex[#];");
    text += PerLane("mov eax,waveIndex[#];and eax,255;shl eax,13;mov waveIndex[#],eax;");
    return text;
}

// out0 = the read position in samples; iLower = it rounded to the nearest
// integer, iUpper = iLower + 1.
CString OscillatorPositionText(bool sse2)
{
    CString text = "movaps xmm0,xmm1;addps xmm0,in1;mulps xmm0,mult;movaps out0,xmm0;";
    if (sse2)
        return text + "cvtps2dq xmm2,xmm0;movaps iLower,xmm2;paddd xmm2,iOne;movaps iUpper,xmm2;";
    return text + PerLane("fld out0[#];fistp iLower[#];mov eax,iLower[#];add eax,1;mov iUpper[#],eax;");
}

// Per lane: fRest = the rounded position minus the position; the samples at
// iLower and iUpper of the row; out0 = fLower + (fUpper - fLower) x (position
// - iLower).
CString OscillatorReadText(WaveShape table)
{
    const CString add = table == WaveShape::kSawtooth ? "add eax,sawtooth;" : "add eax,triangle;";
    CString text = PerLane("fld out0[#];fist fRest[#];fild fRest[#];fxch;fsub;fstp fRest[#];");
    for (const char* index : {"iLower", "iUpper"}) {
        CString lines;
        lines.Format("mov eax,%s[#];and eax,2047;shl eax,2;", index);
        lines += add;
        lines.AppendFormat(
            "add eax,waveIndex[#];fld [eax];fstp %s[#];", index[1] == 'L' ? "fLower" : "fUpper");
        text += PerLane(lines);
    }
    text += PerLane("fld fLower[#];fld fLower[#];fld fUpper[#];fsub;fld fRest[#];fmul;fadd;fstp out0[#];");
    return text;
}

// The lane form of OscillatorReadText, after the SSE2 OscillatorPositionText (xmm0 the
// position, xmm2 iUpper): the weight, the samples and the interpolation of
// all four lanes at once, the samples read by four scalar loads each. The
// weight is exact as in the x87 form; the interpolation rounds in single
// precision (within a few units of the last place of the x87 form's).
CString OscillatorLaneReadText(WaveShape table)
{
    const char* const name = table == WaveShape::kSawtooth ? "sawtooth" : "triangle";
    CString text = "movaps xmm3,iLower;cvtdq2ps xmm3,xmm3;subps xmm3,xmm0;";
    const char* const offset = "pand xmm%d,t2047;pslld xmm%d,2;paddd xmm%d,waveIndex;";
    text += "movaps xmm0,iLower;";
    text.AppendFormat(offset, 0, 0, 0);
    text += GatherText(0, "fLower", name);
    text += "movaps xmm0,xmm4;";
    text.AppendFormat(offset, 2, 2, 2);
    text += GatherText(2, "fUpper", name);
    return text + "movaps xmm5,xmm0;subps xmm5,xmm4;mulps xmm5,xmm3;addps xmm5,xmm0;movaps out0,xmm5;";
}

// The member's text in one of the three variants: without SSE2, with it,
// and with it and the lane forms.
CString GeneratorText(EWaveOsc member, bool sse2, bool laneForms)
{
    const SWaveOscRow& row = kOscillatorRows[size_t(member)];
    CString text = kDeclarations;
    if (sse2)
        text += "int tff=255;int iOne=1;";
    if (sse2 && laneForms)
        text.AppendFormat(
            "int t2047=2047;int ttable=%s;", row.table == WaveShape::kSawtooth ? "sawtooth" : "triangle");
    text += "float prev=0.0;";
    text += SyncText(2);
    text += OscillatorRowText(row.scale, sse2);
    text += OscillatorPositionText(sse2);
    text += sse2 && laneForms ? OscillatorLaneReadText(row.table) : OscillatorReadText(row.table);
    // The phase advance: half the frequency per sample.
    text += "movaps xmm0,in0;mulps xmm0,h;addps xmm0,xmm1;";
    text += kPhaseWrap;
    return Lines(text);
}

} // namespace

// ===========================================================================
// CInstWaveOsc
// ===========================================================================

CInstWaveOsc::CInstWaveOsc(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY, EWaveOsc member)
    : CInstTableFamily(root, parent, symbol, gridX, gridY)
{
    const SWaveOscRow& row = kOscillatorRows[size_t(member)];
    LoadTable(GetRoot(), row.table);
    m_asmText = GeneratorText(member, GetSse2Flag(), GetLaneFormsFlag());
    Assemble(row.name, row.helpText, &g_oscillatorClassCode[size_t(member)]);
}

// ===========================================================================
// CInstSawtoothNi
// ===========================================================================

CInstSawtoothNi::CInstSawtoothNi(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstDynBase2(root, parent, symbol, gridX, gridY)
{
    LoadTable(GetRoot(), WaveShape::kSawtooth);
    CString text = "float var=0.0;float one=1.0;float waveIndex=0.0;float mult=2048;float half=-0.5;"
                   "float max=255;float two=2.0;";
    // The row for 1/(2f) harmonics, f a fraction of the sample rate.
    text += "movaps xmm0,in0;mulps xmm0,two;rcpps xmm0,xmm0;minps xmm0,max;addps xmm0,half;"
            "movaps waveIndex,xmm0;";
    text += "fld waveIndex[0];fld waveIndex[1];fld waveIndex[2];fld waveIndex[3];";
    text += "fistp waveIndex[3];fistp waveIndex[2];fistp waveIndex[1];fistp waveIndex[0];";
    text += PerLane("mov eax,waveIndex[#];and eax,255;shl eax,13;mov waveIndex[#],eax;");
    // The phase advances by the frequency before the read.
    text += "movaps xmm0,in0;addps xmm0,var;";
    text += kPhaseWrap;
    // The sample nearest to the position.
    text += "addps xmm0,in1;mulps xmm0,mult;movaps out0,xmm0;";
    text += "fld out0[0];fld out0[1];fld out0[2];fld out0[3];";
    text += "fistp out0[3];fistp out0[2];fistp out0[1];fistp out0[0];";
    text += PerLane("mov eax,out0[#];and eax,2047;shl eax,2;add eax,sawtooth;add eax,waveIndex[#];fld [eax];"
                    "fstp out0[#];");
    m_asmText = Lines(text);
    BuildCode();
}

CString CInstSawtoothNi::GetTypeName()
{
    return "Sawtooth NI";
}
