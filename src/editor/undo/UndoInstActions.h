// The undo actions of components and modules (UndoHistory.h): components
// added, moved, deleted, built into a new module, and a component resized.
//
// Components an action takes out of their modules stay alive, owned by the
// action while they are out; the places of the links they take with them
// are recorded and restored on undo, and they go back to their content
// positions, so the schematic saves the same bytes afterwards. The
// document's top module is never taken out: an action listing it refuses
// (CUndoCommand::IsRefused) and is not recorded.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "core/module/LinkPlaces.h"
#include "editor/undo/KeptValues.h"
#include "editor/undo/UndoHistory.h"
#include "editor/undo/UndoLinkActions.h"
#include "platform/gdiplus/GdiPlusTypes.h"

class CInstWirelessOutput;

// ===========================================================================
// A module's own box size (the one it has without a panel). Taking out a
// module's panel gives the module its own box again, which its connectors
// may grow; putting the panel back does not shrink it. An action that takes
// components out saves the size of their module and gives it back when it
// puts them back.
class CModuleOwnSize {
public:
    // The module of the first listed component.
    void Save(const std::vector<CInstRef>& insts);
    void Restore() const;

private:
    CInstRef m_module;
    int m_width = 0;
    int m_height = 0;
};

// ===========================================================================
// The edit texts of the value components that links taken out with
// components come back into: the listed ones and those their outputs feed.
// Putting the components back brings those links back, and each link
// brings its value into the component at its end; the texts from before
// are given back after it.
class CKeptEditTexts {
public:
    void Save(const std::vector<CInstRef>& insts);
    void Restore() const;

private:
    std::vector<std::pair<CInstRef, CKeptEditText>> m_texts;
};

// ===========================================================================
// Components the creator has placed already (a letter key's component).
class CUndoAddInsts : public CUndoAction {
public:
    const char* GetActionName() const override { return "Add"; }
    CUndoAddInsts(CSchematicModifier* modifier, std::vector<CInstRef> insts);
    // While undone the components are out and go with the action.
    ~CUndoAddInsts() override;

    // Nothing moves: the parent re-arranges its connectors.
    void Do() override;
    // Taking the components out again refits the module's shown panel,
    // whose GUI sends its area on over values typed downstream: those are
    // given back.
    void Undo() override;
    void Redo() override;
    // No component: its placement was refused.
    bool IsRefused() const override { return m_insts.empty(); }
    bool InvolvesWireless() const override;
    void AfterApply(bool done, bool redone, bool undone) override;
    bool RelinkWireless(bool done, bool redone, bool undone) override;
    // Each component duplicated into the counterpart of the shown module;
    // the copy keeps the duplicates.
    std::unique_ptr<CUndoAction> CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const override;

private:
    std::vector<CInstRef> m_insts;
    CKeptValues m_values;
};

// ===========================================================================
// The selection moved by a pixel offset, kept as whole grid squares at the
// zoom of construction: the same move at any later zoom.
class CUndoMoveInsts : public CUndoAction {
public:
    const char* GetActionName() const override { return "Move"; }
    CUndoMoveInsts(CSchematicModifier* modifier, float dx, float dy);

    void Do() override;
    void Undo() override;
    // Nothing selected.
    bool IsRefused() const override { return m_insts.empty(); }
    std::unique_ptr<CUndoAction> CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const override;

    int GetGridDx() const { return m_dx; }
    int GetGridDy() const { return m_dy; }

private:
    CUndoMoveInsts(CSchematicModifier* modifier, std::vector<CInstRef> insts, int dx, int dy);

    std::vector<CInstRef> m_insts;
    int m_dx;
    int m_dy;
};

// ===========================================================================
// The selection deleted.
class CUndoDeleteInsts : public CUndoAction {
public:
    const char* GetActionName() const override { return "Delete"; }
    explicit CUndoDeleteInsts(CSchematicModifier* modifier);
    // While done the components are out and go with the action.
    ~CUndoDeleteInsts() override;

