#pragma once
// The fixture of the timer, ticker, counter and trigger-gate suites: the
// data fixture with the window layer's off-screen test driver, whose manual
// clock moves only through Advance (and through sleeps on it), and small
// builders: sources wired into a component's inputs, probes on its outputs,
// a component deleted as the editor deletes one.
#include <algorithm>
#include <functional>
#include <string>

#include "components/data/DataTestSupport.h"
#include "core/graph/OutConnector.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/Ui.h"

namespace pf_data_test {

// A probe that runs an action at every trigger, after recording it.
class ActionProbe : public TriggerProbe {
public:
    using TriggerProbe::TriggerProbe;

    void L2R_TriggerId(int stamp, short index) override
    {
        TriggerProbe::L2R_TriggerId(stamp, index);
        if (m_action)
            m_action();
    }

    std::function<void()> m_action;
};

// The builders, on the data fixture.
class ClockedTestBuilders : public DataTest {
protected:
    // A source of the type linked into an input; a source of triggers
    // fires with Fire(stamp).
    ValueSource* SourceInto(CInstBase* to, int in, int type)
    {
        ValueSource* source = NewSource(type);
        Wire(source, 0, to, in);
        return source;
    }
    ValueSource* IntInto(CInstBase* to, int in, int value)
    {
        ValueSource* source = SourceInto(to, in, Int);
        source->m_int = value;
        return source;
    }
    ValueSource* FloatInto(CInstBase* to, int in, float value)
    {
        ValueSource* source = SourceInto(to, in, Float);
        source->m_float = value;
        return source;
    }
    ValueSource* BoolInto(CInstBase* to, int in, bool value)
    {
        ValueSource* source = SourceInto(to, in, Boolean);
        source->m_bool = value;
        return source;
    }
    // A probe on an output of a component.
    TriggerProbe* ProbeOn(CInstBase* from, int out)
    {
        TriggerProbe* probe = NewProbe();
        Wire(from, out, probe, 0);
        return probe;
    }
    // A probe with an action, in the top module.
    ActionProbe* NewActionProbe()
    {
        const CSymbol* symbol = NewProbe()->GetSymbol();
        auto* probe = new ActionProbe(&m_synth, m_top, symbol, 0, 0);
        m_top->GetContent()->AddInst(probe);
        return probe;
    }
    // Taken out of its module as the editor deletes it (slot 113 first),
    // then deleted.
    static void Delete(CInstBase* inst)
    {
        auto* module = dynamic_cast<CInstCustom*>(inst->GetParent());
        if (module)
            module->GetContent()->DetachInst(inst);
        delete inst;
    }
    // Whether every trigger the probe saw came on this thread with a stamp
    // above the one before.
    static bool NewStampsOnThisThread(const TriggerProbe& probe)
    {
        int previous = -1;
        for (const TriggerProbe::Trigger& trigger : probe.m_triggers) {
            if (trigger.thread != std::this_thread::get_id() || trigger.stamp <= previous)
                return false;
            previous = trigger.stamp;
        }
        return true;
    }
    // How many recorded messages have this text.
    static size_t CountMessages(const std::string& text)
    {
        const std::vector<std::string> messages = Messages();
        return size_t(std::count(messages.begin(), messages.end(), text));
    }
};

// The builders with the test driver and its manual clock.
class ClockedDataTest : public ClockedTestBuilders {
protected:
    pf::ui::test::Driver m_driver;
};

} // namespace pf_data_test
