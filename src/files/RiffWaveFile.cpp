/*
 * Finds the sample bytes of a RIFF WAVE source and turns 16-bit and 24-bit samples into floats.
 * Both ways of opening drop the previous source, then run ReadHeader and ResetFile in that order,
 * because the chunk search is bounded by the RIFF end that ReadHeader sets. Read then hands out
 * the "data" chunk piece by piece, its position kept as the count of bytes left. Byte access goes
 * through ReadAt, which takes the descriptor when one is open and the memory copy otherwise. The
 * conversions are free functions that work on bytes the caller already holds.
 */
#include "files/RiffWaveFile.h"

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pf::data {

uint32_t Le32(const uint8_t* bytes)
{
    // Each byte is widened before its shift: a plain byte promotes to int, where a top byte of
    // 0x80 or more shifted by 24 would reach the sign bit.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

uint16_t Le16(const uint8_t* bytes)
{
    return uint16_t(bytes[0] | (bytes[1] << 8));
}

namespace {

// Full scale is 32767, so the lowest sample, -32768, comes out slightly below -1.
constexpr float kScale16 = 1.0f / 32767.0f;      // 3.0518509e-05
constexpr float kScale24 = 1.0f / 2147483648.0f; // 2^-31
constexpr float kDownmix16 = 1.0f / 65534.0f;    // 1.5259255e-05

int16_t Sample16(const uint8_t* sample)
{
    return int16_t(uint16_t(sample[0] | (sample[1] << 8)));
}

float ConvertOne(const uint8_t* sample, int bits)
{
    return bits == 16 ? Convert16(sample) : Convert24(sample);
}

// The mean of the frame's two samples.
float Downmix(const uint8_t* frame, int bits)
{
    // The sum is taken in int, since two samples of 32767 give 65534, too much for 16 bits; the
    // scale halves and normalises in one step, giving 1.0 here.
    if (bits == 16)
        return float(int(Sample16(frame)) + int(Sample16(frame + 2))) * kDownmix16;
    return (Convert24(frame) + Convert24(frame + 3)) * 0.5f;
}

} // namespace

float Convert16(const uint8_t* sample)
{
    return float(Sample16(sample)) * kScale16;
}

float Convert24(const uint8_t* sample)
{
    // The sample fills the upper three bytes so that its own sign bit becomes the sign of the
    // int32. Bytes 00 00 40 give 0x40000000, which is 0.5; 00 00 80 give -1.0.
    const uint32_t word = uint32_t(sample[0]) << 8 | uint32_t(sample[1]) << 16 | uint32_t(sample[2]) << 24;
    return float(int32_t(word)) * kScale24;
}

CString DescribeWaveFormat(const WaveFormat& format)
{
    constexpr uint16_t kExtensible = 0xFFFE;
    // An extensible record's sub-format GUID begins with the tag it stands
    // for, after the valid bits (2 bytes) and the channel mask (4).
    constexpr size_t kSubFormatTag = 6;
    struct NamedTag {
        uint16_t tag;
        const char* name; // null: the bits and the kind
        const char* kind;
    };
    static constexpr NamedTag kTags[] = {
        {0x0001, nullptr, "PCM"},      {0x0002, "Microsoft ADPCM", nullptr},
        {0x0003, nullptr, "float"},    {0x0006, "A-law", nullptr},
        {0x0007, "mu-law", nullptr},   {0x0011, "IMA ADPCM", nullptr},
        {0x0031, "GSM 6.10", nullptr}, {0x0055, "MPEG layer 3", nullptr},
    };
    uint16_t tag = format.formatTag;
    // With fewer than 8 extra bytes the sub-format can't be read, and the text ends up as "format
    // tag 65534".
    if (tag == kExtensible && format.extra.size() >= kSubFormatTag + 2)
        tag = Le16(format.extra.data() + kSubFormatTag);
    CString text;
    for (const NamedTag& row : kTags) {
        if (row.tag != tag)
            continue;
        if (row.name)
            return row.name;
        text.Format("%d-bit %s", int(format.bitsPerSample), row.kind);
        return text;
    }
    text.Format("format tag %d", int(tag));
    return text;
}

int64_t ConvertedCount(int64_t dataBytes, int bits, WaveConversion conversion)
{
    if ((bits != 16 && bits != 24) || dataBytes <= 0)
        return 0;
    const int64_t sampleBytes = bits / 8;
    switch (conversion) {
    case WaveConversion::Downmix:
        // Whole frames only: 10 bytes of 16-bit stereo give 2 floats, and the last 2 bytes are
        // dropped.
        return dataBytes / (2 * sampleBytes);
    case WaveConversion::Duplicate:
        // Dividing before doubling keeps the count even: 5 bytes of 16-bit mono are 2 samples, so
        // 4 floats.
        return 2 * (dataBytes / sampleBytes);
    default:
        return dataBytes / sampleBytes;
    }
}

void ConvertSamples(const uint8_t* bytes, int bits, WaveConversion conversion, float* out, int64_t count)
{
    const int64_t sampleBytes = bits / 8;
    if (sampleBytes != 2 && sampleBytes != 3)
        return;
    switch (conversion) {
    case WaveConversion::Downmix:
        for (int64_t i = 0; i < count; ++i)
            out[i] = Downmix(bytes + i * 2 * sampleBytes, bits);
        break;
    case WaveConversion::Duplicate:
        // Output is written in pairs, so an odd count leaves its last float untouched.
        for (int64_t i = 0; i + 1 < count; i += 2)
            out[i] = out[i + 1] = ConvertOne(bytes + (i / 2) * sampleBytes, bits);
        break;
    default:
        for (int64_t i = 0; i < count; ++i)
            out[i] = ConvertOne(bytes + i * sampleBytes, bits);
        break;
    }
}

} // namespace pf::data

// ===========================================================================
// CRiffWaveFile
// ===========================================================================

CRiffWaveFile::~CRiffWaveFile()
{
    Close();
}

int CRiffWaveFile::Open(const char* path, const pf::data::WaveFormat* /*format*/, int mode)
{
    // Closing comes before the argument checks, so a failed call also leaves the previous source
    // closed.
    Close();
    if (!path || !*path)
        return kInvalidArgument;
    if (mode != kModeRead)
        return kFailed;
    // Not blocking: a FIFO or device named by the path must not hold the
    // caller; only regular files are read.
    m_fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info { };
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        Close();
        return kFailed;
    }
    if (ReadHeader() != 0 || ResetFile() != 0) {
        Close();
        return kFailed;
    }
    return 0;
}

