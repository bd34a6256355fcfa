/*
 * Paints the shown module in layers: the outside colour, the canvas part of the client area, the
 * grid, the border and then the components and links. Positions on the canvas become view
 * positions by subtracting the view origin, and PaintSchematicImage uses an origin of zero to draw
 * the whole canvas. The painting functions can still fill their background without an engine or a
 * shown module; only the content is left out. A global flag for the stand-alone program switches
 * the colours and turns off the grid and the quality guard.
 */
#include <algorithm>
#include <cmath>
#include <optional>

#include "core/graph/GraphSettings.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "editor/window/EditorDraw.h"
#include "editor/operations/SchematicModifier.h"
#include "editor/window/SchematicWnd.h"
#include "settings/ProductFlags.h"
#include "engine/Synth.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Pen.h"

namespace {

// The grid's step without an engine.
constexpr float kDetachedGridStep = 8.0f;

bool FrontPanelOnly()
{
    return g_bStandaloneApp != 0;
}

} // namespace

// The stand-alone flag wins over the window's white background, and having no window counts as not
// white.
Gdiplus::ARGB CSchematicModifier::OutsideColour() const
{
    if (FrontPanelOnly())
        return kFrontPanelColour;
    return m_pWnd && m_pWnd->IsWhiteBackground() ? kWhiteOutsideColour : kOutsideColour;
}

Gdiplus::ARGB CSchematicModifier::CanvasColour()
{
    return FrontPanelOnly() ? kFrontPanelColour : kCanvasColour;
}

// A fixed part of four pixels keeps the border visible at small zooms: zoom 10 gives 19 pixels,
// zoom 1 gives 5.5.
float CSchematicModifier::BorderPenWidth() const
{
    return 1.5f * GetZoom() + 4.0f;
}

// Moves the client rectangle into canvas coordinates, cuts it to the canvas square and moves the
// result back. With an origin of (-50, 20) and a client of 800 by 600 at (0, 0), a large enough
// canvas gives x 50, y 0, width 750 and height 600. No overlap gives an empty rectangle, which
// callers must test for.
Gdiplus::RectF CSchematicModifier::CanvasPartOf(const Gdiplus::RectF& client) const
{
    const Gdiplus::PointF origin = GetViewOrigin();
    const float side = float(kCanvasSize) * GetZoom();
    Gdiplus::RectF part;
    if (!Gdiplus::RectF::Intersect(part, Gdiplus::RectF(client.X + origin.X, client.Y + origin.Y, client.Width,
                                                        client.Height),
                                   Gdiplus::RectF(0.0f, 0.0f, side, side)))
        return Gdiplus::RectF();
    part.X -= origin.X;
    part.Y -= origin.Y;
    return part;
}

void CSchematicModifier::PaintSchematic(Gdiplus::Graphics& graphics, const Gdiplus::RectF& client, bool plain)
{
    Gdiplus::SolidBrush outside{Gdiplus::Color(OutsideColour())};
    graphics.FillRectangle(&outside, client);
    const bool white = m_pWnd && m_pWnd->IsWhiteBackground();
    // On a white background, without a window or in the stand-alone program, the outside fill is
    // left as the canvas and no grid is drawn.
    if (m_pWnd && !white && !FrontPanelOnly()) {
        const Gdiplus::RectF canvas = CanvasPartOf(client);
        if (canvas.Width > 0.0f && canvas.Height > 0.0f) {
            Gdiplus::SolidBrush fill{Gdiplus::Color(kCanvasColour)};
            graphics.FillRectangle(&fill, canvas);
            DrawGrid(graphics, canvas, GetViewOrigin());
        }
    }
    if (!FrontPanelOnly()) {
        const Gdiplus::PointF origin = GetViewOrigin();
        DrawCanvasBorder(graphics, origin.X, origin.Y);
    }
    CInstCustom* shown = ShownModule();
    if (!m_pSynth || !shown)
        return;
    // The stand-alone program's front panel keeps the drawing modes its
    // components set: the panel shows as its components paint it.
    std::optional<CQualityGuard> quality;
    // Held in an optional at function level so that, once made, the guard lasts through both the
    // plain and the normal drawing below.
    if (!FrontPanelOnly())
        quality.emplace(graphics);
    if (plain) {
        shown->DrawSchematicPlain(&graphics);
        return;
    }
    CSchematicDrawOptions options;
    // Drawing the components first lets the links cover them, which is how the setting for links
    // on top takes effect.
    options.componentsBeforeLinks = pf::GetGraphSettings(m_pSynth).linksOnTop;
    shown->DrawSchematicView(&graphics, options);
}

void CSchematicModifier::PaintSchematicImage(Gdiplus::Graphics& graphics)
{
    const float zoom = GetZoom();
    const float side = float(kCanvasSize) * zoom;
    // The canvas starts at zero whatever the scroll position, so the graphics must be set up for
    // the whole canvas rather than for the window.
    const Gdiplus::RectF canvas(0.0f, 0.0f, side, side);
    Gdiplus::SolidBrush fill{Gdiplus::Color(CanvasColour())};
    graphics.FillRectangle(&fill, canvas);
    if (!FrontPanelOnly())
        DrawGrid(graphics, canvas, Gdiplus::PointF(0.0f, 0.0f));
    DrawCanvasBorder(graphics, 0.0f, 0.0f);
    CInstCustom* shown = ShownModule();
    if (!m_pSynth || !shown)
        return;
    CSchematicDrawOptions options;
    options.componentsBeforeLinks = pf::GetGraphSettings(m_pSynth).linksOnTop;
    shown->DrawSchematic(&graphics, zoom, 0.0f, 0.0f, options);
}

