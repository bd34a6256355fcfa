// Linear Gradient (446) and Sunburst Gradient (447): a rectangle or an
// ellipse of a front panel filled with a gradient between two colours.
//
// Both draw on the paint like the shapes (CInstAreaDrawingBase, Shapes.h)
// and pass it on: the area of input 1 lands on the device as the rectangle
// R, the shape word of input 2 is matched in any letter case, inputs 3 and
// 4 give the two colours; the gradient is laid over R grown by one pixel on
// every side, so that R's edge pixels already carry a little of the blend.
// Without an area or either colour, or with an area that is not a finite
// number, nothing is drawn; the paint goes on in every case.
//
// Threads: the GUI thread, holding the graph mutex.
#pragma once

#include "components/gui/drawing/Shapes.h"
#include "components/gui/drawing/ViewUnits.h"
#include "platform/gdiplus/Graphics.h"

// ===========================================================================
// CInstGradientBase: the shape word and the colours of both. Not a type of
// its own.
// ===========================================================================
class CInstGradientBase : public CInstAreaDrawingBase {
public:
    using CInstAreaDrawingBase::CInstAreaDrawingBase;

protected:
    // What both pull before they fill.
    struct Fill {
        Gdiplus::RectF area;     // R, device pixels
        Gdiplus::RectF gradient; // R grown by one pixel on every side
        CString shape;           // lower-cased
        Gdiplus::ARGB first;     // input 3
        Gdiplus::ARGB second;    // input 4
    };

    void DrawInArea(Gdiplus::Graphics& graphics, const Gdiplus::RectF& device, int stamp,
                    const pf::gui::ViewFrame& frame) override;
    // Fills; further inputs are pulled with the paint's stamp. [gui]
    virtual void DrawGradient(Gdiplus::Graphics& graphics, const Fill& fill, int stamp,
                              const pf::gui::ViewFrame& frame)
        = 0;
};

// ===========================================================================
// CInstLinearGradient (446): from the start colour (input 3) to the end
// colour (input 4) at the angle of input 5 (degrees clockwise from the
// horizontal, not stretched with the rectangle), repeating beyond; the
// ellipse inscribed in R when the shape word contains "ell", else R.
// ===========================================================================
class CInstLinearGradient : public CInstGradientBase {
public:
    using CInstGradientBase::CInstGradientBase;
    ~CInstLinearGradient() override; // slot 1 [gui]

protected:
    void DrawGradient(Gdiplus::Graphics& graphics, const Fill& fill, int stamp,
                      const pf::gui::ViewFrame& frame) override;
};

// ===========================================================================
// CInstSunburstGradient (447): from the centre colour (input 3) out to the
// boundary colour (input 4) on the outline of R grown by one pixel, a
// rectangle when the shape word contains "rect", else an ellipse; R (or its
// inscribed ellipse) is filled. The centre is the outline's own unless input
// 5 or input 6 is linked: then (centre x, centre y) of the view, an unlinked
// one counting 0. Inputs 7 and 8 are the focus scales (0 when unlinked).
// ===========================================================================
class CInstSunburstGradient : public CInstGradientBase {
public:
    using CInstGradientBase::CInstGradientBase;
    ~CInstSunburstGradient() override; // slot 1 [gui]

protected:
    void DrawGradient(Gdiplus::Graphics& graphics, const Fill& fill, int stamp,
                      const pf::gui::ViewFrame& frame) override;
};
