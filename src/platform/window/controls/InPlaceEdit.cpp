#include "platform/window/controls/InPlaceEdit.h"

#include "platform/window/Ui.h"
#include "platform/window/input/Accelerators.h"

IMPLEMENT_DYNAMIC(CInPlaceEdit, CEdit)

namespace {

constexpr const char* kDefaultFace = "Arial";
constexpr int kBoldStyle = 1;
constexpr int kItalicStyle = 2;

bool IsEndKey(UINT key)
{
    return key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE;
}

bool IsEndCharacter(UINT ch)
{
    return ch == 9 || ch == 13 || ch == 27;
}

} // namespace

CInPlaceEdit::CInPlaceEdit() = default;
CInPlaceEdit::~CInPlaceEdit() = default;

// ---------------------------------------------------------------------------
// Look

void CInPlaceEdit::SetBackColour(COLORREF colour)
{
    m_backColour = colour;
    m_backBrush = CreateSolidBrush(colour);
    if (m_hWnd)
        Invalidate(TRUE);
}

void CInPlaceEdit::SetTextFont(LPCTSTR faceName, int style)
{
    MakeFont(faceName, style == kBoldStyle ? FW_BOLD : FW_NORMAL, style == kItalicStyle);
}

void CInPlaceEdit::MakeFont(LPCTSTR faceName, int weight, bool italic)
{
    CRect client;
    GetClientRect(&client);
    m_font.DeleteObject();
    m_font.CreateFont(client.Height(), 0, 0, 0, weight, italic ? 1 : 0, 0, 0, ANSI_CHARSET,
        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
        faceName && *faceName ? faceName : kDefaultFace);
    if (m_hWnd)
        SetFont(&m_font, TRUE);
}

HBRUSH CInPlaceEdit::CtlColor(CDC* dc, UINT)
{
    dc->SetBkColor(m_backColour);
    dc->SetTextColor(m_textColour);
    return m_backBrush;
}

// ---------------------------------------------------------------------------
// Opening and ending

int CInPlaceEdit::OnCreate(LPCREATESTRUCT cs)
{
    const int result = CEdit::OnCreate(cs);
    if (result == -1)
        return result;
    m_bNotified = false;
    MakeFont(kDefaultFace, FW_NORMAL, false);
    CRect client;
    GetClientRect(&client);
    SendMessage(EM_SETRECT, 0, reinterpret_cast<LPARAM>(&client));
    m_backBrush = CreateSolidBrush(m_backColour);
    m_accelerators = LoadAccelerators(AfxGetInstanceHandle(), MAKEINTRESOURCE(kInPlaceEditAcceleratorId));
    return result;
}

void CInPlaceEdit::EndEdit(bool tab, bool clickedOutside)
{
    // An end that comes while this one is reported (the report gave the
    // focus to another window, as a Tab to the next box does) leaves the
    // closing to this one: the window outlives the report and its notice,
    // and an edit that deletes itself is not deleted under them.
    if (!m_hWnd || m_bReporting)
        return;
    if (!m_bNotified) {
        m_bNotified = true;
        m_bReporting = true;
        CString text;
        GetWindowText(text);
        ReportEnd(m_textAtFocus, text, tab, clickedOutside);
        if (CWnd* parent = GetParent()) {
            NMHDR header{m_hWnd, UINT_PTR(GetDlgCtrlID()), kInPlaceEditEndCode};
            parent->SendMessage(WM_NOTIFY, WPARAM(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&header));
        }
        m_bReporting = false;
    }
    // A derived editor may delete itself once its window is gone: nothing
    // of this object is touched after the destruction.
    m_font.DeleteObject();
    DestroyWindow();
}

bool CInPlaceEdit::OnTextChanged()
{
    return false;
}

void CInPlaceEdit::ReportEnd(const CString&, const CString&, bool, bool)
{ }

