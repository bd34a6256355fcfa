// The block form of a poly section's voice code: one call runs the voice
// code for every frame of a stretch of the audio block on one sound
// process, instead of one call per frame.
//
// The voice code as written computes one frame of the process's four voices
// from the state in its data block. The block form runs it in a loop with
// ecx = the first frame up to the end frame (a cell the caller writes), and
// after each frame adds the section's output, masked by the lanes holding a
// voice, to that frame's sum (16 bytes per frame from the first; the sum
// the first operand, as a running sum in a register would be). Inside the
// loop the stores are forwarded as in StoreForwarding.h, and besides:
// - values that one frame stores and the next reads back (filter and
//   oscillator state) stay in spare registers across the frames, loaded
//   once per call (their homes);
// - code that a jump skips on some frames and that gives the same results
//   each time it runs (from values nothing in the voice code writes, such
//   as a filter's coefficients every fourth frame) runs only the first
//   time within the call.
// Every store stays, so after each frame the data block holds what the code
// as written leaves there.
//
// The frames of one process then run back to back before the next
// process's: that is only the same sound when nothing else writes the
// process's data block during the stretch and the voice code reads nothing
// that other code writes meanwhile. The caller makes sure of the first (no
// other section runs on the process); the form is refused for code that
// calls out, returns early, writes memory outside its data block, changes
// ebp, or reads memory outside its data block other than through an
// address formed from one of the read-only ranges given (the engine's
// tables).
//
// Registers: the block form keeps its frame in r8, the sum's address in r9,
// the end in r10, whether the run-once code ran in r12, and saves rcx and
// r12; the voice code never names r8 to r15 or xmm8 to xmm15.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/mfc/Types.h"

namespace pf {

// Where the block form finds the section's values and puts its sums, and
// what else it may read.
struct VoiceBlockPlace {
    int32_t polyOffset = 0; // the section's output, summed
    int32_t maskOffset = 0; // the lanes holding a voice
    uint32_t endCell = 0;   // address of the frame the stretch ends before (32 bits)
    uint32_t sums = 0;      // address of the first frame's sum, 16-byte aligned
    // Address ranges [first, last) that nothing writes while code runs.
    std::vector<std::pair<uint32_t, uint32_t>> readOnly;
    // At most this many values stay in registers across the frames.
    int maxHomes = 4;
};

// The block form of the voice code of `size` bytes at `code` (one body
// without its frame, entered at its first byte and left at its end), for
// the frame that saves ebp and ebx, in `out`; false (and `out` untouched)
// when the code is refused. It is entered with ebp = edi = the data block
// and ecx = the first frame, and leaves ecx as it found it. [any]
bool BuildVoiceBlockLoop(const BYTE* code, size_t size, const VoiceBlockPlace& place, std::vector<BYTE>& out);

} // namespace pf
