// CPFEdit: the in-place editor of a value component's box (Float, Int,
// String). Its owner makes it with new, keeps the pointer
// (CInstValueBase::m_pEditWnd) while it is open, creates it as a child of
// the schematic window, puts the value text in, gives it the focus and
// selects everything.
//
// Every change of its text goes to the owner (CInstValueBase::OnEditChange);
// the end goes to the owner once (CInstValueBase::SendEditNotify with the
// text at focus, the current text and the two flags) before the edit's own
// end notice to its parent. When its window goes, however it goes, the edit
// clears the owner's pointer and deletes itself. An owner that goes first
// abandons it: the edit closes without telling anyone.
//
// Everything here runs on the GUI thread.
#pragma once

#include "platform/window/controls/InPlaceEdit.h"

class CInstValueBase;

class CPFEdit : public CInPlaceEdit {
    DECLARE_DYNAMIC(CPFEdit)
public:
    // No window yet. Deleted by itself once it had a window; by its maker
    // when Create fails. [gui]
    explicit CPFEdit(CInstValueBase* owner);
    ~CPFEdit() override;

    CInstValueBase* GetOwner() const { return m_pOwner; }

    // The owner is going: the edit forgets it, closes without a notice and
    // deletes itself. [gui]
    void Abandon();

protected:
    // The owner's OnEditChange; the parent does not hear the change. [gui]
    bool OnTextChanged() override;
    // The owner's SendEditNotify. [gui]
    void ReportEnd(const CString& textAtFocus, const CString& text, bool tab, bool clickedOutside) override;
    // The owner's pointer cleared; the object deletes itself. [gui]
    void PostNcDestroy() override;

private:
    CInstValueBase* m_pOwner;
};
