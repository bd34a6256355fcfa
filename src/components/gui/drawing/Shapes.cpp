/*
 * Draws simple shapes while a paint passes through the component. L2R_Paint converts the area
 * input to device pixels, lets DrawInArea draw when there is an area, and then passes the paint
 * on. For outline shapes DrawInArea pulls a pen and calls Stroke; for filled ones it pulls a
 * colour, makes a brush and calls Fill, so most concrete shapes add little more than one GDI+
 * call. The arc overrides DrawInArea itself because it needs two angles besides the pen.
 */
#include "components/gui/drawing/Shapes.h"

#include "components/gui/PaintInputs_p.h"
#include "platform/gdiplus/DrawHelpers.h"

namespace {

// The inputs after the View input.
enum : int { kShapeAreaInput = 1, kShapePenOrColourInput = 2, kCornerInput = 3, kStartInput = 3, kSweepInput = 4 };

// The corner of an unlinked corner input, in grid squares.
constexpr float kDefaultCorner = 1.0f;

// The width of a rounded rectangle's corner squares in pixels.
float CornerPixels(CInstBase& shape, int stamp, float zoom)
{
    // The link decides, not the value: a linked corner of 0 stays 0, while an unlinked one becomes
    // one grid square. At zoom 20 that is 20 pixels, and a linked 0.5 gives 10.
    const float corner = pf::gui::IsLinked(shape, kCornerInput) ? pf::gui::PullFloat(shape, kCornerInput, stamp)
                                                                : kDefaultCorner;
    return corner * zoom;
}

} // namespace

// ===========================================================================
// CInstAreaDrawingBase, CInstShapeBase
// ===========================================================================

void CInstAreaDrawingBase::L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom,
                                     short index, CInstBase* drawOwner, const Gdiplus::RectF* clip)
{
    // Holds the zoom and offset of this paint, so that the area and any later conversion use the
    // same mapping from view to device.
    const pf::gui::ViewFrame frame(zoom, x, y);
    if (graphics) {
        // Without an area the optional is empty and only the drawing is skipped.
        if (const auto device = pf::gui::PullDeviceArea(*this, kShapeAreaInput, stamp, frame))
            DrawInArea(*graphics, *device, stamp, frame);
    }
    // Stands outside both tests so that the paint goes on even when this shape draws nothing. It
    // gets the original arguments, and it comes last, so what is painted further along lands on
    // top of this shape.
    CInstGuiBase::L2R_Paint(stamp, graphics, x, y, zoom, index, drawOwner, clip);
}

// The zoom goes along as the pen's scale, because pen widths are given in grid squares and have to
// come out in pixels. The pen belongs to the component that supplies it and must not be deleted
// here.
Gdiplus::Pen* CInstShapeBase::PullPen(int stamp, float zoom)
{
    return pf::gui::PullPen(*this, kShapePenOrColourInput, stamp, zoom);
}

// ===========================================================================
// CInstOutlineShapeBase, CInstFilledShapeBase
// ===========================================================================

void CInstOutlineShapeBase::DrawInArea(Gdiplus::Graphics& graphics, const Gdiplus::RectF& device, int stamp,
                                       const pf::gui::ViewFrame& frame)
{
    // A null pen means no outline; no default pen is put in its place.
    if (const Gdiplus::Pen* pen = PullPen(stamp, frame.Zoom()))
        Stroke(graphics, *pen, device, stamp, frame.Zoom());
}

void CInstFilledShapeBase::DrawInArea(Gdiplus::Graphics& graphics, const Gdiplus::RectF& device, int stamp,
                                      const pf::gui::ViewFrame& frame)
{
    const std::optional<Gdiplus::ARGB> colour = pf::gui::PullColour(*this, kShapePenOrColourInput, stamp);
    // No default colour exists here, unlike in the Pen component, which falls back to black.
    if (!colour)
        return;
    // The braces matter: with round brackets this line would declare a function taking a Color
    // pointer named colour, not a brush. The brush lives only for this call, so Fill must not keep
    // a reference to it.
    const Gdiplus::SolidBrush brush{Gdiplus::Color(*colour)};
    Fill(graphics, brush, device, stamp, frame.Zoom());
}

// ===========================================================================
// CInstRectangle, CInstFilledRectangle
// ===========================================================================

CInstRectangle::~CInstRectangle() = default;

