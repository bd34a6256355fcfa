#pragma once
// Hand-encoded 32-bit-form machine code for the low-memory tests: the bytes
// are put through a growable CodeSink and copied into an executable low block
// through its writable view.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/lowmem/CodeSink.h"
#include "platform/lowmem/LowMem.h"

namespace pf_test {

class LowCode {
public:
    LowCode& Bytes(std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            m_sink.Put8(b);
        return *this;
    }
    LowCode& D32(uint32_t v)
    {
        m_sink.Put32(v);
        return *this;
    }
    // Opcode bytes followed by a 32-bit field, as in "8B 85 d32".
    LowCode& Op32(std::initializer_list<uint8_t> bytes, uint32_t v) { return Bytes(bytes).D32(v); }

    // The finished code in an executable low block (owned by this object).
    const void* Finish()
    {
        m_buffer = pf::LowBuffer(m_sink.Position(), true);
        EXPECT_TRUE(m_buffer);
        std::memcpy(m_buffer.Writable<uint8_t>(), m_sink.Data(), m_sink.Position());
        return m_buffer.Get();
    }

private:
    pf::CodeSink m_sink = pf::CodeSink::Growable();
    pf::LowBuffer m_buffer;
};

// Reads of the calling thread's x87 state.
inline uint16_t X87ControlWord()
{
    uint16_t cw = 0;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

inline void SetX87ControlWord(uint16_t cw)
{
    asm volatile("fldcw %0" : : "m"(cw));
}

// 0xFFFF when the x87 register stack is empty.
inline uint16_t X87TagWord()
{
    uint8_t env[28] = {};
    asm volatile("fnstenv %0\n\tfldenv %0" : "+m"(env));
    uint16_t tag;
    std::memcpy(&tag, env + 8, sizeof tag);
    return tag;
}

// The lines of /proc/self/maps whose mapping is writable and executable at
// once.
inline std::vector<std::string> WritableExecutableMappings()
{
    std::vector<std::string> found;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        char perms[8] = {};
        if (std::sscanf(line.c_str(), "%*x-%*x %7s", perms) == 1 && perms[1] == 'w' && perms[2] == 'x')
            found.push_back(line);
    }
    return found;
}

// The permission field ("rwxp") of the mapping that holds `p`, empty if none.
inline std::string MappingPermissions(const void* p)
{
    const auto address = reinterpret_cast<uintptr_t>(p);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long long start = 0, end = 0;
        char perms[8] = {};
        if (std::sscanf(line.c_str(), "%llx-%llx %7s", &start, &end, perms) == 3 && address >= start &&
            address < end)
            return perms;
    }
    return std::string();
}

} // namespace pf_test
