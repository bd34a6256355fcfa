// CLabelEdit: the schematic window's name editor, the in-place edit that
// opens over a component's name label (CSchematicWnd::OpenLabelEditor).
// One object, a member of the window, serves every opening. Its end (Tab,
// Enter, Escape, a press outside, the focus lost) reaches the window once
// per opening, after its window is gone, as CSchematicWnd::OnLabelEditEnd
// with the text, the tab flag and the clicked-outside flag.
//
// Everything here runs on the GUI thread.
#pragma once

#include "platform/window/controls/InPlaceEdit.h"

class CLabelEdit : public CInPlaceEdit {
    DECLARE_DYNAMIC(CLabelEdit)
public:
    // The control id of the editor window.
    static constexpr UINT kControlId = 2;

    CLabelEdit();
    ~CLabelEdit() override;

    // The text is read; once per opening the edit ends (the parent's end
    // notice, the window destroyed), then the parent schematic window
    // hears of it. [gui]
    void EndEdit(bool tab, bool clickedOutside) override;
    // The in-place edit's creation; the ended flag is cleared. [gui]
    int OnCreate(LPCREATESTRUCT cs) override;

    // The window goes without an end: for a schematic window that goes
    // while the editor is open. [gui]
    void Abandon();

    bool IsEnded() const { return m_bEnded; }

private:
    bool m_bEnded = false;
};
