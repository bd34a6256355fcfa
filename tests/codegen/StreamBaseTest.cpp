#include "codegen/stream/StreamBase.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "codegen/HexText.h"
#include "codegen/StreamTestSupport.h"
#include "core/graph/OutConnector.h"
#include "core/symbol/ConnectorTypes.h"
#include "platform/win32/Locks.h"

using namespace pf::conn;
using namespace stream_test;
using codegen_test::Hex;

namespace {

// The graph mutex for the whole life of a test, graph destruction included,
// as the GUI thread holds it around the walks it starts.
struct StreamBaseGraphLockHolder {
    std::lock_guard<pf::RankedRecursiveMutex> m_graph{pf::GraphMutex()};
};

class StreamBaseTest : public StreamBaseGraphLockHolder, public pf_test::GraphTest {
protected:
    TextInst* Text(const std::vector<int>& inputs, const std::vector<int>& outputs, const CString& text,
        std::unique_ptr<CCode>* shared = nullptr)
    {
        return m_module.Add(new TextInst(&m_synth, &m_module, MakeSymbol(50, inputs, outputs), text, shared));
    }
    LaneSource* Source(const std::array<float, 4>& lanes)
    {
        return m_module.Add(
            new LaneSource(&m_synth, &m_module, MakeSymbol(51, {}, {Poly}), LaneSource::Floats(lanes)));
    }
    // A component whose inputs are the section's.
    pf_test::ValueInst* Tap(int inputs = 1) { return NewInst(std::vector<int>(size_t(inputs), Poly), {}); }
    static std::vector<CInConnector*> Inputs(CInstBase* inst) { return inst->m_inputs; }
    static std::string CodeHex(const TestSection& section)
    {
        return Hex(section.Code(), section.m_result.code.size);
    }
    static std::string Disp(int value)
    {
        const uint32_t bits = uint32_t(value);
        const BYTE bytes[4] = {BYTE(bits), BYTE(bits >> 8), BYTE(bits >> 16), BYTE(bits >> 24)};
        return Hex(bytes, 4);
    }
    static int Occurrences(const std::string& haystack, const std::string& needle)
    {
        int count = 0;
        for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
            ++count;
        return count;
    }
    static std::string StageHex(const CInstDynBase2* inst, int stage)
    {
        return Hex(inst->GetCode()->StageCode(stage), size_t(inst->GetCode()->StageSize(stage)));
    }
    void ExpectSharedOnce(TextInst* sum, TextInst* shared, int stage, float afterFiveFrames, int dataSize);
};

const char* const kPass = "movaps xmm0,in0;movaps out0,xmm0;";

// ===========================================================================
// Inputs
// ===========================================================================

// Several links at one input: the sum slot is filled by movaps, one addps per
// further link and movaps, each 7 bytes from ebp, before the reader's code.
TEST_F(StreamBaseTest, InputWithSeveralLinksSeesTheSumInEveryLane)
{
    const std::array<float, 4> lanes[] = {{1, 2, 3, 4}, {10, 20, 30, 40}, {100, 200, 300, 400}};
    for (int links : {2, 3}) {
        SCOPED_TRACE(links);
        TextInst* pass = Text({Poly}, {Poly}, kPass);
        std::vector<LaneSource*> sources;
        for (int i = 0; i < links; ++i) {
            sources.push_back(Source(lanes[i]));
            Connect(sources.back(), 0, pass, 0);
        }
        pf_test::ValueInst* tap = Tap();
        Connect(pass, 0, tap, 0);
        TestSection section(m_synth, Inputs(tap));
        ASSERT_TRUE(section.Build());
        section.Run(1);

        const int sum = pass->m_inputs[0]->GetOffset();
        std::string expected = "0F 28 85 " + Disp(sources[0]->GetOutOffsets()[0]);
        for (int i = 1; i < links; ++i)
            expected += " 0F 58 85 " + Disp(sources[size_t(i)]->GetOutOffsets()[0]);
        expected += " 0F 29 85 " + Disp(sum) + " " + StageHex(pass, 1);
        EXPECT_NE(CodeHex(section).find(expected), std::string::npos) << CodeHex(section);
        EXPECT_EQ(Occurrences(CodeHex(section), "0F 58 85"), links - 1);
        for (int lane = 0; lane < 4; ++lane) {
            float total = 0;
            for (int i = 0; i < links; ++i)
                total += lanes[i][size_t(lane)];
            EXPECT_EQ(section.Lane(0, lane), total);
        }
    }
}

TEST_F(StreamBaseTest, UnlinkedInputReadsTheZeroSlot)
{
    TextInst* pass = Text({Poly}, {Poly}, "float level=3.0;" + CString(kPass));
    pf_test::ValueInst* tap = Tap();
    Connect(pass, 0, tap, 0);
    TestSection section(m_synth, Inputs(tap));
    ASSERT_TRUE(section.Build());
    section.Run(4);
    EXPECT_EQ(pass->GetCode()->FindVar("in0")->m_offset, 0);
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(section.Lane(0, lane), 0.0f);
        EXPECT_EQ(LaneBits(section.Block(), 0, lane), 0u);
    }
}

