#include "components/dsp/sources/PitchToFreq.h"

#include <gtest/gtest.h>

#include <cmath>

#include "components/dsp/DspTestSupport.h"
#include "engine/SoundProcess.h"

using namespace dsp_test;

namespace {

constexpr short kPitchToFreq = 35;
const float kFactor = float(440.0 / 22050.0); // at 44,100 Hz

class PitchToFreqTest : public DspTest {
protected:
    void SetUp() override
    {
        DspTest::SetUp();
        m_pitch = Floats({0, 0, 0, 0}, Stream);
        m_convert = Make<CInstPitchToFreq>(kPitchToFreq);
        ASSERT_NE(m_convert, nullptr);
        Connect(m_pitch, 0, m_convert, 0);
        m_section = std::make_unique<pf::OfflineSection>(*m_engine, 1, Mono);
        m_section->Connect(m_convert, 0, 0);
        ASSERT_TRUE(m_section->Build());
    }
    // The outputs for four pitches, after one update.
    std::array<float, 4> Convert(const std::array<float, 4>& pitches)
    {
        for (int lane = 0; lane < 4; ++lane)
            pf::StoreDataFloat(
                m_section->GetDataBlock(), m_pitch->GetOutOffsets()[0] + 4 * lane, pitches[size_t(lane)]);
        m_section->Run(4);
        std::array<float, 4> out;
        for (int lane = 0; lane < 4; ++lane)
            out[size_t(lane)] = m_section->GetLane(0, lane);
        return out;
    }
    float Convert(float pitch) { return Convert({pitch, pitch, pitch, pitch})[0]; }
    // The output's distance from 440 x 2^((p - 69)/12) / 22,050, in cents.
    static double Cents(float pitch, float out)
    {
        return 1200.0 * std::log2(double(out) / (440.0 * std::exp2((pitch - 69.0) / 12.0) / 22050.0));
    }

