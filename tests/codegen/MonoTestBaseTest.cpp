#include "codegen/stream/MonoTestBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "codegen/assemblers/AsmFloatVar.h"
#include "codegen/StreamTestSupport.h"
#include "core/graph/OutConnector.h"
#include "core/symbol/ConnectorTypes.h"
#include "platform/lowmem/CodeSink.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"

using namespace pf::conn;
using namespace stream_test;

namespace {

// A component of the base with the stage texts given and one variable.
class MonoInst : public CInstMonoTest {
public:
    MonoInst(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, const char* stage1,
        const char* stage2, const char* stage3)
        : CInstMonoTest(root, parent, symbol, 0, 0)
    {
        m_stage1Text = stage1;
        m_stage2Text = stage2;
        m_stage3Text = stage3;
    }
    const std::vector<int>& OutOffsets() const { return m_outOffsets; }
};

// Counts the poly refreshes that reach it.
class RefreshProbe : public CInstBase {
public:
    using CInstBase::CInstBase;
    void L2R_PolyRefresh(int, int, short) override { ++m_refreshes; }
    void L2R_PolyRefreshLane(int, int, int, short) override { ++m_laneRefreshes; }
    int m_refreshes = 0;
    int m_laneRefreshes = 0;
};

struct GraphLockHolder {
    std::lock_guard<pf::RankedRecursiveMutex> m_graph{pf::GraphMutex()};
};

const char* const kAddOne = "movaps xmm0,in0;addps xmm0,one;movaps out0,xmm0;";
const uint32_t kOneBits = 0x3f800000;

class MonoTestBaseTest : public GraphLockHolder, public pf_test::GraphTest {
protected:
    void SetUp() override { pf::MessageService::Instance().ClearRecord(); }
    MonoInst* Mono(const char* stage1, const char* stage2 = "", const char* stage3 = "")
    {
        return m_module.Add(
            new MonoInst(&m_synth, &m_module, MakeSymbol(50, {Poly}, {Poly}), stage1, stage2, stage3));
    }
    TextInst* Text(const CString& text)
    {
        return m_module.Add(new TextInst(&m_synth, &m_module, MakeSymbol(51, {}, {Poly}), text));
    }
    LaneSource* Source(const std::array<float, 4>& lanes)
    {
        return m_module.Add(
            new LaneSource(&m_synth, &m_module, MakeSymbol(52, {}, {Poly}), LaneSource::Floats(lanes)));
    }
    size_t StageBytes(CInstBase* inst, int stage)
    {
        pf::CodeSink sink = pf::CodeSink::Growable();
        inst->R2L_Compile(m_synth.NextCallId(), nullptr, stage, sink, 0);
        return sink.Position();
    }
};

// Stage 1 is assembled with the names bound; only a stage 1 text adds
// nothing to stages 2 and 3; stage 0 adds the upstream init code only.
TEST_F(MonoTestBaseTest, StagesAddOnlyTheirOwnTexts)
{
    TextInst* upstream = Text("float n=0.0;stage 0;movaps xmm0,n;movaps out0,xmm0;");
    MonoInst* mono = Mono(kAddOne);
    mono->AddVar("one", kOneBits);
    Connect(upstream, 0, mono, 0);
    int offset = 16;
    mono->R2L_AllocateOffsets(m_synth.NextCallId(), offset, 0);
    const size_t upstream0 = size_t(upstream->GetCode()->StageSize(0));
    ASSERT_GT(upstream0, 0u);
    EXPECT_GT(StageBytes(mono, 1), 0u);
    EXPECT_EQ(StageBytes(mono, 2), 0u);
    EXPECT_EQ(StageBytes(mono, 3), 0u);
    EXPECT_EQ(StageBytes(mono, 0), upstream0);
    EXPECT_TRUE(pf::MessageService::Instance().Recorded().empty());

    EXPECT_EQ(StageBytes(mono, 5), 0u);
    const auto messages = pf::MessageService::Instance().Recorded();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("CInstMonoTest::R2L_Compile> stage error"), std::string::npos);
}

