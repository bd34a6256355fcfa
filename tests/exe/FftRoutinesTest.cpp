/*
 * Checks the Fourier transform helpers against results that can be worked out by hand. The
 * transforms come in two conventions: fft_1d has the positive exponent and writes to separate
 * outputs, while FftInPlace takes a direction and the base-2 logarithm of the length and
 * overwrites its arrays. The spectrum functions replace the samples with magnitudes that are not
 * divided by the length. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "components/shared/FftRoutines.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(FftRoutinesTest, OnePointIsItsOwnTransform)
{
    const double inRe[] = {2.5};
    const double inIm[] = {-1.0};
    double outRe[] = {0.0};
    double outIm[] = {0.0};
    ASSERT_TRUE(pf::fft_1d(1, inRe, inIm, outRe, outIm));
    EXPECT_EQ(outRe[0], 2.5);
    EXPECT_EQ(outIm[0], -1.0);
}

// The outputs start at 7 so that a write before a refusal would show. Refused are lengths that are
// zero, negative or not a power of two, and null arrays.
TEST(FftRoutinesTest, BadLengthsAndArraysAreRefusedWithTheOutputsUntouched)
{
    const double in[4] = {1, 2, 3, 4};
    double outRe[4] = {7, 7, 7, 7};
    double outIm[4] = {7, 7, 7, 7};
    EXPECT_FALSE(pf::fft_1d(3, in, in, outRe, outIm));
    EXPECT_FALSE(pf::fft_1d(0, in, in, outRe, outIm));
    EXPECT_FALSE(pf::fft_1d(-4, in, in, outRe, outIm));
    EXPECT_FALSE(pf::fft_1d(4, nullptr, in, outRe, outIm));
    EXPECT_FALSE(pf::fft_1d(4, in, in, outRe, nullptr));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(outRe[i], 7.0);
        EXPECT_EQ(outIm[i], 7.0);
    }
    // The second argument is an exponent: 31 would mean 2^31 points, one more than a 32-bit int
    // can hold.
    EXPECT_FALSE(pf::FftInPlace(1, 31, outRe, outIm));
    EXPECT_FALSE(pf::FftInPlace(1, 2, nullptr, outIm));
    float samples[3] = {1, 2, 3};
    EXPECT_FALSE(pf::MagnitudeSpectrum(samples, 3));
    EXPECT_EQ(samples[2], 3.0f);
}

TEST(FftRoutinesTest, Fft1dUsesThePositiveExponentScaledByOneOverN)
{
    // x = [0, 1, 0, 0]: X[k] = e^(+2 pi i k / 4) / 4.
    const double inRe[] = {0, 1, 0, 0};
    const double inIm[] = {0, 0, 0, 0};
    double re[4];
    double im[4];
    ASSERT_TRUE(pf::fft_1d(4, inRe, inIm, re, im));
    // The exponent turns by a quarter per bin: k = 1 gives i/4, k = 2 gives -1/4 and k = 3 gives
    // -i/4.
    const double expectedRe[] = {0.25, 0, -0.25, 0};
    const double expectedIm[] = {0, 0.25, 0, -0.25};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(re[k], expectedRe[k], 1e-12) << k;
        EXPECT_NEAR(im[k], expectedIm[k], 1e-12) << k;
    }
}

TEST(FftRoutinesTest, FftInPlaceForwardThenBackReturnsTheInput)
{
    // The length is passed as its logarithm, so 5 means 32 points.
    const int m = 5;
    const int n = 1 << m;
    std::vector<double> x(n);
    std::vector<double> y(n);
    for (int i = 0; i < n; ++i) {
        x[size_t(i)] = std::sin(0.3 * i) + 0.1 * i;
        y[size_t(i)] = std::cos(1.7 * i);
    }
    const std::vector<double> x0 = x;
    const std::vector<double> y0 = y;
    ASSERT_TRUE(pf::FftInPlace(1, m, x.data(), y.data()));
    // Forward: e^(-2 pi i jk/n) / n; bin 0 is the mean.
    double meanX = 0;
    for (double v : x0)
        meanX += v / n;
    EXPECT_NEAR(x[0], meanX, 1e-12);
    // Only the forward pass divides by n, so the backward pass must not scale, or the round trip
    // would come back 32 times too small.
    ASSERT_TRUE(pf::FftInPlace(-1, m, x.data(), y.data()));
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(x[size_t(i)], x0[size_t(i)], 1e-12) << i;
        EXPECT_NEAR(y[size_t(i)], y0[size_t(i)], 1e-12) << i;
    }
}

TEST(FftRoutinesTest, FftInPlaceForwardHasTheNegativeExponent)
{
    double x[] = {0, 1, 0, 0};
    double y[] = {0, 0, 0, 0};
    ASSERT_TRUE(pf::FftInPlace(1, 2, x, y));
    // The same impulse as in the fft_1d test, with the signs swapped: bin 1 is e^(-2 pi i / 4) / 4
    // = -i/4.
    EXPECT_NEAR(y[1], -0.25, 1e-12);
    EXPECT_NEAR(y[3], 0.25, 1e-12);
}

TEST(FftRoutinesTest, OneSineCycleOver512PutsHalfNIntoBins1And511)
{
    std::vector<float> samples(512);
    for (int i = 0; i < 512; ++i)
        samples[size_t(i)] = float(std::sin(2 * kPi * i / 512));
    ASSERT_TRUE(pf::MagnitudeSpectrum(samples.data(), 512));
    // A real sine of amplitude 1 splits evenly between bin k and its mirror n - k, each with
    // magnitude n/2 = 256.
    EXPECT_NEAR(samples[1], 256.0f, 1e-3);
    EXPECT_NEAR(samples[511], 256.0f, 1e-3);
    for (int k = 0; k < 512; ++k)
        if (k != 1 && k != 511) {
            EXPECT_LT(samples[size_t(k)], 1e-3) << k;
        }
}

TEST(FftRoutinesTest, PhaseRules)
{
    // A negative constant: bin 0 is real and negative, its imaginary part
    // exactly 0, so the arctangent stays 0.
    std::vector<float> constant(8, -2.0f);
    // 99 is no phase in degrees these inputs can give, so a bin left unwritten would fail the
    // checks below.
    std::vector<float> phases(8, 99.0f);
    ASSERT_TRUE(pf::MagnitudePhaseSpectrum(constant.data(), phases.data(), 8));
    // The sum of eight samples of -2 has magnitude 16; division by n would give 2.
    EXPECT_NEAR(constant[0], 16.0f, 1e-5);
    EXPECT_EQ(phases[0], 0.0f);
    // Every other bin is 0 in both parts: phase 0.
    for (int k = 1; k < 8; ++k)
        EXPECT_EQ(phases[size_t(k)], 0.0f) << k;

    // A cosine of two cycles over 8 and a quarter-turn sine: phases 0 and
    // +90 at bin 2 (fft_1d's positive exponent).
    std::vector<float> cosine(8);
    std::vector<float> sine(8);
    for (int i = 0; i < 8; ++i) {
        cosine[size_t(i)] = float(std::cos(2 * kPi * 2 * i / 8));
        sine[size_t(i)] = float(std::sin(2 * kPi * 2 * i / 8));
    }
    ASSERT_TRUE(pf::MagnitudePhaseSpectrum(cosine.data(), phases.data(), 8));
    EXPECT_NEAR(phases[2], 0.0f, 1e-4);
    ASSERT_TRUE(pf::MagnitudePhaseSpectrum(sine.data(), phases.data(), 8));
    // The negative exponent would give -90 here, so this check pins the sign convention.
    EXPECT_NEAR(phases[2], 90.0f, 1e-4);
}

TEST(FftRoutinesTest, BinPhaseRules)
{
    // With both parts this tiny the phase is 0, where a plain arctangent would give -45.
    EXPECT_EQ(pf::BinPhaseDegrees(1e-19, -1e-19), 0.0);
    // Beside a real part of -1, even a tiny imaginary part still picks the side: +180 or -180.
    // Only an exact 0 gives phase 0, as for the negative constant in PhaseRules.
    EXPECT_EQ(pf::BinPhaseDegrees(-1.0, 1e-20), 180.0);
    EXPECT_EQ(pf::BinPhaseDegrees(-1.0, -1e-20), -180.0);
    EXPECT_EQ(pf::BinPhaseDegrees(-1.0, 0.0), 0.0);
    EXPECT_NEAR(pf::BinPhaseDegrees(-1.0, 1.0), 135.0, 1e-12);
    EXPECT_NEAR(pf::BinPhaseDegrees(-1.0, -1.0), -135.0, 1e-12);
    EXPECT_NEAR(pf::BinPhaseDegrees(0.0, 2.0), 90.0, 1e-12);
    EXPECT_NEAR(pf::BinPhaseDegrees(1.0, -1.0), -45.0, 1e-12);
}

TEST(FftRoutinesTest, ScansAndDecibels)
{
    const float values[] = {1, 3, 3};
    // On a tie the first position wins: index 1 here, and index 2 for the two nines below.
    EXPECT_EQ(pf::FloatArrayMaxIndex(values, 3), 1);
    EXPECT_EQ(pf::FloatArrayMax(values, 3), 3.0f);
    EXPECT_EQ(pf::FloatArrayMin(values, 3), 1.0f);
    const float more[] = {4, -2, 9, 0.5f, 9, -7, 1};
    EXPECT_EQ(pf::FloatArrayMaxIndex(more, 7), 2);
    EXPECT_EQ(pf::FloatArrayMin(more, 7), -7.0f);

    float decibels[] = {1.0f, 10.0f, 0.0f, -1.0f};
    // 20 * log10(x), in place: 10 becomes 20, zero becomes minus infinity and a negative amplitude
    // becomes NaN; nothing is clamped.
    pf::AmplitudeToDecibels(decibels, 4);
    EXPECT_EQ(decibels[0], 0.0f);
    EXPECT_NEAR(decibels[1], 20.0f, 1e-5);
    EXPECT_EQ(decibels[2], -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(decibels[3]));
    // A null array must be ignored even with a nonzero count; the test passes by not crashing.
    pf::AmplitudeToDecibels(nullptr, 4);
}

} // namespace
