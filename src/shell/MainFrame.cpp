/*
 * Turns a zoom choice into a frame size and a document zoom factor, routes the frame's menu
 * commands, and builds and tears down the frame with its view. A command enters through OnCmdMsg,
 * OnZoom or OnFitScreen picks the factor, SetZoomFactor passes it to the document and resizes the
 * frame, and the view is then told to render again. m_zoomLevel and m_bFitScreen hold the choice
 * from which GetZoomFactor derives the factor. CShellWindows::Open depends on its order of steps,
 * since the title, the zoom and GetView use what earlier steps have set.
 */
#include "shell/MainFrame.h"

#include <algorithm>
#include <mutex>

#include "shell/EXEApp.h"
#include "shell/EXEDoc.h"
#include "shell/EXEView.h"
#include "shell/ShellResources.h"
#include "platform/gdiplus/IconFile.h"
#include "platform/win32/Locks.h"
#include "platform/window/Ui.h"

using namespace pf::shell;

namespace {

// The images of the package's icon file, for the window manager.
std::vector<std::shared_ptr<const Gdiplus::Bitmap>> AppIcons()
{
    std::vector<std::shared_ptr<const Gdiplus::Bitmap>> icons;
    for (std::unique_ptr<Gdiplus::Bitmap>& image : pf::ReadIconImages(g_appIconFile))
        icons.push_back(std::move(image));
    return icons;
}

// Doubles as the test for whether a command id is a zoom command: null means it is not.
const ZoomRow* ZoomById(UINT id)
{
    for (const ZoomRow& row : kZoomRows)
        if (row.id == id)
            return &row;
    return nullptr;
}

} // namespace

CString FrameTitleOf(const CString& programPath)
{
    if (programPath.IsEmpty())
        return CString("Patchforge Application");
    // ReverseFind gives -1 when a separator is absent, so a bare file name starts at 0. The cut is
    // at the first dot: "/opt/demo.tar.gz" becomes "demo".
    int start = std::max(programPath.ReverseFind('/'), programPath.ReverseFind('\\')) + 1;
    CString name = programPath.Mid(start);
    const int dot = name.Find('.');
    return dot >= 0 ? name.Left(dot) : name;
}

CString SchematicNameOf(const CString& schematicPath)
{
    const int start = schematicPath.ReverseFind('/') + 1;
    const CString name = schematicPath.Mid(start);
    const int dot = name.ReverseFind('.');
    // Only the last extension goes: "demo.v2.x" becomes "demo.v2". A leading dot is no extension,
    // so ".demo" stays whole.
    return dot > 0 ? name.Left(dot) : name;
}

CString HeldMarkOf(bool held)
{
    return held ? CString(" (not running)") : CString();
}

CString RunTitleOf(const CString& programPath, const CString& schematicPath, const CString& appName, bool held)
{
    if (!schematicPath.IsEmpty())
        return SchematicNameOf(schematicPath) + HeldMarkOf(held) + " - Patchforge";
    return (appName.IsEmpty() ? FrameTitleOf(programPath) : appName) + HeldMarkOf(held);
}

int MinimisedWindowHeight()
{
    const int reported = GetSystemMetrics(SM_CYMINIMIZED);
    return reported > 0 ? reported : 24;
}

CMainFrame::CMainFrame() = default;

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    cs.style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    int width = 0;
    int height = 0;
    // No window exists yet, so the menu height is the system's figure for a single row;
    // ActivateFrame measures the real one later.
    CalcFrameSize(width, height, 1.0f);
    cs.cx = width;
    cs.cy = height;
    return TRUE;
}

void CMainFrame::ActivateFrame(int cmdShow)
{
    SetZoomFactor(1.0f);
    CFrameWnd::ActivateFrame(cmdShow);
}

void CMainFrame::OnUpdateFrameTitle(BOOL)
{
    // Open sets m_pDoc only after LoadFrame, so a title update during creation must do without a
    // document.
    const bool held = m_pDoc && m_pDoc->GetSynth().IsHeld();
    const CString appName = m_pDoc ? m_pDoc->GetHeader().m_appName : CString();
    SetWindowText(RunTitleOf(g_modulePath, m_schematicPath, appName, held).GetString());
}

void CMainFrame::CalcFrameSize(int& width, int& height, float factor) const
{
    width = int(float(g_clientWidth) * factor);
    height = int(float(g_clientHeight) * factor);
    if (m_hWnd) {
        CRect window;
        CRect client;
        GetWindowRect(&window);
        GetClientRect(&client);
        // The menu bar does not grow with the zoom: a client height of 400 at factor 1.5 with a 20
        // pixel menu gives 620, not 630.
        height += window.Height() - client.Height();
    } else {
        height += GetSystemMetrics(SM_CYMENU);
    }
}

