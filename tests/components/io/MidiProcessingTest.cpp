/*
 * Drives the MIDI filters, extractors, generators and note converters with scripted messages and
 * triggers, and compares what leaves their outputs with tables of expected results. Most behaviour
 * is a row of a scenario table handed to one runner, which makes the component, links sources, a
 * script and probes to it, sends the input and then checks messages, triggers and pulled values in
 * that order. Tests that relink, change a source midway or inspect how a source was pulled do
 * these steps by hand. Probes have to be attached before the input is sent, since they record what
 * arrives. A last table lists the components of the family and serves the checks of class, pins,
 * texts and storage.
 */
#include "components/io/midi/MidiProcessing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "components/io/IoComponents.h"
#include "components/io/midi/MidiBuffer.h"
#include "components/io/MidiTestSupport.h"
#include "components/io/midi/NoteEvent.h"
#include "core/format/ModuleRecords.h"
#include "engine/SynthTables.h"

using namespace io_test;

namespace {

using pf::conn::Int;
using pf::conn::String;

// A stamp the component drew itself: new, and different from every other.
constexpr int kNew = -1;

// Status values without a channel, which a message carries in its own field: 144 with channel 3
// stands for the MIDI byte 0x92.
constexpr int kOn = 144;
constexpr int kOff = 128;
constexpr int kCc = 176;

// The values go by position, and a status and a data byte swapped by mistake would still compile.
MidiMessage Msg(int stamp, int status, int channel, int data1, int data2)
{
    return {stamp, status, channel, data1, data2};
}

// Declared ahead because a scenario's set-up function takes the fixture by reference, while the
// fixture's runner takes a scenario.
class MidiProcessing;

// Serves both directions: in a scenario's input the pin is an input of the component, in its
// expectations an output.
struct Trig {
    int pin;
    int stamp; // kNew for a stamp of the component's own
};

// One scenario: a component made in the engine (or outside any), set up,
// given messages and triggers in order; then the messages it sent, the
// triggers of its outputs in order and the values its outputs answer.
struct Scenario {
    // Shown with a failure, since many scenarios share one test body.
    const char* name;
    short typeId;
    // False puts the component outside any engine, where some components behave differently: the
    // channel filter still passes messages, Note Equal sends none.
    bool rooted;
    // Sources linked into its inputs and the like.
    std::function<void(CInstBase*, MidiProcessing&)> setUp;
    // Reaches the component only if its input 0 is a MIDI input; for another component leave it
    // empty, as nothing would send it.
    std::vector<MidiMessage> in;
    std::vector<Trig> triggersIn; // (input, stamp) after the messages
    // Must be empty for a component whose output 0 is not MIDI; the runner checks that.
    std::vector<MidiMessage> out; // kNew stamps allowed
    // Compared by position, so the order across different outputs counts too.
    std::vector<Trig> triggers;
    // Pulled after all input is sent, so these describe the final state and not one reached on the
    // way.
    std::vector<std::pair<int, int>> ints;     // output, value pulled as an int
    std::vector<std::pair<int, float>> floats; // output, value pulled as a float
};

// IntInto is made public here because the set-up functions returned by the free helpers below call
// it from outside the class.
class MidiProcessing : public MidiProcessingWorld {
public:
    using MidiProcessingWorld::IntInto;

