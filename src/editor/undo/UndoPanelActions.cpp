/*
 * Applies and reverses edits to panels: moving items, sizing a view or a panel, switching the
 * front panel or properties on and off, and reordering wireless sub-panels. Moves and panel
 * rectangles are turned from pixels into grid units in the constructor, so a later zoom change
 * does not affect undo. The two toggles first check that the switch is allowed, then remember
 * which panels were shown and the wireless orders, and m_bToggled tells Undo whether there is
 * anything to reverse. CloneFor copies the whole action, marks it not done and replaces its
 * component references with their counterparts.
 */
#include "editor/undo/UndoPanelActions.h"

#include <algorithm>
#include <utility>

#include "components/gui/ModuleGui.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "core/wireless/Wireless.h"
#include "editor/operations/SchematicModifier.h"
#include "editor/references/SubPanelRef.h"

namespace {

// A missing modifier or a zoom that is not above zero counts as 1, so the divisions by this result
// cannot divide by zero.
float ZoomOf(const CSchematicModifier* modifier)
{
    const float zoom = modifier ? modifier->GetZoom() : 0.0f;
    return zoom > 0.0f ? zoom : 1.0f;
}

// At zoom 2 a rectangle at 40, 20 of size 100 by 60 becomes 20, 10 and 50 by 30.
Gdiplus::RectF ToGrid(const Gdiplus::RectF& pixels, float zoom)
{
    return Gdiplus::RectF(pixels.X / zoom, pixels.Y / zoom, pixels.Width / zoom, pixels.Height / zoom);
}

CInstGuiObject* AsGuiObject(CInstBase* inst)
{
    return dynamic_cast<CInstGuiObject*>(inst);
}

// A copy of an action for a synchronised module: the same members, not
// done yet, its modifier and shown module mapped by the caller.
template <class Action>
std::unique_ptr<Action> FreshCopy(const Action& action)
{
    auto copy = std::make_unique<Action>(action);
    copy->m_bDone = false;
    return copy;
}

} // namespace

// ===========================================================================
// CUndoMovePanelItems
// ===========================================================================

CUndoMovePanelItems::CUndoMovePanelItems(
    CSchematicModifier* modifier, std::vector<CInstBase*> items, float dx, float dy)
    : CUndoAction(modifier), m_items(std::move(items)), m_dx(dx / ZoomOf(modifier)), m_dy(dy / ZoomOf(modifier))
{ }

// The move is relative, so Do and Undo must alternate: a drag of 30 pixels at zoom 1.5 adds 20
// grid units, and the undo takes 20 off again. Items that are null or no GUI objects are skipped.
void CUndoMovePanelItems::MoveBy(float dx, float dy) const
{
    for (CInstBase* item : m_items)
        if (CInstGuiObject* object = AsGuiObject(item))
            object->MoveItemBy(dx, dy);
}

void CUndoMovePanelItems::Do()
{
    if (IsLive())
        MoveBy(m_dx, m_dy);
}

void CUndoMovePanelItems::Undo()
{
    if (IsLive())
        MoveBy(-m_dx, -m_dy);
}

std::unique_ptr<CUndoAction> CUndoMovePanelItems::CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const
{
    auto copy = FreshCopy(*this);
    // The loop variable is a reference to the pointer, so the copied list itself is changed;
    // otherwise the copy would move the source's items.
    for (CInstBase*& item : copy->m_items)
        item = CInstRef(item).MapToCopy(sourceRoot, copyRoot, copyRoot.m_bFlag).m_pInst;
    InitCopy(*copy, sourceRoot, copyRoot);
    return copy;
}

// ===========================================================================
// CUndoSetViewSize
// ===========================================================================

CUndoSetViewSize::CUndoSetViewSize(CSchematicModifier* modifier, const CInstRef& object, float width, float height)
    : CUndoAction(modifier),
      m_object(object),
      m_oldWidth(0.0f),
      m_oldHeight(0.0f),
      m_width(width),
      m_height(height),
      m_bApplies(width >= 1.0f && height >= 1.0f && AsGuiObject(object.m_pInst))
{
    // The old size is read here and not in Do, so the action has to be made before the view is
    // resized.
    if (CInstGuiObject* gui = AsGuiObject(object.m_pInst)) {
        const Gdiplus::RectF view = gui->GetViewRect();
        m_oldWidth = view.Width;
        m_oldHeight = view.Height;
    }
}

void CUndoSetViewSize::Apply(float width, float height) const
{
    if (CInstGuiObject* gui = AsGuiObject(m_object.m_pInst))
        gui->SetViewSize(width, height);
}

