// Edit Control (193): a text shown in an area of a front panel; a left press
// on the area opens a one-line edit box (CPFGuiEdit) over it, in which the
// user edits the text. The component gives the text (output 1) and whether
// it is being edited (output 2), and sends triggers as the text changes, or
// only when the edit finishes.
//
// Inputs: 0 View, 1 Area (the control), 2 Font (typeface and style only),
// 3 Colour (text), 4 Colour (background while editing), 5 String (sets the
// text), 6 Boolean (triggers only on finishing); outputs: 0 View, 1 String
// (the text), 2 Boolean (editing).
//
// The box is a child of the engine's alternative parent window when one is
// set (the Custom Dialog's dialog), else of the engine's window, at the
// window rectangle the view chain answers for the area (R2L_GetWndArea):
// (x + 1.5, y + 1.5) to (x + width - 0.5, y + height - 0.5), each truncated.
// Opening: output 2 triggered; every change of the box's text becomes the
// text and triggers output 1 (unless input 6 was true at the opening) and,
// without an alternative parent, refreshes the navigator; closing: output 1
// once when input 6 was true, then output 2, then the whole window
// repainted.
//
// Threads: the GUI thread, holding the graph mutex (view-chain calls, the
// box's messages); "Set Text" triggers on the thread that walks the graph.
#pragma once

#include "components/gui/controls/EditWindows.h"
#include "components/gui/GuiBase.h"
#include "components/gui/GuiComponents.h"
#include "components/gui/controls/TextControl.h"

class CInstEditControl : public CInstTextControl {
public:
    // The control id of the box in its parent window.
    static constexpr UINT kEditBoxId = 1;

    CInstEditControl(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    // An open box is abandoned: it closes without calling back. [gui]
    ~CInstEditControl() override; // slot 1

    // ----- Slots, in slot order
    void LoadData(CArchive& archive, WORD fileVersion) override; // slot 23: the text [gui]
    void SaveData(CArchive& archive) override;                   // slot 24 [gui]
    // slot 65: output 1 the text; other outputs the empty string. [any]
    CString R2L_GetString(int stamp, short index, int mode) override;
    // slot 70: output 2 while the box is open and not closing. [any]
    bool R2L_GetBoolean(int stamp, short index) override;
    // slot 91: input 5 once per stamp: the text becomes its String (pulled
    // with the stamp); no trigger. [any]
    void L2R_TriggerId(int stamp, short index) override;
    // slot 117: the text, then the text-change signal. [gui]
    void SetEditText(const CString& text) override;
    // slot 180: the components after it when they answer; else 1 over the
    // area, -1 elsewhere. [gui]
    int L2R_GetMouseCursor(int stamp, short index, float x, float y) override;

    // ----- Appended slot
    // The text-change signal: unless quiet, a trigger with a new stamp on
    // output 1. [gui]
    virtual void SignalTextChange();

    // ----- From the box; both take the graph mutex, since they send
    // triggers (a box may also close outside any event the window layer
    // dispatches, when its window is destroyed).
    // The box's text changed. [gui]
    void OnEditChange();
    using CInstGuiBase::OnEditChange;
    // The box closed; the texts and flags are not used. [gui]
    void OnEndEdit(const CString& oldText, const CString& newText, bool tab, bool clickedOutside);

    const CPFGuiEdit& GetEditBox() const { return m_editBox; }

private:
    // Opens the box over the area; nothing outside an engine, without an
    // area or a window area, or while it is open. [gui]
    void OpenControl() override;

    int m_lastStamp = -1; // of the last "Set Text" handled
    CPFGuiEdit m_editBox{this};
    BYTE m_bQuiet = 0;        // text changes send no trigger
    BYTE m_bOnlyOnFinish = 0; // input 6 when the box opened
};
