/*
 * Does, undoes and redoes edits on lists of component references, largely through the schematic
 * modifier. Edits that take components out first snapshot what the removal disturbs, such as link
 * places, module size, edit texts, wireless orders and values; their undo puts the components back
 * and then restores the snapshots. Wireless relinking is a separate step after that, so it starts
 * from the restored order numbers. The done flag tells a destructor which components are out of
 * the graph and therefore belong to the action. A clone works on references of its own in a
 * synchronised copy.
 */
#include "editor/undo/UndoInstActions.h"

#include <algorithm>
#include <utility>

#include "core/graph/InConnector.h"
#include "core/graph/Link.h"
#include "core/graph/OutConnector.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "core/wireless/Wireless.h"
#include "editor/operations/SchematicModifier.h"

namespace {

bool IsWirelessCarrier(const CInstRef& ref)
{
    return ref.IsWireless() || ref.HasModuleWirelessOutput();
}

void CountRelinksOf(const std::vector<CInstRef>& list)
{
    for (const CInstRef& ref : list)
        ref.CountRelinks();
}

void DeleteAll(const std::vector<CInstRef>& list)
{
    for (const CInstRef& ref : list)
        ref.Delete();
}

// Without a modifier the list is empty, so an action built from it reports itself refused.
std::vector<CInstRef> SelectionOf(const CSchematicModifier* modifier)
{
    return modifier ? modifier->GetSelection() : std::vector<CInstRef>();
}

// The links the components take with them when they go.
void RecordLinksOf(const CSchematicModifier& modifier, const std::vector<CInstRef>& list, CLinkPlaces& places)
{
    // A redo records again into the same object, so the places of the previous run must go first.
    places.Clear();
    places.Record(modifier.GetLinks(list));
}

// Every component in the listed ones and below them (the wireless inputs of
// generated front panels too).
std::vector<CInstBase*> TreesOf(const std::vector<CInstRef>& list)
{
    std::vector<CInstBase*> all;
    for (const CInstRef& ref : list)
        if (ref.m_pInst)
            all.push_back(ref.m_pInst);
    // The list serves as its own work queue: the contents of a module are appended behind it and
    // visited later by index, which reaches every nesting depth without recursion.
    for (size_t i = 0; i < all.size(); ++i) {
        auto* module = dynamic_cast<CInstCustom*>(all[i]);
        if (!module)
            continue;
        if (CInstWirelessInput* input = module->GetFrontPanelGraphWirelessIn())
            all.push_back(input);
        if (module->GetContent())
            for (CInstBase* inst : module->GetContent()->GetInsts())
                all.push_back(inst);
    }
    return all;
}

// The wireless outputs outside the listed components that partner wireless
// inputs inside them.
std::vector<CInstWirelessOutput*> PartnerOutputsOf(const std::vector<CInstRef>& list)
{
    const std::vector<CInstBase*> inside = TreesOf(list);
    // An output that is itself listed, or lies inside a listed module, leaves with the inputs and
    // is skipped. Two removed inputs sharing one outside output yield that output once.
    std::vector<CInstWirelessOutput*> outputs;
    for (CInstBase* inst : inside)
        if (auto* input = dynamic_cast<CInstWirelessInput*>(inst))
            for (CInstWirelessOutput* output : input->GetOutputs())
                if (std::find(inside.begin(), inside.end(), output) == inside.end()
                    && std::find(outputs.begin(), outputs.end(), output) == outputs.end())
                    outputs.push_back(output);
    return outputs;
}

} // namespace

std::vector<CInstRef> MapRefsToCopy(
    const std::vector<CInstRef>& refs, const CInstRef& sourceRoot, const CInstRef& copyRoot)
{
    std::vector<CInstRef> mapped;
    for (const CInstRef& ref : refs)
        mapped.push_back(ref.MapToCopy(sourceRoot, copyRoot, copyRoot.m_bFlag));
    return mapped;
}

// ===========================================================================
// CUndoAddInsts
// ===========================================================================

