/*
 * Builds the editing window and moves it from one document to the next. Prepare makes the frame
 * and its toolbox, AttachDocument joins a document's engine to a fresh set of child windows, and
 * DetachDocument takes them apart again while the frame and toolbox stay. Commands enter through
 * OnCmdMsg, which passes them to RunCommand or UpdateCommand; notifications from the children
 * enter through OnNotify. The m_bModified flag drives both the title and the question
 * ConfirmDiscard asks before a document is given up. Attaching, detaching and closing hold the
 * graph mutex.
 */
#include "editor/tools/EditorFrame.h"

#include <mutex>

#include "core/module/InstCustom.h"
#include "editor/window/EditorResources.h"
#include "shell/EXEDoc.h"
#include "shell/MainFrame.h"
#include "shell/ShellResources.h"
#include "settings/StartTrace.h"
#include "engine/Synth.h"
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/WholeFile.h"
#include "platform/win32/Locks.h"
#include "platform/window/input/Accelerators.h"
#include "platform/window/dialogs/FileDialog.h"

namespace {

CString BaseNameOf(const CString& path)
{
    const std::string text = path.GetString();
    // "a/b.pfe" gives "b.pfe"; a path without a slash comes back whole.
    const size_t slash = text.find_last_of('/');
    return CString(slash == std::string::npos ? text.c_str() : text.c_str() + slash + 1);
}

// "Undo Move", "Redo Delete": the command and the name of the action it
// would move; the command alone when the action has no name.
CString CommandText(const char* command, const CUndoCommand* head, const char* key)
{
    // "&Undo" with a head named "Move" and the key "Ctrl+Z" gives "&Undo Move\tCtrl+Z". A null
    // head, as with no history, gives "&Undo\tCtrl+Z".
    CString text = command;
    if (head && *head->GetActionName())
        text += CString(" ") + head->GetActionName();
    return text + "\t" + key;
}

} // namespace

CString EditorDocumentName(const CString& schematicPath)
{
    return schematicPath.IsEmpty() ? CString("Untitled") : BaseNameOf(schematicPath);
}

CString EditorTitleOf(const CString& schematicPath, bool modified, bool held)
{
    // The star comes before the held mark: "a/b.pfe", modified and not held, gives "b.pfe*" ahead
    // of whatever HeldMarkOf returns for false.
    return EditorDocumentName(schematicPath) + (modified ? "*" : "") + HeldMarkOf(held) + " - Patchforge Editor";
}

std::vector<pf::ui::MenuResourceRow> EditorMenuRows()
{
    using Frame = CEditorFrame;
    // The first value is the nesting depth: rows at 1 belong to the popup at 0 above them. The key
    // after the tab is only text; the accelerator table is what makes it work.
    return {
        {0, MF_POPUP, 0, "&File"},
        {1, MF_STRING, Frame::kFileNew, "&New\tCtrl+N"},
        {1, MF_STRING, Frame::kFileOpen, "&Open...\tCtrl+O"},
        {1, MF_SEPARATOR, 0, nullptr},
        {1, MF_STRING, Frame::kFileSave, "&Save\tCtrl+S"},
        {1, MF_STRING, Frame::kFileSaveAs, "Save &As..."},
        {1, MF_SEPARATOR, 0, nullptr},
        {1, MF_STRING, Frame::kAppExit, "E&xit"},
        {0, MF_POPUP, 0, "&Edit"},
        {1, MF_STRING, Frame::kEditUndo, "&Undo\tCtrl+Z"},
        {1, MF_STRING, Frame::kEditRedo, "&Redo\tCtrl+Y"},
    };
}

// The commands of the program's table that the edit mode keeps.
static bool IsEditModeCommand(WORD command)
{
    // The test goes by command and not by key, so when two keys in the program's table give the
    // same command, both are kept.
    constexpr WORD kCopy = 57634, kCut = 57635, kPaste = 57637;
    return command == kCopy || command == kCut || command == kPaste || command == CEditorFrame::kEditUndo
        || command == CEditorFrame::kEditRedo || command == CEditorFrame::kFileSave;
}

