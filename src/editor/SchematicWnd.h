// CSchematicWnd: the child window that shows a module. This is its
// front-panel road, the one the stand-alone program takes: the window
// paints the engine's shown module in run-time form over a black
// background into a back buffer that paints present, sends keys to the
// engine, hands the audio and MIDI devices to its engine when it gains the
// focus, tells its parent about focus changes (WM_NOTIFY, codes 4 and 3),
// and delivers the mouse to the front panels of the modules it shows. The
// editing machinery comes with the schematic editor.
//
// The front-panel mouse. Points are view pixels (client pixels plus the
// shown module's view origin, truncated); a module of the shown module is
// hit inside its box, the last one in the content first, and its panel
// takes the mouse where the module's OnLButtonDblClk says so. Records are
// CMouseEvent kinds 0-8 (CInstRef's dispatch: grid squares = view pixels /
// zoom).
// - A press (left, right, either double-click) on a module whose panel
//   takes it makes that module the holder, unless one holds already, and
//   takes the window's capture; left: 0, left double-click: 0 then 7,
//   right: 5, right double-click: 5 then 8. A right press that no panel
//   handles goes to the parent window as before.
// - A move gives kind 3 to the module under the pointer (the tracked one,
//   which also gets the move that leaves it) and, where its panel takes the
//   mouse, once more; while a module holds the mouse it gets kind 4 and
//   nothing else happens. The pointer leaving the window gives the tracked
//   module a last kind 3 at view pixel (-1, -1).
// - A left release gives the holder kind 2 then kind 1, releases the
//   component that holds the engine's capture and the window's capture;
//   without a holder, a module whose panel takes the mouse there gets kind
//   1. A right release gives the holder kind 6; it stops holding once the
//   engine holds no capture.
// - The capture taken away (another window, the display ending a drag) or
//   the focus lost ends a held press as a left release does.
// - The cursor: 169 where the panel's cursor query answers 1, 104 elsewhere
//   over a panel that takes the mouse, the arrow otherwise.
// - The tooltip: over a module holding a Tooltip Help the pointer at rest
//   shows that text; over anything else, and while a module holds the
//   mouse, no tip shows.
//
// The focus. The window and its own child windows (the in-place edits of
// the shown components) hold the focus together: the focus moving between
// them is no change. The focus coming from outside to any of them hands the
// devices over and tells the parent (code 4); the focus leaving all of them
// ends a held press, releases the held PC-keyboard notes, drops the back
// buffer and tells the parent (code 3). A child's EN_SETFOCUS and
// EN_KILLFOCUS say when the focus came to, or left from, the child itself.
//
// A component's popup menu, owned by the window, posts its choice as a menu
// command from 64000 up; the window hands it to the handler the component
// set (SetPopupMenuHandler) and forgets that.
//
// The window holds the editing object (CSchematicModifier), which keeps the
// view state and the module path, and hears of every component destroyed
// through the window; and the window's tooltip, which hears the window's
// mouse messages before the window does.
//
// Everything here runs on the GUI thread.
#pragma once

#include <memory>

#include "editor/InstRef.h"
#include "editor/SchematicModifier.h"
#include "editor/ToolTip.h"
#include "editor/UndoHistory.h"
#include "exe/SchematicWindow.h"
#include "platform/gdiplus/Image.h"

class CInstCustom;
class CToolboxItemWnd;

class CSchematicWnd : public CSchematicWindowBase {
public:
    CSchematicWnd();
    // Under the engine mutex: the engine is released from the DirectSound
    // host when it drives it; the window stops being the active one.
    ~CSchematicWnd() override;

    // ----- CSchematicWindowBase
    void AttachSynth(CSynth* engine) override;
    void SetEditable(bool editable) override { m_bEditable = editable ? 1 : 0; }
    void PlaceComponentWindows() override;
    void RedrawAll() override;
    bool NeedsBackgroundErase() override;