    // Plays one scenario from creation to the final pulls. A failed ASSERT leaves this function
    // alone, so the calling loop still goes on to the next scenario.
    void Run(const Scenario& s)
    {
        SCOPED_TRACE(s.name);
        CInstBase* inst = MakeIn(ModuleOf(s.rooted), s.typeId);
        ASSERT_NE(inst, nullptr);
        if (s.setUp)
            s.setUp(inst, *this);
        // The types of the first pins decide what is attached: Midi Event starts with an int input
        // and gets no script, an extractor has no MIDI output and gets no message probe.
        MidiScript* script = inst->GetInput(0)->GetType() == pf::conn::Midi ? ScriptInto(inst) : nullptr;
        MidiProbe* probe = inst->GetOutput(0)->GetType() == pf::conn::Midi ? ProbeOn(inst) : nullptr;
        // Attached after the sources and the script, so a trigger caused by linking those is not
        // counted among the expected ones.
        TriggerProbe* triggers = TriggersOf(inst);

        // Stamps that came from the test itself. A stamp expected to be new must not be among
        // them, or the component merely passed one on.
        std::set<int> given;
        for (const MidiMessage& m : s.in)
            given.insert(m.stamp);
        for (const Trig& t : s.triggersIn)
            given.insert(t.stamp);
        if (script)
            script->Push(s.in);
        // Follows the whole batch of messages; a scenario cannot place a trigger between two
        // messages.
        for (const Trig& t : s.triggersIn)
            inst->L2R_TriggerId(t.stamp, short(t.pin));

        // Shared by messages and triggers, so a stamp drawn for a message and used again for a
        // trigger fails as well.
        std::set<int> drawn;
        // A fixed expectation must match exactly. For kNew the stamp must be neither given nor
        // seen before: with 101 given, drawn stamps 7 and 8 pass, while 101 or a second 7 fails.
        const auto checkStamp = [&](int expected, int actual) {
            if (expected != kNew) {
                EXPECT_EQ(actual, expected);
                return;
            }
            EXPECT_EQ(given.count(actual), 0u) << "stamp " << actual << " is not new";
            EXPECT_TRUE(drawn.insert(actual).second) << "stamp " << actual << " drawn twice";
        };
        if (probe) {
            const std::vector<MidiMessage> sent = probe->Messages();
            // Has to stop here on a mismatch, because the loop indexes both lists by the same
            // position.
            ASSERT_EQ(sent.size(), s.out.size());
            for (size_t i = 0; i < sent.size(); ++i) {
                SCOPED_TRACE("message " + std::to_string(i) + " " + ToString(sent[i]));
                checkStamp(s.out[i].stamp, sent[i].stamp);
                EXPECT_EQ(sent[i].status, s.out[i].status);
                EXPECT_EQ(sent[i].channel, s.out[i].channel);
                EXPECT_EQ(sent[i].data1, s.out[i].data1);
                EXPECT_EQ(sent[i].data2, s.out[i].data2);
            }
        } else {
            EXPECT_TRUE(s.out.empty());
        }
        // The probe also records triggers the table does not expect, so an empty list in a
        // scenario asserts silence.
        ASSERT_EQ(triggers->m_triggers.size(), s.triggers.size());
        for (size_t i = 0; i < s.triggers.size(); ++i) {
            SCOPED_TRACE("trigger " + std::to_string(i));
            EXPECT_EQ(triggers->m_triggers[i].pin, s.triggers[i].pin);
            checkStamp(s.triggers[i].stamp, triggers->m_triggers[i].stamp);
        }
        // Pulls come after the trigger check, so nothing they might set off can disturb it. Each
        // uses a stamp of its own.
        for (const auto& [output, value] : s.ints)
            EXPECT_EQ(inst->R2L_GetInt(inst->NextCallId(), short(output)), value) << "output " << output;
        for (const auto& [output, value] : s.floats)
            EXPECT_FLOAT_EQ(inst->R2L_GetFloat(inst->NextCallId(), short(output)), value)
                << "output " << output;
    }
};

// Sets input `input` to an int source of `value`.
std::function<void(CInstBase*, MidiProcessing&)> IntAt(int input, int value)
{
    // Captures by value, since the closure runs after this function has returned.
    return [=](CInstBase* inst, MidiProcessing& world) { world.IntInto(inst, input, value); };
}

// Inputs left out of the list stay unlinked, which is how the unlinked cases are made: {{0, 144},
// {2, 60}} leaves input 1 without a source.
std::function<void(CInstBase*, MidiProcessing&)> Ints(std::vector<std::pair<int, int>> values)
{
    return [=](CInstBase* inst, MidiProcessing& world) {
        for (const auto& [input, value] : values)
            world.IntInto(inst, input, value);
    };
}

// Keeps the given order and repeats: {0, 1, 1} expects output 0 once, then output 1 twice, under
// three different new stamps.
std::vector<Trig> NewTriggers(std::vector<int> pins)
{
    std::vector<Trig> triggers;
    for (int pin : pins)
        triggers.push_back({pin, kNew});
    return triggers;
}

// The 100 messages one note gives, notes 10 to 109 upwards. The incoming note number is not a
// parameter because it has no influence; stamp, status, channel and velocity carry over.
std::vector<MidiMessage> Chord(int stamp, int status, int channel, int velocity)
{
    std::vector<MidiMessage> messages;
    for (int note = 10; note <= 109; ++note)
        messages.push_back(Msg(stamp, status, channel, note, velocity));
    return messages;
}

// ----- Filters and extractors

TEST_F(MidiProcessing, FiltersPassMessagesUnchangedWithTheirStamp)
{
    const MidiMessage ch3 = Msg(101, kOn, 3, 60, 100);
    const MidiMessage ch4 = Msg(102, kOn, 4, 60, 100);
    // Channel 0 does not mean all channels: it passes nothing, and an unlinked channel input acts
    // the same. Note Equal compares the first data byte without regard to the status, so a control
    // change of controller 64 passes along with note 64.
    const Scenario scenarios[] = {
        {"Filter, channel 3", 367, true, IntAt(1, 3), {ch3, ch4}, {}, {ch3}, {}, {}, {}},
        {"Filter, channel 0", 367, true, IntAt(1, 0), {ch3, ch4, Msg(103, kOn, 1, 60, 100)}, {}, {}, {}, {},
            {}},
        {"Filter, unlinked", 367, true, nullptr, {ch3, Msg(103, kOn, 1, 60, 100)}, {}, {}, {}, {}, {}},
        {"Filter, outside an engine", 367, false, IntAt(1, 3), {ch3, ch4}, {}, {ch3}, {}, {}, {}},
        {"Note Equal 64", 212, true, IntAt(1, 64),
            {Msg(101, kOn, 1, 64, 90), Msg(102, kCc, 1, 64, 127), Msg(103, kOn, 1, 65, 90)}, {},
            {Msg(101, kOn, 1, 64, 90), Msg(102, kCc, 1, 64, 127)}, {}, {}, {}},
        {"Note Equal 64 outside an engine", 212, false, IntAt(1, 64), {Msg(101, kOn, 1, 64, 90)}, {}, {}, {},
            {}, {}},
        {"Midi Chord", 34, true, nullptr,
            {Msg(101, kOn, 2, 60, 90), Msg(102, kCc, 2, 60, 90), Msg(103, kOff, 2, 61, 0)}, {},
            [] {
                // The note-on chord comes whole before the note-off chord, and the control change
                // between them gives nothing. The note-off for 61 yields the same notes 10 to 109
                // as the note-on for 60.
                std::vector<MidiMessage> out = Chord(101, kOn, 2, 90);
                const std::vector<MidiMessage> off = Chord(103, kOff, 2, 0);
                out.insert(out.end(), off.begin(), off.end());
                return out;
            }(),
            {}, {}, {}},
    };
    for (const Scenario& s : scenarios)
        Run(s);
}

// Two Midi Chords in a row: every note of the first chord becomes a chord
// of the second, so one note-on gives 100 chords of 100 notes, each whole
// and in the order the chords send them, all with the note-on's stamp.
TEST_F(MidiProcessing, TwoChordsInARowSendAChordForEveryNoteOfTheFirst)
{
    CInstBase* first = MakeIn(Root(), 34);
    CInstBase* second = MakeIn(Root(), 34);
    ASSERT_TRUE(first && second);
    LinkIn(first, 0, second, 0);
    MidiScript* script = ScriptInto(first);
    MidiProbe* probe = ProbeOn(second);
    script->Push({Msg(101, kOn, 2, 60, 90)});
    // The note number that enters the second component does not show in its output, so all 100
    // rounds add the same chord: 10,000 messages in total.
    std::vector<MidiMessage> expected;
    for (int firstNote = 10; firstNote <= 109; ++firstNote) {
        const std::vector<MidiMessage> chord = Chord(101, kOn, 2, 90);
        expected.insert(expected.end(), chord.begin(), chord.end());
    }
    const std::vector<MidiMessage> sent = probe->Messages();
    EXPECT_EQ(sent.size(), expected.size());
    // Runs over the common length, so a wrong count still shows where the contents first differ.
    for (size_t i = 0; i < std::min(sent.size(), expected.size()); ++i) {
        const MidiMessage& s = sent[i];
        const MidiMessage& e = expected[i];
        if (s.stamp != e.stamp || s.status != e.status || s.channel != e.channel || s.data1 != e.data1
            || s.data2 != e.data2) {
            // Stops at the first difference; one missing message would shift the rest and report
            // thousands of failures.
            ADD_FAILURE() << "message " << i << " is " << ToString(s) << ", not " << ToString(e);
            break;
        }
    }
}

// An unchanged value gives no trigger: aftertouch values 50, 50 and 51 trigger output 0 twice, and
// the control change between them is ignored.
TEST_F(MidiProcessing, ExtractorsTriggerTheOutputsThatChangedAndAnswerPulls)
{
    // The bend is data 1 + 128 * data 2. Linking already set it to 8192, so 64 * 128 = 8192 is no
    // change, the first 0 triggers and the second does not; 127 + 128 * 127 gives 16383. Control
    // Change triggers output 0 on a changed value but output 1 on every message of its controller:
    // values 10, 10, 11 give 0 1, then 1, then 0 1.
    const Scenario scenarios[] = {
        {"MIDI Splitter", 235, true, nullptr, {Msg(101, kOn, 2, 60, 100)}, {}, {},
            NewTriggers({0, 1, 2, 3, 4}), {{0, 144}, {1, 2}, {2, 60}, {3, 100}, {4, 0}},
            {{0, 144.0f}, {1, 2.0f}, {2, 60.0f}, {3, 100.0f}}},
        {"MIDI Splitter, before any message", 235, true, nullptr, {}, {}, {}, {}, {{0, 0}, {3, 0}},
            {{1, 0.0f}}},
        {"MIDI Aftertouch", 234, true, nullptr,
            {Msg(101, 208, 1, 50, 0), Msg(102, 208, 1, 50, 0), Msg(103, kCc, 1, 70, 0),
                Msg(104, 208, 1, 51, 0)},
            {}, {}, NewTriggers({0, 0}), {{0, 51}}, {{0, 51.0f}}},
        {"MIDI Pitch Bend", 228, true, nullptr,
            {Msg(101, 224, 1, 0, 64), Msg(102, 224, 1, 0, 0), Msg(103, 224, 1, 0, 0), Msg(104, kOn, 1, 5, 5)},
            {}, {}, NewTriggers({0}), {{0, 0}}, {{0, 0.0f}}},
        {"MIDI Pitch Bend, data 1 the low seven bits", 228, true, nullptr, {Msg(101, 224, 1, 127, 127)}, {},
            {}, NewTriggers({0}), {{0, 16383}}, {}},
        {"MIDI Control Change, controller 7", 166, true, IntAt(1, 7),
            {Msg(101, kCc, 1, 7, 10), Msg(102, kCc, 1, 7, 10), Msg(103, kCc, 1, 7, 11),
                Msg(104, kCc, 1, 8, 90), Msg(105, kOn, 1, 7, 90)},
            {}, {}, NewTriggers({0, 1, 1, 0, 1}), {{0, 11}}, {{0, 11.0f}}},
        {"MIDI Control Change, unlinked controller is 0", 166, true, nullptr,
            {Msg(101, kCc, 1, 7, 10), Msg(102, kCc, 1, 0, 10)}, {}, {}, NewTriggers({0, 1}), {{0, 10}}, {}},
    };
    for (const Scenario& s : scenarios)
        Run(s);
}

// A link on the MIDI input sets the bend to the centre, none left to 0,
// neither with a trigger.
TEST_F(MidiProcessing, PitchBendFollowsTheLinksOfItsInput)
{
    CInstBase* bend = Make(228);
    TriggerProbe* triggers = TriggersOf(bend);
    EXPECT_EQ(bend->R2L_GetInt(1, 0), 8192) << "before any link";
    MidiScript* script = Add<MidiScript>(OwnSymbol({}, {pf::conn::Midi}), 0, 0);
    // The link is kept so that it can be removed below.
    CLink* link = LinkIn(script, 0, bend, 0);
    EXPECT_EQ(bend->R2L_GetInt(2, 0), 8192);
    script->Push({Msg(101, 224, 1, 0, 64)});
    EXPECT_TRUE(triggers->m_triggers.empty()) << "8192 again: no change";
    // 32 * 128 = 4096, a real change and the single trigger of this test.
    script->Push({Msg(102, 224, 1, 0, 32)});
    EXPECT_EQ(bend->R2L_GetInt(3, 0), 4096);
    EXPECT_EQ(triggers->m_triggers.size(), 1u);
    UnlinkIn(link);
    EXPECT_EQ(bend->R2L_GetInt(4, 0), 0);
    EXPECT_FLOAT_EQ(bend->R2L_GetFloat(5, 0), 0.0f);
    EXPECT_EQ(triggers->m_triggers.size(), 1u) << "no trigger on unlinking";
    // Relinking the same source brings back the centre, not the 4096 it sent last.
    LinkIn(script, 0, bend, 0);
    EXPECT_EQ(bend->R2L_GetInt(6, 0), 8192);
}

// ----- Midi Event

TEST_F(MidiProcessing, MidiEventSendsItsInputsOnTheSendTrigger)
{
    // Input 4 alone sends; triggers on inputs 2 and 0 are ignored. The message takes over the
    // trigger's stamp. An unlinked channel becomes 1, but a channel linked to 0 stays 0, and other
    // unlinked inputs read as 0.
    const Scenario scenarios[] = {
        {"channel unlinked", 199, true, Ints({{0, 144}, {2, 60}, {3, 90}}), {},
            {{4, 500}, {2, 501}, {0, 502}}, {Msg(500, 144, 1, 60, 90)}, {}, {}, {}},
        {"channel linked", 199, true, Ints({{0, 176}, {1, 5}, {2, 7}, {3, 100}}), {}, {{4, 600}},
            {Msg(600, 176, 5, 7, 100)}, {}, {}, {}},
        {"channel linked to 0", 199, true, Ints({{0, 144}, {1, 0}}), {}, {{4, 700}}, {Msg(700, 144, 0, 0, 0)},
            {}, {}, {}},
        {"outside an engine", 199, false, Ints({{0, 128}, {2, 61}}), {}, {{4, 800}},
            {Msg(800, 128, 1, 61, 0)}, {}, {}, {}},
    };
    for (const Scenario& s : scenarios)
        Run(s);
}

// Every input is read with a stamp of its own.
TEST_F(MidiProcessing, MidiEventReadsEachInputWithANewStamp)
{
    CInstBase* event = Make(199);
    std::vector<ValueSource*> sources;
    for (int input = 0; input < 4; ++input)
        sources.push_back(IntInto(event, input, input + 1));
    // Inputs 0 to 3 hold the values, input 4 is the send trigger; 900 must end up in the message
    // alone, not in the pulls.
    event->L2R_TriggerId(900, 4);
    std::set<int> stamps;
    for (ValueSource* source : sources) {
        // Checked before the element is read, and it also shows that one send pulls a source just
        // once.
        ASSERT_EQ(source->m_pullStamps.size(), 1u);
        stamps.insert(source->m_pullStamps[0]);
    }
    EXPECT_EQ(stamps.size(), 4u);
    EXPECT_EQ(stamps.count(900), 0u);
}

// ----- Midi Mono

TEST_F(MidiProcessing, MidiMonoFollowsTheLastNoteHeld)
{
    const std::vector<Trig> three = NewTriggers({0, 1, 2});
    // The expected triggers of n accepted notes or releases; each accepted one triggers outputs 0,
    // 1 and 2 in that order.
    const auto times = [&](int n) {
        std::vector<Trig> all;
        for (int i = 0; i < n; ++i)
            all.insert(all.end(), three.begin(), three.end());
        return all;
    };
    // Output 0 answers the current note and output 1 the number of keys held. Keys 60, 64, 67 with
    // 67 released fall back to 64 with 2 held, after 4 * 3 = 12 triggers. Ignored messages add no
    // triggers, so pressing 60 twice and releasing it by velocity 0 counts as two steps.
    const Scenario scenarios[] = {
        {"three keys, the last released", 239, true, nullptr,
            {Msg(101, kOn, 1, 60, 100), Msg(102, kOn, 1, 64, 100), Msg(103, kOn, 1, 67, 100),
                Msg(104, kOff, 1, 67, 0)},
            {}, {}, times(4), {{0, 64}, {1, 2}, {3, 0}}, {{0, 64.0f}, {1, 2.0f}, {3, 0.0f}}},
        {"all released: the last note released from the list stays", 239, true, nullptr,
            {Msg(101, kOn, 1, 60, 100), Msg(102, kOn, 1, 64, 100), Msg(103, kOn, 1, 67, 100),
                Msg(104, kOff, 1, 67, 0), Msg(105, kOff, 1, 64, 0), Msg(106, kOff, 1, 60, 0)},
            {}, {}, times(6), {{0, 60}, {1, 0}}, {}},
        {"a held key again is ignored; velocity 0 releases", 239, true, nullptr,
            {Msg(101, kOn, 1, 60, 100), Msg(102, kOn, 1, 60, 100), Msg(103, kOn, 1, 60, 0)}, {}, {}, times(2),
            {{0, 60}, {1, 0}}, {}},
        {"releases of keys not held and other messages do nothing", 239, true, nullptr,
            {Msg(101, kOff, 1, 60, 0), Msg(102, kCc, 1, 60, 100), Msg(103, 224, 1, 0, 0)}, {}, {}, {},
            {{0, 0}, {1, 0}}, {}},
        {"releasing a middle key keeps the last one current", 239, true, nullptr,
            {Msg(101, kOn, 1, 60, 100), Msg(102, kOn, 1, 64, 100), Msg(103, kOff, 1, 60, 0)}, {}, {},
            times(3), {{0, 64}, {1, 1}}, {}},
    };
    for (const Scenario& s : scenarios)
        Run(s);
}

TEST_F(MidiProcessing, MidiMonoFrequencyIsTheTableOverHalfTheSampleRate)
{
    // The expected values below divide by 22,050, half of this rate, so the test stops if the
    // engine starts with another.
    ASSERT_FLOAT_EQ(Engine().GetSampleRate(), 44100.0f);
    const double* table = GetNoteTable();
    ASSERT_NE(table, nullptr);
    // Note 69 is 440 Hz, and 440 / 22050 = 0.01995. Note 200 lies beyond the 128 notes and takes
    // the frequency of entry 127, while output 0 still answers 200.
    const struct {
        const char* name;
        bool rooted;
        int note;
        float expected;
    } cases[] = {
        {"note 69 at 44,100 Hz", true, 69, 0.019954648f},
        {"outside an engine", false, 69, 0.019954648f},
        {"note 200 reads the last entry", true, 200, float(table[127]) / 22050.0f},
        {"note 0", true, 0, float(table[0]) / 22050.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CInstBase* mono = MakeIn(ModuleOf(c.rooted), 239);
        ScriptInto(mono)->Push({Msg(101, kOn, 1, c.note, 100)});
        EXPECT_EQ(mono->R2L_GetInt(1, 0), c.note);
        EXPECT_FLOAT_EQ(mono->R2L_GetFloat(2, 2), c.expected);
        // An int pull cuts the fraction off, so these small frequencies read as 0.
        EXPECT_EQ(mono->R2L_GetInt(3, 2), int(c.expected));
    }
    // Another sample rate.
    CInstBase* mono = Make(239);
    ScriptInto(mono)->Push({Msg(101, kOn, 1, 69, 100)});
    // Changed after the note was played: the pull must use the rate of the moment, 440 / 24000,
    // not the one in force at the note-on.
    Engine().SetSampleRate(48000);
    EXPECT_FLOAT_EQ(mono->R2L_GetFloat(4, 2), 440.0f / 24000.0f);
}

TEST_F(MidiProcessing, MidiMonoSendsNoTriggerOnANewLink)
{
    CInstBase* mono = Make(239);
    EXPECT_FALSE(mono->TriggerOnNewLink(0));
    // Attached before the script, the reverse of the order in Run, so that a trigger caused by the
    // new link would be recorded.
    TriggerProbe* triggers = TriggersOf(mono);
    ScriptInto(mono);
    EXPECT_TRUE(triggers->m_triggers.empty());
}

// ----- Note to Int

struct NoteName {
    const char* text;
    int number;
};

// C3 is 60 and an octave is 12 notes: f#2 is 6 + 48 = 54, d0 is 2 + 24 = 26. Case, surrounding
// white space and text after the octave do not matter, a letter that names no note counts as C,
// and empty or blank text gives 0. The direct test and the component test share this table.
const NoteName kNoteNames[] = {
    {" e3 ", 64},
    {"C", 0},
    {"Bb3", 71},
    {"C#3", 61},
    {"G#-1", 8},
    {"C-1", 36},
    {"C3", 60},
    {"A3", 69},
    {"", 0},
    {"G9", 7},
    {"A", 0},
    {"\tf#2\n", 54},
    {"d0", 26},
    {"C8", 120},
    {"   ", 0},
    {"x3", 60},
    {"A3 extra", 69},
    {"c##", 1},
};

// Calls the conversion directly, without the fixture, as it needs no engine.
TEST(NoteNameToNumber, NamesGiveTheirNumbers)
{
    for (const NoteName& c : kNoteNames)
        EXPECT_EQ(pf::io::NoteNameToNumber(c.text), c.number) << '"' << c.text << '"';
}

TEST_F(MidiProcessing, NoteToIntConvertsTheNameOfItsInput)
{
    for (const NoteName& c : kNoteNames) {
        // A new component for each name, because one that has been pulled keeps its number until
        // it is triggered.
        CInstBase* toInt = Make(267);
        ValueSource* name = SourceInto(toInt, 0, String);
        name->m_string = c.text;
        EXPECT_EQ(toInt->R2L_GetInt(Engine().NextCallId(), 0), c.number) << '"' << c.text << '"';
    }
}

TEST_F(MidiProcessing, NoteToIntEvaluatesOncePerTriggerStampAndOnTheFirstPull)
{
    CInstBase* toInt = Make(267);
    ValueSource* name = SourceInto(toInt, 0, String);
    TriggerProbe* triggers = TriggersOf(toInt);
    name->m_string = "A3";
    // The first pull evaluates, later pulls answer the number kept.
    EXPECT_EQ(toInt->R2L_GetInt(10, 0), 69);
    // A changed source goes unnoticed without a trigger: the next pull still answers 69 and does
    // not pull the string again.
    name->m_string = "C3";
    EXPECT_EQ(toInt->R2L_GetInt(11, 0), 69);
    EXPECT_EQ(name->m_pullStamps.size(), 1u);
    EXPECT_NE(name->m_pullStamps[0], 10) << "the string is pulled with a new stamp";
    // A trigger evaluates and passes its stamp on, once per stamp.
    toInt->L2R_TriggerId(20, 0);
    // The same stamp a second time is ignored, which leaves one trigger on the output and two
    // pulls of the string in all, the first pull's and this trigger's.
    toInt->L2R_TriggerId(20, 0);
    EXPECT_EQ(toInt->R2L_GetInt(12, 0), 60);
    ASSERT_EQ(triggers->m_triggers.size(), 1u);
    EXPECT_EQ(triggers->m_triggers[0].stamp, 20);
    EXPECT_EQ(name->m_pullStamps.size(), 2u);
    // A new stamp evaluates again: D3 is 2 + 60 = 62.
    name->m_string = "D3";
    toInt->L2R_TriggerId(21, 0);
    EXPECT_EQ(toInt->R2L_GetInt(13, 0), 62);
    EXPECT_EQ(triggers->m_triggers.size(), 2u);
    // Without a link on its input the number is 0.
    UnlinkIn(toInt->GetInput(0)->GetLink(0));
    EXPECT_EQ(toInt->R2L_GetInt(14, 0), 0);
}

// ----- Every type id of the family

std::string ClassNameOf(const CInstBase& inst)
{
    // Gives the class of the object itself, not of the reference's type. The demangled text is
    // allocated with malloc, hence std::free as the deleter; if demangling fails, the mangled name
    // is returned and shows up in the comparison.
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(inst).name(), nullptr, nullptr, &status), std::free);
    return status == 0 ? name.get() : typeid(inst).name();
}

