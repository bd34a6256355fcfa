/*
 * Changes how a downstream chain is painted by altering the Graphics before the base class passes
 * the paint on, then putting the earlier state back. The transform components share one path: the
 * base pulls the inputs once per call, and the derived type's hooks turn them into a child point,
 * a matrix for regions going up or a world transform for painting. Zoom and offsets are handed
 * down unchanged, so a transform moves its children through the world transform alone. The loop
 * component instead repaints the chain on its first output, publishing a fresh value through its
 * second before each pass.
 */
#include "components/gui/drawing/ViewTransforms.h"

#include <cmath>
#include <optional>

#include "components/gui/PaintInputs_p.h"
#include "components/gui/drawing/ViewUnits.h"
#include "platform/gdiplus/Region.h"

namespace {

using pf::gui::PullFloat;

constexpr double kPi = 3.14159265358979323846;

} // namespace

// ===========================================================================
// CInstClip
// ===========================================================================

namespace pf::gui {

// A cast to the GDI+ enum would not do: there 0 replaces and 1 intersects, while here 0 intersects
// and 1 unites. Any int gets an answer: -3 is caught by the first test, which leaves the default
// case only 4 and above, so 7 gives xor.
Gdiplus::CombineMode ClipCombineMode(int mode)
{
    // The mode numbers are the component's own, not the layer's.
    if (mode <= 0)
        return Gdiplus::CombineModeIntersect;
    switch (mode) {
    case 1:
        return Gdiplus::CombineModeUnion;
    case 2:
        return Gdiplus::CombineModeComplement;
    case 3:
        return Gdiplus::CombineModeExclude;
    default:
        return Gdiplus::CombineModeXor;
    }
}

} // namespace pf::gui

CInstClip::~CInstClip() = default;

void CInstClip::L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom, short index,
                          CInstBase* drawOwner, const Gdiplus::RectF* clip)
{
    // Both inputs are pulled with the paint's own stamp and ahead of the null check, so they are
    // asked even in a pass without a Graphics.
    const std::optional<Gdiplus::RectF> area
        = pf::gui::PullDeviceArea(*this, 1, stamp, pf::gui::ViewFrame(zoom, x, y));
    const int mode = pf::gui::PullInt(*this, 2, stamp);
    if (!graphics || !area) {
        CInstGuiBase::L2R_Paint(stamp, graphics, x, y, zoom, index, drawOwner, clip);
        return;
    }
    // The clip is copied first because a combination cannot be undone from its result: an
    // intersection has lost whatever lay outside the area. Replacing with the copy restores it
    // whichever mode was used. The `clip` argument goes on as it came; only the Graphics' own clip
    // changes.
    Gdiplus::Region saved;
    graphics->GetClip(&saved);
    graphics->SetClip(*area, pf::gui::ClipCombineMode(mode));
    CInstGuiBase::L2R_Paint(stamp, graphics, x, y, zoom, index, drawOwner, clip);
    graphics->SetClip(&saved, Gdiplus::CombineModeReplace);
}

// ===========================================================================
// CInstSmooth
// ===========================================================================

CInstSmooth::~CInstSmooth() = default;

void CInstSmooth::L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom, short index,
                            CInstBase* drawOwner, const Gdiplus::RectF* clip)
{
    // Without a Graphics there is no state to save or set, so input 1 is not pulled on this path.
    if (!graphics) {
        CInstGuiBase::L2R_Paint(stamp, graphics, x, y, zoom, index, drawOwner, clip);
        return;
    }
    // Both settings are read before either is changed, since the restore after the paint needs the
    // values from above. A Smooth nested further down does the same, so each level returns to its
    // own outer setting.
    const Gdiplus::SmoothingMode smoothing = graphics->GetSmoothingMode();
    const Gdiplus::TextRenderingHint hint = graphics->GetTextRenderingHint();
    const bool on = pf::gui::PullBoolean(*this, 1, stamp);
    graphics->SetSmoothingMode(on ? Gdiplus::SmoothingModeAntiAlias : Gdiplus::SmoothingModeNone);
    graphics->SetTextRenderingHint(on ? Gdiplus::TextRenderingHintAntiAlias
                                      : Gdiplus::TextRenderingHintSystemDefault);
    CInstGuiBase::L2R_Paint(stamp, graphics, x, y, zoom, index, drawOwner, clip);
    graphics->SetSmoothingMode(smoothing);
    graphics->SetTextRenderingHint(hint);
}

