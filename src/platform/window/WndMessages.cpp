// CWnd's window procedure: messages decoded into handler calls, and what a
// message does when nobody handles it.
#include "platform/window/Layer_p.h"
#include "platform/window/controls/Menu.h"

using namespace pf::ui::detail;

namespace {

// Signed 16-bit extraction matters here: a pointer dragged left of the window while captured has a
// negative x. A low word of 0xFFFB gives -5, where LOWORD would give 65531.
CPoint PointOf(LPARAM lParam)
{
    return CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
}

// The class background as a drawing colour; false for a class without one.
bool BackgroundColour(const WindowRecord* rec, Gdiplus::Color* colour)
{
    // The background handle is no pointer to a brush but a packed value: bit 24 marks that a
    // colour is present and the low 24 bits are the COLORREF. The mark keeps solid black
    // (0x1000000) apart from null, which means no background. For example 0x10000FF yields opaque
    // red (255, 0, 0).
    const auto value = reinterpret_cast<uintptr_t>(rec->cls ? rec->cls->background : nullptr);
    if (!(value & 0x1000000u))
        return false;
    const COLORREF c = COLORREF(value & 0xFFFFFFu);
    *colour = Gdiplus::Color(255, GetRValue(c), GetGValue(c), GetBValue(c));
    return true;
}

} // namespace

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // The default runs only when OnWndMsg answers FALSE, and it then replaces whatever result was
    // set. Messages that OnWndMsg always claims reach their default only if the handler calls
    // Default().
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

