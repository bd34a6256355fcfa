/*
 * Checks regions built from rectangles and paths, combined by set operations and then transformed.
 * Two views of a region are tested: its bounds, and the membership of single probe points, which
 * tells apart shapes that share the same bounds. The operations change the region they are called
 * on, so table-driven tests build a fresh one for each case. Further tests cover emptiness,
 * refused arguments and the independence of copies.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/Matrix.h"
#include "platform/gdiplus/Region.h"

using namespace Gdiplus;

namespace {

// The null argument stands where a Graphics could be given; these tests need none.
RectF BoundsOf(const Region& r)
{
    RectF b;
    r.GetBounds(&b, nullptr);
    return b;
}

// The tolerance leaves room for REAL rounding after scaling and rotation.
void ExpectRect(const RectF& r, REAL x, REAL y, REAL w, REAL h)
{
    EXPECT_NEAR(x, r.X, 1e-3);
    EXPECT_NEAR(y, r.Y, 1e-3);
    EXPECT_NEAR(w, r.Width, 1e-3);
    EXPECT_NEAR(h, r.Height, 1e-3);
}

} // namespace

TEST(RegionTest, InfiniteEmptyAndRectangles)
{
    Region inf;
    EXPECT_TRUE(inf.IsInfinite(nullptr));
    EXPECT_FALSE(inf.IsEmpty(nullptr));
    // The infinite region reports a finite square from -2^22 to 2^22 on both axes, so its sides
    // are 2^23 = 8388608.
    ExpectRect(BoundsOf(inf), -4194304, -4194304, 8388608, 8388608);

    Region r(RectF(1, 2, 3, 4));
    ExpectRect(BoundsOf(r), 1, 2, 3, 4);
    r.MakeEmpty();
    EXPECT_TRUE(r.IsEmpty(nullptr));
    ExpectRect(BoundsOf(r), 0, 0, 0, 0);
    r.MakeInfinite();
    EXPECT_TRUE(r.IsInfinite(nullptr));

    Rect ib;
    Region frac(RectF(0.5f, 0.5f, 2, 2));
    // The integer overload rounds outwards: 0.5..2.5 becomes 0..3 on each axis, so no partly
    // covered pixel is lost.
    frac.GetBounds(&ib, nullptr);
    EXPECT_TRUE(ib.Equals(Rect(0, 0, 3, 3)));
}

TEST(RegionTest, BoundsOfCombinationsAreConservative)
{
    // A = (0, 0, 10, 10), B = (5, 5, 10, 10).
    struct Case {
        CombineMode mode;
        RectF bounds;
    };
    const Case cases[] = {
        {CombineModeReplace, RectF(5, 5, 10, 10)},
        {CombineModeIntersect, RectF(5, 5, 5, 5)},
        {CombineModeUnion, RectF(0, 0, 15, 15)},
        {CombineModeXor, RectF(0, 0, 15, 15)},
        {CombineModeExclude, RectF(0, 0, 10, 10)},
        {CombineModeComplement, RectF(5, 5, 10, 10)},
    };
    for (const Case& k : cases) {
        Region a(RectF(0, 0, 10, 10));
        // Combine takes a as the left operand and stores the result in it. Exclude is therefore A
        // without B, and Complement is B without A.
        EXPECT_EQ(Ok, a.Combine(Region(RectF(5, 5, 10, 10)), k.mode));
        SCOPED_TRACE(int(k.mode));
        ExpectRect(BoundsOf(a), k.bounds.X, k.bounds.Y, k.bounds.Width, k.bounds.Height);
    }
}

TEST(RegionTest, MembershipFollowsEachOperation)
{
    // Probes: A only (2, 2), both (7, 7), B only (12, 12), neither (20, 2).
    struct Case {
        const char* name;
        // The member type picks the RectF overload of each operation, so one loop can run all
        // five.
        Status (Region::*op)(const RectF&);
        bool aOnly, both, bOnly, neither;
    };
    const Case cases[] = {
        {"intersect", &Region::Intersect, false, true, false, false},
        {"union", &Region::Union, true, true, true, false},
        {"xor", &Region::Xor, true, false, true, false},
        {"exclude", &Region::Exclude, true, false, false, false},
        {"complement", &Region::Complement, false, false, true, false},
    };
    for (const Case& k : cases) {
        Region a(RectF(0, 0, 10, 10));
        (a.*k.op)(RectF(5, 5, 10, 10));
        // Names the operation in a failure message, since the checks are shared by all cases.
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.aOnly, bool(a.IsVisible(2, 2)));
        EXPECT_EQ(k.both, bool(a.IsVisible(7, 7)));
        EXPECT_EQ(k.bOnly, bool(a.IsVisible(12, 12)));
        EXPECT_EQ(k.neither, bool(a.IsVisible(20, 2)));
    }
    // Complement of an infinite region with anything is empty; union with it infinite.
    Region inf;
    // Complement keeps the part of the rectangle outside the region, and nothing lies outside an
    // infinite one.
    inf.Complement(RectF(0, 0, 5, 5));
    EXPECT_TRUE(inf.IsEmpty(nullptr));
    Region u(RectF(0, 0, 5, 5));
    Region everything;
    u.Union(&everything);
    EXPECT_TRUE(u.IsInfinite(nullptr));
}

TEST(RegionTest, EmptinessLooksAtThePixelsOfOperations)
{
    Region disjoint(RectF(0, 0, 10, 10));
    disjoint.Intersect(RectF(20, 20, 5, 5));
    EXPECT_TRUE(disjoint.IsEmpty(nullptr));

    Region same(RectF(0, 0, 10, 10));
    // Both operands cover the same pixels, so Xor leaves none, although neither operand is empty.
    same.Xor(RectF(0, 0, 10, 10));
    EXPECT_TRUE(same.IsEmpty(nullptr));

    Region covered(RectF(2, 2, 4, 4));
    // The excluded rectangle covers 2..6 completely, so nothing is left.
    covered.Exclude(RectF(0, 0, 10, 10));
    EXPECT_TRUE(covered.IsEmpty(nullptr));

    Region ring(RectF(0, 0, 10, 10));
    // Here the smaller rectangle only cuts a hole, and the frame around it remains.
    ring.Exclude(RectF(2, 2, 4, 4));
    EXPECT_FALSE(ring.IsEmpty(nullptr));
}

TEST(RegionTest, PathsAndTransforms)
{
    GraphicsPath disc;
    disc.AddEllipse(RectF(0, 0, 20, 20));
    Region r(&disc);
    EXPECT_TRUE(r.IsVisible(10, 10));
    // (1, 1) lies inside the bounding square but about 12.7 from the centre (10, 10), beyond the
    // radius of 10.
    EXPECT_FALSE(r.IsVisible(1, 1));
    ExpectRect(BoundsOf(r), 0, 0, 20, 20);

    // The Scale component's round trip: scale, pass on, scale back.
    Region box(RectF(1, 2, 3, 4));
    Matrix up;
    up.Scale(8, 8);
    box.Transform(&up);
    ExpectRect(BoundsOf(box), 8, 16, 24, 32);
    Matrix down;
    // 1/8 is a power of two, so scaling back brings in no rounding of its own.
    down.Scale(1.0f / 8, 1.0f / 8);
    box.Transform(&down);
    ExpectRect(BoundsOf(box), 1, 2, 3, 4);

    // A quarter turn keeps a rectangle a rectangle; 45 degrees makes it an outline.
    Region turned(RectF(0, 0, 10, 4));
    Matrix quarter;
    // (x, y) goes to (-y, x), so the height 0..4 becomes x from -4 to 0, and the width 0..10
    // becomes y.
    quarter.Rotate(90);
    turned.Transform(&quarter);
    ExpectRect(BoundsOf(turned), -4, 0, 4, 10);
    Region diamond(RectF(-1, -1, 2, 2));
    Matrix eighth;
    eighth.Rotate(45);
    diamond.Transform(&eighth);
    // The corners of the square are sqrt(2) from its centre and land on the axes after the turn. A
    // point is inside while |x| + |y| is below about 1.414: (0, 1.3) is, (0.9, 0.9) with 1.8 is
    // not, though both lie within the bounds.
    const REAL h = REAL(std::sqrt(2.0));
    ExpectRect(BoundsOf(diamond), -h, -h, 2 * h, 2 * h);
    EXPECT_TRUE(diamond.IsVisible(0, 1.3f));
    EXPECT_FALSE(diamond.IsVisible(0.9f, 0.9f));

    // Transforms reach every leaf of an operation.
    Region ops(RectF(0, 0, 10, 10));
    ops.Exclude(RectF(2, 2, 2, 2));
    // The hole 2..4 moves to 102..104 along with the outer rectangle, so (103, 3) must still be
    // outside.
    ops.Translate(100, 0);
    EXPECT_TRUE(ops.IsVisible(101, 1));
    EXPECT_FALSE(ops.IsVisible(103, 3));
    EXPECT_FALSE(ops.IsVisible(1, 1));

    EXPECT_EQ(InvalidParameter, ops.Transform(nullptr));
    // The cast selects the path overload, as a null pointer has no type to choose one by.
    EXPECT_EQ(InvalidParameter, ops.Union(static_cast<const GraphicsPath*>(nullptr)));
    EXPECT_EQ(InvalidParameter, ops.Intersect(RectF(std::nanf(""), 0, 1, 1)));
    EXPECT_EQ(InvalidParameter, ops.Combine(Region(), CombineMode(9)));
}

TEST(RegionTest, CopiesAreIndependent)
{
    Region a(RectF(0, 0, 10, 10));
    Region* b = a.Clone();
    b->Translate(50, 0);
    ExpectRect(BoundsOf(a), 0, 0, 10, 10);
    ExpectRect(BoundsOf(*b), 50, 0, 10, 10);
    delete b;
    // The copy constructor must copy as deeply as Clone does: the union on c must not reach a.
    Region c = a;
    c.Union(RectF(20, 0, 5, 5));
    ExpectRect(BoundsOf(a), 0, 0, 10, 10);
}
