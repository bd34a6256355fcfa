/*
 * Draws lines, shapes, regions and images with cairo onto the surface of an Image, under a world
 * transform, a clip and quality modes. The many overloads convert their arguments and converge on
 * StrokePath, FillPathWith, FillRegion and DrawSurfaceRect, which check the input and then open a
 * GraphicsDrawScope. The scope sets clip, transform and antialiasing on the shared cairo context,
 * and its destructor puts everything back and finishes the painting. The clip is held in device
 * pixels, apart from the world transform, and a coverage mask made from it is cached, so code that
 * changes the clip must call ClipChanged afterwards. Methods record their outcome through
 * SetStatus.
 */
#include "platform/gdiplus/Graphics.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gdiplus/Graphics_p.h"

namespace Gdiplus {

// One snapshot taken by Save. Save fills it by position from a braced list, so the order of the
// members must match that list.
struct Graphics::SavedState {
    GraphicsState id;
    Matrix world;
    Region clip;
    SmoothingMode smoothing;
    TextRenderingHint textHint;
    InterpolationMode interpolation;
};

namespace {

// Tells whether vector shapes get soft edges. Default, HighSpeed and None draw hard edges; the 8x4
// mode needs no test of its own, as it has the same number as AntiAlias.
bool Smooths(SmoothingMode mode)
{
    return mode == SmoothingModeHighQuality || mode == SmoothingModeAntiAlias || mode == SmoothingModeAntiAlias8x8;
}

cairo_filter_t FilterOf(InterpolationMode mode)
{
    switch (mode) {
    case InterpolationModeNearestNeighbor: return CAIRO_FILTER_NEAREST;
    case InterpolationModeHighQuality:
    case InterpolationModeBicubic:
    case InterpolationModeHighQualityBilinear:
    case InterpolationModeHighQualityBicubic: return CAIRO_FILTER_GOOD;
    // Default, LowQuality and Bilinear end up here, as would any unexpected number.
    default: return CAIRO_FILTER_BILINEAR;
    }
}

// Device corners of a world rectangle within the renderer's range.
bool RectFitsDevice(const RectF& r, const cairo_matrix_t& toDevice)
{
    // The far edges are added in double, because two large floats could overflow when added as
    // float. All four corners are needed: under a rotation any single one may be the one that
    // leaves the range.
    const double xs[2] = {r.X, double(r.X) + r.Width}, ys[2] = {r.Y, double(r.Y) + r.Height};
    for (double x : xs)
        for (double y : ys)
            if (!LandsInDevice(toDevice, x, y))
                return false;
    return true;
}

// The device pixels that painting along the path can touch: its points (a
// curve stays inside its control points) through the transform, widened by
// `margin` world units in every direction and two pixels of antialiasing.
cairo_rectangle_int_t PathReach(const GraphicsPath& path, const cairo_matrix_t& toDevice, double margin)
{
    // The path must have at least one point, since otherwise the extremes below stay infinite;
    // both callers return early for an empty path.
    std::vector<PointF> points(size_t(path.GetPointCount()));
    path.GetPathPoints(points.data(), INT(points.size()));
    // The extremes start inside out, so the first point sets all four of them.
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
    for (const PointF& p : points) {
        double x = p.X, y = p.Y;
        cairo_matrix_transform_point(&toDevice, &x, &y);
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    // The farthest a world unit stretches on the device.
    const double stretch = std::sqrt(toDevice.xx * toDevice.xx + toDevice.xy * toDevice.xy
                                     + toDevice.yx * toDevice.yx + toDevice.yy * toDevice.yy);
    // The stretch is never too small but may be too large: a uniform scale of 2 gives sqrt(8),
    // about 2.83, so a margin of 1 grows the box by about 4.83 pixels. Too large costs only time,
    // too small would cut off drawing.
    const double grow = margin * stretch + 2.0;
    // Points that fit the device (FitsDevice) keep these inside int.
    auto low = [](double v) { return int(std::clamp(std::floor(v), -1e9, 1e9)); };
    // Near edges round down and far edges round up, so partly covered pixels stay inside. With
    // both limited to 1e9 in size, their difference is at most 2e9 and still fits an int.
    auto high = [](double v) { return int(std::clamp(std::ceil(v), -1e9, 1e9)); };
    // The size is measured from the rounded corner, not the exact one: edges 8.3 and 22.2 give x0
    // = 8 and a width of 23 - 8 = 15.
    const int x0 = low(left - grow), y0 = low(top - grow);
    return {x0, y0, high(right + grow) - x0, high(bottom + grow) - y0};
}

// How far a stroke of the pen reaches beyond its path, in world units: half
// its width, a miter up to its limit, an anchor cap (twice the width,
// corners at the square's diagonal). The width is at least one device pixel
// (PenAccess::Stroke).
double StrokeMargin(const Pen& pen, const cairo_matrix_t& toDevice)
{
    // The root of the determinant is the average scale of the transform. It is 0 for a transform
    // that flattens everything, which the next line must not divide by.
    const double scale = std::sqrt(std::fabs(toDevice.xx * toDevice.yy - toDevice.xy * toDevice.yx));
    // Turns one device pixel into world units as the lower bound: at scale 2 a pen of width 0.1
    // counts as 0.5 wide.
    const double width = std::max(double(std::fabs(pen.GetWidth())), scale > 0 ? 1.0 / scale : 0.0);
    // The largest of the three cases wins: with a miter limit of 10 the factor is 5, so a pen of
    // width 2 reaches 10 units.
    return width * std::max({double(pen.GetMiterLimit()) / 2, M_SQRT2, 1.0});
}

} // namespace

// ---------------------------------------------------------------------------
// GraphicsDrawScope
// ---------------------------------------------------------------------------
GraphicsDrawScope::GraphicsDrawScope(Graphics& graphics, Kind kind, const cairo_rectangle_int_t* reach)
    : m_graphics(graphics), m_cr(graphics.m_cr)
{
    // Set before any return, so the transform has a defined value even in a scope that never
    // opens.
    cairo_matrix_init_identity(&m_transform);
    // Nothing can be painted, so the scope stays closed. No cairo_save has happened yet, and with
    // m_open unset the destructor leaves the context alone.
    if (!m_cr || RegionAccess::IsEmptyStructurally(graphics.m_clip))
        return;
    // From here on, leaving without opening the scope must undo this save, as the early return
    // below does.
    cairo_save(m_cr);
    // The clip is stored in device pixels, so it must be applied before the world transform is
    // set.
    cairo_identity_matrix(m_cr);
    cairo_new_path(m_cr);
    // An infinite clip needs no work, and ClipToIntersection hands simple clips straight to cairo.
    // Only when it returns false is the costlier mask path taken.
    if (!graphics.m_clip.IsInfinite(nullptr) && !RegionAccess::ClipToIntersection(graphics.m_clip, m_cr)) {
        // Union, xor and differences clip through a coverage mask; the group
        // is confined to the mask's bounds to stay small.
        cairo_surface_t* target = cairo_get_target(m_cr);
        // Starts as the whole target and is then narrowed; if PixelBounds returns false, it stays
        // that large.
        cairo_rectangle_int_t box = {0, 0, cairo_image_surface_get_width(target),
                                     cairo_image_surface_get_height(target)};
        cairo_rectangle_int_t bounds;
        if (RegionAccess::PixelBounds(graphics.m_clip, &bounds)) {
            // The far edges are worked out first and limited to the target, then the near ones:
            // bounds from -5 with width 20 give right = 15, x = 0 and width 15.
            int right = std::min(box.width, bounds.x + bounds.width);
            int bottom = std::min(box.height, bounds.y + bounds.height);
            box.x = std::max(0, bounds.x);
            box.y = std::max(0, bounds.y);
            box.width = right - box.x;
            box.height = bottom - box.y;
        }
        // The caller's estimate of the pixels it can touch narrows the group further, so a small
        // shape under a large clip needs only a small group. Without it the clip's bounds decide.
        if (reach) {
            // Must be computed before box.x and box.y move, because the old position is part of
            // the sum.
            const int right = std::min(box.x + box.width, reach->x + reach->width);
            const int bottom = std::min(box.y + box.height, reach->y + reach->height);
            box.x = std::max(box.x, reach->x);
            box.y = std::max(box.y, reach->y);
            box.width = right - box.x;
            box.height = bottom - box.y;
        }
        // Shape and clip do not meet on the target. The save is undone here and the scope stays
        // closed, which callers treat as success with nothing to draw.
        if (box.width <= 0 || box.height <= 0) {
            cairo_restore(m_cr);
            return;
        }
        cairo_new_path(m_cr);
        cairo_rectangle(m_cr, box.x, box.y, box.width, box.height);
        // Clipping before the group is pushed is what limits the group's size; the same clip still
        // holds when the destructor paints the group back.
        cairo_clip(m_cr);
        // Drawing now goes to a temporary surface instead of the image, until the destructor pops
        // it. cairo_get_target still returns the real target meanwhile.
        cairo_push_group(m_cr);
        m_masked = true;
    }
    cairo_new_path(m_cr);
    m_transform = MatrixAccess::ToCairo(graphics.m_world);
    if (kind == Vector) {
        // Added to the translation of the finished matrix, so the shift is in device pixels and
        // stays the same at any world scale. Images are drawn without it.
        m_transform.x0 += kPixelCentreOffset;
        m_transform.y0 += kPixelCentreOffset;
        cairo_set_antialias(m_cr, Smooths(graphics.m_smoothing) ? CAIRO_ANTIALIAS_GOOD : CAIRO_ANTIALIAS_NONE);
    } else {
        // Images keep crisp pixel edges unless turned or sheared.
        cairo_set_antialias(m_cr, IsAxisAligned(m_transform) ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT);
    }
    // Comes after all the clipping, which needed device coordinates. Callers can now pass world
    // coordinates directly.
    cairo_set_matrix(m_cr, &m_transform);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_OVER);
    // Only a starting value; FillPathWith replaces it with the fill mode of its path.
    cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_EVEN_ODD);
    // Set last, because it tells the destructor that there is a saved state to restore.
    m_open = true;
}

