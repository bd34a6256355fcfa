// Helpers of the staged assembler and code-block archive tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "codegen/assemblers/AsmTableAddress.h"
#include "codegen/languages/Code.h"
#include "codegen/HexText.h"
#include "codegen/assemblers/StagedAssembler.h"
#include "codegen/languages/Var.h"
#include "platform/lowmem/LowMem.h"
#include "support/RegisterPatterns.h"

namespace staged_test {

// Table addresses the tests' texts assemble to.
constexpr uint32_t kSineAddress = 0x01020304;
constexpr uint32_t kSawtoothAddress = 0x0A0B0C0D;
constexpr uint32_t kTriangleAddress = 0x00F0E0D0;

inline uint32_t SampleTableAddress(int kind)
{
    switch (kind) {
    case kTableSine:
        return kSineAddress;
    case kTableSawtooth:
        return kSawtoothAddress;
    case kTableTriangle:
        return kTriangleAddress;
    default:
        return 0;
    }
}

// Lets the wave-table names assemble to `source`'s addresses while it lives.
class CScopedTables {
public:
    explicit CScopedTables(AsmTableAddressSource source = &SampleTableAddress)
    {
        SetAsmTableAddressSource(source);
    }
    ~CScopedTables() { SetAsmTableAddressSource(nullptr); }
    CScopedTables(const CScopedTables&) = delete;
    CScopedTables& operator=(const CScopedTables&) = delete;
};

using codegen_test::Hex;

inline std::string StageHex(const CCode& block, int stage)
{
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

inline SAssembly AssembleText(const std::string& text, int slack = 0)
{
    SAssembly result;
    CAssCodeSize sizing;
    result.sizingStop = sizing.Size(text.c_str(), 0, result.sizes, &result.labels);
    result.block = std::make_unique<CCode>(nullptr, result.sizes[0] + slack, result.sizes[1] + slack,
        result.sizes[2] + slack, result.sizes[3] + slack);
    CAssCode emitting;
    result.emittingStop = emitting.Assemble(text.c_str(), *result.block, &result.labels);
    return result;
}

// Offset of the first component slot in a section's data block.
constexpr int32_t kFirstSlot = 4176;

// A text assembled in both passes, its variables bound from the first
// component slot of a data block in low memory and set to their initial
// values; a stage is run with ebp at the data block.
class CBoundRun {
public:
    explicit CBoundRun(const std::string& text) : m_assembly(AssembleText(text))
    {
        EXPECT_EQ(m_assembly.sizingStop, int(text.size())) << text.substr(size_t(m_assembly.sizingStop));
        EXPECT_EQ(m_assembly.emittingStop, int(text.size())) << text.substr(size_t(m_assembly.emittingStop));
        CCode& block = *m_assembly.block;
        int32_t size = kFirstSlot;
        for (const auto& var : block.m_vars)
            size += std::max(var->GetDataSize(), 16);
        m_data = pf::LowBuffer(size_t(size));
        std::memset(m_data.Get(), 0, size_t(size));
        int32_t offset = kFirstSlot;
        for (const auto& var : block.m_vars) {
            block.BindVar(var->m_name, offset);
            for (int lane = 0; lane < 4; ++lane)
                var->InitData(m_data.As<BYTE>() + offset + 4 * lane);
            offset += std::max(var->GetDataSize(), 16);
        }
    }

    float* Lanes(const char* name) { return reinterpret_cast<float*>(Slot(name)); }
    int32_t* IntLanes(const char* name) { return reinterpret_cast<int32_t*>(Slot(name)); }
    void Set(const char* name, std::initializer_list<float> lanes)
    {
        std::copy(lanes.begin(), lanes.end(), Lanes(name));
    }
    std::vector<float> Get(const char* name, int slot = 0)
    {
        return std::vector<float>(Lanes(name) + 4 * slot, Lanes(name) + 4 * slot + 4);
    }

    // Runs one stage's code with ecx = arg (mov ebp,edi; the code; ret) from
    // both register patterns; `elsewhere` is the memory it writes besides
    // the data block.
    void Run(int stage = 1, int32_t arg = 0, const std::vector<pf_test::WrittenSpan>& elsewhere = {})
    {
        const CCode& block = *m_assembly.block;
        const int size = block.StageSize(stage);
        pf::LowBuffer code(size_t(size) + 3, true);
        BYTE* bytes = code.Writable<BYTE>();
        bytes[0] = 0x8B;
        bytes[1] = 0xEF;
        std::memcpy(bytes + 2, block.StageCode(stage), size_t(size));
        bytes[2 + size] = 0xC3;
        std::vector<pf_test::WrittenSpan> written = {{m_data.Get(), m_data.Size()}};
        written.insert(written.end(), elsewhere.begin(), elsewhere.end());
        pf_test::CallSectionDefined(code.Get(), m_data.Get(), arg, written);
    }

    const CCode& Block() const { return *m_assembly.block; }

private:
    BYTE* Slot(const char* name)
    {
        const CVar* var = m_assembly.block->FindVar(name);
        EXPECT_NE(var, nullptr) << name;
        return m_data.As<BYTE>() + (var ? var->m_offset : 0);
    }

    SAssembly m_assembly;
    pf::LowBuffer m_data;
};

} // namespace staged_test
