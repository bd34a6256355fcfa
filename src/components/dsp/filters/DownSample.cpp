#include "components/dsp/filters/DownSample.h"

#include "core/graph/InConnector.h"
#include "platform/lowmem/CodeSink.h"

namespace {

constexpr uint8_t kPushEax = 0x50;
constexpr uint8_t kPopEax = 0x58;
constexpr int kRuns = 2;

} // namespace

CInstDownSample::CInstDownSample(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstDynBase2(root, parent, symbol, gridX, gridY)
{ }

void CInstDownSample::R2L_Compile(
    int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code, short /*index*/)
{
    if (stage < 0 || stage > 3 || passStamp == m_stageStamps[stage])
        return;
    m_stageStamps[stage] = passStamp;
    CInConnector* input = GetInput(0);
    if (!input)
        return;
    // Without an output slot (no allocation pass yet) there is nothing to
    // write the value into: the upstream code runs once.
    if (stage != 1 || m_outOffsets.empty()) {
        input->Compile(passStamp, dataBase, stage, code);
        return;
    }
    // push eax; mov eax,2; loop: push eax; <upstream>; pop eax; dec eax;
    // cmp eax,0; jnz loop; pop eax. "dec eax" is FF C8: the one-byte 48 is
    // a REX prefix in long mode.
    code.Put8(kPushEax);
    code.Put8(0xB8);
    code.Put32(kRuns);
    const size_t loopStart = code.Position();
    code.Put8(kPushEax);
    input->Compile(passStamp, dataBase, 1, code);
    code.Put8(kPopEax);
    code.Put16(0xC8FF);
    code.Put8(0x3D);
    code.Put32(0);
    code.Put16(0x850F);
    code.Put32(uint32_t(int32_t(loopStart) - int32_t(code.Position() + 4)));
    code.Put8(kPopEax);
    // movaps xmm0,[ebp+r]; movaps [ebp+out],xmm0
    code.PutBytes("\x0F\x28\x85", 3);
    code.Put32(uint32_t(input->GetOffset()));
    code.PutBytes("\x0F\x29\x85", 3);
    code.Put32(uint32_t(m_outOffsets[0]));
}

int CInstDownSample::R2L_GetDataSize(int passStamp, int stage, short /*index*/)
{
    if (stage < 0 || stage > 3 || passStamp == m_sizeStamps[stage])
        return 0;
    m_sizeStamps[stage] = passStamp;
    CInConnector* input = GetInput(0);
    if (!input)
        return 0;
    return input->GetCodeSize(passStamp, stage) + (stage == 1 ? kLoopBytes : 0);
}

CString CInstDownSample::GetTypeName()
{
    return "Down-sample";
}

CString CInstDownSample::GetHelpText()
{
    return "Use when down-sampling from an oversampled section of the schematic";
}
