/*
 * Runs a section once per frame through pf::RunSectionBlock and checks what it leaves behind. The
 * reference is a plain loop of pf::CallSection over a second data block: gathered values and final
 * block contents must be the same. Further tests cover empty input and the x87 state on both sides
 * of the call.
 */
#include "platform/lowmem/SectionBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/lowmem/LowCode.h"
#include "platform/lowmem/LowMem.h"
#include "platform/lowmem/SectionCall.h"

namespace {

using pf_test::LowCode;

// A section that counts its calls at [ebp+32], stores the frame index (ecx)
// as a float at [ebp+16] and index x 2 at [ebp+48], and trashes ebx, edx and
// esi.
const void* FrameCode(LowCode& code)
{
    // The data block comes in edi and the frame index in ecx. Frame 7 leaves 7.0 at +16 and 14.0
    // at +48, and adds one to the count at +32. Only ebp is restored, so the caller's loop cannot
    // rely on ebx, edx or esi.
    code.Bytes({0x55, 0x8B, 0xEF})                 // push ebp; mov ebp,edi
        .Bytes({0xF3, 0x0F, 0x2A, 0xC1})           // cvtsi2ss xmm0,ecx
        .Bytes({0xF3, 0x0F, 0x11, 0x45, 0x10})     // movss [ebp+16],xmm0
        .Bytes({0xF3, 0x0F, 0x58, 0xC0})           // addss xmm0,xmm0
        .Bytes({0xF3, 0x0F, 0x11, 0x45, 0x30})     // movss [ebp+48],xmm0
        .Bytes({0xFF, 0x45, 0x20})                 // inc dword [ebp+32]
        .Op32({0xBB}, 0xDEADBEEF)                  // mov ebx,...
        .Op32({0xBA}, 0xDEADBEEF)                  // mov edx,...
        .Op32({0xBE}, 0xDEADBEEF)                  // mov esi,...
        .Bytes({0x5D, 0xC3});                      // pop ebp; ret
    return code.Finish();
}

TEST(SectionBlockTest, EachFrameIsGatheredAsOneCallPerFrameWouldGive)
{
    LowCode code;
    const void* entry = FrameCode(code);
    for (int frames : {1, 7, 256, 4096}) {
        // All 4240 bytes are compared at the end, so both blocks have to start with equal
        // contents.
        pf::LowBuffer blockData{size_t(4176 + 64)};
        pf::LowBuffer callData{size_t(4176 + 64)};
        // No frame index gives -1, so an element that was not written shows up.
        std::vector<float> first(size_t(frames), -1.0f), second(size_t(frames), -1.0f);
        const pf::SectionGather gathers[] = {
            {reinterpret_cast<const float*>(blockData.As<uint8_t>() + 16), first.data()},
            {reinterpret_cast<const float*>(blockData.As<uint8_t>() + 48), second.data()}};
        pf::RunSectionBlock(entry, blockData.Get(), frames, gathers, 2);

        std::vector<float> expected(size_t(frames), 0.0f);
        for (int f = 0; f < frames; ++f) {
            pf::CallSection(entry, callData.Get(), f);
            // Copied out after each call, because the next frame overwrites the same four bytes.
            std::memcpy(&expected[size_t(f)], callData.As<uint8_t>() + 16, 4);
        }
        EXPECT_EQ(first, expected) << frames;
        for (int f = 0; f < frames; ++f)
            ASSERT_EQ(second[size_t(f)], 2.0f * expected[size_t(f)]) << f;
        // This takes in the call count at +32, so the block run must have entered the section
        // exactly once per frame.
        EXPECT_EQ(std::memcmp(blockData.Get(), callData.Get(), 4176 + 64), 0) << frames;
    }
}

TEST(SectionBlockTest, NoFramesCallNothingAndNoGathersCopyNothing)
{
    LowCode code;
    const void* entry = FrameCode(code);
    pf::LowBuffer data(4176 + 64);
    // Room for one float only: a gather over several frames would write past it.
    float target = -1.0f;
    const pf::SectionGather gather{reinterpret_cast<const float*>(data.As<uint8_t>() + 16), &target};
    pf::RunSectionBlock(entry, data.Get(), 0, &gather, 1);
    pf::RunSectionBlock(entry, data.Get(), -5, &gather, 1);
    EXPECT_EQ(*reinterpret_cast<int32_t*>(data.As<uint8_t>() + 32), 0);
    // The null array decides, not the count of 4: nothing is copied, yet the section still runs
    // three times.
    pf::RunSectionBlock(entry, data.Get(), 3, nullptr, 4);
    EXPECT_EQ(*reinterpret_cast<int32_t*>(data.As<uint8_t>() + 32), 3);
    EXPECT_EQ(target, -1.0f);
}

TEST(SectionBlockTest, TheBlockRunsWithControlWord027FAndTheCallerKeepsItsOwn)
{
    pf::LowBuffer data(64);
    LowCode code;
    code.Op32({0xD9, 0xBF}, 8)   // fnstcw [edi+8]
        .Bytes({0xD9, 0xE8})     // fld1 (left on the stack every frame)
        .Bytes({0xC3});
    const void* entry = code.Finish();
    const uint16_t saved = pf_test::X87ControlWord();
    // Differs from the 0x027F expected inside the section, so both the switch and the return to
    // the caller's word can be seen.
    pf_test::SetX87ControlWord(0x037F);
    pf::RunSectionBlock(entry, data.Get(), 3, nullptr, 0);
    const uint16_t after = pf_test::X87ControlWord();
    const uint16_t tags = pf_test::X87TagWord();
    // Restored before the expectations, so that a failing one does not leave the test's word in
    // force.
    pf_test::SetX87ControlWord(saved);
    EXPECT_EQ(*reinterpret_cast<uint16_t*>(data.As<uint8_t>() + 8), 0x027F);
    EXPECT_EQ(after, 0x037F);
    // Three frames each left a value on the x87 stack; it has to be empty again after the block.
    EXPECT_EQ(tags, 0xFFFF);
}

} // namespace
