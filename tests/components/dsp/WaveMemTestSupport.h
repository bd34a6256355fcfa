// Pieces the wave reader, writer and threads suites share: a MemArray
// output answering what the test sets, and guarded blocks filled with
// known values, so that generated code reading or writing one byte outside
// faults the test.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "components/dsp/DspTestSupport.h"
#include "components/dsp/GuardedLowBlock.h"
#include "engine/MemBlock.h"

namespace wave_mem_test {

// A MemArray output answering the vector set (none when `m_none`).
class MemArraySource : public CInstBase {
public:
    using CInstBase::CInstBase;
    CMemBlockArray* R2L_GetMemArray(int, short) override { return m_none ? nullptr : &m_blocks; }

    CMemBlockArray m_blocks;
    bool m_none = false;
};

// A block of `bytes` bytes ending where a guard page begins, its bytes set
// from `fill` (repeated as far as they go).
class GuardedMem {
public:
    GuardedMem(size_t bytes, int channels, const std::vector<float>& fill = {})
        : m_guard(bytes == 0 ? 1 : bytes)
    {
        if (!m_guard.Data())
            return;
        auto* data = reinterpret_cast<BYTE*>(m_guard.Data()) + (bytes == 0 ? 1 : 0);
        // An empty fill has no data to copy from (memcpy forbids null even
        // for zero bytes).
        if (!fill.empty())
            std::memcpy(data, fill.data(), std::min(bytes, fill.size() * sizeof(float)));
        m_block = std::make_unique<CMemBlock>(reinterpret_cast<float*>(data), int(bytes), channels);
    }
    GuardedMem(const std::vector<BYTE>& bytes, int channels) : m_guard(bytes.empty() ? 1 : bytes.size())
    {
        if (!m_guard.Data() || bytes.empty())
            return;
        std::memcpy(m_guard.Data(), bytes.data(), bytes.size());
        m_block = std::make_unique<CMemBlock>(m_guard.Data(), int(bytes.size()), channels);
    }

    CMemBlock* Block() const { return m_block.get(); }
    float* Floats() const { return m_block ? m_block->m_pData : nullptr; }
    // Destroys the block: its readers drop it.
    void Kill() { m_block.reset(); }

private:
    dsp_test::GuardedLowBlock m_guard;
    std::unique_ptr<CMemBlock> m_block;
};

// 0, 1, 2 ... offset by `first`.
inline std::vector<float> Counting(size_t count, float first)
{
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = first + float(i);
    return values;
}

} // namespace wave_mem_test
