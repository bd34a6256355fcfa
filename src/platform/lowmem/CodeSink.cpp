#include "platform/lowmem/CodeSink.h"

#include <cstdint>
#include <cstring>

namespace pf {

CodeSink::CodeSink(uint8_t* base, size_t capacity)
    : m_mode(Mode::Bounded), m_base(base), m_capacity(base ? capacity : 0)
{
}

CodeSink::CodeSink(Mode mode) : m_mode(mode) {}

CodeSink CodeSink::Counting()
{
    return CodeSink(Mode::Counting);
}

CodeSink CodeSink::Growable()
{
    return CodeSink(Mode::Growable);
}

// Whether `count` more bytes may be written at the position; raises the flag
// when they may not. The position advances in every case.
bool CodeSink::Reserve(size_t count)
{
    const size_t at = m_position;
    m_position += count;
    switch (m_mode) {
    case Mode::Counting:
        return false;
    case Mode::Growable:
        m_bytes.resize(m_position);
        return true;
    case Mode::Bounded:
        if (m_overflowed || count > m_capacity - at) {
            m_overflowed = true;
            return false;
        }
        return true;
    }
    return false;
}

void CodeSink::PutBytes(const void* bytes, size_t count)
{
    const size_t at = m_position;
    if (!Reserve(count) || count == 0)
        return;
    uint8_t* target = m_mode == Mode::Growable ? m_bytes.data() : m_base;
    std::memcpy(target + at, bytes, count);
    m_written = at + count;
}

void CodeSink::Put8(uint8_t v)
{
    PutBytes(&v, 1);
}

void CodeSink::Put16(uint16_t v)
{
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    PutBytes(b, 2);
}

void CodeSink::Put32(uint32_t v)
{
    uint8_t b[4];
    pf::Put32(b, v);
    PutBytes(b, 4);
}

// Whether [at, at + count) lies within the bytes written; a patch outside
// them raises the flag. A counting sink has nothing to patch and ignores it.
bool CodeSink::WrittenRange(size_t at, size_t count)
{
    if (m_mode == Mode::Counting)
        return false;
    if (at > m_written || count > m_written - at) {
        m_overflowed = true;
        return false;
    }
    return true;
}

void CodeSink::Patch8(size_t at, uint8_t v)
{
    if (WrittenRange(at, 1))
        (m_mode == Mode::Growable ? m_bytes.data() : m_base)[at] = v;
}

void CodeSink::Patch32(size_t at, uint32_t v)
{
    if (!WrittenRange(at, 4))
        return;
    pf::Put32((m_mode == Mode::Growable ? m_bytes.data() : m_base) + at, v);
}

const uint8_t* CodeSink::Data() const
{
    switch (m_mode) {
    case Mode::Bounded:
        return m_base;
    case Mode::Growable:
        return m_bytes.data();
    case Mode::Counting:
        break;
    }
    return nullptr;
}

size_t CodeSink::Capacity() const
{
    switch (m_mode) {
    case Mode::Bounded:
        return m_capacity;
    case Mode::Growable:
        return SIZE_MAX;
    case Mode::Counting:
        break;
    }
    return 0;
}

void CodeSink::Reset()
{
    m_position = 0;
    m_written = 0;
    m_overflowed = false;
    m_bytes.clear();
}

} // namespace pf
