// The selection layer of CSchematicModifier: the highlight, the tag, the
// resize grip, the selection frame, the connector labels, the action panel
// and its icons.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/module/InstCustom.h"
#include "editor/tools/EditPanel.h"
#include "editor/window/EditorDraw.h"
#include "editor/operations/SchematicModifier.h"
#include "editor/window/SchematicWnd.h"
#include "settings/AppSettings.h"
#include "settings/ProductFlags.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/Pen.h"
#include "platform/gdiplus/Region.h"

using Gdiplus::PointF;
using Gdiplus::RectF;

namespace {

constexpr const char* kFace = "Arial";
constexpr float kLayoutWidth = 1000.0f;

bool Meets(const RectF& a, const RectF& b)
{
    // Strict comparisons, so rectangles that merely share an edge do not meet: with a spanning 0
    // to 10 and b starting at 10, the test 10 < 10 fails.
    return a.X < b.X + b.Width && b.X < a.X + a.Width && a.Y < b.Y + b.Height && b.Y < a.Y + a.Height;
}

// Restores the clip it found when it goes.
class ClipKeeper {
public:
    explicit ClipKeeper(Gdiplus::Graphics& graphics) : m_graphics(graphics) { graphics.GetClip(&m_clip); }
    ~ClipKeeper() { m_graphics.SetClip(&m_clip); }
    ClipKeeper(const ClipKeeper&) = delete;
    ClipKeeper& operator=(const ClipKeeper&) = delete;

private:
    Gdiplus::Graphics& m_graphics;
    Gdiplus::Region m_clip;
};

} // namespace

bool CSchematicModifier::IsWhiteBackground() const
{
    return m_pWnd && m_pWnd->IsWhiteBackground();
}

RectF CSchematicModifier::ClientBox(const CInstRef& ref) const
{
    return ViewToClientRect(ref.GetPixelRect(GetZoom()));
}

bool CSchematicModifier::SelectionLinksItself() const
{
    // A link counts when both its ends are selected, so a single component wired to itself gives
    // true as well.
    for (CLink* link : GetSelectionLinks()) {
        const CLinkEnds ends(link);
        if (IsSelected(ends.m_start) && IsSelected(ends.m_end))
            return true;
    }
    return false;
}

// ===========================================================================
// The layer
// ===========================================================================

void CSchematicModifier::PaintModulePanel(
    Gdiplus::Graphics& graphics, const RectF& client, const PanelPaint& paint)
{
    // Kept because a white background forces plain painting below, while the caller may have set
    // the flag itself. The restore at the end is by hand, so a return added in between would leave
    // the flag set for later paints.
    const bool plainBefore = m_bPlainPaint;
    if (IsWhiteBackground())
        m_bPlainPaint = true;
    // The client area moved into view coordinates, where GetSelectionBounds answers. With a view
    // origin of 200 and a client area from 0 to 800, the visible range is 200 to 1000.
    const RectF view(client.X + GetViewOrigin().X, client.Y + GetViewOrigin().Y, client.Width, client.Height);
    if (m_pSynth && !m_selection.empty() && Meets(GetSelectionBounds(true), view)) {
        CQualityGuard quality(graphics);
        if (m_selection.size() == 1)
            PaintSingleSelection(graphics, paint);
        else
            PaintSeveralSelected(graphics, paint);
        DrawSelectionDecorations(graphics, paint);
    }
    m_bPlainPaint = plainBefore;
}

void CSchematicModifier::PaintSingleSelection(Gdiplus::Graphics& graphics, const PanelPaint& paint)
{
    const CInstRef& ref = m_selection.front();
    const float zoom = GetZoom();
    std::vector<CInstBase*> selected;
    GetSelectedInsts(selected);
    PaintInsts(graphics, selected);
    const bool white = IsWhiteBackground();
    const bool squareCorner = paint.decorations && !SelectionLinksItself();
    if (!m_bPlainPaint || white)
        FillHighlight(graphics, ref, squareCorner);
    // The highlight covers what the first pass painted, so the component is painted again on top
    // of it.
    PaintInsts(graphics, selected);
    // Plain painting stops here with the bare component. PaintModulePanel also sets the flag over
    // white, and the test for white lets that case go on to the tag and the outline.
    if (m_bPlainPaint && !white)
        return;
    const RectF box = ClientBox(ref);
    DrawModuleTag(graphics, ref, box);
    Gdiplus::Pen outline{Gdiplus::Color(kHighlightOutline), zoom / 4.0f};
    if (paint.decorations)
        DrawRoundRectSquareCorner(&graphics, &outline, box.X, box.Y, box.Width, box.Height, 2.0f * zoom);
    else
        DrawRoundRect(&graphics, &outline, box.X, box.Y, box.Width, box.Height, 2.0f * zoom);
    if (white)
        return;
    if (paint.decorations && ref.IsResizable())
        DrawResizeGrip(graphics, box);
    DrawEditOverlay(graphics, ref);
}

