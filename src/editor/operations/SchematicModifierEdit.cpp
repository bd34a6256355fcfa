// CSchematicModifier's editing operations: moving, resizing, taking out and
// putting back components, Make Module, placing components and the rule
// that limits where a type may go, edit-control changes, the module toggles
// of the action panel, stepping through the content, the document's
// modified state and the copies of an edit for synchronised modules.
#include "editor/operations/SchematicModifier.h"

#include <algorithm>
#include <mutex>

#include "core/graph/Link.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/Symbol.h"
#include "core/symbol/SymbolLibrary.h"
#include "editor/window/GuiItems.h"
#include "editor/tools/SchematicNavigator.h"
#include "editor/window/SchematicWnd.h"
#include "editor/undo/UndoHistory.h"
#include "engine/EngineNeighbours.h"
#include "engine/Synth.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"

namespace {

using MutexLock = std::lock_guard<pf::RankedRecursiveMutex>;

// Edits run on lists of component references: most act on the selection, the others on a list or
// component from the caller. Placing goes through one gate: PlacementRefused looks the type up in
// a table of id ranges and applies the row's rule to the engine and the target module, and only
// then does AddToolboxItem or CreateInstAt create anything. Make Module builds on the same path,
// then copies the components and rewires the links that crossed their edge. Changes to the content
// made under a lock take the graph mutex first, and the engine mutex after it where both are held.
// Failure shows as an empty reference or false.
constexpr int kModuleTypeId = 1;
// The name index of the bus pins: Make Module's boundary components.
constexpr int kBusNameIndex = 21;

// Null both for a component that is no module and for one that fails the cast. The placing
// functions treat that null as a refusal, and CollectCopies ends its descent on it.
CInstCustom* AsEditModule(const CInstRef& ref)
{
    return ref.IsModule() ? dynamic_cast<CInstCustom*>(ref.m_pInst) : nullptr;
}

// Compares identity, not content: two references are the same when they hold the same pointer, so
// two that hold null also match.
bool SameEditInst(const CInstRef& a, const CInstRef& b)
{
    return a.m_pInst == b.m_pInst;
}

// ----- The placement rule ------------------------------------------------------

// What limits a type: nothing, a module other than the root, one per
// engine, one per module.
enum class PlacementRule {
    kBoundary,       // Module Inputs and Outputs: only inside a module
    kXMidiIn,        // one per engine, none beside a PC-keyboard MIDI In
    kEngineDevice,   // one per engine
    kModuleGui,      // Module GUI
    kPropertiesGui,  // Module Properties GUI
    kTooltipHelp,    // one per module
    kModuleRelay,    // one per module, kept by the module
    kModuleOnce,     // one per module, found in its content
};

// Both ends of the range are included, so a single type has the same id twice.
struct PlacementRow {
    int firstId;
    int lastId;
    PlacementRule rule;
};

// One row per rule and range of type ids.
constexpr PlacementRow kPlacementRows[] = {
    {2, 5, PlacementRule::kBoundary},
    {6, 6, PlacementRule::kXMidiIn},
    {9, 10, PlacementRule::kEngineDevice},
    {16, 16, PlacementRule::kModuleGui},
    {23, 24, PlacementRule::kBoundary},
    {60, 61, PlacementRule::kBoundary},
    {73, 76, PlacementRule::kBoundary},
    {80, 83, PlacementRule::kBoundary},
    {91, 92, PlacementRule::kBoundary},
    {112, 115, PlacementRule::kBoundary},
    {122, 123, PlacementRule::kBoundary},
    {135, 136, PlacementRule::kBoundary},
    {138, 139, PlacementRule::kBoundary},
    {158, 158, PlacementRule::kEngineDevice},
    {160, 160, PlacementRule::kEngineDevice},
    {169, 169, PlacementRule::kEngineDevice},
    {170, 170, PlacementRule::kTooltipHelp},
    {187, 188, PlacementRule::kModuleRelay},
    {190, 190, PlacementRule::kModuleRelay},
    {202, 202, PlacementRule::kModuleRelay},
    {400, 400, PlacementRule::kPropertiesGui},
    {419, 419, PlacementRule::kBoundary},
    {427, 427, PlacementRule::kModuleOnce},
    {453, 453, PlacementRule::kModuleOnce},
};

// The ranges do not overlap, so at most one row matches and the order of rows does not matter.
// Type 74 falls in the row 73 to 76; type 77 falls in none and gives null, which means no limit. A
// new row must keep the ranges apart, or the earlier one wins.
const PlacementRow* FindPlacementRow(int typeId)
{
    for (const PlacementRow& row : kPlacementRows)
        if (typeId >= row.firstId && typeId <= row.lastId)
            return &row;
    return nullptr;
}

// The engine's component of a one-per-engine device type.
bool EngineHoldsDevice(const CSynth& engine, int typeId)
{
    // The default stands for type 169, the one remaining id with the kEngineDevice rule. Another
    // id given that rule needs its own case here, or it would be judged by the DirectSound output.
    switch (typeId) {
    case 9:
        return engine.m_pXLeftOut != nullptr;
    case 10:
        return engine.m_pXRightOut != nullptr;
    case 158:
        return engine.m_pAsioIn != nullptr;
    case 160:
        return engine.m_pAsioOut != nullptr;
    default:
        return engine.m_pDirectSoundOut != nullptr;
    }
}

// The component the module keeps of a relay kind.
CInstBase* ModuleRelay(const CInstCustom& module, int typeId)
{
    // The default answers for type 202, the last of the kModuleRelay ids. Type 188 is searched for
    // by type, while the others come from the module's own getters.
    switch (typeId) {
    case 187:
        return module.GetToChildMGuis();
    case 188:
        return module.FindInstByType(short(typeId));
    case 190:
        return module.GetOwnPresetManager();
    default:
        return module.GetToChildPresets();
    }
}

// The type an entry places: its symbol's, else its stored component's;
// -1 for neither.
int ToolboxTypeId(const CToolboxEntry& entry)
{
    // The -1 matches no placement row, so an entry with neither part is not refused by a rule;
    // AddToolboxItem then creates nothing and returns an empty reference.
    if (entry.m_pSymbol)
        return entry.m_pSymbol->GetTypeId();
    return entry.m_pTemplate ? entry.m_pTemplate->GetTypeId() : -1;
}

// Turns a yes or no into the limit's scale: 0 refuses the type, 1 lets one be placed, and -1,
// which this function does not give, means no limit.
int Allowed(bool allowed)
{
    return allowed ? 1 : 0;
}

// The limit of a rule in module m (null: none shown) of the engine.
int ApplyRule(PlacementRule rule, int typeId, const CSynth& engine, const CInstCustom* m)
{
    // False for a null module as well as for the root. The cases below test it before they touch
    // m, so its place at the front of each condition is what prevents a null dereference.
    const bool inner = m && m != engine.GetRootInstCustom();
    switch (rule) {
    case PlacementRule::kBoundary:
        return inner ? -1 : 0;
    case PlacementRule::kXMidiIn:
        return Allowed(!engine.m_pXMidiIn && !engine.m_pPcKeyboardMidiIn);
    case PlacementRule::kEngineDevice:
        return Allowed(!EngineHoldsDevice(engine, typeId));
    case PlacementRule::kModuleGui:
        // An existing front panel GUI blocks another only while the module's front panel graph is
        // off; with the graph on, more may be placed. The Properties GUI rule below has the same
        // shape.
        return Allowed(inner && !(m->CountFrontPanelGuis() > 0 && !m->IsFrontPanelGraphOn()));
    case PlacementRule::kPropertiesGui:
        return Allowed(inner && !(m->HasPropertiesGui() && !m->IsPropertiesGraphOn()));
    case PlacementRule::kTooltipHelp:
        return Allowed(inner && !m->FindTooltipHelp());
    case PlacementRule::kModuleRelay:
        return Allowed(inner && !ModuleRelay(*m, typeId));
    // Reached for kModuleOnce. A new rule without its own case would silently be treated the same
    // way.
    default:
        return Allowed(inner && !m->FindInstByType(short(typeId)));
    }
}

// ----- Make Module ---------------------------------------------------------------

// Where Make Module puts the boundary components, in pixels of the parent's
// zoom, and how many it made on each side.
struct BoundaryColumns {
    int inputX = 0;
    int outputX = 0;
    int firstRow = 0;
    // Each count is also the next row and the next connector index on its side of the new module,
    // so it may only go up after both links of a boundary component are made.
    int inputs = 0;
    int outputs = 0;
};

// The end of a link as a component and a connector index on its side.
struct LinkEnd {
    CInstRef inst;
    int index = 0;
};

// The link's start is an output connector, so the index counts among the owner's outputs, not
// among all its connectors; OutputNumber does that conversion.
LinkEnd StartOf(const CLink* link)
{
    const COutConnector* start = link->GetStart();
    return {CInstRef(start->GetOwner()), start->m_index};
}

LinkEnd EndOf(const CLink* link)
{
    const CInConnector* end = link->GetEnd();
    return {CInstRef(end->GetOwner()), end->m_index};
}

// CreateLink numbers a start connector across the whole component, inputs first. On a component
// with three inputs, the output with index 1 is number 4. End connectors are inputs and use their
// index as it is.
int OutputNumber(const LinkEnd& end)
{
    return end.inst.GetInputCount() + end.index;
}

} // namespace

