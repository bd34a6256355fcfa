#include "core/graph/Link.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/GraphTestSupport.h"
#include "core/SymbolTestSupport.h"
#include "core/graph/GraphSettings.h"
#include "core/graph/LinkTexts_p.h"
#include "core/graph/LinkWalk_p.h"
#include "platform/mfc/File.h"
#include "support/GraphEvent.h"
#include "support/RealTimeCheck.h"
#include "platform/win32/ThreadCheck.h"

namespace {

using namespace pf::conn;
using pf_test::GraphTest;
using pf_test::ValueInst;

class Link : public GraphTest {
protected:
    // Adds `stages` components made by `make`, each fed on both inputs by
    // the one before from `source` on, and a sink of `type` fed by the last;
    // answers the sink.
    template <class Make>
    ValueInst* Diamonds(ValueInst* source, int stages, int type, Make make)
    {
        ValueInst* previous = source;
        for (int i = 0; i < stages; ++i) {
            ValueInst* next = m_module.Add(make());
            Connect(previous, 0, next, 0);
            Connect(previous, 0, next, 1);
            previous = next;
        }
        ValueInst* sink = NewInst({type}, {});
        Connect(previous, 0, sink, 0);
        return sink;
    }
};

// ----- Feedback --------------------------------------------------------------

class LoopInst : public ValueInst {
public:
    using ValueInst::ValueInst;
    void L2R_TriggerId(int stamp, short) override
    {
        ++m_deliveries;
        if (m_watch && m_watch->IsFrozen() && m_frozenAt == 0)
            m_frozenAt = m_deliveries;
        m_outputs[0]->SendTrigger(stamp);
    }
    int m_deliveries = 0;
    int m_frozenAt = 0;
    CLink* m_watch = nullptr; // the link that delivers here
};

TEST_F(Link, TriggerLoopIsCutAfter1102DeliveriesPerLink)
{
    auto* a = m_module.Add(new LoopInst(&m_synth, &m_module, MakeSymbol(50, {Trigger}, {Trigger})));
    auto* b = m_module.Add(new LoopInst(&m_synth, &m_module, MakeSymbol(50, {Trigger}, {Trigger})));
    CLink* ab = Connect(a, 0, b, 0);
    CLink* ba = Connect(b, 0, a, 0);
    b->m_watch = ab;
    a->m_watch = ba;

    a->m_outputs[0]->SendTrigger(77);
    EXPECT_EQ(b->m_deliveries, 1102);
    EXPECT_EQ(a->m_deliveries, 1102);
    // The mark is set before the 1,002nd delivery is passed on.
    EXPECT_EQ(b->m_frozenAt, 1002);
    EXPECT_EQ(a->m_frozenAt, 1002);
    EXPECT_TRUE(ab->IsFrozen());
    EXPECT_TRUE(ba->IsFrozen());
    EXPECT_EQ(ab->GetTriggerStamp(), 77);

    // A new stamp clears the mark and counts afresh.
    b->m_watch = a->m_watch = nullptr;
    a->m_deliveries = b->m_deliveries = 0;
    ab->Trigger(78);
    EXPECT_EQ(b->m_deliveries, 1102);
    EXPECT_TRUE(ab->IsFrozen());
    ab->SetFeedbackFlag(false);
    ab->Trigger(79);
    EXPECT_TRUE(ab->IsFrozen()); // frozen again by the same loop
}

// Passes a view-area change on with the same stamp, as a panel chain's
// pass-through does.
class ViewLoopInst : public ValueInst {
public:
    using ValueInst::ValueInst;
    void L2R_ViewAreaChanged(int stamp, short) override
    {
        ++m_notices;
        m_outputs[0]->ViewAreaChanged(stamp);
    }
    int m_notices = 0;
};

// A view-area change goes round a loop once per stamp; each new stamp goes
// round again.
TEST_F(Link, AViewAreaChangePassesEachLinkOncePerStamp)
{
    auto* a = m_module.Add(new ViewLoopInst(&m_synth, &m_module, MakeSymbol(50, {View}, {View})));
    auto* b = m_module.Add(new ViewLoopInst(&m_synth, &m_module, MakeSymbol(50, {View}, {View})));
    Connect(a, 0, b, 0);
    Connect(b, 0, a, 0);

    a->m_outputs[0]->ViewAreaChanged(77);
    EXPECT_EQ(b->m_notices, 1);
    EXPECT_EQ(a->m_notices, 1);
    a->m_outputs[0]->ViewAreaChanged(78);
    EXPECT_EQ(b->m_notices, 2);
    EXPECT_EQ(a->m_notices, 2);
}

// ----- Walks round loops --------------------------------------------------------

// Passes every push that reaches it on down output 0, and every pull up
// input 0, with the same stamp, and counts what arrives. Past kRunaway
// arrivals it passes nothing more, so that a walk that would not end fails
// the test instead of hanging it.
class Relay : public ValueInst {
public:
    using ValueInst::ValueInst;
    static constexpr int kRunaway = 200000;

    COutConnector* Out() { return m_outputs[0]; }
    CInConnector* In() { return m_inputs[0]; }
    bool Arrives() { return ++m_arrivals <= kRunaway; }

    void L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom, short,
                   CInstBase* owner, const Gdiplus::RectF* clip) override
    {
        if (Arrives())
            Out()->DrawView(stamp, graphics, x, y, zoom, owner, clip);
    }
    bool L2R_HitTest(int flag, int stamp, float x, float y, short) override
    {
        return Arrives() && Out()->HitTest(flag, stamp, x, y);
    }
    void L2R_MouseEvent(int stamp, CMouseEvent* event, short) override
    {
        if (Arrives())
            Out()->MouseEvent(stamp, event);
    }
    int L2R_GetMouseCursor(int stamp, short, float x, float y) override
    {
        return Arrives() ? Out()->GetMouseCursor(stamp, x, y) : -1;
    }
    void L2R_GetGuiInsts(int stamp, CInstPtrArray* list, short) override
    {
        if (Arrives())
            Out()->GetGuiInsts(stamp, list);
    }
    void L2R_GetWirelessOuts(int stamp, CInstPtrArray* list, short) override
    {
        if (Arrives())
            Out()->GetWirelessOuts(stamp, list);
    }
    void L2R_ViewAreaChanged(int stamp, short) override
    {
        if (Arrives())
            Out()->ViewAreaChanged(stamp);
    }
    void L2R_MidiEvent(int stamp, int status, int channel, int data1, int data2, short) override
    {
        if (Arrives())
            Out()->SendMidi(stamp, status, channel, data1, data2);
    }
    void L2R_PolyRefresh(int stamp, int value, short) override
    {
        if (Arrives())
            Out()->PolyRefresh(stamp, value);
    }
    void L2R_VoiceNew(int stamp, int voice, int note, int velocity, CInstBase* source, short) override
    {
        if (Arrives())
            Out()->VoiceNew(stamp, voice, note, velocity, source);
    }
    void L2R_ReLink(int stamp, short) override
    {
        if (Arrives())
            Out()->Compile(stamp);
    }
    void L2R_LinkChanged(int stamp, short) override
    {
        if (Arrives())
            Out()->ReLink(stamp);
    }
    void L2R_RelinkInLinksChanged(int stamp, short) override
    {
        if (Arrives())
            Out()->RelinkInLinksChanged(stamp);
    }
    bool L2R_AmIRunning(int stamp, short) override { return Arrives() && Out()->AmIRunning(stamp); }
    void L2R_SetCurrentProg(int program, int force, short) override
    {
        if (Arrives())
            Out()->SetCurrentProg(program, force);
    }
    void L2R_GetPresetInsts(CInstPtrArray* list, short) override
    {
        if (Arrives())
            Out()->GetPresetInsts(list);
    }
    void L2R_BusTriggerId(CString name, int stamp, short) override
    {
        if (Arrives())
            Out()->BusTriggerId(name, stamp);
    }
    void L2R_SetVstParameter(int stamp, int parameter, float value, short) override
    {
        if (Arrives())
            Out()->SetVstParameter(stamp, parameter, value);
    }
    float R2L_GetFloat(int stamp, short) override { return Arrives() ? 1.0f + In()->GetFloat(stamp) : 0.0f; }
    Gdiplus::RectF* R2L_GetArea(int stamp, short) override { return Arrives() ? In()->GetArea(stamp) : nullptr; }
    void R2L_Invalidate(int stamp, short) override
    {
        if (Arrives())
            In()->Redraw(stamp);
    }
    void R2L_SetMouseCapture(int stamp, CLink*, short) override
    {
        if (Arrives())
            In()->CaptureMouse(stamp);
    }

    int m_arrivals = 0;
};

// One walk of each kind, started at `from` with stamp 5, in schematics of
// Relays joined by links of `type`. A push without a stamp counts per walk
// from each link it leaves `from` by. A push that carries data goes round
// a loop as often as its count allows; every other walk stops where it
// comes back.
struct LoopWalk {
    const char* name;
    int type;
    std::function<void(Relay* from)> start;
    bool stampless = false;
    bool carriesData = false;
};

const std::vector<LoopWalk>& LoopWalks()
{
    static CMouseEvent s_event;
    static const std::vector<LoopWalk> walks = {
        {"paint", View, [](Relay* r) { r->Out()->DrawView(5, nullptr, 0.0f, 0.0f, 8.0f, nullptr, nullptr); }},
        {"hit test", View, [](Relay* r) { r->Out()->HitTest(0, 5, 1.0f, 1.0f); }},
        {"mouse event", View, [](Relay* r) { r->Out()->MouseEvent(5, &s_event); }, false, true},
        {"mouse cursor", View, [](Relay* r) { r->Out()->GetMouseCursor(5, 1.0f, 1.0f); }},
        {"GUI list", View,
         [](Relay* r) {
             CInstPtrArray list;
             r->Out()->GetGuiInsts(5, &list);
         }},
        {"wireless outputs", View,
         [](Relay* r) {
             CInstPtrArray list;
             r->Out()->GetWirelessOuts(5, &list);
         }},
        {"view area", View, [](Relay* r) { r->Out()->ViewAreaChanged(5); }},
        {"MIDI", Midi, [](Relay* r) { r->Out()->SendMidi(5, 144, 1, 60, 100); }, false, true},
        {"poly refresh", Poly, [](Relay* r) { r->Out()->PolyRefresh(5, 1); }, false, true},
        {"voice", Voices, [](Relay* r) { r->Out()->VoiceNew(5, 1, 60, 100, r); }, false, true},
        {"compile", Mono, [](Relay* r) { r->Out()->Compile(5); }},
        {"link changed", Mono, [](Relay* r) { r->Out()->ReLink(5); }},
        {"relink notice", Mono, [](Relay* r) { r->Out()->RelinkInLinksChanged(5); }},
        {"running query", Mono, [](Relay* r) { r->Out()->AmIRunning(5); }},
        {"program change", Preset, [](Relay* r) { r->Out()->SetCurrentProg(3, 0); }, true, true},
        {"parameter", Float, [](Relay* r) { r->Out()->SetVstParameter(5, 2, 0.5f); }, false, true},
        {"preset list", Preset,
         [](Relay* r) {
             CInstPtrArray list;
             r->Out()->GetPresetInsts(&list);
         },
         true},
        {"bus trigger", Bus, [](Relay* r) { r->Out()->BusTriggerId("b", 5); }, false, true},
        {"float pull", Float, [](Relay* r) { r->In()->GetFloat(5); }},
        {"area pull", Area, [](Relay* r) { r->In()->GetArea(5); }},
        {"redraw request", View, [](Relay* r) { r->In()->Redraw(5); }},
        {"mouse capture", View, [](Relay* r) { r->In()->CaptureMouse(5); }},
    };
    return walks;
}

