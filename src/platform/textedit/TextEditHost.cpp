#include "platform/textedit/TextEditHost.h"

#include "platform/window/Ui.h"

namespace pf::textedit {

IMPLEMENT_DYNAMIC(TextEditHost, CWnd)

namespace {

bool IsEndCharacter(UINT ch)
{
    return ch == 9 || ch == 27;
}

} // namespace

TextEditHost::TextEditHost(TextView& view) : m_view(view)
{ }

TextEditHost::~TextEditHost()
{
    // The view has gone with the class deriving from the host: only the
    // window is left to take down, with no one to tell.
    if (m_hWnd) {
        m_bEnded = true;
        DestroyWindow();
    }
}

// ----- Opening and ending --------------------------------------------------------------------

BOOL TextEditHost::PreCreateWindow(CREATESTRUCT& cs)
{
    // A quick second press inside comes as a double-click, for the view's
    // word selection.
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_IBEAM), nullptr);
    return TRUE;
}

int TextEditHost::OnCreate(LPCREATESTRUCT cs)
{
    const int result = CWnd::OnCreate(cs);
    if (result == -1)
        return result;
    m_bEnded = false;
    CRect client;
    GetClientRect(&client);
    if (!m_view.Create(0, client, this, kViewId))
        return -1;
    m_view.GetBuffer().SetEditCallback([this](TextAction, const std::string&) {
        if (IsEditing())
            OnViewEdited();
    });
    m_view.SetFocusLossHandler([this](CWnd* newWnd) {
        if (newWnd != this && IsEditing())
            EndEdit(false, false);
    });
    m_view.ShowWindow(SW_SHOW);
    return result;
}

void TextEditHost::OnDestroy()
{
    // Destroyed from outside (the parent going): the edit is over, and
    // nothing that comes while the window goes reports it.
    m_bEnded = true;
    if (GetCapture() == this)
        ReleaseCapture();
    CWnd::OnDestroy();
}

void TextEditHost::EndEdit(bool tab, bool clickedOutside)
{
    if (!m_hWnd)
        return;
    if (!m_bEnded) {
        m_bEnded = true;
        ReportEnd(m_textAtFocus, GetEditText(), tab, clickedOutside);
    }
    if (m_hWnd)
        DestroyWindow();
}

void TextEditHost::CloseSilently()
{
    m_bEnded = true;
    EndEdit(false, false);
}

// ----- Keyboard ------------------------------------------------------------------------------

bool TextEditHost::OnEndKey(UINT key)
{
    if (key == VK_TAB)
        EndEdit(true, false);
    else if (key == VK_ESCAPE)
        EndEdit(false, false);
    else
        return false;
    return true;
}

BOOL TextEditHost::PreTranslateMessage(MSG* msg)
{
    // Tab and Escape end the edit before the view types a tab, and before a
    // window behind the host (a frame binds Escape) can take them.
    const bool ours = msg->hwnd == m_hWnd || msg->hwnd == m_view.GetSafeHwnd();
    if (ours && msg->message == WM_KEYDOWN && IsEditing() && OnEndKey(UINT(msg->wParam)))
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

UINT TextEditHost::OnGetDlgCode()
{
    return CWnd::OnGetDlgCode() | DLGC_WANTALLKEYS;
}

void TextEditHost::OnKeyDown(UINT nChar, UINT repeat, UINT flags)
{
    if (!OnEndKey(nChar))
        CWnd::OnKeyDown(nChar, repeat, flags);
}

void TextEditHost::OnChar(UINT nChar, UINT repeat, UINT flags)
{
    if (!IsEndCharacter(nChar)) {
        CWnd::OnChar(nChar, repeat, flags);
        return;
    }
    if (GetCapture() == this)
        ReleaseCapture();
}

// ----- Focus and mouse -----------------------------------------------------------------------

void TextEditHost::OnSetFocus(CWnd* oldWnd)
{
    CWnd::OnSetFocus(oldWnd);
    if (!IsEditing())
        return;
    // The focus coming back from the view is no new start of the edit.
    if (oldWnd != &m_view) {
        m_textAtFocus = GetEditText();
        SetCapture();
    }
    m_view.SetFocus();
}

void TextEditHost::OnKillFocus(CWnd* newWnd)
{
    CWnd::OnKillFocus(newWnd);
    if (newWnd != &m_view && IsEditing())
        EndEdit(false, false);
}

bool TextEditHost::IsOutside(CPoint point) const
{
    CRect client;
    GetClientRect(&client);
    return !client.PtInRect(point);
}

void TextEditHost::PassToView(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsEditing())
        return;
    m_view.SendMessage(message, wParam, lParam);
    if (IsEditing())
        SetCapture();
}

void TextEditHost::OnLButtonDown(UINT flags, CPoint point)
{
    CWnd::OnLButtonDown(flags, point);
    // The view covers the host: their client points are the same.
    if (IsOutside(point))
        EndEdit(false, true);
    else
        PassToView(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
}

void TextEditHost::OnLButtonUp(UINT flags, CPoint point)
{
    CWnd::OnLButtonUp(flags, point);
    PassToView(WM_LBUTTONUP, flags, MAKELPARAM(point.x, point.y));
}

void TextEditHost::OnLButtonDblClk(UINT flags, CPoint point)
{
    // A quick second click outside arrives as a double-click: it ends the
    // edit as a press outside does.
    if (IsOutside(point))
        EndEdit(false, true);
    else
        PassToView(WM_LBUTTONDBLCLK, flags, MAKELPARAM(point.x, point.y));
}

void TextEditHost::OnMouseMove(UINT flags, CPoint point)
{
    CWnd::OnMouseMove(flags, point);
    PassToView(WM_MOUSEMOVE, flags, MAKELPARAM(point.x, point.y));
}

BOOL TextEditHost::OnMouseWheel(UINT flags, short delta, CPoint point)
{
    // The wheel comes to the window holding the capture: it scrolls the
    // view, as it would where the wheel goes to the window with the focus.
    PassToView(WM_MOUSEWHEEL, MAKEWPARAM(WORD(flags), WORD(delta)), MAKELPARAM(point.x, point.y));
    return TRUE;
}

} // namespace pf::textedit
