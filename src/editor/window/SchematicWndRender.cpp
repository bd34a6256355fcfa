/*
 * Paints the schematic window as a stack of layers over two stored pictures, the scene cache and
 * the pan snapshot. Render draws the base first, from the cache or straight onto the target, then
 * the selection, highlights, links, band and labels in a fixed order, so that later layers cover
 * earlier ones. The layers read the gesture state and leave it unchanged. While a pan snapshot is
 * in use Render shows that picture instead; BeginPanning makes it and EndPanning has to follow to
 * drop it. Links, bands and labels are held in view coordinates and converted to client ones as
 * they are drawn.
 */
#include <algorithm>
#include <cmath>

#include "core/graph/Link.h"
#include "core/module/InstCustom.h"
#include "editor/window/SchematicWnd.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/window/DC.h"
#include "platform/window/Ui.h"
#include "platform/win32/ThreadCheck.h"

namespace {

// A highlight rectangle counts when both its sides exceed this.
constexpr float kMinExtent = 1.1920929e-7f;

constexpr Gdiplus::ARGB kPanBackground = 0xFFD8D8D8;
// GDI+ colours run alpha, red, green, blue: alpha 0x32 is 50 of 255, so about a fifth of the
// colour covers the scene.
constexpr Gdiplus::ARGB kActionHighlightFill = 0x32404040;
constexpr Gdiplus::ARGB kActionHighlightOutline = 0xFFBEBEBE;
constexpr Gdiplus::ARGB kConnectorHighlight = 0x64FFFFFF;
constexpr Gdiplus::ARGB kDrawnLink = 0x64000000;
constexpr Gdiplus::ARGB kHotLink = 0xC8FFFFFF;
constexpr Gdiplus::ARGB kBendPointFill = 0xFFFFFFFF;
constexpr Gdiplus::ARGB kBendPointOutline = 0xFF404040;
constexpr Gdiplus::ARGB kLabelOutline = 0x40404040;
constexpr Gdiplus::ARGB kEmptyLabelFill = 0x20FFFFFF;
constexpr Gdiplus::ARGB kEditedLabelFill = 0xFFFFFFFF;
constexpr float kRubberBandWidth = 1.3f;

void CheckRenderGuiThread()
{
    PF_THREAD_CHECK(pf::ui::IsGuiThread() && "the schematic window runs on the GUI thread");
}

Gdiplus::Pen DashedPen(Gdiplus::ARGB colour, float width)
{
    Gdiplus::Pen pen{Gdiplus::Color(colour), width};
    pen.SetDashStyle(Gdiplus::DashStyleDash);
    return pen;
}

} // namespace

// ===========================================================================
// The layers
// ===========================================================================

void CSchematicWnd::Render(Gdiplus::Graphics& graphics, const Gdiplus::Rect* region)
{
    CheckRenderGuiThread();
    // The snapshot replaces all the layers below, so no hover or gesture mark is painted until
    // EndPanning turns the mode off.
    if (m_bPanSnapshotMode) {
        RenderPanSnapshot(graphics);
        return;
    }
    // Of the layers, the base alone takes region, and uses it just while a gesture keeps the scene
    // still.
    RenderBase(graphics, region);
    RenderSelectionLayer(graphics);
    RenderActionHighlight(graphics);
    RenderConnectorHighlight(graphics, m_hotConnector);
    RenderConnectorHighlight(graphics, m_targetConnector);
    RenderLinkDrawn(graphics);
    RenderRubberBand(graphics);
    RenderHotLink(graphics);
    RenderHoveredLabel(graphics);
    RenderAutoLinks(graphics);
}