// A walk that comes round a loop of two components stops where it comes
// back: each component is reached once, and the link it stopped at shows
// the loop. A push that carries data goes round until the count of the
// link it started on drops it: each component hears it 1,102 times.
TEST_F(Link, EveryWalkRoundALoopStopsWhereItComesBackOrAtItsCount)
{
    for (const LoopWalk& walk : LoopWalks()) {
        const CSymbol* symbol = MakeSymbol(50, {walk.type}, {walk.type});
        auto* a = m_module.Add(new Relay(&m_synth, &m_module, symbol));
        auto* b = m_module.Add(new Relay(&m_synth, &m_module, symbol));
        CLink* ab = Connect(a, 0, b, 0);
        CLink* ba = Connect(b, 0, a, 0);
        walk.start(a);
        const int arrivals = walk.carriesData ? 1 + CLink::kMaxPushRepeats : 1;
        EXPECT_EQ(a->m_arrivals, arrivals) << walk.name;
        EXPECT_EQ(b->m_arrivals, arrivals) << walk.name;
        EXPECT_TRUE(ab->IsFrozen() || ba->IsFrozen()) << walk.name;
    }
}

// A ring of components each joined to the next by two links: a walk round
// it has 2^n ways, which the nesting bound alone would let it take. A visit
// crosses each link at most as often as a trigger with one stamp; a push
// that carries data goes on wherever a component sends it down a link it
// is not crossing yet, and ends where the walk has spent its pushes.
TEST_F(Link, AWalkRoundLoopsThatFanOutEndsWithinItsCount)
{
    constexpr int kRing = 24;
    for (const LoopWalk& walk : LoopWalks()) {
        const CSymbol* symbol = MakeSymbol(50, {walk.type}, {walk.type});
        std::vector<Relay*> ring;
        for (int i = 0; i < kRing; ++i)
            ring.push_back(m_module.Add(new Relay(&m_synth, &m_module, symbol)));
        for (int i = 0; i < kRing; ++i) {
            Connect(ring[size_t(i)], 0, ring[size_t((i + 1) % kRing)], 0);
            Connect(ring[size_t(i)], 0, ring[size_t((i + 1) % kRing)], 0);
        }
        walk.start(ring[0]);
        int arrivals = 0;
        for (Relay* relay : ring)
            arrivals += relay->m_arrivals;
        EXPECT_GE(arrivals, kRing) << walk.name;
        // The push leaves ring[0] by two links, each a walk of its own.
        const int walks = walk.stampless ? 2 : 1;
        const long bound = walk.carriesData && !walk.stampless ? 2 * pf::walk::kWalkPushBudget
                                                               : walks * 2 * kRing * (1 + CLink::kMaxPushRepeats);
        EXPECT_LE(arrivals, bound) << walk.name;
    }
}

// Passes what reaches it on to `m_next` with the same stamp, `m_repeats`
// times, as a Draw Loop paints or a chord sends its notes.
class Repeater : public ValueInst {
public:
    using ValueInst::ValueInst;
    void L2R_Paint(int, Gdiplus::Graphics*, float, float, float, short, CInstBase*,
                   const Gdiplus::RectF*) override
    {
        ++m_arrivals;
    }
    void L2R_MidiEvent(int, int, int, int, int, short) override { ++m_arrivals; }
    void L2R_ViewAreaChanged(int, short) override { ++m_arrivals; }
    int m_arrivals = 0;
};

// One stamp passes a link with a paint as often as a trigger passes it: a
// Draw Loop's 1,001 passes arrive, unmarked; past 1,102 the paints stop and
// the link is marked; a new stamp passes again and leaves the mark, which
// only the trigger and pull paths clear. Notes sent down one link again and
// again, as a chord sends them, all arrive: only their passes round a loop
// are counted. A view-area change passes once per stamp without a mark.
TEST_F(Link, OneStampPassesAPushAsOftenAsATrigger)
{
    struct Row {
        const char* what;
        int type;
        std::function<void(CLink*, int stamp)> push;
        int sent;
        int arrived;
        bool frozen;
    };
    const auto paint = [](CLink* link, int stamp) {
        link->DrawView(stamp, nullptr, 0.0f, 0.0f, 8.0f, nullptr, nullptr);
    };
    const auto note = [](CLink* link, int stamp) { link->SendMidi(stamp, 144, 1, 60, 100); };
    const auto viewArea = [](CLink* link, int stamp) { link->ViewAreaChanged(stamp); };
    const Row rows[] = {
        {"a Draw Loop's passes", View, paint, 1001, 1001, false},
        {"paints past the count", View, paint, 1200, 1 + CLink::kMaxPushRepeats, true},
        {"a chord's notes", Midi, note, 3, 3, false},
        {"notes past a trigger's count", Midi, note, 2000, 2000, false},
        {"view-area changes", View, viewArea, 3, 1, false},
    };
    for (const Row& row : rows) {
        ValueInst* a = NewInst({}, {row.type});
        auto* b = m_module.Add(new Repeater(&m_synth, &m_module, MakeSymbol(50, {row.type}, {})));
        CLink* link = Connect(a, 0, b, 0);
        for (int i = 0; i < row.sent; ++i)
            row.push(link, 7);
        EXPECT_EQ(b->m_arrivals, row.arrived) << row.what;
        EXPECT_EQ(link->IsFrozen(), row.frozen) << row.what;
        row.push(link, 8);
        EXPECT_EQ(b->m_arrivals, row.arrived + 1) << row.what;
        EXPECT_EQ(link->IsFrozen(), row.frozen) << row.what;
    }
}

// Raises every note it hears by one and sends it on while the note is below
// m_last: round a loop it ends by itself after m_last rounds.
class Transposer : public ValueInst {
public:
    using ValueInst::ValueInst;
    void L2R_MidiEvent(int stamp, int status, int channel, int data1, int data2, short) override
    {
        ++m_heard;
        if (data1 < m_last)
            m_outputs[0]->SendMidi(stamp, status, channel, data1 + 1, data2);
    }
    int m_last = 0;
    int m_heard = 0;
};

// A note round a loop of a Transposer and a Relay: one that ends by itself
// is delivered whole, however many rounds it takes below the count; one
// that never ends stops where its link has passed a trigger's count round
// the loop, and is marked there.
TEST_F(Link, ANoteLoopThatEndsByItselfIsDeliveredWhole)
{
    const struct {
        const char* what;
        int last;
        int relayed;
        bool frozen;
    } rows[] = {
        {"ends after 1,000 rounds", 1000, 1000, false},
        {"never ends", 1 << 30, 1 + CLink::kMaxPushRepeats, true},
    };
    for (const auto& row : rows) {
        ValueInst* keys = NewInst({}, {Midi});
        const CSymbol* midi = MakeSymbol(50, {Midi}, {Midi});
        auto* transposer = m_module.Add(new Transposer(&m_synth, &m_module, midi));
        auto* relay = m_module.Add(new Relay(&m_synth, &m_module, midi));
        transposer->m_last = row.last;
        Connect(keys, 0, transposer, 0);
        CLink* there = Connect(transposer, 0, relay, 0);
        Connect(relay, 0, transposer, 0);
        keys->m_outputs[0]->SendMidi(5, 144, 1, 0, 100);
        EXPECT_EQ(relay->m_arrivals, row.relayed) << row.what;
        EXPECT_EQ(transposer->m_heard, row.relayed + 1) << row.what;
        EXPECT_EQ(there->IsFrozen(), row.frozen) << row.what;
    }
}

// Inside a paint that crosses a link, another walk crosses it, and so
// does the next paint once the first is done; only the same paint coming
// back is stopped.
class Crosser : public ValueInst {
public:
    using ValueInst::ValueInst;
    void L2R_Paint(int stamp, Gdiplus::Graphics*, float, float, float, short, CInstBase*,
                   const Gdiplus::RectF*) override
    {
        ++m_paints;
        if (m_source && m_paints == 1) {
            m_source->m_outputs[0]->HitTest(0, stamp, 0.0f, 0.0f);
            m_source->m_outputs[0]->DrawView(m_paints + 100, nullptr, 0.0f, 0.0f, 8.0f, nullptr, nullptr);
        }
    }
    bool L2R_HitTest(int, int, float, float, short) override
    {
        ++m_hitTests;
        return false;
    }
    CInstBase* m_source = nullptr;
    int m_paints = 0;
    int m_hitTests = 0;
};

TEST_F(Link, AnotherWalkCrossesALinkThatAPaintIsCrossing)
{
    ValueInst* a = NewInst({}, {View});
    auto* b = m_module.Add(new Crosser(&m_synth, &m_module, MakeSymbol(50, {View}, {})));
    b->m_source = a;
    CLink* link = Connect(a, 0, b, 0);
    link->DrawView(1, nullptr, 0.0f, 0.0f, 8.0f, nullptr, nullptr);
    EXPECT_EQ(b->m_hitTests, 1);
    EXPECT_EQ(b->m_paints, 1); // the paint inside the paint came back round
    EXPECT_TRUE(link->IsFrozen());
    link->DrawView(2, nullptr, 0.0f, 0.0f, 8.0f, nullptr, nullptr);
    EXPECT_EQ(b->m_paints, 2);
}

