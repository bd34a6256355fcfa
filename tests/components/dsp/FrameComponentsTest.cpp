#include "components/dsp/streams/FrameComponents.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "components/dsp/DspTestSupport.h"
#include "components/dsp/SignalAnalysis.h"

using namespace dsp_test;

namespace {

constexpr double kTwoPi = 6.283185307179586;

class FrameComponentsTest : public DspTest {
protected:
    // Poly to Frame over lane values.
    CInstBase* FrameOf(const std::array<float, 4>& values)
    {
        CInstBase* toFrame = Make(153);
        Connect(Floats(values), 0, toFrame, 0);
        return toFrame;
    }
    // An oscillator (152 or 161) with frequency and phase frames (an empty
    // array leaves that input unlinked), read back through Frame to Poly
    // into the section's input.
    CInstFrameOsc* Oscillator(
        short typeId, const std::array<float, 4>* freq, const std::array<float, 4>* phase)
    {
        auto* osc = Make<CInstFrameOsc>(typeId);
        if (freq)
            Connect(FrameOf(*freq), 0, osc, 0);
        if (phase)
            Connect(FrameOf(*phase), 0, osc, 1);
        CInstBase* toPoly = Make(151);
        Connect(osc, 0, toPoly, 0);
        m_section = std::make_unique<pf::OfflineSection>(*m_engine);
        m_section->Connect(toPoly, 0, 0);
        return osc;
    }
    void SetActive(int lane, bool active)
    {
        pf::StoreDataWord(
            m_section->GetDataBlock(), CSoundProcess::kActiveMaskOffset + 4 * lane, active ? -1 : 0);
    }
    // What the oscillator puts out at sample n >= 256 of a lane with
    // constant frequency and phase frames: the frames fill during the first
    // block, whose handler saw only position 0 of the frequency frame.
    static double Expected(long n, float freq, float phase)
    {
        return std::sin(kTwoPi * (double(n - 255) * double(freq) + double(phase)));
    }

    std::unique_ptr<pf::OfflineSection> m_section;
};

TEST_F(FrameComponentsTest, NamesAndNoHelpTexts)
{
    ExpectNames({{151, "Frame to Poly converter", ""}, {152, "Frames Sine", ""},
        {153, "Poly to Frame converter", ""}, {161, "Frames Triangle", ""}});
}

// Every lane follows sin(2 pi (acc + phase)) with its own frequency and phase
// to within float precision: frequency 0 and phase 0.25 gives 1.
TEST_F(FrameComponentsTest, FramesSineFollowsEachLanesPhase)
{
    const std::array<float, 4> freq = {0.01f, 0.02f, 0.0f, 0.005f};
    const std::array<float, 4> phase = {0.1f, 0.0f, 0.25f, 0.75f};
    Oscillator(152, &freq, &phase);
    ASSERT_TRUE(m_section->Build());
    std::array<signal_analysis::Signal, 4> lanes;
    for (long n = 0; n < 4096; ++n) {
        m_section->Run(1);
        for (int lane = 0; lane < 4; ++lane)
            lanes[size_t(lane)].push_back(m_section->GetLane(0, lane));
    }
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE(lane);
        const size_t l = size_t(lane);
        EXPECT_NEAR(lanes[l][0], std::sin(kTwoPi * phase[l]), 1e-6);
        for (long n = 256; n < 4096; ++n)
            ASSERT_NEAR(lanes[l][size_t(n)], Expected(n, freq[l], phase[l]), 1e-5) << n;
    }
    EXPECT_EQ(lanes[2].back(), 1.0);
    // 441 Hz at 44.1 kHz: the peak of lane 0's spectrum.
    const signal_analysis::Signal tail(lanes[0].begin() + 256, lanes[0].end());
    const auto window = signal_analysis::BlackmanHarris(tail.size());
    const auto windowed = signal_analysis::Windowed(tail, window);
    EXPECT_NEAR(signal_analysis::Amplitude(windowed, window, 0.01), 1.0, 1e-3);
    for (double f : {0.005, 0.015, 0.02, 0.1})
        EXPECT_LT(signal_analysis::Amplitude(windowed, window, f), 1e-3) << f;
}

// An unlinked frequency holds the phase still; an unlinked phase reads 0.
TEST_F(FrameComponentsTest, UnlinkedFramesReadAsZeros)
{
    const std::array<float, 4> phase = {0.125f, 0.25f, 0.5f, 0.0f};
    Oscillator(152, nullptr, &phase);
    ASSERT_TRUE(m_section->Build());
    m_section->Run(1000);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_NEAR(m_section->GetLane(0, lane), std::sin(kTwoPi * phase[size_t(lane)]), 1e-6) << lane;

    const std::array<float, 4> freq = {0.01f, 0.01f, 0.01f, 0.01f};
    Oscillator(152, &freq, nullptr);
    ASSERT_TRUE(m_section->Build());
    m_section->Run(300);
    EXPECT_NEAR(m_section->GetLane(0, 0), Expected(299, 0.01f, 0), 1e-5);
}

