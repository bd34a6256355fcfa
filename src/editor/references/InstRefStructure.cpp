// CInstRef's structure operations, wireless relinks and module queries.
#include "editor/references/InstRef.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/graph/InstBase.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/wireless/Wireless.h"
#include "editor/window/EditorDraw.h"
#include "settings/AppPaths.h"
#include "settings/AppSettings.h"
#include "engine/Synth.h"
#include "platform/win32/Locks.h"

namespace {

using MutexLock = std::lock_guard<pf::RankedRecursiveMutex>;

// The type ids the structure operations tell apart.
constexpr short kPolyToMonoId = 8;
constexpr short kSignalAnalyserId = 145;
// Together with the next id this gates the two retrigger operations, which address connector 0
// directly and so must not run on a component of another type.
constexpr int kStructureWirelessOutputId = 401;
constexpr int kStructureWirelessInputId = 402;

// Null for a null component, for one that says it is no module, and for a module of a class other
// than CInstCustom, so callers need a single null test.
CInstCustom* AsModule(CInstBase* inst)
{
    return inst && inst->IsModule() ? dynamic_cast<CInstCustom*>(inst) : nullptr;
}

// Null when there is no parent or the parent is no CInstCustom. MapToCopy takes that null as the
// sign that it may stand in a built-in module.
CInstCustom* ParentModuleOf(const CInstBase* inst)
{
    return inst ? dynamic_cast<CInstCustom*>(inst->GetParent()) : nullptr;
}

// Having a parent does not prove membership: ReinsertIntoModule expects a component whose parent
// is set but which is missing from this list. Pointers are compared, so `inst` itself is not read.
bool InContent(const CInstCustom& module, const CInstBase* inst)
{
    const std::vector<CInstBase*>& insts = module.GetContent()->GetInsts();
    return std::find(insts.begin(), insts.end(), inst) != insts.end();
}

// ----- The steps of MapToCopy ------------------------------------------------

// The components of a module's generated sub-graphs, which lie outside its
// content.
enum SubGraphPart {
    // The values must stay at 0 or above, since StepTo and TakeStep read a negative part as "not a
    // sub-graph component".
    kFrontPanelGui = 0,
    kPropertiesGui = 1,
    kFrontPanelWirelessIn = 2,
    kFrontPanelWirelessOut = 3,
    kPropertiesWirelessOut = 4,
};

// One step from a module down to a component whose parent it is: its
// content index, or which sub-graph component it is. A step names the
// sub-graph part itself rather than an index counted on from the end of the
// content, so that in a copy whose content has grown or shrunk it can never
// be read as another component.
struct Step {
    // Meaningful while `part` is -1; a sub-graph step leaves it at -1.
    int index = -1;
    int part = -1; // a SubGraphPart, or -1 for a content index
};

// The sub-graph part a component of the module is; -1 when it is none.
int SubGraphPartOf(const CInstCustom& module, const CInstBase* inst)
{
    if (module.IsFrontPanelGraphGui(inst))
        return kFrontPanelGui;
    if (module.IsPropertiesGraphGui(inst))
        return kPropertiesGui;
    if (module.IsFrontPanelGraphWirelessIn(inst))
        return kFrontPanelWirelessIn;
    if (module.IsFrontPanelGraphWirelessOut(inst))
        return kFrontPanelWirelessOut;
    if (module.IsPropertiesGraphWirelessOut(inst))
        return kPropertiesWirelessOut;
    return -1;
}

// The step from a module to a component whose parent it is; false for a
// component that is neither in its content nor in its sub-graphs (it adds
// no step).
bool StepTo(const CInstCustom& module, const CInstBase* inst, Step& step)
{
    // The stored index is trusted just when the content really holds this component there. An
    // index that is stale, or that belongs to a sub-graph component, fails the comparison and
    // falls through to the sub-graph test.
    if (module.GetContent()->GetInst(inst->m_indexInParent) == inst) {
        step = Step{inst->m_indexInParent, -1};
        return true;
    }
    // The step is overwritten even when no part matches, so a caller may use it after a true
    // result alone.
    step = Step{-1, SubGraphPartOf(module, inst)};
    return step.part >= 0;
}

// The component a step picks in a module; null for a step it does not have
// (an index beyond its content, a sub-graph that is off).
CInstBase* TakeStep(CInstCustom& module, const Step& step)
{
    if (step.part < 0)
        return module.GetContent()->GetInst(step.index);
    // Going through CInstRef's getters brings in their test that the sub-graph is on; for one that
    // is off they give an empty reference, hence null here.
    const CInstRef ref(&module);
    switch (step.part) {
    case kFrontPanelGui:
        return ref.GetFrontPanelGraphGui().m_pInst;
    case kPropertiesGui:
        return ref.GetPropertiesGraphGui().m_pInst;
    case kFrontPanelWirelessIn:
        return ref.GetFrontPanelGraphWirelessIn().m_pInst;
    case kFrontPanelWirelessOut:
        return ref.GetFrontPanelGraphWirelessOut().m_pInst;
    // Stands for kPropertiesWirelessOut, the one part left. A part added to the enum needs its own
    // case, or it would be taken for this one.
    default:
        return ref.GetPropertiesGraphWirelessOut().m_pInst;
    }
}

// The built-in module a value component keeps (slot 169 yes, its properties
// link's control module), made through slot 197 when it has none yet; null
// for a component without one.
CInstCustom* BuiltInModuleOf(CInstBase* inst)
{
    // Modules are turned away because a path enters them directly through their content, not
    // through a built-in module.
    if (!inst || inst->IsModule() || !inst->GetEditFlag())
        return nullptr;
    // Asking can therefore change the component: mapping a path into a copy builds the built-in
    // modules it passes through. The pointer is read again afterwards, and null is returned if
    // there is still none.
    if (!pf::GetBuiltInModule(inst))
        inst->CreateBuiltInModule();
    return dynamic_cast<CInstCustom*>(pf::GetBuiltInModule(inst));
}

// The component in the tree of `module` (its content, inner modules and the
// built-in modules of value components) that keeps `builtIn`; null when
// none does. Built-in modules have no parent, so this is the only way up
// out of one.
CInstBase* FindBuiltInOwner(const CInstCustom* module, const CInstBase* builtIn)
{
    // Ends the recursion for components that have neither a built-in module nor content of their
    // own.
    if (!module)
        return nullptr;
    for (CInstBase* inst : module->GetContent()->GetInsts()) {
        if (!inst)
            continue;
        // `builtIn` must not be null: a component that keeps no built-in module yields null here
        // and would count as a match.
        auto* kept = dynamic_cast<CInstCustom*>(pf::GetBuiltInModule(inst));
        if (kept == builtIn)
            return inst;
        // The search goes depth first, into the kept built-in module if there is one, otherwise
        // into the component's own content, so nested built-in modules are found too.
        CInstCustom* inner = kept ? kept : AsModule(inst);
        if (CInstBase* owner = FindBuiltInOwner(inner, builtIn))
            return owner;
    }
    return nullptr;
}

// ----- Module queries ---------------------------------------------------------

// A component of one of the module's generated sub-graphs, while that
// sub-graph is on.
template <class Component>
CInstRef SubGraphComponent(
    CInstCustom* module, bool (CInstCustom::*isOn)() const, Component* (CInstCustom::*get)() const)
{
    // The on test comes first, so the getter is not called for a sub-graph that is off. A null
    // module gives an empty reference as well.
    return CInstRef(module && (module->*isOn)() ? (module->*get)() : nullptr);
}

// ----- The poly-section test -------------------------------------------------

// A Poly connector meeting Poly, Template or Stream: a link between them
// joins the two sides into one poly section.
bool JoinsPolySection(int startType, int endType)
{
    using namespace pf::conn;
    // At least one side must be Poly itself: Poly to Stream joins in either direction, while
    // Template to Stream does not, though both pass this test.
    const auto polyOpen = [](int type) { return type == Poly || type == Template || type == Stream; };
    return (startType == Poly && polyOpen(endType)) || (endType == Poly && polyOpen(startType));
}

bool HoldsType(const CInstPtrArray& list, short typeId)
{
    return std::any_of(
        list.begin(), list.end(), [typeId](CInstBase* inst) { return inst && inst->GetTypeId() == typeId; });
}

} // namespace

