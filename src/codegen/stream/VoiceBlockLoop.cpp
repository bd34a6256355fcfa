#include "codegen/stream/VoiceBlockLoop.h"

#include <algorithm>
#include <array>
#include <map>

#include "codegen/stream/SlotCode_p.h"

namespace pf {
namespace {

using slot_code::Insn;
using slot_code::Kind;
using slot_code::Program;

void Put32(std::vector<BYTE>& out, uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        out.push_back(BYTE(value >> (8 * b)));
}

void PutBytes(std::vector<BYTE>& out, std::initializer_list<BYTE> bytes)
{
    out.insert(out.end(), bytes);
}

// One frame: ecx = r8d, the rewritten code (its masked output in xmm0),
// then the output added to the frame's sum at [r9] (the sum the first
// operand, as a running sum in a register would be).
void PutFrame(std::vector<BYTE>& out, const std::vector<BYTE>& code)
{
    PutBytes(out, {0x44, 0x89, 0xC1}); // mov ecx,r8d
    out.insert(out.end(), code.begin(), code.end());
    // movaps xmm1,[r9]; addps xmm1,xmm0; movaps [r9],xmm1
    PutBytes(out, {0x41, 0x0F, 0x28, 0x09, 0x0F, 0x58, 0xC8, 0x41, 0x0F, 0x29, 0x09});
}

bool InRanges(const VoiceBlockPlace& place, int32_t address)
{
    for (const auto& [first, last] : place.readOnly)
        if (uint32_t(address) >= first && uint32_t(address) < last)
            return true;
    return false;
}

// Whether the general register an instruction writes holds, afterwards, an
// address formed from a read-only range: "mov r,imm32" or "add r,imm32"
// with the number inside one.
bool FormsTableAddress(const VoiceBlockPlace& place, const Insn& insn)
{
    const bool move = insn.prefix == 0 && insn.opcode >= 0xB8 && insn.opcode <= 0xBF;
    const bool addEax = insn.prefix == 0 && insn.opcode == 0x05;
    const bool add = insn.prefix == 0 && insn.opcode == 0x81 && insn.reg == 0 && !insn.memory.written;
    return (move || addEax || add) && InRanges(place, insn.imm);
}

// Whether the code keeps to what the block form allows (the file comment of
// VoiceBlockLoop.h): a read of memory outside the data block must go
// through a register that last got an address formed from a read-only
// range, on the way from the code's start or from the last jump target.
bool KeepsToItsBlock(const Program& program, const VoiceBlockPlace& place)
{
    uint8_t tableBased = 0; // one bit per general register
    for (size_t i = 0; i < program.insns.size(); ++i) {
        const Insn& insn = program.insns[i];
        if (insn.kind == Kind::Wild || insn.kind == Kind::Return)
            return false;
        if (program.isTarget[i])
            tableBased = 0;
        const slot_code::Memory& memory = insn.memory;
        if (memory.read && memory.base != slot_code::kEbp
            && (memory.base < 0 || memory.index >= 0 || !(tableBased >> memory.base & 1)))
            return false;
        if (insn.gprWritten == 0)
            continue;
        tableBased = uint8_t(tableBased & ~insn.gprWritten);
        if (FormsTableAddress(place, insn))
            tableBased = uint8_t(tableBased | insn.gprWritten);
    }
    return true;
}

// The slots whose value one frame leaves for the next: stored in the code
// and read before any write of them, busiest first.
std::vector<int32_t> CarriedSlots(const Program& program)
{
    struct Use {
        bool stored = false;
        bool readFirst = false;
        bool written = false; // seen written before any read
        int reads = 0;
    };
    std::map<int32_t, Use> uses;
    for (const Insn& insn : program.insns) {
        if (insn.kind == Kind::SlotRead || insn.kind == Kind::LaneRead) {
            Use& use = uses[slot_code::SlotOf(insn.disp)];
            use.readFirst = use.readFirst || !use.written;
            ++use.reads;
        } else if (insn.kind == Kind::SlotStore || insn.kind == Kind::SlotWrite) {
            Use& use = uses[slot_code::SlotOf(insn.disp)];
            use.written = true;
            use.stored = use.stored || insn.kind == Kind::SlotStore;
        }
    }
    std::vector<std::pair<int, int32_t>> carried;
    for (const auto& [slot, use] : uses)
        if (use.stored && use.readFirst)
            carried.emplace_back(-use.reads, slot);
    std::stable_sort(carried.begin(), carried.end());
    std::vector<int32_t> slots;
    for (const auto& entry : carried)
        slots.push_back(entry.second);
    return slots;
}

// The code rewritten with as many of the carried slots as stay in their
// home register through a whole frame.
slot_code::Setup HomesThatLast(const Program& program, const VoiceBlockPlace& place, std::vector<BYTE>& body)
{
    slot_code::Setup setup;
    setup.spareCount = slot_code::kSpareCount;
    const std::vector<int32_t> carried = CarriedSlots(program);
    const size_t count
        = std::min(carried.size(), size_t(std::clamp(place.maxHomes, 0, setup.spareCount - 1)));
    for (size_t h = 0; h < count; ++h)
        setup.homes.push_back(slot_code::Home{carried[h], int(h)});
    for (;;) {
        const slot_code::Outcome outcome = slot_code::Rewrite(program, setup, body);
        std::vector<slot_code::Home> kept;
        for (size_t h = 0; h < setup.homes.size(); ++h)
            if (outcome.homeKept[h])
                kept.push_back(setup.homes[h]);
        if (kept.size() == setup.homes.size())
            return setup;
        setup.homes = kept;
    }
}

bool Contains(const std::vector<int32_t>& slots, int32_t slot)
{
    return std::find(slots.begin(), slots.end(), slot) != slots.end();
}

// Registers as one mask: xmm0 to xmm7 in bits 0 to 7, the general
// registers in bits 8 to 15.
uint16_t Reads(const Insn& insn)
{
    return uint16_t(insn.xmmRead | insn.gprRead << 8);
}
uint16_t Writes(const Insn& insn)
{
    return uint16_t((insn.xmmWritten >= 0 ? 1u << insn.xmmWritten : 0u) | unsigned(insn.gprWritten) << 8);
}

// The registers live before each instruction, the code's end running on
// into its start (the next frame; ecx is set before it).
std::vector<uint16_t> LiveBefore(const Program& program)
{
    const size_t count = program.insns.size();
    std::vector<uint16_t> live(count + 1, 0);
    for (bool changed = true; changed;) {
        changed = false;
        live[count] = uint16_t(live[0] & ~(1u << (8 + slot_code::kEcx)));
        for (size_t i = count; i-- > 0;) {
            const Insn& insn = program.insns[i];
            uint16_t after = 0;
            if (insn.kind != Kind::JumpAlways && insn.kind != Kind::Return)
                after = live[i + 1];
            if (insn.kind == Kind::Jump || insn.kind == Kind::JumpAlways)
                after = uint16_t(after | live[size_t(program.indexAt[insn.target])]);
            const uint16_t before = uint16_t(Reads(insn) | (after & ~Writes(insn)));
            changed = changed || before != live[i];
            live[i] = before;
        }
    }
    return live;
}

// The slots an instruction writes, whole or in part.
void WrittenSlots(const Insn& insn, std::vector<int32_t>& slots)
{
    if (insn.kind == Kind::SlotStore || insn.kind == Kind::SlotWrite) {
        slots.push_back(slot_code::SlotOf(insn.disp));
        slots.push_back(slot_code::LastSlotOf(insn));
    }
}

// Whether instructions [first, end), which a jump over them makes
// conditional, give the same results each time they run within a call:
// straight code entered only from above, reading only registers it wrote
// itself (not ecx, the frame), slots it stored itself or that nothing in
// the code writes, and the read-only tables; writing slots nothing else
// writes and no register read after it; no x87 (its stack).
bool RunsTheSameEachTime(const Program& program, const std::vector<uint16_t>& live,
    const std::vector<int32_t>& writtenAnywhere, const std::vector<int32_t>& writtenOutside, size_t first,
    size_t end)
{
    constexpr uint16_t kBlockAndStack = uint16_t(1u << (8 + slot_code::kEbp) | 1u << (8 + slot_code::kEsp));
    uint16_t written = kBlockAndStack;
    std::vector<int32_t> stored;
    for (size_t i = first; i < end; ++i) {
        const Insn& insn = program.insns[i];
        if ((i > first && program.isTarget[i]) || insn.kind == Kind::Jump || insn.kind == Kind::JumpAlways
            || insn.x87 || insn.memory.base == slot_code::kEbp || (Reads(insn) & ~written) != 0)
            return false;
        if (insn.kind == Kind::SlotRead || insn.kind == Kind::LaneRead || insn.slotRead)
            for (int32_t slot : {slot_code::SlotOf(insn.disp), slot_code::LastSlotOf(insn)})
                if (!Contains(stored, slot) && Contains(writtenAnywhere, slot))
                    return false;
        std::vector<int32_t> slots;
        WrittenSlots(insn, slots);
        for (int32_t slot : slots)
            if (Contains(writtenOutside, slot))
                return false;
        stored.insert(stored.end(), slots.begin(), slots.end());
        written = uint16_t(written | Writes(insn));
    }
    return (live[end] & written & ~kBlockAndStack) == 0;
}

// The stretches of code a forward jump skips that run the same each time.
std::vector<slot_code::Once> OnceRegions(const Program& program)
{
    const std::vector<uint16_t> live = LiveBefore(program);
    std::vector<int32_t> anywhere;
    for (const Insn& insn : program.insns)
        WrittenSlots(insn, anywhere);
    std::vector<slot_code::Once> regions;
    for (size_t j = 0; j < program.insns.size(); ++j) {
        const Insn& jump = program.insns[j];
        if (jump.kind != Kind::Jump)
            continue;
        const size_t end = size_t(program.indexAt[jump.target]);
        if (end <= j + 1)
            continue;
        std::vector<int32_t> outside;
        for (size_t i = 0; i < program.insns.size(); ++i)
            if (i <= j || i >= end)
                WrittenSlots(program.insns[i], outside);
        if (RunsTheSameEachTime(program, live, anywhere, outside, j + 1, end))
            regions.push_back(slot_code::Once{j + 1, end});
    }
    return regions;
}

// The voice code with the masked output appended, as instructions the
// rewriting forwards: "movaps xmm0,[ebp+poly]" "andps xmm0,[ebp+mask]".
std::vector<BYTE> WithMaskedOutput(const BYTE* code, size_t size, const VoiceBlockPlace& place)
{
    std::vector<BYTE> body(code, code + size);
    PutBytes(body, {0x0F, 0x28, 0x85});
    Put32(body, uint32_t(place.polyOffset));
    PutBytes(body, {0x0F, 0x54, 0x85});
    Put32(body, uint32_t(place.maskOffset));
    return body;
}

} // namespace

bool BuildVoiceBlockLoop(const BYTE* code, size_t size, const VoiceBlockPlace& place, std::vector<BYTE>& out)
{
    if (!code)
        return false;
    const std::vector<BYTE> body = WithMaskedOutput(code, size, place);
    Program program;
    if (!slot_code::MakeProgram(body.data(), body.size(), program) || !KeepsToItsBlock(program, place))
        return false;
    std::vector<BYTE> rewritten;
    slot_code::Setup setup = HomesThatLast(program, place, rewritten);
    setup.once = OnceRegions(program);
    slot_code::Rewrite(program, setup, rewritten);

    // Frames first to end - 1: r8 the frame, r9 its sum, r10 the end.
    std::vector<BYTE> loop;
    PutBytes(loop, {0x51, 0x41, 0x54, 0x45, 0x31, 0xE4}); // push rcx; push r12; xor r12d,r12d
    PutBytes(loop, {0x41, 0x89, 0xC8, 0x41, 0xB9});       // mov r8d,ecx; mov r9d,sums
    Put32(loop, place.sums);
    PutBytes(loop, {0x44, 0x8B, 0x14, 0x25}); // mov r10d,[end]
    Put32(loop, place.endCell);
    for (const slot_code::Home& home : setup.homes) {
        PutBytes(loop, {0x44, 0x0F, 0x28, BYTE(0x85 | home.spare << 3)}); // movaps xmm(8+h),[ebp+slot]
        Put32(loop, uint32_t(home.slot));
    }
    const size_t top = loop.size();
    PutFrame(loop, rewritten);
    PutBytes(loop, {0x49, 0x83, 0xC1, 0x10, 0x41, 0xFF, 0xC0}); // add r9,16; inc r8d
    PutBytes(loop, {0x45, 0x39, 0xD0, 0x0F, 0x8C});             // cmp r8d,r10d; jl top
    Put32(loop, uint32_t(int64_t(top) - int64_t(loop.size() + 4)));
    PutBytes(loop, {0x41, 0x5C, 0x59}); // pop r12; pop rcx
    out = std::move(loop);
    return true;
}

} // namespace pf
