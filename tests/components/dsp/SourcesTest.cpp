#include "components/dsp/sources/Sources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "components/dsp/DspTestSupport.h"
#include "components/dsp/SignalAnalysis.h"
#include "engine/SynthTables.h"
#include "platform/lowmem/LowMem.h"

using namespace dsp_test;
using namespace signal_analysis;

namespace {

constexpr short kMonoTest = 12, kRamp = 32, kSine = 33, kImpulse = 36, kRampLfo = 45, kSineLfo = 46;

class SourcesTest : public PolySectionTest {
protected:
    // A main section reading output 0 of `source`, whose inputs take the
    // lane values given, in input order.
    pf::OfflineSection& Section(CInstBase* source, const std::vector<std::array<float, 4>>& inputs = {})
    {
        for (size_t i = 0; i < inputs.size(); ++i)
            Connect(Floats(inputs[i], Stream), 0, source, int(i));
        m_mainSections.push_back(std::make_unique<pf::OfflineSection>(*m_engine, 1, Mono));
        pf::OfflineSection& section = *m_mainSections.back();
        section.Connect(source, 0, 0);
        EXPECT_TRUE(section.Build());
        return section;
    }

    std::vector<std::unique_ptr<pf::OfflineSection>> m_mainSections;
};

// The FFT of the measurements agrees with the DFT's definition, and the
// Goertzel value at a bin with the FFT's bin.
TEST_F(SourcesTest, SpectralHelpersAgreeWithTheDefinition)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1, 1);
    std::vector<Complex> x(64);
    Signal real(64);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = real[i] = value(random);
    const std::vector<Complex> dft = NaiveDft(x);
    Fft(x);
    for (size_t k = 0; k < x.size(); ++k) {
        EXPECT_NEAR(std::abs(x[k] - dft[k]), 0.0, 1e-12) << k;
        EXPECT_NEAR(std::abs(Goertzel(real, double(k) / 64) - dft[k]), 0.0, 1e-12) << k;
    }
}

// Sine at a bin-centred frequency k fs/N: the peak stands in bin k and every
// other bin lies at least 90 dB below it.
TEST_F(SourcesTest, SineIsSpectrallyPure)
{
    constexpr int kN = 65536, kBin = 1000;
    const float f = 2.0f * kBin / kN; // 1.0 = half the sample rate
    const Signal x = Render(Section(Make(kSine), {{f, f, f, f}}), kN);
    std::vector<Complex> bins(x.begin(), x.end());
    Fft(bins);
    size_t peak = 0;
    double spurious = 0;
    for (size_t k = 1; k <= kN / 2; ++k)
        if (std::norm(bins[k]) > std::norm(bins[peak]))
            peak = k;
    for (size_t k = 0; k <= kN / 2; ++k)
        if (k != peak)
            spurious = std::max(spurious, std::norm(bins[k]));
    EXPECT_EQ(peak, size_t(kBin));
    EXPECT_GE(10 * std::log10(std::norm(bins[peak]) / spurious), 90);
}

// At frequency 0 the Sine outputs sin(2 pi x phase offset) for ever.
TEST_F(SourcesTest, SineAtFrequencyZeroReadsItsOffset)
{
    const std::array<float, 4> offsets = {0.1f, 0.37f, -0.2f, 1.6f};
    pf::OfflineSection& section = Section(Make(kSine), {{0, 0, 0, 0}, offsets});
    for (int run = 0; run < 3; ++run) {
        section.Run(100);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_NEAR(section.GetLane(0, lane), std::sin(2 * kPi * offsets[size_t(lane)]), 1e-4) << lane;
    }
}

