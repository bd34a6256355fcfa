#pragma once
// What a running program plays on its two JACK ports ("Patchforge:out_1"
// and "Patchforge:out_2"), recorded with jack_rec on the test's server and
// measured with pf_wavcheck's library.
#include <functional>
#include <string>
#include <vector>

#include "WavCheck.h"
#include "platform/window/xvfb/XvfbSupport.h"
#include "support/TestEnv.h"

namespace pf_test {

struct Heard {
    std::string problem; // empty when the recording was made and read
    std::vector<pf::wavcheck::ChannelFigures> channels;

    bool Sounds() const { return problem.empty() && channels.size() == 2 && channels[0].frequency; }
    double Frequency(size_t channel = 0) const
    {
        return channel < channels.size() && channels[channel].frequency ? *channels[channel].frequency : 0.0;
    }
    double RmsDb(size_t channel = 0) const { return channel < channels.size() ? channels[channel].rmsDb : -999.0; }
    std::string Describe() const
    {
        if (!problem.empty())
            return problem;
        std::string text;
        for (size_t i = 0; i < channels.size(); ++i)
            text += "channel " + std::to_string(i + 1) + ": " + std::to_string(Frequency(i)) + " Hz, RMS " +
                    std::to_string(RmsDb(i)) + " dBFS; ";
        return text;
    }
};

// Two seconds of both ports into `path`, measured.
inline Heard Listen(const std::string& path, int boundMs)
{
    Heard heard;
    std::string out;
    if (RunProgram({"jack_rec", "-f", path, "-d", "2", "-b", "16", "Patchforge:out_1", "Patchforge:out_2"}, &out,
                   boundMs) != 0) {
        heard.problem = "jack_rec failed: " + out;
        return heard;
    }
    pf::wavcheck::Wave wave;
    if (!pf::wavcheck::ParseWave(ReadFileBytes(path), wave, heard.problem))
        return heard;
    for (const std::vector<double>& samples : wave.samples)
        heard.channels.push_back(pf::wavcheck::Measure(samples, wave.rate));
    return heard;
}

// Records again until `enough` accepts what was heard or the bound passed:
// what the program plays follows the test's steps a moment later. The last
// recording.
inline Heard ListenUntil(const std::string& path, const std::function<bool(const Heard&)>& enough, int boundMs)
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
