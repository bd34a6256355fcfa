// Helpers of the staged assembler and code-block archive tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "codegen/Code.h"
#include "codegen/OnePassAssembler.h"
#include "codegen/StagedAssembler.h"

namespace staged_test {

// Table addresses the tests' texts assemble to.
constexpr uint32_t kSineAddress = 0x01020304;
constexpr uint32_t kSawtoothAddress = 0x0A0B0C0D;
constexpr uint32_t kTriangleAddress = 0x00F0E0D0;

inline uint32_t SampleTableAddress(int kind) {
    switch (kind) {
        case kTableSine: return kSineAddress;
        case kTableSawtooth: return kSawtoothAddress;
        case kTableTriangle: return kTriangleAddress;
        default: return 0;
    }
}

// Lets the wave-table names assemble to `source`'s addresses while it lives.
class CScopedTables {
public:
    explicit CScopedTables(AsmTableAddressSource source = &SampleTableAddress) { SetAsmTableAddressSource(source); }
    ~CScopedTables() { SetAsmTableAddressSource(nullptr); }
    CScopedTables(const CScopedTables&) = delete;
    CScopedTables& operator=(const CScopedTables&) = delete;
};

// "0F 28 C1"
inline std::string Hex(const BYTE* bytes, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        char group[4];
        std::snprintf(group, sizeof group, i ? " %02X" : "%02X", bytes[i]);
        text += group;
    }
    return text;
}

inline std::string StageHex(const CCode& block, int stage) {
    return Hex(block.StageCode(stage), block.StageSize(stage));
}

// Both passes over one text, as the owners run them.
struct SAssembly {
    int sizes[4] = {0, 0, 0, 0};
    CStagedLabels labels;
    std::unique_ptr<CCode> block;
    int sizingStop = 0;
    int emittingStop = 0;
};

inline SAssembly AssembleText(const std::string& text, int slack = 0) {
    SAssembly result;
    CAssCodeSize sizing;
    result.sizingStop = sizing.Size(text.c_str(), 0, result.sizes, &result.labels);
    result.block = std::make_unique<CCode>(nullptr, result.sizes[0] + slack, result.sizes[1] + slack,
                                           result.sizes[2] + slack, result.sizes[3] + slack);
    CAssCode emitting;
    result.emittingStop = emitting.Assemble(text.c_str(), *result.block, &result.labels);
    return result;
}

} // namespace staged_test
