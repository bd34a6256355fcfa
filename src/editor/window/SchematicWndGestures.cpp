// CSchematicWnd: the editor's drag gestures - panning, the rubber band,
// moving the selection (and dropping it on a toolbox), drawing links,
// bending links, resizing, the auto-link proposals and their timers, and
// the zoom of the wheel and the middle button. Each finished gesture
// records its change as one undoable edit (ExecuteAction).
#include <algorithm>
#include <cmath>

#include "core/graph/Link.h"
#include "core/module/InstCustom.h"
#include "editor/window/SchematicWnd.h"
#include "editor/tools/Toolbox.h"
#include "editor/undo/UndoInstActions.h"
#include "editor/undo/UndoLinkActions.h"
#include "settings/AppSettings.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/window/Ui.h"

namespace {

// Turns pointer presses, steps and releases into changes of the schematic. A drag runs as a start,
// repeated steps and an end, which share their state through m_gestures and m_drag; the start must
// come first, because it stores the values the steps measure from. Moves and bends change the
// schematic live, and their end puts the old state back before ExecuteAction carries out the whole
// change once. Links accepted from the auto-link timers can be queued during a move and are
// recorded after it. AbandonDrags closes gestures that are cut short, recording those that changed
// something.
constexpr const char* kAutoLinkHint
    = "Auto link by holding connectors opposite each other. Right-click to create the link immediately";

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2. A plain cast would instead
// truncate toward zero and make the square around zero twice as wide.
int Rounded(float value)
{
    return int(std::floor(value + 0.5f));
}

// Whole grid squares as the pixels a grid-square action takes: half a
// square more, so that the action's truncation gives the squares back.
float SquaresToPixels(int squares, float zoom)
{
    // At zoom 10, 3 squares give 35 pixels and -2 squares give -25; divided by the zoom and
    // truncated these are 3 and -2 again. Without the half, a float quotient just under 3 would
    // truncate to 2. Zero stays exactly zero.
    const float half = squares > 0 ? 0.5f : squares < 0 ? -0.5f : 0.0f;
    return (float(squares) + half) * zoom;
}

// Smallest rectangle, in grid squares, around the listed components. The right and bottom edges
// are exclusive: X 5 with width 4 ends at 9. An empty list gives an empty rectangle at the origin.
Gdiplus::Rect GridBounds(const std::vector<CInstRef>& list)
{
    if (list.empty())
        return Gdiplus::Rect();
    const Gdiplus::Rect first = list.front().GetGridRect();
    int left = first.X;
    int top = first.Y;
    int right = first.X + first.Width;
    int bottom = first.Y + first.Height;
    for (const CInstRef& ref : list) {
        const Gdiplus::Rect rect = ref.GetGridRect();
        left = std::min(left, rect.X);
        top = std::min(top, rect.Y);
        right = std::max(right, rect.X + rect.Width);
        bottom = std::max(bottom, rect.Y + rect.Height);
    }
    return Gdiplus::Rect(left, top, right - left, bottom - top);
}

bool SamePoints(const std::vector<Gdiplus::PointF>& a, const std::vector<Gdiplus::PointF>& b)
{
    // The form of std::equal with both ends returns false for lists of different length, so
    // neither is read past its end. Coordinates must match exactly, without a tolerance.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
        [](const Gdiplus::PointF& p, const Gdiplus::PointF& q) { return p.X == q.X && p.Y == q.Y; });
}

} // namespace

// ===========================================================================
// Panning
// ===========================================================================

void CSchematicWnd::StartPanning(bool capture)
{
    // A second start during a pan is ignored, so panLast is not reset halfway and no travel is
    // lost.
    if (!IsEditable() || m_bPanning)
        return;
    if (capture)
        SetCapture();
    m_drag.panLast = m_lastPoint;
    BeginPanning();
}

void CSchematicWnd::PanTo(CPoint point)
{
    // Old minus new, so the canvas follows the pointer: moving it from x 100 to 110 gives -10 and
    // scrolls the view 10 pixels to the left.
    float dx = float(m_drag.panLast.x - point.x);
    float dy = float(m_drag.panLast.y - point.y);
    m_drag.panLast = point;
    // An axis on which the whole canvas is narrower than the window does not scroll. panLast has
    // already moved on, so the travel dropped here is not made up later.
    const float canvas = float(CSchematicModifier::kCanvasSize) * Zoom();
    if (canvas < float(m_width))
        dx = 0.0f;
    if (canvas < float(m_height))
        dy = 0.0f;
    m_modifier.ScrollBy(dx, dy);
    m_hotConnector.Release(false);
    m_targetConnector.Release(false);
    RepaintNow();
    RefreshNavigator(false);
}

