// The statement forms of the one-pass assembler and the bytes each writes.
//
// One row per form, in the order the grammar tries them (row i is form i + 1);
// the grammar's emitting action and the tests read the same rows, so the
// length a form is measured at and the bytes it writes cannot disagree.
//
// Every form has one fixed length. Generated code runs in long mode with
// every address below 2 GiB, where these bytes mean what they meant in
// 32-bit code, except the one-byte "dec reg" forms (REX prefixes in long
// mode): "dec eax;" and "dec ebx;" are written FF C8 and FF CB.
#pragma once

#include <cstdint>

#include "platform/mfc/Types.h"

// How a form's bytes are made from its opcode bytes and operand captures.
// D and S are xmm register numbers, N a signed number, X and K a displacement
// and a scale, P a predicate, I a lane index, T a table address; "off" is the
// variable's data offset, "lane" off + 4 x I.
enum class EAsmEncoding : uint8_t {
    Fixed,       // opcode
    RegReg,      // opcode, C0 + 8D + S
    RegVar,      // opcode, 85 + 8D, d32(off)
    VarReg,      // opcode, 85 + 8S, d32(off)
    RegVarPred,  // opcode, 85 + 8D, d32(off), P
    Imm32,       // opcode, d32(N)
    Imm8,        // opcode, low byte of N
    TableAddr,   // opcode, d32(T)
    Lane,        // opcode, d32(lane)
    LaneImm8,    // opcode, d32(lane), low byte of N
    DispImm32,   // opcode, d32(X), d32(N)
    ScaledLoad,  // opcode, SIB(K), d32(X); only for "edi" <- [ebp+eax*K+X]
    ScaledStore, // opcode, 84 + 8S, SIB(K), d32(X)
    EsiStore,    // opcode, 86 + 8S, d32(N)
    Declaration, // no bytes
};

struct SAsmForm {
    EAsmEncoding kind;
    BYTE opcode[2];
    uint8_t opcodeLength;
    uint8_t length;   // bytes the form writes
    int8_t varOffset; // where the variable's displacement goes; -1 without one
};

inline constexpr int kAsmFormCount = 68;
inline constexpr int kAsmMaxFormLength = 10;