TEST_F(Link, NewTriggerStampClearsTheMarkWithoutALoop)
{
    ValueInst* a = NewInst({}, {Trigger});
    ValueInst* b = NewInst({Trigger}, {});
    CLink* link = Connect(a, 0, b, 0);
    for (int i = 0; i < 1200; ++i)
        link->Trigger(5);
    EXPECT_EQ(b->m_triggers.size(), 1102u);
    EXPECT_TRUE(link->IsFrozen());
    link->Trigger(6);
    EXPECT_FALSE(link->IsFrozen());
    EXPECT_EQ(b->m_triggers.size(), 1103u);
}

TEST_F(Link, StringAndBooleanPullsCountTogetherAndFloatPullsDoNot)
{
    // A String output answers all three pulls from its owner's text.
    ValueInst* a = NewInst({}, {String});
    ValueInst* b = NewInst({String}, {});
    a->m_string = "text";
    CLink* link = Connect(a, 0, b, 0);
    int texts = 0;
    for (int i = 0; i < 600; ++i) {
        texts += link->GetString(9, 3) == "text";
        link->GetBoolean(9);
        link->GetFloat(9);
    }
    // 1,102 guarded pulls passed, alternating string and boolean; all 600
    // float pulls passed as well.
    EXPECT_EQ(texts, 551);
    EXPECT_EQ(a->m_stringPulls, 1102 + 600);
    EXPECT_TRUE(link->IsFrozen());
    EXPECT_TRUE(link->GetString(9, 0).IsEmpty());
    EXPECT_FALSE(link->GetBoolean(9));
    EXPECT_EQ(a->m_stringPulls, 1702);
    EXPECT_STREQ(link->GetString(10, 0), "text");
    EXPECT_FALSE(link->IsFrozen());
}

// Pulls of one stamp through one link inside a trigger, the source's text
// set before each: a text passes again whole, unchanged, shorter or longer,
// until the texts that grew with the stamp pass the walk's bound; past it a
// longer one is cut to the stated length. A pull outside a trigger is never
// cut so, and the next stamp starts afresh.
TEST_F(Link, ATextThatGrowsAgainAndAgainWithOneStampIsCutPastTheBound)
{
    const int cut = int(pf::walk::kLongTextCut);
    const int big = 6 << 20; // three of them grown pass the bound
    struct Row {
        const char* what;
        std::vector<int> lengths; // the source's text at each pull of stamp 4
        std::vector<int> passed;  // what the link answers to each
        bool frozen;
    };
    const Row rows[] = {
        {"a long text again unchanged", {big, big, big, big}, {big, big, big, big}, false},
        {"a short text growing", {10, 20, 40}, {10, 20, 40}, false},
        {"a long text shrinking", {3 * cut, 2 * cut}, {3 * cut, 2 * cut}, false},
        {"a text read longer once", {300000, 1200000, 1200000}, {300000, 1200000, 1200000}, false},
        {"growing past the bound", {1, big, big + 1, big + 2, big + 3, 1}, {1, big, big + 1, cut, cut, 1}, true},
        {"long, short, long again", {big, cut, big, cut, big}, {big, cut, big, cut, big}, false},
    };
    for (const Row& row : rows) {
        pf::MessageService::Instance().ClearRecord();
        ValueInst* a = NewInst({}, {String});
        ValueInst* b = NewInst({String}, {});
        CLink* link = Connect(a, 0, b, 0);
        std::vector<int> passed;
        for (int length : row.lengths) {
            a->m_string = CString(std::string(size_t(length), 'x'));
            // As a trigger loop pulls: inside a trigger at work.
            const pf::walk::TriggerNesting trigger;
            passed.push_back(link->GetString(4, 0).GetLength());
        }
        // A pull no trigger makes is never cut so: a text read again longer.
        a->m_string = CString(std::string(size_t(big + 9), 'x'));
        EXPECT_EQ(link->GetString(4, 0).GetLength(), big + 9) << row.what;
        EXPECT_EQ(passed, row.passed) << row.what;
        EXPECT_EQ(link->IsFrozen(), row.frozen) << row.what;
        const std::vector<std::string> told = Messages();
        EXPECT_EQ(told.size(), row.frozen ? 1u : 0u) << row.what;
        // The next stamp passes whatever the last one did.
        EXPECT_EQ(link->GetString(5, 0).GetLength(), big + 9) << row.what;
        EXPECT_FALSE(link->IsFrozen()) << row.what;
    }
}

// Takes the joined text of its input at every trigger and passes the
// trigger on.
class StringLoop : public ValueInst {
public:
    using ValueInst::ValueInst;
    void L2R_TriggerId(int stamp, short) override
    {
        m_string = m_inputs[0]->GetString(stamp, 0);
        m_outputs[0]->SendTrigger(stamp);
    }
};

// b is fed by a and by itself and feeds a first: every round doubles its text,
// which the trigger count alone would let grow for 1,100 rounds.
TEST_F(Link, AStringDoubledRoundALoopStopsGrowingAtTheBound)
{
    auto* a = m_module.Add(new StringLoop(&m_synth, &m_module, MakeSymbol(50, {String}, {String})));
    auto* b = m_module.Add(new StringLoop(&m_synth, &m_module, MakeSymbol(50, {String}, {String})));
    CLink* ab = Connect(a, 0, b, 0);
    CLink* ba = Connect(b, 0, a, 0);
    CLink* bb = Connect(b, 0, b, 0);
    a->m_string = "ab";

    a->m_outputs[0]->SendTrigger(3);
    EXPECT_LE(b->m_string.GetLength(), 2 * pf::walk::kLongTextCut);
    EXPECT_LE(a->m_string.GetLength(), 2 * pf::walk::kLongTextCut);
    EXPECT_TRUE(ab->IsFrozen() || bb->IsFrozen() || ba->IsFrozen());
    EXPECT_EQ(ab->GetTriggerStamp(), 3);
}

class FloatLoop : public ValueInst {
public:
    using ValueInst::ValueInst;
    float R2L_GetFloat(int stamp, short) override
    {
        ++m_floatPulls;
        return 1.0f + m_inputs[0]->GetFloat(stamp);
    }
};

class LinkThreads : public pf_test::GraphEvent, public Link {};

TEST_F(LinkThreads, AFloatPullCycleEndsWhereItComesBack)
{
    auto* a = m_module.Add(new FloatLoop(&m_synth, &m_module, MakeSymbol(50, {Float}, {Float})));
    auto* b = m_module.Add(new FloatLoop(&m_synth, &m_module, MakeSymbol(50, {Float}, {Float})));
    CLink* ab = Connect(a, 0, b, 0);
    CLink* ba = Connect(b, 0, a, 0);
    // b answers 1 + a's answer, a answers 1 + nothing: the pull came back.
    const float value = a->m_inputs[0]->GetFloat(1);
    EXPECT_FLOAT_EQ(value, 2.0f);
    EXPECT_EQ(a->m_floatPulls + b->m_floatPulls, 2);
    EXPECT_TRUE(ba->IsFrozen());
    EXPECT_FALSE(ab->IsFrozen());

    // The crossings are per thread and unwind completely: a second pull from
    // another thread, and then one from this thread, go as far.
    float other = 0.0f;
    std::thread thread([&] {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        other = a->m_inputs[0]->GetFloat(2);
    });
    {
        pf::GraphMutexReleaseScope waiting;
        thread.join();
    }
    EXPECT_FLOAT_EQ(other, 2.0f);
    EXPECT_FLOAT_EQ(a->m_inputs[0]->GetFloat(3), 2.0f);
}

// A chain of `chain` links into a loop: its components each answer one
// more than the one before, the first of the loop is fed by the loop's
// last (the `loop`th), and the pull starts at the chain's end. The pull
// crosses the link into the loop's last component first at depth
// chain - loop and again at depth chain + 1, where it is refused: the loop
// comes round once, whether its two crossings lie among the thread's first
// crossings, the first there and the second past them, or both past them.
TEST_F(Link, APullRoundALoopIsRefusedWhereverItsCrossingsLie)
{
    const struct {
        int chain;
        int loop;
    } rows[] = {{30, 10}, {30, 30}, {31, 1}, {31, 31}, {32, 1}, {32, 2}, {33, 1}, {33, 33},
        {63, 31}, {63, 30}, {64, 33}, {64, 1}, {99, 50}};
    for (const auto& row : rows) {
        std::vector<FloatLoop*> insts;
        for (int i = 0; i <= row.chain; ++i) {
            const CSymbol* symbol = MakeSymbol(50, {Float}, {Float});
            insts.push_back(m_module.Add(new FloatLoop(&m_synth, &m_module, symbol)));
        }
        std::vector<CLink*> links;
        for (int i = 0; i < row.chain; ++i)
            links.push_back(Connect(insts[size_t(i)], 0, insts[size_t(i) + 1], 0));
        CLink* back = Connect(insts[size_t(row.loop)], 0, insts[0], 0);
        // Twice, so that the second walk meets what the first left behind.
        for (int stamp = 1; stamp <= 2; ++stamp) {
            const float value = insts.back()->m_inputs[0]->GetFloat(stamp);
            EXPECT_FLOAT_EQ(value, float(row.chain + 1)) << row.chain << " links, loop of " << row.loop;
        }
        for (int i = 0; i < row.chain; ++i)
            EXPECT_EQ(links[size_t(i)]->IsFrozen(), i == row.loop - 1)
                << row.chain << " links, loop of " << row.loop << ": link " << i;
        EXPECT_FALSE(back->IsFrozen()) << row.chain << " links, loop of " << row.loop;
        EXPECT_EQ(pf::walk::t_walk.depth, 0);
    }
}

// Each component pulls its own value from another with a new stamp, so
// that no count stops the chain: only the stack does.
class NewStampPull : public ValueInst {
public:
    using ValueInst::ValueInst;
    float R2L_GetFloat(int, short) override
    {
        ++m_floatPulls;
        return 1.0f + m_inputs[0]->GetFloat(NextCallId());
    }
};

// Passes notes and triggers on as they come, one link further; with a
// second output, it sends a trigger there for each note once the note's
// walk has come back.
class Passer : public ValueInst {
public:
    using ValueInst::ValueInst;
    void L2R_MidiEvent(int stamp, int status, int channel, int data1, int data2, short) override
    {
        ++m_notes;
        m_outputs[0]->SendMidi(stamp, status, channel, data1, data2);
        if (m_outputs.size() > 1)
            m_outputs[1]->SendTrigger(stamp);
    }
    void L2R_TriggerId(int stamp, short) override
    {
        ++m_notes;
        m_outputs[0]->SendTrigger(stamp);
    }
    int m_notes = 0;
};

