// The pitch of what a JACK test recorded, with the gaps jack_rec leaves on a
// loaded machine.
#include "JackListening.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Two seconds of a 440 Hz sine at 48,000 Hz, with `gaps` runs of 150
// samples dropped from it, one every 4,800, as jack_rec drops them.
std::vector<double> SineWithGaps(int gaps)
{
    const double pi = std::acos(-1.0);
    std::vector<double> samples;
    for (int n = 0; n < 96000; ++n)
        if (n / 4800 >= gaps || n % 4800 < 2400 || n % 4800 >= 2550)
            samples.push_back(0.5 * std::sin(2.0 * pi * 440.0 * n / 48000.0));
    return samples;
}

TEST(JackListening, TheMedianPeriodHearsThePitchAcrossDroppedSamples)
{
    for (int gaps : {0, 4, 16}) {
        SCOPED_TRACE(gaps);
        const std::vector<double> samples = SineWithGaps(gaps);
        const std::optional<double> frequency = pf_test::MedianPeriodFrequency(samples, 48000.0);
        ASSERT_TRUE(frequency);
        EXPECT_NEAR(*frequency, 440.0, 0.05);
        // Counted over the whole recording, sixteen gaps make it sound 3 Hz
        // higher, as a loaded machine's recordings did.
        const std::optional<double> whole = pf::wavcheck::Measure(samples, 48000).frequency;
        ASSERT_TRUE(whole);
        EXPECT_EQ(std::fabs(*whole - 440.0) > 1.0, gaps == 16) << *whole;
    }
    EXPECT_FALSE(pf_test::MedianPeriodFrequency(std::vector<double>(100, 0.25), 48000.0));
}

} // namespace
