/*
 * Draws the arrow strip at the right of a value box and tracks the mouse drag that starts on it.
 * Begin accepts a press that MayPress and Contains allow, takes the mouse capture and stores the
 * press point. TravelTo then measures later positions from that point, and End gives the capture
 * back. The drag state is shared between m_dragging here and the engine's m_pMouseCaptureInst, so
 * both must change together.
 */
#include "components/data/values/ValueSpinner.h"

#include <cmath>

#include "core/symbol/Symbol.h"
#include "engine/Synth.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Pen.h"
#include "platform/window/input/KeyCodes.h"
#include "platform/window/Ui.h"

namespace {

using Gdiplus::ARGB;
using Gdiplus::Color;

constexpr ARGB kGradientFrom = 0xFF808080;
constexpr ARGB kGradientTo = 0xFFE7E7E7;
// GDI+ measures the angle clockwise from the x axis, so 270 runs upward: the first colour lies at
// the bottom, the second at the top.
constexpr float kGradientAngle = 270.0f;
constexpr ARGB kBorderColour = 0xFF808080;
constexpr ARGB kArrowColour = 0xFF404040;
constexpr ARGB kUpperHighlight = 0xFFFFFFFF;
constexpr ARGB kLowerHighlight = 0xFFE1E1E1;
// Above this zoom the arrow has heads; below, only its shaft.
constexpr float kHeadsAboveZoom = 5.0f;
// Eight pixels of travel make one drag unit.
constexpr float kDragUnit = 0.125f;

int SpinnerTrunc(float value)
{
    return int(std::trunc(value));
}

CSynth* EngineOf(CInstValueBase& owner)
{
    // Null when the root is missing or is not a CSynth; callers check for it.
    return dynamic_cast<CSynth*>(owner.GetRoot());
}

bool KeyHeld(int vk)
{
    // GetKeyState sets the high bit of its signed result while the key is down, which makes it
    // negative.
    return GetKeyState(vk) < 0;
}

// A line whose end carries an arrow anchor.
void DrawHead(Gdiplus::Graphics* graphics, ARGB colour, float width, float x, float from, float to)
{
    Gdiplus::Pen pen(Color(colour), width);
    pen.SetEndCap(Gdiplus::LineCapArrowAnchor);
    graphics->DrawLine(&pen, x, from, x, to);
}

} // namespace

bool CValueSpinner::Contains(CInstValueBase& owner, int x, int y)
{
    const CSymbolArea* area = owner.EditArea();
    if (!area)
        return false;
    const float zoom = owner.ModuleZoom();
    const float left = zoom * float(owner.m_gridX + area->m_x);
    const float top = zoom * float(owner.m_gridY + area->m_y);
    // The strip is the last square inside the box's right edge. With left 40, zoom 8 and a box 6
    // wide, right is 87 and rectLeft 79, so x from 79 to 86 hits; StartEdit ends its editor at the
    // same 79.
    const int right = SpinnerTrunc(left + zoom * owner.m_boxWidth + 0.5f - 1.0f);
    const int rectLeft = right - SpinnerTrunc(zoom + 0.5f);
    const int rectTop = SpinnerTrunc(top + 1.5f);
    const int bottom = SpinnerTrunc(top + zoom * float(area->m_height) + 0.5f - 1.0f);
    return rectLeft <= x && x < right && rectTop <= y && y < bottom;
}

void CValueSpinner::Draw(Gdiplus::Graphics* graphics, float x, float y, float zoom, float boxWidth,
                         ARGB dragColour) const
{
    // DrawAt's point lies one square above the component.
    const Gdiplus::RectF strip(x + zoom * boxWidth, y + zoom, zoom, 2.0f * zoom);
    const float height = strip.Height;
    Gdiplus::LinearGradientBrush gradient(strip, Color(kGradientFrom), Color(kGradientTo), kGradientAngle, FALSE);
    graphics->FillRectangle(&gradient, strip);
    Gdiplus::Pen border(Color(kBorderColour), zoom / 8.0f);
    graphics->DrawRectangle(&border, strip);

    const bool heads = zoom > kHeadsAboveZoom;
    const float cx = strip.X + strip.Width / 2.0f;
    const float top = strip.Y;
    const float headWidth = 0.3f * zoom;
    if (heads) {
        // The light heads go first, one pixel to the left, so that the arrow heads drawn later
        // leave only a bright rim.
        DrawHead(graphics, kUpperHighlight, headWidth, cx - 1.0f, top + 0.2f * height, top + 0.1f * height);
        DrawHead(graphics, kLowerHighlight, headWidth, cx - 1.0f, top + 0.8f * height, top + 0.9f * height);
    }
    const ARGB colour = m_dragging ? dragColour : kArrowColour;
    // The shaft stops where the heads begin. At zoom 10 the strip is 20 high and the shaft runs
    // from 4 to 16; at zoom 4, without heads, from 0.8 to 7.2 of 8.
    const float inset = (heads ? 0.2f : 0.1f) * height;
    Gdiplus::Pen shaft(Color(colour), zoom / 8.0f);
    graphics->DrawLine(&shaft, cx, top + inset, cx, top + height - inset);
    if (heads) {
        DrawHead(graphics, colour, headWidth, cx, top + 0.2f * height, top + 0.1f * height);
        DrawHead(graphics, colour, headWidth, cx, top + 0.8f * height, top + 0.9f * height);
    }
}

bool CValueSpinner::MayPress(CInstValueBase& owner) const
{
    const CSynth* engine = EngineOf(owner);
    // Without an engine only the spinner's own flag counts.
    return !m_dragging && !(engine && engine->m_pMouseCaptureInst);
}

bool CValueSpinner::Begin(CInstValueBase& owner, const CMouseEvent& event)
{
    const float zoom = owner.ModuleZoom();
    // Event positions are in grid squares and Contains wants pixels, hence the zoom. A refused
    // press changes nothing.
    if (!MayPress(owner) || !Contains(owner, SpinnerTrunc(zoom * event.m_x), SpinnerTrunc(zoom * event.m_y)))
        return false;
    if (CSynth* engine = EngineOf(owner)) {
        engine->CaptureMouse();
        engine->m_pMouseCaptureInst = &owner;
    }
    m_dragging = true;
    // Given to the ValueDrag step functions as the last step, 0 keeps the value at its start while
    // Shift is held.
    m_lastStep = 0.0f;
    m_startX = event.m_x;
    m_startY = event.m_y;
    return true;
}

CValueSpinner::Travel CValueSpinner::TravelTo(const CMouseEvent& event, float zoom) const
{
    // At zoom 16, a move of 2 squares is 32 pixels, or 4 drag units. The keys are read at each
    // call, so they may change during a drag.
    return {(event.m_x - m_startX) * zoom * kDragUnit, (event.m_y - m_startY) * zoom * kDragUnit,
            KeyHeld(VK_CONTROL), KeyHeld(VK_SHIFT)};
}

void CValueSpinner::End(CInstValueBase& owner)
{
    if (!m_dragging)
        return;
    // Cleared before the capture is released, so a second End returns at once.
    m_dragging = false;
    CSynth* engine = EngineOf(owner);
    if (!engine)
        return;
    // Another component's claim on the capture is left in place.
    if (engine->m_pMouseCaptureInst == &owner)
        engine->m_pMouseCaptureInst = nullptr;
    engine->ReleaseMouse();
}