// ===========================================================================
// Rubber band
// ===========================================================================

void CSchematicWnd::StartRubberBand(CPoint point)
{
    SetCapture();
    m_pHolder = nullptr;
    // UpdateRubberBand starts from this copy at each step, so it must be taken before the band
    // selects its first component.
    m_gestures.bandStartSelection = m_modifier.GetSelection();
    m_gestures.rubberBand = true;
    const Gdiplus::Point view = ViewPoint(point);
    m_gestures.rubberBandRect = Gdiplus::Rect(view.X, view.Y, 0, 0);
}

void CSchematicWnd::StretchBandTo(CPoint point)
{
    // The press point is converted anew at each step, and the corners are sorted so that the size
    // is never negative. A press at (50, 40) dragged to (20, 70) gives left 20, top 40, width 30
    // and height 30.
    const Gdiplus::Point a = ViewPoint(m_gestures.pressPoint);
    const Gdiplus::Point b = ViewPoint(point);
    const int left = std::min(a.X, b.X);
    const int top = std::min(a.Y, b.Y);
    m_gestures.rubberBandRect
        = Gdiplus::Rect(left, top, std::max(a.X, b.X) - left, std::max(a.Y, b.Y) - top);
}

void CSchematicWnd::UpdateRubberBand(UINT flags, CPoint point)
{
    StretchBandTo(point);
    const Gdiplus::Rect& band = m_gestures.rubberBandRect;
    m_gestures.currentPoint = point;
    // Back to the selection from before the band, then the band is applied afresh. Without this,
    // components that a shrinking band has left again would stay as the larger band had set them.
    m_modifier.SetSelection(m_gestures.bandStartSelection);
    m_modifier.SelectInRect(band.X, band.Y, band.GetRight(), band.GetBottom(),
        GetAppSettings().m_bDragSelectEnclose, (flags & MK_SHIFT) != 0);
    RepaintRect(Gdiplus::Rect(0, 0, m_width, m_height));
}

void CSchematicWnd::EndRubberBand(bool add)
{
    // One last step with the latest pointer position, so the result matches the release point and
    // the Shift state at that moment. It needs bandStartSelection, which is therefore cleared only
    // afterwards.
    UpdateRubberBand(add ? MK_SHIFT : 0, m_lastPoint);
    m_gestures.rubberBand = false;
    m_gestures.rubberBandRect = Gdiplus::Rect();
    m_gestures.bandStartSelection.clear();
    RepaintNow();
}

// ===========================================================================
// Moving the selection
// ===========================================================================

CPoint CSchematicWnd::SnapToGrid(CPoint point) const
{
    const float zoom = Zoom();
    const Gdiplus::PointF origin = m_modifier.GetViewOrigin();
    // The grid is fixed to the canvas, not to the window, so the view origin is added before
    // rounding and taken off after it. At zoom 10 with origin 3, client x 24 becomes 27, rounds to
    // 3 squares or 30, and returns as 27.
    const float x = float(Rounded((float(point.x) + origin.X) / zoom)) * zoom - origin.X;
    const float y = float(Rounded((float(point.y) + origin.Y) / zoom)) * zoom - origin.Y;
    const float far = float(CSchematicModifier::kCanvasSize) * zoom;
    // The result stays within the window and within the far edge of the canvas, whichever is
    // nearer. The max with 0 below keeps the upper bound from falling under the lower one, which
    // std::clamp does not allow.
    const int maxX = std::min(m_width, Rounded(far - origin.X));
    const int maxY = std::min(m_height, Rounded(far - origin.Y));
    return CPoint(std::clamp(Rounded(x), 0, std::max(0, maxX)), std::clamp(Rounded(y), 0, std::max(0, maxY)));
}

// Limits the total travel since the press, not a single step, so that the whole selection stays on
// the canvas. The selection must be no larger than the canvas, or the bounds given to std::clamp
// would cross.
CPoint CSchematicWnd::ClampToCanvas(CPoint squares) const
{
    // The selection where the drag started, in grid squares.
    Gdiplus::Rect start = GridBounds(m_modifier.GetSelection());
    // The selection has already been moved by the applied squares; taking them off gives the
    // start. Shown at X 7 after 2 applied squares, it started at 5, so it may go at most 5 squares
    // to the left.
    start.X -= m_drag.applied.x;
    start.Y -= m_drag.applied.y;
    const int size = CSchematicModifier::kCanvasSize;
    const int dx = std::clamp(squares.x, -start.X, size - start.X - start.Width);
    const int dy = std::clamp(squares.y, -start.Y, size - start.Y - start.Height);
    return CPoint(dx, dy);
}

