#include "codegen/StoreForwarding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>

namespace pf {
namespace {

constexpr int kEbp = 5;
constexpr int kHeldCount = 8;  // xmm0 to xmm7
constexpr int kSpareCount = 7; // xmm8 to xmm14 hold copies
constexpr int kScratch = 7;    // xmm15 (8 + 7) takes a lane on its way to a general register
constexpr int32_t kSlotBytes = 16;

// ---------------------------------------------------------------------------
// Decoding: what each instruction does to the slots and the copies
// ---------------------------------------------------------------------------

enum class Kind : uint8_t {
    Plain,      // writes no memory and no ebp
    SlotRead,   // reads a whole slot at [ebp+disp] as its packed source operand
    LaneRead,   // "mov r32,[ebp+disp]": one lane of a slot into a general register
    SlotStore,  // "movaps [ebp+disp],xmm"
    SlotWrite,  // any other write at [ebp+disp]
    Wild,       // writes memory elsewhere, changes ebp, or calls
    Jump,       // conditional, rel32
    JumpAlways, // rel32
    Return,
};

struct Insn {
    size_t at = 0;
    int length = 0;
    Kind kind = Kind::Plain;
    BYTE prefix = 0;     // 66 or F3 before 0F; 0 without
    BYTE opcode = 0;     // the byte after 0F
    int reg = 0;         // the mode byte's reg field
    int32_t disp = 0;    // the slot of SlotRead, SlotStore and SlotWrite; LaneRead's address
    int immLength = 0;   // bytes after the memory operand
    size_t target = 0;   // where a jump goes, as an offset into the code
    int xmmWritten = -1; // the register of xmm0 to xmm7 it writes; -1 for none
};

struct ModRm {
    int mod = 0;
    int reg = 0;
    int rm = 0;
    int length = 0;    // the mode byte, SIB and displacement
    bool slot = false; // [ebp+disp8] or [ebp+disp32]
    int32_t disp = 0;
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
    if (m.rm == 4) {
        if (avail < 2)
            return false;
        m.length = 2;
        if (m.mod == 0 && (p[1] & 7) == 5)
            m.length += 4;
    } else if (m.mod == 0 && m.rm == 5) {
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
};

// clang-format off
constexpr SseRow kSseRows[] = {
    {0x00, 0x28, Role::Packed, 0}, // movaps
    {0x00, 0x58, Role::Packed, 0}, // addps
    {0x00, 0x59, Role::Packed, 0}, // mulps
    {0x00, 0x5C, Role::Packed, 0}, // subps
    {0x00, 0x5E, Role::Packed, 0}, // divps
    {0x00, 0x5D, Role::Packed, 0}, // minps
    {0x00, 0x5F, Role::Packed, 0}, // maxps
    {0x00, 0x54, Role::Packed, 0}, // andps
    {0x00, 0x55, Role::Packed, 0}, // andnps
    {0x00, 0x56, Role::Packed, 0}, // orps
    {0x00, 0x57, Role::Packed, 0}, // xorps
    {0x00, 0x51, Role::Packed, 0}, // sqrtps
    {0x00, 0x52, Role::Packed, 0}, // rsqrtps
    {0x00, 0x53, Role::Packed, 0}, // rcpps
    {0x00, 0x5B, Role::Packed, 0}, // cvtdq2ps
    {0x00, 0x14, Role::Packed, 0}, // unpcklps
    {0x00, 0x15, Role::Packed, 0}, // unpckhps
    {0x00, 0xC2, Role::Packed, 1}, // cmpps
    {0x00, 0xC6, Role::Packed, 1}, // shufps
    {0x00, 0x16, Role::Reads,  0}, // movlhps; movhps from memory reads 8 bytes
    {0x00, 0x10, Role::Reads,  0}, // movups
    {0x00, 0x29, Role::Writes, 0}, // movaps to r/m
    {0x00, 0x11, Role::Writes, 0}, // movups to r/m
    {0x00, 0xB6, Role::ToGpr,  0}, // movzx from a byte
    {0x00, 0xB7, Role::ToGpr,  0}, // movzx from a word
    {0xF3, 0x10, Role::Reads,  0}, // movss; from memory it clears the upper lanes
    {0xF3, 0x11, Role::Writes, 0}, // movss to r/m
    {0x66, 0x5B, Role::Packed, 0}, // cvtps2dq
    {0x66, 0xDB, Role::Packed, 0}, // pand
    {0x66, 0xDF, Role::Packed, 0}, // pandn
    {0x66, 0xEB, Role::Packed, 0}, // por
    {0x66, 0xEF, Role::Packed, 0}, // pxor
    {0x66, 0xFE, Role::Packed, 0}, // paddd
    {0x66, 0xFA, Role::Packed, 0}, // psubd
    {0x66, 0x6F, Role::Packed, 0}, // movdqa
    {0x66, 0x7F, Role::Writes, 0}, // movdqa to r/m
    {0x66, 0x72, Role::Reads,  1}, // psrld, psrad, pslld by a count
    {0x66, 0x6E, Role::Reads,  0}, // movd to xmm
    {0x66, 0x7E, Role::Writes, 0}, // movd to a general register or memory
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
    return reg == kEbp ? Kind::Wild : Kind::Plain;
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
        return true;
    }
    const SseRow* row = FindSseRow(prefix, opcode);
    ModRm m;
    if (!row || !ParseModRm(p + 2, avail - 2, m))
        return false;
    insn.reg = m.reg;
    insn.immLength = row->immLength;
    insn.length = 2 + m.length + row->immLength;
    if (size_t(insn.length) > avail)
        return false;
    switch (row->role) {
    case Role::Packed:
        insn.xmmWritten = m.reg;
        if (m.mod != 3 && m.slot) {
            insn.kind = Kind::SlotRead;
            insn.disp = m.disp;
        }
        return true;
    case Role::Reads:
        // The shifts by a count name their register in the r/m field.
        insn.xmmWritten = prefix == 0x66 && opcode == 0x72 ? m.rm : m.reg;
        return true;
    case Role::Writes:
        if (m.mod == 3 && !(prefix == 0x66 && opcode == 0x7E))
            insn.xmmWritten = m.rm;
        insn.kind = WritesRm(m, prefix == 0x66 && opcode == 0x7E);
        if (prefix == 0 && opcode == 0x29 && insn.kind == Kind::SlotWrite)
            insn.kind = Kind::SlotStore;
        insn.disp = m.disp;
        return true;
    case Role::ToGpr:
        insn.kind = WritesGpr(m.reg);
        return true;
    }
    return false;
}

// How a one-byte opcode's operands follow it.
enum class Form : uint8_t {
    RmToReg,   // mode byte; writes the register of the reg field
    RmNoWrite, // mode byte; writes nothing
    RegToRm,   // mode byte; writes the r/m operand
    EaxImm32,  // writes eax or nothing
    OneByte,   // writes the register in the low bits (push writes the stack)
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

bool DecodeModRmForm(const BYTE* p, size_t avail, const OneByteRow& row, Insn& insn)
{
    ModRm m;
    if (!ParseModRm(p + 1, avail - 1, m))
        return false;
    insn.reg = m.reg;
    insn.length = 1 + m.length + row.immLength;
    if (size_t(insn.length) > avail)
        return false;
    insn.disp = m.disp;
    switch (row.form) {
    case Form::RmToReg:
        insn.kind = WritesGpr(m.reg);
        if (p[0] == 0x8B && m.slot && insn.kind == Kind::Plain && m.reg != 4 && (m.disp & 3) == 0)
            insn.kind = Kind::LaneRead;
        return true;
    case Form::RmNoWrite:
        return true;
    case Form::RegToRm:
        insn.kind = WritesRm(m, true);
        return true;
    case Form::Group:
        // 81 /7 and 83 /7 compare; every other operation writes r/m.
        insn.kind = (p[0] == 0x81 || p[0] == 0x83) && m.reg == 7 ? Kind::Plain : WritesRm(m, true);
        return true;
    case Form::X87:
        insn.kind = m.mod != 3 && X87Stores(p[0], m.reg) ? WritesRm(m, false) : Kind::Plain;
        return true;
    case Form::Inc:
        if (m.reg == 0 || m.reg == 1)
            insn.kind = WritesRm(m, true);
        else if (p[0] == 0xFF && m.reg == 2)
            insn.kind = Kind::Wild; // call
        else
            return p[0] == 0xFF && m.reg == 6; // push
        return true;
    default:
        return false;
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
    if (!row)
        return false;
    switch (row->form) {
    case Form::EaxImm32:
        insn.length = 5;
        return avail >= 5;
    case Form::OneByte:
        insn.length = 1;
        insn.kind = first == 0x5D ? Kind::Wild : Kind::Plain; // pop ebp
        return true;
    case Form::RegImm32:
        insn.length = 5;
        insn.kind = WritesGpr(first & 7);
        return avail >= 5;
    default:
        return DecodeModRmForm(p, avail, *row, insn);
    }
}

// ---------------------------------------------------------------------------
// The copies and where they hold
// ---------------------------------------------------------------------------

struct Copy {
    bool valid = false;
    int32_t slot = 0;
    int liveUntil = -1; // the last instruction known to read the slot
    int store = -1;     // the store that made it; -1 when paths with different stores met
};

// What holds a slot's value besides the slot: the spare registers, and the
// registers of xmm0 to xmm7 a store wrote the slot from while nothing has
// written them since.
struct State {
    bool reached = false;
    std::array<Copy, kSpareCount> copies;
    std::array<Copy, kHeldCount> held;
};

State Reached()
{
    State state;
    state.reached = true;
    return state;
}

template <size_t N> void MeetCopies(std::array<Copy, N>& a, const std::array<Copy, N>& b)
{
    for (size_t r = 0; r < a.size(); ++r) {
        Copy& copy = a[r];
        const Copy& other = b[r];
        copy.valid = copy.valid && other.valid && copy.slot == other.slot;
        copy.liveUntil = std::max(copy.liveUntil, other.liveUntil);
        if (copy.store != other.store)
            copy.store = -1;
    }
}

State Meet(const State& a, const State& b)
{
    if (!a.reached)
        return b;
    if (!b.reached)
        return a;
    State meet = a;
    MeetCopies(meet.copies, b.copies);
    MeetCopies(meet.held, b.held);
    return meet;
}

bool Overlaps(int32_t slot, int32_t disp)
{
    return slot < disp + kSlotBytes && disp < slot + kSlotBytes;
}

void DropOverlapping(State& state, int32_t disp)
{
    for (Copy& copy : state.copies)
        if (copy.valid && Overlaps(copy.slot, disp))
            copy.valid = false;
    for (Copy& copy : state.held)
        if (copy.valid && Overlaps(copy.slot, disp))
            copy.valid = false;
}

template <size_t N> int Find(const std::array<Copy, N>& copies, int32_t slot)
{
    for (size_t r = 0; r < copies.size(); ++r)
        if (copies[r].valid && copies[r].slot == slot)
            return int(r);
    return -1;
}

// The register for a new copy at instruction `index`: one no longer read,
// else the one whose reads end first.
int ChooseRegister(const State& state, int index)
{
    int best = 0;
    for (int r = 0; r < kSpareCount; ++r) {
        const Copy& copy = state.copies[size_t(r)];
        if (!copy.valid || copy.liveUntil < index)
            return r;
        if (copy.liveUntil < state.copies[size_t(best)].liveUntil)
            best = r;
    }
    return best;
}

// The slot a lane address lies in: slots start at multiples of 16.
int32_t SlotOf(int32_t disp)
{
    return int32_t(uint32_t(disp) & ~uint32_t(kSlotBytes - 1));
}

// For every store, the last packed read of its slot after it in the text
// before the slot is written again; -1 when there is none. Jumps are not
// followed: this only guides which copies are worth a register.
std::vector<int> LastReads(const std::vector<Insn>& insns)
{
    std::vector<int> last(insns.size(), -1);
    std::map<int32_t, int> seen;
    auto forget = [&seen](int32_t disp) {
        for (auto it = seen.lower_bound(disp - kSlotBytes + 1);
             it != seen.end() && it->first < disp + kSlotBytes;)
            it = seen.erase(it);
    };
    for (size_t i = insns.size(); i-- > 0;) {
        const Insn& insn = insns[i];
        switch (insn.kind) {
        case Kind::SlotRead:
            seen.emplace(insn.disp, int(i));
            break;
        case Kind::LaneRead:
            seen.emplace(SlotOf(insn.disp), int(i));
            break;
        case Kind::SlotStore: {
            const auto it = seen.find(insn.disp);
            last[i] = it == seen.end() ? -1 : it->second;
            forget(insn.disp);
            break;
        }
        case Kind::SlotWrite:
            forget(insn.disp);
            break;
        case Kind::Wild:
            seen.clear();
            break;
        default:
            break;
        }
    }
    return last;
}

// ---------------------------------------------------------------------------
// Writing the code again
// ---------------------------------------------------------------------------

void Put32At(std::vector<BYTE>& out, size_t at, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = BYTE(uint32_t(value) >> (8 * i));
}

// The instruction with its slot operand replaced by register r of xmm0 to
// xmm7, or by spare register r with `spare`: [prefix] [REX.B] 0F op mode
// [imm].
void PutForwardedRead(const BYTE* code, const Insn& insn, int r, bool spare, std::vector<BYTE>& out)
{
    if (insn.prefix)
        out.push_back(insn.prefix);
    if (spare)
        out.push_back(0x41);
    out.push_back(0x0F);
    out.push_back(insn.opcode);
    out.push_back(BYTE(0xC0 | insn.reg << 3 | r));
    const BYTE* imm = code + insn.at + size_t(insn.length - insn.immLength);
    out.insert(out.end(), imm, imm + insn.immLength);
}

// The lane of a register into general register `gpr`, for "mov gpr,[lane]":
// lane 0 through "movd gpr,xmm"; another one moved to lane 0 of the scratch
// register first, "pshufd xmm15,xmm,lane".
void PutLaneRead(int lane, int r, bool spare, int gpr, std::vector<BYTE>& out)
{
    if (lane != 0) {
        const BYTE shuffle[]
            = {0x66, BYTE(spare ? 0x45 : 0x44), 0x0F, 0x70, BYTE(0xC0 | kScratch << 3 | r), BYTE(lane)};
        out.insert(out.end(), shuffle, shuffle + sizeof shuffle);
        r = kScratch;
        spare = true;
    }
    out.push_back(0x66);
    if (spare)
        out.push_back(0x44);
    const BYTE move[] = {0x0F, 0x7E, BYTE(0xC0 | r << 3 | gpr)};
    out.insert(out.end(), move, move + sizeof move);
}

// "movaps xmm(8+r),xmm(source)": REX.R 0F 28 mode.
void PutCopy(int r, int source, std::vector<BYTE>& out)
{
    const BYTE bytes[] = {0x44, 0x0F, 0x28, BYTE(0xC0 | r << 3 | source)};
    out.insert(out.end(), bytes, bytes + sizeof bytes);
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

// The decoded code and what the rewriting needs to know about it.
struct Program {
    const BYTE* code = nullptr;
    std::vector<Insn> insns;
    std::vector<int> indexAt;        // instruction index at each byte offset; -1 inside one
    std::vector<bool> isTarget;      // jumped to
    std::vector<bool> joinsBackward; // jumped to from later in the code
    std::vector<int> lastReads;
};

// Whether the register a store wrote its slot from still holds the value
// at every read that LastReads counts: no write of it, no jump target and
// nothing wild on the way, within a short reach.
bool RegisterLasts(const Program& program, size_t store)
{
    constexpr int kReach = 256;
    const int last = program.lastReads[store];
    const int reg = program.insns[store].reg;
    if (last - int(store) > kReach)
        return false;
    for (int j = int(store) + 1; j <= last; ++j) {
        const Insn& insn = program.insns[size_t(j)];
        if (program.isTarget[size_t(j)] || insn.kind == Kind::Wild)
            return false;
        if (j < last && insn.xmmWritten == reg)
            return false;
    }
    return true;
}

// A read took the copy: its store keeps it. A copy that paths from
// different stores met on is kept by every store of its slot.
void MarkCopyRead(const Program& program, const Copy& copy, std::vector<bool>& copyRead)
{
    if (copy.store >= 0) {
        copyRead[size_t(copy.store)] = true;
        return;
    }
    for (size_t s = 0; s < program.insns.size(); ++s)
        if (program.insns[s].kind == Kind::SlotStore && program.insns[s].disp == copy.slot)
            copyRead[s] = true;
}

// One rewriting of the code into `bytes`: stores that `mayCopy` allows get
// a spare copy when their register does not last; `copyRead` says which
// copies a read took. Gives the number of reads forwarded.
int Rewrite(const Program& program, const std::vector<bool>& mayCopy, std::vector<bool>& copyRead,
    std::vector<BYTE>& bytes)
{
    const size_t count = program.insns.size();
    // A state arrives at a jump target from each jump; one jumped to from
    // later in the code starts without copies.
    std::vector<State> arriving(count + 1);
    std::vector<size_t> newAt(count + 1, 0);
    copyRead.assign(count, false);
    State state = Reached();
    int forwarded = 0;
    for (size_t i = 0; i < count; ++i) {
        const Insn& insn = program.insns[i];
        state = program.joinsBackward[i] ? Reached() : Meet(state, arriving[i]);
        state.reached = true;
        newAt[i] = bytes.size();
        const BYTE* original = program.code + insn.at;
        bool written = false;
        switch (insn.kind) {
        case Kind::SlotRead:
        case Kind::LaneRead: {
            const int32_t slot = insn.kind == Kind::LaneRead ? SlotOf(insn.disp) : insn.disp;
            const int held = Find(state.held, slot);
            const int spare = held >= 0 ? -1 : Find(state.copies, slot);
            if (held < 0 && spare < 0)
                break;
            const int r = held >= 0 ? held : spare;
            if (insn.kind == Kind::LaneRead)
                PutLaneRead(int(insn.disp - slot) / 4, r, held < 0, insn.reg, bytes);
            else
                PutForwardedRead(program.code, insn, r, held < 0, bytes);
            if (spare >= 0)
                MarkCopyRead(program, state.copies[size_t(spare)], copyRead);
            ++forwarded;
            written = true;
            break;
        }
        case Kind::SlotStore:
            bytes.insert(bytes.end(), original, original + insn.length);
            written = true;
            DropOverlapping(state, insn.disp);
            if (program.lastReads[i] < 0)
                break;
            state.held[size_t(insn.reg)] = Copy{true, insn.disp, program.lastReads[i], int(i)};
            if (mayCopy[i] && !RegisterLasts(program, i)) {
                const int r = ChooseRegister(state, int(i));
                PutCopy(r, insn.reg, bytes);
                state.copies[size_t(r)] = Copy{true, insn.disp, program.lastReads[i], int(i)};
            }
            break;
        case Kind::SlotWrite:
            DropOverlapping(state, insn.disp);
            break;
        case Kind::Wild:
            state = Reached();
            break;
        case Kind::Jump:
        case Kind::JumpAlways: {
            const size_t target = size_t(program.indexAt[insn.target]);
            if (target > i)
                arriving[target] = Meet(arriving[target], state);
            break;
        }
        default:
            break;
        }
        if (!written)
            bytes.insert(bytes.end(), original, original + insn.length);
        if (insn.xmmWritten >= 0)
            state.held[size_t(insn.xmmWritten)].valid = false;
        if (insn.kind == Kind::Return || insn.kind == Kind::JumpAlways)
            state.reached = false;
    }
    newAt[count] = bytes.size();
    // The jumps' distances in the new layout; their lengths did not change.
    for (size_t i = 0; i < count; ++i) {
        const Insn& insn = program.insns[i];
        if (insn.kind != Kind::Jump && insn.kind != Kind::JumpAlways)
            continue;
        const size_t end = newAt[i] + size_t(insn.length);
        Put32At(bytes, end - 4, int32_t(int64_t(newAt[size_t(program.indexAt[insn.target])]) - int64_t(end)));
    }
    return forwarded;
}

} // namespace

bool ForwardStoredSlots(const BYTE* code, size_t size, std::vector<BYTE>& out)
{
    Program program;
    program.code = code;
    if (!code || !Decode(code, size, program.insns, program.indexAt))
        return false;
    const size_t count = program.insns.size();
    program.isTarget.assign(count + 1, false);
    program.joinsBackward.assign(count + 1, false);
    for (size_t i = 0; i < count; ++i) {
        const Insn& insn = program.insns[i];
        if (insn.kind != Kind::Jump && insn.kind != Kind::JumpAlways)
            continue;
        const size_t target = size_t(program.indexAt[insn.target]);
        program.isTarget[target] = true;
        if (target <= i)
            program.joinsBackward[target] = true;
    }
    program.lastReads = LastReads(program.insns);
    // Once with a copy wherever one may serve, then with only the copies a
    // read took: the others cost an instruction and a register for nothing.
    std::vector<bool> copyRead;
    std::vector<BYTE> bytes;
    bytes.reserve(size + size / 2);
    if (Rewrite(program, std::vector<bool>(count, true), copyRead, bytes) == 0)
        return false;
    bytes.clear();
    const std::vector<bool> mayCopy = copyRead;
    if (Rewrite(program, mayCopy, copyRead, bytes) == 0)
        return false;
    out = std::move(bytes);
    return true;
}

} // namespace pf