// The texts are compared whole, line breaks included, so a changed help text has to be changed
// here too.
struct Member {
    short typeId;
    const char* className;
    const char* name;
    const char* help;
};

// The order matters: the storage test links the components at positions 0 and 11, Midi Chord and
// Filter, which both need MIDI pins there. A row added or moved must keep that true.
const Member kMembers[] = {
    {34, "CInstMidiChord", "Midi Chord", ""},
    {166, "CInstMidiControlChange", "MIDI Control Change",
        "Allows you to extract control change messages from MIDI data"},
    {199, "CInstMidiEvent", "Midi Event", "Generates a MIDI event"},
    {212, "CInstNoteEqual", "Note Equal",
        "Filters out all midi notes allowing only those relating to the specified note to pass through"},
    {228, "CInstMidiPitchBend", "MIDI Pitch Bend",
        "Allows you to extract pitch bend messages from MIDI data"},
    {234, "CInstMidiAftertouch", "MIDI Aftertouch",
        "Allows you to extract Aftertouch (channel pressure) messages from MIDI data"},
    {235, "CInstMidiSplitter", "MIDI Splitter",
        "Splits midi messages into component parts comprising status byte, midi channel, first data byte and "
        "second data byte\nYou'll need to refer to a MIDI resource in order to interpret these values."},
    {239, "CInstMidiMono", "Midi Mono",
        "Generates data that can be used to control a simple mono synth.\nA more flexible voice management "
        "scheme "
        "is available through the Midi To Poly voice management module"},
    {263, "CInstNoteEvent", "Note Event", "Generates a full note with NoteOn and NoteOff Midi events"},
    {267, "CInstNoteToInt", "Note to Int", "Converts a note name to the corresponding Midi note number."},
    {339, "CInstMidiBuffer", "Midi Buffer",
        "Collects Midi events to be sent together when a flush trigger is received"},
    {367, "CInstMidiChannelFilter", "Filter",
        "Filters out all the Midi channels except the specified one with range 1 to 16"},
};

