// The instruction forms of the staged assembler and the bytes each writes.
//
// One row per form, in the order the grammar tries them. Consecutive rows with
// the same mnemonic and operand pattern make one grammar rule; they differ in
// the general registers they are for, and a statement takes the first row
// whose registers it names. A statement naming registers no row of its rule is
// for is not read (both passes stop before it): the rows hold the only
// register encodings the language has.
//
// The sizing pass and the emitting pass both write a statement through
// EncodeStagedForm, the sizing pass into a counting sink, so the length a form
// is counted at is the length it is written at.
//
// Generated code runs in long mode with every address below 2 GiB. No form
// uses an absolute [disp32] operand or a one-byte inc or dec, so every form
// keeps its 32-bit bytes.
#pragma once

#include <cstdint>

#include "platform/mfc/Types.h"

// The operands that follow a mnemonic. D and S are xmm registers, r, r1 and
// r2 general registers, name a variable, N a lane digit 0..3, p a digit 0..7,
// imm an integer or a wave-table name ("sine", "sawtooth", "triangle").
enum class EStagedPattern : uint8_t {
    XmmXmm,     // D "," S
    XmmVar,     // D "," name
    VarXmm,     // name "," S
    XmmVarEax,  // D "," name "[" "eax" "]"
    VarEaxXmm,  // name "[" "eax" "]" "," S
    VarEax,     // name "[" "eax" "]"
    XmmInd,     // D "," "[" r "]"
    IndXmm,     // "[" r "]" "," S
    XmmXmmPred, // D "," S "," p
    XmmVarPred, // D "," name "," p
    XmmXmmInt,  // D "," S "," integer
    XmmInt,     // D "," integer
    RegXmm,     // r "," S
    VarLane,    // name "[" N "]"
    Ind,        // "[" r "]"
    None,       //
    StackReg,   // "st" "(" p ")"
    RegVarLane, // r "," name "[" N "]"
    VarLaneReg, // name "[" N "]" "," r
    RegEbpDisp, // r "," "[ebp+" integer "]"
    RegImm,     // r "," imm
    IndImm,     // "[" r "]" "," imm
    RegAndImm,  // r "," (hex number | imm)
    RegInt,     // r "," integer
    RegReg,     // r1 "," r2
    RegInd,     // r1 "," "[" r2 "]"
    IndReg,     // "[" r1 "]" "," r2
    Reg,        // r
    Label,      // label name
    Int,        // integer
};

// A general register a row is for; Any where the pattern names none.
enum class EStagedReg : uint8_t { Any, Eax, Ebx, Ecx, Edx, Ebp };

// What is added to the opcode byte at regAt: 8D, 8S, 8D + S, D, or the digit.
enum class EStagedRegField : uint8_t { None, Dest8, Source8, DestSource, Dest, Digit };

// What follows the opcode bytes.
enum class EStagedTail : uint8_t {
    None,
    Var32,     // d32 of a variable, 0 until the owner binds it
    Var32Pred, // d32 of a variable, then the predicate digit
    Pred8,     // the predicate digit
    Imm32,     // the immediate (integer, hex value or table address)
    Imm8,      // the low byte of the integer
    Rel32,     // the jump distance to a label
};

// How a variable operand is looked up: a creating form makes a float variable
// of value 0 under a name no variable has; an existing-only form records a use
// only on a variable that exists.
enum class EStagedUse : uint8_t { None, Creating, Existing };

struct SStagedForm {
    const char* mnemonic;
    EStagedPattern pattern;
    EStagedReg reg1;
    EStagedReg reg2;
    BYTE opcode[4];
    uint8_t opcodeLength;
    uint8_t regAt; // opcode byte the registers are added to
    EStagedRegField regField;
    EStagedTail tail;
    uint8_t length; // bytes the form writes
    int8_t useAt;   // offset of the variable's d32, -1 without one
    EStagedUse use;
    int8_t siteAt; // offset of an imm32 that may be a table address, -1 without one
};