float CMainFrame::GetZoomFactor() const
{
    if (!m_bFitScreen) {
        for (const ZoomRow& row : kZoomRows)
            if (row.level == m_zoomLevel)
                return row.factor;
        return 1.0f;
    }
    // The client size is never 0 (a program without a schematic shows the
    // start picture at its size), so the factor is finite.
    const float byWidth =
        float(GetSystemMetrics(SM_CXFULLSCREEN)) / float(std::max(g_clientWidth, 1));
    const float byHeight =
        float(GetSystemMetrics(SM_CYFULLSCREEN)) / float(std::max(g_clientHeight, 1));
    // The smaller ratio lets both sides fit: an 800 x 500 client on a 1920 x 1000 area has ratios
    // 2.4 and 2.0, and takes 2.0.
    return std::min(byWidth, byHeight);
}

void CMainFrame::SetZoomFactor(float factor)
{
    // The document gets the factor even while there is no window to resize.
    if (m_pDoc)
        m_pDoc->SetZoomFactor(factor);
    if (!m_hWnd)
        return;
    int width = 0;
    int height = 0;
    CalcFrameSize(width, height, factor);
    CRect window;
    GetWindowRect(&window);
    if (width >= 5 * MinimisedWindowHeight())
        ModifyStyle(0, WS_MINIMIZEBOX);
    else
        ModifyStyle(WS_MINIMIZEBOX, 0);
    MoveWindow(window.left, window.top, width, height, TRUE);
    RecalcLayout();
}

// Choosing a fixed zoom also cancels fit-screen, including the fit remembered for the next full
// screen.
void CMainFrame::OnZoom(UINT id)
{
    const ZoomRow* row = ZoomById(id);
    if (!row)
        return;
    SetZoomFactor(row->factor);
    m_zoomLevel = row->level;
    m_bFitScreen = 0;
    m_bFitInFullScreen = 0;
    if (CEXEView* view = GetView())
        view->OnUpdate(nullptr, 1, nullptr);
}

void CMainFrame::OnFitScreen()
{
    // The flag must flip before GetZoomFactor reads it. m_zoomLevel is left alone, so switching
    // the fit off returns to the zoom chosen before.
    m_bFitScreen = m_bFitScreen ? 0 : 1;
    m_bFitInFullScreen = m_bFitScreen;
    SetZoomFactor(GetZoomFactor());
    if (CEXEView* view = GetView())
        view->OnUpdate(nullptr, 1, nullptr);
}

void CMainFrame::EnterFullScreen()
{
    m_bFullScreen = 1;
    // OnFitScreen toggles, so it may run only while the fit is off; otherwise entering full screen
    // would switch it off.
    if (m_bFitInFullScreen && !m_bFitScreen)
        OnFitScreen();
}

void CMainFrame::LeaveFullScreen()
{
    m_bFullScreen = 0;
    // m_bFitInFullScreen stays set, so a fit dropped here comes back at the next EnterFullScreen.
    if (m_bFitScreen) {
        m_bFitScreen = 0;
        SetZoomFactor(GetZoomFactor());
    }
}

CEXEView* CMainFrame::GetView() const
{
    return dynamic_cast<CEXEView*>(GetActiveView());
}

