// Shared body of the host-call trampolines (Trampoline.h has the contract).
//
// Entered from a stub's "call qword ptr [rip+10]", so on entry:
//   [rsp]          address of the stub's byte 6 (rounds down to the stub)
//   [rsp+8]        return address into the generated code
//   [rsp+16+8k]    stack argument k (low 32 bits of the slot)
//   ecx            the generated code's ecx
// The stub record: +24 context, +32 function, +40 number of stack arguments.

    .intel_syntax noprefix
    .text
    .globl PfTrampolineDispatch
    .type PfTrampolineDispatch, @function
    .p2align 4
PfTrampolineDispatch:
    .cfi_startproc
    push rbp
    .cfi_def_cfa_offset 16
    .cfi_offset rbp, -16
    mov rbp, rsp
    .cfi_def_cfa_register rbp
    push rcx
    push rdx
    push rsi
    push rdi
    push r8
    push r9
    push r10
    push r11
    // 512 bytes of fxsave area, 16-byte aligned; the call below then starts
    // from a 16-byte aligned rsp.
    and rsp, -64
    sub rsp, 512
    fxsave64 [rsp]
    fninit
    cld
    mov r11, qword ptr [rbp + 8]
    and r11, -16
    mov esi, ecx
    xor edx, edx
    xor ecx, ecx
    xor r8d, r8d
    xor r9d, r9d
    mov eax, [r11 + 40]
    test eax, eax
    jz 1f
    mov edx, [rbp + 24]
    cmp eax, 1
    je 1f
    mov ecx, [rbp + 32]
    cmp eax, 2
    je 1f
    mov r8d, [rbp + 40]
    cmp eax, 3
    je 1f
    mov r9d, [rbp + 48]
1:
    mov rdi, qword ptr [r11 + 24]
    call qword ptr [r11 + 32]
    fxrstor64 [rsp]
    lea rsp, [rbp - 64]
    pop r11
    pop r10
    pop r9
    pop r8
    pop rdi
    pop rsi
    pop rdx
    pop rcx
    pop rbp
    .cfi_def_cfa rsp, 8
    // Drop the stub's own return address and go back to the generated code.
    lea rsp, [rsp + 8]
    ret
    .cfi_endproc
    .size PfTrampolineDispatch, . - PfTrampolineDispatch

    .section .note.GNU-stack, "", @progbits
