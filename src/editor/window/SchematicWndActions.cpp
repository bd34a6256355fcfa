// CSchematicWnd's edits: executing an undo action with its copies for the
// synchronised modules, undoing and redoing a group, the edit-control
// changes of the shown components, the changes components hand over as one
// edit (an in-place edit ended, a chosen text, colour or connector type),
// and the stored values they change of their own under the user's input.
#include "editor/window/SchematicWnd.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <string_view>

#include "editor/undo/UndoValueActions.h"
#include "engine/EngineNeighbours.h"
#include "engine/Synth.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"
#include "platform/win32/Locks.h"
#include "platform/window/Ui.h"
#include "platform/window/WinDefs.h"

namespace {

constexpr UINT kFirstEditControlId = 1024;
constexpr UINT kLastEditControlId = 6024;

CUndoAction* AsAction(CUndoCommand* command)
{
    return dynamic_cast<CUndoAction*>(command);
}

} // namespace

void CSchematicWnd::ExecuteAction(std::unique_ptr<CUndoAction> action)
{
    if (!action)
        return;
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    NotifyParent(kNotifyBeforeEdit);
    const CInstRef target = FindCopyTarget(*action);
    std::vector<std::unique_ptr<CUndoAction>> copies;
    if (!target.IsEmpty())
        copies = m_modifier.MakeActionCopies(*action, target);
    std::vector<CUndoCommand*> executed{action.get()};
    if (!m_undoHistory.Push(std::move(action))) {
        // Refused: the graph, the history and the document are as they
        // were, and the copies go undone.
        NotifyParent(kNotifyAfterEdit);
        return;
    }
    for (std::unique_ptr<CUndoAction>& copy : copies) {
        CUndoCommand* pushed = copy.get();
        if (m_undoHistory.Push(std::move(copy)))
            executed.push_back(pushed);
    }
    AfterHistoryStep(executed, false, false);
}

CInstRef CSchematicWnd::FindCopyTarget(const CUndoAction& action) const
{
    // The module whose synchronised copies replay the edit: the one that
    // holds the edited components, or the nearest enclosing module with
    // copies. A module toggled while selected inside a synchronised module
    // has no copies of its own, yet the enclosing module's copies must
    // follow it, so the selected module too looks outward.
    const std::vector<CInstRef>& selection = m_modifier.GetSelection();
    if (action.TargetsEditPanel() && !m_editPanel.GetModule().IsEmpty())
        return m_editPanel.GetModule().FindSharedAncestor();
    if (action.TargetsSelectedModule() && selection.size() == 1)
        return selection.front().FindSharedAncestor();
    return m_modifier.GetShownModule().FindSharedAncestor();
}

bool CSchematicWnd::UndoGroup()
{
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    if (!m_undoHistory.CanUndo())
        return false;
    NotifyParent(kNotifyBeforeEdit);
    AfterHistoryStep(m_undoHistory.UndoGroup(), false, true);
    return true;
}

bool CSchematicWnd::RedoGroup()
{
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    if (!m_undoHistory.CanRedo())
        return false;
    NotifyParent(kNotifyBeforeEdit);
    AfterHistoryStep(m_undoHistory.RedoGroup(), true, false);
    return true;
}

void CSchematicWnd::AfterHistoryStep(const std::vector<CUndoCommand*>& actions, bool redone, bool undone)
{
    const bool done = !redone && !undone;
    ++m_historySteps;
    m_modifier.SetDocumentModified(IsDocumentModified());
    for (CUndoCommand* command : actions)
        if (CUndoAction* action = AsAction(command))
            action->RelinkWireless(done, redone, undone);
    for (CUndoCommand* command : actions)
        if (CUndoAction* action = AsAction(command))
            action->AfterApply(done, redone, undone);
    // A group recompiles when any of its actions asks; an execution as
    // its first action asks.
    const bool recompile = std::any_of(actions.begin(), done ? actions.begin() + 1 : actions.end(),
        [](CUndoCommand* command) { return AsAction(command) && AsAction(command)->NeedsRecompile(); });
    if (m_pSynth)
        m_pSynth->OnSchematicChanged(recompile, false, true);
    RepaintNow();
    NotifyParent(kNotifyAfterEdit);
    FollowSelectionInStatus();
}