void CUndoSetViewSize::Do()
{
    // A width or height below 1, such as 0.5, or an object that is no GUI object makes both Do and
    // Undo do nothing.
    if (IsLive() && m_bApplies)
        Apply(m_width, m_height);
}

void CUndoSetViewSize::Undo()
{
    if (IsLive() && m_bApplies)
        Apply(m_oldWidth, m_oldHeight);
}

std::unique_ptr<CUndoAction> CUndoSetViewSize::CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const
{
    auto copy = FreshCopy(*this);
    // Only the object is mapped. The old size comes from the source action, so undoing the copy
    // gives its object the source's former size.
    copy->m_object = m_object.MapToCopy(sourceRoot, copyRoot, copyRoot.m_bFlag);
    InitCopy(*copy, sourceRoot, copyRoot);
    return copy;
}

// ===========================================================================
// CUndoSetPanelRect
// ===========================================================================

CUndoSetPanelRect::CUndoSetPanelRect(
    CSchematicModifier* modifier, const CInstRef& module, const Gdiplus::RectF& oldRect, const Gdiplus::RectF& newRect)
    : CUndoAction(modifier),
      m_module(module),
      m_oldGrid(ToGrid(oldRect, ZoomOf(modifier))),
      m_newGrid(ToGrid(newRect, ZoomOf(modifier)))
{ }

void CUndoSetPanelRect::Do()
{
    // The rectangle is already in grid units, hence the factor 1 and not the current zoom.
    if (IsLive())
        m_module.SetPanelRect(m_newGrid.X, m_newGrid.Y, m_newGrid.Width, m_newGrid.Height, 1.0f);
}

void CUndoSetPanelRect::Undo()
{
    if (IsLive())
        m_module.SetPanelRect(m_oldGrid.X, m_oldGrid.Y, m_oldGrid.Width, m_oldGrid.Height, 1.0f);
}

std::unique_ptr<CUndoAction> CUndoSetPanelRect::CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const
{
    auto copy = FreshCopy(*this);
    copy->m_module = m_module.MapToCopy(sourceRoot, copyRoot, copyRoot.m_bFlag);
    InitCopy(*copy, sourceRoot, copyRoot);
    return copy;
}

// ===========================================================================
// CShownPanels
// ===========================================================================

void CShownPanels::Save(const CInstRef& module)
{
    // A module of another class leaves both pointers null, and Restore then returns early for it.
    const auto* custom = dynamic_cast<const CInstCustom*>(module.m_pInst);
    m_pShown = custom ? custom->m_pShownPanel : nullptr;
    m_pFront = custom ? custom->m_pFrontPanel : nullptr;
}

void CShownPanels::Restore(const CInstRef& module) const
{
    auto* custom = dynamic_cast<CInstCustom*>(module.m_pInst);
    if (!custom || (custom->m_pShownPanel == m_pShown && custom->m_pFrontPanel == m_pFront))
        return;
    const auto registered = [&](CInstBase* gui) {
        return !gui || std::find(custom->m_guiList.begin(), custom->m_guiList.end(), gui) != custom->m_guiList.end();
    };
    // A remembered panel may have left the module since. The search compares addresses without
    // following them, null passes as no panel, and if either panel is gone neither is set.
    if (!registered(m_pShown) || !registered(m_pFront))
        return;
    custom->m_pShownPanel = m_pShown;
    custom->m_pFrontPanel = m_pFront;
    custom->UpdateLayout();
}

// ===========================================================================
// CUndoToggleFrontPanel
// ===========================================================================

CUndoToggleFrontPanel::CUndoToggleFrontPanel(CSchematicModifier* modifier, const CInstRef& module)
    : CUndoAction(modifier), m_module(module)
{ }

void CUndoToggleFrontPanel::Do()
{
    if (!IsLive() || !m_module.CanToggleFrontPanelGraph())
        return;
    // Has to come before the switch, which can change the shown and front panels.
    m_panels.Save(m_module);
    m_module.ToggleFrontPanelGraph();
    // Kept after the switch, which numbers nothing, so that the undo gives
    // a panel made by it back its new input's number as well; over the
    // whole tree, as the input's outputs can lie above the module.
    m_orders.SaveTreeOf(m_module);
    m_bToggled = true;
}

void CUndoToggleFrontPanel::Undo()
{
    // The undo is the same switch once more, so without this test undoing a Do that was refused
    // would switch the panel instead of leaving it. Panels and orders follow the switch, as it can
    // disturb both.
    if (!IsLive() || !m_bToggled)
        return;
    m_module.ToggleFrontPanelGraph();
    m_panels.Restore(m_module);
    m_orders.Restore();
}