BOOL CInPlaceEdit::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE)
        return OnTextChanged();
    return CEdit::OnChildNotify(message, wParam, lParam, result);
}

void CInPlaceEdit::CloseSilently()
{
    m_bNotified = true;
    m_font.DeleteObject();
    DestroyWindow();
}

// ---------------------------------------------------------------------------
// Keyboard

BOOL CInPlaceEdit::PreTranslateMessage(MSG* msg)
{
    if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST || msg->hwnd != m_hWnd)
        return CEdit::PreTranslateMessage(msg);
    if (IsEndKey(UINT(msg->wParam))) {
        // The end keys are the edit's before any window behind it (a frame
        // binds Escape, a dialog all three) can take them.
        if (msg->message != WM_KEYDOWN)
            return FALSE;
        SendMessage(msg->message, msg->wParam, msg->lParam);
        return TRUE;
    }
    return m_accelerators && TranslateAccelerator(m_hWnd, m_accelerators, msg) != 0;
}

bool CInPlaceEdit::OnEndKey(UINT key)
{
    switch (key) {
    case VK_TAB:
        EndEdit(true, false);
        return true;
    case VK_RETURN:
        EndEdit(false, false);
        return true;
    case VK_ESCAPE:
        SetWindowText(m_textAtFocus);
        EndEdit(false, false);
        return true;
    default:
        return false;
    }
}

LRESULT CInPlaceEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
        if (OnEndKey(UINT(wParam)))
            return 0;
        break;
    case WM_CHAR:
        if (IsEndCharacter(UINT(wParam))) {
            if (GetCapture() == this)
                ReleaseCapture();
            return 0;
        }
        break;
    case WM_COMMAND:
        // The accelerators' commands, sent to the edit itself.
        if (HIWORD(wParam) == 1) {
            switch (LOWORD(wParam)) {
            case ID_EDIT_CUT:
                SendMessage(WM_CUT);
                break;
            case ID_EDIT_COPY:
                SendMessage(WM_COPY);
                break;
            case ID_EDIT_PASTE:
                SendMessage(WM_PASTE);
                break;
            default:
                break;
            }
        }
        break;
    case WM_MOUSEWHEEL:
        return TRUE;
    case WM_RBUTTONDOWN:
        return 0;
    default:
        break;
    }
    return CEdit::WindowProc(message, wParam, lParam);
}

UINT CInPlaceEdit::OnGetDlgCode()
{
    return DLGC_WANTALLKEYS;
}

// ---------------------------------------------------------------------------
// Focus and mouse

void CInPlaceEdit::OnSetFocus(CWnd* oldWnd)
{
    CEdit::OnSetFocus(oldWnd);
    if (!m_hWnd)
        return;
    GetWindowText(m_textAtFocus);
    SetCapture();
}

void CInPlaceEdit::OnKillFocus(CWnd* newWnd)
{
    CEdit::OnKillFocus(newWnd);
    EndEdit(false, false);
}

bool CInPlaceEdit::IsOutside(CPoint point) const
{
    CRect client;
    GetClientRect(&client);
    return !client.PtInRect(point);
}

void CInPlaceEdit::OnLButtonDown(UINT flags, CPoint point)
{
    CEdit::OnLButtonDown(flags, point);
    if (m_hWnd && IsOutside(point))
        EndEdit(false, true);
}

void CInPlaceEdit::OnLButtonUp(UINT flags, CPoint point)
{
    CEdit::OnLButtonUp(flags, point);
    // The box lets the capture go at every release; the edit keeps it.
    if (m_hWnd)
        SetCapture();
}

void CInPlaceEdit::OnLButtonDblClk(UINT flags, CPoint point)
{
    // A quick second click outside arrives as a double-click: it ends the
    // edit as a press outside does.
    if (IsOutside(point)) {
        EndEdit(false, true);
        return;
    }
    CEdit::OnLButtonDblClk(flags, point);
}
