// CSchematicWnd: the editor's branches of the mouse handlers, the hover
// delivery to components that take the mouse, the context menus and the
// cursor. The drags they start are in SchematicWndGestures.cpp.
//
// Without the editing flag the window's mouse is the front panel's: a press
// on empty space, a rubber band, a link click and a bend-point drag do
// nothing then either, so that nothing in a schematic shown for playing
// only can be changed by a stray click.
#include <cassert>
#include <cmath>

#include "core/module/InstCustom.h"
#include "editor/window/EditorResources.h"
#include "editor/window/SchematicWnd.h"
#include "editor/undo/UndoInstActions.h"
#include "settings/AppSettings.h"
#include "engine/Synth.h"
#include "platform/window/DC.h"
#include "platform/window/controls/Menu.h"
#include "platform/window/Ui.h"

namespace {

// GetKeyState returns a SHORT whose high bit is set while the key is down, so a held key reads as
// a negative number. It covers keys that the MK_ flags of a mouse message don't carry, here Space
// and Alt.
bool MouseKeyHeld(int vk)
{
    return GetKeyState(vk) < 0;
}

// The Ctrl key shows every name label, not only the captions.
bool OnNameLabel(const CInstRef& ref, const Gdiplus::Point& view, float zoom, UINT flags)
{
    return (!ref.GetCaption().IsEmpty() || (flags & MK_CONTROL)) && ref.HitLabel(view.X, view.Y, zoom);
}

// An output, or an input with links: where a link starts or is picked up.
bool IsLinkEnd(const CInstRef& ref, int n)
{
    return ref.IsOutputNumber(n) || (ref.IsInputNumber(n) && ref.IsInputLinked(n));
}

} // namespace

// ===========================================================================
// Finding things under the pointer
// ===========================================================================

CInstRef CSchematicWnd::HitInst(const Gdiplus::Point& view) const
{
    // Nothing under the point leaves the reference as it was constructed, which is why callers
    // test IsEmpty() before using it.
    CInstRef hit;
    m_modifier.HitTestInst(view.X, view.Y, hit);
    return hit;
}

// The first link in the list that lies within the tolerance wins, not the nearest one, so list
// order decides where links cross. The tolerance is worked out from the zoom, and a miss gives an
// empty reference.
CLinkRef CSchematicWnd::HitTestLink(const Gdiplus::PointF& view) const
{
    const float zoom = Zoom();
    for (CLink* link : m_modifier.GetShownModuleLinks()) {
        const CLinkRef ref(link);
        if (ref.IsPointOnLink(view.X, view.Y, CLinkRef::HitTolerance(zoom), zoom))
            return ref;
    }
    return CLinkRef();
}

// Panning counts as a drag here, but a press held by a component (m_pHolder) does not. The wheel
// is refused while this is true, and a right release keeps the mouse capture.
bool CSchematicWnd::IsDragging() const
{
    const GestureState& g = m_gestures;
    return g.moving || g.resizing || g.linking || g.rubberBand || g.bendDrag || g.InPanelDrag() || m_bPanning;
}

// Acts on the selection, not on the component under the pointer, and needs exactly one selected
// module. The size test stands before front(), which must not be called on an empty selection.
// True means the view has changed to the module's inside.
bool CSchematicWnd::EnterSelectedModule()
{
    const std::vector<CInstRef>& selection = m_modifier.GetSelection();
    if (!IsEditable() || selection.size() != 1 || !selection.front().IsModule())
        return false;
    if (!m_modifier.ShowInside(selection.front()))
        return false;
    RepaintNow();
    RedrawToolbox();
    return true;
}

// ===========================================================================
// Left press
// ===========================================================================