void RegisterEditorFrameResources()
{
    // Menu and accelerators share one id. Both must be registered before Prepare creates the frame
    // and loads the table by that id.
    pf::ui::RegisterMenuResource(CEditorFrame::kEditorMenuId, EditorMenuRows());
    // The program's edit keys (clipboard, undo, redo, save) and the two its
    // single schematic leaves out. Its view keys stay out: Escape, Ctrl+F
    // and the function keys are the schematic window's own shortcuts.
    std::vector<ACCEL> keys;
    for (const ACCEL& key : pf::shell::AcceleratorRows())
        if (IsEditModeCommand(key.cmd))
            keys.push_back(key);
    // With FVIRTKEY the letter is a virtual key code, which for letters is the capital; a
    // lower-case 'n' would name another key.
    keys.push_back({FVIRTKEY | FCONTROL, 'N', WORD(CEditorFrame::kFileNew)});
    keys.push_back({FVIRTKEY | FCONTROL, 'O', WORD(CEditorFrame::kFileOpen)});
    pf::ui::RegisterAcceleratorResource(CEditorFrame::kEditorMenuId, keys);
}

CEditorFrame::CEditorFrame() = default;

CEditorFrame::~CEditorFrame()
{
    // Also runs after an explicit Close: each step there checks what is left, so the second pass
    // destroys nothing twice.
    Close();
}

// ===========================================================================
// The frame and its document
// ===========================================================================

bool CEditorFrame::Prepare(const CString& schematicPath)
{
    // A second call creates nothing. It only reports whether the toolbox has its window, so a
    // frame whose toolbox failed keeps answering false.
    if (GetSafeHwnd())
        return m_toolbox && m_toolbox->GetSafeHwnd();
    RegisterEditorResources();
    RegisterEditorFrameResources();
    // WS_VISIBLE is left out, so the frame stays hidden until Open activates it.
    if (!Create(nullptr, EditorTitleOf(schematicPath).GetString(), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
            CRect(0, 0, kClientWidth, kClientHeight), nullptr, MAKEINTRESOURCE(kEditorMenuId)))
        return false;
    pf::NoteStartStep("editor frame made");
    LoadAccelTable(MAKEINTRESOURCE(kEditorMenuId));
    // The menu bar took its height from the window: the client area gets
    // its size back.
    CRect window;
    CRect client;
    GetWindowRect(&window);
    GetClientRect(&client);
    // The window grows by what its borders and menu take. If a 640 high window leaves a client
    // height of 590, the new height is 640 + 640 - 590 = 690.
    MoveWindow(window.left, window.top, kClientWidth + window.Width() - client.Width(),
        kClientHeight + window.Height() - client.Height(), TRUE);
    m_toolbox = std::make_unique<CToolboxItemWnd>();
    m_toolbox->Populate();
    // The empty rectangle is a placeholder: RecalcLayout gives the toolbox its size, at the latest
    // when CreateChildren calls it.
    if (!m_toolbox->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, kToolboxId))
        return false;
    pf::NoteStartStep("editor toolbox made");
    return true;
}

bool CEditorFrame::Open(CEXEDoc& doc, const CString& schematicPath)
{
    if (!Prepare(schematicPath) || !AttachDocument(doc, schematicPath))
        return false;
    // The frame is shown only once its children exist and show the document; the focus follows, so
    // that keys go to the schematic.
    ActivateFrame(SW_SHOW);
    m_schematic->SetFocus();
    return true;
}

bool CEditorFrame::AttachDocument(CEXEDoc& doc, const CString& schematicPath)
{
    m_name = schematicPath;
    // Overwrites the previous pointer, so an earlier document must have been left through
    // DetachDocument first, or its engine would keep this frame as its host.
    m_pDoc = &doc;
    // Set directly and not through SetModified, as the title is refreshed once at the end.
    m_bModified = false;
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    CSynth& engine = doc.GetSynth();
    engine.m_schematicPath = schematicPath;
    engine.m_pEditorHost = this;
    m_schematic = std::make_unique<CSchematicWnd>();
    // The engine first: the window's mode decides the buffers its first
    // size takes.
    m_schematic->AttachSynth(&engine);
    if (!CreateChildren())
        return false;
    // The links are made only after CreateChildren has succeeded, so each object joined here has
    // its window.
    CSchematicModifier& modifier = m_schematic->GetModifier();
    modifier.AttachNavigator(m_navigator.get());
    modifier.AttachZoomControl(m_zoom.get());
    m_schematic->SetStatusBar(m_status.get());
    m_toolbox->AttachSchematicWnd(m_schematic.get());
    if (CInstCustom* top = doc.GetTopModule())
        modifier.ShowInside(CInstRef(top));
    m_schematic->PlaceComponentWindows();
    m_schematic->RedrawAll();
    // Prepare titled the frame without a document; only now can the title carry the held mark,
    // which is read from the engine.
    OnUpdateFrameTitle(TRUE);
    return true;
}

