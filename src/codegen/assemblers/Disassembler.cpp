/*
 * Turns machine code back into text by matching it against one constant table: leading bytes, an
 * optional test of the byte after them, a printf text and up to three operands. DisassembleCode
 * repeats DisassembleInstruction, which finds the first matching row, moves the caller's offset on
 * by the row's fixed length, reads the operands and formats the line. The offset is the only state
 * carried between instructions, and one that has not moved is the sign to stop. A compile-time
 * check keeps operand reads inside each row's length, so a single length test at run time covers
 * them.
 */
#include "codegen/assemblers/Disassembler.h"

#include <cstdio>
#include <cstring>

namespace {

// ---------------------------------------------------------------------------
// The table of known encodings
// ---------------------------------------------------------------------------

// The byte after a row's leading bytes (the ModRM byte, or the second byte of
// the x87 register forms) is the "mode byte"; a row may test it and take
// operands from it.
enum class Test : uint8_t { Any, Masked, NotMasked };

// Masked holds when (mode & mask) == value, NotMasked when it does not, and Any holds without
// reading the byte. Masked(0xC7, 0x85) ignores bits 3 to 5, where the register number sits, so 85,
// 8D and BD all pass.
struct Cond {
    Test test;
    BYTE mask;
    BYTE value;
};

// Operand kinds. Byte positions count from the instruction's first byte.
enum class Opd : uint8_t {
    // Must stay the first enumerator: rows list fewer than three operands, and the
    // zero-initialised rest has to mean "no operand".
    None,
    Reg,      // bits 3 to 5 of the mode byte
    Rm,       // bits 0 to 2 of the mode byte
    RegC0,    // (mode - C0) / 8
    Reg85,    // (mode - 85) / 8, in signed integer arithmetic
    ModeLess, // mode - base
    D32,      // signed 32-bit little-endian value at a byte position
    Scale,    // 2 to the power of the top two bits of the byte at a position
    S8,       // the byte at a position as a signed number
    U8,       // the byte at a position as an unsigned number
};

// Kinds taken from the mode byte, other than ModeLess, leave arg unused, because the place of that
// byte follows from the row's leadLen.
struct Operand {
    Opd kind;
    BYTE arg; // byte position, or the base of ModeLess
};

// The operands stand in the order of the conversions in text, not in byte order: the movaps stores
// to [ebp+d] list D32 before the register because their text names the address first. Nothing
// checks that count and order agree with text, so change both together. The length runs from the
// first leading byte to the last immediate byte and is what the offset advances by.
struct Row {
    BYTE lead[3];
    int leadLen;
    Cond cond;
    const char* text; // nullptr: the instruction is stepped over without a line
    Operand ops[3];
    int length;
};

constexpr Cond kAny{Test::Any, 0, 0};
constexpr Cond Masked(BYTE mask, BYTE value)
{
    return {Test::Masked, mask, value};
}
constexpr Cond NotMasked(BYTE mask, BYTE value)
{
    return {Test::NotMasked, mask, value};
}
constexpr Cond kRegForm = Masked(0xC0, 0xC0);    // mode byte C0 or more
constexpr Cond kMemForm = NotMasked(0xC0, 0xC0); // mode byte below C0

// For a mode byte of C0 or more kReg and kRegC0 give the same number: D1 is 2 both as (D1 >> 3) &
// 7 and as (D1 - C0) / 8.
constexpr Operand kReg{Opd::Reg, 0};
constexpr Operand kRm{Opd::Rm, 0};
constexpr Operand kRegC0{Opd::RegC0, 0};
constexpr Operand kReg85{Opd::Reg85, 0};
constexpr Operand ModeLess(BYTE base)
{
    return {Opd::ModeLess, base};
}
// The position counts the leading bytes, the mode byte and a scale byte where there is one: the
// displacement is at 3 after 0F 28 85, but at 4 after 0F 28 84 and its scale byte.
constexpr Operand D32(BYTE at)
{
    return {Opd::D32, at};
}
constexpr Operand ScaleAt(BYTE at)
{
    return {Opd::Scale, at};
}
constexpr Operand S8(BYTE at)
{
    return {Opd::S8, at};
}
constexpr Operand U8(BYTE at)
{
    return {Opd::U8, at};
}

// Rows are tried in order; within one leading-byte group the first row whose
// condition holds decides. "dec eax;" and "dec ebx;" are the two-byte forms
// FF C8 and FF CB: in long mode the one-byte forms 48 and 4B are REX
// prefixes, so the assemblers never write them.
constexpr Row kRows[] = {
    {{0x03, 0x85}, 2, kAny, "add eax,dword ptr[ebp+%d]", {D32(2)}, 6},
    {{0x03, 0xC3}, 2, kAny, "add eax,ebx;", {}, 2},
    {{0x03, 0xF0}, 2, kAny, "add esi,eax;", {}, 2},
    {{0x05}, 1, kAny, "add eax,%d", {D32(1)}, 5},

    {{0x0F, 0x14}, 2, kRegForm, "unpcklps xmm%d,xmm%d", {kRegC0, kRm}, 3},
    {{0x0F, 0x16}, 2, kRegForm, "movlhps xmm%d,xmm%d", {kRegC0, kRm}, 3},
    {{0x0F, 0x28}, 2, Masked(0xC7, 0x00), "movaps xmm%d,dword ptr[eax]", {kReg}, 3},
    {{0x0F, 0x28}, 2, Masked(0xC7, 0x84), "movaps xmm%d,dword ptr[ebp+eax*%d+%d]", {kReg, ScaleAt(3), D32(4)},
        8},
    {{0x0F, 0x28}, 2, Masked(0xC7, 0x85), "movaps xmm%d,dword ptr[ebp+%d]", {kReg, D32(3)}, 7},
    {{0x0F, 0x28}, 2, Masked(0xC7, 0x86), "movaps xmm%d,dword ptr[esi+%d]", {kReg, D32(3)}, 7},
    {{0x0F, 0x28}, 2, kRegForm, "movaps xmm%d,xmm%d", {kRegC0, kRm}, 3},
    {{0x0F, 0x29}, 2, Masked(0xC7, 0x00), "movaps dword ptr[eax],xmm%d", {kReg}, 3},
    {{0x0F, 0x29}, 2, Masked(0xC7, 0x84), "movaps dword ptr[ebp+eax*%d+%d],xmm%d", {ScaleAt(3), D32(4), kReg},
        8},
    {{0x0F, 0x29}, 2, Masked(0xC7, 0x85), "movaps dword ptr[ebp+%d],xmm%d", {D32(3), kReg}, 7},
    {{0x0F, 0x29}, 2, Masked(0xC7, 0x86), "movaps dword ptr[esi+%d],xmm%d", {D32(3), kReg}, 7},

    {{0x0F, 0x51}, 2, kRegForm, "sqrtps xmm%d,xmm%d;", {kRegC0, kRm}, 3},
    {{0x0F, 0x53}, 2, kRegForm, "rcpps xmm%d,xmm%d;", {kRegC0, kRm}, 3},
    {{0x0F, 0x57}, 2, kRegForm, "xorps xmm%d,xmm%d;", {kRegC0, kRm}, 3},

    // The two-form SSE family: a mode byte below C0 is always read as the
    // ebp-plus-displacement form.
    {{0x0F, 0x54}, 2, kMemForm, "andps xmm%d,dword ptr [ebp+%d]", {kReg85, D32(3)}, 7},
    {{0x0F, 0x54}, 2, kRegForm, "andps xmm%d,xmm%d", {kRegC0, kRm}, 3},
    {{0x0F, 0x55}, 2, kMemForm, "andnps xmm%d,dword ptr [ebp+%d]", {kReg85, D32(3)}, 7},
    {{0x0F, 0x55}, 2, kRegForm, "andnps xmm%d,xmm%d", {kRegC0, kRm}, 3},
    {{0x0F, 0x56}, 2, kMemForm, "orps xmm%d,dword ptr [ebp+%d]", {kReg85, D32(3)}, 7},
    {{0x0F, 0x56}, 2, kRegForm, "orps xmm%d,xmm%d", {kRegC0, kRm}, 3},
    {{0x0F, 0x58}, 2, kMemForm, "addps xmm%d,dword ptr [ebp+%d]", {kReg85, D32(3)}, 7},
    {{0x0F, 0x58}, 2, kRegForm, "addps xmm%d,xmm%d", {kRegC0, kRm}, 3},
    {{0x0F, 0x59}, 2, kMemForm, "mulps xmm%d,dword ptr [ebp+%d]", {kReg85, D32(3)}, 7},
    {{0x0F, 0x59}, 2, kRegForm, "mulps xmm%d,xmm%d", {kRegC0, kRm}, 3},
    {{0x0F, 0x5B}, 2, kMemForm, "cvtdq2ps xmm%d,dword ptr[ebp+%d]", {kReg85, D32(3)}, 7},
    {{0x0F, 0x5B}, 2, kRegForm, "cvtdq2ps xmm%d,xmm%d", {kRegC0, kRm}, 3},
    {{0x0F, 0x5C}, 2, kMemForm, "subps xmm%d,dword ptr [ebp+%d]", {kReg85, D32(3)}, 7},
    {{0x0F, 0x5C}, 2, kRegForm, "subps xmm%d,xmm%d", {kRegC0, kRm}, 3},
    {{0x0F, 0x5E}, 2, kMemForm, "divps xmm%d,dword ptr[ebp+%d]", {kReg85, D32(3)}, 7},
    {{0x0F, 0x5E}, 2, kRegForm, "divps xmm%d,xmm%d", {kRegC0, kRm}, 3},

    // minps and maxps: the staged assembler also writes their register forms.
    {{0x0F, 0x5D}, 2, kRegForm, "minps xmm%d,xmm%d", {kRegC0, kRm}, 3},
    {{0x0F, 0x5D}, 2, NotMasked(0xC0, 0x00), "minps xmm%d,dword ptr [ebp+%d]", {kReg85, D32(3)}, 7},
    {{0x0F, 0x5D}, 2, Masked(0xC3, 0x00), "minps xmm%d,dword ptr[eax]", {kReg}, 3},
    {{0x0F, 0x5D}, 2, Masked(0xC3, 0x03), "minps xmm%d,dword ptr[ebx]", {kReg}, 3},
    {{0x0F, 0x5D}, 2, kAny, nullptr, {}, 3},
    {{0x0F, 0x5F}, 2, kRegForm, "maxps xmm%d,xmm%d", {kRegC0, kRm}, 3},
    {{0x0F, 0x5F}, 2, kAny, "maxps xmm%d,dword ptr [ebp+%d]", {kReg85, D32(3)}, 7},

    {{0x0F, 0x84}, 2, kAny, "jz %d", {D32(2)}, 6},
    {{0x0F, 0x85}, 2, kAny, "jnz %d", {D32(2)}, 6},
    {{0x0F, 0x8C}, 2, kAny, "jl %d", {D32(2)}, 6},
    {{0x0F, 0x8D}, 2, kAny, "jnl %d", {D32(2)}, 6},
    {{0x0F, 0x8E}, 2, kAny, "jng %d", {D32(2)}, 6},
    {{0x0F, 0x8F}, 2, kAny, "jg %d", {D32(2)}, 6},
    {{0x0F, 0xB6, 0x00}, 3, kAny, "movzx eax,byte ptr[eax];", {}, 3},
    {{0x0F, 0xC2}, 2, kAny, "cmpps xmm%d,dword ptr [ebp+%d],%d", {kReg85, D32(3), S8(7)}, 8},
    {{0x0F, 0xC6}, 2, kRegForm, "shufps xmm%d,xmm%d,%d", {kRegC0, kRm, S8(3)}, 4},

    {{0x25}, 1, kAny, "and eax,%d;", {D32(1)}, 5},
    {{0x3B, 0x8D}, 2, kAny, "cmp ecx,dword ptr[ebp+%d]", {D32(2)}, 6},
    {{0x3B, 0xD8}, 2, kAny, "cmp ebx,eax;", {}, 2},
    {{0x3B, 0xC3}, 2, kAny, "cmp eax,ebx;", {}, 2},
    {{0x3D}, 1, kAny, "cmp eax,%d;", {D32(1)}, 5},

    {{0x50}, 1, kAny, "push eax;", {}, 1},
    {{0x51}, 1, kAny, "push ecx;", {}, 1},
    {{0x53}, 1, kAny, "push ebx;", {}, 1},
    {{0x55}, 1, kAny, "push ebp;", {}, 1},
    {{0x56}, 1, kAny, "push esi;", {}, 1},
    {{0x58}, 1, kAny, "pop eax", {}, 1},
    {{0x59}, 1, kAny, "pop ecx", {}, 1},
    {{0x5B}, 1, kAny, "pop ebx", {}, 1},
    {{0x5D}, 1, kAny, "pop ebp", {}, 1},
    {{0x5E}, 1, kAny, "pop esi", {}, 1},

    {{0x66, 0x0F, 0x5B}, 3, kMemForm, "cvtps2dq xmm%d,dword ptr[ebp+%d]", {kReg85, D32(4)}, 8},
    {{0x66, 0x0F, 0x5B}, 3, kRegForm, "cvtps2dq xmm%d,xmm%d", {kRegC0, kRm}, 4},
    {{0x66, 0x0F, 0x72}, 3, Masked(0xF8, 0xF0), "pslld xmm%d,%d;", {ModeLess(0xF0), U8(4)}, 5},
    {{0x66, 0x0F, 0x7E}, 3, kRegForm, "movd eax,xmm%d;", {kRegC0}, 4},
    {{0x66, 0x0F, 0xDB}, 3, kMemForm, "pand xmm%d,dword ptr[ebp+%d]", {kReg85, D32(4)}, 8},
    {{0x66, 0x0F, 0xDB}, 3, kRegForm, "pand xmm%d,xmm%d", {kRegC0, kRm}, 4},
    {{0x66, 0x0F, 0xFE}, 3, kMemForm, "paddd xmm%d,dword ptr[ebp+%d]", {kReg85, D32(4)}, 8},
    {{0x66, 0x0F, 0xFE}, 3, kRegForm, "paddd xmm%d,xmm%d", {kRegC0, kRm}, 4},

    {{0x81, 0xA0}, 2, kAny, "and dword ptr[eax+%d],%d", {D32(2), D32(6)}, 10},
    {{0x81, 0xFB}, 2, kAny, "cmp ebx,%d;", {D32(2)}, 6},
    {{0x88, 0x08}, 2, kAny, "mov byte ptr[eax],cl;", {}, 2},
    {{0x89, 0x04, 0x8D}, 3, kAny, "mov dword ptr[ecx*4+%d],eax", {D32(3)}, 7},
    {{0x89, 0x28}, 2, kAny, "mov [eax],ebp;", {}, 2},
    {{0x89, 0x85}, 2, kAny, "mov dword ptr[ebp+%d],eax", {D32(2)}, 6},
    {{0x89, 0x8D}, 2, kAny, "mov dword ptr[ebp+%d],ecx", {D32(2)}, 6},
    {{0x8B, 0x00}, 2, kAny, "mov eax,[eax];", {}, 2},
    {{0x8B, 0x18}, 2, kAny, "mov ebx,[eax];", {}, 2},
    {{0x8B, 0x85}, 2, kAny, "mov eax,dword ptr[ebp+%d]", {D32(2)}, 6},
    {{0x8B, 0x8D}, 2, kAny, "mov ecx,dword ptr[ebp+%d]", {D32(2)}, 6},
    {{0x8B, 0xBC}, 2, kAny, "mov edi,dword ptr[ebp+eax*%d+%d];", {ScaleAt(2), D32(3)}, 7},
    {{0x8B, 0xC1}, 2, kAny, "mov eax,ecx;", {}, 2},
    {{0x8B, 0xC8}, 2, kAny, "mov ecx,eax;", {}, 2},
    {{0x8B, 0xD8}, 2, kAny, "mov ebx,eax;", {}, 2},
    {{0x8B, 0xE8}, 2, kAny, "mov ebp,eax;", {}, 2},
    {{0x8B, 0xEE}, 2, kAny, "mov ebp,esi;", {}, 2},
    {{0x8B, 0xEF}, 2, kAny, "mov ebp,edi;", {}, 2},
    {{0x8B, 0xF8}, 2, kAny, "mov edi,eax;", {}, 2},
    {{0xB8}, 1, kAny, "mov eax,%d;", {D32(1)}, 5},
    {{0xBD}, 1, kAny, "mov ebp,%d;", {D32(1)}, 5},
    {{0xBE}, 1, kAny, "mov esi,%d;", {D32(1)}, 5},
    {{0xBF}, 1, kAny, "mov edi,%d;", {D32(1)}, 5},

    {{0xC1, 0xE0}, 2, kAny, "shl eax,%d;", {U8(2)}, 3},
    {{0xC3}, 1, kAny, "ret;", {}, 1},
    {{0xC7, 0x00}, 2, kAny, "mov [eax],%d;", {D32(2)}, 6},

    {{0xD8, 0x85}, 2, kAny, "fadd dword ptr[ebp+%d];", {D32(2)}, 6},
    {{0xD9, 0x00}, 2, kAny, "fld dword ptr[eax]", {}, 2},
    {{0xD9, 0x18}, 2, kAny, "fstp dword ptr[eax]", {}, 2},
    {{0xD9, 0x84}, 2, Masked(0xFF, 0x05), "fld dword ptr[ebp+%d+eax]", {D32(3)}, 7},
    {{0xD9, 0x85}, 2, kAny, "fld dword ptr[ebp+%d]", {D32(2)}, 6},
    {{0xD9, 0x95}, 2, kAny, "fst dword ptr[ebp+%d]", {D32(2)}, 6},
    {{0xD9, 0x9D}, 2, kAny, "fstp dword ptr[ebp+%d]", {D32(2)}, 6},
    {{0xD9, 0x9C}, 2, Masked(0xFF, 0x05), "fstp dword ptr[ebp+%d+eax]", {D32(3)}, 7},
    {{0xD9}, 1, Masked(0xF8, 0xC0), "fld st(%d)", {ModeLess(0xC0)}, 2},
    {{0xD9, 0xC9}, 2, kAny, "fxch", {}, 2},
    {{0xD9, 0xE8}, 2, kAny, "fld1", {}, 2},
    {{0xD9, 0xF0}, 2, kAny, "f2xm1", {}, 2},
    {{0xD9, 0xFC}, 2, kAny, "frndint", {}, 2},
    {{0xD9, 0xFD}, 2, kAny, "fscale", {}, 2},
    {{0xDB, 0x85}, 2, kAny, "fild dword ptr[ebp+%d]", {D32(2)}, 6},
    {{0xDB, 0x95}, 2, kAny, "fist dword ptr[ebp+%d]", {D32(2)}, 6},
    {{0xDB, 0x9D}, 2, kAny, "fistp dword ptr[ebp+%d]", {D32(2)}, 6},
    {{0xDD}, 1, Masked(0xF8, 0xD8), "fstp st(%d)", {ModeLess(0xD8)}, 2},
    {{0xDE, 0xC1}, 2, kAny, "fadd", {}, 2},
    {{0xDE, 0xC9}, 2, kAny, "fmul", {}, 2},
    {{0xDE, 0xE9}, 2, kAny, "fsub", {}, 2},

    {{0xF3, 0x0F, 0x10}, 3, Masked(0xC7, 0x00), "movss xmm%d,dword ptr[eax]", {kReg}, 4},

    {{0xFE, 0x00}, 2, kAny, "inc [eax];", {}, 2},
    {{0xFF, 0x00}, 2, kAny, "inc dword ptr[eax];", {}, 2},
    {{0xFF, 0x10}, 2, kAny, "call [eax];", {}, 2},
    {{0xFF, 0xC1}, 2, kAny, "inc ecx;", {}, 2},
    {{0xFF, 0xC8}, 2, kAny, "dec eax;", {}, 2},
    {{0xFF, 0xCB}, 2, kAny, "dec ebx;", {}, 2},
    {{0xFF, 0xD0}, 2, kAny, "call eax;", {}, 2},
    {{0xFF, 0xD6}, 2, kAny, "call esi;", {}, 2},
};

// ---------------------------------------------------------------------------
// Decoding
// ---------------------------------------------------------------------------

// Every row reads its operands only from its own bytes.
constexpr bool OperandsInside(const Row& row)
{
    for (const Operand& op : row.ops) {
        // Index of the last byte the operand reads, which must be below the row's length. In the
        // 81 A0 row D32(6) ends at byte 9 of 10, so it just fits.
        int last = 0;
        switch (op.kind) {
        case Opd::None:
            continue;
        case Opd::Reg:
        case Opd::Rm:
        case Opd::RegC0:
        case Opd::Reg85:
        case Opd::ModeLess:
            // The mode byte follows the leading bytes directly, so its index equals leadLen.
            last = row.leadLen;
            break;
        case Opd::D32:
            last = op.arg + 3;
            break;
        case Opd::Scale:
        case Opd::S8:
        case Opd::U8:
            last = op.arg;
            break;
        }
        if (last >= row.length)
            return false;
    }
    // A row that tests the mode byte must also contain it, even when no operand is taken from it.
    return row.leadLen <= row.length && (row.cond.test == Test::Any || row.leadLen < row.length);
}

constexpr bool AllRowsInside()
{
    for (const Row& row : kRows) {
        if (!OperandsInside(row))
            return false;
    }
    return true;
}
// A bad row stops the build. OperandValue relies on this: it indexes the bytes without checks of
// its own once DisassembleInstruction has compared the row's length with the bytes left.
static_assert(AllRowsInside(), "a row reads past its own length");

// The bytes of one instruction candidate; never indexed at or past `avail`.
struct Window {
    const BYTE* p;
    // Bytes from p to the end of the buffer; at least 1, since DisassembleInstruction refuses an
    // offset at or past the size.
    int avail;
};

bool LeadMatches(const Row& row, const Window& w)
{
    // A row with a condition needs one byte more than its lead. Without that extra byte in the
    // count, a buffer ending right after 0F 58 would have its mode byte read past the end.
    int need = row.leadLen + (row.cond.test == Test::Any ? 0 : 1);
    if (w.avail < need)
        return false;
    if (std::memcmp(w.p, row.lead, row.leadLen) != 0)
        return false;
    if (row.cond.test == Test::Any)
        return true;
    // For mode byte 9D the memory form computes 9D & C0 = 80, which is not C0, so the NotMasked
    // row matches; D1 gives C0 and goes to the register row.
    bool masked = (w.p[row.leadLen] & row.cond.mask) == row.cond.value;
    return row.cond.test == Test::Masked ? masked : !masked;
}

// Builds the value byte by byte, so neither alignment nor the host's byte order matters. The casts
// come before the shifts so that a large top byte is not shifted into the sign bit of an int. FA
// FF FF FF becomes FFFFFFFA, which is -6.
int32_t ReadD32(const BYTE* p)
{
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return static_cast<int32_t>(v);
}

// Needs p at the first leading byte with row.length bytes readable behind it; the caller has
// tested that.
int OperandValue(const Row& row, const Operand& op, const BYTE* p)
{
    // Only rows with a mode-byte operand are long enough to have one.
    auto mode = [&] { return int(p[row.leadLen]); };
    switch (op.kind) {
    case Opd::None:
        return 0;
    case Opd::Reg:
        return (mode() >> 3) & 7;
    case Opd::Rm:
        return mode() & 7;
    case Opd::RegC0:
        return (mode() - 0xC0) / 8;
    case Opd::Reg85:
        // The mode byte of this form is 85 + 8 x register, so 9D gives 24 / 8 = 3. The byte is
        // widened to int first, so a value below 85 gives zero or a negative number instead of
        // wrapping: 45 gives -8.
        return (mode() - 0x85) / 8;
    case Opd::ModeLess:
        // D9 C1 gives C1 - C0 = 1, printed as st(1). The rows that use this kind test with mask
        // F8, which keeps the result within 0 to 7.
        return mode() - op.arg;
    case Opd::D32:
        return ReadD32(p + op.arg);
    case Opd::Scale:
        // Scale byte 85 has 2 in its top two bits, so the scale is 1 << 2 = 4.
        return 1 << (p[op.arg] >> 6);
    case Opd::S8:
        // A byte of FF becomes -1 here, but 255 through U8.
        return static_cast<int8_t>(p[op.arg]);
    case Opd::U8:
        return p[op.arg];
    }
    return 0;
}

// The first match wins, so a broad row must come after the narrow ones of its group: the minps row
// with kAny, placed first, would take every other minps form. The result points into the constant
// table, and null means an unknown encoding.
const Row* FindRow(const Window& w)
{
    for (const Row& row : kRows) {
        if (LeadMatches(row, w))
            return &row;
    }
    return nullptr;
}

} // namespace