// ===========================================================================
// Moving and sizing
// ===========================================================================

void CSchematicModifier::MoveInsts(const std::vector<CInstRef>& list, float dx, float dy)
{
    const float zoom = GetZoom();
    // Pixels become whole grid steps, cut toward zero: at zoom 10 a drag of 27 moves two steps,
    // one of -27 moves two steps back, and one of 9 moves nothing. A zoom of zero or less is
    // ignored, which also avoids the division.
    if (zoom > 0.0f)
        MoveInstsByGrid(list, int(dx / zoom), int(dy / zoom));
}

void CSchematicModifier::MoveInstsByGrid(const std::vector<CInstRef>& list, int dx, int dy)
{
    if (list.empty())
        return;
    MutexLock graph(pf::GraphMutex());
    const float zoom = GetZoom();
    for (const CInstRef& ref : list)
        ref.MoveBy(dx, dy, zoom);
    // Only links with both ends in the list have their points shifted, by the same grid steps as
    // the components. A link that leaves the list keeps its points, since its other end stays
    // where it is.
    for (CLink* link : CInstRef::CollectInnerLinks(list))
        if (CLinkPoints* points = link->GetPoints())
            points->Offset(dx, dy);
    // Done once, through the first component, so the list is expected to hold components of one
    // parent.
    list.front().ArrangeParentConnectors();
}

