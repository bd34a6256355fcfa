// CWnd: a window of the program, with the class library's shape. A window
// is a rectangle in its parent's client area (a child) or on the screen (a
// top-level window: overlapped frames, popups, dialogs). It receives messages
// through WindowProc, which calls the virtual handler of each message
// (OnLButtonDown, OnPaint, ...); a class overrides the handlers it needs, or
// WindowProc itself, instead of keeping a message map.
//
// Every window has a retained surface for its client area; painting draws
// into it (OnPaint, CClientDC) and the screen only copies surfaces. The same
// windows run on a display (GTK) or off-screen (surfaces only, events
// injected), see Ui.h.
//
// Handlers may destroy or delete their own window; the layer checks that the
// window is still there after every call it makes.
//
// Everything here runs on the GUI thread (debug builds assert it), except
// where a function says [any].
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gdiplus/Image.h"
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/Object.h"
#include "platform/mfc/String.h"
#include "platform/window/DC.h"
#include "platform/window/WinDefs.h"

class CMenu;
class CCmdUI;
class CCmdTarget;

namespace pf::ui::detail {
struct WindowRecord;
struct WndAccess;
} // namespace pf::ui::detail

// Asked with a command routed as a question: "would you handle it?"
struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget;
};

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    // Routes a command (nCode CN_COMMAND) or its update pass
    // (CN_UPDATE_COMMAND_UI, pExtra the CCmdUI). With pHandlerInfo given a
    // command is only asked about and not run: the answer says whether it
    // would be handled. FALSE here. [gui]
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);
};

