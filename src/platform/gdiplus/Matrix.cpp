/*
 * Implements the affine matrix on top of cairo's matrix functions, with the elements kept as six
 * numbers in cairo's order. Changes are computed on a cairo copy and stored through
 * MatrixAccess::Assign, which takes only usable results, so a refused operation leaves the
 * previous matrix in place. Translate, Scale, Rotate, RotateAt and Shear build one elementary
 * transform and pass it to Combine, which multiplies it in on the side that the order asks for.
 * Outcomes are recorded through SetStatus, also by the const queries.
 */
#include "platform/gdiplus/Matrix.h"

#include <cfloat>
#include <algorithm>
#include <cmath>

#include "platform/gdiplus/Access_p.h"

namespace Gdiplus {

namespace {

bool Finite(double v) { return std::isfinite(v); }

cairo_matrix_t Translation(double dx, double dy)
{
    cairo_matrix_t t;
    cairo_matrix_init_translate(&t, dx, dy);
    return t;
}

cairo_matrix_t Rotation(double degrees)
{
    // Exact quarter turns keep axis-aligned geometry axis-aligned.
    double turns = degrees / 90.0;
    cairo_matrix_t t;
    // Whole quarter turns take sine and cosine from a table, as M_PI is inexact and would leave
    // tiny non-zero terms. For 450 degrees, turns is 5 and q is 1, giving s = 1 and c = 0. For
    // -90, fmod keeps the sign, so q is -1 and becomes 3: s = -1, c = 0.
    if (turns == std::floor(turns)) {
        static const double sines[4] = {0, 1, 0, -1};
        long q = long(std::fmod(turns, 4.0));
        if (q < 0)
            q += 4;
        // The cosine is the sine one quarter turn further on; the modulo wraps index 4 back to 0.
        double s = sines[q], c = sines[(q + 1) % 4];
        cairo_matrix_init(&t, c, s, -s, c, 0, 0);
    } else {
        cairo_matrix_init_rotate(&t, degrees * M_PI / 180.0);
    }
    return t;
}

void StorePoint(PointF& p, double x, double y) { p = PointF(REAL(x), REAL(y)); }
// Integer points are rounded to nearest with halves away from zero: 2.5 becomes 3 and -2.5 becomes
// -3.
void StorePoint(Point& p, double x, double y) { p = Point(int(std::lround(x)), int(std::lround(y))); }

// Maps each point in place with `map` (the point or the distance transform
// of cairo); false, touching nothing, for no points.
template <class P>
bool MapPoints(const Matrix& matrix, P* pts, INT count,
               void (*map)(const cairo_matrix_t*, double*, double*))
{
    if (!pts || count <= 0)
        return false;
    cairo_matrix_t c = MatrixAccess::ToCairo(matrix);
    for (INT i = 0; i < count; ++i) {
        // Both coordinates are copied out first, since the map needs the old x and y together and
        // overwrites what it is given.
        double x = pts[i].X, y = pts[i].Y;
        map(&c, &x, &y);
        StorePoint(pts[i], x, y);
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// MatrixAccess
// ---------------------------------------------------------------------------
cairo_matrix_t MatrixAccess::ToCairo(const Matrix& m)
{
    cairo_matrix_t c;
    cairo_matrix_init(&c, m.m_e.xx, m.m_e.yx, m.m_e.xy, m.m_e.yy, m.m_e.x0, m.m_e.y0);
    return c;
}

// Usable: finite, and neither it nor its inverse scales by more than a
// million. Anything closer to singular shrinks a pixel below a millionth (or
// blows it up beyond a million pixels) and only makes the renderer fail or
// crawl; GDI+'s single precision gives up in the same neighbourhood.
bool MatrixAccess::IsUsable(const cairo_matrix_t& c)
{
    constexpr double kMaxScale = 1e6;
    auto linear = [](const cairo_matrix_t& m) {
        return std::max(std::max(std::fabs(m.xx), std::fabs(m.yx)), std::max(std::fabs(m.xy), std::fabs(m.yy)));
    };
    // The offsets are compared as !(x <= FLT_MAX) so that NaN fails as well as infinity; they must
    // fit the single precision that GetElements returns. The linear part is checked for finiteness
    // first because std::max does not reliably pass a NaN on.
    if (!Finite(c.xx) || !Finite(c.yx) || !Finite(c.xy) || !Finite(c.yy) || !(std::fabs(c.x0) <= FLT_MAX)
        || !(std::fabs(c.y0) <= FLT_MAX) || linear(c) > kMaxScale)
        return false;
    cairo_matrix_t inverse = c;
    if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS)
        return false;
    // The inverse catches matrices that shrink too far: a scale of 1e-7 passes the first test, but
    // its inverse scales by 1e7 and is refused.
    return linear(inverse) <= kMaxScale && std::fabs(inverse.x0) <= FLT_MAX && std::fabs(inverse.y0) <= FLT_MAX;
}

// Stores `c` only when it is usable; otherwise returns false with `m` unchanged, which the callers
// rely on to keep their old elements.
bool MatrixAccess::Assign(Matrix& m, const cairo_matrix_t& c)
{
    if (!IsUsable(c))
        return false;
    m.m_e = {c.xx, c.yx, c.xy, c.yy, c.x0, c.y0};
    return true;
}

// ---------------------------------------------------------------------------
// Matrix
// ---------------------------------------------------------------------------
Matrix::Matrix() : m_e{1, 0, 0, 1, 0, 0} {}

// Starts as identity because SetElements may refuse the values and store nothing; the matrix is
// then still valid, and the status tells of the refusal.
Matrix::Matrix(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy) : m_e{1, 0, 0, 1, 0, 0}
{
    SetElements(m11, m12, m21, m22, dx, dy);
}

Matrix* Matrix::Clone() const
{
    // The copy is allocated with new and belongs to the caller. Only the elements are carried over
    // explicitly, not the status.
    Matrix* copy = new Matrix();
    copy->m_e = m_e;
    return copy;
}

Status Matrix::GetElements(REAL* m) const
{
    if (!m)
        return SetStatus(InvalidParameter);
    // `m` needs room for six values, written in the order SetElements takes them. The elements are
    // narrowed to REAL here, so reading them and setting them again can lose precision.
    m[0] = REAL(m_e.xx);
    m[1] = REAL(m_e.yx);
    m[2] = REAL(m_e.xy);
    m[3] = REAL(m_e.yy);
    m[4] = REAL(m_e.x0);
    m[5] = REAL(m_e.y0);
    return SetStatus(Ok);
}

Status Matrix::SetElements(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy)
{
    cairo_matrix_t c;
    cairo_matrix_init(&c, m11, m12, m21, m22, dx, dy);
    return SetStatus(MatrixAccess::Assign(*this, c) ? Ok : InvalidParameter);
}

REAL Matrix::OffsetX() const { return REAL(m_e.x0); }
REAL Matrix::OffsetY() const { return REAL(m_e.y0); }

Status Matrix::Reset()
{
    m_e = {1, 0, 0, 1, 0, 0};
    return SetStatus(Ok);
}

Status Matrix::Combine(const Elements& t, MatrixOrder order)
{
    if (order != MatrixOrderPrepend && order != MatrixOrderAppend)
        return SetStatus(InvalidParameter);
    // Both operands are copied before anything is stored, so `t` may be this matrix's own
    // elements, as in Multiply(this). With a matrix that moves by 10 in x, scaling by 2 takes x =
    // 1 to 12 when prepended (scaled, then moved) and to 22 when appended.
    cairo_matrix_t self = MatrixAccess::ToCairo(*this), other, result;
    cairo_matrix_init(&other, t.xx, t.yx, t.xy, t.yy, t.x0, t.y0);
    // cairo_matrix_multiply(r, a, b) applies a first, then b.
    if (order == MatrixOrderPrepend)
        cairo_matrix_multiply(&result, &other, &self);
    else
        cairo_matrix_multiply(&result, &self, &other);
    return SetStatus(MatrixAccess::Assign(*this, result) ? Ok : InvalidParameter);
}

Status Matrix::Multiply(const Matrix* matrix, MatrixOrder order)
{
    if (!matrix)
        return SetStatus(InvalidParameter);
    return Combine(matrix->m_e, order);
}

Status Matrix::Translate(REAL offsetX, REAL offsetY, MatrixOrder order)
{
    cairo_matrix_t t = Translation(offsetX, offsetY);
    return Combine({t.xx, t.yx, t.xy, t.yy, t.x0, t.y0}, order);
}

Status Matrix::Scale(REAL scaleX, REAL scaleY, MatrixOrder order)
{
    // A zero factor makes the product singular, so Combine refuses it and the matrix stays as it
    // was.
    return Combine({scaleX, 0, 0, scaleY, 0, 0}, order);
}

Status Matrix::Rotate(REAL angle, MatrixOrder order)
{
    // Checked before Rotation, which converts the number of quarter turns to an integer.
    if (!Finite(angle))
        return SetStatus(InvalidParameter);
    cairo_matrix_t t = Rotation(angle);
    return Combine({t.xx, t.yx, t.xy, t.yy, t.x0, t.y0}, order);
}

Status Matrix::RotateAt(REAL angle, const PointF& center, MatrixOrder order)
{
    if (!Finite(angle) || !Finite(center.X) || !Finite(center.Y))
        return SetStatus(InvalidParameter);
    // The rotation about the centre: translate(-c), rotate, translate(c).
    cairo_matrix_t toOrigin = Translation(-center.X, -center.Y), rotation = Rotation(angle);
    // The centre stays fixed: with centre (10, 0) and 90 degrees, the origin goes to (-10, 0),
    // then (0, -10), then (10, -10). The three steps are joined first so that `order` applies to
    // them as one transform.
    cairo_matrix_t back = Translation(center.X, center.Y), step, t;
    cairo_matrix_multiply(&step, &toOrigin, &rotation);
    cairo_matrix_multiply(&t, &step, &back);
    return Combine({t.xx, t.yx, t.xy, t.yy, t.x0, t.y0}, order);
}

Status Matrix::Shear(REAL shearX, REAL shearY, MatrixOrder order)
{
    // GDI+: x' = x + shearX * y, y' = shearY * x + y.
    return Combine({1, shearY, shearX, 1, 0, 0}, order);
}

Status Matrix::Invert()
{
    cairo_matrix_t c = MatrixAccess::ToCairo(*this);
    if (cairo_matrix_invert(&c) != CAIRO_STATUS_SUCCESS)
        return SetStatus(InvalidParameter);
    // Inverting works on a copy, so a failure at either step keeps the old matrix.
    return SetStatus(MatrixAccess::Assign(*this, c) ? Ok : InvalidParameter);
}

Status Matrix::TransformPoints(PointF* pts, INT count) const
{
    return SetStatus(MapPoints(*this, pts, count, cairo_matrix_transform_point) ? Ok : InvalidParameter);
}

Status Matrix::TransformPoints(Point* pts, INT count) const
{
    return SetStatus(MapPoints(*this, pts, count, cairo_matrix_transform_point) ? Ok : InvalidParameter);
}

Status Matrix::TransformVectors(PointF* pts, INT count) const
{
    // The distance transform leaves out the translation, so vectors are scaled, rotated and
    // sheared but not moved.
    return SetStatus(MapPoints(*this, pts, count, cairo_matrix_transform_distance) ? Ok : InvalidParameter);
}

Status Matrix::TransformVectors(Point* pts, INT count) const
{
    return SetStatus(MapPoints(*this, pts, count, cairo_matrix_transform_distance) ? Ok : InvalidParameter);
}

BOOL Matrix::IsInvertible() const
{
    SetStatus(Ok);
    return MatrixAccess::IsUsable(MatrixAccess::ToCairo(*this)) ? TRUE : FALSE;
}

BOOL Matrix::IsIdentity() const
{
    SetStatus(Ok);
    // An exact comparison: a matrix brought back near identity by rounding operations does not
    // count.
    return m_e.xx == 1 && m_e.yx == 0 && m_e.xy == 0 && m_e.yy == 1 && m_e.x0 == 0 && m_e.y0 == 0;
}

BOOL Matrix::Equals(const Matrix* matrix) const
{
    if (!matrix) {
        SetStatus(InvalidParameter);
        return FALSE;
    }
    SetStatus(Ok);
    const Elements& o = matrix->m_e;
    // Also exact, on the stored elements, so two matrices reached by different steps can differ in
    // the last bits.
    return m_e.xx == o.xx && m_e.yx == o.yx && m_e.xy == o.xy && m_e.yy == o.yy && m_e.x0 == o.x0
        && m_e.y0 == o.y0;
}

} // namespace Gdiplus
