// CMainFrame: the stand-alone program's main window, sized from the front
// panel's client size (g_clientWidth x g_clientHeight) times a zoom factor,
// with the zoom and fit-screen commands. Its client area is the view.
//
// Everything here runs on the GUI thread.
#pragma once

#include <functional>
#include <memory>

#include "platform/window/FrameWnd.h"

class CEXEDoc;
class CEXEView;
class CMenu;

class CMainFrame : public CFrameWnd {
public:
    CMainFrame();

    // The system-menu style alone (a caption, a fixed border, no minimise
    // or maximise box) and the size for factor 1.0.
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // SetZoomFactor(1.0), then the base: the size is taken again once the
    // window exists with its real menu bar.
    void ActivateFrame(int cmdShow = -1) override;
    // RunTitleOf the program, the schematic file it runs, the application
    // name of the document's header and whether the document's engine is
    // held back.
    void OnUpdateFrameTitle(BOOL addToTitle) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // A device popup of the menu bar reads its device lists again before
    // the update pass. [gui]
    void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu) override;

    // The frame's size for a zoom factor: the client size times the factor
    // (truncated), plus what the window adds around its client area (the
    // menu bar, measured once the window exists).
    void CalcFrameSize(int& width, int& height, float factor) const;
    // The factor of the zoom level, or the fit-screen factor.
    float GetZoomFactor() const;
    // Resizes the frame (keeping its position) and the document's zoom.
    void SetZoomFactor(float factor);
    void OnZoom(UINT id);
    void OnFitScreen();
    // Called by the view when it enters and leaves full screen.
    void EnterFullScreen();
    void LeaveFullScreen();

    CEXEView* GetView() const;

    // How the run goes on in the edit mode ("Edit Schematic", Ctrl+E); none
    // in a program that runs its own package: then the menu bar's "&Edit"
    // popup goes and the right-click menu leaves the item out.
    void SetEditSchematic(std::function<void()> editSchematic);
    bool OffersEditSchematic() const { return bool(m_editSchematic); }
    // The schematic file the run shows (empty: the program's own package
    // or the start picture); it names the title.
    void SetSchematicPath(const CString& path) { m_schematicPath = path; }

    CEXEDoc* m_pDoc = nullptr;
    BYTE m_bFullScreen = 0;
    short m_zoomLevel = 1;
    BYTE m_bFitScreen = 0;
    BYTE m_bFitInFullScreen = 0;

private:
    std::function<void()> m_editSchematic;
    CString m_schematicPath;
};

// Takes "Edit Schematic" and the separator after it out of a popup. [gui]
void RemoveEditSchematicItem(CMenu& popup);

// The title of a program path: its file name up to the first ".";
// "Patchforge Application" for an empty path.
CString FrameTitleOf(const CString& programPath);
// The name a schematic path goes by: its file name without the extension
// (the part from its last "." on, unless that is the first character).
CString SchematicNameOf(const CString& schematicPath);
// What the window of a run says it shows: "NAME - Patchforge" for a
// schematic file (SchematicNameOf); for the program's own package the
// application's name its export gave (appName, "Patchforge Panel Demo"),
// else FrameTitleOf the program; while the schematic is held back (opened
// without running) "(not running)" follows the name: "NAME (not running) -
// Patchforge".
CString RunTitleOf(const CString& programPath, const CString& schematicPath, const CString& appName, bool held);
// " (not running)" for a schematic held back, else nothing.
CString HeldMarkOf(bool held);
// The height the minimise-box rule measures against: a minimised window's
// height (the window layer reports 0 where the window manager draws the
// caption; a caption's usual 24 pixels stand in then).
int MinimisedWindowHeight();

// The main window and its view on the document, made as the document
// template of a single-document program makes them: the frame with menu and
// accelerators 128 and the package's icon (g_appIconFile), the view in its
// client area, the view's initial update
// (device menus, title, schematic window), the title, then the frame shown
// at its zoom-1 size. The view goes before the frame. [gui]
class CShellWindows {
public:
    ~CShellWindows();
    // editSchematic: CMainFrame::SetEditSchematic; schematicPath:
    // CMainFrame::SetSchematicPath.
    bool Open(CEXEDoc& doc, std::function<void()> editSchematic = {},
              const CString& schematicPath = CString());
    void Close();
    CMainFrame* Frame() const { return m_frame.get(); }
    CEXEView* View() const { return m_view.get(); }

private:
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<CEXEView> m_view;
};
