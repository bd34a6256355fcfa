#include "codegen/stream/SlotCode_p.h"

namespace pf {
namespace slot_code {
namespace {

uint8_t Bit(int reg)
{
    return reg < 0 ? uint8_t(0) : uint8_t(1u << reg);
}

struct ModRm {
    int mod = 0;
    int reg = 0;
    int rm = 0;
    int length = 0;    // the mode byte, SIB and displacement
    bool slot = false; // [ebp+disp8] or [ebp+disp32]
    int32_t disp = 0;
    int base = -1; // of a memory operand; -1 for an absolute address
    int index = -1;
};

int32_t Read32(const BYTE* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// The mode byte at p and what follows it; false when truncated or when it
// is the RIP-relative form, which moving the code would break.
bool ParseModRm(const BYTE* p, size_t avail, ModRm& m)
{
    if (avail < 1)
        return false;
    m.mod = p[0] >> 6;
    m.reg = (p[0] >> 3) & 7;
    m.rm = p[0] & 7;
    m.length = 1;
    if (m.mod == 3)
        return true;
    m.base = m.rm;
    if (m.rm == kEsp) {
        if (avail < 2)
            return false;
        m.length = 2;
        m.base = p[1] & 7;
        m.index = (p[1] >> 3) & 7;
        if (m.index == kEsp)
            m.index = -1;
        if (m.mod == 0 && m.base == kEbp) {
            m.base = -1;
            m.length += 4;
        }
    } else if (m.mod == 0 && m.rm == kEbp) {
        return false;
    }
    m.length += m.mod == 1 ? 1 : m.mod == 2 ? 4 : 0;
    if (size_t(m.length) > avail)
        return false;
    if (m.rm == kEbp && m.mod != 0) {
        m.slot = true;
        m.disp = m.mod == 1 ? int32_t(int8_t(p[1])) : Read32(p + 1);
    }
    return true;
}

// The general registers an operand's address is formed from.
uint8_t AddressRegisters(const ModRm& m)
{
    return m.mod == 3 ? uint8_t(0) : uint8_t(Bit(m.base) | Bit(m.index));
}

// Records the r/m operand: read and/or written, a general register or
// memory. A slot is the kind's business, not Memory's.
void UseRm(const ModRm& m, bool read, bool written, bool rmIsGpr, Insn& insn)
{
    if (m.mod == 3) {
        if (rmIsGpr) {
            insn.gprRead |= read ? Bit(m.rm) : 0;
            insn.gprWritten |= written ? Bit(m.rm) : 0;
        }
        return;
    }
    insn.gprRead |= AddressRegisters(m);
    insn.memoryAtEax = m.mod == 0 && m.rm == kEax;
    if (m.slot) {
        insn.slotRead = read;
        insn.disp = m.disp;
        return;
    }
    insn.memory.base = m.base;
    insn.memory.index = m.index;
    insn.memory.read = read;
    insn.memory.written = written;
}

// What an instruction of the 0F map does with its operands.
enum class Role : uint8_t {
    Packed, // reads its source as 16 bytes of packed data: forwardable
    Reads,  // reads its source otherwise
    Writes, // writes its r/m operand
    ToGpr,  // writes the general register of its reg field
};

struct SseRow {
    BYTE prefix;
    BYTE opcode;
    Role role;
    uint8_t immLength;
    bool destRead; // the reg field's register is a source too
};

// clang-format off
constexpr SseRow kSseRows[] = {
    {0x00, 0x28, Role::Packed, 0, false},   // movaps
    {0x00, 0x58, Role::Packed, 0, true},    // addps
    {0x00, 0x59, Role::Packed, 0, true},    // mulps
    {0x00, 0x5C, Role::Packed, 0, true},    // subps
    {0x00, 0x5E, Role::Packed, 0, true},    // divps
    {0x00, 0x5D, Role::Packed, 0, true},    // minps
    {0x00, 0x5F, Role::Packed, 0, true},    // maxps
    {0x00, 0x54, Role::Packed, 0, true},    // andps
    {0x00, 0x55, Role::Packed, 0, true},    // andnps
    {0x00, 0x56, Role::Packed, 0, true},    // orps
    {0x00, 0x57, Role::Packed, 0, true},    // xorps
    {0x00, 0x51, Role::Packed, 0, false},   // sqrtps
    {0x00, 0x52, Role::Packed, 0, false},   // rsqrtps
    {0x00, 0x53, Role::Packed, 0, false},   // rcpps
    {0x00, 0x5B, Role::Packed, 0, false},   // cvtdq2ps
    {0x00, 0x14, Role::Packed, 0, true},    // unpcklps
    {0x00, 0x15, Role::Packed, 0, true},    // unpckhps
    {0x00, 0xC2, Role::Packed, 1, true},    // cmpps
    {0x00, 0xC6, Role::Packed, 1, true},    // shufps
    {0x00, 0x16, Role::Reads, 0, true},     // movlhps; movhps from memory reads 8 bytes
    {0x00, 0x10, Role::Reads, 0, false},    // movups
    {0x00, 0x29, Role::Writes, 0, false},   // movaps to r/m
    {0x00, 0x11, Role::Writes, 0, false},   // movups to r/m
    {0x00, 0xB6, Role::ToGpr, 0, false},    // movzx from a byte
    {0x00, 0xB7, Role::ToGpr, 0, false},    // movzx from a word
    {0xF3, 0x10, Role::Reads, 0, false},    // movss; from memory it clears the upper lanes
    {0xF3, 0x11, Role::Writes, 0, false},   // movss to r/m
    {0x66, 0x5B, Role::Packed, 0, false},   // cvtps2dq
    {0x66, 0xDB, Role::Packed, 0, true},    // pand
    {0x66, 0xDF, Role::Packed, 0, true},    // pandn
    {0x66, 0xEB, Role::Packed, 0, true},    // por
    {0x66, 0xEF, Role::Packed, 0, true},    // pxor
    {0x66, 0xFE, Role::Packed, 0, true},    // paddd
    {0x66, 0xFA, Role::Packed, 0, true},    // psubd
    {0x66, 0x6F, Role::Packed, 0, false},   // movdqa
    {0x66, 0x7F, Role::Writes, 0, false},   // movdqa to r/m
    {0x66, 0x72, Role::Reads, 1, false},    // psrld, psrad, pslld by a count
    {0x66, 0x6E, Role::Reads, 0, false},    // movd to xmm
    {0x66, 0x7E, Role::Writes, 0, false},   // movd to a general register or memory
};
// clang-format on

const SseRow* FindSseRow(BYTE prefix, BYTE opcode)
{
    for (const SseRow& row : kSseRows)
        if (row.prefix == prefix && row.opcode == opcode)
            return &row;
    return nullptr;
}

// The kind of an instruction writing its r/m operand.
Kind WritesRm(const ModRm& m, bool rmIsGpr)
{
    if (m.mod == 3)
        return rmIsGpr && m.rm == kEbp ? Kind::Wild : Kind::Plain;
    return m.slot ? Kind::SlotWrite : Kind::Wild;
}

Kind WritesGpr(int reg)
{
    return reg == kEbp || reg == kEsp ? Kind::Wild : Kind::Plain;
}

bool DecodeSse(const BYTE* p, size_t avail, const SseRow& row, Insn& insn)
{
    const BYTE prefix = insn.prefix;
    const BYTE opcode = insn.opcode;
    ModRm m;
    if (!ParseModRm(p + 2, avail - 2, m))
        return false;
    insn.reg = m.reg;
    insn.immLength = row.immLength;
    insn.length = 2 + m.length + row.immLength;
    if (size_t(insn.length) > avail)
        return false;
    const bool movd = prefix == 0x66 && (opcode == 0x6E || opcode == 0x7E);
    const bool shift = prefix == 0x66 && opcode == 0x72;
    insn.width = movd || prefix == 0xF3 ? 4 : opcode == 0x16 ? 8 : 16;
    const bool gprSource = movd && opcode == 0x6E;
    insn.xmmRead = uint8_t((row.destRead ? Bit(m.reg) : 0) | (m.mod == 3 && !gprSource ? Bit(m.rm) : 0));
    if (row.role == Role::Writes)
        insn.xmmRead = Bit(m.reg); // the source; the r/m operand is written
    else if (shift)
        insn.xmmRead = Bit(m.rm);
    else if (prefix == 0xF3 && opcode == 0x10 && m.mod == 3)
        insn.xmmRead = uint8_t(Bit(m.reg) | Bit(m.rm)); // movss between registers keeps the upper lanes
    switch (row.role) {
    case Role::Packed:
        insn.xmmWritten = m.reg;
        UseRm(m, true, false, false, insn);
        if (m.mod != 3 && m.slot) {
            insn.kind = Kind::SlotRead;
            insn.disp = m.disp;
        }
        return true;
    case Role::Reads:
        // The shifts by a count name their register in the r/m field.
        insn.xmmWritten = prefix == 0x66 && opcode == 0x72 ? m.rm : m.reg;
        UseRm(m, true, false, movd, insn);
        return true;
    case Role::Writes:
        if (m.mod == 3 && !movd)
            insn.xmmWritten = m.rm;
        UseRm(m, false, true, movd, insn);
        insn.kind = WritesRm(m, movd);
        if (prefix == 0 && opcode == 0x29 && insn.kind == Kind::SlotWrite)
            insn.kind = Kind::SlotStore;
        insn.disp = m.disp;
        return true;
    case Role::ToGpr:
        UseRm(m, true, false, true, insn);
        insn.gprWritten |= Bit(m.reg);
        insn.kind = WritesGpr(m.reg);
        return true;
    }
    return false;
}

// An instruction after 0F (and its prefix).
bool DecodeTwoByte(const BYTE* p, size_t avail, BYTE prefix, Insn& insn)
{
    if (avail < 2)
        return false;
    const BYTE opcode = p[1];
    insn.prefix = prefix;
    insn.opcode = opcode;
    if (prefix == 0 && (opcode & 0xF0) == 0x80) { // jcc rel32
        if (avail < 6)
            return false;
        insn.length = 6;
        insn.kind = Kind::Jump;
        insn.target = insn.at + 6 + size_t(int64_t(Read32(p + 2)));
        return true;
    }
    if (prefix == 0 && opcode == 0x31) { // rdtsc
        insn.length = 2;
        insn.gprWritten = Bit(kEax) | Bit(2);
        return true;
    }
    const SseRow* row = FindSseRow(prefix, opcode);
    return row && DecodeSse(p, avail, *row, insn);
}

// How a one-byte opcode's operands follow it.
enum class Form : uint8_t {
    RmToReg,   // mode byte; writes the register of the reg field
    RmNoWrite, // mode byte; writes nothing
    RegToRm,   // mode byte; writes the r/m operand
    EaxImm32,  // writes eax or nothing
    OneByte,   // push or pop of the register in the low bits, or nop
    RegImm32,  // mov to the register in the low bits
    Group,     // mode byte, then an immediate; the reg field picks the operation
    X87,       // mode byte; the reg field picks a load or a store
    Inc,       // FE and FF: inc, dec, call, push by the reg field
};

struct OneByteRow {
    BYTE first;
    BYTE last;
    Form form;
    uint8_t immLength;
};

// clang-format off
constexpr OneByteRow kOneByteRows[] = {
    {0x03, 0x03, Form::RmToReg,   0}, {0x0B, 0x0B, Form::RmToReg,  0}, {0x23, 0x23, Form::RmToReg, 0},
    {0x2B, 0x2B, Form::RmToReg,   0}, {0x33, 0x33, Form::RmToReg,  0}, {0x8B, 0x8B, Form::RmToReg, 0},
    {0x8D, 0x8D, Form::RmToReg,   0},
    {0x3B, 0x3B, Form::RmNoWrite, 0}, {0x39, 0x39, Form::RmNoWrite, 0}, {0x85, 0x85, Form::RmNoWrite, 0},
    {0x01, 0x01, Form::RegToRm,   0}, {0x09, 0x09, Form::RegToRm,  0}, {0x21, 0x21, Form::RegToRm, 0},
    {0x29, 0x29, Form::RegToRm,   0}, {0x31, 0x31, Form::RegToRm,  0}, {0x88, 0x89, Form::RegToRm, 0},
    {0x05, 0x05, Form::EaxImm32,  4}, {0x0D, 0x0D, Form::EaxImm32, 4}, {0x25, 0x25, Form::EaxImm32, 4},
    {0x2D, 0x2D, Form::EaxImm32,  4}, {0x35, 0x35, Form::EaxImm32, 4}, {0x3D, 0x3D, Form::EaxImm32, 4},
    {0x50, 0x5F, Form::OneByte,   0}, {0x90, 0x90, Form::OneByte,  0},
    {0xB8, 0xBF, Form::RegImm32,  4},
    {0x81, 0x81, Form::Group,     4}, {0xC7, 0xC7, Form::Group,    4},
    {0x83, 0x83, Form::Group,     1}, {0xC1, 0xC1, Form::Group,    1}, {0xC6, 0xC6, Form::Group, 1},
    {0xD1, 0xD1, Form::Group,     0}, {0xD3, 0xD3, Form::Group,    0},
    {0xD8, 0xDF, Form::X87,       0},
    {0xFE, 0xFF, Form::Inc,       0},
};
// clang-format on

const OneByteRow* FindOneByteRow(BYTE opcode)
{
    for (const OneByteRow& row : kOneByteRows)
        if (opcode >= row.first && opcode <= row.last)
            return &row;
    return nullptr;
}

// Whether an x87 instruction with a memory operand stores to it: fst, fstp,
// fist, fistp, fisttp of every width, and the stores of the control state.
bool X87Stores(BYTE opcode, int reg)
{
    switch (opcode) {
    case 0xD9:
        return reg == 2 || reg == 3 || reg == 6 || reg == 7;
    case 0xDB:
        return reg == 1 || reg == 2 || reg == 3 || reg == 7;
    case 0xDD:
    case 0xDF:
        return reg == 1 || reg == 2 || reg == 3 || reg == 6 || reg == 7;
    default:
        return false; // arithmetic with a memory source
    }
}

// Bytes of an x87 instruction's memory operand.
int X87Width(BYTE opcode, int reg)
{
    if ((opcode == 0xD9 || opcode == 0xDD) && (reg == 4 || reg == 6))
        return opcode == 0xD9 ? 28 : 108; // the environment, the whole state
    if (opcode == 0xDB && (reg == 5 || reg == 7))
        return 10;
    if (opcode == 0xDC || opcode == 0xDD || (opcode == 0xDF && (reg == 5 || reg == 7)))
        return 8;
    return 4;
}

void DecodeRmToReg(BYTE opcode, const ModRm& m, Insn& insn)
{
    const bool move = opcode == 0x8B;
    const bool address = opcode == 0x8D; // lea forms an address and reads nothing
    if (address)
        insn.gprRead |= AddressRegisters(m);
    else
        UseRm(m, true, false, true, insn);
    insn.gprRead |= move || address ? 0 : Bit(m.reg);
    insn.gprWritten |= Bit(m.reg);
    insn.kind = WritesGpr(m.reg);
    if (move && m.slot && insn.kind == Kind::Plain && (m.disp & 3) == 0)
        insn.kind = Kind::LaneRead;
}

void DecodeGroup(BYTE opcode, const ModRm& m, const BYTE* immediate, Insn& insn)
{
    const bool compare = (opcode == 0x81 || opcode == 0x83) && m.reg == 7;
    const bool move = opcode == 0xC7 || opcode == 0xC6;
    if (opcode == 0xD3)
        insn.gprRead |= Bit(kEcx);
    UseRm(m, !move, !compare, true, insn);
    insn.kind = compare ? Kind::Plain : WritesRm(m, true);
    if (opcode == 0x81 || opcode == 0xC7)
        insn.imm = Read32(immediate);
}

bool DecodeInc(BYTE opcode, const ModRm& m, Insn& insn)
{
    if (m.reg == 0 || m.reg == 1) {
        UseRm(m, true, true, true, insn);
        insn.kind = WritesRm(m, true);
        return true;
    }
    if (opcode != 0xFF || (m.reg != 2 && m.reg != 6))
        return false;
    UseRm(m, true, false, true, insn);
    if (m.reg == 2)
        insn.kind = Kind::Wild; // call
    return true;
}

bool DecodeModRmForm(const BYTE* p, size_t avail, const OneByteRow& row, Insn& insn)
{
    ModRm m;
    if (!ParseModRm(p + 1, avail - 1, m))
        return false;
    insn.reg = m.reg;
    insn.length = 1 + m.length + row.immLength;
    insn.immLength = row.immLength;
    if (size_t(insn.length) > avail)
        return false;
    insn.disp = m.disp;
    switch (row.form) {
    case Form::RmToReg:
        DecodeRmToReg(p[0], m, insn);
        return true;
    case Form::RmNoWrite:
        UseRm(m, true, false, true, insn);
        insn.gprRead |= Bit(m.reg);
        return true;
    case Form::RegToRm: {
        const bool move = p[0] == 0x89; // a byte move keeps the rest of its register
        UseRm(m, !move, true, true, insn);
        insn.gprRead |= Bit(m.reg);
        insn.kind = WritesRm(m, true);
        return true;
    }
    case Form::Group:
        DecodeGroup(p[0], m, p + 1 + m.length, insn);
        return true;
    case Form::X87: {
        insn.x87 = true;
        insn.width = X87Width(p[0], m.reg);
        const bool stores = m.mod != 3 && X87Stores(p[0], m.reg);
        if (m.mod != 3)
            UseRm(m, !stores, stores, false, insn);
        else if (p[0] == 0xDF && m.reg == 4)
            insn.gprWritten |= Bit(kEax); // fnstsw ax
        insn.kind = stores ? WritesRm(m, false) : Kind::Plain;
        return true;
    }
    case Form::Inc:
        return DecodeInc(p[0], m, insn);
    default:
        return false;
    }
}

bool DecodeOneByte(const BYTE* p, size_t avail, const OneByteRow& row, Insn& insn)
{
    const BYTE first = p[0];
    switch (row.form) {
    case Form::EaxImm32:
        insn.length = 5;
        insn.immLength = 4;
        if (avail < 5)
            return false;
        insn.imm = Read32(p + 1);
        insn.gprRead = Bit(kEax);
        insn.gprWritten = first == 0x3D ? 0 : Bit(kEax);
        return true;
    case Form::OneByte:
        insn.length = 1;
        if (first >= 0x50 && first <= 0x57)
            insn.gprRead = Bit(first & 7);
        else if (first >= 0x58 && first <= 0x5F)
            insn.gprWritten = Bit(first & 7);
        insn.kind = first == 0x5D || first == 0x5C ? Kind::Wild : Kind::Plain; // pop ebp, pop esp
        return true;
    case Form::RegImm32:
        insn.length = 5;
        insn.immLength = 4;
        if (avail < 5)
            return false;
        insn.imm = Read32(p + 1);
        insn.gprWritten = Bit(first & 7);
        insn.kind = WritesGpr(first & 7);
        return true;
    default:
        return DecodeModRmForm(p, avail, row, insn);
    }
}

bool DecodeOne(const BYTE* code, size_t size, size_t at, Insn& insn)
{
    insn = Insn();
    insn.at = at;
    const BYTE* p = code + at;
    const size_t avail = size - at;
    const BYTE first = p[0];
    if (first == 0x66 || first == 0xF3) {
        // Only before the 0F map; the prefix counts in the length.
        if (avail < 2 || p[1] != 0x0F || !DecodeTwoByte(p + 1, avail - 1, first, insn))
            return false;
        insn.length += 1;
        return true;
    }
    if (first == 0x0F)
        return DecodeTwoByte(p, avail, 0, insn);
    insn.opcode = first;
    if (first == 0xC3) {
        insn.length = 1;
        insn.kind = Kind::Return;
        return true;
    }
    if (first == 0xE9) {
        if (avail < 5)
            return false;
        insn.length = 5;
        insn.kind = Kind::JumpAlways;
        insn.target = at + 5 + size_t(int64_t(Read32(p + 1)));
        return true;
    }
    const OneByteRow* row = FindOneByteRow(first);
    return row && DecodeOneByte(p, avail, *row, insn);
}

} // namespace

int32_t SlotOf(int32_t disp)
{
    return int32_t(uint32_t(disp) & ~uint32_t(kSlotBytes - 1));
}

int32_t LastSlotOf(const Insn& insn)
{
    return SlotOf(int32_t(uint32_t(insn.disp) + uint32_t(insn.width) - 1));
}

bool Decode(const BYTE* code, size_t size, std::vector<Insn>& insns, std::vector<int>& indexAt)
{
    indexAt.assign(size + 1, -1);
    for (size_t at = 0; at < size;) {
        Insn insn;
        if (!DecodeOne(code, size, at, insn))
            return false;
        indexAt[at] = int(insns.size());
        insns.push_back(insn);
        at += size_t(insn.length);
    }
    indexAt[size] = int(insns.size());
    // Every jump lands on an instruction of the code or at its end.
    for (const Insn& insn : insns)
        if ((insn.kind == Kind::Jump || insn.kind == Kind::JumpAlways)
            && (insn.target > size || indexAt[insn.target] < 0))
            return false;
    return true;
}

} // namespace slot_code
} // namespace pf
