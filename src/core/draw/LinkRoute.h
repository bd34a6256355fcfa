// The shape of a link as the schematic draws it: the route from the start
// pin through the bend points to the end pin, laid as a cardinal spline and
// flattened into a polyline. CLink::Draw and the editor's link geometry
// (hit tests, bounds) read the same polyline, so what is hit is what is
// drawn. Everything here runs on the GUI thread [gui].
#pragma once

#include <vector>

#include "platform/gdiplus/GdiPlusTypes.h"

class CLink;

namespace pf {

// The tension of the link's curves: the "Link Curvature" setting as the
// link's engine reads it.
float LinkTension(const CLink& link);

// Start pin, bend points, end pin, each times the zoom; empty for a link
// that lacks either end.
std::vector<Gdiplus::PointF> LinkRoute(const CLink& link, float zoom);

// The route as a cardinal spline of the tension draws it, flattened with a
// flatness of one unit of the route's own space; a route of fewer than
// three points, or one the path cannot flatten, as it is.
std::vector<Gdiplus::PointF> FlattenLinkRoute(const std::vector<Gdiplus::PointF>& route, float tension);

// FlattenLinkRoute of the link's route at the zoom and its tension. A link
// with bend points keeps the answer with them until the points, a pin, the
// zoom or the tension change; the reference is valid until the next call
// for the same link or a change of its points. A link without bend points
// answers its two pins (in `straight`, which the answer then refers to).
const std::vector<Gdiplus::PointF>& FlattenedLinkRoute(
    const CLink& link, float zoom, std::vector<Gdiplus::PointF>& straight);

} // namespace pf