void CSchematicWnd::RenderPanSnapshot(Gdiplus::Graphics& target)
{
    Gdiplus::SolidBrush background{Gdiplus::Color(kPanBackground)};
    target.FillRectangle(&background, 0, 0, m_width, m_height);
    if (!m_pPanSnapshot)
        return;
    const Gdiplus::PointF origin = m_modifier.GetViewOrigin();
    const Gdiplus::PointF& corner = m_panSnapshotOrigin;
    // Both rectangles are in view coordinates; the shared part is drawn relative to the view and
    // read relative to the snapshot's corner. With a view origin of 300 and a corner at 100, the
    // picture is read from x 200 and drawn at x 0.
    const Gdiplus::RectF snapshot(
        corner.X, corner.Y, float(m_pPanSnapshot->GetWidth()), float(m_pPanSnapshot->GetHeight()));
    Gdiplus::RectF part;
    if (!Gdiplus::RectF::Intersect(
            part, Gdiplus::RectF(origin.X, origin.Y, float(m_width), float(m_height)), snapshot))
        return;
    target.DrawImage(m_pPanSnapshot.get(),
        Gdiplus::RectF(part.X - origin.X, part.Y - origin.Y, part.Width, part.Height), part.X - corner.X,
        part.Y - corner.Y, part.Width, part.Height, Gdiplus::UnitPixel);
}

// A scene kept still by a gesture is copied from the cache, front-panel mode is painted directly,
// and anything else goes through the cache.
void CSchematicWnd::RenderBase(Gdiplus::Graphics& target, const Gdiplus::Rect* region)
{
    if (m_gestures.KeepsSceneStill()) {
        CopySceneCache(target, region);
        return;
    }
    if (IsFrontPanelMode()) {
        m_modifier.PaintSchematic(target, Gdiplus::RectF(0.0f, 0.0f, float(m_width), float(m_height)), false);
        return;
    }
    PresentSceneCache(target);
}

void CSchematicWnd::PresentSceneCache(Gdiplus::Graphics& target)
{
    const Gdiplus::RectF client(0.0f, 0.0f, float(m_width), float(m_height));
    // At most twice: a cache the drawing layer refuses is dropped and the
    // scene painted straight onto the target.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // When Present fails, the pass paints the scene into the cache and the next pass tries
        // again. If that fails too, the loop ends and the cache is dropped.
        if (m_sceneCache.Present(target))
            return;
        if (Gdiplus::Graphics* cache = m_sceneCache.GetGraphics())
            m_modifier.PaintSchematic(*cache, client, false);
    }
    m_sceneCache.Release();
    m_modifier.PaintSchematic(target, client, false);
}

void CSchematicWnd::CopySceneCache(Gdiplus::Graphics& target, const Gdiplus::Rect* region)
{
    // Front-panel mode keeps no scene cache: the gesture's layers go over
    // the picture last rendered.
    if (m_sceneCache.GetWidth() <= 0 || m_sceneCache.GetHeight() <= 0)
        return;
    // Without a region the whole client area is copied. CRect holds right and bottom, not sizes: X
    // 10 with width 20 gives a right side of 30.
    const CRect rect = region
        ? CRect(region->X, region->Y, region->X + region->Width, region->Y + region->Height)
        : CRect(0, 0, m_width, m_height);
    if (m_sceneCache.PresentRect(target, &rect))
        return;
    // The cache had no picture: painted now, it is the still scene.
    if (Gdiplus::Graphics* cache = m_sceneCache.GetGraphics()) {
        m_modifier.PaintSchematic(*cache, Gdiplus::RectF(0.0f, 0.0f, float(m_width), float(m_height)), false);
        m_sceneCache.PresentRect(target, &rect);
    }
}

void CSchematicWnd::RenderSelectionLayer(Gdiplus::Graphics& target)
{
    const GestureState& g = m_gestures;
    if (g.rubberBand) {
        std::vector<CInstBase*> started;
        for (const CInstRef& ref : g.bandStartSelection)
            started.push_back(ref.m_pInst);
        m_modifier.PaintInsts(target, started);
    }
    const bool preview = HasActionHighlight() && g.hotAction == 3 && !m_modifier.AllSelectedAreModules();
    CSchematicModifier::PanelPaint paint;
    paint.decorations = !g.rubberBand;
    paint.makeModulePreview = preview;
    paint.labels = !g.moving;
    paint.rubberBand = g.rubberBand;
    m_modifier.PaintModulePanel(target, Gdiplus::RectF(0.0f, 0.0f, float(m_width), float(m_height)), paint);
}