GraphicsDrawScope::~GraphicsDrawScope()
{
    // A closed scope has either saved nothing or already restored it.
    if (!m_open)
        return;
    if (m_masked) {
        // The finished group becomes the source and is painted once through the clip's mask.
        // Masking the result as a whole keeps soft clip edges right when several operations
        // overlap in the group.
        cairo_pop_group_to_source(m_cr);
        // Mask and target have the same size, so with an identity matrix the mask's pixel at 0, 0
        // falls on the target's.
        cairo_identity_matrix(m_cr);
        cairo_mask_surface(m_cr, m_graphics.ClipMask(), 0, 0);
    }
    // Drops the clip, matrix, operator and source set for this drawing. It must follow the mask
    // step, which still depends on the box clip.
    cairo_restore(m_cr);
    // Told last, when the pixels have really reached the image's surface.
    ImageAccess::SurfaceChanged(m_graphics.m_image);
}

Status GraphicsAccess::SetBrushSource(cairo_t* cr, const Brush* brush)
{
    if (!brush)
        return InvalidParameter;
    return BrushAccess::ApplyTo(*brush, cr);
}

// ---------------------------------------------------------------------------
// Construction and state
// ---------------------------------------------------------------------------
Graphics::Graphics(Image* image) : m_image(image)
{
    // Without an image or surface the object still comes into being; its status says so, and
    // drawing calls test HasTarget before using the context.
    cairo_surface_t* surface = image ? ImageAccess::Surface(image) : nullptr;
    if (!surface) {
        SetStatus(InvalidParameter);
        return;
    }
    m_cr = cairo_create(surface);
    // cairo_create does not return null on failure but a context in an error state, so the status
    // has to be asked.
    if (cairo_status(m_cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(m_cr);
        // The failed context is already destroyed; null keeps the destructor from destroying it
        // again.
        m_cr = nullptr;
        SetStatus(OutOfMemory);
    }
}

Graphics::~Graphics()
{
    // Called here only to release the cached mask. The image is not deleted, so it has to outlive
    // this object and remains its owner's business.
    ClipChanged();
    if (m_cr)
        cairo_destroy(m_cr);
}

// The caller owns the result and should check its status, since an object is returned even when
// the image cannot be drawn on.
Graphics* Graphics::FromImage(Image* image) { return new Graphics(image); }

Status Graphics::Flush()
{
    if (!HasTarget())
        return SetStatus(InvalidParameter);
    // Makes cairo finish pending work, so that code reading the surface's pixels directly sees all
    // of the drawing.
    cairo_surface_flush(cairo_get_target(m_cr));
    return SetStatus(Ok);
}

Status Graphics::SetSmoothingMode(SmoothingMode smoothingMode)
{
    // A value out of range, including the Invalid mode at -1, is refused and the previous mode
    // stays in force.
    if (smoothingMode < SmoothingModeDefault || smoothingMode > SmoothingModeAntiAlias8x8)
        return SetStatus(InvalidParameter);
    m_smoothing = smoothingMode;
    return SetStatus(Ok);
}

Status Graphics::SetTextRenderingHint(TextRenderingHint newMode)
{
    // The accepted range is the whole enumeration, so a new hint beyond ClearTypeGridFit would
    // have to move this limit.
    if (newMode < TextRenderingHintSystemDefault || newMode > TextRenderingHintClearTypeGridFit)
        return SetStatus(InvalidParameter);
    m_textHint = newMode;
    return SetStatus(Ok);
}

Status Graphics::SetInterpolationMode(InterpolationMode interpolationMode)
{
    // As with smoothing, -1 is refused; the mode is used only when an image is drawn, through
    // FilterOf.
    if (interpolationMode < InterpolationModeDefault || interpolationMode > InterpolationModeHighQualityBicubic)
        return SetStatus(InvalidParameter);
    m_interpolation = interpolationMode;
    return SetStatus(Ok);
}

GraphicsState Graphics::Save()
{
    // Copies everything Restore puts back. The pending status and the image are not part of a
    // saved state.
    m_saved.push_back({m_nextState, m_world, m_clip, m_smoothing, m_textHint, m_interpolation});
    SetStatus(Ok);
    // Returns the id just stored and then moves on, so each Save on this object hands out a new
    // one.
    return m_nextState++;
}

Status Graphics::Restore(GraphicsState gstate)
{
    // Looked up by id rather than taken from the top, so a caller may return directly to an outer
    // state.
    auto it = std::find_if(m_saved.begin(), m_saved.end(), [gstate](const SavedState& s) { return s.id == gstate; });
    if (it == m_saved.end())
        return SetStatus(InvalidParameter);
    // World and clip are restored separately, as the clip is independent of the transform once it
    // is set.
    MatrixAccess::Assign(m_world, MatrixAccess::ToCairo(it->world));
    m_clip = it->clip;
    m_smoothing = it->smoothing;
    m_textHint = it->textHint;
    m_interpolation = it->interpolation;
    // Removes this state and those saved after it: with 1, 2 and 3 saved, Restore(2) leaves only
    // 1, and a second Restore(2) gives InvalidParameter. It comes after the copying because it
    // invalidates the iterator.
    m_saved.erase(it, m_saved.end());
    ClipChanged();
    return SetStatus(Ok);
}

// ---------------------------------------------------------------------------
// World transform
// ---------------------------------------------------------------------------
Status Graphics::SetTransform(const Matrix* matrix)
{
    // Assign may turn the matrix down, which is reported like a null pointer. A clip set earlier
    // does not move with the new transform, because it is held in device pixels.
    if (!matrix || !MatrixAccess::Assign(m_world, MatrixAccess::ToCairo(*matrix)))
        return SetStatus(InvalidParameter);
    return SetStatus(Ok);
}

Status Graphics::GetTransform(Matrix* matrix) const
{
    if (!matrix)
        return SetStatus(InvalidParameter);
    MatrixAccess::Assign(*matrix, MatrixAccess::ToCairo(m_world));
    return SetStatus(Ok);
}

Status Graphics::ResetTransform() { return SetStatus(m_world.Reset()); }

Status Graphics::MultiplyTransform(const Matrix* matrix, MatrixOrder order)
{
    // The status of the matrix operation becomes the status of this object, here and in the three
    // methods that follow.
    return SetStatus(m_world.Multiply(matrix, order));
}

Status Graphics::TranslateTransform(REAL dx, REAL dy, MatrixOrder order)
{
    // With MatrixOrderPrepend the step acts on coordinates before the existing transform, so a
    // later scale in the world also scales this shift; with MatrixOrderAppend it acts after it, in
    // device units.
    return SetStatus(m_world.Translate(dx, dy, order));
}

Status Graphics::ScaleTransform(REAL sx, REAL sy, MatrixOrder order)
{
    return SetStatus(m_world.Scale(sx, sy, order));
}

Status Graphics::RotateTransform(REAL angle, MatrixOrder order)
{
    return SetStatus(m_world.Rotate(angle, order));
}

// ---------------------------------------------------------------------------
// Clip
// ---------------------------------------------------------------------------
void Graphics::ClipChanged()
{
    // Throws away the cached mask so that ClipMask builds a new one on demand. Skipping this after
    // a change to m_clip would let drawing go through the old clip's shape.
    if (m_clipMask) {
        cairo_surface_destroy(m_clipMask);
        m_clipMask = nullptr;
    }
}

cairo_surface_t* Graphics::ClipMask() const
{
    // Built on first use and kept until ClipChanged, so many drawings under one complex clip
    // rasterise it once. The surface stays owned by this object and callers must not destroy it.
    if (!m_clipMask && m_cr) {
        cairo_surface_t* target = cairo_get_target(m_cr);
        // One byte of coverage per pixel, as large as the target, so that mask and device
        // coordinates agree.
        m_clipMask = cairo_image_surface_create(CAIRO_FORMAT_A8, cairo_image_surface_get_width(target),
                                                cairo_image_surface_get_height(target));
        cairo_matrix_t identity;
        cairo_matrix_init_identity(&identity);
        // The identity is right here because m_clip is already in device pixels; FillRegion passes
        // the world transform instead, as its region is not.
        RegionAccess::Rasterise(m_clip, m_clipMask, identity);
    }
    return m_clipMask;
}

Status Graphics::CombineClip(const Region& worldRegion, CombineMode mode)
{
    // Checked before anything changes, so a refused call leaves the old clip as it was.
    if (worldRegion.GetLastStatus() != Ok || mode < CombineModeReplace || mode > CombineModeComplement)
        return SetStatus(InvalidParameter);
    // Works on a copy, since the caller's region must stay in world coordinates.
    Region device(worldRegion);
    // The world transform of this moment is baked in; changing it later does not move the clip.
    device.Transform(&m_world);
    // The existing clip is the left operand, so Exclude removes the new region from it and
    // Complement does the opposite.
    m_clip.Combine(device, mode);
    ClipChanged();
    return SetStatus(m_clip.GetLastStatus());
}

Status Graphics::SetClip(const RectF& rect, CombineMode combineMode)
{
    // Infinite or NaN edges are stopped here, before they get into a region.
    if (!Finite(rect))
        return SetStatus(InvalidParameter);
    return CombineClip(Region(rect), combineMode);
}

Status Graphics::SetClip(const Rect& rect, CombineMode combineMode) { return SetClip(RectF(rect), combineMode); }

Status Graphics::SetClip(const GraphicsPath* path, CombineMode combineMode)
{
    if (!path)
        return SetStatus(InvalidParameter);
    // The temporary region lives until CombineClip returns, which is long enough because that
    // method copies it.
    return CombineClip(Region(path), combineMode);
}

Status Graphics::SetClip(const Region* region, CombineMode combineMode)
{
    if (!region)
        return SetStatus(InvalidParameter);
    return CombineClip(*region, combineMode);
}

Status Graphics::SetClip(const Graphics* g, CombineMode combineMode)
{
    // This overload bypasses CombineClip, so it has to check the mode itself.
    if (!g || combineMode < CombineModeReplace || combineMode > CombineModeComplement)
        return SetStatus(InvalidParameter);
    // The copy also allows g to be this very object, where the clip would otherwise be operand and
    // result at once.
    Region other(g->m_clip); // already in device coordinates
    m_clip.Combine(other, combineMode);
    ClipChanged();
    return SetStatus(Ok);
}

// The next four are SetClip with a fixed mode. Excluding (0, 0, 50, 100) from a clip of (0, 0,
// 100, 100) leaves the right half.
Status Graphics::IntersectClip(const RectF& rect) { return SetClip(rect, CombineModeIntersect); }
Status Graphics::IntersectClip(const Region* region) { return SetClip(region, CombineModeIntersect); }
Status Graphics::ExcludeClip(const RectF& rect) { return SetClip(rect, CombineModeExclude); }
Status Graphics::ExcludeClip(const Region* region) { return SetClip(region, CombineModeExclude); }

Status Graphics::ResetClip()
{
    // An infinite region means no clipping at all, not a clip the size of the target.
    m_clip.MakeInfinite();
    ClipChanged();
    return SetStatus(Ok);
}

Status Graphics::TranslateClip(REAL dx, REAL dy)
{
    if (!Finite(dx) || !Finite(dy))
        return SetStatus(InvalidParameter);
    PointF d(dx, dy);
    // The offset is in world units but the clip in device pixels. Transforming it as a vector
    // ignores the world's translation: at scale 2 an offset of (5, 0) moves the clip by 10 pixels,
    // wherever the origin is.
    m_world.TransformVectors(&d, 1);
    m_clip.Translate(d.X, d.Y);
    ClipChanged();
    return SetStatus(Ok);
}

Status Graphics::GetClip(Region* region) const
{
    if (!region)
        return SetStatus(InvalidParameter);
    *region = m_clip;
    // The clip is returned in world coordinates, so the copy goes back through the inverse of a
    // copy of the world transform; m_world itself must not change.
    Matrix toWorld;
    MatrixAccess::Assign(toWorld, MatrixAccess::ToCairo(m_world));
    toWorld.Invert();
    // An infinite region has no outline to transform and is returned as it is.
    if (!m_clip.IsInfinite(nullptr))
        region->Transform(&toWorld);
    return SetStatus(Ok);
}

Status Graphics::GetClipBounds(RectF* rect) const
{
    if (!rect)
        return SetStatus(InvalidParameter);
    // Goes through GetClip so the bounds come out in world units. Under a rotation they enclose
    // the turned clip and can be larger than it.
    Region world;
    GetClip(&world);
    return SetStatus(world.GetBounds(rect, this));
}

BOOL Graphics::IsClipEmpty() const
{
    // Resets the status first, as the return value is the answer and not a status.
    SetStatus(Ok);
    return m_clip.IsEmpty(this);
}

// ---------------------------------------------------------------------------
// Clear, strokes and fills
// ---------------------------------------------------------------------------
Status Graphics::Clear(const Color& color)
{
    // The report is made and filled in before the checks, here and in the other drawing methods,
    // so it also exists for calls that are refused.
    DrawReport report(*this, DrawPrimitive::Clear, nullptr, nullptr);
    report.Colour(color.GetValue());
    if (!HasTarget())
        return SetStatus(InvalidParameter);
    // With everything clipped away there is nothing to clear, which counts as success.
    if (RegionAccess::IsEmptyStructurally(m_clip))
        return SetStatus(Ok);
    // Replacing through a coverage mask needs no group: SOURCE with a mask
    // blends the new colour in by the mask's coverage.
    cairo_save(m_cr);
    // Clearing works in device pixels and ignores the world transform; only the clip limits it.
    cairo_identity_matrix(m_cr);
    cairo_new_path(m_cr);
    // True when cairo's own clip is enough, either because there is none or because
    // ClipToIntersection has set it. Otherwise the mask must do the limiting.
    const bool whole = m_clip.IsInfinite(nullptr) || RegionAccess::ClipToIntersection(m_clip, m_cr);
    cairo_identity_matrix(m_cr);
    // SOURCE replaces the pixels, alpha included. With OVER, clearing to a transparent colour
    // would change nothing.
    cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(m_cr, color.GetR() / 255.0, color.GetG() / 255.0, color.GetB() / 255.0,
                          color.GetA() / 255.0);
    if (whole)
        cairo_paint(m_cr);
    else
        cairo_mask_surface(m_cr, ClipMask(), 0, 0);
    // Restoring first also removes the clip and the SOURCE operator, which would otherwise affect
    // later drawing.
    cairo_restore(m_cr);
    ImageAccess::SurfaceChanged(m_image);
    return SetStatus(Ok);
}

Status Graphics::StrokePath(const Pen* pen, const GraphicsPath& path)
{
    // A pen or path whose last call failed still draws as it stands, as in
    // GDI+: the failing call changed nothing.
    if (!HasTarget() || !pen)
        return SetStatus(InvalidParameter);
    // Without the pixel-centre shift that the scope adds; the two spare pixels in PathReach leave
    // room for it.
    cairo_matrix_t toDevice = MatrixAccess::ToCairo(m_world);
    // Must come before PathReach, whose conversion to int counts on points that fit the device.
    if (!PathAccess::FitsDevice(path, toDevice))
        return SetStatus(ValueOverflow);
    // Nothing to stroke is success, and the return also keeps an empty path away from PathReach.
    if (path.GetPointCount() == 0)
        return SetStatus(Ok);
    const cairo_rectangle_int_t reach = PathReach(path, toDevice, StrokeMargin(*pen, toDevice));
    GraphicsDrawScope scope(*this, GraphicsDrawScope::Vector, &reach);
    // Closed means that clip and stroke do not meet, so nothing is visible and nothing has failed.
    if (!scope.IsOpen())
        return SetStatus(Ok);
    // The stroke's status is taken while the scope is still open; the scope's destructor then
    // completes the painting as the method returns.
    return SetStatus(PenAccess::Stroke(*pen, scope.Context(), path));
}

Status Graphics::FillPathWith(const Brush* brush, const GraphicsPath& path)
{
    if (!HasTarget() || !brush)
        return SetStatus(InvalidParameter);
    cairo_matrix_t toDevice = MatrixAccess::ToCairo(m_world);
    if (!PathAccess::FitsDevice(path, toDevice))
        return SetStatus(ValueOverflow);
    if (path.GetPointCount() == 0)
        return SetStatus(Ok);
    // A fill does not go beyond its outline, so the margin is 0 and only the antialiasing pixels
    // are added.
    const cairo_rectangle_int_t reach = PathReach(path, toDevice, 0.0);
    GraphicsDrawScope scope(*this, GraphicsDrawScope::Vector, &reach);
    if (!scope.IsOpen())
        return SetStatus(Ok);
    cairo_t* cr = scope.Context();
    // Applied while the world transform is in force, because cairo ties a source pattern to the
    // matrix current at the time it is set.
    Status st = BrushAccess::ApplyTo(*brush, cr);
    // Returning here is enough to clean up, as the scope's destructor restores the context.
    if (st != Ok)
        return SetStatus(st);
    // Clears whatever path applying the brush may have left, so that only the given path is
    // filled.
    cairo_new_path(cr);
    cairo_set_fill_rule(cr, path.GetFillMode() == FillModeWinding ? CAIRO_FILL_RULE_WINDING
                                                                  : CAIRO_FILL_RULE_EVEN_ODD);
    PathAccess::Append(path, cr);
    cairo_fill(cr);
    return SetStatus(Ok);
}

// Ok to draw, Aborted for a rectangle without area (nothing to draw, not a
// failure), InvalidParameter for bad input.
Status Graphics::CheckRect(const Pen* pen, const Brush* brush, REAL x, REAL y, REAL width, REAL height)
{
    if ((!pen && !brush) || !Finite(x) || !Finite(y) || !Finite(width) || !Finite(height) || width < 0
        || height < 0)
        return InvalidParameter;
    // Comes after the input check, so a width of 0 with a height of -1 is still InvalidParameter.
    return (width == 0 || height == 0) ? Aborted : Ok;
}

Status Graphics::PaintBox(BoxShape shape, const Pen* pen, const Brush* brush, REAL x, REAL y, REAL width,
                          REAL height)
{
    DrawReport report(*this, shape == BoxShape::Ellipse ? DrawPrimitive::Ellipse : DrawPrimitive::Rectangle, pen,
                      brush);
    report.Box(RectF(x, y, width, height));
    Status st = CheckRect(pen, brush, x, y, width, height);
    // Aborted is only an internal signal: a rectangle of width 0 gives the caller Ok and draws
    // nothing.
    if (st != Ok)
        return SetStatus(st == Aborted ? Ok : st);
    GraphicsPath path;
    if (shape == BoxShape::Ellipse)
        path.AddEllipse(x, y, width, height);
    else
        path.AddRectangle(RectF(x, y, width, height));
    // Callers pass either a pen or a brush, never both; CheckRect has already refused the case of
    // neither.
    return pen ? StrokePath(pen, path) : FillPathWith(brush, path);
}

// Stroking ignores the fill mode; filling by winding keeps overlaps covered
// once.
Status Graphics::PaintRectangles(const Pen* pen, const Brush* brush, const RectF* rects, INT count)
{
    DrawReport report(*this, DrawPrimitive::Rectangles, pen, brush);
    // The null test sits in the loop condition because reporting happens before the arguments are
    // checked.
    for (INT i = 0; rects && i < count; ++i)
        report.Box(rects[i]);
    if (!rects || count < 1)
        return SetStatus(InvalidParameter);
    GraphicsPath path(FillModeWinding);
    for (INT i = 0; i < count; ++i) {
        Status st = CheckRect(pen, brush, rects[i].X, rects[i].Y, rects[i].Width, rects[i].Height);
        // One bad rectangle refuses the whole call before anything is drawn. One without area
        // gives Aborted, which is let through here, so the others are still drawn.
        if (st == InvalidParameter)
            return SetStatus(st);
        // All rectangles go into one path and are painted in a single step, so a half-transparent
        // brush does not darken where they overlap.
        path.AddRectangle(rects[i]);
    }
    return pen ? StrokePath(pen, path) : FillPathWith(brush, path);
}

Status Graphics::DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2)
{
    DrawReport report(*this, DrawPrimitive::Line, pen, nullptr);
    const PointF ends[] = {PointF(x1, y1), PointF(x2, y2)};
    report.Points(ends, 2);
    GraphicsPath path;
    // AddLine's refusal is reported as InvalidParameter. A null pen is not tested here, as
    // StrokePath does that.
    if (path.AddLine(x1, y1, x2, y2) != Ok)
        return SetStatus(InvalidParameter);
    return StrokePath(pen, path);
}

