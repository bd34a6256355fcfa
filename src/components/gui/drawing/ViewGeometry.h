// The geometry of a front panel for the schematic: View Area (420) and View
// Size (421) give the area and size of the view at the head of the View
// chain on their input; Grid to Pixel (422, 423) and Pixel to Grid (424,
// 425) convert a Float or an Area between grid squares and pixels.
//
// The converters' factor is the "Default Zoom" setting (ViewUnits.h: made
// usable, so a setting of 0, below 0 or not a number counts as 8), never the
// zoom a view is drawn at. A trigger passes a converter once per stamp, with
// that stamp; View Area and View Size announce a change of the view with
// triggers of new stamps.
//
// Threads: pulls and triggers on any thread that walks the graph (holding
// the graph mutex); the view-change notice on the GUI thread.
#pragma once

#include "components/gui/GuiComponents.h"

// ===========================================================================
// CInstZoomConverterBase: what the four converters share: a trigger on input
// 0 leaves on output 0 with its stamp, unless the stamp is the last one
// passed. Not a type of its own.
// ===========================================================================
class CInstZoomConverterBase : public CInstNamedByGuiTable<CInstBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;

    void L2R_TriggerId(int stamp, short index) override; // slot 91 [any]

protected:
    // The "Default Zoom" setting, made usable. [any]
    float Factor();

private:
    int m_lastStamp = -2;
};

// ===========================================================================
// CInstGridToPixel (422) and CInstPixelToGrid (424): the Float of input 0
// multiplied or divided by the factor.
// ===========================================================================
class CInstGridToPixel : public CInstZoomConverterBase {
public:
    using CInstZoomConverterBase::CInstZoomConverterBase;

    float R2L_GetFloat(int stamp, short index) override; // slot 63 [any]
};

class CInstPixelToGrid : public CInstZoomConverterBase {
public:
    using CInstZoomConverterBase::CInstZoomConverterBase;

    float R2L_GetFloat(int stamp, short index) override; // slot 63 [any]
};

// ===========================================================================
// CInstGridToPixelArea (423) and CInstPixelToGridArea (425): each value of
// the Area of input 0 multiplied or divided by the factor, into the
// component's own area; all zero without an input area, never none. The
// answer stays valid until the next pull.
// ===========================================================================
class CInstGridToPixelArea : public CInstZoomConverterBase {
public:
    using CInstZoomConverterBase::CInstZoomConverterBase;

    Gdiplus::RectF* R2L_GetArea(int stamp, short index) override; // slot 66 [any]

private:
    Gdiplus::RectF m_area;
};

class CInstPixelToGridArea : public CInstZoomConverterBase {
public:
    using CInstZoomConverterBase::CInstZoomConverterBase;

    Gdiplus::RectF* R2L_GetArea(int stamp, short index) override; // slot 66 [any]

private:
    Gdiplus::RectF m_area;
};

// ===========================================================================
// CInstViewSize (421): output 0 the width, output 1 the height of the view
// area that input 0's chain answers (0 without one); a change of the view
// triggers output 0, then output 1.
// ===========================================================================
class CInstViewSize : public CInstNamedByGuiTable<CInstBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;

    // slot 63: asks the chain for its view area, which the chain's nodes
    // answer from their own fields under the graph mutex the caller holds,
    // so a pull from a worker is as safe as one from the GUI thread. [any]
    float R2L_GetFloat(int stamp, short index) override;
    void L2R_ViewAreaChanged(int stamp, short index) override; // slot 182: new stamps [gui]
};

// ===========================================================================
// CInstViewArea (420): output 0 the view area that input 0's chain answers
// (the head's record), none when there is none; a change of the view
// triggers output 0.
// ===========================================================================
class CInstViewArea : public CInstNamedByGuiTable<CInstBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;

    // slot 66: as View Size's pull. [any]
    Gdiplus::RectF* R2L_GetArea(int stamp, short index) override;
    void L2R_ViewAreaChanged(int stamp, short index) override; // slot 182: a new stamp [gui]
};