void CSchematicModifier::PaintSeveralSelected(Gdiplus::Graphics& graphics, const PanelPaint& paint)
{
    const float zoom = GetZoom();
    const bool white = IsWhiteBackground();
    // The fills go down for the whole selection before the components are painted, so one fill
    // cannot cover a selected neighbour. In a make-module preview, components that are not modules
    // skip the fill, as their colour comes from the preview pass at the end.
    if (!m_bPlainPaint || white)
        for (const CInstRef& ref : m_selection)
            if (!paint.makeModulePreview || ref.IsModule())
                FillHighlight(graphics, ref, false);
    std::vector<CInstBase*> selected;
    GetSelectedInsts(selected);
    PaintInsts(graphics, selected);
    if (m_bPlainPaint && !white)
        return;
    Gdiplus::Pen outline{Gdiplus::Color(kHighlightOutline), zoom / 4.0f};
    for (const CInstRef& ref : m_selection) {
        const RectF box = ClientBox(ref);
        DrawRoundRect(&graphics, &outline, box.X, box.Y, box.Width, box.Height, 2.0f * zoom);
        if (white)
            continue;
        DrawModuleTag(graphics, ref, box);
        DrawEditOverlay(graphics, ref);
    }
    if (!paint.makeModulePreview || !paint.decorations || white)
        return;
    Gdiplus::SolidBrush preview{Gdiplus::Color(kMakeModulePreview)};
    for (const CInstRef& ref : m_selection) {
        if (ref.IsModule())
            continue;
        const RectF box = ClientBox(ref);
        FillRoundRect(&graphics, &preview, box.X, box.Y, box.Width, box.Height, 2.0f * zoom);
    }
}

void CSchematicModifier::DrawSelectionDecorations(Gdiplus::Graphics& graphics, const PanelPaint& paint)
{
    if (m_bPlainPaint)
        return;
    const float zoom = GetZoom();
    const RectF extent = ViewToClientRect(GetSelectionExtent(true));
    if (paint.decorations) {
        // For one component without a link to itself the extent is its own box, which already has
        // an outline, so a second frame is left out.
        if (m_selection.size() > 1 || SelectionLinksItself()) {
            Gdiplus::Pen frame{Gdiplus::Color(kSelectionFrameColour), zoom / 4.0f};
            frame.SetDashStyle(Gdiplus::DashStyleDash);
            DrawRoundRectSquareCorner(
                &graphics, &frame, extent.X, extent.Y, extent.Width, extent.Height, 2.0f * zoom);
        }
        if (paint.labels && m_selection.size() == 1)
            DrawConnectorLabels(graphics);
        DrawActionPanel(graphics, extent);
    }
    if (!m_pWnd)
        return;
    CEditPanel& editPanel = m_pWnd->GetEditPanel();
    const CInstRef& edited = editPanel.GetModule();
    // DrawEditOverlay passes over the module held by the window's edit panel, so it is painted
    // here, once and on top of the rest. A live panel gets no overlay, as in that method.
    if (!edited.IsEmpty() && IsSelected(edited) && !edited.IsPanelLive()) {
        editPanel.Attach(edited);
        editPanel.Paint(graphics, zoom, GetViewOrigin());
    }
}

// ===========================================================================
// The parts of a selected component
// ===========================================================================

