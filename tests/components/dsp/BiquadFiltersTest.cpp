#include "components/dsp/filters/BiquadFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "components/dsp/DspTestSupport.h"
#include "components/dsp/SignalAnalysis.h"

using namespace dsp_test;
using namespace signal_analysis;

namespace {

constexpr short kBiquadCoeff = 40, kCoefficients = 41, kBiquad = 47, kBiquadMono = 79;

// The textbook bilinear low-pass at cutoff f (a fraction of half the
// sample rate) and resonance q: a0, a1, a2, b1, b2.
std::array<double, 5> Textbook(double f, double q)
{
    const double k = std::tan(kPi * f / 2);
    const double n = 1 / (k * k + k / q + 1);
    const double a0 = k * k * n;
    return {a0, 2 * a0, a0, 2 * (k * k - 1) * n, (k * k - k / q + 1) * n};
}

// |H| of the textbook filter at frequency g (a fraction of half the rate).
double TextbookGain(double f, double q, double g)
{
    const std::array<double, 5> c = Textbook(f, q);
    const std::complex<double> z = std::polar(1.0, -kPi * g);
    return std::abs((c[0] + c[1] * z + c[2] * z * z) / (1.0 + c[3] * z + c[4] * z * z));
}

class BiquadFiltersTest : public DspTest {
protected:
    // A section reading `outputs` outputs of `tail`; inputs from lane values
    // or left unlinked (nullptr).
    pf::OfflineSection& Section(CInstBase* tail, int outputs = 1)
    {
        m_sections.push_back(std::make_unique<pf::OfflineSection>(*m_engine, outputs, Stream));
        pf::OfflineSection& section = *m_sections.back();
        for (int i = 0; i < outputs; ++i)
            section.Connect(tail, i, i);
        EXPECT_TRUE(section.Build());
        return section;
    }
    // Filter Coefficients on lane values of cutoff and resonance.
    CInstBase* Coefficients(const std::array<float, 4>& cutoff, const std::array<float, 4>& q)
    {
        CInstBase* coefficients = Make(kCoefficients);
        Connect(Floats(cutoff, Stream), 0, coefficients, 0);
        Connect(Floats(q, Stream), 0, coefficients, 1);
        return coefficients;
    }
    // Biquad Filter Coeff on `signal` with the five outputs of `coefficients`.
    CInstBase* Section(CInstBase* signal, CInstBase* coefficients)
    {
        CInstBase* filter = Make(kBiquadCoeff);
        Connect(signal, 0, filter, 0);
        for (int i = 0; i < 5; ++i)
            Connect(coefficients, i, filter, i + 1);
        return filter;
    }
    // Biquad Filter on `signal`; cutoff and resonance from lane values, the
    // resonance left unlinked without one.
    CInstBase* Biquad(CInstBase* signal, const std::array<float, 4>& cutoff, const std::array<float, 4>* q)
    {
        CInstBase* filter = Make(kBiquad);
        Connect(signal, 0, filter, 0);
        Connect(Floats(cutoff, Stream), 0, filter, 1);
        if (q)
            Connect(Floats(*q, Stream), 0, filter, 2);
        return filter;
    }
    // Runs the section frame by frame, the signal source's four lanes set
    // to input(n) before frame n; gives lane values of input 0 per frame.
    std::vector<std::array<float, 4>> Drive(pf::OfflineSection& section, LaneSource* signal, int frames,
        const std::function<std::array<float, 4>(int)>& input, int blockSize = 64)
    {
        std::vector<std::array<float, 4>> out(static_cast<size_t>(frames));
        const int offset = signal->GetOutOffsets()[0];
        for (int n = 0; n < frames; ++n) {
            const std::array<float, 4> x = input(n);
            for (int lane = 0; lane < 4; ++lane)
                pf::StoreDataFloat(section.GetDataBlock(), offset + 4 * lane, x[size_t(lane)]);
            section.Run(1, blockSize);
            for (int lane = 0; lane < 4; ++lane)
                out[size_t(n)][size_t(lane)] = section.GetLane(0, lane);
        }
        return out;
    }

