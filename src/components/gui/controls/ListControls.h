// The front panel's list controls: one option chosen out of a comma list.
//
// Popup List Control (194): the current option drawn as text in an area; a
// left press on the area opens the popup list (CPFGuiPopupList) over it,
// and the row the button is released on becomes the current option, sent
// out on outputs 1 (its text) and 2 (its index).
// Inputs: 0 View, 1 Area, 2 Font (typeface and style only), 3 Colour
// (text), 4 Colour (the list's background), 5 String (the options), 6 Int
// (most rows shown, 8 unlinked, at least 1), 7 Int (selects an option, no
// trigger); outputs: 0 View, 1 String, 2 Int. A release on no row (a click
// outside the list to dismiss it) keeps the current option and sends
// nothing.
//
// Drop List Control (237): a trigger on input 4 opens a popup menu of the
// options at a point of the view; the option chosen is sent out on outputs
// 0 (its text) and 1 (its index) and the window repaints all of it.
// Inputs: 0 View, 1 Float and 2 Float (the menu's top-left corner, grid
// squares), 3 String (the options), 4 Trigger (open), 5 Int (the checked
// item and the selection the menu starts from), 6 String (style: "Scroll",
// "AutoCol" or the number of items per column); outputs: 0 String, 1 Int,
// 2 Int (number of options). Too many options for the monitor's work area
// open in columns. The stored selection survives a load while input 5 is
// unlinked.
//
// Threads: the GUI thread, holding the graph mutex (view-chain calls, the
// list's and the menu's messages); option pulls and triggers also on the
// thread that walks the graph.
#pragma once

#include <vector>

#include "components/data/LivenessToken.h"
#include "components/gui/GuiBase.h"
#include "components/gui/GuiComponents.h"
#include "components/gui/controls/PopupList.h"
#include "components/gui/controls/TextControl.h"

// ===========================================================================
// CInstPopupListControl
// ===========================================================================
class CInstPopupListControl : public CInstTextControl {
public:
    CInstPopupListControl(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    // ----- Slots, in slot order
    void LoadData(CArchive& archive, WORD fileVersion) override; // slot 23: the current text [gui]
    void SaveData(CArchive& archive) override;                   // slot 24 [gui]
    // slot 47: the options built again from input 5, as its trigger with
    // stamp 1. [gui]
    void OnAfterLoad() override;
    // slot 64: output 2 the index of the first option equal to the current
    // text, 0 when none; others 0. [any]
    int R2L_GetInt(int stamp, short index) override;
    // slot 65: output 1 the current text; others the empty string. [any]
    CString R2L_GetString(int stamp, short index, int mode) override;
    // slot 91: input 5 builds the options again (a current text no longer
    // among them becomes the first option, or empty); input 7, linked,
    // selects the option of its Int when there is one; no trigger. [any]
    void L2R_TriggerId(int stamp, short index) override;
    // slot 117: a copy's current text, without a trigger. [gui]
    void SetEditText(const CString& text) override;

    // The list was released on a row: that option becomes the current one,
    // triggers go out on outputs 1 then 2, the navigator is refreshed and
    // the whole window repainted. Nothing without a chosen row. Takes the
    // graph mutex. [gui]
    void OnItemSelected();

    const std::vector<CString>& GetOptions() const { return m_options; }
    CPFGuiPopupList& GetPopup() { return m_popup; }

private:
    // Opens the list under the area; nothing outside an engine, without an
    // area or a window area, or while it is open. [gui]
    void OpenControl() override;
    void RebuildOptions();
    void SelectFromInput();

    CPFGuiPopupList m_popup{this};
    std::vector<CString> m_options;
};

// ===========================================================================
// CInstDropListControl
// ===========================================================================
class CInstDropListControl : public CInstNamedByGuiTable<CInstBase> {
public:
    CInstDropListControl(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    // A menu still open is dismissed; a choice made in it reaches nobody. [gui]
    ~CInstDropListControl() override;

    // ----- Slots, in slot order
    void LoadData(CArchive& archive, WORD fileVersion) override; // slot 23: the selected index [gui]
    void SaveData(CArchive& archive) override;                   // slot 24 [gui]
    // slot 47: the options built again; the selection from a linked input
    // 5, else the stored one while in range, else 0. [gui]
    void OnAfterLoad() override;
    // slot 64: output 1 the selected index, 2 the number of options; others
    // 0. The options are built first while there are none. [any]
    int R2L_GetInt(int stamp, short index) override;
    // slot 65: output 0 the selected option's text (empty past the end);
    // others the empty string. The options are built first while there are
    // none. [any]
    CString R2L_GetString(int stamp, short index, int mode) override;
    // slot 91: input 3 builds the options with the selection of input 5;
    // input 4 opens the menu; input 5, linked, selects its Int when in
    // range, without a trigger. [gui] for input 4, else [any]
    void L2R_TriggerId(int stamp, short index) override;

    // An option chosen: ignored out of range; else it becomes the
    // selection, triggers go out on outputs 0 then 1, and the window
    // renders all of it anew (RedrawAll). [gui]
    void SelectItem(int index);
    // The window's popup-menu handler: the choice reaches the component
    // only while it lives (the watch read under the graph mutex, which it
    // takes). [gui]
    static void MenuCommandCallback(
        CInstDropListControl* object, const pf::data::LivenessToken::Watch& watch, int index);

    int GetSelected() const { return m_selected; }
    const std::vector<CString>& GetOptions() const { return m_options; }

    // Items per column of a menu of `count` options with items `itemHeight`
    // high on a work area `areaHeight` high, in the style given; 0 for one
    // column. [any]
    static int ItemsPerColumn(int count, int itemHeight, int areaHeight, const CString& style);

private:
    // The options from input 3; with the selection, the selected index from
    // input 5 (0 unlinked, 0 past the end).
    void RebuildOptions(bool withSelection);
    // [gui]
    void OpenMenu();

    int m_selected = 0;
    std::vector<CString> m_options;
    bool m_menuOpen = false;
    pf::data::LivenessToken m_liveness;
};
