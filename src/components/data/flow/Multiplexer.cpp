/*
 * Routes one value input to whichever output the Index input selects, for triggers, events and the
 * stream code alike. Left-to-right calls go on through the selected output, while most
 * right-to-left calls end at input 1. Since several outputs lead back to that one input, the
 * stream passes remember their stamp so that upstream is not run twice. The value type starts
 * undecided, is taken from a link on either side, and falls back when nothing is linked. The
 * bottom output is a free Template connector, and link changes grow or shrink the list around it.
 */
#include "components/data/flow/Multiplexer.h"

#include <algorithm>
#include <cstring>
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

// The growing helper keeps a reference to the base's output list, with a minimum of one output,
// and puts new ones in pin column 6.
CInstMultiplexer::CInstMultiplexer(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstRoutingBase(root, parent, symbol, gridX, gridY),
      m_growing(*this, m_outputs, 1, 6)
{ }

// ===========================================================================
// Selection and types
// ===========================================================================

int CInstMultiplexer::SelectIndex(int stamp)
{
    // The bottom output is only a place for the next link, so it cannot be selected: four outputs
    // allow indices 0 to 2.
    return SelectClamped(stamp, GetOutputCount() - 2);
}

COutConnector* CInstMultiplexer::SelectedOutput(int stamp)
{
    return m_outputs[size_t(SelectIndex(stamp))];
}

CInConnector* CInstMultiplexer::RoutedInput(short outIndex, int stamp)
{
    // Pulls through an unselected output find no input, so the value does not leak into the
    // branches that are switched off.
    return outIndex == SelectIndex(stamp) ? m_inputs[1] : nullptr;
}

COutConnector* CInstMultiplexer::RoutedOutput(short /*inIndex*/, int stamp)
{
    return SelectedOutput(stamp);
}

void CInstMultiplexer::ApplyTypes()
{
    // This retypes the bottom output as well, so callers that need it free set it back to Template
    // afterwards.
    for (COutConnector* output : m_outputs)
        output->SetType(m_valueType);
    m_inputs[1]->SetType(m_valueType);
}

std::vector<CInConnector*> CInstMultiplexer::StreamInputs() const
{
    return {m_inputs[1]};
}

std::vector<COutConnector*> CInstMultiplexer::StreamOutputs() const
{
    return m_outputs;
}

CInConnector* CInstMultiplexer::BusInput()
{
    return m_inputs[1];
}

// ===========================================================================
// Schematic drawing
// ===========================================================================

void CInstMultiplexer::DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom)
{
    if (!graphics || zoom == 0.0f)
        return;
    // -2 means that no selection is known yet; it has to be resolved before the line's end can be
    // computed.
    if (m_cachedIndex == -2)
        SelectIndex(NextCallId());
    // Grows two rows per output but never below 7: one output gives 7, three give 9.
    const float height = float(std::max(2 * GetOutputCount() + 3, 7));
    const float lineFrom = y / zoom + 5.0f;
    // Ends at the selected output's pin row: index 1 lies 5 rows below the box's top.
    const float lineTo = float(m_gridY) + float(2 * m_cachedIndex + 3);
    pf::data::DrawRoutingBox(
        graphics, x, y, zoom, height, lineFrom, lineTo, pf::data::RoutingLineColour(m_inputs[1], m_outputs));
    pf::data::DrawRoutingPins(*this, graphics, x, y, zoom);
}

// ===========================================================================
// Stored form
// ===========================================================================

void CInstMultiplexer::LoadData(CArchive& archive, WORD /*fileVersion*/)
{
    int32_t extra = 0;
    int32_t type = 0;
    archive >> extra >> type;
    // Checked before any output is made, so a damaged count cannot drive the loop below; the
    // exception ends the load.
    if (extra < 0 || extra > kMaxExtraOutputs) {
        ReportMessage("A Multiplexer stores %d outputs; at most %d are possible",
            int(extra) + 1, kMaxExtraOutputs + 1);
        throw CArchiveException(CArchiveException::badIndex, CString());
    }
    m_valueType = pf::data::StoredConnectorType(type);
    for (int i = 0; i < extra; ++i)
        m_growing.Append(m_valueType);
    ApplyTypes();
    m_growing.Last()->SetType(Template);
}

void CInstMultiplexer::SaveData(CArchive& archive)
{
    // Stores the outputs beyond the first, because LoadData appends to the one that already
    // exists.
    archive << int32_t(GetOutputCount() - 1) << int32_t(m_valueType);
}

// ===========================================================================
// Connector upkeep
// ===========================================================================