void CSchematicModifier::MoveSelection(float dx, float dy, bool refresh)
{
    MoveInsts(m_selection, dx, dy);
    if (refresh)
        RefreshNavigator(false);
}

void CSchematicModifier::ResizeSelection(float dx, float dy)
{
    ResizeInsts(m_selection, dx, dy);
}

void CSchematicModifier::ResizeInsts(const std::vector<CInstRef>& list, float dx, float dy)
{
    const float zoom = GetZoom();
    // Only the first component of the list grows, however many are given. Unlike a move, the
    // change is passed on in fractions of a grid step.
    if (!list.empty() && zoom > 0.0f)
        list.front().GrowBy(dx / zoom, dy / zoom);
}

// ===========================================================================
// Taking out and putting back
// ===========================================================================

bool CSchematicModifier::IsTopModule(const CInstRef& ref) const
{
    // Without an engine or host no component counts as the top module. The empty test keeps an
    // empty reference from matching a host that has no top module.
    const CEditorHostBase* host = m_pSynth ? m_pSynth->m_pEditorHost : nullptr;
    return host && !ref.IsEmpty() && host->GetTopModule() == ref.m_pInst;
}

bool CSchematicModifier::DeleteInsts(const std::vector<CInstRef>& list)
{
    // The whole list is checked before anything is taken out, so a list with the top module in it
    // changes nothing instead of being half deleted.
    if (std::any_of(list.begin(), list.end(), [this](const CInstRef& ref) { return IsTopModule(ref); }))
        return false;
    for (const CInstRef& ref : list) {
        if (ref.IsModule()) {
            const int index = PathIndexOf(ref);
            // When the deleted module lies on the path of opened modules, the navigator and the
            // path are cut from it onward. With a path of A, B, C and D, deleting C has index 2
            // and leaves A and B. Index 0 is excluded, so the first entry of the path stays.
            if (m_pNavigator && index > 0) {
                m_pNavigator->TruncateFrom(index);
                m_modulePath.erase(m_modulePath.begin() + index, m_modulePath.end());
            }
            RemoveModuleHotKey(ref);
            // The remembered previous module is dropped too, so that it does not refer to a module
            // that has left the content.
            if (SameEditInst(m_previousModule, ref))
                m_previousModule = CInstRef();
        }
        // Takes the component out without deleting it, which is what lets RestoreInsts put the
        // same object back; MakeModule needs a separate Delete call to get rid of one.
        ref.RemoveFromModule();
    }
    // Kept until after the loop: if the caller passes the selection itself as the list, clearing
    // it earlier would empty the list while it is being walked.
    ClearSelection(true);
    return true;
}

