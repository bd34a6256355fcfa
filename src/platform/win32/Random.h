// The random generator of the Windows C library, kept so that everything
// that draws from "the standard library's generator" gives the same numbers
// as the system always did: x = x * 214013 + 2531011, result (x >> 16) &
// 0x7FFF, from 0 to 32767.
#pragma once

#include <cstdint>

namespace pf {

class MsvcRand {
public:
    static constexpr int kMax = 0x7FFF;

    explicit MsvcRand(uint32_t seed = 1) : m_state(seed) {}
    void Seed(uint32_t seed) { m_state = seed; }
    int Next()
    {
        m_state = m_state * 214013u + 2531011u;
        return int((m_state >> 16) & 0x7FFF);
    }

private:
    uint32_t m_state;
};

// rand() and srand() of that library. As there, each thread has its own
// generator and a new thread starts with seed 1. [any]
int rand();
void srand(unsigned int seed);

} // namespace pf
