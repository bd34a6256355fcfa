// The RIFF wave reader over files built by WavBuilder, in memory and on
// disk: the chunk walk, the format record, clamped data sizes, refused
// files, the bit-exact conversions, and the fuzz entry over mutations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "../../fuzz/RiffWaveFuzz.h"
#include "../../fuzz/WavBuilder.h"
#include "components/data/MutatedInputs.h"
#include "files/RiffWaveFile.h"

namespace {

using pf::data::WaveConversion;
using pf_fuzz::WavBuilder;

// The data bytes the reader gives for the file, or none when it refuses.
struct Opened {
    // Tells a refused file from one that opens with no samples, as both have empty data.
    bool ok = false;
    uint16_t bits = 0;
    std::vector<uint8_t> data;
};

// Reads all of GetSize in one call and expects that many bytes, so each test that goes through
// here also checks that the size the reader reports, clamped or not, can really be delivered.
Opened OpenBytes(const std::vector<uint8_t>& bytes)
{
    Opened result;
    CRiffWaveFile file;
    if (file.OpenMemory(bytes.data(), bytes.size()) != 0)
        return result;
    result.ok = true;
    result.bits = file.Format()->bitsPerSample;
    result.data.resize(file.GetSize());
    uint32_t read = 0;
    EXPECT_EQ(file.Read(result.data.data(), file.GetSize(), &read), 0);
    EXPECT_EQ(read, file.GetSize());
    return result;
}

// Four frames of two 16-bit samples, 16 bytes in all. The second sample, 32767, is stored as FF
// 7F, so a 0xFF at byte 2 shows that the data starts at the first sample and not at some other
// chunk.
WavBuilder Stereo16()
{
    WavBuilder wave;
    wave.channels = 2;
    wave.samples = {0, 32767, -32768, 1, 5, 6, 7, 8};
    return wave;
}

TEST(RiffWaveFile, ChunksInAnyOrderAndOddSizes)
{
    // A RIFF chunk of odd length is followed by a pad byte that its size does not count. A walk
    // that forgot it would look for the next chunk's id one byte early, which the lengths 3, 1 and
    // 5 here would bring out.
    WavBuilder listFirst = Stereo16();
    listFirst.extras = {{"LIST", {1, 2, 3}, true}};
    WavBuilder listBetween = Stereo16();
    listBetween.extras = {{"LIST", {9}, false}, {"junk", {1, 2, 3, 4, 5}, false}};
    WavBuilder extensible = Stereo16();
    extensible.tag = 0xFFFE;
    // The 16 basic bytes, the 2 of the extra size and the 22 extra bytes of an extensible record
    // make 40; a fmt of 18 bytes has the extra size but nothing after it.
    extensible.fmtSize = 40;
    WavBuilder fmt18 = Stereo16();
    fmt18.fmtSize = 18;
    for (const WavBuilder& wave : {Stereo16(), listFirst, listBetween, extensible, fmt18}) {
        const Opened opened = OpenBytes(wave.Build());
        ASSERT_TRUE(opened.ok);
        EXPECT_EQ(opened.data.size(), 16u);
        EXPECT_EQ(opened.data[2], 0xFF);
    }
}

TEST(RiffWaveFile, DataSizesAreClampedToTheBytesPresent)
{
    struct Case {
        const char* name;
        // When false, the builder's own data size stands and `size` plays no part.
        bool override;
        uint32_t size;
        // Bytes taken off the end of the file.
        size_t cut;
        size_t expected;
    };
    // The smaller of the declared size and the bytes present wins. The two huge sizes would turn
    // negative as signed numbers or wrap when added to an offset in 32 bits. A file cut by 3 gives
    // 16 - 3 = 13 bytes, not rounded down to whole frames.
    const Case cases[] = {
        {"beyond the file", true, 1000, 0, 16},
        {"2^31", true, 0x80000000u, 0, 16},
        {"all ones", true, 0xFFFFFFFFu, 0, 16},
        {"cut in the samples", false, 0, 3, 13},
        {"smaller than the samples", true, 6, 0, 6},
    };
    for (const Case& c : cases) {
        WavBuilder wave = Stereo16();
        wave.overrideDataSize = c.override;
        wave.dataSize = c.size;
        wave.cut = c.cut;
        const Opened opened = OpenBytes(wave.Build());
        ASSERT_TRUE(opened.ok) << c.name;
        EXPECT_EQ(opened.data.size(), c.expected) << c.name;
    }
}

TEST(RiffWaveFile, RefusedFiles)
{
    // Each wave starts again from Stereo16 and has one thing changed, so a refusal can only come
    // from that change.
    std::vector<std::pair<const char*, WavBuilder>> cases;
    WavBuilder wave = Stereo16();
    wave.withFormat = false;
    cases.push_back({"no fmt", wave});
    wave = Stereo16();
    wave.withData = false;
    cases.push_back({"no data", wave});
    wave = Stereo16();
    // One byte short of the 16 that the basic format fields take.
    wave.fmtSize = 15;
    cases.push_back({"fmt 15", wave});
    wave = Stereo16();
    wave.formId = "AVI ";
    cases.push_back({"AVI", wave});
    wave = Stereo16();
    wave.riffId = "RIFX";
    cases.push_back({"RIFX", wave});
    for (auto& c : cases)
        EXPECT_FALSE(OpenBytes(c.second.Build()).ok) << c.first;
    // A float format whose 16-byte fmt has no extra size opens (the
    // components then refuse its 32 bits); one of 18 bytes too.
    for (uint32_t fmtSize : {16u, 18u}) {
        wave = Stereo16();
        wave.tag = 3;
        wave.bits = 32;
        wave.fmtSize = fmtSize;
        const Opened opened = OpenBytes(wave.Build());
        EXPECT_TRUE(opened.ok) << fmtSize;
        EXPECT_EQ(opened.bits, 32) << fmtSize;
    }
    // The extra bytes must lie inside the fmt chunk: an extra size of 5 in a
    // fmt of 18 bytes is refused, one of 2 in a fmt of 20 read.
    wave = Stereo16();
    wave.tag = 3;
    wave.fmtSize = 18;
    std::vector<uint8_t> bytes = wave.Build();
    // The RIFF header takes 12 bytes, the fmt chunk's id and size 8, and the basic fields 16, so
    // the low byte of the extra size is at 36. With 5 there the record would need 16 + 2 + 5 = 23
    // bytes, more than the 18 of its chunk.
    const size_t extraSize = 12 + 8 + 16;
    bytes[extraSize] = 5;
    EXPECT_FALSE(OpenBytes(bytes).ok);
    wave.fmtSize = 20;
    EXPECT_TRUE(OpenBytes(wave.Build()).ok);
    // One byte less than the 12 of the RIFF header.
    EXPECT_FALSE(OpenBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 11)).ok);
    CRiffWaveFile file;
    EXPECT_EQ(file.OpenMemory(nullptr, 0), CRiffWaveFile::kFailed);
    EXPECT_EQ(file.Open("", nullptr, 1), CRiffWaveFile::kInvalidArgument);
    EXPECT_EQ(file.Open("/nonexistent/a.wav", nullptr, 1), CRiffWaveFile::kFailed);
    EXPECT_EQ(file.Open("/dev/null", nullptr, 1), CRiffWaveFile::kFailed);
    uint32_t read = 0;
    uint8_t byte = 0;
    // Each open above failed, so the object holds no wave here; a null target or a null count has
    // to come back as an error and not be written through.
    EXPECT_NE(file.Read(nullptr, 1, &read), 0);
    EXPECT_NE(file.Read(&byte, 1, nullptr), 0);
}

