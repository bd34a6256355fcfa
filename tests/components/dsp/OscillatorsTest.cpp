#include "components/dsp/sources/Oscillators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "components/dsp/DspTestSupport.h"
#include "components/dsp/SignalAnalysis.h"
#include "engine/SynthTables.h"

using namespace dsp_test;
using namespace signal_analysis;

namespace {

constexpr double kOscillatorRate = 44100;
constexpr int kFrames = 65536;
constexpr short kSawtooth = 27, kSawtoothDb = 196, kSawtoothHb = 157, kTriangle = 165, kSawtoothNi = 72;
constexpr short kOscillatorsRamp = 32, kOscillatorsSine = 33;

class OscillatorsTest : public PolySectionTest {
protected:
    // The oscillator's output in a main section, its inputs from lane values
    // (frequency, and the phase offset when given) and the sync source when
    // given; unlinked inputs read 0.
    pf::OfflineSection* Section(CInstBase* osc, const std::array<float, 4>& frequency,
        const std::array<float, 4>* phase = nullptr, CInstBase* sync = nullptr, int syncInput = 2)
    {
        Connect(Floats(frequency, Stream), 0, osc, 0);
        if (phase)
            Connect(Floats(*phase, Stream), 0, osc, 1);
        if (sync)
            Connect(sync, 0, osc, syncInput);
        m_sections.push_back(std::make_unique<pf::OfflineSection>(*m_engine, 1, Mono));
        pf::OfflineSection* section = m_sections.back().get();
        section->Connect(osc, 0, 0);
        EXPECT_TRUE(section->Build());
        return section;
    }
    Signal Play(short typeId, double hertz, int frames = kFrames)
    {
        const float f = float(hertz / (kOscillatorRate / 2));
        return Render(*Section(Make(typeId), {f, f, f, f}), frames);
    }

    std::vector<std::unique_ptr<pf::OfflineSection>> m_sections;
};

// The fundamental's frequency from the zero crossings, in cycles per sample.
double MeasuredFrequency(const Signal& x)
{
    const double period = ZeroCrossingPeriod(x);
    return period > 0 ? 1.0 / period : 0.0;
}

// Where harmonic k of f lands below half the sample rate.
double Folded(double k, double f)
{
    const double g = std::fmod(k * f, 1.0);
    return g > 0.5 ? 1.0 - g : g;
}

// Band limits measured on the rendered signal: the frequency; the highest
// harmonic the row holds at its level (1/k for a sawtooth, 1/k^2 for a
// triangle) relative to the fundamental; the harmonic after it (where it
// would fold to) absent; and what lies away from every harmonic, aliasing
// above all, far below the signal.
TEST_F(OscillatorsTest, BandLimitedSpectra)
{
    struct Case {
        short typeId;
        double hertz;
        int top;        // the highest harmonic the row holds
        int next;       // the next one the wave would have
        int exponent;   // the level of harmonic k is 1/k^exponent
        double floorDb; // the alias floor's limit; 0: not measured (DB aliases by design)
    };
    // Every row value at least 0.1 % from a row boundary: the approximate
    // reciprocal differs between processors. The Sawtooth's floor at 110 Hz
    // is that of its interpolation, which extends a segment backwards over
    // half a sample: about -55 dB.
    const Case cases[] = {
        {kSawtooth, 110, 200, 201, 1, -50},
        {kSawtooth, 440, 50, 51, 1, -60},
        {kSawtooth, 1234.5, 17, 18, 1, -60},
        {kSawtooth, 3000, 7, 8, 1, -60},
        {kSawtooth, 7000, 3, 4, 1, -60},
        {kTriangle, 110, 199, 201, 2, -80},
        {kTriangle, 440, 49, 51, 2, -80},
        {kTriangle, 1234.5, 17, 19, 2, -80},
        {kTriangle, 3000, 7, 9, 2, -80},
        {kTriangle, 7000, 3, 5, 2, -80},
        {kSawtoothDb, 1234.5, 35, 36, 1, 0},
        {kSawtoothDb, 3000, 14, 15, 1, 0},
        {kSawtoothHb, 1234.5, 8, 9, 1, -60},
        {kSawtoothHb, 3000, 3, 4, 1, -60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typeId << " at " << c.hertz << " Hz");
        const Signal x = Play(c.typeId, c.hertz);
        const double f = MeasuredFrequency(x);
        EXPECT_NEAR(f * kOscillatorRate, c.hertz, c.hertz * 1e-4);

        const Signal window = BlackmanHarris(x.size());
        const Signal w = Windowed(x, window);
        const double fundamental = Amplitude(w, window, f);
        const double top = Amplitude(w, window, Folded(c.top, f)) / fundamental;
        EXPECT_NEAR(Db(top), Db(std::pow(c.top, -c.exponent)), 0.2);
        EXPECT_LT(Db(Amplitude(w, window, Folded(c.next, f)) / fundamental), -90);
        if (c.floorDb != 0) {
            EXPECT_LT(AliasFloorDb(x, f), c.floorDb);
        }
    }
}

// The measure sees aliasing: the naive Ramp, which holds every harmonic,
// has a floor far above the band-limited ones'.
TEST_F(OscillatorsTest, AliasFloorOfTheNaiveRamp)
{
    for (double hertz : {3000.0, 7000.0}) {
        SCOPED_TRACE(hertz);
        const Signal x = Play(kOscillatorsRamp, hertz);
        EXPECT_GT(AliasFloorDb(x, MeasuredFrequency(x)), -20);
    }
}

// Hard sync: a sync input that turns true and stays true restarts the
// phase once, on its first true sample; the oscillator then runs as a fresh
// one would.
TEST_F(OscillatorsTest, SyncHeldTrueRestartsThePhaseOnce)
{
    struct Case {
        short typeId;
        int syncInput;
    };
    const Case cases[]
        = {{kSawtooth, 2}, {kSawtoothDb, 2}, {kSawtoothHb, 2}, {kTriangle, 2}, {kOscillatorsSine, 2}, {kOscillatorsRamp, 1}};
    constexpr int kAt = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        const float f = 0.0123f;
        const Signal free = Render(*Section(Make(c.typeId), {f, f, f, f}), 600);
        const Signal synced
            = Render(*Section(Make(c.typeId), {f, f, f, f}, nullptr, TrueFrom(kAt), c.syncInput), 600);
        for (int n = 0; n < 600; ++n)
            ASSERT_EQ(synced[size_t(n)], free[size_t(n < kAt ? n : n - kAt)]) << n;
    }
}

