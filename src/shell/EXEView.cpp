/*
 * The program's main view: it hosts a child window that shows the schematic, draws a start picture
 * when there is no front panel to show, and switches between the frame and a full-screen popup.
 * The child comes from a factory that must be installed before the view is created; without one
 * the view works with no schematic window. Initialisation fills the device menus, hands the
 * document to the frame and attaches the engine to the child. Focus changes drive full screen
 * through two flags, one for the current state and one for the wish to return to it, so losing
 * focus leaves full screen and regaining it restores it.
 */
#include "shell/EXEView.h"

#include <algorithm>

#include "core/module/InstCustom.h"
#include "shell/EXEApp.h"
#include "shell/EXEDoc.h"
#include "shell/MainFrame.h"
#include "shell/ShellResources.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Pen.h"
#include "platform/gdiplus/StringFormat.h"
#include "platform/window/DC.h"
#include "platform/window/controls/Menu.h"
#include "platform/window/Ui.h"

using namespace pf::shell;

namespace {

SchematicWindowFactory g_schematicFactory = nullptr;

} // namespace

void InstallSchematicWindowFactory(SchematicWindowFactory factory)
{
    g_schematicFactory = factory;
}

std::unique_ptr<CSchematicWindowBase> MakeSchematicWindow()
{
    return g_schematicFactory ? g_schematicFactory() : nullptr;
}

// Draws the picture at its fixed size; OnDraw stretches it to the client area.
std::unique_ptr<Gdiplus::Bitmap> MakeStartPicture()
{
    using namespace Gdiplus;
    auto picture = std::make_unique<Bitmap>(kStartPictureWidth, kStartPictureHeight,
                                            PixelFormat32bppARGB);
    Graphics graphics(picture.get());
    graphics.SetSmoothingMode(SmoothingModeAntiAlias);
    LinearGradientBrush background(Point(0, 0), Point(0, kStartPictureHeight),
                                   Color(255, 32, 40, 56), Color(255, 8, 10, 16));
    graphics.FillRectangle(&background, Rect(0, 0, kStartPictureWidth, kStartPictureHeight));
    // A patch cable: two sockets joined by a curve.
    SolidBrush socket(Color(255, 230, 160, 40));
    // Each ellipse is given by its top-left corner and size, so the centres are (24 + 6, 62 + 6) =
    // (30, 68) and (164 + 6, 62 + 6) = (170, 68), exactly where the curve starts and ends.
    graphics.FillEllipse(&socket, 24.0f, 62.0f, 12.0f, 12.0f);
    graphics.FillEllipse(&socket, 164.0f, 62.0f, 12.0f, 12.0f);
    Pen cable(Color(255, 230, 160, 40), 3.0f);
    graphics.DrawBezier(&cable, PointF(30, 68), PointF(70, 96), PointF(130, 96), PointF(170, 68));
    Font font("Arial", 20.0f, FontStyleBold, UnitPixel);
    StringFormat centred;
    centred.SetAlignment(StringAlignmentCenter);
    SolidBrush text(Color(255, 240, 240, 240));
    graphics.DrawString("Patchforge", -1, &font, RectF(0, 18, float(kStartPictureWidth), 30),
                        &centred, &text);
    return picture;
}

CEXEView::CEXEView(CEXEDoc* doc) : m_pDoc(doc) {}

CEXEView::~CEXEView()
{
    // The engine's pointer does not own the window, so it is cleared before m_pSchematic is
    // destroyed, but only if it still names this view's window. The document must therefore
    // outlive the view.
    if (m_pDoc && m_pDoc->GetSynth().m_pSchematicWnd == m_pSchematic.get())
        m_pDoc->GetSynth().m_pSchematicWnd = nullptr;
}

BOOL CEXEView::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.style &= ~WS_BORDER;
    return CView::PreCreateWindow(cs);
}

int CEXEView::OnCreate(LPCREATESTRUCT cs)
{
    if (CView::OnCreate(cs) == -1)
        return -1;
    m_pSchematic = MakeSchematicWindow();
    // Created with an empty rectangle; OnSize gives it the view's size.
    if (m_pSchematic)
        m_pSchematic->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this,
                             kSchematicWindowId);
    return 0;
}

CMainFrame* CEXEView::Frame() const
{
    return dynamic_cast<CMainFrame*>(AfxGetMainWnd());
}