bool CSchematicWnd::HasActionHighlight() const
{
    // ClearActionHover resets the rectangle to empty, which counts as no highlight here.
    return m_gestures.actionHighlight.Width > kMinExtent && m_gestures.actionHighlight.Height > kMinExtent;
}

void CSchematicWnd::RenderActionHighlight(Gdiplus::Graphics& target)
{
    if (!HasActionHighlight())
        return;
    const float zoom = Zoom();
    // The rectangle is already in client coordinates, as UpdateActionHover stored it, so it is
    // drawn without converting.
    const Gdiplus::RectF& r = m_gestures.actionHighlight;
    Gdiplus::SolidBrush fill{Gdiplus::Color(kActionHighlightFill)};
    Gdiplus::Pen outline{Gdiplus::Color(kActionHighlightOutline), zoom / 8.0f};
    FillRoundRect(&target, &fill, r.X, r.Y, r.Width, r.Height, zoom / 4.0f);
    DrawRoundRect(&target, &outline, r.X, r.Y, r.Width, r.Height, zoom / 4.0f);
}

void CSchematicWnd::RenderConnectorHighlight(Gdiplus::Graphics& target, const CHoverHighlight& highlight)
{
    if (!highlight.IsActive())
        return;
    const float zoom = Zoom();
    Gdiplus::RectF zone = highlight.GetRect();
    // The zone shrinks by a square on each side, then grows back by a quarter: at zoom 8 a zone 32
    // wide becomes 16, then 20. One no wider than 16 is left undrawn.
    zone.Inflate(-zoom, -zoom);
    if (!(zone.Width > 0.0f && zone.Height > 0.0f))
        return;
    zone.Inflate(zoom / 4.0f, zoom / 4.0f);
    const Gdiplus::SmoothingMode smoothing = target.GetSmoothingMode();
    target.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    Gdiplus::Pen pen{Gdiplus::Color(kConnectorHighlight), zoom / 4.0f};
    target.DrawEllipse(&pen, zone);
    target.SetSmoothingMode(smoothing);
}

void CSchematicWnd::RenderLinkDrawn(Gdiplus::Graphics& target)
{
    const GestureState& g = m_gestures;
    if (!g.linking)
        return;
    const float zoom = Zoom();
    const Gdiplus::PointF press = m_modifier.ClientToViewInt(g.pressPoint.x, g.pressPoint.y);
    const Gdiplus::PointF pointer = m_modifier.ClientToViewInt(g.currentPoint.x, g.currentPoint.y);
    CInstRef start;
    // The link's start is found again from the press point at each paint; -1 stands for no
    // component or no connector there.
    const int connector = m_modifier.HitTestInst(int(press.X), int(press.Y), start)
        ? start.FindConnectorAt(int(press.X), int(press.Y), zoom)
        : -1;
    // A link end picked up from an input: the link follows the pointer
    // with its bend points.
    if (connector >= 0 && connector < start.GetInputCount()) {
        // Connector numbers below the input count are inputs. An input without a link falls
        // through to the plain dashed line.
        if (CLink* link = start.GetLastInputLink(connector)) {
            const Gdiplus::PointF origin = m_modifier.GetViewOrigin();
            CLinkRef(link).DrawShifted(&target, origin.X, origin.Y, zoom, true, pointer.X, pointer.Y);
            return;
        }
    }
    Gdiplus::Pen pen = DashedPen(kDrawnLink, zoom / 4.0f);
    // From a connector the line starts at its centre, otherwise at the press point itself.
    const Gdiplus::PointF from = start.IsEmpty() || connector < 0
        ? m_modifier.ViewToClient(press)
        : m_modifier.ViewToClient(start.GetConnectorCentre(connector, zoom));
    target.DrawLine(&pen, from.X, from.Y, float(g.currentPoint.x), float(g.currentPoint.y));
}

