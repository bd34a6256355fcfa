/*
 * Checks how an input connector merges what its links deliver and what it passes on to its owner.
 * The tests link source instances to a sink, pull through the sink's input and compare the result
 * with what the sources recorded. Value pulls add, join or take the first answer, depending on the
 * type. Stream inputs first reserve an offset and then write code that sums the links into it. The
 * first argument of these calls is a stamp, by which allocation, sound initialisation and the
 * collection walk recognise a repeat.
 */
#include "core/graph/InConnector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/GraphTestSupport.h"
#include "core/graph/InitDataContext.h"
#include "platform/lowmem/CodeSink.h"
#include "support/GraphEvent.h"

namespace {

using namespace pf::conn;
using pf_test::GraphTest;
using pf_test::ValueInst;

class InConnector : public GraphTest {
protected:
    // A sink with one input of the type, fed by one source per value.
    ValueInst* Sink(int type) { return NewInst({type}, {}); }
    ValueInst* Source(int type) { return NewInst({}, {type}); }
};

TEST_F(InConnector, WithoutLinksEveryPullIsNeutral)
{
    ValueInst* sink = Sink(Float);
    CInConnector* in = sink->m_inputs[0];
    EXPECT_EQ(in->GetFloat(1), 0.0f);
    EXPECT_EQ(in->GetInt(1), 0);
    EXPECT_FALSE(in->GetBoolean(1));
    EXPECT_TRUE(in->GetString(1, 0).IsEmpty());
    // Array and area pulls give null here, not an empty object, so a caller has to test the
    // pointer.
    EXPECT_EQ(in->GetFloatArray(1), nullptr);
    EXPECT_EQ(in->GetArea(1), nullptr);
    EXPECT_EQ(in->GetSourceType(), 0);
    EXPECT_TRUE(in->GetOutputDump().IsEmpty());
}

TEST_F(InConnector, SumsFloatsAndIntsAsFloats)
{
    struct Case {
        int inputType, outputType;
        std::vector<float> values;
        float asFloat;
        int asInt;
    };
    // The sum is made in float and cut toward zero only at the end: 0.6 + 0.6 = 1.2 gives 1, and
    // -1.2 gives -1, not -2. Cutting each value first would give 0 in both rows.
    const Case cases[] = {
        {Float, Float, {1.5f, 2.25f}, 3.75f, 3},
        {Int, Int, {2, 3}, 5.0f, 5},
        {Int, Float, {0.6f, 0.6f}, 1.2f, 1},
        {Int, Float, {-0.6f, -0.6f}, -1.2f, -1},
        {Float, String, {4.0f}, 4.0f, 4},
    };
    for (const Case& c : cases) {
        ValueInst* sink = Sink(c.inputType);
        for (float value : c.values) {
            ValueInst* source = Source(c.outputType);
            source->m_float = value;
            source->m_int = int(value);
            // The String row depends on this text: %g writes 4.0 as "4", and the Float input has
            // to read the number back from it.
            source->m_string.Format("%g", double(value));
            Connect(source, 0, sink, 0);
        }
        EXPECT_FLOAT_EQ(sink->m_inputs[0]->GetFloat(1), c.asFloat);
        EXPECT_EQ(sink->m_inputs[0]->GetInt(1), c.asInt);
    }
}

TEST_F(InConnector, OrsBooleansAndStopsAtTheFirstTrue)
{
    ValueInst* sink = Sink(Boolean);
    std::vector<ValueInst*> sources;
    for (bool value : {false, true, true}) {
        sources.push_back(Source(Boolean));
        sources.back()->m_bool = value;
        Connect(sources.back(), 0, sink, 0);
    }
    EXPECT_TRUE(sink->m_inputs[0]->GetBoolean(1));
    EXPECT_EQ(sources[0]->m_boolPulls, 1);
    EXPECT_EQ(sources[1]->m_boolPulls, 1);
    // The second source already settled the answer, so the third is not pulled at all.
    EXPECT_EQ(sources[2]->m_boolPulls, 0);
}

TEST_F(InConnector, JoinsStringsInLinkOrder)
{
    ValueInst* sink = Sink(String);
    // The empty text is a real link that adds no characters: "a" + "" + "bc".
    for (const char* text : {"a", "", "bc"}) {
        ValueInst* source = Source(String);
        source->m_string = text;
        Connect(source, 0, sink, 0);
    }
    CInConnector* in = sink->m_inputs[0];
    EXPECT_STREQ(in->GetString(1, 5), "abc");
    // The order is the links' order.
    EXPECT_TRUE(in->MoveLink(0, -1));
    EXPECT_STREQ(in->GetString(2, 0), "bca");
    // A move renumbers the links, so the position stored in each one stays equal to its place in
    // the list.
    EXPECT_EQ(in->GetLink(2)->m_indexOnInput, 2);
}

TEST_F(InConnector, MoveLinkRulesAndBounds)
{
    ValueInst* sink = Sink(String);
    std::vector<CLink*> links;
    for (int i = 0; i < 3; ++i)
        links.push_back(Connect(Source(String), 0, sink, 0));
    CInConnector* in = sink->m_inputs[0];
    auto order = [&] { return in->GetLinks(); };

    // -1 stands for the last place on either side: here link 0 goes to the end, and the next move
    // brings the last link back to the front.
    EXPECT_TRUE(in->MoveLink(0, -1));
    EXPECT_EQ(order(), (std::vector<CLink*>{links[1], links[2], links[0]}));
    EXPECT_TRUE(in->MoveLink(-1, 0));
    EXPECT_EQ(order(), (std::vector<CLink*>{links[0], links[1], links[2]}));
    EXPECT_TRUE(in->MoveLink(1, 2)); // the count after removal: the end
    EXPECT_EQ(order(), (std::vector<CLink*>{links[0], links[2], links[1]}));
    // Positions count after the link is taken out: removing the last of 0, 2, 1 leaves 0, 2, and
    // inserting at 1 gives 0, 1, 2.
    EXPECT_TRUE(in->MoveLink(2, 1));
    EXPECT_EQ(order(), (std::vector<CLink*>{links[0], links[1], links[2]}));
    // Refused are moves to the same place, positions below -1, position 4, and a start at 3 when
    // the last link is 2. None may disturb the order.
    for (auto [from, to] : {std::pair{1, 1}, {2, 2}, {-2, 0}, {0, -2}, {4, 0}, {0, 4}, {3, 0}}) {
        EXPECT_FALSE(in->MoveLink(from, to)) << from << " " << to;
        EXPECT_EQ(order(), (std::vector<CLink*>{links[0], links[1], links[2]}));
    }
    for (size_t i = 0; i < links.size(); ++i)
        EXPECT_EQ(links[i]->m_indexOnInput, i);
    // With no links there is no last one, so -1 is refused as well.
    EXPECT_FALSE(Sink(String)->m_inputs[0]->MoveLink(-1, -1));
}

TEST_F(InConnector, MergesArraysElementByElement)
{
    ValueInst* sink = Sink(FloatArray);
    ValueInst* a = Source(FloatArray);
    ValueInst* b = Source(FloatArray);
    a->m_floats = {1, 2, 3};
    b->m_floats = {10, 20};
    CInConnector* in = sink->m_inputs[0];
    Connect(a, 0, sink, 0);
    EXPECT_EQ(in->GetFloatArray(1), &a->m_floats); // one link: the output's own array
    Connect(b, 0, sink, 0);
    // The merged array is as long as the longest source: 1 + 10, 2 + 20, and 3 with nothing to
    // add.
    CFloatArray* merged = in->GetFloatArray(2);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(*merged, (CFloatArray{11, 22, 3}));
    // The sum goes into an array of the input's own; adding into the first source's array would
    // change its output.
    EXPECT_EQ(a->m_floats, (CFloatArray{1, 2, 3}));
    a->m_hasArrays = false;
    // The kept array must not carry over an earlier merge, or the old 11, 22, 3 would show
    // through.
    EXPECT_EQ(*in->GetFloatArray(3), (CFloatArray{10, 20}));
    // Since the same array is filled again, a later pull overwrites an earlier result; a caller
    // must be done with it or have copied it.
    EXPECT_EQ(in->GetFloatArray(4), merged); // the input keeps one array

    ValueInst* strings = Sink(StringArray);
    ValueInst* x = Source(StringArray);
    ValueInst* y = Source(StringArray);
    x->m_strings = {"x", "y"};
    y->m_strings = {"1"};
    Connect(x, 0, strings, 0);
    Connect(y, 0, strings, 0);
    EXPECT_EQ(*strings->m_inputs[0]->GetStringArray(1), (CStringArray{"x1", "y"}));

    ValueInst* ints = Sink(IntArray);
    ValueInst* i1 = Source(IntArray);
    ValueInst* i2 = Source(IntArray);
    i1->m_ints = {1};
    i2->m_ints = {5, 6, 7};
    Connect(i1, 0, ints, 0);
    Connect(i2, 0, ints, 0);
    EXPECT_EQ(*ints->m_inputs[0]->GetIntArray(1), (CIntArray{6, 6, 7}));
}

// Pulls from two threads, each holding the graph mutex for its pull as every
// walker does.
class InConnectorThreads : public pf_test::GraphEvent, public InConnector {};

TEST_F(InConnectorThreads, ConcurrentMergesOfOneInputStaySound)
{
    ValueInst* sink = Sink(FloatArray);
    for (int i = 0; i < 3; ++i) {
        ValueInst* source = Source(FloatArray);
        // Constant sources of 1, 2 and 3 make each of the 64 merged elements 1 + 2 + 3 = 6.
        source->m_floats.assign(64, float(i + 1));
        Connect(source, 0, sink, 0);
    }
    CInConnector* in = sink->m_inputs[0];
    auto pull = [&] {
        for (int i = 0; i < 500; ++i) {
            // Both threads refill the one array the input keeps, so the mutex has to cover the
            // whole pull.
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            CFloatArray* merged = in->GetFloatArray(i);
            // ASSERT leaves only this lambda, so a failure ends one thread's loop and the join
            // still happens.
            ASSERT_NE(merged, nullptr);
        }
    };
    {
        // If this thread went on holding the mutex, the other could never take it and join would
        // not return.
        pf::GraphMutexReleaseScope threadsRun;
        std::thread other(pull);
        pull();
        other.join();
    }
    EXPECT_EQ(*in->GetFloatArray(9999), CFloatArray(64, 6.0f));
}

TEST_F(InConnector, FirstLinkAnswersForOtherValues)
{
    // Both instances hold equal rectangles, so the test compares addresses to see which one
    // answered.
    class AreaInst : public ValueInst {
    public:
        using ValueInst::ValueInst;
        Gdiplus::RectF* R2L_GetArea(int, short) override { return &m_area; }
        Gdiplus::RectF m_area{1, 2, 3, 4};
    };
    ValueInst* sink = Sink(Area);
    auto* first = m_module.Add(new AreaInst(&m_synth, &m_module, MakeSymbol(50, {}, {Area})));
    auto* second = m_module.Add(new AreaInst(&m_synth, &m_module, MakeSymbol(50, {}, {Area})));
    Connect(first, 0, sink, 0);
    Connect(second, 0, sink, 0);
    EXPECT_EQ(sink->m_inputs[0]->GetArea(1), &first->m_area);
    EXPECT_EQ(sink->m_inputs[0]->GetSourceType(), Area);
}

TEST_F(InConnector, WindowAreaRestoresTheValuesBeforeEveryLink)
{
    class WndInst : public ValueInst {
    public:
        using ValueInst::ValueInst;
        bool R2L_GetWndArea(int, float& x, float& y, float& w, float& h, short) override
        {
            // Notes the x it was given, then spoils all four values even when it answers false.
            m_seen.push_back(x);
            x += 100;
            y = w = h = -1;
            return m_answer;
        }
        std::vector<float> m_seen;
        bool m_answer = false;
    };
    ValueInst* sink = Sink(View);
    auto* a = m_module.Add(new WndInst(&m_synth, &m_module, MakeSymbol(50, {}, {View})));
    auto* b = m_module.Add(new WndInst(&m_synth, &m_module, MakeSymbol(50, {}, {View})));
    Connect(a, 0, sink, 0);
    Connect(b, 0, sink, 0);
    float x = 1, y = 2, w = 3, h = 4;
    EXPECT_FALSE(sink->m_inputs[0]->GetWndArea(1, x, y, w, h));
    // b saw 1 and not 101, so the values a had changed were put back before b was asked.
    EXPECT_EQ(b->m_seen, (std::vector<float>{1}));
    EXPECT_EQ(x, 1);
    EXPECT_EQ(h, 4);
    b->m_answer = true;
    EXPECT_TRUE(sink->m_inputs[0]->GetWndArea(2, x, y, w, h));
    // b accepted, so its changes stand: 1 + 100, not 201, since a's change was undone first.
    EXPECT_EQ(x, 101);
    EXPECT_EQ(b->m_seen, (std::vector<float>{1, 1}));
}

TEST_F(InConnector, ThreeLinkStreamInputSumsIntoItsSlotAtStageOne)
{
    ValueInst* sink = Sink(Poly);
    std::vector<ValueInst*> sources;
    for (int offset : {0x1050, 0x1060, 0x1070}) {
        sources.push_back(Source(Poly));
        sources.back()->m_offset = offset;
        Connect(sources.back(), 0, sink, 0);
    }
    CInConnector* in = sink->m_inputs[0];
    int offset = 0x2000;
    in->AllocateOffsets(1, offset);
    // The repeat under stamp 1 must not reserve a second slot. One slot is 16 bytes, four floats,
    // so the offset moves from 0x2000 to 0x2010 once.
    in->AllocateOffsets(1, offset);
    EXPECT_EQ(offset, 0x2010);
    // With several links the offset is that of the sum slot, not of a source.
    EXPECT_EQ(in->GetOffset(), 0x2000);

    pf::CodeSink code = pf::CodeSink::Growable();
    in->Compile(1, nullptr, 1, code);
    const std::vector<uint8_t> expected = {
        0x0F, 0x28, 0x85, 0x50, 0x10, 0x00, 0x00, // movaps xmm0,[ebp+1050h]
        0x0F, 0x58, 0x85, 0x60, 0x10, 0x00, 0x00, // addps xmm0,[ebp+1060h]
        0x0F, 0x58, 0x85, 0x70, 0x10, 0x00, 0x00, // addps xmm0,[ebp+1070h]
        0x0F, 0x29, 0x85, 0x00, 0x20, 0x00, 0x00, // movaps [ebp+2000h],xmm0
    };
    EXPECT_EQ(code.Bytes(), expected);
    EXPECT_EQ(code.Position(), 28u);
    // The first link compiled once before the pass test and once in it.
    EXPECT_EQ(sources[0]->m_compiles, (std::vector<int>{1, 1}));
    EXPECT_EQ(sources[2]->m_compiles, (std::vector<int>{1}));

    // The same pass and stage again: only the first link, no code.
    in->Compile(1, nullptr, 1, code);
    EXPECT_EQ(code.Position(), 28u);
    // Other stages compile but write no sum.
    in->Compile(1, nullptr, 2, code);
    EXPECT_EQ(code.Position(), 28u);
    // Stage 1 was repeated and left no second 1 here, but stage 2 got through under the same
    // stamp, so a pass is told by stamp and stage together.
    EXPECT_EQ(sources[2]->m_compiles, (std::vector<int>{1, 2}));
    in->Compile(1, nullptr, 9, code); // no such stage
    EXPECT_EQ(code.Position(), 28u);
}

TEST_F(InConnector, StreamCallsFollowTheLinkCountAndTheType)
{
    ValueInst* single = Sink(Mono);
    ValueInst* source = Source(Mono);
    source->m_offset = 4176;
    Connect(source, 0, single, 0);
    // A single link needs no sum slot: the input answers with the source's own offset.
    EXPECT_EQ(single->m_inputs[0]->GetOffset(), 4176);
    pf::CodeSink code = pf::CodeSink::Growable();
    single->m_inputs[0]->Compile(1, nullptr, 1, code);
    EXPECT_EQ(code.Position(), 0u); // one link never adds code

    // A Float input takes no part in the stream calls.
    ValueInst* value = Sink(Float);
    Connect(Source(Float), 0, value, 0);
    Connect(Source(Float), 0, value, 0);
    int offset = 100;
    value->m_inputs[0]->AllocateOffsets(1, offset);
    value->m_inputs[0]->Compile(1, nullptr, 1, code);
    // Two links would call for a sum slot, but only on a stream input; nothing is reserved here.
    EXPECT_EQ(offset, 100);
    EXPECT_EQ(value->m_inputs[0]->GetOffset(), 0);
    EXPECT_EQ(code.Position(), 0u);

    // Several links: sound initialisation once per pass and lane.
    ValueInst* sum = Sink(Poly);
    ValueInst* s1 = Source(Poly);
    ValueInst* s2 = Source(Poly);
    Connect(s1, 0, sum, 0);
    Connect(s2, 0, sum, 0);
    CInitDataContext context;
    sum->m_inputs[0]->InitData(3, &context);
    for (int lane : {0, 0, 1, 1, 2})
        sum->m_inputs[0]->InitSound(3, nullptr, lane);
    // The repeats of lanes 0 and 1 are dropped. Testing the stamp alone would also have lost lanes
    // 1 and 2.
    EXPECT_EQ(s1->m_initSounds, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(s2->m_initSounds, (std::vector<int>{0, 1, 2}));
}

// A bus output with named elements. Names are appended without clearing the list, so those of
// several sources can collect in one, and only "b" has an offset of its own.
class BusSource : public ValueInst {
public:
    using ValueInst::ValueInst;
    void R2L_BusGetNames(int, CStringArray* list, short) override
    {
        for (const CString& name : m_names)
            list->push_back(name);
    }
    int R2L_BusGetOffset(CString name, short) override { return name == "b" ? m_offsetB : 0; }
    CStringArray m_names;
    int m_offsetB = 0;
};

TEST_F(InConnector, BusInputGivesEveryElementASumSlot)
{
    ValueInst* sink = Sink(Bus);
    auto* first = m_module.Add(new BusSource(&m_synth, &m_module, MakeSymbol(50, {}, {Bus})));
    auto* second = m_module.Add(new BusSource(&m_synth, &m_module, MakeSymbol(50, {}, {Bus})));
    first->m_names = {"a", "b"};
    second->m_names = {"b"};
    first->m_offsetB = 0x40;
    second->m_offsetB = 0x80;
    Connect(first, 0, sink, 0);
    Connect(second, 0, sink, 0);
    CInConnector* in = sink->m_inputs[0];

    int offset = 0x100;
    in->BusAllocateOffsets("b", 1, offset);
    in->BusAllocateOffsets("b", 1, offset);
    // The names add up to "a", "b", "b". Each entry gets 16 bytes even though only "b" was asked
    // for: 0x100 + 3 * 0x10 = 0x130, with the second call adding nothing.
    EXPECT_EQ(offset, 0x130);
    EXPECT_EQ(in->BusGetOffset("a"), 0x100);
    EXPECT_EQ(in->BusGetOffset("b"), 0x110); // the first entry of the name
    EXPECT_EQ(in->BusGetOffset("none"), 0);

    pf::CodeSink code = pf::CodeSink::Growable();
    in->BusCompile("b", 1, nullptr, 1, code);
    // The same load, add and store as in the stream sum: 0x40 plus 0x80, the two offsets of "b",
    // into its slot at 0x110.
    const std::vector<uint8_t> expected = {
        0x0F, 0x28, 0x85, 0x40, 0x00, 0x00, 0x00,
        0x0F, 0x58, 0x85, 0x80, 0x00, 0x00, 0x00,
        0x0F, 0x29, 0x85, 0x10, 0x01, 0x00, 0x00,
    };
    EXPECT_EQ(code.Bytes(), expected);
}

// A stream component of the collection walk: it enters itself once per stamp
// from either direction and walks on across its other connectors.
class StreamInst : public ValueInst {
public:
    using ValueInst::ValueInst;
    void L2R_GetCompileInsts(int stamp, CInstPtrArray* list, short) override { Enter(stamp, list); }
    void R2L_GetCompileInsts(int stamp, CInstPtrArray* list, short) override { Enter(stamp, list); }
    void Enter(int stamp, CInstPtrArray* list)
    {
        // Counted before the stamp test, so that refused visits show as well.
        ++m_visits;
        if (stamp == m_lastPropagationStamp)
            return;
        // Set before walking on: the walk goes both ways along links, and an instance that did not
        // yet carry the stamp could be entered and listed again.
        m_lastPropagationStamp = stamp;
        list->push_back(this);
        for (CInConnector* input : m_inputs)
            input->CollectCompileInsts(stamp, list);
        for (COutConnector* output : m_outputs)
            output->GetCompileInsts(stamp, list);
    }
    int m_visits = 0;
};

TEST_F(InConnector, CompileCollectionCrossesEveryLinkOncePerStamp)
{
    // a -> b -> d and a -> c -> d, all Poly; e hangs off b by a Float link.
    auto make = [&](std::vector<int> inputs, std::vector<int> outputs) {
        return m_module.Add(new StreamInst(&m_synth, &m_module, MakeSymbol(50, inputs, outputs)));
    };
    StreamInst* a = make({}, {Poly});
    StreamInst* b = make({Poly}, {Poly, Float});
    StreamInst* c = make({Poly}, {Poly});
    StreamInst* d = make({Poly, Poly}, {});
    StreamInst* e = make({Float}, {});
    std::vector<CLink*> links = {Connect(a, 0, b, 0), Connect(a, 0, c, 0), Connect(b, 0, d, 0),
                                 Connect(c, 0, d, 1)};
    Connect(b, 1, e, 0);

    CInstPtrArray list;
    d->m_inputs[0]->GetCompileInsts(500, &list);
    ASSERT_EQ(list.size(), 4u);
    for (CInstBase* inst : {static_cast<CInstBase*>(a), static_cast<CInstBase*>(b),
                            static_cast<CInstBase*>(c), static_cast<CInstBase*>(d)})
        EXPECT_EQ(std::count(list.begin(), list.end(), inst), 1);
    for (CLink* link : links)
        EXPECT_EQ(link->GetTriggerStamp(), 500);
    EXPECT_EQ(e->m_visits, 0); // a Float output takes no part
    // Each component was reached once per link that leads to it.
    EXPECT_EQ(a->m_visits, 1);
    // The starting call enters d once and the walk comes back to it along one link. The stamp test
    // in Enter keeps the second visit out of the list.
    EXPECT_EQ(d->m_visits, 2);

    // A Float input asks nobody.
    CInstPtrArray none;
    // A fresh stamp, so the empty list is due to the type and not to a stamp already used.
    e->m_inputs[0]->GetCompileInsts(501, &none);
    EXPECT_TRUE(none.empty());
}

TEST_F(InConnector, LinkChangesNotifyTheOwner)
{
    ValueInst* sink = Sink(Float);
    ValueInst* source = Source(Float);
    CLink* link = Connect(source, 0, sink, 0);
    CInConnector* in = sink->m_inputs[0];

    in->OnLinksChanged();
    ASSERT_EQ(sink->m_triggers.size(), 1u);
    EXPECT_EQ(sink->m_triggers[0].index, 0);
    EXPECT_EQ(sink->m_inLinkChanged, (std::vector<short>{0}));
    EXPECT_EQ(sink->m_linkChanged.size(), 1u);
    EXPECT_EQ(sink->m_relinkInLinks.size(), 1u);
    // Three new stamps, in order.
    EXPECT_EQ(sink->m_linkChanged[0], sink->m_triggers[0].stamp + 1);
    EXPECT_EQ(sink->m_relinkInLinks[0], sink->m_triggers[0].stamp + 2);

    // The last link gone: no trigger, the three notices all the same.
    link->Disable(true);
    EXPECT_EQ(sink->m_triggers.size(), 1u);
    EXPECT_EQ(sink->m_inLinkChanged.size(), 2u);
    EXPECT_EQ(sink->m_linkChanged.size(), 2u);
    EXPECT_EQ(sink->m_relinkInLinks.size(), 2u);
    delete link; // a disabled link belongs to whoever disabled it

    // Outside an engine nothing happens.
    ValueInst loose(nullptr, nullptr, MakeSymbol(50, {Float}, {}));
    loose.m_inputs[0]->OnLinksChanged();
    EXPECT_TRUE(loose.m_inLinkChanged.empty());
}

TEST_F(InConnector, PushesReachTheOwnerWithTheInputIndex)
{
    ValueInst* sink = NewInst({Float, Midi}, {});
    ValueInst* source = Source(Midi);
    Connect(source, 0, sink, 1);
    // The sink must see its own input index 1, not the source's output index 0, and the stamp
    // unchanged.
    source->m_outputs[0]->SendTrigger(5);
    ASSERT_EQ(sink->m_triggers.size(), 1u);
    EXPECT_EQ(sink->m_triggers[0].index, 1);
    EXPECT_EQ(sink->m_triggers[0].stamp, 5);

    // Without an owner a push has nobody to reach, and the queries answer false or 0.
    CInConnector loose(nullptr, 0, 0);
    loose.Trigger(1);
    EXPECT_FALSE(loose.HitTest(0, 1, 0, 0));
    EXPECT_EQ(loose.GetMouseCursor(1, 0, 0), 0);
    EXPECT_EQ(loose.GetX(), 0);
}

// The input's [rt] calls, made as an audio callback makes them.
TEST_F(InConnector, RealTimeCallsTakeNoLockAndAllocateNothing)
{
    ValueInst* sink = Sink(Float);
    CInConnector* in = sink->m_inputs[0];
    pf_test::ExpectConnectorRealTimeCalls(in, sink, Float);
}

} // namespace
