// The spinner strip of the Float and Int value boxes: the last grid square
// of the text box, the full height of the box. Pressed, it takes the
// engine's mouse and the value follows the pointer (ValueDrag.h) until the
// captured release (CMouseEvent kind 2); the moves in between arrive as
// kind 4. A press while another component of the engine holds the mouse
// starts nothing.
//
// A drag also ends, releasing the window's capture and the engine's
// captured component, when the component is deleted, when its module stops
// being the shown one, or when the window ends the press without the
// release reaching the component (CDragHolderBase::AbandonDrag).
//
// - CValueSpinner: the strip's geometry and drawing, the drag's pointer
//   state and the engine's mouse; a member of the component.
// - CInstSpinnerValue: a typed value with a spinner; its traits add to
//   those of CInstTypedValue the drag colour kDragColour, DragStep and
//   DragValue.
//
// Everything here runs on the GUI thread.
#pragma once

#include "components/data/values/ValueBase.h"
#include "core/graph/InstModuleBase.h"
#include "engine/EngineNeighbours.h"

class CValueSpinner {
public:
    // The pointer's travel from the press in drag units of eight pixels,
    // and the modifier keys held.
    struct Travel {
        float dx;
        float dy;
        bool ctrl;
        bool shift;
    };

    // Whether a pixel point of the module's content (at the module's zoom)
    // lies in the owner's strip, half-open; false without an "editArea".
    static bool Contains(CInstValueBase& owner, int x, int y);
    // The strip at DrawAt's pixel position (one square above the owner):
    // gradient, border and the arrow (its heads and their highlights above
    // zoom 5, the shaft at every zoom), the arrow in the drag colour while
    // dragging.
    void Draw(Gdiplus::Graphics* graphics, float x, float y, float zoom, float boxWidth,
              Gdiplus::ARGB dragColour) const;

    // A press (kind 0): whether it starts a drag. None starts while one is
    // under way, while another component holds the engine's mouse, or off
    // the strip. A drag takes the window's mouse and becomes the engine's
    // captured component.
    bool MayPress(CInstValueBase& owner) const;
    bool Begin(CInstValueBase& owner, const CMouseEvent& event);
    // The pointer's travel from the press. [gui]
    Travel TravelTo(const CMouseEvent& event, float zoom) const;
    // Ends a drag under way: the engine forgets the owner as its captured
    // component and the window's mouse is released. Nothing otherwise.
    void End(CInstValueBase& owner);

    bool IsDragging() const { return m_dragging; }
    float GetLastStep() const { return m_lastStep; }
    void SetLastStep(float step) { m_lastStep = step; }

private:
    bool m_dragging = false;
    float m_lastStep = 0.0f;
    float m_startX = 0.0f; // the press, in the module's grid squares
    float m_startY = 0.0f;
};

// ===========================================================================
// CInstSpinnerValue
// ===========================================================================
template <class Traits>
class CInstSpinnerValue : public CInstTypedValue<Traits>, public CDragHolderBase {
public:
    using CInstTypedValue<Traits>::CInstTypedValue;
    ~CInstSpinnerValue() override { m_spinner.End(*this); }

    // slot 4: the value box, then the strip. [gui]
    void DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom) override
    {
        CInstValueBase::DrawAt(graphics, x, y, zoom);
        if (graphics && this->EditArea() && zoom > 0.0f)
            m_spinner.Draw(graphics, x, y, zoom, this->m_boxWidth, Traits::kDragColour);
    }
    // slot 14: the window leaves the module: a drag ends. [gui]
    void Reserved14() override { m_spinner.End(*this); }
    // slot 21: a press on the strip starts a drag, elsewhere the in-place
    // editor opens (neither while another component holds the mouse); the
    // captured moves (4) and release (2) of a drag move the value, the
    // release ending the drag first; a drag that changed the value is then
    // told to the schematic window as one edit of its text
    // (RecordOwnEdit). [gui]
    void OnLButtonDown(CMouseEvent* event) override
    {
        if (!event)
            return;
        if (event->kind == 0 && m_spinner.MayPress(*this)) {
            if (m_spinner.Begin(*this, *event)) {
                m_startValue = this->m_value;
                m_startText = this->m_valueText;
            } else {
                this->StartEdit();
            }
        } else if (event->kind == 4 && m_spinner.IsDragging()) {
            DragTo(*event);
        } else if (event->kind == 2 && m_spinner.IsDragging()) {
            m_spinner.End(*this);
            DragTo(*event);
            this->RecordOwnEdit(m_startText);
        }
    }
    // slot 118: 0 over the strip, else the text cursor (1). [gui]
    int GetEditMode(int x, int y) override { return CValueSpinner::Contains(*this, x, y) ? 0 : 1; }

    // ----- CDragHolderBase
    // The module holding the component while a drag is under way. [gui]
    CInstBase* GetDragOwner() const override { return m_spinner.IsDragging() ? this->GetParent() : nullptr; }
    void AbandonDrag() override { m_spinner.End(*this); }

    bool IsDragging() const { return m_spinner.IsDragging(); }

private:
    // The value from the start value and the pointer's travel, announced
    // with a new stamp, repainted and shown in the navigator at once.
    void DragTo(const CMouseEvent& event)
    {
        const CValueSpinner::Travel travel = m_spinner.TravelTo(event, this->ModuleZoom());
        const float step = Traits::DragStep(travel.dx, travel.dy, travel.ctrl, travel.shift, m_spinner.GetLastStep());
        m_spinner.SetLastStep(step);
        this->SetValue(Traits::DragValue(m_startValue, travel.dy, step));
        this->RepaintWhereShown();
        this->SendOwnChange();
        this->RefreshNavigatorNow();
    }

    CValueSpinner m_spinner;
    typename Traits::Type m_startValue{};
    CString m_startText; // the text at the drag's start
};
