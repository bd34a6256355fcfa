/*
 * A frame window that hosts one view, and the base of that view. LoadFrame takes accelerators and
 * menu from one resource id and hands over to Create, which makes the window and puts the stored
 * title on it. The active view, once set, is sized to the client area, is passed the focus and
 * gets commands before the frame. On the view's side painting ends in OnDraw, and OnUpdate by
 * default repaints everything.
 */
#include "platform/window/FrameWnd.h"

#include "platform/window/Layer_p.h"
#include "platform/window/input/Accelerators.h"

IMPLEMENT_DYNAMIC(CFrameWnd, CWnd)
IMPLEMENT_DYNAMIC(CView, CWnd)

using namespace pf::ui::detail;

const CRect CFrameWnd::rectDefault(0, 0, 640, 480);

// ---------------------------------------------------------------------------
// CFrameWnd

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd()
{
    // The window goes before its menu does.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CFrameWnd::Create(LPCTSTR className, LPCTSTR title, DWORD style, const RECT& rect, CWnd* parent,
    LPCTSTR menuName, DWORD exStyle)
{
    m_strTitle = title ? title : "";
    HMENU menu = nullptr;
    if (menuName && IS_INTRESOURCE(menuName)) {
        // A menu already loaded, as by LoadFrame, is kept; otherwise a failed load returns before
        // any window is made.
        if (!m_menu.m_hMenu && !m_menu.LoadMenu(UINT(reinterpret_cast<ULONG_PTR>(menuName))))
            return FALSE;
        menu = m_menu.m_hMenu;
    }
    const CRect r(rect);
    if (!CreateEx(exStyle, className, title, style & ~WS_CHILD, r.left, r.top, r.Width(), r.Height(),
            parent ? parent->m_hWnd : nullptr, menu))
        return FALSE;
    OnUpdateFrameTitle(TRUE);
    return TRUE;
}

BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent)
{
    // Neither resource is required: without accelerators PreTranslateMessage lets keys through,
    // and without a menu Create gets a null name and makes the frame bare.
    LoadAccelTable(MAKEINTRESOURCE(resourceId));
    const bool hasMenu = m_menu.m_hMenu || m_menu.LoadMenu(resourceId);
    return Create(
        nullptr, m_strTitle, style, rectDefault, parent, hasMenu ? MAKEINTRESOURCE(resourceId) : nullptr);
}

BOOL CFrameWnd::LoadAccelTable(LPCTSTR resourceName)
{
    m_hAccelTable = LoadAccelerators(AfxGetResourceHandle(), resourceName);
    return m_hAccelTable != nullptr;
}

// Only stores the text; the caption changes at the next OnUpdateFrameTitle.
void CFrameWnd::SetTitle(LPCTSTR title)
{
    m_strTitle = title ? title : "";
}

void CFrameWnd::OnUpdateFrameTitle(BOOL)
{
    SetWindowText(m_strTitle);
}

CView* CFrameWnd::GetActiveView() const
{
    // The view is held by handle and looked up at each call; the cast gives null for a window that
    // is not a CView.
    return dynamic_cast<CView*>(Wnd(m_activeView));
}

void CFrameWnd::SetActiveView(CView* view, BOOL)
{
    m_activeView = view ? view->m_hWnd : nullptr;
}

void CFrameWnd::RecalcLayout(BOOL)
{
    CWnd* pane = GetActiveView();
    // With no active view, the child with the first pane id fills the client area instead.
    if (!pane)
        pane = GetDlgItem(int(AFX_IDW_PANE_FIRST));
    if (!pane)
        return;
    CRect client;
    GetClientRect(&client);
    pane->MoveWindow(&client, TRUE);
}

void CFrameWnd::ActivateFrame(int cmdShow)
{
    ShowWindow(cmdShow == -1 ? SW_SHOW : cmdShow);
    if (m_hWnd && IsWindowVisible())
        SetFocus();
}

BOOL CFrameWnd::PreTranslateMessage(MSG* msg)
{
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && m_hAccelTable)
        return TranslateAccelerator(m_hWnd, m_hAccelTable, msg) != 0;
    return FALSE;
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // A TRUE from the view ends the routing, so a command that both handle never reaches the
    // frame.
    if (CView* view = GetActiveView(); view && view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CFrameWnd::OnInitMenuPopup(CMenu* popup, UINT, BOOL sysMenu)
{
    if (!sysMenu)
        CCmdUI::UpdateMenuItems(popup, this, m_bAutoMenuEnable);
}

void CFrameWnd::OnSize(UINT, int, int)
{
    RecalcLayout();
}

void CFrameWnd::OnSetFocus(CWnd*)
{
    if (CView* view = GetActiveView())
        view->SetFocus();
}

BOOL CFrameWnd::OnEraseBkgnd(CDC*)
{
    // The view covers the client area.
    return GetActiveView() ? TRUE : BOOL(Default());
}

// ---------------------------------------------------------------------------
// CView

CView::CView() = default;
CView::~CView() = default;

void CView::OnDraw(CDC*)
{ }

void CView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView*, LPARAM, CObject*)
{
    Invalidate(TRUE);
}

CFrameWnd* CView::GetParentFrame() const
{
    for (CWnd* wnd = GetParent(); wnd; wnd = wnd->GetParent())
        if (auto* frame = dynamic_cast<CFrameWnd*>(wnd))
            return frame;
    return nullptr;
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs)
{
    // A class name given by the creator is kept; only without one is this white class with
    // double-clicks registered.
    if (!cs.lpszClass)
        cs.lpszClass = AfxRegisterWndClass(
            CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW), CreateSolidBrush(RGB(255, 255, 255)));
    cs.style |= LONG(WS_CHILD);
    return TRUE;
}

void CView::OnPaint(CPaintDC& dc)
{
    OnDraw(&dc);
}
