// Entry thunk from System V host code into a generated section.
//
//   void PfSectionEntry(const void* code, uint32_t dataBlock, int32_t arg)
//   rdi = code, esi = data block (below 4 GiB), edx = integer argument
//
// The section sees edi = data block, ecx = argument, a stack aligned as after
// an ordinary call, and x87 control word 0x27F (53-bit precision, as 32-bit
// Windows programs ran). It may change any general register and any flag.

    .intel_syntax noprefix
#include "platform/lowmem/SectionEntryFrame.inc"
    .text
    .globl PfSectionEntry
    .type PfSectionEntry, @function
    .p2align 4
PfSectionEntry:
    .cfi_startproc
    // No frame pointer: the code may overwrite rbp, so everything after the
    // call is addressed from rsp, which the code gives back by its "ret".
    PF_PUSH_CALLEE_SAVED
    // One slot for the caller's control word; it also brings rsp back to a
    // multiple of 16 for the call below.
    sub rsp, 8
    .cfi_def_cfa_offset 64
    fnstcw word ptr [rsp]
    fldcw word ptr [rip + SectionControlWord]
    mov rax, rdi
    mov edi, esi
    mov ecx, edx
    call rax
    // Code that left values on the x87 stack must not leave them to the host.
    fninit
    fldcw word ptr [rsp]
    add rsp, 8
    .cfi_def_cfa_offset 56
    PF_POP_CALLEE_SAVED
    ret
    .cfi_endproc
    .size PfSectionEntry, . - PfSectionEntry

    .section .rodata
    .p2align 1
SectionControlWord:
    .word 0x27F

    .section .note.GNU-stack, "", @progbits
