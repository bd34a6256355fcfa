#include "codegen/languages/EventsInterpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "codegen/languages/Code.h"
#include "codegen/languages/ParserEntry.h"
#include "core/GraphTestSupport.h"
#include "platform/win32/Clock.h"
#include "support/GraphEvent.h"

namespace {

using namespace pf::conn;

// Plays the Events code component: a trigger or MIDI message at one of its
// inputs runs the block's handler of that input's name.
class EventsInst : public CInstBase {
public:
    EventsInst(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol)
        : CInstBase(root, parent, symbol, 0, 0), m_code(this, 0, 0, 0, 0)
    { }

    void L2R_TriggerId(int, short index) override
    {
        ++m_runs;
        m_code.OnTrigger(m_inputs[size_t(index)]->GetName());
    }
    void L2R_MidiEvent(int, int status, int channel, int data1, int data2, short index) override
    {
        ++m_runs;
        m_code.OnMidiEvent(m_inputs[size_t(index)]->GetName(), status, channel, data1, data2);
    }

    // The code component's order: declarations emptied, script set, split,
    // declarations scanned.
    void SetScript(const std::string& script)
    {
        m_code.m_declText.Empty();
        m_code.m_scriptText = script;
        SplitEventsText(&m_code);
        ScanEventsText(m_code.m_declText, &m_code);
    }

    CCode m_code;
    std::atomic<int> m_runs{0};
};

struct Midi {
    int status, channel, data1, data2;
    bool operator==(const Midi& o) const
    {
        return status == o.status && channel == o.channel && data1 == o.data1 && data2 == o.data2;
    }
};

std::ostream& operator<<(std::ostream& out, const Midi& m)
{
    return out << "{" << m.status << "," << m.channel << "," << m.data1 << "," << m.data2 << "}";
}

// The far end of an output: counts what arrives, from any thread.
class Receiver : public CInstBase {
public:
    using CInstBase::CInstBase;

    void L2R_TriggerId(int stamp, short) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stamps.push_back(stamp);
    }
    void L2R_MidiEvent(int, int status, int channel, int data1, int data2, short) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_midi.push_back({status, channel, data1, data2});
    }
    size_t Triggers()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stamps.size();
    }

    std::mutex m_mutex;
    std::vector<int> m_stamps;
    std::vector<Midi> m_midi;
};

class EventsRun : public pf_test::GraphTest {
protected:
    // An Events component with Float pins named as given.
    EventsInst* NewEvents(const std::vector<const char*>& inputs, const std::vector<const char*>& outputs)
    {
        auto* inst = m_module.Add(new EventsInst(&m_synth, &m_module,
            MakeSymbol(50, std::vector<int>(inputs.size(), Float), std::vector<int>(outputs.size(), Float))));
        for (size_t i = 0; i < inputs.size(); ++i)
            inst->m_inputs[i]->m_name = inputs[i];
        for (size_t i = 0; i < outputs.size(); ++i)
            inst->m_outputs[i]->m_name = outputs[i];
        return inst;
    }
    Receiver* NewReceiver()
    {
        return m_module.Add(new Receiver(&m_synth, &m_module, MakeSymbol(51, {Float}, {}), 0, 0));
    }
    // A receiver on each output of the component.
    std::vector<Receiver*> ReceiveAll(EventsInst* inst)
    {
        std::vector<Receiver*> receivers;
        for (int i = 0; i < inst->GetOutputCount(); ++i) {
            receivers.push_back(NewReceiver());
            Connect(inst, i, receivers.back(), 0);
        }
        return receivers;
    }
    static std::vector<size_t> TriggerCounts(const std::vector<Receiver*>& receivers)
    {
        std::vector<size_t> counts;
        for (Receiver* r : receivers)
            counts.push_back(r->Triggers());
        return counts;
    }

    pf::ManualClock m_clock;
    pf::ScopedClock m_clockScope{m_clock};
};

struct Value {
    const char* name;
    float value;
};

struct RunCase {
    std::string body;
    std::vector<Value> values;    // script values after the run, in order
    std::vector<size_t> triggers; // per output a, b, out1, out1
};

