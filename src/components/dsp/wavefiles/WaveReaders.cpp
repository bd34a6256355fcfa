/*
 * Writes the assembly text of the wave readers and keeps the values it works on up to date. The
 * single-block readers put their lane text inside one shared frame that clamps and rounds the
 * index; the array readers first look up a wave per lane in two tables, then a sample in that
 * wave. Control comes from loads, link changes and triggers: a re-read takes the blocks, lets the
 * layout follow their channel count, then replaces pointers and limits under the engine mutex. The
 * code carries only the holder's address, so new blocks need new text only when the layout
 * changes.
 */
#include "components/dsp/wavefiles/WaveReaders.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <vector>

#include "components/dsp/streams/StreamText_p.h"
#include "core/graph/InConnector.h"
#include "core/symbol/ConnectorTypes.h"
#include "engine/Synth.h"
#include "platform/win32/Locks.h"

using pf::stream_text::Lines;
using pf::stream_text::PerLane;

namespace {

// Per lane: the stereo frame at the index to out0 and out1, the float at it
// to both, or to out0 alone.
const char* const kStereoLane
    = "mov eax,waveindex[#];shl eax,3;add eax,ebx;fld [eax];fstp out0[#];add eax,4;fld [eax];fstp out1[#];";
// A float is 4 bytes, so index 10 reads byte 40; a stereo frame is 8, so there it reads bytes 80
// and 84. The fst keeps the value for the second output and the fstp pops it, which leaves the FPU
// stack as it was.
const char* const kMonoBothLane
    = "mov eax,waveindex[#];shl eax,2;add eax,ebx;fld [eax];fst out0[#];fstp out1[#];";
const char* const kMonoLane = "mov eax,waveindex[#];shl eax,2;add eax,ebx;fld [eax];fstp out0[#];";
// Bytes need no scaling. movzx fills the upper bits with zeros, so a byte of 200 stays 200 rather
// than turning negative, and ttt carries the integer because fild loads from memory only.
const char* const kByteLane
    = "mov eax,waveindex[#];add eax,ebx;movzx eax,[eax];mov ttt[#],eax;fild ttt[#];fstp out0[#];";

// Recompiles the running section after a member changed its code. (engine
// lock held)
void Recompile(CSynthBase* root)
{
    // With a root that is not a CSynth nothing is recompiled.
    if (auto* engine = dynamic_cast<CSynth*>(root))
        engine->Compile(true);
}

} // namespace

// ===========================================================================
// CInstWaveReadBase
// ===========================================================================

void CInstWaveReadBase::WriteText(const char* extraDeclarations)
{
    // The holder's addresses are written into the text as numbers, while its contents are read at
    // run time. If one address fails, the rest of the text is still put together, but BuildText
    // then drops it.
    const SCells* cells = Cells();
    CString text = CString("float waveindex=0;float protected=0;float zero=0;") + extraDeclarations;
    text += "push eax;push ebx;";
    // The pointer tested here is the one every lane reads through.
    bool written = cells && Address(text, "mov eax,%d;", &cells->data);
    // The jump lands on the label before the two pops, so the stack stays balanced when there is
    // no block. The tested pointer stays in ebx for all lanes.
    text += "mov eax,[eax];cmp eax,0;jz end;mov ebx,eax;";
    written = written && Address(text, "mov eax,%d;", cells->limits);
    // minps must come first: it returns its second operand when the index is NaN, which turns NaN
    // into the limit. With a limit of 1023, an index of 2000 becomes 1023 and -3 becomes 0.
    text += "movaps xmm0,in1;minps xmm0,[eax];maxps xmm0,zero;movaps protected,xmm0;";
    // fistp leaves an integer in waveindex, in the form the lane text shifts and adds. The limits
    // are whole numbers, so rounding after the clamp cannot leave the range: 10.5 becomes 10 and
    // 11.5 becomes 12.
    text += PerLane("fld protected[#];fistp waveindex[#];");
    text += PerLane(LaneText());
    text += "end:pop ebx;pop eax;";
    m_asmText = Lines(text);
    BuildText(written);
}

void CInstWaveReadBase::OnAfterLoad()
{
    ReRead(NextCallId());
}

void CInstWaveReadBase::OnInLinkChanged(short inIndex)
{
    CInstWaveMemBase::OnInLinkChanged(inIndex);
    // A change on the index input comes here too; ReRead then returns early if the block is still
    // the same.
    ReRead(NextCallId());
}

void CInstWaveReadBase::UnlinkAll()
{
    CInstWaveMemBase::UnlinkAll();
    Forget();
}

