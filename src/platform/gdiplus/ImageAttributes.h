#pragma once
// Colour transformation of images as they are drawn (Graphics::DrawImage with
// attributes). A colour matrix works on unpremultiplied colours in 0..1: the
// row vector [r g b a 1] times the 5 x 5 matrix, each result clamped to 0..1.
#include "platform/gdiplus/GdiPlusTypes.h"

namespace Gdiplus {

struct ColorMatrix {
    REAL m[5][5];
};

class ImageAttributes {
public:
    ImageAttributes() = default;

    // Bitmaps are drawn with the matrix set for ColorAdjustTypeBitmap, else
    // with the one set for ColorAdjustTypeDefault. The other adjust types are
    // kept for what they colour (brushes, pens, text), which images are not.
    // ColorMatrixFlagsSkipGrays leaves pixels with r = g = b unchanged;
    // ColorMatrixFlagsAltGray needs a grey matrix, which the layer does not
    // keep: InvalidParameter. Non-finite entries: InvalidParameter.
    Status SetColorMatrix(const ColorMatrix* colorMatrix, ColorMatrixFlags mode = ColorMatrixFlagsDefault,
                          ColorAdjustType type = ColorAdjustTypeDefault);
    Status ClearColorMatrix(ColorAdjustType type = ColorAdjustTypeDefault);
    Status GetLastStatus() const { return m_lastStatus; }

private:
    friend class Graphics;

    struct Adjustment {
        bool enabled = false;
        ColorMatrix matrix = {};
        ColorMatrixFlags flags = ColorMatrixFlagsDefault;
    };
    // The matrix that applies to bitmaps; none when there is none.
    const Adjustment* ForBitmaps() const;

    Adjustment m_adjust[ColorAdjustTypeCount];
    mutable Status m_lastStatus = Ok;
};

} // namespace Gdiplus
