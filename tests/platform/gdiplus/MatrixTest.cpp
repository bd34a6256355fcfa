/*
 * Checks a 2D affine matrix by building it from elements or from transforms, then mapping points
 * through it and comparing them with values worked out by hand. Results that depend on rounding
 * are compared with a small tolerance, while quarter turns and round trips by powers of two are
 * compared exactly. The last test covers refusal: a call whose result would be singular,
 * non-finite or too extreme returns InvalidParameter and leaves the elements as they were.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/gdiplus/Matrix.h"

using namespace Gdiplus;

namespace {

// Works on a local point because TransformPoints overwrites its input; the count of 1 matches that
// single point.
PointF Map(const Matrix& m, REAL x, REAL y)
{
    PointF p(x, y);
    m.TransformPoints(&p, 1);
    return p;
}

// The tolerance absorbs REAL rounding, for example in sines and cosines. Tests that need exact
// values compare the coordinates directly.
void ExpectPoint(const PointF& p, REAL x, REAL y)
{
    EXPECT_NEAR(x, p.X, 1e-4);
    EXPECT_NEAR(y, p.Y, 1e-4);
}

} // namespace

TEST(MatrixTest, ElementsInGdiplusOrder)
{
    Matrix m(1, 2, 3, 4, 5, 6);
    REAL e[6];
    EXPECT_EQ(Ok, m.GetElements(e));
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(REAL(i + 1), e[i]);
    EXPECT_FLOAT_EQ(5, m.OffsetX());
    EXPECT_FLOAT_EQ(6, m.OffsetY());
    // Row vector times matrix: x' = x m11 + y m21 + dx, y' = x m12 + y m22 + dy.
    ExpectPoint(Map(m, 1, 1), 1 + 3 + 5, 2 + 4 + 6);
}

TEST(MatrixTest, PrependAppliesFirstAppendAppliesLast)
{
    Matrix prepend;
    prepend.Translate(10, 0);
    // (1, 1) is scaled to (2, 2) and then moved to (12, 2).
    prepend.Scale(2, 2); // prepend: scale first, then translate
    ExpectPoint(Map(prepend, 1, 1), 12, 2);

    Matrix append;
    append.Translate(10, 0);
    // (1, 1) is moved to (11, 1) and then scaled to (22, 2), so the translation is doubled as
    // well.
    append.Scale(2, 2, MatrixOrderAppend); // translate first, then scale
    ExpectPoint(Map(append, 1, 1), 22, 2);

    Matrix other;
    other.Translate(0, 5);
    Matrix m;
    m.Scale(3, 3);
    // Appended, so (1, 1) becomes (3, 3) first and then (3, 8); prepending would give (3, 18).
    m.Multiply(&other, MatrixOrderAppend);
    ExpectPoint(Map(m, 1, 1), 3, 8);
    // 7 is not a matrix order, so the call must be refused.
    EXPECT_EQ(InvalidParameter, m.Translate(1, 1, MatrixOrder(7)));
}

TEST(MatrixTest, RotationIsClockwiseOnScreenAndQuarterTurnsAreExact)
{
    Matrix m;
    m.Rotate(90);
    PointF p = Map(m, 1, 0);
    EXPECT_EQ(0.0f, p.X); // exactly: axis-aligned geometry stays axis-aligned
    EXPECT_EQ(1.0f, p.Y);
    m.Reset();
    // The same turn as +90, reached from the other side, and it must be just as exact.
    m.Rotate(-270);
    p = Map(m, 1, 0);
    EXPECT_EQ(0.0f, p.X);
    EXPECT_EQ(1.0f, p.Y);
    m.Reset();
    m.Rotate(30);
    ExpectPoint(Map(m, 1, 0), std::cos(M_PI / 6), std::sin(M_PI / 6));

    // Rotation about (2, 2) by 90 degrees takes (3, 2) to (2, 3).
    Matrix at;
    at.RotateAt(90, PointF(2, 2));
    ExpectPoint(Map(at, 3, 2), 2, 3);
}

TEST(MatrixTest, ShearVectorsInvertAndPoints)
{
    Matrix m;
    // x' = x + 2y, so (1, 1) gives x = 3 and y stays 1.
    m.Shear(2, 0);
    ExpectPoint(Map(m, 1, 1), 3, 1);

    Matrix t(2, 0, 0, 4, 100, 200);
    PointF v(1, 1);
    // Vectors ignore the offset: (1, 1) gives (2, 4), not (102, 204).
    t.TransformVectors(&v, 1);
    ExpectPoint(v, 2, 4);
    EXPECT_EQ(Ok, t.Invert());
    ExpectPoint(Map(t, 102, 204), 1, 1);

    Matrix r(1, 0, 0, 1, 0.5f, -0.5f);
    Point ip(1, 1);
    // The mapped values are 1.5 and 0.5, which round to 2 and 1.
    r.TransformPoints(&ip, 1);
    EXPECT_EQ(2, ip.X); // rounded to nearest, halves away from zero
    EXPECT_EQ(1, ip.Y);
    EXPECT_TRUE(Matrix().IsIdentity());
    EXPECT_FALSE(r.IsIdentity());
    // The clone is a heap object that the caller must delete.
    Matrix* copy = r.Clone();
    EXPECT_TRUE(copy->Equals(&r));
    delete copy;
}

TEST(MatrixTest, SingularAndNonFiniteResultsAreRefused)
{
    const REAL nan = std::numeric_limits<REAL>::quiet_NaN();
    Matrix m;
    m.Translate(3, 4);
    Matrix before;
    before.Translate(3, 4);

    EXPECT_EQ(InvalidParameter, m.Scale(0, 1));
    EXPECT_EQ(InvalidParameter, m.GetLastStatus());
    EXPECT_EQ(InvalidParameter, m.Scale(nan, 1));
    EXPECT_EQ(InvalidParameter, m.Translate(std::numeric_limits<REAL>::infinity(), 0));
    EXPECT_EQ(InvalidParameter, m.Rotate(nan));
    EXPECT_EQ(InvalidParameter, m.SetElements(1, 2, 2, 4, 0, 0)); // determinant 0
    EXPECT_EQ(InvalidParameter, m.Multiply(nullptr));
    // None of the refused calls above may leave a partial change behind.
    EXPECT_TRUE(m.Equals(&before));
    EXPECT_TRUE(m.IsInvertible());

    // A constructor cannot return a status, so the refusal is kept in GetLastStatus and the matrix
    // falls back to identity.
    Matrix singular(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(InvalidParameter, singular.GetLastStatus());
    EXPECT_TRUE(singular.IsIdentity());

    // Near-singular: neither the matrix nor its inverse may scale by more
    // than a million.
    Matrix tiny;
    EXPECT_EQ(Ok, tiny.Scale(1.0f / 1024, 1.0f / 1024));
    // Two such steps make 1/1048576, whose inverse would scale by 1048576, just over the limit.
    EXPECT_EQ(InvalidParameter, tiny.Scale(1.0f / 1024, 1.0f / 1024));
    EXPECT_EQ(InvalidParameter, tiny.Scale(1e-30f, 1));
    // Gives exact identity only if both refused scales left 1/1024 in place.
    EXPECT_EQ(Ok, tiny.Scale(1024, 1024));
    EXPECT_TRUE(tiny.IsIdentity());
    Matrix big;
    EXPECT_EQ(Ok, big.Scale(1e5f, 1e5f));
    // 1e5 * 100 is 1e7, over the limit for the matrix itself.
    EXPECT_EQ(InvalidParameter, big.Scale(100, 1));
    Matrix flat(1, 0, 0, 1e-7f, 0, 0); // elements small, the inverse huge
    EXPECT_EQ(InvalidParameter, flat.GetLastStatus());
}
