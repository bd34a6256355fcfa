// Pieces of assembler text that several signal sources of this folder share,
// and the helpers that put their texts together.
#pragma once

#include "platform/mfc/String.h"

namespace pf::stream_text {

// The lines for lanes 0 to 3 in turn, every '#' replaced by the lane's digit
// ("fld out0[#];" gives "fld out0[0];" ... "fld out0[3];").
inline CString PerLane(const char* lines)
{
    CString text;
    for (char lane = '0'; lane <= '3'; ++lane)
        for (const char* c = lines; *c; ++c)
            text += *c == '#' ? lane : *c;
    return text;
}

// Every statement on a line of its own (each ';' followed by CR LF), the form
// the code dumps show.
inline CString Lines(const CString& text)
{
    CString lines;
    for (int i = 0; i < text.GetLength(); ++i) {
        lines += text[i];
        if (text[i] == ';')
            lines += "\r\n";
    }
    return lines;
}

// Hard sync on stream input `input` (StreamBoolean): xmm1 = the phase `var`,
// 0 in the lanes where the input rose from false to true since the last
// sample (`prev` holds the last input).
inline CString SyncText(int input)
{
    CString text;
    text.Format("movaps xmm2,in%d;", input);
    text += "movaps xmm1,prev;movaps prev,xmm2;andnps xmm1,xmm2;movaps xmm3,var;andnps xmm1,xmm3;";
    return text;
}

// The new phase in xmm0 loses 1 once where it reached 1 and is stored in
// `var`.
inline const char* const kPhaseWrap
    = "movaps xmm1,xmm0;cmpps xmm1,one,5;andps xmm1,one;subps xmm0,xmm1;movaps var,xmm0;";

// Per lane ('#'): out0, an index into the sine table, becomes the table's
// value there: rounded to the nearest integer, wrapped, scaled to bytes.
inline const char* const kSineLookup = "fld out0[#];fistp out0[#];mov eax,out0[#];and eax,65535;shl "
                                       "eax,2;add eax,sine;fld [eax];fstp out0[#];";

// Quarter rate: the rest of the text up to "end:" runs only on the samples
// whose index in the block has its two low bits 0.
inline const char* const kQuarterRateTest = "mov eax,ecx;and eax,3;cmp eax,0;jnz end;";

// Lane forms (codegen/assemblers/ProcessorFeatures.h): table reads of all four lanes
// at once.
//
// The declaration the sine-table offsets below need.
inline const char* const kSineIndexDeclarations = "int tmask=65535;";

// xmm<reg> (sine-table positions as floats) becomes the byte offsets of the
// entries: rounded to the nearest integer (the default rounding, as the
// x87 "fistp" of the one-lane texts), wrapped, scaled to bytes.
inline CString SineIndexText(int reg)
{
    CString text;
    text.Format("cvtps2dq xmm%d,xmm%d;pand xmm%d,tmask;pslld xmm%d,2;", reg, reg, reg, reg);
    return text;
}

// The four 32-bit values at the addresses in xmm<reg>, stored through the
// slot `slot`, gathered into xmm4 (lane 0 to 3 in order) by four scalar
// loads; xmm5 to xmm7 and eax are overwritten. With a table name ("sine",
// "sawtooth", "triangle") the lanes hold offsets into that table, whose
// address goes into the code rather than into lane values: a lane no voice
// has started reads the table too.
inline CString GatherText(int reg, const char* slot, const char* table = nullptr)
{
    CString text;
    text.Format("movaps %s,xmm%d;", slot, reg);
    for (int lane = 0; lane < 4; ++lane) {
        text.AppendFormat("mov eax,%s[%d];", slot, lane);
        if (table)
            text.AppendFormat("add eax,%s;", table);
        text.AppendFormat("movss xmm%d,[eax];", 4 + lane);
    }
    text += "unpcklps xmm4,xmm5;unpcklps xmm6,xmm7;movlhps xmm4,xmm6;";
    return text;
}

} // namespace pf::stream_text
