/*
 * Applies and reverses edits to links, holding on to the link object so that the same one goes out
 * and comes back. Around a change to a link the actions keep the edit text of a value component,
 * the values of the synth and, where a link leaves its place, that place. This state is saved
 * before the link changes and given back after it, in the order link, places, text, values. An
 * action owns its link only while the link is out of the schematic, which m_bDone tells the
 * destructors. CloneFor makes the same edit for a synchronised module, on the counterpart
 * components.
 */
#include "editor/undo/UndoLinkActions.h"

#include <algorithm>
#include <utility>

#include "core/graph/InConnector.h"
#include "core/graph/InstBase.h"
#include "core/graph/Link.h"
#include "core/graph/OutConnector.h"
#include "editor/references/LinkRef.h"
#include "editor/operations/SchematicModifier.h"

namespace {

// The value components whose edit text a new link into them replaces.
bool KeepsEditText(int typeId)
{
    return typeId == 11 || typeId == 29 || typeId == 88 || typeId == 406 || typeId == 236;
}

bool AnyWireless(const std::vector<CInstRef>& ends)
{
    return std::any_of(ends.begin(), ends.end(), [](const CInstRef& ref) { return ref.IsWireless(); });
}

// Relinks each wireless component; whether there was one.
bool RelinkEnds(const std::vector<CInstRef>& ends)
{
    // There is no early exit: when both ends are wireless each has to be relinked, so a search
    // that stops at the first match would not do.
    bool relinked = false;
    for (const CInstRef& ref : ends) {
        if (ref.IsWireless()) {
            ref.RelinkWireless();
            relinked = true;
        }
    }
    return relinked;
}

void RetriggerEnds(const CInstRef& start, const CInstRef& end)
{
    start.RetriggerWirelessInput();
    end.RetriggerWirelessOutput();
}

// An input number the component does not have counts as compiled. Testing it first also keeps
// GetInputType from being asked about such a number.
bool CompiledInput(const CInstRef& inst, int input)
{
    return !inst.IsInputNumber(input) || IsCompiledKind(inst.GetInputType(input));
}

// A null link, or one without a start connector, gives a reference to no component.
// CUndoRemoveInputLink depends on this before its first Do, when it has no link yet.
CInstRef OwnerOfStart(const CLink* link)
{
    return CInstRef(link && link->GetStart() ? link->GetStart()->GetOwner() : nullptr);
}

CInstRef OwnerOfEnd(const CLink* link)
{
    return CInstRef(link && link->GetEnd() ? link->GetEnd()->GetOwner() : nullptr);
}

} // namespace

// ===========================================================================
// CKeptEditText
// ===========================================================================

void CKeptEditText::Save(const CInstRef& inst)
{
    // Cleared first, so that an early return below leaves nothing over from an earlier call and
    // Restore then does nothing.
    m_bSaved = false;
    if (!inst.m_pInst || !KeepsEditText(inst.GetTypeId()))
        return;
    CPtrArray items = inst.m_pInst->GetEditItems();
    if (items.empty() || !items[0])
        return;
    // The first edit item is read as a CString, which only the component types let through above
    // are taken to have. The text is copied, as the component's own changes when a link comes in.
    m_text = *static_cast<const CString*>(items[0]);
    m_bSaved = true;
}

bool CKeptEditText::EnableLink(CLink* link) const
{
    return CInstRef::EnableLink(link, !m_bSaved);
}

void CKeptEditText::Restore(const CInstRef& inst) const
{
    if (!m_bSaved || !inst.m_pInst)
        return;
    // A text that came back with the link is not edited again: the edit
    // would send the value on once more (round a loop, into the component
    // itself).
    const CPtrArray now = inst.m_pInst->GetEditItems();
    if (!now.empty() && now[0] && *static_cast<const CString*>(now[0]) == m_text)
        return;
    // The edit gets a local copy, so m_text stays as saved for a later undo.
    CString text = m_text;
    CPtrArray items{&text};
    inst.m_pInst->OnEditDone(&items);
}

// ===========================================================================
// CUndoAddLink
// ===========================================================================

CUndoAddLink::CUndoAddLink(CSchematicModifier* modifier, const CInstRef& start, int startNumber,
    const CInstRef& end, int endInput, bool grouped)
    : CUndoAction(modifier, grouped), m_start(start), m_startNumber(startNumber), m_end(end), m_endInput(endInput)
{
    // Saved once, before the link exists; by the time of an undo the component would show the
    // value the link brought.
    m_endText.Save(m_end);
}

