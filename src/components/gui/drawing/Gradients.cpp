/*
 * Fills a rectangle or ellipse with a two-colour gradient. The shared DrawInArea pulls the shape
 * word and both colours, packs them with the device area into a Fill and hands it to the derived
 * class's DrawGradient, which pulls its remaining inputs and paints. The brush is laid out over
 * the grown rectangle, while only the ungrown area is filled.
 */
#include "components/gui/drawing/Gradients.h"

#include "components/gui/PaintInputs_p.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/GraphicsPath.h"

namespace {

// The numbers after the colours depend on the component: input 5 is the angle for the linear
// gradient and the centre x for the sunburst.
enum : int {
    kShapeInput = 2,
    kFirstColourInput = 3,
    kSecondColourInput = 4,
    kAngleInput = 5,
    kCentreXInput = 5,
    kCentreYInput = 6,
    kFocusXInput = 7,
    kFocusYInput = 8,
};

// The words that choose the other shape than the default, found anywhere in
// the lower-cased shape string.
const char* const kEllipseWord = "ell";
// An empty shape string matches neither word, so the linear gradient then fills a rectangle and
// the sunburst an ellipse.
const char* const kRectangleWord = "rect";

bool Contains(const CString& text, const char* word)
{
    // Find gives the position of the match or -1, so a word at the very start (position 0) counts.
    return text.Find(word) >= 0;
}

Gdiplus::RectF Grown(const Gdiplus::RectF& area)
{
    // The size grows by 2 because the origin moves back by 1: X 10 with width 20 becomes X 9 with
    // width 22, one pixel more at either end.
    return Gdiplus::RectF(area.X - 1.0f, area.Y - 1.0f, area.Width + 2.0f, area.Height + 2.0f);
}

} // namespace

// ===========================================================================
// CInstGradientBase
// ===========================================================================

void CInstGradientBase::DrawInArea(Gdiplus::Graphics& graphics, const Gdiplus::RectF& device, int stamp,
                                   const pf::gui::ViewFrame& frame)
{
    CString shape = pf::gui::PullString(*this, kShapeInput, stamp);
    shape.MakeLower();
    const auto first = pf::gui::PullColour(*this, kFirstColourInput, stamp);
    const auto second = pf::gui::PullColour(*this, kSecondColourInput, stamp);
    if (first && second)
        DrawGradient(graphics, {device, Grown(device), shape, *first, *second}, stamp, frame);
}

// ===========================================================================
// CInstLinearGradient
// ===========================================================================

CInstLinearGradient::~CInstLinearGradient() = default;

void CInstLinearGradient::DrawGradient(Gdiplus::Graphics& graphics, const Fill& fill, int stamp,
                                       const pf::gui::ViewFrame& /*frame*/)
{
    const float angle = pf::gui::PullFloat(*this, kAngleInput, stamp);
    Gdiplus::LinearGradientBrush brush(fill.gradient, Gdiplus::Color(fill.first), Gdiplus::Color(fill.second),
                                       angle, FALSE);
    brush.SetWrapMode(Gdiplus::WrapModeTile);
    if (Contains(fill.shape, kEllipseWord))
        graphics.FillEllipse(&brush, fill.area);
    else
        graphics.FillRectangle(&brush, fill.area);
}

// ===========================================================================
// CInstSunburstGradient
// ===========================================================================

CInstSunburstGradient::~CInstSunburstGradient() = default;

void CInstSunburstGradient::DrawGradient(Gdiplus::Graphics& graphics, const Fill& fill, int stamp,
                                         const pf::gui::ViewFrame& frame)
{
    const bool rectangle = Contains(fill.shape, kRectangleWord);
    Gdiplus::GraphicsPath path;
    // The path must have the same shape as the fill below: an elliptical path brush would leave
    // the corners of a rectangle unpainted.
    if (rectangle)
        path.AddRectangle(fill.gradient);
    else
        path.AddEllipse(fill.gradient);
    path.CloseAllFigures();
    Gdiplus::PathGradientBrush brush(&path);
    // A path without points has no boundary to colour.
    if (path.GetPointCount() > 0) {
        const Gdiplus::Color boundary(fill.second);
        // The count is passed by pointer because GDI+ also writes to it; a single colour serves
        // the whole boundary.
        int count = 1;
        brush.SetSurroundColors(&boundary, &count);
    }
    brush.SetCenterColor(Gdiplus::Color(fill.first));
    brush.SetFocusScales(pf::gui::PullFloat(*this, kFocusXInput, stamp),
                         pf::gui::PullFloat(*this, kFocusYInput, stamp));
    // The links are tested, not the values, so a linked input that gives 0 still moves the centre.
    if (pf::gui::IsLinked(*this, kCentreXInput) || pf::gui::IsLinked(*this, kCentreYInput)) {
        const Gdiplus::PointF centre(pf::gui::PullFloat(*this, kCentreXInput, stamp),
                                     pf::gui::PullFloat(*this, kCentreYInput, stamp));
        // The path is in device pixels, so the centre has to be converted from view units.
        brush.SetCenterPoint(frame.ToDevice(centre));
    }
    if (rectangle)
        graphics.FillRectangle(&brush, fill.area);
    else
        graphics.FillEllipse(&brush, fill.area);
}