void CInstMultiplexer::OnInLinkChanged(short inIndex)
{
    const int type = m_inputs[1]->GetSourceType();
    // Forgetting the selection makes the next draw or Index trigger work it out anew rather than
    // rely on the old link's value.
    if (inIndex == 0 && m_inputs[0]->GetLinkCount() == 0)
        m_cachedIndex = -2;
    // The first link with a real type decides; later links do not change a type already chosen.
    if (m_valueType == Template && type != Template && type != None) {
        m_valueType = type;
        ApplyTypes();
    }
    m_growing.Grow(m_valueType);
    m_growing.Shrink();
    ResetWhenUnlinked();
    // Applying the type above may have covered the bottom output, so it is made free again last.
    m_growing.Last()->SetType(Template);
}

void CInstMultiplexer::OnOutLinkChanged(short outIndex)
{
    // Must run before the lookup below: undo can attach the link to a spare, which has no place in
    // the output list until Grow brings it back.
    m_growing.Grow(m_valueType);
    const int wanted
        = outIndex < GetOutputCount() ? m_outputs[size_t(outIndex)]->GetDownstreamType() : Template;
    if (m_valueType == Template && wanted != Template && wanted != None)
        m_valueType = wanted;
    // Runs after the type is settled, since Grow may have handed out the old, undecided one.
    ApplyTypes();
    m_growing.Shrink();
    ResetWhenUnlinked();
    m_growing.Last()->SetType(Template);
}

void CInstMultiplexer::ResetWhenUnlinked()
{
    // Nothing linked at all, the Index input included: undecided again.
    if (GetOutputCount() != 1 || m_inputs[0]->GetLinkCount() > 0 || m_inputs[1]->GetLinkCount() > 0
        || m_outputs[0]->GetLinkCount() > 0)
        return;
    m_valueType = Template;
    ApplyTypes();
}

COutConnector* CInstMultiplexer::AddOutputConnector(short index)
{
    // Appends until the wanted output is no longer the bottom one: index 2 needs four outputs. The
    // break ends the loop when the list is at its limit.
    while (index >= GetOutputCount() - 1)
        if (!m_growing.Append(m_valueType))
            break;
    return GetOutput(index);
}

// ===========================================================================
// Triggers
// ===========================================================================

void CInstMultiplexer::L2R_TriggerId(int stamp, short index)
{
    // Taken before SelectIndex, which refreshes the cached index; read afterwards, the two would
    // always match.
    const int previous = m_cachedIndex;
    const int selected = SelectIndex(stamp);
    // An Index trigger that leaves the selection alone sends nothing, while a trigger on the value
    // input goes through regardless.
    if (index == 0 && selected == previous)
        return;
    m_outputs[size_t(selected)]->SendTrigger(stamp);
    if (index != 0)
        return;
    CSynthBase* root = GetRoot();
    // Compiled stream code has the old route built in, so a switch needs a recompile, but only
    // once offsets have been allocated and while compiling is not blocked.
    if (root && m_bOffsetsAllocated && !pf::data::IsCompileBlocked(root) && IsStreamType())
        RecompileDownstream();
    pf::data::RepaintWhereShown(*this);
}

void CInstMultiplexer::RecompileDownstream()
{
    // Covers every output, since the one switched off must fall silent just as the new one must
    // start.
    for (COutConnector* output : m_outputs) {
        output->OffsetChange(NextCallId());
        // The engine lock is taken per output and only around Compile, so it is released between
        // two outputs and not held during the offset change.
        std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
        output->Compile(NextCallId());
    }
}

// ===========================================================================
// Stream section
// ===========================================================================

void CInstMultiplexer::R2L_AllocateOffsets(int passStamp, int& offset, short /*index*/)
{
    // Each linked output can lead here in the same pass; a second run would hand out new slots and
    // invalidate offsets already given.
    if (!IsStreamType() || passStamp == m_allocationPass)
        return;
    m_allocationPass = passStamp;
    m_outputSlots.clear();
    for (size_t i = 0; i < m_outputs.size(); ++i) {
        // One 16-byte slot per output: starting at 64, three outputs get 64, 80 and 96, and the
        // input side continues from 112.
        m_outputSlots.push_back(offset);
        offset += 16;
    }
    m_inputs[1]->AllocateOffsets(passStamp, offset);
    m_bOffsetsAllocated = true;
}

int CInstMultiplexer::R2L_GetOffset(short index)
{
    return index >= 0 && size_t(index) < m_outputSlots.size() ? m_outputSlots[size_t(index)] : 0;
}

