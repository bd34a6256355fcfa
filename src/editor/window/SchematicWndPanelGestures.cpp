// CSchematicWnd: the mouse in a module's open edit panel - a selected
// module whose front panel is shown for editing. A press there drags one of
// the panel's edges, toggles the selection label's measure, resizes the
// single selected item by its handle, selects and drags items (snapped to
// the grid unless Ctrl is held), or draws a band that selects items; a
// double-click chooses the child panel under the pointer. Each drag changes
// the panel as it goes and, at its release (or when the window loses the
// mouse), puts the change back and executes it as one edit, so that the
// history holds one step per drag.
#include <algorithm>
#include <cmath>

#include "editor/window/EditorResources.h"
#include "editor/window/SchematicWnd.h"
#include "editor/undo/UndoPanelActions.h"
#include "settings/AppSettings.h"
#include "platform/window/Ui.h"

using PanelDrag = CSchematicWnd::GestureState::PanelDrag;

namespace {

// Whole grid squares of a pixel travel, halves away from zero.
float Squares(float pixels, float zoom)
{
    // At zoom 8, a travel of 20 pixels is 2.5 squares and gives 3, while 19 pixels gives 2.
    return std::round(pixels / zoom);
}

bool SameRect(const Gdiplus::RectF& a, const Gdiplus::RectF& b)
{
    return a.X == b.X && a.Y == b.Y && a.Width == b.Width && a.Height == b.Height;
}

bool IsSideEdge(int edge)
{
    return edge == CEditPanel::kLeftEdge || edge == CEditPanel::kRightEdge;
}

} // namespace

// ===========================================================================
// Which panel
// ===========================================================================

bool CSchematicWnd::IsPanelOpen(const CInstRef& module) const
{
    return IsEditable() && module.IsModule() && !module.IsPanelLive() && m_modifier.IsSelected(module);
}

// Hit tests on a module that is merely under the pointer use this copy, which leaves m_editPanel
// attached where it is, with its selection.
CEditPanel CSchematicWnd::PanelFor(const CInstRef& module) const
{
    // Attaching to another module empties the copy's selection.
    CEditPanel panel = m_editPanel;
    panel.Attach(module);
    return panel;
}

// ===========================================================================
// The press
// ===========================================================================

bool CSchematicWnd::PressInEditPanel(UINT flags, CPoint point, const CInstRef& hit)
{
    const Gdiplus::Point view = ViewPoint(point);
    const float zoom = Zoom();
    // The copy is tested before m_editPanel is attached, so a press that is refused does not cost
    // the attached module its selection.
    if (!IsPanelOpen(hit) || !PanelFor(hit).HitPanelFrame(view.X, view.Y, zoom))
        return false;
    CEditPanel& panel = m_editPanel;
    panel.Attach(hit);
    // The first test that matches takes the press, in the order edge, label, resize handle, item,
    // band. An item lying under the panel's edge therefore cannot be picked up at that spot.
    const int edge = panel.HitPanelEdge(view.X, view.Y, zoom);
    if (edge != CEditPanel::kNoEdge) {
        m_drag.panelEdge = edge;
        // panelStart is in view pixels for an edge drag but in grid squares for an item resize
        // below; each step and its record method read it in the unit of its own drag kind.
        m_drag.panelStart = hit.GetPanelRect(zoom);
        StartPanelDrag(PanelDrag::kEdge);
    } else if (panel.HitLabel(view.X, view.Y, zoom)) {
        // The label reads its position in pixels or in grid squares.
        bool& pixels = GetAppSettings().m_bShowMeasurementsInPixels;
        pixels = !pixels;
    } else if (panel.HitResizeHandle(view.X, view.Y, zoom) && !panel.GetSingleSelection().IsEmpty()) {
        const Gdiplus::RectF size = CEditPanel::GetItemViewRect(panel.GetSelection().front());
        m_drag.panelStart = Gdiplus::RectF(0.0f, 0.0f, size.Width, size.Height);
        StartPanelDrag(PanelDrag::kItemSize);
    } else if (CInstBase* item = panel.FindItemAt(view.X, view.Y, zoom)) {
        // The click changes the selection before StartPanelItemsDrag notes the start positions, so
        // the drag carries the items selected after the click.
        panel.ClickSelect(flags, view.X, view.Y, zoom);
        const std::vector<CInstBase*>& selection = panel.GetSelection();
        // A Shift-click that took the item out of the selection drags
        // nothing.
        if (!(flags & MK_SHIFT) || std::find(selection.begin(), selection.end(), item) != selection.end())
            StartPanelItemsDrag();
    } else {
        StartPanelBand(flags, point);
    }
    RepaintNow();
    return true;
}

