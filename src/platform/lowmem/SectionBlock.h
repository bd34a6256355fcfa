#pragma once
// Entry from host code into a generated section for a whole audio block.
//
// The section is called once per frame as CallSection calls it (edi the data
// block, ecx the frame's index in the block, 0 for the first frame), but the
// registers, the x87 control word (0x27F while the block runs) and the stack
// alignment are set up once for the block, not once per frame. After each
// frame the first lane (32 bits) of every gather's source is copied to
// `target[frame]`: the audio outputs' channel buffers.
//
// The x87 register stack is emptied once, after the last frame: sections
// leave it balanced frame by frame. MXCSR is passed through untouched.
#include <cstdint>

namespace pf {

struct SectionGather {
    const float* source; // a value slot in the data block
    float* target;       // frames floats
};

// `code` and `dataBlock` must lie below 4 GiB (low blocks); the program stops
// otherwise. Nothing is called for frames <= 0. [audio] or [gui]
void RunSectionBlock(const void* code, void* dataBlock, int frames, const SectionGather* gathers,
                     int gatherCount);

} // namespace pf
