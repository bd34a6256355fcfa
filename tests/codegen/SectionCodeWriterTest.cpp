/*
 * Checks that a section being written can be called at any moment. The writer puts a ret in the
 * first byte and holds the real one back until Finish, which installs it only if the code fitted.
 * Code arrives as text through Assemble or as bytes through PutBytes and Code, and BeginFrame and
 * EndFrame put the entry and exit instructions around it. Several tests then call the section to
 * see its effect on a data block.
 */
#include "codegen/stream/SectionCodeWriter.h"

#include <gtest/gtest.h>

#include <cstring>

#include "codegen/AsmTestSupport.h"
#include "platform/lowmem/LowMem.h"
#include "platform/lowmem/SectionCall.h"

using namespace asm_samples;

namespace {

constexpr size_t kSectionCodeWriterBlockSize = 8192;

TEST(SectionCodeWriterTest, SectionStaysRetUntilItsCodeIsComplete)
{
    pf::LowBuffer code(64, true);
    BYTE* bytes = code.As<BYTE>();
    // The buffer is filled beforehand, so the C3 found next can only come from the writer's
    // constructor.
    std::memset(code.Writable<BYTE>(), 0x55, 64);
    pf::SectionCodeWriter writer(bytes, 64);
    EXPECT_EQ(bytes[0], 0xC3);
    writer.Assemble("push ebp; mov ebp,edi;", kNames, kOffsets);
    EXPECT_EQ(Hex(bytes, 3), "C3 8B EF");
    const BYTE stage[] = {0x0F, 0x57, 0xC0}; // finished code of a block
    writer.PutBytes(stage, sizeof stage);
    writer.Assemble("pop ebp; ret;", kNames, kOffsets);
    EXPECT_EQ(bytes[0], 0xC3);
    // The position counts the held byte too: 3 bytes of entry code, 3 of the block and 2 for pop
    // and ret.
    EXPECT_EQ(writer.Position(), 8u);
    ASSERT_TRUE(writer.Finish());
    EXPECT_EQ(Hex(bytes, 8), "55 8B EF 0F 57 C0 5D C3");

    pf::LowBuffer block(kSectionCodeWriterBlockSize);
    pf::CallSection(code.Get(), block.Get(), 0);
}

TEST(SectionCodeWriterTest, OverflowedSectionIsNeverRun)
{
    pf::LowBuffer code(64, true);
    BYTE* bytes = code.As<BYTE>();
    pf::SectionCodeWriter writer(bytes, 6);
    writer.Assemble("push ebp; mov ebp,edi;", kNames, kOffsets);
    // The first text used 3 of the 6 bytes, and "mov ebp,4096" alone needs 5 more, so the capacity
    // is passed in its middle.
    writer.Assemble("mov ebp,4096; movaps in0,xmm0; pop ebp; ret;", kNames, kOffsets);
    EXPECT_TRUE(writer.Overflowed());
    EXPECT_FALSE(writer.Finish());
    EXPECT_EQ(bytes[0], 0xC3);
    EXPECT_EQ(bytes[6], 0x00); // nothing past the capacity
    pf::LowBuffer block(kSectionCodeWriterBlockSize);
    pf::CallSection(code.Get(), block.Get(), 0); // returns at once
}

TEST(SectionCodeWriterTest, SectionOfOnlyFinishedCodeHoldsItsFirstByteToo)
{
    pf::LowBuffer code(16, true);
    BYTE* bytes = code.As<BYTE>();
    pf::SectionCodeWriter writer(bytes, 16);
    const BYTE ret[] = {0x90, 0xC3};
    writer.PutBytes(ret, 2);
    // The first C3 is the writer's ret in place of the held 90; the second is the section's own
    // byte.
    EXPECT_EQ(Hex(bytes, 2), "C3 C3");
    ASSERT_TRUE(writer.Finish());
    EXPECT_EQ(Hex(bytes, 2), "90 C3");
}

// The frame around code that contributors write through the sink: the
// prologue's first byte is held back until the section is complete, and the
// section runs with ebp on the data block.
TEST(SectionCodeWriterTest, FrameAroundContributedCodeRunsOnTheDataBlock)
{
    pf::LowBuffer code(64, true);
    BYTE* bytes = code.As<BYTE>();
    pf::SectionCodeWriter writer(bytes, 64);
    writer.BeginFrame();
    // inc dword [ebp+4176]
    const BYTE increment[] = {0xFF, 0x85, 0x50, 0x10, 0x00, 0x00};
    writer.Code().PutBytes(increment, sizeof increment);
    writer.EndFrame();
    EXPECT_EQ(Hex(bytes, 3), "C3 8B EF");
    ASSERT_TRUE(writer.Finish());
    EXPECT_EQ(Hex(bytes, writer.Position()), "55 8B EF FF 85 50 10 00 00 5D C3");

    pf::LowBuffer block(kSectionCodeWriterBlockSize);
    pf::CallSection(code.Get(), block.Get(), 0);
    pf::CallSection(code.Get(), block.Get(), 0);
    // The cell starts at zero and each of the two calls adds one.
    EXPECT_EQ(*reinterpret_cast<int32_t*>(block.As<BYTE>() + 4176), 2);
}

TEST(SectionCodeWriterTest, EmptyFrameIsTheFiveByteSection)
{
    pf::LowBuffer code(16, true);
    pf::SectionCodeWriter writer(code.As<BYTE>(), 16);
    writer.BeginFrame();
    writer.EndFrame();
    ASSERT_TRUE(writer.Finish());
    EXPECT_EQ(Hex(code.As<BYTE>(), writer.Position()), "55 8B EF 5D C3");
}

// Code called from other generated code that keeps a counter in ebx across
// the call: the frame that saves ebx gives it back unchanged.
TEST(SectionCodeWriterTest, FrameSavingEbxGivesItBack)
{
    pf::LowBuffer inner(64, true);
    pf::SectionCodeWriter innerWriter(inner.As<BYTE>(), 64);
    innerWriter.BeginFrame(pf::SectionCodeWriter::Frame::kEbpEbx);
    const BYTE clobber[] = {0xBB, 0x99, 0x00, 0x00, 0x00}; // mov ebx,0x99
    innerWriter.Code().PutBytes(clobber, sizeof clobber);
    innerWriter.EndFrame();
    ASSERT_TRUE(innerWriter.Finish());
    // ebx is pushed after ebp and so popped before it; the other order would swap the two values.
    EXPECT_EQ(Hex(inner.As<BYTE>(), innerWriter.Position()), "55 53 8B EF BB 99 00 00 00 5B 5D C3");

    // mov ebx,5; mov esi,inner; call esi; mov [ebp+4176],ebx
    pf::LowBuffer outer(64, true);
    pf::SectionCodeWriter outerWriter(outer.As<BYTE>(), 64);
    outerWriter.BeginFrame();
    const uint32_t address = pf::Low32(inner.Get());
    // The inner section's address is split into bytes, lowest first, as the operand of mov esi.
    // The final store needs ebp as well as ebx intact after the call.
    const BYTE call[] = {0xBB, 0x05, 0x00, 0x00, 0x00, 0xBE, BYTE(address), BYTE(address >> 8),
        BYTE(address >> 16), BYTE(address >> 24), 0xFF, 0xD6, 0x89, 0x9D, 0x50, 0x10, 0x00, 0x00};
    outerWriter.Code().PutBytes(call, sizeof call);
    outerWriter.EndFrame();
    ASSERT_TRUE(outerWriter.Finish());

    pf::LowBuffer block(kSectionCodeWriterBlockSize);
    pf::CallSection(outer.Get(), block.Get(), 0);
    // Without the saved ebx this cell would hold 0x99 from the inner code.
    EXPECT_EQ(*reinterpret_cast<int32_t*>(block.As<BYTE>() + 4176), 5);
}

} // namespace