// The frame's own commands come first, then the document's, then the base class's. A non-null
// pHandlerInfo only asks whether a handler exists, so those branches answer TRUE without running
// the command.
BOOL CMainFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    const bool zoom = ZoomById(nID) != nullptr;
    if ((zoom || nID == kFitScreen) && (nCode == CN_COMMAND || nCode == CN_UPDATE_COMMAND_UI)) {
        if (pHandlerInfo)
            return TRUE;
        if (nCode == CN_COMMAND) {
            if (zoom)
                OnZoom(nID);
            else
                OnFitScreen();
        } else if (auto* ui = static_cast<CCmdUI*>(pExtra)) {
            ui->Enable(TRUE);
            // While fit-screen is on, it alone is ticked and no zoom row is, although m_zoomLevel
            // still names one.
            const bool ticked =
                zoom ? (ZoomById(nID)->level == m_zoomLevel && !m_bFitScreen) : m_bFitScreen != 0;
            ui->SetCheck(ticked ? 1 : 0);
        }
        return TRUE;
    }
    if (nID == kEditSchematic && m_editSchematic && (nCode == CN_COMMAND || nCode == CN_UPDATE_COMMAND_UI)) {
        if (pHandlerInfo)
            return TRUE;
        if (nCode == CN_COMMAND)
            m_editSchematic();
        else if (auto* ui = static_cast<CCmdUI*>(pExtra))
            ui->Enable(TRUE);
        return TRUE;
    }
    if ((nID == kAbout || nID == kExit) && (nCode == CN_COMMAND || nCode == CN_UPDATE_COMMAND_UI)) {
        if (pHandlerInfo)
            return TRUE;
        if (nCode == CN_UPDATE_COMMAND_UI) {
            if (auto* ui = static_cast<CCmdUI*>(pExtra))
                ui->Enable(TRUE);
        } else if (nID == kAbout) {
            ShowAboutBox();
        } else {
            // Posted, not sent, so the frame closes from the message loop after this command has
            // returned.
            PostMessage(WM_CLOSE);
        }
        return TRUE;
    }
    if (m_pDoc && m_pDoc->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CMainFrame::OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu)
{
    if (m_pDoc && !sysMenu)
        m_pDoc->RefreshDevicePopup(popup);
    CFrameWnd::OnInitMenuPopup(popup, index, sysMenu);
}

// Needs the menu to be loaded already, because an empty handler removes the popup here and a later
// handler does not put it back.
void CMainFrame::SetEditSchematic(std::function<void()> editSchematic)
{
    m_editSchematic = std::move(editSchematic);
    CMenu* menu = GetMenu();
    if (m_editSchematic || !menu)
        return;
    // Runs from the end so that a deletion does not shift the positions still to be visited.
    for (int position = menu->GetMenuItemCount() - 1; position >= 0; --position) {
        CMenu* popup = menu->GetSubMenu(position);
        if (popup && popup->GetMenuState(kEditSchematic, MF_BYCOMMAND) != UINT(-1)) {
            menu->DeleteMenu(UINT(position), MF_BYPOSITION);
            DrawMenuBar();
        }
    }
}

void RemoveEditSchematicItem(CMenu& popup)
{
    for (int position = 0; position < popup.GetMenuItemCount(); ++position)
        if (popup.GetMenuItemID(position) == kEditSchematic) {
            popup.DeleteMenu(UINT(position), MF_BYPOSITION);
            // The deletion moves the next item into this position; an id of 0 there marks a
            // separator.
            if (position < popup.GetMenuItemCount() && popup.GetMenuItemID(position) == 0)
                popup.DeleteMenu(UINT(position), MF_BYPOSITION);
            return;
        }
}

CShellWindows::~CShellWindows()
{
    Close();
}

// The frame and view keep bare pointers to doc, so it must outlive them. After a false return the
// windows made so far remain until Close or the destructor.
bool CShellWindows::Open(CEXEDoc& doc, std::function<void()> editSchematic, const CString& schematicPath)
{
    m_frame = std::make_unique<CMainFrame>();
    if (!m_frame->LoadFrame(kMainMenuId, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU))
        return false;
    m_frame->SetEditSchematic(std::move(editSchematic));
    m_frame->SetSchematicPath(schematicPath);
    AfxSetMainWnd(m_frame.get());
    if (!g_appIconFile.empty())
        m_frame->SetWindowIcons(AppIcons());
    m_frame->m_pDoc = &doc;
    m_view = std::make_unique<CEXEView>(&doc);
    // The empty rectangle is enough: AFX_IDW_PANE_FIRST marks the view as the pane that
    // RecalcLayout fits into the client area.
    if (!m_view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(), m_frame.get(),
                        AFX_IDW_PANE_FIRST))
        return false;
    // GetView finds the view only once it is active, so this precedes the initial update.
    m_frame->SetActiveView(m_view.get());
    m_view->OnInitialUpdate();
    m_frame->OnUpdateFrameTitle(TRUE);
    m_frame->ActivateFrame(SW_SHOW);
    return true;
}

void CShellWindows::Close()
{
    // The windows' last messages (the view losing the focus repaints its
    // panels) walk the graph, as the messages of events do.
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    // The handle and pointer tests let Close run again, as the destructor does after an explicit
    // call, and cope with windows already destroyed.
    if (m_view && m_view->m_hWnd)
        m_view->DestroyWindow();
    m_view.reset();
    if (m_frame && AfxGetMainWnd() == m_frame.get())
        AfxSetMainWnd(nullptr);
    if (m_frame && m_frame->m_hWnd)
        m_frame->DestroyWindow();
    m_frame.reset();
}
