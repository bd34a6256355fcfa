#include "platform/lowmem/Trampoline.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/lowmem/LowArena.h"
#include "platform/lowmem/LowCode.h"
#include "platform/lowmem/LowMem.h"
#include "platform/lowmem/SectionCall.h"

// ProbeEntry notes the stack pointer at the first instruction of the host
// function and goes on to ProbeCallee with every register untouched.
extern "C" {
uintptr_t g_probeEntrySp = 0;
uint32_t ProbeEntry(void* context, uint32_t ecx, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) noexcept;
uint32_t ProbeCallee(void* context, uint32_t ecx, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) noexcept;
}

asm(R"(
    .text
    .globl ProbeEntry
    .type ProbeEntry, @function
ProbeEntry:
    movq %rsp, g_probeEntrySp(%rip)
    jmp ProbeCallee
    .size ProbeEntry, . - ProbeEntry
)");

namespace {

struct ProbeRecord {
    void* context = nullptr;
    uint32_t ecx = 0;
    uint32_t args[4] = {};
    uint16_t controlWord = 0;
    uint16_t tagWord = 0;
    int calls = 0;
};
ProbeRecord g_probe;

constexpr uint32_t kResultMask = 0xA5A5A5A5u;

} // namespace

extern "C" uint32_t ProbeCallee(void* context, uint32_t ecx, uint32_t a0, uint32_t a1, uint32_t a2,
                                uint32_t a3) noexcept
{
    g_probe.context = context;
    g_probe.ecx = ecx;
    g_probe.args[0] = a0;
    g_probe.args[1] = a1;
    g_probe.args[2] = a2;
    g_probe.args[3] = a3;
    g_probe.controlWord = pf_test::X87ControlWord();
    g_probe.tagWord = pf_test::X87TagWord();
    ++g_probe.calls;
    // Disturb everything the trampoline promises to give back: the scratch
    // registers, every xmm register, MXCSR, the x87 control word and stack.
    const uint16_t otherWord = 0x0C7F;
    const uint32_t otherMxcsr = 0x9FC0;
    asm volatile(
        "mov $0x5A5A5A5A, %%ecx\n\t"
        "mov $0x5A5A5A5A, %%edx\n\t"
        "mov $0x5A5A5A5A, %%esi\n\t"
        "mov $0x5A5A5A5A, %%edi\n\t"
        "mov $0x5A5A5A5A, %%r8d\n\t"
        "mov $0x5A5A5A5A, %%r9d\n\t"
        "mov $0x5A5A5A5A, %%r10d\n\t"
        "mov $0x5A5A5A5A, %%r11d\n\t"
        "pcmpeqd %%xmm0, %%xmm0\n\t"
        "pcmpeqd %%xmm1, %%xmm1\n\t"
        "pcmpeqd %%xmm2, %%xmm2\n\t"
        "pcmpeqd %%xmm3, %%xmm3\n\t"
        "pcmpeqd %%xmm4, %%xmm4\n\t"
        "pcmpeqd %%xmm5, %%xmm5\n\t"
        "pcmpeqd %%xmm6, %%xmm6\n\t"
        "pcmpeqd %%xmm7, %%xmm7\n\t"
        "ldmxcsr %1\n\t"
        "fldcw %0\n\t"
        "fld1\n\t"
        "fld1\n\t"
        :
        : "m"(otherWord), "m"(otherMxcsr)
        : "rcx", "rdx", "rsi", "rdi", "r8", "r9", "r10", "r11", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4",
          "xmm5", "xmm6", "xmm7", "memory");
    return ecx ^ kResultMask;
}