CUndoAddInsts::CUndoAddInsts(CSchematicModifier* modifier, std::vector<CInstRef> insts)
    : CUndoAction(modifier), m_insts(std::move(insts))
{ }

CUndoAddInsts::~CUndoAddInsts()
{
    // The flag is false until Push has accepted the action, so an action or clone dropped without
    // being executed deletes its components too.
    if (!m_bDone)
        DeleteAll(m_insts);
}

void CUndoAddInsts::Do()
{
    if (!IsLive())
        return;
    // The values are taken with the components already placed but before the parent re-arranges
    // its connectors.
    m_values.Save(m_pModifier->GetSynth());
    m_pModifier->MoveInstsByGrid(m_insts, 0, 0);
}

void CUndoAddInsts::Undo()
{
    if (!IsLive())
        return;
    m_pModifier->DeleteInsts(m_insts);
    // Has to follow the removal, which is what sends new values downstream.
    m_values.Restore();
}

void CUndoAddInsts::Redo()
{
    if (IsLive())
        m_pModifier->RestoreInsts(m_insts);
}

bool CUndoAddInsts::InvolvesWireless() const
{
    return std::any_of(m_insts.begin(), m_insts.end(), IsWirelessCarrier);
}

void CUndoAddInsts::AfterApply(bool done, bool redone, bool)
{
    if (done || redone)
        CountRelinksOf(m_insts);
}

bool CUndoAddInsts::RelinkWireless(bool done, bool redone, bool)
{
    // After an undo the components are out of the graph, so there is nothing to relink.
    if (!done && !redone)
        return false;
    for (const CInstRef& ref : m_insts) {
        ref.RelinkWirelessOutputs();
        ref.RelinkWireless();
    }
    return true;
}

std::unique_ptr<CUndoAction> CUndoAddInsts::CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const
{
    const CInstRef module = m_module.MapToCopy(sourceRoot, copyRoot, copyRoot.m_bFlag);
    std::vector<CInstRef> duplicates;
    for (const CInstRef& ref : m_insts) {
        const CInstRef duplicate = ref.DuplicateInto(module);
        // A component that could not be duplicated is left out. If none could, the clone's list is
        // empty and Push refuses it.
        if (!duplicate.IsEmpty())
            duplicates.push_back(duplicate);
    }
    auto copy = std::make_unique<CUndoAddInsts>(m_pModifier, std::move(duplicates));
    InitCopy(*copy, sourceRoot, copyRoot);
    return copy;
}

// ===========================================================================
// CUndoMoveInsts
// ===========================================================================

namespace {

int GridSquares(float pixels, const CSchematicModifier* modifier)
{
    const float zoom = modifier ? modifier->GetZoom() : 0.0f;
    // The cast cuts toward zero: at zoom 10, 25 pixels give 2 squares, -25 give -2 and 9 give 0. A
    // zoom of zero, or no modifier, gives 0 and avoids the division.
    return zoom > 0.0f ? int(pixels / zoom) : 0;
}

} // namespace

CUndoMoveInsts::CUndoMoveInsts(CSchematicModifier* modifier, float dx, float dy)
    : CUndoMoveInsts(modifier, SelectionOf(modifier), GridSquares(dx, modifier), GridSquares(dy, modifier))
{ }

CUndoMoveInsts::CUndoMoveInsts(CSchematicModifier* modifier, std::vector<CInstRef> insts, int dx, int dy)
    : CUndoAction(modifier), m_insts(std::move(insts)), m_dx(dx), m_dy(dy)
{ }

void CUndoMoveInsts::Do()
{
    if (IsLive())
        m_pModifier->MoveInstsByGrid(m_insts, m_dx, m_dy);
}

void CUndoMoveInsts::Undo()
{
    // The offsets were rounded once, at construction, so negating them adds no further rounding
    // error.
    if (IsLive())
        m_pModifier->MoveInstsByGrid(m_insts, -m_dx, -m_dy);
}

