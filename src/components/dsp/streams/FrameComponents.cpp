/*
 * Converts between per-sample poly values and frames of 256 samples per lane, and renders sine
 * waves from frame to frame. The converters work wholly in generated code, whose text the
 * constructors assemble, while the oscillators compute in host code, one call per frame. An
 * oscillator keeps its running phase in the data block, not in the object: the space is reserved
 * first, each lane is then zeroed, and only after that may frames be rendered.
 */
#include "components/dsp/streams/FrameComponents.h"

#include <cmath>
#include <cstring>

#include "core/graph/InConnector.h"
#include "core/graph/SoundProcessBase.h"
#include "engine/SoundProcess.h"

namespace {

constexpr long double kTwoPi = 6.283185307179586L;

// "fld in0[L]; fstp [eax];" for each lane L, moving eax on to the next lane
// buffer between them.
CString LanesText(const char* load, const char* store)
{
    CString text;
    // One step of 1024 bytes is 256 floats, so the four lane buffers must lie one behind the
    // other; only the address of the first is used. A format without %d ignores the lane argument.
    for (int lane = 0; lane < pf::kFrameLanes; ++lane) {
        if (lane > 0)
            text += "add eax,1024;\r\n";
        text.AppendFormat(load, lane);
        text.AppendFormat(store, lane);
    }
    return text;
}

// eax = the lane 0 buffer of the frame named `frame` at the sample's
// position in the block.
CString FramePositionText(const char* frame)
{
    // With ecx at 258 the position is 2, which is 8 bytes into the buffer.
    CString text = "mov eax,ecx;\r\nand eax,255;\r\nshl eax,2;\r\n";
    text.AppendFormat("add eax,%s[0];\r\n", frame);
    return text;
}

CString PolyToFrameText()
{
    CString text = "mov eax,out0[0];\r\ncmp eax,0;\r\njz skip;\r\n";
    text += FramePositionText("out0");
    text += LanesText("fld in0[%d];\r\n", "fstp [eax];\r\n");
    return text + "skip:\r\n";
}

CString FrameToPolyText()
{
    CString text = "mov eax,in0[0];\r\ncmp eax,0;\r\njz skip2;\r\n";
    text += FramePositionText("in0");
    text += LanesText("fld [eax];\r\n", "fstp out0[%d];\r\n");
    return text + "skip2:\r\n";
}

double LoadAccumulator(const BYTE* at)
{
    double value = 0;
    // Copied bytewise, as nothing rounds the accumulator's place in the block up to the alignment
    // of a double.
    std::memcpy(&value, at, sizeof value);
    return value;
}

void StoreAccumulator(BYTE* at, double value)
{
    std::memcpy(at, &value, sizeof value);
}

} // namespace

// ===========================================================================
// Poly to Frame
// ===========================================================================