bool CSchematicWnd::SelectionHoldsModule() const
{
    return m_modifier.AnySelectedIsModule();
}

CToolboxItemWnd* CSchematicWnd::ToolboxAt(CPoint screen) const
{
    auto* toolbox = dynamic_cast<CToolboxItemWnd*>(CWnd::WindowFromPoint(screen));
    // The drag image lies over the toolbox under the pointer.
    if (!toolbox && m_pDragImage && m_pDragImage->IsDragging() && m_pToolbox && m_pToolbox->IsWindowVisible())
        toolbox = m_pToolbox;
    if (!toolbox)
        return nullptr;
    CRect rect;
    toolbox->GetWindowRect(&rect);
    // The fallback above takes the toolbox wherever the pointer is, so the point must still be
    // tested against its rectangle.
    return rect.PtInRect(screen) ? toolbox : nullptr;
}

bool CSchematicWnd::IsOverToolbox(CPoint screen) const
{
    return ToolboxAt(screen) != nullptr;
}

void CSchematicWnd::StartMove(CPoint point)
{
    SetCapture();
    // A copy, because it must still name the dragged components when FinishMove hands them to a
    // toolbox.
    m_drag.startSelection = m_modifier.GetSelection();
    if (m_backBuffer.GetWidth() > 0 && m_backBuffer.GetHeight() > 0) {
        m_sceneCache.Release();
        RenderBackBuffer();
    }
    m_gestures.moving = true;
    m_gestures.moved = false;
    m_drag.applied = CPoint(0, 0);
    m_drag.overToolbox = false;
    const float zoom = Zoom();
    const Gdiplus::Rect bounds = GridBounds(m_drag.startSelection);
    const Gdiplus::Point view = ViewPoint(SnapToGrid(point));
    // Distance from the top left corner of the selection to the snapped press, in pixels. At zoom
    // 10, a selection at X 5 starts at 50, so a press snapped to 70 gives 20. ShowDragImage holds
    // the picture at this point.
    m_drag.hotspot
        = CPoint(view.X - Rounded(float(bounds.X) * zoom), view.Y - Rounded(float(bounds.Y) * zoom));
    // Auto-link proposals are timed only while a single component is dragged.
    if (m_drag.startSelection.size() == 1)
        RestartAutoLink();
}

void CSchematicWnd::MoveStep(CPoint point)
{
    if (GetAppSettings().m_bEnableAutoLink && m_pStatusBar)
        m_pStatusBar->SetPaneText(0, kAutoLinkHint);
    CPoint screen = point;
    ClientToScreen(&screen);
    // Over a toolbox the picture follows the pointer and the components stay where the last step
    // put them. This holds only if the selection has a module; other selections go on moving on
    // the canvas.
    if (IsOverToolbox(screen) && SelectionHoldsModule()) {
        ShowDragImage(point);
        return;
    }
    if (m_pDragImage)
        m_pDragImage->EndDrag();
    m_drag.overToolbox = false;
    const float zoom = Zoom();
    // Measured from the press at each step, so rounding errors do not add up over a long drag.
    // Both points are snapped, so the components move by whole squares.
    const CPoint travel = SnapToGrid(point) - SnapToGrid(m_gestures.pressPoint);
    const CPoint squares
        = ClampToCanvas(CPoint(Rounded(float(travel.x) / zoom), Rounded(float(travel.y) / zoom)));
    const bool changed = squares != m_drag.applied;
    if (changed) {
        // Only the difference from the squares already applied is moved: with 2 applied and 5
        // wanted, the components go 3 further.
        m_modifier.MoveInstsByGrid(
            m_modifier.GetSelection(), squares.x - m_drag.applied.x, squares.y - m_drag.applied.y);
        m_drag.applied = squares;
        m_gestures.moved = true;
    }
    if (GetAppSettings().m_bEnableAutoLink) {
        // A new position starts the waiting time again. While the component rests in its square
        // only the proposals are looked up, and the running timer is left alone so that it can
        // expire.
        if (changed && m_modifier.GetSelection().size() == 1)
            RestartAutoLink();
        else
            m_gestures.autoLinkCandidates = m_modifier.FindAutoLinks(m_modifier.GetSelection());
    }
    if (changed)
        RepaintNow();
}

