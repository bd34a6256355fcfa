/*
 * Connects three edit windows to the components that own them, and carries text updates from other
 * threads to the GUI thread. User changes and the end of an edit go out through an owner pointer,
 * which Abandon clears in the two windows that have it; a null owner means nobody is told. Text
 * that an owner puts into the multi-line box is kept from coming back by a quiet flag.
 * EditWindowUpdate shares its state with the posted call, so that call can outlive the object that
 * asked for it.
 */
#include "components/gui/controls/EditWindows.h"

#include "components/gui/controls/EditControl.h"
#include "components/gui/controls/MultiLineEdit.h"
#include "components/gui/drawing/Text.h"
#include "platform/window/Ui.h"

// ===========================================================================
// EditWindowUpdate
// ===========================================================================

pf::gui::EditWindowUpdate::EditWindowUpdate(std::function<void()> update) : m_state(std::make_shared<State>())
{
    m_state->update = std::move(update);
}

pf::gui::EditWindowUpdate::~EditWindowUpdate()
{
    // A posted call still holds the state and will find this false. No lock is needed, since both
    // this write and the posted read happen on the GUI thread.
    m_state->alive = false;
}

void pf::gui::EditWindowUpdate::Request()
{
    if (!pf::ui::IsInitialised() || pf::ui::IsGuiThread()) {
        m_state->update();
        return;
    }
    // The first request sets the flag and posts; later ones see true and rely on that post. Three
    // quick requests from a worker thread thus cost one update.
    if (m_state->pending.exchange(true))
        return;
    pf::ui::PostToGuiThread([state = m_state] {
        // Cleared before the update runs: a request arriving during it then posts again, instead
        // of being lost after the text was already read.
        state->pending = false;
        if (state->alive)
            state->update();
    });
}

// ===========================================================================
// CPFGuiEdit
// ===========================================================================

IMPLEMENT_DYNAMIC(CPFGuiEdit, CInPlaceEdit)

CPFGuiEdit::CPFGuiEdit(CInstEditControl* owner) : m_pOwner(owner) {}

CPFGuiEdit::~CPFGuiEdit() = default;

void CPFGuiEdit::Abandon()
{
    // The order matters: with the owner cleared first, anything reported while the window closes
    // stops at the null checks below.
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

// ===========================================================================
// CWndEditML
// ===========================================================================

IMPLEMENT_DYNAMIC(CWndEditML, CEdit)

CWndEditML::CWndEditML(CInstMultiLineEdit* owner) : m_pOwner(owner) {}

CWndEditML::~CWndEditML() = default;

void CWndEditML::SetText(const CString& text)
{
    m_bQuiet = true;
    SetWindowText(text);
    m_bQuiet = false;
}

BOOL CWndEditML::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // A command notice carries its code in the high word and the control id in the low one:
    // EN_CHANGE from id 1 arrives as 0x03000001.
    if (message != WM_COMMAND || HIWORD(wParam) != EN_CHANGE)
        return CEdit::OnChildNotify(message, wParam, lParam, result);
    if (m_pOwner && !m_bQuiet) {
        CString text;
        GetWindowText(text);
        m_pOwner->OnTextChange(text);
    }
    return TRUE;
}

BOOL CWndEditML::OnEraseBkgnd(CDC*)
{
    return FALSE;
}

// ===========================================================================
// CMultiLineEditWnd
// ===========================================================================

using pf::textedit::TextEditHost;
using pf::textedit::TextView;

IMPLEMENT_DYNAMIC(CPFMLRichEdit, TextView)
IMPLEMENT_DYNAMIC(CMultiLineEditWnd, TextEditHost)

namespace {

constexpr const char* kViewFace = "Courier New";

} // namespace

CMultiLineEditWnd::CMultiLineEditWnd(CInstText* owner) : TextEditHost(m_view), m_pOwner(owner) {}

CMultiLineEditWnd::~CMultiLineEditWnd()
{
    // The window has to close here, while m_view still exists: members are destroyed before the
    // TextEditHost base that works on the view.
    Abandon();
}

void CMultiLineEditWnd::SetText(const CString& text)
{
    m_view.SetText(text.GetString());
}

CString CMultiLineEditWnd::GetText() const
{
    const pf::textedit::TextBuffer& buffer = m_view.GetBuffer();
    std::string joined = buffer.GetLine(0);
    for (int line = 1; line < buffer.GetLineCount(); ++line)
        joined += "\r\n" + buffer.GetLine(line);
    return CString(joined.c_str());
}

void CMultiLineEditWnd::DrawContent(Gdiplus::Graphics* graphics, const Gdiplus::Rect& box, float zoom)
{
    // An open window shows the text itself, and setting the font here would change the view it is
    // using.
    if (!graphics || m_hWnd || zoom <= 0.0f || box.Width <= 0 || box.Height <= 0)
        return;
    m_view.SetTextFont(kViewFace, pf::textedit::TextView::FontHeightForZoom(zoom));
    m_view.Draw(*graphics, box);
}

float CMultiLineEditWnd::OwnerZoom() const
{
    return m_pOwner ? m_pOwner->GetSchematicZoom() : 1.0f;
}

void CMultiLineEditWnd::Abandon()
{
    m_pOwner = nullptr;
    CloseSilently();
}

int CMultiLineEditWnd::OnCreate(LPCREATESTRUCT cs)
{
    // Set before the base creates the window, so that the view already has the font height for the
    // current zoom.
    m_view.SetTextFont(kViewFace, pf::textedit::TextView::FontHeightForZoom(OwnerZoom()));
    return TextEditHost::OnCreate(cs);
}

void CMultiLineEditWnd::OnViewEdited()
{
    if (m_pOwner)
        m_pOwner->OnEditChange();
}

void CMultiLineEditWnd::ReportEnd(const std::string& textAtFocus, const std::string& text, bool tab,
                                  bool clickedOutside)
{
    if (m_pOwner)
        m_pOwner->OnEndEdit(textAtFocus.c_str(), text.c_str(), tab, clickedOutside);
}