// ThreadSanitizer keeps at most 65,536 frames of a stack, and its build's
// frames are several times larger: there the long chain is shorter and the
// small stacks larger, so that each walk is cut where the test looks for it.
// A note's walk, whose crossings also send triggers, takes larger frames
// still: its small stack grows four times.
#if defined(__SANITIZE_THREAD__)
constexpr int kDeepScale = 2;
constexpr size_t kNoteWalkStack = size_t(2) << 20;
#else
constexpr int kDeepScale = 1;
constexpr size_t kNoteWalkStack = size_t(512) << 10;
#endif

// Runs `work` on a thread of its own with a stack of `bytes`, holding the
// graph mutex there while this thread lets it go.
void RunOnStack(size_t bytes, const std::function<void()>& work)
{
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
    pthread_t thread;
    pf::GraphMutexReleaseScope waiting;
    const auto run = [](void* call) -> void* {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        (*static_cast<const std::function<void()>*>(call))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// A chain deeper than the walking thread's stack allows is cut where the
// stack runs out, and the user is told once per engine which module nests
// its links too deep: for pulls, triggers and notes alike. The program's
// own threads follow a chain of ten thousand links whole.
TEST_F(LinkThreads, AChainDeeperThanTheStackIsCutAndToldOnce)
{
    constexpr int kLength = 10000 / kDeepScale;
    const CSymbol* floats = MakeSymbol(50, {Float}, {Float});
    const CSymbol* midi = MakeSymbol(50, {Midi}, {Midi});
    const CSymbol* triggers = MakeSymbol(50, {Trigger}, {Trigger});
    std::vector<NewStampPull*> pulls;
    std::vector<Passer*> notes, relays;
    for (int i = 0; i < kLength; ++i) {
        pulls.push_back(m_module.Add(new NewStampPull(&m_synth, &m_module, floats)));
        notes.push_back(m_module.Add(new Passer(&m_synth, &m_module, midi)));
        relays.push_back(m_module.Add(new Passer(&m_synth, &m_module, triggers)));
    }
    for (size_t i = 0; i + 1 < size_t(kLength); ++i) {
        Connect(pulls[i + 1], 0, pulls[i], 0);
        Connect(notes[i], 0, notes[i + 1], 0);
        Connect(relays[i], 0, relays[i + 1], 0);
    }
    const auto reached = [](const auto& chain) {
        int count = 0;
        for (const auto* inst : chain)
            count += inst->m_notes > 0;
        return count;
    };
    const auto told = [this] {
        int count = 0;
        for (const std::string& text : Messages())
            count += text.find("links deep, more than the program follows") != std::string::npos;
        return count;
    };

    // This thread's stack is the one the program gives its walking threads.
    EXPECT_FLOAT_EQ(pulls[0]->m_inputs[0]->GetFloat(1), float(kLength - 1));
    notes[0]->m_outputs[0]->SendMidi(2, 144, 1, 60, 100);
    relays[0]->m_outputs[0]->SendTrigger(3);
    EXPECT_EQ(reached(notes), kLength - 1);
    EXPECT_EQ(reached(relays), kLength - 1);
    EXPECT_EQ(told(), 0);

    // A thread with a stack of a megabyte (two under ThreadSanitizer) goes
    // some way down each chain.
    float shallow = 0.0f;
    for (auto* chain : {&notes, &relays})
        for (Passer* inst : *chain)
            inst->m_notes = 0;
    RunOnStack(size_t(kDeepScale) << 20, [&] {
        shallow = pulls[0]->m_inputs[0]->GetFloat(4);
        notes[0]->m_outputs[0]->SendMidi(5, 144, 1, 60, 100);
        relays[0]->m_outputs[0]->SendTrigger(6);
    });
    EXPECT_GT(shallow, 10.0f);
    EXPECT_LT(shallow, float(kLength - 1));
    EXPECT_GT(reached(notes), 10);
    EXPECT_LT(reached(notes), kLength - 1);
    EXPECT_GT(reached(relays), 10);
    EXPECT_LT(reached(relays), kLength - 1);
    EXPECT_EQ(told(), 1);
}

// A trigger sent deep in a note's walk is cut where the note's own
// crossings are cut, not above: on a thread with a small stack every
// component the note reaches triggers its counter (the deepest may find the
// room gone), and the cut is told once.
TEST_F(LinkThreads, ATriggerDeepInANotesWalkIsCutOnlyWhereTheNoteIs)
{
    constexpr int kLength = 10000 / kDeepScale;
    const CSymbol* chain = MakeSymbol(50, {Midi}, {Midi, Trigger});
    const CSymbol* triggers = MakeSymbol(50, {Trigger}, {Trigger});
    std::vector<Passer*> notes, counters;
    for (int i = 0; i < kLength; ++i) {
        notes.push_back(m_module.Add(new Passer(&m_synth, &m_module, chain)));
        counters.push_back(m_module.Add(new Passer(&m_synth, &m_module, triggers)));
        Connect(notes[size_t(i)], 1, counters[size_t(i)], 0);
    }
    for (size_t i = 0; i + 1 < size_t(kLength); ++i)
        Connect(notes[i], 0, notes[i + 1], 0);

    RunOnStack(kNoteWalkStack, [&] { notes[0]->m_outputs[0]->SendMidi(1, 144, 1, 60, 100); });
    int reached = 0, triggered = 0;
    for (int i = 0; i < kLength; ++i) {
        reached += notes[size_t(i)]->m_notes > 0;
        triggered += counters[size_t(i)]->m_notes > 0;
    }
    EXPECT_GT(reached, 10);
    EXPECT_LT(reached, kLength - 1);
    EXPECT_GE(triggered, reached - 1);
    EXPECT_LE(triggered, reached);
    int told = 0;
    for (const std::string& text : Messages())
        told += text.find("links deep, more than the program follows") != std::string::npos;
    EXPECT_EQ(told, 1);
}

// An engine whose root module is the test's.
class RootedSynth : public pf_test::TestSynth {
public:
    CInstModuleBase* GetRootModule() const override { return m_root; }
    CInstModuleBase* m_root = nullptr;
};

// A cut is told naming the module of its link as the user knows it: by its
// caption; the top module, which has none, by the schematic's file; a
// module without a caption inside it as a module inside that file.
TEST_F(Link, ACutIsToldWithTheModuleAsTheUserKnowsIt)
{
    const struct {
        const char* what;
        const char* file;
        const char* caption;
        bool top;
        const char* told;
    } rows[] = {
        {"a module with a caption", "song.pfe", "Filters", false, "links of module Filters went"},
        {"the top module", "song.pfe", "", true, "links of module song.pfe went"},
        {"a module without a caption", "song.pfe", "", false, "links of a module inside song.pfe went"},
        {"a new schematic's module", "", "", false, "links of an unnamed module went"},
    };
    for (const auto& row : rows) {
        pf::MessageService::Instance().ClearRecord();
        RootedSynth synth;
        synth.SetDocumentName(row.file);
        pf_test::TestModule root(&synth);
        synth.m_root = &root;
        pf_test::TestModule top(&synth, &root);
        pf_test::TestModule inner(&synth, &top);
        pf_test::TestModule& module = row.top ? top : inner;
        module.m_caption = row.caption;
        CLink link(&module);
        pf::walk::TellCut(pf::walk::WalkCut::kTooDeep, &link);
        const std::vector<std::string> told = Messages();
        ASSERT_EQ(told.size(), 1u) << row.what;
        EXPECT_NE(told[0].find(row.told), std::string::npos) << row.what << ": " << told[0];
    }
}

// Diamonds above a chain deeper than the stack: the cut at the chain's end
// is the same whichever path reached it, so every value above it is kept
// for the walk and the chain is walked once, not once per path.
TEST_F(LinkThreads, DiamondsAboveAChainCutByTheStackAreWalkedOnce)
{
    constexpr int kChain = 6000;
    constexpr int kDiamonds = 12;
    const CSymbol* single = MakeSymbol(50, {Float}, {Float});
    const CSymbol* two = MakeSymbol(50, {Float, Float}, {Float});
    // Each answers 1 more than its input, or the sum of its two inputs.
    class Step : public ValueInst {
    public:
        using ValueInst::ValueInst;
        float R2L_GetFloat(int stamp, short) override
        {
            ++m_floatPulls;
            if (m_inputs.size() == 1)
                return 1.0f + m_inputs[0]->GetFloat(stamp);
            return m_inputs[0]->GetFloat(stamp) + m_inputs[1]->GetFloat(stamp);
        }
    };
    std::vector<ValueInst*> chain;
    for (int i = 0; i < kChain; ++i)
        chain.push_back(m_module.Add(new Step(&m_synth, &m_module, single)));
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        Connect(chain[i + 1], 0, chain[i], 0);
    ValueInst* sink = Diamonds(chain[0], kDiamonds, Float, [&] { return new Step(&m_synth, &m_module, two); });

    float value = 0.0f;
    RunOnStack(size_t(kDeepScale) << 20, [&] { value = sink->m_inputs[0]->GetFloat(7); });
    int pulls = 0;
    for (ValueInst* inst : chain)
        pulls += inst->m_floatPulls;
    // The chain's first step is asked by both links of the first diamond,
    // every other once.
    EXPECT_GT(pulls, 10);
    EXPECT_LT(pulls, kChain);
    EXPECT_FLOAT_EQ(value, std::ldexp(float(pulls - 1), kDiamonds));
    EXPECT_TRUE(Messages().size() == 1 && Messages()[0].find("links deep, more than the program follows") != std::string::npos);
}

// ----- Values pulled through diamonds -----------------------------------------

// Pulls both its inputs with the stamp it was asked with and joins the
// answers, as Float Add, Area Union or a logic gate do. Without inputs it
// is a source that answers its set values. Each counts the pulls that
// reach it.
class Join : public ValueInst {
public:
    using ValueInst::ValueInst;
    bool IsSource() const { return m_inputs.size() < 2; }
    float R2L_GetFloat(int stamp, short index) override
    {
        if (IsSource())
            return ValueInst::R2L_GetFloat(stamp, index);
        ++m_floatPulls;
        const float b = m_inputs[1]->GetFloat(stamp);
        return m_inputs[0]->GetFloat(stamp) + b;
    }
    Gdiplus::RectF* R2L_GetArea(int stamp, short) override
    {
        ++m_areaPulls;
        if (IsSource())
            return &m_area;
        const Gdiplus::RectF* a = m_inputs[0]->GetArea(stamp);
        const Gdiplus::RectF* b = m_inputs[1]->GetArea(stamp);
        if (!a || !b)
            return nullptr;
        m_area = Gdiplus::RectF(a->X, a->Y, a->Width + b->Width, a->Height);
        return &m_area;
    }
    bool R2L_GetBoolean(int stamp, short index) override
    {
        if (IsSource())
            return ValueInst::R2L_GetBoolean(stamp, index);
        ++m_boolPulls;
        const bool b = m_inputs[1]->GetBoolean(stamp);
        return m_inputs[0]->GetBoolean(stamp) && b;
    }
    CString R2L_GetString(int stamp, short index, int mode) override
    {
        if (IsSource())
            return ValueInst::R2L_GetString(stamp, index, mode);
        ++m_stringPulls;
        const CString b = m_inputs[1]->GetString(stamp, 0);
        const CString a = m_inputs[0]->GetString(stamp, 0);
        return a == b ? a : CString();
    }
    int m_areaPulls = 0;
    Gdiplus::RectF m_area{0.0f, 0.0f, 1.0f, 1.0f};
};

// A chain of K Joins, each fed twice by the one before, has 2^K paths to
// its source. One pull computes each link's value once and hands it to
// every path: the sums still count every path (the float is 2^K, the area
// 2^K wide), and the pulls that reach the source and the Joins grow with K.
// A second pull with the same stamp sees a value changed between the two.
TEST_F(Link, APullThroughDiamondsComputesEachValueOncePerWalk)
{
    constexpr int kStages = 20;
    struct Row {
        const char* what;
        int type;
        std::function<void(ValueInst* source, int round)> set;
        std::function<std::string(CInConnector* in, int stamp)> pull;
        std::function<int(ValueInst*)> pulls;
        std::string expected[2]; // the answer before and after the source changed
    };
    const Row rows[] = {
        {"float", Float, [](ValueInst* s, int round) { s->m_float = float(round + 1); },
            [](CInConnector* in, int stamp) { return std::to_string(in->GetFloat(stamp)); },
            [](ValueInst* i) { return i->m_floatPulls; },
            {std::to_string(1048576.0f), std::to_string(2097152.0f)}},
        {"area", Area,
            [](ValueInst* s, int round) { static_cast<Join*>(s)->m_area.Width = float(round + 1); },
            [](CInConnector* in, int stamp) {
                const Gdiplus::RectF* area = in->GetArea(stamp);
                return area ? std::to_string(area->Width) : std::string("none");
            },
            [](ValueInst* i) { return static_cast<Join*>(i)->m_areaPulls; },
            {std::to_string(1048576.0f), std::to_string(2097152.0f)}},
        {"boolean", Boolean, [](ValueInst* s, int round) { s->m_bool = round == 0; },
            [](CInConnector* in, int stamp) { return std::string(in->GetBoolean(stamp) ? "true" : "false"); },
            [](ValueInst* i) { return i->m_boolPulls; }, {"true", "false"}},
        {"string", String, [](ValueInst* s, int round) { s->m_string = round == 0 ? "one" : "two"; },
            [](CInConnector* in, int stamp) { return std::string(in->GetString(stamp, 0).GetString()); },
            [](ValueInst* i) { return i->m_stringPulls; }, {"one", "two"}},
    };
    for (const Row& row : rows) {
        // The source is a Join without inputs, so that its area answers too.
        ValueInst* source = m_module.Add(new Join(&m_synth, &m_module, MakeSymbol(50, {}, {row.type})));
        std::vector<ValueInst*> stages;
        ValueInst* previous = source;
        for (int i = 0; i < kStages; ++i) {
            auto* join = m_module.Add(
                new Join(&m_synth, &m_module, MakeSymbol(50, {row.type, row.type}, {row.type})));
            Connect(previous, 0, join, 0);
            Connect(previous, 0, join, 1);
            stages.push_back(join);
            previous = join;
        }
        ValueInst* sink = NewInst({row.type}, {});
        Connect(previous, 0, sink, 0);
        for (int round = 0; round < 2; ++round) {
            row.set(source, round);
            EXPECT_EQ(row.pull(sink->m_inputs[0], 40), row.expected[round]) << row.what;
        }
        int pulls = row.pulls(source);
        EXPECT_LE(pulls, 2 * 2 * 2) << row.what; // two links, two rounds
        for (ValueInst* stage : stages)
            pulls += row.pulls(stage);
        EXPECT_LE(pulls, 2 * 4 * kStages) << row.what;
    }
}

// ----- Data round loops ---------------------------------------------------------

// A note changer for the MIDI loop: adds `m_step` to every note, hears
// what passes, and drops notes above `m_highest`.
class NoteStep : public ValueInst {
public:
    using ValueInst::ValueInst;
    void L2R_MidiEvent(int stamp, int status, int channel, int data1, int data2, short) override
    {
        m_heard.push_back(data1);
        if (data1 <= m_highest)
            m_outputs[0]->SendMidi(stamp, status, channel, data1 + m_step, data2);
    }
    int m_step = 0;
    int m_highest = 127;
    std::vector<int> m_heard;
};

// Note 60 goes round a +12 transposer and a filter that drops notes above
// 100, the transposer's second link feeding a sink: the loop ends by
// itself, so every note arrives, the sink hearing them as the walk unwinds.
TEST_F(Link, ANoteGoesRoundALoopUntilTheLoopDropsIt)
{
    const CSymbol* midi = MakeSymbol(50, {Midi}, {Midi});
    ValueInst* keys = NewInst({}, {Midi});
    auto* transposer = m_module.Add(new NoteStep(&m_synth, &m_module, midi));
    auto* filter = m_module.Add(new NoteStep(&m_synth, &m_module, midi));
    auto* sink = m_module.Add(new NoteStep(&m_synth, &m_module, MakeSymbol(50, {Midi}, {})));
    transposer->m_step = 12;
    filter->m_highest = 100;
    sink->m_highest = -1;
    Connect(keys, 0, transposer, 0);
    Connect(transposer, 0, filter, 0);
    Connect(transposer, 0, sink, 0);
    CLink* back = Connect(filter, 0, transposer, 0);

    keys->m_outputs[0]->SendMidi(9, 144, 1, 60, 100);
    EXPECT_EQ(filter->m_heard, (std::vector<int>{72, 84, 96, 108}));
    EXPECT_EQ(sink->m_heard, (std::vector<int>{108, 96, 84, 72}));
    EXPECT_EQ(transposer->m_heard, (std::vector<int>{60, 72, 84, 96}));
    EXPECT_FALSE(back->IsFrozen());
}

// A value kept for a pull walk is asked again once the walk has let go of
// the graph mutex (a sleep, a box): other walks may have replaced, and
// freed, what it was handed meanwhile.
TEST_F(Link, AKeptAnswerIsAskedAgainAfterTheWalkLetGoOfTheGraph)
{
    class Top : public ValueInst {
    public:
        using ValueInst::ValueInst;
        float R2L_GetFloat(int stamp, short) override
        {
            const float first = m_inputs[0]->GetFloat(stamp);
            if (m_letGo) {
                pf::GraphMutexReleaseScope sleeping;
            }
            return first + m_inputs[1]->GetFloat(stamp);
        }
        bool m_letGo = false;
    };
    class Pass : public ValueInst {
    public:
        using ValueInst::ValueInst;
        float R2L_GetFloat(int stamp, short) override { return m_inputs[0]->GetFloat(stamp); }
    };
    ValueInst* source = NewInst({}, {Float});
    source->m_float = 2.0f;
    auto* pass = m_module.Add(new Pass(&m_synth, &m_module, MakeSymbol(50, {Float}, {Float})));
    auto* top = m_module.Add(new Top(&m_synth, &m_module, MakeSymbol(50, {Float, Float}, {Float})));
    ValueInst* sink = NewInst({Float}, {});
    Connect(source, 0, pass, 0);
    Connect(pass, 0, top, 0);
    Connect(pass, 0, top, 1);
    Connect(top, 0, sink, 0);
    for (const bool letGo : {false, true}) {
        top->m_letGo = letGo;
        source->m_floatPulls = 0;
        EXPECT_FLOAT_EQ(sink->m_inputs[0]->GetFloat(letGo ? 31 : 30), 4.0f);
        EXPECT_EQ(source->m_floatPulls, letGo ? 2 : 1) << letGo;
    }
}

// Sends a hundred notes for every note it hears, as a Midi Chord does.
class Chord : public ValueInst {
public:
    using ValueInst::ValueInst;
    void L2R_MidiEvent(int stamp, int status, int channel, int, int data2, short) override
    {
        ++m_heard;
        for (int note = 10; note < 110; ++note)
            m_outputs[0]->SendMidi(stamp, status, channel, note, data2);
    }
    long m_heard = 0;
};

// A note into a ring of chords, each into the next eight: every link passes
// its count of the stamp, each pass a hundred notes into eight links. The
// walk spends its pushes and drops the rest, telling the user once.
TEST_F(Link, AWalkThatFansOutWithoutEndSpendsItsPushesAndStops)
{
    constexpr int kRing = 60, kFan = 8;
    const CSymbol* midi = MakeSymbol(50, {Midi}, {Midi});
    std::vector<Chord*> ring;
    for (int i = 0; i < kRing; ++i)
        ring.push_back(m_module.Add(new Chord(&m_synth, &m_module, midi)));
    for (int i = 0; i < kRing; ++i)
        for (int step = 1; step <= kFan; ++step)
            Connect(ring[size_t(i)], 0, ring[size_t((i + step) % kRing)], 0);
    ValueInst* keys = NewInst({}, {Midi});
    Connect(keys, 0, ring[0], 0);

    keys->m_outputs[0]->SendMidi(3, 144, 1, 60, 100);
    long heard = 0;
    for (const Chord* chord : ring)
        heard += chord->m_heard;
    EXPECT_GT(heard, kRing);
    EXPECT_LE(heard, pf::walk::kWalkPushBudget); // each delivery is one of the walk's pushes
    int told = 0;
    for (const std::string& text : Messages())
        told += text.find("the rest of that event was dropped") != std::string::npos;
    EXPECT_EQ(told, 1);

    // The next note spends a budget of its own, and nothing is told again.
    // (Whether the stack's room cut the ring's depth first, and said so,
    // depends on the build's frames.)
    const size_t toldBefore = Messages().size();
    keys->m_outputs[0]->SendMidi(4, 144, 1, 62, 100);
    long again = 0;
    for (const Chord* chord : ring)
        again += chord->m_heard;
    EXPECT_GT(again - heard, kRing);
    EXPECT_EQ(Messages().size(), toldBefore) << ::testing::PrintToString(Messages());
}

// Appends its second input to its first, pulled in that order, as String
// Add does.
class Append : public ValueInst {
public:
    using ValueInst::ValueInst;
    CString R2L_GetString(int stamp, short, int) override
    {
        CString text = m_inputs[0]->GetString(stamp, 0);
        return text + m_inputs[1]->GetString(stamp, 0);
    }
};

// Texts through chains of Appends, each fed twice by the one before, so
// that each stage doubles the text: whole up to the bound, however many
// stages; one doubled without end is cut to a stated length, never to
// nothing, and the user is told once with the length it had.
TEST_F(Link, ATextDoubledThroughDiamondsStopsGrowing)
{
    const struct {
        const char* what;
        int length; // the source's
        int stages;
        long longest; // the answer's length at most
        long shortest;
        bool told;
    } rows[] = {
        {"a long text met again", 100000, 2, 400000, 400000, false},
        {"a text of 1 Mi split and joined", 1 << 20, 1, 2L << 20, 2L << 20, false},
        {"a text of 1 Mi met again twice", 1 << 20, 2, 4L << 20, 4L << 20, false},
        {"4 Ki doubled 12 times", 4096, 12, pf::walk::kMaxText, pf::walk::kMaxText, false},
        {"a text doubled 200 times", 2, 200, pf::walk::kMaxText, pf::walk::kLongTextCut, true},
    };
    for (const auto& row : rows) {
        pf::MessageService::Instance().ClearRecord();
        ValueInst* source = NewInst({}, {String});
        source->m_string = CString(std::string(size_t(row.length), 'x'));
        const CSymbol* two = MakeSymbol(50, {String, String}, {String});
        ValueInst* sink =
            Diamonds(source, row.stages, String, [&] { return new Append(&m_synth, &m_module, two); });
        const long length = sink->m_inputs[0]->GetString(20 + row.stages, 0).GetLength();
        EXPECT_LE(length, row.longest) << row.what;
        EXPECT_GE(length, row.shortest) << row.what;
        const std::vector<std::string> told = Messages();
        EXPECT_EQ(told.size(), row.told ? 1u : 0u) << row.what;
        if (!told.empty()) {
            EXPECT_NE(told[0].find("characters where its links meet again and again: it was cut to its first "),
                      std::string::npos)
                << told[0];
        }
    }
}

// Appends a fixed text to its input.
class Suffix : public ValueInst {
public:
    Suffix(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, const char* suffix)
        : ValueInst(root, parent, symbol), m_suffix(suffix)
    {
    }
    CString R2L_GetString(int stamp, short, int) override { return m_inputs[0]->GetString(stamp, 0) + m_suffix; }

private:
    CString m_suffix;
};

// Texts through the shapes a schematic gives them, each read on two sinks
// with one stamp, one after the other, and once more with that stamp: every
// read gives the whole text the shape makes (as a plain model of it joins
// it), nothing is cut and nothing is said.
TEST_F(Link, TextsPassWholeThroughEveryFiniteShape)
{
    const CSymbol* one = MakeSymbol(50, {String}, {String});
    const CSymbol* two = MakeSymbol(50, {String, String}, {String});
    auto join = [&](ValueInst* a, ValueInst* b) {
        ValueInst* joined = m_module.Add(new Append(&m_synth, &m_module, two));
        Connect(a, 0, joined, 0);
        Connect(b, 0, joined, 1);
        return joined;
    };
    auto suffix = [&](ValueInst* a, const char* text) {
        ValueInst* added = m_module.Add(new Suffix(&m_synth, &m_module, one, text));
        Connect(a, 0, added, 0);
        return added;
    };
    // Each shape gives the component whose text is read and the model's text.
    using Shape = std::function<ValueInst*(ValueInst*, std::string&)>;
    auto doubled = [&](int stages) {
        return Shape([&, stages](ValueInst* v, std::string& model) {
            for (int i = 0; i < stages; ++i) {
                v = join(v, v);
                model += model;
            }
            return v;
        });
    };
    const struct {
        const char* what;
        int length;
        Shape shape;
    } rows[] = {
        {"fanned out, not joined", 3 << 20, [](ValueInst* v, std::string&) { return v; }},
        {"split and joined once", 3 << 20, doubled(1)},
        {"split and joined twice", 300000, doubled(2)},
        {"a header, then doubled twice", 262911, // a 241,000-byte file loaded
            Shape([&](ValueInst* v, std::string& model) {
                ValueInst* header = NewInst({}, {String});
                header->m_string = CString(std::string(40, 'h'));
                model = std::string(40, 'h') + model;
                ValueInst* headed = join(header, v);
                for (int i = 0; i < 2; ++i) {
                    headed = join(headed, headed);
                    model += model;
                }
                return headed;
            })},
        {"two variants joined, twice", 1000000,
            Shape([&](ValueInst* v, std::string& model) {
                for (int i = 0; i < 2; ++i) {
                    v = join(suffix(v, "x"), suffix(v, "y"));
                    model = model + "x" + model + "y";
                }
                return v;
            })},
        {"five split and join stages", 59000, doubled(5)},
        {"1.4 M doubled three times", 1400000, doubled(3)},
        {"4 Ki doubled 12 times, 16 Mi", 4096, doubled(12)},
    };
    int stamp = 100;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        pf::MessageService::Instance().ClearRecord();
        ValueInst* source = NewInst({}, {String});
        std::string model(size_t(row.length), 'a');
        for (size_t i = 0; i < model.size(); i += 997)
            model[i] = char('b' + i % 23); // so that a text cut and joined again differs
        source->m_string = CString(model);
        ValueInst* last = row.shape(source, model);
        ValueInst* left = NewInst({String}, {});
        ValueInst* right = NewInst({String}, {});
        Connect(last, 0, left, 0);
        Connect(last, 0, right, 0);
        ++stamp;
        const CString first = left->m_inputs[0]->GetString(stamp, 0);
        EXPECT_EQ(size_t(first.GetLength()), model.size());
        EXPECT_TRUE(first.std() == model);
        EXPECT_TRUE(right->m_inputs[0]->GetString(stamp, 0).std() == model);
        EXPECT_TRUE(left->m_inputs[0]->GetString(stamp, 0).std() == model);
        EXPECT_EQ(Messages().size(), 0u) << ::testing::PrintToString(Messages());
    }
}

// A text round a loop of string pulls: a String Add fed by its own output
// on its second input, or on its first, and a loop of two. The loop stops
// going round where its rounds would hold more than the bound: what comes
// out holds at least the text that went in, at most the bound (or that
// text), and the user is told once that a loop was cut.
TEST_F(Link, ATextRoundALoopIsCutOnceAndNeverBelowWhatWentIn)
{
    const CSymbol* two = MakeSymbol(50, {String, String}, {String});
    const struct {
        const char* what;
        int length;
        int loopInput; // the Add's input its own output feeds
        bool pair;     // a loop of two Adds
    } rows[] = {
        {"5 M into an Add fed by itself", 5000000, 1, false},
        {"1 M into an Add fed by itself first", 1000000, 0, false},
        {"5 M into a loop of two Adds", 5000000, 1, true},
        {"4 Mi into a loop of two Adds", 4 << 20, 1, true},
        {"20 M into an Add fed by itself", 20000000, 1, false},
        {"100 K into an Add fed by itself", 100000, 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        pf::MessageService::Instance().ClearRecord();
        // An engine of its own, which tells its cuts once.
        pf_test::TestSynth synth;
        pf_test::TestModule module{&synth};
        auto add = [&](const CSymbol* symbol, ValueInst* inst) { return module.Add(inst ? inst : new Append(&synth, &module, symbol)); };
        auto connect = [&](ValueInst* from, ValueInst* to, int in) {
            CLink* link = new CLink(&module);
            link->SetStart(from->m_outputs[0]);
            link->SetEnd(to->m_inputs[size_t(in)]);
            module.AddContentLink(link);
        };
        ValueInst* source = add(nullptr, new ValueInst(&synth, &module, MakeSymbol(50, {}, {String})));
        source->m_string = CString(std::string(size_t(row.length), 'x'));
        ValueInst* first = add(two, nullptr);
        connect(source, first, 1 - row.loopInput);
        ValueInst* back = first;
        if (row.pair) {
            back = add(two, nullptr);
            connect(first, back, 0);
            connect(first, back, 1);
        }
        connect(back, first, row.loopInput);
        ValueInst* sink = add(nullptr, new ValueInst(&synth, &module, MakeSymbol(50, {String}, {})));
        connect(first, sink, 0);
        const long length = sink->m_inputs[0]->GetString(7, 0).GetLength();
        EXPECT_GE(length, row.length);
        EXPECT_LE(length, std::max<long>(pf::walk::kMaxText, row.length));
        const std::vector<std::string> told = Messages();
        ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
        EXPECT_NE(told[0].find("grew round a loop of its links: the loop was cut, and the text read from it has " + std::to_string(length) + " characters."), std::string::npos) << told[0];
    }
}

// ----- The frozen mark ----------------------------------------------------------

// A link marked by a trigger loop keeps the mark through walks of other
// paths with new stamps; a new trigger or pull stamp, a reattach and an
// enable clear it.
TEST_F(Link, TheFrozenMarkIsClearedOnlyByItsOwnPaths)
{
    const struct {
        const char* walk;
        std::function<void(CLink*)> run;
        bool frozen;
    } rows[] = {
        {"MIDI", [](CLink* l) { l->SendMidi(20, 144, 1, 60, 100); }, true},
        {"paint", [](CLink* l) { l->DrawView(20, nullptr, 0.0f, 0.0f, 8.0f, nullptr, nullptr); }, true},
        {"hit test", [](CLink* l) { l->HitTest(0, 20, 1.0f, 1.0f); }, true},
        {"compile", [](CLink* l) { l->Compile(20); }, true},
        {"link changed", [](CLink* l) { l->ReLink(20); }, true},
        {"float pull", [](CLink* l) { l->GetFloat(20); }, true},
        {"trigger", [](CLink* l) { l->Trigger(20); }, false},
        {"boolean pull", [](CLink* l) { l->GetBoolean(20); }, false},
        {"string pull", [](CLink* l) { l->GetString(20, 0); }, false},
        {"reattach",
            [](CLink* l) {
                l->DetachFromEnd();
                l->ReattachToEnd();
            },
            false},
        {"enable",
            [](CLink* l) {
                l->Disable(true);
                l->Enable();
            },
            false},
    };
    for (const auto& row : rows) {
        auto* a = m_module.Add(new LoopInst(&m_synth, &m_module, MakeSymbol(50, {Trigger}, {Trigger})));
        auto* b = m_module.Add(new LoopInst(&m_synth, &m_module, MakeSymbol(50, {Trigger}, {Trigger})));
        CLink* ab = Connect(a, 0, b, 0);
        CLink* ba = Connect(b, 0, a, 0);
        a->m_outputs[0]->SendTrigger(7);
        ASSERT_TRUE(ab->IsFrozen()) << row.walk;
        ba->Disable(true); // so that a new trigger stamp does not mark it again
        row.run(ab);
        EXPECT_EQ(ab->IsFrozen(), row.frozen) << row.walk;
        ba->Enable(); // the module frees only the links it holds
    }
}

// ----- Mouse --------------------------------------------------------------------

TEST_F(Link, MouseRecordsOfKindTwoAndFourNeedTheCapture)
{
    ValueInst* a = NewInst({}, {View});
    ValueInst* b = NewInst({View}, {});
    CLink* link = Connect(a, 0, b, 0);
    CMouseEvent event;
    event.kind = 2;
    link->MouseEvent(1, &event);
    event.kind = 4;
    link->MouseEvent(1, &event);
    EXPECT_TRUE(b->m_mouse.empty());

    b->m_inputs[0]->CaptureMouse(1);
    EXPECT_TRUE(link->HasCapture());
    link->MouseEvent(2, &event);
    EXPECT_EQ(b->m_mouse.size(), 1u);

    event.kind = 0;
    link->MouseEvent(3, &event);
    EXPECT_EQ(b->m_mouse.size(), 2u);
    EXPECT_FALSE(link->HasCapture());
    event.kind = 2;
    link->MouseEvent(4, &event);
    EXPECT_EQ(b->m_mouse.size(), 2u);

    event.kind = 7;
    link->MouseEvent(5, &event);
    EXPECT_EQ(b->m_mouse.size(), 3u);
    b->m_inputs[0]->CaptureMouse(6);
    b->m_inputs[0]->ReleaseMouse(7);
    EXPECT_FALSE(link->HasCapture());
}

// ----- Taking links out and back -----------------------------------------------------

TEST_F(Link, DisableThenEnablePutsALinkBackInItsPlace)
{
    ValueInst* a = NewInst({}, {Float});
    std::vector<ValueInst*> sinks;
    std::vector<CLink*> links;
    for (int i = 0; i < 3; ++i) {
        sinks.push_back(NewInst({Float}, {}));
        links.push_back(Connect(a, 0, sinks.back(), 0));
    }
    COutConnector* out = a->m_outputs[0];
    links[1]->SetFeedbackFlag(true);
    links[1]->Disable(false);
    EXPECT_EQ(out->GetLinks(), (std::vector<CLink*>{links[0], links[2]}));
    EXPECT_EQ(links[2]->m_indexOnOutput, 1);
    EXPECT_EQ(links[1]->GetFlags() & 3, 3);
    EXPECT_EQ(m_module.m_links.size(), 2u);
    EXPECT_EQ(sinks[1]->m_inputs[0]->GetLinkCount(), 0);
    EXPECT_TRUE(sinks[1]->m_triggers.empty()); // no notice

    links[1]->Enable();
    EXPECT_EQ(out->GetLinks(), links);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(links[size_t(i)]->m_indexOnOutput, i);
    EXPECT_EQ(links[1]->GetFlags(), 0);
    EXPECT_EQ(m_module.m_links.size(), 3u);
    EXPECT_EQ(sinks[1]->m_inputs[0]->GetLink(0), links[1]);
    EXPECT_EQ(sinks[1]->m_triggers.size(), 1u); // the notice of the new link

    // Enabling a link that is in place changes nothing.
    links[1]->Enable();
    EXPECT_EQ(out->GetLinks(), links);
    EXPECT_EQ(m_module.m_links.size(), 3u);

    // Without notify the link comes back in its place and nobody is told.
    const size_t notices = sinks[1]->m_triggers.size();
    links[1]->Disable(false);
    links[1]->Enable(false);
    EXPECT_EQ(out->GetLinks(), links);
    EXPECT_EQ(links[1]->GetFlags(), 0);
    EXPECT_EQ(m_module.m_links.size(), 3u);
    EXPECT_EQ(sinks[1]->m_triggers.size(), notices);
}

TEST_F(Link, DestroyingAComponentTakesItsLinksDown)
{
    ValueInst* a = NewInst({}, {Float});
    ValueInst* b = NewInst({Float}, {Float});
    ValueInst* c = NewInst({Float}, {});
    Connect(a, 0, b, 0);
    Connect(b, 0, c, 0);
    Connect(a, 0, c, 0);
    ASSERT_EQ(m_module.m_links.size(), 3u);
    delete b;
    m_module.m_content[1] = nullptr;
    EXPECT_EQ(m_module.m_links.size(), 1u);
    EXPECT_EQ(a->m_outputs[0]->GetLinkCount(), 1);
    EXPECT_EQ(c->m_inputs[0]->GetLinkCount(), 1);
    EXPECT_EQ(a->m_outputs[0]->GetLink(0)->m_indexOnOutput, 0);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(Link, AModuleLessLinkIsReportedButWorks)
{
    CLink* link = new CLink(nullptr);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"CLink::CLink>pParentInstCustom==NULL"}));
    EXPECT_EQ(link->GetFloat(1), 0.0f);
    link->Trigger(1);
    link->RemoveEverywhere();
    EXPECT_EQ(Messages().back(), "CLink::RemoveEverywhere>m_pParentInstCustom==NULL");
}