CUndoAddLink::~CUndoAddLink()
{
    // While not done, the link is out and belongs to the action. If Do never ran the pointer is
    // null, and deleting null does nothing.
    if (!m_bDone)
        delete m_pLink;
}

void CUndoAddLink::Do()
{
    if (!IsLive())
        return;
    // The values are saved before the link is in, since its coming in can change what the undo has
    // to give back.
    m_values.Save(m_pModifier->GetSynth());
    if (m_pLink)
        CInstRef::EnableLinkAsNew(m_pLink);
    else
        m_pLink = m_start.CreateLink(m_startNumber, m_end, m_endInput, true);
}

void CUndoAddLink::Undo()
{
    if (!IsLive())
        return;
    // The link goes out first, so that the text is given back to a component it no longer feeds.
    // That edit can send values on, so the kept values come last.
    CInstRef::DisableLink(m_pLink);
    m_endText.Restore(m_end);
    m_values.Restore();
}

// Puts the kept link in again rather than making a second one, so another action holding its
// pointer, such as CUndoLinkPoints, still means the same link.
void CUndoAddLink::Redo()
{
    if (!IsLive())
        return;
    m_values.Save(m_pModifier->GetSynth());
    CInstRef::EnableLinkAsNew(m_pLink);
}

bool CUndoAddLink::NeedsRecompile() const
{
    return !m_start.IsOutputNumber(m_startNumber) || !m_end.IsInputNumber(m_endInput)
        || IsCompiledKind(m_start.GetConnectorType(m_startNumber)) || IsCompiledKind(m_end.GetInputType(m_endInput));
}

bool CUndoAddLink::InvolvesWireless() const
{
    return AnyWireless({m_start, m_end});
}

void CUndoAddLink::AfterApply(bool, bool, bool)
{
    RetriggerEnds(m_start, m_end);
}

bool CUndoAddLink::RelinkWireless(bool, bool, bool)
{
    return RelinkEnds({m_start, m_end});
}

std::unique_ptr<CUndoAction> CUndoAddLink::CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const
{
    // The copy gets no link, so its own Do creates one. Its constructor saves the edit text of the
    // mapped end, not of this one.
    auto copy = std::make_unique<CUndoAddLink>(m_pModifier, m_start.MapToCopy(sourceRoot, copyRoot, copyRoot.m_bFlag),
        m_startNumber, m_end.MapToCopy(sourceRoot, copyRoot, copyRoot.m_bFlag), m_endInput, m_bGrouped);
    InitCopy(*copy, sourceRoot, copyRoot);
    return copy;
}

// ===========================================================================
// CUndoDeleteLink
// ===========================================================================

CUndoDeleteLink::CUndoDeleteLink(
    CSchematicModifier* modifier, const CInstRef& start, int startNumber, const CInstRef& end, int endInput)
    : CUndoAction(modifier), m_start(start), m_startNumber(startNumber), m_end(end), m_endInput(endInput)
{ }

CUndoDeleteLink::~CUndoDeleteLink()
{
    // The reverse of CUndoAddLink: done means the link is out and belongs to the action, undone
    // means the schematic has it back.
    if (m_bDone)
        delete m_pLink;
}

void CUndoDeleteLink::Do()
{
    if (!IsLive())
        return;
    // Kept once found, because a later search by ends and numbers could hit another link between
    // the same two connectors.
    if (!m_pLink)
        m_pLink = m_end.FindInputLinkObjectFrom(m_endInput, m_start, m_startNumber);
    m_endText.Save(m_end);
    m_values.Save(m_pModifier->GetSynth());
    // The places are recorded while the link is still in them, before DisableLink. Clearing drops
    // those of an earlier Do.
    m_places.Clear();
    m_places.Record(m_pLink);
    CInstRef::DisableLink(m_pLink);
}

void CUndoDeleteLink::Undo()
{
    // If the link cannot be put back, places, text and values stay untouched, as they belong to a
    // state with the link in it.
    if (!IsLive() || !m_endText.EnableLink(m_pLink))
        return;
    m_places.Restore();
    m_endText.Restore(m_end);
    m_values.Restore();
}

bool CUndoDeleteLink::NeedsRecompile() const
{
    return CompiledInput(m_end, m_endInput);
}

bool CUndoDeleteLink::InvolvesWireless() const
{
    return AnyWireless({m_start, m_end});
}

void CUndoDeleteLink::AfterApply(bool, bool, bool)
{
    RetriggerEnds(m_start, m_end);
}

bool CUndoDeleteLink::RelinkWireless(bool, bool, bool)
{
    return RelinkEnds({m_start, m_end});
}

