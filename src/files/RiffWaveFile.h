// CRiffWaveFile: the reader of RIFF "WAVE" files that the wave file
// components and the streaming wave player use, over a regular file or a
// copy of bytes in memory.
//
// The chunk walk finds "fmt " and "data" inside the "RIFF"/"WAVE" chunk in
// any order, skipping other chunks and the pad byte of odd sizes. No chunk
// reaches past the RIFF chunk or the end of the bytes present: a "data" size
// that claims more is clamped, so every reported sample byte exists.
//
// Also here: the sample conversions that both wave file components share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/mfc/String.h"

namespace pf::data {

// The format record of a wave file ("fmt " chunk), the extra bytes after the
// first 18 only for tags other than 1 (PCM).
struct WaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
    std::vector<uint8_t> extra;
};

// Little-endian numbers of wave and wavetable files.
uint32_t Le32(const uint8_t* bytes);
uint16_t Le16(const uint8_t* bytes);

// The float of one little-endian 16-bit sample: s x (1/32767).
float Convert16(const uint8_t* sample);
// The float of one little-endian 24-bit sample, placed in the upper three
// bytes of an int32, x 2^-31.
float Convert24(const uint8_t* sample);

// What a wave's samples are, for a message about a wave that is not read:
// "32-bit float", "8-bit PCM", "A-law", "IMA ADPCM", ... or "format tag N";
// an extensible record is named by its sub-format. [any]
CString DescribeWaveFormat(const WaveFormat& format);

// How a wave's frames become floats: as they are, each sample twice (mono
// into stereo), or the mean of each pair (stereo into mono).
enum class WaveConversion { Plain, Duplicate, Downmix };

// The number of floats the conversion gives from `dataBytes` bytes of
// samples of 16 or 24 bits; 0 for other sizes. [any]
int64_t ConvertedCount(int64_t dataBytes, int bits, WaveConversion conversion);
// Converts the samples of `bytes` into `count` floats (ConvertedCount of the
// same data, or fewer). [any]
void ConvertSamples(const uint8_t* bytes, int bits, WaveConversion conversion, float* out, int64_t count);

} // namespace pf::data

class CRiffWaveFile {
public:
    static constexpr int kModeRead = 1;
    // Open's answers beside 0 (success).
    static constexpr int kInvalidArgument = 22;
    static constexpr int kFailed = -1;

    CRiffWaveFile() = default;
    ~CRiffWaveFile();
    CRiffWaveFile(const CRiffWaveFile&) = delete;
    CRiffWaveFile& operator=(const CRiffWaveFile&) = delete;

    // Opens a regular file for reading (mode 1; the format is not used when
    // reading) and reads its header. A path that does not open as a regular
    // file, or bytes that are not a wave, fail; 0 on success. [gui]
    int Open(const char* path, const pf::data::WaveFormat* format, int mode);
    // The same over a copy of `size` bytes. [any]
    int OpenMemory(const void* bytes, size_t size);

    // Steps of the opening: the format record, then the "data" chunk with
    // the read position at its first byte. ResetFile rewinds again. [any]
    int ReadHeader();
    int ResetFile();

    // The size of the "data" chunk in bytes (as present).
    uint32_t GetSize() const { return m_dataSize; }
    // Copies up to `count` bytes of the chunk left; fails on a missing
    // buffer or out count, or when the bytes cannot be read. [any]
    int Read(void* buffer, uint32_t count, uint32_t* read);
    void Close();

    // The format read by ReadHeader; null before.
    const pf::data::WaveFormat* Format() const { return m_format.get(); }

private:
    struct Chunk {
        uint64_t offset = 0; // of the chunk's bytes
        uint32_t size = 0;   // as present
        bool found = false;
    };
    // Bytes at an offset; false when fewer than `count` exist.
    bool ReadAt(uint64_t offset, void* buffer, size_t count) const;
    uint64_t SourceSize() const;
    // The chunk with the id inside the RIFF chunk.
    Chunk FindChunk(const char id[4]) const;
    bool ReadFormat(const Chunk& chunk);

    int m_fd = -1;
    std::vector<uint8_t> m_memory; // the memory file, when there is no fd
    std::unique_ptr<pf::data::WaveFormat> m_format;
    uint64_t m_riffEnd = 0; // one past the last byte of the RIFF chunk present
    uint64_t m_dataOffset = 0;
    uint32_t m_dataSize = 0;
    uint32_t m_dataLeft = 0;
};
