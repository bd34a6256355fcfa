/*
 * Exercises an output connector from both of its sides. Pulls ask it for its owner's value in some
 * type, while triggers, mouse events, queries and type requests travel along its links. Other
 * tests bind the output to sound processes, where its value is written into slots of a data block
 * at an allocated offset and written again on a trigger. Many calls carry a stamp, and a call
 * repeated with the same stamp is expected to do nothing, so the tests raise the stamp whenever
 * they want a new pass.
 */
#include "core/graph/OutConnector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "codegen/languages/Code.h"
#include "core/GraphTestSupport.h"
#include "core/graph/BindingPool.h"
#include "core/graph/InitDataContext.h"
#include "components/shared/SmallContainers.h"
#include "support/GraphEvent.h"

namespace {

using namespace pf::conn;
using pf_test::GraphTest;
using pf_test::TestSoundProcess;
using pf_test::ValueInst;

// Lends the list's own storage instead of a copy, so the pointer is good only while the list
// lives. The returned count is the number of floats that may be read through it.
int ViewList(const CFloatBuffer* list, const float** values)
{
    *values = list->m_pData;
    return list->m_count;
}

// The graph core only passes the records' pointers and reads them through
// the hooks; this one shows a text the test puts into the block.
CString DumpCode(CCode* code)
{
    return code->m_declText;
}

// Answers list and code pulls with records it holds itself, so a test fills the record and then
// reads it back through the output. With m_hasList off the list pull returns null, which stands
// for an owner without a list.
class RecordInst : public ValueInst {
public:
    using ValueInst::ValueInst;
    CFloatBuffer* R2L_GetFloatList(int, short) override { return m_hasList ? &m_list : nullptr; }
    CCode* R2L_GetCodeObject(int, short) override { return &m_code; }
    CFloatBuffer m_list{3};
    bool m_hasList = true;
    CCode m_code;
};

class OutConnector : public GraphTest {
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        // The hooks are set after the base fixture is up and cleared before it goes down, so they
        // do not outlast the test that needs them.
        pf::SetValueRecordHooks(DumpCode, ViewList);
    }
    void TearDown() override
    {
        pf::SetValueRecordHooks(nullptr, nullptr);
        GraphTest::TearDown();
    }

    // The component has no inputs and one output, which a test finds as m_outputs[0]. The module
    // keeps the pointer, so a test that deletes the component must also clear the module's entry.
    RecordInst* NewRecordInst(int outputType)
    {
        return m_module.Add(new RecordInst(&m_synth, &m_module, MakeSymbol(50, {}, {outputType})));
    }
};