// What a message about a wave that is not read calls its samples; an
// extensible record by its sub-format (the first two bytes of the GUID after
// the valid bits and the channel mask).
TEST(RiffWaveFile, FormatsAreNamedForMessages)
{
    // The extra bytes are laid out as in the file, low byte first: valid bits at 0, channel mask
    // at 2, sub-format at 6. There are only 12 of the usual 22, which is enough to find the name.
    const auto extensible = [](uint16_t bits, uint16_t subFormat) {
        pf::data::WaveFormat format;
        format.formatTag = 0xFFFE;
        format.bitsPerSample = bits;
        format.extra = {uint8_t(bits), 0, 3, 0, 0, 0, uint8_t(subFormat), uint8_t(subFormat >> 8), 0, 0, 0x10, 0};
        return format;
    };
    const auto plain = [](uint16_t tag, uint16_t bits) {
        pf::data::WaveFormat format;
        format.formatTag = tag;
        format.bitsPerSample = bits;
        return format;
    };
    // The bit count is part of the name for PCM and float only. A tag without a name is given as a
    // decimal number, 0x1234 as 4660, and so is the extensible tag when no sub-format follows it.
    const std::pair<pf::data::WaveFormat, const char*> cases[] = {
        {plain(1, 8), "8-bit PCM"},
        {plain(1, 32), "32-bit PCM"},
        {plain(3, 32), "32-bit float"},
        {plain(3, 64), "64-bit float"},
        {plain(6, 8), "A-law"},
        {plain(7, 8), "mu-law"},
        {plain(2, 4), "Microsoft ADPCM"},
        {plain(0x11, 4), "IMA ADPCM"},
        {plain(0x55, 0), "MPEG layer 3"},
        {plain(0x1234, 16), "format tag 4660"},
        {extensible(32, 3), "32-bit float"},
        {extensible(24, 1), "24-bit PCM"},
        {plain(0xFFFE, 16), "format tag 65534"}, // no sub-format
    };
    for (const auto& [format, name] : cases)
        EXPECT_EQ(pf::data::DescribeWaveFormat(format), CString(name)) << name;
}