std::unique_ptr<CUndoAction> CUndoMoveInsts::CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const
{
    // Passes whole squares, not pixels, so the clone moves by the same amount whatever the zoom is
    // now. Plain new is needed because make_unique cannot reach the private constructor.
    std::unique_ptr<CUndoMoveInsts> copy(
        new CUndoMoveInsts(m_pModifier, MapRefsToCopy(m_insts, sourceRoot, copyRoot), m_dx, m_dy));
    InitCopy(*copy, sourceRoot, copyRoot);
    return copy;
}

// ===========================================================================
// CModuleOwnSize
// ===========================================================================

void CModuleOwnSize::Save(const std::vector<CInstRef>& insts)
{
    // An empty list gives an empty reference, which fails the cast both here and in Restore, so no
    // size is read or written.
    m_module = insts.empty() ? CInstRef() : insts.front().GetParent();
    if (const auto* module = dynamic_cast<const CInstCustom*>(m_module.m_pInst)) {
        m_width = module->m_gridWidth;
        m_height = module->m_gridHeight;
    }
}

void CModuleOwnSize::Restore() const
{
    if (auto* module = dynamic_cast<CInstCustom*>(m_module.m_pInst)) {
        module->m_gridWidth = m_width;
        module->m_gridHeight = m_height;
    }
}

// ===========================================================================
// CKeptEditTexts
// ===========================================================================

void CKeptEditTexts::Save(const std::vector<CInstRef>& insts)
{
    // A component reached twice, for example fed by two links, gets two entries. Both are taken
    // before the edit, so restoring the second repeats the first.
    m_texts.clear();
    const auto keep = [this](CInstBase* inst) {
        m_texts.emplace_back(CInstRef(inst), CKeptEditText());
        m_texts.back().second.Save(m_texts.back().first);
    };
    for (const CInstRef& ref : insts) {
        if (!ref.m_pInst)
            continue;
        keep(ref.m_pInst);
        // Links coming in end at the listed component, whose text is kept above. Links going out
        // end elsewhere, so the owner at each far end is kept too: one output with three links
        // adds three entries.
        for (int out = 0; out < ref.GetOutputCount(); ++out) {
            const COutConnector* output = ref.m_pInst->GetOutput(out);
            for (int k = 0; output && k < output->GetLinkCount(); ++k)
                keep(output->GetLink(k)->GetEnd()->GetOwner());
        }
    }
}

void CKeptEditTexts::Restore() const
{
    for (const auto& [inst, text] : m_texts)
        text.Restore(inst);
}

// ===========================================================================
// CUndoDeleteInsts
// ===========================================================================

CUndoDeleteInsts::CUndoDeleteInsts(CSchematicModifier* modifier)
    : CUndoDeleteInsts(modifier, SelectionOf(modifier))
{ }

CUndoDeleteInsts::CUndoDeleteInsts(CSchematicModifier* modifier, std::vector<CInstRef> insts)
    : CUndoAction(modifier), m_insts(std::move(insts))
{ }

CUndoDeleteInsts::~CUndoDeleteInsts()
{
    if (m_bDone)
        DeleteAll(m_insts);
}

// Serves as the redo as well, through the base class, so every snapshot is taken afresh from the
// graph as it stands at that moment.
void CUndoDeleteInsts::Do()
{
    if (!IsLive())
        return;
    // All the snapshots must precede DeleteInsts, because they read links, parents and wireless
    // partners that the removal takes apart.
    RecordLinksOf(*m_pModifier, m_insts, m_places);
    m_ownSize.Save(m_insts);
    m_texts.Save(m_insts);
    // One component is enough, since SaveTreeOf climbs from it to the top of its tree.
    if (!m_insts.empty())
        m_orders.SaveTreeOf(m_insts.front());
    m_partnerOutputs = PartnerOutputsOf(m_insts);
    m_values.Save(m_pModifier->GetSynth());
    // A list holding the top module is refused: the action keeps nothing.
    if (!m_pModifier->DeleteInsts(m_insts))
        m_insts.clear();
}

