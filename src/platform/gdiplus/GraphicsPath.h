#pragma once
// A path of figures made of lines and cubic Béziers, held as GDI+ holds it:
// points with a type byte each (PathPointType). Lines, arcs, Béziers and
// curves continue the current figure (joined to its last point by a line);
// rectangles, ellipses, pies and polygons are closed figures of their own.
#include <vector>

#include "platform/gdiplus/GdiPlusTypes.h"

namespace Gdiplus {

class Matrix;
class Pen;
class Graphics;

class GraphicsPath {
public:
    explicit GraphicsPath(FillMode fillMode = FillModeAlternate);
    // Points and PathPointType bytes as GetPathPoints/GetPathTypes give them.
    GraphicsPath(const PointF* points, const BYTE* types, INT count,
                 FillMode fillMode = FillModeAlternate);
    GraphicsPath(const GraphicsPath&) = default;
    GraphicsPath& operator=(const GraphicsPath&) = default;

    GraphicsPath* Clone() const;
    Status Reset();
    FillMode GetFillMode() const { return m_fillMode; }
    Status SetFillMode(FillMode fillMode);

    Status StartFigure();
    Status CloseFigure();
    Status CloseAllFigures();

    Status AddLine(const PointF& pt1, const PointF& pt2);
    Status AddLine(REAL x1, REAL y1, REAL x2, REAL y2);
    Status AddLine(const Point& pt1, const Point& pt2);
    Status AddLine(INT x1, INT y1, INT x2, INT y2);
    Status AddLines(const PointF* points, INT count);
    Status AddLines(const Point* points, INT count);

    // Angles in degrees, clockwise, measured as polar angles to the point on
    // the ellipse (not as the ellipse's parameter). |sweep| >= 360 adds the
    // whole ellipse. A box without area adds nothing (InvalidParameter).
    Status AddArc(const RectF& rect, REAL startAngle, REAL sweepAngle);
    Status AddArc(REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle);
    Status AddArc(const Rect& rect, REAL startAngle, REAL sweepAngle);

    Status AddBezier(const PointF& pt1, const PointF& pt2, const PointF& pt3, const PointF& pt4);
    Status AddBezier(REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3, REAL x4, REAL y4);
    // count = 3n + 1 points.
    Status AddBeziers(const PointF* points, INT count);

    // Cardinal spline through the points (at least two); tension 0 gives
    // straight segments.
    Status AddCurve(const PointF* points, INT count);
    Status AddCurve(const PointF* points, INT count, REAL tension);
    Status AddCurve(const Point* points, INT count);
    Status AddCurve(const Point* points, INT count, REAL tension);
    // Closed cardinal spline through the points (at least three).
    Status AddClosedCurve(const PointF* points, INT count, REAL tension = 0.5f);

    // Width and height below 0 are refused; a rectangle without area adds nothing.
    Status AddRectangle(const RectF& rect);
    Status AddRectangle(const Rect& rect);
    Status AddRectangles(const RectF* rects, INT count);
    Status AddEllipse(const RectF& rect);
    Status AddEllipse(REAL x, REAL y, REAL width, REAL height);
    Status AddEllipse(const Rect& rect);
    Status AddPie(const RectF& rect, REAL startAngle, REAL sweepAngle);
    Status AddPie(REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle);
    Status AddPolygon(const PointF* points, INT count);
    Status AddPolygon(const Point* points, INT count);
    Status AddPath(const GraphicsPath* addingPath, BOOL connect);

    Status Transform(const Matrix* matrix);
    // Replaces every Bézier with line segments that stay within `flatness`
    // of it, after transforming by `matrix` when one is given.
    Status Flatten(const Matrix* matrix = nullptr, REAL flatness = 0.25f);

    // Bounds of the points (control points included) after `matrix`; a pen
    // widens them by half its width.
    Status GetBounds(RectF* bounds, const Matrix* matrix = nullptr, const Pen* pen = nullptr) const;
    INT GetPointCount() const { return INT(m_points.size()); }
    Status GetPathPoints(PointF* points, INT count) const;
    Status GetPathTypes(BYTE* types, INT count) const;
    Status GetLastPoint(PointF* lastPoint) const;
    // Inside the filled path, by the path's fill mode.
    BOOL IsVisible(REAL x, REAL y, const Graphics* g = nullptr) const;
    BOOL IsVisible(const PointF& point, const Graphics* g = nullptr) const;

    Status GetLastStatus() const { return m_lastStatus; }

private:
    friend struct PathAccess;

    Status SetStatus(Status status) const { return m_lastStatus = status; }
    // Appends points to the current figure (starting one when needed); the
    // first point is dropped when it repeats the figure's last point.
    void Continue(const PointF& first);
    void AppendBezierPoints(const PointF& c1, const PointF& c2, const PointF& end);
    void AppendArc(const RectF& rect, double startAngle, double sweepAngle);
    void AppendCurve(const PointF* points, INT count, REAL tension, bool closed);
    Status AddClosedPolygon(const std::vector<PointF>& points);

    std::vector<PointF> m_points;
    std::vector<BYTE> m_types;
    FillMode m_fillMode;
    bool m_startNewFigure = true;
    mutable Status m_lastStatus = Ok;
};

} // namespace Gdiplus