void CSchematicWnd::EditorLButtonDown(UINT flags, CPoint point)
{
    if (m_drag.skipNextClick) {
        // The flag swallows a single press. Nothing below runs for it, so leftDown, the press
        // point and the selection stay as they were.
        m_drag.skipNextClick = false;
        CWnd::OnLButtonDown(flags, point);
        return;
    }
    // Has to be asked before SetFocus below, after which the window would normally have the focus
    // already and the forced repaint would be missed.
    if (GetFocus() != this) {
        m_bForcedPaint = true;
        Invalidate(FALSE);
    }
    if (m_popupMenuHandler) {
        // A component's menu closed without a choice: its handler goes.
        m_popupMenuHandler = nullptr;
        Invalidate(FALSE);
    }
    SetFocus();
    m_lastPoint = point;
    m_drag.leftDown = true;
    // Windows sends the second press of a double-click as a double-click message, not as another
    // press. Clearing the flag here drops a stale one, while one set during this press still
    // reaches EditorLButtonDblClk.
    m_drag.skipDoubleClick = false;
    m_gestures.pressPoint = point;
    m_gestures.currentPoint = point;
    const Gdiplus::Point view = ViewPoint(point);
    const CInstRef hit = HitInst(view);
    // The action panel's buttons act at their release.
    const bool onActionButton = m_modifier.HitActionButton(float(view.X), float(view.Y)) >= 0;
    // Space wins over whatever lies under the pointer. A press on an action button starts nothing
    // here: it leaves leftDown and the press point set, and RunPressedAction is asked at the
    // release.
    if (MouseKeyHeld(VK_SPACE))
        StartPanning(true);
    else if (!onActionButton && !hit.IsEmpty())
        PressOnComponent(flags, point, hit);
    else if (!onActionButton)
        PressOnEmptySpace(flags, point);
    // Comes after the press has been handled, because the cursor is chosen from the gesture that
    // has just started.
    UpdateEditorCursor(flags, point);
    CWnd::OnLButtonDown(flags, point);
}

// The tests run from the most specific target to the least: connector, link on top, edit panel,
// the component's own mouse area, then selecting and editing. Each one that takes the press
// returns, so changing their order changes who gets the click.
void CSchematicWnd::PressOnComponent(UINT flags, CPoint point, const CInstRef& hit)
{
    const Gdiplus::Point view = ViewPoint(point);
    const float zoom = Zoom();
    const bool onHandle = hit.HitResizeHandle(view.X, view.Y, zoom);
    // Read before the selection is touched below, so both later uses see the state at the moment
    // of the press.
    const bool selected = m_modifier.IsSelected(hit);
    if (!onHandle && IsLinkEnd(hit, hit.FindConnectorAt(view.X, view.Y, zoom))) {
        StartLinking(point);
        return;
    }
    // A link over a component not selected is bent, not the component.
    if (!onHandle && !selected && !HitTestLink(Gdiplus::PointF(view.X, view.Y)).IsEmpty()) {
        PressOnEmptySpace(flags, point);
        return;
    }
    if (PressInEditPanel(flags, point, hit))
        return;
    // A true answer means that the component takes the mouse at this point. The press then goes to
    // it and neither selects nor moves it; the matching release goes through EndPress once
    // m_pHolder is set.
    if (hit.DoubleClick(view.X, view.Y, zoom)) {
        Hold(hit.m_pInst);
        Deliver(hit.m_pInst, CInstRef::kLeftDown, view);
        return;
    }
    // A press on the name label leaves the selection alone. Without Shift, a component that is
    // already selected keeps the whole selection, so that pressing one of several moves them
    // together.
    if (!OnNameLabel(hit, view, zoom, flags)) {
        if (flags & MK_SHIFT) {
            m_modifier.SelectAt(view.X, view.Y, true);
            RepaintNow();
        } else if (!selected) {
            m_modifier.SelectInsts({hit}, false);
            RepaintNow();
        }
    }
    EditingPress(flags, point, hit, onHandle);
}