void CSchematicModifier::RestoreInsts(const std::vector<CInstRef>& list)
{
    if (list.empty())
        return;
    // Graph mutex before engine mutex. Code that needs both should keep this order, as taking them
    // the other way round on another thread could deadlock.
    MutexLock graph(pf::GraphMutex());
    MutexLock engine(pf::EngineMutex());
    // Walks backwards, the reverse of the loop in DeleteInsts, so each component goes back into
    // the content as it stood just after that component was removed.
    for (auto ref = list.rbegin(); ref != list.rend(); ++ref)
        ref->ReinsertIntoModule();
    list.front().ArrangeParentConnectors();
}

// ===========================================================================
// Make Module
// ===========================================================================

CInstRef CSchematicModifier::MakeModule(const std::vector<CInstRef>& list)
{
    // The originals are not taken out here: the function adds a module holding copies and links it
    // to the outside. An empty result means that nothing was made, or that what was made has been
    // removed again.
    if (list.empty() || std::any_of(list.begin(), list.end(), [this](const CInstRef& ref) { return IsTopModule(ref); }))
        return CInstRef();
    MutexLock graph(pf::GraphMutex());
    const CInstRef parent = list.front().GetParent();
    const float z = parent.GetZoom();
    const Gdiplus::RectF bounds = GetInstsBounds(list, false, false);
    // The module box centred on the components, never left of or above the
    // canvas, where no component can be placed.
    const int x = std::max(0, int(bounds.X + bounds.Width / 2.0f - 4.0f * z));
    // With zoom 10 and bounds of 200 by 60 at (100, 50), the box goes to x = 100 + 100 - 40 = 160
    // and y = 50 + 30 - 15 = 65.
    const int y = std::max(0, int(bounds.Y + bounds.Height / 2.0f - 1.5f * z));
    CToolboxEntry entry;
    entry.m_pSymbol = ::GetSymbol(kModuleTypeId);
    // The graph mutex is taken a second time inside this call, which works because it is
    // recursive.
    const CInstRef module = AddToolboxItem(parent, x, y, entry);
    if (module.IsEmpty())
        return CInstRef();
    // The code below relies on copies running parallel to the list: an index found for an original
    // in the list is used to pick its copy.
    const std::vector<CInstRef> copies = CInstRef::DuplicateSelection(list, module);
    if (std::any_of(copies.begin(), copies.end(), [](const CInstRef& copy) { return copy.IsEmpty(); })) {
        // One failed copy undoes the whole step: the new module is detached and then deleted, so
        // no partly filled module stays in the parent.
        module.RemoveFromModule();
        module.Delete();
        return CInstRef();
    }
    BoundaryColumns columns;
    // The input column lies 32 grid steps left of the components but at least one step from the
    // edge, the output column 16 steps to their right but at most at step 100. With zoom 10 and
    // bounds from 200 to 400, inputs go to 10 and outputs to 560.
    columns.inputX = int(std::max(z, bounds.X - 32.0f * z));
    columns.outputX = int(std::min(100.0f * z, bounds.X + bounds.Width + 16.0f * z));
    columns.firstRow = int(4.0f * z);
    auto* inner = AsEditModule(module);
    CWnd* window = m_pWnd;
    for (CLink* link : CInstRef::CollectBoundaryLinks(list)) {
        const LinkEnd start = StartOf(link);
        const LinkEnd end = EndOf(link);
        const int startAt = CInstRef::IndexOfComponent(start.inst.m_pInst, list);
        const int endAt = CInstRef::IndexOfComponent(end.inst.m_pInst, list);
        // A start outside the list means that the signal enters the module and needs an input;
        // otherwise it leaves and needs an output. Each link gets a boundary component of its own,
        // so two links from the same outside output make two inputs.
        if (startAt < 0) {
            // Rows are four grid steps apart. At zoom 10 the third input, with the count at 2,
            // sits at 80 + 40 = 120.
            const CInstRef input(inner->DropInstFromToolbox(columns.inputX, int(float(4 * columns.inputs) * z) + columns.firstRow,
                ::GetModuleInputSymbol(kBusNameIndex), z, 0, 0, window));
            // The outside link is split in two: from the first output of the new boundary
            // component to the copy, and from the original outside output to the module's matching
            // connector.
            input.CreateLink(input.GetInputCount(), copies[size_t(endAt)], end.index, true);
            start.inst.CreateLink(OutputNumber(start), module, columns.inputs, true);
            ++columns.inputs;
        } else {
            const CInstRef output(inner->DropInstFromToolbox(columns.outputX, int(float(4 * columns.outputs) * z) + columns.firstRow,
                ::GetModuleOutputSymbol(kBusNameIndex), z, 0, 0, window));
            copies[size_t(startAt)].CreateLink(OutputNumber(start), output, 0, true);
            // The input count is read again for each output because it grows while the loop runs,
            // and output numbers begin after it.
            module.CreateLink(module.GetInputCount() + columns.outputs, end.inst, end.index, true);
            ++columns.outputs;
        }
    }
    module.m_pInst->SetWidth(float(inner->GetGridWidth() + 2), 0.0f);
    return module;
}

