// CLink::Draw: a link in the schematic, from its start pin through its bend
// points to its end pin, with an arrow head and the ticks that show its
// place among the links of each connector.
#include <cmath>
#include <vector>

#include "core/draw/LinkRoute.h"
#include "core/graph/InConnector.h"
#include "core/graph/InstModuleBase.h"
#include "core/graph/Link.h"
#include "core/graph/OutConnector.h"
#include "core/graph/SchematicViewBase.h"
#include "core/graph/SynthBase.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/Pen.h"
#include "platform/gdiplus/Region.h"

using Gdiplus::ARGB;
using Gdiplus::PointF;

namespace {

constexpr ARGB kNoPinColour = 0x80000000;
constexpr ARGB kDragColour = 0x64000000;
constexpr ARGB kFrozenColour = 0x60FF4040;
constexpr ARGB kTickColour = 0x80000000;
constexpr ARGB kAlternateWhite = 0x80C0C0C0;
constexpr ARGB kAlternateYellow = 0x80E6E65A;

PointF UnitVector(const PointF& from, const PointF& to)
{
    const float dx = to.X - from.X;
    const float dy = to.Y - from.Y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length <= 0.0f)
        return PointF(0.0f, 0.0f);
    return PointF(dx / length, dy / length);
}

// j short ticks along the direction u from point p, starting at distance
// `first`.
void DrawTicks(Gdiplus::Graphics* graphics, float zoom, const PointF& p, const PointF& u, int count,
               float first)
{
    Gdiplus::Pen pen(Gdiplus::Color(kTickColour), 0.5f * zoom);
    for (int k = 0; k < count; ++k) {
        const float d = float(k) * (0.1f * zoom + zoom / 3.0f) + 1.0f + first;
        const float e = d - 1.0f + zoom / 3.0f;
        graphics->DrawLine(&pen, p.X + u.X * d, p.Y + u.Y * d, p.X + u.X * e, p.Y + u.Y * e);
    }
}

} // namespace

void CLink::Draw(Gdiplus::Graphics* graphics, float zoom, bool drag, float x, float y)
{
    if (!graphics || !m_pEnd || !m_pStart)
        return;
    const PointF start(float(m_pStart->GetX()) * zoom, float(m_pStart->GetY()) * zoom);
    PointF end(float(m_pEnd->GetX()) * zoom, float(m_pEnd->GetY()) * zoom);
    if (drag && x > 0.0f && y > 0.0f)
        end = PointF(x, y);
    if (start.X == end.X && start.Y == end.Y)
        return;

    // Colour of the start pin, with the schematic window's alternate
    // colours.
    int a = 0, r = 0, g = 0, b = 0;
    ARGB colour = kNoPinColour;
    if (m_pStart->GetLinkColour(a, r, g, b))
        colour = Gdiplus::Color::MakeARGB(BYTE(a), BYTE(r), BYTE(g), BYTE(b));
    CSynthBase* root = m_pParentInstCustom ? m_pParentInstCustom->GetRoot() : nullptr;
    CSchematicViewBase* view = root ? root->GetSchematicView() : nullptr;
    if (view && view->IsAlternateLinkColour()) {
        colour |= 0xFF000000;
        if ((colour & 0xFFFFFF) == 0xFFFFFF)
            colour = kAlternateWhite;
        else if ((colour & 0xFFFFFF) == 0xFFFF80)
            colour = kAlternateYellow;
    }

    Gdiplus::Pen pen(Gdiplus::Color(colour), 0.3f * zoom);
    if (drag) {
        pen.SetColor(Gdiplus::Color(kDragColour));
        pen.SetWidth(0.25f * zoom);
        pen.SetDashStyle(Gdiplus::DashStyleDash);
    } else if (IsFrozen()) {
        pen.SetColor(Gdiplus::Color(kFrozenColour));
        pen.SetDashStyle(Gdiplus::DashStyleDash);
    }

    // The route and its flattening (for the directions at its ends); a
    // dragged end is not the link's own, so its route is flattened afresh.
    std::vector<PointF> straight;
    const std::vector<PointF>* flatRoute = &pf::FlattenedLinkRoute(*this, zoom, straight);
    std::vector<PointF> route = pf::LinkRoute(*this, zoom);
    const float tension = pf::LinkTension(*this);
    std::vector<PointF> dragged;
    if (route.back().X != end.X || route.back().Y != end.Y) {
        route.back() = end;
        dragged = pf::FlattenLinkRoute(route, tension);
        flatRoute = &dragged;
    }
    const std::vector<PointF>& flat = *flatRoute;
    const PointF firstDirection = UnitVector(start, flat[1]);
    const PointF lastFrom = flat[flat.size() - 2];

    // The line stops short of the pins: two discs are cut out of the clip
    // while it is drawn.
    Gdiplus::Region savedClip;
    graphics->GetClip(&savedClip);
    Gdiplus::GraphicsPath discs;
    const float startDisc = 2.4f * zoom;
    const float endDisc = 4.1f * zoom;
    discs.AddEllipse(start.X - startDisc / 2, start.Y - startDisc / 2, startDisc, startDisc);
    discs.AddEllipse(end.X - endDisc / 2, end.Y - endDisc / 2, endDisc, endDisc);
    Gdiplus::Region cut(&discs);
    graphics->ExcludeClip(&cut);
    if (route.size() > 2)
        graphics->DrawCurve(&pen, route.data(), int(route.size()), tension);
    else
        graphics->DrawLine(&pen, start, end);
    graphics->SetClip(&savedClip);

    // Arrow head along the last direction.
    Gdiplus::Pen arrow(Gdiplus::Color(drag ? kDragColour : colour), 0.5f * zoom);
    arrow.SetEndCap(Gdiplus::LineCapArrowAnchor);
    const PointF u = UnitVector(lastFrom, end);
    const PointF v(u.X * 0.85f * zoom, u.Y * 0.85f * zoom);
    graphics->DrawLine(&arrow, end.X - 2.4f * v.X, end.Y - 2.4f * v.Y, end.X - 1.4f * v.X,
                       end.Y - 1.4f * v.Y);

    // Ticks: the link's place among its start's links and its end's links.
    if (const BYTE onOutput = IndexOnOutput(); onOutput > 0)
        DrawTicks(graphics, zoom, start, firstDirection, onOutput, 1.2f * zoom);
    if (const BYTE onInput = IndexOnInput(); onInput > 0)
        DrawTicks(graphics, zoom, end, UnitVector(end, lastFrom), onInput, 2.2f * zoom);
}
