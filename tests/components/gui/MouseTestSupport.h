// The fixture of the mouse, drag and keyboard suites: the panel world of
// GuiTestSupport.h (a Module GUI in the program's schematic window) with
// the builders these suites share: Mouse Areas, components behind them,
// values fed into inputs, the triggers of outputs recorded in order, and
// the cursor as the window layer reports it.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "components/gui/GuiTestSupport.h"
#include "components/gui/input/Mouse.h"
#include "editor/window/SchematicWnd.h"
#include "platform/window/Ui.h"

namespace gui_test {

class PanelInput : public PanelWorld {
protected:
    static constexpr short kMouseAreaId = 65;

    // Mouse moves reach the panel (the Module GUI's Enable mouse moves).
    void EnableMoves() { Gui()->SetMouseDefault(true); }

    // A Mouse Area below `after` (the Module GUI when null) with the area
    // given, grid squares of the panel's view.
    CInstMouseArea* AddArea(const Gdiplus::RectF& area, CInstBase* after = nullptr)
    {
        auto* mouseArea = AddGui<CInstMouseArea>(kMouseAreaId, after);
        ValueSource* source = AddSource(pf::conn::Area);
        source->m_area = area;
        Link(source, 0, mouseArea, 1);
        return mouseArea;
    }

    // A source of a connector type linked into an input, answering `value`
    // (floats and ints) or `on` (booleans).
    ValueSource* Feed(CInstBase* inst, int input, int type, float value = 0.0f, bool on = false)
    {
        ValueSource* source = AddSource(type);
        source->m_float = value;
        source->m_bool = on;
        Link(source, 0, inst, input);
        return source;
    }

    // A probe with one trigger input per output given, output k linked to
    // input k, so that a trigger's pin names the output it came from; every
    // trigger from then on goes into m_triggers too, in order.
    TriggerProbe* Probe(CInstBase* inst, std::initializer_list<int> outputs)
    {
        int inputs = 0;
        for (int output : outputs)
            inputs = std::max(inputs, output + 1);
        auto* probe = new TriggerProbe(BuilderEngine(), Top(),
            OwnSymbol(std::vector<int>(size_t(inputs), pf::conn::Trigger), {}), &m_triggers);
        Top()->AddContentInst(probe);
        for (int output : outputs)
            Link(inst, output, probe, output);
        // A new link carries a trigger of its own.
        probe->m_triggers.clear();
        m_triggers.clear();
        return probe;
    }
    static std::vector<short> Pins(const TriggerProbe& probe)
    {
        std::vector<short> pins;
        for (const TriggerProbe::Trigger& trigger : probe.m_triggers)
            pins.push_back(trigger.pin);
        return pins;
    }

    // Takes a component out of the top module and deletes it, as the editor
    // deletes one.
    void Delete(CInstBase* inst)
    {
        Top()->GetContent()->DetachInst(inst);
        delete inst;
    }

    // The cursor's display counter (shown while 0 or more) and position.
    static int CursorCount()
    {
        const int raised = ShowCursor(TRUE);
        ShowCursor(FALSE);
        return raised - 1;
    }
    static CPoint CursorPoint()
    {
        POINT point{0, 0};
        GetCursorPos(&point);
        return CPoint(point.x, point.y);
    }

    std::vector<TriggerProbe::Trigger> m_triggers;
};

} // namespace gui_test