// The SSE2 text holds the sine table's address; without SSE2 the table is
// read lane by lane, to the same bits, whatever the inputs.
TEST_F(SourcesTest, SineWithoutSse2GivesTheSameOutput)
{
    std::array<std::vector<uint32_t>, 2> outputs;
    for (bool sse2 : {true, false}) {
        SetSse2Flag(sse2);
        auto* sine = Make<CInstDynBase2>(kSine);
        const CString address = ("int psine=" + pf::LowAddressText(GetSineTable()) + ";").c_str();
        EXPECT_EQ(sine->GetAsmText().Find(address) >= 0, sse2);
        auto* sync = Text({}, {StreamBoolean},
            "float n=0.0;float one=1.0;float at=300;movaps xmm0,n;cmpps xmm0,at,5;movaps out0,xmm0;"
            "movaps xmm1,n;addps xmm1,one;movaps n,xmm1;");
        pf::OfflineSection& section
            = Section(sine, {{0.0071f, 0.52f, 1.9f, -0.3f}, {0.0f, 0.25f, -3.7f, 12.01f}});
        Connect(sync, 0, sine, 2);
        ASSERT_TRUE(section.Build());
        for (int n = 0; n < 1000; ++n) {
            section.Run(1);
            for (int lane = 0; lane < 4; ++lane)
                outputs[sse2 ? 0 : 1].push_back(section.GetLaneBits(0, lane));
        }
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

// The LFOs work on every fourth sample of a block and hold their output in
// between; the rhythm restarts with every block (441 frames here).
TEST_F(SourcesTest, LfosChangeOnEveryFourthSampleOfABlock)
{
    for (short typeId : {kSineLfo, kRampLfo}) {
        SCOPED_TRACE(typeId);
        pf::OfflineSection& section = Section(Make(typeId), {{0.003f, 0.003f, 0.003f, 0.003f}});
        EXPECT_TRUE(ChangesAtQuarterRate(Render(section, 2000, 0, 0, 441), 441));
    }
}

// The LFOs' rates: Sine LFO's phase grows by four times its input per
// update (a fraction of the sample rate), Ramp LFO's by the input itself,
// both before they read.
TEST_F(SourcesTest, LfoRates)
{
    const float f = 1.0f / 256;
    const Signal sine = Render(Section(Make(kSineLfo), {{f, f, f, f}}), 4096);
    EXPECT_NEAR(1.0 / ZeroCrossingPeriod(sine), double(f), f * 1e-3);
    EXPECT_NEAR(sine[0], std::sin(2 * kPi * 4 * f), 1e-4); // after the first advance
    const Signal ramp = Render(Section(Make(kRampLfo), {{f, f, f, f}}), 4096);
    EXPECT_EQ(ramp[0], double(f));
    EXPECT_EQ(ramp[4], double(2 * f));
    EXPECT_NEAR(1.0 / ZeroCrossingPeriod(ramp), double(f) / 4, f * 1e-3);
}

// Ramp outputs its phase before the advance and stays within [0, 1) for
// every frequency up to 2 (a step of one cycle per sample).
TEST_F(SourcesTest, RampStaysWithinZeroAndOne)
{
    const std::array<float, 4> frequencies = {0.3f, 1.0f, 1.7f, 2.0f};
    pf::OfflineSection& section = Section(Make(kRamp), {frequencies});
    section.Run(1);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(section.GetLane(0, lane), 0.0f) << lane;
    for (int n = 0; n < 20000; ++n) {
        section.Run(1);
        for (int lane = 0; lane < 4; ++lane) {
            const float value = section.GetLane(0, lane);
            ASSERT_TRUE(value >= 0.0f && value < 1.0f) << lane << " at " << n << ": " << value;
        }
    }
}

// Impulse: a trigger starts a voice of its own whose first sample is 1; a
// trigger while that voice lives is ignored; once the engine has freed it
// the next trigger gives another impulse.
TEST_F(SourcesTest, ImpulseVoices)
{
    auto* impulse = Make<CInstImpulse>(kImpulse);
    ASSERT_NE(impulse, nullptr);
    const auto registered = [&] {
        const CInstPtrArray& list = m_engine->GetVoiceSources();
        return std::count(list.begin(), list.end(), static_cast<CInstBase*>(impulse));
    };
    EXPECT_EQ(registered(), 1);
    impulse->UnlinkAll(); // out of the graph, kept for an undo
    EXPECT_EQ(registered(), 0);
    impulse->RelinkAll();
    impulse->RelinkAll();
    EXPECT_EQ(registered(), 1);
    CInstPolyToMono* polyToMono = PolyToMono(impulse);
    Compile(polyToMono);
    impulse->RebuildVoiceLinks(m_engine->NextCallId(), m_section->GetDataBlock());
    EXPECT_EQ(impulse->GetSectionOwners(), CInstPtrArray{polyToMono});

    Signal once(8, 0.0);
    once[0] = 1;
    impulse->L2R_TriggerId(m_engine->NextCallId(), 0);
    // Every lane of the new process starts, so each holds its declared
    // values (the SSE2 Sine's table address is one); only lane 0 is active.
    ASSERT_EQ(impulse->GetProcesses().size(), 1u);
    const BYTE* block = impulse->GetProcesses()[0]->GetDataBlock();
    const int freq = impulse->GetCode()->FindVar("freq")->m_offset;
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(pf::LoadDataFloat(block, freq + 4 * lane), 1.0f) << lane;
        EXPECT_EQ(pf::LoadDataWord(block, CSoundProcess::kActiveMaskOffset + 4 * lane), lane == 0 ? -1 : 0);
    }
    EXPECT_EQ(Render(*m_section, 8), once);
    impulse->L2R_TriggerId(m_engine->NextCallId(), 0); // the voice still lives
    EXPECT_EQ(Render(*m_section, 8), Signal(8, 0.0));
    EXPECT_EQ(polyToMono->GetProcessCount(), 1);

    // The end of a block: no voice envelope holds the released lane.
    m_engine->FreeFinishedVoices(16);
    EXPECT_FALSE(impulse->IsBusy());
    EXPECT_TRUE(impulse->GetProcesses().empty());
    EXPECT_EQ(polyToMono->GetProcessCount(), 0);
    impulse->L2R_TriggerId(m_engine->NextCallId(), 0);
    EXPECT_EQ(Render(*m_section, 8), once);
    m_engine->CollectRetiredProcesses();
}

// The voice code runs in all four lanes of a process, active or not, so an
// impulse voice starts every lane: the SSE2 Sine downstream reads its table
// through the address each lane holds, and in every lane reads the table.
TEST_F(SourcesTest, ImpulseVoiceRunsASineInEveryLane)
{
    SetSse2Flag(true);
    auto* impulse = Make<CInstImpulse>(kImpulse);
    auto* sine = Make<CInstDynBase2>(kSine);
    ASSERT_GE(sine->GetAsmText().Find("psine"), 0);
    Connect(impulse, 0, sine, 1); // the impulse as the phase offset
    Connect(Text({}, {Poly}, "float f=0.01;movaps xmm0,f;movaps out0,xmm0;"), 0, sine, 0);
    CInstPolyToMono* polyToMono = PolyToMono(sine);
    Compile(polyToMono);
    impulse->RebuildVoiceLinks(m_engine->NextCallId(), m_section->GetDataBlock());
    impulse->L2R_TriggerId(m_engine->NextCallId(), 0);
    ASSERT_EQ(impulse->GetProcesses().size(), 1u);
    const BYTE* block = impulse->GetProcesses()[0]->GetDataBlock();
    const int psine = sine->GetCode()->FindVar("psine")->m_offset;
    const int out = sine->GetOutOffsets()[0];
    Render(*m_section, 3);
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(uint32_t(pf::LoadDataWord(block, psine + 4 * lane)), pf::Low32(GetSineTable())) << lane;
        // Sample 3: the phase offset back at 0 after the impulse, two steps
        // of 0.005 cycles taken.
        EXPECT_NEAR(pf::LoadDataFloat(block, out + 4 * lane), std::sin(2 * kPi * 0.01), 1e-3) << lane;
    }
    m_engine->FreeFinishedVoices(16);
    m_engine->CollectRetiredProcesses();
}

