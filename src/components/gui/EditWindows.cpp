/*
 * Runs the native edit windows behind the text components and reports changes and the end of an
 * edit to the owning component. EditWindowUpdate brings update requests from other threads to the
 * GUI thread. The owner pointers are tested before each report, and Abandon clears them so that a
 * window can close without calling back. CMultiLineEditWnd is a host around an inner view: the
 * view has the keyboard focus, while the host keeps the mouse capture to notice presses outside.
 * Keys, focus loss and outside presses all lead to EndEdit, which acts once per opened window.
 */
#include "components/gui/EditWindows.h"

#include "components/gui/EditControl.h"
#include "components/gui/MultiLineEdit.h"
#include "components/gui/Text.h"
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
    // A posted update shares the state and may run after this object is gone; it then finds
    // `alive` false and does nothing.
    m_state->alive = false;
}

void pf::gui::EditWindowUpdate::Request()
{
    if (!pf::ui::IsInitialised() || pf::ui::IsGuiThread()) {
        m_state->update();
        return;
    }
    // One posted call serves all requests made before it runs: three quick requests from a worker
    // thread give one update.
    if (m_state->pending.exchange(true))
        return;
    pf::ui::PostToGuiThread([state = m_state] {
        // Cleared before the update, so a request that arrives while it runs posts another call
        // and is not lost.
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
    // The owner is cleared first, so nothing that happens during the closing reaches it.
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
    // An EN_CHANGE raised while the text is being set finds the flag up and is not reported as
    // typing.
    m_bQuiet = true;
    SetWindowText(text);
    m_bQuiet = false;
}

BOOL CWndEditML::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message != WM_COMMAND || HIWORD(wParam) != EN_CHANGE)
        return CEdit::OnChildNotify(message, wParam, lParam, result);
    if (m_pOwner && !m_bQuiet) {
        CString text;
        GetWindowText(text);
        m_pOwner->OnTextChange(text);
    }
    // TRUE marks the notification as handled, also when the flag or a missing owner kept it from
    // being reported.
    return TRUE;
}

BOOL CWndEditML::OnEraseBkgnd(CDC*)
{
    return FALSE;
}

// ===========================================================================
// CMultiLineEditWnd
// ===========================================================================

IMPLEMENT_DYNAMIC(CMultiLineEditWnd, CWnd)

namespace {

constexpr const char* kViewFace = "Courier New";
// WS_VISIBLE is left out: OnCreate shows the view once its font and text are in place.
constexpr DWORD kViewStyle = WS_CHILD | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN;

bool IsEndCharacter(UINT ch)
{
    // Tab and Escape have the same values as characters and as virtual keys, so this test serves
    // both WM_CHAR and WM_KEYDOWN.
    return ch == 9 || ch == 27;
}

// A lone LF (a text put in from outside) becomes CR LF.
CString WithCrLf(const CString& text)
{
    CString joined;
    const char* s = text.GetString();
    for (int i = 0; i < text.GetLength(); ++i) {
        // The test for i == 0 keeps s[i - 1] inside the text. An existing CR LF stays as it is:
        // "a\nb\r\n" becomes "a\r\nb\r\n".
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r'))
            joined += '\r';
        joined += s[i];
    }
    return joined;
}

} // namespace

CMultiLineEditWnd::CMultiLineEditWnd(CInstText* owner) : m_pOwner(owner) {}

CMultiLineEditWnd::~CMultiLineEditWnd()
{
    if (m_hWnd)
        Abandon();
}

void CMultiLineEditWnd::SetText(const CString& text)
{
    m_bQuiet = true;
    m_view.SetWindowText(text);
    m_bQuiet = false;
}

CString CMultiLineEditWnd::GetText() const
{
    CString text;
    m_view.GetWindowText(text);
    return WithCrLf(text);
}

void CMultiLineEditWnd::MakeFont(float zoom)
{
    m_font.DeleteObject();
    // The height is two units per zoom step, rounded to the nearest pixel: zoom 7.3 gives 14.6 and
    // so 15.
    m_font.CreateFont(int(2.0f * zoom + 0.5f), 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, kViewFace);
}

