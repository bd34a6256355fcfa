/*
 * Turns one kind of stream into another, mostly by writing a short assembler text in a constructor
 * and handing it to BuildCode. The float array converter adds a table in low memory that its code
 * reads while Refresh rewrites it. The single float converter has no code: an allocation pass
 * gives it a slot, and a later initialisation pass writes the value there lane by lane. Converters
 * with a fixed input type share a base that asks upstream for that type after loading and when
 * links change.
 */
#include "components/dsp/streams/StreamConverters.h"

#include <algorithm>

#include "codegen/assemblers/ProcessorFeatures.h"
#include "core/graph/InConnector.h"
#include "core/symbol/ConnectorTypes.h"
#include "engine/SoundProcess.h"

using namespace pf::conn;

namespace {

// The SSE2 instruction on the whole slot, or an x87 load and store per lane.
CString IntConversionText(const char* sse2, const char* load, const char* store)
{
    CString text;
    // The flag is read while the constructor runs, so a component keeps the form it was built
    // with. The SSE2 form needs slots aligned to 16 bytes, since movaps faults on others.
    if (GetSse2Flag()) {
        text.Format("%s xmm0,in0;movaps out0,xmm0;", sse2);
        return text;
    }
    // Each store pops the value its load pushed, so the x87 register stack is level again before
    // the next lane.
    for (int lane = 0; lane < 4; ++lane)
        text.AppendFormat("%s in0[%d];\r\n%s out0[%d];\r\n", load, lane, store, lane);
    return text;
}

} // namespace

// ===========================================================================
// CInstStreamRetyper
// ===========================================================================

CInstStreamRetyper::CInstStreamRetyper(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY, int inputType)
    : CInstDynBase2(root, parent, symbol, gridX, gridY), m_inputType(inputType)
{ }

// A new stamp lets the pass run even if an earlier link change has already visited this component.
void CInstStreamRetyper::OnAfterLoad()
{
    if (GetRoot())
        L2R_LinkChanged(NextCallId(), 0);
}

void CInstStreamRetyper::L2R_LinkChanged(int stamp, short /*index*/)
{
    if (!TakeVisitStamp(stamp))
        return;
    // Each input gets a stamp of its own. A component that answers a stamp only once, as the
    // stream comparisons do, may feed two of these inputs and would otherwise ignore the second
    // request.
    for (CInConnector* input : m_inputs)
        input->SetInOutType(NextCallId(), m_inputType);
}

// ===========================================================================
// CInstPolyIntToPoly
// ===========================================================================

