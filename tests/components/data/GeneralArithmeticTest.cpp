// Add, Multiply, Divide and Modulus: their float, int and list answers, the
// trigger rules and the connector types they take from their links.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "components/data/DataTestSupport.h"
#include "components/data/arithmetic/GeneralArithmetic.h"
#include "components/data/values/ScalarValues.h"

namespace pf_data_test {
namespace {

// These tests wire value sources to the inputs of a two-input arithmetic component, pull float,
// int or list answers from its output, and compare the answers and the recorded stamps with
// expected ones. Pulls run right to left and are logged by the sources; triggers run left to right
// and are logged by a probe on the output. Stamps tie the two together, so a test uses a new stamp
// when it wants fresh work and repeats one to show that the repeat is ignored. The later tests
// cover how connectors take their types from links, from a load and from an explicit choice.
class GeneralArithmetic : public DataTest {
protected:
    // The component with a source of the type on each input, linked as the
    // editor links (so the inputs take the sources' types).
    CInstBase* WithSources(short typeId, int type0, int type1, ValueSource*& x, ValueSource*& y)
    {
        CInstBase* inst = Add<CInstBase>(typeId);
        x = NewSource(type0);
        y = NewSource(type1);
        // Linking goes through Link and not Wire because the inputs must take the sources' types
        // before a test pulls or triggers. A component whose inputs stayed Template would not
        // exercise the typed paths, such as the Graph case of Multiply.
        Link(x, 0, inst, 0);
        Link(y, 0, inst, 1);
        return inst;
    }
    // Copies the list so it can be compared by value. A null list and an empty one both come back
    // as an empty vector, so tests that need to tell them apart compare the pointer with nullptr
    // instead.
    static std::vector<float> ListOf(CFloatBuffer* list)
    {
        return list ? std::vector<float>(list->m_pData, list->m_pData + list->m_count)
                    : std::vector<float>();
    }
};

TEST_F(GeneralArithmetic, FloatAndIntAnswers)
{
    struct Case {
        short typeId;
        float x, y;
        float asFloat; // NaN: not a number expected
        int asInt;
    };
    // The int answer is worked out from int operands and is not the float answer converted.
    // Multiply with 2.5 and -2 gives -5 as a float, but 2 * -2 = -4 as an int. Operands saturate
    // on conversion while results wrap: 2147483647 + 1 gives INT_MIN, and 65536 * 65536 gives 0.
    // Int division by zero answers -1, and INT_MIN divided by -1 answers INT_MIN.
    const Case cases[] = {
        {127, 1.5f, 2.25f, 3.75f, 3},           // Add
        {127, 2147483647.0f, 1.0f, 2147483648.0f, INT_MIN},
        {164, 2.5f, -2.0f, -5.0f, -4},           // Multiply
        {164, 65536.0f, 65536.0f, 4294967296.0f, 0},
        {164, -2147483648.0f, -1.0f, 2147483648.0f, INT_MIN},
        {164, NAN, 2.0f, NAN, 0},
        {174, 7.0f, 2.0f, 3.5f, 3},              // Divide
        {174, -7.0f, 2.0f, -3.5f, -3},
        {174, 7.0f, 0.0f, INFINITY, -1},
        {174, 0.0f, 0.0f, NAN, -1},
        {174, -2147483648.0f, -1.0f, 2147483648.0f, INT_MIN},
        {173, 7.9f, 2.5f, 1.0f, 1},              // Modulus: 7 mod 2
        {173, -7.0f, 2.0f, -1.0f, -1},
        {173, 7.0f, 0.5f, -1.0f, -1},            //   y truncates to 0
        {173, 7.0f, 0.0f, -1.0f, -1},
        {173, -2147483648.0f, -1.0f, 0.0f, 0},
        {173, NAN, 3.0f, 0.0f, 0},
        {173, 1e10f, 7.0f, 1.0f, 1},             //   2147483647 mod 7
    };
    int stamp = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type id " << c.typeId << " x " << c.x << " y " << c.y);
        ValueSource *x, *y;
        CInstBase* inst = WithSources(c.typeId, Float, Float, x, y);
        x->m_float = c.x;
        y->m_float = c.y;
        const float answer = inst->R2L_GetFloat(++stamp, 0);
        // NaN compares unequal even to itself, so an expected NaN needs its own check.
        if (std::isnan(c.asFloat))
            EXPECT_TRUE(std::isnan(answer)) << answer;
        else
            EXPECT_EQ(answer, c.asFloat);
        EXPECT_EQ(inst->R2L_GetInt(++stamp, 0), c.asInt);
        // The last recorded stamp belongs to the int pull, which shows that the caller's stamp
        // reaches both sources unchanged.
        EXPECT_EQ(x->m_pullStamps.back(), stamp);
        EXPECT_EQ(y->m_pullStamps.back(), stamp);
    }
}

TEST_F(GeneralArithmetic, PullOrders)
{
    struct Case {
        short typeId;
        bool intPull;
        bool yFirst;
    };
    // The order depends on the component and on the kind of pull. Add pulls y first for both kinds
    // and Divide x first for both, while Multiply and Modulus switch: Multiply takes x first for a
    // float and y first for an int, Modulus the reverse.
    const Case cases[] = {
        {127, false, true}, {127, true, true}, {164, true, true}, {173, false, true},
        {164, false, false}, {174, false, false}, {174, true, false}, {173, true, false},
    };
    for (const Case& c : cases) {
        ValueSource *x, *y;
        CInstBase* inst = WithSources(c.typeId, Float, Float, x, y);
        std::vector<const ValueSource*> log;
        // Both sources write to one log, which gives a single sequence across the two. It is
        // attached after linking, so pulls made while linking are not in it.
        x->m_pullLog = y->m_pullLog = &log;
        if (c.intPull)
            inst->R2L_GetInt(5, 0);
        else
            inst->R2L_GetFloat(5, 0);
        const std::vector<const ValueSource*> expected =
            c.yFirst ? std::vector<const ValueSource*>{y, x} : std::vector<const ValueSource*>{x, y};
        EXPECT_EQ(log, expected) << c.typeId << (c.intPull ? " int" : " float");
    }
}

TEST_F(GeneralArithmetic, MultiplyScalesAGraphWhenTriggered)
{
    ValueSource *graph, *factor;
    auto* multiply = static_cast<CInstMultiply*>(WithSources(164, Graph, Float, graph, factor));
    // The list is kept only when an input is a Graph, so the rest of the test depends on the link
    // having set this type.
    ASSERT_EQ(multiply->m_inputs[0]->GetType(), Graph);
    graph->SetList({1.0f, 2.0f, 3.0f});
    factor->m_float = 0.5f;
    TriggerProbe* downstream = NewProbe(Graph);
    Wire(multiply, 0, downstream, 0);

    // The trigger computes the list, here each element times 0.5. The pull that follows carries
    // another stamp, 71, and still reads the kept list.
    multiply->L2R_TriggerId(70, 1);
    EXPECT_EQ(ListOf(multiply->R2L_GetFloatList(71, 0)), (std::vector<float>{0.5f, 1.0f, 1.5f}));
    EXPECT_EQ(downstream->Stamps(), (std::vector<int>{70}));
    // The list stays until the next trigger; a repeated stamp is ignored.
    factor->m_float = 2.0f;
    // The factor is now 2, but stamp 70 was already used on input 1, so this trigger on input 0
    // neither computes nor reaches the probe.
    multiply->L2R_TriggerId(70, 0);
    EXPECT_EQ(ListOf(multiply->R2L_GetFloatList(72, 0)), (std::vector<float>{0.5f, 1.0f, 1.5f}));
    multiply->L2R_TriggerId(73, 0);
    EXPECT_EQ(ListOf(multiply->R2L_GetFloatList(74, 0)), (std::vector<float>{2.0f, 4.0f, 6.0f}));
    EXPECT_EQ(downstream->Stamps(), (std::vector<int>{70, 73}));

    // Other input types keep no list, and the trigger still goes on.
    ValueSource *x, *y;
    CInstBase* plain = WithSources(164, Float, Float, x, y);
    TriggerProbe* plainDownstream = NewProbe(Float);
    Wire(plain, 0, plainDownstream, 0);
    plain->L2R_TriggerId(80, 0);
    EXPECT_EQ(plain->R2L_GetFloatList(80, 0), nullptr);
    EXPECT_EQ(plainDownstream->Stamps(), (std::vector<int>{80}));
}

TEST_F(GeneralArithmetic, DivideAndModulusListsAreElementWise)
{
    struct Case {
        short typeId;
        float y;
        std::vector<float> expected;
    };
    // Divide works on floats, so a zero divisor gives infinities with the sign of each element.
    // Modulus truncates both operands first, so 0.5 in the array counts as 0 and a divisor of 0.5
    // gives -1 for each element.
    const Case cases[] = {
        {174, 2.0f, {3.5f, -1.0f, 0.25f}},
        {174, 0.0f, {INFINITY, -INFINITY, INFINITY}},
        {173, 2.0f, {1.0f, -0.0f, 0.0f}},   // 7 mod 2, -2 mod 2, 0 mod 2
        {173, 0.5f, {-1.0f, -1.0f, -1.0f}}, // y truncates to 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type id " << c.typeId << " y " << c.y);
        ValueSource *array, *divisor;
        CInstBase* inst = WithSources(c.typeId, FloatArray, Float, array, divisor);
        array->m_array = std::make_unique<CFloatArray>(CFloatArray{7.0f, -2.0f, 0.5f});
        divisor->m_float = c.y;
        TriggerProbe* downstream = NewProbe(FloatArray);
        Wire(inst, 0, downstream, 0);

        // A trigger on input 1 ends there, its stamp taken.
        inst->L2R_TriggerId(90, 1);
        // Input 0 would normally compute the list, but stamp 90 was used up by input 1, so there
        // is still no list and the probe sees nothing.
        inst->L2R_TriggerId(90, 0);
        EXPECT_EQ(inst->R2L_GetFloatList(90, 0), nullptr);
        EXPECT_TRUE(downstream->m_triggers.empty());
        inst->L2R_TriggerId(91, 0);
        EXPECT_EQ(ListOf(inst->R2L_GetFloatList(92, 0)), c.expected);
        EXPECT_EQ(downstream->Stamps(), (std::vector<int>{91}));
        // An empty array keeps no list.
        array->m_array->clear();
        inst->L2R_TriggerId(93, 0);
        // The list computed at stamp 91 is dropped, not kept as a stale answer.
        EXPECT_EQ(inst->R2L_GetFloatList(94, 0), nullptr);
    }
}

TEST_F(GeneralArithmetic, ConnectorsTakeTheTypesLinkedToThem)
{
    CInstCustom* module = NewModule(m_top, 2, 2);
    auto* number = MakeAs<CInstFloat>(module, 11, 2, 2);
    auto* factor = MakeAs<CInstFloat>(module, 11, 2, 6);
    auto* multiply = MakeAs<CInstMultiply>(module, 164, 20, 2);
    auto* integer = MakeAs<CInstInt>(module, 29, 30, 2);
    ASSERT_TRUE(number && factor && multiply && integer);
    EXPECT_EQ(multiply->m_inputs[0]->GetType(), Template);

    CLink* in = Connect(module, number, 0, multiply, 0);
    EXPECT_EQ(multiply->m_inputs[0]->GetType(), Float);
    EXPECT_EQ(multiply->m_inputs[1]->GetType(), Template);
    Unlink(in);
    EXPECT_EQ(multiply->m_inputs[0]->GetType(), Template);

    number->SetValue(-3.5f);
    factor->SetValue(2.0f);
    Connect(module, number, 0, multiply, 0);
    Connect(module, factor, 0, multiply, 1);
    // Linking both inputs leaves the output undecided; its type comes from the consumer linked to
    // it next.
    EXPECT_EQ(multiply->m_outputs[0]->GetType(), Template);
    // The new link triggers the Int consumer, which reads the int product.
    Connect(module, multiply, 0, integer, 0);
    EXPECT_EQ(multiply->m_outputs[0]->GetType(), Int);
    // The int product truncates first: -3 * 2 = -6, where the float product would have been -7.
    EXPECT_EQ(integer->GetValue(), -6);

    // Types are not stored: a load works them out again.
    const std::vector<BYTE> stored = ResourceOf(*module);
    ASSERT_TRUE(pf::RegisterModuleResource(9028, stored.data(), stored.size()));
    std::unique_ptr<CInstCustom> loaded(LoadBuiltinModule(9028, &m_synth));
    // Unregistering comes before the assertions because a failed ASSERT leaves the test at once
    // and would leave the id registered.
    pf::UnregisterModuleResource(9028);
    ASSERT_NE(loaded, nullptr);
    auto* again = dynamic_cast<CInstMultiply*>(loaded->FindInstByType(164));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->m_inputs[0]->GetType(), Float);
    EXPECT_EQ(again->m_inputs[1]->GetType(), Float);
    EXPECT_EQ(again->m_outputs[0]->GetType(), Int);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(GeneralArithmetic, AddTakesAChosenOutputType)
{
    auto* add = Add<CInstAdd>(127);
    EXPECT_TRUE(add->IsInAdaptive(0));
    EXPECT_TRUE(add->IsInAdaptive(1));
    EXPECT_FALSE(add->IsInAdaptive(2));
    EXPECT_FALSE(add->IsInAdaptive(-1));

    // Template with no common type chosen yet keeps Template; with nothing
    // downstream asking it stays so.
    add->SetOutType(0, Template);
    EXPECT_EQ(add->m_outputs[0]->GetType(), Template);
    EXPECT_FALSE(add->m_bTypeRequested);
    // An explicit type sets both the common type and the requested flag. Going back to Template
    // below clears only the flag, so the output stays Int.
    add->SetOutType(0, Int);
    EXPECT_EQ(add->m_outputs[0]->GetType(), Int);
    EXPECT_TRUE(add->m_bTypeRequested);
    // Template keeps the common type.
    add->SetOutType(0, Template);
    EXPECT_EQ(add->m_outputs[0]->GetType(), Int);
    EXPECT_FALSE(add->m_bTypeRequested);
    add->SetOutType(1, Float); // no such output
    EXPECT_EQ(add->m_commonType, Int);

    // An Int output answers the sum.
    ValueSource* x = NewSource(Int);
    ValueSource* y = NewSource(Int);
    x->m_int = 2;
    y->m_int = 40;
    Wire(x, 0, add, 0);
    Wire(y, 0, add, 1);
    EXPECT_EQ(add->m_outputs[0]->GetFloat(1), 42.0f);

    // Triggers pass once per stamp.
    TriggerProbe* downstream = NewProbe(Int);
    Wire(add, 0, downstream, 0);
    add->L2R_TriggerId(3, 0);
    // The second input gets the same stamp, so the probe records 3 once, not twice.
    add->L2R_TriggerId(3, 1);
    EXPECT_EQ(downstream->Stamps(), (std::vector<int>{3}));
}

} // namespace
} // namespace pf_data_test
