#pragma once
// Where assemblers write machine code. Three modes share one interface:
//  - bounded: writes into a caller's buffer (an executable low block) of a
//    given capacity; a write that does not fit is dropped whole and raises the
//    overflow flag, so the buffer is never overrun;
//  - counting: no buffer, only measures (sizing passes, jump distances);
//  - growable: writes into its own vector (listings, tests).
// In every mode Position() counts every byte put, written or not, so after an
// overflow it tells the size the code needed.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pf {

// Writes `v` little-endian at `at`, the one way generated code and its
// stored forms hold a 32-bit field. [rt]
inline void Put32(uint8_t* at, uint32_t v)
{
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
    at[2] = uint8_t(v >> 16);
    at[3] = uint8_t(v >> 24);
}

class CodeSink {
public:
    // Bounded over `capacity` bytes at `base`.
    CodeSink(uint8_t* base, size_t capacity);
    static CodeSink Counting();
    static CodeSink Growable();

    void Put8(uint8_t v);
    void Put16(uint16_t v);                  // little-endian
    void Put32(uint32_t v);                  // little-endian
    void PutBytes(const void* bytes, size_t count);
    // Rewrites bytes already put (a displacement filled in later, byte 0 of a
    // section written last). Outside what was written it raises the flag; a
    // counting sink ignores it.
    void Patch8(size_t at, uint8_t v);
    void Patch32(size_t at, uint32_t v);

    size_t Position() const { return m_position; }
    bool Overflowed() const { return m_overflowed; }
    bool IsCounting() const { return m_mode == Mode::Counting; }
    // The bytes written so far (nullptr while counting); valid until the next
    // put in growable mode.
    const uint8_t* Data() const;
    // Bounded: the caller's capacity; growable: unlimited (SIZE_MAX);
    // counting: 0.
    size_t Capacity() const;
    // Back to position 0 with the flag cleared; growable mode drops its bytes.
    void Reset();

    const std::vector<uint8_t>& Bytes() const { return m_bytes; } // growable mode

private:
    enum class Mode { Bounded, Counting, Growable };
    explicit CodeSink(Mode mode);
    bool Reserve(size_t count);
    bool WrittenRange(size_t at, size_t count);

    Mode m_mode;
    uint8_t* m_base = nullptr;
    size_t m_capacity = 0;
    size_t m_position = 0;
    size_t m_written = 0; // bytes actually stored (equals m_position until an overflow)
    bool m_overflowed = false;
    std::vector<uint8_t> m_bytes;
};

} // namespace pf
