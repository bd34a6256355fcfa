/*
 * A stream component that assembles its own text for stages 1 to 3 against named slots in the data
 * block. Allocation must come first, as it fixes the offsets that both the assembling and the lane
 * initialisation use. The walks over the graph carry a stamp that stops repeated visits, so a
 * component feeding several others emits its code for a stage once.
 */
#include "codegen/stream/MonoTestBase.h"

#include <cstring>

#include "codegen/assemblers/AsmFloatVar.h"
#include "codegen/assemblers/OnePassAssembler.h"
#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "core/graph/SoundProcessBase.h"
#include "platform/mfc/MessageBox.h"

CInstMonoTest::CInstMonoTest(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{ }

CInstMonoTest::~CInstMonoTest()
{
    for (CAsmFloatVar* var : m_vars)
        delete var;
}

// Takes the raw 32 bits of the value, not a number to convert: 0x3F800000 is stored as 1.0f. The
// component owns the new variable and deletes it in its destructor.
void CInstMonoTest::AddVar(const CString& name, uint32_t value)
{
    float bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    m_vars.push_back(new CAsmFloatVar(name, bits));
}

void CInstMonoTest::R2L_AllocateOffsets(int passStamp, int& offset, short /*index*/)
{
    if (passStamp == m_allocationStamp)
        return;
    m_allocationStamp = passStamp;
    // From offset 32 with two outputs and one variable, the outputs get 32 and 48; the variable
    // gets 64 if the inputs take nothing, leaving 80.
    m_outOffsets.clear();
    for (size_t i = 0; i < m_outputs.size(); ++i) {
        m_outOffsets.push_back(offset);
        offset += 16;
    }
    for (CInConnector* input : m_inputs)
        input->AllocateOffsets(passStamp, offset);
    for (CAsmFloatVar* var : m_vars) {
        var->m_offset = offset;
        offset += 16;
    }
}

// Stage 1 yields its text even when empty, stages 2 and 3 only when there is some, and stage 0
// null, so the component adds no init code of its own.
const CString* CInstMonoTest::StageText(int stage) const
{
    switch (stage) {
    case 1:
        return &m_stage1Text;
    case 2:
        return m_stage2Text.IsEmpty() ? nullptr : &m_stage2Text;
    case 3:
        return m_stage3Text.IsEmpty() ? nullptr : &m_stage3Text;
    default:
        return nullptr;
    }
}

void CInstMonoTest::CompileText(const CString& text, pf::CodeSink& code)
{
    // The two lists run in parallel, so each name must be pushed together with its offset.
    CStringArray names;
    std::vector<int32_t> offsets;
    for (const CAsmFloatVar* var : m_vars) {
        names.push_back(var->m_name);
        offsets.push_back(var->m_offset);
    }
    for (size_t i = 0; i < m_outOffsets.size(); ++i) {
        CString name;
        name.Format("out%d", int(i));
        names.push_back(name);
        offsets.push_back(m_outOffsets[i]);
    }
    for (size_t i = 0; i < m_inputs.size(); ++i) {
        CString name;
        name.Format("in%d", int(i));
        names.push_back(name);
        offsets.push_back(m_inputs[i]->GetOffset());
    }
    AssembleSection(text, names, offsets, code);
}

void CInstMonoTest::R2L_Compile(int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code, short /*index*/)
{
    if (stage < 0 || stage > 3) {
        AfxMessageBox("CInstMonoTest::R2L_Compile> stage error");
        return;
    }
    // One stamp per stage, because a section compile uses the same stamp for stages 1, 2, 3 and 0.
    if (passStamp == m_stageStamps[stage])
        return;
    m_stageStamps[stage] = passStamp;
    // Upstream code goes first, so that this text reads values already computed for the current
    // sample.
    for (CInConnector* input : m_inputs)
        input->Compile(passStamp, dataBase, stage, code);
    if (const CString* text = StageText(stage))
        CompileText(*text, code);
}

void CInstMonoTest::R2L_InitData(int passStamp, CInitDataContext* context, short /*index*/)
{
    if (passStamp == m_dataInitStamp)
        return;
    m_dataInitStamp = passStamp;
    for (CInConnector* input : m_inputs)
        input->InitData(passStamp, context);
}

void CInstMonoTest::R2L_InitSound(int passStamp, CSoundProcessBase* process, int lane, short /*index*/)
{
    BYTE* block = m_laneInit.Begin(passStamp, process, lane, m_inputs);
    if (!block)
        return;
    // Lane 2 of a variable at offset 64 lies at byte 72.
    for (const CAsmFloatVar* var : m_vars)
        std::memcpy(block + var->m_offset + 4 * lane, &var->m_value, 4);
    const uint32_t zero = 0;
    for (int offset : m_outOffsets)
        std::memcpy(block + offset + 4 * lane, &zero, 4);
}

int CInstMonoTest::R2L_GetOffset(short index)
{
    if (index < 0 || size_t(index) >= m_outOffsets.size())
        return 0;
    return m_outOffsets[size_t(index)];
}

void CInstMonoTest::L2R_PolyRefresh(int stamp, int value, short /*index*/)
{
    if (stamp == m_refreshStamp)
        return;
    m_refreshStamp = stamp;
    for (COutConnector* output : m_outputs)
        output->PolyRefresh(stamp, value);
}

void CInstMonoTest::L2R_PolyRefreshLane(int stamp, int value, int lane, short /*index*/)
{
    // The lane takes no part in the test, so a further lane gets through only under a new stamp.
    if (stamp == m_refreshLaneStamp)
        return;
    m_refreshLaneStamp = stamp;
    for (COutConnector* output : m_outputs)
        output->PolyRefreshLane(stamp, value, lane);
}

void CInstMonoTest::L2R_GetCompileInsts(int stamp, CInstPtrArray* list, short /*index*/)
{
    if (stamp == m_collectStamp)
        return;
    m_collectStamp = stamp;
    for (COutConnector* output : m_outputs)
        output->GetCompileInsts(stamp, list);
}

void CInstMonoTest::R2L_GetCompileInsts(int stamp, CInstPtrArray* list, short /*index*/)
{
    // Shares its stamp with the L2R walk: whichever direction arrives first bars the other.
    if (stamp == m_collectStamp)
        return;
    m_collectStamp = stamp;
    for (CInConnector* input : m_inputs)
        input->CollectCompileInsts(stamp, list);
}

bool CInstMonoTest::IsCompiledFor(int stamp)
{
    // True when the last collecting walk to get here, in either direction, carried this stamp;
    // R2L_Compile does not change it.
    return stamp == m_collectStamp;
}