void CEXEView::OnSize(UINT type, int cx, int cy)
{
    CView::OnSize(type, cx, cy);
    // A size message can arrive while the child has no window handle yet, hence both tests. The
    // child goes back to the top-left corner here, which undoes any centring.
    if (m_pSchematic && m_pSchematic->m_hWnd)
        m_pSchematic->MoveWindow(0, 0, cx, cy, TRUE);
}

void CEXEView::OnSetFocus(CWnd* oldWnd)
{
    CView::OnSetFocus(oldWnd);
    // A schematic window hidden for want of a front panel is passed over, and the view keeps the
    // focus.
    if (m_pSchematic && m_pSchematic->m_hWnd && m_pSchematic->IsWindowVisible())
        m_pSchematic->SetFocus();
    if (m_bWantFullScreen && !m_bFullScreen)
        OnViewFullScreen();
}

BOOL CEXEView::OnEraseBkgnd(CDC* dc)
{
    if (!m_pDoc || m_pDoc->HasNoFrontPanel())
        return CView::OnEraseBkgnd(dc);
    // Returning TRUE without painting tells Windows the background is done, which avoids flicker
    // where the child covers the view.
    if (m_pSchematic && m_pSchematic->NeedsBackgroundErase()) {
        CRect client;
        GetClientRect(&client);
        Gdiplus::SolidBrush black(Gdiplus::Color(0xFF000000));
        dc->GetGraphics().FillRectangle(&black, Gdiplus::Rect(0, 0, client.Width(), client.Height()));
    }
    return TRUE;
}

void CEXEView::OnRButtonDown(UINT, CPoint point)
{
    if (m_pDoc)
        m_pDoc->GetSynth().Redraw(CRedrawRequest{});
    CMenu menu;
    if (!menu.LoadMenu(kContextMenuId))
        return;
    // The menu resource holds the full-screen popup at position 0 and the windowed one at position
    // 1.
    CMenu* popup = menu.GetSubMenu(m_bFullScreen ? 0 : 1);
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    if (popup && !(frame && frame->OffersEditSchematic()))
        RemoveEditSchematicItem(*popup);
    // The same device menus as the menu bar's, which full screen hides.
    if (popup && m_pDoc)
        m_pDoc->InsertDevicePopups(*popup, AfxGetMainWnd());
    // TrackPopupMenu takes screen coordinates, while the mouse message gives client ones.
    ClientToScreen(&point);
    if (popup)
        popup->TrackPopupMenu(TPM_RIGHTBUTTON, point.x, point.y, AfxGetMainWnd());
    Default();
}

void CEXEView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    if (!m_pDoc)
        return;
    CWnd* main = AfxGetMainWnd();
    CMenu* menu = main ? main->GetMenu() : nullptr;
    // Positions 2, 1 and 0 in that order: removing an empty popup shifts only those after it,
    // which are already handled.
    m_pDoc->BuildAudioMenu(menu);
    m_pDoc->BuildMidiOutMenu(menu);
    m_pDoc->BuildMidiInMenu(menu);
    if (main)
        main->DrawMenuBar();
    m_pDoc->InitTitle(main);
    if (CMainFrame* frame = Frame())
        frame->m_pDoc = m_pDoc;
    if (!m_pSchematic)
        return;
    m_pSchematic->AttachSynth(&m_pDoc->GetSynth());
    m_pSchematic->SetEditable(false);
    if (m_pDoc->HasNoFrontPanel())
        m_pSchematic->ShowWindow(SW_HIDE);
    m_pSchematic->PlaceComponentWindows();
    m_pSchematic->RedrawAll();
}

void CEXEView::OnUpdate(CView*, LPARAM hint, CObject*)
{
    if (!m_pSchematic)
        return;
    // Hint 1 asks for a full redraw, with the child centred again if needed; any other hint only
    // repaints the child.
    if (hint != 1) {
        m_pSchematic->RepaintNow();
        return;
    }
    if (m_bCentre && m_bFullScreen)
        CentreSchematicWindow();
    m_pSchematic->RedrawAll();
    RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}

void CEXEView::OnDraw(CDC* dc)
{
    if (m_pDoc && !m_pDoc->HasNoFrontPanel())
        return;
    if (!m_pStartPicture)
        m_pStartPicture = MakeStartPicture();
    CRect client;
    GetClientRect(&client);
    Gdiplus::Graphics& graphics = dc->GetGraphics();
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.DrawImage(m_pStartPicture.get(), Gdiplus::Rect(0, 0, client.Width(), client.Height()));
}

