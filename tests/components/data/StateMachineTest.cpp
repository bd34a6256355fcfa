// The State Machine: its default machine, maps read whole or in part,
// control values moving it along transitions, Init, and numbers beyond 32
// bits.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ParserRulesFuzz.h"
#include "components/data/DataTestSupport.h"
#include "components/data/MutatedInputs.h"
#include "components/data/flow/StateMachine.h"

namespace pf_data_test {
namespace {

// Drives a state machine through hand-made links and checks what it holds and sends. A test puts a
// text or a number into a source, then triggers the matching input of the machine, which pulls the
// value over its link. The outcome is read from the outputs (0 the state number, 1 whether the
// map's syntax is right), from the probes that record triggers, and from the list of states. The
// stamp counter belongs to the fixture, so two rigs in one test draw from the same count.
class StateMachine : public DataTest {
protected:
    // A machine with a map source on input 1, a control source on input 0,
    // and a probe on each output.
    struct Rig {
        CInstStateMachine* machine;
        ValueSource* map;
        ValueSource* control;
        TriggerProbe* state;
        TriggerProbe* syntax;
    };
    Rig NewRig()
    {
        // The values follow the field order of Rig. Map and control have the same pointer type, so
        // swapping the two sources would still compile.
        Rig rig{
            Add<CInstStateMachine>(268), NewSource(String), NewSource(Int), NewProbe(Int), NewProbe(Boolean)};
        Wire(rig.control, 0, rig.machine, 0);
        Wire(rig.map, 0, rig.machine, 1);
        Wire(rig.machine, 0, rig.state, 0);
        Wire(rig.machine, 1, rig.syntax, 0);
        return rig;
    }
    void SetMap(Rig& rig, const char* map)
    {
        // The trigger carries only a stamp and a pin, so the text must be in the source before it
        // is sent.
        rig.map->m_string = map;
        rig.machine->L2R_TriggerId(++m_stamp, 1);
    }
    void Control(Rig& rig, int value)
    {
        rig.control->m_int = value;
        rig.machine->L2R_TriggerId(++m_stamp, 0);
    }
    // Every state's number and transitions (input, target).
    using Shape = pf_fuzz::parser_rules_fuzz::MachineShape;
    static Shape ShapeOf(const CInstStateMachine& machine)
    {
        return pf_fuzz::parser_rules_fuzz::ShapeOf(machine);
    }

