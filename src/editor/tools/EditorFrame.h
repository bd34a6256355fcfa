// CEditorFrame: the program's edit mode (patchforge --edit). A top-level
// frame with the File and Edit menus whose client area holds the toolbox at
// the left and, beside it from the top, the navigator strip, the schematic
// window showing the document's top module with editing allowed, and the
// status bar, whose CPU pane has the zoom control beside it. The window, the
// strip and the zoom control are joined through the window's editing object;
// the status bar is the window's status sink; the toolbox places into the
// window. Title: "NAME - Patchforge Editor", NAME the schematic file's name
// ("Untitled" for a new schematic), "NAME* - Patchforge Editor" while the
// document differs from its saved state, "NAME (not running) - Patchforge
// Editor" while the schematic is held back (opened without running). The frame is the engine's editor
// host while it is open: edits, undo and redo tell it the modified state,
// and it names the document's top module.
//
// Commands (accelerators: table 128 and Ctrl+N, Ctrl+O):
// - Undo (Ctrl+Z) and Redo (Ctrl+Y, Ctrl+Shift+Z) move one group of the
//   history; enabled only when there is one, their texts name its action
//   ("Undo Move", "Redo Delete").
// - Save (Ctrl+S) writes the document over its file (Save As for a new
//   schematic), Save As... asks for a file first; a written file is the
//   history's saved state. A failed save says which file and why, and keeps
//   the old file and the modified state.
// - New (Ctrl+N), Open... (Ctrl+O) and closing the frame (Exit, the window's
//   close) ask "Save changes to NAME?" while the document differs from its
//   saved state: Yes saves first (a failed or cancelled save cancels), No
//   goes on, Cancel stops. New and Open continue through the document host.
//
// The frame does not own the document: it leaves it (DetachDocument or
// Close) before the document goes. The toolbox and its "My Modules" stay
// with the frame from one document to the next. Everything here runs on the
// GUI thread.
#pragma once

#include <memory>

#include "editor/tools/EditorStatusBar.h"
#include "editor/window/EditorWindowHelpers.h"
#include "editor/tools/SchematicNavigator.h"
#include "editor/window/SchematicWnd.h"
#include "editor/tools/Toolbox.h"
#include "engine/EngineNeighbours.h"
#include "platform/window/FrameWnd.h"

class CEXEDoc;

// What the frame asks of the program that runs it. [gui]
class CEditorDocumentHost {
public:
    virtual ~CEditorDocumentHost() = default;
    // The frame continues on the schematic in the file (a new one for an
    // empty path): the frame leaves its document, which goes, and opens on
    // the new one. False, with the reason shown and the frame on its
    // document, when the file cannot be read.
    virtual bool ReplaceDocument(const CString& path) = 0;
};

class CEditorFrame : public CFrameWnd, public CEditorHostBase {
public:
    static constexpr int kClientWidth = 1160;
    static constexpr int kClientHeight = 640;
    static constexpr int kToolboxWidth = CToolboxItemWnd::kListWidth;
    static constexpr int kNavigatorHeight = 64;
    static constexpr int kZoomControlWidth = 160;
    // The control ids of the children.
    static constexpr UINT kNavigatorId = 2;
    static constexpr UINT kStatusBarId = 3;
    static constexpr UINT kZoomControlId = 4;
    static constexpr UINT kToolboxId = 5;
    // The menu and accelerator resource of the frame.
    static constexpr UINT kEditorMenuId = 130;
    // The standard commands the frame handles.
    static constexpr UINT kFileNew = 57600;
    static constexpr UINT kFileOpen = 57601;
    static constexpr UINT kFileSave = 57603;
    static constexpr UINT kFileSaveAs = 57604;
    static constexpr UINT kEditUndo = 57643;
    static constexpr UINT kEditRedo = 57644;
    static constexpr UINT kAppExit = 57665;
    static constexpr const char* kFileFilter = "Schematics (*.pfe)|*.pfe|All files (*.*)|*.*||";

    CEditorFrame();
    ~CEditorFrame() override;