void CSchematicWnd::RenderRubberBand(Gdiplus::Graphics& target)
{
    const GestureState& g = m_gestures;
    if (!g.rubberBand && !g.editPanelBand)
        return;
    const float zoom = Zoom();
    const Gdiplus::RectF band = m_modifier.ViewToClientRect(Gdiplus::RectF(float(g.rubberBandRect.X),
        float(g.rubberBandRect.Y), float(g.rubberBandRect.Width), float(g.rubberBandRect.Height)));
    Gdiplus::Pen pen{Gdiplus::Color(kDrawnLink), kRubberBandWidth};
    // GDI+ multiplies dash lengths by the pen's width: at zoom 8 the pattern 4 and 2 gives dashes
    // of 5.2 pixels and gaps of 2.6.
    const Gdiplus::REAL dashes[] = {zoom / 2.0f, zoom / 4.0f};
    pen.SetDashPattern(dashes, 2);
    target.DrawRectangle(&pen, band);
}

void CSchematicWnd::RenderHotLink(Gdiplus::Graphics& target)
{
    const CLinkRef& link = m_gestures.hotLink;
    if (link.IsEmpty())
        return;
    const float zoom = Zoom();
    CQualityGuard quality(target);
    std::vector<Gdiplus::PointF> line = link.GetPolyline(zoom);
    for (Gdiplus::PointF& point : line)
        point = m_modifier.ViewToClient(point);
    // At least one pixel wide: at zoom 2 a quarter would be 0.5.
    Gdiplus::Pen pen{Gdiplus::Color(kHotLink), std::max(1.0f, zoom / 4.0f)};
    if (line.size() > 1)
        target.DrawLines(&pen, line.data(), int(line.size()));
    Gdiplus::SolidBrush fill{Gdiplus::Color(kBendPointFill)};
    Gdiplus::Pen outline{Gdiplus::Color(kBendPointOutline), zoom / 10.0f};
    const float r = zoom / 3.0f;
    // The circles come after the line so that they cover it; at zoom 12 the radius is 4 and the
    // box 8 pixels wide.
    for (const Gdiplus::PointF& bend : link.GetBendPoints(zoom)) {
        const Gdiplus::PointF c = m_modifier.ViewToClient(bend);
        target.FillEllipse(&fill, c.X - r, c.Y - r, 2.0f * r, 2.0f * r);
        target.DrawEllipse(&outline, c.X - r, c.Y - r, 2.0f * r, 2.0f * r);
    }
}

void CSchematicWnd::RenderHoveredLabel(Gdiplus::Graphics& target)
{
    const CInstRef& inst = m_gestures.labelInst;
    if (inst.IsEmpty())
        return;
    const bool emptyCaption = inst.GetCaption().IsEmpty();
    // GetKeyState is negative while the key is down. An empty name's box shows just while it is
    // edited or Ctrl is held.
    if (emptyCaption && !m_gestures.labelEditing && GetKeyState(VK_CONTROL) >= 0)
        return;
    const float zoom = Zoom();
    const Gdiplus::RectF box = m_modifier.ViewToClientRect(inst.GetLabelRect(zoom));
    const float corner = 0.2f * box.Height;
    // A label with a name gets the outline alone unless it is being edited, so its text stays
    // visible.
    if (m_gestures.labelEditing || emptyCaption) {
        Gdiplus::SolidBrush fill{
            Gdiplus::Color(m_gestures.labelEditing ? kEditedLabelFill : kEmptyLabelFill)};
        FillRoundRect(&target, &fill, box.X, box.Y, box.Width, box.Height, corner);
    }
    Gdiplus::Pen pen{Gdiplus::Color(kLabelOutline), 0.15f * zoom};
    DrawRoundRect(&target, &pen, box.X, box.Y, box.Width, box.Height, corner);
}

void CSchematicWnd::RenderAutoLinks(Gdiplus::Graphics& target)
{
    const float zoom = Zoom();
    // Even ticks dashed, odd ticks in the link's colour: the proposals blink.
    const bool dashed = m_gestures.autoLinkTicks % 2 == 0;
    for (const CLinkEnds& proposal : m_gestures.autoLinkCandidates) {
        const Gdiplus::PointF from = m_modifier.ViewToClient(proposal.GetStartCentre(zoom));
        const Gdiplus::PointF to = m_modifier.ViewToClient(proposal.GetEndCentre(zoom));
        Gdiplus::Pen pen = dashed
            ? DashedPen(kDrawnLink, zoom / 4.0f)
            : Gdiplus::Pen(
                Gdiplus::Color(proposal.m_start.GetOutputLinkColour(proposal.m_startNumber)), zoom / 4.0f);
        target.DrawLine(&pen, from, to);
    }
}

