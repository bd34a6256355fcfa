/*
 * Paints a bitmap for three view components that differ in how they choose the source, the
 * destination and the colour change. Each paint pulls its areas with the paint's own stamp and its
 * image, alpha or matrix with new ones, then works out a device rectangle and draws. Whether or
 * not something was drawn, the paint ends in CInstGuiBase::L2R_Paint with the caller's arguments
 * unchanged, so the component's own image is drawn before that call.
 */
#include "components/gui/bitmaps/BitmapDraw.h"

#include <cmath>

#include "components/gui/bitmaps/BitmapValues.h"
#include "components/gui/bitmaps/ColourMatrix.h"
#include "components/gui/PaintInputs_p.h"
#include "components/gui/drawing/ViewUnits.h"
#include "core/graph/InConnector.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/ImageAttributes.h"

namespace {

using pf::gui::BitmapImage;

// Bitmap Draw's alpha scale: alpha x 1/255 in single precision.
constexpr float kAlphaStep = 0.003921569f;
// Serves both as the alpha of an unlinked input and as the value at which no image attributes are
// used.
constexpr int kOpaque = 255;

// How far a destination's size may be from the image's for an unscaled draw.
constexpr float kSameSize = 1e-6f;

// What one paint of a bitmap drawing component works with.
struct PaintTarget {
    Gdiplus::Graphics* graphics;
    pf::gui::ViewFrame frame;
    // Destination divides by this, so it must not be zero.
    float defaultZoom; // the "Default Zoom" setting, made usable
};

// The pointer is handed on without a copy, and the paints read it after further pulls, so it has
// to stay valid until the draw.
const Gdiplus::RectF* AreaOf(CInstBase& inst, int input, int stamp)
{
    CInConnector* connector = inst.GetInput(input);
    return connector ? connector->GetArea(stamp) : nullptr;
}

// Null means no colour change, and the callers then draw without image attributes.
const float* MatrixOf(CInstBase& inst, int input)
{
    CInConnector* connector = inst.GetInput(input);
    return connector ? connector->GetColorMatrix(inst.NextCallId()) : nullptr;
}

// The device rectangle the image is drawn into: the destination area
// placed by the frame or, without one, the image at device (0, 0) at its
// own size times zoom / Default Zoom.
Gdiplus::RectF Destination(const PaintTarget& target, const Gdiplus::RectF* area, const BitmapImage& image)
{
    if (area)
        return target.frame.ToDevice(*area);
    // An image of 100 x 50 at zoom 14 with a default zoom of 7 gets scale 2 and so 200 x 100
    // device pixels. The paint's x and y play no part here, unlike in the branch with an area.
    const float scale = target.frame.Zoom() / target.defaultZoom;
    return Gdiplus::RectF(0.0f, 0.0f, float(image.Width()) * scale, float(image.Height()) * scale);
}

// The whole image stretched into `destination`, through the attributes when
// there are some.
void DrawWhole(const PaintTarget& target, const BitmapImage& image, const Gdiplus::RectF& destination,
    const Gdiplus::ImageAttributes* attributes)
{
    // The source rectangle is measured on the bitmap itself, in pixels, while Destination sizes
    // the result by the width and height BitmapImage reports.
    target.graphics->DrawImage(image.bitmap, destination, 0.0f, 0.0f, float(image.bitmap->GetWidth()),
        float(image.bitmap->GetHeight()), Gdiplus::UnitPixel, attributes);
}

// As Bitmap Draw draws: a holder without attributes, at the default zoom
// and with a destination of its own size, unscaled at the destination's
// corner; anything else stretched.
void DrawPlacedOrStretched(const PaintTarget& target, const BitmapImage& image,
    const Gdiplus::RectF& destination, const Gdiplus::ImageAttributes* attributes)
{
    // Above a size of 16, neighbouring floats lie further apart than kSameSize, so there the test
    // amounts to exact equality.
    const bool ownSize = std::fabs(destination.Width - float(image.Width())) < kSameSize
        && std::fabs(destination.Height - float(image.Height())) < kSameSize;
    // All four conditions must hold, because this DrawImage call takes neither a size nor
    // attributes. With no area at the default zoom the scale is 1, so a holder's image passes the
    // size test and is drawn unscaled at (0, 0).
    if (image.holder && !attributes && target.frame.Zoom() == target.defaultZoom && ownSize)
        target.graphics->DrawImage(image.bitmap, destination.X, destination.Y);
    else
        DrawWhole(target, image, destination, attributes);
}

PaintTarget TargetOf(CInstBase& inst, Gdiplus::Graphics* graphics, float x, float y, float zoom)
{
    // ViewFrame takes the zoom first, whereas the paint calls pass it after x and y.
    return {graphics, pf::gui::ViewFrame(zoom, x, y), pf::gui::DefaultZoom(inst.GetRoot())};
}

} // namespace

