// CSchematicWnd: the child window that shows a module, in one of two modes.
// - Front-panel mode (the stand-alone program: an engine attached and the
//   exported-application flag set): the window paints the engine's shown
//   module in run-time form over black into a back buffer that paints
//   present, sends keys to the engine, hands the audio and MIDI devices to
//   its engine when it gains the focus, tells its parent about focus changes
//   (WM_NOTIFY, codes 4 and 3, under the front-panel-only flag) and delivers
//   the mouse to the front panels of the modules it shows. No timer runs.
// - The editor (both product flags clear, the editing flag set): the window
//   paints the shown module's content over its canvas and grid; the static
//   scene is kept in a second buffer (the scene cache) so that drags paint
//   only what moves; timer 5 shows the engine's CPU load in pane 3 of the
//   status sink a host attaches, and runs in the active window only.
//
// Rendering (Render, SchematicWndRender.cpp) draws eleven layers in order:
//  1. while panning shows the pan snapshot, that snapshot alone;
//  2. the base: the scene cache copied while a gesture keeps the scene
//     still (a selection dragged before its first move, a resize, a link
//     drawn, a rubber band, a bend point dragged); else in front-panel mode
//     the shown module painted straight onto the target, in the editor the
//     scene cache presented (painted again when it has no image);
//  3. (kept free: nothing here paints differently while the selection is
//     dragged);
//  4. the selection layer (CSchematicModifier::PaintModulePanel), over the
//     selection a rubber band started with when one runs;
//  5. the highlighted action button; 6. the connector highlights; 7. the
//     link being drawn; 8. the rubber band; 9. the link under the pointer;
//     10. the name label under the pointer; 11. the auto-link candidates.
// The gesture handlers set the state layers 2-11 show (GestureState); each
// layer is inert while its state is clear.
// A back buffer the drawing layer refuses (its image or its copy fails) is
// dropped and nothing is drawn: the next paint renders again; no paint
// loops.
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
// The focus (SchematicWndKeys.cpp). The window and its own child windows
// (the in-place edits of the shown components) hold the focus together:
// the focus moving between them is no change. The focus coming from outside
// to any of them makes the window the active schematic window (timer 5
// moves here in the editor), tells the parent (code 4, front-panel-only
// flag) and, when it came from another window than the one it came from
// last time, hands the devices to the engine unless they serve it already.
// The focus leaving all of them ends a held press, releases the held
// PC-keyboard notes, drops the buffers and tells the parent (code 3,
// front-panel-only flag). A child's EN_SETFOCUS and EN_KILLFOCUS say when
// the focus came to, or left from, the child itself.
//
// The keys (SchematicWndKeys.cpp): with the editing flag a key first runs
// its row of the key table (shortcuts: components made by letter, arrow
// moves, Delete, navigation, hot keys, zoom); every key then goes to the
// engine. The commands of menu 172's sub-menus 4 and 5, the link under the
// pointer and the edit panel's child panel, are the window's own
// (SchematicWndCommands.cpp), enabled by the menu's update pass.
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
// Everything here runs on the GUI thread (checked in debug builds).
#pragma once

#include <memory>
#include <cstdint>
#include <optional>
#include <utility>

#include "editor/tools/EditPanel.h"
#include "editor/window/EditorDraw.h"
#include "editor/window/EditorWindowHelpers.h"
#include "editor/references/InstRef.h"
#include "editor/tools/LabelEdit.h"
#include "editor/references/LinkRef.h"
#include "editor/operations/SchematicModifier.h"
#include "editor/tools/ToolTip.h"
#include "editor/undo/UndoHistory.h"
#include "shell/SchematicWindow.h"
#include "platform/gdiplus/Image.h"

class CConnTypeChooser;
class CInstCustom;
class CToolboxItemWnd;

// Where the window's status texts go: a status bar of the host's. Pane 3
// holds the CPU readout. [gui]
class CStatusTextSink {
public:
    static constexpr int kCpuPane = 3;
    virtual ~CStatusTextSink() = default;
    virtual void SetPaneText(int pane, const CString& text) = 0;
};

class CSchematicWnd : public CSchematicWindowBase {
public:
    CSchematicWnd();
    // The CPU readout's timer and its period.
    static constexpr UINT_PTR kCpuTimerId = 5;
    static constexpr UINT kCpuTimerMs = 100;

    // Under the engine mutex: the engine is released from the DirectSound
    // host when it drives it; the window stops being the active one and the
    // previous focus window.
    ~CSchematicWnd() override;

    // ----- CSchematicWindowBase
    void AttachSynth(CSynth* engine) override;
    void SetEditable(bool editable) override { m_bEditable = editable ? 1 : 0; }
    void PlaceComponentWindows() override;
    void RedrawAll() override;
    bool NeedsBackgroundErase() override;

