// CEditorFrame: the program's edit mode (patchforge --edit). A top-level
// frame whose client area holds, from the top, the navigator strip, the
// schematic window showing the document's top module with editing allowed,
// and the status bar, whose CPU pane has the zoom control beside it. The
// window, the strip and the zoom control are joined through the window's
// editing object; the status bar is the window's status sink. Title:
// "NAME - Patchforge Editor", NAME the schematic file's name ("Untitled"
// for a new schematic), "NAME* - Patchforge Editor" while the document
// differs from its saved state. The frame is the engine's editor host while
// it is open: edits, undo and redo tell it the modified state, and it names
// the document's top module.
//
// The frame does not own the document: it is closed (Close) before the
// document goes. Everything here runs on the GUI thread.
#pragma once

#include <memory>

#include "editor/EditorStatusBar.h"
#include "editor/EditorWindowHelpers.h"
#include "editor/SchematicNavigator.h"
#include "editor/SchematicWnd.h"
#include "exe/EngineNeighbours.h"
#include "platform/window/FrameWnd.h"

class CEXEDoc;

class CEditorFrame : public CFrameWnd, public CEditorHostBase {
public:
    static constexpr int kClientWidth = 960;
    static constexpr int kClientHeight = 640;
    static constexpr int kNavigatorHeight = 64;
    static constexpr int kZoomControlWidth = 160;
    // The control ids of the children.
    static constexpr UINT kNavigatorId = 2;
    static constexpr UINT kStatusBarId = 3;
    static constexpr UINT kZoomControlId = 4;

    CEditorFrame();
    ~CEditorFrame() override;

    // Creates the frame and its children on the document's engine (graph
    // lock taken here), shows the top module's content, and shows the frame
    // (off-screen without a display). False when a window cannot be made.
    bool Open(CEXEDoc& doc, const CString& schematicPath);
    // The children go, the frame goes; the engine forgets the window.
    void Close();

    CSchematicWnd* GetSchematicWnd() const { return m_schematic.get(); }
    CSchematicNavigator* GetNavigator() const { return m_navigator.get(); }
    CZoomControl* GetZoomControl() const { return m_zoom.get(); }
    CEditorStatusBar* GetStatusBar() const { return m_status.get(); }

    // The children laid out over the client area.
    void RecalcLayout(BOOL notify = TRUE) override;
    void OnUpdateFrameTitle(BOOL addToTitle) override;

    // ----- CEditorHostBase
    void SetModified(bool modified) override;
    bool IsModified() const { return m_bModified; }
    CInstBase* GetTopModule() const override;

private:
    bool CreateChildren();

    std::unique_ptr<CSchematicNavigator> m_navigator;
    std::unique_ptr<CSchematicWnd> m_schematic;
    std::unique_ptr<CEditorStatusBar> m_status;
    std::unique_ptr<CZoomControl> m_zoom;
    CString m_name;
    CEXEDoc* m_pDoc = nullptr;
    bool m_bModified = false;
};

// The title of a schematic path: "NAME - Patchforge Editor", NAME the file
// name ("Untitled" for an empty path), with "*" after NAME when modified.
CString EditorTitleOf(const CString& schematicPath, bool modified = false);