// In a poly section a voice start restarts the lane's last sync value from
// false, so a sync input that is true on the voice's first sample is an
// edge there: the voice reads phase 0 first and runs on as a fresh one,
// though sync stays true throughout.
TEST_F(OscillatorsTest, SyncTrueOnTheFirstSampleOfAVoice)
{
    TextInst* frequency = Text({}, {Poly}, "float f=0.0123;movaps xmm0,f;movaps out0,xmm0;");
    TextInst* sync = Text({}, {PolyBoolean}, "int on=-1;movaps xmm0,on;movaps out0,xmm0;");
    auto* osc = Make<CInstDynBase2>(kSawtooth);
    Connect(frequency, 0, osc, 0);
    Connect(sync, 0, osc, 2);
    CInstPolyToMono* polyToMono = PolyToMono(osc);
    Compile(polyToMono);
    CSoundProcess* process = NewProcess(polyToMono);
    StartVoice(polyToMono, process, 1);
    const Signal first = Render(*m_section, 50);
    const int prev = osc->GetCode()->FindVar("prev")->m_offset + 4;
    EXPECT_EQ(uint32_t(pf::LoadDataWord(process->GetDataBlock(), prev)), 0xFFFFFFFFu);

    polyToMono->OnVoiceLaneStart(m_engine->NextCallId(), process, 1);
    EXPECT_EQ(pf::LoadDataWord(process->GetDataBlock(), prev), 0);
    EXPECT_EQ(Render(*m_section, 50), first);
    EXPECT_NE(first[0], first[10]);
}

// A phase offset of 0.25 shifts the wave by a quarter period: at a period of
// 128 samples the offset wave is the plain one 32 samples on.
TEST_F(OscillatorsTest, PhaseOffsetShiftsTheWave)
{
    const std::array<float, 4> quarter = {0.25f, 0.25f, 0.25f, 0.25f};
    const float f = 1.0f / 64; // a phase step of 1/128
    for (short typeId : {kSawtooth, kSawtoothDb, kSawtoothHb, kTriangle, kOscillatorsSine}) {
        SCOPED_TRACE(typeId);
        const Signal plain = Render(*Section(Make(typeId), {f, f, f, f}), 256);
        const Signal shifted = Render(*Section(Make(typeId), {f, f, f, f}, &quarter), 256);
        for (size_t n = 0; n + 32 < plain.size(); ++n)
            ASSERT_EQ(shifted[n], plain[n + 32]) << n;
        EXPECT_NE(shifted[0], plain[0]);
    }
}

