// Multi-line Edit (25): several lines of text typed straight into the
// schematic, in a multi-line box (CWndEditML) that the schematic window
// asks the component to keep over its box while the component's module is
// shown. Input 0 (String) sets the text; output 0 (String) answers it and
// carries a trigger for every change the user types. The text is stored.
//
// The box stands at ((grid x + 2) x zoom - scroll x, (grid y + 2) x zoom -
// scroll y), 32 by 38 squares, whether it is created, moved by or moved to.
//
// Threads: the schematic window's calls and the user's typing on the GUI
// thread, holding the graph mutex; a string reaching input 0 on any thread
// that walks the graph, the box's copy of it then put in on the GUI thread.
#pragma once

#include <memory>
#include <mutex>

#include "components/gui/controls/EditWindows.h"
#include "components/gui/GuiComponents.h"

class CInstMultiLineEdit : public CInstNamedByGuiTable<CInstBase> {
public:
    // The box in grid squares.
    static constexpr float kBoxWidth = 32.0f;
    static constexpr float kBoxHeight = 38.0f;

    CInstMultiLineEdit(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstMultiLineEdit() override; // slot 1 [gui]

    // ----- Slots, in slot order
    void LoadData(CArchive& archive, WORD fileVersion) override; // slot 23: the text [gui]
    void SaveData(CArchive& archive) override;                  // slot 24 [gui]
    // slot 27: makes the box (once) as a child of the parent, places it,
    // shows it and puts the text in. [gui]
    void CreateFrontPanelWindow(CWnd* parent, float zoom, int scrollX, int scrollY) override;
    // slot 28: the grid position; the box moves by whole squares. [gui]
    void MoveBy(int dx, int dy, float zoom) override;
    // slot 29: the grid position; the box goes to its place. [gui]
    void MoveTo(int x, int y, float zoom) override;
    // slot 31: the box goes. [gui]
    void DestroyFrontPanelWindow() override;
    CString R2L_GetString(int stamp, short index, int mode) override; // slot 65: the text [any]
    // slot 91: the text becomes input 0's String (pulled with the stamp);
    // no trigger. [any]
    void L2R_TriggerId(int stamp, short index) override;

    // ----- From the box
    // The user changed the text: stored, and a trigger with a new stamp on
    // output 0. [gui]
    void OnTextChange(const CString& text);

    CString GetText() const;
    const CWndEditML* GetBox() const { return m_pEditWnd.get(); }

private:
    CRect BoxRect(float zoom) const;
    // The text into the box, when there is one (m_boxUpdate). [gui]
    void UpdateBox();

    std::unique_ptr<CWndEditML> m_pEditWnd;
    mutable std::mutex m_textMutex; // the text, written on any graph-walking thread
    CString m_text;
    int m_scrollX = 0;
    int m_scrollY = 0;
    pf::gui::EditWindowUpdate m_boxUpdate{[this] { UpdateBox(); }};
};