bool CEditorFrame::CreateChildren()
{
    m_navigator = std::make_unique<CSchematicNavigator>();
    m_status = std::make_unique<CEditorStatusBar>();
    // The status bar runs on beneath the zoom control, so it must keep its panes clear of that
    // width.
    m_status->SetRightReserve(kZoomControlWidth);
    m_zoom = std::make_unique<CZoomControl>();
    const CRect none(0, 0, 0, 0);
    // The first failure stops the chain and leaves later objects without a window, which is why
    // other methods test the handle as well as the pointer.
    if (!m_navigator->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, none, this, kNavigatorId)
        || !m_schematic->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, none, this, kSchematicWindowId)
        || !m_status->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, none, this, kStatusBarId)
        || !m_zoom->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, none, this, kZoomControlId))
        return false;
    RecalcLayout();
    return true;
}

bool CEditorFrame::CoversClientArea() const
{
    // Between documents four of these are null, so the frame erases its own background then.
    const CWnd* const children[]
        = {m_toolbox.get(), m_navigator.get(), m_schematic.get(), m_status.get(), m_zoom.get()};
    for (const CWnd* child : children)
        if (!child || !child->GetSafeHwnd())
            return false;
    return true;
}

BOOL CEditorFrame::OnEraseBkgnd(CDC* dc)
{
    // The children hide the whole client area: erasing the frame's surface
    // under them would only cost time (a first write to every page of it).
    return CoversClientArea() ? TRUE : CFrameWnd::OnEraseBkgnd(dc);
}

void CEditorFrame::RecalcLayout(BOOL)
{
    CRect client;
    GetClientRect(&client);
    // For a client area of 1160 by 640 the status bar starts at 640 - 22 = 618, the schematic gets
    // 618 - 64 = 554 in height, and the zoom control spans x 1000 to 1160.
    const int statusTop = client.Height() - CEditorStatusBar::kHeight;
    if (m_toolbox && m_toolbox->GetSafeHwnd())
        m_toolbox->MoveWindow(0, 0, kToolboxWidth, client.Height());
    // CreateChildren makes the navigator's window first and the zoom control's last, so when both
    // exist the schematic and the status bar do too. Before that, only the toolbox is laid out.
    if (!m_navigator || !m_navigator->GetSafeHwnd() || !m_zoom || !m_zoom->GetSafeHwnd())
        return;
    const int left = kToolboxWidth;
    const int width = client.Width() - left;
    m_navigator->MoveWindow(left, 0, width, kNavigatorHeight);
    m_schematic->MoveWindow(left, kNavigatorHeight, width, statusTop - kNavigatorHeight);
    m_status->MoveWindow(left, statusTop, width, CEditorStatusBar::kHeight);
    m_zoom->MoveWindow(
        client.Width() - kZoomControlWidth, statusTop, kZoomControlWidth, CEditorStatusBar::kHeight);
}

void CEditorFrame::OnUpdateFrameTitle(BOOL)
{
    // The held state is not stored in the frame: a change of it shows at the next title update.
    const bool held = m_pDoc && m_pDoc->GetSynth().IsHeld();
    SetWindowText(EditorTitleOf(m_name, m_bModified, held).GetString());
}

void CEditorFrame::SetModified(bool modified)
{
    // Repeated reports of the same state leave the title alone.
    if (modified == m_bModified)
        return;
    m_bModified = modified;
    if (GetSafeHwnd())
        OnUpdateFrameTitle(TRUE);
}

CInstBase* CEditorFrame::GetTopModule() const
{
    return m_pDoc ? m_pDoc->GetTopModule() : nullptr;
}

