/*
 * Turns a wave file into per-channel figures and compares them with the limits given on the
 * command line. Run drives it all: the arguments become Options, the file is loaded whole, and
 * ParseWave walks its chunks, validates the format and decodes the samples into a Wave. Measure
 * then works on one channel's decoded samples, while the channel comparison goes back to the raw
 * bytes kept in the same Wave. Failed checks collect in one list, which decides the exit code
 * after all the figures are printed; problems found earlier end the run at once.
 */
#include "WavCheck.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>

namespace pf::wavcheck {

namespace {

const char* const kUsage = "usage: pf_wavcheck FILE [--frames N] [--freq F:TOL] [--rms DB:TOL] [--peak-max "
                           "DB] [--same-channels]\n";

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// Bytes 2 to 15 of the extensible subformat GUIDs of PCM and float samples;
// bytes 0 and 1 hold the plain format code.
constexpr uint8_t kSubformatTail[14]
    = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

// Little-endian unsigned value; the caller has checked the bounds.
uint32_t Little(const std::vector<uint8_t>& bytes, size_t at, int size)
{
    // Starts at the highest byte and shifts down to the lowest, so the bytes 44 AC 00 00 give
    // 0xAC44, which is 44100. A size above 4 would push bits out of the 32-bit value.
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes[at + size_t(i)];
    return value;
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        reason = std::strerror(errno);
        return false;
    }
    uint8_t chunk[65536];
    size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + count);
    const bool failed = std::ferror(file) != 0;
    // Saved before fclose, which may set errno itself and so hide the reason for the failed read.
    const int error = errno;
    std::fclose(file);
    if (failed)
        reason = std::strerror(error);
    return !failed;
}

// Values as they stand in the file. ReadFormat checks no more than the chunk's length and
// subformat, so nothing here may be used as a divisor or a size until CheckFormat has accepted it.
struct Format {
    uint16_t code = 0; // kFormatPcm or kFormatFloat
    int channels = 0;
    uint32_t rate = 0;
    int blockAlign = 0;
    int bits = 0;
};

// The "fmt " chunk's body at `at` of `size` bytes.
bool ReadFormat(const std::vector<uint8_t>& file, size_t at, size_t size, Format& format, std::string& reason)
{
    if (size < 16) {
        reason = "the \"fmt \" chunk is shorter than 16 bytes";
        return false;
    }
    format.code = uint16_t(Little(file, at, 2));
    format.channels = int(Little(file, at + 2, 2));
    format.rate = Little(file, at + 4, 4);
    format.blockAlign = int(Little(file, at + 12, 2));
    format.bits = int(Little(file, at + 14, 2));
    if (format.code == kFormatExtensible) {
        // The extension's own size field at byte 16 must cover the 22 bytes after it: 16 + 2 + 22
        // = 40. This also keeps the reads at bytes 24 to 39 inside the chunk.
        if (size < 40 || Little(file, at + 16, 2) < 22) {
            reason = "the extensible \"fmt \" chunk is shorter than 40 bytes";
            return false;
        }
        if (std::memcmp(&file[at + 26], kSubformatTail, sizeof kSubformatTail) != 0) {
            reason = "the extensible format's subformat is neither PCM nor float";
            return false;
        }
        // The real sample format replaces the extensible code, so that CheckFormat and Sample have
        // two codes to tell apart and not three.
        format.code = uint16_t(Little(file, at + 24, 2));
    }
    return true;
}

// Decode relies on this having passed: with at least one channel of at least 16 bits and a
// matching block align, the division by blockAlign cannot be by zero and a frame holds exactly its
// channels' samples.
bool CheckFormat(const Format& format, std::string& reason)
{
    const bool pcm
        = format.code == kFormatPcm && (format.bits == 16 || format.bits == 24 || format.bits == 32);
    const bool floats = format.code == kFormatFloat && format.bits == 32;
    if (!pcm && !floats) {
        reason = "format " + std::to_string(format.code) + " with " + std::to_string(format.bits)
            + "-bit samples is not read (16, 24 or 32-bit PCM, 32-bit float)";
        return false;
    }
    if (format.channels == 0) {
        reason = "the format has 0 channels";
        return false;
    }
    if (format.rate == 0) {
        reason = "the sample rate is 0";
        return false;
    }
    // Frames must be packed without padding, for instance 2 channels of 24 bits in 6 bytes. The
    // bits are at most 32 by now, so the product fits an int even for 65535 channels.
    if (format.blockAlign != format.channels * format.bits / 8) {
        reason = "the block align " + std::to_string(format.blockAlign) + " does not match "
            + std::to_string(format.channels) + " channels of " + std::to_string(format.bits) + " bits";
        return false;
    }
    return true;
}

