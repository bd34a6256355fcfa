/*
 * Turns one cycle of a wave into a table of 256 rows with growing harmonic content, and writes the
 * assembler text that plays it. Build fills a fixed buffer through Points and ComputeRows, then
 * sends a trigger. On the reader's side TakeTable follows the linked block and SetCell publishes
 * the table's address. The generated text, put together once in the reader's constructor, loads
 * that address on each pass, then picks a row, advances the phase and interpolates. The two sides
 * meet in the cell and the table's contents, so a table can be swapped or rebuilt without
 * assembling again.
 */
#include "components/dsp/sources/WaveTable.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "codegen/assemblers/ProcessorFeatures.h"
#include "components/dsp/streams/StreamText_p.h"
#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "core/graph/ValueRecords.h"
#include "components/shared/FftRoutines.h"
#include "platform/win32/Locks.h"

using namespace pf::stream_text;

namespace {

constexpr int kRows = CInstWaveTable::kRows;
constexpr int kPoints = CInstWaveTable::kPoints;
// Must stay the base-2 logarithm of kPoints (2^8 = 256): the transform is given this value, not
// the length.
constexpr int kLog2Points = 8;

// ===========================================================================
// Building the table
// ===========================================================================

// The first 256 points at input 0 (a float array, else a Graph), padded
// with zeros; points that are not finite count as 0, since one would
// spread through every row.
std::vector<double> Points(CInConnector* input, int stamp)
{
    std::vector<double> points(kPoints, 0.0);
    if (!input)
        return points;
    const float* values = nullptr;
    size_t count = 0;
    if (const CFloatArray* array = input->GetFloatArray(stamp)) {
        values = array->data();
        count = array->size();
    } else {
        // A negative count is raised to 0 first; cast to size_t directly, it would become a huge
        // length.
        count = size_t(std::max(0, pf::ViewFloatList(input->GetGraph(stamp), &values)));
    }
    if (!values)
        return points;
    for (size_t i = 0; i < std::min(count, size_t(kPoints)); ++i)
        points[i] = std::isfinite(values[i]) ? double(values[i]) : 0.0;
    return points;
}

// A double as a float, the largest finite one where it would overflow.
float ToFiniteFloat(double value)
{
    // The clamp has to come before the cast, because converting a double outside float's range is
    // undefined.
    return float(std::max(-double(FLT_MAX), std::min(double(FLT_MAX), value)));
}

// The 256 rows: row r is the wave with its harmonics 1 to r only.
std::vector<float> ComputeRows(const std::vector<double>& points)
{
    std::vector<double> re(points), im(kPoints, 0.0);
    pf::FftInPlace(1, kLog2Points, re.data(), im.data());
    std::vector<float> rows(size_t(kRows) * kPoints, 0.0f);
    std::vector<double> rowRe(kPoints), rowIm(kPoints);
    for (int r = 0; r < kRows; ++r) {
        std::fill(rowRe.begin(), rowRe.end(), 0.0);
        std::fill(rowIm.begin(), rowIm.end(), 0.0);
        // Bin 0 is never copied, which removes DC and leaves row 0 silent. Each harmonic k needs
        // its mirror bin 256 - k as well, or the inverse transform would not be real; row 3 keeps
        // bins 1 to 3 and 253 to 255. From k = 129 on, the two copies only write bins again that
        // are already set, so rows 128 to 255 come out equal.
        for (int k = 1; k <= r; ++k) {
            rowRe[size_t(k)] = re[size_t(k)];
            rowIm[size_t(k)] = im[size_t(k)];
            rowRe[size_t(kPoints - k)] = re[size_t(kPoints - k)];
            rowIm[size_t(kPoints - k)] = im[size_t(kPoints - k)];
        }
        pf::FftInPlace(-1, kLog2Points, rowRe.data(), rowIm.data());
        for (int j = 0; j < kPoints; ++j)
            rows[size_t(r) * kPoints + size_t(j)] = ToFiniteFloat(rowRe[size_t(j)]);
    }
    return rows;
}

// ===========================================================================
// The reader's text
// ===========================================================================

const char* const kWaveTableDeclarations = "float var=0.0;float one=1.0;float waveIndex=0.0;";
const char* const kMoreDeclarations
    = "float half=-0.5;float h=0.5;float max=255;float two=2.0;float iLower=0.0;float iUpper=0.0;"
      "float fRest=0.0;float fUpper=0.0;float fLower=0.0;";

CString DeclarationText(bool sse2)
{
    CString text = kWaveTableDeclarations;
    text.AppendFormat("float mult=%d;\r\n", kPoints);
    text += kMoreDeclarations;
    // Only the SSE2 forms use these two, as memory operands of pand and paddd; the other form has
    // the same constants as immediates in its per-lane code.
    if (sse2)
        text += "int tff=255;int iOne=1;";
    return text + "float prev=0.0;";
}

// waveIndex = the byte offset of the row (1,024 bytes each), per lane.
CString RowText(bool sse2)
{
    // The row is about 1 / frequency - 0.5, rounded to nearest, so that its top harmonic stays
    // near or below half the sample rate. An input of 0.03 gives 33.33 - 0.5 = 32.83, row 33 (33 x
    // 0.03 = 0.99), byte offset 33,792. Frequency 0 gives infinity, which minps cuts to 255. The
    // mask with 255 keeps the offset inside the table even for a negative frequency. xmm1 must
    // survive this step, as PositionText reads the phase from it.
    CString text = "movaps xmm0,in0;rcpps xmm0,xmm0;minps xmm0,max;addps xmm0,half;";
    if (sse2)
        return text + "cvtps2dq xmm2,xmm0;pand xmm2,tff;pslld xmm2,10;movaps waveIndex,xmm2;";
    text += "movaps waveIndex,xmm0;";
    text += PerLane("fld waveIndex[#];fistp waveIndex[#];");
    return text + PerLane("mov eax,waveIndex[#];and eax,255;shl eax,10;mov waveIndex[#],eax;");
}

// The phase advances by half the frequency before the read; out0 = the
// read position in samples, iLower = it rounded to nearest, iUpper the next.
CString PositionText(bool sse2)
{
    // The offset is added after the wrap, so the position may lie outside 0 to 256; the index
    // masks in the read step bring it back. Phase 0.999 without offset gives 255.74, iLower 256
    // and iUpper 257, which are read as samples 0 and 1.
    CString text = "movaps xmm0,in0;mulps xmm0,h;addps xmm0,xmm1;";
    text += kPhaseWrap;
    text += "addps xmm0,in1;mulps xmm0,mult;movaps out0,xmm0;";
    if (sse2)
        return text + "cvtps2dq xmm2,xmm0;movaps iLower,xmm2;paddd xmm2,iOne;movaps iUpper,xmm2;";
    return text + PerLane("fld out0[#];fistp iLower[#];mov eax,iLower[#];add eax,1;mov iUpper[#],eax;");
}

// Per lane: fRest = rounded position - position - 0.5; the samples at
// iLower and iUpper of the row (ebx the table); out0 = fLower + (fUpper -
// fLower) x (position - rounded position + 0.5).
CString ReadText(bool sse2)
{
    // fRest first serves as integer scratch for the rounded position, then receives the result.
    // Position 10.25 rounds to 10, so fRest = 10 - 10.25 - 0.5 = -0.75 and the output lies three
    // quarters of the way from sample 10 to sample 11.
    const char* const fistForm
        = "fld out0[#];fist fRest[#];fild fRest[#];fxch;fsub;fld half[0];fadd;fstp fRest[#];";
    CString text;
    if (sse2) {
        // Lane 0 rounds on the FPU stack with frndint instead of passing through memory, and
        // leaves the same fRest as the other lanes' form.
        text = "fld out0[0];frndint;fld out0[0];fsub;fld half[0];fadd;fstp fRest[0];";
        for (char lane = '1'; lane <= '3'; ++lane) {
            CString line = fistForm;
            line.Replace("#", CString(lane));
            text += line;
        }
    } else {
        text = PerLane(fistForm);
    }
    text += PerLane("mov eax,iLower[#];and eax,255;shl eax,2;add eax,ebx;add eax,waveIndex[#];fld [eax];"
                    "fstp fLower[#];");
    text += PerLane("mov eax,iUpper[#];and eax,255;shl eax,2;add eax,ebx;add eax,waveIndex[#];fld [eax];"
                    "fstp fUpper[#];");
    return text
        + PerLane("fld fLower[#];fld fLower[#];fld fUpper[#];fsub;fld fRest[#];fmul;fadd;fstp out0[#];");
}

// The lane form of ReadText, after the SSE2 PositionText (xmm0 the
// position, xmm2 iUpper), as Sawtooth's: all four lanes at once, the
// interpolation rounding in single precision.
CString LaneReadText()
{
    // The order matters: fRest goes to xmm3 before xmm0, the position, is overwritten with
    // addresses. The first gather leaves its samples in xmm4, and they move to xmm0 before the
    // second gather replaces them. xmm2 still has to hold iUpper at that point.
    CString text = "movaps xmm3,iLower;cvtdq2ps xmm3,xmm3;subps xmm3,xmm0;addps xmm3,half;";
    text += "movaps xmm0,iLower;pand xmm0,tff;pslld xmm0,2;paddd xmm0,waveIndex;";
    text += GatherText(0, "fLower", "ebx");
    text += "movaps xmm0,xmm4;pand xmm2,tff;pslld xmm2,2;paddd xmm2,waveIndex;";
    text += GatherText(2, "fUpper", "ebx");
    return text + "movaps xmm5,xmm0;subps xmm5,xmm4;mulps xmm5,xmm3;addps xmm5,xmm0;movaps out0,xmm5;";
}

// The whole text; empty when the cell's address cannot go into code.
CString ReaderText(const void* cell, bool sse2, bool laneForms)
{
    CString text = DeclarationText(sse2);
    text += SyncText(3);
    text += "push eax;push ebx;";
    if (!pf::FormatCodeAddress(text, "mov eax,%d;\r\n", cell))
        return CString();
    // Without a table the rest is skipped: the phase stands, the output holds.
    text += "mov eax,[eax];cmp eax,0;jz end;mov ebx,eax;";
    text += RowText(sse2);
    // The table address stays in ebx from the zero test to the end label, so the steps in between
    // may use eax freely but must preserve ebx. The label stands before the pops, so the path
    // without a table restores both registers too.
    text += PositionText(sse2);
    text += sse2 && laneForms ? LaneReadText() : ReadText(sse2);
    text += "end:pop ebx;pop eax;";
    return Lines(text);
}

std::atomic<uint32_t>* Cell(const pf::EngineLowBlock& holder)
{
    return static_cast<std::atomic<uint32_t>*>(holder.Get());
}

} // namespace

