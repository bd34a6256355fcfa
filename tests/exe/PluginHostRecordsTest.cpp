/*
 * Checks two exchanges with plug-ins: the parameter record filled from a loaded plug-in, and the
 * offset lookups that a built plug-in calls back. The first half loads the gain test plug-in,
 * which logs its dispatcher calls to a file, so the tests can also show that no call was made. The
 * second half links instances into a graph, builds it and compares the lookups with the offsets
 * held by the instances. Output offsets exist only after the build, and a lookup that has nothing
 * to give answers 0.
 */
#include "devices/PluginHostRecords.h"

#include "codegen/StreamTestSupport.h"
#include "core/symbol/ConnectorTypes.h"
#include "devices/VstPluginHost.h"
#include "platform/vst/BuiltPluginAbi.h"
#include "platform/win32/Locks.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace {

using pf::conn::Float;
using pf::conn::Poly;

// ---------------------------------------------------------------------------
// The parameter record, filled from the gain test plug-in

class NoOwner : public CVstHostOwner {
public:
    // The host needs an owner to report to; these tests ignore the reports.
    void SendPluginMidi(int, int, int, int) override { }
    void OnUpdateDisplay() override { }
    void OnPluginAutomate(int, float) override { }
    double HostSampleRate() const override { return 44100.0; }
};

class VstParamInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_log = pf_test::ScratchDir("vst-param") + "/dispatch.log";
        // Tells the plug-in where to log; set before Load so that it holds from the first call on.
        setenv("PF_VST_TEST_LOG", m_log.c_str(), 1);
        ASSERT_EQ(CVstPluginHost::kLoaded,
            m_host.Load((std::string(PF_TEST_PLUGINS) + "/pf-test-gain.so").c_str()));
        // Loading makes dispatcher calls of its own. Removing their log leaves only the calls a
        // test causes, and a missing file reads as empty text.
        std::remove(m_log.c_str());
    }
    void TearDown() override { unsetenv("PF_VST_TEST_LOG"); }

    NoOwner m_owner;
    // Declared after the owner it points to, so it is destroyed first.
    CVstPluginHost m_host{&m_owner};
    std::string m_log;
};

TEST_F(VstParamInfoTest, AParameterInRangeGivesItsTextsAndValue)
{
    CVstParamInfo record;
    // A longer old text shows that the name is replaced as a whole.
    record.m_name = "a much longer earlier name";
    EXPECT_EQ(&record, pf::FillVstParamInfo(&m_host, 1, &record));
    EXPECT_EQ("Pan", std::string(record.m_name));
    EXPECT_EQ("%", std::string(record.m_label));
    EXPECT_EQ("0.50", std::string(record.m_display));
    EXPECT_EQ(0.5f, record.m_value);
    // Name, display, label: each asked once, in that order.
    EXPECT_EQ("8 0 0\n7 0 0\n6 0 0\n", pf_test::ReadFileText(m_log));
}

TEST_F(VstParamInfoTest, AnIndexOutsideTheParametersNeverReachesThePlugin)
{
    for (int index : {3, -1}) {
        SCOPED_TRACE(index);
        CVstParamInfo record;
        // A value other than 0 proves that the refusal resets it.
        record.m_value = 7.0f;
        pf::FillVstParamInfo(&m_host, index, &record);
        EXPECT_EQ("Out of range", std::string(record.m_name));
        EXPECT_EQ("Out of range", std::string(record.m_label));
        EXPECT_EQ("Out of range", std::string(record.m_display));
        EXPECT_EQ(0.0f, record.m_value);
    }
    // The index is checked on the host's side, before any dispatcher call.
    EXPECT_EQ("", pf_test::ReadFileText(m_log));
}

TEST(VstParamInfo, AHostWithoutAnEffectGivesOutOfRange)
{
    NoOwner owner;
    CVstPluginHost host(&owner);
    CVstParamInfo record;
    // Index 0 is refused as well, because nothing was loaded.
    pf::FillVstParamInfo(&host, 0, &record);
    EXPECT_EQ("Out of range", std::string(record.m_name));
    EXPECT_EQ(0.0f, record.m_value);
}

// ---------------------------------------------------------------------------
// The offset routines a built plug-in calls back

struct GraphLockHolder {
    // Held for the whole life of the fixture, not just for the test body.
    std::lock_guard<pf::RankedRecursiveMutex> m_graph{pf::GraphMutex()};
};