TEST_F(MidiProcessing, EachIsItsClassWithTheSymbolsPinsNameAndHelp)
{
    for (const Member& m : kMembers) {
        SCOPED_TRACE(testing::Message() << "type id " << m.typeId);
        // The row's class name is just text, so the class of a created object is compared
        // separately below; a row that creates another class fails there.
        const pf::ComponentRow* row = pf::FindComponentRow(m.typeId);
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->className, m.className);
        // The test owns this instance and destroys it at the end of the round.
        std::unique_ptr<CInstBase> inst(CreateInst(&Engine(), Root(), m.typeId, 3, 4));
        ASSERT_NE(inst, nullptr);
        EXPECT_EQ(ClassNameOf(*inst), m.className);
        EXPECT_EQ(inst->GetTypeName(), m.name);
        EXPECT_EQ(inst->GetHelpText(), m.help);
        const CSymbol* symbol = GetSymbol(m.typeId);
        // Compares pointers: the instance must refer to the library's own symbol, not an equal
        // one.
        ASSERT_EQ(inst->GetSymbol(), symbol);
        // The counts must agree before the loops index both lists.
        ASSERT_EQ(inst->m_inputs.size(), symbol->GetInputs().size());
        ASSERT_EQ(inst->m_outputs.size(), symbol->GetOutputs().size());
        for (size_t i = 0; i < inst->m_inputs.size(); ++i)
            EXPECT_EQ(inst->m_inputs[i]->GetType(), symbol->GetInputs()[i]->GetType()) << "input " << i;
        for (size_t i = 0; i < inst->m_outputs.size(); ++i)
            EXPECT_EQ(inst->m_outputs[i]->GetType(), symbol->GetOutputs()[i]->GetType()) << "output " << i;
    }
}

