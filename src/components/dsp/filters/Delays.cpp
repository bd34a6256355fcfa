/*
 * Builds three delay components whose signal path is assembler text passed to BuildCode.
 * CInstDelay writes the addresses of its own holder into that text, so the host methods and the
 * running code work on the same line, position and length. A new length goes through SetLength,
 * which takes the engine mutex and restarts the line; the init passes clear it as well. The other
 * two components use fixed text and need no holder.
 */
#include "components/dsp/filters/Delays.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "components/dsp/streams/StreamText_p.h"
#include "core/graph/InConnector.h"
#include "core/symbol/ConnectorTypes.h"
#include "platform/win32/Locks.h"

namespace {

constexpr uintptr_t kPageSize = 4096;
constexpr uintptr_t kPlacementStep = 64;

// Each holder starts at the next multiple of 64 bytes within its page: lines
// that all began on a page boundary would put one Delay's store and the next
// Delay's load at the same index 4 KiB apart in the address bits the
// processor compares first, and a chain of Delays would stall on every
// sample.
uintptr_t NextPlacement()
{
    // The counter may overflow freely: its range is a multiple of the 64 placements, so the
    // sequence continues without a jump.
    static std::atomic<unsigned> s_next{0};
    return (s_next.fetch_add(1, std::memory_order_relaxed) % (kPageSize / kPlacementStep)) * kPlacementStep;
}

CInstDelay::SLine* PlaceHolder(void* block)
{
    if (!block)
        return nullptr;
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    // The extra page in the allocation covers the largest possible shift, 4,095. For a block 16
    // bytes into its page and a placement of 64, the shift is (64 + 4096 - 16) % 4096 = 48, which
    // puts the holder 64 bytes into the page.
    const uintptr_t shift = (NextPlacement() + kPageSize - address % kPageSize) % kPageSize;
    return new (static_cast<BYTE*>(block) + shift) CInstDelay::SLine;
}

} // namespace

// ===========================================================================
// CInstDelay
// ===========================================================================

