// Machine code as the code-generation tests write it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace codegen_test {

// "0F 58 C8"
inline std::string Hex(const uint8_t* bytes, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        char group[4];
        std::snprintf(group, sizeof group, i ? " %02X" : "%02X", bytes[i]);
        text += group;
    }
    return text;
}

} // namespace codegen_test
