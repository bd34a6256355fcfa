/*
 * Pins down the conversions between floats and ASIO sample types in both directions, the
 * interleaving of two channels, and the channel masks. Written converts into a buffer with guard
 * bytes behind the samples, and ReadInt turns the stored bytes back into numbers for comparison.
 * The interleaving test takes FloatToAsio as its reference, so it relies on the tests of that
 * function for the values themselves. Types that have a width but no conversion are expected to
 * give zeros, and unassigned numbers to leave the target alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/audio/AsioSamples.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Not zero, so that stray zero bytes, which the unconverted types write, are noticed.
constexpr uint8_t kCanary = 0xA5;

// The values every integer type is written from.
const std::vector<float> kWritten = {1.0f, -1.0f, 1.5f, -1.5f, kNaN, kInf, -kInf, 1e-30f, 0.5f, -0.25f};

// Reads sample i of a little-endian integer buffer of the given width,
// sign-extended.
int64_t ReadInt(const std::vector<uint8_t>& bytes, int width, size_t i)
{
    // Put together unsigned, then shifted up until the sample's sign bit is bit 63 and back down
    // to spread the sign. For width 2 the bytes 01 80 give 0x8001, the shift is 48 and the result
    // -32767.
    uint64_t v = 0;
    for (int b = 0; b < width; ++b)
        v |= uint64_t(bytes[i * size_t(width) + size_t(b)]) << (8 * b);
    const int shift = 64 - 8 * width;
    return int64_t(v << shift) >> shift;
}

// The buffer FloatToAsio wrote, with the canary bytes after it checked.
std::vector<uint8_t> Written(AsioSampleType type, const std::vector<float>& values, int width)
{
    // A width of 0 leaves just the 16 canary bytes, and all of them are checked; this is how the
    // unassigned types are shown to write nothing.
    std::vector<uint8_t> buffer(values.size() * size_t(width) + 16, kCanary);
    FloatToAsio(values.data(), buffer.data(), int32_t(values.size()), type);
    for (size_t i = values.size() * size_t(width); i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], kCanary) << "byte " << i << " after the samples of type " << type;
    return buffer;
}

} // namespace

TEST(AsioSamplesTest, FloatsBecomeIntegersHeldToFullScaleAndTruncated)
{
    struct Row {
        AsioSampleType type;
        int width;
        std::vector<int64_t> expected;  // one per kWritten value
    };
    // The scale is the largest positive value, so -1.0 becomes -32767 and not -32768. Fractions
    // drop towards zero: 0.5 * 32767 = 16383.5 gives 16383, and -0.25 * 32767 = -8191.75 gives
    // -8191. The 32-bit row needs more than float precision: 2147483647 as a float rounds to
    // 2147483648, and half of that would be 1073741824 instead of 1073741823.
    const Row rows[] = {
        {kAsioInt16LSB, 2, {32767, -32767, 32767, -32767, 0, 32767, -32767, 0, 16383, -8191}},
        {kAsioInt24LSB, 3, {8388607, -8388607, 8388607, -8388607, 0, 8388607, -8388607, 0, 4194303, -2097151}},
        {kAsioInt32LSB, 4,
         {2147483647, -2147483647, 2147483647, -2147483647, 0, 2147483647, -2147483647, 0, 1073741823,
          -536870911}},
    };
    for (const Row& row : rows) {
        const std::vector<uint8_t> buffer = Written(row.type, kWritten, row.width);
        for (size_t i = 0; i < kWritten.size(); ++i)
            EXPECT_EQ(ReadInt(buffer, row.width, i), row.expected[i]) << "type " << row.type << ", value " << kWritten[i];
    }
}

TEST(AsioSamplesTest, Float32IsCopiedHeldToFullScaleWithNaNAsZero)
{
    const std::vector<uint8_t> buffer = Written(kAsioFloat32LSB, kWritten, 4);
    // Unlike in the integer types, 1e-30 survives here; only values beyond full scale and NaN
    // change.
    const float expected[] = {1.0f, -1.0f, 1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 1e-30f, 0.5f, -0.25f};
    for (size_t i = 0; i < kWritten.size(); ++i) {
        float v;
        std::memcpy(&v, &buffer[4 * i], 4);
        EXPECT_EQ(v, expected[i]) << "value " << kWritten[i];
    }
}

// The interleaving conversion of the file writer gives, frame by frame,
// the bytes FloatToAsio gives for each channel alone, whatever the count of
// frames (the four-frame steps and the rest), with a silent channel for a
// missing one; nothing is written past the frames.
TEST(AsioSamplesTest, APairInterleavedConvertsAsEachChannelAlone)
{
    std::vector<float> values = kWritten;
    // Adds a negative zero, values just inside full scale, and 1/32767, where the rounding of the
    // product decides between 0 and 1 in 16 bits.
    for (float v : {-0.0f, 0.9999999f, -0.9999999f, 1.0f / 32767.0f, 3.0f / 65535.0f, 0.123456f, -0.654321f})
        values.push_back(v);
    std::vector<float> left, right;
    // There are 17 values. Steps of 7 visit them all in another order, so swapped channels show
    // up.
    for (size_t i = 0; i < 40; ++i) {
        left.push_back(values[i % values.size()]);
        right.push_back(values[(i * 7 + 3) % values.size()]);
    }
    for (const auto& [type, width] : {std::pair{kAsioInt16LSB, 2}, std::pair{kAsioFloat32LSB, 4}}) {
        // Covers no frames at all and every remainder after up to three four-frame steps.
        for (int32_t frames = 0; frames <= 13; ++frames) {
            for (int missing = 0; missing < 3; ++missing) { // none, the left, the right
                // Each run ends at index 26, so the start moves with the count: 5 frames read 22
                // to 26, 13 read 14 to 26. The values thus fall on different places within the
                // four-frame steps.
                const float* l = missing == 1 ? nullptr : left.data() + 27 - frames;
                const float* r = missing == 2 ? nullptr : right.data() + 27 - frames;
                const std::vector<float> zeros(size_t(frames), 0.0f);
                std::vector<uint8_t> single[2];
                for (int c = 0; c < 2; ++c) {
                    const float* source = (c == 0 ? l : r) ? (c == 0 ? l : r) : zeros.data();
                    single[c].assign(size_t(frames * width), 0);
                    FloatToAsio(source, single[c].data(), frames, type);
                }
                // The output starts at byte 1, so the conversion must cope with an unaligned
                // target. Byte 0 guards the front and the 15 bytes left over guard the end.
                std::vector<uint8_t> pair(size_t(2 * frames * width) + 16, kCanary);
                ASSERT_TRUE(FloatsToInterleavedPair(l, r, frames, type, pair.data() + 1));
                // Channel c of frame f lies at sample 2 * f + c; for 16 bits the right sample of
                // frame 3 is at byte 7 * 2 = 14, plus the offset of 1. Comparing bytes also tells
                // -0.0 from 0.0, which a float comparison would not.
                for (int32_t f = 0; f < frames; ++f)
                    for (int c = 0; c < 2; ++c)
                        ASSERT_EQ(0, std::memcmp(&pair[1 + size_t((2 * f + c) * width)],
                                                 &single[c][size_t(f * width)], size_t(width)))
                            << "type " << type << ", " << frames << " frames, missing " << missing << ", frame "
                            << f << ", channel " << c;
                EXPECT_EQ(pair[0], kCanary);
                for (size_t i = 1 + size_t(2 * frames * width); i < pair.size(); ++i)
                    ASSERT_EQ(pair[i], kCanary) << "type " << type << ", " << frames << " frames";
            }
        }
    }
    std::vector<uint8_t> untouched(64, kCanary);
    // A type the pair conversion does not take is reported by false, with the target untouched.
    EXPECT_FALSE(FloatsToInterleavedPair(left.data(), right.data(), 4, kAsioInt24LSB, untouched.data()));
    EXPECT_EQ(untouched, std::vector<uint8_t>(64, kCanary));
}

TEST(AsioSamplesTest, IntegersBecomeFloatsScaledToFullScale)
{
    // Reading divides by 32768, not by the 32767 used for writing, so a 1.0 written in 16 bits
    // comes back as 0.99997.
    const int16_t int16[] = {-32768, 16384, 32767, 0};
    // Three bytes per sample, lowest first: 8388607, -8388608, 4194304 and 1.
    const uint8_t int24[] = {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0x00, 0x00, 0x40, 0x01, 0x00, 0x00};
    // 0x7FFFFFFF is expected as exactly 1.0, because a float has too few bits for the difference.
    const int32_t int32[] = {int32_t(0x80000000u), 0x40000000, 0x7FFFFFFF, 1};
    // Floats beyond full scale come through unchanged when read; only writing holds them to 1.0.
    const float float32[] = {1.5f, -0.25f, 1e-30f, -2.0f};
    struct Row {
        AsioSampleType type;
        const void* source;
        float expected[4];
    };
    const Row rows[] = {
        {kAsioInt16LSB, int16, {-1.0f, 0.5f, 0.999969482421875f, 0.0f}},
        {kAsioInt24LSB, int24, {0.99999988f, -1.0f, 0.5f, float(256.0 / 2147483648.0)}},
        {kAsioInt32LSB, int32, {-1.0f, 0.5f, 1.0f, float(1.0 / 2147483648.0)}},
        {kAsioFloat32LSB, float32, {1.5f, -0.25f, 1e-30f, -2.0f}},
    };
    for (const Row& row : rows) {
        float target[4];
        AsioToFloat(row.source, target, 4, row.type);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(target[i], row.expected[i]) << "type " << row.type << ", sample " << i;
    }
}

TEST(AsioSamplesTest, OtherAssignedTypesWriteZeroBytesOfTheirWidthAndReadAsSilence)
{
    struct Row {
        AsioSampleType type;
        int width;
    };
    const Row rows[] = {
        {kAsioInt16MSB, 2},   {kAsioInt24MSB, 3},   {kAsioInt32MSB, 4},   {kAsioFloat32MSB, 4},
        {kAsioFloat64MSB, 8}, {kAsioInt32MSB16, 4}, {kAsioInt32MSB24, 4}, {kAsioFloat64LSB, 8},
        {kAsioInt32LSB16, 4}, {kAsioInt32LSB18, 4}, {kAsioInt32LSB20, 4}, {kAsioInt32LSB24, 4},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(AsioSampleBytes(row.type), row.width) << "type " << row.type;
        const std::vector<uint8_t> buffer = Written(row.type, kWritten, row.width);
        for (size_t i = 0; i < kWritten.size() * size_t(row.width); ++i)
            ASSERT_EQ(buffer[i], 0) << "type " << row.type << ", byte " << i;
        // Bytes and targets that are not zero show that the silence is really written, not left
        // over or read from the source.
        std::vector<uint8_t> source(4 * size_t(row.width), 0x7F);
        float target[4] = {7.0f, 7.0f, 7.0f, 7.0f};
        AsioToFloat(source.data(), target, 4, row.type);
        for (float v : target)
            EXPECT_EQ(v, 0.0f) << "type " << row.type;
    }
}

TEST(AsioSamplesTest, UnassignedTypesWriteNothingAndReadAsSilence)
{
    for (const int number : {5, 6, 7, 12, 15, 21, 23, 28, 100, -1}) {
        const auto type = AsioSampleType(number);
        EXPECT_EQ(AsioSampleBytes(type), 0) << "type " << number;
        const std::vector<uint8_t> buffer = Written(type, kWritten, 0);
        // The canary bytes serve as the source here, and the targets must still be set to zero.
        float target[2] = {7.0f, 7.0f};
        AsioToFloat(buffer.data(), target, 2, type);
        EXPECT_EQ(target[0], 0.0f);
        EXPECT_EQ(target[1], 0.0f);
    }
}

TEST(AsioSamplesTest, ChannelMasksComeFromIntegerShifts)
{
    // A count of n sets the lowest n bits. From 32 up the mask is full, a case of its own because
    // shifting a 32-bit value by 32 is undefined. Counting back leaves out bit 31, so 32 and 40
    // both give 31 channels.
    const struct {
        int32_t count;
        uint32_t mask;
        int32_t channels;
    } rows[] = {
        {-1, 0, 0},          {0, 0, 0},           {1, 0x1, 1},
        {2, 0x3, 2},         {6, 0x3F, 6},        {8, 0xFF, 8},
        {31, 0x7FFFFFFF, 31}, {32, 0xFFFFFFFF, 31}, {40, 0xFFFFFFFF, 31},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(AsioChannelMask(row.count), row.mask) << "count " << row.count;
        EXPECT_EQ(AsioChannelsInMask(row.mask), row.channels) << "count " << row.count;
    }
    // Bit 31 never counts; the other bits count wherever they are.
    EXPECT_EQ(AsioChannelsInMask(0x80000000u), 0);
    // Bits 0, 2 and 31 are set, and the first two count.
    EXPECT_EQ(AsioChannelsInMask(0x80000005u), 2);
}
