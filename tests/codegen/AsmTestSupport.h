// Helpers of the one-pass assembler tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "codegen/OnePassAssembler.h"
#include "platform/lowmem/CodeSink.h"
#include "codegen/AsmFormSamples.h"

namespace asm_samples {

// "0F 58 C8"
inline std::string Hex(const uint8_t* bytes, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        char group[4];
        std::snprintf(group, sizeof group, i ? " %02X" : "%02X", bytes[i]);
        text += group;
    }
    return text;
}

inline std::string Hex(const pf::CodeSink& sink) { return Hex(sink.Data(), sink.Position()); }

// The bytes text assembles to against the samples' variable table.
inline std::string AssembleHex(const CString& text, const CStringArray& names = kNames,
                               const std::vector<int32_t>& offsets = kOffsets) {
    pf::CodeSink sink = pf::CodeSink::Growable();
    AssembleSection(text, names, offsets, sink);
    return Hex(sink);
}

inline uint32_t SampleTableAddress(int tableKind) { return tableKind == 1 ? kSineAddress : kSawAddress; }

// Lets "table_sine" and "table_saw" assemble to the samples' addresses while
// it lives.
class ScopedSampleTables {
public:
    ScopedSampleTables() { SetAsmTableAddressSource(&SampleTableAddress); }
    ~ScopedSampleTables() { SetAsmTableAddressSource(nullptr); }
};

} // namespace asm_samples