// ===========================================================================
// Placing components
// ===========================================================================

CInstRef CSchematicModifier::AddToolboxItem(const CInstRef& module, int x, int y, const CToolboxEntry& entry)
{
    CInstCustom* target = AsEditModule(module);
    if (!target)
        return CInstRef();
    // Refusal gives the same empty reference as a target that is no module, so a caller cannot
    // tell the two apart. It is tested before anything is created.
    if (PlacementRefused(ToolboxTypeId(entry), target))
        return CInstRef();
    MutexLock graph(pf::GraphMutex());
    const float z = target->GetZoom();
    CInstBase* made = nullptr;
    // A stored component takes precedence over the symbol when the entry has both.
    if (entry.m_pTemplate)
        made = CreateFromTemplate(entry, target, x, y, z);
    else if (entry.m_pSymbol)
        made = target->AddInstAt(x, y, entry.m_pSymbol->GetTypeId(), z);
    if (made)
        target->ArrangeConnectors();
    return CInstRef(made);
}

// The same steps as AddToolboxItem for a bare type id, including the placement rule. The rule sees
// the full int; the id is narrowed to short only when the component is created.
CInstRef CSchematicModifier::CreateInstAt(const CInstRef& module, int x, int y, int typeId)
{
    CInstCustom* target = AsEditModule(module);
    if (!target || PlacementRefused(typeId, target))
        return CInstRef();
    MutexLock graph(pf::GraphMutex());
    CInstBase* made = target->AddInstAt(x, y, short(typeId), target->GetZoom());
    if (made)
        target->ArrangeConnectors();
    return CInstRef(made);
}

