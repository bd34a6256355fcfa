/*
 * Composes the assembler text with which the writer components store samples into a memory block,
 * and the text of a running counter. Each writer's constructor hands WriteText a pass-through and
 * a store fragment; WriteText puts the index conversion and the bound tests between them and gives
 * the lines to BuildText. The text holds the addresses of shared cells, not their contents, so the
 * running code reads the data pointer and the limit afresh on each run. LastIndex answers the
 * bound in units of the writer's element.
 */
#include "components/dsp/wavefiles/WaveWriters.h"

#include <mutex>
#include <new>

#include "components/dsp/streams/StreamText_p.h"
#include "core/graph/InConnector.h"
#include "core/symbol/ConnectorTypes.h"
#include "platform/win32/Locks.h"

using pf::stream_text::Lines;

// ===========================================================================
// CInstWaveWriteBase
// ===========================================================================

void CInstWaveWriteBase::WriteText(
    const char* passThrough, bool clampAbove, const char* store, const char* extraDeclarations)
{
    const SCells* cells = Cells();
    CString text = CString("float waveindex=0;float protected=0;float zero=0;") + extraDeclarations;
    // The pass-through stands ahead of every test, so the outputs are set even when the block is
    // missing or the index is refused.
    text += passThrough;
    text += "push eax;push ebx;push ecx;";
    // With null cells `written` is false, and the && chain below then touches no cell; the text is
    // still completed, and BuildText learns of the failure from the flag.
    bool written = cells && Address(text, "mov eax,%d;", &cells->data);
    // eax holds the address of the pointer cell, then the data pointer; null skips the store. ecx
    // keeps the pointer while eax and ebx serve the tests.
    text += "mov eax,[eax];cmp eax,0;jz end;mov ecx,eax;";
    text += "movaps xmm0,in1;";
    if (clampAbove) {
        written = written && Address(text, "mov eax,%d;", cells->limits);
        text += "minps xmm0,[eax];";
    }
    // maxps answers its second operand when the first is not a number, so without the upper clamp
    // such an index becomes 0, as -3 does.
    text += "maxps xmm0,zero;movaps protected,xmm0;fld protected[0];fistp waveindex[0];";
    // The limit is inclusive: with 9 in the cell, index 9 is stored and 10 jumps to the end.
    written = written && Address(text, "mov eax,%d;", &cells->intLimit);
    // An index too large to convert reads back as 0x80000000, below 0.
    text += "mov ebx,[eax];mov eax,waveindex[0];cmp eax,0;jl end;cmp eax,ebx;jg end;";
    text += "mov eax,ecx;mov ebx,eax;mov eax,waveindex[0];";
    text += store;
    // Every jump lands on this label, so the registers are restored on each path; a store fragment
    // must leave the stack as it found it.
    text += "end:pop ecx;pop ebx;pop eax;";
    m_asmText = Lines(text);
    BuildText(written);
}

// ===========================================================================
// CInstWaveWriteMono, CInstWaveWrite, CInstWaveWriteStereo
// ===========================================================================

void CInstWaveWriteMono::OnAfterLoad()
{
    for (int pin = 1; pin < GetInputCount(); ++pin)
        L2R_LinkChanged(NextCallId(), short(pin));
    ReRead(NextCallId());
}

void CInstWaveWriteMono::L2R_LinkChanged(int /*stamp*/, short index)
{
    if (index <= 0)
        return;
    if (CInConnector* input = GetInput(index))
        input->SetInOutType(NextCallId(), pf::conn::Mono);
}