// ===========================================================================
// Structure
// ===========================================================================

void CInstRef::RemoveFromModule() const
{
    // The graph lock is held throughout and the engine lock is taken inside it, just around the
    // change to the content list. Connectors are arranged after the engine lock is released. Keep
    // this order of locks, which the other operations share.
    MutexLock graph(pf::GraphMutex());
    CInstCustom* parent = ParentModuleOf(m_pInst);
    // Makes a repeated removal do nothing, as the component is then no longer in the content.
    if (!parent || !InContent(*parent, m_pInst))
        return;
    {
        MutexLock engine(pf::EngineMutex());
        parent->GetContent()->DetachInst(m_pInst);
    }
    parent->ArrangeConnectors();
    // The width passed is the grid width plus 2 with the height unchanged: a grid of 10 by 6 is
    // passed as 12 and 6.
    parent->SetWidth(float(parent->GetGridWidth() + 2), float(parent->GetGridHeight()));
}

void CInstRef::ReinsertIntoModule() const
{
    MutexLock graph(pf::GraphMutex());
    CInstCustom* parent = ParentModuleOf(m_pInst);
    // The reverse of the test in RemoveFromModule: a component already in the content is left
    // alone, so it cannot be listed twice.
    if (!parent || InContent(*parent, m_pInst))
        return;
    {
        MutexLock engine(pf::EngineMutex());
        parent->GetContent()->ReattachInst(m_pInst);
    }
    parent->ArrangeConnectors();
}

