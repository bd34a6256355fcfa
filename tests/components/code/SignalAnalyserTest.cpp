/*
 * Exercises CInstRunOnce, which compiles the code linked to its input 0 and runs it for as many
 * samples as input 1 asks. SetUp gives each test a new analyser with an Int source already on
 * input 1; code arrives through Feed or a link the test makes itself. Results are read back as the
 * arrays of outputs 0 and 2, the first bytes of the two code buffers, recorded messages, or the
 * triggers a linked ValueInst logged. The sample count is read when a run starts, so a test sets
 * it before the call that runs.
 */
#include "components/code/SignalAnalyser.h"

#include <cstring>
#include <string>

#include "CodeTestSupport.h"
#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "engine/SoundProcess.h"

namespace code_test {
namespace {

// x is raised before it is written, so sample i gives 0.25 * (i + 1). Multiples of a quarter are
// exact in a float, which lets the tests compare for equality.
const char* const kRamp = "float x; streamout out; x = x + 0.25; out = x;";

// Stands upstream of the analyser and logs the type of each R2L_SetInOutType call, dropping the
// other arguments.
class SignalAnalyserRecorder : public pf_test::ValueInst {
public:
    using ValueInst::ValueInst;
    void R2L_SetInOutType(int, int type, short) override { m_askedTypes.push_back(type); }
    std::vector<int> m_askedTypes;
};

class SignalAnalyserTest : public CodeTest {
protected:
    void SetUp() override
    {
        CodeTest::SetUp();
        m_analyser = Make<CInstRunOnce>(145);
        // A fatal failure in SetUp keeps the test body from running, so the tests use m_analyser
        // without a null check.
        ASSERT_NE(m_analyser, nullptr);
        m_samples = Value({}, {Int});
        ASSERT_NE(Link(m_samples, 0, m_analyser, 1), nullptr);
    }
    // The analyser's Signal fed by a Code component of the text; compiled
    // and run as a new link makes it.
    CInstCode* Feed(const CString& text)
    {
        CInstCode* code = MakeCode(154, text);
        // EXPECT and not ASSERT, since ASSERT returns without a value and this method has one to
        // return.
        EXPECT_NE(Link(code, 1, m_analyser, 0), nullptr);
        m_analyser->OnInLinkChanged(0);
        return code;
    }
    // An Assembler text of at least `bytes` bytes of stage 1 code.
    static CString LongText(int bytes)
    {
        // "addps xmm0,xmm0" takes 3 bytes, so 45000 bytes need 15000 lines. What the division by 3
        // rounds off, at most 2 bytes, is made up by the movaps lines around the loop.
        std::string text = "streamout o;\r\nmovaps xmm0,o;\r\n";
        for (int i = 0; i < bytes / 3; ++i)
            text += "addps xmm0,xmm0;\r\n";
        text += "movaps o,xmm0;\r\n";
        return text.c_str();
    }
    // Dereferences without a check: use it for outputs 0 and 2 only, as output 1 answers null.
    CFloatArray& Graph(int output) { return *m_analyser->R2L_GetFloatArray(0, short(output)); }