    // ----- CSchematicViewBase
    bool IsAlternateLinkColour() const override { return false; }
    // The selection's bounds (CSchematicModifier::GetSelectionBounds) in
    // client pixels, each edge rounded; empty without a selection.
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
    // The selection's rectangle with its links (GetSelectionRect) through
    // RepaintRect; nothing without a selection.
    void RepaintSelection();
    // The connector strips of a component, shown at once: the input strip
    // from a quarter square left of it to 2.25 squares into it, the output
    // strip from 2.25 squares left of its right edge to 0.75 squares beyond,
    // both a quarter square above and below; with withLinks each reaches 25
    // squares further out, within the client width. The only selected
    // component's strips cover its connector labels too.
    void RepaintComponentEdges(CInstBase* component, bool withLinks) override;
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
    // The end of a component's in-place edit (SchematicWndActions.cpp): a
    // changed text is executed as an edit (id 100 a value box's text, id
    // 101 a text or code component's); an unchanged one records nothing.
    // After a value box's Tab the next value box (Shift: the previous)
    // starts its edit; the window renders again or repaints, and the
    // navigator strip is refreshed at once.
    void NotifyValueChange(const CValueChangeNotify& notice) override;
    // A text or a colour a component asks for, executed as an edit; the
    // navigator strip is refreshed at once.
    void DoStringChange(
        CInstBase* component, const CString& oldText, const CString& newText, BYTE flag) override;
    void DoColourChange(CInstBase* component, uint32_t oldColour, uint32_t newColour, BYTE flag) override;