// ===========================================================================
// CInstViewTransformBase
// ===========================================================================

CInstViewTransformBase::Inputs CInstViewTransformBase::PullInputs()
{
    // Callers take one snapshot and use it for the whole call, so the values cannot differ between
    // its steps. Separate statements fix the pull order as 1, 2, 3.
    Inputs inputs;
    inputs.first = PullFloat(*this, 1, NextCallId());
    inputs.second = PullFloat(*this, 2, NextCallId());
    inputs.third = PullFloat(*this, 3, NextCallId());
    return inputs;
}

void CInstViewTransformBase::R2L_InvalidateRegion(int stamp, Gdiplus::Region* region, short index)
{
    if (!region) {
        CInstGuiBase::R2L_InvalidateRegion(stamp, region, index);
        return;
    }
    Gdiplus::Matrix matrix;
    if (ToParent(PullInputs(), matrix) != Gdiplus::Ok) {
        // No place above for it: the whole view, so that nothing stays
        // unpainted.
        CInstGuiBase::R2L_Invalidate(stamp, index);
        return;
    }
    // The region is transformed in place for the way up, so the copy is what gives the caller its
    // own coordinates back. With Translate offsets (2, 3), a region at (1, 1) goes up at (3, 4).
    const Gdiplus::Region callers(*region);
    region->Transform(&matrix);
    CInstGuiBase::R2L_InvalidateRegion(stamp, region, index);
    *region = callers;
}

void CInstViewTransformBase::L2R_MouseEvent(int stamp, CMouseEvent* event, short index)
{
    if (!event) {
        CInstGuiBase::L2R_MouseEvent(stamp, event, index);
        return;
    }
    // The same record travels down, with only its point changed. Putting x and y back discards
    // anything written to them below, while changes to the record's other fields remain for the
    // caller.
    const float x = event->m_x, y = event->m_y;
    const Gdiplus::PointF children = ToChildren(PullInputs(), Gdiplus::PointF(x, y));
    event->m_x = children.X;
    event->m_y = children.Y;
    CInstGuiBase::L2R_MouseEvent(stamp, event, index);
    event->m_x = x;
    event->m_y = y;
}

void CInstViewTransformBase::L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom,
                                       short index, CInstBase* drawOwner, const Gdiplus::RectF* clip)
{
    const Inputs inputs = PullInputs();
    const pf::gui::ViewFrame frame(zoom, x, y);
    const std::optional<Gdiplus::RectF> childClip
        = clip ? ChildClip(inputs, *clip, frame) : std::optional<Gdiplus::RectF>();
    // Points into `childClip`, which therefore has to stay alive until the paint below returns. A
    // null clip stays null.
    const Gdiplus::RectF* passedClip = childClip ? &*childClip : nullptr;
    if (!graphics) {
        CInstGuiBase::L2R_Paint(stamp, graphics, x, y, zoom, index, drawOwner, passedClip);
        return;
    }
    Gdiplus::Matrix saved;
    graphics->GetTransform(&saved);
    // Returning here skips the restore below, which is sound only because a refused transform
    // leaves the world as it was. A new TransformWorld has to keep that rule.
    if (TransformWorld(inputs, *graphics, frame) != Gdiplus::Ok)
        return;
    CInstGuiBase::L2R_Paint(stamp, graphics, x, y, zoom, index, drawOwner, passedClip);
    // Sets the saved matrix outright instead of applying an inverse, so no rounding builds up from
    // one paint to the next.
    graphics->SetTransform(&saved);
}

bool CInstViewTransformBase::L2R_HitTest(int flag, int stamp, float x, float y, short index)
{
    const Gdiplus::PointF children = ToChildren(PullInputs(), Gdiplus::PointF(x, y));
    return CInstGuiBase::L2R_HitTest(flag, stamp, children.X, children.Y, index);
}