TEST_F(OutConnector, ConvertsTheOwnersValueToTheAskedType)
{
    // The first five fields are the output type and the four values the owner holds; the rest are
    // what the pulls must return.
    struct Case {
        int type;
        float f;
        int i;
        const char* s;
        bool b;
        float asFloat;
        int asInt;
        bool asBool;
        const char* asString;
    };
    // A float becomes an integer by dropping its fraction, except just beside a whole number: 1.5
    // gives 1 but 2.99999 gives 3. It is true when not zero, so -0.5 is true although its integer
    // is 0. A string gives the number it starts with, "3.5abc" being 3.5 and then 3, but is true
    // only for words such as "yes", "On" or "t"; "1" is false. A Trigger output ignores what its
    // owner holds, and an Area output passes each of the four answers through unconverted, 4.5
    // beside 9.
    const Case cases[] = {
        {Float, 2.99999f, 0, "", false, 2.99999f, 3, true, "2.99999"},
        {Float, -2.99999f, 0, "", false, -2.99999f, -3, true, "-2.99999"},
        {Float, -0.5f, 0, "", false, -0.5f, 0, true, "-0.5"},
        {Float, 1.5f, 0, "", false, 1.5f, 1, true, "1.5"},
        {Float, 0.0f, 0, "", false, 0.0f, 0, false, "0"},
        {Int, 0.0f, -7, "", false, -7.0f, -7, true, "-7"},
        {Boolean, 0.0f, 0, "", true, 1.0f, 1, true, "True"},
        {Boolean, 0.0f, 0, "", false, 0.0f, 0, false, "False"},
        {String, 0.0f, 0, "3.5abc", false, 3.5f, 3, false, "3.5abc"},
        {String, 0.0f, 0, "yes", false, 0.0f, 0, true, "yes"},
        {String, 0.0f, 0, "On", false, 0.0f, 0, true, "On"},
        {String, 0.0f, 0, "t", false, 0.0f, 0, true, "t"},
        {String, 0.0f, 0, "1", false, 1.0f, 1, false, "1"},
        {String, 0.0f, 0, "  -12x", false, -12.0f, -12, false, "  -12x"},
        {Trigger, 5.0f, 5, "x", true, 0.0f, 0, false, ""},
        {Area, 4.5f, 9, "area", true, 4.5f, 9, true, "area"},
    };
    for (const Case& c : cases) {
        // Each row gets a component of its own, so no value of an earlier row can be left in it.
        RecordInst* inst = NewRecordInst(c.type);
        inst->m_float = c.f;
        inst->m_int = c.i;
        inst->m_string = c.s;
        inst->m_bool = c.b;
        COutConnector* out = inst->m_outputs[0];
        const std::string label = std::to_string(c.type) + " " + c.s;
        EXPECT_FLOAT_EQ(out->GetFloat(1), c.asFloat) << label;
        EXPECT_EQ(out->GetInt(1), c.asInt) << label;
        EXPECT_EQ(out->GetBoolean(1), c.asBool) << label;
        EXPECT_STREQ(out->GetString(1, 0), c.asString) << label;
    }
}

// A numeric pull of an array or list gives its element count, not a value, and a string pull gives
// one line for each element, with CR LF after the last one too.
TEST_F(OutConnector, ArrayListAndCodeOutputsConvertToCountsAndLines)
{
    RecordInst* floats = NewRecordInst(FloatArray);
    floats->m_floats = {1.5f, -2.0f};
    EXPECT_FLOAT_EQ(floats->m_outputs[0]->GetFloat(1), 2.0f);
    EXPECT_EQ(floats->m_outputs[0]->GetInt(1), 2);
    // Array elements are printed with six decimals, unlike a Float output, whose 1.5 reads "1.5".
    EXPECT_STREQ(floats->m_outputs[0]->GetString(1, 0), "1.500000\r\n-2.000000\r\n");

    RecordInst* ints = NewRecordInst(IntArray);
    ints->m_ints = {3, -4};
    EXPECT_STREQ(ints->m_outputs[0]->GetString(1, 0), "3\r\n-4\r\n");

    RecordInst* strings = NewRecordInst(StringArray);
    // The empty third string still counts and still gets its line end, so the text closes with two
    // CR LF pairs in a row.
    strings->m_strings = {"a", "bc", ""};
    EXPECT_EQ(strings->m_outputs[0]->GetInt(1), 3);
    EXPECT_STREQ(strings->m_outputs[0]->GetString(1, 0), "a\r\nbc\r\n\r\n");
    // Without arrays the owner has nothing to count, and the pulls give 0 and an empty text
    // instead of failing.
    strings->m_hasArrays = false;
    EXPECT_EQ(strings->m_outputs[0]->GetInt(1), 0);
    EXPECT_STREQ(strings->m_outputs[0]->GetString(1, 0), "");

    RecordInst* graph = NewRecordInst(Graph);
    graph->m_list.m_pData[0] = 0.25f;
    graph->m_list.m_pData[1] = 1.0f;
    graph->m_list.m_pData[2] = 2.0f;
    // The 3 is the length m_list was built with; the values 0.25, 1 and 2 show up only in the
    // text.
    EXPECT_FLOAT_EQ(graph->m_outputs[0]->GetFloat(1), 3.0f);
    EXPECT_STREQ(graph->m_outputs[0]->GetString(1, 0), "0.250000\r\n1.000000\r\n2.000000\r\n");
    // From here R2L_GetFloatList returns null, which must count as an empty list.
    graph->m_hasList = false;
    EXPECT_EQ(graph->m_outputs[0]->GetInt(1), 0);

    RecordInst* code = NewRecordInst(Code);
    // The text comes back through the DumpCode hook unchanged, its trailing space included.
    code->m_code.m_declText = "***** Init ***** ";
    EXPECT_STREQ(code->m_outputs[0]->GetString(1, 0), "***** Init ***** ");
}

