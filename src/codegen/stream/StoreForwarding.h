// Store forwarding for generated per-sample code.
//
// Each component of a section stores its output into its slot of the data
// block, and the next component loads it back: on the chain from a voice's
// state to its output every such pair costs a store-to-load round trip
// through memory, several cycles that a register would not. The pass reads
// later packed operands of a stored slot from the register it was stored
// from while nothing has written that register, and otherwise from a copy
// made right after the store in one of xmm8 to xmm13, which the assemblers
// never name (their forms carry no REX prefix); a general register's load
// of one lane takes the lane from such a register ("movd", after "pshufd"
// into xmm15 for lanes 1 to 3). The stores stay, so everything else that
// reads the block sees what it saw. xmm14 is left alone: Poly to Mono keeps
// its sum there across the calls of the voice code.
//
// Table reads written lane by lane (four times "mov eax,slot[lane]",
// "add eax,<table>" and a load through [eax]) become two 64-bit moves of
// the slot's lanes into r11, from the register holding the slot or from the
// slot, and four loads at [r11d+<table>] (with an address-size prefix, so
// the address wraps at 32 bits as "add eax" does), where nothing jumps into
// them and eax is written again before it is read; nothing that runs after
// the code reads eax.
//
// A register holds a slot from its store until the slot is written
// otherwise, until anything writes memory other than a slot through ebp,
// ebp changes, a call (the callee may use any register), or a jump target
// that a path without it reaches; a register of xmm0 to xmm7 also until an
// instruction writes it. Code the pass does not know instruction by
// instruction is left as it is. The pass moves instructions, so it rewrites
// the jumps inside the code; the code must not contain jumps or calls that
// leave it.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/mfc/Types.h"

namespace pf {

// The code of `size` bytes at `code` with its stores forwarded, in `out`;
// false (and `out` untouched) when it holds an instruction the pass does not
// know, a jump that leaves it, or nothing to forward. The code is one body
// without its frame: it is entered at its first byte and leaves at its end
// or through "ret". [any]
bool ForwardStoredSlots(const BYTE* code, size_t size, std::vector<BYTE>& out);

} // namespace pf