    // ----- CWnd
    // The tooltip window; timer 5 unless the exported-application flag is
    // set.
    int OnCreate(LPCREATESTRUCT cs) override;
    // Timer 5: the CPU readout, then the timer again.
    void OnTimer(UINT_PTR id) override;
    // The back buffer takes the size; the scene cache too, 0 x 0 in
    // front-panel mode. A buffer whose size changes drops its image.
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
    void OnMButtonDown(UINT nFlags, CPoint point) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint point) override;
    void OnCaptureChanged(CWnd* wnd) override;
    void OnMouseLeave() override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    UINT OnGetDlgCode() override;
    // The window's own mouse messages reach the tooltip first.
    BOOL PreTranslateMessage(MSG* msg) override;
    // The messages of input and commands, then the end of the components'
    // input (EndComponentInput) once no component holds the mouse or has
    // the focus, UpdateStatusAtPointer after a release and
    // FollowSelectionInStatus after the others.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The tooltip window goes with the window, a name editor still open
    // without a rename, and an open connector type chooser without a
    // change.
    void OnDestroy() override;

    // ----- Rendering (SchematicWndRender.cpp)
    // The gesture state the render layers show (the layer of each in the
    // header comment). Client pixels unless said otherwise.
    struct GestureState {
        bool moving = false; // the selection is dragged
        bool moved = false;  // ... and has moved since the press
        bool resizing = false;
        bool bendDrag = false;
        bool editPanelBand = false;
        // A link drawn from the press point (client) to the current point.
        bool linking = false;
        CPoint pressPoint;
        CPoint currentPoint;
        // A rubber band (view pixels), and the selection it started with.
        bool rubberBand = false;
        Gdiplus::Rect rubberBandRect;
        std::vector<CInstRef> bandStartSelection;
        // The highlighted action button: its client rectangle and index.
        Gdiplus::RectF actionHighlight;
        int hotAction = -1;
        // The link under the pointer; empty when none.
        CLinkRef hotLink;
        // The component whose name label is under the pointer, or whose
        // name is being edited (the box filled white).
        CInstRef labelInst;
        bool labelEditing = false;
        // The auto-link proposals and the blink count of their timer.
        std::vector<CLinkEnds> autoLinkCandidates;
        int autoLinkTicks = 0;
        // A drag in a module's open edit panel: the selected items moved,
        // the single selected item resized by its handle, or one of the
        // panel's edges moved (the panel's band is editPanelBand).
        enum class PanelDrag { kNone, kItems, kItemSize, kEdge };
        PanelDrag panelDrag = PanelDrag::kNone;
        // The scene stands still under the gesture: the base layer copies
        // the scene cache and paints wait.
        bool KeepsSceneStill() const
        {
            return (moving && !moved) || resizing || linking || rubberBand || bendDrag || editPanelBand;
        }
        // Any drag in an open edit panel, its band included: paints wait,
        // the drag repaints what it changes.
        bool InPanelDrag() const { return panelDrag != PanelDrag::kNone || editPanelBand; }
    };
    GestureState& GetGestures() { return m_gestures; }
    // The front panel of the selected module whose panel is being edited;
    // its module is empty while none is.
    CEditPanel& GetEditPanel() { return m_editPanel; }
    // The highlighted connector under the pointer, and the target connector
    // while a link is drawn.
    CHoverHighlight& GetHotConnector() { return m_hotConnector; }
    CHoverHighlight& GetTargetConnector() { return m_targetConnector; }

    // Renders the scene into the target (the layers above); a region (client
    // pixels) limits what the base layer takes from the scene cache.
    void Render(Gdiplus::Graphics& graphics, const Gdiplus::Rect* region = nullptr);
    // The bounds of the link under the pointer at the zoom, grown by a
    // square on every side, in client pixels rounded to whole pixels,
    // through RepaintRect; nothing without one.
    void RepaintHotLink();
    // The same for any link.
    void RepaintLinkArea(const CLinkRef& link);

    // ----- Panning's snapshot. At a zoom of kPanSnapshotMaxZoom or less the
    // canvas around the view (the view and the window's size beyond it each
    // way) is painted once into an image that the render moves instead of
    // painting the schematic while the view scrolls.
    static constexpr float kPanSnapshotMaxZoom = 20.0f;
    // Panning starts; at a small zoom the snapshot is made.
    void BeginPanning();
    // Panning ends: the snapshot goes (whatever the zoom is by then); after
    // panning the origin is rounded to whole pixels and the window repaints
    // at once.
    void EndPanning();
    bool IsPanning() const { return m_bPanning; }
    bool IsPanSnapshotMode() const { return m_bPanSnapshotMode; }
    const Gdiplus::Bitmap* GetPanSnapshot() const { return m_pPanSnapshot.get(); }
    // The view pixel of the snapshot's top-left corner.
    Gdiplus::PointF GetPanSnapshotOrigin() const { return m_panSnapshotOrigin; }
    // A front-panel component holds the mouse: paints wait.
    bool IsBusy() const;
    bool IsEditable() const { return m_bEditable != 0; }
    // Whether the back buffer holds an image.
    bool HasBackBufferImage() const { return m_backBuffer.GetImage() != nullptr; }
    const CBackBuffer& GetBackBuffer() const { return m_backBuffer; }
    const CBackBuffer& GetSceneCache() const { return m_sceneCache; }
    // Front-panel mode: an engine attached and the exported-application
    // flag set.
    bool IsFrontPanelMode() const { return m_modifier.IsExportedBuild(); }
    bool IsWhiteBackground() const { return m_bWhiteBackground; }
    // The schematic over white, without the selection's decorations (a
    // clean picture of the schematic).
    void SetWhiteBackground(bool white) { m_bWhiteBackground = white; }

    // The host's status bar; null detaches it. Not owned.
    void SetStatusBar(CStatusTextSink* sink) { m_pStatusBar = sink; }
    CStatusTextSink* GetStatusBar() const { return m_pStatusBar; }
    // "CPU = %.1f%%" of the engine's load (at most 100) into the CPU pane;
    // empty for a negative load; nothing without a status bar.
    void ShowCpuLoad();
    // Whether timer 5 runs in this window.
    bool HasCpuTimer() const { return m_nCpuTimer != 0; }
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
    // for null. An action that refuses is not recorded: the parent hears
    // code 1 and nothing else follows.
    void ExecuteAction(std::unique_ptr<CUndoAction> action);
    // The last group of done actions undone, or of undone actions redone,
    // with the same after-steps; false when there is none.
    bool UndoGroup();
    bool RedoGroup();
    CUndoHistory& GetUndoHistory() { return m_undoHistory; }
    // Whether the document differs from its saved state: the history's
    // position, or a value its components store that the user changed
    // where no edit of the history records it (a Slider dragged, a knob of
    // a front panel turned; see WatchComponentInput).
    bool IsDocumentModified() const { return m_undoHistory.IsModified() || m_bChangedOutsideHistory; }
    // The document was written: its state now is the saved one.
    void MarkSaved();
    // Input that reaches the components (a press, a key, a chosen item of a
    // component's menu) may change what they store: the first such input of
    // a gesture takes the stored form of the document's top module, and the
    // gesture's end (no component holds the mouse, no component's edit has
    // the focus: WindowProc) compares it again. A change that no edit of
    // the history made marks the document modified until it is saved; it
    // is not undone. Nothing without an editor host. [gui]
    void WatchComponentInput();
    void EndComponentInput();

    // ----- Status texts, hover notices and the action panel
    // (SchematicWndStatus.cpp). Everything here needs the editing flag;
    // without a status bar every text is dropped. Points are client pixels.
    // The class library's idle text ("Ready").
    static constexpr UINT kIdleMessageId = 57345;
    // Blinks Link Selected's planned links while the pointer rests on its
    // button (every kAutoLinkBlinkMs).
    static constexpr UINT_PTR kPreviewBlinkTimer = 6;
    // The status bar's whole text; an empty one shows the idle text.
    void ShowStatusText(const CString& text);
    // A notice about something the user just did at a point of the client
    // area (a refused drop): it stays while the pointer stays there, rather
    // than giving way at once to the pointer's status text.
    void ShowStatusNotice(const CString& text, CPoint point);
    // The first line of a command's hint (the idle text for an id without
    // one).
    void ShowCommandHint(UINT commandId);
    // The hint text behind a command id (every line), the idle text for
    // kIdleMessageId; empty for an id without one.
    static CString LoadCommandHint(UINT commandId);
    // The hint command id of an action id; 0 for an id outside the panel's.
    static UINT ActionHintId(int actionId);
    // "1 Module Selected..." and the like; empty without a selection.
    CString GetSelectionStatusText() const;
    // The status text for the pointer at the point: the hint of the action
    // button under it, else the link or name label notice, else the
    // selection's text. Run when the cursor is set.
    void UpdateStatusText(CPoint point);
    // UpdateStatusText for the pointer where it is now; at the end of every
    // gesture (a button's release), so that the hints the gesture showed
    // while it ran go.
    void UpdateStatusAtPointer();
    // The same when the selection's text changed since the status bar last
    // showed it: after the presses, keys and commands that change the
    // selection, without waiting for the pointer to move. A notice gives way
    // to it.
    void FollowSelectionInStatus();
    // The action button under the pointer: highlight, tooltip, and for Link
    // Selected the planned links blinking as a preview.
    void UpdateActionHover(UINT flags, CPoint point);
    // The action of the button at the index, as its click; its
    // precondition is checked again, and an action whose precondition no
    // longer holds does nothing.
    void RunAction(int buttonIndex);
    // The tooltip of the component or properties button under the pointer.
    void UpdateComponentTooltip(CPoint point);
    // The link under the pointer is hovered (the frozen-link notice).
    void UpdateLinkHover(CPoint point);
    // The component whose name label is under the pointer shows its label
    // box; Ctrl shows empty labels too.
    void UpdateLabelHover(UINT flags, CPoint point);
    // Shift and Ctrl, pressed or released, change what the link and label
    // hovers show at the last pointer position; other keys nothing.
    void UpdateHoversForKey(UINT key, bool down);

    // ----- The name editor (LabelEdit.cpp)
    // Opens it on the label component's name; nothing while it is open or
    // without a label component.
    void OpenLabelEditor();
    // The label component becomes the next (previous) component of the
    // shown module and the editor opens on it.
    void LabelEditNext();
    void LabelEditPrev();
    // The end of the name editor: a changed name is executed as one rename;
    // Tab (Shift+Tab) opens the editor on the next (previous) component;
    // clicked outside, the press goes on to the window.
    void OnLabelEditEnd(const CString& text, bool tab, bool clickedOutside);
    CLabelEdit& GetLabelEdit() { return m_labelEdit; }

    // ----- The connector type chooser (ConnTypeChooser.cpp)
    // The chooser for the connector of the component, at the screen point
    // (one open at a time); null when it cannot be made. It closes with the
    // window. A right press on the connector of a Module Input or Output
    // opens it.
    CConnTypeChooser* OpenConnTypeChooser(const CInstRef& component, int connector, CPoint screen);
    CConnTypeChooser* GetConnTypeChooser() const { return m_pConnTypeChooser; }
    // What the chooser calls as it goes.
    void ForgetConnTypeChooser(const CConnTypeChooser* chooser);
    // The connector's type set as one edit.
    void DoConnectorTypeChange(const CInstRef& component, int connector, int type);

    // The engine the audio and MIDI devices were last handed to by a window
    // that gained the focus; null when none. [gui]
    static CSynth* GetDrivenEngine();
    // The schematic window that last gained the focus, and the window it
    // took the focus from; null when none. [gui]
    static CSchematicWnd* GetActiveWindow();
    static CWnd* GetPreviousFocusWindow();

    // ----- Keys and commands (SchematicWndKeys.cpp, SchematicWndCommands.cpp)
    // A component of the type in the shown module, unless the placement rule
    // refuses the type there or the PC keyboard plays notes: below the
    // single selected component (a square in, two for a module, none for
    // types 138 and 402; a square below), else at the pointer, each view
    // coordinate at most 254 squares; moved back inside the canvas where it
    // reaches beyond it. One CUndoAddInsts; it becomes the selection.
    void CreateByType(int typeId);
    // The selection one square in the arrow's direction; an axis whose step
    // would leave the canvas keeps still. The view scrolls 1.5 squares when
    // the selection crosses a client edge. One CUndoMoveInsts per step.
    void MoveSelectionByKey(UINT key);
    // The commands of sub-menus 4 (the link under the pointer) and 5 (the
    // edit panel's wireless item) of menu 172, and their enabling in a
    // menu's update pass (SchematicWndCommands.cpp).
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // A popup this window owns: every item goes through the update pass.
    void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu) override;
    // A right press inside the open edit panel of the pressed module (it is
    // selected and shown for panel editing): that panel becomes the edit
    // panel, the child panel under the point its chosen one (none when
    // there is none) and sub-menu 5 opens. False, doing nothing, elsewhere.
    bool OpenPanelItemMenu(const CInstRef& pressed, CPoint point);

    // ----- The editor's mouse (SchematicWndMouse.cpp) and its gestures
    // (SchematicWndGestures.cpp). Every handler above runs these branches
    // in the editor with the editing flag set (UsesEditorMouse), the
    // front-panel mouse otherwise: without the editing flag no selection,
    // menu, navigation or gesture.
    bool UsesEditorMouse() const { return m_pSynth && IsEditable() && !IsFrontPanelMode(); }
    // The auto-link timers (one at a time) and the wait of each.
    static constexpr UINT_PTR kAutoLinkDelayTimer = 1;
    static constexpr UINT_PTR kAutoLinkBlinkTimer = 2;
    static constexpr UINT_PTR kAutoLinkCreateTimer = 3;
    static constexpr UINT kAutoLinkBlinkFirstMs = 100;
    static constexpr UINT kAutoLinkBlinkMs = 50;
    // Blink ticks before the candidates are made.
    static constexpr int kAutoLinkBlinks = 5;
    // A wheel notch moves the zoom scale's position by this much (of 200).
    static constexpr float kWheelStep = 5.0f;
    // The zoom one wheel notch gives from a zoom (up or down), held within
    // the modifier's zoom range.
    static float WheelZoom(float zoom, bool up);
    // The link of the shown module within the click tolerance of the view
    // point (CLinkRef::HitTolerance); empty when none.
    CLinkRef HitTestLink(const Gdiplus::PointF& view) const;
    // With the editing flag and exactly one module selected: its content
    // is shown, the window repaints and the toolbox is redrawn. False,
    // changing nothing, otherwise.
    bool EnterSelectedModule();
    // The commands of the context menus' sub-menus 0 to 3 (EditorResources.h);
    // false for any other id.
    bool RunContextCommand(UINT id);
    // The accepted auto-link records and the link actions made during a
    // selection drag, waiting to be recorded at its end.
    const std::vector<CLinkEnds>& GetAcceptedAutoLinks() const { return m_drag.acceptedLinks; }
    size_t GetQueuedLinkActionCount() const { return m_drag.queuedLinkActions.size(); }
    // The one-shot auto-link timer running (1, 2 or 3); 0 when none.
    UINT_PTR GetAutoLinkTimer() const { return m_drag.autoLinkTimer; }
    // While resizing the cursor is the standard diagonal sizing cursor.
    bool IsSizingCursor() const { return m_bSizingCursor; }