// The return value says whether the message was handled; the message's own answer goes into
// *result, 0 unless a handler supplies one. An override that leaves out its base handler therefore
// also suppresses the default action.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    *result = 0;
    switch (message) {
    case WM_CREATE:
        *result = OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
        return TRUE;
    case WM_DESTROY:
        OnDestroy();
        return TRUE;
    case WM_MOVE:
        OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return TRUE;
    case WM_SIZE:
        // A size is never negative, so the plain unsigned words are used here, unlike the signed
        // position of WM_MOVE.
        OnSize(UINT(wParam), LOWORD(lParam), HIWORD(lParam));
        return TRUE;
    case WM_SETFOCUS:
        OnSetFocus(Wnd(reinterpret_cast<HWND>(wParam)));
        return TRUE;
    case WM_KILLFOCUS:
        OnKillFocus(Wnd(reinterpret_cast<HWND>(wParam)));
        return TRUE;
    case WM_PAINT: {
        // The layer hands the context of the paint in wParam.
        auto* dc = reinterpret_cast<CPaintDC*>(wParam);
        // Without a context nothing is painted, yet the message still counts as handled.
        if (dc)
            OnPaint(*dc);
        return TRUE;
    }
    case WM_CLOSE:
        OnClose();
        return TRUE;
    case WM_ERASEBKGND:
        *result = OnEraseBkgnd(reinterpret_cast<CDC*>(wParam));
        return TRUE;
    case WM_SETCURSOR:
        *result = OnSetCursor(Wnd(reinterpret_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam));
        return TRUE;
    case WM_NOTIFY:
        // Here the handler itself decides: FALSE sends the message on to DefWindowProc, as with
        // WM_COMMAND below.
        return OnNotify(wParam, lParam, result);
    case WM_GETDLGCODE:
        *result = OnGetDlgCode();
        return TRUE;
    case WM_KEYDOWN:
        OnKeyDown(UINT(wParam), LOWORD(lParam), HIWORD(lParam));
        return TRUE;
    case WM_KEYUP:
        OnKeyUp(UINT(wParam), LOWORD(lParam), HIWORD(lParam));
        return TRUE;
    case WM_CHAR:
        OnChar(UINT(wParam), LOWORD(lParam), HIWORD(lParam));
        return TRUE;
    case WM_COMMAND:
        return OnCommand(wParam, lParam);
    case WM_TIMER:
        OnTimer(UINT_PTR(wParam));
        return TRUE;
    case WM_INITMENUPOPUP:
        OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)), LOWORD(lParam), HIWORD(lParam));
        return TRUE;
    case WM_MOUSEMOVE:
        OnMouseMove(UINT(wParam), PointOf(lParam));
        return TRUE;
    case WM_LBUTTONDOWN:
        OnLButtonDown(UINT(wParam), PointOf(lParam));
        return TRUE;
    case WM_LBUTTONUP:
        OnLButtonUp(UINT(wParam), PointOf(lParam));
        return TRUE;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk(UINT(wParam), PointOf(lParam));
        return TRUE;
    case WM_RBUTTONDOWN:
        OnRButtonDown(UINT(wParam), PointOf(lParam));
        return TRUE;
    case WM_RBUTTONUP:
        OnRButtonUp(UINT(wParam), PointOf(lParam));
        return TRUE;
    case WM_RBUTTONDBLCLK:
        OnRButtonDblClk(UINT(wParam), PointOf(lParam));
        return TRUE;
    case WM_MBUTTONDOWN:
        OnMButtonDown(UINT(wParam), PointOf(lParam));
        return TRUE;
    case WM_MBUTTONUP:
        OnMButtonUp(UINT(wParam), PointOf(lParam));
        return TRUE;
    case WM_MBUTTONDBLCLK:
        OnMButtonDblClk(UINT(wParam), PointOf(lParam));
        return TRUE;
    // The point is in screen coordinates, so it can be passed up through the parents unconverted.
    case WM_MOUSEWHEEL:
        *result = OnMouseWheel(GET_KEYSTATE_WPARAM(wParam), GET_WHEEL_DELTA_WPARAM(wParam), PointOf(lParam));
        return TRUE;
    case WM_CAPTURECHANGED:
        // The other window comes in lParam here, while the focus messages carry it in wParam.
        OnCaptureChanged(Wnd(reinterpret_cast<HWND>(lParam)));
        return TRUE;
    case WM_MOUSELEAVE:
        OnMouseLeave();
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowRecord* rec = m_pRecord;
    // With no window record there is nothing to act on, so every message is answered with 0,
    // WM_CLOSE included.
    if (!rec)
        return 0;
    switch (message) {
    case WM_CLOSE:
        // DestroyWindow may end with the object deleting itself in PostNcDestroy, so neither this
        // nor rec may be touched after it.
        DestroyWindow();
        return 0;
    case WM_ERASEBKGND: {
        Gdiplus::Color colour;
        auto* dc = reinterpret_cast<CDC*>(wParam);
        // FALSE tells the sender that nothing was erased, either for lack of a context or because
        // the class has no background.
        if (!dc || !BackgroundColour(rec, &colour))
            return FALSE;
        dc->GetGraphics().Clear(colour);
        return TRUE;
    }
    case WM_SETCURSOR: {
        // The parent has the first say; then the class cursor.
        if (rec->parent && CallWindowProc(rec->parent->wnd, WM_SETCURSOR, wParam, lParam))
            return TRUE;
        if (LOWORD(lParam) == HTCLIENT && rec->cls && rec->cls->cursor) {
            ::SetCursor(rec->cls->cursor);
            return TRUE;
        }
        return FALSE;
    }
    case WM_MOUSEWHEEL:
        // An unhandled wheel climbs one parent at a time until a handler takes it or a window
        // without a parent answers 0.
        return rec->parent ? CallWindowProc(rec->parent->wnd, WM_MOUSEWHEEL, wParam, lParam) : 0;
    case WM_SETFONT:
        rec->font = CFont::FromHandle(reinterpret_cast<HFONT>(wParam));
        // For WM_SETFONT, lParam is the redraw flag; when it is zero the new font shows only at
        // the next paint.
        if (lParam)
            Invalidate(TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(rec->font ? rec->font->GetSafeHandle() : nullptr);
    case WM_SETTEXT:
        // SetWindowText is virtual, so a class that overrides it also sees text set by message.
        SetWindowText(reinterpret_cast<LPCTSTR>(lParam));
        return TRUE;
    default:
        return 0;
    }
}

