// What the MIDI processing tests share: a probe that records every MIDI
// message reaching it, from any thread, and a script that pushes chosen
// messages with chosen stamps into a Midi input; the value sources and
// trigger probes of the data components' tests; and a fixture that builds
// them around a component of this folder, inside the engine or in a module
// of no engine.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "components/data/DataTestSupport.h"
#include "components/io/IoTestSupport.h"
#include "core/symbol/ConnectorTypes.h"
#include "platform/win32/Locks.h"

namespace io_test {

using pf_data_test::TriggerProbe;
using pf_data_test::ValueSource;

// A message as it travels inside the graph, with its stamp.
struct MidiMessage {
    int stamp;
    int status;
    int channel;
    int data1;
    int data2;
};

inline std::string ToString(const MidiMessage& message)
{
    return std::to_string(message.stamp) + ": " + std::to_string(message.status) + " "
        + std::to_string(message.channel) + " " + std::to_string(message.data1) + " "
        + std::to_string(message.data2);
}

// ---------------------------------------------------------------------------
// Records every message reaching its input, with the thread and the steady
// clock's time of its arrival.
class MidiProbe : public CInstBase {
public:
    struct Entry {
        MidiMessage message;
        std::thread::id thread;
        std::chrono::steady_clock::time_point time;
    };

    using CInstBase::CInstBase;

    void L2R_MidiEvent(int stamp, int status, int channel, int data1, int data2, short) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back({{stamp, status, channel, data1, data2}, std::this_thread::get_id(),
            std::chrono::steady_clock::now()});
        m_arrived.notify_all();
    }

    std::vector<Entry> Entries()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    std::vector<MidiMessage> Messages()
    {
        std::vector<MidiMessage> messages;
        for (const Entry& entry : Entries())
            messages.push_back(entry.message);
        return messages;
    }
    // "status channel data1 data2" for each message, in order.
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        for (const Entry& entry : Entries()) {
            const MidiMessage& m = entry.message;
            lines.push_back(std::to_string(m.status) + " " + std::to_string(m.channel) + " "
                + std::to_string(m.data1) + " " + std::to_string(m.data2));
        }
        return lines;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries.size();
    }
    // Waits until `count` messages have arrived, the graph mutex released
    // meanwhile (senders take it); false after the time-out.
    bool WaitFor(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        pf::GraphMutexReleaseScope release;
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_arrived.wait_for(lock, timeout, [&] { return m_entries.size() >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<Entry> m_entries;
};

// ---------------------------------------------------------------------------
// A Midi output that sends the messages it is given, each with its own
// stamp.
class MidiScript : public CInstBase {
public:
    using CInstBase::CInstBase;

    void Push(const std::vector<MidiMessage>& messages)
    {
        for (const MidiMessage& m : messages)
            m_outputs[0]->SendMidi(m.stamp, m.status, m.channel, m.data1, m.data2);
    }
};

// ---------------------------------------------------------------------------
// The fixture: components of this folder with scripts, probes and sources
// linked to them, in the engine's root module or, for the cases without an
// engine, in a module of none.
class MidiProcessingWorld : public IoWorld {
protected:
    void TearDown() override
    {
        m_rootless.reset();
        IoWorld::TearDown();
    }

    // A module outside every engine, made at the first call.
    CInstCustom* Rootless()
    {
        if (!m_rootless)
            m_rootless = std::make_unique<CInstCustom>(nullptr, nullptr, GetSymbol(1), 0, 0);
        return m_rootless.get();
    }
    CInstCustom* ModuleOf(bool rooted) { return rooted ? Root() : Rootless(); }

    // A component of a type id made by the factory in the module.
    CInstBase* MakeIn(CInstCustom* module, short typeId)
    {
        CInstBase* inst = CreateInst(module->GetRoot(), module, typeId, 0, 0);
        if (inst)
            module->AddContentInst(inst);
        return inst;
    }
    template <class T> T* AddIn(CInstCustom* module, const CSymbol* symbol)
    {
        T* inst = new T(module->GetRoot(), module, symbol, 0, 0);
        module->AddContentInst(inst);
        return inst;
    }
    // A link in the component's module; with notify both connectors are
    // told, as the editor's linking does.
    static CLink* LinkIn(CInstBase* from, int out, CInstBase* to, int in, bool notify = true)
    {
        auto* module = dynamic_cast<CInstCustom*>(to->GetParent());
        CLink* link = module ? module->CreateLink(from, to, out, in) : nullptr;
        EXPECT_NE(link, nullptr);
        if (link && notify) {
            link->GetStart()->LinksChanged();
            link->GetEnd()->OnLinksChanged();
        }
        return link;
    }
    // Takes a link out, both connectors told, and deletes it.
    static void UnlinkIn(CLink* link)
    {
        CInConnector* end = link->GetEnd();
        link->Disable(true);
        if (auto* module = dynamic_cast<CInstCustom*>(link->GetModule()))
            module->GetContent()->RemoveLink(link);
        delete link;
        end->OnLinksChanged();
    }

    // A script feeding the input.
    MidiScript* ScriptInto(CInstBase* to, int input = 0)
    {
        auto* module = dynamic_cast<CInstCustom*>(to->GetParent());
        auto* script = AddIn<MidiScript>(module, OwnSymbol({}, {pf::conn::Midi}));
        LinkIn(script, 0, to, input);
        return script;
    }
    // A probe on the Midi output.
    MidiProbe* ProbeOn(CInstBase* from, int output = 0)
    {
        auto* module = dynamic_cast<CInstCustom*>(from->GetParent());
        auto* probe = AddIn<MidiProbe>(module, OwnSymbol({pf::conn::Midi}, {}));
        LinkIn(from, output, probe, 0, false);
        return probe;
    }
    // One probe whose input i is linked to output i of the component, for
    // every output that is not a Midi output (the pin of a trigger is the
    // output it came from).
    TriggerProbe* TriggersOf(CInstBase* from)
    {
        std::vector<int> types;
        for (COutConnector* output : from->m_outputs)
            types.push_back(output->GetType());
        auto* module = dynamic_cast<CInstCustom*>(from->GetParent());
        auto* probe = AddIn<TriggerProbe>(module, OwnSymbol(types, {}));
        for (size_t i = 0; i < types.size(); ++i)
            if (types[i] != pf::conn::Midi)
                LinkIn(from, int(i), probe, int(i), false);
        return probe;
    }
    // A source of a connector type linked into the input.
    ValueSource* SourceInto(CInstBase* to, int input, int type = pf::conn::Int)
    {
        auto* module = dynamic_cast<CInstCustom*>(to->GetParent());
        auto* source = AddIn<ValueSource>(module, OwnSymbol({}, {type}));
        LinkIn(source, 0, to, input, false);
        return source;
    }
    ValueSource* IntInto(CInstBase* to, int input, int value)
    {
        ValueSource* source = SourceInto(to, input);
        source->m_int = value;
        source->m_float = float(value);
        return source;
    }

    std::unique_ptr<CInstCustom> m_rootless;
};

} // namespace io_test