void CSchematicWnd::ShowDragImage(CPoint point)
{
    m_drag.overToolbox = true;
    // The picture is made on the first visit to a toolbox and kept when the pointer leaves it;
    // later visits in the same drag use it again. EndMove drops it. It shows only the modules of
    // the selection.
    if (!m_pDragImage) {
        const float zoom = Zoom();
        std::vector<CInstRef> modules;
        for (const CInstRef& ref : m_modifier.GetSelection())
            if (ref.IsModule())
                modules.push_back(ref);
        const Gdiplus::RectF bounds = m_modifier.GetInstsBounds(modules, false, false);
        // Each side is at least one pixel, since GDI+ cannot make a bitmap of size zero.
        Gdiplus::Bitmap picture(std::max(1, Rounded(bounds.Width)), std::max(1, Rounded(bounds.Height)),
            Gdiplus::PixelFormat32bppPARGB);
        {
            // The inner block ends the Graphics before the bitmap is passed to the drag image, so
            // the drawing on it is complete.
            Gdiplus::Graphics graphics(&picture);
            for (const CInstRef& ref : modules)
                ref.DrawAt(&graphics, zoom, bounds.X, bounds.Y);
        }
        m_pDragImage = std::make_unique<CDragImage>(&picture);
    }
    CWnd* main = AfxGetMainWnd() ? AfxGetMainWnd() : this;
    CPoint place = point;
    ClientToScreen(&place);
    main->ScreenToClient(&place);
    if (!m_pDragImage->IsDragging())
        m_pDragImage->BeginDrag(main, m_drag.hotspot, place);
    else
        m_pDragImage->DragMove(place);
}

void CSchematicWnd::UndoAppliedMove()
{
    if (m_drag.applied != CPoint(0, 0))
        m_modifier.MoveInstsByGrid(m_modifier.GetSelection(), -m_drag.applied.x, -m_drag.applied.y);
    // Zero marks the move as taken back, so a second call moves nothing. The selection must still
    // be the one that was moved.
    m_drag.applied = CPoint(0, 0);
}

void CSchematicWnd::RecordMove()
{
    // Copied first, because UndoAppliedMove sets the applied squares to zero. The components go
    // back to their start and the action then makes the whole move at once; without going back
    // they would travel twice the distance.
    const CPoint squares = m_drag.applied;
    UndoAppliedMove();
    if (squares != CPoint(0, 0)) {
        const float zoom = Zoom();
        ExecuteAction(std::make_unique<CUndoMoveInsts>(
            &m_modifier, SquaresToPixels(squares.x, zoom), SquaresToPixels(squares.y, zoom)));
    }
    RecordQueuedLinkActions();
}

void CSchematicWnd::FinishMove(CPoint point)
{
    // Brings the selection to the release point first, since the last pointer step may have been
    // elsewhere.
    MoveStep(point);
    CPoint screen = point;
    ClientToScreen(&screen);
    CToolboxItemWnd* toolbox = ToolboxAt(screen);
    if (toolbox && SelectionHoldsModule()) {
        // The modules go to the toolbox; the schematic stays as it was.
        if (m_pDragImage)
            m_pDragImage->EndDrag();
        UndoAppliedMove();
        const std::vector<CInstRef> modules = m_drag.startSelection;
        toolbox->AddModules(screen, modules);
        RecordQueuedLinkActions();
    } else {
        RecordMove();
    }
    EndMove();
}

// Clears the drag without recording anything. The move and its queued links must be recorded
// before this call: the queue is emptied here, and links already made would be left with no undo
// step.
void CSchematicWnd::EndMove()
{
    m_pDragImage.reset();
    if (GetCapture() == this)
        ReleaseCapture();
    m_drag.startSelection.clear();
    m_drag.queuedLinkActions.clear();
    m_drag.overToolbox = false;
    m_gestures.moving = false;
    m_gestures.moved = false;
}

// ===========================================================================
// Drawing links
// ===========================================================================

void CSchematicWnd::StartLinking(CPoint point)
{
    m_toolTip.ClearTool();
    m_gestures.linking = true;
    m_gestures.currentPoint = point;
    // Stays false until UpdateLinking has judged a pointer position, so a press released without a
    // step in between makes no change.
    m_drag.linkValid = false;
    SetCapture();
}