class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)
public:
    CWnd();
    // Destroys the window when it still exists.
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The window's handle; null before Create and after destruction.
    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The window of a handle; null for a handle whose window is gone. [gui]
    static CWnd* FromHandle(HWND hwnd);
    static CWnd* FromHandlePermanent(HWND hwnd) { return FromHandle(hwnd); }

    // --- creation and destruction -----------------------------------------
    // WS_CHILD makes a child of `parent`; otherwise `parent` is the owner of
    // a top-level window. className names a class of AfxRegisterWndClass (its
    // class style, cursor and background); null takes the default class
    // (double-clicks on, arrow, white). Sends WM_CREATE (OnCreate returning
    // -1 fails the creation) and WM_SIZE, and shows the window with
    // WS_VISIBLE. [gui]
    virtual BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
        UINT id, LPVOID param = nullptr);
    BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect,
        CWnd* parentOrOwner, UINT id, LPVOID param = nullptr);
    BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width,
        int height, HWND parentOrOwner, HMENU idOrMenu, LPVOID param = nullptr);
    // May change the creation values; FALSE stops the creation. [gui]
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    // The focus leaves the window (to its parent), the capture is released,
    // WM_DESTROY reaches the window and then its children, its timers stop,
    // and PostNcDestroy runs last (a class that deletes itself does it
    // there). [gui]
    virtual BOOL DestroyWindow();
    virtual void PostNcDestroy();

    // --- family -------------------------------------------------------------
    CWnd* GetParent() const;
    // Moves a child under another parent; null (or the desktop window) makes
    // it a top-level window at the same place on the screen. [gui]
    CWnd* SetParent(CWnd* newParent);
    CWnd* GetOwner() const;
    void SetOwner(CWnd* owner);
    // The top-level window a child belongs to; itself for a top-level one.
    CWnd* GetTopLevelParent() const;
    BOOL IsChild(const CWnd* wnd) const;
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int id);
    // The deepest visible child under a client point; this window when none.
    CWnd* ChildWindowFromPoint(CPoint point) const;
    // The screen: re-parenting to it makes a top-level window.
    static CWnd* GetDesktopWindow();
    // The program's window under a screen point; null when none.
    static CWnd* WindowFromPoint(POINT screenPoint);

    // --- state --------------------------------------------------------------
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ShowWindow(int cmdShow);
    // Visible itself and through all its parents.
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsWindow() const { return m_hWnd != nullptr; }
    virtual void SetWindowText(LPCTSTR text);
    virtual void GetWindowText(CString& text) const;
    int GetWindowTextLength() const;
    void SetFont(CFont* font, BOOL redraw = TRUE);
    CFont* GetFont() const;
    // A top-level window's menu bar (null removes it). [gui]
    BOOL SetMenu(CMenu* menu);
    CMenu* GetMenu() const;
    void DrawMenuBar();
    // The pictures the window manager shows for a top-level window (title
    // bar, task switcher), one per size for it to choose from; none gives
    // the display's default. The window shares them until it is destroyed
    // or given others; a child window keeps them for when it becomes
    // top-level. Nothing before the window exists. [gui]
    void SetWindowIcons(std::vector<std::shared_ptr<const Gdiplus::Bitmap>> icons);
    std::vector<std::shared_ptr<const Gdiplus::Bitmap>> GetWindowIcons() const;

    // --- geometry -----------------------------------------------------------
    // Children in their parent's client coordinates, top-level windows in
    // screen coordinates. A top-level window's rectangle holds its menu bar
    // and its client area; the window manager's decorations lie outside it.
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
    // insertAfter: &wndTopMost, &wndNoTopMost, &wndTop, &wndBottom or null.
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    void GetWindowRect(LPRECT rect) const; // screen coordinates
    void GetClientRect(LPRECT rect) const; // (0, 0, width, height)
    void ClientToScreen(LPPOINT point) const;
    void ClientToScreen(LPRECT rect) const;
    void ScreenToClient(LPPOINT point) const;
    void ScreenToClient(LPRECT rect) const;
    void CenterWindow(CWnd* alternateOwner = nullptr);

    static const CWnd wndTop;
    static const CWnd wndBottom;
    static const CWnd wndTopMost;
    static const CWnd wndNoTopMost;

    // --- painting -----------------------------------------------------------
    // Adds to the update rectangle (whole client area for null); the paint
    // comes when the loop is idle, or at UpdateWindow. [gui]
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
    // Takes a rectangle (all for null) out of the update rectangle.
    void ValidateRect(LPCRECT rect);
    // Paints this window now when it has something to paint.
    void UpdateWindow();
    // RDW_INVALIDATE, RDW_ERASE, RDW_VALIDATE, RDW_UPDATENOW and
    // RDW_ALLCHILDREN as the names say.
    BOOL RedrawWindow(LPCRECT rect = nullptr, void* region = nullptr,
        UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    BOOL GetUpdateRect(LPRECT rect, BOOL erase = FALSE) const;

    // --- input --------------------------------------------------------------
    // Gives this window the keyboard focus (activating its top-level window)
    // and answers the window that had it. [gui]
    CWnd* SetFocus();
    static CWnd* GetFocus();
    // Every pointer event over the program's windows goes to this window
    // until ReleaseCapture. Never an X pointer grab. Answers the window that
    // held the capture. [gui]
    CWnd* SetCapture();
    static CWnd* GetCapture();

    // --- native side ----------------------------------------------------------
    // The X window of a top-level window's client area on the display, made
    // a window of its own on first asking, so that another program's window
    // (a plug-in's editor) can live inside it. 0 off-screen and for child
    // windows. [gui]
    unsigned long GetNativeWindowId() const;
    // Puts a widget of the display's toolkit (a GtkWidget* made by a library
    // that shares the display module's GTK, such as a web view) in place of
    // a top-level window's client area, sized with it; the layer's own
    // drawing and mouse input stop there, and keys go to the widget first.
    // The window holds a reference to the widget until it is destroyed.
    // False off-screen and for child windows. [gui]
    bool EmbedToolkitWidget(void* widget);
    // Copies a width x height block of the client area from (srcX, srcY) to
    // (destX, destY) of target, replacing what was there: on the display what
    // the screen shows there, foreign windows inside included; off-screen the
    // window's surface and its children's. The block is clipped to the
    // client area; FALSE when nothing could be copied. [gui]
    BOOL CaptureClientImage(Gdiplus::Bitmap& target, int destX, int destY, int width, int height,
        int srcX = 0, int srcY = 0) const;

    // --- timers -------------------------------------------------------------
    // Starts (or restarts, with a new period) timer id of this window; it
    // reaches OnTimer, or `proc` when given, every `elapse` ms on the GUI
    // thread. [gui]
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr);
    BOOL KillTimer(UINT_PTR id);

    // --- messages -----------------------------------------------------------
    // Runs the window procedure now. [gui]
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Queues the message for the GUI loop; dropped when the window is gone by
    // then. [any]
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Decodes the message and calls its handler (OnWndMsg), else
    // DefWindowProc. [gui]
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // What a message does when nobody handles it. [gui]
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // DefWindowProc of the message being handled (for handlers that add to
    // the default). [gui]
    LRESULT Default();
    // Input messages pass here first, from the target window up through its
    // parents; TRUE takes the message (nothing else sees it). [gui]
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    // Shows a message box titled `caption` (the frame's title when null)
    // and gives the answer. [gui]
    int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK);

    // --- handlers (in message order) ------------------------------------------
    // [gui] all.
    virtual int OnCreate(LPCREATESTRUCT cs);
    virtual void OnDestroy();
    virtual void OnMove(int x, int y);
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnSetFocus(CWnd* oldWnd);
    virtual void OnKillFocus(CWnd* newWnd);
    // The update rectangle is validated before the call; dc draws into it.
    virtual void OnPaint(CPaintDC& dc);
    virtual void OnClose();
    // Fills the update rectangle with the class background; TRUE: erased.
    virtual BOOL OnEraseBkgnd(CDC* dc);
    // Asks the parent first; unanswered, sets the class cursor. TRUE: set.
    virtual BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual UINT OnGetDlgCode();
    // nChar: virtual key; nFlags: HIWORD of lParam (scan code, KF_EXTENDED,
    // KF_ALTDOWN, KF_REPEAT, KF_UP).
    virtual void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    // nChar: the typed character's code point.
    virtual void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    // wParam: MAKEWPARAM(id, notification code); lParam: the control's
    // handle (0 for menus and accelerators). Controls get their own
    // notifications first (OnChildNotify); the rest goes to OnCmdMsg.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual void OnTimer(UINT_PTR id);
    // Before a popup menu owned by this window opens.
    virtual void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
    virtual void OnMouseMove(UINT nFlags, CPoint point);
    virtual void OnLButtonDown(UINT nFlags, CPoint point);
    virtual void OnLButtonUp(UINT nFlags, CPoint point);
    virtual void OnLButtonDblClk(UINT nFlags, CPoint point);
    virtual void OnRButtonDown(UINT nFlags, CPoint point);
    virtual void OnRButtonUp(UINT nFlags, CPoint point);
    virtual void OnRButtonDblClk(UINT nFlags, CPoint point);
    virtual void OnMButtonDown(UINT nFlags, CPoint point);
    virtual void OnMButtonUp(UINT nFlags, CPoint point);
    virtual void OnMButtonDblClk(UINT nFlags, CPoint point);
    // zDelta: +-120 per notch; point: screen coordinates. Unhandled (FALSE)
    // wheels go to the parent.
    virtual BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint point);
    // The window this one hands the capture to (null: released).
    virtual void OnCaptureChanged(CWnd* wnd);
    virtual void OnMouseLeave();
    // A control's own notification (WM_COMMAND, WM_NOTIFY) on its way to the
    // parent; TRUE keeps it from the parent.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

private:
    friend struct pf::ui::detail::WndAccess;

    // The message being handled, for Default().
    struct CurrentMessage {
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
    };

    pf::ui::detail::WindowRecord* m_pRecord = nullptr;
    CurrentMessage m_current;
};

// Registers a window class made of a class style, a cursor and a background
// (null: none, nothing is erased) and answers its name. The same values give
// the same name. [gui]
LPCTSTR AfxRegisterWndClass(
    UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr, void* icon = nullptr);

// A solid background colour as a brush handle (no resource is made).
HBRUSH CreateSolidBrush(COLORREF colour);

// The program's main window: closing it ends the message loop.
CWnd* AfxGetMainWnd();
void AfxSetMainWnd(CWnd* wnd);