void CInstRef::ArrangeParentConnectors() const
{
    if (CInstCustom* parent = ParentModuleOf(m_pInst))
        parent->ArrangeConnectors();
}

void CInstRef::Delete() const
{
    MutexLock graph(pf::GraphMutex());
    // The pointer is not cleared, so this reference and any copy of it dangle afterwards and must
    // not be used again. An empty reference does nothing.
    delete m_pInst;
}

// The copy goes into `module`, which may differ from the component's own parent. The result is
// empty when this reference is empty or the target is not a module.
CInstRef CInstRef::DuplicateInto(const CInstRef& module) const
{
    CInstCustom* target = module.Module();
    if (!m_pInst || !target)
        return CInstRef();
    MutexLock graph(pf::GraphMutex());
    return CInstRef(m_pInst->Duplicate(target));
}

bool CInstRef::ShowInside(CWnd* window, float zoom, int originX, int originY) const
{
    // The view belongs to the engine at the root, so a component whose root is not a CSynth cannot
    // be shown.
    auto* engine = m_pInst ? dynamic_cast<CSynth*>(m_pInst->GetRoot()) : nullptr;
    if (!engine)
        return false;
    if (CInstCustom* module = Module()) {
        engine->ShowModule(module, window, zoom, originX, originY);
        return true;
    }
    // Reached by components that are not modules themselves; they need both this flag and a parent
    // module. False tells the caller that nothing was shown.
    if (m_pInst->Reserved126() && ParentModuleOf(m_pInst)) {
        engine->ShowModuleOf(m_pInst, window, zoom, originX, originY);
        return true;
    }
    return false;
}

CInstRef CInstRef::FindSharedAncestor() const
{
    // Starts at the component itself if it is a module, else at its parent, and climbs until a
    // module has shared copies. The nearest one wins, and the component's own module can be the
    // answer.
    for (CInstRef ref = IsModule() ? *this : GetParent(); !ref.IsEmpty(); ref = ref.GetParent()) {
        CInstCustom* module = ref.Module();
        if (module && module->HasSharedCopies())
            return CInstRef(module);
    }
    return CInstRef();
}

// Records the path from the component up to fromRoot, then replays it downwards from toRoot. For
// component 3 of the module at index 1 in fromRoot, the steps are recorded as 3, 1 and taken as 1,
// 3. The result is empty when the component does not lie under fromRoot or the copy lacks a
// component on the path.
CInstRef CInstRef::MapToCopy(const CInstRef& fromRoot, const CInstRef& toRoot, BYTE toFlag) const
{
    if (!m_pInst || !fromRoot.m_pInst || !toRoot.m_pInst)
        return CInstRef();
    // Up from the component to fromRoot, one step per level; out of a
    // built-in module through the value component that keeps it.
    std::vector<Step> steps;
    // Set when the component to map is itself a built-in module. The steps then lead to the
    // component that keeps it, and one more move at the end goes into the module.
    bool builtInItself = false;
    CInstBase* current = m_pInst;
    while (current != fromRoot.m_pInst) {
        CInstCustom* parent = ParentModuleOf(current);
        if (!parent) {
            // No parent module means either a built-in module, whose keeper is searched for from
            // fromRoot, or a component outside that tree, which ends the mapping.
            CInstBase* owner = FindBuiltInOwner(fromRoot.Module(), current);
            if (!owner)
                return CInstRef();
            // Becomes true on the first round or not at all; climbing out of a built-in module
            // further up leaves it unchanged. No step is recorded for the climb, since the way
            // down re-enters through BuiltInModuleOf.
            builtInItself = builtInItself || current == m_pInst;
            current = owner;
            continue;
        }
        Step step;
        // A component that yields no step is passed over, so the path then ends at its parent's
        // counterpart.
        if (StepTo(*parent, current, step))
            steps.push_back(step);
        current = parent;
    }
    // No steps means the path ended at the root, so toRoot is the answer. This is the one result
    // that carries `toFlag`.
    if (steps.empty() && !builtInItself) {
        CInstRef root(toRoot.m_pInst);
        root.m_bFlag = toFlag;
        return root;
    }
    // Down from toRoot along the steps, last recorded first.
    current = toRoot.m_pInst;
    // Stops with null as soon as the copy has no component for a step.
    for (auto step = steps.rbegin(); step != steps.rend() && current; ++step) {
        CInstCustom* module = AsModule(current);
        // A value component on the path has no content of its own; the next step is taken in its
        // built-in module.
        if (!module)
            module = BuiltInModuleOf(current);
        current = module ? TakeStep(*module, *step) : nullptr;
    }
    if (builtInItself)
        current = BuiltInModuleOf(current);
    return CInstRef(current);
}

