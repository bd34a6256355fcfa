/*
 * Checks the small diagnostic components: names and help, the clock cycle counter's emitted code
 * and averages, the block dump, debug registration, and the texts of the crash and log components.
 * The tests mostly pull values and push triggers: IntInto feeds an int that the component reads
 * when triggered, and Receiver records which outputs fired. Two components are owned by the test
 * itself, because their destruction is part of what is checked. The clock tests also build and run
 * a real section.
 */
#include "components/code/DiagnosticComponents.h"

#include <cstring>
#include <string>

#include "CodeTestSupport.h"
#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "platform/lowmem/CodeSink.h"
#include "platform/lowmem/LowMem.h"

namespace code_test {
namespace {

class DiagnosticComponentsTest : public CodeTest {
protected:
    // A component that sends an int: its value, and a trigger on demand.
    pf_test::ValueInst* IntInto(CInstBase* to, int input, int value)
    {
        // The source is returned so that a test can change m_int later; the component sees the new
        // value at its next trigger.
        pf_test::ValueInst* source = Value({}, {Int});
        source->m_int = value;
        // EXPECT and not ASSERT, since a googletest ASSERT returns without a value and cannot be
        // used in a function that returns a pointer.
        EXPECT_NE(Link(source, 0, to, input), nullptr);
        return source;
    }
    // A receiver linked to each output of the component.
    pf_test::ValueInst* Receiver(CInstBase* from)
    {
        // Copying the output types makes receiver input i match output i, so the index of a
        // recorded trigger names the output that fired.
        std::vector<int> types;
        for (COutConnector* output : from->m_outputs)
            types.push_back(output->GetType());
        pf_test::ValueInst* receiver = Value(types, {});
        for (int i = 0; i < from->GetOutputCount(); ++i)
            EXPECT_NE(Link(from, i, receiver, i), nullptr);
        return receiver;
    }
    static std::vector<short> Pins(const pf_test::ValueInst* receiver)
    {
        std::vector<short> pins;
        for (const auto& trigger : receiver->m_triggers)
            pins.push_back(trigger.index);
        return pins;
    }
};

TEST_F(DiagnosticComponentsTest, NamesAndHelpTexts)
{
    struct Case {
        short typeId;
        const char* name;
        const char* help;
    };
    const Case cases[] = {
        {52, "Log Data", ""},
        {260, "Debug", "For internal debugging use."},
        {284, "Clock Cycles", "Counts the number of clock cycles taken by a poly section of the schematic per voice"},
        {279, "Debug String", "Used to look at a component's debug information."},
        {31, "Code to Str'g", ""},
        {204, "Crash", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        CInstBase* inst = Make(c.typeId);
        ASSERT_NE(inst, nullptr);
        EXPECT_EQ(inst->GetTypeName(), CString(c.name));
        EXPECT_EQ(inst->GetHelpText(), CString(c.help));
    }
}

TEST_F(DiagnosticComponentsTest, ClockCyclesTimesStageOneOnce)
{
    auto* clock = Make<CInstClockCycles>(284);
    ASSERT_NE(clock, nullptr);
    std::vector<BYTE> buffer(256, 0);
    pf::CodeSink sink(buffer.data(), buffer.size());
    // One stamp serves all the calls. The second call of a stage with the same stamp must add
    // nothing, which is why stage 1 grows by 28 bytes and not 56.
    const int stamp = m_engine->NextCallId();
    const size_t sizes[4] = {0, 28, 0, 0};
    for (int stage = 0; stage < 4; ++stage) {
        const size_t before = sink.Position();
        clock->R2L_Compile(stamp, nullptr, stage, sink, 0);
        clock->R2L_Compile(stamp, nullptr, stage, sink, 0);
        EXPECT_EQ(sink.Position() - before, sizes[stage]) << stage;
    }
    const BYTE head[] = {0x53, 0x0F, 0x31, 0xBB};
    const BYTE tail[] = {0x89, 0x03, 0x89, 0x53, 0x04, 0x5B};
    // Stage 1 holds two sequences of 14 bytes: a head of 4, a value of 4 that differs between
    // them, and a tail of 6. They start at 0 and 14, so the values sit at 4 and 18.
    for (size_t at : {size_t(0), size_t(14)}) {
        EXPECT_EQ(std::memcmp(buffer.data() + at, head, sizeof head), 0);
        EXPECT_EQ(std::memcmp(buffer.data() + at + 8, tail, sizeof tail), 0);
    }
    uint32_t start = 0, end = 0;
    std::memcpy(&start, buffer.data() + 4, 4);
    std::memcpy(&end, buffer.data() + 18, 4);
    EXPECT_EQ(end, start + 8);
}

TEST_F(DiagnosticComponentsTest, ClockCyclesMeasuresARealSectionAndAverages)
{
    auto* clock = Make<CInstClockCycles>(284);
    pf_test::ValueInst* done = Receiver(clock);

    // An Update before any run enters the difference of two zero readings.
    clock->L2R_TriggerId(m_engine->NextCallId(), 1);
    EXPECT_EQ(clock->GetLastDifference(), 0);
    EXPECT_EQ(clock->R2L_GetInt(0, 1), 0);
    EXPECT_EQ(Pins(done), (std::vector<short>{1, 2}));
    clock->L2R_TriggerId(m_engine->NextCallId(), 0);
    EXPECT_EQ(done->m_triggers.size(), 2u);

    LaneSource* source = Floats({1.5f, 2.5f, 3.5f, 4.5f});
    ASSERT_NE(Link(source, 0, clock, 0), nullptr);
    pf::OfflineSection section(*m_engine);
    ASSERT_NE(section.Connect(clock, 0, 0), nullptr);
    ASSERT_TRUE(section.Build());
    // The clock's output 0 shares the source's offset, so the signal passes through without a
    // copy.
    EXPECT_EQ(section.GetOffset(0), source->R2L_GetOffset(0));
    int64_t sum = 0;
    // Going round the whole ring replaces the zero entered before the section ran, so the final
    // average rests on the differences summed here.
    for (int update = 0; update < CInstClockCycles::kRingSize; ++update) {
        section.Run(1);
        EXPECT_NE(clock->GetStartReading(), clock->GetEndReading());
        clock->L2R_TriggerId(m_engine->NextCallId(), 1);
        sum += clock->GetLastDifference();
        if (update == 0) {
            // The divisor is 40 from the first update on, so a ring that is still filling reads
            // low: a first difference of 4000 would give 100.
            EXPECT_EQ(clock->R2L_GetInt(0, 1), clock->GetLastDifference() / 40);
        }
    }
    EXPECT_EQ(clock->R2L_GetInt(0, 1), int(sum / 40));
    EXPECT_EQ(section.GetLane(0, 2), 3.5f);
}

TEST_F(DiagnosticComponentsTest, DeletedClockCyclesLeavesItsReadingsToTheNextCompile)
{
    // Owned by the test so that it can be deleted while the section compiled from it is still
    // there to run.
    std::unique_ptr<CInstBase> clock(CreateInst(m_engine.get(), Root(), 284, 0, 0));
    LaneSource* source = Floats({1, 2, 3, 4});
    ASSERT_NE(Link(source, 0, clock.get(), 0), nullptr);
    pf::OfflineSection section(*m_engine);
    ASSERT_NE(section.Connect(clock.get(), 0, 0), nullptr);
    ASSERT_TRUE(section.Build());
    clock.reset();
    // The code compiled before still writes the readings: they are not
    // freed until the engine compiles again.
    section.Run(4);
    // Collecting carries out the postponed frees, so it has to come after the last Run of the old
    // code.
    pf::CollectDeferredLowFrees(m_engine.get());
}

TEST_F(DiagnosticComponentsTest, CodeToStringDumpsTheLinkedBlock)
{
    CInstBase* toString = Make(31);
    // Without a link there is no block to dump, and the component answers with this fixed text.
    EXPECT_EQ(toString->R2L_GetString(m_engine->NextCallId(), 0, 0), CString("CInstEditML::R2L_GetString"));
    CInstCode* assembler = MakeCode(22, "streamin a; streamout b; movaps xmm0,a; movaps b,xmm0;");
    ASSERT_NE(Link(assembler, 0, toString, 0), nullptr);
    EXPECT_EQ(toString->R2L_GetString(m_engine->NextCallId(), 0, 0), assembler->GetCode()->Dump());

    pf_test::ValueInst* receiver = Receiver(toString);
    const int stamp = m_engine->NextCallId();
    toString->L2R_TriggerId(stamp, 0);
    ASSERT_EQ(receiver->m_triggers.size(), 1u);
    // The trigger is passed on with the stamp it came with, not with a new call id.
    EXPECT_EQ(receiver->m_triggers[0].stamp, stamp);
}

TEST_F(DiagnosticComponentsTest, DebugRegistersAndNamesItsMode)
{
    // Held in a unique_ptr because the end of the test destroys it to see the engine's list of
    // debug components become empty again.
    std::unique_ptr<CInstBase> debug(CreateInst(m_engine.get(), Root(), 260, 0, 0));
    ASSERT_NE(debug, nullptr);
    EXPECT_TRUE(m_engine->HasDebugInsts());
    pf_test::ValueInst* mode = IntInto(debug.get(), 1, 1);
    pf_test::ValueInst* receiver = Receiver(debug.get());
    struct Case {
        int mode;
        const char* name;
    };
    // The order matters: 7 has no name of its own and leaves the previous one standing, so it
    // reads Compile after 1 and None after 0. GetMode still returns 7.
    const Case cases[] = {{1, "Compile"}, {7, "Compile"}, {0, "None"}, {7, "None"}};
    for (const Case& c : cases) {
        mode->m_int = c.mode;
        debug->L2R_TriggerId(m_engine->NextCallId(), 1);
        EXPECT_EQ(static_cast<CInstDebug*>(debug.get())->GetMode(), c.mode);
        EXPECT_EQ(debug->R2L_GetString(0, 1, 0), CString(c.name)) << c.mode;
    }
    EXPECT_EQ(Pins(receiver), (std::vector<short>{1, 1, 1, 1}));
    debug->L2R_TriggerId(m_engine->NextCallId(), 0);
    // A trigger on input 0 fires output 0 and then output 1, whereas input 1 fired output 1 alone.
    EXPECT_EQ(Pins(receiver), (std::vector<short>{1, 1, 1, 1, 0, 1}));
    EXPECT_EQ(debug->R2L_GetString(0, 0, 0), CString(""));
    debug.reset();
    EXPECT_FALSE(m_engine->HasDebugInsts());
}

TEST_F(DiagnosticComponentsTest, DebugStringUnlinkedGivesEmptyTextAndStillTriggers)
{
    CInstBase* debug = Make(279);
    pf_test::ValueInst* receiver = Receiver(debug);
    // Input 0 passes nothing on; input 1 fires the output even though no component is linked to
    // look at.
    debug->L2R_TriggerId(m_engine->NextCallId(), 0);
    EXPECT_TRUE(receiver->m_triggers.empty());
    debug->L2R_TriggerId(m_engine->NextCallId(), 1);
    EXPECT_EQ(receiver->m_triggers.size(), 1u);
    EXPECT_EQ(debug->R2L_GetString(0, 0, 0), CString(""));
}

TEST_F(DiagnosticComponentsTest, CrashNamesKindsAndCausesNothing)
{
    auto* crash = Make<CInstCrash>(204);
    pf_test::ValueInst* kind = IntInto(crash, 0, 0);
    pf_test::ValueInst* receiver = Receiver(crash);
    const char* const names[] = {"Illegal Write", "Illegal Read", "Illegal read in C run time",
        "Illegal code read - jump to address zero", "Divide by zero"};
    for (int k = 1; k <= 5; ++k) {
        // Kinds count from 1 and the names from 0, so kind 3 must read names[2]. Input 0 fetches
        // the kind and fires the output.
        kind->m_int = k;
        crash->L2R_TriggerId(m_engine->NextCallId(), 0);
        EXPECT_EQ(crash->R2L_GetString(0, 0, 0), CString(names[k - 1]));
        // The Crash input: nothing happens.
        crash->L2R_TriggerId(m_engine->NextCallId(), 1);
    }
    kind->m_int = 9;
    crash->L2R_TriggerId(m_engine->NextCallId(), 0);
    EXPECT_EQ(crash->GetFaultKind(), 9);
    // Kind 9 is stored but has no name, so the text is still that of kind 5 from the last pass of
    // the loop.
    EXPECT_EQ(crash->R2L_GetString(0, 0, 0), CString("Divide by zero"));
    // Five passes and the one with kind 9 make six; the triggers on input 1 added none.
    EXPECT_EQ(receiver->m_triggers.size(), 6u);
}

TEST_F(DiagnosticComponentsTest, LogDataClearsOnEitherInput)
{
    auto* log = Make<CInstLogData>(52);
    pf_test::ValueInst* receiver = Receiver(log);
    log->L2R_TriggerId(m_engine->NextCallId(), 1);
    log->L2R_TriggerId(m_engine->NextCallId(), 0);
    // One trigger per input, so both of them reach the output, whichever comes first.
    EXPECT_EQ(receiver->m_triggers.size(), 2u);
    EXPECT_EQ(log->GetText(), CString(""));
    EXPECT_EQ(log->R2L_GetString(0, 0, 0), CString(""));
}

} // namespace
} // namespace code_test