TEST_F(OutConnector, WithoutOwnerEveryPullIsNeutral)
{
    // A null owner is allowed: numbers come back as 0, the area as null and texts as empty.
    COutConnector out(nullptr, 1, 2);
    out.SetType(Float);
    EXPECT_EQ(out.GetFloat(1), 0.0f);
    EXPECT_EQ(out.GetInt(1), 0);
    EXPECT_FALSE(out.GetBoolean(1));
    EXPECT_TRUE(out.GetString(1, 0).IsEmpty());
    EXPECT_EQ(out.GetArea(1), nullptr);
    EXPECT_EQ(out.GetOffset(), 0);
    // Both coordinates read 1 although the constructor was given 1 and 2, so without an owner they
    // are not simply those two arguments.
    EXPECT_EQ(out.GetX(), 1);
    EXPECT_EQ(out.GetY(), 1);
    EXPECT_TRUE(out.GetName().IsEmpty());
}

TEST_F(OutConnector, SetTypeAcceptsOnlyCodesWithATemplate)
{
    COutConnector out(nullptr, 0, 0, Float); // the code argument is not applied
    EXPECT_EQ(out.GetType(), 0);
    // A refused code is reported as 0, which is also the type of an untyped output; an accepted
    // one comes back as itself.
    for (int code : {-1, 0, 45, 99, 100, 1000})
        EXPECT_EQ(out.SetType(code), 0) << code;
    EXPECT_EQ(out.SetType(Poly), Poly);
    int a = 0, r = 0, g = 0, b = 0;
    EXPECT_TRUE(out.GetLinkColour(a, r, g, b));
    out.SetType(0);
    // The 7 is a marker: it must still be there after the query fails, which shows that a was not
    // written.
    a = 7;
    EXPECT_FALSE(out.GetLinkColour(a, r, g, b));
    EXPECT_EQ(a, 7);
}

TEST_F(OutConnector, LinksKeepingTheirStoredOrderAreSortedOnceAndStably)
{
    ValueInst* source = NewInst({}, {Float});
    ValueInst* sink = NewInst({Float, Float, Float}, {});
    COutConnector* out = source->m_outputs[0];
    std::vector<CLink*> links;
    // The orders differ from the arrival order on purpose, so that appending and sorting give
    // different lists.
    const BYTE stored[] = {2, 0, 1};
    for (int i = 0; i < 3; ++i) {
        CLink* link = new CLink(&m_module);
        m_module.AddContentLink(link);
        link->m_indexOnOutput = stored[i];
        // With these flags AddLink appends and returns the position, 0, 1 and 2, while the link
        // keeps the order it already carries.
        EXPECT_EQ(out->AddLink(link, false, true), i);
        links.push_back(link);
        // The end is set without joining its list, as the loader does.
        link->SetEnd(sink->m_inputs[size_t(i)]);
    }
    // Appended in arrival order, each with the order it carries.
    EXPECT_EQ(out->GetLinks(), links);
    // The orders 2, 0, 1 bring the second link to the front, then the third, then the first. That
    // first link still carries 2, which is now its position as well.
    out->SortLinksByStoredOrder();
    EXPECT_EQ(out->GetLinks(), (std::vector<CLink*>{links[1], links[2], links[0]}));
    EXPECT_EQ(links[0]->m_indexOnOutput, 2);

    // Equal stored orders keep their arrival order.
    ValueInst* second = NewInst({}, {Float});
    CLink* x = new CLink(&m_module);
    CLink* y = new CLink(&m_module);
    m_module.AddContentLink(x);
    m_module.AddContentLink(y);
    x->m_indexOnOutput = y->m_indexOnOutput = 0;
    second->m_outputs[0]->AddLink(x, false, true);
    second->m_outputs[0]->AddLink(y, false, true);
    second->m_outputs[0]->SortLinksByStoredOrder();
    EXPECT_EQ(second->m_outputs[0]->GetLinks(), (std::vector<CLink*>{x, y}));
    // These links were attached by hand, so they are taken off by hand: first from the output's
    // list, then, for those that have one, by clearing the end. No half-made connection is left
    // for the teardown.
    second->m_outputs[0]->RemoveLink(x);
    second->m_outputs[0]->RemoveLink(y);
    for (CLink* link : links) {
        out->RemoveLink(link);
        link->SetEnd(nullptr);
    }
}

