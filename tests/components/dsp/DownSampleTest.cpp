#include "components/dsp/filters/DownSample.h"

#include <gtest/gtest.h>

#include "codegen/assemblers/Disassembler.h"
#include "components/dsp/DspTestSupport.h"
#include "components/dsp/streams/FrameComponents.h"
#include "platform/lowmem/CodeSink.h"

using namespace dsp_test;

namespace {

class DownSampleTest : public DspTest {
protected:
    // A Mono counter adding 1 in `stage`, through `downSamples` Down-samples
    // in series into the section.
    CInstBase* Chain(const char* stage, int downSamples)
    {
        CString text = stage;
        text += stream_test::kCounter;
        CInstBase* last = Text({}, {Mono}, text);
        for (int i = 0; i < downSamples; ++i) {
            CInstBase* down = Make(368);
            Connect(last, 0, down, 0);
            last = down;
        }
        m_section = std::make_unique<pf::OfflineSection>(*m_engine, 1, Mono);
        m_section->Connect(last, 0, 0);
        return last;
    }

    std::unique_ptr<pf::OfflineSection> m_section;
};

TEST_F(DownSampleTest, NameAndHelpText)
{
    ExpectNames(
        {{368, "Down-sample", "Use when down-sampling from an oversampled section of the schematic"}});
}

// Stage-1 code above runs twice per sample, that of stages 2 and 3 once; the
// output is the input after the second run. The value is passed on in stage
// 1, so a counter of stage 2 or 3 reaches it one sample later.
TEST_F(DownSampleTest, UpstreamStageOneRunsTwicePerSample)
{
    const struct {
        const char* stage;
        int downSamples;
        float perSample;
        int lag;
    } cases[] = {
        {"", 0, 1, 0},
        {"", 1, 2, 0},
        {"stage 2;", 1, 1, 1},
        {"stage 3;", 1, 1, 1},
        {"", 2, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stage << " " << c.downSamples);
        Chain(c.stage, c.downSamples);
        ASSERT_TRUE(m_section->Build());
        for (int n = 1; n <= 300; ++n) {
            m_section->Run(1, 256);
            ASSERT_EQ(m_section->GetLane(0, 1), c.perSample * float(n - c.lag)) << n;
        }
    }
}

// The loop is 36 bytes around the upstream code, which the size pass counts;
// it decodes to its end in long mode with "dec eax" as FF C8 and no
// instruction starting with a REX byte.
TEST_F(DownSampleTest, StageOneCodeDisassemblesWithoutRexBytes)
{
    CInstBase* down = Chain("", 1);
    ASSERT_TRUE(m_section->Build());
    const int stamp = m_engine->NextCallId();
    pf::CodeSink code = pf::CodeSink::Growable();
    down->R2L_Compile(stamp, m_section->GetDataBlock(), 1, code, 0);
    EXPECT_EQ(down->R2L_GetDataSize(stamp, 1, 0), int(code.Position()));
    const int upstream = down->GetInput(0)->GetCodeSize(m_engine->NextCallId(), 1);
    EXPECT_EQ(int(code.Position()), upstream + CInstDownSample::kLoopBytes);
    const BYTE* bytes = code.Data();
    const int size = int(code.Position());
    bool decrement = false;
    for (int offset = 0; offset < size;) {
        const int at = offset;
        EXPECT_FALSE(bytes[at] >= 0x40 && bytes[at] <= 0x4F) << "at " << at;
        decrement = decrement || (bytes[at] == 0xFF && bytes[at + 1] == 0xC8);
        ASSERT_FALSE(DisassembleInstruction(bytes, size, offset).IsEmpty()) << "at " << at;
    }
    EXPECT_TRUE(decrement);
}

// A frame handler called inside the loop (twice per 256 samples) leaves the
// stream it is passed beside right.
TEST_F(DownSampleTest, FrameHandlerInsideTheLoopLeavesTheResultsRight)
{
    TextInst* counter = Text({}, {Mono}, stream_test::kCounter);
    CInstBase* sine = Make(152);
    TextInst* pass = Text({Mono, Frame}, {Mono}, "movaps xmm0,in0;movaps out0,xmm0;");
    Connect(counter, 0, pass, 0);
    Connect(sine, 0, pass, 1);
    CInstBase* down = Make(368);
    Connect(pass, 0, down, 0);
    CInstBase* toPoly = Make(151);
    Connect(sine, 0, toPoly, 0);
    pf::OfflineSection section(*m_engine, 2, Mono);
    section.Connect(down, 0, 0);
    section.Connect(toPoly, 0, 1);
    ASSERT_TRUE(section.Build());
    for (int n = 1; n <= 600; ++n) {
        section.Run(1, 441);
        ASSERT_EQ(section.GetLane(0, 0), 2.0f * float(n)) << n;
        ASSERT_EQ(section.GetLane(1, 0), 0.0f) << n; // no frequency, no phase
    }
}

} // namespace
