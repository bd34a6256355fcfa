/*
 * Maps zoom values to slider positions and back on a logarithmic curve, and places copies of
 * toolbox templates in a module. SetRange comes first, since SetValue and ValueAt both read the
 * range and step it stores, and it leaves a position stored earlier as it was.
 */
#include "editor/window/GuiItems.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/module/InstCustom.h"

// ===========================================================================
// CZoomControlScale
// ===========================================================================

void CZoomControlScale::SetRange(float minimum, float maximum, float step)
{
    if (maximum < minimum)
        std::swap(minimum, maximum);
    m_minimum = minimum;
    m_maximum = maximum;
    m_step = step;
}

void CZoomControlScale::SetValue(float value)
{
    const float span = m_maximum - m_minimum;
    const float share = span > 0.0f && m_step > 0.0f ? (value - m_minimum) / span : 0.0f;
    // Below the minimum the logarithm's argument falls to 0 and beneath it:
    // those values sit at the start, as the minimum does.
    const float argument = 1.0f + 99.0f * share;
    // For a range of 1 to 12, the value 2 has a share of 1/11, so the argument is 1 + 9 = 10 and
    // the position log 10 / log 100 = 0.5.
    const float position = argument > 1.0f ? std::log(argument) / std::log(100.0f) : 0.0f;
    m_position = std::min(position, 1.0f);
}

float CZoomControlScale::ValueAt(float position) const
{
    const float span = m_maximum - m_minimum;
    if (!(span > 0.0f) || !(m_step > 0.0f))
        return m_minimum;
    const float share = (std::pow(100.0f, std::clamp(position, 0.0f, 1.0f)) - 1.0f) / 99.0f;
    const float steps = std::round(span * share / m_step);
    // Rounding to whole steps can pass the end: for 0 to 10 with step 4, position 1 gives 2.5
    // steps, rounded to 3, so 12 is cut to 10.
    return std::min(m_minimum + steps * m_step, m_maximum);
}

bool CZoomControlScale::SetActive(bool active)
{
    const bool changed = active != m_active;
    m_active = active;
    return changed;
}

// ===========================================================================
// Toolbox templates
// ===========================================================================

namespace {

BYTE GridCoordinate(int pixel, float zoom)
{
    // Limited before the cast, because a BYTE wraps: 300 would come out as 44.
    return BYTE(std::clamp(int(float(pixel) / zoom + 0.5f), 0, 255));
}

} // namespace

CInstBase* CreateFromTemplate(const CToolboxEntry& entry, CInstModuleBase* target, int x, int y, float zoom)
{
    if (!entry.m_pTemplate || !target || x < 0 || y < 0 || !(zoom > 0.0f))
        return nullptr;
    CInstBase* copy = entry.m_pTemplate->Duplicate(target);
    if (!copy)
        return nullptr;
    copy->m_gridX = GridCoordinate(x, zoom);
    copy->m_gridY = GridCoordinate(y, zoom);
    if (auto* module = dynamic_cast<CInstCustom*>(copy))
        module->RelinkWirelessOutputs();
    return copy;
}
