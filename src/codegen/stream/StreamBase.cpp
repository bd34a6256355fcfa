/*
 * Builds a node's machine code from its text and carries that code through the passes that run
 * over the connected graph. A node's block holds code for four stages and the variables that code
 * uses. Offsets must be handed out before R2L_Compile will emit a block that has variables, and a
 * rebuilt block needs them again. The passes call the neighbours through the connectors, and a
 * remembered stamp stops a node reached by several paths from doing the work twice. Each new pass
 * therefore needs a stamp the nodes have not seen.
 */
#include "codegen/stream/StreamBase.h"

#include <cstdint>

#include "codegen/languages/ParserEntry.h"
#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "core/graph/SoundProcessBase.h"
#include "platform/mfc/MessageBox.h"

namespace {

bool BeginsWith(const CString& name, const char* prefix)
{
    // A backward search from position 0 can match only there, so this is a plain prefix test.
    return name.std().rfind(prefix, 0) == 0;
}

// Input variables ("in...") are bound to upstream slots and never written
// from here.
bool IsInputName(const CString& name)
{
    // The prefix alone decides: a variable called "index" would count as an input too and get no
    // slot in R2L_AllocateOffsets, so private names must not begin with "in" or "out".
    return BeginsWith(name, "in");
}

// A name that neither an input's nor an output's variable has: it takes a
// slot of its own.
bool IsPrivateName(const CString& name)
{
    return !IsInputName(name) && !BeginsWith(name, "out");
}

bool HasOwnSlot(const CVar& var)
{
    return var.m_offset >= pf::kZeroSlotEnd;
}

CString IndexedName(const char* prefix, size_t index)
{
    CString name;
    name.Format("%s%d", prefix, int(index));
    return name;
}

} // namespace

// ===========================================================================
// Helpers for the section owners and the texts
// ===========================================================================

namespace pf {

bool CodeAddress(const void* address, uint32_t& value)
{
    const uintptr_t number = reinterpret_cast<uintptr_t>(address);
    // The upper limit keeps the value non-negative when FormatCodeAddress passes it on as an int:
    // 0x7FFFFFFF is accepted, 0x80000000 is refused. On failure `value` is left as it was.
    if (number == 0 || number >= (uintptr_t(1) << 31)) {
        ReportMessage("pf::FormatCodeAddress> error: the address %p cannot be written into code", address);
        return false;
    }
    value = uint32_t(number);
    return true;
}

bool FormatCodeAddress(CString& text, const char* format, const void* address)
{
    uint32_t value = 0;
    if (!CodeAddress(address, value))
        return false;
    text.AppendFormat(format, int(value));
    return true;
}

bool SectionNeedsAllocation(CInConnector* input, int stamp)
{
    if (!input)
        return false;
    // A data initialisation pass into a throwaway context; only the flag that AddRestartVars
    // raises is of interest. The pass uses up the stamp: a node that has already seen it returns
    // early and reports nothing.
    CStreamInitContext scratch;
    scratch.Reset(stamp);
    input->InitData(stamp, &scratch);
    return scratch.m_bNeedsAllocation;
}

} // namespace pf

// ===========================================================================
// Construction
// ===========================================================================

