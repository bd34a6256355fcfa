// Fuzz entry of the RIFF wave reader (files/RiffWaveFile.h): the
// input is a file opened from memory. What the reader accepts must read
// whole, and every conversion the wave file components make of it must
// stay within the floats the data bytes hold.
//
// Header-only, so that libFuzzer (RiffWaveFuzz.cpp) and the data component
// tests run the same entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "files/RiffWaveFile.h"

namespace pf_fuzz {

inline bool FuzzRiffWave(const uint8_t* data, size_t size)
{
    using pf::data::WaveConversion;
    CRiffWaveFile file;
    if (file.OpenMemory(data, size) != 0)
        return file.Format() == nullptr && file.GetSize() == 0;
    const pf::data::WaveFormat* format = file.Format();
    const uint32_t bytes = file.GetSize();
    if (!format || bytes > size)
        return false;
    std::vector<uint8_t> samples(bytes + 1);
    uint32_t read = 0;
    if (file.Read(samples.data(), bytes, &read) != 0 || read != bytes)
        return false;
    // Nothing is left after the whole chunk; a rewind reads it again.
    if (file.Read(samples.data(), 1, &read) != 0 || read != 0 || file.ResetFile() != 0)
        return false;
    for (WaveConversion conversion :
        {WaveConversion::Plain, WaveConversion::Duplicate, WaveConversion::Downmix}) {
        const int64_t count = pf::data::ConvertedCount(bytes, format->bitsPerSample, conversion);
        const int64_t sampleBytes = format->bitsPerSample / 8;
        const int64_t held = count == 0 ? 0 : bytes / sampleBytes;
        const int64_t most = conversion == WaveConversion::Duplicate ? 2 * held : held;
        if (count < 0 || count > most)
            return false;
        std::vector<float> floats(static_cast<size_t>(count));
        pf::data::ConvertSamples(samples.data(), format->bitsPerSample, conversion, floats.data(), count);
    }
    return true;
}

} // namespace pf_fuzz
