#pragma once
// An area of the plane built from rectangles and paths by the six combine
// operations. Kept as a small tree of operations on float geometry, so that
// transforms apply exactly; it is turned into pixels (a coverage mask) only
// when used as a clip or filled. Bounds are conservative where an exact
// answer would need the pixels.
//
// Pixel rule (GDI+ places pixel centres on integer coordinates): an
// axis-aligned rectangle covers pixel i when ceil(x) <= i < ceil(x + width);
// any other outline covers the pixels whose centres it contains.
#include <memory>

#include "platform/gdiplus/GdiPlusTypes.h"

namespace Gdiplus {

class GraphicsPath;
class Graphics;
class Matrix;
struct RegionNode;

class Region {
public:
    Region(); // infinite
    explicit Region(const RectF& rect);
    explicit Region(const Rect& rect);
    explicit Region(const GraphicsPath* path);
    Region(const Region& other);
    Region& operator=(const Region& other);
    ~Region();

    Region* Clone() const;
    Status MakeInfinite();
    Status MakeEmpty();

    Status Intersect(const RectF& rect);
    Status Intersect(const Rect& rect);
    Status Intersect(const GraphicsPath* path);
    Status Intersect(const Region* region);
    Status Union(const RectF& rect);
    Status Union(const Rect& rect);
    Status Union(const GraphicsPath* path);
    Status Union(const Region* region);
    Status Xor(const RectF& rect);
    Status Xor(const Rect& rect);
    Status Xor(const GraphicsPath* path);
    Status Xor(const Region* region);
    // This minus the argument.
    Status Exclude(const RectF& rect);
    Status Exclude(const Rect& rect);
    Status Exclude(const GraphicsPath* path);
    Status Exclude(const Region* region);
    // The argument minus this.
    Status Complement(const RectF& rect);
    Status Complement(const Rect& rect);
    Status Complement(const GraphicsPath* path);
    Status Complement(const Region* region);
    // Combines with `other` by a CombineMode (Replace takes `other`).
    Status Combine(const Region& other, CombineMode mode);

    Status Translate(REAL dx, REAL dy);
    Status Translate(INT dx, INT dy);
    Status Transform(const Matrix* matrix);

    // Region coordinates; the Graphics is accepted for the GDI+ signature and
    // not needed. An infinite region gives the GDI+ infinite rectangle
    // (-4194304, -4194304, 8388608, 8388608); an empty one (0, 0, 0, 0).
    Status GetBounds(RectF* rect, const Graphics* g) const;
    Status GetBounds(Rect* rect, const Graphics* g) const;
    BOOL IsEmpty(const Graphics* g) const;
    BOOL IsInfinite(const Graphics* g) const;
    BOOL IsVisible(const PointF& point, const Graphics* g = nullptr) const;
    BOOL IsVisible(REAL x, REAL y, const Graphics* g = nullptr) const;

    Status GetLastStatus() const { return m_lastStatus; }

private:
    friend struct RegionAccess;

    Status SetStatus(Status status) const { return m_lastStatus = status; }
    Status CombineNode(std::shared_ptr<const RegionNode> other, CombineMode mode);

    std::shared_ptr<const RegionNode> m_root;
    mutable Status m_lastStatus = Ok;
};

} // namespace Gdiplus