BOOL CEXEView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* record = reinterpret_cast<const SchematicNotify*>(lParam);
    if (wParam == kSchematicWindowId && record) {
        if (record->code == kNotifyLostFocus) {
            // If the focus went to the view itself, OnSetFocus hands it back to the child, so full
            // screen stays. Otherwise it is left with the wish kept, and the next focus gain
            // restores it.
            if (m_bFullScreen && CWnd::GetFocus() != this)
                ReturnToFrame(true);
        } else if (record->code == kNotifyGainedFocus) {
            if (m_bWantFullScreen && !m_bFullScreen)
                OnViewFullScreen();
        }
    }
    return CView::OnNotify(wParam, lParam, result);
}

// `want` tells a temporary exit (true, focus lost) from one the user chose (false), after which a
// focus gain does not bring full screen back.
void CEXEView::ReturnToFrame(bool want)
{
    m_bFullScreen = 0;
    m_bWantFullScreen = want ? 1 : 0;
    SetParentWindow(m_pSavedParent);
    if (CMainFrame* frame = Frame()) {
        frame->LeaveFullScreen();
        frame->RecalcLayout();
    }
}

void CEXEView::OnViewFullScreen()
{
    if (m_bFullScreen) {
        ReturnToFrame(false);
        return;
    }
    // Set before the window changes below, since these can move the focus and OnSetFocus would
    // otherwise enter here again.
    m_bFullScreen = 1;
    m_bWantFullScreen = 1;
    m_pSavedParent = GetParent();
    SetParentWindow(nullptr);
    SetWindowPos(&wndTopMost, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                 SWP_SHOWWINDOW);
    // Must follow SetWindowPos, whose size message makes OnSize put the child back at the top-left
    // corner.
    CentreSchematicWindow();
    if (CMainFrame* frame = Frame())
        frame->EnterFullScreen();
}

// WS_CHILD is set before attaching to a parent and cleared only after detaching, the order Win32
// asks for. Attaching also drops the topmost state full screen had set.
void CEXEView::SetParentWindow(CWnd* window)
{
    if (window) {
        ModifyStyle(WS_POPUP, WS_CHILD);
        SetParent(window);
        SetWindowPos(&wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    } else {
        SetParent(nullptr);
        ModifyStyle(WS_CHILD, WS_POPUP);
    }
}

void CEXEView::OnViewCentre()
{
    if (m_pSchematic) {
        // Tests the flag before it is toggled below: a set flag is about to be cleared, so the
        // child fills the view. In the frame it fills the view either way.
        if (m_bCentre || !m_bFullScreen) {
            CRect client;
            GetClientRect(&client);
            m_pSchematic->MoveWindow(0, 0, client.Width(), client.Height(), FALSE);
        } else {
            CentreSchematicWindow();
        }
    }
    m_bCentre = m_bCentre ? 0 : 1;
    if (m_pSchematic)
        m_pSchematic->RedrawAll();
    RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}

void CEXEView::CentreSchematicWindow()
{
    if (!m_pSchematic)
        return;
    CMainFrame* frame = Frame();
    const float factor = frame ? frame->GetZoomFactor() : 1.0f;
    CRect client;
    GetClientRect(&client);
    // With a client width of 1920, g_clientWidth 800 and factor 1.5, 720 pixels are free and x is
    // int(721 * 0.5) = 360. A negative remainder gives 0, so the top-left corner stays visible.
    const int freeWidth = client.Width() - int(float(g_clientWidth) * factor);
    const int freeHeight = client.Height() - int(float(g_clientHeight) * factor);
    const int x = std::max(0, int(float(freeWidth + 1) * 0.5f));
    const int y = std::max(0, int(float(freeHeight + 1) * 0.5f));
    m_pSchematic->MoveWindow(x, y, client.Width(), client.Height(), FALSE);
}

BOOL CEXEView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if ((nID == kFullScreen || nID == kCentre) &&
        (nCode == CN_COMMAND || nCode == CN_UPDATE_COMMAND_UI)) {
        // With handler info passed, the framework only asks whether a handler exists, so the
        // command must not run.
        if (pHandlerInfo)
            return TRUE;
        if (nCode == CN_COMMAND) {
            if (nID == kFullScreen)
                OnViewFullScreen();
            else
                OnViewCentre();
        } else if (auto* ui = static_cast<CCmdUI*>(pExtra)) {
            ui->Enable(TRUE);
            if (nID == kCentre)
                ui->SetCheck(m_bCentre ? 1 : 0);
        }
        return TRUE;
    }
    return CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