Status Graphics::DrawLine(const Pen* pen, const PointF& pt1, const PointF& pt2)
{
    return DrawLine(pen, pt1.X, pt1.Y, pt2.X, pt2.Y);
}

Status Graphics::DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2)
{
    // Whole coordinates become floats, which is exact up to 16777216; the other INT overloads do
    // the same.
    return DrawLine(pen, REAL(x1), REAL(y1), REAL(x2), REAL(y2));
}

Status Graphics::DrawLine(const Pen* pen, const Point& pt1, const Point& pt2)
{
    return DrawLine(pen, REAL(pt1.X), REAL(pt1.Y), REAL(pt2.X), REAL(pt2.Y));
}

Status Graphics::DrawLines(const Pen* pen, const PointF* points, INT count)
{
    DrawReport report(*this, DrawPrimitive::Lines, pen, nullptr);
    report.Points(points, count);
    GraphicsPath path;
    // Two points are the least that make a line, and the count is tested before the path reads the
    // array.
    if (count < 2 || path.AddLines(points, count) != Ok)
        return SetStatus(InvalidParameter);
    return StrokePath(pen, path);
}

Status Graphics::DrawLines(const Pen* pen, const Point* points, INT count)
{
    // Checked here already because ToPointF reads the array before the float overload gets to see
    // it.
    if (!points || count < 2)
        return SetStatus(InvalidParameter);
    std::vector<PointF> p = ToPointF(points, count);
    return DrawLines(pen, p.data(), count);
}

