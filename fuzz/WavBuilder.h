// WavBuilder: RIFF wave files and "vawt" wavetable files built byte by byte,
// with the faults readers meet in the wild (odd chunks, sizes that claim
// more than the file holds, cut files). The wave file tests build their
// fixtures with it and fuzz_make_seeds writes its files as the starting
// corpus of fuzz_riff_wave, fuzz_wavetable_file and fuzz_wave_file_player.
//
// Header-only, so that the tests and the seed writer share it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace pf_fuzz {

class WavBuilder {
public:
    struct Extra {
        std::string id;
        std::vector<uint8_t> bytes;
        bool beforeFormat = false;
    };

    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    // Samples in file order, each written in its low `bits` bits.
    std::vector<int32_t> samples;
    std::vector<Extra> extras;
    // The size the "fmt " chunk claims and holds: 16, 18 (with an extra size
    // of 0), 40 (extensible) or anything else (cut or padded with zeros).
    uint32_t fmtSize = 16;
    // Written as the data size instead of the real one when set.
    bool overrideDataSize = false;
    uint32_t dataSize = 0;
    std::string riffId = "RIFF";
    std::string formId = "WAVE";
    bool withFormat = true;
    bool withData = true;
    // Bytes dropped from the end of the file.
    size_t cut = 0;
    // Extra data bytes after the samples (an odd length).
    size_t trailingDataBytes = 0;

    std::vector<uint8_t> Build() const
    {
        std::vector<uint8_t> body;
        Append(body, formId);
        for (const Extra& extra : extras)
            if (extra.beforeFormat)
                Chunk(body, extra.id, extra.bytes, uint32_t(extra.bytes.size()));
        if (withFormat)
            Chunk(body, "fmt ", Format(), fmtSize);
        for (const Extra& extra : extras)
            if (!extra.beforeFormat)
                Chunk(body, extra.id, extra.bytes, uint32_t(extra.bytes.size()));
        if (withData) {
            std::vector<uint8_t> data = Data();
            Chunk(body, "data", data, overrideDataSize ? dataSize : uint32_t(data.size()));
        }
        std::vector<uint8_t> file;
        Append(file, riffId);
        U32(file, uint32_t(body.size()));
        file.insert(file.end(), body.begin(), body.end());
        file.resize(file.size() - std::min(cut, file.size()));
        return file;
    }

    static void U32(std::vector<uint8_t>& out, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(value >> (8 * i)));
    }
    static void U16(std::vector<uint8_t>& out, uint16_t value)
    {
        out.push_back(uint8_t(value));
        out.push_back(uint8_t(value >> 8));
    }
    static void Append(std::vector<uint8_t>& out, const std::string& text)
    {
        out.insert(out.end(), text.begin(), text.end());
    }

private:
    std::vector<uint8_t> Format() const
    {
        std::vector<uint8_t> format;
        U16(format, tag);
        U16(format, channels);
        U32(format, rate);
        U32(format, rate * channels * (bits / 8));
        U16(format, uint16_t(channels * (bits / 8)));
        U16(format, bits);
        if (fmtSize >= 18)
            U16(format, uint16_t(fmtSize - 18));
        format.resize(fmtSize, 0);
        return format;
    }
    std::vector<uint8_t> Data() const
    {
        std::vector<uint8_t> data;
        for (int32_t sample : samples)
            for (int i = 0; i < bits / 8; ++i)
                data.push_back(uint8_t(uint32_t(sample) >> (8 * i)));
        data.insert(data.end(), trailingDataBytes, uint8_t(0x7F));
        return data;
    }
    // Id, size, the bytes and the pad byte of an odd length.
    static void Chunk(
        std::vector<uint8_t>& out, const std::string& id, const std::vector<uint8_t>& bytes, uint32_t size)
    {
        Append(out, id);
        U32(out, size);
        out.insert(out.end(), bytes.begin(), bytes.end());
        if (bytes.size() % 2)
            out.push_back(0);
    }
};

// A wavetable file: the tag, wave size, count, the reserved value and the
// samples.
inline std::vector<uint8_t> WavetableBytes(
    const std::string& tag, uint32_t waveSize, int16_t count, const std::vector<float>& samples)
{
    std::vector<uint8_t> file;
    WavBuilder::Append(file, tag);
    WavBuilder::U32(file, waveSize);
    WavBuilder::U16(file, uint16_t(count));
    WavBuilder::U16(file, 0);
    for (float sample : samples) {
        uint32_t bits = 0;
        std::memcpy(&bits, &sample, sizeof bits);
        WavBuilder::U32(file, bits);
    }
    return file;
}

// The starting inputs of fuzz_riff_wave: 16 and 24 bits, mono and stereo,
// an extensible format, chunks around the format and an odd data length.
inline std::vector<std::pair<const char*, std::vector<uint8_t>>> RiffWaveSeeds()
{
    WavBuilder mono;
    mono.samples = {0, 32767, -32768, 1, -1, 1000};
    WavBuilder stereo24 = mono;
    stereo24.channels = 2;
    stereo24.bits = 24;
    stereo24.samples = {8388607, -8388608, 0, 1, 100, -100};
    WavBuilder extensible = mono;
    extensible.tag = 0xFFFE;
    extensible.fmtSize = 40;
    extensible.extras = {{"LIST", {1, 2, 3}, true}, {"fact", {4, 0, 0, 0}, false}};
    extensible.trailingDataBytes = 1;
    return {{"mono16.wav", mono.Build()}, {"stereo24.wav", stereo24.Build()},
        {"extensible.wav", extensible.Build()}};
}

// The starting inputs of fuzz_wavetable_file.
inline std::vector<std::pair<const char*, std::vector<uint8_t>>> WavetableSeeds()
{
    return {{"two-waves.vawt", WavetableBytes("vawt", 4, 2, {0, 0.5f, 1, -1, 0.25f, 0, -0.25f, 0})},
        {"empty.vawt", WavetableBytes("vawt", 16, 0, {})}};
}

// The starting inputs of fuzz_wave_file_player: wave files of both channel
// counts and a stored record.
inline std::vector<std::pair<const char*, std::vector<uint8_t>>> WaveFilePlayerSeeds()
{
    WavBuilder stereo;
    stereo.channels = 2;
    stereo.samples = {0, 32767, -32768, 1, 100, -100};
    WavBuilder mono;
    mono.samples = {1, 2, 3, 4, 5};
    std::vector<uint8_t> record;
    WavBuilder::U32(record, 2);
    for (uint32_t bits : {0x3F800000u, 0xBF800000u, 0x3F000000u, 0u})
        WavBuilder::U32(record, bits);
    return {{"stereo16.wav", stereo.Build()}, {"mono16.wav", mono.Build()}, {"record.bin", record}};
}

} // namespace pf_fuzz
