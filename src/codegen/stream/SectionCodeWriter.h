// SectionCodeWriter: writes one generated section into its executable buffer
// so that the buffer keeps returning at once until the section is complete.
//
// Every owner of a section (the engine's own section, the audio outputs, the
// section compile driver, Poly to Mono) writes through it:
// - the constructor makes byte 0 "ret" (C3), so a call during the rebuild
//   does nothing;
// - BeginFrame assembles the prologue "push ebp;" "mov ebp,edi;" (the data
//   block arrives in edi and is addressed through ebp), EndFrame the
//   epilogue "pop ebp;" "ret;"; a section called from other generated code
//   that keeps a value in ebx across the call (Poly to Mono's voice code)
//   takes the frame that saves ebx as well ("push ebp;" "push ebx;"
//   "mov ebp,edi;" ... "pop ebx;" "pop ebp;" "ret;"); owners with a frame of
//   their own assemble it through Assemble;
// - between them the contributors write their code through Code() at the
//   current position;
// - Finish writes byte 0 last, after every other byte, and only when the
//   whole section fitted.
// A section entered once per block rather than once per frame wraps its
// code between BeginFrameLoop and EndFrameLoop, inside the frame: the code
// then runs for every frame of the block, ecx the frame's index, and lane 0
// of given slots goes into arrays at the frame's index after each frame.
// A section that did not fit is never run: byte 0 stays C3 and Finish answers
// false, so that the owner reports with its own message.
//
// The buffer is given by its executable address, where the section runs;
// the writer writes through its writable view (pf::LowWritable), so code
// pages are never writable and executable at once. The sink's bytes lie in
// that view: an address that code holds is never taken from the sink.
//
// The buffer must not be called from another thread before the constructor
// has run (it may hold anything until then); afterwards it may be, at any
// time. [any]
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/lowmem/CodeSink.h"
#include "platform/mfc/Collections.h"
#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

namespace pf {

class SectionCodeWriter {
public:
    // The registers the frame saves: ebp, or ebp and ebx.
    enum class Frame { kEbp, kEbpEbx };

    // Makes byte 0 of the buffer (its executable address) "ret" (C3) before
    // anything else is written.
    SectionCodeWriter(BYTE* buffer, size_t capacity);
    SectionCodeWriter(const SectionCodeWriter&) = delete;
    SectionCodeWriter& operator=(const SectionCodeWriter&) = delete;

    // The prologue and the epilogue, through the one-pass assembler; the
    // epilogue restores what the last prologue saved.
    void BeginFrame(Frame frame = Frame::kEbp);
    void EndFrame();

    // The loop over the frames of a block, entered with ecx = 0: the frame
    // index is kept in the data block at `indexOffset` (components cannot
    // lose it) and given to the code in ecx; the loop ends before the frame
    // at `endOffset` of the data block (one frame at least). Each frame ends
    // by copying the 32 bits at each gather's `offset` of the block to its
    // `target` (a low array of floats) at the frame's index.
    struct FrameGather {
        int32_t offset;
        uint32_t target;
    };
    void BeginFrameLoop(int32_t indexOffset);
    void EndFrameLoop(int32_t indexOffset, int32_t endOffset, const std::vector<FrameGather>& gathers);

    // AssembleSection at the current position.
    void Assemble(const CString& text, const CStringArray& names, const std::vector<int32_t>& offsets);
    // Appends finished code (a code block's stage code, for one).
    void PutBytes(const void* bytes, size_t count);

    // The sink at the current position for code that contributors write
    // themselves. Only after the first byte of the section (the prologue's):
    // byte 0 is written by Finish alone.
    CodeSink& Code();

    size_t Position() const { return m_sink.Position(); }
    bool Overflowed() const { return m_sink.Overflowed(); }

    // Completes the section: unless something overflowed, writes byte 0
    // (after every other byte) and gives true. After an overflow byte 0
    // stays "ret", so the section is never run, and it gives false.
    bool Finish();

private:
    BYTE* m_buffer; // the writable view
    CodeSink m_sink;
    int m_heldByte = -1; // byte 0 of the code, written by Finish; -1 while none
    Frame m_frame = Frame::kEbp;
    size_t m_loopTop = 0; // where each frame of the frame loop starts
};

} // namespace pf