Status Graphics::DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height)
{
    return PaintBox(BoxShape::Rectangle, pen, nullptr, x, y, width, height);
}

Status Graphics::DrawRectangle(const Pen* pen, const RectF& rect)
{
    return DrawRectangle(pen, rect.X, rect.Y, rect.Width, rect.Height);
}

Status Graphics::DrawRectangle(const Pen* pen, const Rect& rect)
{
    // The explicit RectF picks the float overload; passing the Rect on as it is would call this
    // same method again.
    return DrawRectangle(pen, RectF(rect));
}

Status Graphics::DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height)
{
    return DrawRectangle(pen, REAL(x), REAL(y), REAL(width), REAL(height));
}

Status Graphics::DrawRectangles(const Pen* pen, const RectF* rects, INT count)
{
    // Pen and brush share one routine, and the null argument tells it which kind of painting is
    // wanted.
    return PaintRectangles(pen, nullptr, rects, count);
}

Status Graphics::FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height)
{
    return PaintBox(BoxShape::Rectangle, nullptr, brush, x, y, width, height);
}

Status Graphics::FillRectangle(const Brush* brush, const RectF& rect)
{
    return FillRectangle(brush, rect.X, rect.Y, rect.Width, rect.Height);
}

// Each fill overload ends in PaintBox, so the checks and the report exist once, not per overload.
Status Graphics::FillRectangle(const Brush* brush, const Rect& rect) { return FillRectangle(brush, RectF(rect)); }

Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height)
{
    return FillRectangle(brush, REAL(x), REAL(y), REAL(width), REAL(height));
}