// ===========================================================================
// CInstBitmapDraw
// ===========================================================================

CInstBitmapDraw::~CInstBitmapDraw() = default;

void CInstBitmapDraw::L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom,
    short index, CInstBase* drawOwner, const Gdiplus::RectF* clip)
{
    const Gdiplus::RectF* area = AreaOf(*this, 1, stamp);
    // The link test keeps an unlinked input opaque; a linked input that answers 0 really gives
    // alpha 0.
    const int alpha = pf::gui::IsLinked(*this, 3) ? pf::gui::PullInt(*this, 3, NextCallId()) : kOpaque;
    const BitmapImage image = pf::gui::PullBitmapImage(GetInput(2), NextCallId());
    if (graphics && image.bitmap) {
        // Declared outside the alpha test because its address is passed to the draw further down.
        Gdiplus::ImageAttributes fade;
        if (alpha != kOpaque) {
            pf::gui::ColourMatrixValues matrix = pf::gui::IdentityColourMatrix();
            // Index 18 is the fourth diagonal element of the 5 x 5 matrix, the factor from source
            // alpha to result alpha. An alpha of 128 gives about 0.502, and the colour channels
            // keep their identity factors.
            matrix[5 * 3 + 3] = float(alpha) * kAlphaStep;
            pf::gui::SetBitmapColourMatrix(fade, matrix.data());
        }
        const PaintTarget target = TargetOf(*this, graphics, x, y, zoom);
        const Gdiplus::RectF destination = Destination(target, area, image);
        DrawPlacedOrStretched(target, image, destination, alpha != kOpaque ? &fade : nullptr);
    }
    CInstGuiBase::L2R_Paint(stamp, graphics, x, y, zoom, index, drawOwner, clip);
}

// ===========================================================================
// CInstBitmapArea
// ===========================================================================

CInstBitmapArea::~CInstBitmapArea() = default;

void CInstBitmapArea::L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom,
    short index, CInstBase* drawOwner, const Gdiplus::RectF* clip)
{
    const Gdiplus::RectF* source = AreaOf(*this, 2, stamp);
    const Gdiplus::RectF* area = AreaOf(*this, 3, stamp);
    // Both areas are required, with no fallback to the whole image or its own size. Matrix and
    // image are pulled only after this test, so a paint without them takes no new stamps here.
    if (graphics && source && area) {
        const float* matrix = MatrixOf(*this, 4);
        const BitmapImage image = pf::gui::PullBitmapImage(GetInput(1), NextCallId());
        if (image.bitmap) {
            Gdiplus::ImageAttributes colours;
            if (matrix)
                pf::gui::SetBitmapColourMatrix(colours, matrix);
            const Gdiplus::RectF destination = TargetOf(*this, graphics, x, y, zoom).frame.ToDevice(*area);
            // The source area goes in unconverted, as pixels of the bitmap, and only the
            // destination passes through the frame. Zooming therefore changes the size of the
            // result but not the part of the image shown.
            graphics->DrawImage(image.bitmap, destination, source->X, source->Y, source->Width,
                source->Height, Gdiplus::UnitPixel, matrix ? &colours : nullptr);
        }
    }
    CInstGuiBase::L2R_Paint(stamp, graphics, x, y, zoom, index, drawOwner, clip);
}

// ===========================================================================
// CInstBitmapDrawTransform
// ===========================================================================

CInstBitmapDrawTransform::~CInstBitmapDrawTransform() = default;

void CInstBitmapDrawTransform::L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom,
    short index, CInstBase* drawOwner, const Gdiplus::RectF* clip)
{
    const Gdiplus::RectF* area = AreaOf(*this, 1, stamp);
    const float* matrix = MatrixOf(*this, 3);
    const BitmapImage image = pf::gui::PullBitmapImage(GetInput(2), NextCallId());
    if (graphics && image.bitmap) {
        const PaintTarget target = TargetOf(*this, graphics, x, y, zoom);
        const Gdiplus::RectF destination = Destination(target, area, image);
        // Any matrix, even an identity one, leads to the stretched draw; the unscaled draw is
        // possible only without one.
        if (matrix) {
            Gdiplus::ImageAttributes colours;
            pf::gui::SetBitmapColourMatrix(colours, matrix);
            DrawWhole(target, image, destination, &colours);
        } else {
            DrawPlacedOrStretched(target, image, destination, nullptr);
        }
    }
    CInstGuiBase::L2R_Paint(stamp, graphics, x, y, zoom, index, drawOwner, clip);
}
