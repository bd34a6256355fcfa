/*
 * Keeps one string in step with an edit box and the graph. A loaded or pulled string is stored and
 * then requests m_boxUpdate, whose UpdateBox copies it into the box if a window exists; typed text
 * is stored and sent on as a trigger with no box update, since the box already shows it. Typing
 * takes the graph mutex before the text mutex, and the text mutex is held just long enough to copy
 * the string.
 */
#include "components/gui/controls/MultiLineEdit.h"

#include "components/gui/PaintInputs_p.h"
#include "platform/mfc/Archive.h"
#include "platform/win32/Locks.h"

namespace {

constexpr int kTextInput = 0;
constexpr int kMultiLineTextOutput = 0;
// The box's top-left corner, in squares from the grid position.
constexpr int kBoxOffset = 2;

} // namespace

CInstMultiLineEdit::CInstMultiLineEdit(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                                       BYTE gridX, BYTE gridY)
    : CInstNamedByGuiTable(root, parent, symbol, gridX, gridY)
{
}

CInstMultiLineEdit::~CInstMultiLineEdit() = default;

CString CInstMultiLineEdit::GetText() const
{
    std::lock_guard<std::mutex> lock(m_textMutex);
    return m_text;
}

// ----- Stored data --------------------------------------------------------------------------

void CInstMultiLineEdit::LoadData(CArchive& archive, WORD /*fileVersion*/)
{
    // Read into a local first, so a read that throws leaves the old text in place and the mutex is
    // not held during the read.
    CString text;
    archive >> text;
    {
        std::lock_guard<std::mutex> lock(m_textMutex);
        m_text = text;
    }
    m_boxUpdate.Request();
}

void CInstMultiLineEdit::SaveData(CArchive& archive)
{
    archive << GetText();
}

// ----- The box ------------------------------------------------------------------------------

CRect CInstMultiLineEdit::BoxRect(float zoom) const
{
    // The product is cut to whole pixels before the scroll is taken off: grid x 3 at zoom 1.25
    // with scroll 4 gives 6.25, then 6, then 2.
    const int left = int((m_gridX + kBoxOffset) * zoom) - m_scrollX;
    const int top = int((m_gridY + kBoxOffset) * zoom) - m_scrollY;
    return CRect(left, top, left + int(kBoxWidth * zoom), top + int(kBoxHeight * zoom));
}

void CInstMultiLineEdit::CreateFrontPanelWindow(CWnd* parent, float zoom, int scrollX, int scrollY)
{
    if (!parent)
        return;
    // Kept because MoveBy and MoveTo are not given the scroll but BoxRect needs it.
    m_scrollX = scrollX;
    m_scrollY = scrollY;
    if (!m_pEditWnd)
        m_pEditWnd = std::make_unique<CWndEditML>(this);
    if (!m_pEditWnd->GetSafeHwnd()
        && !m_pEditWnd->Create(CWndEditML::kStyle, BoxRect(zoom), parent, CWndEditML::kControlId))
        return;
    m_pEditWnd->MoveWindow(BoxRect(zoom));
    m_pEditWnd->ShowWindow(SW_SHOW);
    UpdateBox();
}

void CInstMultiLineEdit::MoveBy(int dx, int dy, float zoom)
{
    CInstBase::MoveBy(dx, dy, zoom);
    if (m_pEditWnd && m_pEditWnd->GetSafeHwnd())
        m_pEditWnd->MoveWindow(BoxRect(zoom));
}

void CInstMultiLineEdit::MoveTo(int x, int y, float zoom)
{
    CInstBase::MoveTo(x, y, zoom);
    if (m_pEditWnd && m_pEditWnd->GetSafeHwnd())
        m_pEditWnd->MoveWindow(BoxRect(zoom));
}

void CInstMultiLineEdit::DestroyFrontPanelWindow()
{
    m_pEditWnd.reset();
}

void CInstMultiLineEdit::UpdateBox()
{
    if (m_pEditWnd && m_pEditWnd->GetSafeHwnd())
        m_pEditWnd->SetText(GetText());
}

// ----- Pulls and triggers -------------------------------------------------------------------

CString CInstMultiLineEdit::R2L_GetString(int /*stamp*/, short index, int /*mode*/)
{
    return index == kMultiLineTextOutput ? GetText() : CString();
}

void CInstMultiLineEdit::L2R_TriggerId(int stamp, short /*index*/)
{
    const CString text = pf::gui::PullString(*this, kTextInput, stamp);
    {
        std::lock_guard<std::mutex> lock(m_textMutex);
        m_text = text;
    }
    m_boxUpdate.Request();
}

void CInstMultiLineEdit::OnTextChange(const CString& text)
{
    // A trigger walks the graph.
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    {
        std::lock_guard<std::mutex> lock(m_textMutex);
        m_text = text;
    }
    // Sent after the text mutex is released: a pull coming back through R2L_GetString locks it
    // again, and it is not recursive.
    pf::gui::TriggerOutputs(*this, {kMultiLineTextOutput});
}
