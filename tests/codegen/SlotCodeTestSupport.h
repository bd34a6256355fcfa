// Helpers of the tests of the passes over per-sample code (store
// forwarding, the block form of the voice code): a text assembled with a
// real table in low memory for the table names, its variables bound from
// the first component slot of a data block filled with numbers, and the
// code run as written and as rewritten on copies of that block.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "codegen/StagedTestSupport.h"
#include "codegen/languages/Var.h"
#include "platform/lowmem/LowMem.h"
#include "support/RegisterPatterns.h"

namespace slot_test {

using staged_test::kFirstSlot;

// The table "sine", "sawtooth" and "triangle" name: kTableFloats floats in
// low memory, entry i = i / 8 - 100.
constexpr int kTableFloats = 4096;

inline pf::LowBuffer& TableBuffer()
{
    static pf::LowBuffer table = [] {
        pf::LowBuffer buffer(kTableFloats * sizeof(float));
        for (int i = 0; i < kTableFloats; ++i)
            buffer.As<float>()[i] = float(i) / 8.0f - 100.0f;
        return buffer;
    }();
    return table;
}

inline uint32_t TableAddress(int kind)
{
    return kind == kTableSine || kind == kTableSawtooth || kind == kTableTriangle
        ? pf::Low32(TableBuffer().Get())
        : 0;
}

inline std::pair<uint32_t, uint32_t> TableRange()
{
    return {TableAddress(kTableSine), TableAddress(kTableSine) + kTableFloats * sizeof(float)};
}

// Code bytes run as a function ("mov ebp,edi" in front, "ret" after) on a
// block that is the only memory they write, from both register patterns: a
// body that reads a register it never wrote fails the test on any machine.
inline void RunBody(const std::vector<BYTE>& body, const pf::LowBuffer& block, int32_t ecx)
{
    pf::LowBuffer code(body.size() + 3, true);
    BYTE* bytes = code.Writable<BYTE>();
    bytes[0] = 0x8B;
    bytes[1] = 0xEF;
    std::memcpy(bytes + 2, body.data(), body.size());
    bytes[2 + body.size()] = 0xC3;
    pf_test::CallSectionDefined(code.Get(), block, ecx);
}

// A text of stages 0 to 3 assembled with the table, its variables bound
// from the first component slot in the order the text names them. The
// block's initial numbers: every variable declared with a value other than
// 0 holds it in every lane, the others numbers from -2 to 2.
class CSlotRun {
public:
    explicit CSlotRun(const std::string& text)
    {
        staged_test::CScopedTables tables(&TableAddress);
        m_assembly = staged_test::AssembleText(text);
        EXPECT_EQ(m_assembly.emittingStop, int(text.size())) << text.substr(size_t(m_assembly.emittingStop));
        CCode& block = *m_assembly.block;
        int32_t offset = kFirstSlot;
        for (const auto& var : block.m_vars) {
            block.BindVar(var->m_name, offset);
            offset += std::max(var->GetDataSize(), 16);
        }
        m_initial.resize(size_t(offset));
        std::mt19937 random(7);
        std::uniform_real_distribution<float> numbers(-2.0f, 2.0f);
        for (size_t at = 0; at + 4 <= m_initial.size(); at += 4) {
            const float number = numbers(random);
            std::memcpy(&m_initial[at], &number, 4);
        }
        for (const auto& var : block.m_vars)
            if (Declared(*var))
                for (int lane = 0; lane < 4; ++lane)
                    var->InitData(&m_initial[size_t(var->m_offset + 4 * lane)]);
    }

    // Stages 1 to 3 one after the other, as a section compile writes them.
    std::vector<BYTE> Body() const
    {
        std::vector<BYTE> body;
        for (int stage = 1; stage <= 3; ++stage)
            body.insert(body.end(), m_assembly.block->StageCode(stage),
                m_assembly.block->StageCode(stage) + m_assembly.block->StageSize(stage));
        return body;
    }
    std::vector<BYTE> Init() const
    {
        return std::vector<BYTE>(
            m_assembly.block->StageCode(0), m_assembly.block->StageCode(0) + m_assembly.block->StageSize(0));
    }

    // A new data block holding the initial numbers.
    pf::LowBuffer NewBlock() const
    {
        pf::LowBuffer data(m_initial.size());
        std::memcpy(data.Get(), m_initial.data(), m_initial.size());
        return data;
    }
    size_t Size() const { return m_initial.size(); }
    int32_t Offset(const char* name) const
    {
        const CVar* var = m_assembly.block->FindVar(name);
        EXPECT_NE(var, nullptr) << name;
        return var ? var->m_offset : 0;
    }

private:
    static bool Declared(const CVar& var)
    {
        if (const auto* number = dynamic_cast<const CVarInt*>(&var))
            return number->m_value != 0;
        const auto* number = dynamic_cast<const CVarFloat*>(&var);
        return number && number->m_value != 0.0f;
    }

    staged_test::SAssembly m_assembly;
    std::vector<BYTE> m_initial;
};

inline std::vector<BYTE> Bytes(const pf::LowBuffer& block, size_t size)
{
    return std::vector<BYTE>(block.As<BYTE>(), block.As<BYTE>() + size);
}

} // namespace slot_test