    CInstRunOnce* m_analyser = nullptr;
    pf_test::ValueInst* m_samples = nullptr;
};

TEST_F(SignalAnalyserTest, FreshBuffersReturnAtOnceAndAnEmptySectionIsAFrame)
{
    EXPECT_EQ(m_analyser->GetCodeBuffer()[0], 0xC3);
    EXPECT_EQ(m_analyser->GetInitBuffer()[0], 0xC3);
    EXPECT_FALSE(m_analyser->IsCompiled());
    EXPECT_EQ(m_analyser->GetTypeName(), CString("Signal Analyser"));
    EXPECT_FALSE(m_analyser->TriggerOnNewLink(0));

    m_analyser->OnInLinkChanged(0);
    // With nothing linked at input 0 both sections still compile, to these same five bytes. Their
    // first byte, 0x55, later tells a compiled buffer from one that begins with 0xC3.
    const BYTE frame[] = {0x55, 0x8B, 0xEF, 0x5D, 0xC3};
    EXPECT_EQ(std::memcmp(m_analyser->GetCodeBuffer(), frame, sizeof frame), 0);
    EXPECT_EQ(std::memcmp(m_analyser->GetInitBuffer(), frame, sizeof frame), 0);
    EXPECT_TRUE(m_analyser->IsCompiled());

    const CString listing = m_analyser->R2L_GetString(0, 1, 0);
    EXPECT_EQ(listing.Find("***** Init ***** \r\n"), 0);
    // Find answers -1 for a missing text, so "greater than 0" demands both that the heading is
    // there and that it comes after the Init one.
    EXPECT_GT(listing.Find("***** Sample Rate ***** \r\n"), 0);
}

TEST_F(SignalAnalyserTest, SampleCountsBelowOneRunOneSample)
{
    for (int count : {0, -7}) {
        m_samples->m_int = count;
        m_analyser->OnInLinkChanged(0);
        EXPECT_EQ(Graph(0).size(), 1u) << count;
        EXPECT_EQ(Graph(2).size(), 1u) << count;
        EXPECT_EQ(m_analyser->GetSamplesRun(), 1);
    }
}

TEST_F(SignalAnalyserTest, RampGivesItsExactGraphAndCycleCounts)
{
    m_samples->m_int = 8;
    Feed(kRamp);
    ASSERT_EQ(Graph(0).size(), 8u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(Graph(0)[i], 0.25f * float(i + 1)) << i;
    ASSERT_EQ(Graph(2).size(), 8u);
    // Cycle counts differ from run to run, so only their sign can be checked.
    for (float cycles : Graph(2))
        EXPECT_GT(cycles, 0.0f);
    EXPECT_EQ(m_analyser->R2L_GetFloatArray(0, 1), nullptr);
}

TEST_F(SignalAnalyserTest, RecalcRunsAgainWithoutCompiling)
{
    m_samples->m_int = 8;
    Feed(kRamp);
    // A copy, because a second compile would write into the same buffer and a kept pointer would
    // show no difference.
    std::vector<BYTE> compiled(m_analyser->GetCodeBuffer(), m_analyser->GetCodeBuffer() + 200);
    // The input numbers match the analyser's outputs, so a logged index of 2 means output 2 fired.
    pf_test::ValueInst* graphs = Value({FloatArray, String, FloatArray}, {});
    ASSERT_NE(Link(m_analyser, 0, graphs, 0), nullptr);
    ASSERT_NE(Link(m_analyser, 2, graphs, 2), nullptr);

    m_samples->m_int = 4;
    const int stamp = m_engine->NextCallId();
    m_analyser->L2R_TriggerId(stamp, 2);
    // The first value is 0.25 again and not 2.25, so x does not carry over from the eight-sample
    // run.
    EXPECT_EQ(Graph(0), (CFloatArray{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_TRUE(std::equal(compiled.begin(), compiled.end(), m_analyser->GetCodeBuffer()));
    ASSERT_EQ(graphs->m_triggers.size(), 2u);
    EXPECT_EQ(graphs->m_triggers[0].stamp, stamp);
    EXPECT_EQ(graphs->m_triggers[1].index, 2);

    // A trigger at Signal does nothing; unlinking stops the runs.
    m_analyser->L2R_TriggerId(m_engine->NextCallId(), 0);
    EXPECT_EQ(graphs->m_triggers.size(), 2u);
    m_analyser->UnlinkAll();
    EXPECT_FALSE(m_analyser->IsCompiled());
    m_samples->m_int = 2;
    m_analyser->Run(-1);
    // The four values of the last run stay; nothing is cut to the new count of 2.
    EXPECT_EQ(Graph(0).size(), 4u);
}

TEST_F(SignalAnalyserTest, LongSectionsAreReportedOrNotWritten)
{
    CInstCode* code = MakeCode(22, LongText(45000));
    ASSERT_NE(Link(code, 1, m_analyser, 0), nullptr);
    m_samples->m_int = 3;
    m_analyser->OnAfterLoad();
    const std::vector<std::string> messages = Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find("CInstRunOnce::vCompile> error: using more than 40000 bytes"), std::string::npos)
        << ::testing::PrintToString(messages);
    // Between the limit named in the message and the larger length tried below, the code is
    // reported but still written and run.
    EXPECT_EQ(m_analyser->GetCodeBuffer()[0], 0x55);
    EXPECT_EQ(m_analyser->GetSamplesRun(), 3);

    code->SetText(LongText(60000));
    m_analyser->OnInLinkChanged(0);
    EXPECT_EQ(m_analyser->GetCodeBuffer()[0], 0xC3);
}

TEST_F(SignalAnalyserTest, StaysOutOfAVoiceSourcesCollection)
{
    pf_test::ValueInst* midiToPoly = Add<pf_test::ValueInst>(GetSymbol(13));
    pf_test::ValueInst* other = Value({}, {});
    struct Case {
        CInstBase* head;
        bool appended;
    };
    const Case cases[] = {{nullptr, true}, {other, true}, {midiToPoly, false}};
    for (const Case& c : cases) {
        // A null head stands for an empty list. The analyser has to append itself there, or back()
        // would have no element to read.
        CInstPtrArray list;
        if (c.head)
            list.push_back(c.head);
        m_analyser->L2R_GetCompileInsts(m_engine->NextCallId(), &list, 0);
        EXPECT_EQ(list.back() == m_analyser, c.appended);
    }
}

TEST_F(SignalAnalyserTest, AsksForPolyAndAnswersDataChangeWithItsName)
{
    SignalAnalyserRecorder* upstream = Add<SignalAnalyserRecorder>(OwnSymbol({}, {Stream}));
    ASSERT_NE(Link(upstream, 0, m_analyser, 0), nullptr);
    const int stamp = m_engine->NextCallId();
    m_analyser->L2R_LinkChanged(stamp, 0);
    m_analyser->L2R_LinkChanged(stamp, 0);
    // Two calls with one stamp lead to a single request.
    EXPECT_EQ(upstream->m_askedTypes, (std::vector<int>{Poly}));

    m_analyser->L2R_DataChange(m_engine->NextCallId(), 1);
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    m_analyser->L2R_DataChange(m_engine->NextCallId(), 0);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("CInstRunOnce::L2R_DataChange"), std::string::npos);
}

} // namespace
} // namespace code_test