namespace {

using pf_test::LowCode;

// Offsets in the test's data block.
constexpr uint32_t kIn = 0x100;       // two lane vectors for xmm1 and xmm7
constexpr uint32_t kOut = 0x200;      // the same after the call
constexpr uint32_t kFloatIn = 0x300;  // an x87 value live across the call
constexpr uint32_t kFloatOut = 0x304;
constexpr uint32_t kRegs = 0x400;     // eax ebx ecx edx esi edi ebp after the call
constexpr uint32_t kControl = 0x500;  // x87 control word after the call
constexpr uint32_t kMxcsr = 0x504;    // MXCSR after the call

uint32_t MxcsrNow()
{
    uint32_t v = 0;
    asm volatile("stmxcsr %0" : "=m"(v));
    return v;
}

// The call of a host routine by generated code, with `extraPushes` values on
// the stack so that both stack parities are met at the "call eax".
const void* BuildRegisterProbe(LowCode& code, uint32_t trampoline, int extraPushes)
{
    code.Bytes({0x55, 0x8B, 0xEF})                 // push ebp; mov ebp,edi
        .Op32({0xBB}, 0x11111111)                  // mov ebx,...
        .Op32({0xBA}, 0x22222222)                  // mov edx,...
        .Op32({0xBE}, 0x33333333)                  // mov esi,...
        .Op32({0x0F, 0x28, 0x8D}, kIn)             // movaps xmm1,[ebp+kIn]
        .Op32({0x0F, 0x28, 0xBD}, kIn + 16)        // movaps xmm7,[ebp+kIn+16]
        .Op32({0xD9, 0x85}, kFloatIn);             // fld dword [ebp+kFloatIn]
    for (int i = 0; i < extraPushes; ++i)
        code.Bytes({0x50});                        // push eax
    code.Op32({0xB8}, trampoline)                  // mov eax,<trampoline>
        .Bytes({0xFF, 0xD0})                       // call eax
        .Op32({0x89, 0x85}, kRegs + 0)             // mov [ebp+..],eax
        .Op32({0x89, 0x9D}, kRegs + 4)             // ebx
        .Op32({0x89, 0x8D}, kRegs + 8)             // ecx
        .Op32({0x89, 0x95}, kRegs + 12)            // edx
        .Op32({0x89, 0xB5}, kRegs + 16)            // esi
        .Op32({0x89, 0xBD}, kRegs + 20)            // edi
        .Op32({0x89, 0xAD}, kRegs + 24)            // ebp
        .Op32({0x0F, 0x29, 0x8D}, kOut)            // movaps [ebp+kOut],xmm1
        .Op32({0x0F, 0x29, 0xBD}, kOut + 16)       // movaps [ebp+kOut+16],xmm7
        .Op32({0xD9, 0x9D}, kFloatOut)             // fstp dword [ebp+kFloatOut]
        .Op32({0xD9, 0xBD}, kControl)              // fnstcw [ebp+kControl]
        .Op32({0x0F, 0xAE, 0x9D}, kMxcsr);         // stmxcsr [ebp+kMxcsr]
    for (int i = 0; i < extraPushes; ++i)
        code.Bytes({0x58});                        // pop eax
    code.Bytes({0x5D, 0xC3});                      // pop ebp; ret
    return code.Finish();
}

TEST(TrampolineTest, GeneratedCodeCallsHostCodeWithAnAlignedStackAndKeepsItsRegisters)
{
    int context = 0;
    void* stub = pf::MakeTrampolineStub(reinterpret_cast<const void*>(&ProbeEntry), &context, 0);
    ASSERT_NE(stub, nullptr);
    for (int extraPushes : {0, 1, 2, 3}) {
        SCOPED_TRACE(extraPushes);
        pf::LowBuffer data(4096);
        auto* bytes = data.As<uint8_t>();
        const float lanes[8] = {1.5f, -2.0f, 3.25f, 1e-3f, 7.0f, 8.0f, -9.5f, 10.0f};
        std::memcpy(bytes + kIn, lanes, sizeof lanes);
        const float live = 0.1f;
        std::memcpy(bytes + kFloatIn, &live, sizeof live);
        g_probe = ProbeRecord();
        const uint32_t mxcsrBefore = MxcsrNow();

        LowCode code;
        const int32_t arg = 0x4455;
        pf::CallSection(BuildRegisterProbe(code, pf::Low32(stub), extraPushes), data.Get(), arg);

        // The host function's view.
        EXPECT_EQ(g_probe.calls, 1);
        EXPECT_EQ(g_probe.context, &context);
        EXPECT_EQ(g_probe.ecx, uint32_t(arg));
        EXPECT_EQ((g_probeEntrySp + 8) % 16, 0u) << "rsp must be 16-aligned at the call of the host function";
        EXPECT_EQ(g_probe.controlWord, 0x037F) << "host code runs at its own precision";
        EXPECT_EQ(g_probe.tagWord, 0xFFFF) << "host code starts with an empty x87 stack";

        // The generated code's view after the call.
        uint32_t regs[7];
        std::memcpy(regs, bytes + kRegs, sizeof regs);
        EXPECT_EQ(regs[0], uint32_t(arg) ^ kResultMask) << "eax";
        EXPECT_EQ(regs[1], 0x11111111u) << "ebx";
        EXPECT_EQ(regs[2], uint32_t(arg)) << "ecx";
        EXPECT_EQ(regs[3], 0x22222222u) << "edx";
        EXPECT_EQ(regs[4], 0x33333333u) << "esi";
        EXPECT_EQ(regs[5], pf::Low32(data.Get())) << "edi";
        EXPECT_EQ(regs[6], pf::Low32(data.Get())) << "ebp";
        EXPECT_EQ(std::memcmp(bytes + kOut, lanes, sizeof lanes), 0) << "xmm1 and xmm7";
        float liveAfter = 0;
        std::memcpy(&liveAfter, bytes + kFloatOut, sizeof liveAfter);
        EXPECT_EQ(liveAfter, live) << "st(0)";
        uint16_t control = 0;
        std::memcpy(&control, bytes + kControl, sizeof control);
        EXPECT_EQ(control, 0x027F);
        uint32_t mxcsr = 0;
        std::memcpy(&mxcsr, bytes + kMxcsr, sizeof mxcsr);
        EXPECT_EQ(mxcsr, mxcsrBefore);
    }
    pf::LowFree(stub);
}

TEST(TrampolineTest, PushedArgumentsArriveInOrder)
{
    const uint32_t values[4] = {0x80000001u, 0x00000002u, 0xFFFFFFFFu, 0x7FFFFFFEu};
    for (int count = 0; count <= 4; ++count) {
        SCOPED_TRACE(count);
        int context = 0;
        void* stub = pf::MakeTrampolineStub(reinterpret_cast<const void*>(&ProbeEntry), &context, count);
        pf::LowBuffer data(64);
        LowCode code;
        code.Bytes({0x55, 0x8B, 0xEF});
        // Garbage above the arguments: the trampoline must not read it.
        code.Op32({0x68}, 0xBAD0BAD0);
        for (int k = count; k-- > 0;)
            code.Op32({0x68}, values[k]);   // push imm32, the first argument last
        code.Op32({0xB8}, pf::Low32(stub))
            .Bytes({0xFF, 0xD0})
            .Op32({0x89, 0x85}, 0);          // mov [ebp],eax
        for (int k = 0; k <= count; ++k)
            code.Bytes({0x59});              // pop ecx
        code.Bytes({0x5D, 0xC3});
        g_probe = ProbeRecord();
        pf::CallSection(code.Finish(), data.Get(), 9);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(g_probe.args[k], k < count ? values[k] : 0u) << k;
        EXPECT_EQ(data.As<uint32_t>()[0], 9u ^ kResultMask);
        pf::LowFree(stub);
    }
}

uint32_t Difference(void* context, uint32_t ecx, uint32_t a, int32_t b) noexcept
{
    *static_cast<uint32_t*>(context) = ecx;
    return a - uint32_t(b);
}

void AddEcx(void* context, int32_t ecx) noexcept
{
    *static_cast<int32_t*>(context) += ecx;
}

TEST(TrampolineTest, TheTrampolineClassTakesItsArgumentCountFromTheFunction)
{
    uint32_t seenEcx = 0;
    pf::Trampoline difference(&Difference, &seenEcx);
    int32_t total = 100;
    pf::Trampoline add(&AddEcx, &total);
    ASSERT_TRUE(difference);
    ASSERT_TRUE(add);
    EXPECT_EQ(difference.Address(), pf::Low32(difference.Get()));

    pf::LowBuffer data(64);
    LowCode code;
    code.Bytes({0x55, 0x8B, 0xEF})
        .Op32({0x68}, uint32_t(-5))       // push -5       (b)
        .Op32({0x68}, 30)                 // push 30       (a)
        .Op32({0xB8}, difference.Address())
        .Bytes({0xFF, 0xD0})
        .Op32({0x89, 0x85}, 0)
        .Bytes({0x58, 0x58})              // pop eax (twice)
        .Op32({0xB8}, add.Address())
        .Bytes({0xFF, 0xD0})
        .Bytes({0x5D, 0xC3});
    pf::CallSection(code.Finish(), data.Get(), 12);
    EXPECT_EQ(data.As<uint32_t>()[0], 35u);
    EXPECT_EQ(seenEcx, 12u);
    EXPECT_EQ(total, 112);
}

TEST(TrampolineTest, AStubIsFreedOnlyByTheCollectOfItsCodeOwner)
{
    pf::LowArena& arena = pf::LowArena::Instance();
    const size_t before = arena.GetStats().liveBlocks;
    int engine = 0, otherEngine = 0;
    int32_t total = 0;
    {
        pf::Trampoline t(&AddEcx, &total, &engine);
        pf::Trampoline moved(std::move(t));
        EXPECT_FALSE(t);
        EXPECT_EQ(t.Address(), 0u);
        EXPECT_EQ(arena.GetStats().liveBlocks, before + 1);
    }
    EXPECT_EQ(arena.GetStats().liveBlocks, before + 1) << "compiled code may still call it";
    pf::CollectDeferredLowFrees(&otherEngine);
    EXPECT_EQ(arena.GetStats().liveBlocks, before + 1);
    pf::CollectDeferredLowFrees(&engine);
    EXPECT_EQ(arena.GetStats().liveBlocks, before);
}

} // namespace