// ===========================================================================
// CInstWaveTable
// ===========================================================================

CInstWaveTable::CInstWaveTable(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY), m_mem(pf::NewMemBuffer(kTableBytes))
{
    if (m_mem.Data())
        m_mem.AddBlock(m_mem.Data(), kTableBytes, 0);
}

CInstWaveTable::~CInstWaveTable()
{
    m_mem.Release();
}

void CInstWaveTable::Build(int stamp)
{
    float* table = m_mem.Data();
    if (table) {
        const std::vector<float> rows = ComputeRows(Points(GetInput(0), stamp));
        // The transforms run before the lock is taken, so audio waits only for the copy. The guard
        // ends with this block, and the trigger below goes out after it is released.
        std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
        std::memcpy(table, rows.data(), size_t(kTableBytes));
    }
    // Sent even when there is no table, so whatever is chained to this output still runs.
    if (COutConnector* done = GetOutput(1))
        done->SendTrigger(stamp);
}

void CInstWaveTable::OnAfterLoad()
{
    Build(NextCallId());
}

void CInstWaveTable::L2R_TriggerId(int stamp, short index)
{
    if (index == 1)
        Build(stamp);
}

CMemBlock* CInstWaveTable::R2L_GetMem(int /*stamp*/, short /*index*/)
{
    return m_mem.Block();
}