void CInstWaveReadBase::RelinkAll()
{
    CInstWaveMemBase::RelinkAll();
    // Forget has cleared the held block, so even the same block counts as new here and fills the
    // holder again.
    ReRead(NextCallId());
}

// ===========================================================================
// CInstWaveRead
// ===========================================================================

CInstWaveRead::CInstWaveRead(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstWaveReadBase(root, parent, symbol, gridX, gridY)
{
    // Each concrete reader writes its text in its own constructor, because LaneText is pure
    // virtual in the base and cannot be reached from the base's constructor.
    WriteText();
}

int CInstWaveRead::LastIndex(const CMemBlock& block) const
{
    return pf::LastFrameIndex(block.m_size, m_layout == 2 ? 8 : 4);
}

void CInstWaveRead::FollowLayout(const CMemBlock* block)
{
    // Losing the block keeps the layout, so a later block of the same kind needs no rebuild.
    if (!block)
        return;
    // Every channel count other than 2 is read as one float per sample.
    const int layout = block->m_channels == 2 ? 2 : 1;
    if (layout == m_layout)
        return;
    // The layout is set before the text is written, since LaneText and LastIndex both choose by
    // it. ReRead keeps the engine mutex until the holder has the limit counted in the new layout.
    m_layout = layout;
    WriteText();
    Recompile(GetRoot());
}

CString CInstWaveRead::LaneText() const
{
    return m_layout == 2 ? kStereoLane : kMonoBothLane;
}

CString CInstWaveRead::GetTypeName()
{
    return "Wave Read";
}

CString CInstWaveRead::GetHelpText()
{
    return "Reads samples from a wave and sends them to the left and right channels. If the supplied wave is "
           "mono the same sample is sent to each channel.";
}

// ===========================================================================
// CInstWaveReadPoly, CInstWaveReadStereo, CInstWaveReadMono
// ===========================================================================

void CInstWaveReadPoly::OnAfterLoad()
{
    // Asks for the Poly type once after loading, without waiting for a link change on the index
    // input.
    L2R_LinkChanged(NextCallId(), 1);
    CInstWaveReadBase::OnAfterLoad();
}

void CInstWaveReadPoly::L2R_LinkChanged(int /*stamp*/, short index)
{
    if (index != 1)
        return;
    if (CInConnector* input = GetInput(1))
        input->SetInOutType(NextCallId(), pf::conn::Poly);
}

CInstWaveReadStereo::CInstWaveReadStereo(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstWaveReadPoly(root, parent, symbol, gridX, gridY)
{
    WriteText();
}

int CInstWaveReadStereo::LastIndex(const CMemBlock& block) const
{
    // Leftover bytes are ignored: 4100 bytes hold 512 whole frames, so the last index is 511.
    return pf::LastFrameIndex(block.m_size, 8);
}

CString CInstWaveReadStereo::LaneText() const
{
    return kStereoLane;
}

CString CInstWaveReadStereo::GetTypeName()
{
    return "Wave Read";
}

CString CInstWaveReadStereo::GetHelpText()
{
    return "Reads two samples for left and right channels from a stereo wave file";
}

CInstWaveReadMono::CInstWaveReadMono(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstWaveReadPoly(root, parent, symbol, gridX, gridY)
{
    WriteText();
}

int CInstWaveReadMono::LastIndex(const CMemBlock& block) const
{
    return pf::LastFrameIndex(block.m_size, 4);
}

CString CInstWaveReadMono::LaneText() const
{
    return kMonoLane;
}

CString CInstWaveReadMono::GetTypeName()
{
    return "Wave Read";
}

CString CInstWaveReadMono::GetHelpText()
{
    return "Reads one sample from a mono wave file";
}

// ===========================================================================
// CInstWaveReadByte
// ===========================================================================

CInstWaveReadByte::CInstWaveReadByte(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstWaveReadBase(root, parent, symbol, gridX, gridY)
{
    // kByteLane stores into ttt, which the shared text does not declare.
    WriteText("float ttt=0;");
}

int CInstWaveReadByte::LastIndex(const CMemBlock& block) const
{
    // A one-byte block gives 0 with one channel but -1 with two, and -1 makes the holder show no
    // block.
    return block.m_channels == 2 ? (block.m_size >> 1) - 1 : block.m_size - 1;
}

CString CInstWaveReadByte::LaneText() const
{
    return kByteLane;
}

CString CInstWaveReadByte::GetTypeName()
{
    return "Wave Read Byte";
}

CString CInstWaveReadByte::GetHelpText()
{
    return "Reads data from a mem in byte (8 bit) size chunks";
}

// ===========================================================================
// CInstWaveArrayReadBase
// ===========================================================================

CInstWaveArrayReadBase::CInstWaveArrayReadBase(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstDynBase2(root, parent, symbol, gridX, gridY), m_cells(sizeof(SCells), false, root)
{
    // Both table addresses start at 0, so the code skips its work until SetTablesNoLock provides
    // tables.
    if (m_cells)
        new (m_cells.Get()) SCells{};
}

CInstWaveArrayReadBase::~CInstWaveArrayReadBase()
{
    LeaveAll();
}

// Runs in two stages. The clamped wave index fetches each lane's data pointer into base and its
// last index into max; the sample index is then clamped to max, lane by lane, before the lane text
// reads the sample.
void CInstWaveArrayReadBase::WriteText(const char* lanes, bool masked)
{
    const SCells* cells = m_cells.As<SCells>();
    CString text
        = "float waveindex=0;float base=0;float offset=0;float max=0;float protected=0;float zero=0;";
    if (masked)
        text += "float malc=0;";
    text += "push eax;push ebx;";
    bool written = cells && pf::FormatCodeAddress(text, "mov eax,%d;", &cells->pointers);
    text += "mov eax,[eax];cmp eax,0;jz end;mov ebx,eax;";
    written = written && pf::FormatCodeAddress(text, "mov eax,%d;", cells->waveLimits);
    // Keeps the highest wave index in malc, because eax is reused before the mask is applied.
    if (masked)
        text += "movaps xmm0,[eax];movaps malc,xmm0;";
    text += "movaps xmm0,in1;minps xmm0,[eax];maxps xmm0,zero;movaps waveindex,xmm0;";
    // The range mask, from the index before clamping.
    if (masked)
        text += "movaps xmm1,in1;cmpps xmm1,malc,2;movaps xmm2,in1;cmpps xmm2,zero,5;andps xmm1,xmm2;";
    text += PerLane("fld waveindex[#];fistp waveindex[#];");
    // Table entries are 4 bytes, so wave 3 has its pointer at byte 12. The pointers are gathered
    // for all lanes here because ebx is about to be loaded with the limit table.
    text += PerLane("mov eax,waveindex[#];shl eax,2;add eax,ebx;mov eax,[eax];mov base[#],eax;");
    written = written && pf::FormatCodeAddress(text, "mov eax,%d;", &cells->limits);
    text += "mov ebx,[eax];";
    // The limits are floats but are copied as raw 32-bit values through eax, which does not change
    // them.
    text += PerLane("mov eax,waveindex[#];shl eax,2;add eax,ebx;mov eax,[eax];mov max[#],eax;");
    // Lanes may read waves of different lengths, so each has its own limit. A lane whose entry is
    // empty gets limit 0 and offset 0, and its lane text skips the read.
    text += "movaps xmm0,in2;minps xmm0,max;maxps xmm0,zero;movaps offset,xmm0;";
    text += PerLane("fld offset[#];fistp offset[#];");
    // The lane text may overwrite eax and ebx, which nothing needs afterwards, but in the masked
    // form it must leave xmm1 alone: that register still holds the range mask.
    text += PerLane(lanes);
    // The mask tests the index before rounding. With three waves the highest index is 2, so 2.4
    // gives silence although it would round to wave 2, and so does -0.3. A NaN index fails the
    // first comparison and is silent as well.
    if (masked)
        text += "movaps xmm4,out0;andps xmm4,xmm1;movaps out0,xmm4;movaps xmm5,out1;andps xmm5,xmm1;movaps "
                "out1,xmm5;";
    text += "end:pop ebx;pop eax;";
    m_asmText = Lines(text);
    if (!written)
        m_asmText.Empty();
    if (!m_asmText.IsEmpty())
        BuildCode();
    else
        m_pCode.reset();
}

// Makes and fills both tables before the holder is touched. If either allocation fails, or the
// count is 0, the holder shows no waves at all rather than pointers without limits.
void CInstWaveArrayReadBase::SetTablesNoLock(int count, const uint32_t* pointers, const float* limits)
{
    auto* cells = m_cells.As<SCells>();
    if (!cells)
        return;
    std::unique_ptr<pf::EngineLowBlock> pointerTable, limitTable;
    if (count > 0) {
        pointerTable
            = std::make_unique<pf::EngineLowBlock>(size_t(count) * sizeof(uint32_t), false, GetRoot());
        limitTable = std::make_unique<pf::EngineLowBlock>(size_t(count) * sizeof(float), false, GetRoot());
    }
    const bool made = pointerTable && *pointerTable && limitTable && *limitTable;
    if (made) {
        std::copy(pointers, pointers + count, pointerTable->As<uint32_t>());
        std::copy(limits, limits + count, limitTable->As<float>());
    }
    // These addresses stay valid when the unique_ptrs are moved into the members below, since a
    // move does not relocate the blocks they own.
    cells->pointers = made ? pf::Low32(pointerTable->Get()) : 0;
    cells->limits = made ? pf::Low32(limitTable->Get()) : 0;
    // The limit is the highest wave index, not the count: three waves give 2.
    for (float& lane : cells->waveLimits)
        lane = made ? float(count - 1) : 0.0f;
    // The old tables go at the next compile.
    m_pointerTable = made ? std::move(pointerTable) : nullptr;
    m_limitTable = made ? std::move(limitTable) : nullptr;
}

uint32_t CInstWaveArrayReadBase::GetEntryPointer(int index) const
{
    const SCells* cells = GetCells();
    // The wave limit also bounds the table, so with three waves index 3 returns 0 and reads
    // nothing.
    if (!cells || !cells->pointers || index < 0 || float(index) > cells->waveLimits[0])
        return 0;
    return static_cast<const uint32_t*>(pf::FromLow32(cells->pointers))[index];
}

float CInstWaveArrayReadBase::GetEntryLimit(int index) const
{
    const SCells* cells = GetCells();
    if (!cells || !cells->limits || index < 0 || float(index) > cells->waveLimits[0])
        return 0;
    return static_cast<const float*>(pf::FromLow32(cells->limits))[index];
}

// Leaves once per entry, to match the take per entry in ReRead. The list itself is kept, so a
// caller that goes on using the component must replace or clear it, or the same entries would be
// left twice.
void CInstWaveArrayReadBase::LeaveAll()
{
    for (CMemBlock* block : m_blocks)
        pf::LeaveMemBlock(block, this);
}

// Unlike the single-block readers, this has no early return for unchanged input: every call leaves
// the old entries, takes the new ones and makes new tables.
void CInstWaveArrayReadBase::ReRead(int stamp)
{
    CInConnector* input = GetInput(0);
    const CMemBlockArray* vector = input ? input->GetMemArray(stamp) : nullptr;
    LeaveAll();
    m_blocks = vector ? *vector : CMemBlockArray();
    std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
    int channels = 0;
    // The last non-null entry decides the channel count. If there is none, the layout stays as it
    // is.
    for (const CMemBlock* block : m_blocks)
        if (block)
            channels = block->m_channels;
    // Must come before the loop below, because LastIndex counts in the layout chosen here.
    if (channels > 0)
        FollowLayout(channels);
    std::vector<uint32_t> pointers;
    std::vector<float> limits;
    for (CMemBlock* block : m_blocks) {
        pf::TakeMemBlock(block, this);
        const int last = block && pf::IsLowBuffer(block->m_pData) ? LastIndex(*block) : -1;
        // An unusable entry keeps its place with zeros, so the waves after it keep their numbers:
        // with entry 1 null, wave 2 is still entry 2.
        pointers.push_back(last >= 0 ? pf::Low32(block->m_pData) : 0);
        limits.push_back(last >= 0 ? float(last) : 0.0f);
    }
    SetTablesNoLock(int(m_blocks.size()), pointers.data(), limits.data());
}

void CInstWaveArrayReadBase::OnInLinkChanged(short inIndex)
{
    CInstDynBase2::OnInLinkChanged(inIndex);
    if (inIndex == 0)
        ReRead(NextCallId());
}

void CInstWaveArrayReadBase::L2R_TriggerId(int stamp, short index)
{
    if (index == 0)
        ReRead(stamp);
}

void CInstWaveArrayReadBase::UnlinkAll()
{
    CInstDynBase2::UnlinkAll();
    LeaveAll();
    // The entries were just left, so the list is emptied before a later re-read or the destructor
    // could leave them again.
    m_blocks.clear();
    std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
    SetTablesNoLock(0, nullptr, nullptr);
}

void CInstWaveArrayReadBase::RelinkAll()
{
    CInstDynBase2::RelinkAll();
    ReRead(NextCallId());
}

void CInstWaveArrayReadBase::OnMemDeleted(CMemBlock* block)
{
    for (size_t i = 0; i < m_blocks.size(); ++i) {
        if (m_blocks[i] != block)
            continue;
        m_blocks[i] = nullptr;
        std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
        // ReRead makes one table slot per entry, null ones included, so i fits both tables.
        // Pointer and limit are cleared in place under the mutex, and the other waves stay
        // readable.
        if (const SCells* cells = GetCells(); cells && cells->pointers) {
            static_cast<uint32_t*>(pf::FromLow32(cells->pointers))[i] = 0;
            static_cast<float*>(pf::FromLow32(cells->limits))[i] = 0.0f;
        }
        return;
    }
}

// ===========================================================================
// CInstWaveArrayRead
// ===========================================================================

CInstWaveArrayRead::CInstWaveArrayRead(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstWaveArrayReadBase(root, parent, symbol, gridX, gridY)
{
    Write();
}

void CInstWaveArrayRead::Write()
{
    const char* const stereo = "mov eax,base[#];cmp eax,0;jz skip#;mov ebx,eax;mov eax,offset[#];shl eax,3;"
                               "add eax,ebx;fld [eax];fstp out0[#];add eax,4;fld [eax];fstp out1[#];skip#:";
    const char* const mono = "mov eax,base[#];cmp eax,0;jz skip#;mov ebx,eax;mov eax,offset[#];shl eax,2;"
                             "add eax,ebx;fld [eax];fst out0[#];fstp out1[#];skip#:";
    // Both forms jump to a label of their own lane when the pointer is 0, so one empty entry does
    // not stop the other lanes.
    WriteText(m_layout == 2 ? stereo : mono, true);
}

// In the stereo layout a mono entry of 400 bytes ends at index 49, not 99, which keeps the second
// float of each pair inside the buffer.
int CInstWaveArrayRead::LastIndex(const CMemBlock& block) const
{
    // Every entry in the layout the code reads, whatever its own.
    return pf::LastFrameIndex(block.m_size, m_layout == 2 ? 8 : 4);
}

void CInstWaveArrayRead::FollowLayout(int channels)
{
    const int layout = channels == 2 ? 2 : 1;
    if (layout == m_layout)
        return;
    // Write chooses its lane text by m_layout, so the new value must be stored first.
    m_layout = layout;
    Write();
    Recompile(GetRoot());
}

CString CInstWaveArrayRead::GetTypeName()
{
    return "Wave Array Read";
}

CString CInstWaveArrayRead::GetHelpText()
{
    return "Reads samples from a wave array. You can specify the index of the wave as well as the sample "
           "index "
           "within that wave.";
}

// ===========================================================================
// CInstWaveArrayMonoRead
// ===========================================================================

CInstWaveArrayMonoRead::CInstWaveArrayMonoRead(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstWaveArrayReadBase(root, parent, symbol, gridX, gridY),
      m_builtIn(2 * kBuiltInPoints * sizeof(float), false, root)
{
    // Without the mask an out-of-range wave index reads the nearest wave: index 5 with two waves
    // reads wave 1. The text needs only the holder's address, so it can be written before the
    // tables exist.
    WriteText("mov eax,base[#];cmp eax,0;jz skip#;mov ebx,eax;mov eax,offset[#];shl eax,2;"
              "add eax,ebx;fld [eax];fstp out0[#];skip#:",
        false);
    auto* waves = m_builtIn.As<float>();
    // Without this memory the holder keeps its zeros and the code skips its work until a re-read
    // brings waves.
    if (!waves)
        return;
    for (int i = 0; i < kBuiltInPoints; ++i) {
        // The ramp runs from 0 to 255/256. The sine is stored as a whole half period, which peaks
        // near 1 at point 128.
        waves[i] = float(i) / float(kBuiltInPoints);
        waves[kBuiltInPoints + i] = float(std::sin(3.1415 * i / kBuiltInPoints));
    }
    // Wave 0 reaches one past its end, the first point of wave 1 (0).
    const uint32_t pointers[2] = {pf::Low32(waves), pf::Low32(waves + kBuiltInPoints)};
    // The limit of 128 stops wave 1 at its peak, so the falling half is stored but not reached.
    const float limits[2] = {float(kBuiltInPoints), float(kBuiltInPoints / 2)};
    SetTablesNoLock(2, pointers, limits);
}

int CInstWaveArrayMonoRead::LastIndex(const CMemBlock& block) const
{
    return pf::LastFrameIndex(block.m_size, 4);
}

CString CInstWaveArrayMonoRead::GetTypeName()
{
    return "Wave Array Mono Read";
}

CString CInstWaveArrayMonoRead::GetHelpText()
{
    return "Reads samples from an array of mono waves.";
}