std::unique_ptr<CUndoAction> CUndoDeleteLink::CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const
{
    auto copy = std::make_unique<CUndoDeleteLink>(m_pModifier,
        m_start.MapToCopy(sourceRoot, copyRoot, copyRoot.m_bFlag), m_startNumber,
        m_end.MapToCopy(sourceRoot, copyRoot, copyRoot.m_bFlag), m_endInput);
    InitCopy(*copy, sourceRoot, copyRoot);
    return copy;
}

// ===========================================================================
// CUndoRemoveInputLink
// ===========================================================================

CUndoRemoveInputLink::CUndoRemoveInputLink(CSchematicModifier* modifier, const CInstRef& inst, int input)
    : CUndoAction(modifier), m_inst(inst), m_input(input)
{ }

CUndoRemoveInputLink::~CUndoRemoveInputLink()
{
    if (m_bDone)
        delete m_pLink;
}

void CUndoRemoveInputLink::Do()
{
    if (!IsLive())
        return;
    // Which link is last is settled once. With A and B on the input B is taken, and if C stands
    // behind it at a later Do, B is still the one taken.
    if (!m_pLink)
        m_pLink = m_inst.GetLastInputLink(m_input);
    m_text.Save(m_inst);
    m_values.Save(m_pModifier->GetSynth());
    m_places.Clear();
    m_places.Record(m_pLink);
    CInstRef::DisableLink(m_pLink);
}

void CUndoRemoveInputLink::Undo()
{
    if (!IsLive() || !m_text.EnableLink(m_pLink))
        return;
    m_places.Restore();
    m_text.Restore(m_inst);
    m_values.Restore();
}

// The action is given only the input's component, so the far end has to be read from the link
// itself, even while the link is out.
std::vector<CInstRef> CUndoRemoveInputLink::LinkEnds() const
{
    return {OwnerOfStart(m_pLink), OwnerOfEnd(m_pLink)};
}

bool CUndoRemoveInputLink::NeedsRecompile() const
{
    return CompiledInput(m_inst, m_input);
}

bool CUndoRemoveInputLink::InvolvesWireless() const
{
    return AnyWireless(LinkEnds());
}

void CUndoRemoveInputLink::AfterApply(bool, bool, bool)
{
    OwnerOfStart(m_pLink).RetriggerWirelessInput();
}

bool CUndoRemoveInputLink::RelinkWireless(bool, bool, bool)
{
    return RelinkEnds(LinkEnds());
}

std::unique_ptr<CUndoAction> CUndoRemoveInputLink::CloneFor(
    const CInstRef& sourceRoot, const CInstRef& copyRoot) const
{
    auto copy = std::make_unique<CUndoRemoveInputLink>(
        m_pModifier, m_inst.MapToCopy(sourceRoot, copyRoot, copyRoot.m_bFlag), m_input);
    InitCopy(*copy, sourceRoot, copyRoot);
    return copy;
}

// ===========================================================================
// CUndoMoveLinkEnd
// ===========================================================================

CUndoMoveLinkEnd::CUndoMoveLinkEnd(
    CSchematicModifier* modifier, const CInstRef& from, int fromInput, const CInstRef& to, int toInput)
    : CUndoAction(modifier), m_from(from), m_fromInput(fromInput), m_to(to), m_toInput(toInput)
{ }

void CUndoMoveLinkEnd::Do()
{
    if (!IsLive())
        return;
    // The link stays in the schematic whether the action is done or undone, so this class has no
    // destructor that deletes it.
    if (!m_pLink)
        m_pLink = m_from.GetLastInputLink(m_fromInput);
    m_fromText.Save(m_from);
    m_toText.Save(m_to);
    m_values.Save(m_pModifier->GetSynth());
    m_places.Clear();
    m_places.Record(m_pLink);
    CInstRef::MoveLinkEnd(m_pLink, m_to, m_toInput);
}

void CUndoMoveLinkEnd::Undo()
{
    // The link has to be back on its old input before its recorded place there can be restored.
    if (!IsLive() || !CInstRef::MoveLinkEnd(m_pLink, m_from, m_fromInput))
        return;
    m_places.Restore();
    m_toText.Restore(m_to);
    m_fromText.Restore(m_from);
    m_values.Restore();
}

bool CUndoMoveLinkEnd::NeedsRecompile() const
{
    return IsCompiledKind(m_from.GetInputType(m_fromInput)) || IsCompiledKind(m_to.GetInputType(m_toInput));
}

bool CUndoMoveLinkEnd::InvolvesWireless() const
{
    return AnyWireless({m_from, m_to});
}