int CSchematicModifier::GetPlacementLimit(int typeId) const
{
    return PlacementLimitIn(typeId, ShownModule());
}

int CSchematicModifier::PlacementLimitIn(int typeId, const CInstCustom* module) const
{
    // Without an engine the limit is 0 for every type, even for those that no row restricts.
    if (!m_pSynth)
        return 0;
    const PlacementRow* row = FindPlacementRow(typeId);
    return row ? ApplyRule(row->rule, typeId, *m_pSynth, module) : -1;
}

bool CSchematicModifier::PlacementRefused(int typeId, const CInstCustom* module) const
{
    // Tests the engine first, so that the 0 which PlacementLimitIn gives without one does not
    // count as a refusal here.
    return m_pSynth && PlacementLimitIn(typeId, module) == 0;
}

// ===========================================================================
// Edit controls, module toggles, exports
// ===========================================================================

void CSchematicModifier::OnChangeEdit(UINT controlId)
{
    CInstCustom* shown = ShownModule();
    // Only the content of the shown module is searched. Having no module shown and finding no
    // owner for the id both end in the message below.
    CInstBase* owner = shown ? shown->GetContent()->FindInstById(controlId) : nullptr;
    if (owner)
        owner->Reserved17(controlId);
    else
        ReportMessage("CSchematicModifier::OnChangeEdit> could not find wintctrl with id=%d", int(controlId));
}

void CSchematicModifier::ToggleEditPanels()
{
    // Read once before the loop, as toggling changes the answer. A mixed selection is evened out
    // first: with one live panel out of three, only that one is toggled, and the next call finds
    // none live and toggles all three.
    const bool live = AnySelectedHasLivePanel();
    for (const CInstRef& ref : m_selection)
        if (ref.HasPanel() && ref.IsPanelLive() == live)
            ref.TogglePanelEdit();
}

void CSchematicModifier::ToggleShowInParent()
{
    // Follows the same scheme as ToggleEditPanels: if any is shown in its parent, only the shown
    // ones change.
    const bool shown = AnySelectedShownInParent();
    for (const CInstRef& ref : m_selection)
        if (ref.HasFrontPanelGui() && ref.IsShownInParent() == shown)
            ref.ToggleShowInParent();
}

void CSchematicModifier::TogglePanelViews()
{
    // Each component flips by itself, so a mixed selection stays mixed, unlike in the two toggles
    // above.
    for (const CInstRef& ref : m_selection)
        if (ref.HasPropertiesGui())
            ref.TogglePanelView();
}

void CSchematicModifier::SetModuleFlag(bool on)
{
    for (const CInstRef& ref : m_selection)
        if (ref.HasPropertiesGui())
            ref.SetModuleFlag(on);
}

void CSchematicModifier::ExportVst()
{
    if (m_selection.size() == 1 && m_selection.front().IsModule())
        m_selection.front().ExportVstPlugin();
}

// ===========================================================================
// Stepping through the content
// ===========================================================================

CInstRef CSchematicModifier::GetNextInst(const CInstRef& ref) const
{
    CInstCustom* shown = ShownModule();
    if (!shown || ref.IsEmpty())
        return CInstRef();
    CInstBase* next = shown->GetContent()->GetNextInst(ref.m_pInst, false);
    // Getting the same component back means there is no other to step to, which is reported as an
    // empty reference.
    return next == ref.m_pInst ? CInstRef() : CInstRef(next);
}