void CEditorFrame::DetachDocument()
{
    // Called outside any event too (at the run's end): the windows' last
    // messages walk the graph as the messages of events do. The schematic
    // window losing the focus releases the held keys down the graph and
    // renders its panels.
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    // Another host may have registered with the engine since; its registration must stay.
    if (m_pDoc && m_pDoc->GetSynth().m_pEditorHost == this)
        m_pDoc->GetSynth().m_pEditorHost = nullptr;
    // Cleared before the windows go, so that messages sent during their destruction find no
    // document: OnNotify then skips OnSchematicEdited and GetTopModule gives null.
    m_pDoc = nullptr;
    // The strip, the control and the toolbox leave the editing object
    // before it goes with the window; the window leaves the engine.
    if (m_schematic) {
        m_schematic->GetModifier().AttachNavigator(nullptr);
        m_schematic->GetModifier().AttachZoomControl(nullptr);
        m_schematic->SetStatusBar(nullptr);
    }
    if (m_toolbox)
        m_toolbox->AttachSchematicWnd(nullptr);
    // All windows are destroyed while the four objects still exist; only then are the objects
    // released.
    for (CWnd* child : {static_cast<CWnd*>(m_zoom.get()), static_cast<CWnd*>(m_status.get()),
             static_cast<CWnd*>(m_schematic.get()), static_cast<CWnd*>(m_navigator.get())})
        if (child && child->GetSafeHwnd())
            child->DestroyWindow();
    m_zoom.reset();
    m_status.reset();
    m_schematic.reset();
    m_navigator.reset();
}

void CEditorFrame::Close()
{
    // As in DetachDocument: the frame going moves the focus and destroys
    // the toolbox, outside any event at the run's end.
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    // Locks the same mutex again, which works only because it is recursive.
    DetachDocument();
    if (m_toolbox && m_toolbox->GetSafeHwnd())
        m_toolbox->DestroyWindow();
    m_toolbox.reset();
    if (GetSafeHwnd())
        DestroyWindow();
}

// ===========================================================================
// Saving
// ===========================================================================