CString CInstWaveTable::GetTypeName()
{
    return "Wave Table";
}

CString CInstWaveTable::GetHelpText()
{
    return "Creates a 256x256 bandlimited wavetable from an array of points defininig the shape of the wave";
}

// ===========================================================================
// CInstWaveTableRead
// ===========================================================================

CInstWaveTableRead::CInstWaveTableRead(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstDynBase2(root, parent, symbol, gridX, gridY), m_holder(sizeof(std::atomic<uint32_t>), false, root)
{
    if (!m_holder)
        return;
    // The cell holds 0 before any code that reads it exists, so the reader starts out without a
    // table until TakeTable finds one.
    new (m_holder.Get()) std::atomic<uint32_t>(0);
    m_asmText = ReaderText(m_holder.Get(), GetSse2Flag(), GetLaneFormsFlag());
    if (!m_asmText.IsEmpty())
        BuildCode();
}

CInstWaveTableRead::~CInstWaveTableRead()
{
    pf::LeaveMemBlock(m_block, this);
}

void CInstWaveTableRead::SetCell(const void* table)
{
    if (m_holder)
        Cell(m_holder)->store(table ? pf::Low32(table) : 0, std::memory_order_release);
}

const float* CInstWaveTableRead::GetTablePointer() const
{
    return m_holder ? static_cast<const float*>(pf::FromLow32(Cell(m_holder)->load())) : nullptr;
}

void CInstWaveTableRead::Forget()
{
    // Leaving uses m_block, so it has to come before the pointer is cleared.
    pf::LeaveMemBlock(m_block, this);
    m_block = nullptr;
    SetCell(nullptr);
}

void CInstWaveTableRead::TakeTable(int stamp)
{
    CInConnector* input = GetInput(2);
    CMemBlock* block = input ? input->GetMem(stamp) : nullptr;
    // The same block again needs nothing: its address is already in the cell, and a rebuild
    // changes the samples in place. Returning here also avoids registering twice as its user.
    if (block == m_block)
        return;
    // Clears the cell as well, so it stays 0 if the new block is missing or turns out unusable.
    Forget();
    if (!block)
        return;
    m_block = block;
    pf::TakeMemBlock(m_block, this);
    // The code reads a whole table from the address, which must fit a
    // 32-bit cell.
    const auto address = reinterpret_cast<uintptr_t>(block->m_pData);
    // A block that is too small, say 1,024 bytes where 262,144 are needed, is still held and
    // followed, but the cell stays 0. GetBlock can therefore return a block while GetTablePointer
    // returns null.
    if (block->m_pData && block->m_size >= CInstWaveTable::kTableBytes && address < (uintptr_t(1) << 31))
        SetCell(block->m_pData);
}

void CInstWaveTableRead::OnAfterLoad()
{
    TakeTable(NextCallId());
}

void CInstWaveTableRead::OnInLinkChanged(short inIndex)
{
    CInstDynBase2::OnInLinkChanged(inIndex);
    if (inIndex == 2 || inIndex == 3)
        TakeTable(NextCallId());
}

void CInstWaveTableRead::L2R_TriggerId(int stamp, short index)
{
    if (index == 2)
        TakeTable(stamp);
}

void CInstWaveTableRead::UnlinkAll()
{
    CInstDynBase2::UnlinkAll();
    Forget();
}

void CInstWaveTableRead::RelinkAll()
{
    // The base goes first so that the links are back when TakeTable pulls the block through input
    // 2.
    CInstDynBase2::RelinkAll();
    TakeTable(NextCallId());
}

void CInstWaveTableRead::OnMemDeleted(CMemBlock* block)
{
    if (block != m_block)
        return;
    // Unlike Forget, this does not leave the block, which is already being destroyed; it only
    // drops the pointer and stops the code from reading the table.
    m_block = nullptr;
    SetCell(nullptr);
}

CString CInstWaveTableRead::GetTypeName()
{
    return "Wave Table Read";
}

CString CInstWaveTableRead::GetHelpText()
{
    return "Generates a bandlimited Custom wave using a 256*256 sample wave table and linear interpolation";
}