CInstPolyToFrameConverter::CInstPolyToFrameConverter(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstDynBase2(root, parent, symbol, gridX, gridY)
{
    m_asmText = PolyToFrameText();
    BuildCode();
}

void CInstPolyToFrameConverter::R2L_AllocateOffsets(int passStamp, int& offset, short /*index*/)
{
    if (passStamp == m_allocationStamp)
        return;
    // Kept before the walk upstream, so a path that leads back here in the same pass ends at the
    // check.
    m_allocationStamp = passStamp;
    pf::AllocateFrameOutputs(m_pCode.get(), m_outOffsets, m_outputs.size(), offset);
    for (CInConnector* input : m_inputs)
        input->AllocateOffsets(passStamp, offset);
    // The inputs' offsets are read only after the upstream allocation above has run, as that pass
    // is what assigns them.
    for (size_t j = 0; j < m_inputs.size(); ++j) {
        CString name;
        name.Format("in%d", int(j));
        if (m_pCode)
            m_pCode->BindVar(name, m_inputs[j]->GetOffset());
    }
    m_bAllocated = true;
}

void CInstPolyToFrameConverter::InitSoundLane(
    int /*passStamp*/, CSoundProcessBase* process, int lane, short /*index*/)
{
    // Relies on the output offsets filled in by R2L_AllocateOffsets, so that pass must come first.
    for (int slot : m_outOffsets)
        pf::SetFrameLaneAddress(process->GetDataBlock(), slot, lane);
}

CString CInstPolyToFrameConverter::GetTypeName()
{
    return "Poly to Frame converter";
}

// ===========================================================================
// Frames Sine and Frames Triangle
// ===========================================================================

CInstFrameOsc::CInstFrameOsc(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
    BYTE gridY, bool allLanes, const char* name)
    : CInstFrameCallBase(root, parent, symbol, gridX, gridY), m_allLanes(allLanes), m_name(name)
{ }

void CInstFrameOsc::AllocateExtra(int& position)
{
    // Four doubles take 32 bytes: a position of 100 is kept as the offset and moves on to 132.
    m_phaseOffset = position;
    position += pf::kFrameLanes * int(sizeof(double));
}

void CInstFrameOsc::InitFrameLane(BYTE* block, int lane)
{
    // Only this lane restarts at phase 0; the others keep running.
    StoreAccumulator(block + m_phaseOffset + sizeof(double) * size_t(lane), 0.0);
}

void CInstFrameOsc::OnFrame(BYTE* block) noexcept
{
    float* out = OutputFrame(block, 0);
    // Without an output frame the accumulators stand still as well.
    if (!out)
        return;
    const float* freq = InputFrame(block, 0);
    const float* phase = InputFrame(block, 1);
    // Lane 0 is rendered here without a look at its active mask word.
    if (!m_allLanes) {
        RenderLane(block, out, freq, phase, 0);
        return;
    }
    // The mask holds one 4-byte word per lane. A skipped lane keeps both its old output and its
    // accumulator.
    for (int lane = 0; lane < pf::kFrameLanes; ++lane)
        if (pf::LoadDataWord(block, CSoundProcess::kActiveMaskOffset + 4 * lane) != 0)
            RenderLane(block, out, freq, phase, lane);
}

void CInstFrameOsc::RenderLane(
    BYTE* block, float* out, const float* freq, const float* phase, int lane) noexcept
{
    const size_t base = size_t(lane) * pf::kFrameLength;
    BYTE* at = block + m_phaseOffset + sizeof(double) * size_t(lane);
    long double acc = LoadAccumulator(at);
    for (size_t i = 0; i < size_t(pf::kFrameLength); ++i) {
        const long double offset = phase ? phase[base + i] : 0.0f;
        // Phase counts in whole turns: acc + offset = 0.25 gives sin(pi/2) = 1. The frequency is
        // in turns per sample, so 0.25 repeats every four samples.
        out[base + i] = float(std::sin(kTwoPi * (acc + offset)));
        acc += freq ? freq[base + i] : 0.0f;
    }
    // Whole turns are dropped once per frame, which leaves the sine unchanged: 5.25 becomes 0.25,
    // and -0.25 becomes 0.75.
    StoreAccumulator(at, double(acc - std::floor(acc)));
}

CString CInstFrameOsc::GetTypeName()
{
    // The pointer is kept without copying the text, so a name must outlive the object; both
    // derived classes pass literals.
    return m_name;
}

CInstFramesSine::CInstFramesSine(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstFrameOsc(root, parent, symbol, gridX, gridY, true, "Frames Sine")
{ }

CInstFramesSine::~CInstFramesSine()
{
    StopFrameCalls();
}

CInstFramesTriangle::CInstFramesTriangle(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstFrameOsc(root, parent, symbol, gridX, gridY, false, "Frames Triangle")
{ }

CInstFramesTriangle::~CInstFramesTriangle()
{
    StopFrameCalls();
}

// ===========================================================================
// Frame to Poly
// ===========================================================================

CInstFrameToPolyConverter::CInstFrameToPolyConverter(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstDynBase2(root, parent, symbol, gridX, gridY)
{
    // Needs no allocation pass of its own, as the frame belongs to the input and the output is an
    // ordinary poly value.
    m_asmText = FrameToPolyText();
    BuildCode();
}

CString CInstFrameToPolyConverter::GetTypeName()
{
    return "Frame to Poly converter";
}
