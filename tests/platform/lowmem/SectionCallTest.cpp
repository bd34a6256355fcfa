/*
 * Runs small hand-encoded sections through pf::CallSection and checks the terms of the call: where
 * the section finds its data and argument, which x87 state it sees, and what the host gets back.
 * Results travel through memory: a section stores them in a DataBlock, and the test reads them at
 * the same byte offsets afterwards. The LowCode object owns the executable block, so it has to
 * outlive each call of its entry.
 */
#include "platform/lowmem/SectionCall.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/lowmem/LowCode.h"
#include "platform/lowmem/LowMem.h"

namespace {

using pf_test::LowCode;

// A data block in low memory, read and written at byte offsets.
class DataBlock {
public:
    // The default leaves 1024 bytes from offset 4176 on, where the SSE test keeps its operands and
    // result.
    explicit DataBlock(size_t size = 4176 + 1024) : m_buffer(size) {}
    void* Get() const { return m_buffer.Get(); }
    template <class T>
    T& At(size_t offset) const
    {
        // Nothing is checked here: the caller keeps offset + sizeof(T) within the block and the
        // offset aligned for T.
        return *reinterpret_cast<T*>(m_buffer.As<uint8_t>() + offset);
    }
    float* Lanes(size_t offset) const { return &At<float>(offset); }

private:
    pf::LowBuffer m_buffer;
};

TEST(SectionCallTest, PackedSseCodeRunsOnADataBlockThroughEbp)
{
    DataBlock data;
    const float a[4] = {1.0f, -2.5f, 1e6f, 0.125f};
    const float b[4] = {0.5f, 2.5f, -1e6f, 3.0f};
    // movaps faults on an address that is not a multiple of 16. 4176, 4192 and 4208 all are
    // multiples, so the block itself has to start on a 16-byte boundary.
    std::memcpy(data.Lanes(4176), a, sizeof a);
    std::memcpy(data.Lanes(4192), b, sizeof b);
    LowCode code;
    code.Bytes({0x55})                     // push ebp
        .Bytes({0x8B, 0xEF})               // mov ebp,edi
        .Op32({0x0F, 0x28, 0x85}, 4176)    // movaps xmm0,[ebp+4176]
        .Op32({0x0F, 0x58, 0x85}, 4192)    // addps xmm0,[ebp+4192]
        .Op32({0x0F, 0x29, 0x85}, 4208)    // movaps [ebp+4208],xmm0
        .Bytes({0x5D})                     // pop ebp
        .Bytes({0xC3});                    // ret
    pf::CallSection(code.Finish(), data.Get(), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(data.Lanes(4208)[i], a[i] + b[i]) << i;
}

TEST(SectionCallTest, TheSectionGetsTheDataBlockInEdiAndTheArgumentInEcx)
{
    // Zero, a small value and the signed extremes: all 32 bits must arrive unchanged, whatever the
    // sign.
    for (int32_t arg : {0, 255, -1, INT32_MIN, INT32_MAX}) {
        DataBlock data;
        LowCode code;
        code.Op32({0x89, 0x8F}, 16)    // mov [edi+16],ecx
            .Op32({0x89, 0xBF}, 20)    // mov [edi+20],edi
            .Bytes({0xC3});
        pf::CallSection(code.Finish(), data.Get(), arg);
        EXPECT_EQ(data.At<int32_t>(16), arg);
        EXPECT_EQ(data.At<uint32_t>(20), pf::Low32(data.Get()));
    }
}

TEST(SectionCallTest, AnAbsoluteTableIsReadThroughItsLowAddress)
{
    pf::LowBuffer table(64);
    table.As<uint32_t>()[3] = 0xCAFEF00Du;
    DataBlock data;
    LowCode code;
    code.Bytes({0x55, 0x8B, 0xEF})
        .Op32({0xB8}, pf::Low32(table.Get()) + 12)   // mov eax,<table entry 3>
        .Bytes({0x8B, 0x00})                         // mov eax,[eax]
        .Op32({0x89, 0x85}, 32)                      // mov [ebp+32],eax
        .Bytes({0x5D, 0xC3});
    pf::CallSection(code.Finish(), data.Get(), 0);
    EXPECT_EQ(data.At<uint32_t>(32), 0xCAFEF00Du);
}

TEST(SectionCallTest, CodeSeesPrecisionControlWord027FAndTheCallerKeepsItsOwn)
{
    DataBlock data;
    LowCode code;
    code.Op32({0xD9, 0xBF}, 8)   // fnstcw [edi+8]
        .Bytes({0xC3});
    const void* entry = code.Finish();
    const uint16_t saved = pf_test::X87ControlWord();
    // None of these equals 0x027F, so each round shows both the switch on entry and the return to
    // the caller's word.
    for (uint16_t callerWord : {uint16_t(0x037F), uint16_t(0x007F), uint16_t(0x0C7F)}) {
        pf_test::SetX87ControlWord(callerWord);
        pf::CallSection(entry, data.Get(), 0);
        const uint16_t after = pf_test::X87ControlWord();
        // The saved word goes back before the expectations, so the test framework does not run
        // under the test's word.
        pf_test::SetX87ControlWord(saved);
        EXPECT_EQ(data.At<uint16_t>(8), 0x027F);
        EXPECT_EQ(after, callerWord);
    }
}

TEST(SectionCallTest, ValuesLeftOnTheX87StackDoNotReachTheHost)
{
    DataBlock data;
    LowCode code;
    // Three values are pushed and none popped; CallSection has to clear them.
    code.Bytes({0xD9, 0xE8, 0xD9, 0xE8, 0xD9, 0xEE})   // fld1; fld1; fldz
        .Bytes({0xC3});
    pf::CallSection(code.Finish(), data.Get(), 0);
    EXPECT_EQ(pf_test::X87TagWord(), 0xFFFF);
    // long double arithmetic uses the x87 registers, and volatile keeps the multiplication from
    // being worked out at compile time.
    volatile long double x = 1.0L;
    EXPECT_EQ(x * 3.0L, 3.0L);
}

TEST(SectionCallTest, CodeMayOverwriteEveryRegisterItCanName)
{
    DataBlock data;
    LowCode code;
    // There is no push or pop here. The host's calling convention expects ebx and ebp to survive a
    // call, so CallSection must restore them itself, and it cannot find its way back through edi
    // either.
    code.Op32({0xBB}, 0xDEADBEEF)   // mov ebx,...
        .Op32({0xBD}, 0xDEADBEEF)   // mov ebp,...
        .Op32({0xBE}, 0xDEADBEEF)   // mov esi,...
        .Op32({0xBA}, 0xDEADBEEF)   // mov edx,...
        .Op32({0xBF}, 0xDEADBEEF)   // mov edi,...
        .Bytes({0x0F, 0x57, 0xFF})  // xorps xmm7,xmm7
        .Bytes({0xC3});
    const void* entry = code.Finish();
    // Values the compiler keeps in callee-saved registers across the calls.
    volatile uint64_t sum = 0;
    uint64_t a = 0x1234, b = 0x5678, c = 0x9ABC;
    for (int i = 0; i < 50; ++i) {
        pf::CallSection(entry, data.Get(), i);
        // Each value feeds the next, so a register damaged in one round carries on into the sum.
        a = a * 3 + 1;
        b ^= a;
        c += b;
    }
    sum = a + b + c;
    // The same steps without the calls give the expected sum.
    uint64_t ea = 0x1234, eb = 0x5678, ec = 0x9ABC;
    for (int i = 0; i < 50; ++i) {
        ea = ea * 3 + 1;
        eb ^= ea;
        ec += eb;
    }
    EXPECT_EQ(sum, ea + eb + ec);
}

TEST(SectionCallDeathTest, AHighDataBlockStopsTheProgram)
{
    LowCode code;
    // A lone ret touches no data, so the stop can only come from the check of the block's address.
    code.Bytes({0xC3});
    const void* entry = code.Finish();
    int onTheStack = 0;
    EXPECT_DEATH(pf::CallSection(entry, &onTheStack, 0), "above 4 GiB");
}

} // namespace
