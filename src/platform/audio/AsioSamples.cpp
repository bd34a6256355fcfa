#include "platform/audio/AsioSamples.h"

#include <cmath>
#include <cstring>

namespace {

enum class Conversion : uint8_t { None, Zero, Int16, Int24, Int32, Float32 };

struct TypeRow {
    uint8_t bytes;
    Conversion conversion;
};

// Indexed by type number; numbers past the end are unassigned.
constexpr TypeRow kTypes[] = {
    {2, Conversion::Zero},     //  0 Int16 MSB
    {3, Conversion::Zero},     //  1 Int24 MSB
    {4, Conversion::Zero},     //  2 Int32 MSB
    {4, Conversion::Zero},     //  3 Float32 MSB
    {8, Conversion::Zero},     //  4 Float64 MSB
    {0, Conversion::None},     //  5
    {0, Conversion::None},     //  6
    {0, Conversion::None},     //  7
    {4, Conversion::Zero},     //  8 Int32 MSB 16
    {4, Conversion::Zero},     //  9 Int32 MSB 18
    {4, Conversion::Zero},     // 10 Int32 MSB 20
    {4, Conversion::Zero},     // 11 Int32 MSB 24
    {0, Conversion::None},     // 12
    {0, Conversion::None},     // 13
    {0, Conversion::None},     // 14
    {0, Conversion::None},     // 15
    {2, Conversion::Int16},    // 16 Int16 LSB
    {3, Conversion::Int24},    // 17 Int24 LSB
    {4, Conversion::Int32},    // 18 Int32 LSB
    {4, Conversion::Float32},  // 19 Float32 LSB
    {8, Conversion::Zero},     // 20 Float64 LSB
    {0, Conversion::None},     // 21
    {0, Conversion::None},     // 22
    {0, Conversion::None},     // 23
    {4, Conversion::Zero},     // 24 Int32 LSB 16
    {4, Conversion::Zero},     // 25 Int32 LSB 18
    {4, Conversion::Zero},     // 26 Int32 LSB 20
    {4, Conversion::Zero},     // 27 Int32 LSB 24
};

TypeRow RowOf(AsioSampleType type)
{
    const int32_t n = int32_t(type);
    if (n < 0 || n >= int32_t(sizeof(kTypes) / sizeof(kTypes[0])))
        return {0, Conversion::None};
    return kTypes[n];
}

// Held to [-1, 1]; NaN gives 0.
double Held(float value)
{
    if (std::isnan(value))
        return 0.0;
    return value > 1.0f ? 1.0 : value < -1.0f ? -1.0 : double(value);
}

} // namespace

int AsioSampleBytes(AsioSampleType type)
{
    return RowOf(type).bytes;
}

void AsioToFloat(const void* source, float* target, int32_t frames, AsioSampleType type)
{
    const auto* bytes = static_cast<const uint8_t*>(source);
    switch (RowOf(type).conversion) {
    case Conversion::Int16:
        for (int32_t i = 0; i < frames; ++i) {
            int16_t v;
            std::memcpy(&v, bytes + 2 * i, 2);
            target[i] = float(v * (1.0 / 32768.0));
        }
        break;
    case Conversion::Int24:
        for (int32_t i = 0; i < frames; ++i) {
            const uint8_t* s = bytes + 3 * i;
            const uint32_t word = uint32_t(s[0]) << 8 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 24;
            target[i] = float(int32_t(word) * (1.0 / 2147483648.0));
        }
        break;
    case Conversion::Int32:
        for (int32_t i = 0; i < frames; ++i) {
            int32_t v;
            std::memcpy(&v, bytes + 4 * i, 4);
            target[i] = float(v * (1.0 / 2147483648.0));
        }
        break;
    case Conversion::Float32:
        std::memcpy(target, source, size_t(frames) * 4);
        break;
    case Conversion::Zero:
    case Conversion::None:
        std::memset(target, 0, size_t(frames) * sizeof(float));
        break;
    }
}

void FloatToAsio(const float* source, void* target, int32_t frames, AsioSampleType type)
{
    auto* bytes = static_cast<uint8_t*>(target);
    const TypeRow row = RowOf(type);
    switch (row.conversion) {
    case Conversion::Int16:
        for (int32_t i = 0; i < frames; ++i) {
            const int16_t v = int16_t(int64_t(Held(source[i]) * 32767.49999));
            std::memcpy(bytes + 2 * i, &v, 2);
        }
        break;
    case Conversion::Int24:
        for (int32_t i = 0; i < frames; ++i) {
            const uint32_t v = uint32_t(int64_t(Held(source[i]) * 8388607.0));
            uint8_t* t = bytes + 3 * i;
            t[0] = uint8_t(v);
            t[1] = uint8_t(v >> 8);
            t[2] = uint8_t(v >> 16);
        }
        break;
    case Conversion::Int32:
        for (int32_t i = 0; i < frames; ++i) {
            const int32_t v = int32_t(int64_t(Held(source[i]) * 2147483647.49999));
            std::memcpy(bytes + 4 * i, &v, 4);
        }
        break;
    case Conversion::Float32:
        for (int32_t i = 0; i < frames; ++i) {
            const float v = float(Held(source[i]));
            std::memcpy(bytes + 4 * i, &v, 4);
        }
        break;
    case Conversion::Zero:
        std::memset(target, 0, size_t(frames) * row.bytes);
        break;
    case Conversion::None:
        break;
    }
}

uint32_t AsioChannelMask(int32_t count)
{
    if (count <= 0)
        return 0;
    if (count >= 32)
        return 0xFFFFFFFFu;
    return (uint32_t(1) << count) - 1;
}

int32_t AsioChannelsInMask(uint32_t mask)
{
    return __builtin_popcount(mask & 0x7FFFFFFFu);
}