    // ----- CSchematicViewBase
    bool IsAlternateLinkColour() const override { return false; }
    // Nothing is ever selected on the front panel: an empty rectangle.
    void GetSelectionRect(Gdiplus::Rect& rect, bool withLinks) override;
    // Renders the rectangle into the back buffer and copies it to the screen;
    // nothing without a back buffer image.
    void RepaintRect(const Gdiplus::Rect& rect) override;
    // The component's box (grown by a quarter square, and half a square more
    // in width), rendered into the back buffer and shown at once (painted
    // straight onto the screen while there is no back buffer image: the next
    // paint renders it all). Also while a component holds the mouse: that
    // is how a drag shows.
    void RepaintComponent(CInstBase* component) override;
    // The area grown by an eighth of a square (at least a pixel), within the
    // component's body, the same way; nothing when that is empty.
    void RepaintComponentArea(CInstBase* component, const Gdiplus::Rect& area) override;
    // Renders again and shows the whole window at once, unless busy.
    void RepaintNow() override;
    void CaptureMouse() override;
    // The editing object's navigator strip: all of it when immediate, else
    // its current entry.
    void RefreshNavigator(bool immediate) override;
    void ReleaseMouse() override;
    // The holder, the tracked module and the editing object forget a
    // component that goes.
    void OnComponentDestroyed(CInstBase* component) override;
    // Kept until the next menu command from kPopupMenuFirstId up, which
    // OnCommand hands to it.
    void SetPopupMenuHandler(PopupMenuHandler handler) override;

    // ----- CWnd
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint(CPaintDC& dc) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnKillFocus(CWnd* newWnd) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    void OnRButtonUp(UINT nFlags, CPoint point) override;
    void OnRButtonDblClk(UINT nFlags, CPoint point) override;
    void OnCaptureChanged(CWnd* wnd) override;
    void OnMouseLeave() override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    UINT OnGetDlgCode() override;
    // The window's own mouse messages reach the tooltip first.
    BOOL PreTranslateMessage(MSG* msg) override;
    // The tooltip window goes with the window.
    void OnDestroy() override;

    // Renders the scene: black, then the shown module in run-time form.
    void Render(Gdiplus::Graphics& graphics);
    // A front-panel component holds the mouse: paints wait.
    bool IsBusy() const;
    bool IsEditable() const { return m_bEditable != 0; }
    // Whether the back buffer holds an image.
    bool HasBackBufferImage() const { return m_backBuffer != nullptr; }
    // The module holding the mouse since the press it took, and the module
    // the pointer is tracked over; null when none.
    CInstBase* GetMouseHolder() const { return m_pHolder; }
    CInstBase* GetTrackedModule() const { return m_pTracked; }
    // The cursor resource chosen for the pointer; 0 for the arrow.
    int GetCursorId() const { return m_cursorId; }

    CSchematicModifier& GetModifier() { return m_modifier; }
    CPFToolTipCtrl& GetToolTip() { return m_toolTip; }

    // After a zoom change: with a selection the view origin moves so that
    // the selection's centre comes to the window's centre; otherwise so
    // that the view point at the centre stays there. A direction in which
    // the canvas is smaller than the window gets origin 0, negative origins
    // become 0; then the window repaints at once.
    void ZoomKeepingCentre(float oldZoom, float newZoom);
    // The editor's toolbox: nothing for the one held already; the toolbox
    // held before forgets the window, a new one is told of it.
    void SetToolboxWnd(CToolboxItemWnd* toolbox);
    CToolboxItemWnd* GetToolboxWnd() const { return m_pToolbox; }
    // Repaints the toolbox at once.
    void RedrawToolbox();

