/*
 * Runs two dialogs around hosted plug-ins: a picker that lists plug-in files and remembers the
 * selection, and a window that lends its native handle to a plug-in's editor. The editor's life
 * follows m_bEditorOpen: initialisation sets it and starts the idle timer, OnDestroy stops the
 * timer, closes the editor and clears it. OK and Cancel only hide the window, so the editor runs
 * on between shows. The host is asked of the owner at each use, so m_pOwner must be set before the
 * window is created.
 */
#include "devices/VstDialogs.h"

#include "devices/PluginFolder.h"
#include "devices/VstPluginHost.h"
#include "platform/window/controls/Controls.h"
#include "platform/window/Ui.h"

#include <cstdint>
#include <cstdio>

namespace {

// The timer that lets the editor idle, every 20 ms while it is open.
constexpr UINT_PTR kIdleTimer = 1;
constexpr UINT kIdlePeriodMs = 20;

} // namespace

namespace pf {

// The frame widens only the right and bottom edges, so the position comes from the editor's size
// alone. A 400 x 300 editor on a 1920 x 1080 desktop with a 6 x 32 frame gives x = 960 - 200 = 760
// and y = 540 - 150 = 390, hence the rectangle (760, 390, 1166, 722).
CRect EditorDialogRect(CSize editor, CSize desktop, CSize frame)
{
    const int x = desktop.cx / 2 - editor.cx / 2;
    const int y = desktop.cy / 2 - editor.cy / 2;
    return CRect(x, y, x + editor.cx + frame.cx, y + editor.cy + frame.cy);
}

void RegisterVstDialogTemplates()
{
    // Both dialog constructors come through here; the flag makes every call after the first return
    // at once. It has no lock, which relies on the GUI thread being the sole caller.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    pf::ui::RegisterDialogResource(kVstSelectDialogId,
        {"Select Plugin", 180, 150,
            {
                {"LISTBOX", "", kVstSelectListId, WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 7, 7, 166,
                    114},
                // Kept for the layout the owners know; it has nothing to do.
                {"BUTTON", "Browse...", kVstSelectButtonId, WS_DISABLED, 7, 127, 50, 16},
                {"BUTTON", "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 69, 127, 50, 16},
                {"BUTTON", "Cancel", IDCANCEL, WS_TABSTOP, 123, 127, 50, 16},
            }});
    pf::ui::RegisterDialogResource(kVstGuiDialogId, {"Plugin", 200, 100, {}});
}

} // namespace pf

// ---------------------------------------------------------------------------
// CDlgVstSelect

CDlgVstSelect::CDlgVstSelect(CWnd* parent, const CString& folder)
    : CDialog(kVstSelectDialogId, parent),
      m_folders(folder.IsEmpty() ? pf::PluginSearchFolders() : std::vector<CString>{folder})
{
    pf::RegisterVstDialogTemplates();
}

BOOL CDlgVstSelect::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (CListBox* list = GetList())
        for (const CString& name : pf::ListPluginFiles(m_folders))
            list->AddString(name);
    return TRUE;
}

CListBox* CDlgVstSelect::GetList() const
{
    // The cast gives null both for a missing control and for one that is not a list box, so
    // callers test a single result.
    return dynamic_cast<CListBox*>(GetDlgItem(kVstSelectListId));
}

void CDlgVstSelect::OnSelChangeList()
{
    CListBox* list = GetList();
    if (!list)
        return;
    // Index and text are copied at each change because the owner reads them after the dialog has
    // ended.
    m_nSelected = list->GetCurSel();
    list->GetText(m_nSelected, m_strSelected);
}

BOOL CDlgVstSelect::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kVstSelectListId && HIWORD(wParam) == LBN_SELCHANGE) {
        OnSelChangeList();
        return TRUE;
    }
    // The Browse click is consumed here, so the base class never sees it.
    if (LOWORD(wParam) == kVstSelectButtonId && HIWORD(wParam) == BN_CLICKED)
        return TRUE;
    return CDialog::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------
// CDlgVstGui

CDlgVstGui::CDlgVstGui() : CDialog(kVstGuiDialogId)
{
    pf::RegisterVstDialogTemplates();
}

// Once the base destructor runs, virtual calls no longer reach this class's OnDestroy; a window
// left until then would go without the editor receiving kEffEditClose.
CDlgVstGui::~CDlgVstGui()
{
    // The editor closes with the window, while this object is whole.
    if (m_hWnd)
        DestroyWindow();
}

CVstPluginHost* CDlgVstGui::LoadedHost() const
{
    CVstPluginHost* host = m_pOwner ? m_pOwner->GetPluginHost() : nullptr;
    return host && host->IsLoaded() && host->GetEffect() ? host : nullptr;
}

