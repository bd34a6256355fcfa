// Dialog data exchange: a dialog's DoDataExchange names, control by control,
// the member each control shows, and CDialog::UpdateData runs it in one of
// two directions: FALSE copies the members into the controls, TRUE copies
// the controls into the members. A control that the dialog does not hold is
// skipped in both directions and leaves its member alone.
//
// Everything here runs on the GUI thread.
#pragma once

#include "platform/mfc/String.h"
#include "platform/window/Wnd.h"

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog)
    { }

    // TRUE: controls to members; FALSE: members to controls.
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
};

// The control's window text.
void DDX_Text(CDataExchange* pDX, int id, CString& value);
// A check box's BST_CHECKED or BST_UNCHECKED.
void DDX_Check(CDataExchange* pDX, int id, int& value);
// id names the first radio button of a group (WS_GROUP): the value is the
// index of the checked button within the group, -1 when none is; a value
// that is no index clears them all.
void DDX_Radio(CDataExchange* pDX, int id, int& value);

// The dialog's controls are its own windows, made from the template: a
// control member is a pointer bound to the control of that id and class
// (null when there is none), in both directions.
template <class Control> void DDX_Control(CDataExchange* pDX, int id, Control*& control)
{
    control = dynamic_cast<Control*>(pDX->m_pDlgWnd->GetDlgItem(id));
}