// Runs after PressOnComponent has settled the selection, and its branches depend on that. Exactly
// one of them acts: handle, label, component body or properties button.
void CSchematicWnd::EditingPress(UINT flags, CPoint point, const CInstRef& hit, bool onHandle)
{
    const Gdiplus::Point view = ViewPoint(point);
    const float zoom = Zoom();
    if (onHandle) {
        // Resizing is for a single component. With several selected, a press on a handle does
        // nothing and does not fall through to a move either.
        if (m_modifier.GetSelection().size() == 1)
            StartResize(point);
        return;
    }
    // The name label is the name editor's.
    if (OnNameLabel(hit, view, zoom, flags)) {
        // Set before the call, since OpenLabelEditor is not passed the component whose name is to
        // be edited.
        m_gestures.labelInst = hit;
        OpenLabelEditor();
        return;
    }
    if (!hit.HitPropertiesButton(view.X, view.Y, zoom)) {
        StartMove(point);
        return;
    }
    // With the properties already showing, Ctrl flips the module flag and leaves the panel as it
    // is. Otherwise the panel views are toggled, and Ctrl then turns the flag on whatever it was
    // before.
    if ((flags & MK_CONTROL) && hit.IsShowingPropertiesGui()) {
        m_modifier.SetModuleFlag(!hit.GetModuleFlag());
    } else {
        m_modifier.TogglePanelViews();
        if (flags & MK_CONTROL)
            m_modifier.SetModuleFlag(true);
    }
    RedrawAll();
}

// Also called by PressOnComponent when a link runs over an unselected component. The link test is
// repeated here, finds that link and returns, so no selection is cleared and no rubber band starts
// in that case.
void CSchematicWnd::PressOnEmptySpace(UINT flags, CPoint point)
{
    const Gdiplus::Point view = ViewPoint(point);
    const CLinkRef link = HitTestLink(Gdiplus::PointF(view.X, view.Y));
    if (!link.IsEmpty()) {
        // Ctrl is tested first, so Ctrl and Shift together delete the link. Without either key the
        // press starts a bend drag.
        if (flags & MK_CONTROL)
            DeleteLink(link);
        else if (flags & MK_SHIFT)
            StraightenLink(link);
        else
            StartBendDrag(link, point);
        return;
    }
    // This is the left button pressed while the right one is held. The opposite order, right
    // pressed while left is held, is caught in EditorRButtonDown.
    if ((flags & MK_RBUTTON) || MouseKeyHeld(VK_SPACE)) {
        StartPanning(true);
        return;
    }
    // Shift keeps the present selection, and its state at the release is passed on to
    // EndRubberBand.
    if (!(flags & MK_SHIFT) && m_modifier.HasSelection()) {
        m_modifier.ClearSelection(true);
        RepaintNow();
    }
    StartRubberBand(point);
}

// ===========================================================================
// Move and release
// ===========================================================================

void CSchematicWnd::TrackHover(const Gdiplus::Point& view)
{
    // The component tracked so far gets the move first, even when the pointer has already left it,
    // so it can notice the leaving. Going from A to B delivers to A, then to B, and B becomes the
    // tracked one; the next move over B delivers once from here.
    Deliver(m_pTracked, CInstRef::kMouseMove, view);
    const CInstRef hit = HitInst(view);
    // While components are being moved nothing stays tracked, so they get no hover from here as
    // they travel with the pointer.
    if (m_gestures.moving || hit.IsEmpty()) {
        m_pTracked = nullptr;
    } else if (hit.m_pInst != m_pTracked) {
        Deliver(hit.m_pInst, CInstRef::kMouseMove, view);
        // The delivery may have taken the component away.
        m_pTracked = HitInst(view).m_pInst;
    }
}

