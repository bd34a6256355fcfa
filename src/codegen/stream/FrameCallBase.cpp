/*
 * Lays out frames in a section's data block and lets compiled code call a C++ handler once every
 * 256 samples. The constructor makes the holder, then the trampoline to it, then the text that
 * stores ebp in the holder and calls the trampoline; Dispatch goes from the holder to OnFrame.
 * Allocation records the slot offsets, lane initialisation writes buffer addresses into the output
 * slots, and the handler's frame lookups depend on both.
 */
#include "codegen/stream/FrameCallBase.h"

#include <cassert>
#include <cstring>
#include <mutex>

#include "core/graph/InConnector.h"
#include "core/graph/SoundProcessBase.h"
#include "platform/lowmem/LowMem.h"
#include "platform/win32/Locks.h"

namespace pf {

// Starting at offset 64, two outputs get slots 64 and 4176 and leave the offset at 8288 for the
// next taker.
void AllocateFrameOutputs(CCode* code, std::vector<int>& outOffsets, size_t outputs, int& offset)
{
    outOffsets.clear();
    for (size_t i = 0; i < outputs; ++i) {
        if (code) {
            CString name;
            name.Format("out%d", int(i));
            code->BindVar(name, offset);
        }
        outOffsets.push_back(offset);
        offset += kFrameSize;
    }
}

// For slot 64 and lane 2, the address of block + 2128 goes into the four bytes at block + 72.
void SetFrameLaneAddress(BYTE* block, int slotOffset, int lane)
{
    const uint32_t address = Low32(block + slotOffset + 16 + kFrameLaneBytes * lane);
    std::memcpy(block + slotOffset + 4 * lane, &address, sizeof address);
}

float* FindFrame(BYTE* block, int slotOffset) noexcept
{
    if (slotOffset < kZeroSlotEnd)
        return nullptr;
    BYTE* first = block + slotOffset + 16;
    uint32_t address = 0;
    std::memcpy(&address, block + slotOffset, sizeof address);
    // Comparing with the one address expected here, rather than testing for non-zero, keeps other
    // contents of the slot from being taken for a frame.
    if (address != uint32_t(reinterpret_cast<uintptr_t>(first)))
        return nullptr;
    return reinterpret_cast<float*>(first);
}

} // namespace pf

CInstFrameCallBase::CInstFrameCallBase(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstDynBase2(root, parent, symbol, gridX, gridY)
{
    if (!GetRoot())
        return;
    m_pEngine = GetRoot();
    m_pHolder = static_cast<SHolder*>(pf::LowAlloc(sizeof(SHolder)));
    if (!m_pHolder)
        return;
    m_pHolder->owner = this;
    m_trampoline = pf::Trampoline(&CInstFrameCallBase::Dispatch, m_pHolder, m_pEngine);
    // CallText embeds the addresses of the holder and the trampoline, so both must exist by now;
    // an empty text leaves the component without calling code.
    m_asmText = CallText();
    if (!m_asmText.IsEmpty())
        BuildCode();
}

CInstFrameCallBase::~CInstFrameCallBase()
{
    if (!m_pHolder)
        return;
    assert(!m_pHolder->owner && "a most-derived frame component did not call StopFrameCalls");
    StopFrameCalls();
    pf::DeferLowFree(m_pHolder, m_pEngine);
}

void CInstFrameCallBase::StopFrameCalls()
{
    if (!m_pHolder)
        return;
    // The audio thread calls OnFrame with the engine mutex held.
    std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
    m_pHolder->owner = nullptr;
}

CString CInstFrameCallBase::CallText() const
{
    if (!m_pHolder || !m_trampoline)
        return CString();
    // ecx holds the sample index: 512 masked with 255 gives 0 and makes the call, 513 gives 1 and
    // jumps. The skip label stands before the pop, so both paths balance the push and get ecx
    // back.
    CString text = "push ecx;\r\nmov eax,ecx;\r\nand eax,255;\r\ncmp eax,0;\r\njnz skip;\r\n";
    if (!pf::FormatCodeAddress(text, "mov eax,%d;\r\n", &m_pHolder->currentBlock))
        return CString();
    text += "mov [eax],ebp;\r\n";
    if (!pf::FormatCodeAddress(text, "mov eax,%d;\r\n", m_pHolder))
        return CString();
    text += "mov ecx,eax;\r\n";
    if (!pf::FormatCodeAddress(text, "mov eax,%d;\r\n", m_trampoline.Get()))
        return CString();
    return text + "call eax;\r\nskip:\r\npop ecx;\r\n";
}

void CInstFrameCallBase::Dispatch(void* context, uint32_t /*holder*/) noexcept
{
    const auto* holder = static_cast<const SHolder*>(context);
    if (holder->owner)
        holder->owner->OnFrame(static_cast<BYTE*>(pf::FromLow32(holder->currentBlock)));
}

void CInstFrameCallBase::R2L_AllocateOffsets(int passStamp, int& offset, short /*index*/)
{
    if (passStamp == m_allocationStamp)
        return;
    // Marked before the walk upstream, so a request coming back round a loop ends here.
    m_allocationStamp = passStamp;
    pf::AllocateFrameOutputs(m_pCode.get(), m_outOffsets, m_outputs.size(), offset);
    AllocateExtra(offset);
    m_inOffsets.clear();
    for (CInConnector* input : m_inputs) {
        input->AllocateOffsets(passStamp, offset);
        // Read only after the input has allocated, since that call settles its offset.
        m_inOffsets.push_back(input->GetOffset());
    }
    m_bAllocated = true;
}

void CInstFrameCallBase::InitSoundLane(
    int /*passStamp*/, CSoundProcessBase* process, int lane, short /*index*/)
{
    BYTE* block = process->GetDataBlock();
    for (int slot : m_outOffsets)
        pf::SetFrameLaneAddress(block, slot, lane);
    InitFrameLane(block, lane);
}

void CInstFrameCallBase::OnFrame(BYTE* /*block*/) noexcept
{ }

void CInstFrameCallBase::AllocateExtra(int& /*position*/)
{ }

void CInstFrameCallBase::InitFrameLane(BYTE* /*block*/, int /*lane*/)
{ }

float* CInstFrameCallBase::OutputFrame(BYTE* block, size_t output) const noexcept
{
    return output < m_outOffsets.size() ? pf::FindFrame(block, m_outOffsets[output]) : nullptr;
}

float* CInstFrameCallBase::InputFrame(BYTE* block, size_t input) const noexcept
{
    return input < m_inOffsets.size() ? pf::FindFrame(block, m_inOffsets[input]) : nullptr;
}