    // Raised before each use, so the first trigger carries 101 and stays clear of the small stamps
    // the tests read with.
    int m_stamp = 100;
};

TEST_F(StateMachine, TheDefaultMachine)
{
    Rig rig = NewRig();
    // Input 1 leads from state 0 to 2 and from 2 back to 0, which the two control values below
    // follow.
    EXPECT_EQ(ShapeOf(*rig.machine), (Shape{{0, {{1, 2}}}, {2, {{1, 0}}}}));
    EXPECT_EQ(rig.machine->R2L_GetInt(1, 0), 0);
    EXPECT_FALSE(rig.machine->R2L_GetBoolean(1, 1));
    Control(rig, 1);
    EXPECT_EQ(rig.machine->R2L_GetInt(1, 0), 2);
    Control(rig, 1);
    EXPECT_EQ(rig.machine->R2L_GetInt(1, 0), 0);
}

TEST_F(StateMachine, ControlValuesMoveAlongTransitions)
{
    Rig rig = NewRig();
    SetMap(rig, "s0;1->1;s1;0->0;");
    EXPECT_TRUE(rig.machine->R2L_GetBoolean(1, 1));
    EXPECT_EQ(rig.syntax->m_triggers.size(), 1u);
    EXPECT_NE(rig.syntax->m_triggers[0].stamp, m_stamp); // a fresh stamp

    Control(rig, 1);
    EXPECT_EQ(rig.machine->R2L_GetInt(1, 0), 1);
    // The state output passes on the stamp of the control trigger, unlike the syntax output above.
    EXPECT_EQ(rig.state->Stamps(), std::vector<int>{m_stamp});
    Control(rig, 1); // state 1 has no transition for 1
    EXPECT_EQ(rig.machine->R2L_GetInt(1, 0), 1);
    EXPECT_EQ(rig.state->m_triggers.size(), 1u);
    Control(rig, 0);
    EXPECT_EQ(rig.machine->R2L_GetInt(1, 0), 0);
    EXPECT_EQ(rig.state->m_triggers.size(), 2u);
}

TEST_F(StateMachine, UndeclaredTargetsAndRepeatedNumbers)
{
    Rig rig = NewRig();
    // The target 7 is no state: the number changes, the transitions stay
    // those of state 0. State 1 is declared twice: the last one is taken.
    SetMap(rig, "s0; 5->7; 1->1; s1; s1; 2->0;");
    Control(rig, 5);
    EXPECT_EQ(rig.machine->R2L_GetInt(1, 0), 7);
    // The number is 7, but 1 is looked up in state 0 and leads to 1. The 2 that follows finds its
    // way back to 0 only through the second s1.
    Control(rig, 1);
    EXPECT_EQ(rig.machine->R2L_GetInt(1, 0), 1);
    Control(rig, 2);
    EXPECT_EQ(rig.machine->R2L_GetInt(1, 0), 0);
}

TEST_F(StateMachine, MapsReadWholeOrInPart)
{
    struct Case {
        const char* map;
        bool syntax;
        Shape shape;
    };
    // A statement counts only once its semicolon is read: "s0;1->1" keeps state 0 and loses the
    // transition. White space may stand between the parts, but not inside the arrow. Reading stops
    // at the first bad statement, and what came before it stays.
    const Case cases[] = {
        {"s0;1->1", false, {{0, {}}}},
        {" s\t0 ;\n1\r\n->\v1\f;\n\ns 1;  ", true, {{0, {{1, 1}}}, {1, {}}}},
        {"S0;", false, {}},
        {"", true, {}},
        {"s0;99999999999->1;", false, {{0, {}}}},
        {"s0;1->99999999999;", false, {{0, {}}}},
        {"s-3;+4->-5;", true, {{-3, {{4, -5}}}}},
        {"1->2;s0;", true, {{0, {}}}}, // a transition before any state is ignored
        {"s0;1-> 2;s1", false, {{0, {{1, 2}}}}},
        {"s0;1- >2;", false, {{0, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        Rig rig = NewRig();
        SetMap(rig, c.map);
        EXPECT_EQ(rig.machine->m_syntaxCorrect, c.syntax);
        EXPECT_EQ(ShapeOf(*rig.machine), c.shape);
        // The initial state is the first one in the map, and null when the map gave none.
        EXPECT_EQ(rig.machine->m_pInitial, c.shape.empty() ? nullptr : rig.machine->m_states.front().get());
    }
}

TEST_F(StateMachine, AnEmptyMapKeepsTheNumberAndInitStillSends)
{
    Rig rig = NewRig();
    SetMap(rig, "s4;");
    rig.machine->L2R_TriggerId(++m_stamp, 2);
    EXPECT_EQ(rig.machine->R2L_GetInt(1, 0), 4);
    // This leaves no states, so the control value below finds no transition and the number stays
    // 4.
    SetMap(rig, "");
    EXPECT_TRUE(rig.machine->R2L_GetBoolean(1, 0));
    Control(rig, 1);
    EXPECT_EQ(rig.machine->R2L_GetInt(1, 0), 4);
    // Cleared so that the stamps compared next can come only from Init on pin 2, which sends even
    // without an initial state.
    rig.state->m_triggers.clear();
    rig.machine->L2R_TriggerId(++m_stamp, 2);
    EXPECT_EQ(rig.state->Stamps(), std::vector<int>{m_stamp});
    EXPECT_EQ(rig.machine->R2L_GetInt(1, 0), 4);
    rig.machine->L2R_TriggerId(++m_stamp, 3); // no such pin: nothing
    EXPECT_EQ(rig.state->m_triggers.size(), 1u);
}

TEST_F(StateMachine, FailedStatementKeepsTheStatesBefore)
{
    Rig rig = NewRig();
    // The number 99999999999 does not fit 32 bits, so reading ends there and the well-formed s2 is
    // not added.
    SetMap(rig, "s0;1->1;s1;99999999999->0;s2;");
    EXPECT_FALSE(rig.machine->R2L_GetBoolean(1, 0));
    EXPECT_EQ(ShapeOf(*rig.machine), (Shape{{0, {{1, 1}}}, {1, {}}}));
    Control(rig, 1);
    EXPECT_EQ(rig.machine->R2L_GetInt(1, 0), 1);
    rig.machine->L2R_TriggerId(++m_stamp, 2);
    EXPECT_EQ(rig.machine->R2L_GetInt(1, 0), 0); // state 0 kept as the initial state
}

TEST_F(StateMachine, TwoMachinesKeepTheirOwnInitialStates)
{
    Rig first = NewRig();
    Rig second = NewRig();
    SetMap(first, "s3;1->8;s8;");
    // Both maps are read before either machine moves: an initial state shared between them would
    // send the first machine to 5 instead of 3.
    SetMap(second, "s5;1->9;s9;");
    Control(first, 1);
    Control(second, 1);
    EXPECT_EQ(first.machine->R2L_GetInt(1, 0), 8);
    EXPECT_EQ(second.machine->R2L_GetInt(1, 0), 9);
    first.machine->L2R_TriggerId(++m_stamp, 2);
    second.machine->L2R_TriggerId(++m_stamp, 2);
    EXPECT_EQ(first.machine->R2L_GetInt(1, 0), 3);
    EXPECT_EQ(second.machine->R2L_GetInt(1, 0), 5);
}

TEST_F(StateMachine, AfterLoadRunsTheLinkedMap)
{
    Rig rig = NewRig();
    // No trigger follows, so the single pull counted below comes from the load step alone.
    rig.map->m_string = "s6;";
    rig.machine->OnAfterLoad();
    EXPECT_EQ(ShapeOf(*rig.machine), (Shape{{6, {}}}));
    EXPECT_TRUE(rig.machine->m_syntaxCorrect);
    EXPECT_EQ(rig.map->m_pullStamps.size(), 1u);
    EXPECT_EQ(rig.syntax->m_triggers.size(), 1u);
}

TEST_F(StateMachine, FuzzEntryHoldsOnMutatedMaps)
{
    // The first seed holds a zero byte, so its length is given: 4 leading bytes and 16 of map
    // text. Without it the string would end at the zero.
    const std::vector<std::string> seeds = {
        std::string("\x03\x01\x01\x00s0;1->1;s1;0->0;", 20),
        "\x01\x05 s 2 ; 5 -> 3 ; s3; 9->",
        "\x02\xFF\x07s-1;-1->7;s7;7->-1;-1->-1;",
    };
    // The run stops at the first input that fails and prints its bytes.
    for (const std::vector<uint8_t>& input : MutatedInputs(seeds, 300, "s;->0123456789+ \n", 45))
        ASSERT_TRUE(pf_fuzz::FuzzStateMachine(*m_top, input.data(), input.size()))
            << std::string(input.begin(), input.end());
}

} // namespace
} // namespace pf_data_test
