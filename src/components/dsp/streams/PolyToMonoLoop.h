// Poly to Mono's loop in the main section with the lane forms
// (codegen/assemblers/ProcessorFeatures.h): what it contributes to the per-sample code
// of the section it feeds, written as machine code.
//
// Per frame it either
// - walks the registered sound processes once, from the last to the first,
//   calling the voice code on each and adding each output masked by its
//   active lanes into a sum in xmm14, which no voice code names, then adds
//   the sum's four lanes pairwise (the frame form); or
// - when the block cell says the voice code has a block form
//   (codegen/stream/VoiceBlockLoop.h) and the host has written where the frames it
//   runs now end into the main data block (engine/SoundProcess.h): at frame 0,
//   and whenever the frames computed so far are used up, calls the block
//   form on each process for the next stretch of at most kStretch frames,
//   the sums going into the block cells; every frame then takes its sum
//   from its cell, leaving 0 there for the next stretch, and adds its four
//   lanes pairwise (the block form). Every frame of a stretch runs: the
//   host runs the frames it told of.
// The total goes into every lane of the Mono output. The processes' sums
// and the lanes are added in the same order both ways, so the two forms
// give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/lowmem/CodeSink.h"
#include "platform/mfc/Types.h"

namespace pf {

// What the block form of the loop keeps between frames, in low memory: its
// address is written into the code.
struct PolyBlockCells {
    static constexpr int kStretch = 128; // frames per call of the block form

    uint32_t blockForm; // nonzero while the block form may run [any] (engine lock held to write)
    int32_t first;      // the stretch's first frame
    int32_t end;        // the frame after its last (the block form's end cell)
    int32_t unused;     // the sums start 16 bytes in
    float sums[kStretch][4]; // per frame from the first: the masked outputs added
};
static_assert(sizeof(PolyBlockCells) % 16 == 0 && offsetof(PolyBlockCells, sums) == 16,
    "the sums are 16-byte aligned in a 16-byte aligned block");

struct PolyLoopAddresses {
    const void* mainBlock = nullptr; // the main section's data block
    const void* voiceCode = nullptr; // the frame form
    const void* blockCode = nullptr; // the block form
    const void* processCount = nullptr;
    const void* processBlocks = nullptr; // uint32_t per process
    const PolyBlockCells* cells = nullptr;
    int32_t polyOffset = 0; // in the voice data blocks
    int32_t maskOffset = 0;
    int32_t monoOffset = 0;     // in the main data block
    int32_t blockEndOffset = 0; // in the main data block: where the frames running end, 0 when not told
};

// Writes the loop at the sink's position; false, with nothing written, when
// an address does not fit in the code (see pf::FormatCodeAddress). [any]
bool WriteLaneFormLoop(const PolyLoopAddresses& at, CodeSink& code);

} // namespace pf
