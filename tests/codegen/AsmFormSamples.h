// One sample statement per one-pass assembler form, with the bytes it must
// write and the long-mode disassembly those bytes must have (objdump, Intel
// syntax, blanks collapsed; "%T" stands for a jump's target in hex).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/mfc/String.h"

namespace asm_samples {

// Pairs one source statement per assembler form with the bytes and the long-mode disassembly it
// must yield. The grammar test assembles each text and compares the bytes; the instruction table
// test joins the bytes into one block, has it disassembled and compares the result with the last
// column. The names, offsets and table addresses below are the surroundings the texts refer to, so
// changing one of them also means changing the bytes and disassembly of the samples that use it.
struct SFormSample {
    // Counts from 1, so the matching row of kAsmForms is at form - 1.
    int form;
    const char* text;
    const char* bytes;       // hex, blank-separated; empty: writes nothing
    // Long mode shows address, stack and call registers at their 64-bit width, so "push ebp;" is
    // expected back as "push rbp" although the byte 55 is the same.
    const char* disassembly; // empty for the declaration
};

// The variable table the samples are written against.
inline const std::vector<CString> kNames = {"in0", "mono", "one", "out0", "mask"};
// Runs parallel to kNames: the offset at an index belongs to the name at that index. An offset is
// in bytes and a lane adds four each, so "mono[2]" is 16 + 2 * 4 = 24, which appears in the
// samples as 18 00 00 00.
inline const std::vector<int32_t> kOffsets = {64, 16, 96, 128, 4160};

// Table addresses the samples see for "table_sine" and "table_saw".
inline constexpr uint32_t kSineAddress = 0x12345678;
// Stored low byte first, so this address reads EF CD AB 00 in the code.
inline constexpr uint32_t kSawAddress = 0x00ABCDEF;

// Rows must stay in form order with no gaps, because the table test expects the sample at form - 1
// to carry that form number. A new form therefore needs its sample at the same position. The
// expected text is objdump's own spelling, not the source's: form 15 compares with predicate 1 and
// comes back as "cmpltps", and -1 in form 13 comes back as 0xffffffff. The last row is a
// declaration, which writes no bytes and so has nothing to disassemble.
inline const SFormSample kSamples[] = {
    {1, "add eax,ebx;", "03 C3", "add eax,ebx"},
    {2, "add esi,eax;", "03 F0", "add esi,eax"},
    {3, "addps xmm1,xmm0;", "0F 58 C8", "addps xmm1,xmm0"},
    {4, "addps xmm2,in0;", "0F 58 95 40 00 00 00", "addps xmm2,XMMWORD PTR [rbp+0x40]"},
    {5, "add eax,table_sine;", "05 78 56 34 12", "add eax,0x12345678"},
    {6, "add eax,mono[2];", "03 85 18 00 00 00", "add eax,DWORD PTR [rbp+0x18]"},
    {7, "andps xmm3,xmm4;", "0F 54 DC", "andps xmm3,xmm4"},
    {8, "andps xmm1,one;", "0F 54 8D 60 00 00 00", "andps xmm1,XMMWORD PTR [rbp+0x60]"},
    {9, "and dword ptr[eax+16],2147483647;", "81 A0 10 00 00 00 FF FF FF 7F",
        "and DWORD PTR [rax+0x10],0x7fffffff"},
    {10, "and eax,65535;", "25 FF FF 00 00", "and eax,0xffff"},
    {11, "call edi;", "FF D7", "call rdi"},
    {12, "call esi;", "FF D6", "call rsi"},
    {13, "cmp eax,-1;", "3D FF FF FF FF", "cmp eax,0xffffffff"},
    {14, "cmp ebx,0;", "81 FB 00 00 00 00", "cmp ebx,0x0"},
    {15, "cmpps xmm0,mono,1;", "0F C2 85 10 00 00 00 01", "cmpltps xmm0,XMMWORD PTR [rbp+0x10]"},
    {16, "dec eax;", "FF C8", "dec eax"},
    {17, "dec ebx;", "FF CB", "dec ebx"},
    {18, "divps xmm5,xmm6;", "0F 5E EE", "divps xmm5,xmm6"},
    {19, "fadd mono[2];", "D8 85 18 00 00 00", "fadd DWORD PTR [rbp+0x18]"},
    {20, "fild mono[1];", "DB 85 14 00 00 00", "fild DWORD PTR [rbp+0x14]"},
    {21, "fld [eax];", "D9 00", "fld DWORD PTR [rax]"},
    {22, "fld mono[0];", "D9 85 10 00 00 00", "fld DWORD PTR [rbp+0x10]"},
    {23, "fst mono[3];", "D9 95 1C 00 00 00", "fst DWORD PTR [rbp+0x1c]"},
    {24, "fstp mono[3];", "D9 9D 1C 00 00 00", "fstp DWORD PTR [rbp+0x1c]"},
    {25, "fistp in0[1];", "DB 9D 44 00 00 00", "fistp DWORD PTR [rbp+0x44]"},
    {26, "inc [eax];", "FF 00", "inc DWORD PTR [rax]"},
    {27, "jnz 16;", "0F 85 10 00 00 00", "jne %T"},
    {28, "jz 10;", "0F 84 0A 00 00 00", "je %T"},
    {29, "jl 0;", "0F 8C 00 00 00 00", "jl %T"},
    {30, "jg 1;", "0F 8F 01 00 00 00", "jg %T"},
    {31, "maxps xmm7,in0;", "0F 5F BD 40 00 00 00", "maxps xmm7,XMMWORD PTR [rbp+0x40]"},
    {32, "minps xmm0,in0;", "0F 5D 85 40 00 00 00", "minps xmm0,XMMWORD PTR [rbp+0x40]"},
    {33, "mov eax,mono[1];", "8B 85 14 00 00 00", "mov eax,DWORD PTR [rbp+0x14]"},
    {34, "mov mono[2],eax;", "89 85 18 00 00 00", "mov DWORD PTR [rbp+0x18],eax"},
    {35, "mov ebx,eax;", "8B D8", "mov ebx,eax"},
    {36, "mov edi,dword ptr[ebp+eax*4+16];", "8B BC 85 10 00 00 00", "mov edi,DWORD PTR [rbp+rax*4+0x10]"},
    {37, "movaps dword ptr[ebp+eax*8+32],xmm1;", "0F 29 8C C5 20 00 00 00",
        "movaps XMMWORD PTR [rbp+rax*8+0x20],xmm1"},
    {38, "movaps xmm0,xmm1;", "0F 28 C1", "movaps xmm0,xmm1"},
    {39, "movaps dword ptr[esi+48],xmm2;", "0F 29 96 30 00 00 00", "movaps XMMWORD PTR [rsi+0x30],xmm2"},
    {40, "movaps xmm0,in0;", "0F 28 85 40 00 00 00", "movaps xmm0,XMMWORD PTR [rbp+0x40]"},
    {41, "movaps mono,xmm3;", "0F 29 9D 10 00 00 00", "movaps XMMWORD PTR [rbp+0x10],xmm3"},
    {42, "mov eax,[eax];", "8B 00", "mov eax,DWORD PTR [rax]"},
    {43, "mov eax,5;", "B8 05 00 00 00", "mov eax,0x5"},
    {44, "mov ebp,4096;", "BD 00 10 00 00", "mov ebp,0x1000"},
    {45, "mov edi,eax;", "8B F8", "mov edi,eax"},
    {46, "mov edi,100;", "BF 64 00 00 00", "mov edi,0x64"},
    {47, "mov esi,-2;", "BE FE FF FF FF", "mov esi,0xfffffffe"},
    {48, "mov ebp,eax;", "8B E8", "mov ebp,eax"},
    {49, "mov ebp,edi;", "8B EF", "mov ebp,edi"},
    {50, "mov ebp,esi;", "8B EE", "mov ebp,esi"},
    {51, "mulps xmm1,xmm2;", "0F 59 CA", "mulps xmm1,xmm2"},
    {52, "mulps xmm4,mono;", "0F 59 A5 10 00 00 00", "mulps xmm4,XMMWORD PTR [rbp+0x10]"},
    {53, "push ebp;", "55", "push rbp"},
    {54, "push esi;", "56", "push rsi"},
    {55, "push eax;", "50", "push rax"},
    {56, "push ebx;", "53", "push rbx"},
    {57, "pop ebp;", "5D", "pop rbp"},
    {58, "pop esi;", "5E", "pop rsi"},
    {59, "pop eax;", "58", "pop rax"},
    {60, "pop ebx;", "5B", "pop rbx"},
    {61, "rcpps xmm2,xmm3;", "0F 53 D3", "rcpps xmm2,xmm3"},
    {62, "ret;", "C3", "ret"},
    {63, "shl eax,2;", "C1 E0 02", "shl eax,0x2"},
    {64, "shl mono[1],3;", "C1 A5 14 00 00 00 03", "shl DWORD PTR [rbp+0x14],0x3"},
    {65, "subps xmm0,xmm7;", "0F 5C C7", "subps xmm0,xmm7"},
    {66, "subps xmm6,in0;", "0F 5C B5 40 00 00 00", "subps xmm6,XMMWORD PTR [rbp+0x40]"},
    {67, "xorps xmm0,xmm0;", "0F 57 C0", "xorps xmm0,xmm0"},
    {68, "float one=1.0;", "", ""},
};

} // namespace asm_samples