    LaneSource* m_pitch = nullptr;
    CInstPitchToFreq* m_convert = nullptr;
    std::unique_ptr<pf::OfflineSection> m_section;
};

// Over the keyboard the series is within 0.05 cents of the equal-tempered
// frequency; pitch 57 is exactly half the factor (220 Hz).
TEST_F(PitchToFreqTest, PitchesOfTheKeyboard)
{
    for (int pitch = 21; pitch <= 108; pitch += 4) {
        const std::array<float, 4> pitches
            = {float(pitch), float(pitch + 1), float(pitch + 2), float(pitch + 3)};
        const std::array<float, 4> out = Convert(pitches);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_NEAR(Cents(pitches[size_t(lane)], out[size_t(lane)]), 0.0, 0.05) << pitches[size_t(lane)];
    }
    EXPECT_EQ(Convert(57), 0.5f * kFactor);
    EXPECT_NEAR(Convert(69), 0.0199546f, 1e-7);
    EXPECT_NEAR(Cents(60.5f, Convert(60.5f)), 0.0, 0.05); // fractions too
}

// Far from pitch 57 the cut series and the ten-decimal coefficients drift:
// about +32 cents at pitch 0, about -0.5 at 127.
TEST_F(PitchToFreqTest, DriftFarFromPitch57)
{
    const double low = Cents(0, Convert(0));
    EXPECT_GT(low, 25);
    EXPECT_LT(low, 40);
    const double high = Cents(127, Convert(127));
    EXPECT_GT(high, -1.0);
    EXPECT_LT(high, -0.1);
}

// The series runs on every fourth sample of a block: with a pitch that
// moves every sample the output still changes only there.
TEST_F(PitchToFreqTest, ChangesOnEveryFourthSampleOfABlock)
{
    auto* rising = Text({}, {Stream},
        "float p=40.0;float step=0.01;movaps xmm0,p;addps xmm0,step;movaps p,xmm0;"
        "movaps out0,xmm0;");
    auto* convert = Make(kPitchToFreq);
    Connect(rising, 0, convert, 0);
    pf::OfflineSection section(*m_engine, 1, Mono);
    section.Connect(convert, 0, 0);
    ASSERT_TRUE(section.Build());
    EXPECT_TRUE(ChangesAtQuarterRate(Render(section, 2000, 0, 0, 441), 441));
}

// The factor is read at every update: the engine's new sample rate is heard
// from the next update on, without a compile. The engine tells the
// component of its sample rate while it is linked.
TEST_F(PitchToFreqTest, NewFactorTakesEffectAtTheNextUpdate)
{
    const float before = Convert(69);
    m_section->Run(1);
    ASSERT_TRUE(m_engine->SetSampleRate(48000));
    EXPECT_EQ(m_convert->GetFactor(), float(440.0 / 24000.0));
    m_section->Run(2);
    EXPECT_EQ(m_section->GetLane(0, 0), before); // held between updates
    m_section->Run(1);
    EXPECT_EQ(m_section->GetLane(0, 0), before);
    m_section->Run(1); // the update
    EXPECT_FLOAT_EQ(m_section->GetLane(0, 0), float(440.0 / 24000.0));

    const auto listens = [this] {
        const CInstPtrArray& list = m_engine->GetSampleRateInsts();
        return std::count(list.begin(), list.end(), static_cast<CInstBase*>(m_convert));
    };
    EXPECT_EQ(listens(), 1);
    ASSERT_TRUE(m_engine->SetSampleRate(44100));
    EXPECT_EQ(m_convert->GetFactor(), kFactor);
    m_convert->UnlinkAll();
    EXPECT_EQ(listens(), 0);
    m_convert->SetFactorFor(96000);
    m_convert->RelinkAll();
    EXPECT_EQ(listens(), 1);
    EXPECT_EQ(m_convert->GetFactor(), kFactor);
    m_convert->RelinkAll();
    EXPECT_EQ(listens(), 1);
}

// A component gone from the graph is no longer told of sample rates.
TEST_F(PitchToFreqTest, LeavesTheListenersWhenDestroyed)
{
    auto* other = new CInstPitchToFreq(m_engine.get(), Root(), GetSymbol(kPitchToFreq), 0, 0);
    const CInstPtrArray& list = m_engine->GetSampleRateInsts();
    EXPECT_EQ(std::count(list.begin(), list.end(), static_cast<CInstBase*>(other)), 1);
    delete other;
    EXPECT_EQ(std::count(list.begin(), list.end(), static_cast<CInstBase*>(other)), 0);
}

// Without an engine the factor is that of 44,100 Hz, and no code is built.
TEST_F(PitchToFreqTest, WithoutAnEngine)
{
    CInstPitchToFreq outside(nullptr, nullptr, GetSymbol(kPitchToFreq), 0, 0);
    EXPECT_EQ(outside.GetFactor(), kFactor);
    EXPECT_EQ(outside.GetCode(), nullptr);
}

// The coefficients are the 32-bit floats printed with ten decimals (ln 2 the
// exact value), and the code reads the factor block through its cell.
TEST_F(PitchToFreqTest, TextDeclaresTheRoundedCoefficients)
{
    const char* const lines[] = {
        "float twelve=12.0;\r\nfloat over12=0.0833333358;\r\nfloat ln2=0.6931471806;\r\n"
        "float minus=-57.0;\r\nfloat one=1.0;\r\nfloat over2=0.5;\r\nfloat over6=0.1666666716;\r\n",
        "float over24=0.0416666679;\r\n",
        "float over120=0.0083333338;\r\n",
        "float overf6=0.0013888889;\r\n",
        "float overf7=0.0001984127;\r\n",
        "float overf8=0.0000248016;\r\n",
        "float overf9=0.0000027557;\r\n",
        "float overf10=0.0000002756;\r\n",
        "float overf11=0.0000000251;\r\n",
        "float overf12=0.0000000021;\r\n",
        "mulps xmm2,overf12;\r\naddps xmm7,xmm2;\r\nmov eax,",
        ";\r\nmov eax,[eax];\r\nmovaps xmm0,[eax];\r\nmulps xmm7,xmm0;\r\nmulps xmm7,over2;\r\n"
        "movaps out0,xmm7;\r\nend:",
    };
    const CString& text = m_convert->GetAsmText();
    int at = 0;
    for (const char* line : lines) {
        const int found = text.Find(line, at);
        EXPECT_GE(found, at) << line;
        at = std::max(at, found);
    }
    EXPECT_EQ(text.Find("mulps xmm2,over2;"), text.Find("mulps xmm2,"));
}

TEST_F(PitchToFreqTest, NamesAndHelpTexts)
{
    const NameCase cases[] = {{kPitchToFreq, "Pitch to Freq", "Converts from pitch to frequency"}};
    ExpectNames(cases);
}

} // namespace