// Notes the root's fan-out depth and the thread's fan-out state at the moment a trigger arrives,
// before the base class handles it. The two lists grow in step, one entry for each trigger.
class DepthProbe : public ValueInst {
public:
    using ValueInst::ValueInst;
    void L2R_TriggerId(int stamp, short index) override
    {
        m_depths.push_back(GetRoot()->GetFanOutDepth());
        m_inFanOut.push_back(InTriggerFanOut());
        ValueInst::L2R_TriggerId(stamp, index);
    }
    std::vector<int> m_depths;
    std::vector<bool> m_inFanOut;
};

TEST_F(OutConnector, TriggerToSeveralLinksRaisesTheFanOutDepthWhileTheyRun)
{
    ValueInst* source = NewInst({}, {Trigger, Trigger});
    auto* probe = m_module.Add(new DepthProbe(&m_synth, &m_module, MakeSymbol(50, {Trigger}, {})));
    Connect(source, 0, probe, 0);
    source->m_outputs[0]->SendTrigger(1);
    // One link alone is no fan-out: the sink runs at depth 0.
    EXPECT_EQ(probe->m_depths, (std::vector<int>{0}));
    EXPECT_EQ(probe->m_inFanOut, (std::vector<bool>{false}));

    Connect(source, 1, probe, 0);
    Connect(source, 1, probe, 0);
    Connect(source, 1, probe, 0);
    source->m_outputs[1]->SendTrigger(2);
    // The leading 0 is left from the first trigger. The three links of the second output each see
    // depth 1, not 1, 2 and 3, so the depth does not grow with the number of links.
    EXPECT_EQ(probe->m_depths, (std::vector<int>{0, 1, 1, 1}));
    EXPECT_EQ(probe->m_inFanOut.back(), true);
    // The depth must be back at 0 once the links have run, or later triggers would look as if they
    // ran inside a fan-out.
    EXPECT_EQ(m_synth.GetFanOutDepth(), 0);
}

TEST_F(OutConnector, MouseEventRunsFromTheLastLinkAndStopsWhenHandled)
{
    ValueInst* source = NewInst({}, {View});
    ValueInst* first = NewInst({View}, {});
    ValueInst* second = NewInst({View}, {});
    ValueInst* third = NewInst({View}, {});
    Connect(source, 0, first, 0);
    Connect(source, 0, second, 0);
    Connect(source, 0, third, 0);
    CMouseEvent event;
    event.kind = 1;
    source->m_outputs[0]->MouseEvent(1, &event);
    // As long as no end handles the event, all three receive it.
    EXPECT_EQ(first->m_mouse.size() + second->m_mouse.size() + third->m_mouse.size(), 3u);

    // With the middle end handling it, the event goes to the third, then the second, and never
    // reaches the first. The lists are emptied beforehand so that they show this one event only.
    second->m_handleMouse = true;
    first->m_mouse.clear();
    second->m_mouse.clear();
    third->m_mouse.clear();
    source->m_outputs[0]->MouseEvent(2, &event);
    EXPECT_EQ(third->m_mouse.size(), 1u);
    EXPECT_EQ(second->m_mouse.size(), 1u);
    EXPECT_TRUE(first->m_mouse.empty());
    // No expectation follows a null event; the call only has to return.
    source->m_outputs[0]->MouseEvent(3, nullptr);
}