TEST_F(Link, TouchesUnsavedModuleLooksAtModuleFlags)
{
    pf_test::TestModule inner(&m_synth, &m_module);
    CInstBase* value = NewInst({Float}, {});
    // A module with connectors of its own, as a module builds them.
    inner.m_outputs.push_back(new COutConnector(&inner, 6, 3));
    inner.m_outputs[0]->SetType(Float);
    CLink* link = Connect(&inner, 0, value, 0);
    EXPECT_FALSE(link->TouchesUnsavedModule());
    inner.m_flags = 2;
    EXPECT_TRUE(link->TouchesUnsavedModule());
    link->SetStart(nullptr);
}

// ----- Bend points ---------------------------------------------------------------------

TEST_F(Link, BendPointsKeepTheirLimits)
{
    CLinkPoints points;
    EXPECT_EQ(points.GetCount(), 0);
    points.Add(1, 2);
    points.Add(3, 4);
    EXPECT_EQ(points.GetX(1), 3);
    EXPECT_EQ(points.GetY(1), 4);
    EXPECT_EQ(points.GetX(2), 0); // i equal to the count
    EXPECT_EQ(points.GetX(-1), 0);
    points.InsertAt(1, 9, 9);
    points.InsertAt(3, 7, 7); // never at the end
    EXPECT_EQ(points.GetCount(), 3);
    EXPECT_EQ(points.GetX(1), 9);
    points.SetAt(5, 0, 0);
    points.RemoveAt(0);
    points.RemoveAt(-1);
    EXPECT_EQ(points.GetX(0), 9);
    points.Offset(250, -10);
    EXPECT_EQ(points.GetX(0), 3);
    EXPECT_EQ(points.GetY(0), 255);
    points.RemoveAll();
    EXPECT_EQ(points.GetCount(), 0);

    for (int i = 0; i < 16383; ++i)
        points.Add(BYTE(i), BYTE(i >> 8));
    EXPECT_EQ(points.GetCount(), 16383);
    points.Add(1, 1);
    points.InsertAt(0, 1, 1);
    EXPECT_EQ(points.GetCount(), 16383);
    EXPECT_EQ(points.GetX(0), 0);
    points.RemoveAt(0);
    points.InsertAt(0, 5, 5);
    EXPECT_EQ(points.GetCount(), 16383);
    EXPECT_EQ(points.GetX(0), 5);
}

