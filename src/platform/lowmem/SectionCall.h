#pragma once
// Entry from host code into a generated section.
//
// The section is entered as generated code expects it: edi holds the data
// block, ecx the integer argument, and the stack is as after a call from
// 16-byte aligned code (rsp % 16 == 8 at the first instruction). While it runs
// the x87 unit computes with 53-bit precision (control word 0x27F); the
// caller's control word is restored afterwards and the x87 register stack is
// left empty, whatever the code left on it. rbx, rbp and r12-r15 are saved
// around the code, so it may use ebx and ebp freely; MXCSR is passed through
// untouched.
#include <cstdint>

namespace pf {

// `code` and `dataBlock` must lie below 4 GiB (low blocks); the program stops
// otherwise. [audio] or [gui]
void CallSection(const void* code, void* dataBlock, int32_t arg);

} // namespace pf
