// The drag accumulators: X Drag Accumulate (110), Y Drag Accumulate (108)
// and XY Drag Accumulate (111) turn a left-button drag into values between
// limits (knobs, sliders and pads of front panels). A value moves by its
// change per grid square times the pointer's distance from the press
// position, keeps its last value between drags, can be set from outside and
// is saved with the schematic. They follow the drag protocol of Mouse Drag
// (Mouse.h).
//
// Each value is a DragAxis: the one place of the limiting, the re-basing
// when the change per grid square changes mid-drag, the setter's stamp and
// the value itself, so that the three components cannot drift apart. A
// limit, a change per grid square or a set value that is not a finite
// number counts as 0: a NaN would otherwise pass every later limiting.
//
// With a nonzero cursor mode the cursor is hidden for the drag; when it
// reaches an edge of the monitor under the press point it is put back at the
// press point and the drag carries on from the value it had, so a hidden
// cursor never stops at the screen's edge.
//
// Threads: mouse records on the GUI thread; triggers and pulls on any thread
// that walks the graph (holding the graph mutex).
#pragma once

#include <array>
#include <initializer_list>

#include "components/gui/input/Mouse.h"

namespace pf::gui {

// One value of a drag accumulator.
struct DragAxis {
    // Limited to [minimum, maximum]: the maximum first, so a minimum above
    // the maximum wins; a NaN becomes the maximum.
    static float Limit(float value, float minimum, float maximum);
    // The value itself when it is a finite number, else 0.
    static float Finite(float value);

    // The press: the value and the position the drag starts from, and the
    // change per grid square in force.
    void Press(float position, float pressScale);
    // A change per grid square other than the one in force becomes it, the
    // start value re-based to the current value: from here on the value is
    // the new change times the distance from the press position plus the
    // value at the change.
    void Rescale(float newScale);
    // A drag to a position: the change in force times the distance from the
    // press position, from the start value, limited.
    void MoveTo(float position, float minimum, float maximum);
    // The drag goes on from the current value (the cursor was put back at
    // the press position).
    void Rebase() { start = current; }
    // False for the stamp of the last setter trigger; else it becomes it.
    bool TakeStamp(int stamp);
    // The current value set from outside, limited.
    void Set(float value, float minimum, float maximum);

    float current = 0.0f;
    float start = 0.0f;         // the value the drag (or its part) began with
    float startPosition = 0.0f; // the pointer coordinate at the press, grid squares
    float scale = 0.0f;         // change per grid square in force
    int lastStamp = -1;
};

} // namespace pf::gui

// ===========================================================================
// CInstDragAccumulateBase: one or two DragAxis values over the drag
// protocol. An axis reads its minimum, maximum, change per grid square and
// set value from four inputs in a row and gives its value on an output of
// its own; after the value outputs come the "value changed", "after
// change", "after drag" and "dragging" outputs. Not a type of its own.
// ===========================================================================
class CInstDragAccumulateBase : public CInstDragBase {
public:
    // Where an axis sits and what it follows.
    struct AxisPins {
        int firstInput; // minimum; then maximum, change per grid square, set value
        int valueOutput;
        bool vertical; // the record's y, the screen's height, the cursor's y
    };

    CInstDragAccumulateBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
        BYTE gridY, std::initializer_list<AxisPins> axes);

    // slot 23: the current values as saved, unlimited, without a trigger.
    // [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override;
    // slot 24: each current value, a 32-bit float. [gui]
    void SaveData(CArchive& archive) override;
    // slot 63: an axis's value on its output; 0 elsewhere. [any]
    float R2L_GetFloat(int stamp, short index) override;
    // slot 64: the same truncated toward zero. [any]
    int R2L_GetInt(int stamp, short index) override;
    // slot 70: dragging, on the dragging output; false elsewhere. [any]
    bool R2L_GetBoolean(int stamp, short index) override;
    // slot 101: the press starts a drag, drag moves move the values, the
    // release ends the drag. [gui]
    void L2R_MouseEvent(int stamp, CMouseEvent* event, short index) override;

    float GetValue(int axis) const { return m_axes[size_t(axis)].current; }
    const pf::gui::DragAxis& GetAxis(int axis) const { return m_axes[size_t(axis)]; }

protected:
    // The set-value input of an axis; -1 when none.
    int SetInputOf(int axis) const { return axis < m_axisCount ? m_pins[size_t(axis)].firstInput + 3 : -1; }
    // An axis's value from its set-value input, limited by its own limits
    // (each input pulled with a new stamp), then its value output triggered
    // with the stamp.
    void SetFromInput(int axis, int stamp);
    int AxisCount() const { return m_axisCount; }
    pf::gui::DragAxis& Axis(int axis) { return m_axes[size_t(axis)]; }
    // The outputs after the value outputs.
    int ChangedOutput() const { return m_axisCount; }

private:
    int AfterChangeOutput() const { return m_axisCount + 1; }
    int AfterDragOutput() const { return m_axisCount + 2; }
    int DraggingOutput() const { return m_axisCount + 3; }
    int CursorModeInput() const { return 4 * m_axisCount + 1; }
    float Position(const CMouseEvent& event, int axis) const;
    float PullFinite(int input);

    void OnPress(int stamp, CMouseEvent& event);
    void OnDrag(CMouseEvent& event);
    void OnRelease(int stamp, CMouseEvent& event);
    // With a hidden cursor at an edge of the monitor under the press point
    // (the low edge itself, or within 5 pixels of the far one): every axis
    // re-based and the cursor put back at the press point.
    void WrapCursor();

    std::array<pf::gui::DragAxis, 2> m_axes;
    std::array<AxisPins, 2> m_pins{};
    int m_axisCount = 0;
};

// ===========================================================================
// CInstXDragAccumulate (110) and CInstYDragAccumulate (108): input 0 Mouse, 1
// minimum, 2 maximum, 3 change per grid square, 4 set current value, 5
// cursor mode; outputs 0 current value, 1 value changed (Y: before change),
// 2 after change, 3 after drag, 4 dragging. Y follows the record's y (grid
// squares grow downwards: a downward drag with a positive change raises the
// value).
// ===========================================================================
class CInstAxisDragAccumulate : public CInstDragAccumulateBase {
public:
    using CInstDragAccumulateBase::CInstDragAccumulateBase;

    // slot 91: a stamp other than the last one becomes it, whatever the
    // input; on input 4 the value is set and output 0 triggered with it.
    // [any]
    void L2R_TriggerId(int stamp, short index) override;
};

class CInstXDragAccumulate : public CInstAxisDragAccumulate {
public:
    CInstXDragAccumulate(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
};

class CInstYDragAccumulate : public CInstAxisDragAccumulate {
public:
    CInstYDragAccumulate(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
};

// ===========================================================================
// CInstXyDragAccumulate (111): input 0 Mouse, 1 to 4 minimum, maximum, change
// per grid square and set value of X, 5 to 8 those of Y, 9 cursor mode;
// outputs 0 X, 1 Y, 2 value changed, 3 after change, 4 after drag, 5
// dragging.
// ===========================================================================
class CInstXyDragAccumulate : public CInstDragAccumulateBase {
public:
    CInstXyDragAccumulate(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    // slot 91: input 4 sets X, input 8 sets Y, each once per stamp of its
    // own; its value output, then output 2, triggered with the stamp. Other
    // inputs do nothing. [any]
    void L2R_TriggerId(int stamp, short index) override;
};