CInstWaveWrite::CInstWaveWrite(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstWaveWriteMono(root, parent, symbol, gridX, gridY)
{
    WriteText("movaps xmm0,in2;movaps out0,xmm0;", false, "shl eax,2;add eax,ebx;fld in2[0];fstp [eax];");
}

int CInstWaveWrite::LastIndex(const CMemBlock& block) const
{
    return pf::LastFrameIndex(block.m_size, 4);
}

CString CInstWaveWrite::GetTypeName()
{
    return "Wave Write";
}

CString CInstWaveWrite::GetHelpText()
{
    return "Writes a value to memory in a specified location";
}

CInstWaveWriteStereo::CInstWaveWriteStereo(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstWaveWriteMono(root, parent, symbol, gridX, gridY)
{
    // A frame takes eight bytes: index 3 puts in2 at byte 24 and in3 at byte 28.
    WriteText("movaps xmm0,in2;movaps out0,xmm0;movaps xmm1,in3;movaps out1,xmm1;", false,
        "shl eax,3;add eax,ebx;fld in2[0];fstp [eax];add eax,4;fld in3[0];fstp [eax];");
}

int CInstWaveWriteStereo::LastIndex(const CMemBlock& block) const
{
    return pf::LastFrameIndex(block.m_size, 8);
}

CString CInstWaveWriteStereo::GetTypeName()
{
    return "Wave Write";
}

CString CInstWaveWriteStereo::GetHelpText()
{
    return "Writes a value to memory in a specified location";
}

// ===========================================================================
// CInstWaveWriteByte
// ===========================================================================

CInstWaveWriteByte::CInstWaveWriteByte(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstWaveWriteBase(root, parent, symbol, gridX, gridY)
{
    // out0 keeps the value itself; the byte is the low 8 bits of its
    // rounded integer.
    WriteText("movaps xmm0,in2;movaps out0,xmm0;", true,
        "add eax,ebx;push eax;fld in2[0];fist ttt[0];fstp out0[0];mov eax,ttt[0];mov ecx,eax;pop eax;"
        "movb [eax],ecx;",
        "float ttt=0;");
}

void CInstWaveWriteByte::OnAfterLoad()
{
    CInstWaveWriteBase::L2R_LinkChanged(NextCallId(), 1);
    CInstWaveWriteBase::L2R_LinkChanged(NextCallId(), 2);
    ReRead(NextCallId());
}

void CInstWaveWriteByte::OnInLinkChanged(short inIndex)
{
    CInstWaveWriteBase::OnInLinkChanged(inIndex);
    ReRead(NextCallId());
}

void CInstWaveWriteByte::UnlinkAll()
{
    CInstWaveWriteBase::UnlinkAll();
    Forget();
}

void CInstWaveWriteByte::RelinkAll()
{
    CInstWaveWriteBase::RelinkAll();
    ReRead(NextCallId());
}

int CInstWaveWriteByte::LastIndex(const CMemBlock& block) const
{
    // One byte per element: 100 bytes give 99, and an empty block gives -1, below the first index.
    return block.m_size - 1;
}

CString CInstWaveWriteByte::GetTypeName()
{
    return "Wave Write Byte";
}

CString CInstWaveWriteByte::GetHelpText()
{
    return "Writes a float value as a byte (8 bit) value to memory in a specified location";
}

// ===========================================================================
// CInstMonoCounter
// ===========================================================================

CInstMonoCounter::CInstMonoCounter(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstDynBase2(root, parent, symbol, gridX, gridY), m_lanes(sizeof(SLanes), false, root)
{
    // Each array takes 16 bytes, so count lies at offset 16; movaps faults unless both start on a
    // 16-byte boundary.
    auto* lanes = m_lanes.As<SLanes>();
    if (!lanes)
        return;
    new (lanes) SLanes{{1, 1, 1, 1}, {0, 0, 0, 0}};
    CString text;
    // A failure here or at the count leaves before m_asmText is set, so a half-made text is never
    // built.
    if (!pf::FormatCodeAddress(text, "mov eax,%d;", lanes->increment))
        return;
    text += "movaps xmm1,[eax];";
    if (!pf::FormatCodeAddress(text, "mov eax,%d;", lanes->count))
        return;
    // out0 takes the count before the addition: three runs give 0, 1, 2 and leave 3 in the cell.
    text += "movaps xmm0,[eax];movaps out0,xmm0;addps xmm0,xmm1;movaps [eax],xmm0;";
    m_asmText = Lines(text);
    BuildCode();
}

void CInstMonoCounter::L2R_TriggerId(int /*stamp*/, short index)
{
    auto* lanes = m_lanes.As<SLanes>();
    if (index != 0 || !lanes)
        return;
    // The code loads and stores the count within one run, under the same
    // mutex: a reset between the two is never lost.
    std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
    for (float& lane : lanes->count)
        lane = 0.0f;
}

CString CInstMonoCounter::GetTypeName()
{
    return "Mono Counter";
}

CString CInstMonoCounter::GetHelpText()
{
    return "Counter running at sample rate";
}