void CSchematicWnd::UpdateLinking(CPoint point)
{
    const float zoom = Zoom();
    const Gdiplus::Point view = ViewPoint(point);
    const Gdiplus::Point press = ViewPoint(m_gestures.pressPoint);
    const CInstRef hit = HitInst(view);
    const int connector = hit.IsEmpty() ? -1 : hit.FindConnectorAt(view.X, view.Y, zoom);
    // Away from a connector a drop counts as valid, because CreateLinkAt removes the link of an
    // input that is dropped there. On a connector only an input that can take the link is valid.
    bool valid = true;
    bool target = false;
    if (connector >= 0) {
        valid = hit.IsInputNumber(connector) && m_modifier.CanLinkAt(press.X, press.Y, view.X, view.Y);
        target = valid;
    }
    m_drag.linkValid = valid;
    m_gestures.currentPoint = point;
    if (target) {
        const Gdiplus::RectF box = hit.GetConnectorRect(connector, zoom);
        const Gdiplus::RectF grown(
            box.X - zoom, box.Y - zoom, box.Width + 2.0f * zoom, box.Height + 2.0f * zoom);
        // The highlight is one square larger than the connector on each side.
        m_targetConnector.Update(true, m_modifier.ViewToClientRect(grown), false);
        // The end of the drawn link jumps to the centre of the connector. EndLinking takes its end
        // point from here, so the link is made to this connector and not to the raw pointer
        // position.
        m_gestures.currentPoint = CSchematicModifier::RoundPoint(
            m_modifier.ViewToClient(hit.GetConnectorCentre(connector, zoom)));
    } else if (m_targetConnector.IsActive()) {
        m_targetConnector.Release(false);
        // The highlight let the capture go; the drawing keeps it.
        SetCapture();
    }
    UpdateEditorCursor(0, point);
    RepaintRect(Gdiplus::Rect(0, 0, m_width, m_height));
}

void CSchematicWnd::EndLinking()
{
    m_gestures.linking = false;
    if (m_drag.linkValid)
        CreateLinkAt(ViewPoint(m_gestures.pressPoint), ViewPoint(m_gestures.currentPoint));
    m_drag.linkValid = false;
    m_targetConnector.Release(false);
    m_hotConnector.Release(false);
    RepaintNow();
}

// What a drop does depends on where the drag began. From an output, it adds a link if it ends on
// an input. From an input that has a link, it removes the link when dropped away from connectors,
// reorders it when dropped on the same input, and moves its end when dropped on another. An input
// without a link does nothing.
void CSchematicWnd::CreateLinkAt(const Gdiplus::Point& from, const Gdiplus::Point& to)
{
    const float zoom = Zoom();
    CInstRef start;
    if (!m_modifier.HitTestInst(from.X, from.Y, start))
        return;
    const int startNumber = start.FindConnectorAt(from.X, from.Y, zoom);
    if (startNumber < 0)
        return;
    CInstRef end;
    // -1 stands for empty canvas and also for a component hit beside its connectors, so both count
    // as a drop away from connectors.
    const int endNumber
        = m_modifier.HitTestInst(to.X, to.Y, end) ? end.FindConnectorAt(to.X, to.Y, zoom) : -1;
    const bool onInput = endNumber >= 0 && end.IsInputNumber(endNumber);
    if (start.IsOutputNumber(startNumber)) {
        if (onInput)
            ExecuteAction(
                std::make_unique<CUndoAddLink>(&m_modifier, start, startNumber, end, endNumber, false));
        return;
    }
    if (!start.IsInputLinked(startNumber))
        return;
    if (endNumber < 0)
        ExecuteAction(std::make_unique<CUndoRemoveInputLink>(&m_modifier, start, startNumber));
    else if (end == start && endNumber == startNumber)
        ExecuteAction(std::make_unique<CUndoReorderLink>(&m_modifier, start, startNumber, -1, 0, false));
    else if (onInput)
        ExecuteAction(std::make_unique<CUndoMoveLinkEnd>(&m_modifier, start, startNumber, end, endNumber));
}

// ===========================================================================
// Links: bend points, deleting, straightening
// ===========================================================================

void CSchematicWnd::StartBendDrag(const CLinkRef& link, CPoint point)
{
    SetCapture();
    if (m_modifier.HasSelection()) {
        m_modifier.ClearSelection(true);
        RepaintNow();
    }
    const float zoom = Zoom();
    const Gdiplus::Point view = ViewPoint(point);
    // Taken before a point may be added below, so that EndBendDrag can put the link back without
    // the new point.
    m_drag.bendStart = link.GetBendPoints(zoom);
    // A bend point within half a square is taken; else one is added.
    m_drag.bendIndex = -1;
    for (size_t i = 0; i < m_drag.bendStart.size(); ++i) {
        const Gdiplus::PointF& bend = m_drag.bendStart[i];
        // Both distances are tested separately, so the catch area is a square: at zoom 10 it
        // reaches 5 pixels each way. If several points lie in it, the first in the list is taken.
        if (std::fabs(bend.X - float(view.X)) <= zoom / 2.0f
            && std::fabs(bend.Y - float(view.Y)) <= zoom / 2.0f) {
            m_drag.bendIndex = int(i);
            break;
        }
    }
    if (m_drag.bendIndex < 0) {
        m_drag.bendIndex = link.InsertBendPoint(float(view.X), float(view.Y), zoom);
        const Gdiplus::Point snapped = ViewPoint(SnapToGrid(point));
        link.MoveBendPoint(m_drag.bendIndex, float(snapped.X), float(snapped.Y), zoom);
    }
    m_gestures.hotLink = link;
    // No drag begins if no point could be added, which a negative index shows.
    m_gestures.bendDrag = m_drag.bendIndex >= 0;
    RepaintNow();
}

