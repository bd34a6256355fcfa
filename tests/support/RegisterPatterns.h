#pragma once
// Generated code run from a register state the test defines.
//
// pf::CallSection hands code whatever the host left in the registers it does
// not set itself: the xmm registers after a memcpy, say, differ from one
// processor (and one C library) to the next, so a code that reads a register
// it never wrote gives results that hold on one machine and not on another.
// Here a small entry stub first loads every xmm register, every general
// register but the ones the section entry sets (edi the data block, ecx the
// argument) and the arithmetic flags with one of two fixed patterns, then
// jumps to the code. A test that runs its code from both patterns on the same
// memory, and expects the same results, catches such a read on any machine.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/lowmem/LowMem.h"

namespace pf_test {

constexpr int kRegisterPatterns = 2;

// An entry into `code` from register pattern 0 or 1 (the x87 unit, the
// control word and the stack as pf::CallSection sets them). `code` must
// outlive it; what lies there is read at each call.
class PatternEntry {
public:
    PatternEntry(const void* code, int pattern);

    void Call(void* dataBlock, int32_t arg) const;

private:
    pf::LowBuffer m_stub;
};

// Memory the code writes: set back between the runs of CallSectionDefined and
// compared after them.
struct WrittenSpan {
    void* at;
    size_t size;
};

// Runs `code` from each register pattern in turn, the spans set back to what
// they held before each run, and fails the test (naming the first byte that
// differs) when the runs leave different bytes in them: the code read a
// register it never wrote, or memory outside the spans that changed between
// the runs. The spans are left as pattern 0's run left them. The code must
// write no memory outside the spans.
void CallSectionDefined(
    const void* code, void* dataBlock, int32_t arg, const std::vector<WrittenSpan>& written);

// The same for a data block that is the only memory the code writes.
void CallSectionDefined(const void* code, const pf::LowBuffer& dataBlock, int32_t arg);

} // namespace pf_test