double Sample(const std::vector<uint8_t>& data, size_t at, const Format& format)
{
    if (format.code == kFormatFloat) {
        float value = 0.0f;
        std::memcpy(&value, &data[at], sizeof value);
        return value;
    }
    const uint32_t raw = Little(data, at, format.bits / 8);
    // Shifted up to the sign bit and back, the value is sign-extended.
    const int shift = 32 - format.bits;
    // For 24 bits the shift is 8: raw FFFFFF becomes FFFFFF00 and comes back as -1. Dividing by 2
    // to the power bits - 1 maps the 16-bit range to -1.0 up to 32767/32768, just under full
    // scale.
    const auto value = int32_t(raw << shift) >> shift;
    return double(value) / std::ldexp(1.0, format.bits - 1);
}

// Expects wave.data to hold the body of the data chunk already, and fills in the rest of the Wave
// from it.
void Decode(const Format& format, Wave& wave)
{
    wave.channels = format.channels;
    wave.rate = format.rate;
    wave.bytesPerSample = format.bits / 8;
    // The division drops an incomplete last frame: 10 bytes at a block align of 4 give 2 frames,
    // and data is cut to 8 bytes to agree with samples.
    const size_t frames = wave.data.size() / size_t(format.blockAlign);
    wave.data.resize(frames * size_t(format.blockAlign));
    wave.samples.assign(size_t(format.channels), std::vector<double>(frames));
    for (size_t frame = 0; frame < frames; ++frame)
        for (int channel = 0; channel < format.channels; ++channel)
            wave.samples[size_t(channel)][frame] = Sample(
                wave.data, frame * size_t(format.blockAlign) + size_t(channel * wave.bytesPerSample), format);
}

// ---------------------------------------------------------------------------
// The command line
// ---------------------------------------------------------------------------

struct Tolerance {
    double expected = 0.0;
    double tolerance = 0.0;
};

// An empty optional means that the check was not asked for, which keeps a limit of 0 distinct from
// no limit.
struct Options {
    std::string file;
    std::optional<uint64_t> frames;
    std::optional<Tolerance> frequency;
    std::optional<Tolerance> rms;
    std::optional<double> peakMax;
    bool sameChannels = false;
};

// The whole text must be used up, so "440Hz" fails, as does an empty text. from_chars also accepts
// "inf" and "nan", which isfinite turns away because no limit could be compared with them
// sensibly.
bool ParseNumber(const std::string& text, double& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end && std::isfinite(value);
}

// Splits at the first colon: "440:0.1" gives 440 and 0.1. A second colon is left in the tolerance
// text and makes it fail. Zero is allowed and asks for an exact match.
bool ParseTolerance(const std::string& text, Tolerance& value)
{
    const size_t colon = text.find(':');
    return colon != std::string::npos && ParseNumber(text.substr(0, colon), value.expected)
        && ParseNumber(text.substr(colon + 1), value.tolerance) && value.tolerance >= 0.0;
}

// from_chars takes no minus sign for an unsigned type and reports a number too large for 64 bits,
// so both are refused and not wrapped.
bool ParseCount(const std::string& text, uint64_t& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && stop == end;
}

// One option with its value; false with the problem.
bool ParseOption(const std::string& option, const std::string& value, Options& options, std::string& problem)
{
    bool good = false;
    if (option == "--frames") {
        uint64_t frames = 0;
        good = ParseCount(value, frames);
        // Stored even when the parse failed; the false result makes ParseArguments and Run stop
        // before the value is used. A repeated option overwrites the earlier one.
        options.frames = frames;
    } else if (option == "--freq" || option == "--rms") {
        Tolerance tolerance;
        good = ParseTolerance(value, tolerance);
        (option == "--freq" ? options.frequency : options.rms) = tolerance;
    } else {
        double peak = 0.0;
        good = ParseNumber(value, peak);
        options.peakMax = peak;
    }
    if (!good)
        problem = "bad value '" + value + "' for " + option;
    return good;
}