void CUndoDeleteInsts::Undo()
{
    if (!IsLive())
        return;
    // The components come first because their returning links change sizes, texts and values,
    // which the restores below then overwrite. The order numbers must be back before
    // RelinkWireless runs.
    m_pModifier->RestoreInsts(m_insts);
    m_places.Restore();
    m_ownSize.Restore();
    m_texts.Restore();
    m_orders.Restore();
    m_values.Restore();
}

void CUndoDeleteInsts::AfterApply(bool, bool, bool undone)
{
    if (undone)
        CountRelinksOf(m_insts);
}

bool CUndoDeleteInsts::RelinkWireless(bool, bool, bool undone)
{
    if (!undone) {
        // The inputs taken out leave gaps in the order numbers of their
        // outputs' partners, which the next relink of those outputs would
        // close anyway, an undo then giving back numbers no longer there.
        for (CInstWirelessOutput* output : m_partnerOutputs)
            output->Relink();
        return !m_partnerOutputs.empty();
    }
    // Two passes, so that the outputs of every restored component have been handled before the
    // first RelinkWireless call.
    for (const CInstRef& ref : m_insts)
        ref.RelinkWirelessOutputs();
    for (const CInstRef& ref : m_insts)
        if (ref.IsWirelessOutput() || ref.HasModuleWirelessOutput())
            ref.RelinkWireless();
    return true;
}

std::unique_ptr<CUndoAction> CUndoDeleteInsts::CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const
{
    // The clone gets no snapshots from this action; its own Do takes them in the synchronised
    // copy.
    std::unique_ptr<CUndoDeleteInsts> copy(
        new CUndoDeleteInsts(m_pModifier, MapRefsToCopy(m_insts, sourceRoot, copyRoot)));
    InitCopy(*copy, sourceRoot, copyRoot);
    return copy;
}

// ===========================================================================
// CUndoMakeModule
// ===========================================================================

CUndoMakeModule::CUndoMakeModule(CSchematicModifier* modifier) : CUndoMakeModule(modifier, SelectionOf(modifier)) { }

CUndoMakeModule::CUndoMakeModule(CSchematicModifier* modifier, std::vector<CInstRef> insts)
    : CUndoAction(modifier), m_insts(std::move(insts))
{ }

CUndoMakeModule::~CUndoMakeModule()
{
    // An action dropped before its Do has no new module yet, so the selection, still in the graph,
    // is left alone. After a refused Do both lists are empty.
    DeleteAll(m_bDone ? m_insts : m_newModules);
}

// Shared by Do and Redo, so link places and partner outputs are recorded anew each time. Both
// callers have the new module in the graph at this point, and Undo restores the places under the
// same condition.
void CUndoMakeModule::TakeOutInsts()
{
    RecordLinksOf(*m_pModifier, m_insts, m_places);
    m_partnerOutputs = PartnerOutputsOf(m_insts);
    m_pModifier->DeleteInsts(m_insts);
}

void CUndoMakeModule::Do()
{
    if (!IsLive())
        return;
    // As they are before the copies are made.
    m_ownSize.Save(m_insts);
    m_texts.Save(m_insts);
    if (!m_insts.empty())
        m_orders.SaveTreeOf(m_insts.front());
    // Taken before MakeModule, whose new links may already send values on.
    m_values.Save(m_pModifier->GetSynth());
    const CInstRef module = m_pModifier->MakeModule(m_insts);
    if (module.IsEmpty()) {
        // Nothing was made and nothing will be taken out or deleted.
        m_insts.clear();
        return;
    }
    m_newModules.push_back(module);
    TakeOutInsts();
    // Saved last, with the selection out, because this is the state a redo has to reach.
    m_doneValues.Save(m_pModifier->GetSynth());
}

