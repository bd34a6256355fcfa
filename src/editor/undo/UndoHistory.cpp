/*
 * Keeps executed edits on two stacks and moves them from one to the other, a group at a time, as
 * they are undone and redone. A new command is run first, and only when it was not refused does it
 * stay on the done stack and empty the undone one. The saved state is remembered as the command on
 * top at that time, so comparing it with the present top tells whether the document changed. The
 * base action supplies the default hooks and the shared part of a clone, and a helper snapshots
 * wireless order numbers over a module tree.
 */
#include "editor/undo/UndoHistory.h"

#include <iterator>
#include <utility>

#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/wireless/Wireless.h"
#include "editor/operations/SchematicModifier.h"

// ===========================================================================
// CUndoAction
// ===========================================================================

CUndoAction::CUndoAction(CSchematicModifier* modifier, bool grouped)
    : m_pModifier(modifier), m_bGrouped(grouped), m_module(modifier ? modifier->GetShownModule() : CInstRef())
{ }

std::unique_ptr<CUndoAction> CUndoAction::CloneFor(const CInstRef&, const CInstRef&) const
{
    return nullptr;
}

void CUndoAction::AfterApply(bool, bool, bool) { }

bool CUndoAction::RelinkWireless(bool, bool, bool)
{
    return false;
}

void CUndoAction::InitCopy(CUndoAction& copy, const CInstRef& sourceRoot, const CInstRef& copyRoot) const
{
    copy.m_pModifier = m_pModifier;
    copy.m_module = m_module.MapToCopy(sourceRoot, copyRoot, copyRoot.m_bFlag);
}

bool IsCompiledKind(int connectorType)
{
    using namespace pf::conn;
    switch (connectorType) {
    case Poly:
    case Mono:
    case Bus:
    case PolyBoolean:
    case PolyInt:
    case Mono4:
    case MonoBoolean:
    case MonoInt:
    case Stream:
    case StreamBoolean:
        return true;
    default:
        return false;
    }
}

// ===========================================================================
// CUndoHistory
// ===========================================================================

bool CUndoHistory::Push(std::unique_ptr<CUndoCommand> action)
{
    if (!action)
        return false;
    CUndoCommand* pushed = action.get();
    m_done.push_back(std::move(action));
    pushed->Do();
    if (pushed->IsRefused()) {
        // The command is destroyed here with m_bDone still false. The undone list has not been
        // touched, so a refused edit leaves redo available.
        m_done.pop_back();
        return false;
    }
    pushed->m_bDone = true;
    ClearUndone();
    return true;
}

void CUndoHistory::MarkSaved()
{
    m_pSavedPosition = CurrentPosition();
    m_bSavedReachable = true;
}

bool CUndoHistory::IsModified() const
{
    // Saved after A and B, undoing B leaves A on top, which differs; redoing B brings the saved
    // pointer back on top and the answer is false again.
    return !m_bSavedReachable || CurrentPosition() != m_pSavedPosition;
}

void CUndoHistory::ClearList(std::vector<std::unique_ptr<CUndoCommand>>& list)
{
    while (!list.empty()) {
        // A deleted action's address may come back with a later one: the
        // position it named is gone for good.
        if (m_pSavedPosition && list.back().get() == m_pSavedPosition)
            m_bSavedReachable = false;
        list.pop_back();
    }
}

void CUndoHistory::ClearDone()
{
    ClearList(m_done);
}

void CUndoHistory::ClearUndone()
{
    ClearList(m_undone);
}

void CUndoHistory::Clear()
{
    ClearUndone();
    ClearDone();
}

const CUndoCommand* CUndoHistory::GetUndoHead() const
{
    // With A, then B and C both grouped, the walk passes C and B and returns A. The oldest command
    // is the head even if it is grouped, because UndoGroup has to stop there as well.
    for (auto it = m_done.rbegin(); it != m_done.rend(); ++it)
        if (!(*it)->IsGrouped() || std::next(it) == m_done.rend())
            return it->get();
    return nullptr;
}

const CUndoCommand* CUndoHistory::GetRedoHead() const
{
    return m_undone.empty() ? nullptr : m_undone.back().get();
}

std::vector<CUndoCommand*> CUndoHistory::UndoGroup()
{
    std::vector<CUndoCommand*> undone;
    bool more = !m_done.empty();
    while (more) {
        std::unique_ptr<CUndoCommand> action = std::move(m_done.back());
        m_done.pop_back();
        more = action->IsGrouped() && !m_done.empty();
        action->Undo();
        // Changed only after Undo has run: the component actions' destructors read this flag to
        // decide which components they free.
        action->m_bDone = false;
        // The raw pointer is taken before the move below, which leaves the local pointer null.
        undone.push_back(action.get());
        m_undone.push_back(std::move(action));
    }
    return undone;
}

std::vector<CUndoCommand*> CUndoHistory::RedoGroup()
{
    std::vector<CUndoCommand*> redone;
    bool more = !m_undone.empty();
    while (more) {
        std::unique_ptr<CUndoCommand> action = std::move(m_undone.back());
        m_undone.pop_back();
        action->Redo();
        action->m_bDone = true;
        redone.push_back(action.get());
        m_done.push_back(std::move(action));
        // The flag links a command to the one before it, so the redo looks at the next command,
        // while the undo looks at the one it just took.
        more = !m_undone.empty() && m_undone.back()->IsGrouped();
    }
    return redone;
}

// ===========================================================================
// CWirelessOrders
// ===========================================================================

void CWirelessOrders::Save(const CInstRef& module)
{
    m_orders.clear();
    std::vector<CInstCustom*> modules;
    if (auto* top = dynamic_cast<CInstCustom*>(module.m_pInst))
        modules.push_back(top);
    // Indexed because the loop body appends nested modules, which may reallocate the vector and
    // would invalidate iterators.
    for (size_t i = 0; i < modules.size(); ++i) {
        // A generated front panel's input is the module's, not its content's.
        if (CInstWirelessInput* input = modules[i]->GetFrontPanelGraphWirelessIn())
            m_orders.emplace_back(input, input->m_order);
        for (CInstBase* inst : modules[i]->GetContent()->GetInsts()) {
            if (auto* input = dynamic_cast<CInstWirelessInput*>(inst))
                m_orders.emplace_back(input, input->m_order);
            else if (auto* inner = dynamic_cast<CInstCustom*>(inst))
                modules.push_back(inner);
        }
    }
}

void CWirelessOrders::SaveTreeOf(const CInstRef& inst)
{
    CInstRef top = inst;
    while (!top.GetParent().IsEmpty())
        top = top.GetParent();
    Save(top);
}

void CWirelessOrders::Restore() const
{
    // Writes through the saved pointers without looking the inputs up again, so they must all
    // still exist at this point.
    for (const auto& [input, order] : m_orders)
        input->m_order = order;
}