TEST(RiffWaveFile, OpensARegularFileAndNotAFifo)
{
    char folder[] = "/tmp/pf-riff-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/a.wav";
    const std::vector<uint8_t> bytes = Stereo16().Build();
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    CRiffWaveFile file;
    ASSERT_EQ(file.Open(path.c_str(), nullptr, CRiffWaveFile::kModeRead), 0);
    EXPECT_EQ(file.Format()->channels, 2);
    EXPECT_EQ(file.Format()->samplesPerSec, 44100u);
    EXPECT_EQ(file.GetSize(), 16u);
    std::vector<uint8_t> data(20);
    uint32_t read = 0;
    ASSERT_EQ(file.Read(data.data(), 10, &read), 0);
    EXPECT_EQ(read, 10u);
    // Only 6 of the 16 bytes are left after the first 10. A short read at the end is a success
    // with a smaller count, so callers have to look at the count.
    ASSERT_EQ(file.Read(data.data() + 10, 10, &read), 0);
    EXPECT_EQ(read, 6u);
    ASSERT_EQ(file.ResetFile(), 0);
    ASSERT_EQ(file.Read(data.data(), 4, &read), 0);
    EXPECT_EQ(data[2], 0xFF);
    file.Close();

    const std::string fifo = std::string(folder) + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A plain open of a FIFO for reading waits until a writer comes, and none does here: a reader
    // that did not guard against this would hang the test instead of failing it.
    EXPECT_EQ(file.Open(fifo.c_str(), nullptr, CRiffWaveFile::kModeRead), CRiffWaveFile::kFailed);
    EXPECT_EQ(file.Open(folder, nullptr, CRiffWaveFile::kModeRead), CRiffWaveFile::kFailed);
    // The folder has to be empty before rmdir can remove it.
    unlink(fifo.c_str());
    unlink(path.c_str());
    rmdir(folder);
}