void CUndoMoveLinkEnd::AfterApply(bool, bool, bool)
{
    // Both components stand at the receiving end of the link, one before the move and one after,
    // so both are treated as RetriggerEnds treats an end.
    m_from.RetriggerWirelessOutput();
    m_to.RetriggerWirelessOutput();
}

bool CUndoMoveLinkEnd::RelinkWireless(bool, bool, bool)
{
    return RelinkEnds({m_from, m_to});
}

std::unique_ptr<CUndoAction> CUndoMoveLinkEnd::CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const
{
    auto copy = std::make_unique<CUndoMoveLinkEnd>(m_pModifier,
        m_from.MapToCopy(sourceRoot, copyRoot, copyRoot.m_bFlag), m_fromInput,
        m_to.MapToCopy(sourceRoot, copyRoot, copyRoot.m_bFlag), m_toInput);
    InitCopy(*copy, sourceRoot, copyRoot);
    return copy;
}

// ===========================================================================
// CUndoReorderLink
// ===========================================================================

CUndoReorderLink::CUndoReorderLink(
    CSchematicModifier* modifier, const CInstRef& inst, int input, int from, int to, bool grouped)
    : CUndoAction(modifier, grouped), m_inst(inst), m_input(input), m_from(from), m_to(to)
{ }

void CUndoReorderLink::Do()
{
    if (!IsLive())
        return;
    m_values.Save(m_pModifier->GetSynth());
    m_inst.MoveInputLinkOrder(m_input, m_from, m_to);
}

void CUndoReorderLink::Undo()
{
    if (!IsLive())
        return;
    // The positions are swapped. With links A, B, C, from -1 and to 0, Do gives C, A, B; the undo
    // moves position 0 to -1, the last, and gives A, B, C again.
    m_inst.MoveInputLinkOrder(m_input, m_to, m_from);
    m_values.Restore();
}

bool CUndoReorderLink::NeedsRecompile() const
{
    return IsCompiledKind(m_inst.GetInputType(m_input));
}

std::unique_ptr<CUndoAction> CUndoReorderLink::CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const
{
    auto copy = std::make_unique<CUndoReorderLink>(
        m_pModifier, m_inst.MapToCopy(sourceRoot, copyRoot, copyRoot.m_bFlag), m_input, m_from, m_to, IsGrouped());
    InitCopy(*copy, sourceRoot, copyRoot);
    return copy;
}

// ===========================================================================
// CUndoLinkPoints
// ===========================================================================

CUndoLinkPoints::CUndoLinkPoints(CSchematicModifier* modifier, CLink* link, std::vector<Gdiplus::PointF> oldPoints,
    std::vector<Gdiplus::PointF> newPoints)
    : CUndoAction(modifier),
      m_pLink(link),
      m_oldPoints(std::move(oldPoints)),
      m_newPoints(std::move(newPoints)),
      m_zoom(modifier ? modifier->GetZoom() : 0.0f)
{ }

void CUndoLinkPoints::Do()
{
    // Do and Undo both pass the stored zoom, not the current one, as the points are pixels
    // measured at it.
    if (IsLive())
        CLinkRef(m_pLink).SetBendPoints(m_newPoints, m_zoom);
}

void CUndoLinkPoints::Undo()
{
    if (IsLive())
        CLinkRef(m_pLink).SetBendPoints(m_oldPoints, m_zoom);
}

std::unique_ptr<CUndoAction> CUndoLinkPoints::CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const
{
    const CInstRef start = OwnerOfStart(m_pLink);
    const CInstRef end = OwnerOfEnd(m_pLink);
    if (start.IsEmpty() || end.IsEmpty())
        return nullptr;
    const CInstRef startCopy = start.MapToCopy(sourceRoot, copyRoot, copyRoot.m_bFlag);
    const CInstRef endCopy = end.MapToCopy(sourceRoot, copyRoot, copyRoot.m_bFlag);
    // The start is numbered with inputs before outputs: with 3 inputs, output index 1 is number 4.
    // The end takes its plain input index.
    CLink* link = endCopy.FindInputLinkObjectFrom(
        m_pLink->GetEnd()->m_index, startCopy, start.GetInputCount() + m_pLink->GetStart()->m_index);
    if (!link)
        return nullptr;
    auto copy = std::make_unique<CUndoLinkPoints>(m_pModifier, link, m_oldPoints, m_newPoints);
    // The constructor takes the modifier's present zoom, but the copied points are pixels at this
    // action's zoom.
    copy->m_zoom = m_zoom;
    InitCopy(*copy, sourceRoot, copyRoot);
    return copy;
}