int CInstViewTransformBase::L2R_GetMouseCursor(int stamp, short index, float x, float y)
{
    const Gdiplus::PointF children = ToChildren(PullInputs(), Gdiplus::PointF(x, y));
    return CInstGuiBase::L2R_GetMouseCursor(stamp, index, children.X, children.Y);
}

std::optional<Gdiplus::RectF> CInstViewTransformBase::ChildClip(const Inputs& /*inputs*/,
                                                                const Gdiplus::RectF& clip,
                                                                const pf::gui::ViewFrame& /*frame*/) const
{
    return clip;
}

// ===========================================================================
// CInstScale: inputs (x factor, y factor)
// ===========================================================================

CInstScale::~CInstScale() = default;

// The inverse of ToParent: with factors (2, 4), the point (10, 8) above is (5, 2) for the
// children, and ToParent's matrix carries it back to (10, 8).
Gdiplus::PointF CInstScale::ToChildren(const Inputs& inputs, const Gdiplus::PointF& point) const
{
    return Gdiplus::PointF(point.X / inputs.first, point.Y / inputs.second);
}

Gdiplus::Status CInstScale::ToParent(const Inputs& inputs, Gdiplus::Matrix& matrix) const
{
    return matrix.Scale(inputs.first, inputs.second);
}

Gdiplus::Status CInstScale::TransformWorld(const Inputs& inputs, Gdiplus::Graphics& graphics,
                                           const pf::gui::ViewFrame& /*frame*/) const
{
    // Appending applies the factors after the existing world transform, about the device origin:
    // what would have landed at (100, 40) lands at (200, 20) with factors (2, 0.5).
    return graphics.ScaleTransform(inputs.first, inputs.second, Gdiplus::MatrixOrderAppend);
}

// ===========================================================================
// CInstRotate: inputs (centre x, centre y, degrees)
// ===========================================================================

namespace pf::gui {

// Works in polar form: takes the point's distance and angle from the centre, subtracts the turn
// and converts back, in double until the final narrowing. With centre (0, 0) and 90 degrees, (0,
// 2) has angle 90, which becomes 0, giving (2, 0).
Gdiplus::PointF RotateBack(const Gdiplus::PointF& point, const Gdiplus::PointF& centre, float degrees)
{
    const double dx = double(point.X) - centre.X, dy = double(point.Y) - centre.Y;
    const double radius = std::hypot(dx, dy);
    // The centre has no direction to turn, so it is returned exactly, without passing through the
    // cosine and sine.
    if (radius == 0.0)
        return point;
    // atan2 gives the point's angle for every finite point; acos(dx / radius)
    // would give NaN where rounding puts the ratio beyond 1.
    const double angle = std::atan2(dy, dx) - double(degrees) * 2.0 * kPi / 360.0;
    return Gdiplus::PointF(float(centre.X + radius * std::cos(angle)), float(centre.Y + radius * std::sin(angle)));
}

} // namespace pf::gui

CInstRotate::~CInstRotate() = default;

Gdiplus::PointF CInstRotate::ToChildren(const Inputs& inputs, const Gdiplus::PointF& point) const
{
    return pf::gui::RotateBack(point, Gdiplus::PointF(inputs.first, inputs.second), inputs.third);
}

Gdiplus::Status CInstRotate::ToParent(const Inputs& inputs, Gdiplus::Matrix& matrix) const
{
    return matrix.RotateAt(inputs.third, Gdiplus::PointF(inputs.first, inputs.second));
}

Gdiplus::Status CInstRotate::TransformWorld(const Inputs& inputs, Gdiplus::Graphics& graphics,
                                            const pf::gui::ViewFrame& frame) const
{
    // Where the centre is drawn on the device: its point of the view, then
    // the transforms above.
    Gdiplus::PointF centre = frame.ToDevice(Gdiplus::PointF(inputs.first, inputs.second));
    // The turn is appended, so its centre must already be in coordinates that follow the current
    // world transform. With zoom 8, no offsets and an identity world, centre (2, 1) gives a turn
    // about (16, 8).
    Gdiplus::Matrix world;
    graphics.GetTransform(&world);
    world.TransformPoints(&centre);
    Gdiplus::Matrix turn;
    const Gdiplus::Status made = turn.RotateAt(inputs.third, centre);
    return made == Gdiplus::Ok ? graphics.MultiplyTransform(&turn, Gdiplus::MatrixOrderAppend) : made;
}