BOOL CDlgVstGui::OnInitDialog()
{
    CDialog::OnInitDialog();
    CVstPluginHost* host = LoadedHost();
    if (!host || !(host->GetEffect()->flags & pf::vst::kFlagHasEditor))
        return TRUE;
    const unsigned long window = GetNativeWindowId();
    if (!window)
        return TRUE;
    // Set before the open call, so a background erase that arrives while the plug-in builds its
    // window already leaves the area alone.
    m_bEditorOpen = 1;
    host->Dispatch(pf::vst::kEffEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(window)), 0.0f);
    host->Dispatch(pf::vst::kEffEditTop, 0, 0, nullptr, 0.0f);
    // The plug-in writes a pointer here, hence the address of a pointer in the call. The rectangle
    // stays the plug-in's own and is not freed.
    pf::vst::VstEditorRect* rect = nullptr;
    host->Dispatch(pf::vst::kEffEditGetRect, 0, 0, &rect, 0.0f);
    // A plug-in that gives no rectangle (or an empty one) keeps the
    // template's size.
    if (rect)
        FitToEditor(rect->right - rect->left, rect->bottom - rect->top);
    SetTimer(kIdleTimer, kIdlePeriodMs);
    return TRUE;
}

void CDlgVstGui::FitToEditor(int editorWidth, int editorHeight)
{
    if (editorWidth <= 0 || editorHeight <= 0)
        return;
    CRect window, client, desktop;
    GetWindowRect(&window);
    GetClientRect(&client);
    CWnd::GetDesktopWindow()->GetClientRect(&desktop);
    // Window size less client size is the frame: a 206 x 132 window with a 200 x 100 client area
    // gives 6 x 32.
    const CRect placed
        = pf::EditorDialogRect(CSize(editorWidth, editorHeight), CSize(desktop.Width(), desktop.Height()),
            CSize(window.Width() - client.Width(), window.Height() - client.Height()));
    MoveWindow(&placed, TRUE);
}

BOOL CDlgVstGui::OnEraseBkgnd(CDC* dc)
{
    if (m_bEditorOpen)
        return FALSE;
    return CDialog::OnEraseBkgnd(dc);
}

void CDlgVstGui::OnLButtonUp(UINT flags, CPoint point)
{
    std::fprintf(stderr, "CDlgVstGui::OnLButtonUp\n");
    CDialog::OnLButtonUp(flags, point);
}

void CDlgVstGui::OnTimer(UINT_PTR id)
{
    if (id != kIdleTimer) {
        CDialog::OnTimer(id);
        return;
    }
    // Looking the host up on each tick makes a tick that finds no loaded plug-in do nothing.
    if (CVstPluginHost* host = m_bEditorOpen ? LoadedHost() : nullptr)
        host->Dispatch(pf::vst::kEffEditIdle, 0, 0, nullptr, 0.0f);
}

void CDlgVstGui::OnDestroy()
{
    if (m_bEditorOpen) {
        // The timer stops first, so no idle call can follow the close.
        KillTimer(kIdleTimer);
        // The editor's window lives inside ours: it closes first.
        if (CVstPluginHost* host = LoadedHost())
            host->Dispatch(pf::vst::kEffEditClose, 0, 0, nullptr, 0.0f);
        m_bEditorOpen = 0;
    }
    CDialog::OnDestroy();
}

void CDlgVstGui::OnOK()
{
    ShowWindow(SW_HIDE);
}

void CDlgVstGui::OnCancel()
{
    ShowWindow(SW_HIDE);
}

void CDlgVstGui::SnapshotEditor()
{
    if (!m_hWnd)
        return;
    // Lets waiting messages, paints among them, be handled before the picture is taken.
    pf::ui::PumpWaitingMessages();
    CRect window;
    GetWindowRect(&window);
    m_nWidth = window.Width();
    m_nHeight = window.Height();
    // The old picture goes before the size test, so a window without area leaves m_pSnapshot null
    // rather than outdated.
    m_pSnapshot.reset();
    if (m_nWidth <= 0 || m_nHeight <= 0)
        return;
    m_pSnapshot = std::make_unique<Gdiplus::Bitmap>(m_nWidth, m_nHeight, Gdiplus::PixelFormat32bppARGB);
    // A 406 x 332 window copies 400 x 300 pixels from the client origin, leaving 3 columns free at
    // each side and 32 rows at the bottom.
    CaptureClientImage(*m_pSnapshot, 3, 0, m_nWidth - 6, m_nHeight - 32, 0, 0);
}