// Frames Sine leaves a lane whose active mask word is 0 untouched; Frames
// Triangle computes the same sine on lane 0 only, whatever the mask says.
TEST_F(FrameComponentsTest, LanesComputedFollowTheMaskOrLaneZero)
{
    const std::array<float, 4> freq = {0.01f, 0.01f, 0.01f, 0.01f};
    const std::array<float, 4> phase = {0.25f, 0.25f, 0.25f, 0.25f};
    struct Case {
        short typeId;
        std::array<bool, 4> active;
        std::array<bool, 4> computed;
    };
    const Case cases[] = {
        {152, {true, false, true, false}, {true, false, true, false}},
        {161, {false, true, true, true}, {true, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        Oscillator(c.typeId, &freq, &phase);
        ASSERT_TRUE(m_section->Build());
        for (int lane = 0; lane < 4; ++lane)
            SetActive(lane, c.active[size_t(lane)]);
        m_section->Run(600);
        for (int lane = 0; lane < 4; ++lane) {
            const double expected = c.computed[size_t(lane)] ? Expected(599, 0.01f, 0.25f) : 0.0;
            EXPECT_NEAR(m_section->GetLane(0, lane), expected, 1e-5) << lane;
        }
    }
}

// After as many turns as ten minutes at 441 Hz make (264,600), the phase
// still advances by exactly the frequency. The turns are made at a fifth of
// the sample rate, in 1,323,000 samples: a phase kept between frames as a
// float that grew without wrapping would by then be stored in steps of 1/32
// of a turn, and that rounding at every frame moves the zero crossings
// (a period of 5.0013). (Blocks of 256:
// the frame positions restart with each block, so a block of another length
// repeats or skips part of a frame.) The generated section runs every
// sample, since rounding that the phase keeps between frames adds up into
// drift only over such a length of audio; at 441 Hz the same turns take
// twenty times the samples, each a call of the extended-precision sine.
TEST_F(FrameComponentsTest, FramesSineKeepsItsPeriodAfterTenMinutesOfTurns)
{
    const std::array<float, 4> freq = {0.2f, 0, 0, 0};
    Oscillator(152, &freq, nullptr);
    ASSERT_TRUE(m_section->Build());
    for (int lane = 1; lane < 4; ++lane)
        SetActive(lane, false);
    m_section->Run(1323000);
    const signal_analysis::Signal x = Render(*m_section, 2000);
    std::vector<double> crossings;
    for (size_t n = 1; n < x.size(); ++n)
        if (x[n - 1] < 0 && x[n] >= 0)
            crossings.push_back(double(n - 1) + x[n - 1] / (x[n - 1] - x[n]));
    ASSERT_GE(crossings.size(), 10u);
    const double period = (crossings.back() - crossings.front()) / double(crossings.size() - 1);
    EXPECT_NEAR(period, 5.0, 0.0005);
}

// Frame to Poly without a frame (unlinked, or fed by something that is no
// frame) reads nothing and keeps its output.
TEST_F(FrameComponentsTest, FrameToPolyWithoutAFrameOutputsNothing)
{
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked);
        CInstBase* toPoly = Make(151);
        if (linked)
            Connect(Floats({1.5f, -2, 1e9f, 3}), 0, toPoly, 0);
        pf::OfflineSection section(*m_engine);
        section.Connect(toPoly, 0, 0);
        ASSERT_TRUE(section.Build());
        section.Run(300);
        EXPECT_EQ(Bits(section), (std::array<uint32_t, 4>{}));
    }
}

// Poly to Frame then Frame to Poly gives the stream back, each sample at its
// place in the block.
TEST_F(FrameComponentsTest, PolyToFrameAndBackPassesTheStream)
{
    TextInst* counter = Text({}, {Poly}, stream_test::kCounter);
    CInstBase* toFrame = Make(153);
    CInstBase* toPoly = Make(151);
    Connect(counter, 0, toFrame, 0);
    Connect(toFrame, 0, toPoly, 0);
    pf::OfflineSection section(*m_engine);
    section.Connect(toPoly, 0, 0);
    ASSERT_TRUE(section.Build());
    for (int n = 1; n <= 600; ++n) {
        section.Run(1, 441);
        ASSERT_EQ(section.GetLane(0, 3), float(n)) << n;
    }
}

// In a poly section the frame slots are reset at voice starts: the frame
// components do nothing there, and nothing is written through address 0.
class FramePolySectionTest : public PolySectionTest { };

TEST_F(FramePolySectionTest, FrameChainInAPolySectionRunsWithoutFault)
{
    CInstBase* toFrame = Make(153);
    Connect(Floats({0.01f, 0.02f, 0.03f, 0.04f}), 0, toFrame, 0);
    CInstBase* sine = Make(152);
    Connect(toFrame, 0, sine, 0);
    CInstBase* toPoly = Make(151);
    Connect(sine, 0, toPoly, 0);
    CInstPolyToMono* polyToMono = PolyToMono(toPoly);
    Compile(polyToMono);
    CSoundProcess* processes[2] = {NewProcess(polyToMono), NewProcess(polyToMono)};
    for (CSoundProcess* process : processes)
        for (int lane = 0; lane < 4; ++lane)
            StartVoice(polyToMono, process, lane);
    m_section->Run(10000, 441);
    const BYTE zero[16] = {};
    for (CSoundProcess* process : processes)
        EXPECT_EQ(std::memcmp(process->GetDataBlock(), zero, 16), 0);
    EXPECT_EQ(std::memcmp(m_section->GetDataBlock(), zero, 16), 0);
    EXPECT_EQ(m_section->GetLane(0, 0), 0.0f);
}

} // namespace
