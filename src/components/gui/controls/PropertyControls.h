// The schematic components that can stand on their module's properties
// panel besides the value boxes: Index Selector (408) and Trigger Button
// (17).
//
// Either one is "property enabled" through its property flag: it then owns
// a properties link (CPropertiesLink) holding a built-in control module
// (Index Selector: the drop list, MODULE 188; Trigger Button: the push
// button, 186) that the module shows on its properties panel. A change made
// in the control comes back as OnEditChange; the component's own changes
// refresh the control through triggers into the control module.
//
// Threads: clicks, drawing and the panel's calls run on the GUI thread with
// the graph mutex held; triggers and pulls on the thread that walks the
// graph.
#pragma once

#include "components/data/values/ValueBase.h"
#include "components/gui/GuiComponents.h"
#include "components/io/SelectorBase.h"

class CPropertiesLink;

// ===========================================================================
// CInstIndexSelector (408): inputs 0 String (the options, comma-separated),
// 1 Boolean (sort), 2 String (selects by text); outputs 0 Int (the index of
// the selection, 0 when none), 1 String (its text). Single selection; the
// rows leave room for the input pins.
// ===========================================================================
class CInstIndexSelector : public CInstNamedByGuiTable<CInstSelectorBase> {
public:
    // The drop list module of the properties panel.
    static constexpr int kControlResource = 188;

    CInstIndexSelector(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                       BYTE gridY);
    // Deletes the properties link and with it the control module. [gui]
    ~CInstIndexSelector() override;

    // ----- Component slots, in slot order
    // The list, then the property badge while property enabled. [gui]
    void DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom) override;
    // The base's data; where that was read (above version 12) the property
    // byte, the has-link byte and the link's layout. [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override;
    void SaveData(CArchive& archive) override;
    void OnAfterLoad() override; // slot 47: the list rebuilt [gui]
    // slot 64: output 0 the selected index, 0 without one; else 0. [any]
    int R2L_GetInt(int stamp, short index) override;
    // slot 65: output 1 the selected text; 3 (the control module asks) all
    // options joined with ","; else empty. [any]
    CString R2L_GetString(int stamp, short index, int mode) override;
    // slot 91: the list rebuilt; a new sort or set text repaints the symbol
    // where shown; a property refreshes its control's items and selection
    // with the stamp. [any]
    void L2R_TriggerId(int stamp, short index) override;
    // slot 115: a property with a link and a non-empty record refreshes its
    // control with new stamps. [gui]
    void OnEditDone(CPtrArray* items) override;
    bool IsSelectorLike() override { return true; } // slot 167 [gui]
    // slot 168: the index chosen in the control, selected without side
    // effects (an index outside the list is ignored) and sent on outputs 0
    // and 1 with the stamp; the symbol repainted where shown. [gui]
    void OnEditChange(int stamp, int index) override;
    bool GetEditFlag() override { return m_bProperty; }                    // slot 169 [gui]
    CPropertiesLink* GetEditValue() override { return m_pPropertiesLink; } // slot 170 [gui]
    // slot 171: toggles property enabling; switching it on makes the link
    // and the control where missing and refreshes the control; switching
    // it off keeps both, silently, as the value boxes do. [gui]
    void CloseEdit() override;
    // slot 197: the drop list module for a link without one. [gui]
    void CreateBuiltInModule() override;
    // slot 198: a property inside an engine refreshes its control. [gui]
    CObject* GetBuiltInModuleValue() override;
    // slot 199: the control module detached (its layout kept) and deleted,
    // unless the editor holds it. [gui]
    void UpdateBuiltInModule() override;

    // ----- The selector's operations
    // Empties the list, splits input 0, sorts it when input 1 is true, keeps
    // a valid selection (else 0; none without options), then selects the
    // first option equal to input 2's text when it has one. [any]
    void RefreshItems() override;
    // The base selection; then outputs 0 and 1 triggered with a new stamp
    // and a property's control refreshed. [gui]
    int SelectItem(int index) override;
    // A click on the selected row keeps it: an index selector always has a
    // selection while it has options. [gui]
    void DeselectItem(int index) override;
    // The larger of 2 x inputs + 3 and the list's height. [gui]
    int GetGridHeight() override;

    // ----- Appended operation
    // Makes the properties link (owner this, no module). [gui]
    virtual void CreatePropertiesLink();

    // ----- Fields, in stored order
    bool m_bProperty = false;
    CPropertiesLink* m_pPropertiesLink = nullptr; // owned

private:
    // Triggers into the control module: items (3), then selection (0).
    void RefreshControl(int itemsStamp, int selectionStamp);
    void SendSelection(int stamp);
    bool IsShown();
};

// ===========================================================================
// CInstTriggerButton (17): output 0 Trigger; the symbol's red button sends a
// trigger when pressed.
// ===========================================================================
class CInstTriggerButton : public CInstNamedByGuiTable<CInstValueBoxBase> {
public:
    // The push button module of the properties panel.
    static constexpr int kControlResource = 186;

    using CInstNamedByGuiTable::CInstNamedByGuiTable;

    // ----- Component slots, in slot order
    // slot 21: a left press sends a trigger with a new stamp on output 0.
    // [gui]
    void OnLButtonDown(CMouseEvent* event) override;
    // slot 22 (the window's hit test): the button, 1 <= x <= 3 and
    // 2 <= y <= 4 in grid squares relative to the component. [gui]
    bool OnLButtonDblClk(float x, float y) override;
    // slot 23: the property data, stored only above version 58. [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override;
    // slot 168: the panel's button was pressed: output 0 with the stamp.
    // [gui]
    void OnEditChange(int stamp, int index) override;
    // slot 197: the push button module for a link without one. [gui]
    void CreateBuiltInModule() override;

    // ----- Appended operation
    void CreatePropertiesLink() override; // owner this, no module [gui]
};