// The row at the ends of the frequency range: frequency 0 reads row 254
// and the phase stands still; past the member's limit row 0, all zeros.
TEST_F(OscillatorsTest, RowsAtTheEndsOfTheFrequencyRange)
{
    struct Case {
        short typeId;
        float frequency;
        int row;
    };
    const Case cases[] = {
        {kSawtooth, 0, 254},
        {kSawtoothDb, 0, 254},
        {kSawtoothHb, 0, 254},
        {kTriangle, 0, 254},
        {kSawtooth, 1.5f, 0},
        {kTriangle, 1.5f, 0},
        {kSawtoothHb, 0.75f, 0},
        {kSawtoothDb, 2.5f, 0},
    };
    const std::array<float, 4> quarter = {0.25f, 0.25f, 0.25f, 0.25f};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typeId << " at " << c.frequency);
        const float f = c.frequency;
        const Signal x = Render(*Section(Make(c.typeId), {f, f, f, f}, &quarter), 100);
        const float* table = c.typeId == kTriangle ? GetTriangleTable() : GetSawTable();
        // A quarter cycle is sample 512 of the row, read without weight.
        const double expected = c.row == 0 ? 0.0 : table[c.row * 2048 + 512];
        for (double sample : x)
            ASSERT_EQ(sample, expected);
        if (c.row != 0) {
            EXPECT_NE(expected, 0.0);
        }
    }
}

// Sawtooth NI reads the nearest sample of the row for 1/(2f) harmonics, its
// frequency input a fraction of the sample rate and added before the read.
TEST_F(OscillatorsTest, SawtoothNiReadsTheNearestSample)
{
    const float f = 3.0f / 256; // a step of 24 samples of the row; 1/(2f) = 42.7
    const Signal x = Render(*Section(Make(kSawtoothNi), {f, f, f, f}), 4096);
    const float* row = GetSawTable() + 42 * 2048;
    for (size_t n = 0; n < x.size(); ++n)
        ASSERT_EQ(x[n], row[((n + 1) * 24) % 2048]) << n;
    EXPECT_NEAR(1.0 / ZeroCrossingPeriod(x), double(f), f * 1e-4);
}

// Without SSE2 the x87 text gives the same output, to the bit, in every
// lane: frequencies across the rows and beyond, offsets beyond a cycle,
// a sync edge. Instances of the variants live side by side. The lane forms
// differ only by the single-precision rounding of their interpolation.
TEST_F(OscillatorsTest, VariantWithoutSse2GivesTheSameOutput)
{
    const std::array<float, 4> frequency = {0.013f, 0.37f, 1.3f, -0.21f};
    const std::array<float, 4> phase = {0.0f, 0.3f, -1.25f, 7.6f};
    struct Variant {
        bool sse2, laneForms;
    };
    const Variant variants[] = {{true, false}, {false, false}, {true, true}};
    for (short typeId : {kSawtooth, kSawtoothDb, kSawtoothHb, kTriangle}) {
        SCOPED_TRACE(typeId);
        std::array<std::vector<Signal>, 3> lanes;
        for (size_t v = 0; v < 3; ++v) {
            SetSse2Flag(variants[v].sse2);
            SetLaneFormsFlag(variants[v].laneForms);
            auto* osc = Make<CInstDynBase2>(typeId);
            SetLaneFormsFlag(true);
            EXPECT_EQ(osc->GetAsmText().Find("cvtps2dq") >= 0, variants[v].sse2);
            EXPECT_EQ(osc->GetAsmText().Find("movss") >= 0, variants[v].laneForms);
            pf::OfflineSection* section = Section(osc, frequency, &phase, TrueFrom(700));
            std::vector<Signal>& out = lanes[v];
            out.assign(4, Signal());
            for (int n = 0; n < 1500; ++n) {
                section->Run(1);
                for (int lane = 0; lane < 4; ++lane)
                    out[size_t(lane)].push_back(section->GetLane(0, lane));
            }
        }
        for (int lane = 0; lane < 4; ++lane) {
            EXPECT_EQ(lanes[0][size_t(lane)], lanes[1][size_t(lane)]) << lane;
            for (size_t n = 0; n < lanes[0][size_t(lane)].size(); ++n)
                ASSERT_NEAR(lanes[2][size_t(lane)][n], lanes[0][size_t(lane)][n], 1e-6) << lane << " at " << n;
        }
    }
}

TEST_F(OscillatorsTest, NamesAndHelpTexts)
{
    const NameCase cases[] = {
        {kSawtooth, "Sawtooth",
            "Generates a bandlimited Sawtooth wave using a 256*2K sample wave table and linear "
            "interpolation"},
        {kSawtoothDb, "Sawtooth DB",
            "Same as the Sawtooth but uses harmonics up to double the available bandwidth.\n"
            "This is provided primarily for learning purposes."},
        {kSawtoothHb, "Sawtooth HB",
            "Same as the Sawtooth but only using harmonics up to half of the available bandwidth"},
        {kTriangle, "Triangle",
            "Generates a bandlimited Triangle wave using a 256*2K sample wave table and linear "
            "interpolation"},
        {kSawtoothNi, "Sawtooth NI", ""},
    };
    ExpectNames(cases);
}

} // namespace