void CSchematicWnd::UpdateBendDrag(CPoint point)
{
    const Gdiplus::Point view = ViewPoint(point);
    m_gestures.hotLink.MoveBendPoint(m_drag.bendIndex, float(view.X), float(view.Y), Zoom());
    RepaintRect(Gdiplus::Rect(0, 0, m_width, m_height));
}

void CSchematicWnd::EndBendDrag()
{
    m_gestures.bendDrag = false;
    const CLinkRef link = m_gestures.hotLink;
    const float zoom = Zoom();
    // The dragged points must be read before SetBendPoints restores the old ones, or the
    // comparison would find no change and the drag would be lost.
    std::vector<Gdiplus::PointF> points = link.GetBendPoints(zoom);
    std::vector<Gdiplus::PointF> old = std::move(m_drag.bendStart);
    m_drag.bendStart.clear();
    m_drag.bendIndex = -1;
    if (link.IsEmpty())
        return;
    // The action does the change itself: the link goes back first.
    link.SetBendPoints(old, zoom);
    if (!SamePoints(points, old))
        ExecuteAction(std::make_unique<CUndoLinkPoints>(&m_modifier, link.m_pLink, old, points));
}

void CSchematicWnd::DeleteLink(const CLinkRef& link)
{
    // The ends are read before anything else, for two reasons: the caller may have passed hotLink
    // itself, which is emptied next, and the action needs them to name the link.
    const CLinkEnds ends(link.m_pLink);
    if (m_gestures.hotLink == link)
        m_gestures.hotLink = CLinkRef();
    ExecuteAction(std::make_unique<CUndoDeleteLink>(
        &m_modifier, ends.m_start, ends.m_startNumber, ends.m_end, ends.m_endInput));
    RefreshNavigator(true);
}

void CSchematicWnd::StraightenLink(const CLinkRef& link)
{
    std::vector<Gdiplus::PointF> points = link.GetBendPoints(Zoom());
    // A link that is already straight records nothing, so no empty step enters the undo list.
    if (!points.empty())
        ExecuteAction(std::make_unique<CUndoLinkPoints>(
            &m_modifier, link.m_pLink, std::move(points), std::vector<Gdiplus::PointF>()));
}

// ===========================================================================
// Resizing
// ===========================================================================

void CSchematicWnd::StartResize(CPoint)
{
    SetCapture();
    // Needs at least one selected component, since front() of an empty list is undefined. Only the
    // first one sets the size that the steps start from.
    m_drag.resizeStart = m_modifier.GetSelection().front().GetGridRect();
    m_gestures.resizing = true;
    RedrawAll();
}

void CSchematicWnd::ResizeStep(CPoint point)
{
    const std::vector<CInstRef>& selection = m_modifier.GetSelection();
    if (selection.empty())
        return;
    const float zoom = Zoom();
    const CPoint travel = SnapToGrid(point) - SnapToGrid(m_gestures.pressPoint);
    // The size comes from the start size plus the total travel and is never below 2 squares. At
    // zoom 10, a width of 6 dragged by -50 pixels would be 1 and becomes 2.
    const int width = std::max(2, m_drag.resizeStart.Width + Rounded(float(travel.x) / zoom));
    const int height = std::max(2, m_drag.resizeStart.Height + Rounded(float(travel.y) / zoom));
    const Gdiplus::Rect now = selection.front().GetGridRect();
    if (width == now.Width && height == now.Height)
        return;
    // ResizeSelection is given the change from the present size, not from the start size, as
    // earlier steps have already been applied.
    m_modifier.ResizeSelection(float(width - now.Width) * zoom, float(height - now.Height) * zoom);
    RepaintRect(Gdiplus::Rect(0, 0, m_width, m_height));
}