TEST_F(EventsRun, StatementsActInTheOrderOfTheText)
{
    const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
    const RunCase cases[] = {
        {"", {}, {0, 0, 0, 0}},
        {"x = 5;", {{"x", 5.0f}}, {0, 0, 0, 0}},
        {"x = 2.5;", {{"x", 2.5f}}, {0, 0, 0, 0}},
        {"x=-1e2;y=.5;", {{"x", -100.0f}, {"y", 0.5f}}, {0, 0, 0, 0}},
        {"x = 0.1;", {{"x", 0.1f}}, {0, 0, 0, 0}},
        // A right side that is not a plain number is read and ignored.
        {"x = 2 + 3;", {}, {0, 0, 0, 0}},
        {"x = 5; x = 2 + 3; x = (1 - -2) * 3 / +4; a.trigger();", {{"x", 5.0f}}, {1, 0, 0, 0}},
        {"x_y = 5; b.trigger();", {}, {0, 1, 0, 0}},
        {"x = 1; x = 3;", {{"x", 3.0f}}, {0, 0, 0, 0}},
        {"= 4;", {{"", 4.0f}}, {0, 0, 0, 0}},
        {"sleepy = 3;", {{"sleepy", 3.0f}}, {0, 0, 0, 0}},
        // Reading stops at the first text that fits no statement.
        {"a.trigger(); junk b.trigger();", {}, {1, 0, 0, 0}},
        {"x = 1 y = 2; a.trigger();", {}, {0, 0, 0, 0}},
        {"x = 1; a.trigger; b.trigger();", {{"x", 1.0f}}, {0, 0, 0, 0}},
        {"a.Trigger(); b.trigger();", {}, {0, 0, 0, 0}},
        {"x = "
         "99999999999 + 1; a.trigger();",
            {}, {0, 0, 0, 0}},
        {"a.trigger(); x = " + deep + "; b.trigger();", {}, {1, 0, 0, 0}},
        // Comments and blanks between tokens, names compared exactly, every
        // output of a name.
        {"// first\r\n a . trigger ( ) ; /* b.trigger(); */ b.trigger();", {}, {1, 1, 0, 0}},
        {"A.trigger(); c.trigger(); out1.trigger(); a.trigger();", {}, {1, 0, 1, 1}},
        {"x = 1; out1.trigger(); x = 2; b.trigger(); b.trigger();", {{"x", 2.0f}}, {0, 2, 1, 1}},
        // A MIDI statement in a trigger handler of a block that has handled
        // no note-on sends nothing.
        {"out1.midievent(noteon); a.trigger();", {}, {1, 0, 0, 0}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.body);
        EventsInst* inst = NewEvents({}, {"a", "b", "out1", "out1"});
        std::vector<Receiver*> receivers = ReceiveAll(inst);
        RunEventsText(c.body, &inst->m_code);
        ASSERT_EQ(inst->m_code.m_eventsVars.size(), c.values.size());
        for (size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(inst->m_code.m_eventsVars[i]->m_name, c.values[i].name);
            EXPECT_EQ(inst->m_code.m_eventsVars[i]->GetValue(), c.values[i].value);
        }
        EXPECT_EQ(TriggerCounts(receivers), c.triggers);
        for (Receiver* r : receivers)
            EXPECT_TRUE(r->m_midi.empty());
    }
}

TEST_F(EventsRun, EachTriggerCarriesANewStamp)
{
    EventsInst* inst = NewEvents({}, {"a", "a"});
    std::vector<Receiver*> receivers = ReceiveAll(inst);
    RunEventsText("a.trigger(); a.trigger();", &inst->m_code);
    ASSERT_EQ(receivers[0]->m_stamps.size(), 2u);
    ASSERT_EQ(receivers[1]->m_stamps.size(), 2u);
    std::vector<int> stamps = receivers[0]->m_stamps;
    stamps.insert(stamps.end(), receivers[1]->m_stamps.begin(), receivers[1]->m_stamps.end());
    std::sort(stamps.begin(), stamps.end());
    EXPECT_EQ(std::unique(stamps.begin(), stamps.end()), stamps.end());
}

