#include "core/draw/GuiDragItem.h"

#include <algorithm>
#include <cmath>

#include "platform/gdiplus/DrawHelpers.h"

namespace {

// The value raised to the minimum, then lowered to minimum + range. A point
// that is not a number (a box of no width) counts as the minimum, so that
// no NaN reaches the owner's value.
float Limited(float value, float minimum, float range)
{
    if (std::isnan(value))
        value = minimum;
    return std::min(std::max(value, minimum), minimum + range);
}

} // namespace

CGuiDragItem::CGuiDragItem(int id, float x, float y, float width, float height, float* xValue, float* yValue)
{
    m_id = id;
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    m_pXValue = xValue;
    m_pYValue = yValue;
    ReadValues();
}

void CGuiDragItem::ReadValues()
{
    if (m_pXValue)
        m_x = *m_pXValue;
    if (m_pYValue)
        m_y = *m_pYValue;
}

void CGuiDragItem::Draw(Gdiplus::Graphics* graphics, float zoom, float boxWidth, float boxHeight)
{
    ReadValues();
    const float w = HandleWidth(boxWidth);
    const float h = HandleHeight(boxHeight);
    // Corners no larger than the handle's shorter side: a handle narrower
    // than a square stays inside its rectangle.
    const float corner = std::min({zoom, w * zoom, h * zoom});
    FillRoundRectangleColor(graphics, m_colour, (boxWidth * m_x - w / 2) * zoom, (boxHeight * m_y - h / 2) * zoom,
                            w * zoom, h * zoom, std::max(corner, 0.0f));
}

bool CGuiDragItem::HitTest(float x, float y, float boxWidth, float boxHeight)
{
    ReadValues();
    const float w = HandleWidth(boxWidth);
    const float h = HandleHeight(boxHeight);
    return boxWidth * m_x - w / 2 <= x && x <= boxWidth * m_x + w / 2 && boxHeight * m_y - h / 2 <= y
           && y <= boxHeight * m_y + h / 2;
}

void CGuiDragItem::Drag(float x, float y, float boxWidth, float boxHeight)
{
    if (m_pXValue) {
        if (m_pXMinSource)
            m_xMin = *m_pXMinSource;
        m_x = Limited(x / boxWidth, m_xMin, m_xRange);
        *m_pXValue = m_x;
    }
    if (m_pYValue) {
        if (m_pYMinSource)
            m_yMin = *m_pYMinSource;
        m_y = Limited(y / boxHeight, m_yMin, m_yRange);
        *m_pYValue = m_y;
    }
}

void CGuiDragItem::SetXLimitSource(const float* minimum, float range)
{
    m_pXMinSource = minimum;
    m_xRange = range;
}

void CGuiDragItem::SetXLimits(float minimum, float range)
{
    m_xMin = minimum;
    m_xRange = range;
}

void CGuiDragItem::SetYLimits(float minimum, float range)
{
    m_yMin = minimum;
    m_yRange = range;
}

void CGuiDragItem::SetColour(Gdiplus::ARGB colour)
{
    m_colour = colour;
}