// ===========================================================================
// CInstTranslate: inputs (x offset, y offset)
// ===========================================================================

CInstTranslate::~CInstTranslate() = default;

bool CInstTranslate::R2L_GetWndArea(int stamp, float& x, float& y, float& width, float& height, short index)
{
    const Inputs offsets = PullInputs();
    // Works on copies so that a refusal above leaves the caller's x and y untouched. Width and
    // height are passed by reference directly, so they have no such protection here.
    float xAbove = x + offsets.first, yAbove = y + offsets.second;
    if (!CInstGuiBase::R2L_GetWndArea(stamp, xAbove, yAbove, width, height, index))
        return false;
    x = xAbove;
    y = yAbove;
    return true;
}

Gdiplus::PointF CInstTranslate::ToChildren(const Inputs& inputs, const Gdiplus::PointF& point) const
{
    return Gdiplus::PointF(point.X - inputs.first, point.Y - inputs.second);
}

Gdiplus::Status CInstTranslate::ToParent(const Inputs& inputs, Gdiplus::Matrix& matrix) const
{
    return matrix.Translate(inputs.first, inputs.second);
}

Gdiplus::Status CInstTranslate::TransformWorld(const Inputs& inputs, Gdiplus::Graphics& graphics,
                                               const pf::gui::ViewFrame& frame) const
{
    // Prepended: the offsets are lengths of the view above, so they follow
    // the scales and rotations of the transforms above it.
    return graphics.TranslateTransform(inputs.first * frame.Zoom(), inputs.second * frame.Zoom(),
                                       Gdiplus::MatrixOrderPrepend);
}

// Moves opposite to TransformWorld, because the rectangle is restated in the children's
// coordinates before their shift. An x offset of 2 at zoom 8 is 16 pixels, so a clip at x 100
// becomes 84, with its size unchanged.
std::optional<Gdiplus::RectF> CInstTranslate::ChildClip(const Inputs& inputs, const Gdiplus::RectF& clip,
                                                        const pf::gui::ViewFrame& frame) const
{
    return Gdiplus::RectF(clip.X - inputs.first * frame.Zoom(), clip.Y - inputs.second * frame.Zoom(),
                          clip.Width, clip.Height);
}

// ===========================================================================
// CInstDrawLoop
// ===========================================================================

CInstDrawLoop::~CInstDrawLoop() = default;

// Answers the same value for any output index. After a paint it keeps the last pass's value, and a
// paint with no passes leaves it alone.
float CInstDrawLoop::R2L_GetFloat(int /*stamp*/, short /*index*/)
{
    return m_current;
}

void CInstDrawLoop::L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom,
                              short /*index*/, CInstBase* /*drawOwner*/, const Gdiplus::RectF* clip)
{
    // The bounds are read once, before the first pass, so triggers sent during the loop cannot
    // change its range.
    const float start = PullFloat(*this, 1, NextCallId());
    const float step = PullFloat(*this, 2, NextCallId());
    const float end = PullFloat(*this, 3, NextCallId());
    COutConnector* view = GetOutput(0);
    COutConnector* current = GetOutput(1);
    float value = start;
    // Start 0, step 0.5 and end 2 give four passes: 0, 0.5, 1 and 1.5. The end itself is excluded,
    // and a NaN start or end fails the comparison, so nothing is painted. The pass count is what
    // ends the loop when the step does not advance the value.
    for (int passes = 0; value < end && passes < kMaxPasses; ++passes, value += step) {
        m_current = value;
        // The value is stored before this trigger, and the trigger precedes the paint, so whatever
        // pulls output 1 in either step gets this pass's value.
        if (current)
            current->SendTrigger(NextCallId());
        if (view)
            view->DrawView(stamp, graphics, x, y, zoom, nullptr, clip);
    }
}