Status Graphics::FillRectangles(const Brush* brush, const RectF* rects, INT count)
{
    return PaintRectangles(nullptr, brush, rects, count);
}

Status Graphics::DrawEllipse(const Pen* pen, REAL x, REAL y, REAL width, REAL height)
{
    // Differs from DrawRectangle only in the shape passed; the path built from it is what makes it
    // an ellipse.
    return PaintBox(BoxShape::Ellipse, pen, nullptr, x, y, width, height);
}

Status Graphics::DrawEllipse(const Pen* pen, const RectF& rect)
{
    return DrawEllipse(pen, rect.X, rect.Y, rect.Width, rect.Height);
}

Status Graphics::DrawEllipse(const Pen* pen, const Rect& rect) { return DrawEllipse(pen, RectF(rect)); }

Status Graphics::DrawEllipse(const Pen* pen, INT x, INT y, INT width, INT height)
{
    return DrawEllipse(pen, REAL(x), REAL(y), REAL(width), REAL(height));
}

Status Graphics::FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height)
{
    return PaintBox(BoxShape::Ellipse, nullptr, brush, x, y, width, height);
}

Status Graphics::FillEllipse(const Brush* brush, const RectF& rect)
{
    return FillEllipse(brush, rect.X, rect.Y, rect.Width, rect.Height);
}

