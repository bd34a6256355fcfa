#pragma once
// What a running program plays on its two JACK ports ("Patchforge:out_1"
// and "Patchforge:out_2", under the test program's name here:
// pf_test::TestJackPort), recorded with jack_rec on the test's server and
// measured with pf_wavcheck's library.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "WavCheck.h"
#include "platform/window/xvfb/XvfbSupport.h"
#include "support/TestEnv.h"

namespace pf_test {

// The frequency of a tone from the median of its periods, each the distance
// between two rising zero crossings placed between their samples. jack_rec
// drops blocks of samples when its writer falls behind on a loaded machine:
// counted over the whole recording, the crossings then span fewer samples
// than the time they took, and the tone seems higher. The few periods that
// hold a gap do not move the median.
inline std::optional<double> MedianPeriodFrequency(const std::vector<double>& samples, double rate)
{
    std::vector<double> crossings;
    for (size_t n = 1; n < samples.size(); ++n)
        if (samples[n - 1] < 0.0 && samples[n] >= 0.0)
            crossings.push_back(double(n - 1) + samples[n - 1] / (samples[n - 1] - samples[n]));
    if (crossings.size() < 2)
        return std::nullopt;
    std::vector<double> periods;
    for (size_t i = 1; i < crossings.size(); ++i)
        periods.push_back(crossings[i] - crossings[i - 1]);
    std::nth_element(periods.begin(), periods.begin() + std::ptrdiff_t(periods.size() / 2), periods.end());
    return rate / periods[periods.size() / 2];
}

struct Heard {
    std::string problem;                                // empty when the recording was made and read
    std::vector<pf::wavcheck::ChannelFigures> channels; // frequency: MedianPeriodFrequency

    bool Sounds() const { return problem.empty() && channels.size() == 2 && channels[0].frequency; }
    double Frequency(size_t channel = 0) const
    {
        return channel < channels.size() && channels[channel].frequency ? *channels[channel].frequency : 0.0;
    }
    double RmsDb(size_t channel = 0) const
    {
        return channel < channels.size() ? channels[channel].rmsDb : -999.0;
    }
    std::string Describe() const
    {
        if (!problem.empty())
            return problem;
        std::string text;
        for (size_t i = 0; i < channels.size(); ++i)
            text += "channel " + std::to_string(i + 1) + ": " + std::to_string(Frequency(i)) + " Hz, RMS "
                + std::to_string(RmsDb(i)) + " dBFS; ";
        return text;
    }
};

// Two seconds of both ports into `path`, measured.
inline Heard Listen(const std::string& path, int boundMs)
{
    Heard heard;
    std::string out;
    if (RunProgram({"jack_rec", "-f", path, "-d", "2", "-b", "16", pf_test::TestJackPort("out_1"),
                    pf_test::TestJackPort("out_2")},
            &out, boundMs)
        != 0) {
        heard.problem = "jack_rec failed: " + out;
        return heard;
    }
    pf::wavcheck::Wave wave;
    if (!pf::wavcheck::ParseWave(ReadFileBytes(path), wave, heard.problem))
        return heard;
    for (const std::vector<double>& samples : wave.samples) {
        heard.channels.push_back(pf::wavcheck::Measure(samples, wave.rate));
        heard.channels.back().frequency = MedianPeriodFrequency(samples, double(wave.rate));
    }
    return heard;
}

// Records again until `enough` accepts what was heard or the bound passed:
// what the program plays follows the test's steps a moment later. The last
// recording.
inline Heard ListenUntil(
    const std::string& path, const std::function<bool(const Heard&)>& enough, int boundMs)
{
    Heard heard;
    PollUntil(
        [&] {
            heard = Listen(path, boundMs);
            return enough(heard);
        },
        boundMs);
    return heard;
}

} // namespace pf_test