int CRiffWaveFile::OpenMemory(const void* bytes, size_t size)
{
    Close();
    // A null pointer with size 0 passes here and fails in ReadHeader, which needs 12 bytes.
    if (!bytes && size)
        return kInvalidArgument;
    const auto* first = static_cast<const uint8_t*>(bytes);
    m_memory.assign(first, first + size);
    if (ReadHeader() != 0 || ResetFile() != 0) {
        Close();
        return kFailed;
    }
    return 0;
}

int CRiffWaveFile::ReadHeader()
{
    m_format.reset();
    uint8_t header[12];
    if (!ReadAt(0, header, sizeof header) || std::memcmp(header, "RIFF", 4) != 0
        || std::memcmp(header + 8, "WAVE", 4) != 0)
        return kFailed;
    // The size field doesn't count the first 8 bytes: a field of 36 ends the chunk at 44. The sum
    // is 64-bit so that a field near 4 GiB can't wrap. Must be set before FindChunk runs.
    m_riffEnd = std::min<uint64_t>(8 + uint64_t(pf::data::Le32(header + 4)), SourceSize());
    const Chunk chunk = FindChunk("fmt ");
    if (!chunk.found || !ReadFormat(chunk)) {
        m_format.reset();
        return kFailed;
    }
    return 0;
}

int CRiffWaveFile::ResetFile()
{
    const Chunk chunk = FindChunk("data");
    if (!chunk.found)
        return kFailed;
    m_dataOffset = chunk.offset;
    m_dataSize = chunk.size;
    m_dataLeft = chunk.size;
    return 0;
}