    void Do() override;
    void Undo() override;
    // Nothing selected, or the top module among the selection.
    bool IsRefused() const override { return m_insts.empty(); }
    bool NeedsRecompile() const override { return true; }
    void AfterApply(bool done, bool redone, bool undone) override;
    bool RelinkWireless(bool done, bool redone, bool undone) override;
    std::unique_ptr<CUndoAction> CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const override;

private:
    CUndoDeleteInsts(CSchematicModifier* modifier, std::vector<CInstRef> insts);

    std::vector<CInstRef> m_insts;
    CLinkPlaces m_places;
    CModuleOwnSize m_ownSize;
    CKeptEditTexts m_texts;
    CWirelessOrders m_orders;
    // What the links going with the components sent on, given back.
    CKeptValues m_values;
    // The wireless outputs left that partnered wireless inputs taken out:
    // relinked when done, so that their partners' order numbers close up.
    std::vector<CInstWirelessOutput*> m_partnerOutputs;
};

// ===========================================================================
// The selection built into a new module ("Make Module"): the module is made
// with copies, then the selection is taken out. When the module cannot be
// made, nothing changes and the action refuses.
class CUndoMakeModule : public CUndoAction {
public:
    const char* GetActionName() const override { return "Make Module"; }
    explicit CUndoMakeModule(CSchematicModifier* modifier);
    // While done the listed components are out, otherwise the new module;
    // whichever is out goes with the action.
    ~CUndoMakeModule() override;

    void Do() override;
    void Undo() override;
    // The same module comes back; no second one is built.
    void Redo() override;
    // No module could be made.
    bool IsRefused() const override { return m_newModules.empty(); }
    bool NeedsRecompile() const override { return true; }
    bool InvolvesWireless() const override { return true; }
    void AfterApply(bool done, bool redone, bool undone) override;
    // Done and redone alike: the redo starts from the order numbers the
    // undo gave back, so it relinks to the same partner orders as the do.
    bool RelinkWireless(bool done, bool redone, bool undone) override;
    std::unique_ptr<CUndoAction> CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const override;

    const std::vector<CInstRef>& GetNewModules() const { return m_newModules; }

private:
    CUndoMakeModule(CSchematicModifier* modifier, std::vector<CInstRef> insts);
    void TakeOutInsts();

    std::vector<CInstRef> m_insts;
    std::vector<CInstRef> m_newModules;
    CLinkPlaces m_places;
    // Where the new modules' links stood when the undo took them out, for
    // the redo to give back.
    CLinkPlaces m_newPlaces;
    CModuleOwnSize m_ownSize;
    CKeptEditTexts m_texts;
    CWirelessOrders m_orders;
    // What the new module's links sent on, round loops too, given back by
    // the undo; what they had sent when done, given back by the redo, whose
    // links come back in another order than the do made them.
    CKeptValues m_values;
    CKeptValues m_doneValues;
    // The wireless outputs left that partnered inputs taken out, relinked
    // when done or redone.
    std::vector<CInstWirelessOutput*> m_partnerOutputs;
};

// ===========================================================================
// The first selected component resized from one grid rectangle to another.
class CUndoResizeInst : public CUndoAction {
public:
    const char* GetActionName() const override { return "Resize"; }
    CUndoResizeInst(CSchematicModifier* modifier, const Gdiplus::Rect& oldRect, const Gdiplus::Rect& newRect);

    void Do() override;
    void Undo() override;
    // Nothing selected.
    bool IsRefused() const override { return m_insts.empty(); }
    std::unique_ptr<CUndoAction> CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const override;

private:
    CUndoResizeInst(CSchematicModifier* modifier, const Gdiplus::Rect& oldRect, const Gdiplus::Rect& newRect,
        std::vector<CInstRef> insts);

    Gdiplus::Rect m_oldRect;
    Gdiplus::Rect m_newRect;
    std::vector<CInstRef> m_insts;
};

// The references mapped into a synchronised copy; an empty result where a
// component has no counterpart.
std::vector<CInstRef> MapRefsToCopy(
    const std::vector<CInstRef>& refs, const CInstRef& sourceRoot, const CInstRef& copyRoot);
