// The undo machinery of the schematic editor: every edit the user makes is
// an undo action (a CUndoAction), a small object that does the edit, undoes
// it and does it again, and that owns whatever the graph no longer holds
// while it is in its current state (a detached link, detached components);
// its destructor frees exactly those and never an object attached to the
// graph. The window executes actions (CSchematicWnd::ExecuteAction) and
// keeps them in its history (CUndoHistory), which undoes and redoes them by
// groups: an action marked grouped continues the one before it (the copies
// of an edit made in synchronised modules, the second and later links made
// in one go), and the group goes and comes back as one step.
//
// The actions themselves: UndoLinkActions.h (links and bend points),
// UndoInstActions.h (components and modules).
//
// Everything here runs on the GUI thread [gui].
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "editor/references/InstRef.h"

class CInstWirelessInput;
class CSchematicModifier;

// ---------------------------------------------------------------------------
class CUndoCommand {
public:
    virtual ~CUndoCommand() = default;
    // Performs the edit the first time.
    virtual void Do() = 0;
    virtual void Undo() = 0;
    virtual void Redo() { Do(); }
    // The command continues the one executed just before it: undone and
    // redone with it.
    virtual bool IsGrouped() const { return false; }
    // Do was refused and changed nothing (a rule forbade the edit, or it
    // had nothing to act on): there is nothing to undo, and the command
    // keeps nothing of the graph.
    virtual bool IsRefused() const { return false; }
    // What the edit is called in the Undo and Redo menu items ("Move",
    // "Delete"): one name per kind of edit.
    virtual const char* GetActionName() const { return ""; }

    // Done and not undone.
    bool m_bDone = false;
};

// ---------------------------------------------------------------------------
// The base of every edit. Without a modifier every operation does nothing.
class CUndoAction : public CUndoCommand {
public:
    // The shown module becomes m_module.
    explicit CUndoAction(CSchematicModifier* modifier, bool grouped = false);

    bool IsGrouped() const override { return m_bGrouped; }
    // A new action making the same edit in a synchronised copy of the
    // source root (each reference found with CInstRef::MapToCopy; the roots
    // carry their flags); null when the action cannot be copied.
    virtual std::unique_ptr<CUndoAction> CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const;
    // The edited module is the single selected component itself.
    virtual bool TargetsSelectedModule() const { return false; }
    // The edit changes a compiled section: the engine recompiles.
    virtual bool NeedsRecompile() const { return false; }
    virtual bool InvolvesWireless() const { return false; }
    // Refreshes components after the edit; exactly one flag is set.
    virtual void AfterApply(bool done, bool redone, bool undone);
    // The edit happened in a module's open edit panel.
    virtual bool TargetsEditPanel() const { return false; }
    // Relinks wireless connections after the edit; whether it did.
    virtual bool RelinkWireless(bool done, bool redone, bool undone);

    CSchematicModifier* m_pModifier;
    bool m_bGrouped;
    CInstRef m_module;

protected:
    // The edit runs only with a modifier; Do, Undo and Redo ask first and
    // keep m_bDone.
    bool IsLive() const { return m_pModifier != nullptr; }
    // A copy's grouped flag and shown module are the clone's business:
    // this gives the copy its modifier and the counterpart of m_module.
    void InitCopy(CUndoAction& copy, const CInstRef& sourceRoot, const CInstRef& copyRoot) const;
};

// Connector types whose links belong to compiled sections.
bool IsCompiledKind(int connectorType);

// ---------------------------------------------------------------------------
// The order numbers of the wireless inputs in a module and below it (the
// inputs of generated front panels too). An output that partners with
// inputs gives them order numbers, and renumbers the others when one goes;
// an input that comes back, or an output that goes again, leaves numbers
// changed that no edit asked for. An action that may do that saves them
// before its edit and gives them back when it undoes it, before the
// relinking, which keeps the saved stacking.
class CWirelessOrders {
public:
    void Save(const CInstRef& module);
    // The whole tree the component belongs to.
    void SaveTreeOf(const CInstRef& inst);
    void Restore() const;

private:
    std::vector<std::pair<CInstWirelessInput*, short>> m_orders;
};

// ---------------------------------------------------------------------------
// The window's history of executed actions. It owns every action in its two
// lists; no limit is set on either.
class CUndoHistory {
public:
    CUndoHistory() = default;
    ~CUndoHistory() { Clear(); }
    CUndoHistory(const CUndoHistory&) = delete;
    CUndoHistory& operator=(const CUndoHistory&) = delete;

    // Appends the action to the done list, does it, deletes every undone
    // action and, when no saved point is recorded, makes it the saved
    // point. An action that refuses is deleted at once and both lists stay
    // as they were; false then.
    bool Push(std::unique_ptr<CUndoCommand> action);
    // The current position becomes the saved state (the document was
    // written).
    void MarkSaved();
    // Whether the position differs from the saved state. The saved state is
    // a position in the history: the last done action then (none for the
    // start). Until MarkSaved it is the start, which gives the answers of a
    // saved point that is the first action executed: true unless every
    // action since the start is undone. A saved position whose action was
    // deleted (undone, then dropped by a new edit) cannot come back: true
    // from then on.
    bool IsModified() const;
    // Delete the actions of a list, last first; a saved position among
    // them becomes unreachable. Clear does both lists, the undone one
    // first.
    void ClearDone();
    void ClearUndone();
    void Clear();

    // The last done action and every action before it that the later one
    // is grouped with are undone, last first, and appended in that order to
    // the undone list. The actions undone, in the order undone; empty when
    // nothing is done.
    std::vector<CUndoCommand*> UndoGroup();
    // The actions of the last undone group come back in their original
    // order and are redone. The actions redone, in that order.
    std::vector<CUndoCommand*> RedoGroup();

    bool CanUndo() const { return !m_done.empty(); }
    // The action that began the group UndoGroup (RedoGroup) would move;
    // null when there is none.
    const CUndoCommand* GetUndoHead() const;
    const CUndoCommand* GetRedoHead() const;
    bool CanRedo() const { return !m_undone.empty(); }
    const std::vector<std::unique_ptr<CUndoCommand>>& GetDone() const { return m_done; }
    const std::vector<std::unique_ptr<CUndoCommand>>& GetUndone() const { return m_undone; }

private:
    void ClearList(std::vector<std::unique_ptr<CUndoCommand>>& list);
    const CUndoCommand* CurrentPosition() const { return m_done.empty() ? nullptr : m_done.back().get(); }

    std::vector<std::unique_ptr<CUndoCommand>> m_done;
    std::vector<std::unique_ptr<CUndoCommand>> m_undone;
    // The saved position: the last done action when the document was
    // saved (null: the start), and whether it can still be reached.
    const CUndoCommand* m_pSavedPosition = nullptr;
    bool m_bSavedReachable = true;
};