    std::vector<std::unique_ptr<pf::OfflineSection>> m_sections;
};

TEST_F(BiquadFiltersTest, NamesAndHelpTexts)
{
    const char* biquadHelp = "A low pass biquad IIR filter using 2 poles, 2 zeros and 12dB per octave";
    ExpectNames({
        {kBiquad, "Biquad Filter", biquadHelp},
        {kBiquadMono, "Biquad Filter", biquadHelp},
        {kCoefficients, "Filter Coefficients",
            "Calculates the coefficients used for a biquad IIR filter using 2 poles, 2 zeros and 12dB per "
            "octave"},
        {kBiquadCoeff, "Biquad Filter Coeff",
            "A coefficient controlled biquad filter using 2 poles, 2 zeros and 12dB per octave. The "
            "coefficients "
            "for this filter are taken as inputs"},
    });
}

// The coefficients against the textbook's at the cutoff the sine table
// resolves (steps of 1/16384), within 2e-3 of the coefficient or, for one
// near 0 (b1 crosses 0 at f = 0.5), of 0.25; with the one-lane texts and
// with the lane forms, which give the same bits.
TEST_F(BiquadFiltersTest, CoefficientsMatchTheTextbookLowPass)
{
    const std::array<float, 4> cutoffs = {0.01f, 0.1f, 0.5f, 0.9f};
    for (float q : {0.5f, 0.7071f, 2.0f}) {
        std::array<std::array<uint32_t, 4>, 5> bits[2];
        for (bool laneForms : {false, true}) {
            SCOPED_TRACE(testing::Message() << "Q " << q << (laneForms ? " lane forms" : " one-lane texts"));
            SetLaneFormsFlag(laneForms);
            pf::OfflineSection& section = Section(Coefficients(cutoffs, {q, q, q, q}), 5);
            SetLaneFormsFlag(true);
            section.Run(1);
            for (int lane = 0; lane < 4; ++lane) {
                const double resolved = std::nearbyint(cutoffs[size_t(lane)] * 16384.0) / 16384.0;
                const std::array<double, 5> expected = Textbook(resolved, q);
                for (int c = 0; c < 5; ++c) {
                    const double scale = std::max(std::fabs(expected[size_t(c)]), 0.25);
                    EXPECT_NEAR(section.GetLane(c, lane), expected[size_t(c)], 2e-3 * scale)
                        << "lane " << lane << " coefficient " << c;
                    bits[laneForms][size_t(c)][size_t(lane)] = section.GetLaneBits(c, lane);
                }
            }
        }
        EXPECT_EQ(bits[0], bits[1]);
    }
}

// Tones after 8,192 samples, measured by Goertzel: the DC gain, |H(fc)| = Q
// for one section and Q^2 for Biquad Filter, the levels of the textbook
// filter elsewhere and its slope from 4 to 8 x fc (the bilinear transform
// makes that 14 dB per octave and section at this cutoff, not 12).
TEST_F(BiquadFiltersTest, FrequencyResponse)
{
    constexpr float kFc = 0.05f;
    constexpr int kSettle = 8192, kMeasure = 8192;
    const std::array<float, 4> qs = {0.5f, 0.7071f, 1.0f, 2.0f};
    for (bool two : {false, true}) {
        SCOPED_TRACE(two ? "Biquad Filter" : "Filter Coefficients into Biquad Filter Coeff");
        LaneSource* signal = Floats({});
        CInstBase* filter = two ? Biquad(signal, {kFc, kFc, kFc, kFc}, &qs)
                                : Section(signal, Coefficients({kFc, kFc, kFc, kFc}, qs));
        pf::OfflineSection& section = Section(filter);
        const int power = two ? 2 : 1;

        // The DC gain is that of the coefficients made: the approximate
        // reciprocal of n spoils the cancellation in 1 + b1 + b2 at low
        // cutoffs, by up to 2 % per section at this one.
        pf::OfflineSection& made = Section(Coefficients({kFc, kFc, kFc, kFc}, qs), 5);
        made.Run(1);
        const auto dc = Drive(section, signal, kSettle, [](int) { return std::array<float, 4>{1, 1, 1, 1}; });
        for (int lane = 0; lane < 4; ++lane) {
            double c[5];
            for (int i = 0; i < 5; ++i)
                c[i] = made.GetLane(i, lane);
            const double gain = std::pow((c[0] + c[1] + c[2]) / (1 + c[3] + c[4]), power);
            EXPECT_NEAR(dc.back()[size_t(lane)], gain, 5e-3 * gain) << "DC, Q " << qs[size_t(lane)];
            EXPECT_NEAR(dc.back()[size_t(lane)], 1.0, 0.02 * power) << "DC, Q " << qs[size_t(lane)];
        }

        std::array<double, 4> level[6];
        const double ratios[6] = {0.1, 0.5, 1, 2, 4, 8};
        for (int t = 0; t < 6; ++t) {
            const double g = ratios[t] * kFc; // of half the rate
            const auto y = Drive(section, signal, kSettle + kMeasure, [g](int n) {
                const float x = float(std::sin(kPi * g * n));
                return std::array<float, 4>{x, x, x, x};
            });
            for (int lane = 0; lane < 4; ++lane) {
                Signal tail(kMeasure);
                for (int n = 0; n < kMeasure; ++n)
                    tail[size_t(n)] = y[size_t(kSettle + n)][size_t(lane)];
                const Signal window = BlackmanHarris(tail.size());
                level[t][size_t(lane)] = Amplitude(Windowed(tail, window), window, g / 2);
                const double q = qs[size_t(lane)];
                const double expected = std::pow(TextbookGain(kFc, q, g), power);
                EXPECT_NEAR(Db(level[t][size_t(lane)]), Db(expected), 0.3) << ratios[t] << " x fc, Q " << q;
                if (ratios[t] == 1) {
                    EXPECT_NEAR(level[t][size_t(lane)], std::pow(q, power), 0.02 * std::pow(q, power))
                        << "Q " << q;
                }
            }
        }
        for (int lane = 0; lane < 4; ++lane) {
            const double q = qs[size_t(lane)];
            const double slope = Db(level[5][size_t(lane)] / level[4][size_t(lane)]);
            const double textbook = power * Db(TextbookGain(kFc, q, 8 * kFc) / TextbookGain(kFc, q, 4 * kFc));
            EXPECT_NEAR(slope, textbook, 1.0) << "Q " << q;
            EXPECT_LT(slope, -12.0 * power) << "Q " << q;
        }
    }
}

// A new cutoff acts at the next frame whose index in the block has its two
// low bits 0; the coefficients hold in between.
TEST_F(BiquadFiltersTest, CutoffChangesActOnEveryFourthFrame)
{
    LaneSource* cutoff = Floats({0.1f, 0.1f, 0.1f, 0.1f}, Stream);
    CInstBase* coefficients = Make(kCoefficients);
    Connect(cutoff, 0, coefficients, 0);
    Connect(Floats({1, 1, 1, 1}, Stream), 0, coefficients, 1);
    pf::OfflineSection& section = Section(coefficients);
    constexpr int kBlock = 16;
    float previous = 0.0f, usedCutoff = 0.0f, cutoffNow = 0.1f;
    int changes = 0;
    for (int n = 0; n < 3 * kBlock; ++n) {
        if (n % 7 == 5) {
            cutoffNow = 0.2f + 0.01f * float(n);
            for (int lane = 0; lane < 4; ++lane)
                pf::StoreDataFloat(section.GetDataBlock(), cutoff->GetOutOffsets()[0] + 4 * lane, cutoffNow);
        }
        section.Run(1, kBlock);
        const float a0 = section.GetLane(0, 0);
        const bool update = n % kBlock % 4 == 0;
        if (update && cutoffNow != usedCutoff) {
            EXPECT_NE(a0, previous) << n;
            ++changes;
        } else {
            EXPECT_EQ(a0, previous) << n;
        }
        if (update)
            usedCutoff = cutoffNow;
        previous = a0;
    }
    EXPECT_GT(changes, 5);
}

// Cutoffs beyond the clamps act as the clamps: 0.99 and 0.005 for Biquad
// Filter, 0.997 and 0.01 for Filter Coefficients; a resonance of 0, or an
// unlinked one, gives the finite output of the floor 0.01.
TEST_F(BiquadFiltersTest, ClampsAndTheResonanceFloor)
{
    auto noise = [](int n) {
        const float x = float(std::sin(0.37 * n) + 0.5 * std::sin(2.9 * n + 1));
        return std::array<float, 4>{x, x, x, x};
    };
    struct Case {
        const char* name;
        std::array<float, 4> cutoff; // lanes 0 and 1 must agree, 2 and 3 too
        bool two;
    };
    const Case cases[] = {
        {"Biquad Filter", {1.5f, 0.99f, 0.0f, 0.005f}, true},
        {"Filter Coefficients", {2.0f, 0.997f, -1.0f, 0.01f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LaneSource* signal = Floats({});
        const std::array<float, 4> q = {0.7f, 0.7f, 0.7f, 0.7f};
        CInstBase* filter = c.two ? Biquad(signal, c.cutoff, &q) : Section(signal, Coefficients(c.cutoff, q));
        pf::OfflineSection& section = Section(filter);
        for (const std::array<float, 4>& y : Drive(section, signal, 512, noise)) {
            ASSERT_EQ(y[0], y[1]);
            ASSERT_EQ(y[2], y[3]);
        }
    }
    // Inside the clamps the two differ: 0.995 is 0.99 for one, itself for
    // the other.
    const std::array<float, 4> q = {0.7f, 0.7f, 0.7f, 0.7f};
    pf::OfflineSection& coefficients = Section(Coefficients({0.995f, 0.997f, 0.995f, 0.99f}, q), 1);
    coefficients.Run(1);
    EXPECT_NE(coefficients.GetLane(0, 0), coefficients.GetLane(0, 1));
    EXPECT_NE(coefficients.GetLane(0, 2), coefficients.GetLane(0, 3));

    LaneSource* signal = Floats({});
    const std::array<float, 4> zero = {0.0f, 0.01f, 0.0f, 0.01f};
    pf::OfflineSection& resonance = Section(Biquad(signal, {0.1f, 0.1f, 0.3f, 0.3f}, &zero));
    pf::OfflineSection& unlinked = Section(Biquad(Floats({}), {0.1f, 0.1f, 0.3f, 0.3f}, nullptr));
    const auto y = Drive(resonance, signal, 512, noise);
    for (const std::array<float, 4>& v : y) {
        ASSERT_TRUE(std::isfinite(v[0]) && std::isfinite(v[2]));
        ASSERT_EQ(v[0], v[1]);
        ASSERT_EQ(v[2], v[3]);
    }
    EXPECT_NE(y.back()[0], 0.0f);
    for (int n = 0; n < 64; ++n) {
        unlinked.Run(1);
        ASSERT_TRUE(std::isfinite(unlinked.GetLane(0, 0)));
    }
}

// Biquad Filter is Filter Coefficients into two Biquad Filter Coeff in
// series, sample for sample, inside both clamp ranges.
TEST_F(BiquadFiltersTest, BiquadFilterEqualsTwoCoefficientSections)
{
    const std::array<float, 4> cutoff = {0.02f, 0.1f, 0.5f, 0.98f};
    const std::array<float, 4> q = {0.5f, 0.7071f, 1.3f, 3.0f};
    LaneSource* signalOne = Floats({});
    LaneSource* signalTwo = Floats({});
    pf::OfflineSection& one = Section(Biquad(signalOne, cutoff, &q));
    CInstBase* coefficients = Coefficients(cutoff, q);
    pf::OfflineSection& two = Section(Section(Section(signalTwo, coefficients), coefficients));
    auto input = [](int n) {
        return std::array<float, 4>{float(std::sin(0.05 * n)), float(n % 17) / 8 - 1,
            float(std::sin(1.7 * n)), n % 100 < 50 ? 1.0f : -1.0f};
    };
    const auto a = Drive(one, signalOne, 1000, input);
    const auto b = Drive(two, signalTwo, 1000, input);
    for (size_t n = 0; n < a.size(); ++n)
        ASSERT_EQ(a[n], b[n]) << n;
    EXPECT_NE(a.back()[0], 0.0f);
}

} // namespace