    // ----- Edits (SchematicWndActions.cpp)
    // Executes an edit: the parent hears code 0; the copies for the
    // synchronised copies of the edited module are made; the action, then
    // its copies, go to the undo history, which does them; the document's
    // modified state goes to the editor host; the wireless relinks and the
    // after-steps run; the engine hears of the change (recompiling when the
    // action asks); the window repaints; the parent hears code 1. Nothing
    // for null.
    void ExecuteAction(std::unique_ptr<CUndoAction> action);
    // The last group of done actions undone, or of undone actions redone,
    // with the same after-steps; false when there is none.
    bool UndoGroup();
    bool RedoGroup();
    CUndoHistory& GetUndoHistory() { return m_undoHistory; }

    // The engine the audio and MIDI devices were last handed to by a window
    // that gained the focus; null when none. [gui]
    static CSynth* GetDrivenEngine();

private:
    CInstCustom* ShownModule() const;
    // The component's box in client pixels.
    Gdiplus::Rect BodyRect(CInstBase* component) const;
    // Shows a client rectangle of the scene at once (RepaintComponent).
    void PaintThrough(const Gdiplus::Rect& rect);
    void NotifyParent(int code);
    // The steps after the history moved actions: modified state, relinks,
    // after-steps with the flags, the engine, the repaint, code 1.
    void AfterHistoryStep(const std::vector<CUndoCommand*>& actions, bool redone, bool undone);
    // EN_CHANGE from an edit control of a component (ids 1024 to 6024)
    // goes to the editing object; whether it was one.
    bool RouteEditChange(WPARAM wParam);
    bool EnsureBackBuffer();

    // ----- The focus of the window and its children
    bool HasFocusWithin() const;
    // Gains or loses the focus when the focus came in or went out.
    void UpdateFocusWithin();
    void GainFocus();
    void LoseFocus();

    // ----- The front-panel mouse
    float Zoom() const;
    Gdiplus::Point ViewPoint(CPoint client) const;
    // The module of the shown module whose box holds the point; null when
    // none.
    CInstBase* HitModule(const Gdiplus::Point& view) const;
    // The module under the point when its panel takes the mouse there.
    CInstBase* PanelAt(const Gdiplus::Point& view) const;
    // A record of the kind at the point to a module; whether a component
    // handled it.
    bool Deliver(CInstBase* module, CInstRef::MouseKind kind, const Gdiplus::Point& view);
    // The module becomes the holder unless one holds already; the window
    // takes the capture.
    void Hold(CInstBase* module);
    // A double-click where a panel takes the mouse: its press, then the
    // double-click, to the module, which becomes the holder.
    void PressTwice(CPoint point, CInstRef::MouseKind press, CInstRef::MouseKind doubleClick);
    // Kinds 2 and 1 to the holder, which stops holding; then the engine's
    // captured component and the window's capture are released. Nothing
    // without a holder or while it runs already.
    void EndPress(CPoint client);
    // The engine ends the capture of the component still holding it
    // (CSynth::EndMouseCapture): a drag that never saw its release ends too.
    void ReleaseEngineCapture();
    // Chooses the cursor for the point and sets it.
    void UpdateCursor(const Gdiplus::Point& view);
    void ApplyCursor() const;
    // The tooltip shows the Tooltip Help of the module under the pointer;
    // none without one.
    void UpdatePanelTooltip(CInstBase* module);

    CSynth* m_pSynth = nullptr;
    PopupMenuHandler m_popupMenuHandler;
    BYTE m_bEditable = 1;
    bool m_bForcedPaint = false;
    int m_width = 0;
    int m_height = 0;
    std::unique_ptr<Gdiplus::Bitmap> m_backBuffer;
    CInstBase* m_pHolder = nullptr;
    CInstBase* m_pTracked = nullptr;
    bool m_bEndingPress = false;
    int m_cursorId = 0;
    CPoint m_lastPoint;
    bool m_bFocusWithin = false;
    CSchematicModifier m_modifier{this};
    CPFToolTipCtrl m_toolTip{this};
    CToolboxItemWnd* m_pToolbox = nullptr;
    CUndoHistory m_undoHistory;
};

// The factory the program installs for the view. [gui]
std::unique_ptr<CSchematicWindowBase> MakeFrontPanelSchematicWnd();