// Tells whether linking the two connectors would put a component of each of the two type ids into
// one poly section. `startNumber` counts inputs first, then outputs: with 3 inputs, number 5 is
// output 2.
bool CInstRef::PolySectionConflict(const CInstRef& start, int startNumber, const CInstRef& end, int endInput)
{
    // The type test comes first, so a link that joins no poly section costs neither locks nor a
    // walk through the graph.
    if (!JoinsPolySection(start.GetConnectorType(startNumber), end.GetInputType(endInput)))
        return false;
    const bool startIsInput = start.IsInputNumber(startNumber);
    CInstPtrArray list;
    MutexLock graph(pf::GraphMutex());
    MutexLock engine(pf::EngineMutex());
    // Both sides are collected under one call id into one list, so the pair is found whichever
    // side each component is on.
    const int stamp = start.m_pInst->NextCallId();
    if (startIsInput)
        start.m_pInst->GetInput(startNumber)->GetCompileInsts(stamp, &list);
    else
        start.m_pInst->GetOutput(startNumber - start.GetInputCount())->CollectCompileInsts(stamp, &list);
    // Skipped when both ends name the same input, whose components the first call has already
    // collected.
    if (!(startIsInput && start.m_pInst == end.m_pInst && startNumber == endInput))
        end.m_pInst->GetInput(endInput)->GetCompileInsts(stamp, &list);
    return HoldsType(list, kPolyToMonoId) && HoldsType(list, kSignalAnalyserId);
}

void CInstRef::DrawAt(Gdiplus::Graphics* graphics, float zoom, float dx, float dy) const
{
    if (!m_pInst || !graphics)
        return;
    CQualityGuard quality(*graphics);
    // With dx 100, something the component draws at x 130 lands at 30 on an otherwise
    // untransformed surface. The opposite shift after drawing restores the caller's transform,
    // provided Draw leaves it as it found it.
    graphics->TranslateTransform(-dx, -dy);
    m_pInst->Draw(graphics, zoom, nullptr, nullptr);
    graphics->TranslateTransform(dx, dy);
}

// ===========================================================================
// Wireless relations
// ===========================================================================

void CInstRef::RelinkWireless() const
{
    MutexLock graph(pf::GraphMutex());
    if (CInstCustom* parent = ParentModuleOf(m_pInst))
        parent->RelinkWirelessOf(m_pInst);
}

void CInstRef::RelinkWirelessOutputs() const
{
    MutexLock graph(pf::GraphMutex());
    if (CInstCustom* module = Module())
        module->RelinkWirelessOutputs();
}

// Relinks before counting, so the number reflects the current graph rather than an earlier link
// state. Calling this is not a pure query.
int CInstRef::CountRelinks() const
{
    if (!m_pInst)
        return 0;
    MutexLock graph(pf::GraphMutex());
    // RelinkWireless takes the graph lock again, which works because the mutex is recursive. A
    // component without a parent module has the whole root relinked instead.
    if (ParentModuleOf(m_pInst))
        RelinkWireless();
    else if (CSynthBase* root = m_pInst->GetRoot())
        root->RelinkWireless();
    if (auto* output = dynamic_cast<CInstWirelessOutput*>(m_pInst))
        return output->GetPartnerCount();
    if (auto* input = dynamic_cast<CInstWirelessInput*>(m_pInst))
        return input->GetPartnerCount();
    // Other components count 0, though the relink above has still run for them.
    return 0;
}