void CMultiLineEditWnd::DrawContent(Gdiplus::Graphics* graphics, const Gdiplus::Rect& box, float zoom)
{
    // An open window shows the text itself, so the schematic draws it only while there is none.
    if (!graphics || m_hWnd || zoom <= 0.0f)
        return;
    MakeFont(zoom);
    if (const Gdiplus::Font* font = m_font.GetGdiplusFont())
        m_view.DrawLines(*graphics, *font, CRect(box.X, box.Y, box.GetRight(), box.GetBottom()), RGB(0, 0, 0));
}

float CMultiLineEditWnd::OwnerZoom() const
{
    return m_pOwner ? m_pOwner->GetSchematicZoom() : 1.0f;
}

// ----- Opening and ending --------------------------------------------------------------------

int CMultiLineEditWnd::OnCreate(LPCREATESTRUCT cs)
{
    const int result = CWnd::OnCreate(cs);
    if (result == -1)
        return result;
    // Lets the same object be opened again after an earlier edit has ended.
    m_bEnded = false;
    // Creating the view empties it: the text goes back in afterwards.
    const CString text = GetText();
    CRect client;
    GetClientRect(&client);
    if (!m_view.Create(kViewStyle, client, this, kViewId))
        return -1;
    MakeFont(OwnerZoom());
    m_view.SetFont(&m_font, TRUE);
    SetText(text);
    m_view.ShowWindow(SW_SHOW);
    return result;
}

void CMultiLineEditWnd::EndEdit(bool tab, bool clickedOutside)
{
    if (!m_hWnd || m_bEnded)
        return;
    // Set before anything else, because the owner's handler or DestroyWindow can move the focus,
    // and the focus handlers call EndEdit again.
    m_bEnded = true;
    if (m_pOwner)
        m_pOwner->OnEndEdit(m_textAtFocus, GetText(), tab, clickedOutside);
    if (GetCapture() == this)
        ReleaseCapture();
    DestroyWindow();
}

void CMultiLineEditWnd::Abandon()
{
    m_pOwner = nullptr;
    EndEdit(false, false);
}

// ----- Keyboard ------------------------------------------------------------------------------

bool CMultiLineEditWnd::OnEndKey(UINT key)
{
    // Both the host and the view ask here, wherever the key arrives. Escape does not discard the
    // text: the owner gets the same report as on a loss of focus.
    if (key == VK_TAB)
        EndEdit(true, false);
    else if (key == VK_ESCAPE)
        EndEdit(false, false);
    else
        return false;
    return true;
}

UINT CMultiLineEditWnd::OnGetDlgCode()
{
    return CWnd::OnGetDlgCode() | DLGC_WANTALLKEYS;
}

void CMultiLineEditWnd::OnKeyDown(UINT nChar, UINT repeat, UINT flags)
{
    if (!OnEndKey(nChar))
        CWnd::OnKeyDown(nChar, repeat, flags);
}

void CMultiLineEditWnd::OnChar(UINT nChar, UINT repeat, UINT flags)
{
    if (!IsEndCharacter(nChar)) {
        CWnd::OnChar(nChar, repeat, flags);
        return;
    }
    if (GetCapture() == this)
        ReleaseCapture();
}

BOOL CMultiLineEditWnd::View::PreTranslateMessage(MSG* msg)
{
    // Tab and Escape are the editor's before a window behind it (a frame
    // binds Escape) can take them.
    if (msg->hwnd == m_hWnd && msg->message == WM_KEYDOWN && IsEndCharacter(UINT(msg->wParam))) {
        // The message goes straight to WindowProc, which ends the edit; TRUE then stops the normal
        // dispatch, so the key produces no WM_CHAR.
        SendMessage(msg->message, msg->wParam, msg->lParam);
        return TRUE;
    }
    return CEdit::PreTranslateMessage(msg);
}

