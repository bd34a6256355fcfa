// The units of a front panel and the one place where they are converted.
//
// Geometry is in grid squares (32-bit floats); a drawing or mouse pass
// carries a zoom (pixels per grid square) and x and y offsets in pixels: a
// point (x, y) of the view being drawn lands on the device at
// (x * zoom - x offset, y * zoom - y offset), and a device pixel goes back
// the same way. Every drawing and mouse component of the folder converts
// through this file, so none rounds or divides on its own: nothing here
// rounds, and a zoom that is 0, negative or not a finite number counts as 8
// (the "Default Zoom" setting's default) wherever it would be divided by.
#pragma once

#include "platform/gdiplus/GdiPlusTypes.h"

class CSynthBase;

namespace pf::gui {

// The zoom of the "Default Zoom" setting's default.
inline constexpr float kDefaultZoom = 8.0f;

// `zoom` when it is a finite number above 0, else kDefaultZoom. [rt]
float UsableZoom(float zoom);

// The "Default Zoom" setting of the engine root (the program's outside an
// engine), made usable. [any]
float DefaultZoom(const CSynthBase* root);

// Lengths and areas in grid squares to pixels and back, at a zoom (made
// usable); an area's four values are each scaled.
float GridToPixels(float grid, float zoom);
float PixelsToGrid(float pixels, float zoom);
Gdiplus::RectF GridToPixels(const Gdiplus::RectF& area, float zoom);
Gdiplus::RectF PixelsToGrid(const Gdiplus::RectF& area, float zoom);

// The frame of one paint or mouse pass through a view: its zoom (made
// usable) and offsets. [rt]
class ViewFrame {
public:
    ViewFrame(float zoom, float xOffset, float yOffset);

    float Zoom() const { return m_zoom; }
    float XOffset() const { return m_xOffset; }
    float YOffset() const { return m_yOffset; }

    // Grid squares of the view to device pixels: positions shifted by the
    // offsets, sizes only scaled.
    Gdiplus::PointF ToDevice(const Gdiplus::PointF& point) const;
    Gdiplus::RectF ToDevice(const Gdiplus::RectF& area) const;
    // Device pixels back to grid squares of the view.
    Gdiplus::PointF ToGrid(const Gdiplus::PointF& pixel) const;
    Gdiplus::RectF ToGrid(const Gdiplus::RectF& pixels) const;
    // The frame of children placed at (x, y) of this view: offsets
    // (x offset - x * zoom, y offset - y * zoom).
    ViewFrame Child(float x, float y) const;

private:
    float m_zoom;
    float m_xOffset;
    float m_yOffset;
};

} // namespace pf::gui