bool ParseArguments(const std::vector<std::string>& arguments, Options& options, std::string& problem)
{
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--same-channels") {
            options.sameChannels = true;
        } else if (argument == "--frames" || argument == "--freq" || argument == "--rms"
            || argument == "--peak-max") {
            if (i + 1 == arguments.size()) {
                problem = argument + " needs a value";
                return false;
            }
            // Taking the value here, before it can be tested as an option, lets it begin with a
            // minus sign, as in "--rms -3:0.5". A lone "-" counts as a file name.
            if (!ParseOption(argument, arguments[++i], options, problem))
                return false;
        } else if (argument.size() > 1 && argument[0] == '-') {
            problem = "unknown option " + argument;
            return false;
        } else if (!options.file.empty()) {
            problem = "one FILE only";
            return false;
        } else {
            options.file = argument;
        }
    }
    if (options.file.empty())
        problem = "no FILE";
    return !options.file.empty();
}

// ---------------------------------------------------------------------------
// The report and the checks
// ---------------------------------------------------------------------------

std::string Printed(const char* format, double value)
{
    // Callers pass a format for exactly one double. snprintf cuts longer text to 63 characters and
    // still terminates it.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string FrequencyText(const std::optional<double>& frequency)
{
    return frequency ? Printed("%.2f Hz", *frequency) : "none";
}

std::string ChannelName(size_t channel)
{
    return "channel " + std::to_string(channel + 1);
}

std::string Expected(const Tolerance& limit)
{
    return "expected " + Printed("%g", limit.expected) + " +- " + Printed("%g", limit.tolerance);
}

// Both ends of the range pass. The unrounded value is compared, so a figure printed with two
// decimals can look equal to the limit and still fail.
bool Within(double value, const Tolerance& limit)
{
    return std::fabs(value - limit.expected) <= limit.tolerance;
}

// The failed checks of one channel, one line each.
void CheckChannel(
    size_t channel, const ChannelFigures& figures, const Options& options, std::vector<std::string>& failures)
{
    const std::string name = ChannelName(channel);
    // A channel without a measurable frequency fails the check, with "none" in the message.
    if (options.frequency && !(figures.frequency && Within(*figures.frequency, *options.frequency)))
        failures.push_back(
            name + ": frequency " + FrequencyText(figures.frequency) + ", " + Expected(*options.frequency));
    // Silence has an RMS of minus infinity and fails for any limit, as the tolerance is finite.
    if (options.rms && !Within(figures.rmsDb, *options.rms))
        failures.push_back(
            name + ": RMS " + Printed("%.2f", figures.rmsDb) + " dBFS, " + Expected(*options.rms));
    // The limit itself passes, and so does silence.
    if (options.peakMax && !(figures.peakDb <= *options.peakMax))
        failures.push_back(name + ": peak " + Printed("%.2f", figures.peakDb) + " dBFS, expected at most "
            + Printed("%g", *options.peakMax));
}

// The first frame, counted from 0, whose samples are not all the bytes of
// channel 1's.
void CheckSameChannels(const Wave& wave, std::vector<std::string>& failures)
{
    // Stored bytes are compared, not decoded values, so float 0.0 and -0.0 differ. One mismatch
    // ends the search, which keeps the output to one line; a mono file passes.
    const size_t sample = size_t(wave.bytesPerSample);
    const size_t frameBytes = sample * size_t(wave.channels);
    for (size_t frame = 0; frame < wave.Frames(); ++frame) {
        const uint8_t* first = &wave.data[frame * frameBytes];
        for (int channel = 1; channel < wave.channels; ++channel) {
            if (std::memcmp(first, first + size_t(channel) * sample, sample) != 0) {
                failures.push_back("frame " + std::to_string(frame) + ": " + ChannelName(size_t(channel))
                    + " differs from channel 1");
                return;
            }
        }
    }
}

// Amplitude ratio to decibels: 0.5 gives about -6.02. Zero is caught first, as it has no finite
// logarithm.
double Decibels(double level)
{
    return level > 0.0 ? 20.0 * std::log10(level) : -std::numeric_limits<double>::infinity();
}

} // namespace

// ===========================================================================