LRESULT CWnd::Default()
{
    // Uses the message as stored in m_current, so changes a handler makes to its own parameters do
    // not reach the default.
    return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    PF_ASSERT_GUI();
    return CallWindowProc(this, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Before creation the handle is null, and the global function then answers FALSE.
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type)
{
    return ::MessageBox(m_hWnd, text, caption, type);
}

// ---------------------------------------------------------------------------
// Handlers: what they do unless a class overrides them

int CWnd::OnCreate(LPCREATESTRUCT)
{
    // DefWindowProc has no case for WM_CREATE and gives 0, which lets the creation go on; only -1
    // fails it.
    return int(Default());
}

void CWnd::OnDestroy()
{ }
void CWnd::OnMove(int, int)
{ }
void CWnd::OnSize(UINT, int, int)
{ }
void CWnd::OnSetFocus(CWnd*)
{ }
void CWnd::OnKillFocus(CWnd*)
{ }
void CWnd::OnPaint(CPaintDC&)
{ }

void CWnd::OnClose()
{
    // Leads through DefWindowProc to DestroyWindow; an override that does not call this keeps the
    // window open.
    Default();
}

BOOL CWnd::OnEraseBkgnd(CDC*)
{
    return BOOL(Default());
}

BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT)
{
    return BOOL(Default());
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result)
{
    // A control hears its own notification first.
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    CWnd* control = header ? Wnd(header->hwndFrom) : nullptr;
    // The comparison with this stops a window from being treated as its own control. Only a
    // control that takes the notification makes this TRUE, and its answer is then in *result.
    return control && control != this && control->OnChildNotify(WM_NOTIFY, 0, lParam, result);
}

UINT CWnd::OnGetDlgCode()
{
    return UINT(Default());
}

void CWnd::OnKeyDown(UINT, UINT, UINT)
{ }
void CWnd::OnKeyUp(UINT, UINT, UINT)
{ }
void CWnd::OnChar(UINT, UINT, UINT)
{ }

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    CWnd* control = Wnd(reinterpret_cast<HWND>(lParam));
    if (control && control != this) {
        LRESULT ignored = 0;
        // A control that answers TRUE ends the command here; its result is dropped and the sender
        // gets 0.
        if (control->OnChildNotify(WM_COMMAND, wParam, lParam, &ignored))
            return TRUE;
    }
    // The low word is the command id, the high word a control's notification code: 0x03000065 from
    // a control gives id 101 and code 768. Without a control the high word is ignored and
    // CN_COMMAND is used. The null handler info means the command is run, not just asked about.
    return OnCmdMsg(LOWORD(wParam), control ? int(HIWORD(wParam)) : CN_COMMAND, nullptr, nullptr);
}

void CWnd::OnTimer(UINT_PTR)
{ }
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL)
{ }
void CWnd::OnMouseMove(UINT, CPoint)
{ }
void CWnd::OnLButtonDown(UINT, CPoint)
{ }
void CWnd::OnLButtonUp(UINT, CPoint)
{ }
void CWnd::OnLButtonDblClk(UINT, CPoint)
{ }
void CWnd::OnRButtonDown(UINT, CPoint)
{ }
void CWnd::OnRButtonUp(UINT, CPoint)
{ }
void CWnd::OnRButtonDblClk(UINT, CPoint)
{ }
void CWnd::OnMButtonDown(UINT, CPoint)
{ }
void CWnd::OnMButtonUp(UINT, CPoint)
{ }
void CWnd::OnMButtonDblClk(UINT, CPoint)
{ }

BOOL CWnd::OnMouseWheel(UINT, short, CPoint)
{
    // The default passes the wheel to the parent, so the answer is the parent's.
    return BOOL(Default());
}

void CWnd::OnCaptureChanged(CWnd*)
{ }
void CWnd::OnMouseLeave()
{ }

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*)
{
    // FALSE lets the parent go on handling the notification.
    return FALSE;
}

// ---------------------------------------------------------------------------
// Messages by handle

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    PF_ASSERT_GUI();
    return CallWindowProc(Wnd(hwnd), message, wParam, lParam);
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!hwnd)
        return FALSE;
    // The handle is captured rather than the window, and looked up only when the loop runs the
    // call, since the window may be gone by then. Anything lParam points to must stay alive until
    // that moment. TRUE means queued, not handled.
    Post([hwnd, message, wParam, lParam] { CallWindowProc(Wnd(hwnd), message, wParam, lParam); });
    return TRUE;
}
