// pf_wavcheck on wave files the tests write: the figures it prints, the
// checks that fail and the files it refuses.
#include "WavCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/TestEnv.h"

namespace {

using pf::wavcheck::kExitCheckFailed;
using pf::wavcheck::kExitPassed;
using pf::wavcheck::kExitUnreadable;

// One second of sound: a sine of a whole number of hertz then holds whole periods (440 of them at
// 440 Hz), so its RMS is peak / sqrt(2) with no part period to shift it. The expected output lines
// spell out both numbers, so a change here must be made there too.
constexpr uint32_t kRate = 44100;
constexpr size_t kFrames = 44100;
constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------------------
// Writing wave files
// ---------------------------------------------------------------------------

enum class Encoding { Pcm16, Pcm24, Pcm32, Float32 };

using Bytes = std::vector<uint8_t>;
using Chunk = std::pair<std::string, Bytes>;

// Appends the low `size` bytes of the value, lowest first: 0x0102 in 2 bytes becomes 02 01. A
// negative sample cast to uint64_t keeps its two's complement bits, so cutting it to 2, 3 or 4
// bytes still gives the right signed sample. `size` is at most 8, as a wider shift would be
// undefined.
void PutLittle(Bytes& bytes, uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

int BitsOf(Encoding encoding)
{
    return encoding == Encoding::Pcm16 ? 16 : encoding == Encoding::Pcm24 ? 24 : 32;
}

void PutSample(Bytes& bytes, double value, Encoding encoding)
{
    if (encoding == Encoding::Float32) {
        // The bits of the float are copied out as an integer, so that they take the same
        // low-byte-first path as the PCM samples.
        const float sample = float(value);
        uint32_t raw = 0;
        std::memcpy(&raw, &sample, sizeof raw);
        PutLittle(bytes, raw, 4);
        return;
    }
    const int bits = BitsOf(encoding);
    // Full scale is the largest positive sample, 32767 for 16 bits, so that 1.0 still fits. An
    // exact 0.5 becomes 16383.5, which llround takes away from zero to 16384. Nothing clips: a
    // value outside -1 to 1 would lose its upper bits and could change sign.
    const double full = std::ldexp(1.0, bits - 1) - 1.0;
    PutLittle(bytes, uint64_t(std::llround(value * full)), bits / 8);
}

// The body is 16 bytes for the plain form and 40 for the extensible one. The refusal test patches
// channels, rate and bits at fixed places in the file, so the order and widths of these fields
// must hold.
Bytes FormatBody(Encoding encoding, bool extensible, int channels)
{
    const int bits = BitsOf(encoding);
    const int code = encoding == Encoding::Float32 ? 3 : 1;
    Bytes body;
    PutLittle(body, extensible ? 0xFFFE : code, 2);
    PutLittle(body, uint64_t(channels), 2);
    PutLittle(body, kRate, 4);
    // Bytes per second, then bytes per frame: two 16-bit channels make 4 bytes a frame and 176400
    // a second.
    PutLittle(body, kRate * uint64_t(channels * bits / 8), 4);
    PutLittle(body, uint64_t(channels * bits / 8), 2);
    PutLittle(body, uint64_t(bits), 2);
    if (extensible) {
        // Counts the bytes that follow it: 2 for valid bits, 4 for the mask and 16 for the
        // sub-format.
        PutLittle(body, 22, 2);                    // extension size
        PutLittle(body, uint64_t(bits), 2);        // valid bits
        // Front left and front right for two channels, front centre otherwise.
        PutLittle(body, channels == 2 ? 3 : 4, 4); // speaker mask
        // The extensible form has 0xFFFE where the plain form has its code, so the real code, 1
        // for PCM or 3 for float, opens the 16-byte sub-format and the tail completes it.
        PutLittle(body, uint64_t(code), 2);
        const uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        body.insert(body.end(), tail, tail + sizeof tail);
    }
    return body;
}

struct WaveSpec {
    // One vector of samples per channel, -1 to 1. There must be at least one channel, and none
    // shorter than the first, whose length sets the number of frames.
    std::vector<std::vector<double>> channels;
    Encoding encoding = Encoding::Float32;
    bool extensible = false;
    std::vector<Chunk> beforeData; // after "fmt "
    std::vector<Chunk> afterData;
    // False leaves an odd-sized final chunk ending right at the end of the file; chunks before it
    // are padded regardless.
    bool padLastChunk = true;
};

// The size field counts the body alone, without the pad byte: a body of 3 bytes is written with
// size 3 but takes 8 + 3 + 1 = 12 bytes. The chunk's name must be four characters long, since it
// is written as it stands.
void PutChunk(Bytes& file, const Chunk& chunk, bool pad)
{
    file.insert(file.end(), chunk.first.begin(), chunk.first.end());
    PutLittle(file, chunk.second.size(), 4);
    file.insert(file.end(), chunk.second.begin(), chunk.second.end());
    if (pad && chunk.second.size() % 2)
        file.push_back(0);
}

Bytes WaveBytes(const WaveSpec& spec)
{
    Bytes data;
    // Samples are interleaved: every channel's sample of one frame comes before the next frame.
    for (size_t frame = 0; frame < spec.channels[0].size(); ++frame)
        for (const std::vector<double>& channel : spec.channels)
            PutSample(data, channel[frame], spec.encoding);
    std::vector<Chunk> chunks
        = {{"fmt ", FormatBody(spec.encoding, spec.extensible, int(spec.channels.size()))}};
    chunks.insert(chunks.end(), spec.beforeData.begin(), spec.beforeData.end());
    chunks.push_back({"data", data});
    chunks.insert(chunks.end(), spec.afterData.begin(), spec.afterData.end());
    // The four zeros hold the place of the RIFF size, known only once the chunks are in.
    Bytes file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (size_t i = 0; i < chunks.size(); ++i)
        PutChunk(file, chunks[i], spec.padLastChunk || i + 1 < chunks.size());
    // The RIFF size leaves out the first 8 bytes, its own field and the name before it. A 16-bit
    // stereo file of 44100 frames has 44 + 176400 = 176444 bytes, so 176436 is stored.
    const uint32_t riffSize = uint32_t(file.size() - 8);
    std::memcpy(&file[4], &riffSize, 4);
    return file;
}

std::vector<double> Sine(double hertz, double peak)
{
    std::vector<double> samples(kFrames);
    for (size_t n = 0; n < kFrames; ++n)
        samples[n] = peak * std::sin(2.0 * kPi * hertz * double(n) / double(kRate));
    return samples;
}

std::vector<double> Constant(double value)
{
    return std::vector<double>(kFrames, value);
}

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// An INFO list naming the software, as editors write it.
Bytes ListBody()
{
    Bytes body = Text("INFOISFT");
    // The length of "Patchforge". It is even, as is the whole 22-byte body, so this chunk needs no
    // pad byte.
    PutLittle(body, 10, 4);
    const Bytes name = Text("Patchforge");
    body.insert(body.end(), name.begin(), name.end());
    return body;
}

// ---------------------------------------------------------------------------

struct Result {
    int exit;
    std::string out;
    std::string err;
};

// Gives each test a scratch folder to write wave files to, and runs the checker in the test's own
// process, with string streams in place of the program's output and error output.
class WavCheckTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = pf_test::ScratchDir("wavcheck"); }