// Mono Test takes slots for its output and its three records, and its
// output reads 0 in every lane.
TEST_F(SourcesTest, MonoTestReadsZero)
{
    auto* monoTest = Make<CInstMonoTestOsc>(kMonoTest);
    pf::OfflineSection& section = Section(monoTest);
    section.Run(10);
    EXPECT_EQ(Bits(section), (std::array<uint32_t, 4>{}));
    EXPECT_EQ(section.GetDataSize(), CSoundProcess::kHeaderSize + 4 * 16);
    ASSERT_EQ(monoTest->GetRecords().size(), 3u);
    EXPECT_EQ(pf::LoadDataFloat(section.GetDataBlock(), monoTest->GetRecords()[0].m_offset), 1.0f);
}

TEST_F(SourcesTest, NamesAndHelpTexts)
{
    const NameCase cases[] = {
        {kSine, "Sine", "Basic Sine wave oscillator"},
        {kRamp, "Ramp", "Non-bandlimited ramp wave running between zero and one"},
        {kSineLfo, "Sine LFO", "Low frequency Sine wave oscillator"},
        {kRampLfo, "Ramp LFO", ""},
        {kImpulse, "Impulse",
            "Generates an impulse signal. This has a value of one as the first sample and zero for all "
            "others"},
        {kMonoTest, "Mono Test", ""},
    };
    ExpectNames(cases);
}

} // namespace
