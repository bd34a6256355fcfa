#include "editor/references/LinkRef.h"

#include <cmath>

#include "core/draw/LinkRoute.h"
#include "core/graph/InConnector.h"
#include "core/graph/Link.h"
#include "core/graph/OutConnector.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/GraphicsPath.h"

using Gdiplus::PointF;
using Gdiplus::RectF;

namespace {

constexpr float kCanvasEdge = 255.0f;

// A pixel coordinate as a grid byte: rounded, and held on the canvas (a
// NaN takes the low edge).
BYTE GridByte(float pixels, float zoom)
{
    const float grid = pixels / zoom + 0.5f;
    if (!(grid >= 0.0f))
        return 0;
    if (grid >= kCanvasEdge)
        return BYTE(kCanvasEdge);
    return BYTE(grid);
}

} // namespace

// ===========================================================================
// Pins and bend points
// ===========================================================================

PointF CLinkRef::GetStartPoint(float zoom) const
{
    const COutConnector* start = m_pLink ? m_pLink->GetStart() : nullptr;
    return start ? PointF(float(start->GetX()) * zoom, float(start->GetY()) * zoom) : PointF();
}

PointF CLinkRef::GetEndPoint(float zoom) const
{
    const CInConnector* end = m_pLink ? m_pLink->GetEnd() : nullptr;
    return end ? PointF(float(end->GetX()) * zoom, float(end->GetY()) * zoom) : PointF();
}

bool CLinkRef::HasPointList() const
{
    return m_pLink && m_pLink->GetPoints();
}

std::vector<PointF> CLinkRef::GetBendPoints(float zoom) const
{
    std::vector<PointF> bends;
    const CLinkPoints* points = m_pLink ? m_pLink->GetPoints() : nullptr;
    if (!points)
        return bends;
    for (int i = 0; i < points->GetCount(); ++i)
        bends.emplace_back(float(points->GetX(i)) * zoom, float(points->GetY(i)) * zoom);
    return bends;
}

void CLinkRef::SetBendPoints(const std::vector<PointF>& points, float zoom) const
{
    if (!m_pLink)
        return;
    if (points.empty()) {
        m_pLink->DeletePoints();
        return;
    }
    CLinkPoints& stored = m_pLink->Points();
    stored.RemoveAll();
    for (const PointF& point : points)
        stored.Add(GridByte(point.X, zoom), GridByte(point.Y, zoom));
}

std::vector<PointF> CLinkRef::GetPathPoints(float zoom) const
{
    return m_pLink ? pf::LinkRoute(*m_pLink, zoom) : std::vector<PointF>();
}

// ===========================================================================
// The drawn shape
// ===========================================================================

std::vector<PointF> CLinkRef::GetPolyline(float zoom) const
{
    if (!m_pLink)
        return {};
    std::vector<PointF> straight;
    return pf::FlattenedLinkRoute(*m_pLink, zoom, straight);
}

RectF CLinkRef::GetBounds(float zoom) const
{
    if (!m_pLink)
        return RectF();
    const std::vector<PointF> route = GetPathPoints(zoom);
    if (route.size() < 2)
        return RectF();
    if (!HasPointList()) {
        const PointF& a = route.front();
        const PointF& b = route.back();
        return RectF(std::fmin(a.X, b.X), std::fmin(a.Y, b.Y), std::fabs(a.X - b.X), std::fabs(a.Y - b.Y));
    }
    Gdiplus::GraphicsPath path;
    path.AddCurve(route.data(), int(route.size()), pf::LinkTension(*m_pLink));
    RectF bounds;
    path.GetBounds(&bounds);
    return bounds;
}

// ===========================================================================
// Hit tests
// ===========================================================================

int CLinkRef::HitSegment(float px, float py, float tolerance, float zoom, PointF* nearest, float* t) const
{
    if (!m_pLink)
        return -1;
    std::vector<PointF> straight;
    const std::vector<PointF>& polyline = pf::FlattenedLinkRoute(*m_pLink, zoom, straight);
    for (size_t i = 0; i + 1 < polyline.size(); ++i) {
        const float x0 = polyline[i].X;
        const float y0 = polyline[i].Y;
        const float dx = polyline[i + 1].X - x0;
        const float dy = polyline[i + 1].Y - y0;
        const float length2 = dx * dx + dy * dy;
        if (length2 <= 0.0f)
            continue;
        const float along = (dx * (px - x0) + dy * (py - y0)) / length2;
        if (along < 0.0f || along > 1.0f)
            continue;
        if (std::fabs(dx * (y0 - py) - dy * (x0 - px)) / std::sqrt(length2) >= tolerance)
            continue;
        if (nearest)
            *nearest = PointF(x0 + dx * along, y0 + dy * along);
        if (t)
            *t = along;
        return int(i);
    }
    return -1;
}

bool CLinkRef::IsPointOnLink(float px, float py, float tolerance, float zoom) const
{
    return HitSegment(px, py, tolerance, zoom) >= 0;
}

int CLinkRef::HitBendPoint(float px, float py, float zoom, PointF* point) const
{
    const std::vector<PointF> bends = GetBendPoints(zoom);
    for (size_t i = 0; i < bends.size(); ++i) {
        const PointF& b = bends[i];
        if (b.X - zoom <= px && px < b.X + zoom && b.Y - zoom <= py && py < b.Y + zoom) {
            if (point)
                *point = b;
            return int(i);
        }
    }
    return -1;
}

// ===========================================================================
// Editing bend points
// ===========================================================================

int CLinkRef::FindBendInsertIndex(float px, float py, float tolerance, float zoom) const
{
    float clickT = 0.0f;
    const int hit = HitSegment(px, py, tolerance, zoom, nullptr, &clickT);
    if (hit < 0)
        return -1;
    const std::vector<PointF> bends = GetBendPoints(zoom);
    for (size_t i = 0; i < bends.size(); ++i) {
        float bendT = 0.0f;
        const int bendSegment = HitSegment(bends[i].X, bends[i].Y, 1.0f, zoom, nullptr, &bendT);
        if (hit < bendSegment || (hit == bendSegment && clickT < bendT))
            return int(i);
    }
    return int(bends.size());
}

int CLinkRef::InsertBendPoint(float px, float py, float zoom) const
{
    const int index = FindBendInsertIndex(px, py, zoom, zoom);
    if (index < 0)
        return -1;
    CLinkPoints& points = m_pLink->Points();
    if (index < points.GetCount())
        points.InsertAt(index, GridByte(px, zoom), GridByte(py, zoom));
    else
        points.Add(GridByte(px, zoom), GridByte(py, zoom));
    return index;
}

void CLinkRef::MoveBendPoint(int index, float px, float py, float zoom) const
{
    CLinkPoints* points = m_pLink ? m_pLink->GetPoints() : nullptr;
    if (points && index >= 0 && index < points->GetCount())
        points->SetAt(index, GridByte(px, zoom), GridByte(py, zoom));
}

void CLinkRef::RemoveBendPoint(int index) const
{
    CLinkPoints* points = m_pLink ? m_pLink->GetPoints() : nullptr;
    if (!points || index < 0 || index >= points->GetCount())
        return;
    points->RemoveAt(index);
    if (points->GetCount() == 0)
        m_pLink->DeletePoints();
}

void CLinkRef::DrawShifted(
    Gdiplus::Graphics* graphics, float dx, float dy, float zoom, bool drag, float x, float y) const
{
    if (!m_pLink || !graphics)
        return;
    graphics->TranslateTransform(-dx, -dy);
    m_pLink->Draw(graphics, zoom, drag, x, y);
    graphics->TranslateTransform(dx, dy);
}