bool CUndoToggleFrontPanel::RelinkWireless(bool, bool, bool)
{
    m_module.RelinkWirelessOutputs();
    m_module.RelinkWireless();
    // A panel switched back on (a redo) rejoins its outputs at its input's
    // old number without a relink, which the new panel of the do had: the
    // outputs renumber their partners as then.
    const CInstRef input = m_module.GetFrontPanelGraphWirelessIn();
    // There may be no such input, for instance when the panel is switched off.
    if (!input.IsEmpty())
        input.RelinkWireless();
    return true;
}

std::unique_ptr<CUndoAction> CUndoToggleFrontPanel::CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const
{
    auto copy = FreshCopy(*this);
    copy->m_module = m_module.MapToCopy(sourceRoot, copyRoot, copyRoot.m_bFlag);
    // The copy has switched nothing yet. The panels and orders it took over from the source are
    // replaced by its own Do before its Undo can get past the m_bToggled test.
    copy->m_bToggled = false;
    InitCopy(*copy, sourceRoot, copyRoot);
    return copy;
}

// ===========================================================================
// CUndoToggleProperties
// ===========================================================================

CUndoToggleProperties::CUndoToggleProperties(CSchematicModifier* modifier, const CInstRef& module)
    : CUndoAction(modifier), m_module(module)
{ }

void CUndoToggleProperties::Do()
{
    if (!IsLive() || !m_module.CanTogglePropertiesGraph())
        return;
    m_panels.Save(m_module);
    // Unlike for the front panel, the orders are saved before the switch, so the undo returns to
    // the numbering from before it.
    m_orders.SaveTreeOf(m_module);
    m_module.TogglePropertiesGraph();
    m_bToggled = true;
}

void CUndoToggleProperties::Undo()
{
    if (!IsLive() || !m_bToggled)
        return;
    m_module.TogglePropertiesGraph();
    m_panels.Restore(m_module);
    m_orders.Restore();
}

bool CUndoToggleProperties::RelinkWireless(bool, bool, bool)
{
    // Only the outputs are relinked here, and the result is true whether or not the module has
    // any.
    m_module.RelinkWirelessOutputs();
    return true;
}

std::unique_ptr<CUndoAction> CUndoToggleProperties::CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const
{
    auto copy = FreshCopy(*this);
    copy->m_module = m_module.MapToCopy(sourceRoot, copyRoot, copyRoot.m_bFlag);
    copy->m_bToggled = false;
    InitCopy(*copy, sourceRoot, copyRoot);
    return copy;
}

// ===========================================================================
// CUndoWirelessOrder
// ===========================================================================

namespace {

// A component of the wrong class, or none, becomes a null pointer in the pair.
CSubPanelRef SubPanelOf(const CInstRef& input, const CInstRef& output)
{
    return CSubPanelRef(
        dynamic_cast<CInstWirelessInput*>(input.m_pInst), dynamic_cast<CInstWirelessOutput*>(output.m_pInst));
}

} // namespace

// The old order is read while the action is being made, so it must be made before the sub-panel
// moves.
CUndoWirelessOrder::CUndoWirelessOrder(
    CSchematicModifier* modifier, const CInstRef& input, const CInstRef& output, int order)
    : CUndoAction(modifier), m_input(input), m_output(output), m_oldOrder(SubPanelOf(input, output).GetOrder()),
      m_order(order)
{ }

// The order is a position and not a step: from 3 to 1, Do passes 1 and Undo passes 3. The views
// are repainted after the move so that they show the new order.
void CUndoWirelessOrder::MoveTo(int order) const
{
    SubPanelOf(m_input, m_output).MoveTo(order);
    m_pModifier->RepaintViews();
}

void CUndoWirelessOrder::Do()
{
    if (IsLive())
        MoveTo(m_order);
}

void CUndoWirelessOrder::Undo()
{
    if (IsLive())
        MoveTo(m_oldOrder);
}

std::unique_ptr<CUndoAction> CUndoWirelessOrder::CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const
{
    auto copy = FreshCopy(*this);
    // Both halves of the pair are mapped, as a sub-panel is found by its input and output
    // together. The old order is the source's and is not read again from the copy.
    copy->m_input = m_input.MapToCopy(sourceRoot, copyRoot, copyRoot.m_bFlag);
    copy->m_output = m_output.MapToCopy(sourceRoot, copyRoot, copyRoot.m_bFlag);
    InitCopy(*copy, sourceRoot, copyRoot);
    return copy;
}
