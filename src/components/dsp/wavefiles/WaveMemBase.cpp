/*
 * Follows the Mem block on input 0 and shows its address and limits to the assembled code through
 * one low holder. Re-reads, drops and a block's deletion all end in FillCellsNoLock, which
 * rewrites the holder under the engine mutex. BuildText turns the text a derived class wrote into
 * code.
 */
#include "components/dsp/wavefiles/WaveMemBase.h"

#include <cassert>
#include <mutex>
#include <new>

#include "core/graph/InConnector.h"
#include "platform/win32/Locks.h"

namespace pf {

bool IsLowBuffer(const void* data)
{
    return data && reinterpret_cast<uintptr_t>(data) < (uintptr_t(1) << 31);
}

} // namespace pf

CInstWaveMemBase::CInstWaveMemBase(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstDynBase2(root, parent, symbol, gridX, gridY), m_cells(sizeof(SCells), false, root)
{
    // A zeroed holder has data pointer 0, so code run before the first re-read finds no block.
    if (m_cells)
        new (m_cells.Get()) SCells{};
}

CInstWaveMemBase::~CInstWaveMemBase()
{
    pf::LeaveMemBlock(m_block, this);
}

float CInstWaveMemBase::R2L_GetFloat(int /*stamp*/, short /*index*/)
{
    return m_cells ? Cells()->limits[0] : 0.0f;
}

void CInstWaveMemBase::L2R_TriggerId(int stamp, short index)
{
    if (index == 0)
        ReRead(stamp);
}

void CInstWaveMemBase::OnReload()
{
    OnAfterLoad();
}

void CInstWaveMemBase::OnMemDeleted(CMemBlock* block)
{
    if (block != m_block)
        return;
    // The block is going away, so it is just forgotten here, not left through LeaveMemBlock.
    m_block = nullptr;
    std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
    FillCellsNoLock(nullptr);
}

void CInstWaveMemBase::ReRead(int stamp)
{
    CInConnector* input = GetInput(0);
    CMemBlock* block = input ? input->GetMem(stamp) : nullptr;
    if (block == m_block)
        return;
    pf::LeaveMemBlock(m_block, this);
    m_block = block;
    pf::TakeMemBlock(m_block, this);
    std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
    // The layout must be settled before the holder is filled, because LastIndex may depend on it:
    // 4096 bytes end at index 511 in stereo frames but at 1023 in single floats.
    FollowLayout(m_block);
    FillCellsNoLock(m_block);
}

void CInstWaveMemBase::Forget()
{
    pf::LeaveMemBlock(m_block, this);
    m_block = nullptr;
    std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
    FillCellsNoLock(nullptr);
}

void CInstWaveMemBase::FillCellsNoLock(const CMemBlock* block)
{
    SCells* cells = Cells();
    if (!cells)
        return;
    // Mem creators make their buffers below 2^31; anything else is a fault
    // of the creator, and the code must not see it.
    assert(!block || !block->m_pData || pf::IsLowBuffer(block->m_pData));
    const bool usable = block && pf::IsLowBuffer(block->m_pData) && block->m_size > 0;
    const int last = usable ? LastIndex(*block) : -1;
    // 0 is a valid last index (a block of exactly one frame); only a negative one hides the block.
    const bool seen = last >= 0;
    cells->data = seen ? pf::Low32(block->m_pData) : 0;
    cells->size = seen ? block->m_size : 0;
    cells->intLimit = seen ? last : 0;
    for (float& limit : cells->limits)
        limit = seen ? float(last) : 0.0f;
}

bool CInstWaveMemBase::Address(CString& text, const char* format, const void* field) const
{
    return m_cells && pf::FormatCodeAddress(text, format, field);
}

void CInstWaveMemBase::BuildText(bool written)
{
    // Text with a missing address must not be assembled, so it is emptied and any earlier code is
    // dropped with it.
    if (!written)
        m_asmText.Empty();
    if (!m_asmText.IsEmpty())
        BuildCode();
    else
        m_pCode.reset();
}
