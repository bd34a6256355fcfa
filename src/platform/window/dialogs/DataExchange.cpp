/*
 * Moves one value between a dialog member and its control, in the direction given by
 * m_bSaveAndValidate. A missing control, or for buttons one of another class, ends the call with
 * the member unchanged.
 */
#include "platform/window/dialogs/DataExchange.h"

#include <algorithm>

#include "platform/window/controls/Controls.h"

namespace {

CButton* ButtonOf(CDataExchange* pDX, int id)
{
    return dynamic_cast<CButton*>(pDX->m_pDlgWnd->GetDlgItem(id));
}

} // namespace

void DDX_Text(CDataExchange* pDX, int id, CString& value)
{
    CWnd* control = pDX->m_pDlgWnd->GetDlgItem(id);
    if (!control)
        return;
    if (pDX->m_bSaveAndValidate)
        control->GetWindowText(value);
    else
        control->SetWindowText(value);
}

void DDX_Check(CDataExchange* pDX, int id, int& value)
{
    CButton* button = ButtonOf(pDX, id);
    if (!button)
        return;
    if (pDX->m_bSaveAndValidate)
        value = button->GetCheck();
    else
        button->SetCheck(value);
}

void DDX_Radio(CDataExchange* pDX, int id, int& value)
{
    CButton* first = ButtonOf(pDX, id);
    if (!first)
        return;
    const std::vector<CButton*> group = first->GetRadioGroup();
    if (pDX->m_bSaveAndValidate) {
        const auto checked = std::find_if(
            group.begin(), group.end(), [](CButton* b) { return b->GetCheck() == BST_CHECKED; });
        // The value is the offset in the group: with the third button checked, 2.
        value = checked == group.end() ? -1 : int(checked - group.begin());
        return;
    }
    // Sets each button, so the earlier choice is cleared too; -1 matches no index and leaves none
    // checked.
    for (size_t i = 0; i < group.size(); ++i)
        group[i]->SetCheck(int(i) == value ? BST_CHECKED : BST_UNCHECKED);
}