void CSchematicModifier::PaintInsts(Gdiplus::Graphics& graphics, const std::vector<CInstBase*>& list)
{
    if (list.empty() || !m_pSynth)
        return;
    CSchematicDrawOptions options;
    // The options keep only a pointer to the list, so the list has to outlive the DrawContent
    // call.
    options.selection = &list;
    options.componentsBeforeLinks = pf::GetGraphSettings(m_pSynth).linksOnTop;
    DrawContent(graphics, options);
}

void CSchematicModifier::FillCanvasPart(Gdiplus::Graphics& graphics, const Gdiplus::RectF& client) const
{
    const Gdiplus::RectF canvas = CanvasPartOf(client);
    // Written as a negated test so that a size that is not a number also ends here.
    if (!(canvas.Width > 0.0f && canvas.Height > 0.0f))
        return;
    Gdiplus::SolidBrush fill{Gdiplus::Color(CanvasColour())};
    graphics.FillRectangle(&fill, canvas);
    if (!FrontPanelOnly())
        DrawGrid(graphics, canvas, GetViewOrigin());
}

void CSchematicModifier::DrawContent(Gdiplus::Graphics& graphics, const CSchematicDrawOptions& options)
{
    CInstCustom* shown = ShownModule();
    if (!m_pSynth || !shown)
        return;
    // The stand-alone program's front panel keeps the drawing modes its
    // components set.
    std::optional<CQualityGuard> quality;
    if (!FrontPanelOnly())
        quality.emplace(graphics);
    shown->DrawSchematicView(&graphics, options);
}

void CSchematicModifier::PaintArea(Gdiplus::Graphics& graphics, const Gdiplus::RectF& client, bool labels)
{
    Gdiplus::SolidBrush outside{Gdiplus::Color(kOutsideColour)};
    graphics.FillRectangle(&outside, client);
    FillCanvasPart(graphics, client);
    const Gdiplus::PointF origin = GetViewOrigin();
    DrawCanvasBorder(graphics, origin.X, origin.Y);
    // Background and border are already painted at this point, so without an engine the area still
    // shows an empty canvas.
    if (!m_pSynth)
        return;
    CSchematicDrawOptions options;
    options.componentsBeforeLinks = pf::GetGraphSettings(m_pSynth).linksOnTop;
    DrawContent(graphics, options);
    PanelPaint paint;
    paint.labels = labels;
    PaintModulePanel(graphics, client, paint);
}

void CSchematicModifier::PaintInstArea(Gdiplus::Graphics& graphics, const Gdiplus::RectF& client,
                                       CInstBase* component)
{
    // A white background or a missing window skips the fill, so the caller's background stays.
    if (m_pWnd && !m_pWnd->IsWhiteBackground())
        FillCanvasPart(graphics, client);
    if (!m_pSynth)
        return;
    // A selected component is not drawn here. The one-element list is a temporary that lives until
    // the call returns, long enough for the pointer PaintInsts takes to it.
    if (component && !IsSelected(CInstRef(component)))
        PaintInsts(graphics, {component});
    PaintModulePanel(graphics, client, PanelPaint());
}

void CSchematicModifier::DrawCanvasBorder(Gdiplus::Graphics& graphics, float originX, float originY) const
{
    const float width = BorderPenWidth();
    Gdiplus::Pen pen(Gdiplus::Color(kBorderColour), width);
    pen.SetAlignment(Gdiplus::PenAlignmentInset);
    // With the inset pen the stroke lies inside this rectangle, so the frame surrounds the canvas
    // and hardly covers it. At width 19 and origin zero it runs from -18.5 to the canvas side plus
    // 18.5.
    const float side = 2.0f * width + float(kCanvasSize) * GetZoom() - 1.0f;
    graphics.DrawRectangle(&pen, 0.5f - width - originX, 0.5f - width - originY, side, side);
}

void CSchematicModifier::DrawGrid(Gdiplus::Graphics& graphics, const Gdiplus::RectF& client,
                                  const Gdiplus::PointF& origin) const
{
    // A grid finer than a pixel would fill every pixel with its lines.
    const float step = m_pSynth ? GetZoom() : kDetachedGridStep;
    // The negated comparison also turns away a step that is not a number.
    if (!(step >= 1.0f))
        return;
    Gdiplus::Pen pen(Gdiplus::Color(kGridColour), 1.0f);
    const float right = client.X + client.Width;
    const float bottom = client.Y + client.Height;
    // The first line past the rectangle's left (top) edge less two pixels;
    // truncation toward zero keeps the line at view 0 away. The lines are
    // counted in doubles: far from the canvas corner a float step would
    // no longer move the line, and a comparison with a coordinate that is
    // no number ends the lines at once.
    for (double k = std::trunc((double(origin.X) + client.X - 2.0) / step) + 1.0;; k += 1.0) {
        // With a step of 10, an origin of 25 and the client at 0, the count starts at trunc(2.3) +
        // 1 = 3, and the first line falls at 30 - 25 = 5.
        const double x = k * step - origin.X;
        if (!(x <= right + 2.0))
            break;
        // Lines run two pixels past the rectangle at both ends, so that none stops short at its
        // edge.
        graphics.DrawLine(&pen, float(x), client.Y - 2.0f, float(x), bottom + 2.0f);
    }
    for (double k = std::trunc((double(origin.Y) + client.Y - 2.0) / step) + 1.0;; k += 1.0) {
        const double y = k * step - origin.Y;
        if (!(y <= bottom + 2.0))
            break;
        graphics.DrawLine(&pen, client.X - 2.0f, float(y), right + 2.0f, float(y));
    }
}