void CInstRectangle::Stroke(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, const Gdiplus::RectF& device,
                            int /*stamp*/, float /*zoom*/)
{
    // GDI+ centres a pen on the outline by default, so half its width falls outside the area: a 4
    // pixel pen reaches 2 pixels beyond each edge.
    graphics.DrawRectangle(&pen, device);
}

CInstFilledRectangle::~CInstFilledRectangle() = default;

void CInstFilledRectangle::Fill(Gdiplus::Graphics& graphics, const Gdiplus::Brush& brush,
                                const Gdiplus::RectF& device, int /*stamp*/, float /*zoom*/)
{
    graphics.FillRectangle(&brush, device);
}

// ===========================================================================
// CInstEllipse, CInstFilledEllipse
// ===========================================================================

CInstEllipse::~CInstEllipse() = default;

void CInstEllipse::Stroke(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, const Gdiplus::RectF& device,
                          int /*stamp*/, float /*zoom*/)
{
    // The ellipse is the one inscribed in the area, touching the middle of each side.
    graphics.DrawEllipse(&pen, device);
}

CInstFilledEllipse::~CInstFilledEllipse() = default;

void CInstFilledEllipse::Fill(Gdiplus::Graphics& graphics, const Gdiplus::Brush& brush,
                              const Gdiplus::RectF& device, int /*stamp*/, float /*zoom*/)
{
    graphics.FillEllipse(&brush, device);
}

// ===========================================================================
// CInstRoundRectangle, CInstFilledRoundRectangle
// ===========================================================================

CInstRoundRectangle::~CInstRoundRectangle() = default;

// The only use an outline shape here makes of the stamp and zoom handed to Stroke: the corner is
// pulled during the same paint and scaled like the area. It is pulled only once a pen has been
// found.
void CInstRoundRectangle::Stroke(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen,
                                 const Gdiplus::RectF& device, int stamp, float zoom)
{
    DrawRoundRectangle(&graphics, &pen, device.X, device.Y, device.Width, device.Height,
                       CornerPixels(*this, stamp, zoom));
}

CInstFilledRoundRectangle::~CInstFilledRoundRectangle() = default;

void CInstFilledRoundRectangle::Fill(Gdiplus::Graphics& graphics, const Gdiplus::Brush& brush,
                                     const Gdiplus::RectF& device, int stamp, float zoom)
{
    // Uses the same corner calculation as the outline version, so both get equal corners from
    // equal inputs.
    FillRoundRectangle(&graphics, &brush, device.X, device.Y, device.Width, device.Height,
                       CornerPixels(*this, stamp, zoom));
}

// ===========================================================================
// CInstLine
// ===========================================================================

CInstLine::~CInstLine() = default;

void CInstLine::Stroke(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, const Gdiplus::RectF& device,
                       int /*stamp*/, float /*zoom*/)
{
    // Treats the area as a start point and an offset, not as a box. X 10, Y 10, width 20 and
    // height -5 give a line from (10, 10) to (30, 5).
    graphics.DrawLine(&pen, device.X, device.Y, device.X + device.Width, device.Y + device.Height);
}

// ===========================================================================
// CInstArc
// ===========================================================================

CInstArc::~CInstArc() = default;

// Leaves out the pen step of the outline shapes and pulls everything itself, the angles first, so
// both are pulled even when no pen turns up.
void CInstArc::DrawInArea(Gdiplus::Graphics& graphics, const Gdiplus::RectF& device, int /*stamp*/,
                          const pf::gui::ViewFrame& frame)
{
    // Each of the three pulls takes a new call id instead of the paint's stamp, so they do not
    // share one id with each other or with the area.
    const float start = pf::gui::PullFloat(*this, kStartInput, NextCallId());
    const float sweep = pf::gui::PullFloat(*this, kSweepInput, NextCallId());
    // GDI+ measures both angles in degrees, clockwise from the x axis: start 0 with sweep 90 runs
    // from the right side of the ellipse to its bottom.
    if (const Gdiplus::Pen* pen = PullPen(NextCallId(), frame.Zoom()))
        graphics.DrawArc(pen, device, start, sweep);
}

// ===========================================================================
// CInstGuiTestBase, CInstGuiTest
// ===========================================================================

CInstGuiTestBase::~CInstGuiTestBase() = default;

CInstGuiTest::~CInstGuiTest() = default;
