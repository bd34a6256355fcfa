/*
 * Passes an in-place editor's changes and its end on to the value box that owns it, and ties the
 * editor's lifetime to its window.
 */
#include "components/data/values/ValueEdit.h"

#include "components/data/values/ValueBase.h"

IMPLEMENT_DYNAMIC(CPFEdit, CInPlaceEdit)

CPFEdit::CPFEdit(CInstValueBase* owner) : m_pOwner(owner) {}

CPFEdit::~CPFEdit() = default;

void CPFEdit::Abandon()
{
    // Cleared before the close, so that nothing the close sets off reaches the owner. Without a
    // window no PostNcDestroy would follow, hence the direct delete.
    m_pOwner = nullptr;
    if (!m_hWnd) {
        delete this;
        return;
    }
    CloseSilently();
}

bool CPFEdit::OnTextChanged()
{
    if (m_pOwner)
        m_pOwner->OnEditChange();
    return true;
}

void CPFEdit::ReportEnd(const CString& textAtFocus, const CString& text, bool tab, bool clickedOutside)
{
    if (m_pOwner)
        m_pOwner->SendEditNotify(textAtFocus, text, tab, clickedOutside);
}

void CPFEdit::PostNcDestroy()
{
    if (m_pOwner && m_pOwner->m_pEditWnd == this)
        m_pOwner->m_pEditWnd = nullptr;
    delete this;
}
