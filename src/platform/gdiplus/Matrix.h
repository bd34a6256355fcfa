#pragma once
// Affine transformation with the GDI+ conventions: points are row vectors,
// p' = p x M, with M = | m11 m12 0 |
//                      | m21 m22 0 |
//                      | dx  dy  1 |
// Prepend applies the new transformation before the existing one, Append after
// it. Angles are degrees, clockwise on the screen (y grows downwards).
//
// A matrix never becomes singular or non-finite: a call that would make it so
// leaves it unchanged and reports InvalidParameter, because such a matrix
// silently stops all later drawing once it reaches the renderer.
#include "platform/gdiplus/GdiPlusTypes.h"

namespace Gdiplus {

class Matrix {
public:
    Matrix();
    Matrix(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy);

    Matrix* Clone() const;

    // m receives m11, m12, m21, m22, dx, dy.
    Status GetElements(REAL* m) const;
    Status SetElements(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy);
    REAL OffsetX() const;
    REAL OffsetY() const;

    Status Reset();
    Status Multiply(const Matrix* matrix, MatrixOrder order = MatrixOrderPrepend);
    Status Translate(REAL offsetX, REAL offsetY, MatrixOrder order = MatrixOrderPrepend);
    Status Scale(REAL scaleX, REAL scaleY, MatrixOrder order = MatrixOrderPrepend);
    Status Rotate(REAL angle, MatrixOrder order = MatrixOrderPrepend);
    Status RotateAt(REAL angle, const PointF& center, MatrixOrder order = MatrixOrderPrepend);
    Status Shear(REAL shearX, REAL shearY, MatrixOrder order = MatrixOrderPrepend);
    Status Invert();

    Status TransformPoints(PointF* pts, INT count = 1) const;
    // Integer points are rounded to the nearest whole number.
    Status TransformPoints(Point* pts, INT count = 1) const;
    // Vectors ignore the translation.
    Status TransformVectors(PointF* pts, INT count = 1) const;
    Status TransformVectors(Point* pts, INT count = 1) const;

    BOOL IsInvertible() const;
    BOOL IsIdentity() const;
    BOOL Equals(const Matrix* matrix) const;

    Status GetLastStatus() const { return m_lastStatus; }

private:
    friend struct MatrixAccess;

    // Elements in double precision, in the renderer's order.
    struct Elements {
        double xx, yx, xy, yy, x0, y0;
    };

    Status SetStatus(Status status) const { return m_lastStatus = status; }
    Status Combine(const Elements& t, MatrixOrder order);

    Elements m_e;
    mutable Status m_lastStatus = Ok;
};

} // namespace Gdiplus
