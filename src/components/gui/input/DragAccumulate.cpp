/*
 * Turns captured mouse drags into one or two limited float values. A press fixes each axis's start
 * value, press position and scale, and each later drag record computes the value afresh from those
 * three instead of adding small steps. The per-axis state sits in DragAxis, while m_pins tells
 * which inputs and which output belong to each axis, so the same loops serve the one-axis and the
 * two-axis components. Receivers read a value back through R2L_GetFloat, so current has to be
 * written before a value output is triggered.
 */
#include "components/gui/input/DragAccumulate.h"

#include <cmath>

#include "components/gui/PaintInputs_p.h"
#include "core/graph/OutConnector.h"
#include "platform/mfc/Archive.h"

namespace {

// The values of CMouseEvent::kind the drag reacts to; L2R_MouseEvent leaves a record of another
// kind untouched.
constexpr int kLeftPress = 0;
constexpr int kCapturedRelease = 2;
constexpr int kDrag = 4;

// How far from the monitor's far edges a hidden cursor is put back.
constexpr int kEdgeMargin = 5;

using Pins = CInstDragAccumulateBase::AxisPins;

} // namespace

// ===========================================================================
// DragAxis
// ===========================================================================

namespace pf::gui {

float DragAxis::Limit(float value, float minimum, float maximum)
{
    // Negated tests because a comparison with NaN is false: a plain "value >= maximum" would let a
    // NaN through. With crossed limits, Limit(5, 10, 2) first becomes 2 and then 10.
    if (!(value < maximum))
        value = maximum;
    if (!(value > minimum))
        value = minimum;
    return value;
}

float DragAxis::Finite(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

void DragAxis::Press(float position, float pressScale)
{
    // The value itself is left alone, so a press without movement changes nothing.
    start = current;
    scale = Finite(pressScale);
    startPosition = position;
}

void DragAxis::Rescale(float newScale)
{
    newScale = Finite(newScale);
    // Without this return start would move at every drag record while the distance is still
    // measured from the press: at scale 1 from 0, positions 3 and 4 would give 3 and then 3 + 4 =
    // 7 instead of 4.
    if (newScale == scale)
        return;
    start = current;
    scale = newScale;
}

void DragAxis::MoveTo(float position, float minimum, float maximum)
{
    // With scale 0.5, start 2 and a press at 10, position 14 gives 0.5 * 4 + 2 = 4. Limiting does
    // not touch start, so a pointer that overshot a limit has to travel back before the value
    // moves again.
    current = Limit(scale * (position - startPosition) + start, Finite(minimum), Finite(maximum));
}

bool DragAxis::TakeStamp(int stamp)
{
    if (stamp == lastStamp)
        return false;
    lastStamp = stamp;
    return true;
}

void DragAxis::Set(float value, float minimum, float maximum)
{
    // Start is not changed, so a value set in mid-drag lasts only until the next drag record,
    // unless Rescale or Rebase takes it over as the new start first.
    current = Limit(Finite(value), Finite(minimum), Finite(maximum));
}

} // namespace pf::gui

// ===========================================================================
// CInstDragAccumulateBase
// ===========================================================================

CInstDragAccumulateBase::CInstDragAccumulateBase(CSynthBase* root, CInstModuleBase* parent,
    const CSymbol* symbol, BYTE gridX, BYTE gridY, std::initializer_list<AxisPins> axes)
    : CInstDragBase(root, parent, symbol, gridX, gridY)
{
    // Axes beyond the size of m_pins are dropped. The count reached here also fixes the numbers of
    // the cursor mode input and of the outputs after the values.
    for (const AxisPins& pins : axes)
        if (m_axisCount < int(m_pins.size()))
            m_pins[size_t(m_axisCount++)] = pins;
}

// ----- Stored data --------------------------------------------------------------------------

void CInstDragAccumulateBase::LoadData(CArchive& archive, WORD /*fileVersion*/)
{
    for (int axis = 0; axis < m_axisCount; ++axis)
        archive >> Axis(axis).current;
}

void CInstDragAccumulateBase::SaveData(CArchive& archive)
{
    // No count is written, so LoadData must read the same number of floats in the same order.
    // Start and scale are not saved because Press sets them anew.
    for (int axis = 0; axis < m_axisCount; ++axis)
        archive << Axis(axis).current;
}

// ----- Pulls --------------------------------------------------------------------------------

float CInstDragAccumulateBase::R2L_GetFloat(int /*stamp*/, short index)
{
    for (int axis = 0; axis < m_axisCount; ++axis)
        if (m_pins[size_t(axis)].valueOutput == index)
            return Axis(axis).current;
    return 0.0f;
}

int CInstDragAccumulateBase::R2L_GetInt(int stamp, short index)
{
    const float value = R2L_GetFloat(stamp, index);
    // Converting a NaN or a float outside the range of int is undefined, so these give 0: 2.9
    // becomes 2, 3e9 becomes 0.
    return std::isfinite(value) && std::fabs(value) < 2147483520.0f ? int(value) : 0;
}

bool CInstDragAccumulateBase::R2L_GetBoolean(int /*stamp*/, short index)
{
    return index == DraggingOutput() && m_dragging;
}

float CInstDragAccumulateBase::PullFinite(int input)
{
    return pf::gui::DragAxis::Finite(pf::gui::PullFloat(*this, input, NextCallId()));
}

void CInstDragAccumulateBase::SetFromInput(int axis, int stamp)
{
    // For the Y axis of the two-axis component firstInput is 5, so the limits come from inputs 5
    // and 6 and the value from input 8.
    const int first = m_pins[size_t(axis)].firstInput;
    const float minimum = PullFinite(first);
    const float maximum = PullFinite(first + 1);
    Axis(axis).Set(PullFinite(first + 3), minimum, maximum);
    pf::gui::TriggerOutputs(*this, {m_pins[size_t(axis)].valueOutput}, stamp);
}

// ----- The drag -----------------------------------------------------------------------------

float CInstDragAccumulateBase::Position(const CMouseEvent& event, int axis) const
{
    return m_pins[size_t(axis)].vertical ? event.m_y : event.m_x;
}

void CInstDragAccumulateBase::L2R_MouseEvent(int stamp, CMouseEvent* event, short /*index*/)
{
    if (!event)
        return;
    // MayStartDrag can abandon a stale drag, so it is asked only for a left press. Drags and
    // releases count only while m_pDragOwner is set, that is between TakeDrag and GiveUpDrag or
    // AbandonDrag.
    if (event->kind == kLeftPress && MayStartDrag())
        OnPress(stamp, *event);
    else if (event->kind == kDrag && m_pDragOwner)
        OnDrag(*event);
    else if (event->kind == kCapturedRelease && m_pDragOwner)
        OnRelease(stamp, *event);
}

void CInstDragAccumulateBase::OnPress(int stamp, CMouseEvent& event)
{
    TakeDrag(event);
    for (int axis = 0; axis < m_axisCount; ++axis)
        Axis(axis).Press(Position(event, axis), PullFinite(m_pins[size_t(axis)].firstInput + 2));
    event.m_result2 = 1;
    // Sets m_dragging, so it must come before the dragging output is triggered: whoever pulls that
    // output in response has to read true.
    CaptureLinks();
    pf::gui::TriggerOutputs(*this, {DraggingOutput()}, stamp);
    HoldCursor(event, CursorModeInput());
}

void CInstDragAccumulateBase::OnDrag(CMouseEvent& event)
{
    struct Limits {
        float minimum, maximum;
    };
    // Limits and scales of all axes are pulled before the first trigger, so nothing that trigger
    // sets off can alter them for this record.
    std::array<Limits, 2> limits{};
    for (int axis = 0; axis < m_axisCount; ++axis) {
        const int first = m_pins[size_t(axis)].firstInput;
        limits[size_t(axis)] = {PullFinite(first), PullFinite(first + 1)};
        Axis(axis).Rescale(PullFinite(first + 2));
    }
    // Before the values change.
    pf::gui::TriggerOutputs(*this, {ChangedOutput()});
    // Both axes move before either value output is triggered, so a receiver of X that also pulls Y
    // gets the pair of one record.
    for (int axis = 0; axis < m_axisCount; ++axis)
        Axis(axis).MoveTo(Position(event, axis), limits[size_t(axis)].minimum, limits[size_t(axis)].maximum);
    // Must follow MoveTo, as re-basing takes over the value just computed.
    WrapCursor();
    for (int axis = 0; axis < m_axisCount; ++axis)
        pf::gui::TriggerOutputs(*this, {m_pins[size_t(axis)].valueOutput});
    pf::gui::TriggerOutputs(*this, {AfterChangeOutput()});
    event.m_result2 = 1;
}

void CInstDragAccumulateBase::WrapCursor()
{
    if (m_cursorMode == 0)
        return;
    const CRect monitor = pf::gui::MonitorAt(m_savedCursor);
    if (monitor.IsRectEmpty())
        return;
    const CPoint cursor = pf::gui::CursorPosition();
    bool atEdge = false;
    for (int axis = 0; axis < m_axisCount; ++axis) {
        const bool vertical = m_pins[size_t(axis)].vertical;
        const int at = vertical ? cursor.y : cursor.x;
        const int low = vertical ? monitor.top : monitor.left;
        const int high = vertical ? monitor.bottom : monitor.right;
        // On a monitor from 0 to 1920 the cursor is at the edge at 0 or less and from 1916 on.
        // Only the directions this component follows are tested.
        atEdge = atEdge || at <= low || at > high - kEdgeMargin;
    }
    if (!atEdge)
        return;
    // The cursor goes back in both directions, so each axis is re-based, even one that was not at
    // an edge. With start 0 and current 30, start becomes 30 and the value stays 30 at the press
    // point.
    for (int axis = 0; axis < m_axisCount; ++axis)
        Axis(axis).Rebase();
    pf::gui::MoveCursorTo(m_savedCursor);
}

void CInstDragAccumulateBase::OnRelease(int stamp, CMouseEvent& event)
{
    // Clears the owner first, so a drag record arriving during the triggers below is ignored. The
    // release position is not used; the values stay those of the last drag record.
    GiveUpDrag();
    pf::gui::TriggerOutputs(*this, {ChangedOutput()});
    for (int axis = 0; axis < m_axisCount; ++axis)
        pf::gui::TriggerOutputs(*this, {m_pins[size_t(axis)].valueOutput});
    pf::gui::TriggerOutputs(*this, {AfterChangeOutput(), AfterDragOutput()});
    event.m_result2 = 1;
    // Cleared before the dragging output is triggered, so that its receivers pull false; the
    // outputs triggered above still see the drag as on.
    m_dragging = 0;
    pf::gui::TriggerOutputs(*this, {DraggingOutput()}, stamp);
    RestoreCursor();
}

// ===========================================================================
// CInstAxisDragAccumulate, CInstXDragAccumulate, CInstYDragAccumulate
// ===========================================================================

void CInstAxisDragAccumulate::L2R_TriggerId(int stamp, short index)
{
    if (!Axis(0).TakeStamp(stamp))
        return;
    if (index == SetInputOf(0))
        SetFromInput(0, stamp);
}

// One axis puts the cursor mode at input 4 * 1 + 1 = 5 and the dragging output at 1 + 3 = 4. Y
// differs only in the vertical flag.
CInstXDragAccumulate::CInstXDragAccumulate(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstAxisDragAccumulate(root, parent, symbol, gridX, gridY, {Pins{1, 0, false}})
{ }

CInstYDragAccumulate::CInstYDragAccumulate(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstAxisDragAccumulate(root, parent, symbol, gridX, gridY, {Pins{1, 0, true}})
{ }

// ===========================================================================
// CInstXyDragAccumulate
// ===========================================================================

CInstXyDragAccumulate::CInstXyDragAccumulate(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstDragAccumulateBase(root, parent, symbol, gridX, gridY, {Pins{1, 0, false}, Pins{5, 1, true}})
{ }

void CInstXyDragAccumulate::L2R_TriggerId(int stamp, short index)
{
    for (int axis = 0; axis < AxisCount(); ++axis) {
        // The index is tested first, so a trigger on another input does not use up this axis's
        // stamp; the one-axis components take the stamp before they look at the input.
        if (index != SetInputOf(axis) || !Axis(axis).TakeStamp(stamp))
            continue;
        SetFromInput(axis, stamp);
        pf::gui::TriggerOutputs(*this, {ChangedOutput()}, stamp);
    }
}