void CSchematicWnd::EditorMouseMove(UINT flags, CPoint point)
{
    m_lastPoint = point;
    const Gdiplus::Point view = ViewPoint(point);
    TrackHover(view);
    // A held press shuts out all gestures and hover updates below, and the base class is not
    // called either. TrackHover has already run by then.
    if (m_pHolder) {
        m_toolTip.ClearTool();
        Deliver(m_pHolder, CInstRef::kCapturedMouseMove, view);
        return;
    }
    const GestureState& g = m_gestures;
    if (g.InPanelDrag()) {
        PanelDragStep(flags, point);
    } else if (g.moving) {
        MoveStep(point);
    } else if (g.linking) {
        UpdateLinking(point);
    } else if (g.resizing) {
        ResizeStep(point);
    } else if (g.bendDrag) {
        // Panning also needs a button in the flags. A move without one, such as that from
        // SimulateMouseMove, falls through to the branches below.
        UpdateBendDrag(point);
    } else if (m_bPanning && (flags & (MK_LBUTTON | MK_RBUTTON))) {
        PanTo(point);
    } else if (g.rubberBand) {
        UpdateRubberBand(flags, point);
    } else {
        UpdateActionHover(flags, point);
        HoverComponent(flags, point);
        UpdateLinkHover(point);
        UpdateLabelHover(flags, point);
        // Capture is given back when no component is tracked and no connector is hot, because
        // either may still need the moves that come from outside the window.
        if (!m_pTracked && GetCapture() == this && !m_hotConnector.IsActive())
            ReleaseCapture();
    }
    // For these drags the cursor depends on where the pointer is now, for instance outside the
    // window or over the toolbox, so it is chosen again at each move.
    if (g.moving || g.resizing || g.InPanelDrag())
        UpdateEditorCursor(flags, point);
    UpdateComponentTooltip(point);
    CWnd::OnMouseMove(flags, point);
}

// An action button or a hot connector under the pointer ends this early, leaving both the cursor
// and the component untouched.
void CSchematicWnd::HoverComponent(UINT flags, CPoint point)
{
    if (m_gestures.hotAction >= 0 || m_hotConnector.IsActive())
        return;
    UpdateEditorCursor(flags, point);
    const Gdiplus::Point view = ViewPoint(point);
    const CInstRef hit = HitInst(view);
    if (!hit.IsEmpty() && hit.DoubleClick(view.X, view.Y, Zoom()))
        Deliver(hit.m_pInst, CInstRef::kMouseMove, view);
}

// Replays the last known position for when the view has changed under a pointer that stands still.
// Flags of 0 mean no buttons and no Shift or Ctrl, so nothing is panned.
void CSchematicWnd::SimulateMouseMove()
{
    EditorMouseMove(0, m_lastPoint);
}

void CSchematicWnd::EditorLButtonUp(UINT flags, CPoint point)
{
    m_lastPoint = point;
    const Gdiplus::Point view = ViewPoint(point);
    const GestureState& g = m_gestures;
    // Starts as true, so each branch that ends a gesture gets the repaint and the navigator
    // refresh below. The action and the plain release clear it.
    bool changed = true;
    bool onAction = false;
    if (m_pHolder) {
        EndPress(point);
    } else if (g.InPanelDrag()) {
        FinishPanelDrag(flags, point);
    } else if (g.moving) {
        // The assignment is intended: RunPressedAction does its work here, when no holder, panel
        // drag or move has claimed the release, and its result is kept for the ClearAutoLinks test
        // below.
        FinishMove(point);
    } else if ((onAction = RunPressedAction(point))) {
        // The action repainted what it changed.
        changed = false;
    } else if (g.rubberBand) {
        EndRubberBand((flags & MK_SHIFT) != 0);
    } else if (g.linking) {
        UpdateLinking(point);
        EndLinking();
    } else if (g.resizing) {
        EndResize();
    } else if (g.bendDrag) {
        EndBendDrag();
    } else {
        changed = false;
        const CInstRef hit = HitInst(view);
        if (!hit.IsEmpty() && hit.DoubleClick(view.X, view.Y, Zoom()))
            Deliver(hit.m_pInst, CInstRef::kLeftUp, view);
    }
    // Panning has no branch in the chain above, so it is ended on its own here.
    if (m_bPanning)
        EndPanning();
    // Link Selected's links are still to come from the timers.
    if (!onAction)
        ClearAutoLinks();
    if (GetCapture() == this)
        ReleaseCapture();
    // Cleared before the cursor update below, which would otherwise still choose the dragging
    // cursor over a component.
    m_drag.leftDown = false;
    m_drag.startSelection.clear();
    if (changed) {
        RepaintNow();
        RefreshNavigator(false);
    }
    UpdateEditorCursor(flags, point);
    CWnd::OnLButtonUp(flags, point);
}