// ===========================================================================
// Changes the components make of their own
// ===========================================================================

namespace {

// The top module's stored form (what a save writes of it), as a hash: its
// own save into memory. (graph lock held) [gui]
size_t StoredPrint(CInstBase& top)
{
    CMemFile file;
    CArchive archive(&file, CArchive::store);
    top.SaveBin(archive);
    archive.Close();
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(file.GetData()), size_t(file.GetLength())));
}

} // namespace

CInstBase* CSchematicWnd::DocumentTopModule() const
{
    return m_pSynth && m_pSynth->m_pEditorHost ? m_pSynth->m_pEditorHost->GetTopModule() : nullptr;
}

void CSchematicWnd::WatchComponentInput()
{
    CInstBase* top = DocumentTopModule();
    if (m_inputPrint || !top)
        return;
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    m_inputPrint = StoredPrint(*top);
    m_inputHistorySteps = m_historySteps;
}

void CSchematicWnd::EndComponentInput()
{
    if (!m_inputPrint)
        return;
    const size_t before = *m_inputPrint;
    m_inputPrint.reset();
    CInstBase* top = DocumentTopModule();
    // An edit of the history recorded what the input did (a value box's
    // text, a Boolean clicked): undo takes it back.
    if (!top || m_historySteps != m_inputHistorySteps || m_bChangedOutsideHistory)
        return;
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    if (StoredPrint(*top) == before)
        return;
    m_bChangedOutsideHistory = true;
    m_modifier.SetDocumentModified(true);
}

bool CSchematicWnd::ChildHasFocus() const
{
    CWnd* focus = GetFocus();
    return focus && focus != this && IsChild(focus);
}

void CSchematicWnd::MarkSaved()
{
    m_undoHistory.MarkSaved();
    m_bChangedOutsideHistory = false;
}

bool CSchematicWnd::RouteEditChange(WPARAM wParam)
{
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) != EN_CHANGE || id < kFirstEditControlId || id > kLastEditControlId)
        return false;
    m_modifier.OnChangeEdit(id);
    return true;
}

void CSchematicWnd::NotifyValueChange(const CValueChangeNotify& notice)
{
    const CInstRef component(notice.component);
    const bool valueBox = notice.idFrom == CValueChangeNotify::kValueBoxId;
    if (!component.IsEmpty() && notice.oldText != notice.newText) {
        if (valueBox)
            ExecuteAction(std::make_unique<CUndoSetValueText>(&m_modifier, component, notice.oldText, notice.newText));
        else
            ExecuteAction(std::make_unique<CUndoSetCodeText>(&m_modifier, component, notice.oldText, notice.newText));
    }
    if (valueBox && notice.flagA) {
        RedrawAll();
        if (GetKeyState(VK_SHIFT) < 0)
            m_modifier.EditPrevValueBox(component);
        else
            m_modifier.EditNextValueBox(component);
    } else if (notice.flagB) {
        RedrawAll();
    } else {
        RepaintNow();
    }
    m_modifier.RefreshNavigator(true);
}

void CSchematicWnd::DoStringChange(CInstBase* component, const CString& oldText, const CString& newText, BYTE flag)
{
    if (!component)
        return;
    ExecuteAction(std::make_unique<CUndoSetString>(&m_modifier, CInstRef(component), oldText, newText, flag));
    m_modifier.RefreshNavigator(true);
}

void CSchematicWnd::DoColourChange(CInstBase* component, uint32_t oldColour, uint32_t newColour, BYTE flag)
{
    if (!component)
        return;
    ExecuteAction(std::make_unique<CUndoSetColour>(&m_modifier, CInstRef(component), oldColour, newColour, flag));
    m_modifier.RefreshNavigator(true);
}

void CSchematicWnd::DoConnectorTypeChange(const CInstRef& component, int connector, int type)
{
    if (!component.IsEmpty())
        ExecuteAction(std::make_unique<CUndoSetConnectorType>(&m_modifier, component, connector, type));
}
