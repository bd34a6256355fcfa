// The edit windows of the front-panel components.
//
// CPFGuiEdit: the one-line box of the Edit Control, a member of its owner
// and opened again (created as a window) for each edit. Every change of its
// text goes to the owner (CInstEditControl::OnEditChange); the end goes to
// the owner once per opening (CInstEditControl::OnEndEdit with the text at
// focus, the current text and the two flags) before the in-place edit's own
// end notice to its parent. While the end is being reported the box counts
// as closing: the owner is no longer editing. An owner that goes while the
// box is open abandons it: the box closes without telling anyone.
//
// Everything here runs on the GUI thread.
#pragma once

#include "platform/window/InPlaceEdit.h"

class CInstEditControl;

class CPFGuiEdit : public CInPlaceEdit {
    DECLARE_DYNAMIC(CPFGuiEdit)
public:
    explicit CPFGuiEdit(CInstEditControl* owner);
    ~CPFGuiEdit() override;

    // A window that is open and not closing. [gui]
    bool IsEditing() const { return m_hWnd != nullptr && !HasEnded(); }

    // The owner is going: the box closes, telling nobody. [gui]
    void Abandon();

protected:
    // The owner's OnEditChange; the parent does not hear the change. [gui]
    bool OnTextChanged() override;
    // The owner's OnEndEdit. [gui]
    void ReportEnd(const CString& textAtFocus, const CString& text, bool tab, bool clickedOutside) override;

private:
    CInstEditControl* m_pOwner;
};
