// CLinkRef: the schematic editor's reference to a link (the hover state, a
// chosen link, the undo actions hold it by value), and the link's geometry
// in the editor: pins, bend points, the drawn shape as a polyline, hit
// tests, and the editing of bend points.
//
// Conventions:
// - A null reference answers 0, -1, false, an empty list or an empty
//   rectangle and changes nothing.
// - Pixels are grid squares times the zoom; bend points are stored in grid
//   squares as bytes. A pixel point becomes a bend point as (x / zoom + 0.5,
//   y / zoom + 0.5) truncated and held within the canvas, 0 to 255, so that
//   a point dragged off the canvas stays on its edge instead of wrapping.
// - The polyline is the one CLink::Draw draws (core/draw/LinkRoute.h): the
//   cardinal spline of the "Link Curvature" tension through the pins and
//   bend points, flattened at the zoom. The link keeps it with its bend
//   points, so the hit test over a module's links does not flatten again
//   on every mouse move.
//
// Everything here runs on the GUI thread [gui].
#pragma once

#include <vector>

#include "platform/gdiplus/GdiPlusTypes.h"

class CLink;

namespace Gdiplus {
class Graphics;
}

class CLinkRef {
public:
    CLinkRef() = default;
    explicit CLinkRef(CLink* link) : m_pLink(link) { }

    bool IsEmpty() const { return m_pLink == nullptr; }
    bool operator==(const CLinkRef& other) const { return m_pLink == other.m_pLink; }
    bool operator!=(const CLinkRef& other) const { return m_pLink != other.m_pLink; }

    // The window's tolerance for a click on a link, in pixels.
    static float HitTolerance(float zoom) { return zoom / 8.0f + 4.0f; }

    // ===== Pins and bend points ============================================
    Gdiplus::PointF GetStartPoint(float zoom) const;
    Gdiplus::PointF GetEndPoint(float zoom) const;
    // The link has a bend-point list (possibly emptied).
    bool HasPointList() const;
    std::vector<Gdiplus::PointF> GetBendPoints(float zoom) const;
    // Replaces the bend points by the pixel points; an empty list deletes
    // the bend-point list (the link is drawn straight).
    void SetBendPoints(const std::vector<Gdiplus::PointF>& points, float zoom) const;
    // Start pin, bend points, end pin.
    std::vector<Gdiplus::PointF> GetPathPoints(float zoom) const;

    // ===== The drawn shape =================================================
    std::vector<Gdiplus::PointF> GetPolyline(float zoom) const;
    // The curve's bounding rectangle: the spline's bounds with bend points,
    // the rectangle spanned by the pins without.
    Gdiplus::RectF GetBounds(float zoom) const;

    // ===== Hit tests =======================================================
    // The first polyline segment passing within the tolerance of the point,
    // the point projecting onto it (0 <= t <= 1); its index, with the
    // nearest point on it and t. A segment of zero length is never hit; -1
    // when none is.
    int HitSegment(float px, float py, float tolerance, float zoom, Gdiplus::PointF* nearest = nullptr,
        float* t = nullptr) const;
    bool IsPointOnLink(float px, float py, float tolerance, float zoom) const;
    // The first bend point whose box of 2 zoom centred on it holds the point
    // (half-open); its index and pixel position, -1 when none.
    int HitBendPoint(float px, float py, float zoom, Gdiplus::PointF* point = nullptr) const;

    // ===== Editing bend points =============================================
    // A bend point where the user clicked on the curve (within a tolerance
    // of the zoom), placed in order along the curve; its index, or -1 when
    // the click is off the link.
    int InsertBendPoint(float px, float py, float zoom) const;
    // The index a bend point at the point would take along the curve, the
    // curve found within the tolerance; -1, when the point is off the link.
    int FindBendInsertIndex(float px, float py, float tolerance, float zoom) const;
    // Nothing for an index outside the points.
    void MoveBendPoint(int index, float px, float py, float zoom) const;
    // The last point removed leaves the link without bend-point list.
    void RemoveBendPoint(int index) const;

    // CLink::Draw with the world transform moved by (-dx, -dy) for the call.
    void DrawShifted(Gdiplus::Graphics* graphics, float dx, float dy, float zoom, bool drag, float x,
        float y) const;

    CLink* m_pLink = nullptr;
};