bool ParseWave(const std::vector<uint8_t>& file, Wave& wave, std::string& reason)
{
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0
        || std::memcmp(&file[8], "WAVE", 4) != 0) {
        reason = "no RIFF WAVE header";
        return false;
    }
    // The format is judged after the loop, so the two chunks may come in either order. The first
    // of each kind counts and later ones are skipped.
    std::optional<Format> format;
    bool haveData = false;
    // `at` never passes the end of the file, so the subtraction cannot wrap. Fewer than 8 bytes
    // left cannot hold a chunk header and are ignored.
    for (size_t at = 12; file.size() - at >= 8;) {
        const std::string id(reinterpret_cast<const char*>(&file[at]), 4);
        const size_t size = Little(file, at + 4, 4);
        const size_t body = at + 8;
        // Compared with the bytes that remain, rather than by adding to body, so a huge size
        // cannot overflow the sum.
        if (size > file.size() - body) {
            reason = "the \"" + id + "\" chunk runs past the end of the file";
            return false;
        }
        if (id == "fmt " && !format) {
            format.emplace();
            if (!ReadFormat(file, body, size, *format, reason))
                return false;
        } else if (id == "data" && !haveData) {
            haveData = true;
            wave.data.assign(file.begin() + long(body), file.begin() + long(body + size));
        }
        // An odd-sized chunk is followed by a pad byte, which the last chunk
        // of a file may lack.
        at = std::min(file.size(), body + size + (size & 1));
    }
    if (!format || !haveData) {
        reason = format ? "no \"data\" chunk" : "no \"fmt \" chunk";
        return false;
    }
    if (!CheckFormat(*format, reason))
        return false;
    Decode(*format, wave);
    return true;
}

ChannelFigures Measure(const std::vector<double>& samples, uint32_t rate)
{
    double peak = 0.0;
    double squares = 0.0;
    for (const double sample : samples) {
        peak = std::max(peak, std::fabs(sample));
        squares += sample * sample;
    }
    double first = 0.0;
    double last = 0.0;
    size_t crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        const double before = samples[i - 1];
        const double after = samples[i];
        if (!(before < 0.0 && after >= 0.0))
            continue;
        // Interpolates where the line between the samples meets zero: -0.25 then 0.75 gives 0.25
        // past the earlier sample. The divisor is never zero, since before is negative and after
        // is not.
        last = double(i - 1) + before / (before - after);
        if (crossings++ == 0)
            first = last;
    }
    ChannelFigures figures;
    figures.peakDb = Decibels(peak);
    // Plain RMS with no correction for sines, so a full-scale sine reads about -3.01 dBFS. No
    // samples count as silence.
    figures.rmsDb = Decibels(samples.empty() ? 0.0 : std::sqrt(squares / double(samples.size())));
    // N crossings enclose N - 1 periods: 11 crossings spanning 1000 samples at 44100 Hz give 10 *
    // 44100 / 1000 = 441 Hz.
    if (crossings >= 2 && last > first)
        figures.frequency = double(crossings - 1) * double(rate) / (last - first);
    return figures;
}

int Run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    Options options;
    std::string problem;
    if (!ParseArguments(arguments, options, problem)) {
        err << "pf_wavcheck: " << problem << "\n" << kUsage;
        return kExitUnreadable;
    }
    std::vector<uint8_t> file;
    if (!ReadFileBytes(options.file, file, problem)) {
        err << "pf_wavcheck: cannot read " << options.file << ": " << problem << "\n";
        return kExitUnreadable;
    }
    Wave wave;
    if (!ParseWave(file, wave, problem)) {
        err << "pf_wavcheck: " << options.file << " is not a wave file this tool reads: " << problem << "\n";
        return kExitUnreadable;
    }

    // From here on a failure is noted and the work goes on, so one run reports the failures of all
    // requested checks.
    std::vector<std::string> failures;
    if (options.frames && wave.Frames() != *options.frames)
        failures.push_back(
            "frames " + std::to_string(wave.Frames()) + ", expected " + std::to_string(*options.frames));
    for (size_t channel = 0; channel < wave.samples.size(); ++channel) {
        const ChannelFigures figures = Measure(wave.samples[channel], wave.rate);
        out << ChannelName(channel) << ": " << wave.Frames() << " frames, " << wave.rate << " Hz, peak "
            << Printed("%.2f", figures.peakDb) << " dBFS, RMS " << Printed("%.2f", figures.rmsDb)
            << " dBFS, frequency " << FrequencyText(figures.frequency) << "\n";
        CheckChannel(channel, figures, options, failures);
    }
    if (options.sameChannels)
        CheckSameChannels(wave, failures);
    for (const std::string& failure : failures)
        err << failure << "\n";
    return failures.empty() ? kExitPassed : kExitCheckFailed;
}

} // namespace pf::wavcheck