void CSchematicWnd::StartPanelDrag(PanelDrag drag)
{
    // Capture keeps the moves and the release coming while the pointer is outside the window;
    // EndPanelDrag gives it back.
    SetCapture();
    m_toolTip.ClearTool();
    m_gestures.panelDrag = drag;
}

void CSchematicWnd::StartPanelItemsDrag()
{
    m_editPanel.StoreSnapOrigin(Zoom());
    m_drag.panelMoved = Gdiplus::PointF();
    // Start positions are kept per item so that each step places from the start, not from the last
    // step. Rounding cannot add up, and a zero offset restores the items.
    m_drag.panelItemStarts.clear();
    for (CInstBase* selected : m_editPanel.GetSelection()) {
        const Gdiplus::RectF area = CEditPanel::GetItemArea(selected);
        m_drag.panelItemStarts.emplace_back(selected, Gdiplus::PointF(area.X, area.Y));
    }
    StartPanelDrag(PanelDrag::kItems);
}

void CSchematicWnd::StartPanelBand(UINT flags, CPoint point)
{
    SetCapture();
    if (!(flags & MK_SHIFT))
        m_editPanel.SelectItems({}, false);
    // Taken after the clearing above: empty without Shift, the existing selection with it.
    // PanelBandStep goes back to this list at each move.
    m_drag.panelBandStart = m_editPanel.GetSelection();
    const Gdiplus::Point view = ViewPoint(point);
    m_gestures.rubberBandRect = Gdiplus::Rect(view.X, view.Y, 0, 0);
    // A band has no PanelDrag kind: panelDrag stays kNone and this flag sends the moves to
    // PanelBandStep. EndPanelDrag then records nothing, as selecting is not an edit.
    m_gestures.editPanelBand = true;
}

// ===========================================================================
// The moves
// ===========================================================================

void CSchematicWnd::PanelDragStep(UINT flags, CPoint point)
{
    m_gestures.currentPoint = point;
    if (m_editPanel.GetModule().IsEmpty())
        return;
    switch (m_gestures.panelDrag) {
    case PanelDrag::kItems:
        PanelItemsStep(flags, point);
        break;
    case PanelDrag::kItemSize:
        PanelItemSizeStep(point);
        break;
    case PanelDrag::kEdge:
        PanelEdgeStep(point);
        break;
    case PanelDrag::kNone:
        if (m_gestures.editPanelBand)
            PanelBandStep(flags, point);
        break;
    }
}

void CSchematicWnd::PanelItemsStep(UINT flags, CPoint point)
{
    float dx = float(point.x - m_gestures.pressPoint.x);
    float dy = float(point.y - m_gestures.pressPoint.y);
    // The selection's corner lands on the grid unless Ctrl is held; it
    // never goes above or left of the panel's corner. A click moves
    // nothing, on the grid or not.
    if (point != m_gestures.pressPoint)
        m_editPanel.SnapDelta(dx, dy, Zoom(), !(flags & MK_CONTROL), true);
    if (dx == m_drag.panelMoved.X && dy == m_drag.panelMoved.Y)
        return;
    m_drag.panelMoved = Gdiplus::PointF(dx, dy);
    PlacePanelItems(m_drag.panelMoved);
    RepaintEditPanel();
}