// ===========================================================================
// Right press and release
// ===========================================================================

void CSchematicWnd::EditorRButtonDown(UINT flags, CPoint point)
{
    m_lastPoint = point;
    const GestureState& g = m_gestures;
    // The move itself is not ended: the left button is still down, and its release goes to
    // FinishMove.
    if (g.moving) {
        // The candidates held opposite are linked at once.
        AcceptAutoLinks();
        CreateAcceptedLinks();
    } else if (!g.resizing && !g.linking && !m_pHolder && !g.rubberBand && !g.InPanelDrag()) {
        const CInstRef hit = HitInst(ViewPoint(point));
        if (flags & MK_LBUTTON)
            StartPanning(true);
        else if (!hit.IsEmpty())
            RightPressOnComponent(flags, point, hit);
        else
            RightPressOnEmptySpace(point);
    }
    CWnd::OnRButtonDown(flags, point);
}

void CSchematicWnd::RightPressOnComponent(UINT flags, CPoint point, const CInstRef& hit)
{
    const Gdiplus::Point view = ViewPoint(point);
    const float zoom = Zoom();
    m_toolTip.ClearTool();
    const int connector = hit.FindConnectorAt(view.X, view.Y, zoom);
    // Tested ahead of the panel menu and the component's own mouse area, so a connector of such a
    // component opens the type chooser. The chooser is given screen coordinates, hence the
    // converted copy of the point.
    if (connector >= 0 && hit.IsModuleConnectorComponent()) {
        m_cursorId = 0;
        ApplyCursor();
        CPoint screen = point;
        ClientToScreen(&screen);
        OpenConnTypeChooser(hit, connector, screen);
        return;
    }
    if (OpenPanelItemMenu(hit, point))
        return;
    if (hit.DoubleClick(view.X, view.Y, zoom)) {
        Hold(hit.m_pInst);
        Deliver(hit.m_pInst, CInstRef::kRightDown, view);
        return;
    }
    // The same rule as for the left press: a component already selected keeps the group, so the
    // menu opened below is for all of them.
    if (!OnNameLabel(hit, view, zoom, flags)) {
        if (flags & MK_SHIFT)
            m_modifier.SelectAt(view.X, view.Y, true);
        else if (!m_modifier.IsSelected(hit))
            m_modifier.SelectInsts({hit}, false);
    }
    RepaintNow();
    // Read after the change above, and it may be empty, in which case no menu opens. Three
    // selected components get kSeveralMenu; a single one gets the module or the component menu by
    // its kind.
    const std::vector<CInstRef>& selection = m_modifier.GetSelection();
    if (selection.empty())
        return;
    if (selection.size() > 1)
        OpenContextMenu(kSeveralMenu, point);
    else
        OpenContextMenu(selection.front().IsModule() ? kModuleMenu : kComponentMenu, point);
}