// Two variables take consecutive slots after everything upstream; a run
// reads the input, the variable and writes the output.
TEST_F(MonoTestBaseTest, VariablesFollowUpstreamAndRun)
{
    MonoInst* mono = Mono(kAddOne);
    mono->AddVar("one", kOneBits);
    mono->AddVar("spare", 0x40000000);
    Connect(Source({1, 2, 3, 4}), 0, mono, 0);
    pf_test::ValueInst* tap = NewInst({Poly}, {});
    Connect(mono, 0, tap, 0);
    TestSection section(m_synth, tap->m_inputs);
    ASSERT_TRUE(section.Build());
    const int out = mono->OutOffsets()[0];
    const int in = mono->m_inputs[0]->GetOffset();
    const auto& vars = mono->GetVars();
    EXPECT_GT(in, out);
    EXPECT_EQ(vars[0]->m_offset, in + 16);
    EXPECT_EQ(vars[1]->m_offset, vars[0]->m_offset + 16);
    for (int lane = 0; lane < 4; ++lane) {
        uint32_t bits = 0;
        std::memcpy(&bits, section.Block() + vars[1]->m_offset + 4 * lane, 4);
        EXPECT_EQ(bits, 0x40000000u);
    }
    section.Run(1);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(section.Lane(0, lane), float(lane + 2));
}

// A poly section's voice-start pass goes through the base to what lies
// upstream, once per stamp, so an upstream block restarts its variables at
// every voice start.
TEST_F(MonoTestBaseTest, TheVoiceStartPassReachesUpstream)
{
    TextInst* upstream = Text("float n=2.0;movaps xmm0,n;movaps out0,xmm0;");
    MonoInst* mono = Mono(kAddOne);
    Connect(upstream, 0, mono, 0);
    int offset = 16;
    mono->R2L_AllocateOffsets(m_synth.NextCallId(), offset, 0);
    CStreamInitContext context;
    const int stamp = m_synth.NextCallId();
    mono->R2L_InitData(stamp, &context, 0);
    ASSERT_FALSE(context.m_vars.empty());
    EXPECT_EQ(context.m_vars[0]->m_name, CString("n"));
    const size_t collected = context.m_vars.size();
    mono->R2L_InitData(stamp, &context, 0);
    EXPECT_EQ(context.m_vars.size(), collected);
}

// A stage 2 / stage 3 pair delays by one sample: the second of two in a
// row takes in stage 2 what the first put out a sample before, whichever
// stage code comes first.
TEST_F(MonoTestBaseTest, StageTwoAndThreeDelayByOneSample)
{
    const char* const take = "movaps xmm0,in0;movaps temp,xmm0;";
    const char* const give = "movaps xmm0,temp;movaps out0,xmm0;";
    MonoInst* first = Mono("", take, give);
    MonoInst* second = Mono("", take, give);
    first->AddVar("temp", 0);
    second->AddVar("temp", 0);
    Connect(Text(kCounter), 0, first, 0);
    Connect(first, 0, second, 0);
    pf_test::ValueInst* tap = NewInst({Poly}, {});
    Connect(second, 0, tap, 0);
    TestSection section(m_synth, tap->m_inputs);
    ASSERT_TRUE(section.Build());
    for (float expected : {0.0f, 1.0f, 2.0f, 3.0f}) {
        section.Run(1);
        EXPECT_EQ(section.Lane(0, 0), expected);
    }
}

// Every compile assembles the same bytes.
TEST_F(MonoTestBaseTest, RecompilesGiveTheSameBytes)
{
    MonoInst* mono = Mono(kAddOne);
    mono->AddVar("one", kOneBits);
    pf::CodeSink first = pf::CodeSink::Growable();
    mono->R2L_Compile(m_synth.NextCallId(), nullptr, 1, first, 0);
    for (int i = 0; i < 1000; ++i) {
        pf::CodeSink again = pf::CodeSink::Growable();
        mono->R2L_Compile(m_synth.NextCallId(), nullptr, 1, again, 0);
        ASSERT_EQ(again.Bytes(), first.Bytes()) << i;
    }
}

// Refreshes reach every link once per stamp.
TEST_F(MonoTestBaseTest, PolyRefreshReachesEveryLinkOncePerStamp)
{
    MonoInst* mono = Mono(kAddOne);
    RefreshProbe* probes[2];
    for (RefreshProbe*& probe : probes) {
        probe = m_module.Add(new RefreshProbe(&m_synth, &m_module, MakeSymbol(53, {Poly}, {}), 0, 0));
        Connect(mono, 0, probe, 0);
    }
    const int stamp = m_synth.NextCallId();
    for (int i = 0; i < 2; ++i) {
        mono->L2R_PolyRefresh(stamp, 7, 0);
        mono->L2R_PolyRefreshLane(stamp, 7, 2, 0);
    }
    for (RefreshProbe* probe : probes) {
        EXPECT_EQ(probe->m_refreshes, 1);
        EXPECT_EQ(probe->m_laneRefreshes, 1);
    }
}

} // namespace
