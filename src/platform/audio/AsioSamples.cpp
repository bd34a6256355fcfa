#include "platform/audio/AsioSamples.h"

#include <emmintrin.h>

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

// Held to [-1, 1]; NaN gives 0. In float: the value itself or a bound, so
// no rounding is involved.
float Held(float value)
{
    if (std::isnan(value))
        return 0.0f;
    return value > 1.0f ? 1.0f : value < -1.0f ? -1.0f : value;
}

// Four values held as Held holds one: NaN lanes cleared first, then the
// bounds (which keep -0.0 and every value inside them).
__m128 Held4(__m128 values)
{
    const __m128 ordered = _mm_and_ps(values, _mm_cmpord_ps(values, values));
    return _mm_min_ps(_mm_max_ps(ordered, _mm_set1_ps(-1.0f)), _mm_set1_ps(1.0f));
}

// trunc(held x 32767.49999) as 16 bits, the scale applied in double
// precision as for one sample.
int16_t Int16Of(float value)
{
    return int16_t(int64_t(double(Held(value)) * 32767.49999));
}

// Four of them, in the low 64 bits of the result as 16-bit lanes.
__m128i Int16Of4(__m128 values)
{
    const __m128 held = Held4(values);
    const __m128d scale = _mm_set1_pd(32767.49999);
    const __m128i low = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtps_pd(held), scale));
    const __m128i high = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(held, held)), scale));
    const __m128i both = _mm_unpacklo_epi64(low, high);
    return _mm_packs_epi32(both, both);
}

void HeldFloats(const float* source, float* target, int32_t frames)
{
    int32_t i = 0;
    for (; i + 4 <= frames; i += 4)
        _mm_storeu_ps(target + i, Held4(_mm_loadu_ps(source + i)));
    for (; i < frames; ++i)
        target[i] = Held(source[i]);
}

const float kSilence[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// The sample at `index` of a buffer of samples of type T that may lie at
// any byte.
template <typename T>
void StoreSample(uint8_t* target, int32_t index, T value)
{
    std::memcpy(target + size_t(index) * sizeof(T), &value, sizeof(T));
}

// Two channels as interleaved 16-bit pairs (null channels silent).
void InterleaveInt16(const float* left, const float* right, int32_t frames, uint8_t* target)
{
    const int32_t step = left && right ? 4 : 0;
    int32_t i = 0;
    for (; step && i + step <= frames; i += step) {
        const __m128i l = Int16Of4(_mm_loadu_ps(left + i));
        const __m128i r = Int16Of4(_mm_loadu_ps(right + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 4 * i), _mm_unpacklo_epi16(l, r));
    }
    for (; i < frames; ++i) {
        StoreSample<int16_t>(target, 2 * i, left ? Int16Of(left[i]) : 0);
        StoreSample<int16_t>(target, 2 * i + 1, right ? Int16Of(right[i]) : 0);
    }
}

// Two channels as interleaved float pairs (null channels silent).
void InterleaveFloat32(const float* left, const float* right, int32_t frames, uint8_t* target)
{
    int32_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        const __m128 l = Held4(_mm_loadu_ps(left ? left + i : kSilence));
        const __m128 r = Held4(_mm_loadu_ps(right ? right + i : kSilence));
        _mm_storeu_ps(reinterpret_cast<float*>(target + 8 * i), _mm_unpacklo_ps(l, r));
        _mm_storeu_ps(reinterpret_cast<float*>(target + 8 * i + 16), _mm_unpackhi_ps(l, r));
    }
    for (; i < frames; ++i) {
        StoreSample(target, 2 * i, left ? Held(left[i]) : 0.0f);
        StoreSample(target, 2 * i + 1, right ? Held(right[i]) : 0.0f);
    }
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
            const int16_t v = Int16Of(source[i]);
            std::memcpy(bytes + 2 * i, &v, 2);
        }
        break;
    case Conversion::Int24:
        for (int32_t i = 0; i < frames; ++i) {
            const uint32_t v = uint32_t(int64_t(double(Held(source[i])) * 8388607.0));
            uint8_t* t = bytes + 3 * i;
            t[0] = uint8_t(v);
            t[1] = uint8_t(v >> 8);
            t[2] = uint8_t(v >> 16);
        }
        break;
    case Conversion::Int32:
        for (int32_t i = 0; i < frames; ++i) {
            const int32_t v = int32_t(int64_t(double(Held(source[i])) * 2147483647.49999));
            std::memcpy(bytes + 4 * i, &v, 4);
        }
        break;
    case Conversion::Float32:
        HeldFloats(source, static_cast<float*>(target), frames);
        break;
    case Conversion::Zero:
        std::memset(target, 0, size_t(frames) * row.bytes);
        break;
    case Conversion::None:
        break;
    }
}

bool FloatsToInterleavedPair(const float* left, const float* right, int32_t frames, AsioSampleType type,
                             void* target)
{
    switch (RowOf(type).conversion) {
    case Conversion::Int16:
        InterleaveInt16(left, right, frames, static_cast<uint8_t*>(target));
        return true;
    case Conversion::Float32:
        InterleaveFloat32(left, right, frames, static_cast<uint8_t*>(target));
        return true;
    default:
        return false;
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
