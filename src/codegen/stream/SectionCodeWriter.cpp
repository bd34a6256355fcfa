/*
 * Emits a section's machine code while keeping its first byte back. The first code to arrive goes
 * through PutBytes, which saves its leading byte in m_heldByte and puts a ret in its place; later
 * code goes straight to the sink. Finish swaps the saved byte in if everything fitted. So the
 * prologue or other first code must precede any use of Code(), and Finish comes last.
 */
#include "codegen/stream/SectionCodeWriter.h"

#include <cassert>

#include "codegen/assemblers/OnePassAssembler.h"
#include "platform/lowmem/LowMem.h"

namespace pf {
namespace {

constexpr BYTE kRet = 0xC3;

// The frame has no variables.
const CStringArray kNoNames;
const std::vector<int32_t> kNoOffsets;

} // namespace

SectionCodeWriter::SectionCodeWriter(BYTE* buffer, size_t capacity)
    : m_buffer(LowWritable(buffer)), m_sink(m_buffer, capacity)
{
    if (capacity > 0)
        __atomic_store_n(m_buffer, kRet, __ATOMIC_RELEASE);
}

void SectionCodeWriter::BeginFrame(Frame frame)
{
    m_frame = frame;
    Assemble("push ebp;", kNoNames, kNoOffsets);
    if (frame == Frame::kEbpEbx)
        Assemble("push ebx;", kNoNames, kNoOffsets);
    Assemble("mov ebp,edi;", kNoNames, kNoOffsets);
}

void SectionCodeWriter::EndFrame()
{
    // ebx was pushed last, so it is popped first.
    if (m_frame == Frame::kEbpEbx)
        Assemble("pop ebx;", kNoNames, kNoOffsets);
    Assemble("pop ebp;", kNoNames, kNoOffsets);
    Assemble("ret;", kNoNames, kNoOffsets);
}

namespace {

void PutDisp(CodeSink& sink, std::initializer_list<BYTE> bytes, uint32_t value)
{
    for (BYTE b : bytes)
        sink.Put8(b);
    sink.Put32(value);
}

} // namespace

void SectionCodeWriter::BeginFrameLoop(int32_t indexOffset)
{
    PutDisp(Code(), {0x89, 0x8D}, uint32_t(indexOffset)); // mov [ebp+index],ecx
    // Taken after the store: later passes enter at the reload, EndFrameLoop having stored the new
    // index. One m_loopTop means frame loops cannot nest.
    m_loopTop = m_sink.Position();
    PutDisp(Code(), {0x8B, 0x8D}, uint32_t(indexOffset)); // mov ecx,[ebp+index]
}

void SectionCodeWriter::EndFrameLoop(
    int32_t indexOffset, int32_t endOffset, const std::vector<FrameGather>& gathers)
{
    CodeSink& code = Code();
    // The frame's code may have changed ecx, so the index is reloaded; the copies below overwrite
    // eax.
    PutDisp(code, {0x8B, 0x8D}, uint32_t(indexOffset)); // mov ecx,[ebp+index]
    for (const FrameGather& gather : gathers) {
        PutDisp(code, {0x8B, 0x85}, uint32_t(gather.offset)); // mov eax,[ebp+offset]
        PutDisp(code, {0x89, 0x04, 0x8D}, gather.target);     // mov [ecx*4+target],eax
    }
    code.Put16(0xC1FF);                                 // inc ecx
    PutDisp(code, {0x89, 0x8D}, uint32_t(indexOffset)); // mov [ebp+index],ecx
    PutDisp(code, {0x3B, 0x8D}, uint32_t(endOffset));   // cmp ecx,[ebp+end]
    // The displacement counts from the end of this 6-byte jump: top at 20, jump at 100 gives 20 -
    // 106 = -86.
    PutDisp(code, {0x0F, 0x8C}, uint32_t(int64_t(m_loopTop) - int64_t(code.Position() + 6))); // jl top
}

void SectionCodeWriter::Assemble(
    const CString& text, const CStringArray& names, const std::vector<int32_t>& offsets)
{
    if (m_sink.Position() > 0) {
        AssembleSection(text, names, offsets, m_sink);
        return;
    }
    // Assembled straight into the sink, the first text would overwrite the ret at byte 0 too
    // early.
    CodeSink code = CodeSink::Growable();
    AssembleSection(text, names, offsets, code);
    PutBytes(code.Data(), code.Position());
}

void SectionCodeWriter::PutBytes(const void* bytes, size_t count)
{
    if (count == 0)
        return;
    if (m_sink.Position() > 0) {
        m_sink.PutBytes(bytes, count);
        return;
    }
    const BYTE* code = static_cast<const BYTE*>(bytes);
    m_heldByte = code[0];
    m_sink.Put8(kRet);
    m_sink.PutBytes(code + 1, count - 1);
}

CodeSink& SectionCodeWriter::Code()
{
    assert(m_sink.Position() > 0 && "contributors write after the section's first byte");
    return m_sink;
}

bool SectionCodeWriter::Finish()
{
    if (m_sink.Overflowed())
        return false;
    // Release: a thread that sees byte 0 sees every byte before it.
    if (m_heldByte >= 0)
        __atomic_store_n(m_buffer, BYTE(m_heldByte), __ATOMIC_RELEASE);
    // A section without code also gives true, with m_heldByte still -1 and nothing swapped in.
    return true;
}

} // namespace pf