    // Creates the frame (menu, accelerators, toolbox), titled for the path
    // and not shown: a program can make it while its document still loads.
    // False when a window cannot be made.
    bool Prepare(const CString& schematicPath);
    // Opens on the document, the frame prepared first when it was not, and
    // shows the frame (off-screen without a display). False when a window
    // cannot be made.
    bool Open(CEXEDoc& doc, const CString& schematicPath);
    // The children on the document's engine (graph lock taken here), the
    // top module's content shown, the history empty and saved.
    bool AttachDocument(CEXEDoc& doc, const CString& schematicPath);
    // The children that show the document go; the engine forgets the
    // window and the frame as its host (graph lock taken here).
    void DetachDocument();
    // The document is left, then the toolbox and the frame go (graph lock
    // taken here).
    void Close();
    // Who replaces the document for New and Open; null: those commands are
    // greyed.
    void SetDocumentHost(CEditorDocumentHost* host) { m_pDocumentHost = host; }

    CSchematicWnd* GetSchematicWnd() const { return m_schematic.get(); }
    CSchematicNavigator* GetNavigator() const { return m_navigator.get(); }
    CZoomControl* GetZoomControl() const { return m_zoom.get(); }
    CEditorStatusBar* GetStatusBar() const { return m_status.get(); }
    CToolboxItemWnd* GetToolbox() const { return m_toolbox.get(); }
    const CString& GetSchematicPath() const { return m_name; }

    // ----- Commands
    // The document written to its file (Save As without one); whether it
    // was written.
    bool Save();
    // Asks for a file (the filter above), then writes it there; the frame
    // names that file from then on. False when cancelled or not written.
    bool SaveAs();
    // The document written to the file; the message names the file and the
    // reason when it cannot be.
    bool SaveTo(const CString& path);
    // "Save changes to NAME?" while modified: true to go on (saved, or
    // answered No), false to stop (Cancel, or the save failed).
    bool ConfirmDiscard();
    void OnFileNew();
    void OnFileOpen();

    // The children laid out over the client area.
    void RecalcLayout(BOOL notify = TRUE) override;
    void OnUpdateFrameTitle(BOOL addToTitle) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // Closing asks first (ConfirmDiscard).
    void OnClose() override;
    // Nothing to erase while the children cover the client area.
    BOOL OnEraseBkgnd(CDC* dc) override;
    // A module handed to the toolbox joins "My Modules"; after an edit of
    // the schematic window the document links its default devices
    // (CEXEDoc::OnSchematicEdited), and the window repaints when it did.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // ----- CEditorHostBase
    void SetModified(bool modified) override;
    bool IsModified() const { return m_bModified; }
    CInstBase* GetTopModule() const override;

private:
    bool CreateChildren();
    // The toolbox and the document's children are there: together they
    // cover the client area.
    bool CoversClientArea() const;
    // A command's action; false for a command the frame does not handle.
    bool RunCommand(UINT nID);
    void UpdateCommand(UINT nID, CCmdUI& ui);

    std::unique_ptr<CToolboxItemWnd> m_toolbox;
    std::unique_ptr<CSchematicNavigator> m_navigator;
    std::unique_ptr<CSchematicWnd> m_schematic;
    std::unique_ptr<CEditorStatusBar> m_status;
    std::unique_ptr<CZoomControl> m_zoom;
    CString m_name;
    CEXEDoc* m_pDoc = nullptr;
    CEditorDocumentHost* m_pDocumentHost = nullptr;
    bool m_bModified = false;
};

// The title of a schematic path: "NAME - Patchforge Editor", NAME the file
// name ("Untitled" for an empty path), with "*" after NAME when modified and
// then " (not running)" while the schematic is held back (opened without
// running).
CString EditorTitleOf(const CString& schematicPath, bool modified = false, bool held = false);
// The file name of a path ("Untitled" for an empty one).
CString EditorDocumentName(const CString& schematicPath);

// The frame's menu rows and its accelerators: table 128's and Ctrl+N,
// Ctrl+O; registered under kEditorMenuId. [gui]
std::vector<pf::ui::MenuResourceRow> EditorMenuRows();
void RegisterEditorFrameResources();