Status Graphics::FillEllipse(const Brush* brush, const Rect& rect) { return FillEllipse(brush, RectF(rect)); }

Status Graphics::FillEllipse(const Brush* brush, INT x, INT y, INT width, INT height)
{
    return FillEllipse(brush, REAL(x), REAL(y), REAL(width), REAL(height));
}

Status Graphics::DrawArc(const Pen* pen, REAL x, REAL y, REAL width, REAL height, REAL startAngle,
                         REAL sweepAngle)
{
    DrawReport report(*this, DrawPrimitive::Arc, pen, nullptr);
    // The reported box is the one given by the caller, which frames the ellipse the arc is cut
    // from and not just the arc.
    report.Box(RectF(x, y, width, height));
    report.Number(startAngle);
    report.Number(sweepAngle);
    GraphicsPath path;
    // Angles and box are judged by AddArc alone, so its refusal is the only input check before
    // StrokePath.
    if (path.AddArc(x, y, width, height, startAngle, sweepAngle) != Ok)
        return SetStatus(InvalidParameter);
    return StrokePath(pen, path);
}

Status Graphics::DrawArc(const Pen* pen, const RectF& rect, REAL startAngle, REAL sweepAngle)
{
    return DrawArc(pen, rect.X, rect.Y, rect.Width, rect.Height, startAngle, sweepAngle);
}

Status Graphics::DrawArc(const Pen* pen, const Rect& rect, REAL startAngle, REAL sweepAngle)
{
    return DrawArc(pen, RectF(rect), startAngle, sweepAngle);
}

Status Graphics::DrawBezier(const Pen* pen, const PointF& pt1, const PointF& pt2, const PointF& pt3,
                            const PointF& pt4)
{
    DrawReport report(*this, DrawPrimitive::Bezier, pen, nullptr);
    // Gathers the four references into an array because the report takes a pointer and a count.
    const PointF points[] = {pt1, pt2, pt3, pt4};
    report.Points(points, 4);
    GraphicsPath path;
    if (path.AddBezier(pt1, pt2, pt3, pt4) != Ok)
        return SetStatus(InvalidParameter);
    return StrokePath(pen, path);
}

Status Graphics::DrawCurve(const Pen* pen, const PointF* points, INT count)
{
    // 0.5 is the usual GDI+ tension when none is given; 0 would give straight segments.
    return DrawCurve(pen, points, count, 0.5f);
}

Status Graphics::DrawCurve(const Pen* pen, const PointF* points, INT count, REAL tension)
{
    DrawReport report(*this, DrawPrimitive::Curve, pen, nullptr);
    report.Points(points, count);
    report.Number(tension);
    GraphicsPath path;
    if (path.AddCurve(points, count, tension) != Ok)
        return SetStatus(InvalidParameter);
    return StrokePath(pen, path);
}