// ===========================================================================
// Repaints of the gestures' layers
// ===========================================================================

void CSchematicWnd::RepaintHotLink()
{
    RepaintLinkArea(m_gestures.hotLink);
}

void CSchematicWnd::RepaintLinkArea(const CLinkRef& link)
{
    CheckRenderGuiThread();
    if (link.IsEmpty())
        return;
    const float zoom = Zoom();
    Gdiplus::RectF bounds = m_modifier.ViewToClientRect(link.GetBounds(zoom));
    // The bounds grow by one square because the pen and the bend circles, a third of a square in
    // radius, reach past the link's own points.
    bounds.Inflate(zoom, zoom);
    const CRect rounded = CSchematicModifier::RoundRect(bounds);
    RepaintRect(Gdiplus::Rect(rounded.left, rounded.top, rounded.Width(), rounded.Height()));
}

// ===========================================================================
// Panning's snapshot
// ===========================================================================

void CSchematicWnd::BeginPanning()
{
    CheckRenderGuiThread();
    // Set ahead of the early returns below: panning also works without a snapshot, and EndPanning
    // needs the flag to round the origin.
    m_bPanning = true;
    const float zoom = Zoom();
    if (zoom > kPanSnapshotMaxZoom)
        return;
    // The view and one window's size around it: a whole canvas at a large
    // zoom would take hundreds of megabytes.
    const float canvas = float(CSchematicModifier::kCanvasSize + 2) * zoom;
    const Gdiplus::PointF origin = m_modifier.GetViewOrigin();
    // With an origin of 1000 and a window 800 wide, left is 200 and the right side 2600, so the
    // bitmap is 2400 wide if the canvas reaches that far. With an origin of 500, left is held at
    // 0.
    const float left = std::max(0.0f, std::floor(origin.X) - float(m_width));
    const float top = std::max(0.0f, std::floor(origin.Y) - float(m_height));
    const int width = int(std::min(canvas, std::floor(origin.X) + 2.0f * float(m_width)) - left);
    const int height = int(std::min(canvas, std::floor(origin.Y) + 2.0f * float(m_height)) - top);
    if (width <= 0 || height <= 0)
        return;
    auto snapshot = std::make_unique<Gdiplus::Bitmap>(width, height, Gdiplus::PixelFormat32bppPARGB);
    // A bitmap too large to allocate leaves panning without a snapshot, with the layers painted as
    // usual.
    if (snapshot->GetLastStatus() != Gdiplus::Ok)
        return;
    {
        // The scope ends the Graphics before the bitmap is handed over and drawn from.
        Gdiplus::Graphics graphics(snapshot.get());
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighSpeed);
        // Shifts the painting so that the view point (left, top) falls on the bitmap's first
        // pixel.
        graphics.TranslateTransform(-left, -top);
        m_modifier.PaintSchematicImage(graphics);
    }
    m_pPanSnapshot = std::move(snapshot);
    m_panSnapshotOrigin = Gdiplus::PointF(left, top);
    m_bPanSnapshotMode = true;
}

void CSchematicWnd::EndPanning()
{
    CheckRenderGuiThread();
    // A zoom changed while panning leaves no stale snapshot behind.
    m_pPanSnapshot.reset();
    m_bPanSnapshotMode = false;
    if (!m_bPanning)
        return;
    m_bPanning = false;
    const Gdiplus::PointF origin = m_modifier.GetViewOrigin();
    // The origin is rounded to whole pixels, halves upward: 12.5 becomes 13, 12.4 becomes 12.
    m_modifier.SetViewOrigin(std::floor(origin.X + 0.5f), std::floor(origin.Y + 0.5f));
    RepaintNow();
}
