// Entry thunk from System V host code into a generated section, once per
// audio block.
//
//   void PfSectionBlockEntry(const void* code, uint32_t dataBlock,
//                            int32_t frames, const SectionGather* gathers,
//                            int32_t gatherCount)
//   rdi = code, esi = data block (below 4 GiB), edx = frames (> 0),
//   rcx = gathers ({source, target} pairs of 16 bytes), r8d = their count
//
// Each frame the section sees edi = data block, ecx = frame index, a stack
// aligned as after an ordinary call and x87 control word 0x27F. The loop
// keeps its state in r12 to r15 and two stack slots: generated code has no
// REX prefixes, so it cannot reach r8 to r15, and the trampolines it calls
// keep the callee-saved registers.

    .intel_syntax noprefix
#include "platform/lowmem/SectionEntryFrame.inc"
    .text
    .globl PfSectionBlockEntry
    .type PfSectionBlockEntry, @function
    .p2align 4
PfSectionBlockEntry:
    .cfi_startproc
    PF_PUSH_CALLEE_SAVED
    // [rsp] the caller's control word, [rsp+8] frames, [rsp+16] gather
    // count; rsp is a multiple of 16 for the calls below.
    sub rsp, 24
    .cfi_def_cfa_offset 80
    fnstcw word ptr [rsp]
    fldcw word ptr [rip + BlockControlWord]
    mov r12, rdi
    mov r13d, esi
    mov dword ptr [rsp + 8], edx
    mov r15, rcx
    mov dword ptr [rsp + 16], r8d
    xor r14d, r14d
.Lframe:
    mov edi, r13d
    mov ecx, r14d
    call r12
    // Lane 0 of every gather's source into its target at the frame index.
    mov rbp, r15
    mov ebx, dword ptr [rsp + 16]
.Lgather:
    test ebx, ebx
    jz .Lnext
    mov rax, qword ptr [rbp]
    mov eax, dword ptr [rax]
    mov rdx, qword ptr [rbp + 8]
    mov dword ptr [rdx + 4 * r14], eax
    add rbp, 16
    dec ebx
    jmp .Lgather
.Lnext:
    inc r14d
    cmp r14d, dword ptr [rsp + 8]
    jl .Lframe
    // Code that left values on the x87 stack must not leave them to the host.
    fninit
    fldcw word ptr [rsp]
    add rsp, 24
    .cfi_def_cfa_offset 56
    PF_POP_CALLEE_SAVED
    ret
    .cfi_endproc
    .size PfSectionBlockEntry, . - PfSectionBlockEntry

    .section .rodata
    .p2align 1
BlockControlWord:
    .word 0x27F

    .section .note.GNU-stack, "", @progbits