// clang-format off
inline constexpr SAsmForm kAsmForms[kAsmFormCount] = {
    // add group
    {EAsmEncoding::Fixed,       {0x03, 0xC3}, 2,  2, -1},  //  1 "add eax,ebx" ";"
    {EAsmEncoding::Fixed,       {0x03, 0xF0}, 2,  2, -1},  //  2 "add esi,eax" ";"
    {EAsmEncoding::RegReg,      {0x0F, 0x58}, 2,  3, -1},  //  3 "addps" D "," S ";"
    {EAsmEncoding::RegVar,      {0x0F, 0x58}, 2,  7,  3},  //  4 "addps" D "," name ";"
    {EAsmEncoding::TableAddr,   {0x05},       1,  5, -1},  //  5 "add" "eax" "," table ";"
    {EAsmEncoding::Lane,        {0x03, 0x85}, 2,  6,  2},  //  6 "add" "eax" "," name "[" I "]" ";"
    // and group
    {EAsmEncoding::RegReg,      {0x0F, 0x54}, 2,  3, -1},  //  7 "andps" D "," S ";"
    {EAsmEncoding::RegVar,      {0x0F, 0x54}, 2,  7,  3},  //  8 "andps" D "," name ";"
    {EAsmEncoding::DispImm32,   {0x81, 0xA0}, 2, 10, -1},  //  9 "and dword ptr[eax+" X "]" "," N ";"
    {EAsmEncoding::Imm32,       {0x25},       1,  5, -1},  // 10 "and eax" "," N ";"
    // call group
    {EAsmEncoding::Fixed,       {0xFF, 0xD7}, 2,  2, -1},  // 11 "call edi;"
    {EAsmEncoding::Fixed,       {0xFF, 0xD6}, 2,  2, -1},  // 12 "call esi;"
    // cmp group
    {EAsmEncoding::Imm32,       {0x3D},       1,  5, -1},  // 13 "cmp eax," N ";"
    {EAsmEncoding::Imm32,       {0x81, 0xFB}, 2,  6, -1},  // 14 "cmp ebx," N ";"
    {EAsmEncoding::RegVarPred,  {0x0F, 0xC2}, 2,  8,  3},  // 15 "cmpps" D "," name "," P ";"
    // single forms
    {EAsmEncoding::Fixed,       {0xFF, 0xC8}, 2,  2, -1},  // 16 "dec eax;"
    {EAsmEncoding::Fixed,       {0xFF, 0xCB}, 2,  2, -1},  // 17 "dec ebx;"
    {EAsmEncoding::RegReg,      {0x0F, 0x5E}, 2,  3, -1},  // 18 "divps" D "," S ";"
    // x87 group
    {EAsmEncoding::Lane,        {0xD8, 0x85}, 2,  6,  2},  // 19 "fadd" name "[" I "]" ";"
    {EAsmEncoding::Lane,        {0xDB, 0x85}, 2,  6,  2},  // 20 "fild" name "[" I "]" ";"
    {EAsmEncoding::Fixed,       {0xD9, 0x00}, 2,  2, -1},  // 21 "fld" "[" "eax" "]" ";"
    {EAsmEncoding::Lane,        {0xD9, 0x85}, 2,  6,  2},  // 22 "fld" name "[" I "]" ";"
    {EAsmEncoding::Lane,        {0xD9, 0x95}, 2,  6,  2},  // 23 "fst " name "[" I "]" ";"
    {EAsmEncoding::Lane,        {0xD9, 0x9D}, 2,  6,  2},  // 24 "fstp " name "[" I "]" ";"
    {EAsmEncoding::Lane,        {0xDB, 0x9D}, 2,  6,  2},  // 25 "fistp " name "[" I "]" ";"
    // single form
    {EAsmEncoding::Fixed,       {0xFF, 0x00}, 2,  2, -1},  // 26 "inc [eax];"
    // jump group: N counts from the end of the jump
    {EAsmEncoding::Imm32,       {0x0F, 0x85}, 2,  6, -1},  // 27 "jnz" N ";"
    {EAsmEncoding::Imm32,       {0x0F, 0x84}, 2,  6, -1},  // 28 "jz" N ";"
    {EAsmEncoding::Imm32,       {0x0F, 0x8C}, 2,  6, -1},  // 29 "jl" N ";"
    {EAsmEncoding::Imm32,       {0x0F, 0x8F}, 2,  6, -1},  // 30 "jg" N ";"
    // single forms
    {EAsmEncoding::RegVar,      {0x0F, 0x5F}, 2,  7,  3},  // 31 "maxps" D "," name ";"
    {EAsmEncoding::RegVar,      {0x0F, 0x5D}, 2,  7,  3},  // 32 "minps" D "," name ";"
    // mov group
    {EAsmEncoding::Lane,        {0x8B, 0x85}, 2,  6,  2},  // 33 "mov" "eax" "," name "[" I "]" ";"
    {EAsmEncoding::Lane,        {0x89, 0x85}, 2,  6,  2},  // 34 "mov" name "[" I "]" "," "eax" ";"
    {EAsmEncoding::Fixed,       {0x8B, 0xD8}, 2,  2, -1},  // 35 "mov ebx,eax" ";"
    {EAsmEncoding::ScaledLoad,  {0x8B, 0xBC}, 2,  7, -1},  // 36 "mov" R1 "," "dword" "ptr" "[" R2 "+" R3 "*" K "+" X "]" ";"
    {EAsmEncoding::ScaledStore, {0x0F, 0x29}, 2,  8, -1},  // 37 "movaps" "dword" "ptr" "[" "ebp" "+" "eax" "*" K "+" X "]" "," S ";"
    {EAsmEncoding::RegReg,      {0x0F, 0x28}, 2,  3, -1},  // 38 "movaps" D "," S ";"
    {EAsmEncoding::EsiStore,    {0x0F, 0x29}, 2,  7, -1},  // 39 "movaps dword ptr[esi+" N "]" "," S ";"
    {EAsmEncoding::RegVar,      {0x0F, 0x28}, 2,  7,  3},  // 40 "movaps" D "," name ";"
    {EAsmEncoding::VarReg,      {0x0F, 0x29}, 2,  7,  3},  // 41 "movaps" name "," S ";"
    {EAsmEncoding::Fixed,       {0x8B, 0x00}, 2,  2, -1},  // 42 "mov eax,[eax];"
    {EAsmEncoding::Imm32,       {0xB8},       1,  5, -1},  // 43 "mov eax," N ";"
    {EAsmEncoding::Imm32,       {0xBD},       1,  5, -1},  // 44 "mov ebp," N ";"
    {EAsmEncoding::Fixed,       {0x8B, 0xF8}, 2,  2, -1},  // 45 "mov edi,eax" ";"
    {EAsmEncoding::Imm32,       {0xBF},       1,  5, -1},  // 46 "mov edi," N ";"
    {EAsmEncoding::Imm32,       {0xBE},       1,  5, -1},  // 47 "mov esi," N ";"
    {EAsmEncoding::Fixed,       {0x8B, 0xE8}, 2,  2, -1},  // 48 "mov ebp,eax" ";"
    {EAsmEncoding::Fixed,       {0x8B, 0xEF}, 2,  2, -1},  // 49 "mov ebp,edi" ";"
    {EAsmEncoding::Fixed,       {0x8B, 0xEE}, 2,  2, -1},  // 50 "mov ebp,esi" ";"
    // single forms
    {EAsmEncoding::RegReg,      {0x0F, 0x59}, 2,  3, -1},  // 51 "mulps" D "," S ";"
    {EAsmEncoding::RegVar,      {0x0F, 0x59}, 2,  7,  3},  // 52 "mulps" D "," name ";"
    // push group
    {EAsmEncoding::Fixed,       {0x55},       1,  1, -1},  // 53 "push ebp" ";"
    {EAsmEncoding::Fixed,       {0x56},       1,  1, -1},  // 54 "push esi" ";"
    {EAsmEncoding::Fixed,       {0x50},       1,  1, -1},  // 55 "push eax" ";"
    {EAsmEncoding::Fixed,       {0x53},       1,  1, -1},  // 56 "push ebx" ";"
    // pop group
    {EAsmEncoding::Fixed,       {0x5D},       1,  1, -1},  // 57 "pop ebp" ";"
    {EAsmEncoding::Fixed,       {0x5E},       1,  1, -1},  // 58 "pop esi" ";"
    {EAsmEncoding::Fixed,       {0x58},       1,  1, -1},  // 59 "pop eax" ";"
    {EAsmEncoding::Fixed,       {0x5B},       1,  1, -1},  // 60 "pop ebx" ";"
    // single forms
    {EAsmEncoding::RegReg,      {0x0F, 0x53}, 2,  3, -1},  // 61 "rcpps" D "," S ";"
    {EAsmEncoding::Fixed,       {0xC3},       1,  1, -1},  // 62 "ret" ";"
    {EAsmEncoding::Imm8,        {0xC1, 0xE0}, 2,  3, -1},  // 63 "shl" "eax" "," N ";"
    {EAsmEncoding::LaneImm8,    {0xC1, 0xA5}, 2,  7,  2},  // 64 "shl" name "[" I "]" "," N ";"
    {EAsmEncoding::RegReg,      {0x0F, 0x5C}, 2,  3, -1},  // 65 "subps" D "," S ";"
    {EAsmEncoding::RegVar,      {0x0F, 0x5C}, 2,  7,  3},  // 66 "subps" D "," name ";"
    {EAsmEncoding::RegReg,      {0x0F, 0x57}, 2,  3, -1},  // 67 "xorps" D "," S ";"
    // declaration, tried after every instruction form
    {EAsmEncoding::Declaration, {},           0,  0, -1},  // 68 "float" name "=" value ";"
};
// clang-format on

// The operand captures a form's bytes are made from.
struct SAsmOperands {
    int dest = 0;          // D: 0..7
    int source = 0;        // S: 0..7
    int predicate = 0;     // P: 0..7
    int lane = 0;          // I: 0..3
    int32_t varOffset = 0; // data offset of the named variable
    int32_t number = 0;    // N
    int32_t disp = 0;      // X
    int32_t scale = 0;     // K as written; 8, 4 and 2 scale, anything else is 1
    uint32_t table = 0;    // T
    // The scaled-index load names "edi", "ebp" and "eax", the only registers
    // it has bytes for.
    bool scaledLoadRegisters = false;
};

// Writes the bytes of form `number` (1 to kAsmFormCount) with the captures
// into out (room for kAsmMaxFormLength bytes) and gives how many: the row's
// length, or 0 for the declaration and for a scaled-index load of other
// registers. [any]
int EncodeAsmForm(int number, const SAsmOperands& operands, BYTE* out);