bool CEditorFrame::SaveTo(const CString& path)
{
    if (!m_pDoc)
        return false;
    // Headless nobody can say yes, so the save gives the read-only reason.
    bool replaceReadOnly = false;
    if (pf::IsReadOnlyFile(path) && !pf::MessageService::Instance().IsHeadless()) {
        CString question;
        question.Format("\"%s\" is read-only.\nReplace it anyway?", path.GetString());
        // No is the default button, so a hasty Enter does not replace the file.
        if (AfxMessageBox(question.GetString(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return false;
        replaceReadOnly = true;
    }
    // An empty string means the file was written.
    const std::string reason = m_pDoc->SaveSchematic(path, replaceReadOnly);
    if (!reason.empty()) {
        CString message;
        message.Format("The schematic could not be saved to \"%s\":\n%s", path.GetString(), reason.c_str());
        AfxMessageBox(message.GetString(), MB_ICONEXCLAMATION);
        return false;
    }
    // The name changes only after a successful write, so a failed Save As leaves the frame and the
    // engine on the old file.
    if (m_name != path) {
        m_name = path;
        m_pDoc->GetSynth().m_schematicPath = path;
    }
    if (m_schematic) {
        // Marks the history first, then reads the state back from it, so the frame's flag follows
        // the window's answer.
        m_schematic->MarkSaved();
        SetModified(m_schematic->IsDocumentModified());
    }
    // SetModified skips the title when the flag stays the same, as when an unmodified document is
    // saved under a new name; the new name needs this call.
    OnUpdateFrameTitle(TRUE);
    return true;
}

bool CEditorFrame::Save()
{
    return m_name.IsEmpty() ? SaveAs() : SaveTo(m_name);
}

bool CEditorFrame::SaveAs()
{
    CFileDialog dialog(FALSE, "pfe", m_name.IsEmpty() ? "Untitled.pfe" : m_name.GetString(),
        OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFileFilter, this);
    if (dialog.DoModal() != IDOK)
        return false;
    // The dialog asks about overwriting an existing file; the question about a read-only one comes
    // from SaveTo.
    return SaveTo(dialog.GetPathName());
}

bool CEditorFrame::ConfirmDiscard()
{
    if (!m_bModified)
        return true;
    const CString question = CString("Save changes to ") + EditorDocumentName(m_name) + "?";
    switch (AfxMessageBox(question.GetString(), MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        // For an untitled document this opens the Save As dialog, and cancelling that also stops
        // the caller.
        return Save();
    case IDNO:
        // The modified flag stays set: if the user then cancels the Open dialog, the document
        // still counts as unsaved.
        return true;
    default:
        return false;
    }
}

// ===========================================================================
// Commands
// ===========================================================================

void CEditorFrame::OnFileNew()
{
    // An empty path asks the host for a new schematic.
    if (m_pDocumentHost && ConfirmDiscard())
        m_pDocumentHost->ReplaceDocument(CString());
}

void CEditorFrame::OnFileOpen()
{
    if (!m_pDocumentHost || !ConfirmDiscard())
        return;
    CFileDialog dialog(TRUE, "pfe", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kFileFilter, this);
    if (dialog.DoModal() == IDOK)
        m_pDocumentHost->ReplaceDocument(dialog.GetPathName());
}

bool CEditorFrame::RunCommand(UINT nID)
{
    // True means the command was recognised, not that it succeeded: a cancelled or failed save
    // also returns true.
    switch (nID) {
    case kFileNew:
        OnFileNew();
        return true;
    case kFileOpen:
        OnFileOpen();
        return true;
    case kFileSave:
        Save();
        return true;
    case kFileSaveAs:
        SaveAs();
        return true;
    case kAppExit:
        // Posted, so this command finishes before the frame starts closing; OnClose then asks
        // about unsaved changes.
        PostMessage(WM_CLOSE);
        return true;
    case kEditUndo:
        if (m_schematic)
            m_schematic->UndoGroup();
        return true;
    case kEditRedo:
        if (m_schematic)
            m_schematic->RedoGroup();
        return true;
    default:
        return false;
    }
}

void CEditorFrame::UpdateCommand(UINT nID, CCmdUI& ui)
{
    const CUndoHistory* history = m_schematic ? &m_schematic->GetUndoHistory() : nullptr;
    switch (nID) {
    case kFileNew:
    case kFileOpen:
        ui.Enable(m_pDocumentHost != nullptr);
        break;
    case kFileSave:
    case kFileSaveAs:
        ui.Enable(m_pDoc != nullptr);
        break;
    case kEditUndo:
        ui.Enable(history && history->CanUndo());
        // SetText replaces the whole menu text, so the key is added again each time.
        ui.SetText(CommandText("&Undo", history ? history->GetUndoHead() : nullptr, "Ctrl+Z").GetString());
        break;
    case kEditRedo:
        ui.Enable(history && history->CanRedo());
        ui.SetText(CommandText("&Redo", history ? history->GetRedoHead() : nullptr, "Ctrl+Y").GetString());
        break;
    default:
        // Of the commands OnCmdMsg lets through, only Exit gets here.
        ui.Enable(TRUE);
        break;
    }
}

BOOL CEditorFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // A new command must be added here as well as in RunCommand; otherwise it goes to the base
    // class and never reaches the switch.
    const bool ours = nID == kFileNew || nID == kFileOpen || nID == kFileSave || nID == kFileSaveAs
        || nID == kAppExit || nID == kEditUndo || nID == kEditRedo;
    if (ours && (nCode == CN_COMMAND || nCode == CN_UPDATE_COMMAND_UI)) {
        // With handler info the caller only asks whether a handler exists, so the command must not
        // run.
        if (pHandlerInfo)
            return TRUE;
        if (nCode == CN_COMMAND)
            RunCommand(nID);
        else if (auto* ui = static_cast<CCmdUI*>(pExtra))
            UpdateCommand(nID, *ui);
        return TRUE;
    }
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CEditorFrame::OnClose()
{
    if (ConfirmDiscard())
        CFrameWnd::OnClose();
}

BOOL CEditorFrame::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // The lParam of a notification points to a header naming the sender and the code.
    // OnSchematicEdited stands last in the condition below because it does work: it may run only
    // for an after-edit notice from the schematic. That notice still goes on to the base class.
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // An edit may give the schematic its first output: it starts playing
    // on the default devices while it is built. The devices' links give the
    // streams feeding them their type, and the links drawn already their
    // colour.
    if (header && m_schematic && m_pDoc && header->hwndFrom == m_schematic->GetSafeHwnd()
        && header->code == UINT(kNotifyAfterEdit) && m_pDoc->OnSchematicEdited())
        m_schematic->RepaintNow();
    if (header && m_toolbox && header->hwndFrom == m_toolbox->GetSafeHwnd()
        && header->code == CToolboxItemWnd::kNotifyAddModule) {
        // The cast to the longer structure relies on the sender and code checked just before.
        m_toolbox->AddModuleTemplate(reinterpret_cast<const CToolboxNotify*>(lParam)->module);
        return TRUE;
    }
    return CFrameWnd::OnNotify(wParam, lParam, result);
}