void CSchematicModifier::FillHighlight(Gdiplus::Graphics& graphics, const CInstRef& ref, bool squareCorner)
{
    const float zoom = GetZoom();
    const RectF box = ClientBox(ref);
    const bool module = ref.IsModule();
    RectF panel;
    // The panel's place is the sum of the box, the module's inset and the panel's own origin: 100,
    // 4 and 10 put it at 114. For other components it stays empty.
    if (module) {
        const RectF area = ref.GetPanelRect(zoom);
        const PointF inset = ref.GetModuleInset(zoom);
        panel = RectF(box.X + inset.X + area.X, box.Y + inset.Y + area.Y, area.Width, area.Height);
    }
    RectF cleared = panel;
    {
        // The keeper's scope ends before FillCanvasPart. With the exclusion still in force, the
        // clearing would be clipped away from the very area it has to fill.
        ClipKeeper clip(graphics);
        if (module && ref.IsBorderedModule()) {
            // Leaves a strip at either side for the border. At zoom 8 a panel at 100 and 80 wide
            // gives 109 and 63, so 9 units stay on the left and 8 on the right. A narrow panel can
            // drive the width below zero, which the size test before FillCanvasPart catches.
            cleared = RectF(panel.X + zoom + 1.0f, panel.Y, panel.Width - 2.0f * zoom - 1.0f, panel.Height);
            Gdiplus::GraphicsPath inner;
            BuildRoundRectPath(inner, cleared.X, cleared.Y, cleared.Width, cleared.Height, zoom, false);
            Gdiplus::Region region(&inner);
            graphics.ExcludeClip(&region);
        }
        if (!IsWhiteBackground()) {
            Gdiplus::SolidBrush fill{Gdiplus::Color(kHighlightFill)};
            if (squareCorner)
                FillRoundRectSquareCorner(&graphics, &fill, box.X, box.Y, box.Width, box.Height, 2.0f * zoom);
            else
                FillRoundRect(&graphics, &fill, box.X, box.Y, box.Width, box.Height, 2.0f * zoom);
        }
    }
    // Over white there is no canvas to clear to.
    if (module && !IsWhiteBackground() && cleared.Width > 0.0f && cleared.Height > 0.0f)
        FillCanvasPart(graphics, cleared);
}

void CSchematicModifier::DrawModuleTag(
    Gdiplus::Graphics& graphics, const CInstRef& ref, const RectF& box) const
{
    if (!ref.IsModule())
        return;
    const float zoom = GetZoom();
    const int copies = ref.CountSharedCopies();
    CString tag;
    char text[64];
    // The trailing space parts the copy count from the contents: three copies of a module with 12
    // components and 8 links read "x3 (12/8)".
    if (copies > 1) {
        std::snprintf(text, sizeof text, "x%d ", copies);
        tag += text;
    }
    if (GetAppSettings().m_bShowModuleStatistics) {
        const CInstRef::ContentCounts counts = ref.CountContents();
        if (counts.components > 0) {
            std::snprintf(text, sizeof text, "(%d/%d)", counts.components, counts.links);
            tag += text;
        }
    }
    if (tag.IsEmpty())
        return;
    // The text starts further in when it carries a copy count: at zoom 8 by 24 units instead of
    // 10. A box narrower than the indent gets a text width of zero.
    const float indent = (copies > 1 ? 3.0f : 1.25f) * zoom;
    ::DrawText(graphics, tag, kFace, zoom, kTagColour, Gdiplus::StringAlignmentNear,
        Gdiplus::StringAlignmentFar,
        RectF(box.X + indent, box.Y, std::max(0.0f, box.Width - indent), box.Height), 0, true);
}

void CSchematicModifier::DrawResizeGrip(Gdiplus::Graphics& graphics, const RectF& box) const
{
    const float zoom = GetZoom();
    const float shrink = zoom / 3.0f;
    // A square of two zooms in the lower right corner, pulled in by a third of a zoom on each
    // side. At zoom 12 with the box ending at 200, the grip runs from 180 to 196.
    const RectF grip(box.X + box.Width - 2.0f * zoom + shrink, box.Y + box.Height - 2.0f * zoom + shrink,
        2.0f * zoom - 2.0f * shrink, 2.0f * zoom - 2.0f * shrink);
    Gdiplus::Pen pen{Gdiplus::Color(kHighlightOutline), zoom / 4.0f};
    const float right = grip.X + grip.Width;
    const float bottom = grip.Y + grip.Height;
    graphics.DrawLine(&pen, right, grip.Y + grip.Height / 3.0f, right, bottom);
    graphics.DrawLine(&pen, grip.X + grip.Width / 3.0f, bottom, right, bottom);
    graphics.DrawArc(&pen, grip, 0.0f, 90.0f);
}

void CSchematicModifier::DrawEditOverlay(Gdiplus::Graphics& graphics, const CInstRef& ref)
{
    if (!ref.IsModule() || ref.IsPanelLive())
        return;
    // This is the module of the window's own edit panel, which DrawSelectionDecorations paints; an
    // overlay here as well would draw it twice.
    if (m_pWnd && m_pWnd->GetEditPanel().GetModule() == ref)
        return;
    CEditPanel overlay(ref);
    overlay.Paint(graphics, GetZoom(), GetViewOrigin());
}