LRESULT CMultiLineEditWnd::View::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
        // The edit has ended and its window is destroyed by now, so the message must not go on to
        // CEdit.
        if (m_host.OnEndKey(UINT(wParam)))
            return 0;
        break;
    case WM_CHAR:
        if (IsEndCharacter(UINT(wParam))) {
            if (GetCapture() == &m_host)
                ReleaseCapture();
            return 0;
        }
        break;
    case WM_MOUSEWHEEL:
    case WM_RBUTTONDOWN:
        return 0;
    default:
        break;
    }
    return CEdit::WindowProc(message, wParam, lParam);
}

void CMultiLineEditWnd::View::OnKillFocus(CWnd* newWnd)
{
    CEdit::OnKillFocus(newWnd);
    // Focus going to the host is no end, since the host hands it back. A null window, as when
    // another program takes the focus, does end the edit.
    if (newWnd != &m_host)
        m_host.EndEdit(false, false);
}

BOOL CMultiLineEditWnd::View::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message != WM_COMMAND || HIWORD(wParam) != EN_CHANGE)
        return CEdit::OnChildNotify(message, wParam, lParam, result);
    // Only the fact of a change is passed on; the text itself is available through GetText.
    if (m_host.m_pOwner && !m_host.m_bQuiet && m_host.IsEditing())
        m_host.m_pOwner->OnEditChange();
    return TRUE;
}

// ----- Focus and mouse -----------------------------------------------------------------------

void CMultiLineEditWnd::OnSetFocus(CWnd* oldWnd)
{
    CWnd::OnSetFocus(oldWnd);
    if (!m_hWnd || m_bEnded)
        return;
    // Focus coming back from the view belongs to the same edit, so the text remembered at its
    // start is kept for the final report.
    if (oldWnd != &m_view) {
        m_textAtFocus = GetText();
        SetCapture();
    }
    m_view.SetFocus();
}

void CMultiLineEditWnd::OnKillFocus(CWnd* newWnd)
{
    CWnd::OnKillFocus(newWnd);
    if (newWnd != &m_view)
        EndEdit(false, false);
}

bool CMultiLineEditWnd::IsOutside(CPoint point) const
{
    CRect client;
    GetClientRect(&client);
    // PtInRect leaves out the right and bottom edges: in a window 100 wide, x = 99 is inside and x
    // = 100 is outside.
    return !client.PtInRect(point);
}

void CMultiLineEditWnd::PassToView(UINT message, UINT flags, CPoint point)
{
    if (!m_hWnd || m_bEnded)
        return;
    // The view covers the window: their client points are the same.
    m_view.SendMessage(message, flags, MAKELPARAM(point.x, point.y));
    // An edit control takes and releases the capture itself during a press, so the host takes it
    // back after each message, unless that message ended the edit.
    if (m_hWnd && !m_bEnded)
        SetCapture();
}

void CMultiLineEditWnd::OnLButtonDown(UINT flags, CPoint point)
{
    CWnd::OnLButtonDown(flags, point);
    if (IsOutside(point))
        EndEdit(false, true);
    else
        PassToView(WM_LBUTTONDOWN, flags, point);
}

void CMultiLineEditWnd::OnLButtonUp(UINT flags, CPoint point)
{
    CWnd::OnLButtonUp(flags, point);
    // Passed on even from outside the window, so that a selection dragged past the edge is still
    // finished.
    PassToView(WM_LBUTTONUP, flags, point);
}

void CMultiLineEditWnd::OnLButtonDblClk(UINT flags, CPoint point)
{
    // A quick second click outside arrives as a double-click: it ends the
    // edit as a press outside does.
    if (IsOutside(point))
        EndEdit(false, true);
    else
        PassToView(WM_LBUTTONDBLCLK, flags, point);
}

void CMultiLineEditWnd::OnMouseMove(UINT flags, CPoint point)
{
    CWnd::OnMouseMove(flags, point);
    PassToView(WM_MOUSEMOVE, flags, point);
}

BOOL CMultiLineEditWnd::OnMouseWheel(UINT, short, CPoint)
{
    return TRUE;
}