int CRiffWaveFile::Read(void* buffer, uint32_t count, uint32_t* read)
{
    if (!buffer || !read)
        return kFailed;
    // At the end of the data this is 0, and the call succeeds with *read set to 0.
    const uint32_t take = std::min(count, m_dataLeft);
    // The offset follows from what is left: size 100 with 40 left reads from byte 60 of the chunk.
    // A failure leaves the position and *read unchanged.
    if (!ReadAt(m_dataOffset + (m_dataSize - m_dataLeft), buffer, take))
        return kFailed;
    m_dataLeft -= take;
    *read = take;
    return 0;
}

void CRiffWaveFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_memory.clear();
    m_memory.shrink_to_fit();
    // Pointers obtained from Format end here.
    m_format.reset();
    m_riffEnd = m_dataOffset = 0;
    m_dataSize = m_dataLeft = 0;
}

bool CRiffWaveFile::ReadAt(uint64_t offset, void* buffer, size_t count) const
{
    if (count == 0)
        return true;
    if (m_fd < 0) {
        // Comparing with the remainder avoids offset + count, which could wrap.
        if (offset > m_memory.size() || count > m_memory.size() - offset)
            return false;
        std::memcpy(buffer, m_memory.data() + offset, count);
        return true;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        // pread may deliver less than asked, hence the loop. Reaching the end early fails, with
        // part of the buffer possibly already written.
        const ssize_t got = ::pread(m_fd, out, count, off_t(offset));
        if (got <= 0)
            return false;
        out += got;
        offset += uint64_t(got);
        count -= size_t(got);
    }
    return true;
}

uint64_t CRiffWaveFile::SourceSize() const
{
    if (m_fd < 0)
        return m_memory.size();
    struct stat info { };
    // A failure gives 0, which makes the RIFF end 0, so no chunk is found.
    return ::fstat(m_fd, &info) == 0 ? uint64_t(info.st_size) : 0;
}

CRiffWaveFile::Chunk CRiffWaveFile::FindChunk(const char id[4]) const
{
    // Chunks start after "RIFF", the size field and "WAVE", 4 bytes each.
    uint64_t position = 12;
    uint8_t header[8];
    while (position + 8 <= m_riffEnd && ReadAt(position, header, sizeof header)) {
        const uint32_t size = pf::data::Le32(header + 4);
        const uint64_t body = position + 8;
        // The first match wins. The loop condition guarantees body <= m_riffEnd, so the
        // subtraction can't wrap.
        if (std::memcmp(header, id, 4) == 0)
            return {body, uint32_t(std::min<uint64_t>(size, m_riffEnd - body)), true};
        // A 5-byte chunk at 12 has its body at 20 and the next header at 26. Each step moves at
        // least 8 bytes forward in 64 bits, so the walk ends even on absurd sizes.
        position = body + size + (size & 1);
    }
    return {};
}

bool CRiffWaveFile::ReadFormat(const Chunk& chunk)
{
    uint8_t fields[18];
    if (chunk.size < 16 || !ReadAt(chunk.offset, fields, 16))
        return false;
    auto format = std::make_unique<pf::data::WaveFormat>();
    format->formatTag = pf::data::Le16(fields);
    format->channels = pf::data::Le16(fields + 2);
    format->samplesPerSec = pf::data::Le32(fields + 4);
    format->avgBytesPerSec = pf::data::Le32(fields + 8);
    format->blockAlign = pf::data::Le16(fields + 12);
    format->bitsPerSample = pf::data::Le16(fields + 14);
    // The extra bytes of other tags are read inside the chunk only; a
    // 16-byte chunk has none.
    if (format->formatTag != 1 && chunk.size >= 18) {
        if (!ReadAt(chunk.offset + 16, fields + 16, 2))
            return false;
        format->extraSize = pf::data::Le16(fields + 16);
        // The declared extra bytes must fit in the chunk: 22 of them need a chunk of at least 40.
        if (18u + format->extraSize > chunk.size)
            return false;
        format->extra.resize(format->extraSize);
        if (!ReadAt(chunk.offset + 18, format->extra.data(), format->extraSize))
            return false;
    }
    // Stored only once everything has been read, so a failure never leaves a half-filled record.
    m_format = std::move(format);
    return true;
}