// The offset is in pixels and item positions are in grid squares: at zoom 8 an offset of 24 pixels
// adds 3. A zero offset puts the items back at their starts.
void CSchematicWnd::PlacePanelItems(const Gdiplus::PointF& offset)
{
    const float zoom = Zoom();
    for (const auto& [item, start] : m_drag.panelItemStarts)
        CEditPanel::PlaceItemAt(item, Gdiplus::PointF(start.X + offset.X / zoom, start.Y + offset.Y / zoom));
}

void CSchematicWnd::PanelItemSizeStep(CPoint point)
{
    const std::vector<CInstBase*>& selection = m_editPanel.GetSelection();
    if (selection.size() != 1)
        return;
    const float zoom = Zoom();
    const Gdiplus::RectF& start = m_drag.panelStart;
    // Sizes here are in squares and never fall below one. With a start width of 5 and zoom 10, a
    // pointer 34 pixels to the left gives 5 - 3 = 2, and 60 pixels to the left gives -1, raised to
    // 1.
    const float width = std::max(1.0f, start.Width + Squares(float(point.x - m_gestures.pressPoint.x), zoom));
    const float height
        = std::max(1.0f, start.Height + Squares(float(point.y - m_gestures.pressPoint.y), zoom));
    const Gdiplus::RectF now = CEditPanel::GetItemViewRect(selection.front());
    // Compared with the size shown now, not with the start, so that coming back to the press point
    // restores the start size on screen.
    if (width == now.Width && height == now.Height)
        return;
    CEditPanel::SetItemViewSize(selection.front(), width * zoom, height * zoom, zoom);
    RepaintEditPanel();
}

void CSchematicWnd::PanelEdgeStep(CPoint point)
{
    const float zoom = Zoom();
    const Gdiplus::RectF& start = m_drag.panelStart;
    const float dx = Squares(float(point.x - m_gestures.pressPoint.x), zoom) * zoom;
    const float dy = Squares(float(point.y - m_gestures.pressPoint.y), zoom) * zoom;
    Gdiplus::RectF rect = start;
    // The edge moves by whole squares; the panel keeps at least one.
    switch (m_drag.panelEdge) {
    case CEditPanel::kLeftEdge:
        // The travel is capped so that one square remains and the right edge stays put. With X 40,
        // width 48 and zoom 8, a dx of 64 is cut to 40: X becomes 80, the width 8, and the right
        // edge is still 88.
        rect.X += std::min(dx, start.Width - zoom);
        rect.Width = start.Width - (rect.X - start.X);
        break;
    case CEditPanel::kTopEdge:
        rect.Y += std::min(dy, start.Height - zoom);
        rect.Height = start.Height - (rect.Y - start.Y);
        break;
    case CEditPanel::kRightEdge:
        rect.Width = std::max(zoom, start.Width + dx);
        break;
    default:
        rect.Height = std::max(zoom, start.Height + dy);
        break;
    }
    const CInstRef& module = m_editPanel.GetModule();
    if (SameRect(rect, module.GetPanelRect(zoom)))
        return;
    module.SetPanelRect(rect.X, rect.Y, rect.Width, rect.Height, zoom);
    RepaintEditPanel();
}

void CSchematicWnd::PanelBandStep(UINT flags, CPoint point)
{
    StretchBandTo(point);
    const Gdiplus::Rect& band = m_gestures.rubberBandRect;
    const int left = band.X, top = band.Y, right = band.GetRight(), bottom = band.GetBottom();
    // As the schematic's band: from the selection it started with, Shift
    // toggling what the band takes, else the band's items alone.
    CEditPanel& panel = m_editPanel;
    // Going back to the starting selection makes each step independent of the last. Without it an
    // item that the band has left would stay selected, and with Shift an item inside it would flip
    // at every move.
    panel.SelectItems(m_drag.panelBandStart, false);
    const bool add = (flags & MK_SHIFT) != 0;
    if (GetAppSettings().m_bDragSelectEnclose)
        panel.SelectContained(left, top, right, bottom, Zoom(), add);
    else
        panel.SelectTouching(left, top, right, bottom, Zoom(), add);
    RepaintRect(Gdiplus::Rect(0, 0, m_width, m_height));
}