// An end that answers the running, hit, cursor and rule queries with set
// values and counts how often it is asked.
class AnswerInst : public ValueInst {
public:
    using ValueInst::ValueInst;
    // The comma operator counts the call first and then yields the set answer, so m_asked grows
    // whatever the answer is.
    bool L2R_AmIRunning(int, short) override { return ++m_asked, m_yes; }
    bool L2R_HitTest(int, int, float, float, short) override { return ++m_asked, m_yes; }
    int L2R_GetMouseCursor(int, short, float, float) override { return ++m_asked, m_cursor; }
    CRule* L2R_GetRule(int, short) override { return ++m_asked, m_rule; }
    int m_asked = 0;
    bool m_yes = false;
    int m_cursor = -1;
    CRule* m_rule = nullptr;
};

TEST_F(OutConnector, QueriesDownTheLinksStopAsTheirRuleSays)
{
    ValueInst* source = NewInst({}, {View});
    COutConnector* out = source->m_outputs[0];
    // With no links the queries have neutral answers: false, false, -1 for no cursor and null for
    // no rule.
    EXPECT_FALSE(out->AmIRunning(1));
    EXPECT_FALSE(out->HitTest(0, 1, 0, 0));
    EXPECT_EQ(out->GetMouseCursor(1, 0, 0), -1);
    EXPECT_EQ(out->GetRule(1), nullptr);

    // In link order: one that says no, then two that say yes.
    std::vector<AnswerInst*> ends;
    for (int i = 0; i < 3; ++i) {
        ends.push_back(m_module.Add(new AnswerInst(&m_synth, &m_module, MakeSymbol(50, {View}, {}))));
        // The first end says no and has cursor -1; the next two say yes with cursors 11 and 12, so
        // the result tells which end answered.
        ends.back()->m_yes = i > 0;
        ends.back()->m_cursor = i > 0 ? 10 + i : -1;
        // The pointers are made-up addresses, 0x100, 0x200 and 0x300. They may be compared but
        // never dereferenced.
        ends.back()->m_rule = reinterpret_cast<CRule*>(uintptr_t(0x100 * (i + 1)));
        Connect(source, 0, ends.back(), 0);
    }
    // Returns the counts in link order and sets them back to 0, so each check sees just the query
    // made right before it.
    auto asked = [&] {
        std::vector<int> counts;
        for (AnswerInst* end : ends) {
            counts.push_back(end->m_asked);
            end->m_asked = 0;
        }
        return counts;
    };
    // The second end has already said yes, yet the third is still asked. A version that stopped
    // early would give the same result but fail the count.
    EXPECT_TRUE(out->AmIRunning(2));
    EXPECT_EQ(asked(), (std::vector<int>{1, 1, 1})) << "every link is asked";
    EXPECT_TRUE(out->HitTest(0, 3, 1, 1));
    EXPECT_EQ(asked(), (std::vector<int>{1, 1, 0})) << "up to the first yes";
    // The -1 of the first end is passed over, and the 11 of the second ends the search before 12
    // is seen.
    EXPECT_EQ(out->GetMouseCursor(4, 1, 1), 11);
    EXPECT_EQ(asked(), (std::vector<int>{1, 1, 0})) << "up to the first cursor";
    EXPECT_EQ(out->GetRule(5), reinterpret_cast<CRule*>(uintptr_t(0x100)));
    EXPECT_EQ(asked(), (std::vector<int>{1, 0, 0})) << "the first link only";
}