// ----- The stored record ------------------------------------------------------------------

class LinkRecord : public Link {
protected:
    void SetUp() override
    {
        Link::SetUp();
        m_a = NewInst({}, {Float, Float});
        m_b = NewInst({Float, Float}, {});
    }

    // A record: points, start position, output, end position, input, and
    // the two order bytes when given.
    static std::vector<BYTE> Record(std::vector<BYTE> points, int16_t start, BYTE out, int16_t end,
                                    BYTE in, std::vector<BYTE> orders = {})
    {
        std::vector<BYTE> bytes{BYTE(points.size() / 2)};
        bytes.insert(bytes.end(), points.begin(), points.end());
        bytes.push_back(BYTE(start));
        bytes.push_back(BYTE(uint16_t(start) >> 8));
        bytes.push_back(out);
        bytes.push_back(BYTE(end));
        bytes.push_back(BYTE(uint16_t(end) >> 8));
        bytes.push_back(in);
        bytes.insert(bytes.end(), orders.begin(), orders.end());
        return bytes;
    }

    CLink* Load(const std::vector<BYTE>& bytes, WORD version)
    {
        CMemFile file;
        file.Write(bytes.data(), UINT(bytes.size()));
        file.SeekToBegin();
        CArchive in(&file, CArchive::load);
        CLink* link = new CLink(&m_module);
        m_loaded.push_back(link);
        link->LoadBin(in, version);
        EXPECT_EQ(in.BytesLeft(), 0u);
        return link;
    }