void CUndoMakeModule::Undo()
{
    if (!IsLive() || m_newModules.empty())
        return;
    // Recorded while the selection is still out, which is also how things stand when Redo restores
    // these places.
    RecordLinksOf(*m_pModifier, m_newModules, m_newPlaces);
    m_pModifier->RestoreInsts(m_insts);
    // Runs before the new module is deleted: the places were recorded with that module's links
    // present, so they are restored with them present.
    m_places.Restore();
    m_pModifier->DeleteInsts(m_newModules);
    m_ownSize.Restore();
    m_texts.Restore();
    m_orders.Restore();
    m_values.Restore();
}

void CUndoMakeModule::Redo()
{
    if (!IsLive() || m_newModules.empty())
        return;
    // The module goes back in before the selection is taken out, the same order as in Do, so
    // TakeOutInsts records its places against the same set of links.
    m_pModifier->RestoreInsts(m_newModules);
    TakeOutInsts();
    // Only now is the selection out again, as it was when Undo recorded these places. The values
    // follow last, since the returning links send their own on.
    m_newPlaces.Restore();
    m_doneValues.Restore();
}

void CUndoMakeModule::AfterApply(bool done, bool redone, bool undone)
{
    // The count goes to whichever side has just come into the graph: the new module after a do or
    // redo, the original components after an undo.
    if (done || redone)
        CountRelinksOf(m_newModules);
    else if (undone)
        CountRelinksOf(m_insts);
}

bool CUndoMakeModule::RelinkWireless(bool done, bool redone, bool)
{
    if (!(done || redone) || m_newModules.empty())
        return false;
    // The copies are relinked, not the originals, which are out by now: a
    // copied View output would otherwise keep no partners, and its copied
    // child panels the order numbers they had among the originals' partners.
    m_newModules.front().RelinkWirelessOutputs();
    m_newModules.front().RelinkWireless();
    // The copies' inputs took order numbers among the originals' at the
    // outputs outside; the originals gone, their numbers close up.
    for (CInstWirelessOutput* output : m_partnerOutputs)
        output->Relink();
    return true;
}

std::unique_ptr<CUndoAction> CUndoMakeModule::CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const
{
    std::unique_ptr<CUndoMakeModule> copy(
        new CUndoMakeModule(m_pModifier, MapRefsToCopy(m_insts, sourceRoot, copyRoot)));
    InitCopy(*copy, sourceRoot, copyRoot);
    return copy;
}

// ===========================================================================
// CUndoResizeInst
// ===========================================================================

CUndoResizeInst::CUndoResizeInst(
    CSchematicModifier* modifier, const Gdiplus::Rect& oldRect, const Gdiplus::Rect& newRect)
    : CUndoResizeInst(modifier, oldRect, newRect, SelectionOf(modifier))
{ }

CUndoResizeInst::CUndoResizeInst(CSchematicModifier* modifier, const Gdiplus::Rect& oldRect,
    const Gdiplus::Rect& newRect, std::vector<CInstRef> insts)
    : CUndoAction(modifier), m_oldRect(oldRect), m_newRect(newRect), m_insts(std::move(insts))
{ }

void CUndoResizeInst::Do()
{
    // Only width and height are used; the rectangles' positions play no part. Going from 4 by 3 to
    // 6 by 3 sets 6 by 3 here, and Undo sets 4 by 3 again. Further components in the list keep
    // their size.
    if (IsLive() && !m_insts.empty())
        m_insts.front().SetSize(m_newRect.Width, m_newRect.Height);
}

void CUndoResizeInst::Undo()
{
    if (IsLive() && !m_insts.empty())
        m_insts.front().SetSize(m_oldRect.Width, m_oldRect.Height);
}

std::unique_ptr<CUndoAction> CUndoResizeInst::CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const
{
    // The rectangles can be handed over unmapped because only their sizes matter; just the
    // component references need counterparts in the copy.
    std::unique_ptr<CUndoResizeInst> copy(
        new CUndoResizeInst(m_pModifier, m_oldRect, m_newRect, MapRefsToCopy(m_insts, sourceRoot, copyRoot)));
    InitCopy(*copy, sourceRoot, copyRoot);
    return copy;
}