// Nothing of their own is stored: a module holding one of each reads back
// and stores the same bytes.
TEST_F(MidiProcessing, SavedModulesReadBackToTheSameBytes)
{
    auto module = std::make_unique<CInstCustom>(&Engine(), Root(), GetSymbol(1), 0, 0);
    for (const Member& m : kMembers) {
        CInstBase* inst = MakeIn(module.get(), m.typeId);
        ASSERT_NE(inst, nullptr);
        // Gives each component something to be stored in the module's record, as it writes no data
        // itself.
        inst->m_caption = m.name;
        EXPECT_TRUE(Saved(*inst).empty()) << m.typeId;
    }
    // One link between the first and the last component, so the record covers links as well.
    LinkIn(module->GetContent()->GetInst(0), 0, module->GetContent()->GetInst(11), 0);
    std::vector<BYTE> first;
    ASSERT_TRUE(pf::WriteModuleRecord(*module, first));
    auto again = std::make_unique<CInstCustom>(&Engine(), Root(), GetSymbol(1), 0, 0);
    ASSERT_TRUE(pf::ReadModuleRecord(*again, first.data(), first.size(), pf::kSchematicFormatVersion));
    EXPECT_EQ(again->GetContent()->GetInstCount(), int(std::size(kMembers)));
    // Comparing a second record with the first covers whatever the record holds, without a check
    // per property.
    std::vector<BYTE> second;
    ASSERT_TRUE(pf::WriteModuleRecord(*again, second));
    EXPECT_EQ(second, first);
    // Reading and writing must also have raised no message, which equal bytes alone would not
    // show.
    EXPECT_TRUE(Messages().empty());
}

} // namespace
