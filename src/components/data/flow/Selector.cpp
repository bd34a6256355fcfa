/*
 * Routes one of several value inputs to a single output, chosen by an integer read from input 0.
 * SelectIndex turns that integer into a clamped index, and drawing, triggers, pulls and stream
 * passes go through it or its cached result, so they agree on the input meant. Link changes settle
 * the value type, then the number of inputs, then the cached index. In a stream section, offsets
 * must be allocated before compiling, which copies the chosen input's slot into the one reserved
 * here. Pass stamps kept in members stop a pass that arrives by several paths from running twice.
 */
#include "components/data/flow/Selector.h"

#include <algorithm>
#include <mutex>

#include "components/data/flow/Routing.h"
#include "components/data/values/ValueBase.h"
#include "core/graph/InitDataContext.h"
#include "core/symbol/ConnectorTypes.h"
#include "platform/lowmem/CodeSink.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"

using namespace pf::conn;

CInstInputSelector::CInstInputSelector(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstRoutingBase(root, parent, symbol, gridX, gridY),
      m_newInputType(Template),
      m_growing(*this, m_inputs, 2, 0)
{ }

// ===========================================================================
// Selection and types
// ===========================================================================

int CInstInputSelector::SelectIndex(int stamp)
{
    // Input 0 is the index and the last input stays empty, so the highest index is the count less
    // 3: with 5 inputs, 0 to 2, meaning inputs 1 to 3.
    return SelectClamped(stamp, GetInputCount() - 3);
}

CInConnector* CInstInputSelector::SelectedInput(int stamp)
{
    const int number = SelectIndex(stamp) + 1;
    return number < GetInputCount() - 1 ? m_inputs[size_t(number)] : nullptr;
}

void CInstInputSelector::ApplyTypes()
{
    // The bottom input gets the type as well, which is why LoadData and OnOutLinkChanged set it
    // back to Template afterwards.
    for (size_t i = 1; i < m_inputs.size(); ++i)
        m_inputs[i]->SetType(m_newInputType);
    m_outputs[0]->SetType(m_valueType);
}

std::vector<CInConnector*> CInstInputSelector::StreamInputs() const
{
    return std::vector<CInConnector*>(m_inputs.begin() + 1, m_inputs.end());
}

std::vector<COutConnector*> CInstInputSelector::StreamOutputs() const
{
    return {m_outputs[0]};
}

CInConnector* CInstInputSelector::BusInput()
{
    return SelectedInput(NextCallId());
}

CInConnector* CInstInputSelector::RoutedInput(short /*outIndex*/, int stamp)
{
    return SelectedInput(stamp);
}

COutConnector* CInstInputSelector::RoutedOutput(short inIndex, int stamp)
{
    // An input that is not selected gives null, so its events find no way out.
    return inIndex == SelectIndex(stamp) + 1 ? m_outputs[0] : nullptr;
}

// ===========================================================================
// Schematic drawing
// ===========================================================================

void CInstInputSelector::DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom)
{
    if (!graphics || zoom == 0.0f)
        return;
    // -2 marks an index not read yet; SelectIndex fills the cache used for the line below.
    if (m_cachedIndex == -2)
        SelectIndex(NextCallId());
    const float height = float(2 * GetInputCount() + 3);
    // Input i sits on row 2i + 3 and the selected input is index + 1, hence 2 * index + 5: index 0
    // gives row 5, index 2 row 9.
    const float lineFrom = y / zoom + float(2 * m_cachedIndex + 5);
    const float lineTo = float(m_gridY) + 3.0f;
    pf::data::DrawRoutingBox(graphics, x, y, zoom, height, lineFrom, lineTo,
        pf::data::RoutingLineColour(m_outputs[0], StreamInputs()));
    pf::data::DrawRoutingPins(*this, graphics, x, y, zoom);
}

// ===========================================================================
// Stored form
// ===========================================================================

void CInstInputSelector::LoadData(CArchive& archive, WORD /*fileVersion*/)
{
    int32_t extra = 0;
    int32_t type = 0;
    archive >> extra >> type;
    // Checked before the loop, so a refused count adds no connectors and leaves the types as they
    // were.
    if (extra < 0 || extra > kMaxExtraInputs) {
        ReportMessage("A Selector stores %d inputs; at most %d are possible", int(extra),
            kMaxExtraInputs);
        throw CArchiveException(CArchiveException::badIndex, CString());
    }
    m_valueType = m_newInputType = pf::data::StoredConnectorType(type);
    for (int i = 0; i < extra; ++i)
        m_growing.Append(Template);
    // Must follow the loop, so that the appended inputs take the stored type too.
    ApplyTypes();
    m_growing.Last()->SetType(Template);
}

