/*
 * Writes a section of machine code into a buffer whose byte 0 stays a ret until everything else is
 * in place, so that a call arriving meanwhile returns at once. The real first byte is held back in
 * m_heldByte and the rest goes straight into the buffer. BeginFrame comes first, then the body and
 * EndFrame, and last Finish, which stores the held byte.
 */
#include "codegen/SectionCodeWriter.h"

#include <cassert>

#include "codegen/OnePassAssembler.h"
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

// Pops in the reverse order of BeginFrame's pushes, according to the frame stored there.
void SectionCodeWriter::EndFrame()
{
    if (m_frame == Frame::kEbpEbx)
        Assemble("pop ebx;", kNoNames, kNoOffsets);
    Assemble("pop ebp;", kNoNames, kNoOffsets);
    Assemble("ret;", kNoNames, kNoOffsets);
}

void SectionCodeWriter::Assemble(
    const CString& text, const CStringArray& names, const std::vector<int32_t>& offsets)
{
    if (m_sink.Position() > 0) {
        AssembleSection(text, names, offsets, m_sink);
        return;
    }
    // The first piece is assembled aside, because its first byte must not reach the buffer yet.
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
    // After "push ebp;", 0x55 is held and the buffer gets just 0xC3.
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

// On overflow byte 0 stays a ret, so calling the section does nothing.
bool SectionCodeWriter::Finish()
{
    if (m_sink.Overflowed())
        return false;
    // Release: a thread that sees byte 0 sees every byte before it.
    if (m_heldByte >= 0)
        __atomic_store_n(m_buffer, BYTE(m_heldByte), __ATOMIC_RELEASE);
    return true;
}

} // namespace pf
