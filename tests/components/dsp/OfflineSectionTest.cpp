#include "components/dsp/streams/OfflineSection.h"

#include <gtest/gtest.h>

#include "components/dsp/DspTestSupport.h"
#include "engine/SoundProcess.h"

using namespace dsp_test;

namespace {

using OfflineSectionTest = DspTest;

// Consecutive runs go on through their blocks: ecx is each frame's index in
// its block, counted from the last Build.
TEST_F(OfflineSectionTest, FramesGoOnThroughTheirBlocks)
{
    pf::OfflineSection section(*m_engine);
    section.Connect(Text({}, {Poly}, "mov eax,ecx;mov out0[0],eax;"), 0, 0);
    ASSERT_TRUE(section.Build());
    std::vector<uint32_t> indices;
    for (int frame = 0; frame < 12; ++frame) {
        section.Run(1, 5);
        indices.push_back(section.GetLaneBits(0, 0));
    }
    EXPECT_EQ(indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1}));
    section.Run(4, 5);
    EXPECT_EQ(section.GetLaneBits(0, 0), 0u); // frame 15
    ASSERT_TRUE(section.Build());
    section.Run(3, 5);
    EXPECT_EQ(section.GetLaneBits(0, 0), 2u);
}

// Build initialises every lane, marks the four lanes active and runs the
// init code once, after the lanes took their initial values.
TEST_F(OfflineSectionTest, BuildInitialisesTheLanesAndRunsTheInitCodeOnce)
{
    pf::OfflineSection section(*m_engine);
    section.Connect(Text({}, {Poly},
                        "float one=1.0;float start=5.0;stage 0;movaps xmm0,start;"
                        "addps xmm0,one;movaps out0,xmm0;"),
        0, 0);
    ASSERT_TRUE(section.Build());
    EXPECT_EQ(section.GetDataSize(), 4176 + 3 * 16);
    EXPECT_EQ(section.GetProcess()->GetDataSize(), section.GetDataSize());
    section.Run(10);
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(section.GetLane(0, lane), 6.0f);
        EXPECT_EQ(pf::LoadDataWord(section.GetDataBlock(), CSoundProcess::kActiveMaskOffset + 4 * lane), -1);
    }
}

// A section whose code does not fit its buffer is not run, and reported.
TEST_F(OfflineSectionTest, OversizedSectionIsNotRun)
{
    CString text;
    for (int i = 0; i < 7200; ++i) // 7 bytes each
        text += "movaps out0,xmm0;";
    pf::OfflineSection section(*m_engine);
    section.Connect(Text({}, {Poly}, text), 0, 0);
    EXPECT_FALSE(section.Build());
    EXPECT_FALSE(section.GetResult().code.runs);
    EXPECT_EQ(section.GetCode()[0], 0xC3);
    EXPECT_EQ(Messages(), std::vector<std::string>{"OfflineSection::Build> error: code>40000"});
    section.Run(5); // nothing
}

} // namespace