CInstDelay::CInstDelay(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstDynBase2(root, parent, symbol, gridX, gridY),
      m_block(root ? std::make_unique<pf::EngineLowBlock>(sizeof(SLine) + kPageSize, false, root) : nullptr)
{
    m_line = m_block ? PlaceHolder(m_block->Get()) : nullptr;
    if (!m_line)
        return; // no engine, or low memory exhausted (reported): no code
    m_line->position.store(0, std::memory_order_relaxed);
    m_line->length.store(kInitialLength, std::memory_order_relaxed);
    BuildText();
}

CInstDelay::~CInstDelay() = default;

void CInstDelay::BuildText()
{
    CString position;
    CString text = "stage 2;";
    // eax = the address of line[position].
    CString lineAddress;
    // The address text is a prefix used several times below; if an address can't be written, the
    // method leaves before BuildCode and the instance has no code.
    if (!pf::FormatCodeAddress(position, "mov eax,%d;", &m_line->position)
        || !pf::FormatCodeAddress(lineAddress, "add eax,%d;", m_line->line))
        return;
    CString length;
    if (!pf::FormatCodeAddress(length, "mov eax,%d;", &m_line->length))
        return;
    // The mask 262143 is kLineSize - 1, so whatever the position holds, the index stays inside the
    // line. The shift by 2 turns the index into a byte offset of 4-byte floats.
    const CString element = position + "mov eax,[eax];and eax,262143;shl eax,2;" + lineAddress;
    // Stage 2 reads the cell before stage 3 overwrites it, so the value read is the one stored a
    // full round earlier. With length 3 the positions run 0, 1, 2, 0, and the sample stored at 0
    // comes out three samples later.
    text += element + "fld [eax];fstp out0[0];";
    text += "stage 3;";
    text += element + "fld in0[0];fstp [eax];";
    // The position moves on and wraps at the length.
    text += position + "inc [eax];push ebx;" + length + "mov ebx,[eax];";
    // The wrap tests for equality only: a position already past the length would keep counting up.
    // Code that shortens the length must therefore reset the position too.
    text += position + "mov eax,[eax];cmp eax,ebx;jnz end;";
    // The jump skips only the reset; both paths reach the pop, which balances the push of ebx
    // above.
    text += position + "mov [eax],0;end:pop ebx;";
    m_asmText = pf::stream_text::Lines(text);
    BuildCode();
}

int CInstDelay::GetLength() const
{
    return m_line ? m_line->length.load(std::memory_order_relaxed) : 0;
}

void CInstDelay::ClearLine()
{
    if (!m_line)
        return;
    std::memset(m_line->line, 0, sizeof(m_line->line));
    m_line->position.store(0, std::memory_order_relaxed);
}

void CInstDelay::SetLength()
{
    if (!GetRoot() || !m_line)
        return;
    // Holds the mutex over both the new length and the clearing, as ClearLine expects from its
    // callers.
    std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
    CInConnector* input = GetInput(1);
    const int length = input ? input->GetInt(NextCallId()) : kInitialLength;
    // The lower bound of 1 matters: an input of 0 becomes 1, where the position returns to 0 after
    // each sample. 300,000 becomes 262,143.
    m_line->length.store(std::clamp(length, 1, kMaxLength), std::memory_order_relaxed);
    ClearLine();
}

void CInstDelay::OnAfterLoad()
{
    L2R_LinkChanged(NextCallId(), 0);
    SetLength();
}

void CInstDelay::R2L_InitData(int passStamp, CInitDataContext* context, short index)
{
    CInstDynBase2::R2L_InitData(passStamp, context, index);
    // Both init passes share m_clearStamp, so a stamp seen by either one clears the line once,
    // however many lanes or indices repeat the call.
    if (passStamp == m_clearStamp)
        return;
    m_clearStamp = passStamp;
    ClearLine();
}

void CInstDelay::R2L_InitSound(int passStamp, CSoundProcessBase* process, int lane, short index)
{
    CInstDynBase2::R2L_InitSound(passStamp, process, lane, index);
    if (passStamp == m_clearStamp)
        return;
    m_clearStamp = passStamp;
    ClearLine();
}

void CInstDelay::L2R_TriggerId(int /*stamp*/, short /*index*/)
{
    // Even an unchanged length empties the line, so a trigger drops the samples still waiting in
    // it.
    SetLength();
}

CString CInstDelay::GetTypeName()
{
    return "Delay";
}

CString CInstDelay::GetHelpText()
{
    return "Delays a mono signal by a specified number of samples";
}

void CInstDelay::L2R_LinkChanged(int stamp, short /*index*/)
{
    // A repeated call with the same stamp ends here, so one link change asks for the type once;
    // the request itself goes out under a fresh call id.
    if (stamp == m_typeStamp)
        return;
    m_typeStamp = stamp;
    if (CInConnector* input = GetInput(0))
        input->SetInOutType(NextCallId(), pf::conn::Mono);
}

// ===========================================================================
// CInstDelayByOneSample
// ===========================================================================

CInstDelayByOneSample::CInstDelayByOneSample(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstDynBase2(root, parent, symbol, gridX, gridY)
{
    // Stage 2 saves the input and stage 3 publishes it, so a stage-1 reader meets the value in the
    // following sample.
    m_asmText = pf::stream_text::Lines("float temp=0.0;stage 2;movaps xmm0,in0;movaps temp,xmm0;"
                                       "stage 3;movaps xmm0,temp;movaps out0,xmm0;");
    BuildCode();
}

CInstDelayByOneSample::~CInstDelayByOneSample() = default;

CString CInstDelayByOneSample::GetTypeName()
{
    return "Delay by One Sample";
}

CString CInstDelayByOneSample::GetHelpText()
{
    return "Delays a signal by one single sample";
}

// ===========================================================================
// CInstStreamDelay
// ===========================================================================

CInstStreamDelay::CInstStreamDelay(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstDynBase2(root, parent, symbol, gridX, gridY)
{
    m_asmText = pf::stream_text::Lines("movaps xmm0,in0;movaps out0,xmm0;");
    BuildCode();
}

CInstStreamDelay::~CInstStreamDelay() = default;

void CInstStreamDelay::L2R_TriggerId(int /*stamp*/, short index)
{
    // Triggers at other pins leave the kept value alone, as does a missing connector at pin 1.
    if (index != 1)
        return;
    if (CInConnector* input = GetInput(1))
        m_length = input->GetInt(NextCallId());
}

CString CInstStreamDelay::GetTypeName()
{
    return "Stream Delay";
}

CString CInstStreamDelay::GetHelpText()
{
    return "Delays a stream by a specified number of samples.";
}