// ===========================================================================
// Connector labels
// ===========================================================================

RectF CSchematicModifier::GetConnectorLabelRect(const CInstRef& ref, int n) const
{
    const float zoom = GetZoom();
    // A one-pixel bitmap supplies a Graphics to measure with, so the label size can be asked for
    // outside painting.
    Gdiplus::Bitmap scratch(1, 1);
    Gdiplus::Graphics measure(&scratch);
    const RectF text = MeasureText(measure, ref.GetConnectorName(n), kFace, 1.2f * zoom, 0, kLayoutWidth);
    const PointF centre = ref.GetConnectorCentre(n, zoom);
    RectF box(text.X, centre.Y - zoom, text.Width, text.Height + 0.5f * zoom);
    // Connectors are numbered inputs first, then outputs. At zoom 10 with the centre at 100 and a
    // text 40 wide, an input label runs from 40 to 88.6 and an output label from 111.4 to 161.4,
    // so both keep 1.14 zooms clear of the centre. A number outside both ranges keeps the box from
    // above.
    if (n >= 0 && n < ref.GetInputCount()) {
        box.X = centre.X - 2.0f * zoom - text.Width;
        box.Width = text.Width + 0.86f * zoom;
    } else if (n >= ref.GetInputCount() && n < ref.GetConnectorCount()) {
        box.X = centre.X + 1.14f * zoom;
        box.Width = text.Width + zoom;
    }
    return box;
}

RectF CSchematicModifier::GetInputLabelsRect(const CInstRef& ref) const
{
    RectF all;
    for (int i = 0; i < ref.GetInputCount(); ++i) {
        const RectF box = GetConnectorLabelRect(ref, i);
        // The first box replaces the empty rectangle, because a union with that would stretch the
        // result to the origin. Without inputs the result stays empty.
        if (i == 0)
            all = box;
        else
            RectF::Union(all, all, box);
    }
    return all;
}

RectF CSchematicModifier::GetOutputLabelsRect(const CInstRef& ref) const
{
    RectF all;
    const int first = ref.GetInputCount();
    for (int n = first; n < ref.GetConnectorCount(); ++n) {
        const RectF box = GetConnectorLabelRect(ref, n);
        if (n == first)
            all = box;
        else
            RectF::Union(all, all, box);
    }
    return all;
}

void CSchematicModifier::DrawConnectorLabels(Gdiplus::Graphics& graphics)
{
    if (m_selection.size() != 1)
        return;
    const CInstRef& ref = m_selection.front();
    const float zoom = GetZoom();
    Gdiplus::Pen outline{Gdiplus::Color(kLabelOutline), 0.1f * zoom};
    for (int n = 0; n < ref.GetConnectorCount(); ++n) {
        const CString name = ref.GetConnectorName(n);
        if (name.IsEmpty())
            continue;
        const bool input = n < ref.GetInputCount();
        const RectF box = ViewToClientRect(GetConnectorLabelRect(ref, n));
        const float h = box.Height;
        const float r = h / 2.0f;
        const float right = box.X + box.Width;
        const float bottom = box.Y + h;
        // Two outlines are built: a closed shape to fill and an open edge to stroke. The edge
        // leaves out the straight side towards the component, so no line is drawn there.
        Gdiplus::GraphicsPath shape;
        Gdiplus::GraphicsPath edge;
        if (input) {
            // GDI+ angles run clockwise from the right, so this half circle goes from the bottom
            // over the left to the top, where the next line takes over.
            shape.AddArc(box.X, box.Y, h, h, 90.0f, 180.0f);
            shape.AddLine(box.X + r, box.Y, right, box.Y);
            shape.AddLine(right, box.Y, right, bottom);
            shape.CloseFigure();
            edge.AddLine(right, bottom, box.X + r, bottom);
            edge.AddArc(box.X, box.Y, h, h, 90.0f, 180.0f);
            edge.AddLine(box.X + r, box.Y, right, box.Y);
        } else {
            shape.AddArc(right - h, box.Y, h, h, 270.0f, 180.0f);
            shape.AddLine(right - r, bottom, box.X, bottom);
            shape.AddLine(box.X, bottom, box.X, box.Y);
            shape.CloseFigure();
            edge.AddLine(box.X, box.Y, right - r, box.Y);
            edge.AddArc(right - h, box.Y, h, h, 270.0f, 180.0f);
            edge.AddLine(right - r, bottom, box.X, bottom);
        }
        Gdiplus::LinearGradientBrush fill(
            box, Gdiplus::Color(kLabelTopColour), Gdiplus::Color(kLabelBottomColour), 270.0f, FALSE);
        graphics.FillPath(&fill, &shape);
        graphics.DrawPath(&outline, &edge);
        const RectF text(box.X + (input ? h / 4.0f : 0.0f), box.Y + zoom / 7.0f, box.Width, box.Height);
        ::DrawText(graphics, name, kFace, 1.1f * zoom, kInkColour, Gdiplus::StringAlignmentCenter,
            Gdiplus::StringAlignmentCenter, text, 0, true);
    }
}