// ===========================================================================
// Sharing, feedback and the stages
// ===========================================================================

// A component reached along two paths in one pass (a diamond, a feedback
// loop through a one-sample delay) contributes its code, its slots and its
// variables once.
void StreamBaseTest::ExpectSharedOnce(
    TextInst* sum, TextInst* shared, int stage, float afterFiveFrames, int dataSize)
{
    pf_test::ValueInst* tap = Tap();
    Connect(sum, 0, tap, 0);
    TestSection section(m_synth, Inputs(tap));
    ASSERT_TRUE(section.Build());
    section.Run(5);
    EXPECT_EQ(section.Lane(0, 2), afterFiveFrames);
    EXPECT_EQ(section.m_size, dataSize);
    EXPECT_EQ(Occurrences(CodeHex(section), StageHex(shared, stage)), 1);

    CStreamInitContext context;
    tap->m_inputs[0]->InitData(m_synth.NextCallId(), &context);
    int owned = 0;
    for (CVar* var : context.m_vars)
        owned += shared->GetCode()->FindVar(var->m_name) == var;
    EXPECT_EQ(owned, 2); // "out0" and its private variable
}

TEST_F(StreamBaseTest, ComponentReachedTwiceInADiamondContributesOnce)
{
    TextInst* counter = Text({}, {Poly}, kCounter);
    TextInst* a = Text({Poly}, {Poly}, kPass);
    TextInst* b = Text({Poly}, {Poly}, kPass);
    TextInst* sum = Text({Poly, Poly}, {Poly}, kAdd);
    Connect(counter, 0, a, 0);
    Connect(counter, 0, b, 0);
    Connect(a, 0, sum, 0);
    Connect(b, 0, sum, 1);
    // Four outputs and the counter's "one".
    ExpectSharedOnce(sum, counter, 1, 10.0f, 4176 + 5 * 16);
}

TEST_F(StreamBaseTest, ComponentReachedTwiceThroughFeedbackContributesOnce)
{
    TextInst* sum = Text({Poly, Poly}, {Poly}, kAdd);
    TextInst* delay = Text({Poly}, {Poly}, kOneSampleDelay);
    Connect(Source({1, 1, 1, 1}), 0, sum, 0);
    Connect(delay, 0, sum, 1);
    Connect(sum, 0, delay, 0);
    // Three outputs and the delay's "temp"; the sum is 1 + its last value.
    ExpectSharedOnce(sum, delay, 2, 5.0f, 4176 + 4 * 16);
}

// Two one-sample delays in a loop with an adder: a[n] = 1 + a[n - 2]
// whichever delay's code the section lays out first.
TEST_F(StreamBaseTest, TwoOneSampleDelaysDelayByTwoInEitherOrder)
{
    TextInst* adder = Text({Poly, Poly}, {Poly}, kAdd);
    TextInst* first = Text({Poly}, {Poly}, kOneSampleDelay);
    TextInst* second = Text({Poly}, {Poly}, kOneSampleDelay);
    Connect(Source({1, 1, 1, 1}), 0, adder, 0);
    Connect(adder, 0, first, 0);
    Connect(first, 0, second, 0);
    Connect(second, 0, adder, 1);

    bool firstBeforeSecond[2] = {false, false};
    for (TextInst* entry : {adder, first}) {
        pf_test::ValueInst* tap = Tap(2);
        Connect(entry, 0, tap, 0);
        Connect(adder, 0, tap, 1);
        TestSection section(m_synth, Inputs(tap));
        ASSERT_TRUE(section.Build());
        const std::string code = CodeHex(section);
        const bool inOrder = code.find(StageHex(first, 2)) < code.find(StageHex(second, 2));
        firstBeforeSecond[inOrder ? 1 : 0] = true;
        const float expected[] = {1, 1, 2, 2, 3, 3, 4};
        for (float value : expected) {
            section.Run(1);
            EXPECT_EQ(section.Lane(1, 0), value);
        }
    }
    EXPECT_TRUE(firstBeforeSecond[0] && firstBeforeSecond[1]) << "both orders laid out";
}