TEST(RiffWaveFile, ConversionsAreBitExact)
{
    const uint8_t max16[] = {0xFF, 0x7F}, min16[] = {0x00, 0x80};
    // 16-bit samples are scaled by 1/32767, so the highest is exactly 1 and the lowest falls a
    // little below -1. 24-bit samples are scaled by 1/8388608 instead: the lowest is exactly -1
    // and the highest stays just under 1.
    EXPECT_EQ(pf::data::Convert16(max16), 1.0f);
    EXPECT_EQ(pf::data::Convert16(min16), -32768.0f * (1.0f / 32767.0f));
    EXPECT_FLOAT_EQ(pf::data::Convert16(min16), -1.0000305f);
    const uint8_t max24[] = {0xFF, 0xFF, 0x7F}, min24[] = {0x00, 0x00, 0x80};
    EXPECT_EQ(pf::data::Convert24(max24), 8388607.0f / 8388608.0f);
    EXPECT_EQ(pf::data::Convert24(min24), -1.0f);

    // Frames (32767, 32767) and (-32768, 1) in each conversion.
    const uint8_t frames[] = {0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x80, 0x01, 0x00};
    // The count is in floats written. 8 bytes hold 4 samples of 16 bits: 4 floats plain, 8 when
    // each is doubled, 2 when each pair is mixed. An incomplete sample is dropped, so 7 bytes give
    // 3, and 8-bit samples are not converted at all.
    EXPECT_EQ(pf::data::ConvertedCount(8, 16, WaveConversion::Plain), 4);
    EXPECT_EQ(pf::data::ConvertedCount(8, 16, WaveConversion::Duplicate), 8);
    EXPECT_EQ(pf::data::ConvertedCount(8, 16, WaveConversion::Downmix), 2);
    EXPECT_EQ(pf::data::ConvertedCount(7, 16, WaveConversion::Plain), 3);
    EXPECT_EQ(pf::data::ConvertedCount(12, 24, WaveConversion::Downmix), 2);
    EXPECT_EQ(pf::data::ConvertedCount(8, 8, WaveConversion::Plain), 0);
    float mixed[2];
    pf::data::ConvertSamples(frames, 16, WaveConversion::Downmix, mixed, 2);
    // The two samples are added as whole numbers and scaled once by about 1/65534, which halves
    // and scales in one step: 32767 + 32767 = 65534 gives about 1, and -32768 + 1 = -32767 about
    // -0.5.
    EXPECT_EQ(mixed[0], 65534.0f * 1.5259255e-05f);
    EXPECT_EQ(mixed[1], -32767.0f * 1.5259255e-05f);
    float twice[8];
    pf::data::ConvertSamples(frames, 16, WaveConversion::Duplicate, twice, 8);
    EXPECT_EQ(twice[0], 1.0f);
    EXPECT_EQ(twice[1], 1.0f);
    // Each sample is written twice in a row, so the third one, -32768, lands at 4 and 5.
    EXPECT_EQ(twice[4], pf::data::Convert16(min16));
    EXPECT_EQ(twice[5], pf::data::Convert16(min16));
    const uint8_t frames24[] = {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80};
    float mixed24 = 0;
    pf::data::ConvertSamples(frames24, 24, WaveConversion::Downmix, &mixed24, 1);
    // Here each sample is converted first and the sum then halved, unlike the 16-bit mix; the two
    // extremes nearly cancel and leave -1/16777216.
    EXPECT_EQ(mixed24, (pf::data::Convert24(max24) + -1.0f) * 0.5f);
}

TEST(RiffWaveFile, FuzzEntryHoldsOnMutatedFiles)
{
    std::vector<std::string> seeds;
    for (const auto& seed : pf_fuzz::RiffWaveSeeds())
        seeds.emplace_back(seed.second.begin(), seed.second.end());
    // Starts the mutations from a data size far beyond the bytes present too, so that the clamping
    // is tried along with the chunk walk.
    WavBuilder clamped = Stereo16();
    clamped.overrideDataSize = true;
    clamped.dataSize = 0xFFFFFFF0u;
    const std::vector<uint8_t> bytes = clamped.Build();
    seeds.emplace_back(bytes.begin(), bytes.end());
    for (const auto& input : pf_data_test::MutatedInputs(
             seeds, 400, std::string("RIFFWAVEfmt data\x00\x01\x02\xFF\x7F\x80", 20), 4107))
        ASSERT_TRUE(pf_fuzz::FuzzRiffWave(input.data(), input.size()));
}

} // namespace