void CInstRef::RetriggerWirelessInput() const
{
    if (IsModule() || GetTypeId() != kStructureWirelessInputId)
        return;
    MutexLock graph(pf::GraphMutex());
    COutConnector* output = m_pInst->GetOutput(0);
    // Sent from the output under a fresh call id, and skipped when nothing is linked to receive
    // it.
    if (output && output->GetLinkCount() > 0)
        output->SendTrigger(m_pInst->NextCallId());
}

void CInstRef::RetriggerWirelessOutput() const
{
    // Unlike the wireless input, this one is triggered at its own input 0, so that input must have
    // a link.
    if (IsModule() || GetTypeId() != kStructureWirelessOutputId || !IsInputLinked(0))
        return;
    MutexLock graph(pf::GraphMutex());
    m_pInst->L2R_TriggerId(m_pInst->NextCallId(), 0);
}

// ===========================================================================
// Module queries
// ===========================================================================

float CInstRef::GetZoom() const
{
    CInstCustom* module = Module();
    // 0 marks "not a module"; a caller that divides by the zoom must rule it out first.
    return module ? module->GetZoom() : 0.0f;
}

void CInstRef::SetZoom(float zoom) const
{
    if (CInstCustom* module = Module())
        module->SetZoom(zoom);
}

Gdiplus::PointF CInstRef::GetViewOrigin() const
{
    // Stays at (0, 0) for a component that is not a module.
    Gdiplus::PointF origin;
    if (CInstCustom* module = Module())
        module->GetViewOrigin(origin.X, origin.Y);
    return origin;
}

void CInstRef::SetViewOrigin(float x, float y) const
{
    if (CInstCustom* module = Module())
        module->SetViewOrigin(x, y);
}

bool CInstRef::IsBorderedModule() const
{
    CInstCustom* module = Module();
    return module && module->HasBorder();
}

bool CInstRef::GetPanelFlag(int n) const
{
    CInstCustom* module = Module();
    return module && module->GetPanelFlag(n);
}

bool CInstRef::HasPanel() const
{
    CInstCustom* module = Module();
    return module && module->GetShownPanel();
}

bool CInstRef::IsPanelLive() const
{
    CInstCustom* module = Module();
    // A component that is not a module counts as live, and so does a module without a shown panel.
    // It takes a shown panel with the edit switch set, or an empty reference, to give false.
    return m_pInst && !(module && module->GetShownPanel() && module->m_panelEditSwitch);
}

void CInstRef::TogglePanelEdit() const
{
    if (CInstCustom* module = Module())
        module->m_panelEditSwitch = module->m_panelEditSwitch ? 0 : 1;
}

bool CInstRef::IsShownInParent() const
{
    CInstCustom* module = Module();
    return module && module->GetFrontPanelToggle();
}

void CInstRef::ToggleShowInParent() const
{
    if (CInstCustom* module = Module())
        module->FlipFrontPanelToggle();
}

bool CInstRef::HasPropertiesGui() const
{
    CInstCustom* module = Module();
    return module && module->HasPropertiesGui();
}

bool CInstRef::HasFrontPanelGui() const
{
    CInstCustom* module = Module();
    return module && module->CountFrontPanelGuis() > 0;
}

bool CInstRef::IsShowingPropertiesGui() const
{
    CInstCustom* module = Module();
    return module && module->IsShowingPropertiesGui();
}

bool CInstRef::LacksFrontPanel() const
{
    CInstCustom* module = Module();
    if (!module)
        return false;
    // While the properties GUI is showing, the front panel pointer is tested directly instead of
    // the shown panel. A component that is not a module gives false above, so false does not prove
    // that a front panel exists.
    if (module->IsShowingPropertiesGui())
        return !module->m_pFrontPanel;
    return !module->GetShownPanel();
}

void CInstRef::TogglePanelView() const
{
    CInstCustom* module = Module();
    if (module && module->HasPropertiesGui())
        module->TogglePanelView();
}

void CInstRef::ShowFrontPanelView() const
{
    if (CInstCustom* module = Module())
        module->ShowFrontPanelView();
}

bool CInstRef::CanToggleFrontPanelGraph() const
{
    CInstCustom* module = Module();
    return module && module->CanToggleFrontPanelGraph();
}