// The notice reaches the sink through Poly, Mono, Mono4 and Stream outputs. The boolean and
// integer kinds listed, Float and Template hold it back, which shows as an empty record in the
// sink.
TEST_F(OutConnector, RelinkOfInputLinksCrossesOnlyAudioStreamOutputs)
{
    const struct {
        int type;
        bool passes;
    } cases[] = {
        {Poly, true},         {Mono, true},         {Mono4, true},  {Stream, true},
        {PolyBoolean, false}, {MonoBoolean, false}, {PolyInt, false}, {StreamBoolean, false},
        {Float, false},       {Template, false},
    };
    for (const auto& c : cases) {
        ValueInst* source = NewInst({}, {c.type});
        ValueInst* sink = NewInst({c.type}, {});
        Connect(source, 0, sink, 0);
        source->m_outputs[0]->RelinkInLinksChanged(7);
        EXPECT_EQ(sink->m_relinkInLinks.size(), c.passes ? 1u : 0u) << c.type;
    }
}

// Serves at either end of a link. As the owner of an output it logs each type request before the
// base class acts on it; as a sink it answers the wanted-type query with m_wanted, where 0 means
// no wish.
class TypeRecorder : public ValueInst {
public:
    using ValueInst::ValueInst;
    void R2L_SetInOutType(int stamp, int type, short index) override
    {
        m_types.push_back(type);
        ValueInst::R2L_SetInOutType(stamp, type, index);
    }
    int L2R_GetWantedType(int, short) override { return m_wanted; }
    std::vector<int> m_types;
    int m_wanted = 0;
};

TEST_F(OutConnector, TypeRequestsAndDownstreamTypes)
{
    auto* source = m_module.Add(new TypeRecorder(&m_synth, &m_module, MakeSymbol(50, {}, {Stream})));
    source->m_outputs[0]->SetInOutType(1, Poly);
    EXPECT_TRUE(source->m_types.empty()); // no link: nothing

    auto* adaptive = m_module.Add(new TypeRecorder(&m_synth, &m_module, MakeSymbol(50, {Template}, {})));
    auto* mono = m_module.Add(new TypeRecorder(&m_synth, &m_module, MakeSymbol(50, {Mono}, {})));
    Connect(source, 0, adaptive, 0);
    source->m_outputs[0]->SetInOutType(2, Poly);
    // Now that a link exists, the request made at the output arrives at the component that owns
    // the output.
    EXPECT_EQ(source->m_types, (std::vector<int>{Poly}));

    EXPECT_EQ(source->m_outputs[0]->GetDownstreamType(), 0);
    adaptive->m_wanted = Template;
    // A wish for Template names no definite type, so it counts like no wish.
    EXPECT_EQ(source->m_outputs[0]->GetDownstreamType(), 0);
    Connect(source, 0, mono, 0);
    // The mono component's m_wanted is still 0, so Mono comes from the type of its input.
    EXPECT_EQ(source->m_outputs[0]->GetDownstreamType(), Mono);
    adaptive->m_wanted = Poly;
    // With the first link wanting Poly and the second giving Mono, the answer is Poly.
    EXPECT_EQ(source->m_outputs[0]->GetDownstreamType(), Poly);
}

