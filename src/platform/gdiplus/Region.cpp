/*
 * Describes an area of the plane as a tree of immutable shapes and set operations, and tests,
 * measures or draws it. Combining and transforming build new nodes and replace the root, so
 * regions can share subtrees without seeing each other's changes. Bounds and point tests walk the
 * tree with coordinates, while drawing turns it into an alpha mask or, for pure intersections,
 * into a series of cairo clips. On pixels, boxes snap their edges and other outlines go by pixel
 * centres, so a point test and a mask can differ near an edge.
 */
#include "platform/gdiplus/Region.h"

#include <algorithm>
#include <cmath>

#include "platform/gdiplus/Access_p.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/Matrix.h"

namespace Gdiplus {

// One node of a region: a leaf outline or an operation on two regions.
// Nodes are immutable and shared between copies.
struct RegionNode {
    // The kind decides which of the fields below count. A Box has positive width and height,
    // because MakeBox turns others into Empty, and an Operation has both children set. Replace is
    // not stored as an operation, since Combine returns the new node instead.
    enum Kind { Empty, Infinite, Box, Outline, Operation };
    Kind kind = Empty;
    RectF box;                 // Box: an axis-aligned rectangle
    GraphicsPath outline;      // Outline: any closed path
    CombineMode op = CombineModeUnion; // Operation: left op right
    std::shared_ptr<const RegionNode> left, right;
};

namespace {

using NodePtr = std::shared_ptr<const RegionNode>;

// A rectangle edge that a transform put a hair beyond a whole pixel must not
// take the next pixel: ceil() is applied with this much slack.
constexpr double kSnapSlack = 1.0 / 1024;

// The GDI+ bounds of an infinite region.
const RectF kInfiniteBounds(-4194304.0f, -4194304.0f, 8388608.0f, 8388608.0f);

NodePtr MakeLeaf(RegionNode::Kind kind)
{
    auto n = std::make_shared<RegionNode>();
    n->kind = kind;
    return n;
}

NodePtr MakeBox(const RectF& r)
{
    // Zero and negative sizes become Empty. A NaN size would pass this test, so the public entry
    // points call FiniteRect first.
    if (r.Width <= 0 || r.Height <= 0)
        return MakeLeaf(RegionNode::Empty);
    auto n = std::make_shared<RegionNode>();
    n->kind = RegionNode::Box;
    n->box = r;
    return n;
}

NodePtr MakeOutline(const GraphicsPath& path)
{
    if (path.GetPointCount() == 0)
        return MakeLeaf(RegionNode::Empty);
    auto n = std::make_shared<RegionNode>();
    n->kind = RegionNode::Outline;
    n->outline = path;
    return n;
}

bool FiniteRect(const RectF& r)
{
    return std::isfinite(r.X) && std::isfinite(r.Y) && std::isfinite(r.Width) && std::isfinite(r.Height);
}

// Combines with the obvious shortcuts, so that the common cases (nested
// rectangle clips, resets) stay single leaves.
NodePtr Combine(const NodePtr& a, const NodePtr& b, CombineMode mode)
{
    using K = RegionNode;
    // a is the existing region and b the new one. Returning either as it stands is enough, because
    // nodes do not change once shared.
    switch (mode) {
    case CombineModeReplace:
        return b;
    case CombineModeIntersect:
        if (a->kind == K::Empty || b->kind == K::Infinite)
            return a;
        if (b->kind == K::Empty || a->kind == K::Infinite)
            return b;
        // Boxes (0,0,10,10) and (5,5,10,10) give the box (5,5,5,5), a single leaf; an overlap
        // without positive size becomes Empty in MakeBox.
        if (a->kind == K::Box && b->kind == K::Box) {
            RectF r;
            RectF::Intersect(r, a->box, b->box);
            return MakeBox(r);
        }
        break;
    case CombineModeUnion:
        if (a->kind == K::Infinite || b->kind == K::Empty)
            return a;
        if (b->kind == K::Infinite || a->kind == K::Empty)
            return b;
        break;
    case CombineModeXor:
        if (b->kind == K::Empty)
            return a;
        if (a->kind == K::Empty)
            return b;
        break;
    case CombineModeExclude:
        if (a->kind == K::Empty || b->kind == K::Empty)
            return a;
        if (b->kind == K::Infinite)
            return MakeLeaf(K::Empty);
        break;
    // Complement is b minus a: with either side empty the answer is b, and an infinite a leaves
    // nothing.
    case CombineModeComplement:
        if (b->kind == K::Empty || a->kind == K::Empty)
            return b;
        if (a->kind == K::Infinite)
            return MakeLeaf(K::Empty);
        break;
    }
    // The existing tree goes to the left, so a run of combinations grows down the left side, which
    // PaintInto can draw in place on one surface.
    auto n = std::make_shared<RegionNode>();
    n->kind = K::Operation;
    n->op = mode;
    n->left = a;
    n->right = b;
    return n;
}

NodePtr TransformNode(const NodePtr& n, const Matrix& matrix)
{
    switch (n->kind) {
    case RegionNode::Empty:
    case RegionNode::Infinite:
        return n;
    case RegionNode::Box: {
        cairo_matrix_t m = MatrixAccess::ToCairo(matrix);
        // A transform may mirror the box, so the corners are sorted again. Scaling x by -1 takes x
        // from 10 to 30 into -10 and -30, giving X = -30 and width 20.
        if (IsAxisAligned(m)) {
            double x0 = n->box.X, y0 = n->box.Y;
            double x1 = n->box.GetRight(), y1 = n->box.GetBottom();
            cairo_matrix_transform_point(&m, &x0, &y0);
            cairo_matrix_transform_point(&m, &x1, &y1);
            return MakeBox(RectF(REAL(std::min(x0, x1)), REAL(std::min(y0, y1)),
                                 REAL(std::fabs(x1 - x0)), REAL(std::fabs(y1 - y0))));
        }
        // A rotated or sheared rectangle is no longer a Box; as an Outline it is drawn by pixel
        // centres rather than by snapped edges.
        GraphicsPath path;
        path.AddRectangle(n->box);
        path.Transform(&matrix);
        return MakeOutline(path);
    }
    case RegionNode::Outline: {
        GraphicsPath path(n->outline);
        path.Transform(&matrix);
        return MakeOutline(path);
    }
    case RegionNode::Operation: {
        // The copy keeps the kind and op and takes transformed children; other regions sharing n
        // keep the old tree.
        auto copy = std::make_shared<RegionNode>(*n);
        copy->left = TransformNode(n->left, matrix);
        copy->right = TransformNode(n->right, matrix);
        return copy;
    }
    }
    return n;
}

// The rectangle counts only when both flags are false. The default value stands for an empty area.
struct Bounds {
    bool infinite = false;
    bool empty = true;
    RectF r;
};

Bounds Unite(const Bounds& a, const Bounds& b)
{
    if (a.infinite || b.infinite)
        return {true, false, RectF()};
    if (a.empty)
        return b;
    if (b.empty)
        return a;
    Bounds u{false, false, RectF()};
    RectF::Union(u.r, a.r, b.r);
    return u;
}

// Conservative bounds: they contain the region, not always tightly.
Bounds BoundsOf(const RegionNode& n)
{
    switch (n.kind) {
    case RegionNode::Empty:
        return {};
    case RegionNode::Infinite:
        return {true, false, RectF()};
    case RegionNode::Box:
        return {false, false, n.box};
    case RegionNode::Outline: {
        Bounds b{false, false, RectF()};
        n.outline.GetBounds(&b.r);
        return b;
    }
    case RegionNode::Operation: {
        Bounds a = BoundsOf(*n.left), b = BoundsOf(*n.right);
        switch (n.op) {
        case CombineModeIntersect: {
            if (a.empty || b.empty)
                return {};
            if (a.infinite)
                return b;
            if (b.infinite)
                return a;
            Bounds i{false, false, RectF()};
            if (!RectF::Intersect(i.r, a.r, b.r))
                return {};
            return i;
        }
        // Removing an area cannot enlarge the other, so the other's bounds serve, though not
        // tightly: (0,0,10,10) without its lower half still reports 10 x 10.
        case CombineModeExclude:
            return a;
        case CombineModeComplement:
            return b;
        default:
            return Unite(a, b);
        }
    }
    }
    return {};
}

bool Contains(const RegionNode& n, double x, double y)
{
    switch (n.kind) {
    case RegionNode::Empty:
        return false;
    case RegionNode::Infinite:
        return true;
    // The left and top edges belong to the box, the right and bottom do not, so two boxes sharing
    // an edge share no point. From 0 to 10, x = 0 is inside and x = 10 is outside.
    case RegionNode::Box:
        return x >= n.box.X && x < n.box.GetRight() && y >= n.box.Y && y < n.box.GetBottom();
    case RegionNode::Outline:
        return n.outline.IsVisible(REAL(x), REAL(y));
    case RegionNode::Operation: {
        bool a = Contains(*n.left, x, y), b = Contains(*n.right, x, y);
        switch (n.op) {
        case CombineModeIntersect: return a && b;
        case CombineModeUnion: return a || b;
        case CombineModeXor: return a != b;
        case CombineModeExclude: return a && !b;
        case CombineModeComplement: return b && !a;
        case CombineModeReplace: return b;
        }
    }
    }
    return false;
}

// --- rasterising ---------------------------------------------------------------

cairo_operator_t OperatorOf(CombineMode mode)
{
    // The surface holds the left operand as destination and the right one is painted as source.
    // With both alphas 1, IN leaves 1, while XOR, DEST_OUT and OUT leave 0. OVER serves for Union.
    switch (mode) {
    case CombineModeIntersect: return CAIRO_OPERATOR_IN;
    case CombineModeXor: return CAIRO_OPERATOR_XOR;
    case CombineModeExclude: return CAIRO_OPERATOR_DEST_OUT; // existing minus new
    case CombineModeComplement: return CAIRO_OPERATOR_OUT;   // new minus existing
    default: return CAIRO_OPERATOR_OVER;
    }
}

// 10.0005 minus the slack is just under 10 and gives 10, while 10.01 gives 11.
int SnapEdge(double v) { return int(std::ceil(v - kSnapSlack)); }

// The pixels of an axis-aligned box in device space: pixel i is inside when
// ceil(x) <= i < ceil(x + width).
void BoxToDevicePath(cairo_t* cr, const RectF& box, const cairo_matrix_t& toDevice)
{
    // Two opposite corners are enough only while toDevice is axis-aligned. Under identity, a box
    // from x = 0.5 to 1.5 gives left 1 and right 2, so pixel 1 alone; a neighbour starting at 1.5
    // begins at pixel 2, with no gap or overlap.
    double x0 = box.X, y0 = box.Y, x1 = box.GetRight(), y1 = box.GetBottom();
    cairo_matrix_transform_point(&toDevice, &x0, &y0);
    cairo_matrix_transform_point(&toDevice, &x1, &y1);
    const double lim = kMaxDeviceCoordinate;
    // Clamping comes before the conversion, because converting a double outside int's range is
    // undefined.
    int left = SnapEdge(std::clamp(std::min(x0, x1), -lim, lim));
    int right = SnapEdge(std::clamp(std::max(x0, x1), -lim, lim));
    int top = SnapEdge(std::clamp(std::min(y0, y1), -lim, lim));
    int bottom = SnapEdge(std::clamp(std::max(y0, y1), -lim, lim));
    cairo_identity_matrix(cr);
    if (right > left && bottom > top)
        cairo_rectangle(cr, left, top, right - left, bottom - top);
}

// Any other outline covers the pixels whose centres it contains: drawn
// aliased, shifted by half a pixel onto the renderer's pixel centres.
void OutlineToDevicePath(cairo_t* cr, const GraphicsPath& path, const cairo_matrix_t& toDevice)
{
    cairo_matrix_t m = toDevice;
    m.x0 += kPixelCentreOffset;
    m.y0 += kPixelCentreOffset;
    cairo_set_matrix(cr, &m);
    // Aliased drawing gives coverage of 0 or 1 only, which the operators need for exact set
    // results. The antialias mode and fill rule stay on cr for the fill or clip that follows.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, path.GetFillMode() == FillModeWinding ? CAIRO_FILL_RULE_WINDING
                                                                  : CAIRO_FILL_RULE_EVEN_ODD);
    PathAccess::Append(path, cr);
    // Cairo transforms points as they are added, so resetting the matrix here does not move the
    // path.
    cairo_identity_matrix(cr);
}

bool LeafFits(const RegionNode& n, const cairo_matrix_t& toDevice)
{
    if (n.kind != RegionNode::Outline)
        return true;
    return PathAccess::FitsDevice(n.outline, toDevice);
}

void PaintInto(const RegionNode& n, cairo_t* cr, const cairo_matrix_t& toDevice);

// Composites the coverage of `n` onto cr's surface with `op`.
void PaintWith(const RegionNode& n, cairo_t* cr, cairo_operator_t op, const cairo_matrix_t& toDevice)
{
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_set_operator(cr, op);
    cairo_new_path(cr);
    switch (n.kind) {
    case RegionNode::Empty:
        // Nothing is added; the unbounded operators keep only what lies in nothing.
        if (op == CAIRO_OPERATOR_IN || op == CAIRO_OPERATOR_OUT) {
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_paint(cr);
        }
        return;
    case RegionNode::Infinite:
        cairo_paint(cr);
        return;
    case RegionNode::Box:
        BoxToDevicePath(cr, n.box, toDevice);
        cairo_fill(cr);
        return;
    case RegionNode::Outline:
        // With no path added the fill covers nothing, but it must still run: IN and OUT then clear
        // the surface.
        if (LeafFits(n, toDevice))
            OutlineToDevicePath(cr, n.outline, toDevice);
        cairo_fill(cr);
        return;
    case RegionNode::Operation: {
        // A nested operation on the right is worked out on its own surface first, since its
        // operators would otherwise act on what cr already holds. In A minus (B and C), painting B
        // and C in place would change A's pixels before the subtraction. New image surfaces start
        // fully transparent, which PaintInto expects.
        cairo_surface_t* target = cairo_get_target(cr);
        cairo_surface_t* tmp = cairo_image_surface_create(CAIRO_FORMAT_A8, cairo_image_surface_get_width(target),
                                                          cairo_image_surface_get_height(target));
        cairo_t* tcr = cairo_create(tmp);
        PaintInto(n, tcr, toDevice);
        cairo_destroy(tcr);
        cairo_identity_matrix(cr);
        cairo_set_operator(cr, op);
        cairo_set_source_surface(cr, tmp, 0, 0);
        cairo_paint(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_surface_destroy(tmp);
        return;
    }
    }
}

// Paints the coverage of `n` onto a cleared surface.
void PaintInto(const RegionNode& n, cairo_t* cr, const cairo_matrix_t& toDevice)
{
    // The left side is painted in place and the right composited onto it. For (A or B) minus C
    // with leaf operands, A and B go on with OVER and C with DEST_OUT, without a temporary
    // surface.
    if (n.kind == RegionNode::Operation) {
        PaintInto(*n.left, cr, toDevice);
        PaintWith(*n.right, cr, OperatorOf(n.op), toDevice);
    } else {
        PaintWith(n, cr, CAIRO_OPERATOR_OVER, toDevice);
    }
}

bool IsIntersectionOnly(const RegionNode& n)
{
    if (n.kind == RegionNode::Operation)
        return n.op == CombineModeIntersect && IsIntersectionOnly(*n.left) && IsIntersectionOnly(*n.right);
    // Empty is refused because ClipToLeaves skips it, which would leave the drawing unclipped
    // instead of clipped away.
    return n.kind != RegionNode::Empty;
}

void ClipToLeaves(const RegionNode& n, cairo_t* cr)
{
    // The region's coordinates are taken as device pixels. Successive cairo clips intersect, so
    // clipping to leaf after leaf gives the whole intersection; an Infinite leaf adds no clip.
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    switch (n.kind) {
    case RegionNode::Operation:
        ClipToLeaves(*n.left, cr);
        ClipToLeaves(*n.right, cr);
        return;
    case RegionNode::Box:
        cairo_new_path(cr);
        BoxToDevicePath(cr, n.box, identity);
        cairo_clip(cr);
        return;
    case RegionNode::Outline:
        cairo_new_path(cr);
        if (LeafFits(n, identity))
            OutlineToDevicePath(cr, n.outline, identity);
        cairo_clip(cr);
        return;
    default:
        return;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// RegionAccess
// ---------------------------------------------------------------------------
void RegionAccess::Rasterise(const Region& region, cairo_surface_t* mask, const cairo_matrix_t& toDevice)
{
    cairo_t* cr = cairo_create(mask);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    PaintInto(*region.m_root, cr, toDevice);
    cairo_destroy(cr);
    // Flushing lets the caller read the pixel data directly, as IsEmpty does.
    cairo_surface_flush(mask);
}

bool RegionAccess::ClipToIntersection(const Region& region, cairo_t* cr)
{
    // On false cr is untouched and the region has to be drawn through a mask. On true the clip
    // narrows any clip already set, and cr may be left with an identity matrix and antialiasing
    // off.
    if (!IsIntersectionOnly(*region.m_root))
        return false;
    ClipToLeaves(*region.m_root, cr);
    return true;
}

bool RegionAccess::PixelBounds(const Region& region, cairo_rectangle_int_t* box)
{
    Bounds b = BoundsOf(*region.m_root);
    if (b.infinite)
        return false;
    if (b.empty) {
        *box = {0, 0, 0, 0};
        return true;
    }
    const double lim = kMaxDeviceCoordinate;
    // One spare pixel surrounds the bounds: from 2.5 to 7.2, left is 2 - 1 = 1 and right is 8 + 1
    // = 9, so the width is 8.
    int left = int(std::floor(std::clamp(double(b.r.X), -lim, lim))) - 1;
    int top = int(std::floor(std::clamp(double(b.r.Y), -lim, lim))) - 1;
    int right = int(std::ceil(std::clamp(double(b.r.GetRight()), -lim, lim))) + 1;
    int bottom = int(std::ceil(std::clamp(double(b.r.GetBottom()), -lim, lim))) + 1;
    *box = {left, top, right - left, bottom - top};
    return true;
}

bool RegionAccess::IsEmptyStructurally(const Region& region)
{
    // Looks at the root alone; an operation that cancels out is not reported here but by
    // Region::IsEmpty.
    return region.m_root->kind == RegionNode::Empty;
}

// ---------------------------------------------------------------------------
// Region
// ---------------------------------------------------------------------------
Region::Region() : m_root(MakeLeaf(RegionNode::Infinite)) {}

Region::Region(const RectF& rect) : m_root(MakeLeaf(RegionNode::Empty))
{
    // The root already holds an Empty leaf, so a refused rectangle leaves a usable region and
    // m_root is not null, which the tree walkers take for granted.
    if (!FiniteRect(rect)) {
        SetStatus(InvalidParameter);
        return;
    }
    m_root = MakeBox(rect);
}

Region::Region(const Rect& rect) : Region(RectF(rect)) {}

Region::Region(const GraphicsPath* path) : m_root(MakeLeaf(RegionNode::Empty))
{
    if (!path) {
        SetStatus(InvalidParameter);
        return;
    }
    m_root = MakeOutline(*path);
}

Region::Region(const Region& other) : m_root(other.m_root) {}

Region& Region::operator=(const Region& other)
{
    m_root = other.m_root;
    m_lastStatus = Ok;
    return *this;
}

Region::~Region() = default;

Region* Region::Clone() const { return new Region(*this); }

Status Region::MakeInfinite()
{
    m_root = MakeLeaf(RegionNode::Infinite);
    return SetStatus(Ok);
}

Status Region::MakeEmpty()
{
    m_root = MakeLeaf(RegionNode::Empty);
    return SetStatus(Ok);
}

Status Region::CombineNode(std::shared_ptr<const RegionNode> other, CombineMode mode)
{
    if (mode < CombineModeReplace || mode > CombineModeComplement)
        return SetStatus(InvalidParameter);
    // The qualified name is needed: inside the class, Combine alone would find the member
    // function. The parameter is held by value, so combining a region with itself keeps the old
    // tree alive while m_root changes.
    m_root = Gdiplus::Combine(m_root, other, mode);
    return SetStatus(Ok);
}

Status Region::Combine(const Region& other, CombineMode mode) { return CombineNode(other.m_root, mode); }

// Generates four overloads for an operation: both rectangle types, a path and a region. A null or
// non-finite argument leaves the region as it was, but an empty rectangle or path is a valid
// operand: intersecting with one empties the region.
#define PF_REGION_OPERATION(Name, Mode)                                             \
    Status Region::Name(const RectF& rect)                                         \
    {                                                                              \
        if (!FiniteRect(rect))                                                     \
            return SetStatus(InvalidParameter);                                    \
        return CombineNode(MakeBox(rect), Mode);                                   \
    }                                                                              \
    Status Region::Name(const Rect& rect) { return Name(RectF(rect)); }            \
    Status Region::Name(const GraphicsPath* path)                                  \
    {                                                                              \
        if (!path)                                                                 \
            return SetStatus(InvalidParameter);                                    \
        return CombineNode(MakeOutline(*path), Mode);                              \
    }                                                                              \
    Status Region::Name(const Region* region)                                      \
    {                                                                              \
        if (!region)                                                               \
            return SetStatus(InvalidParameter);                                    \
        return CombineNode(region->m_root, Mode);                                  \
    }

PF_REGION_OPERATION(Intersect, CombineModeIntersect)
PF_REGION_OPERATION(Union, CombineModeUnion)
PF_REGION_OPERATION(Xor, CombineModeXor)
PF_REGION_OPERATION(Exclude, CombineModeExclude)
PF_REGION_OPERATION(Complement, CombineModeComplement)
#undef PF_REGION_OPERATION

Status Region::Translate(REAL dx, REAL dy)
{
    Matrix m;
    if (m.Translate(dx, dy) != Ok)
        return SetStatus(InvalidParameter);
    return Transform(&m);
}

Status Region::Translate(INT dx, INT dy) { return Translate(REAL(dx), REAL(dy)); }

Status Region::Transform(const Matrix* matrix)
{
    if (!matrix)
        return SetStatus(InvalidParameter);
    // No check for a singular matrix is needed, because Matrix does not let itself become one.
    m_root = TransformNode(m_root, *matrix);
    return SetStatus(Ok);
}

Status Region::GetBounds(RectF* rect, const Graphics*) const
{
    if (!rect)
        return SetStatus(InvalidParameter);
    Bounds b = BoundsOf(*m_root);
    *rect = b.infinite ? kInfiniteBounds : (b.empty ? RectF() : b.r);
    return SetStatus(Ok);
}

Status Region::GetBounds(Rect* rect, const Graphics* g) const
{
    if (!rect)
        return SetStatus(InvalidParameter);
    RectF r;
    GetBounds(&r, g);
    // Rounded outwards: from 1.2 to 3.1 gives left 1 and width 4 - 1 = 3.
    int left = int(std::floor(r.X)), top = int(std::floor(r.Y));
    *rect = Rect(left, top, int(std::ceil(r.GetRight())) - left, int(std::ceil(r.GetBottom())) - top);
    return SetStatus(Ok);
}

BOOL Region::IsEmpty(const Graphics*) const
{
    SetStatus(Ok);
    Bounds b = BoundsOf(*m_root);
    if (b.infinite)
        return FALSE;
    if (b.empty || b.r.IsEmptyArea())
        return TRUE;
    if (m_root->kind != RegionNode::Operation)
        return FALSE;
    // An operation can cancel out: look at its pixels inside the bounds.
    cairo_rectangle_int_t box;
    // The result can be ignored, as infinite bounds have returned above.
    RegionAccess::PixelBounds(*this, &box);
    // The 64-bit product avoids int overflow. An area too large to rasterise counts as not empty.
    if (int64_t(box.width) * box.height > kMaxBitmapPixels)
        return FALSE;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, box.width, box.height);
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(mask);
        SetStatus(OutOfMemory);
        return FALSE;
    }
    cairo_matrix_t toMask;
    cairo_matrix_init_translate(&toMask, -box.x, -box.y);
    RegionAccess::Rasterise(*this, mask, toMask);
    // Emptiness is judged by pixels: x from 0.2 to 5 without 0.7 to 5 covers pixels 1 to 4 on both
    // sides and comes out empty, although a thin strip remains. Rows are stride bytes apart, which
    // can exceed the width.
    bool empty = true;
    const unsigned char* data = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    for (int y = 0; y < box.height && empty; ++y)
        for (int x = 0; x < box.width; ++x)
            if (data[y * stride + x]) {
                empty = false;
                break;
            }
    cairo_surface_destroy(mask);
    return empty ? TRUE : FALSE;
}

BOOL Region::IsInfinite(const Graphics*) const
{
    SetStatus(Ok);
    // Only an Infinite leaf at the root counts; Combine's shortcuts keep unions with an infinite
    // region in that form.
    return m_root->kind == RegionNode::Infinite;
}

BOOL Region::IsVisible(const PointF& point, const Graphics* g) const
{
    return IsVisible(point.X, point.Y, g);
}

BOOL Region::IsVisible(REAL x, REAL y, const Graphics*) const
{
    if (!std::isfinite(x) || !std::isfinite(y)) {
        SetStatus(InvalidParameter);
        return FALSE;
    }
    SetStatus(Ok);
    // Tests exact coordinates, not pixels: in a box starting at x = 0.2, the point 0.5 is visible
    // although pixel 0 is not drawn.
    return Contains(*m_root, x, y);
}

} // namespace Gdiplus