void CInstRef::ToggleFrontPanelGraph() const
{
    // A true answer implies a module, which is why Module() is used below without a null test.
    if (CanToggleFrontPanelGraph()) {
        MutexLock graph(pf::GraphMutex());
        Module()->ToggleFrontPanelGraph();
    }
}

bool CInstRef::CanTogglePropertiesGraph() const
{
    CInstCustom* module = Module();
    return module && module->CanTogglePropertiesGraph();
}

void CInstRef::TogglePropertiesGraph() const
{
    if (CanTogglePropertiesGraph()) {
        MutexLock graph(pf::GraphMutex());
        Module()->TogglePropertiesGraph();
    }
}

CInstRef CInstRef::GetFrontPanelGraphGui() const
{
    // Each of these getters must pair a component with the on test of its own sub-graph. MapToCopy
    // relies on the empty result to see that a copy has the sub-graph switched off.
    return SubGraphComponent(
        Module(), &CInstCustom::IsFrontPanelGraphOn, &CInstCustom::GetFrontPanelGraphGui);
}

CInstRef CInstRef::GetFrontPanelGraphWirelessIn() const
{
    return SubGraphComponent(
        Module(), &CInstCustom::IsFrontPanelGraphOn, &CInstCustom::GetFrontPanelGraphWirelessIn);
}

CInstRef CInstRef::GetFrontPanelGraphWirelessOut() const
{
    return SubGraphComponent(
        Module(), &CInstCustom::IsFrontPanelGraphOn, &CInstCustom::GetFrontPanelGraphWirelessOut);
}

CInstRef CInstRef::GetPropertiesGraphGui() const
{
    return SubGraphComponent(
        Module(), &CInstCustom::IsPropertiesGraphOn, &CInstCustom::GetPropertiesGraphGui);
}

CInstRef CInstRef::GetPropertiesGraphWirelessOut() const
{
    return SubGraphComponent(
        Module(), &CInstCustom::IsPropertiesGraphOn, &CInstCustom::GetPropertiesGraphWirelessOut);
}

void CInstRef::SetModuleFlag(bool on) const
{
    // Changes bit 0 and keeps the others: flags of 6 become 7 when on, and 7 becomes 6 when off.
    if (CInstCustom* module = Module())
        module->m_flags = BYTE(on ? module->m_flags | 1 : module->m_flags & ~1);
}

bool CInstRef::GetModuleFlag() const
{
    CInstCustom* module = Module();
    return module && (module->m_flags & 1) != 0;
}

bool CInstRef::IsAudioMidiOnly() const
{
    CInstCustom* module = Module();
    return module && module->IsAudioMidiOnly();
}

bool CInstRef::HasModuleWirelessOutput() const
{
    CInstCustom* module = Module();
    return module && module->HasModuleWirelessOutput();
}

bool CInstRef::HasSameSharedId(const CInstRef& other) const
{
    CInstCustom* module = Module();
    CInstCustom* otherModule = other.Module();
    // An id must be above 0 to count, so two modules that both have id 0 are not taken for copies
    // of each other.
    return module && otherModule && module->GetSharedId() > 0
        && module->GetSharedId() == otherModule->GetSharedId();
}

int CInstRef::CountSharedCopies() const
{
    CInstCustom* module = Module();
    return module && module->GetSharedId() > 0 ? module->CountSharedCopies() : 0;
}

CInstRef::ContentCounts CInstRef::CountContents() const
{
    ContentCounts counts;
    CInstCustom* module = Module();
    if (!module)
        return counts;
    // Zeroed first, so a counter the collection leaves untouched reads 0. Counters of 4, 2 and 7
    // give 9 components and 4 links.
    pf::SchematicStats stats{};
    module->GetContent()->CollectStatistics(stats);
    // Counters 1 and 2: modules and other components outside built-in
    // modules; counter 0: their links.
    counts.components = stats[1] + stats[2];
    counts.links = stats[0];
    return counts;
}

void CInstRef::ExportVstPlugin() const
{
    CInstCustom* module = Module();
    // Without an exporter nothing happens at all, not even the creation of the folder.
    if (!module || !pf::HasModuleExporter())
        return;
    CreateDirectoryChain(GetAppSettings().m_pluginsFolder);
    module->ExportVstPlugin();
}

void CInstRef::ExportExe() const
{
    CInstCustom* module = Module();
    if (!module || !pf::HasModuleExporter())
        return;
    // The executable export prepares the same plugins folder as the plugin export, and does so
    // before the module starts exporting.
    CreateDirectoryChain(GetAppSettings().m_pluginsFolder);
    module->ExportExe();
}
