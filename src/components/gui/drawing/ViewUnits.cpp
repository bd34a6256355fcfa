/*
 * Converts lengths, points and areas between grid squares and pixels, with each zoom first passing
 * through one check that replaces unusable values. The free functions only scale; a frame also
 * applies pixel offsets to positions. A frame checks its zoom once, on construction, so its later
 * divisions never meet zero.
 */
#include "components/gui/drawing/ViewUnits.h"

#include <cmath>

#include "core/graph/GraphSettings.h"

namespace pf::gui {

// The finite test is needed besides the sign test, since positive infinity would pass the latter.
float UsableZoom(float zoom)
{
    return std::isfinite(zoom) && zoom > 0.0f ? zoom : kDefaultZoom;
}

float DefaultZoom(const CSynthBase* root)
{
    return UsableZoom(GetGraphSettings(root).defaultZoom);
}

float GridToPixels(float grid, float zoom)
{
    return grid * UsableZoom(zoom);
}

float PixelsToGrid(float pixels, float zoom)
{
    return pixels / UsableZoom(zoom);
}

Gdiplus::RectF GridToPixels(const Gdiplus::RectF& area, float zoom)
{
    return Gdiplus::RectF(GridToPixels(area.X, zoom), GridToPixels(area.Y, zoom),
                          GridToPixels(area.Width, zoom), GridToPixels(area.Height, zoom));
}

Gdiplus::RectF PixelsToGrid(const Gdiplus::RectF& area, float zoom)
{
    return Gdiplus::RectF(PixelsToGrid(area.X, zoom), PixelsToGrid(area.Y, zoom),
                          PixelsToGrid(area.Width, zoom), PixelsToGrid(area.Height, zoom));
}

// ---------------------------------------------------------------------------

ViewFrame::ViewFrame(float zoom, float xOffset, float yOffset)
    : m_zoom(UsableZoom(zoom)), m_xOffset(xOffset), m_yOffset(yOffset)
{
}

Gdiplus::PointF ViewFrame::ToDevice(const Gdiplus::PointF& point) const
{
    return Gdiplus::PointF(point.X * m_zoom - m_xOffset, point.Y * m_zoom - m_yOffset);
}

Gdiplus::RectF ViewFrame::ToDevice(const Gdiplus::RectF& area) const
{
    const Gdiplus::PointF corner = ToDevice(Gdiplus::PointF(area.X, area.Y));
    return Gdiplus::RectF(corner.X, corner.Y, area.Width * m_zoom, area.Height * m_zoom);
}

// Offsets are pixels, so they are added before dividing: pixel 24 with offset 16 at zoom 8 is grid
// 5.
Gdiplus::PointF ViewFrame::ToGrid(const Gdiplus::PointF& pixel) const
{
    return Gdiplus::PointF((pixel.X + m_xOffset) / m_zoom, (pixel.Y + m_yOffset) / m_zoom);
}

Gdiplus::RectF ViewFrame::ToGrid(const Gdiplus::RectF& pixels) const
{
    const Gdiplus::PointF corner = ToGrid(Gdiplus::PointF(pixels.X, pixels.Y));
    return Gdiplus::RectF(corner.X, corner.Y, pixels.Width / m_zoom, pixels.Height / m_zoom);
}

// With zoom 8 and offset 16, a child at x 5 gets offset -24, so its own 0 lands on pixel 24, just
// where the parent draws 5.
ViewFrame ViewFrame::Child(float x, float y) const
{
    return ViewFrame(m_zoom, m_xOffset - x * m_zoom, m_yOffset - y * m_zoom);
}

} // namespace pf::gui