Status Graphics::DrawPolygon(const Pen* pen, const PointF* points, INT count)
{
    DrawReport report(*this, DrawPrimitive::Polygon, pen, nullptr);
    report.Points(points, count);
    GraphicsPath path;
    if (path.AddPolygon(points, count) != Ok)
        return SetStatus(InvalidParameter);
    return StrokePath(pen, path);
}

Status Graphics::DrawPolygon(const Pen* pen, const Point* points, INT count)
{
    // Only guards the conversion to floats. Whether there are enough points for a polygon is left
    // to AddPolygon in the overload called below.
    if (!points || count < 1)
        return SetStatus(InvalidParameter);
    std::vector<PointF> p = ToPointF(points, count);
    return DrawPolygon(pen, p.data(), count);
}

Status Graphics::FillPolygon(const Brush* brush, const PointF* points, INT count, FillMode fillMode)
{
    DrawReport report(*this, DrawPrimitive::Polygon, nullptr, brush);
    report.Points(points, count);
    GraphicsPath path(fillMode);
    // A constructor cannot return a status, so the mode is set once more through SetFillMode,
    // whose result reveals a bad value.
    if (path.AddPolygon(points, count) != Ok || path.SetFillMode(fillMode) != Ok)
        return SetStatus(InvalidParameter);
    return FillPathWith(brush, path);
}

Status Graphics::FillPolygon(const Brush* brush, const Point* points, INT count, FillMode fillMode)
{
    if (!points || count < 1)
        return SetStatus(InvalidParameter);
    std::vector<PointF> p = ToPointF(points, count);
    return FillPolygon(brush, p.data(), count, fillMode);
}

Status Graphics::DrawPath(const Pen* pen, const GraphicsPath* path)
{
    DrawReport report(*this, DrawPrimitive::Path, pen, nullptr);
    report.Path(path);
    // Tested before the path is dereferenced for StrokePath; the pen is checked there.
    if (!path)
        return SetStatus(InvalidParameter);
    return StrokePath(pen, *path);
}

Status Graphics::FillPath(const Brush* brush, const GraphicsPath* path)
{
    DrawReport report(*this, DrawPrimitive::Path, nullptr, brush);
    report.Path(path);
    if (!path)
        return SetStatus(InvalidParameter);
    return FillPathWith(brush, *path);
}

Status Graphics::FillRegion(const Brush* brush, const Region* region)
{
    DrawReport report(*this, DrawPrimitive::Region, nullptr, brush);
    RectF bounds;
    // The box is reported only if there is a region and its bounds can be had, otherwise the
    // report goes without one.
    if (region && region->GetBounds(&bounds, this) == Ok)
        report.Box(bounds);
    if (!HasTarget() || !brush || !region || region->GetLastStatus() != Ok)
        return SetStatus(InvalidParameter);
    // No reach is passed, so under a masked clip the group covers the whole of the clip's bounds.
    GraphicsDrawScope scope(*this, GraphicsDrawScope::Vector);
    if (!scope.IsOpen())
        return SetStatus(Ok);
    cairo_t* cr = scope.Context();
    Status st = BrushAccess::ApplyTo(*brush, cr);
    if (st != Ok)
        return SetStatus(st);
    // Still the real target, even when the scope draws into a group, so the mask gets full device
    // size.
    cairo_surface_t* target = cairo_get_target(cr);
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, cairo_image_surface_get_width(target),
                                                       cairo_image_surface_get_height(target));
    // cairo returns an error surface rather than null, and that too has to be destroyed.
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(mask);
        return SetStatus(OutOfMemory);
    }
    // The region is in world coordinates, so it is rasterised through the world transform, giving
    // a mask in device pixels.
    RegionAccess::Rasterise(*region, mask, MatrixAccess::ToCairo(m_world));
    // Needed because the mask is already in device pixels. The brush keeps the world transform it
    // was set under, so its pattern does not shift.
    cairo_identity_matrix(cr);
    cairo_mask_surface(cr, mask, 0, 0);
    cairo_surface_destroy(mask);
    return SetStatus(Ok);
}