// Bases are built in the order listed, so the graph mutex is taken before GraphTest is constructed
// and released after it is destroyed.
class BuiltPluginOffsetsTest : public GraphLockHolder, public pf_test::GraphTest {
protected:
    // The code copies input 0 to output 0; further connectors exist only to be given offsets.
    stream_test::TextInst* Text(const std::vector<int>& inputs, const std::vector<int>& outputs)
    {
        return m_module.Add(new stream_test::TextInst(
            &m_synth, &m_module, MakeSymbol(50, inputs, outputs), "movaps xmm0,in0;movaps out0,xmm0;"));
    }
    stream_test::LaneSource* Source()
    {
        return m_module.Add(
            new stream_test::LaneSource(&m_synth, &m_module, MakeSymbol(51, {}, {Poly}), {1, 2, 3, 4}));
    }
};

TEST_F(BuiltPluginOffsetsTest, TheRecordHoldsThreeWordsOwnerLast)
{
    pf::vst::CBuiltPluginCallbacks callbacks;
    callbacks.outputOffset = BuiltPluginGetOutputOffset;
    callbacks.inputOffset = BuiltPluginGetInputOffset;
    // Reads the record as plain words, the way a built plug-in does, so reordering its fields
    // fails here.
    auto* words = reinterpret_cast<void**>(&callbacks);
    EXPECT_EQ(reinterpret_cast<void*>(BuiltPluginGetOutputOffset), words[0]);
    EXPECT_EQ(reinterpret_cast<void*>(BuiltPluginGetInputOffset), words[1]);
    EXPECT_EQ(nullptr, words[2]);
}

TEST_F(BuiltPluginOffsetsTest, OffsetsFollowTheOwnersAllocation)
{
    stream_test::TextInst* owner = Text({Poly, Poly, Poly, Float}, {Poly, Poly});
    stream_test::LaneSource* first = Source();
    stream_test::LaneSource* second = Source();
    pf_test::ValueInst* floatSource = NewInst({}, {Float});
    // Input 0 gets one link, input 1 two, input 2 none, and input 3 a Float: one case for each
    // kind of answer below.
    Connect(first, 0, owner, 0);
    Connect(first, 0, owner, 1);
    Connect(second, 0, owner, 1);
    Connect(floatSource, 0, owner, 3);
    // Gives the owner's output a reader, from which the section is built.
    pf_test::ValueInst* tap = NewInst({Poly}, {});
    Connect(owner, 0, tap, 0);

    // Before the first allocation the owner has no output offsets.
    EXPECT_EQ(0, BuiltPluginGetOutputOffset(owner, 0));

    stream_test::TestSection section(m_synth, {tap->GetInput(0)});
    ASSERT_TRUE(section.Build());
    const std::vector<int>& outputs = owner->GetOutOffsets();
    ASSERT_EQ(2u, outputs.size());
    EXPECT_EQ(outputs[1], BuiltPluginGetOutputOffset(owner, 1));
    // 0 also means "no offset", so the comparison above proves something only if the real offset
    // is not 0.
    EXPECT_NE(0, BuiltPluginGetOutputOffset(owner, 1));
    EXPECT_EQ(0, BuiltPluginGetOutputOffset(owner, 2));
    EXPECT_EQ(0, BuiltPluginGetOutputOffset(owner, -1));

    // With a single link the input reads straight from the source's output.
    EXPECT_EQ(first->GetOutOffsets()[0], BuiltPluginGetInputOffset(owner, 0));
    // Two links must be added up first, so the input has an offset of its own for the sum,
    // different from that of the first source.
    const intptr_t sum = BuiltPluginGetInputOffset(owner, 1);
    EXPECT_EQ(owner->GetInput(1)->GetOffset(), sum);
    EXPECT_NE(0, sum);
    EXPECT_NE(first->GetOutOffsets()[0], sum);
    EXPECT_EQ(0, BuiltPluginGetInputOffset(owner, 2)); // no link
    EXPECT_EQ(0, BuiltPluginGetInputOffset(owner, 3)); // Float
    // 4 is one past the last input.
    EXPECT_EQ(0, BuiltPluginGetInputOffset(owner, 4));
    EXPECT_EQ(0, BuiltPluginGetInputOffset(owner, -1));
}

} // namespace