CInstDynBase2::CInstDynBase2(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{ }

CInstDynBase2::~CInstDynBase2() = default;

// ===========================================================================
// Building the block
// ===========================================================================

namespace pf {

std::unique_ptr<CCode> AssembleStreamText(const CString& text, int margin, CInstBase* owner)
{
    // Two runs over the same text: the first finds the stage sizes and the labels, the second
    // writes into a block of those sizes and needs the labels of the first. The margin is added to
    // each of the four stages.
    int sizes[4] = {0, 0, 0, 0};
    CStagedLabels labels;
    SizeCodeText(text, &sizes[0], &sizes[1], &sizes[2], &sizes[3], labels);
    auto block = std::make_unique<CCode>(
        owner, sizes[0] + margin, sizes[1] + margin, sizes[2] + margin, sizes[3] + margin);
    AssembleCodeText(text, block.get(), &labels);
    return block;
}

} // namespace pf

std::unique_ptr<CCode> CInstDynBase2::CompileText(const CString& text)
{
    if (!GetRoot())
        return nullptr;
    return pf::AssembleStreamText(text, kStageMargin, this);
}

CCode* CInstDynBase2::CompileShared(std::unique_ptr<CCode>& shared)
{
    if (!GetRoot())
        return nullptr;
    // Only the first caller's text is assembled, so all instances using one `shared` must have the
    // same text. The master has no owner and no margin; each instance gets a clone, because
    // offsets are bound per instance.
    if (!shared)
        shared = pf::AssembleStreamText(m_asmText, 0, nullptr);
    m_pCode = shared->Clone(this);
    m_bAllocated = false;
    return m_pCode.get();
}

void CInstDynBase2::BuildCode()
{
    if (!GetRoot())
        return;
    m_pCode.reset();
    m_pCode = pf::AssembleStreamText(m_asmText, kStageMargin, this);
    // The new block's variables have no offsets yet; clearing this makes NeedsAllocation true
    // again if it has variables.
    m_bAllocated = false;
}

bool CInstDynBase2::IsInputVariable(const CString& name) const
{
    return IsInputName(name);
}

void CInstDynBase2::InitSoundLane(
    int /*passStamp*/, CSoundProcessBase* /*process*/, int /*lane*/, short /*index*/)
{ }

bool CInstDynBase2::NeedsAllocation() const
{
    return m_pCode && !m_bAllocated && !m_pCode->m_vars.empty();
}

void CInstDynBase2::Bind(const CString& name, int offset)
{
    if (m_pCode)
        m_pCode->BindVar(name, offset);
}

bool CInstDynBase2::TakeVisitStamp(int stamp)
{
    // R2L_SetDataBase and L2R_AmIRunning share this stamp, so one value cannot serve both: the
    // second would find the node already visited.
    if (stamp == m_visitStamp)
        return false;
    m_visitStamp = stamp;
    return true;
}

// ===========================================================================
// Section passes
// ===========================================================================

void CInstDynBase2::R2L_AllocateOffsets(int passStamp, int& offset, short /*index*/)
{
    if (passStamp == m_allocationStamp)
        return;
    // Set before going upstream, so that a path leading back here ends instead of recursing
    // forever.
    m_allocationStamp = passStamp;

    // The outputs first, then everything upstream, then the private
    // variables.
    m_outOffsets.clear();
    for (size_t i = 0; i < m_outputs.size(); ++i) {
        Bind(IndexedName("out", i), offset);
        m_outOffsets.push_back(offset);
        // Four lanes of 4 bytes. With two outputs and `offset` at 64, out0 gets 64, out1 gets 80
        // and the upstream nodes continue from 96.
        offset += 16;
    }
    for (CInConnector* input : m_inputs)
        input->AllocateOffsets(passStamp, offset);
    if (!m_pCode)
        return;
    for (const auto& var : m_pCode->m_vars) {
        if (!IsPrivateName(var->m_name))
            continue;
        Bind(var->m_name, offset);
        offset += var->GetDataSize();
    }
    // The inputs come last because their offsets are those of upstream slots, which the
    // AllocateOffsets calls above hand out.
    for (size_t j = 0; j < m_inputs.size(); ++j)
        Bind(IndexedName("in", j), m_inputs[j]->GetOffset());
    m_bAllocated = true;
}

void CInstDynBase2::R2L_Compile(int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code, short /*index*/)
{
    // The range test must come first, as `stage` indexes the stamps. Each stage has its own stamp,
    // so one pass stamp can serve all four.
    if (stage < 0 || stage > 3 || passStamp == m_stageStamps[stage])
        return;
    m_stageStamps[stage] = passStamp;
    // Upstream code goes out first, so a block runs after the code that fills its input slots.
    for (CInConnector* input : m_inputs)
        input->Compile(passStamp, dataBase, stage, code);
    // A block whose variables are still unbound would address the zero slot.
    if (!m_pCode || NeedsAllocation())
        return;
    code.PutBytes(m_pCode->StageCode(stage), size_t(m_pCode->StageSize(stage)));
}

void CInstDynBase2::R2L_InitData(int passStamp, CInitDataContext* context, short /*index*/)
{
    if (passStamp == m_dataInitStamp)
        return;
    m_dataInitStamp = passStamp;
    for (CInConnector* input : m_inputs)
        input->InitData(passStamp, context);
    AddRestartVars(context);
}

void CInstDynBase2::AddRestartVars(CInitDataContext* context)
{
    // Any other kind of context, or null, gives null here and the node adds nothing.
    auto* streamContext = dynamic_cast<CStreamInitContext*>(context);
    if (!streamContext || !m_pCode)
        return;
    if (NeedsAllocation())
        streamContext->m_bNeedsAllocation = true;
    for (const auto& var : m_pCode->m_vars)
        if (!IsInputVariable(var->m_name) && HasOwnSlot(*var))
            streamContext->m_vars.push_back(var.get());
}

void CInstDynBase2::R2L_InitSound(int passStamp, CSoundProcessBase* process, int lane, short index)
{
    BYTE* block = m_laneInit.Begin(passStamp, process, lane, m_inputs);
    if (!block)
        return;
    if (m_pCode) {
        // Only this lane's 4 bytes are addressed: a variable at offset 96 starts at block + 104
        // for lane 2.
        for (const auto& var : m_pCode->m_vars)
            if (!IsInputVariable(var->m_name) && HasOwnSlot(*var))
                var->InitData(block + var->m_offset + 4 * lane);
    }
    InitSoundLane(passStamp, process, lane, index);
}

int CInstDynBase2::R2L_GetOffset(short index)
{
    // The offsets exist only after R2L_AllocateOffsets, so until then every index ends here with a
    // message and offset 0.
    if (index < 0 || size_t(index) >= m_outOffsets.size()) {
        ReportMessage("CInstDynBase2::R2L_GetOffset> error: outIndex>=m_outOffsets.GetSize()\r\n"
                      "caption=%s",
            m_caption.GetString());
        return 0;
    }
    return m_outOffsets[size_t(index)];
}

CCode* CInstDynBase2::R2L_GetCodeObject(int /*stamp*/, short /*index*/)
{
    return m_pCode.get();
}

void CInstDynBase2::R2L_SetDataBase(int visitKey, CInstPtrArray* list, short /*index*/)
{
    if (!TakeVisitStamp(visitKey))
        return;
    for (CInConnector* input : m_inputs)
        input->VisitUpstream(visitKey, list);
}

void CInstDynBase2::SpreadCollection(int stamp, CInstPtrArray* list, bool downFirst)
{
    // Both directions share this stamp, and every visit spreads to inputs and outputs alike;
    // `downFirst` changes only the order. IsCompiledFor later reads the stamp to tell whether the
    // collection reached this node.
    if (stamp == m_collectStamp)
        return;
    m_collectStamp = stamp;
    const auto down = [&] {
        for (COutConnector* output : m_outputs)
            output->GetCompileInsts(stamp, list);
    };
    const auto up = [&] {
        for (CInConnector* input : m_inputs)
            input->CollectCompileInsts(stamp, list);
    };
    if (downFirst) {
        down();
        up();
    } else {
        up();
        down();
    }
}

void CInstDynBase2::L2R_GetCompileInsts(int stamp, CInstPtrArray* list, short /*index*/)
{
    SpreadCollection(stamp, list, true);
}

void CInstDynBase2::R2L_GetCompileInsts(int stamp, CInstPtrArray* list, short /*index*/)
{
    SpreadCollection(stamp, list, false);
}

bool CInstDynBase2::IsCompiledFor(int stamp)
{
    return stamp == m_collectStamp;
}

void CInstDynBase2::L2R_ReLink(int stamp, short /*index*/)
{
    if (stamp == m_relinkStamp)
        return;
    m_relinkStamp = stamp;
    for (COutConnector* output : m_outputs)
        output->Compile(stamp);
}

void CInstDynBase2::L2R_OffsetChange(int /*stamp*/, short index)
{
    CInConnector* input = GetInput(index);
    if (!input || !m_pCode)
        return;
    const CString name = input->GetName();
    // The connector's own name wins if the block has such a variable; otherwise the input is bound
    // by position, index 1 as "in1".
    if (!name.IsEmpty() && m_pCode->FindVar(name))
        Bind(name, input->GetOffset());
    else
        Bind(IndexedName("in", size_t(index)), input->GetOffset());
}

int CInstDynBase2::R2L_GetDataSize(int passStamp, int stage, short /*index*/)
{
    // Zero for a node already counted, so a node feeding several inputs enters the sum once. The
    // stamps are separate from those of R2L_Compile, so measuring does not block emitting.
    if (stage < 0 || stage > 3 || passStamp == m_sizeStamps[stage])
        return 0;
    m_sizeStamps[stage] = passStamp;
    int size = 0;
    for (CInConnector* input : m_inputs)
        size += input->GetCodeSize(passStamp, stage);
    // The size of code, not of data. A block still without offsets is counted here although
    // R2L_Compile skips it, so the sum can exceed what is emitted.
    if (m_pCode)
        size += m_pCode->StageSize(stage);
    return size;
}

bool CInstDynBase2::L2R_AmIRunning(int stamp, short /*index*/)
{
    // A second visit with the same stamp gives false whatever the first one found, so each
    // question needs a new stamp.
    if (!TakeVisitStamp(stamp))
        return false;
    for (COutConnector* output : m_outputs)
        if (output->AmIRunning(stamp))
            return true;
    return false;
}
