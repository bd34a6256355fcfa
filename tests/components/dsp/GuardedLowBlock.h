// A low buffer whose neighbouring pages are inaccessible: generated code
// that reads or writes outside it faults the test instead of passing
// unnoticed. The buffer ends where the page after it begins, so the first
// byte past its end faults; the page before its page faults too.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "platform/lowmem/LowMem.h"

namespace dsp_test {

class GuardedLowBlock {
public:
    // `bytes` from 1 to one page.
    explicit GuardedLowBlock(size_t bytes)
        : m_page(size_t(sysconf(_SC_PAGESIZE))), m_base(static_cast<uint8_t*>(pf::LowAlloc(4 * m_page)))
    {
        if (!m_base || bytes == 0 || bytes > m_page)
            return;
        const auto address = reinterpret_cast<uintptr_t>(m_base);
        m_guardBefore = m_base + (m_page - address % m_page) % m_page;
        m_guardAfter = m_guardBefore + 2 * m_page;
        m_data = m_guardAfter - bytes;
        mprotect(m_guardBefore, m_page, PROT_NONE);
        mprotect(m_guardAfter, m_page, PROT_NONE);
    }
    ~GuardedLowBlock()
    {
        if (m_data) {
            mprotect(m_guardBefore, m_page, PROT_READ | PROT_WRITE);
            mprotect(m_guardAfter, m_page, PROT_READ | PROT_WRITE);
        }
        pf::LowFree(m_base);
    }
    GuardedLowBlock(const GuardedLowBlock&) = delete;
    GuardedLowBlock& operator=(const GuardedLowBlock&) = delete;

    // Null when low memory was exhausted or the size was refused.
    float* Data() const { return reinterpret_cast<float*>(m_data); }

private:
    size_t m_page;
    uint8_t* m_base;
    uint8_t* m_guardBefore = nullptr;
    uint8_t* m_guardAfter = nullptr;
    uint8_t* m_data = nullptr;
};

} // namespace dsp_test