// ===========================================================================
// The release
// ===========================================================================

void CSchematicWnd::FinishPanelDrag(UINT flags, CPoint point)
{
    // The release point gets a step of its own, since the last move may have ended elsewhere.
    PanelDragStep(flags, point);
    EndPanelDrag();
}

void CSchematicWnd::EndPanelDrag()
{
    GestureState& g = m_gestures;
    // The kind is copied and the state cleared before the capture is released: ReleaseCapture
    // sends WM_CAPTURECHANGED at once, and a second call made from there finds kNone and records
    // nothing twice.
    const PanelDrag drag = g.panelDrag;
    g.panelDrag = PanelDrag::kNone;
    g.editPanelBand = false;
    g.rubberBandRect = Gdiplus::Rect();
    m_drag.panelBandStart.clear();
    if (GetCapture() == this)
        ReleaseCapture();
    if (!m_editPanel.GetModule().IsEmpty()) {
        if (drag == PanelDrag::kItems)
            RecordPanelItemsDrag();
        else if (drag == PanelDrag::kItemSize)
            RecordPanelItemSize();
        else if (drag == PanelDrag::kEdge)
            RecordPanelEdge();
    }
    // Cleared after the record methods, which still read the starts and the offset.
    m_drag.panelItemStarts.clear();
    m_drag.panelMoved = Gdiplus::PointF();
    m_drag.panelEdge = -1;
    RefreshNavigator(false);
}

void CSchematicWnd::RecordPanelItemsDrag()
{
    const Gdiplus::PointF moved = m_drag.panelMoved;
    // The items go back first because the edit applies the whole move itself; left in place they
    // would travel twice.
    PlacePanelItems(Gdiplus::PointF());
    // A plain click leaves both at zero and adds no step to the history.
    if (moved.X != 0.0f || moved.Y != 0.0f)
        RecordPanelItemsMove(moved.X, moved.Y);
}

void CSchematicWnd::RecordPanelItemSize()
{
    const std::vector<CInstBase*>& selection = m_editPanel.GetSelection();
    if (selection.size() != 1)
        return;
    const float zoom = Zoom();
    const CInstRef item = m_editPanel.GetSingleSelection();
    const Gdiplus::RectF now = CEditPanel::GetItemViewRect(selection.front());
    const Gdiplus::RectF& start = m_drag.panelStart;
    CEditPanel::SetItemViewSize(selection.front(), start.Width * zoom, start.Height * zoom, zoom);
    if (!item.IsEmpty() && (now.Width != start.Width || now.Height != start.Height))
        ExecuteAction(std::make_unique<CUndoSetViewSize>(&m_modifier, item, now.Width, now.Height));
}

void CSchematicWnd::RecordPanelEdge()
{
    const float zoom = Zoom();
    const CInstRef module = m_editPanel.GetModule();
    // Read before the restore below; the edit is given both rectangles, in pixels at the current
    // zoom.
    const Gdiplus::RectF now = module.GetPanelRect(zoom);
    const Gdiplus::RectF& start = m_drag.panelStart;
    module.SetPanelRect(start.X, start.Y, start.Width, start.Height, zoom);
    if (!SameRect(now, start))
        ExecuteAction(std::make_unique<CUndoSetPanelRect>(&m_modifier, module, start, now));
}