void CInstMultiplexer::R2L_Compile(int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code, short index)
{
    // The stage indexes the four remembered pass stamps, so anything outside 0 to 3 must be turned
    // away first.
    if (!IsStreamType() || stage < 0 || stage > 3)
        return;
    if (index != SelectIndex(passStamp)) {
        // Nothing feeds an unselected output: its slot reads zero.
        if (dataBase && index >= 0 && size_t(index) < m_outputSlots.size())
            std::memset(dataBase + m_outputSlots[size_t(index)], 0, 16);
        return;
    }
    // The selected output may feed several receivers; upstream code is emitted once per stage and
    // pass. Unselected outputs have returned above and so cannot use up this mark.
    if (m_compilePasses[stage] == passStamp)
        return;
    m_compilePasses[stage] = passStamp;
    m_inputs[1]->Compile(passStamp, dataBase, stage, code);
    // The copy follows the input's own code, so the selected slot receives the value computed in
    // the same run.
    if (stage == 1)
        pf::data::EmitSlotCopy(code, m_inputs[1]->GetOffset(), R2L_GetOffset(index));
}

void CInstMultiplexer::R2L_InitData(int passStamp, CInitDataContext* context, short index)
{
    if (!IsStreamType() || !context)
        return;
    const bool selected = index == SelectIndex(passStamp);
    // The first phase goes upstream through the selected output, the other phase through an
    // unselected one. Each keeps its own stamp, so the first does not block the second within a
    // pass.
    if (context->m_bFirstPhase) {
        if (!selected || passStamp == m_singleChainPass)
            return;
        m_singleChainPass = passStamp;
        m_inputs[1]->InitData(passStamp, context);
        return;
    }
    if (selected || passStamp == m_initDataPass)
        return;
    m_initDataPass = passStamp;
    // Lasts until the function returns and so covers the whole upstream call.
    pf::data::InactiveScope inactive(context);
    m_inputs[1]->InitData(passStamp, context);
}

void CInstMultiplexer::R2L_InitSound(int passStamp, CSoundProcessBase* process, int lane, short /*index*/)
{
    if (!IsStreamType())
        return;
    // Called only to refresh the cached selection; the result is not needed because the input is
    // initialised for any output.
    SelectIndex(passStamp);
    // Both must match to skip, so lanes 0 and 1 of one pass are each initialised, while a second
    // output asking for the same lane is not served twice.
    if (passStamp == m_initSoundPass && lane == m_voiceInitLane)
        return;
    m_initSoundPass = passStamp;
    m_voiceInitLane = lane;
    m_inputs[1]->InitSound(passStamp, process, lane);
}

void CInstMultiplexer::L2R_ReLink(int stamp, short /*index*/)
{
    if (stamp == m_relinkStamp)
        return;
    m_relinkStamp = stamp;
    SelectedOutput(stamp)->Compile(stamp);
}

void CInstMultiplexer::R2L_SetInOutType(int stamp, int type, short /*index*/)
{
    if (stamp == m_lastPropagationStamp)
        return;
    // Recorded before passing the type on, so a call that returns here with the same stamp stops
    // instead of circling.
    m_lastPropagationStamp = stamp;
    // Stops one short of the end to leave the bottom output as a free Template connector.
    for (size_t i = 0; i + 1 < m_outputs.size(); ++i)
        m_outputs[i]->SetType(type);
    m_inputs[1]->SetType(type);
    m_inputs[1]->SetInOutType(stamp, type);
    m_valueType = type;
}

// ===========================================================================
// Bus elements: the getters' compile list along the selected output
// ===========================================================================

void CInstMultiplexer::L2R_BusGetCompileInsts(
    CString busName, int stamp, CInstPtrArray* list, short /*index*/)
{
    SelectedOutput(stamp)->BusGetCompileInsts(busName, stamp, list);
}

// ===========================================================================
// Pulls and requests through output k
// ===========================================================================

void CInstMultiplexer::R2L_ReleaseMouseCapture(int stamp, short /*index*/)
{
    // Goes to the value input without checking the selection, so a request from an output that has
    // since been switched off still gets through.
    m_inputs[1]->ReleaseMouse(stamp);
}

// ===========================================================================
// Events from upstream, to the selected output
// ===========================================================================

void CInstMultiplexer::L2R_GetGuiInsts(int stamp, CInstPtrArray* list, short /*index*/)
{
    // The selection is resolved with the event's own stamp, so only the branch behind the current
    // output adds to the list.
    SelectedOutput(stamp)->GetGuiInsts(stamp, list);
}

void CInstMultiplexer::L2R_GetWirelessOuts(int stamp, CInstPtrArray* list, short /*index*/)
{
    SelectedOutput(stamp)->GetWirelessOuts(stamp, list);
}

void CInstMultiplexer::L2R_ViewAreaChanged(int stamp, short /*index*/)
{
    // Branches behind the other outputs are not told of this change.
    SelectedOutput(stamp)->ViewAreaChanged(stamp);
}
