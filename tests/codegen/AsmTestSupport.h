// Helpers of the one-pass assembler tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codegen/AsmFormSamples.h"
#include "codegen/assemblers/AsmTableAddress.h"
#include "codegen/HexText.h"
#include "codegen/assemblers/OnePassAssembler.h"
#include "platform/lowmem/CodeSink.h"

namespace asm_samples {

using codegen_test::Hex;

inline std::string Hex(const pf::CodeSink& sink)
{
    return Hex(sink.Data(), sink.Position());
}

// The bytes text assembles to against the samples' variable table.
inline std::string AssembleHex(
    const CString& text, const CStringArray& names = kNames, const std::vector<int32_t>& offsets = kOffsets)
{
    pf::CodeSink sink = pf::CodeSink::Growable();
    AssembleSection(text, names, offsets, sink);
    return Hex(sink);
}

inline uint32_t SampleTableAddress(int tableKind)
{
    return tableKind == 1 ? kSineAddress : kSawAddress;
}

// Lets "table_sine" and "table_saw" assemble to the samples' addresses while
// it lives.
class ScopedSampleTables {
public:
    ScopedSampleTables() { SetAsmTableAddressSource(&SampleTableAddress); }
    ~ScopedSampleTables() { SetAsmTableAddressSource(nullptr); }
};

} // namespace asm_samples
