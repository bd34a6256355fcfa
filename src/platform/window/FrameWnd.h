// CFrameWnd and CView: the program's main window and the window it shows.
//
// A frame is a top-level window with a title, an optional menu bar and its
// own accelerator table (tried after the focus window's pre-translation
// chain; the platform's accelerators are never used). Its client area has a
// fixed size, the one it is given: the user does not resize it. Commands
// route to the active view first, then to the frame; before a popup of the
// frame's menus opens, each item's command is offered its update pass.
//
// A view fills its frame's client area and draws through OnDraw.
//
// Everything here runs on the GUI thread.
#pragma once

#include "platform/window/Wnd.h"
#include "platform/window/controls/Menu.h"

class CView;

// The control id of the view in its frame.
inline constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;

class CFrameWnd : public CWnd {
    DECLARE_DYNAMIC(CFrameWnd)
public:
    CFrameWnd();
    ~CFrameWnd() override;

    static const CRect rectDefault;

    using CWnd::Create;
    // menuName: MAKEINTRESOURCE of a registered menu, or null. [gui]
    BOOL Create(LPCTSTR className, LPCTSTR title, DWORD style = WS_OVERLAPPEDWINDOW,
        const RECT& rect = rectDefault, CWnd* parent = nullptr, LPCTSTR menuName = nullptr,
        DWORD exStyle = 0);
    // The menu and the accelerator table registered under the resource id
    // (each where there is one); the title stays empty. [gui]
    BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW, CWnd* parent = nullptr);
    BOOL LoadAccelTable(LPCTSTR resourceName);

    // The frame's title; OnUpdateFrameTitle puts it into the window text.
    void SetTitle(LPCTSTR title);
    CString GetTitle() const { return m_strTitle; }
    virtual void OnUpdateFrameTitle(BOOL addToTitle);

    CView* GetActiveView() const;
    void SetActiveView(CView* view, BOOL notify = TRUE);
    // The active view (else the child with AFX_IDW_PANE_FIRST) fills the
    // client area.
    virtual void RecalcLayout(BOOL notify = TRUE);
    // Shows the frame and brings it to the front.
    virtual void ActivateFrame(int cmdShow = -1);

    // A frame whose commands have no handler greys their menu items.
    BOOL m_bAutoMenuEnable = TRUE;
    HACCEL m_hAccelTable = nullptr;

    // --- overrides ---------------------------------------------------------------
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnSetFocus(CWnd* oldWnd) override;
    BOOL OnEraseBkgnd(CDC* dc) override;

protected:
    CString m_strTitle;

private:
    HWND m_activeView = nullptr;
    CMenu m_menu; // the menu the frame loaded
};

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    CView();
    ~CView() override;

    // Draws the view; called for every paint. [gui]
    virtual void OnDraw(CDC* dc);
    // Called once the view and its frame are complete; OnUpdate(null, 0,
    // null) here. [gui]
    virtual void OnInitialUpdate();
    // Something the view shows changed; the whole view is invalidated
    // here. [gui]
    virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject);
    CFrameWnd* GetParentFrame() const;

    // --- overrides ---------------------------------------------------------------
    // Child, visible, of the view class (double-clicks, arrow, white).
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnPaint(CPaintDC& dc) override;
};