void CSchematicWnd::EndResize()
{
    m_gestures.resizing = false;
    const std::vector<CInstRef>& selection = m_modifier.GetSelection();
    if (selection.empty())
        return;
    const Gdiplus::Rect now = selection.front().GetGridRect();
    const Gdiplus::Rect& start = m_drag.resizeStart;
    // Unlike a move or a bend, the component is not put back first; the action is given both
    // rectangles. A drag that ends at its start size records nothing.
    if (now.Width != start.Width || now.Height != start.Height)
        ExecuteAction(std::make_unique<CUndoResizeInst>(&m_modifier, start, now));
    RefreshNavigator(false);
}

// ===========================================================================
// Auto-link
// ===========================================================================

void CSchematicWnd::SetAutoLinkTimer(UINT_PTR id, UINT ms)
{
    // Only one auto-link timer runs at a time, and its id is kept so that it can be stopped later.
    // Zero means that none is running.
    KillAutoLinkTimer();
    SetTimer(id, ms);
    m_drag.autoLinkTimer = id;
}

void CSchematicWnd::KillAutoLinkTimer()
{
    if (m_drag.autoLinkTimer)
        KillTimer(m_drag.autoLinkTimer);
    m_drag.autoLinkTimer = 0;
}

void CSchematicWnd::RestartAutoLink()
{
    const CAppSettings& settings = GetAppSettings();
    if (!settings.m_bEnableAutoLink)
        return;
    KillAutoLinkTimer();
    m_gestures.autoLinkTicks = 0;
    // Without automatic completion the proposals are still looked up and shown, but no timer is
    // started. The max keeps a negative delay from turning into a huge unsigned one.
    if (settings.m_bAutoComplete)
        SetAutoLinkTimer(kAutoLinkDelayTimer, UINT(std::max(0, settings.m_completeDelay)));
    std::vector<CLinkEnds> found = m_modifier.FindAutoLinks(m_modifier.GetSelection());
    if (found != m_gestures.autoLinkCandidates) {
        m_gestures.autoLinkCandidates = std::move(found);
        RepaintRect(Gdiplus::Rect(0, 0, m_width, m_height));
    }
}

// Runs the stages one after another: the delay, the blinking, then the creation. Other timer ids
// return false, so the caller can handle them.
bool CSchematicWnd::OnAutoLinkTimer(UINT_PTR id)
{
    if (id != kAutoLinkDelayTimer && id != kAutoLinkBlinkTimer && id != kAutoLinkCreateTimer)
        return false;
    // Windows timers repeat until they are stopped, so each stage stops its own before the next
    // one is set.
    KillAutoLinkTimer();
    if (id == kAutoLinkDelayTimer) {
        SetAutoLinkTimer(kAutoLinkBlinkTimer, kAutoLinkBlinkFirstMs);
    } else if (id == kAutoLinkBlinkTimer) {
        ++m_gestures.autoLinkTicks;
        if (!m_gestures.autoLinkCandidates.empty())
            RepaintRect(Gdiplus::Rect(0, 0, m_width, m_height));
        // The tick was counted above. If kAutoLinkBlinks were 3, ticks 1 and 2 would set the blink
        // timer again and tick 3 would set the creation timer, which waits one more interval.
        SetAutoLinkTimer(
            m_gestures.autoLinkTicks < kAutoLinkBlinks ? kAutoLinkBlinkTimer : kAutoLinkCreateTimer,
            kAutoLinkBlinkMs);
    } else {
        AcceptAutoLinks();
        CreateAcceptedLinks();
    }
    return true;
}

void CSchematicWnd::AcceptAutoLinks()
{
    // A proposal that is already accepted is not added twice, so accepting again does not create
    // the same link a second time.
    for (const CLinkEnds& candidate : m_gestures.autoLinkCandidates)
        if (std::find(m_drag.acceptedLinks.begin(), m_drag.acceptedLinks.end(), candidate)
            == m_drag.acceptedLinks.end())
            m_drag.acceptedLinks.push_back(candidate);
}

void CSchematicWnd::CreateAcceptedLinks()
{
    bool made = false;
    for (const CLinkEnds& ends : m_drag.acceptedLinks) {
        auto action = std::make_unique<CUndoAddLink>(
            &m_modifier, ends.m_start, ends.m_startNumber, ends.m_end, ends.m_endInput, made);
        if (m_drag.queueLinkActions) {
            // Recorded after the move, at the end of the drag.
            action->Do();
            // No link came of it, so the action is dropped: it enters neither the queue nor the
            // count of links made.
            if (!action->GetLink())
                continue;
            m_drag.queuedLinkActions.push_back(std::move(action));
        } else {
            ExecuteAction(std::move(action));
        }
        made = true;
    }
    m_gestures.autoLinkCandidates.clear();
    m_drag.acceptedLinks.clear();
    m_gestures.autoLinkTicks = 0;
    if (!made)
        return;
    m_drag.queueLinkActions = true;
    RepaintNow();
}