void CInstInputSelector::SaveData(CArchive& archive)
{
    // Same order as LoadData reads. With 5 inputs the count stored is 3, which LoadData adds to
    // the symbol's two.
    archive << int32_t(GetInputCount() - 2) << int32_t(m_valueType);
}

// ===========================================================================
// Connector upkeep
// ===========================================================================

void CInstInputSelector::OnInLinkChanged(short inIndex)
{
    // Without a link the cached index no longer stands for a value read, so the next DrawAt reads
    // it afresh.
    if (inIndex == 0 && m_inputs[0]->GetLinkCount() == 0)
        m_cachedIndex = -2;
    const int type = inIndex < GetInputCount() ? m_inputs[size_t(inIndex)]->GetSourceType() : Template;
    // Only an undecided selector takes its type from a link; once decided, a later link of another
    // type does not change it.
    if (m_valueType == Template && type != Template && type != None)
        m_valueType = m_newInputType = type;
    ApplyTypes();
    m_growing.Grow(m_newInputType);
    m_growing.Shrink();
    // Must follow Shrink: the reset needs exactly 2 inputs, and the index limit applied next
    // depends on the final count.
    ResetWhenUnlinked();
    KeepCachedIndexInRange();
}

void CInstInputSelector::OnOutLinkChanged(short /*outIndex*/)
{
    const int wanted = m_outputs[0]->GetDownstreamType();
    if (m_valueType == Template && wanted != Template && wanted != None) {
        m_valueType = m_newInputType = wanted;
        ApplyTypes();
    }
    ResetWhenUnlinked();
    m_growing.Last()->SetType(Template);
}

void CInstInputSelector::ResetWhenUnlinked()
{
    // Nothing linked at all, the Index input included: undecided again.
    if (GetInputCount() != 2 || m_inputs[0]->GetLinkCount() > 0 || m_inputs[1]->GetLinkCount() > 0
        || m_outputs[0]->GetLinkCount() > 0)
        return;
    m_valueType = m_newInputType = Template;
    ApplyTypes();
}

void CInstInputSelector::KeepCachedIndexInRange()
{
    if (m_cachedIndex == -2)
        return;
    // Below 3 inputs the upper limit would be -1, so the cache goes back to unread. Otherwise it
    // is lowered: a cached 4 becomes 2 when 5 inputs remain.
    if (GetInputCount() < 3)
        m_cachedIndex = -2;
    else
        m_cachedIndex = std::min(m_cachedIndex, GetInputCount() - 3);
}

CInConnector* CInstInputSelector::AddInputConnector(short index)
{
    // The wanted input must lie before the bottom one: for index 4 and 3 inputs, three are
    // appended, giving 6. A refused Append has to end the loop, since the count would no longer
    // rise.
    while (index >= GetInputCount() - 1)
        if (!m_growing.Append(m_newInputType))
            break;
    return GetInput(index);
}

// ===========================================================================
// Triggers
// ===========================================================================

void CInstInputSelector::L2R_TriggerId(int stamp, short index)
{
    if (index != 0) {
        if (index == SelectIndex(stamp) + 1)
            m_outputs[0]->SendTrigger(stamp);
        return;
    }
    // Taken before SelectIndex, which overwrites the cache; afterwards the change could not be
    // seen.
    const int previous = m_cachedIndex;
    if (SelectIndex(stamp) == previous)
        return;
    CSynthBase* root = GetRoot();
    // Compiled code has the selected input's copy fixed in it, so a section with allocated offsets
    // is rebuilt before the trigger goes out. Other types need only the trigger, since their pulls
    // look up the selection at each call.
    if (root && m_bOffsetsAllocated && !pf::data::IsCompileBlocked(root) && IsStreamType())
        RecompileDownstream();
    pf::data::RepaintWhereShown(*this);
    if (root)
        m_outputs[0]->SendTrigger(NextCallId());
}

void CInstInputSelector::RecompileDownstream()
{
    const int stamp = NextCallId();
    m_outputs[0]->OffsetChange(stamp);
    // Taken after the offset change has gone out, and held through the compile until return.
    std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
    m_outputs[0]->Compile(NextCallId());
}

// ===========================================================================
// Stream section
// ===========================================================================

void CInstInputSelector::R2L_AllocateOffsets(int passStamp, int& offset, short /*index*/)
{
    // An output linked to several consumers can be reached more than once in a pass; without the
    // stamp test each visit would take another slot.
    if (!IsStreamType() || passStamp == m_allocationPass)
        return;
    m_allocationPass = passStamp;
    m_outputSlot = offset;
    // One slot holds the 16 bytes that movaps copies. It needs an aligned address, and steps of 16
    // keep an aligned offset aligned: 32 on entry gives slot 32 and passes 48 to the inputs.
    offset += 16;
    for (CInConnector* input : StreamInputs())
        input->AllocateOffsets(passStamp, offset);
    m_bOffsetsAllocated = true;
}