CInstPolyIntToPoly::CInstPolyIntToPoly(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstDynBase2(root, parent, symbol, gridX, gridY)
{
    // Without a root no code is built; the object can still give its name and help text.
    if (!GetRoot())
        return;
    // Ints beyond 2^24 may have no exact float and round to the nearest one: 16777217 becomes
    // 16777216.0 in both forms.
    m_asmText = IntConversionText("cvtdq2ps", "fild", "fstp");
    BuildCode();
}

CInstPolyIntToPoly::~CInstPolyIntToPoly() = default;

CString CInstPolyIntToPoly::GetTypeName()
{
    return "PolyInt to Poly";
}

CString CInstPolyIntToPoly::GetHelpText()
{
    return "Converts a poly int signal to a poly signal by changing each sample from an int to a "
           "float";
}

// ===========================================================================
// CInstPolyToPolyInt
// ===========================================================================

CInstPolyToPolyInt::CInstPolyToPolyInt(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstStreamRetyper(root, parent, symbol, gridX, gridY, Poly)
{
    if (!GetRoot())
        return;
    // Ties go to the even integer, so 2.5 gives 2 and 3.5 gives 4. A NaN or a value outside the
    // 32-bit range gives -2147483648.
    m_asmText = IntConversionText("cvtps2dq", "fld", "fistp");
    BuildCode();
}

CInstPolyToPolyInt::~CInstPolyToPolyInt() = default;

CString CInstPolyToPolyInt::GetTypeName()
{
    return "Poly to PolyInt";
}

CString CInstPolyToPolyInt::GetHelpText()
{
    return "Converts a poly signal to a poly int signal by rounding each sample from a float to an "
           "int";
}

// ===========================================================================
// CInstFloatArrayToPoly
// ===========================================================================

CInstFloatArrayToPoly::CInstFloatArrayToPoly(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstDynBase2(root, parent, symbol, gridX, gridY),
      m_table(kTableSize * sizeof(float), false, root),
      m_cell(sizeof(STableCell), false, root)
{
    // With either block missing the constructor stops before any text is set, so no code is built
    // around a null address.
    if (!m_table || !m_cell)
        return;
    // The table lies in low memory, so its address fits the 32-bit cell. It is filled in before
    // the build because the code goes through the cell for every lane.
    m_cell.As<STableCell>()->address = pf::Low32(m_table.Get());

    // Per lane: the index masked to the table and scaled to bytes (in ebx),
    // the table found through the cell, the entry into the output's lane.
    CString text = "push ebx;\r\n";
    for (int lane = 0; lane < 4; ++lane) {
        // The mask equals a modulo only because kTableSize is a power of two, and the two must
        // change together. Index 2050 becomes entry 2 at byte 8; index -1 becomes entry 2047 at
        // byte 8188, the last one.
        text.AppendFormat("mov eax,in1[%d];\r\nand eax,2047;\r\nshl eax,2;\r\nmov ebx,eax;\r\n", lane);
        // eax is needed for the cell's address, which is why the byte offset waits in ebx. A
        // failed address returns with m_asmText still unset, so a partial text with an unmatched
        // push is not assembled.
        if (!pf::FormatCodeAddress(text, "mov eax,%d;\r\n", m_cell.Get()))
            return;
        // The first load replaces the cell's address with the table's; adding ebx then gives the
        // entry.
        text.AppendFormat("mov eax,[eax];\r\nadd eax,ebx;\r\nfld [eax];\r\nfstp out0[%d];\r\n", lane);
    }
    text += "pop ebx;\r\n";
    m_asmText = text;
    BuildCode();
}

CInstFloatArrayToPoly::~CInstFloatArrayToPoly() = default;

const float* CInstFloatArrayToPoly::GetTable() const
{
    return m_table.As<float>();
}

void CInstFloatArrayToPoly::Refresh()
{
    CInConnector* input = GetInput(0);
    float* table = m_table.As<float>();
    if (!input || !table)
        return;
    const CFloatArray* values = input->GetFloatArray(NextCallId());
    if (!values || values->empty())
        return;
    // An array of 3000 values fills the table and the rest is ignored; one of 100 replaces entries
    // 0 to 99 only.
    const size_t count = std::min(values->size(), size_t(kTableSize));
    // Running code reads the table meanwhile: one 32-bit store per entry.
    for (size_t i = 0; i < count; ++i)
        pf::StoreDataFloat(reinterpret_cast<BYTE*>(table), int(4 * i), (*values)[i]);
}

// The constructor builds the code but does not read the input, so without this call a loaded
// component would wait for a trigger to get its values.
void CInstFloatArrayToPoly::OnAfterLoad()
{
    Refresh();
}

void CInstFloatArrayToPoly::L2R_TriggerId(int /*stamp*/, short /*index*/)
{
    Refresh();
}

CString CInstFloatArrayToPoly::GetTypeName()
{
    return "Float Array to Poly";
}

CString CInstFloatArrayToPoly::GetHelpText()
{
    return "Creates a poly signal which consists of values extracted from a float array. The values "
           "are extracted using a poly int signal as an index";
}

// ===========================================================================
// CInstFloatToPoly
// ===========================================================================

CInstFloatToPoly::CInstFloatToPoly(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{ }

CInstFloatToPoly::~CInstFloatToPoly() = default;

void CInstFloatToPoly::R2L_AllocateOffsets(int passStamp, int& offset, short /*index*/)
{
    // A second request with the same stamp must not take another slot, or readers of this one
    // output would be given different offsets.
    if (passStamp == m_allocationStamp)
        return;
    m_allocationStamp = passStamp;
    m_outputOffset = offset;
    // Four floats take 16 bytes: an incoming offset of 64 gives this output bytes 64 to 79 and
    // passes 80 on.
    offset += 16;
}

void CInstFloatToPoly::R2L_InitSound(int passStamp, CSoundProcessBase* process, int lane, short /*index*/)
{
    // Pulling once per stamp gives all lanes of one pass the same value, even if the input changes
    // between the calls.
    if (passStamp != m_initStamp) {
        m_initStamp = passStamp;
        CInConnector* input = GetInput(0);
        m_value = input ? input->GetFloat(NextCallId()) : 0.0f;
    }
    BYTE* block = process ? process->GetDataBlock() : nullptr;
    // The offset is 0 until an allocation pass has run. A store below kZeroSlotEnd would overwrite
    // the zeros that unlinked inputs read.
    if (!block || m_outputOffset < pf::kZeroSlotEnd || lane < 0 || lane > 3)
        return;
    // With the slot at 64, lane 2 is written at byte 72.
    pf::StoreDataFloat(block, m_outputOffset + 4 * lane, m_value);
}

int CInstFloatToPoly::R2L_GetOffset(short /*index*/)
{
    return m_outputOffset;
}

// GetValue shows the new value at once, but the data block is not touched. Without an input
// connector the old value stays, whereas R2L_InitSound takes 0.
void CInstFloatToPoly::L2R_TriggerId(int /*stamp*/, short /*index*/)
{
    if (CInConnector* input = GetInput(0))
        m_value = input->GetFloat(NextCallId());
}

CString CInstFloatToPoly::GetTypeName()
{
    return "Float to Poly";
}

// ===========================================================================
// CInstPack
// ===========================================================================

CInstPack::CInstPack(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstStreamRetyper(root, parent, symbol, gridX, gridY, Mono)
{
    // For lane 2 this gives "fld in2[0]" and "fstp out0[2]".
    for (int lane = 0; lane < 4; ++lane)
        m_asmText.AppendFormat("fld in%d[0];\r\nfstp out0[%d];\r\n", lane, lane);
    BuildCode();
}

CInstPack::~CInstPack() = default;

CString CInstPack::GetTypeName()
{
    return "Pack";
}

CString CInstPack::GetHelpText()
{
    return "Packs 4 mono streams into one Mono4 which can then be connected to other stream "
           "components to process 4 channels at the same time.\nThis component is used to enhance "
           "performance in the mono section by taking advantage of SSE";
}

// ===========================================================================
// CInstUnpack
// ===========================================================================

CInstUnpack::CInstUnpack(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstStreamRetyper(root, parent, symbol, gridX, gridY, Mono4)
{
    // The mirror image of CInstPack: lane 2 goes from in0[2] to out2[0], so a Pack followed by an
    // Unpack returns each channel under its own number.
    for (int lane = 0; lane < 4; ++lane)
        m_asmText.AppendFormat("fld in0[%d];\r\nfstp out%d[0];\r\n", lane, lane);
    BuildCode();
}

CInstUnpack::~CInstUnpack() = default;

CString CInstUnpack::GetTypeName()
{
    return "Unpack";
}

CString CInstUnpack::GetHelpText()
{
    return "Unpacks 4 mono channels that were previously packed into a Mono4 using the Pack "
           "component";
}

// ===========================================================================
// CInstPolyToPoly
// ===========================================================================

CInstPolyToPoly::CInstPolyToPoly(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{ }

CInstPolyToPoly::~CInstPolyToPoly() = default;

CString CInstPolyToPoly::GetTypeName()
{
    return "Poly To Poly";
}