// ---------------------------------------------------------------------------
// Images
// ---------------------------------------------------------------------------
Status Graphics::DrawSurfaceRect(cairo_surface_t* surface, const RectF& dst, const RectF& src, double alpha)
{
    DrawReport report(*this, DrawPrimitive::Image, nullptr, nullptr);
    report.Box(dst);
    // A source without width or height is refused because it would make the mapping to the source
    // impossible to invert. Negative source sizes pass this test.
    if (!HasTarget() || !surface || !Finite(dst) || !Finite(src) || !std::isfinite(alpha) || src.Width == 0
        || src.Height == 0)
        return SetStatus(InvalidParameter);
    if (!RectFitsDevice(dst, MatrixAccess::ToCairo(m_world)))
        return SetStatus(ValueOverflow);
    // After the finite check, so NaN cannot reach the clamp; an alpha of 1.5 simply draws as
    // opaque.
    alpha = std::clamp(alpha, 0.0, 1.0);
    // The image's sides in device pixels: below a thousandth of a pixel it is
    // invisible; a source pixel may not grow beyond a million device pixels.
    cairo_matrix_t world = MatrixAccess::ToCairo(m_world);
    // The two sides are transformed as vectors, without the translation, and measured by their
    // length, so rotation does not distort the result: a 10 by 5 image at scale 2 measures 20 by
    // 10.
    double wx = dst.Width, wy = 0, hx = 0, hy = dst.Height;
    cairo_matrix_transform_distance(&world, &wx, &wy);
    cairo_matrix_transform_distance(&world, &hx, &hy);
    const double deviceWidth = std::hypot(wx, wy), deviceHeight = std::hypot(hx, hy);
    // Also protects the divisions by dst.Width and dst.Height further down, since a zero side
    // never gets past this point.
    if (deviceWidth < 1e-3 || deviceHeight < 1e-3 || alpha == 0)
        return SetStatus(Ok);
    // The limit follows the source size: a source half a pixel wide may cover at most 500000
    // device pixels.
    if (deviceWidth > 1e6 * std::fabs(src.Width) || deviceHeight > 1e6 * std::fabs(src.Height))
        return SetStatus(ValueOverflow);

    // Drawing an image into itself reads from a snapshot.
    cairo_surface_t* source = surface;
    // Reading and writing one surface in the same operation would mix old pixels with new ones.
    if (surface == cairo_get_target(m_cr)) {
        source = cairo_surface_create_similar_image(surface, cairo_image_surface_get_format(surface),
                                                    cairo_image_surface_get_width(surface),
                                                    cairo_image_surface_get_height(surface));
        cairo_t* copy = cairo_create(source);
        // Copies the pixels as they are, alpha included, instead of blending them.
        cairo_set_operator(copy, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(copy, surface, 0, 0);
        cairo_paint(copy);
        cairo_destroy(copy);
    } else {
        // Takes a reference so that the single destroy at the end is right in both branches.
        cairo_surface_reference(source);
    }

    {
        // The inner block makes the scope end, and with it the painting, before the source is
        // released below.
        GraphicsDrawScope scope(*this, GraphicsDrawScope::Raster);
        if (scope.IsOpen()) {
            cairo_t* cr = scope.Context();
            // A source rectangle of whole pixels inside the image is cut out,
            // so that filtering at its edges repeats its own edge pixels
            // instead of mixing in the pixels beyond it.
            RectF from = src;
            cairo_surface_t* cut = nullptr;
            const int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
            // The comparisons with floor test for whole numbers. A fractional rectangle, or one
            // reaching beyond the image, uses the full surface, and filtering may then read
            // neighbouring pixels.
            if (src.X == std::floor(src.X) && src.Y == std::floor(src.Y) && src.Width == std::floor(src.Width)
                && src.Height == std::floor(src.Height) && src.X >= 0 && src.Y >= 0 && src.Width > 0
                && src.Height > 0 && src.X + src.Width <= w && src.Y + src.Height <= h) {
                cut = cairo_surface_create_for_rectangle(source, src.X, src.Y, src.Width, src.Height);
                // The cut has its own origin, so the source rectangle now starts at 0, 0.
                from = RectF(0, 0, src.Width, src.Height);
            }
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(cut ? cut : source);
            // The pattern holds its own reference to the cut, so ours can go already.
            if (cut)
                cairo_surface_destroy(cut);
            // World point u in dst lands on source pixel src + (u - dst) * (src size / dst size).
            const double sx = double(from.Width) / dst.Width, sy = double(from.Height) / dst.Height;
            cairo_matrix_t toSource;
            // cairo wants the mapping from drawing to source, not the reverse. Drawing a 20 by 20
            // cut at (100, 50) with size 40 by 40 gives sx = 0.5 and an x offset of -50, so x =
            // 100 reads pixel 0 and x = 140 reads 20.
            cairo_matrix_init(&toSource, sx, 0, 0, sy, from.X - dst.X * sx, from.Y - dst.Y * sy);
            cairo_pattern_set_matrix(pattern, &toSource);
            cairo_pattern_set_filter(pattern, FilterOf(m_interpolation));
            // Edge pixels repeat outwards instead of fading to transparent.
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
            // Set while the world transform is in force, so the mapping above can be written in
            // world units.
            cairo_set_source(cr, pattern);
            cairo_pattern_destroy(pattern);
            cairo_new_path(cr);
            cairo_rectangle(cr, dst.X, dst.Y, dst.Width, dst.Height);
            // cairo_fill takes no alpha, so the rectangle becomes a clip and the paint inside it
            // is weakened. The scope's restore removes that clip again.
            if (alpha < 1) {
                cairo_clip(cr);
                cairo_paint_with_alpha(cr, alpha);
            } else {
                cairo_fill(cr);
            }
        }
    }
    cairo_surface_destroy(source);
    return SetStatus(Ok);
}

Status Graphics::DrawImageRect(Image* image, const RectF& dst, const RectF& src)
{
    cairo_surface_t* surface = image ? ImageAccess::Surface(image) : nullptr;
    // Covers both a missing image and one without a surface.
    if (!surface)
        return SetStatus(InvalidParameter);
    return DrawSurfaceRect(surface, dst, src, 1.0);
}

Status Graphics::DrawImage(Image* image, REAL x, REAL y)
{
    if (!image)
        return SetStatus(InvalidParameter);
    // One image pixel becomes one world unit, so the size on the device still depends on the world
    // transform.
    const REAL w = REAL(image->GetWidth()), h = REAL(image->GetHeight());
    return DrawImageRect(image, RectF(x, y, w, h), RectF(0, 0, w, h));
}

Status Graphics::DrawImage(Image* image, INT x, INT y) { return DrawImage(image, REAL(x), REAL(y)); }

Status Graphics::DrawImage(Image* image, const PointF& point) { return DrawImage(image, point.X, point.Y); }

Status Graphics::DrawImage(Image* image, const RectF& rect)
{
    // Tested here because the image's size is read before DrawImageRect could check the pointer.
    if (!image)
        return SetStatus(InvalidParameter);
    // The whole image is fitted into the rectangle, stretched separately in each direction.
    return DrawImageRect(image, rect, RectF(0, 0, REAL(image->GetWidth()), REAL(image->GetHeight())));
}

Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height)
{
    return DrawImage(image, RectF(x, y, width, height));
}

Status Graphics::DrawImage(Image* image, const Rect& rect) { return DrawImage(image, RectF(rect)); }

Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height)
{
    return DrawImage(image, RectF(REAL(x), REAL(y), REAL(width), REAL(height)));
}

Status Graphics::DrawImage(Image* image, const RectF& destRect, REAL srcx, REAL srcy, REAL srcwidth,
                           REAL srcheight, Unit srcUnit, const ImageAttributes* imageAttributes)
{
    DrawReport report(*this, DrawPrimitive::Image, nullptr, nullptr);
    report.Box(destRect);
    // The source rectangle is understood in pixels only; other units are refused rather than
    // converted.
    if (!image || srcUnit != UnitPixel)
        return SetStatus(InvalidParameter);
    const RectF src(srcx, srcy, srcwidth, srcheight);
    // Attributes take their own route; without them the plain path through DrawSurfaceRect at full
    // opacity is enough.
    if (imageAttributes)
        return DrawImageWithAttributes(image, destRect, src, imageAttributes);
    return DrawImageRect(image, destRect, src);
}

Status Graphics::DrawImage(Image* image, const Rect& destRect, INT srcx, INT srcy, INT srcwidth, INT srcheight,
                           Unit srcUnit, const ImageAttributes* imageAttributes)
{
    return DrawImage(image, RectF(destRect), REAL(srcx), REAL(srcy), REAL(srcwidth), REAL(srcheight), srcUnit,
                     imageAttributes);
}

} // namespace Gdiplus
