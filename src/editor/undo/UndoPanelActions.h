// The undo actions of front panels and module panels (UndoHistory.h):
// panel items moved and a GUI object's view resized in an open edit panel,
// a module's panel rectangle moved or resized, a module's generated
// front-panel or properties sub-graph switched, and a child panel moved in
// the stacking order of its wireless output.
//
// Pixel amounts become grid values once, at construction, with the zoom
// then in force: the same edit at an unchanged zoom, and an undo after a
// zoom change returns exactly. A copy for a synchronised module is this
// action with its references mapped.
#pragma once

#include <memory>
#include <vector>

#include "editor/undo/UndoHistory.h"
#include "platform/gdiplus/GdiPlusTypes.h"

class CInstBase;

// ===========================================================================
// GUI objects of an open edit panel moved by a pixel offset.
class CUndoMovePanelItems : public CUndoAction {
public:
    const char* GetActionName() const override { return "Move Panel Items"; }
    CUndoMovePanelItems(CSchematicModifier* modifier, std::vector<CInstBase*> items, float dx, float dy);

    void Do() override;
    void Undo() override;
    bool IsRefused() const override { return m_items.empty(); }
    bool TargetsEditPanel() const override { return true; }
    std::unique_ptr<CUndoAction> CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const override;

private:
    void MoveBy(float dx, float dy) const;

    std::vector<CInstBase*> m_items;
    float m_dx;
    float m_dy;
};

// ===========================================================================
// A GUI object's view resized to a new width and height in grid squares;
// the old size is read at construction. A size below one square either way
// is refused.
class CUndoSetViewSize : public CUndoAction {
public:
    const char* GetActionName() const override { return "Resize Panel"; }
    CUndoSetViewSize(CSchematicModifier* modifier, const CInstRef& object, float width, float height);

    void Do() override;
    void Undo() override;
    bool IsRefused() const override { return !m_bApplies; }
    bool TargetsEditPanel() const override { return true; }
    std::unique_ptr<CUndoAction> CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const override;

private:
    void Apply(float width, float height) const;

    CInstRef m_object;
    float m_oldWidth;
    float m_oldHeight;
    float m_width;
    float m_height;
    bool m_bApplies;
};

// ===========================================================================
// A module's panel rectangle moved or resized (pixel rectangles at the
// zoom of construction, kept in grid squares).
class CUndoSetPanelRect : public CUndoAction {
public:
    const char* GetActionName() const override { return "Move Panel"; }
    CUndoSetPanelRect(
        CSchematicModifier* modifier, const CInstRef& module, const Gdiplus::RectF& oldRect, const Gdiplus::RectF& newRect);

    void Do() override;
    void Undo() override;
    std::unique_ptr<CUndoAction> CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const override;

private:
    CInstRef m_module;
    Gdiplus::RectF m_oldGrid;
    Gdiplus::RectF m_newGrid;
};

// ===========================================================================
// The panels a module shows and records beside a shown properties panel.
// Switching a generated panel off shows no panel where the module showed
// another one before the switch on (a properties panel), so an undo of the
// switch gives the module back the panels it had, while they are still its.
class CShownPanels {
public:
    void Save(const CInstRef& module);
    void Restore(const CInstRef& module) const;

private:
    CInstBase* m_pShown = nullptr;
    CInstBase* m_pFront = nullptr;
};

// ===========================================================================
// "Toggle Front Panel": the module's generated front-panel sub-graph
// switched on or off. Refused when the module cannot switch it.
class CUndoToggleFrontPanel : public CUndoAction {
public:
    const char* GetActionName() const override { return "Toggle Front Panel"; }
    CUndoToggleFrontPanel(CSchematicModifier* modifier, const CInstRef& module);

    void Do() override;
    void Undo() override;
    bool IsRefused() const override { return !m_bToggled; }
    bool TargetsSelectedModule() const override { return true; }
    bool InvolvesWireless() const override { return true; }
    bool RelinkWireless(bool done, bool redone, bool undone) override;
    std::unique_ptr<CUndoAction> CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const override;

private:
    CInstRef m_module;
    bool m_bToggled = false;
    CShownPanels m_panels;
    CWirelessOrders m_orders;
};

// ===========================================================================
// "Properties": the module's generated properties sub-graph switched on or
// off. Refused when the module cannot switch it.
class CUndoToggleProperties : public CUndoAction {
public:
    const char* GetActionName() const override { return "Properties"; }
    CUndoToggleProperties(CSchematicModifier* modifier, const CInstRef& module);

    void Do() override;
    void Undo() override;
    bool IsRefused() const override { return !m_bToggled; }
    bool TargetsSelectedModule() const override { return true; }
    bool InvolvesWireless() const override { return true; }
    bool RelinkWireless(bool done, bool redone, bool undone) override;
    std::unique_ptr<CUndoAction> CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const override;

private:
    CInstRef m_module;
    bool m_bToggled = false;
    CShownPanels m_panels;
    CWirelessOrders m_orders;
};

// ===========================================================================
// A child panel (a Wireless Input fed by a Wireless Output) moved to a new
// place in the output's stacking order; the old place is read at
// construction.
class CUndoWirelessOrder : public CUndoAction {
public:
    const char* GetActionName() const override { return "Wireless Order"; }
    CUndoWirelessOrder(CSchematicModifier* modifier, const CInstRef& input, const CInstRef& output, int order);

    void Do() override;
    void Undo() override;
    bool TargetsEditPanel() const override { return true; }
    std::unique_ptr<CUndoAction> CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const override;

private:
    void MoveTo(int order) const;

    CInstRef m_input;
    CInstRef m_output;
    int m_oldOrder;
    int m_order;
};