    std::string Write(const std::string& name, const Bytes& bytes)
    {
        const std::string path = m_dir + "/" + name;
        pf_test::WriteFileBytes(path, bytes.data(), bytes.size());
        return path;
    }

    // The options are taken by value because the path is put in front of them, making the argument
    // list of "pf_wavcheck FILE options" without the program's name.
    static Result Check(const std::string& path, std::vector<std::string> options)
    {
        options.insert(options.begin(), path);
        std::ostringstream out;
        std::ostringstream err;
        const int exit = pf::wavcheck::Run(options, out, err);
        return {exit, out.str(), err.str()};
    }

    std::string m_dir;
};

// The demo's own figures, in every sample format read.
TEST_F(WavCheckTest, ASineOfPeakHalfMeasuresInEveryFormat)
{
    struct Case {
        const char* name;
        Encoding encoding;
        bool extensible;
    };
    const Case cases[] = {
        {"float", Encoding::Float32, false},
        {"pcm16", Encoding::Pcm16, false},
        {"pcm24", Encoding::Pcm24, false},
        {"pcm32", Encoding::Pcm32, false},
        {"extensible-float", Encoding::Float32, true},
        {"extensible-pcm24", Encoding::Pcm24, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveSpec spec;
        spec.channels = {Sine(440.0, 0.5), Sine(440.0, 0.5)};
        spec.encoding = c.encoding;
        spec.extensible = c.extensible;
        // The limits sit close around the true figures: a peak of 0.5 is -6.02 dBFS, just under
        // the -6.01 allowed, and an RMS of 0.5 / sqrt(2) is -9.03 dBFS.
        const Result result = Check(Write(std::string(c.name) + ".wav", WaveBytes(spec)),
            {"--frames", "44100", "--freq", "440:0.01", "--rms", "-9.03:0.01", "--peak-max", "-6.01",
                "--same-channels"});
        EXPECT_EQ(result.exit, kExitPassed) << result.err;
        const std::string line
            = "44100 frames, 44100 Hz, peak -6.02 dBFS, RMS -9.03 dBFS, frequency 440.00 Hz\n";
        EXPECT_EQ(result.out, "channel 1: " + line + "channel 2: " + line);
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(WavCheckTest, EachFailedCheckIsOneLineNamingIt)
{
    std::vector<double> differing = Sine(440.0, 0.5);
    // Only this sample of channel 2 changes, so the expected message names frame 1234, counted
    // from 0.
    differing[1234] += 0.25;
    struct Case {
        const char* name;
        std::vector<std::vector<double>> channels;
        std::vector<std::string> options;
        const char* figures; // channel 1's line after "channel 1: 44100 frames, 44100 Hz, "
        const char* failure;
    };
    // Each case fails just one check. A constant 0.25 has equal peak and RMS, 20 * log10(0.25) =
    // -12.04 dBFS, and silence gives the logarithm of zero, printed as -inf. Neither has a
    // frequency to measure.
    const Case cases[] = {
        {"441 Hz", {Sine(441.0, 0.5)}, {"--freq", "440:0.5"},
            "peak -6.02 dBFS, RMS -9.03 dBFS, frequency 441.00 Hz",
            "channel 1: frequency 441.00 Hz, expected 440 +- 0.5\n"},
        {"DC has no frequency", {Constant(0.25)}, {"--freq", "440:0.5"},
            "peak -12.04 dBFS, RMS -12.04 dBFS, frequency none",
            "channel 1: frequency none, expected 440 +- 0.5\n"},
        {"RMS", {Sine(440.0, 0.5)}, {"--rms", "-6:0.1"},
            "peak -6.02 dBFS, RMS -9.03 dBFS, frequency 440.00 Hz",
            "channel 1: RMS -9.03 dBFS, expected -6 +- 0.1\n"},
        {"peak", {Sine(440.0, 0.5)}, {"--peak-max", "-7"},
            "peak -6.02 dBFS, RMS -9.03 dBFS, frequency 440.00 Hz",
            "channel 1: peak -6.02 dBFS, expected at most -7\n"},
        {"frames", {Sine(440.0, 0.5)}, {"--frames", "88200"},
            "peak -6.02 dBFS, RMS -9.03 dBFS, frequency 440.00 Hz", "frames 44100, expected 88200\n"},
        {"silence", {Constant(0.0)}, {"--rms", "-9:1"}, "peak -inf dBFS, RMS -inf dBFS, frequency none",
            "channel 1: RMS -inf dBFS, expected -9 +- 1\n"},
        {"one sample differs", {Sine(440.0, 0.5), differing}, {"--same-channels"},
            "peak -6.02 dBFS, RMS -9.03 dBFS, frequency 440.00 Hz",
            "frame 1234: channel 2 differs from channel 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveSpec spec;
        spec.channels = c.channels;
        const Result result = Check(Write("case.wav", WaveBytes(spec)), c.options);
        EXPECT_EQ(result.exit, kExitCheckFailed);
        // Only channel 1's line is compared: in the last case channel 2 prints other figures, its
        // changed sample reaching about 0.71.
        EXPECT_EQ(result.out.substr(0, result.out.find('\n')),
            std::string("channel 1: 44100 frames, 44100 Hz, ") + c.figures);
        // The whole error output is compared, so a second message would fail the case.
        EXPECT_EQ(result.err, c.failure);
    }
}

TEST_F(WavCheckTest, OtherChunksAreSkippedWithTheirPadBytes)
{
    WaveSpec plain;
    plain.channels = {Sine(440.0, 0.5)};
    plain.encoding = Encoding::Pcm16;
    // The same sound without extra chunks, run with no checks, gives the output that each case
    // must repeat.
    const Result expected = Check(Write("plain.wav", WaveBytes(plain)), {});
    ASSERT_EQ(expected.exit, kExitPassed);

    struct Case {
        const char* name;
        std::vector<Chunk> beforeData;
        std::vector<Chunk> afterData;
        bool padLastChunk;
    };
    // "odd" has 3 bytes. A reader that forgot the pad byte would look for "data" one byte too
    // early; one that insisted on it would refuse the last case, whose file ends right after the
    // body.
    const Case cases[] = {
        {"a LIST chunk before data", {{"LIST", ListBody()}}, {}, true},
        {"an odd-sized chunk before data", {{"junk", Text("odd")}}, {}, true},
        {"an odd-sized last chunk without its pad byte", {}, {{"note", Text("odd")}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveSpec spec = plain;
        spec.beforeData = c.beforeData;
        spec.afterData = c.afterData;
        spec.padLastChunk = c.padLastChunk;
        const Result result = Check(Write("chunks.wav", WaveBytes(spec)), {});
        EXPECT_EQ(result.exit, kExitPassed) << result.err;
        EXPECT_EQ(result.out, expected.out);
    }
}

TEST_F(WavCheckTest, FilesThatAreNoWaveFileExitWithTwo)
{
    WaveSpec spec;
    spec.channels = {Sine(440.0, 0.5), Sine(440.0, 0.5)};
    spec.encoding = Encoding::Pcm16;
    const Bytes good = WaveBytes(spec);
    // "fmt " starts at 12: its body at 20; "data" at 36, its size at 40.
    auto patched = [&good](size_t at, uint32_t value, int size) {
        Bytes bytes = good;
        for (int i = 0; i < size; ++i)
            bytes.at(at + size_t(i)) = uint8_t(value >> (8 * i));
        return bytes;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        const char* reason;
    };
    // The first case claims 176444 data bytes from offset 44, so it runs 44 bytes past the end.
    // The 20-byte file stops after the "fmt " chunk's size, before its body. Renaming "data"
    // leaves a well-formed chunk to be skipped, so the search ends without finding any data.
    const Case cases[] = {
        {"data size beyond the file", patched(40, uint32_t(good.size()), 4),
            "the \"data\" chunk runs past the end of the file"},
        {"a 20-byte file", Bytes(good.begin(), good.begin() + 20),
            "the \"fmt \" chunk runs past the end of the file"},
        {"0 channels", patched(22, 0, 2), "the format has 0 channels"},
        {"8-bit samples", patched(34, 8, 2), "format 1 with 8-bit samples is not read"},
        {"a rate of 0", patched(24, 0, 4), "the sample rate is 0"},
        {"no data chunk", patched(36, 0x6B6E756A /* "junk" */, 4), "no \"data\" chunk"},
        {"text", Text("not a wave file at all"), "no RIFF WAVE header"},
        {"empty", Bytes(), "no RIFF WAVE header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("bad.wav", c.bytes);
        const Result result = Check(path, {"--freq", "440:1"});
        EXPECT_EQ(result.exit, kExitUnreadable);
        // Even with a check asked for, a refused file prints no figures.
        EXPECT_EQ(result.out, "");
        // rfind from position 0 compares only the start, so more text may follow the reason.
        EXPECT_EQ(
            result.err.rfind("pf_wavcheck: " + path + " is not a wave file this tool reads: " + c.reason, 0),
            0u)
            << result.err;
    }
    // A file that cannot be opened has its own message, with the system's reason, and the same
    // exit code as a malformed one.
    const Result missing = Check(m_dir + "/missing.wav", {});
    EXPECT_EQ(missing.exit, kExitUnreadable);
    EXPECT_EQ(missing.err, "pf_wavcheck: cannot read " + m_dir + "/missing.wav: No such file or directory\n");
}

TEST_F(WavCheckTest, BadCommandLinesExitWithTwoAndTheUsage)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* problem;
    };
    // No a.wav is written here, so these messages also need the arguments to be judged before the
    // file is opened. A negative tolerance and "nan" are refused although both can be parsed as
    // numbers.
    const Case cases[] = {
        {{}, "no FILE"},
        {{"a.wav", "b.wav"}, "one FILE only"},
        {{"a.wav", "--bogus"}, "unknown option --bogus"},
        {{"a.wav", "--freq"}, "--freq needs a value"},
        {{"a.wav", "--freq", "440"}, "bad value '440' for --freq"},
        {{"a.wav", "--freq", "440:-1"}, "bad value '440:-1' for --freq"},
        {{"a.wav", "--rms", "x:1"}, "bad value 'x:1' for --rms"},
        {{"a.wav", "--frames", "-3"}, "bad value '-3' for --frames"},
        {{"a.wav", "--peak-max", "nan"}, "bad value 'nan' for --peak-max"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        std::ostringstream err;
        // Run is called directly because Check would put a path first, which the "no FILE" case
        // must not have.
        EXPECT_EQ(pf::wavcheck::Run(c.arguments, out, err), kExitUnreadable) << c.problem;
        EXPECT_EQ(
            err.str().rfind(std::string("pf_wavcheck: ") + c.problem + "\nusage: pf_wavcheck FILE", 0), 0u)
            << err.str();
    }
}

} // namespace