namespace staged_forms {

using P = EStagedPattern;
using R = EStagedReg;
using F = EStagedRegField;
using T = EStagedTail;
using U = EStagedUse;

// clang-format off
inline constexpr SStagedForm kRows[] = {
    // SSE register to register
    {"movaps",   P::XmmXmm,     R::Any, R::Any, {0x0F, 0x28, 0xC0},       3, 2, F::DestSource, T::None,      3, -1, U::None,     -1},
    {"addps",    P::XmmXmm,     R::Any, R::Any, {0x0F, 0x58, 0xC0},       3, 2, F::DestSource, T::None,      3, -1, U::None,     -1},
    {"subps",    P::XmmXmm,     R::Any, R::Any, {0x0F, 0x5C, 0xC0},       3, 2, F::DestSource, T::None,      3, -1, U::None,     -1},
    {"mulps",    P::XmmXmm,     R::Any, R::Any, {0x0F, 0x59, 0xC0},       3, 2, F::DestSource, T::None,      3, -1, U::None,     -1},
    {"divps",    P::XmmXmm,     R::Any, R::Any, {0x0F, 0x5E, 0xC0},       3, 2, F::DestSource, T::None,      3, -1, U::None,     -1},
    {"andps",    P::XmmXmm,     R::Any, R::Any, {0x0F, 0x54, 0xC0},       3, 2, F::DestSource, T::None,      3, -1, U::None,     -1},
    {"andnps",   P::XmmXmm,     R::Any, R::Any, {0x0F, 0x55, 0xC0},       3, 2, F::DestSource, T::None,      3, -1, U::None,     -1},
    {"orps",     P::XmmXmm,     R::Any, R::Any, {0x0F, 0x56, 0xC0},       3, 2, F::DestSource, T::None,      3, -1, U::None,     -1},
    {"maxps",    P::XmmXmm,     R::Any, R::Any, {0x0F, 0x5F, 0xC0},       3, 2, F::DestSource, T::None,      3, -1, U::None,     -1},
    {"minps",    P::XmmXmm,     R::Any, R::Any, {0x0F, 0x5D, 0xC0},       3, 2, F::DestSource, T::None,      3, -1, U::None,     -1},
    {"rcpps",    P::XmmXmm,     R::Any, R::Any, {0x0F, 0x53, 0xC0},       3, 2, F::DestSource, T::None,      3, -1, U::None,     -1},
    {"sqrtps",   P::XmmXmm,     R::Any, R::Any, {0x0F, 0x51, 0xC0},       3, 2, F::DestSource, T::None,      3, -1, U::None,     -1},
    {"cvtdq2ps", P::XmmXmm,     R::Any, R::Any, {0x0F, 0x5B, 0xC0},       3, 2, F::DestSource, T::None,      3, -1, U::None,     -1},
    {"cvtps2dq", P::XmmXmm,     R::Any, R::Any, {0x66, 0x0F, 0x5B, 0xC0}, 4, 3, F::DestSource, T::None,      4, -1, U::None,     -1},
    {"unpcklps", P::XmmXmm,     R::Any, R::Any, {0x0F, 0x14, 0xC0},       3, 2, F::DestSource, T::None,      3, -1, U::None,     -1},
    {"movlhps",  P::XmmXmm,     R::Any, R::Any, {0x0F, 0x16, 0xC0},       3, 2, F::DestSource, T::None,      3, -1, U::None,     -1},
    // SSE register and variable
    {"movaps",   P::XmmVar,     R::Any, R::Any, {0x0F, 0x28, 0x85},       3, 2, F::Dest8,      T::Var32,     7,  3, U::Creating, -1},
    {"addps",    P::XmmVar,     R::Any, R::Any, {0x0F, 0x58, 0x85},       3, 2, F::Dest8,      T::Var32,     7,  3, U::Creating, -1},
    {"subps",    P::XmmVar,     R::Any, R::Any, {0x0F, 0x5C, 0x85},       3, 2, F::Dest8,      T::Var32,     7,  3, U::Creating, -1},
    {"mulps",    P::XmmVar,     R::Any, R::Any, {0x0F, 0x59, 0x85},       3, 2, F::Dest8,      T::Var32,     7,  3, U::Creating, -1},
    {"divps",    P::XmmVar,     R::Any, R::Any, {0x0F, 0x5E, 0x85},       3, 2, F::Dest8,      T::Var32,     7,  3, U::Creating, -1},
    {"andps",    P::XmmVar,     R::Any, R::Any, {0x0F, 0x54, 0x85},       3, 2, F::Dest8,      T::Var32,     7,  3, U::Creating, -1},
    {"orps",     P::XmmVar,     R::Any, R::Any, {0x0F, 0x56, 0x85},       3, 2, F::Dest8,      T::Var32,     7,  3, U::Creating, -1},
    {"maxps",    P::XmmVar,     R::Any, R::Any, {0x0F, 0x5F, 0x85},       3, 2, F::Dest8,      T::Var32,     7,  3, U::Creating, -1},
    {"minps",    P::XmmVar,     R::Any, R::Any, {0x0F, 0x5D, 0x85},       3, 2, F::Dest8,      T::Var32,     7,  3, U::Creating, -1},
    {"cvtdq2ps", P::XmmVar,     R::Any, R::Any, {0x0F, 0x5B, 0x85},       3, 2, F::Dest8,      T::Var32,     7,  3, U::Creating, -1},
    {"movaps",   P::VarXmm,     R::Any, R::Any, {0x0F, 0x29, 0x85},       3, 2, F::Source8,    T::Var32,     7,  3, U::Creating, -1},
    // SSE2 register and variable
    {"cvtps2dq", P::XmmVar,     R::Any, R::Any, {0x66, 0x0F, 0x5B, 0x85}, 4, 3, F::Dest8,      T::Var32,     8,  4, U::Creating, -1},
    {"pand",     P::XmmVar,     R::Any, R::Any, {0x66, 0x0F, 0xDB, 0x85}, 4, 3, F::Dest8,      T::Var32,     8,  4, U::Creating, -1},
    {"paddd",    P::XmmVar,     R::Any, R::Any, {0x66, 0x0F, 0xFE, 0x85}, 4, 3, F::Dest8,      T::Var32,     8,  4, U::Creating, -1},
    // variable indexed by eax
    {"movaps",   P::XmmVarEax,  R::Any, R::Any, {0x0F, 0x28, 0x84, 0x05}, 4, 2, F::Dest8,      T::Var32,     8,  4, U::Existing, -1},
    {"movaps",   P::VarEaxXmm,  R::Any, R::Any, {0x0F, 0x29, 0x84, 0x05}, 4, 2, F::Source8,    T::Var32,     8,  4, U::Existing, -1},
    {"fld",      P::VarEax,     R::Any, R::Any, {0xD9, 0x84, 0x05},       3, 0, F::None,       T::Var32,     7,  3, U::Existing, -1},
    {"fstp",     P::VarEax,     R::Any, R::Any, {0xD9, 0x9C, 0x05},       3, 0, F::None,       T::Var32,     7,  3, U::Existing, -1},
    // SSE through eax or ebx
    {"movaps",   P::XmmInd,     R::Eax, R::Any, {0x0F, 0x28, 0x00},       3, 2, F::Dest8,      T::None,      3, -1, U::None,     -1},
    {"movaps",   P::XmmInd,     R::Ebx, R::Any, {0x0F, 0x28, 0x03},       3, 2, F::Dest8,      T::None,      3, -1, U::None,     -1},
    {"movaps",   P::IndXmm,     R::Eax, R::Any, {0x0F, 0x29, 0x00},       3, 2, F::Source8,    T::None,      3, -1, U::None,     -1},
    {"movaps",   P::IndXmm,     R::Ebx, R::Any, {0x0F, 0x29, 0x03},       3, 2, F::Source8,    T::None,      3, -1, U::None,     -1},
    {"minps",    P::XmmInd,     R::Eax, R::Any, {0x0F, 0x5D, 0x00},       3, 2, F::Dest8,      T::None,      3, -1, U::None,     -1},
    {"minps",    P::XmmInd,     R::Ebx, R::Any, {0x0F, 0x5D, 0x03},       3, 2, F::Dest8,      T::None,      3, -1, U::None,     -1},
    {"movss",    P::XmmInd,     R::Eax, R::Any, {0xF3, 0x0F, 0x10, 0x00}, 4, 3, F::Dest8,      T::None,      4, -1, U::None,     -1},
    // other SSE forms
    {"cmpps",    P::XmmXmmPred, R::Any, R::Any, {0x0F, 0xC2, 0xC0},       3, 2, F::DestSource, T::Pred8,     4, -1, U::None,     -1},
    {"cmpps",    P::XmmVarPred, R::Any, R::Any, {0x0F, 0xC2, 0x85},       3, 2, F::Dest8,      T::Var32Pred, 8,  3, U::Creating, -1},
    {"shufps",   P::XmmXmmInt,  R::Any, R::Any, {0x0F, 0xC6, 0xC0},       3, 2, F::DestSource, T::Imm8,      4, -1, U::None,     -1},
    {"pslld",    P::XmmInt,     R::Any, R::Any, {0x66, 0x0F, 0x72, 0xF0}, 4, 3, F::Dest,       T::Imm8,      5, -1, U::None,     -1},
    {"movd",     P::RegXmm,     R::Eax, R::Any, {0x66, 0x0F, 0x7E, 0xC0}, 4, 3, F::Source8,    T::None,      4, -1, U::None,     -1},
    // x87 with a variable lane (a mnemonic before any it begins)
    {"fld",      P::VarLane,    R::Any, R::Any, {0xD9, 0x85},             2, 0, F::None,       T::Var32,     6,  2, U::Creating, -1},
    {"fstp",     P::VarLane,    R::Any, R::Any, {0xD9, 0x9D},             2, 0, F::None,       T::Var32,     6,  2, U::Creating, -1},
    {"fst",      P::VarLane,    R::Any, R::Any, {0xD9, 0x95},             2, 0, F::None,       T::Var32,     6,  2, U::Creating, -1},
    {"fild",     P::VarLane,    R::Any, R::Any, {0xDB, 0x85},             2, 0, F::None,       T::Var32,     6,  2, U::Creating, -1},
    {"fistp",    P::VarLane,    R::Any, R::Any, {0xDB, 0x9D},             2, 0, F::None,       T::Var32,     6,  2, U::Creating, -1},
    {"fist",     P::VarLane,    R::Any, R::Any, {0xDB, 0x95},             2, 0, F::None,       T::Var32,     6,  2, U::Creating, -1},
    // x87 through eax; "fild" loads a 16-bit integer here
    {"fld",      P::Ind,        R::Eax, R::Any, {0xD9, 0x00},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"fstp",     P::Ind,        R::Eax, R::Any, {0xD9, 0x18},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"fild",     P::Ind,        R::Eax, R::Any, {0xDF, 0x00},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    // x87 without operands; "fadd", "fsub" and "fmul" pop
    {"fsincos",  P::None,       R::Any, R::Any, {0xD9, 0xFB},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"fsin",     P::None,       R::Any, R::Any, {0xD9, 0xFE},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"fcos",     P::None,       R::Any, R::Any, {0xD9, 0xFF},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"fptan",    P::None,       R::Any, R::Any, {0xD9, 0xF2},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"fprem",    P::None,       R::Any, R::Any, {0xD9, 0xF8},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"frndint",  P::None,       R::Any, R::Any, {0xD9, 0xFC},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"fscale",   P::None,       R::Any, R::Any, {0xD9, 0xFD},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"f2xm1",    P::None,       R::Any, R::Any, {0xD9, 0xF0},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"fyl2x",    P::None,       R::Any, R::Any, {0xD9, 0xF1},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"fldlg2",   P::None,       R::Any, R::Any, {0xD9, 0xEC},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"fld1",     P::None,       R::Any, R::Any, {0xD9, 0xE8},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"fxch",     P::None,       R::Any, R::Any, {0xD9, 0xC9},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"fadd",     P::None,       R::Any, R::Any, {0xDE, 0xC1},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"fsub",     P::None,       R::Any, R::Any, {0xDE, 0xE9},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"fmul",     P::None,       R::Any, R::Any, {0xDE, 0xC9},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"fld",      P::StackReg,   R::Any, R::Any, {0xD9, 0xC0},             2, 1, F::Digit,      T::None,      2, -1, U::None,     -1},
    {"fstp",     P::StackReg,   R::Any, R::Any, {0xDD, 0xD8},             2, 1, F::Digit,      T::None,      2, -1, U::None,     -1},
    // general registers
    {"mov",      P::RegVarLane, R::Eax, R::Any, {0x8B, 0x85},             2, 0, F::None,       T::Var32,     6,  2, U::Creating, -1},
    {"mov",      P::RegVarLane, R::Ebx, R::Any, {0x8B, 0x9D},             2, 0, F::None,       T::Var32,     6,  2, U::Creating, -1},
    {"mov",      P::RegVarLane, R::Ecx, R::Any, {0x8B, 0x8D},             2, 0, F::None,       T::Var32,     6,  2, U::Creating, -1},
    {"mov",      P::VarLaneReg, R::Eax, R::Any, {0x89, 0x85},             2, 0, F::None,       T::Var32,     6,  2, U::Creating, -1},
    {"add",      P::RegVarLane, R::Eax, R::Any, {0x03, 0x85},             2, 0, F::None,       T::Var32,     6,  2, U::Creating, -1},
    {"mov",      P::RegEbpDisp, R::Eax, R::Any, {0x8B, 0x85},             2, 0, F::None,       T::Imm32,     6, -1, U::None,     -1},
    {"mov",      P::RegImm,     R::Eax, R::Any, {0xB8},                   1, 0, F::None,       T::Imm32,     5, -1, U::None,      1},
    {"mov",      P::RegImm,     R::Ebx, R::Any, {0xBB},                   1, 0, F::None,       T::Imm32,     5, -1, U::None,      1},
    {"mov",      P::IndImm,     R::Eax, R::Any, {0xC7, 0x00},             2, 0, F::None,       T::Imm32,     6, -1, U::None,      2},
    {"add",      P::RegImm,     R::Eax, R::Any, {0x05},                   1, 0, F::None,       T::Imm32,     5, -1, U::None,      1},
    {"add",      P::RegImm,     R::Ebx, R::Any, {0x81, 0xC3},             2, 0, F::None,       T::Imm32,     6, -1, U::None,      2},
    {"sub",      P::RegImm,     R::Eax, R::Any, {0x2D},                   1, 0, F::None,       T::Imm32,     5, -1, U::None,      1},
    {"and",      P::RegAndImm,  R::Eax, R::Any, {0x25},                   1, 0, F::None,       T::Imm32,     5, -1, U::None,      1},
    {"and",      P::RegAndImm,  R::Ecx, R::Any, {0x81, 0xE1},             2, 0, F::None,       T::Imm32,     6, -1, U::None,      2},
    {"and",      P::RegAndImm,  R::Ebx, R::Any, {0x81, 0xE3},             2, 0, F::None,       T::Imm32,     6, -1, U::None,      2},
    {"cmp",      P::RegInt,     R::Eax, R::Any, {0x3D},                   1, 0, F::None,       T::Imm32,     5, -1, U::None,     -1},
    {"mov",      P::RegReg,     R::Eax, R::Ecx, {0x8B, 0xC1},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"mov",      P::RegReg,     R::Ebx, R::Eax, {0x8B, 0xD8},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"mov",      P::RegReg,     R::Ecx, R::Eax, {0x8B, 0xC8},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"mov",      P::RegInd,     R::Eax, R::Eax, {0x8B, 0x00},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"mov",      P::RegInd,     R::Ebx, R::Eax, {0x8B, 0x18},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"mov",      P::RegInd,     R::Ecx, R::Eax, {0x8B, 0x08},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"mov",      P::IndReg,     R::Eax, R::Ebp, {0x89, 0x28},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"mov",      P::IndReg,     R::Eax, R::Ebx, {0x89, 0x18},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"mov",      P::IndReg,     R::Ebx, R::Eax, {0x89, 0x03},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"mov",      P::IndReg,     R::Ebx, R::Edx, {0x89, 0x13},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    // byte access: "movzx" reads the byte at [eax], zero-extended; "movb"
    // writes the low byte of ecx to [eax]
    {"movzx",    P::RegInd,     R::Eax, R::Eax, {0x0F, 0xB6, 0x00},       3, 0, F::None,       T::None,      3, -1, U::None,     -1},
    {"movb",     P::IndReg,     R::Eax, R::Ecx, {0x88, 0x08},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"add",      P::RegReg,     R::Eax, R::Ebx, {0x03, 0xC3},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"or",       P::RegReg,     R::Ebx, R::Ecx, {0x0B, 0xD9},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"cmp",      P::RegReg,     R::Eax, R::Ebx, {0x3B, 0xC3},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"cmp",      P::RegReg,     R::Ebx, R::Eax, {0x3B, 0xD8},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"shl",      P::RegInt,     R::Eax, R::Any, {0xC1, 0xE0},             2, 0, F::None,       T::Imm8,      3, -1, U::None,     -1},
    {"shr",      P::RegInt,     R::Eax, R::Any, {0xC1, 0xE8},             2, 0, F::None,       T::Imm8,      3, -1, U::None,     -1},
    {"inc",      P::Ind,        R::Eax, R::Any, {0xFF, 0x00},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"push",     P::Reg,        R::Eax, R::Any, {0x50},                   1, 0, F::None,       T::None,      1, -1, U::None,     -1},
    {"push",     P::Reg,        R::Ecx, R::Any, {0x51},                   1, 0, F::None,       T::None,      1, -1, U::None,     -1},
    {"push",     P::Reg,        R::Ebx, R::Any, {0x53},                   1, 0, F::None,       T::None,      1, -1, U::None,     -1},
    {"push",     P::Reg,        R::Ebp, R::Any, {0x55},                   1, 0, F::None,       T::None,      1, -1, U::None,     -1},
    {"pop",      P::Reg,        R::Eax, R::Any, {0x58},                   1, 0, F::None,       T::None,      1, -1, U::None,     -1},
    {"pop",      P::Reg,        R::Ecx, R::Any, {0x59},                   1, 0, F::None,       T::None,      1, -1, U::None,     -1},
    {"pop",      P::Reg,        R::Ebx, R::Any, {0x5B},                   1, 0, F::None,       T::None,      1, -1, U::None,     -1},
    {"pop",      P::Reg,        R::Ebp, R::Any, {0x5D},                   1, 0, F::None,       T::None,      1, -1, U::None,     -1},
    {"call",     P::Reg,        R::Eax, R::Any, {0xFF, 0xD0},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    {"rdtsc",    P::None,       R::Any, R::Any, {0x0F, 0x31},             2, 0, F::None,       T::None,      2, -1, U::None,     -1},
    // jumps: rel32 counts from the end of the jump
    {"jz",       P::Label,      R::Any, R::Any, {0x0F, 0x84},             2, 0, F::None,       T::Rel32,     6, -1, U::None,     -1},
    {"jnz",      P::Label,      R::Any, R::Any, {0x0F, 0x85},             2, 0, F::None,       T::Rel32,     6, -1, U::None,     -1},
    {"jl",       P::Label,      R::Any, R::Any, {0x0F, 0x8C},             2, 0, F::None,       T::Rel32,     6, -1, U::None,     -1},
    {"jnl",      P::Label,      R::Any, R::Any, {0x0F, 0x8D},             2, 0, F::None,       T::Rel32,     6, -1, U::None,     -1},
    {"jng",      P::Label,      R::Any, R::Any, {0x0F, 0x8E},             2, 0, F::None,       T::Rel32,     6, -1, U::None,     -1},
    {"jg",       P::Label,      R::Any, R::Any, {0x0F, 0x8F},             2, 0, F::None,       T::Rel32,     6, -1, U::None,     -1},
    {"jnz",      P::Int,        R::Any, R::Any, {0x0F, 0x85},             2, 0, F::None,       T::Imm32,     6, -1, U::None,     -1},
};
// clang-format on

} // namespace staged_forms

inline constexpr const SStagedForm* kStagedForms = staged_forms::kRows;
inline constexpr int kStagedFormCount = int(sizeof staged_forms::kRows / sizeof staged_forms::kRows[0]);
inline constexpr int kStagedMaxFormLength = 8;

// The operand values a statement supplied.
struct SStagedOperands {
    int dest = 0;        // D
    int source = 0;      // S
    int digit = 0;       // predicate or x87 register
    uint32_t number = 0; // integer, hex value or table address
    int32_t rel32 = 0;   // jump distance, worked out by the pass
};

// Writes the bytes of row `row` into out (room for kStagedMaxFormLength) and
// gives their count, the row's length. Variable displacements are written 0.
// [any]
int EncodeStagedForm(int row, const SStagedOperands& operands, BYTE* out);

// The first row of the rule that starts at row `first` (and spans `count`
// rows) for the registers reg1 and reg2; -1 when no row is. [any]
int SelectStagedForm(int first, int count, EStagedReg reg1, EStagedReg reg2);

// Whether two rows belong to one grammar rule (same mnemonic and pattern).
constexpr bool SameStagedRule(const SStagedForm& a, const SStagedForm& b)
{
    if (a.pattern != b.pattern)
        return false;
    const char* x = a.mnemonic;
    const char* y = b.mnemonic;
    while (*x != 0 && *x == *y) {
        ++x;
        ++y;
    }
    return *x == *y;
}

// The number of grammar rules the rows make.
constexpr int CountStagedRules()
{
    int rules = 0;
    for (int i = 0; i < kStagedFormCount; ++i) {
        if (i == 0 || !SameStagedRule(kStagedForms[i - 1], kStagedForms[i]))
            ++rules;
    }
    return rules;
}

inline constexpr int kStagedRuleCount = CountStagedRules();