// Example: 0F 58 9D 10 00 00 00 matches the addps memory row, gives "addps xmm3,dword ptr
// [ebp+16]" and moves offset on by 7.
CString DisassembleInstruction(const BYTE* code, int size, int& offset)
{
    // A zero or negative size ends here too, because offset is then at or past it. The subtraction
    // below therefore gives at least 1.
    if (code == nullptr || offset < 0 || offset >= size)
        return CString();
    Window w{code + offset, size - offset};
    const Row* row = FindRow(w);
    // A row that reaches past the buffer is not traded for a shorter one: B8 with only three bytes
    // after it matches the five-byte mov, gives no text and leaves offset alone, which ends the
    // listing.
    if (row == nullptr || row->length > w.avail)
        return CString();
    // Advanced before the text is tested, so that a row without text still counts as progress;
    // otherwise DisassembleCode would stop there.
    offset += row->length;
    if (row->text == nullptr)
        return CString();

    int v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = OperandValue(*row, row->ops[i], w.p);
    char line[96];
    // All three values are passed whatever the row uses, since printf formatting ignores surplus
    // arguments. The format comes from the constant table, never from the listed bytes, and the
    // size bound would cut a long line short.
    std::snprintf(line, sizeof line, row->text, v[0], v[1], v[2]);
    CString text(line);
    text += "\r\n";
    return text;
}

CString DisassembleCode(const BYTE* code, int size)
{
    // Limits rounds of the loop, so an instruction stepped over without a line uses one up as
    // well.
    constexpr int kMaxLines = 400;
    CString listing;
    int offset = 0;
    for (int i = 0; i < kMaxLines && offset < size; ++i) {
        int before = offset;
        listing += DisassembleInstruction(code, size, offset);
        // Empty text cannot mark the end, because a stepped-over instruction gives empty text too.
        // An unmoved offset means the bytes were unknown, cut short or null.
        if (offset == before)
            break;
    }
    return listing;
}
