// CDialog: a top-level window laid out in dialog units from a template that
// the program registers as a table in code (controls: "EDIT", "BUTTON",
// "STATIC", "LISTBOX", "msctls_progress32"). DoModal disables the owner and waits in a
// modal loop until EndDialog; Tab and Shift+Tab move the focus between the
// WS_TABSTOP controls (into a radio group at its checked button; a
// single-line edit box reached so has its text selected), Return clicks the
// focused or default push button (IDOK) and Escape cancels, unless the
// focused control wants those keys.
//
// The members a dialog shows in its controls are exchanged through
// DoDataExchange (DataExchange.h): OnInitDialog copies them into the
// controls and OnOK back into the members.
//
// Dialog units: a horizontal unit is a quarter of the dialog font's average
// character width, a vertical unit an eighth of its height.
//
// Without a display nobody can answer: a modal dialog ends at once with
// IDCANCEL after OnInitDialog, or does what the test driver says.
//
// Everything here runs on the GUI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/window/Wnd.h"

namespace pf::ui {

struct DialogItem {
    std::string className; // "EDIT", "BUTTON", "STATIC", "LISTBOX" or "msctls_progress32"
    std::string text;
    int id;
    DWORD style;      // WS_VISIBLE is added
    int x, y, cx, cy; // dialog units
};

struct DialogTemplate {
    std::string caption;
    int cx, cy; // client size in dialog units
    std::vector<DialogItem> items;
};

// Registers (or replaces) the template of a resource id.
void RegisterDialogResource(UINT resourceId, DialogTemplate dialogTemplate);

} // namespace pf::ui

class CDataExchange;

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    explicit CDialog(UINT templateId = 0, CWnd* parent = nullptr);
    ~CDialog() override;

    // Shows the dialog modally and answers what EndDialog was given, or -1
    // when it could not be made. [gui]
    virtual INT_PTR DoModal();
    using CWnd::Create;
    // Modeless: the dialog stays until it is destroyed. [gui]
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    // After the controls exist, before the dialog shows: copies the members
    // into the controls; TRUE gives the focus to the first WS_TABSTOP
    // control. [gui]
    virtual BOOL OnInitDialog();
    // Copies the controls into the members and ends the dialog with IDOK. [gui]
    virtual void OnOK();
    virtual void OnCancel();
    // Runs DoDataExchange: TRUE copies the controls into the members, FALSE
    // the members into the controls. Answers TRUE. [gui]
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    // Names the exchanges of the dialog's members; none here. [gui]
    virtual void DoDataExchange(CDataExchange* pDX);
    // Ends a modal dialog with the result (a modeless one is destroyed). [gui]
    void EndDialog(int result);
    // Dialog units to pixels.
    void MapDialogRect(LPRECT rect) const;
    void SetDlgItemText(int id, LPCTSTR text);
    UINT GetDlgItemText(int id, CString& text) const;
    void NextDlgCtrl();
    void PrevDlgCtrl();

    // --- overrides ---------------------------------------------------------------
    // WM_INITDIALOG reaches OnInitDialog.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;
    void PostNcDestroy() override;

protected:
    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

private:
    BOOL CreateFromTemplate(CWnd* owner);
    // The control the keyboard focus goes to from the focused one.
    CWnd* MoveFocus(bool forward);
    // Gives a control the focus as the keyboard does: a single-line edit
    // box has its text selected.
    void FocusControl(CWnd* control);

    int m_nModalResult = -1;
    bool m_modal = false;
    bool m_ended = false;
    std::vector<std::unique_ptr<CWnd>> m_controls;
};