// ===========================================================================
// The action panel
// ===========================================================================

void CSchematicModifier::DrawActionPanel(Gdiplus::Graphics& graphics, const RectF& bounds)
{
    const std::vector<short> actions = GetValidActions();
    const float zoom = GetZoom();
    const float n = float(actions.size());
    // Half a zoom before the first button, two zooms for each button and one zoom after the last:
    // three actions at zoom 10 make 75. The height is a button plus one unit above and below.
    const float w = zoom * (2.0f * n + 1.5f);
    const float h = 2.0f * (zoom + 1.0f);
    const float left = bounds.X;
    const float top = bounds.Y + bounds.Height;
    const float bottom = top + h;
    const float d = 2.0f * zoom;
    Gdiplus::GraphicsPath path;
    float bottomEnd = left + w;
    // A panel no wider than the selection hangs under its bottom edge. A wider one sticks out on
    // the right, so its top right corner is rounded too.
    if (w <= bounds.Width) {
        // A quarter circle of radius h takes the right end down to the
        // bottom edge.
        path.AddLine(left, top, left + w, top);
        path.AddArc(left + w - 2.0f * h, top - h, 2.0f * h, 2.0f * h, 0.0f, 90.0f);
        bottomEnd = left + w - h;
    } else {
        path.AddLine(left, top, left + w - d / 2.0f, top);
        path.AddArc(left + w - d, top, d, d, 270.0f, 90.0f);
        path.AddArc(left + w - d, bottom - d, d, d, 0.0f, 90.0f);
        bottomEnd = left + w - d / 2.0f;
    }
    // With one action under a wide selection the right curve already ends left of left + d: at
    // zoom 10, w is 35 and h is 22, so it ends 13 from the left, short of 20. The line would then
    // run back to the right; without it the path joins the next arc directly.
    if (actions.size() > 1)
        path.AddLine(bottomEnd, bottom, left + d, bottom);
    path.AddArc(left, bottom - d, d, d, 90.0f, 90.0f);
    path.CloseFigure();
    Gdiplus::Pen outline{Gdiplus::Color(kPanelOutline), zoom / 4.0f};
    Gdiplus::SolidBrush fill{Gdiplus::Color(kPanelFill)};
    graphics.DrawPath(&outline, &path);
    graphics.FillPath(&fill, &path);
    // Each button is a box of its own: icons and letters that fill their
    // squares would otherwise run into their neighbours' ("VST" beside "EXE"
    // read as one word).
    Gdiplus::SolidBrush buttonFill{Gdiplus::Color(kButtonFill)};
    Gdiplus::Pen buttonOutline{Gdiplus::Color(kButtonOutline), GetActionButtonStroke(zoom)};
    const float stroke = buttonOutline.GetWidth();
    Gdiplus::Pen ink{Gdiplus::Color(kInkColour), 0.2f * zoom};
    for (size_t i = 0; i < actions.size(); ++i) {
        // The full square is also what HitActionButton tests, so a click in the gap between two
        // boxes still finds a button. The box is just the inset part that is painted.
        const RectF square = GetActionButtonRect(bounds, int(i));
        const RectF box = GetActionButtonBox(square, zoom);
        FillRoundRect(&graphics, &buttonFill, box.X, box.Y, box.Width, box.Height, zoom / 2.0f);
        // The outline's stroke keeps inside the box.
        if (box.Width > stroke && box.Height > stroke)
            DrawRoundRect(&graphics, &buttonOutline, box.X + stroke / 2.0f, box.Y + stroke / 2.0f,
                box.Width - stroke, box.Height - stroke, zoom / 2.0f);
        DrawActionIcon(graphics, actions[i], square, ink);
    }
}