void CSchematicWnd::RecordPanelItemsMove(float dx, float dy)
{
    CEditPanel& panel = m_editPanel;
    const CInstRef module = panel.GetModule();
    const float zoom = Zoom();
    // The area is taken before and after the edit, since the repaint has to cover the place the
    // items left as well as the one they reached.
    const CRect before = panel.GetInvalidRect(zoom, Gdiplus::PointF());
    ExecuteAction(std::make_unique<CUndoMovePanelItems>(&m_modifier, panel.GetSelection(), dx, dy));
    CRect changed;
    changed.UnionRect(before, panel.GetInvalidRect(zoom, Gdiplus::PointF()));
    // View coordinates become client ones by taking off the view's origin: with an origin of 100,
    // a left side of 130 is painted at 30.
    const CPoint origin = CSchematicModifier::RoundPoint(m_modifier.GetViewOrigin());
    changed.OffsetRect(-origin.x, -origin.y);
    RepaintComponentArea(
        module.m_pInst, Gdiplus::Rect(changed.left, changed.top, changed.Width(), changed.Height()));
    m_modifier.RefreshNavigator(true);
}

void CSchematicWnd::RepaintEditPanel()
{
    // The panel's items are part of the still scene: it is painted again.
    m_sceneCache.Release();
    RepaintRect(Gdiplus::Rect(0, 0, m_width, m_height));
}

// ===========================================================================
// The double-click
// ===========================================================================

bool CSchematicWnd::DoubleClickInEditPanel(CPoint point, const CInstRef& hit)
{
    const Gdiplus::Point view = ViewPoint(point);
    const float zoom = Zoom();
    if (!IsPanelOpen(hit) || hit.HitResizeHandle(view.X, view.Y, zoom)
        || !hit.HitTestFrontPanel(view.X, view.Y, zoom) || !PanelFor(hit).HitPanelFrame(view.X, view.Y, zoom))
        return false;
    m_editPanel.Attach(hit);
    m_editPanel.SelectSubPanelAt(view.X, view.Y, zoom);
    RepaintNow();
    return true;
}

// ===========================================================================
// The cursor
// ===========================================================================

int CSchematicWnd::PanelDragCursor()
{
    switch (m_gestures.panelDrag) {
    case PanelDrag::kEdge:
        return IsSideEdge(m_drag.panelEdge) ? kCursorPanelEdgeX : kCursorPanelEdgeY;
    case PanelDrag::kItemSize:
        // The sizing cursor is asked for through this flag, not through an id, so the result is 0.
        m_bSizingCursor = true;
        return 0;
    case PanelDrag::kItems:
        return kCursorMove;
    case PanelDrag::kNone:
        break;
    }
    return 0;
}

// The result is 0 away from any edge, and also when the panel is not open.
int CSchematicWnd::PanelEdgeCursor(const CInstRef& hit, const Gdiplus::Point& view) const
{
    if (!IsPanelOpen(hit))
        return 0;
    const int edge = PanelFor(hit).HitPanelEdge(view.X, view.Y, Zoom());
    if (edge == CEditPanel::kNoEdge)
        return 0;
    return IsSideEdge(edge) ? kCursorPanelEdgeX : kCursorPanelEdgeY;
}

// Here -1 means the pointer is not in an open panel, while 0 means it is inside with no cursor id
// to show. The tests follow the order of PressInEditPanel after its edge test, so the cursor
// announces what a press would do.
int CSchematicWnd::PanelInsideCursor(const CInstRef& hit, const Gdiplus::Point& view)
{
    const float zoom = Zoom();
    if (!IsPanelOpen(hit))
        return -1;
    const CEditPanel panel = PanelFor(hit);
    if (!panel.HitPanelFrame(view.X, view.Y, zoom))
        return -1;
    if (panel.HitLabel(view.X, view.Y, zoom))
        return kCursorPanelLabel;
    if (panel.HitResizeHandle(view.X, view.Y, zoom) && !panel.GetSingleSelection().IsEmpty()) {
        m_bSizingCursor = true;
        return 0;
    }
    return panel.HasItemAt(view.X, view.Y, zoom) ? kCursorPanelItem : 0;
}