CInstRef CSchematicModifier::GetPrevInst(const CInstRef& ref) const
{
    CInstCustom* shown = ShownModule();
    if (!shown || ref.IsEmpty())
        return CInstRef();
    CInstBase* prev = shown->GetContent()->GetPrevInst(ref.m_pInst, false);
    return prev == ref.m_pInst ? CInstRef() : CInstRef(prev);
}

void CSchematicModifier::EditNextValueBox(const CInstRef& ended)
{
    CInstCustom* shown = ShownModule();
    if (!shown)
        return;
    CInstRef target;
    // An empty reference means that no edit has just ended: the first value box in the selection
    // is taken, or else the one the content gives when asked from null.
    if (ended.IsEmpty()) {
        const auto selected = std::find_if(
            m_selection.begin(), m_selection.end(), [](const CInstRef& ref) { return ref.IsValueBox(); });
        target = selected != m_selection.end() ? CInstRef(selected->m_pInst)
                                               : CInstRef(shown->GetContent()->GetNextInst(nullptr, true));
    } else {
        target = CInstRef(shown->GetContent()->GetNextInst(ended.m_pInst, true));
        // The search came back to the box just edited, so it is the only one; repainting and
        // stopping here keeps its edit from opening again.
        if (SameEditInst(target, ended)) {
            RepaintViews();
            return;
        }
    }
    StartValueBoxEdit(target, ended.IsEmpty());
}

void CSchematicModifier::EditPrevValueBox(const CInstRef& ended)
{
    CInstCustom* shown = ShownModule();
    if (!shown)
        return;
    // Unlike EditNextValueBox, this does not look at the selection first.
    StartValueBoxEdit(CInstRef(shown->GetContent()->GetPrevInst(ended.m_pInst, true)), ended.IsEmpty());
}

void CSchematicModifier::StartValueBoxEdit(const CInstRef& target, bool repaint)
{
    if (target.IsEmpty())
        return;
    // A target that is already selected leaves the selection untouched, so stepping among selected
    // boxes keeps them all selected; any other target becomes the sole selection.
    if (!IsSelected(target)) {
        ClearSelection(true);
        m_selection.push_back(target);
    }
    if (repaint)
        RepaintViews();
    target.StartEdit();
}

// ===========================================================================
// The document and synchronised copies
// ===========================================================================

void CSchematicModifier::SetDocumentModified(bool modified)
{
    if (m_pSynth && m_pSynth->m_pEditorHost)
        m_pSynth->m_pEditorHost->SetModified(modified);
}

namespace {

// Depth first in content order below `module`, not into the target.
void CollectCopies(const CUndoAction& action, const CInstRef& target, const CInstRef& module,
    std::vector<std::unique_ptr<CUndoAction>>& copies)
{
    const CInstCustom* content = AsEditModule(module);
    if (!content)
        return;
    for (CInstBase* inst : content->GetContent()->GetInsts()) {
        const CInstRef m(inst);
        // Skipping the target also skips everything inside it, as the descent below is not
        // reached.
        if (!m.IsModule() || SameEditInst(m, target))
            continue;
        if (m.HasSameSharedId(target)) {
            // CloneFor may give null, in which case this module simply adds no copy.
            if (std::unique_ptr<CUndoAction> copy = action.CloneFor(target, m)) {
                copy->m_bGrouped = true;
                copies.push_back(std::move(copy));
            }
        }
        // Goes on inside a matching module as well, so nested ones are found too, and the copy for
        // an outer module comes before those for modules within it.
        CollectCopies(action, target, m, copies);
    }
}

} // namespace

std::vector<std::unique_ptr<CUndoAction>> CSchematicModifier::MakeActionCopies(
    const CUndoAction& action, const CInstRef& target) const
{
    std::vector<std::unique_ptr<CUndoAction>> copies;
    // The walk begins at the root's content, so the root itself is never a candidate. Without an
    // engine or a target the list is empty.
    if (m_pSynth && !target.IsEmpty())
        CollectCopies(action, target, CInstRef(m_pSynth->GetRootInstCustom()), copies);
    return copies;
}