    void TearDown() override
    {
        // Links the loader attached belong to their connectors; the others
        // are dropped, as the content reader drops them.
        for (CLink* link : m_loaded) {
            if (link->GetStart() && link->GetEnd() && link->GetStart()->GetLinkCount() &&
                pf::IndexOf(link->GetStart()->GetLinks(), link) >= 0)
                m_module.AddContentLink(link);
            else
                delete link;
        }
        Link::TearDown();
    }

    ValueInst* m_a = nullptr;
    ValueInst* m_b = nullptr;
    std::vector<CLink*> m_loaded;
};

TEST_F(LinkRecord, SaveWritesPointsEndsAndOrders)
{
    CLink* link = Connect(m_a, 1, m_b, 0);
    link->Points().Add(3, 4);
    CMemFile file;
    {
        CArchive out(&file, CArchive::store);
        link->SaveBin(out);
        out.Close();
    }
    const std::vector<BYTE> expected = Record({3, 4}, 0, 1, 1, 0, {0, 0});
    ASSERT_EQ(file.GetLength(), expected.size());
    std::vector<BYTE> bytes(expected.size());
    file.SeekToBegin();
    file.Read(bytes.data(), UINT(bytes.size()));
    EXPECT_EQ(bytes, expected);

    CLink* copy = Load(bytes, 94);
    EXPECT_EQ(copy->GetStart(), m_a->m_outputs[1]);
    EXPECT_EQ(copy->GetEnd(), m_b->m_inputs[0]);
    ASSERT_NE(copy->GetPoints(), nullptr);
    EXPECT_EQ(copy->GetPoints()->GetX(0), 3);
}