// ===========================================================================
// Offsets and variables
// ===========================================================================

// Outputs first, then upstream, then private variables; a name that begins
// with "in" or "out" but is no connector's gets no slot.
TEST_F(StreamBaseTest, PrivateNamesBeginningWithInOrOutGetNoSlot)
{
    TextInst* inst = Text({Poly}, {Poly},
        "float level=1.5;movaps xmm0,index;movaps xmm1,outer;"
        "movaps xmm2,level;movaps out0,xmm2;");
    int offset = 4176;
    inst->R2L_AllocateOffsets(m_synth.NextCallId(), offset, 0);
    const CCode* code = inst->GetCode();
    EXPECT_EQ(code->FindVar("out0")->m_offset, 4176);
    EXPECT_EQ(code->FindVar("level")->m_offset, 4192);
    EXPECT_EQ(offset, 4208);
    EXPECT_LT(code->FindVar("index")->m_offset, 0);
    EXPECT_LT(code->FindVar("outer")->m_offset, 0);

    CStreamInitContext context;
    inst->R2L_InitData(m_synth.NextCallId(), &context, 0);
    std::vector<std::string> names;
    for (CVar* var : context.m_vars)
        names.push_back(var->m_name.std());
    EXPECT_EQ(names, (std::vector<std::string>{"level", "out0"}));

    // Initialising a lane writes the bound variables only: never the zero
    // slot that "outer" addresses.
    pf_test::TestSoundProcess process(4208);
    inst->R2L_InitSound(m_synth.NextCallId(), &process, 1, 0);
    EXPECT_EQ(process.SlotAt(4192 + 4), 1.5f);
    EXPECT_EQ(process.SlotAt(4192), 0.0f);
    for (int byte = 0; byte < 16; ++byte)
        EXPECT_EQ(process.m_pBlock[byte], 0) << byte;
    EXPECT_EQ(inst->m_initLanes, std::vector<int>{1});
}

TEST_F(StreamBaseTest, OffsetPastTheOutputsIsReportedAndZero)
{
    TextInst* inst = Text({}, {Poly, Poly}, kCounter);
    inst->m_caption = "Osc 1";
    int offset = 4176;
    inst->R2L_AllocateOffsets(m_synth.NextCallId(), offset, 0);
    EXPECT_EQ(inst->R2L_GetOffset(1), 4192);
    EXPECT_EQ(inst->R2L_GetOffset(2), 0);
    EXPECT_EQ(Messages(),
        std::vector<std::string>{"CInstDynBase2::R2L_GetOffset> error: "
                                 "outIndex>=m_outOffsets.GetSize()\r\ncaption=Osc 1"});
}

TEST_F(StreamBaseTest, WithoutARootThereIsNoBlockButOutputsTakeTheirSlots)
{
    TextInst inst(nullptr, nullptr, MakeSymbol(50, {Poly}, {Poly, Poly}), kPass);
    EXPECT_EQ(inst.GetCode(), nullptr);
    EXPECT_EQ(inst.GetAsmText(), CString(kPass));
    int offset = 4176;
    inst.R2L_AllocateOffsets(m_synth.NextCallId(), offset, 0);
    EXPECT_EQ(offset, 4208);
    EXPECT_EQ(inst.GetOutOffsets(), (std::vector<int>{4176, 4192}));
    pf::CodeSink sink = pf::CodeSink::Growable();
    inst.R2L_Compile(m_synth.NextCallId(), nullptr, 1, sink, 0);
    EXPECT_EQ(sink.Position(), 0u);
    EXPECT_EQ(inst.CompileText(kPass), nullptr);
}

// A block built after the last allocation pass would address the zero slot:
// it contributes no code until its section is laid out again, and the
// section reports it.
TEST_F(StreamBaseTest, BlockBuiltAfterAllocationWaitsForTheNextOne)
{
    TextInst* counter = Text({}, {Poly}, kCounter);
    pf_test::ValueInst* tap = Tap();
    Connect(counter, 0, tap, 0);
    TestSection section(m_synth, Inputs(tap));
    ASSERT_TRUE(section.Build());
    EXPECT_FALSE(counter->NeedsAllocation());
    EXPECT_FALSE(pf::SectionNeedsAllocation(tap->m_inputs[0], m_synth.NextCallId()));

    counter->Rebuild("float two=2.0;movaps xmm0,out0;addps xmm0,two;movaps out0,xmm0;");
    EXPECT_TRUE(counter->NeedsAllocation());
    EXPECT_TRUE(pf::SectionNeedsAllocation(tap->m_inputs[0], m_synth.NextCallId()));
    pf::CodeSink sink = pf::CodeSink::Growable();
    tap->m_inputs[0]->Compile(m_synth.NextCallId(), section.m_process->m_pBlock, 1, sink);
    EXPECT_EQ(sink.Position(), 0u);

    ASSERT_TRUE(section.Build());
    EXPECT_FALSE(counter->NeedsAllocation());
    section.Run(3);
    EXPECT_EQ(section.Lane(0, 3), 6.0f);
    for (int byte = 0; byte < 16; ++byte)
        EXPECT_EQ(section.Block()[byte], 0) << byte;
}