TEST_F(EventsRun, PauseSleepsASecondThroughTheClock)
{
    EventsInst* inst = NewEvents({}, {});
    const int64_t before = m_clock.Counter();
    RunEventsText("sleep(); x = 1; sleep ( ) ;", &inst->m_code);
    EXPECT_EQ(m_clock.Counter() - before, 2 * m_clock.Frequency());
    EXPECT_EQ(inst->m_code.GetEventsVar("x"), 1.0f);
    RunEventsText("sleep; x = 2;", &inst->m_code);
    EXPECT_EQ(m_clock.Counter() - before, 2 * m_clock.Frequency());
    EXPECT_EQ(inst->m_code.GetEventsVar("x"), 1.0f);
}

TEST_F(EventsRun, MidiHandlersAnswerNoteOnsOnly)
{
    EventsInst* inst = NewEvents({"in1", "tick"}, {"out1", "other", "out1"});
    std::vector<Receiver*> receivers = ReceiveAll(inst);
    inst->SetScript("floatin in1; floatin tick; floatout out1; floatout other;"
                    "in1.midievent(status,channel,data1,data2){ out1.midievent(noteoff); }"
                    "tick.trigger(){ out1.midievent(noteon); other.midievent(noteoff); }");

    // Through a real link: a MIDI message into input in1.
    EventsInst* sender = NewEvents({}, {"send"});
    Connect(sender, 0, inst, 0);
    sender->m_outputs[0]->SendMidi(m_synth.NextCallId(), 144, 3, 60, 90);
    EXPECT_EQ(inst->m_code.m_midiStatus, 144);
    EXPECT_EQ(inst->m_code.m_midiChannel, 3);
    EXPECT_EQ(inst->m_code.m_midiData1, 60);
    EXPECT_EQ(inst->m_code.m_midiData2, 90);
    const std::vector<Midi> noteOff = {{128, 0, 64, 100}};
    EXPECT_EQ(receivers[0]->m_midi, noteOff);
    EXPECT_EQ(receivers[2]->m_midi, noteOff);
    EXPECT_TRUE(receivers[1]->m_midi.empty());

    // A trigger handler sends while the last message handled is a note-on.
    inst->m_code.OnTrigger("tick");
    EXPECT_EQ(receivers[0]->m_midi.back(), (Midi{144, 0, 64, 100}));
    EXPECT_EQ(receivers[1]->m_midi, noteOff);

    // After a note-off neither handler sends.
    sender->m_outputs[0]->SendMidi(m_synth.NextCallId(), 128, 3, 60, 0);
    EXPECT_EQ(inst->m_code.m_midiStatus, 128);
    inst->m_code.OnTrigger("tick");
    EXPECT_EQ(receivers[0]->m_midi.size(), 2u);
    EXPECT_EQ(receivers[1]->m_midi.size(), 1u);
    EXPECT_EQ(receivers[2]->m_midi.size(), 2u);

    // Each input runs its own handler of its own kind: a trigger at in1 and
    // a MIDI message at tick find no handler.
    inst->m_code.OnMidiEvent("in1", 144, 0, 1, 1);
    inst->m_code.OnTrigger("in1");
    inst->m_code.OnMidiEvent("tick", 144, 0, 1, 1);
    inst->m_code.OnTrigger("nothing");
    EXPECT_EQ(receivers[0]->m_midi.size(), 3u);
    EXPECT_EQ(receivers[1]->m_midi.size(), 1u);
    for (Receiver* r : receivers)
        EXPECT_TRUE(r->m_stamps.empty());
}

TEST_F(EventsRun, AHandlerRunsAnotherBlockInsideItsOwnRun)
{
    EventsInst* first = NewEvents({"go"}, {"next", "done"});
    EventsInst* second = NewEvents({"in"}, {"out"});
    Connect(first, 0, second, 0);
    std::vector<Receiver*> ends = {NewReceiver(), NewReceiver()};
    Connect(first, 1, ends[0], 0);
    Connect(second, 0, ends[1], 0);
    first->SetScript("floatin go; floatout next; floatout done;"
                     "go.trigger(){ a = 1; next.trigger(); a = 2; done.trigger(); }");
    second->SetScript("floatin in; floatout out; in.trigger(){ b = 7; out.trigger(); }");

    first->m_code.OnTrigger("go");
    EXPECT_EQ(first->m_code.GetEventsVar("a"), 2.0f);
    EXPECT_EQ(second->m_code.GetEventsVar("b"), 7.0f);
    EXPECT_EQ(ends[0]->m_stamps.size(), 1u);
    EXPECT_EQ(ends[1]->m_stamps.size(), 1u);
    // The inner run ended before the outer one went on: its state is its own.
    EXPECT_EQ(first->m_code.FindEventsVar("b"), nullptr);
    EXPECT_EQ(second->m_code.FindEventsVar("a"), nullptr);
}

