#include "support/RegisterPatterns.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/lowmem/SectionCall.h"

namespace pf_test {

namespace {

// The stub's code, then (16-byte aligned) the sixteen xmm patterns and the
// code's address, all addressed relative to rip: an executable low block may
// lie above 2 GiB, where an absolute 32-bit address would be sign-extended.
constexpr size_t kStubDataAt = 320;
constexpr size_t kStubTargetAt = kStubDataAt + 16 * 16;
constexpr size_t kStubSize = kStubTargetAt + 8;

// rax, rdx, rbx, rbp, rsi and r8 to r15: every general register but rcx and
// rdi (the section entry's argument and data block) and rsp.
constexpr int kPatternedGeneral[] = {0, 2, 3, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15};

// Pattern 1 is pattern 0 with every bit turned over, so that whatever bit
// of a register a code reads differs between the two.
//
// CF, PF, AF, ZF, SF and OF all clear or all set; bit 1 is always set and
// IF cannot change in user mode. DF, TF and AC stay clear.
constexpr uint32_t kFlags[kRegisterPatterns] = {0x202, 0x202 | 0x8D5};

uint64_t GeneralPattern(int pattern, int reg)
{
    const uint64_t bits = 0x5EED000000001000ull + 0x111ull * uint64_t(reg);
    return pattern == 0 ? bits : ~bits;
}

// Numbers from 1.5 to 17.25; turned over, negative numbers between -3 and
// -0.2, never a NaN.
uint32_t XmmPattern(int pattern, int reg, int lane)
{
    const float number = 1.5f + float(reg) + 0.25f * float(lane);
    uint32_t bits;
    std::memcpy(&bits, &number, 4);
    return pattern == 0 ? bits : ~bits;
}

class StubWriter {
public:
    explicit StubWriter(uint8_t* bytes) : m_bytes(bytes) { }

    void Byte(uint8_t byte) { m_bytes[m_at++] = byte; }
    void Bytes(const void* data, size_t size)
    {
        std::memcpy(m_bytes + m_at, data, size);
        m_at += size;
    }
    // The 32-bit displacement to `target` from the end of the instruction,
    // which the displacement ends.
    void RipDisplacement(size_t target)
    {
        const int32_t displacement = int32_t(int64_t(target) - int64_t(m_at + 4));
        Bytes(&displacement, 4);
    }
    // movups xmmN,[rip+disp32]
    void LoadXmm(int reg, size_t from)
    {
        if (reg >= 8)
            Byte(0x44);
        Byte(0x0F);
        Byte(0x10);
        Byte(uint8_t(((reg & 7) << 3) | 5));
        RipDisplacement(from);
    }
    // mov r64,imm64
    void LoadGeneral(int reg, uint64_t value)
    {
        Byte(reg >= 8 ? 0x49 : 0x48);
        Byte(uint8_t(0xB8 + (reg & 7)));
        Bytes(&value, 8);
    }
    // push imm32; popfq
    void LoadFlags(uint32_t flags)
    {
        Byte(0x68);
        Bytes(&flags, 4);
        Byte(0x9D);
    }
    // jmp qword [rip+disp32]: the code returns to the section entry itself.
    void JumpThrough(size_t cell)
    {
        Byte(0xFF);
        Byte(0x25);
        RipDisplacement(cell);
    }
    size_t At() const { return m_at; }

private:
    uint8_t* m_bytes;
    size_t m_at = 0;
};

std::vector<std::vector<uint8_t>> Snapshot(const std::vector<WrittenSpan>& spans)
{
    std::vector<std::vector<uint8_t>> bytes;
    for (const WrittenSpan& span : spans) {
        const uint8_t* at = static_cast<const uint8_t*>(span.at);
        bytes.emplace_back(at, at + span.size);
    }
    return bytes;
}

void Restore(const std::vector<WrittenSpan>& spans, const std::vector<std::vector<uint8_t>>& bytes)
{
    for (size_t i = 0; i < spans.size(); ++i)
        std::memcpy(spans[i].at, bytes[i].data(), spans[i].size);
}

} // namespace

PatternEntry::PatternEntry(const void* code, int pattern) : m_stub(kStubSize, true)
{
    uint8_t* bytes = m_stub.Writable<uint8_t>();
    StubWriter stub(bytes);
    for (int reg = 0; reg < 16; ++reg) {
        for (int lane = 0; lane < 4; ++lane) {
            const uint32_t bits = XmmPattern(pattern, reg, lane);
            std::memcpy(bytes + kStubDataAt + 16 * size_t(reg) + 4 * size_t(lane), &bits, 4);
        }
        stub.LoadXmm(reg, kStubDataAt + 16 * size_t(reg));
    }
    for (int reg : kPatternedGeneral)
        stub.LoadGeneral(reg, GeneralPattern(pattern, reg));
    stub.LoadFlags(kFlags[pattern]);
    stub.JumpThrough(kStubTargetAt);
    EXPECT_LE(stub.At(), kStubDataAt);
    const uint64_t target = reinterpret_cast<uintptr_t>(code);
    std::memcpy(bytes + kStubTargetAt, &target, 8);
}

void PatternEntry::Call(void* dataBlock, int32_t arg) const
{
    pf::CallSection(m_stub.Get(), dataBlock, arg);
}

void CallSectionDefined(
    const void* code, void* dataBlock, int32_t arg, const std::vector<WrittenSpan>& written)
{
    const std::vector<std::vector<uint8_t>> before = Snapshot(written);
    PatternEntry(code, 1).Call(dataBlock, arg);
    const std::vector<std::vector<uint8_t>> fromPattern1 = Snapshot(written);
    Restore(written, before);
    PatternEntry(code, 0).Call(dataBlock, arg);
    for (size_t i = 0; i < written.size(); ++i) {
        const uint8_t* after = static_cast<const uint8_t*>(written[i].at);
        for (size_t at = 0; at < written[i].size; ++at)
            if (after[at] != fromPattern1[i][at]) {
                ADD_FAILURE() << "the code read a register it never wrote: two register patterns left byte "
                              << at << " of written span " << i << " different (arg " << arg << ")";
                return;
            }
    }
}

void CallSectionDefined(const void* code, const pf::LowBuffer& dataBlock, int32_t arg)
{
    CallSectionDefined(code, dataBlock.Get(), arg, {{dataBlock.Get(), dataBlock.Size()}});
}

} // namespace pf_test
