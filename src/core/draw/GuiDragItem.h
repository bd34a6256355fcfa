// CGuiDragItemBase, CGuiDragItem: a handle drawn inside a component's box and
// dragged with the mouse. It writes its centre, as a fraction of the box's
// width and height, into one or two float values of its owner, each kept
// within a range; an axis whose value pointer is null does not move.
//
// Sizes are in grid squares, or a fraction of the box where the axis's scale
// flag is set (the default): a handle 1.0 high with its height flag set is
// as high as the box. The minimum of an axis may be read from another
// float (another handle's value) before each use, so that one handle never
// passes another.
//
// Owners (the Slider, ADSR Ctrl and the editor) make their handles with new
// and delete them; the value pointers point into the owner and live as long
// as it. Everything here runs on the GUI thread.
#pragma once

#include "platform/gdiplus/GdiPlusTypes.h"
#include "platform/mfc/Object.h"

namespace Gdiplus {
class Graphics;
}

// The fields and their initial values.
class CGuiDragItemBase : public CObject {
public:
    float m_x = 0.0f; // centre, a fraction of the box width
    float m_y = 0.0f; // centre, a fraction of the box height
    float m_width = 0.0f;
    float m_height = 0.0f;
    float m_xMin = 0.0f;
    float m_xRange = 1.0f;
    float m_yMin = 0.0f;
    float m_yRange = 1.0f;
    const float* m_pXMinSource = nullptr; // not owned
    const float* m_pYMinSource = nullptr; // not owned
    float* m_pXValue = nullptr;           // not owned: the owner's
    float* m_pYValue = nullptr;           // not owned: the owner's
    int m_id = 0;
    Gdiplus::ARGB m_colour = 0x80FFFFFF;
    bool m_bWidthScales = true;
    bool m_bHeightScales = true;
};

class CGuiDragItem : public CGuiDragItemBase {
public:
    // The base's initial values, then the given fields; the starting x (y)
    // is read from its value pointer when one is given. [gui]
    CGuiDragItem(int id, float x, float y, float width, float height, float* xValue, float* yValue);

    // Fills the handle, a rounded rectangle (corner diameter: the zoom, or
    // the handle's shorter side when that is less), in its colour; a box width and height in grid squares, the zoom in
    // pixels per grid square. The position is read from the value pointers
    // first. [gui]
    virtual void Draw(Gdiplus::Graphics* graphics, float zoom, float boxWidth, float boxHeight);
    // Whether the point (grid squares inside the box) lies on the handle,
    // edges included; the position is read from the value pointers first,
    // so that a handle whose value its owner moved is found where it is
    // drawn. [gui]
    virtual bool HitTest(float x, float y, float boxWidth, float boxHeight);
    // Moves the handle's centre to the point, each axis that moves kept
    // within its minimum (read from its source when set) and minimum +
    // range, and writes the owner's values. [gui]
    virtual void Drag(float x, float y, float boxWidth, float boxHeight);
    virtual void SetXLimitSource(const float* minimum, float range); // [gui]
    virtual void SetXLimits(float minimum, float range);             // [gui]
    virtual void SetYLimits(float minimum, float range);             // [gui]
    virtual void SetColour(Gdiplus::ARGB colour);                    // [gui]

private:
    // The handle's size in grid squares in a box of that size.
    float HandleWidth(float boxWidth) const { return m_bWidthScales ? m_width * boxWidth : m_width; }
    float HandleHeight(float boxHeight) const { return m_bHeightScales ? m_height * boxHeight : m_height; }
    // The position from the value pointers, where they are set.
    void ReadValues();
};