TEST_F(OutConnector, ValueOutputAllocatesItsSlotOncePerPass)
{
    ValueInst* inst = NewInst({}, {Float, Mono});
    int offset = 4176;
    inst->m_outputs[0]->AllocateOffsets(7, offset);
    // The stamp 7 was already used, so this call moves nothing. One slot takes 16 bytes, room for
    // four lanes of 4-byte floats: 4176 + 16 = 4192.
    inst->m_outputs[0]->AllocateOffsets(7, offset);
    EXPECT_EQ(offset, 4192);
    EXPECT_EQ(inst->m_outputs[0]->GetOffset(), 4176);
    // A new stamp starts a new pass, in which the output takes a fresh slot at 4192 and moves the
    // running offset on to 4208.
    inst->m_outputs[0]->AllocateOffsets(8, offset);
    EXPECT_EQ(offset, 4208);
    EXPECT_EQ(inst->m_outputs[0]->GetOffset(), 4192);

    // Any other type asks its owner.
    inst->m_offset = 1234;
    // The running offset stays at 4208, because this output takes no slot of its own and reports
    // its owner's 1234.
    inst->m_outputs[1]->AllocateOffsets(9, offset);
    EXPECT_EQ(offset, 4208);
    EXPECT_EQ(inst->m_outputs[1]->GetOffset(), 1234);

    CInitDataContext context;
    inst->m_outputs[0]->InitData(9, &context);
    // The repeated stamp must not enter the output in the context a second time.
    inst->m_outputs[0]->InitData(9, &context);
    EXPECT_EQ(context.m_valueOutputs, (std::vector<COutConnector*>{inst->m_outputs[0]}));
}

TEST_F(OutConnector, BindingWritesEveryLaneAndTriggersRefreshEverySlot)
{
    ValueInst* inst = NewInst({}, {Float});
    ValueInst* sink = NewInst({Float}, {});
    Connect(inst, 0, sink, 0);
    COutConnector* out = inst->m_outputs[0];
    inst->m_float = 0.75f;
    int offset = 4176;
    out->AllocateOffsets(1, offset);

    TestSoundProcess first, second;
    // The dump prints slot addresses as decimal ints, and the expected text below casts one to
    // int, so the block must lie below 2 GB for the two to agree.
    ASSERT_LT(reinterpret_cast<uintptr_t>(first.GetDataBlock()), uintptr_t(1) << 31);
    // The data pass of the same stamp does not count as lane 0's binding.
    CInitDataContext context;
    out->InitData(2, &context);
    for (int lane = 0; lane < 4; ++lane)
        out->InitSound(2, &first, lane);
    out->InitSound(2, &first, 3); // the same pass and lane again: nothing
    // Binds lane 2 of the second process alone, which is the float at 4176 + 2 * 4.
    out->BindSoundProcess(3, &second, 2, 4);
    // Four lanes of the first process and one of the second; the repeated lane 3 adds none.
    EXPECT_EQ(out->GetBindingCount(), 5);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_FLOAT_EQ(first.SlotAt(4176 + 4 * lane), 0.75f) << lane;
    EXPECT_FLOAT_EQ(second.SlotAt(4176 + 8), 0.75f);
    // Lane 0 of the second process was never bound, so its slot keeps the zero it started with.
    EXPECT_FLOAT_EQ(second.SlotAt(4176), 0.0f);

    inst->m_float = -3.0f;
    // One trigger does two jobs: it writes the new value into all five bound slots and still goes
    // down the link to the sink once.
    out->SendTrigger(m_synth.NextCallId());
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_FLOAT_EQ(first.SlotAt(4176 + 4 * lane), -3.0f) << lane;
    EXPECT_FLOAT_EQ(second.SlotAt(4176 + 8), -3.0f);
    EXPECT_EQ(sink->m_triggers.size(), 1u);

    CString expected;
    expected.Format("**** Output ****\r\nn=5\r\n*(%d)=-3.000000\r\n",
                    int(reinterpret_cast<uintptr_t>(first.GetDataBlock() + 4176)));
    // Only the start of the dump is compared: the heading, the count and the first record, which
    // is lane 0 of the first process.
    EXPECT_EQ(out->GetBindingDump().Left(expected.GetLength()), expected);
    // The input at the far end of the link shows the dump of the output that feeds it.
    EXPECT_STREQ(sink->m_inputs[0]->GetOutputDump(), out->GetBindingDump());
}