private:
    // The key table and the command table (their .cpp files) reach the
    // window's state.
    friend struct SchematicWndKeys;
    friend struct SchematicWndCommands;
    // An arrow key moves panel items: set until the next key release.
    bool m_bKeyPanelMove = false;
    // An arrow key moves the selection, or the action panel's hover
    // repaints: component repaints wait.
    bool m_bRepainting = false;
    // The view scrolls 1.5 squares toward a client edge the view rectangle
    // crosses (not below origin 0); the press point follows.
    void ScrollToKeepInView(const Gdiplus::RectF& view);

    CInstCustom* ShownModule() const;
    // The component's box in client pixels.
    Gdiplus::Rect BodyRect(CInstBase* component) const;
    // The gesture state drops every reference to a component going.
    void ForgetInGestures(CInstBase* component);
    // A drag, resize, link, band, bend, pan or arrow-key move runs, or the
    // action panel's hover repaints: component repaints wait for its end,
    // which repaints.
    bool HoldsComponentRepaints() const;
    // A client rectangle of the scene as a component repaint paints it: the
    // whole area, or with a component the part of it inside that component.
    void PaintArea(Gdiplus::Graphics& graphics, const Gdiplus::Rect& rect, CInstBase* component);
    // Shows a client rectangle of the scene at once (RepaintComponent), and
    // keeps the back buffer in step.
    void PaintThrough(const Gdiplus::Rect& rect, CInstBase* component);
    // WM_NOTIFY to the parent with the code: 0 an edit is about to run, 1
    // an edit ran, 3 the focus was lost, 4 it was gained.
    void NotifyParent(int code);
    // The top module of the document the editor host shows; null without
    // an editor host.
    CInstBase* DocumentTopModule() const;
    // A component of the window's has the focus (its in-place edit).
    bool ChildHasFocus() const;
    // The steps after the history moved actions: modified state, relinks,
    // after-steps with the flags, the engine, the repaint, code 1.
    void AfterHistoryStep(const std::vector<CUndoCommand*>& actions, bool redone, bool undone);
    // The module whose synchronised copies replay an executed action: from
    // the open edit panel's module, the single selected module or the
    // shown module, its nearest module with copies; empty when none.
    CInstRef FindCopyTarget(const CUndoAction& action) const;
    // EN_CHANGE from an edit control of a component (ids 1024 to 6024)
    // goes to the editing object; whether it was one.
    bool RouteEditChange(WPARAM wParam);
    // Presents the back buffer on the target, rendering it first when it
    // has no image; once more after a failed copy, then the buffer is
    // dropped. False when nothing could be shown.
    bool PresentBackBuffer(Gdiplus::Graphics& target);
    // Renders the whole scene into the back buffer; false when it has no
    // image (no area, or refused).
    bool RenderBackBuffer();
    // ----- Render layers (SchematicWndRender.cpp)
    void RenderPanSnapshot(Gdiplus::Graphics& target);
    void RenderBase(Gdiplus::Graphics& target, const Gdiplus::Rect* region);
    // The base layer of the editor: the scene cache presented, painted
    // again when it has no image.
    void PresentSceneCache(Gdiplus::Graphics& target);
    // The scene cache's part under the region (all of it without one).
    void CopySceneCache(Gdiplus::Graphics& target, const Gdiplus::Rect* region);
    void RenderSelectionLayer(Gdiplus::Graphics& target);
    bool HasActionHighlight() const;
    void RenderActionHighlight(Gdiplus::Graphics& target);
    void RenderConnectorHighlight(Gdiplus::Graphics& target, const CHoverHighlight& highlight);
    void RenderLinkDrawn(Gdiplus::Graphics& target);
    void RenderRubberBand(Gdiplus::Graphics& target);
    void RenderHotLink(Gdiplus::Graphics& target);
    void RenderHoveredLabel(Gdiplus::Graphics& target);
    void RenderAutoLinks(Gdiplus::Graphics& target);
    // A gesture keeps the scene still, a component holds the mouse or an
    // arrow key moves panel items: paints wait.
    bool PaintsWait() const
    {
        return IsBusy() || m_gestures.KeepsSceneStill() || m_gestures.InPanelDrag() || m_bKeyPanelMove;
    }
    void StartCpuTimer();
    void StopCpuTimer();
    // ----- Hover notices (SchematicWndStatus.cpp)
    // The name label box of the component, grown by a pixel, through
    // RepaintRect; nothing for an empty reference.
    void RepaintLabel(const CInstRef& inst);
    // The union of two client rectangles grown by zoom/8 rounded plus a
    // pixel, through RepaintRect.
    void RepaintHighlights(const Gdiplus::RectF& a, const Gdiplus::RectF& b);
    // The rectangle of the module's properties button (client pixels) when
    // the view point lies on it; empty otherwise.
    Gdiplus::RectF PropertiesButtonAt(const CInstRef& module, const Gdiplus::PointF& view) const;
    // The component of the shown module whose name label holds the view
    // point (the last drawn first), when it has a caption or ctrl is set;
    // empty when none.
    CInstRef LabelAt(const Gdiplus::PointF& view, bool ctrl) const;
    // At the left release: the action of the button pressed, when the
    // release is on it too. Whether the press was on an action button.
    bool RunPressedAction(CPoint release);
    // The action panel's hover ends: highlight, candidates, tooltip.
    void ClearActionHover();
    // The effect of an action id when its precondition holds; whether it
    // ran.
    bool RunActionEffect(int action);
    // The preview's blink: a tick and a repaint while Link Selected's
    // button is highlighted; the timer stops otherwise. Whether the timer
    // was this one.
    bool OnPreviewBlinkTimer(UINT_PTR id);
    void StopPreviewBlink();

    // ----- The focus of the window and its children
    bool HasFocusWithin() const;
    // Gains or loses the focus when the focus came in (from `other`) or
    // went out.
    void UpdateFocusWithin(CWnd* other);
    void GainFocus(CWnd* oldWnd);
    // The devices go to the engine unless they serve it already.
    void DriveDevices();
    // The process-wide focus records forget the window going.
    void ForgetFocusRecords();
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

    // ----- The editor's mouse (SchematicWndMouse.cpp)
    // The state of the editor's drags beyond what the render layers show.
    struct EditorDrag {
        bool leftDown = false;
        bool skipNextClick = false;
        // An action button ran at the release: the double-click that may
        // follow is not one.
        bool skipDoubleClick = false;
        // The selection when the move started, handed to a toolbox.
        std::vector<CInstRef> startSelection;
        // Client pixels the dragged selection is moved by now.
        CPoint applied;
        // The press point's offset from the selection's corner (view).
        CPoint hotspot;
        bool overToolbox = false;
        CPoint panLast;
        Gdiplus::Rect resizeStart;
        Gdiplus::Rect resizeRepainted;
        int bendIndex = -1;
        std::vector<Gdiplus::PointF> bendStart;
        bool linkValid = false;
        std::vector<CLinkEnds> acceptedLinks;
        UINT_PTR autoLinkTimer = 0;
        bool queueLinkActions = true;
        std::vector<std::unique_ptr<CUndoAction>> queuedLinkActions;
        // The open edit panel's drag: the pixels its items moved so far
        // and where each started (grid squares); the edge dragged; at the press the panel's rectangle (pixels) or
        // the item's view size (grid squares); the panel's selection when
        // its band started.
        Gdiplus::PointF panelMoved;
        std::vector<std::pair<CInstBase*, Gdiplus::PointF>> panelItemStarts;
        int panelEdge = -1;
        Gdiplus::RectF panelStart;
        std::vector<CInstBase*> panelBandStart;
    };
    void EditorLButtonDown(UINT flags, CPoint point);
    // The press on a component (returns after its own cursor update).
    void PressOnComponent(UINT flags, CPoint point, const CInstRef& hit);
    // The press on empty space, or beside a component on a link.
    void PressOnEmptySpace(UINT flags, CPoint point);
    // Resizing, the properties button or a move: a press that edits.
    void EditingPress(UINT flags, CPoint point, const CInstRef& hit, bool onHandle);
    void EditorMouseMove(UINT flags, CPoint point);
    void EditorLButtonUp(UINT flags, CPoint point);
    void EditorRButtonDown(UINT flags, CPoint point);
    void RightPressOnComponent(UINT flags, CPoint point, const CInstRef& hit);
    void RightPressOnEmptySpace(CPoint point);
    void EditorRButtonUp(UINT flags, CPoint point);
    void EditorLButtonDblClk(UINT flags, CPoint point);
    void EditorRButtonDblClk(UINT flags, CPoint point);
    // The component that takes the mouse at the point gets a move (kind 3).
    void HoverComponent(UINT flags, CPoint point);
    // Follows the component under the pointer with kind 3 moves.
    void TrackHover(const Gdiplus::Point& view);
    // Opens a sub-menu of the context menu at the client point.
    void OpenContextMenu(int subMenu, CPoint point);
    // A move at the pointer's last place, as after a change of the view.
    void SimulateMouseMove();
    // The component under the view point; empty when none.
    CInstRef HitInst(const Gdiplus::Point& view) const;
    bool IsDragging() const;
    // Chooses the cursor of the editor's table for the state and the
    // point, and sets it.
    void UpdateEditorCursor(UINT flags, CPoint point);
    int ChooseEditorCursor(UINT flags, CPoint point);
    int LinkCursor(UINT flags, const Gdiplus::Point& view, const CLinkRef& link) const;

    // ----- The gestures (SchematicWndGestures.cpp)
    void StartPanning(bool capture);
    void PanTo(CPoint point);
    void StartRubberBand(CPoint point);
    // The band's rectangle (view pixels) from the press point to the point.
    void StretchBandTo(CPoint point);
    void UpdateRubberBand(UINT flags, CPoint point);
    void EndRubberBand(bool add);
    void StartMove(CPoint point);
    void MoveStep(CPoint point);
    void FinishMove(CPoint point);
    // The move recorded as one edit, then the link actions made meanwhile.
    void RecordMove();
    void EndMove();
    // Over a toolbox the selected modules' picture follows the pointer.
    void ShowDragImage(CPoint point);
    // Back to where the move started, without recording.
    void UndoAppliedMove();
    // The client point rounded to the grid, within the canvas and client.
    CPoint SnapToGrid(CPoint point) const;
    // The point moved so that the dragged selection stays on the canvas.
    CPoint ClampToCanvas(CPoint point) const;
    bool IsOverToolbox(CPoint screen) const;
    CToolboxItemWnd* ToolboxAt(CPoint screen) const;
    bool SelectionHoldsModule() const;
    void StartLinking(CPoint point);
    void UpdateLinking(CPoint point);
    void EndLinking();
    void CreateLinkAt(const Gdiplus::Point& from, const Gdiplus::Point& to);
    void StartBendDrag(const CLinkRef& link, CPoint point);
    void UpdateBendDrag(CPoint point);
    void EndBendDrag();
    void DeleteLink(const CLinkRef& link);
    void StraightenLink(const CLinkRef& link);
    void StartResize(CPoint point);
    void ResizeStep(CPoint point);
    void EndResize();
    void RestartAutoLink();
    // A timer of the auto-link sequence; false for any other timer.
    bool OnAutoLinkTimer(UINT_PTR id);
    void SetAutoLinkTimer(UINT_PTR id, UINT ms);
    void KillAutoLinkTimer();
    void AcceptAutoLinks();
    void CreateAcceptedLinks();
    void ClearAutoLinks();
    // The link actions made during the drag go to the history, in order.
    void RecordQueuedLinkActions();
    // The end of every drag the window loses the mouse in.
    void AbandonDrags();
    void WheelZoomAt(bool up, CPoint client);
    void ResetZoomAt();

    // ----- The gestures in a module's open edit panel
    // (SchematicWndPanelGestures.cpp). Points are client pixels.
    // A selected module whose shown panel is being edited.
    bool IsPanelOpen(const CInstRef& module) const;
    // The window's edit panel when it edits the module, else a new one for
    // it; either attached to the module anew.
    CEditPanel PanelFor(const CInstRef& module) const;
    // A left press inside the open edit panel of the module pressed (its
    // frame grown by a few pixels): that panel becomes the window's edit
    // panel, and the press moves an edge, toggles the label's measure
    // between pixels and squares, resizes the single selected item by its
    // handle, selects and drags items, or starts a band. False, changing
    // nothing, outside such a panel.
    bool PressInEditPanel(UINT flags, CPoint point, const CInstRef& hit);
    void StartPanelDrag(GestureState::PanelDrag drag);
    // The selected items' drag: where each starts, the snap origin.
    void StartPanelItemsDrag();
    void StartPanelBand(UINT flags, CPoint point);
    void PanelDragStep(UINT flags, CPoint point);
    void PanelItemsStep(UINT flags, CPoint point);
    // The dragged items where they started plus the pixel offset.
    void PlacePanelItems(const Gdiplus::PointF& offset);
    void PanelItemSizeStep(CPoint point);
    void PanelEdgeStep(CPoint point);
    void PanelBandStep(UINT flags, CPoint point);
    // The release: the last step at the point, then EndPanelDrag.
    void FinishPanelDrag(UINT flags, CPoint point);
    // What the drag changed goes back and is executed as one edit; the
    // band's selection stays. Also when the window loses the mouse.
    void EndPanelDrag();
    // Each drag's change put back and executed as its edit.
    void RecordPanelItemsDrag();
    void RecordPanelItemSize();
    void RecordPanelEdge();
    // The selected items of the edit panel moved by a pixel offset as one
    // edit; the panel's changed area shown at once, the navigator
    // refreshed.
    void RecordPanelItemsMove(float dx, float dy);
    // The scene with the edit panel's changes, shown at once.
    void RepaintEditPanel();
    // A double-click inside the open edit panel of the module, off the
    // module's resize handle and on its front panel: the child panel under
    // the point is chosen and its items become the selection. False,
    // changing nothing, elsewhere.
    bool DoubleClickInEditPanel(CPoint point, const CInstRef& hit);
    // The cursor of the drag running in an edit panel.
    int PanelDragCursor();
    // The cursor over an open edit panel's edge (142 or 143); 0 elsewhere.
    int PanelEdgeCursor(const CInstRef& hit, const Gdiplus::Point& view) const;
    // The cursor inside an open edit panel: the label, the single item's
    // handle (sizing), an item, elsewhere in it (the arrow); -1 outside.
    int PanelInsideCursor(const CInstRef& hit, const Gdiplus::Point& view);

    EditorDrag m_drag;
    bool m_bSizingCursor = false;
    std::unique_ptr<CDragImage> m_pDragImage;

    CEditPanel m_editPanel;
    CSchematicModifier m_modifier{this};
    CPoint m_lastPoint;
    PopupMenuHandler m_popupMenuHandler;
    // The front-panel mouse: the module holding it, the module tracked.
    CInstBase* m_pHolder = nullptr;
    CInstBase* m_pTracked = nullptr;
    bool m_bEndingPress = false;
    CPFToolTipCtrl m_toolTip{this};
    CBackBuffer m_backBuffer;
    CBackBuffer m_sceneCache;
    int m_cursorId = 0;
    CToolboxItemWnd* m_pToolbox = nullptr;
    CStatusTextSink* m_pStatusBar = nullptr;
    bool m_bWhiteBackground = false;
    BYTE m_bEditable = 1;
    bool m_bForcedPaint = false;
    UINT_PTR m_nCpuTimer = 0;
    // The client size.
    int m_width = 0;
    int m_height = 0;
    CSynth* m_pSynth = nullptr;
    bool m_bFocusWithin = false;
    CUndoHistory m_undoHistory;
    // Steps the history took (executed, undone, redone groups).
    uint64_t m_historySteps = 0;
    // The watch of WatchComponentInput: the stored form's print at the
    // gesture's start and the history's steps then.
    std::optional<size_t> m_inputPrint;
    uint64_t m_inputHistorySteps = 0;
    bool m_bChangedOutsideHistory = false;
    GestureState m_gestures;
    CHoverHighlight m_hotConnector{this};
    CHoverHighlight m_targetConnector{this};
    std::unique_ptr<Gdiplus::Bitmap> m_pPanSnapshot;
    Gdiplus::PointF m_panSnapshotOrigin;
    bool m_bPanSnapshotMode = false;
    bool m_bPanning = false;
    // ----- Status texts and the name editor
    // Where the pointer stood (client pixels) when a notice was shown.
    std::optional<CPoint> m_noticePoint;
    // The selection's text when the status text was last set for the
    // pointer.
    CString m_statusSelection;
    bool m_bPreviewBlinking = false;
    CLabelEdit m_labelEdit;
    CConnTypeChooser* m_pConnTypeChooser = nullptr;
};

// The factory the program installs for the view. [gui]
std::unique_ptr<CSchematicWindowBase> MakeFrontPanelSchematicWnd();
