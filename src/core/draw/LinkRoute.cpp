/*
 * Works out a link's points at a zoom and the polyline of the curve through them. LinkRoute
 * collects the scaled corners, FlattenLinkRoute turns them into line segments, and
 * FlattenedLinkRoute joins the two and keeps the result in the link's CLinkPoints, so that
 * repeated calls with nothing changed skip the spline work.
 */
#include "core/draw/LinkRoute.h"

#include "core/graph/GraphSettings.h"
#include "core/graph/InConnector.h"
#include "core/graph/InstModuleBase.h"
#include "core/graph/Link.h"
#include "core/graph/OutConnector.h"
#include "platform/gdiplus/GraphicsPath.h"

using Gdiplus::PointF;

namespace pf {

float LinkTension(const CLink& link)
{
    CInstModuleBase* module = link.GetModule();
    return GetGraphSettings(module ? module->GetRoot() : nullptr).linkCurvature;
}

std::vector<PointF> LinkRoute(const CLink& link, float zoom)
{
    const COutConnector* start = link.GetStart();
    const CInConnector* end = link.GetEnd();
    if (!start || !end)
        return {};
    std::vector<PointF> route{PointF(float(start->GetX()) * zoom, float(start->GetY()) * zoom)};
    if (const CLinkPoints* points = link.GetPoints())
        for (int i = 0; i < points->GetCount(); ++i)
            route.emplace_back(float(points->GetX(i)) * zoom, float(points->GetY(i)) * zoom);
    route.emplace_back(float(end->GetX()) * zoom, float(end->GetY()) * zoom);
    return route;
}

std::vector<PointF> FlattenLinkRoute(const std::vector<PointF>& route, float tension)
{
    // Two points have no bend to curve, so the route already is its polyline.
    if (route.size() < 3)
        return route;
    Gdiplus::GraphicsPath path;
    path.AddCurve(route.data(), int(route.size()), tension);
    path.Flatten(nullptr, 1.0f);
    std::vector<PointF> points(size_t(path.GetPointCount()));
    // CLink::Draw reads the second and the last but one point, so a path that yielded fewer than
    // two points is answered with the route itself.
    if (points.size() < 2)
        return route;
    path.GetPathPoints(points.data(), int(points.size()));
    return points;
}

const std::vector<PointF>& FlattenedLinkRoute(const CLink& link, float zoom, std::vector<PointF>& straight)
{
    const CLinkPoints* points = link.GetPoints();
    const COutConnector* start = link.GetStart();
    const CInConnector* end = link.GetEnd();
    if (!points || points->GetCount() == 0 || !start || !end) {
        // Without bend points the result goes into the caller's vector, which must outlive the
        // returned reference. With an end missing it is empty.
        straight = LinkRoute(link, zoom);
        return straight;
    }
    // The kept copy is filled in here even though the link is const.
    CLinkPoints::FlatRoute& kept = points->GetFlatRoute();
    const float tension = LinkTension(link);
    // Pins are compared unscaled, since the zoom is compared separately. The bend points are not
    // compared, so whatever changes them has to empty kept.points.
    const bool same = !kept.points.empty() && kept.zoom == zoom && kept.tension == tension
        && kept.startX == start->GetX() && kept.startY == start->GetY() && kept.endX == end->GetX()
        && kept.endY == end->GetY();
    if (!same) {
        kept.points = FlattenLinkRoute(LinkRoute(link, zoom), tension);
        kept.zoom = zoom;
        kept.tension = tension;
        kept.startX = start->GetX();
        kept.startY = start->GetY();
        kept.endX = end->GetX();
        kept.endY = end->GetY();
    }
    return kept.points;
}

} // namespace pf