void CSchematicWnd::RightPressOnEmptySpace(CPoint point)
{
    const Gdiplus::Point view = ViewPoint(point);
    const CLinkRef link = HitTestLink(Gdiplus::PointF(view.X, view.Y));
    if (!link.IsEmpty()) {
        // The link's commands act on the link under the pointer.
        m_gestures.hotLink = link;
        OpenContextMenu(kLinkMenu, point);
        return;
    }
    // With the setting on, a right click on empty space leaves the module instead of opening the
    // menu. If there is no parent to show, it does nothing.
    if (!GetAppSettings().m_bRightClickOutOfModule) {
        OpenContextMenu(kEmptySpaceMenu, point);
        return;
    }
    if (!m_modifier.ShowParentModule())
        return;
    RepaintNow();
    // The pointer has not moved, but other components now lie under it, so hover and cursor are
    // worked out again from m_lastPoint.
    SimulateMouseMove();
    RedrawToolbox();
}

void CSchematicWnd::OpenContextMenu(int subMenu, CPoint point)
{
    CMenu menu;
    if (!menu.LoadMenu(kSchematicContextMenuId))
        return;
    CMenu* popup = menu.GetSubMenu(subMenu);
    if (!popup)
        return;
    // TrackPopupMenu wants screen coordinates. The popup belongs to the loaded menu, so that menu
    // has to stay alive until the call returns.
    CPoint screen = point;
    ClientToScreen(&screen);
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

// True means the id belongs to this switch, not that something changed: kCmdUpToParent at the root
// still returns true. False leaves the id to the caller.
bool CSchematicWnd::RunContextCommand(UINT id)
{
    switch (id) {
    case kCmdDelete:
        ExecuteAction(std::make_unique<CUndoDeleteInsts>(&m_modifier));
        RefreshNavigator(true);
        RedrawToolbox();
        return true;
    case kCmdMakeModule:
        ExecuteAction(std::make_unique<CUndoMakeModule>(&m_modifier));
        return true;
    case kCmdMoveIntoModule:
        EnterSelectedModule();
        return true;
    case kCmdUpToParent:
        if (m_modifier.ShowParentModule()) {
            RepaintNow();
            RedrawToolbox();
        }
        return true;
    case kCmdResetZoom:
        ResetZoomAt();
        return true;
    default:
        return false;
    }
}

void CSchematicWnd::EditorRButtonUp(UINT flags, CPoint point)
{
    m_lastPoint = point;
    if (m_bPanning)
        EndPanning();
    if (m_pHolder) {
        Deliver(m_pHolder, CInstRef::kRightUp, ViewPoint(point));
        // The holder is asked about after it has had the release. While IsBusy holds, it stays the
        // holder and keeps getting the moves; otherwise the capture goes too, unless a drag still
        // needs it.
        if (!IsBusy()) {
            m_pHolder = nullptr;
            if (GetCapture() == this && !IsDragging())
                ReleaseCapture();
        }
        RedrawAll();
    }
    CWnd::OnRButtonUp(flags, point);
}

// ===========================================================================
// Double-clicks
// ===========================================================================

void CSchematicWnd::EditorLButtonDblClk(UINT flags, CPoint point)
{
    m_lastPoint = point;
    if (m_drag.skipDoubleClick) {
        m_drag.skipDoubleClick = false;
        CWnd::OnLButtonDblClk(flags, point);
        return;
    }
    const Gdiplus::Point view = ViewPoint(point);
    const float zoom = Zoom();
    // A double-click on a link, or while one is being drawn, stops here, so it can't enter or
    // leave a module.
    if (m_gestures.linking || !HitTestLink(Gdiplus::PointF(view.X, view.Y)).IsEmpty()) {
        CWnd::OnLButtonDblClk(flags, point);
        return;
    }
    const CInstRef hit = HitInst(view);
    if (!hit.IsEmpty()) {
        const int connector = hit.FindConnectorAt(view.X, view.Y, zoom);
        const bool onLinkedInput = hit.IsInputNumber(connector) && hit.IsInputLinked(connector);
        if (DoubleClickInEditPanel(point, hit)) {
            // The panel's own.
        } else if (hit.DoubleClick(view.X, view.Y, zoom)) {
            // The second press arrives as this message alone, so the component is given a left
            // press first and then the double-click. The hit test is repeated between the two
            // because handling the press may have removed the component.
            Hold(hit.m_pInst);
            Deliver(hit.m_pInst, CInstRef::kLeftDown, view);
            Deliver(HitInst(view).m_pInst, CInstRef::kLeftDoubleClick, view);
        } else if (!onLinkedInput && hit.IsModule()) {
            // EnterSelectedModule goes by the selection, which the first press of the double-click
            // has normally set to this module. With Ctrl the panel views are toggled instead. A
            // linked input is kept out because a press there picks up its link.
            if (!(flags & MK_CONTROL)) {
                EnterSelectedModule();
            } else if (hit.HasPropertiesGui()) {
                m_modifier.TogglePanelViews();
                RepaintNow();
            }
        }
    } else {
        if (m_modifier.ShowParentModule()) {
            RepaintNow();
            RedrawToolbox();
        } else {
            // At the root the double-click counts as the presses it was.
            EditorLButtonDown(flags, point);
            EditorLButtonDown(flags, point);
        }
    }
    CWnd::OnLButtonDblClk(flags, point);
}

void CSchematicWnd::EditorRButtonDblClk(UINT flags, CPoint point)
{
    m_lastPoint = point;
    const Gdiplus::Point view = ViewPoint(point);
    const CInstRef hit = HitInst(view);
    // A link over the component wins, and the double-click then counts as one on empty space.
    if (!hit.IsEmpty() && HitTestLink(Gdiplus::PointF(view.X, view.Y)).IsEmpty()
        && hit.DoubleClick(view.X, view.Y, Zoom())) {
        Hold(hit.m_pInst);
        Deliver(hit.m_pInst, CInstRef::kRightDown, view);
        Deliver(HitInst(view).m_pInst, CInstRef::kRightDoubleClick, view);
    } else {
        if (m_modifier.ShowParentModule())
            RedrawToolbox();
        // Mouse flags carry Shift and Ctrl but not Alt, so Alt is asked of the keyboard. The
        // background flips in addition to the step up to the parent, not instead of it.
        if ((flags & MK_SHIFT) && (flags & MK_CONTROL) && MouseKeyHeld(VK_MENU))
            SetWhiteBackground(!IsWhiteBackground());
        RepaintNow();
    }
    CWnd::OnRButtonDblClk(flags, point);
}

// ===========================================================================
// Middle button and wheel
// ===========================================================================

void CSchematicWnd::OnMButtonDown(UINT nFlags, CPoint point)
{
    if (!IsFrontPanelMode()) {
        m_lastPoint = point;
        ResetZoomAt();
    }
    CWnd::OnMButtonDown(nFlags, point);
}

BOOL CSchematicWnd::OnMouseWheel(UINT nFlags, short zDelta, CPoint point)
{
    // Zooming is refused during a drag, since the drag works with points that belong to the
    // present zoom.
    if (!UsesEditorMouse() || IsDragging())
        return CWnd::OnMouseWheel(nFlags, zDelta, point);
    // Unlike the other mouse messages, the wheel brings its point in screen coordinates.
    CPoint client = point;
    ScreenToClient(&client);
    CRect rect;
    GetClientRect(&rect);
    if (!rect.PtInRect(client) || zDelta == 0)
        return CWnd::OnMouseWheel(nFlags, zDelta, point);
    // The sign alone is used, so a delta of 120 and one of 360 both zoom by the same single call.
    WheelZoomAt(zDelta > 0, client);
    return TRUE;
}

// ===========================================================================
// The cursor
// ===========================================================================

void CSchematicWnd::UpdateEditorCursor(UINT flags, CPoint point)
{
    // Must be cleared before the choice, because ChooseEditorCursor sets it for a resize and
    // returns 0 as the id.
    m_bSizingCursor = false;
    m_cursorId = ChooseEditorCursor(flags, point);
    ApplyCursor();
}

int CSchematicWnd::LinkCursor(UINT flags, const Gdiplus::Point& view, const CLinkRef& link) const
{
    const float zoom = Zoom();
    // Shift over a link without bend points has nothing to straighten and falls through to the
    // tests below.
    if ((flags & MK_SHIFT) && !link.GetBendPoints(zoom).empty())
        return kCursorStraighten;
    if (flags & MK_CONTROL)
        return 0;
    if (m_gestures.bendDrag)
        return kCursorMove;
    if (link.HitBendPoint(float(view.X), float(view.Y), zoom) >= 0)
        return kCursorOnBendPoint;
    return kCursorOnLink;
}

// A running gesture decides first, and what lies under the pointer comes after it. The method is
// not const because the resize cases report through m_bSizingCursor rather than through the
// returned id.
int CSchematicWnd::ChooseEditorCursor(UINT flags, CPoint point)
{
    const GestureState& g = m_gestures;
    const Gdiplus::Point view = ViewPoint(point);
    const float zoom = Zoom();
    if (g.InPanelDrag())
        return PanelDragCursor();
    if (g.moving) {
        CRect client;
        GetClientRect(&client);
        // Outside the client area the move can end in one place, the toolbox, and then just when
        // the selection holds a module. Anywhere else shows the no-drop cursor.
        if (client.PtInRect(point))
            return m_drag.leftDown ? kCursorDragging : 0;
        CPoint screen = point;
        ClientToScreen(&screen);
        return IsOverToolbox(screen) && SelectionHoldsModule() ? kCursorOverToolbox : kCursorNoDrop;
    }
    if (g.linking)
        return !m_drag.linkValid           ? kCursorLinkRefused
            : m_targetConnector.IsActive() ? kCursorLinkTarget
                                           : kCursorLinkFree;
    if (g.resizing) {
        m_bSizingCursor = true;
        return 0;
    }
    const bool space = MouseKeyHeld(VK_SPACE);
    // Space alone gives kCursorPanSpace, Space or the right button together with the left gives
    // kCursorPanButton, and the right button alone gives 0.
    if (m_bPanning || (((flags & MK_RBUTTON) || space)))
        return (flags & MK_LBUTTON) ? kCursorPanButton : space ? kCursorPanSpace : 0;
    const CInstRef hit = HitInst(view);
    // During a bend drag the pointer may not lie on the link as it is drawn, so the dragged link
    // is taken from the gesture instead of a hit test.
    const CLinkRef link = g.bendDrag ? g.hotLink : HitTestLink(Gdiplus::PointF(view.X, view.Y));
    if (hit.IsEmpty())
        return !link.IsEmpty() ? LinkCursor(flags, view, link) : 0;
    // Here 0 means no edge under the pointer. PanelInsideCursor below differs: 0 is a valid answer
    // there, and a negative value means not inside.
    if (const int edge = PanelEdgeCursor(hit, view))
        return edge;
    if (hit.HitResizeHandle(view.X, view.Y, zoom)) {
        m_bSizingCursor = true;
        return 0;
    }
    if (hit.HitPropertiesButton(view.X, view.Y, zoom))
        return kCursorPropertiesButton;
    if (const int inside = PanelInsideCursor(hit, view); inside >= 0)
        return inside;
    if (OnNameLabel(hit, view, zoom, flags))
        return CInstRef::kEditCursorId;
    if (hit.DoubleClick(view.X, view.Y, zoom))
        return hit.GetEditCursorId(view.X, view.Y);
    if (IsLinkEnd(hit, hit.FindConnectorAt(view.X, view.Y, zoom)))
        return kCursorLinkTarget;
    if (!link.IsEmpty())
        return LinkCursor(flags, view, link);
    return m_drag.leftDown ? kCursorDragging : kCursorComponent;
}