int CInstInputSelector::R2L_GetOffset(short /*index*/)
{
    return IsStreamType() ? m_outputSlot : 0;
}

void CInstInputSelector::R2L_Compile(
    int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code, short /*index*/)
{
    // The range test must stand before the array access. Each stage remembers its own pass, so
    // stages 0 to 3 can share one stamp and still run once each.
    if (!IsStreamType() || stage < 0 || stage > 3 || m_compilePasses[stage] == passStamp)
        return;
    m_compilePasses[stage] = passStamp;
    CInConnector* input = m_inputs[size_t(SelectIndex(passStamp) + 1)];
    // The input's own code goes first, so that its slot is filled when the copy runs. Unselected
    // inputs are not compiled from here.
    input->Compile(passStamp, dataBase, stage, code);
    if (stage == 1)
        pf::data::EmitSlotCopy(code, input->GetOffset(), m_outputSlot);
}

void CInstInputSelector::R2L_InitData(int passStamp, CInitDataContext* context, short /*index*/)
{
    // The phase is not part of this test: a second phase under the same stamp would return here,
    // so each phase needs its own stamp.
    if (!IsStreamType() || !context || passStamp == m_initDataPass)
        return;
    m_initDataPass = passStamp;
    CInConnector* selected = m_inputs[size_t(SelectIndex(passStamp) + 1)];
    selected->InitData(passStamp, context);
    // The first phase reaches only the selected input; a later one also reaches the others, after
    // it and inside the inactive scope.
    if (context->m_bFirstPhase)
        return;
    pf::data::InactiveScope inactive(context);
    for (CInConnector* input : StreamInputs())
        if (input != selected)
            input->InitData(passStamp, context);
}

void CInstInputSelector::R2L_InitSound(int passStamp, CSoundProcessBase* process, int lane, short /*index*/)
{
    // Stamp and lane together identify a call, so one pass can cover several lanes. Only the
    // latest pair is kept: lanes 0, 1, 0 in one pass would run lane 0 twice.
    if (!IsStreamType() || (passStamp == m_initSoundPass && lane == m_voiceInitLane))
        return;
    m_initSoundPass = passStamp;
    m_voiceInitLane = lane;
    CInConnector* selected = m_inputs[size_t(SelectIndex(passStamp) + 1)];
    for (CInConnector* input : StreamInputs()) {
        if (input == selected) {
            input->InitSound(passStamp, process, lane);
            continue;
        }
        // Lasts for one turn of the loop, so a selected input that comes after unselected ones is
        // initialised outside it.
        pf::data::InactiveScope inactive(process);
        input->InitSound(passStamp, process, lane);
    }
}

void CInstInputSelector::L2R_ReLink(int stamp, short /*index*/)
{
    if (stamp == m_relinkStamp)
        return;
    // Recorded before going downstream, so a call that comes back with the same stamp ends at
    // once.
    m_relinkStamp = stamp;
    m_outputs[0]->OffsetChange(stamp);
    m_outputs[0]->Compile(stamp);
}

void CInstInputSelector::R2L_SetInOutType(int stamp, int type, short /*index*/)
{
    if (stamp == m_lastPropagationStamp)
        return;
    m_lastPropagationStamp = stamp;
    // Stops short of the bottom input: with 5 inputs, 1 to 3 take the type.
    for (size_t i = 1; i + 1 < m_inputs.size(); ++i) {
        m_inputs[i]->SetType(type);
        m_inputs[i]->SetInOutType(stamp, type);
    }
    m_outputs[0]->SetType(type);
    m_valueType = m_newInputType = type;
}

// ===========================================================================
// Bus elements: the getters' compile list along output 0
// ===========================================================================

void CInstInputSelector::L2R_BusGetCompileInsts(
    CString busName, int stamp, CInstPtrArray* list, short /*index*/)
{
    m_outputs[0]->BusGetCompileInsts(busName, stamp, list);
}

// ===========================================================================
// Pulls and requests on output 0
// ===========================================================================

void CInstInputSelector::R2L_ReleaseMouseCapture(int stamp, short /*index*/)
{
    // Null when there is no value input besides the bottom one; the request then ends here.
    if (CInConnector* input = SelectedInput(stamp))
        input->ReleaseMouse(stamp);
}

// ===========================================================================
// Events from upstream
// ===========================================================================