TEST_F(LinkRecord, Version62KeepsTheStoredOrderForTheReaderToSortAndOlderFilesAppend)
{
    // Stored orders 1 then 0 on the same output and input: joined in
    // record order with their stored orders, which one sort then restores.
    CLink* first = Load(Record({}, 0, 0, 1, 0, {1, 1}), 62);
    CLink* second = Load(Record({}, 0, 0, 1, 0, {0, 0}), 62);
    EXPECT_EQ(m_a->m_outputs[0]->GetLinks(), (std::vector<CLink*>{first, second}));
    EXPECT_EQ(first->m_indexOnOutput, 1);
    EXPECT_EQ(first->m_indexOnInput, 1);
    m_a->m_outputs[0]->SortLinksByStoredOrder();
    m_b->m_inputs[0]->SortLinksByStoredOrder();
    EXPECT_EQ(m_a->m_outputs[0]->GetLinks(), (std::vector<CLink*>{second, first}));
    EXPECT_EQ(m_b->m_inputs[0]->GetLinks(), (std::vector<CLink*>{second, first}));

    CLink* third = Load(Record({}, 0, 1, 1, 1), 61);
    CLink* fourth = Load(Record({}, 0, 1, 1, 1), 61);
    EXPECT_EQ(m_a->m_outputs[1]->GetLinks(), (std::vector<CLink*>{third, fourth}));
    EXPECT_EQ(fourth->m_indexOnOutput, 1);
    EXPECT_EQ(fourth->m_indexOnInput, 1);
}

TEST_F(LinkRecord, RunTimeModeDropsBendPointsAndOldRevisionsHaveNone)
{
    pf::SetGraphSettingsSource([] {
        pf::GraphSettings settings;
        settings.runTimeLinks = true;
        return settings;
    });
    CLink* link = Load(Record({1, 2, 3, 4}, 0, 0, 1, 0, {0, 0}), 94);
    pf::SetGraphSettingsSource(nullptr);
    EXPECT_EQ(link->GetPoints(), nullptr);
    EXPECT_EQ(link->GetStart(), m_a->m_outputs[0]);

    // A version-1 module of revision 2: a u16 placeholder instead of points.
    m_module.m_revision = 2;
    std::vector<BYTE> bytes = Record({}, 0, 0, 1, 0);
    bytes[0] = 0xEE;
    bytes.insert(bytes.begin(), 0xEE);
    CLink* old = Load(bytes, 1);
    EXPECT_EQ(old->GetEnd(), m_b->m_inputs[0]);
}

TEST_F(LinkRecord, UnresolvedRecordsAreReportedAndLeftUnattached)
{
    m_module.m_caption = "Synth";
    m_module.m_content.push_back(nullptr); // an empty entry at position 2
    m_a->m_caption = "Osc";

    CLink* outside = Load(Record({}, 0, 0, 3, 0, {0, 0}), 94);
    CLink* noStart = Load(Record({}, 2, 0, 1, 0, {0, 0}), 94);
    CLink* noEnd = Load(Record({}, 0, 0, 2, 0, {0, 0}), 94);
    CLink* badInput = Load(Record({}, 0, 0, 1, 7, {0, 0}), 94);
    for (CLink* link : {outside, noStart, noEnd})
        EXPECT_FALSE(link->GetStart() && link->GetEnd());
    EXPECT_EQ(badInput->GetEnd(), nullptr);
    EXPECT_EQ(m_a->m_outputs[0]->GetLinkCount(), 0);
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "Could not create link inside module Synth. Please report to the "
                              "software support team.",
                              "CLink::LoadBin> pStart==NULL startArrayPosition=2",
                              "CLink::LoadBin> pEnd==NULL startCaption=Osc endArrayPosition=2",
                          }));
    m_module.m_content.pop_back();

    std::vector<BYTE> negative = Record({}, -1, 0, 1, 0, {0, 0});
    CMemFile file;
    file.Write(negative.data(), UINT(negative.size()));
    file.SeekToBegin();
    CArchive in(&file, CArchive::load);
    CLink link(&m_module);
    EXPECT_THROW(link.LoadBin(in, 94), CArchiveException);
}

TEST_F(LinkRecord, TruncatedRecordsFailThroughTheArchive)
{
    const std::vector<BYTE> full = Record({1, 2}, 0, 0, 1, 0, {0, 0});
    for (size_t length = 0; length < full.size(); ++length) {
        CMemFile file;
        file.Write(full.data(), UINT(length));
        file.SeekToBegin();
        CArchive in(&file, CArchive::load);
        CLink link(&m_module);
        EXPECT_THROW(link.LoadBin(in, 94), CArchiveException) << length;
        EXPECT_EQ(link.GetStart(), nullptr);
    }
}

// ----- Drawing ------------------------------------------------------------------------

TEST_F(Link, DrawsFromPinToPinDashedRedWhenFrozen)
{
    // Output 0 of a at grid (6, 3), input 0 of b at (26, 3); zoom 5: pixels
    // (30, 15) to (130, 15).
    ValueInst* a = NewInst({}, {Float}, 0, 0);
    ValueInst* b = NewInst({Float}, {}, 26, 0);
    CLink* link = Connect(a, 0, b, 0);
    int alpha = 0, red = 0, green = 0, blue = 0;
    ASSERT_TRUE(a->m_outputs[0]->GetLinkColour(alpha, red, green, blue));

    pf_test::Canvas canvas(160, 30);
    link->Draw(&canvas.graphics, 5.0f, false, 0, 0);
    const Gdiplus::ARGB inMiddle = pf_test::PixelAt(canvas.bitmap, 80, 15);
    EXPECT_EQ(inMiddle >> 24, Gdiplus::ARGB(alpha)) << pf_test::Hex(inMiddle);
    // The line stops short of the pins.
    EXPECT_EQ(pf_test::PixelAt(canvas.bitmap, 30, 15), 0u);

    link->SetFeedbackFlag(true);
    pf_test::Canvas frozen(160, 30);
    link->Draw(&frozen.graphics, 5.0f, false, 0, 0);
    int redPixels = 0, empty = 0;
    for (int x = 45; x < 110; ++x) {
        const Gdiplus::ARGB pixel = pf_test::PixelAt(frozen.bitmap, x, 15);
        if (pixel == 0)
            ++empty;
        else if (pf_test::ChannelDistance(pixel, 0x60FF4040) <= 2)
            ++redPixels;
    }
    EXPECT_GT(redPixels, 10);
    EXPECT_GT(empty, 5); // dashed

    // Dragged to a point, and points that coincide draw nothing.
    pf_test::Canvas dragged(160, 60);
    link->Draw(&dragged.graphics, 5.0f, true, 30, 50);
    EXPECT_NE(pf_test::PixelAt(dragged.bitmap, 30, 35), 0u);
    pf_test::Canvas none(160, 60);
    link->Draw(&none.graphics, 5.0f, true, 30, 15);
    EXPECT_EQ(pf_test::PixelAt(none.bitmap, 30, 25), 0u);
}

TEST_F(Link, AlternateColoursComeFromTheSchematicView)
{
    ValueInst* a = NewInst({}, {Float}, 0, 0);
    ValueInst* b = NewInst({Float}, {}, 26, 0);
    CLink* link = Connect(a, 0, b, 0);
    pf_test::TestView view;
    view.m_alternate = true;
    m_synth.m_pView = &view;
    int alpha = 0, red = 0, green = 0, blue = 0;
    a->m_outputs[0]->GetLinkColour(alpha, red, green, blue);
    pf_test::Canvas canvas(160, 30);
    link->Draw(&canvas.graphics, 5.0f, false, 0, 0);
    const Gdiplus::ARGB pixel = pf_test::PixelAt(canvas.bitmap, 80, 15);
    m_synth.m_pView = nullptr;
    if ((red == 255 && green == 255 && (blue == 255 || blue == 128)))
        EXPECT_EQ(pixel >> 24, 0x80u);
    else
        EXPECT_EQ(pixel >> 24, 0xFFu);
}

// ----- Threads ------------------------------------------------------------------------

// The link's [rt] calls (its atomic flags and stamp), made as an audio
// callback makes them.
TEST_F(Link, RealTimeCallsTakeNoLockAndAllocateNothing)
{
    ValueInst* a = NewInst({}, {Float});
    ValueInst* b = NewInst({Float}, {});
    CLink* link = Connect(a, 0, b, 0);
    link->Trigger(7);
    int seen = 0;
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"SetFeedbackFlag", [&] { link->SetFeedbackFlag(true); }},
        {"GetFlags", [&] { seen += link->GetFlags(); }},
        {"IsFrozen", [&] { seen += link->IsFrozen(); }},
        {"HasCapture", [&] { seen += link->HasCapture(); }},
        {"IsDetachedAtStart", [&] { seen += link->IsDetachedAtStart(); }},
        {"IsDetachedAtEnd", [&] { seen += link->IsDetachedAtEnd(); }},
        {"GetTriggerStamp", [&] { seen += link->GetTriggerStamp(); }},
    };
    for (const auto& [name, call] : calls)
        pf_test::ExpectRealTime(name, call);
    EXPECT_EQ(seen, CLink::kFrozen + 1 + 7);
}

// Debug builds stop a graph walk on a thread marked audio and a walk or a
// change of the graph by a thread that does not hold the graph mutex.
class LinkDeathTest : public pf_test::GraphEvent, public Link {};

TEST_F(LinkDeathTest, WalksAndChangesOutsideTheContractStop)
{
#if !PF_THREAD_CHECKS_ON
    GTEST_SKIP() << "the thread checks are off in this build";
#else
    ValueInst* a = NewInst({}, {Float});
    ValueInst* b = NewInst({Float}, {});
    Connect(a, 0, b, 0);
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {"pull on an audio thread",
         [&] {
             pf::AudioThreadScope audio;
             b->m_inputs[0]->GetFloat(1);
         },
         "graph walk on an audio thread"},
        {"trigger on an audio thread",
         [&] {
             pf::AudioThreadScope audio;
             a->m_outputs[0]->SendTrigger(1);
         },
         "graph walk on an audio thread"},
        {"pull without the graph mutex",
         [&] {
             pf::GraphMutexReleaseScope outside;
             b->m_inputs[0]->GetFloat(1);
         },
         "graph walk without the graph mutex"},
        {"link without the graph mutex",
         [&] {
             pf::GraphMutexReleaseScope outside;
             Connect(a, 0, b, 0);
         },
         "graph change without the graph mutex"},
    };
    for (const Case& c : cases)
        EXPECT_DEATH(c.call(), c.message) << c.what;
#endif
}

} // namespace
