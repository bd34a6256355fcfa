// CEXEView: the client area of the main frame. It embeds the schematic
// window (made by the factory the program installs) attached to the
// document's engine, shows the start picture when the schematic has no
// front panel, pops up the right-click menu and runs full screen: the view
// leaves the frame for an undecorated keep-above top-level window at (0, 0)
// with the screen's size, gives way to other windows that take the focus
// and comes back with it.
//
// Everything here runs on the GUI thread.
#pragma once

#include <memory>

#include "shell/SchematicWindow.h"
#include "platform/gdiplus/Image.h"
#include "platform/window/FrameWnd.h"

class CEXEDoc;
class CMainFrame;

// The start picture, 200 x 100 pixels, drawn in code. [gui]
std::unique_ptr<Gdiplus::Bitmap> MakeStartPicture();

class CEXEView : public CView {
public:
    explicit CEXEView(CEXEDoc* doc);
    ~CEXEView() override;

    int OnCreate(LPCREATESTRUCT cs) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnSetFocus(CWnd* oldWnd) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    // Device menus, title, the window attached to the engine, its editing
    // flag cleared, hidden without a front panel, then laid out and
    // rendered.
    void OnInitialUpdate() override;
    // Hint 1 (the zoom changed): centred when asked in full screen, then
    // rendered again and shown at once; other hints repaint the window.
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
    // The start picture, stretched, when there is no front panel.
    void OnDraw(CDC* dc) override;

    void OnViewFullScreen();
    void OnViewCentre();
    void CentreSchematicWindow();
    // Re-parents the view (null: a top-level window).
    void SetParentWindow(CWnd* window);

    CSchematicWindowBase* GetSchematicWindow() const { return m_pSchematic.get(); }
    CEXEDoc* GetDocument() const { return m_pDoc; }

    BYTE m_bFullScreen = 0;
    BYTE m_bWantFullScreen = 0;
    BYTE m_bCentre = 1;
    CWnd* m_pSavedParent = nullptr;

private:
    CMainFrame* Frame() const;
    // Back into the frame from full screen; `want` keeps full screen wanted.
    void ReturnToFrame(bool want);

    CEXEDoc* m_pDoc;
    std::unique_ptr<CSchematicWindowBase> m_pSchematic;
    std::unique_ptr<Gdiplus::Bitmap> m_pStartPicture;
};