TEST_F(OutConnector, ADeletedSoundProcessLeavesNoBinding)
{
    ValueInst* a = NewInst({}, {Int});
    ValueInst* b = NewInst({}, {Boolean});
    int offset = 4176;
    a->m_outputs[0]->AllocateOffsets(1, offset);
    b->m_outputs[0]->AllocateOffsets(1, offset);
    // This process outlives the block below, so its bindings show that only those of the destroyed
    // process go away.
    auto kept = std::make_unique<TestSoundProcess>();
    {
        TestSoundProcess doomed;
        for (int lane = 0; lane < 4; ++lane) {
            a->m_outputs[0]->InitSound(5, &doomed, lane);
            b->m_outputs[0]->InitSound(5, &doomed, lane);
            a->m_outputs[0]->BindSoundProcess(5, kept.get(), lane, 4);
        }
        // Output a has four bindings to each process, 8 together. The doomed process also lists 8,
        // four from a and four from b.
        EXPECT_EQ(a->m_outputs[0]->GetBindingCount(), 8);
        EXPECT_EQ(doomed.GetConnectors().size(), 8u);
    }
    EXPECT_EQ(a->m_outputs[0]->GetBindingCount(), 4);
    EXPECT_EQ(b->m_outputs[0]->GetBindingCount(), 0);
    // An output that was bound once keeps its count line, here with n=0.
    EXPECT_STREQ(b->m_outputs[0]->GetBindingDump(), "**** Output ****\r\nn=0\r\n");
    // An output never bound has no record to count: the heading alone.
    ValueInst* unbound = NewInst({}, {Float});
    EXPECT_STREQ(unbound->m_outputs[0]->GetBindingDump(), "**** Output ****\r\n");

    // A dying output leaves the processes' lists.
    const size_t freeBefore = CBindingPool::Instance().FreeCount();
    delete a;
    // a was the first component added. Its entry is cleared because the module would otherwise
    // still point to the deleted component.
    m_module.m_content[0] = nullptr;
    EXPECT_TRUE(kept->GetConnectors().empty());
    EXPECT_EQ(CBindingPool::Instance().FreeCount(), freeBefore + 4);
}

// Triggers on one thread (holding the graph mutex for each, as a walker
// does) while the test thread unbinds the processes under the engine mutex.
class OutConnectorThreads : public pf_test::GraphEvent, public OutConnector {};

TEST_F(OutConnectorThreads, TriggersAndUnbindingRaceWithoutHarm)
{
    ValueInst* inst = NewInst({}, {Float});
    COutConnector* out = inst->m_outputs[0];
    int offset = 4176;
    out->AllocateOffsets(1, offset);
    inst->m_float = 1.0f;
    std::vector<std::unique_ptr<TestSoundProcess>> processes;
    for (int i = 0; i < 8; ++i) {
        // Eight processes with four lanes each make 32 bindings. Each process has a stamp of its
        // own, 10 to 17, because a repeated stamp and lane would be skipped.
        processes.push_back(std::make_unique<TestSoundProcess>());
        for (int lane = 0; lane < 4; ++lane)
            out->InitSound(10 + i, processes.back().get(), lane);
    }
    {
        // Lets go of the graph mutex for the time the threads run. If the test thread kept it, the
        // other thread would block at its first lock and the join would never return.
        pf::GraphMutexReleaseScope threadsRun;
        std::thread triggers([&] {
            for (int i = 0; i < 2000; ++i) {
                std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
                out->SendTrigger(1000 + i);
            }
        });
        for (auto& process : processes)
            process->UnbindConnectors();
        // The join comes before the scope ends and before the processes are destroyed, so no
        // trigger can run past either.
        triggers.join();
    }
    // However the two threads interleave, all 32 bindings must be gone, and no trigger may bring
    // one back.
    EXPECT_EQ(out->GetBindingCount(), 0);
}

// The output's [rt] calls, made as an audio callback makes them.
TEST_F(OutConnector, RealTimeCallsTakeNoLockAndAllocateNothing)
{
    ValueInst* inst = NewInst({}, {Float});
    COutConnector* out = inst->m_outputs[0];
    pf_test::ExpectConnectorRealTimeCalls(out, inst, Float);
}

} // namespace