// A class-wide block is assembled once for any number of instances, each of
// which binds a copy of its own; once released it is assembled again.
TEST_F(StreamBaseTest, ClassWideBlockIsAssembledOnce)
{
    std::unique_ptr<CCode> shared;
    std::vector<TextInst*> insts;
    const CCode* first = nullptr;
    for (int i = 0; i < 3; ++i) {
        insts.push_back(Text({Poly, Poly}, {Poly}, kAdd, &shared));
        ASSERT_NE(shared, nullptr);
        if (i == 0)
            first = shared.get();
        EXPECT_EQ(shared.get(), first);
        EXPECT_NE(insts.back()->GetCode(), shared.get());
        EXPECT_EQ(insts.back()->GetCode()->StageCapacity(1), shared->StageSize(1));
    }
    int offset = 4176;
    for (TextInst* inst : insts)
        inst->R2L_AllocateOffsets(m_synth.NextCallId(), offset, 0);
    EXPECT_NE(StageHex(insts[0], 1), StageHex(insts[1], 1)); // own offsets
    EXPECT_EQ(shared->FindVar("out0")->m_offset, -1);

    shared.reset();
    Text({Poly, Poly}, {Poly}, kAdd, &shared);
    EXPECT_NE(shared, nullptr);
}

// Addresses written into texts must survive a signed 32-bit "%d" and a
// sign-extended displacement: anything at or above 2 GiB is refused and
// reported, leaving the text as it was.
TEST_F(StreamBaseTest, AddressesAreWrittenBelowTwoGibOnly)
{
    struct Case {
        uintptr_t address;
        const char* text; // null: refused
    };
    const Case cases[] = {
        {0x1000, "mov eax,4096;"},
        {0x7FFFFFFF, "mov eax,2147483647;"},
        {0x80000000u, nullptr},
        {uintptr_t(1) << 40, nullptr},
        {0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        pf::MessageService::Instance().ClearRecord();
        CString text = "push ebx;";
        const bool written
            = pf::FormatCodeAddress(text, "mov eax,%d;", reinterpret_cast<const void*>(c.address));
        EXPECT_EQ(written, c.text != nullptr);
        EXPECT_EQ(text, CString("push ebx;") + (c.text ? c.text : ""));
        EXPECT_EQ(Messages().size(), c.text ? 0u : 1u);
    }
    pf::LowBuffer low(16);
    CString text;
    EXPECT_TRUE(pf::FormatCodeAddress(text, "%d", low.Get()));
    EXPECT_EQ(text, CString(pf::LowAddressText(low.Get()).c_str()));
}

// ===========================================================================
// Walks
// ===========================================================================

// A component that joins every collection walk reaching it, as a section
// owner does.
class CollectingInst : public CInstBase {
public:
    using CInstBase::CInstBase;
    void L2R_GetCompileInsts(int, CInstPtrArray* list, short) override { list->push_back(this); }
};

TEST_F(StreamBaseTest, CollectionWalkSpreadsOverTheConnectedStreamGraph)
{
    TextInst* source = Text({}, {Poly}, kCounter);
    TextInst* middle = Text({Poly}, {Poly}, kPass);
    auto* owner = m_module.Add(new CollectingInst(&m_synth, &m_module, MakeSymbol(52, {Poly}, {}), 0, 0));
    Connect(source, 0, middle, 0);
    Connect(middle, 0, owner, 0);

    const int stamp = m_synth.NextCallId();
    CInstPtrArray list;
    source->L2R_GetCompileInsts(stamp, &list, 0);
    EXPECT_EQ(list, CInstPtrArray(1, owner));
    EXPECT_TRUE(source->IsCompiledFor(stamp));
    EXPECT_TRUE(middle->IsCompiledFor(stamp));
    middle->R2L_GetCompileInsts(stamp, &list, 0); // the same walk: nothing again
    EXPECT_EQ(list.size(), 1u);
}

} // namespace
