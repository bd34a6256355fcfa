#include "components/gui/EditWindows.h"

#include "components/gui/EditControl.h"

// ===========================================================================
// CPFGuiEdit
// ===========================================================================

IMPLEMENT_DYNAMIC(CPFGuiEdit, CInPlaceEdit)

CPFGuiEdit::CPFGuiEdit(CInstEditControl* owner) : m_pOwner(owner) {}

CPFGuiEdit::~CPFGuiEdit() = default;

void CPFGuiEdit::Abandon()
{
    m_pOwner = nullptr;
    CloseSilently();
}

bool CPFGuiEdit::OnTextChanged()
{
    if (m_pOwner)
        m_pOwner->OnEditChange();
    return true;
}

void CPFGuiEdit::ReportEnd(const CString& textAtFocus, const CString& text, bool tab, bool clickedOutside)
{
    if (m_pOwner)
        m_pOwner->OnEndEdit(textAtFocus, text, tab, clickedOutside);
}
