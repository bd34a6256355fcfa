// pf_wavcheck: measures a wave file and checks the figures against limits,
// for the demo's smoke run and for anyone checking a render by hand.
//
//   pf_wavcheck FILE [--frames N] [--freq F:TOL] [--rms DB:TOL]
//               [--peak-max DB] [--same-channels]
//
// It reads RIFF WAVE files of 16, 24 and 32-bit PCM and 32-bit float
// samples, plain or WAVE_FORMAT_EXTENSIBLE; chunks other than "fmt " and
// "data" are skipped (odd sizes with their pad byte) and every read stays
// inside the file. For each channel it prints the frames, the rate, the peak
// and the RMS level in dBFS (1.0 or the integer full scale is 0 dBFS) and the
// frequency, counted from the rising zero crossings, each placed between its
// two samples by linear interpolation, from the first crossing to the last.
//
// Exit codes: 0 every check passed; 1 a check failed (one line per failed
// check on stderr, e.g. "channel 1: frequency 441.02 Hz, expected 440 +-
// 0.1"); 2 the file cannot be read as a wave file, or the command line is
// wrong.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace pf::wavcheck {

inline constexpr int kExitPassed = 0;
inline constexpr int kExitCheckFailed = 1;
inline constexpr int kExitUnreadable = 2;

// The samples of a wave file, as floats of full scale 1.0, and the raw bytes
// of each frame (for exact comparisons between channels).
struct Wave {
    int channels = 0;
    uint32_t rate = 0;
    int bytesPerSample = 0;
    std::vector<std::vector<double>> samples; // [channel][frame]
    std::vector<uint8_t> data;                // the frames as stored
    size_t Frames() const { return samples.empty() ? 0 : samples[0].size(); }
};

// Reads a whole wave file held in memory; false with the reason when it is
// not one this tool reads.
bool ParseWave(const std::vector<uint8_t>& file, Wave& wave, std::string& reason);

// What is measured of one channel.
struct ChannelFigures {
    double peakDb = 0.0; // -infinity for silence
    double rmsDb = 0.0;
    std::optional<double> frequency; // none without two rising crossings
};

ChannelFigures Measure(const std::vector<double>& samples, uint32_t rate);

// The whole program: arguments without the program name; the figures go to
// `out`, failed checks and errors to `err`. Returns the exit code.
int Run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace pf::wavcheck
