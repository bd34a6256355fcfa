// Fuzz entry of the wavetable file reader (components/data/files/WavetableFile.h):
// the input is a whole file. A loaded table has a block of exactly
// 4 x total bytes, never more than the Mem cap, whose samples are the
// file's bytes after the header (0 where the file is cut).
//
// Header-only, so that libFuzzer (WavetableFileFuzz.cpp) and the data
// component tests run the same entry.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "components/data/files/WavetableFile.h"

namespace pf_fuzz {

inline bool FuzzWavetableFile(const uint8_t* data, size_t size)
{
    pf::data::Wavetable table;
    if (pf::data::ReadWavetable(data, size, table) != pf::data::WavetableRead::Loaded)
        return table.mem.Empty();
    const CMemBlock* block = table.mem.Block();
    if (!block || table.total < 0 || int64_t(table.total) != int64_t(table.waveSize) * table.count
        || int64_t(block->m_size) != 4 * int64_t(table.total) || block->m_size > pf::kMaxMemBlockBytes)
        return false;
    const size_t present = std::min(size - 12, size_t(block->m_size));
    const auto* samples = reinterpret_cast<const uint8_t*>(block->m_pData);
    if (present && std::memcmp(samples, data + 12, present) != 0)
        return false;
    static const uint8_t zeros[65536] = {};
    for (size_t at = present; at < size_t(block->m_size); at += sizeof zeros)
        if (std::memcmp(samples + at, zeros, std::min(sizeof zeros, size_t(block->m_size) - at)) != 0)
            return false;
    return true;
}

} // namespace pf_fuzz