TEST_F(EventsRun, ASelfTriggeringHandlerStopsAtTheNestingBound)
{
    EventsInst* inst = NewEvents({"in"}, {"self", "seen"});
    Connect(inst, 0, inst, 0);
    Receiver* seen = NewReceiver();
    Connect(inst, 1, seen, 0);

    // Every run that starts sends one trigger to "seen".
    struct Case {
        const char* script;
        size_t seenTriggers;
    };
    const Case cases[] = {
        // One run per level; the run that would pass the bound does not start.
        {"floatin in; in.trigger(){ seen.trigger(); self.trigger(); after = 1; }",
            size_t(kMaxEventsRunDepth)},
        // Two self-triggers per run would double the work at every level:
        // the whole chain ends once the bound is reached.
        {"floatin in; in.trigger(){ seen.trigger(); self.trigger(); self.trigger(); after = 1; }",
            size_t(kMaxEventsRunDepth)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        inst->SetScript(c.script);
        for (int round = 0; round < 2; ++round) { // the bound is per chain, not for good
            seen->m_stamps.clear();
            inst->m_code.OnTrigger("in");
            EXPECT_EQ(seen->m_stamps.size(), c.seenTriggers);
            EXPECT_EQ(inst->m_code.FindEventsVar("after"), nullptr);
        }
    }

    // Below the bound nothing is cut short.
    inst->SetScript("floatin in; in.trigger(){ n = 1; seen.trigger(); }");
    seen->m_stamps.clear();
    inst->m_code.OnTrigger("in");
    EXPECT_EQ(seen->m_stamps.size(), 1u);
    EXPECT_EQ(inst->m_code.GetEventsVar("n"), 1.0f);
}

// Runs on a MIDI thread and a second thread, each holding the graph mutex for
// one run as MIDI input and the window layer do, while a third thread reads
// the variables without it and the test thread re-splits the script.
class EventsRunThreads : public pf_test::GraphEvent, public EventsRun { };

TEST_F(EventsRunThreads, RunsOnSeveralThreadsAtOnce)
{
    EventsInst* inst = NewEvents({"in", "tick"}, {"out", "note"});
    Receiver* out = NewReceiver();
    Connect(inst, 0, out, 0);
    Receiver* notes = NewReceiver();
    Connect(inst, 1, notes, 0);
    // A second block reached from both threads at once through "out".
    EventsInst* downstream = NewEvents({"in"}, {});
    Connect(inst, 0, downstream, 0);
    const char* script
        = "floatin in; floatin tick; floatout out; floatout note;"
          "in.midievent(status,channel,data1,data2){ x = 1; note.midievent(noteon); out.trigger(); y = 1; }"
          "tick.trigger(){ x = 3; out.trigger(); z = 2; }";
    inst->SetScript(script);
    downstream->SetScript("floatin in; in.trigger(){ hits = 1; }");

    constexpr int kRuns = 2000;
    using GraphLock = std::lock_guard<pf::RankedRecursiveMutex>;
    pf::GraphMutexReleaseScope threadsRun;
    std::atomic<bool> go{false};
    std::thread midi([&] {
        while (!go)
            std::this_thread::yield();
        for (int i = 0; i < kRuns; ++i) {
            GraphLock graph(pf::GraphMutex());
            inst->m_code.OnMidiEvent("in", (i % 2) ? 128 : 144, 0, i & 127, 100);
        }
    });
    std::thread gui([&] {
        while (!go)
            std::this_thread::yield();
        for (int i = 0; i < kRuns; ++i) {
            GraphLock graph(pf::GraphMutex());
            inst->m_code.OnTrigger("tick");
        }
    });
    std::thread reader([&] {
        while (!go)
            std::this_thread::yield();
        for (int i = 0; i < kRuns; ++i) {
            const float x = inst->m_code.GetEventsVar("x");
            EXPECT_TRUE(x == 0.0f || x == 1.0f || x == 3.0f) << x;
            static_cast<void>(inst->m_code.GetMidiStatus());
        }
    });
    go = true;
    midi.join();
    gui.join();
    reader.join();

    EXPECT_EQ(out->Triggers(), size_t(2 * kRuns));
    EXPECT_LE(notes->m_midi.size(), size_t(kRuns));
    EXPECT_EQ(inst->m_code.GetEventsVar("y"), 1.0f);
    EXPECT_EQ(inst->m_code.GetEventsVar("z"), 2.0f);
    EXPECT_EQ(downstream->m_code.GetEventsVar("hits"), 1.0f);
    EXPECT_EQ(inst->m_code.m_eventsVars.size(), 3u);

    // Re-splitting while runs go on: a run finds the old handler, the new
    // one or none, never a half-built list.
    std::thread runs([&] {
        for (int i = 0; i < kRuns; ++i) {
            GraphLock graph(pf::GraphMutex());
            inst->m_code.OnTrigger("tick");
        }
    });
    for (int i = 0; i < 200; ++i)
        inst->SetScript(script);
    runs.join();
    EXPECT_EQ(inst->m_code.m_handlers.size(), 2u);
}

// Random texts through the whole path: split, scan, and every handler run
// on a component whose output "a" leads back to its own input.
TEST_F(EventsRun, RandomTextsNeverBreakThePasses)
{
    // Whole declarations, handler heads and statements, so that many texts
    // read some way before they break, and the tokens they are made of.
    static const char* const kPieces[] = {
        "floatin a;",
        "floatout b;",
        "monoout a;",
        "polyin x_1;",
        "a.trigger(){",
        "b.trigger() {",
        "a.midievent(status,channel,data1,data2){",
        "x = 1.5;",
        "a.trigger();",
        "b.trigger();",
        "b.midievent(noteon);",
        "a.midievent(noteoff);",
        "sleep();",
        "y = (1+2)*3;",
        "}",
        "} ",
        "floatin ",
        "a",
        "b",
        "x_1",
        "7",
        ".",
        "trigger",
        "midievent",
        "(",
        ")",
        "{",
        ";",
        "=",
        ",",
        "noteon",
        "sleep",
        "-2",
        "+",
        "*",
        "//",
        "/*",
        "*/",
        " ",
        "\r\n",
        "((((",
        "1e40",
        "\x80",
    };
    EventsInst* inst = NewEvents({"a", "b"}, {"a", "b"});
    Connect(inst, 0, inst, 0);
    Receiver* end = NewReceiver();
    Connect(inst, 1, end, 0);

    struct {
        int handlers = 0;
        int ports = 0;
    } read;
    std::mt19937 random(1234);
    const size_t pieceCount = sizeof(kPieces) / sizeof(kPieces[0]);
    for (int i = 0; i < 1500; ++i) {
        std::string text;
        const int length = int(random() % 24);
        for (int p = 0; p < length; ++p) {
            if (random() % 16 == 0)
                text += char(1 + random() % 255);
            else
                text += kPieces[random() % pieceCount];
        }
        SCOPED_TRACE(text);
        inst->SetScript(text);
        ASSERT_EQ(inst->m_code.m_inNames.size(), inst->m_code.m_inTypes.size());
        ASSERT_EQ(inst->m_code.m_outNames.size(), inst->m_code.m_outTypes.size());
        for (const auto& handler : inst->m_code.m_handlers)
            ASSERT_NE(text.find(handler->m_body.std()), std::string::npos);
        read.handlers += !inst->m_code.m_handlers.empty();
        read.ports += !inst->m_code.m_inNames.empty() || !inst->m_code.m_outNames.empty();
        inst->m_code.OnTrigger("a");
        inst->m_code.OnMidiEvent("a", 144, 0, 60, 100);
        inst->m_code.OnTrigger("b");
        RunEventsText(text.c_str(), &inst->m_code);
    }
    // The texts reached well into both grammars and the statements.
    EXPECT_GT(read.handlers, 100);
    EXPECT_GT(read.ports, 100);
    EXPECT_FALSE(inst->m_code.m_eventsVars.empty());
    EXPECT_FALSE(end->m_stamps.empty());
}

} // namespace
