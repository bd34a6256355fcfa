// What the passes over generated per-sample code share (StoreForwarding.h,
// VoiceBlockLoop.h): the decoder that reads the code instruction by
// instruction and says what each one does to the data block's slots, the
// general registers and memory, and the rewriting that reads stored slots
// from registers.
//
// The decoder knows the instruction forms the assemblers write and a few
// more; anything else makes the whole code unknown. Every address is below
// 2 GiB and every instruction is the 32-bit form the assemblers write: a REX
// prefix is unknown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/mfc/Types.h"

namespace pf {
namespace slot_code {

constexpr int kEax = 0;
constexpr int kEcx = 1;
constexpr int kEsp = 4;
constexpr int kEbp = 5;
constexpr int32_t kSlotBytes = 16;
constexpr int kHeldCount = 8;  // xmm0 to xmm7, the registers generated code names
constexpr int kSpareCount = 7; // xmm8 to xmm14, which only the passes name
constexpr int kScratch = 7;    // xmm15 (8 + 7): a lane on its way to a general register
constexpr int kGatherGpr = 3;  // r11 (8 + 3): lanes on their way to table addresses

enum class Kind : uint8_t {
    Plain,      // writes no memory but the stack, and neither ebp nor esp otherwise
    SlotRead,   // reads a whole slot at [ebp+disp] as its packed source operand
    LaneRead,   // "mov r32,[ebp+disp]": one lane of a slot into a general register
    SlotStore,  // "movaps [ebp+disp],xmm"
    SlotWrite,  // any other write at [ebp+disp]
    Wild,       // writes other memory, changes ebp, or calls
    Jump,       // conditional, rel32
    JumpAlways, // rel32
    Return,
};

// A memory operand other than the stack's.
struct Memory {
    int base = -1;     // general register; -1 for none (an absolute address)
    int index = -1;    // general register; -1 for none
    bool read = false; // the instruction reads it
    bool written = false;
};

struct Insn {
    size_t at = 0;
    int length = 0;
    Kind kind = Kind::Plain;
    BYTE prefix = 0;          // 66 or F3 before 0F; 0 without
    BYTE opcode = 0;          // the byte after 0F, or the one-byte opcode
    int reg = 0;              // the mode byte's reg field
    int32_t disp = 0;         // the slot of SlotRead, SlotStore and SlotWrite; LaneRead's address
    int32_t imm = 0;          // a 32-bit immediate, where the form has one
    int immLength = 0;        // bytes after the memory operand
    size_t target = 0;        // where a jump goes, as an offset into the code
    int xmmWritten = -1;      // the register of xmm0 to xmm7 it writes; -1 for none
    uint8_t xmmRead = 0;      // registers of xmm0 to xmm7 read, one bit each
    bool x87 = false;         // an x87 instruction
    bool memoryAtEax = false; // its memory operand is [eax]: no SIB, no displacement
    bool slotRead = false;    // reads memory at [ebp+disp] (disp set)
    int width = 4;            // bytes of its memory operand: 4, 8 or 16
    uint8_t gprRead = 0;      // general registers read, one bit each (eax = bit 0)
    uint8_t gprWritten = 0;
    Memory memory; // a memory operand other than a slot; none: no access
};

// The code decoded, every jump landing on an instruction or at the end;
// false when an instruction is unknown or truncated, or a jump lands
// elsewhere. `indexAt` holds the instruction index at each byte offset
// (size + 1 entries, -1 inside an instruction).
bool Decode(const BYTE* code, size_t size, std::vector<Insn>& insns, std::vector<int>& indexAt);

// The slot a lane address lies in: slots start at multiples of 16.
int32_t SlotOf(int32_t disp);
// The last slot the instruction's operand at [ebp+disp] touches (the first
// is SlotOf(disp)).
int32_t LastSlotOf(const Insn& insn);

// The decoded code and what rewriting it needs to know.
struct Program {
    const BYTE* code = nullptr;
    size_t size = 0;
    std::vector<Insn> insns;
    std::vector<int> indexAt;
    std::vector<bool> isTarget;      // jumped to
    std::vector<bool> joinsBackward; // jumped to from later in the code
    std::vector<int> lastReads;      // per store: the last read of its slot before it is written again
};

// Decodes and prepares `code`; false as Decode.
bool MakeProgram(const BYTE* code, size_t size, Program& program);

// A slot that a spare register holds when the code is entered, and that the
// code must leave in it at its end (the loop-carried values of a block loop).
struct Home {
    int32_t slot = 0;
    int spare = 0; // 0 for xmm8
};

// Instructions [first, end) that a jump over them makes conditional and
// that give the same results every time they run within a call of the
// code: they run only the first time. r12 says whether they ran; the caller
// clears it.
struct Once {
    size_t first = 0;
    size_t end = 0;
};

// How to rewrite: the spare registers copies may take, the homes and the
// stretches of code that run once.
struct Setup {
    // Copies take xmm8 up to this many; by default xmm14 is left alone, for
    // Poly to Mono's sum across the calls of the voice code.
    int spareCount = kSpareCount - 1;
    std::vector<Home> homes;
    std::vector<Once> once;
};

struct Outcome {
    int forwarded = 0;          // reads taken from registers
    std::vector<bool> homeKept; // per home: still in its register at the end
};

// Rewrites the program into `bytes` (reads of stored slots from registers,
// gathered table reads, jumps re-aimed); a home register is never taken for
// another copy and is refreshed at each store of its slot.
Outcome Rewrite(const Program& program, const Setup& setup, std::vector<BYTE>& bytes);

} // namespace slot_code
} // namespace pf