// Drops the proposals and stops their timer. Queued link actions are left alone, because their
// links already exist and must still be recorded.
void CSchematicWnd::ClearAutoLinks()
{
    m_gestures.autoLinkCandidates.clear();
    m_drag.acceptedLinks.clear();
    KillAutoLinkTimer();
    m_gestures.autoLinkTicks = 0;
}

void CSchematicWnd::RecordQueuedLinkActions()
{
    // The queue is moved to a local list before the first action runs, so the member is already
    // empty while ExecuteAction works.
    std::vector<std::unique_ptr<CUndoAction>> queue = std::move(m_drag.queuedLinkActions);
    m_drag.queuedLinkActions.clear();
    for (std::unique_ptr<CUndoAction>& action : queue) {
        // The link was already made during the drag. It is taken back so that ExecuteAction can
        // make and record it in one go; otherwise it would be made twice.
        action->Undo();
        ExecuteAction(std::move(action));
    }
}

void CSchematicWnd::AbandonDrags()
{
    // Nothing changed by a drag is left unrecorded.
    if (m_gestures.InPanelDrag())
        EndPanelDrag();
    if (m_gestures.moving) {
        // RecordMove must come before EndMove, which throws the queued link actions away.
        RecordMove();
        EndMove();
    }
    if (m_gestures.resizing)
        EndResize();
    if (m_gestures.bendDrag)
        EndBendDrag();
    if (m_gestures.linking) {
        // An unfinished link has changed nothing yet, so it is simply dropped. The rubber band
        // below is dropped too, and the selection stays as its last step left it.
        m_gestures.linking = false;
        m_targetConnector.Release(false);
    }
    if (m_gestures.rubberBand) {
        m_gestures.rubberBand = false;
        m_gestures.rubberBandRect = Gdiplus::Rect();
        m_gestures.bandStartSelection.clear();
    }
    if (m_bPanning)
        EndPanning();
    ClearAutoLinks();
    m_drag.leftDown = false;
    m_drag.startSelection.clear();
}

// ===========================================================================
// Zoom
// ===========================================================================

float CSchematicWnd::WheelZoom(float zoom, bool up)
{
    // Steps evenly along a logarithmic scale: zoom 0 lies at position 0 and zoom 200 at 200, as
    // 200 * 0.005 * 99 + 1 is 100. The next line is the inverse, so a wheel step changes a large
    // zoom by more than a small one.
    const float position = std::log(zoom * 0.005f * 99.0f + 1.0f) / std::log(100.0f) * 200.0f
        + (up ? kWheelStep : -kWheelStep);
    const float next = (std::pow(100.0f, position * 0.005f) - 1.0f) * 0.01010101f * 200.0f;
    return std::clamp(next, CSchematicModifier::kMinZoom, CSchematicModifier::kMaxZoom);
}

void CSchematicWnd::WheelZoomAt(bool up, CPoint client)
{
    const float zoom = Zoom();
    // Written as a negation so that NaN is refused as well; the zoom is a divisor below.
    if (!(zoom > 0.0f))
        return;
    const float next = WheelZoom(zoom, up);
    const Gdiplus::PointF origin = m_modifier.GetViewOrigin();
    // The new view origin that keeps the canvas point under the pointer in place. Going from zoom
    // 10 to 20 with origin 30 and pointer 50, the point at 80 moves to 160, so the origin becomes
    // 110. It is not let below 0, so near the left or top edge the point may shift.
    const float x
        = std::max(0.0f, std::floor((float(client.x) + origin.X) * next / zoom - float(client.x) + 0.5f));
    const float y
        = std::max(0.0f, std::floor((float(client.y) + origin.Y) * next / zoom - float(client.y) + 0.5f));
    m_modifier.ZoomAt(x, y, next);
    m_hotConnector.Release(false);
    m_targetConnector.Release(false);
    m_lastPoint = client;
    SimulateMouseMove();
    RepaintNow();
}

void CSchematicWnd::ResetZoomAt()
{
    m_modifier.ResetZoom();
    // The highlighted area was measured at the old zoom, so it is cleared, and -1 leaves no action
    // marked as hot.
    m_gestures.actionHighlight = Gdiplus::RectF();
    m_gestures.hotAction = -1;
    RepaintNow();
    SimulateMouseMove();
}
