#include "codegen/stream/StoreForwarding.h"

#include <algorithm>
#include <array>
#include <climits>
#include <map>

#include "codegen/stream/SlotCode_p.h"

namespace pf {
namespace slot_code {
namespace {

// ---------------------------------------------------------------------------
// The copies and where they hold
// ---------------------------------------------------------------------------

constexpr int kHomeStore = -2; // a copy a home brought in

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

int FindHome(const Setup& setup, int32_t slot)
{
    for (const Home& home : setup.homes)
        if (home.slot == slot)
            return home.spare;
    return -1;
}

bool IsHomeRegister(const Setup& setup, int r)
{
    for (const Home& home : setup.homes)
        if (home.spare == r)
            return true;
    return false;
}

// The register for a new copy at instruction `index`: one no longer read,
// else the one whose reads end first; never a home's.
int ChooseRegister(const Setup& setup, const State& state, int index)
{
    int best = -1;
    for (int r = 0; r < setup.spareCount; ++r) {
        if (IsHomeRegister(setup, r))
            continue;
        const Copy& copy = state.copies[size_t(r)];
        if (!copy.valid || copy.liveUntil < index)
            return r;
        if (best < 0 || copy.liveUntil < state.copies[size_t(best)].liveUntil)
            best = r;
    }
    return best;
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

// Whether eax is written before it is read on every path from instruction
// `from` on. Nothing that runs after the code reads eax.
bool EaxDeadFrom(const Program& program, size_t from)
{
    std::vector<bool> seen(program.insns.size() + 1, false);
    std::vector<size_t> pending = {from};
    while (!pending.empty()) {
        size_t i = pending.back();
        pending.pop_back();
        for (; i < program.insns.size() && !seen[i]; ++i) {
            seen[i] = true;
            const Insn& insn = program.insns[i];
            if (insn.gprRead & 1)
                return false;
            if (insn.gprWritten & 1 || insn.kind == Kind::Return)
                break;
            if (insn.kind == Kind::Jump || insn.kind == Kind::JumpAlways)
                pending.push_back(size_t(program.indexAt[insn.target]));
            if (insn.kind == Kind::JumpAlways)
                break;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Table reads gathered four lanes at a time
// ---------------------------------------------------------------------------

constexpr size_t kGatherLength = 12; // four times: lane read, "add eax,table", load through [eax]

// Whether instructions i to i + 11 read the four lanes of one slot in
// order, each into eax, add the same table address and load through [eax]
// without writing eax, nothing jumps into them, and eax is dead after them.
bool IsGather(const Program& program, size_t i)
{
    if (i + kGatherLength > program.insns.size())
        return false;
    const Insn& first = program.insns[i];
    if (first.kind != Kind::LaneRead || first.reg != kEax || first.disp != SlotOf(first.disp))
        return false;
    const int32_t table = program.insns[i + 1].imm;
    for (size_t k = 0; k < 4; ++k) {
        const Insn& lane = program.insns[i + 3 * k];
        const Insn& add = program.insns[i + 3 * k + 1];
        const Insn& load = program.insns[i + 3 * k + 2];
        if (lane.kind != Kind::LaneRead || lane.reg != kEax || lane.disp != first.disp + int32_t(4 * k))
            return false;
        if (add.prefix != 0 || add.opcode != 0x05 || add.imm != table)
            return false;
        if (load.kind != Kind::Plain || !load.memoryAtEax || !load.memory.read || load.memory.written
            || load.gprWritten != 0)
            return false;
    }
    for (size_t j = i + 1; j < i + kGatherLength; ++j)
        if (program.isTarget[j])
            return false;
    return EaxDeadFrom(program, i + kGatherLength);
}

// The load through [eax] written through [r11d+table]: an address-size
// prefix, its own prefix, REX.B, its opcode bytes and the new mode byte.
void PutGatheredLoad(const BYTE* code, const Insn& load, int32_t table, std::vector<BYTE>& out)
{
    const size_t modRm = load.at + size_t(load.length - 1 - load.immLength);
    size_t at = load.at;
    out.push_back(0x67);
    if (load.prefix)
        out.push_back(code[at++]);
    out.push_back(0x41);
    out.insert(out.end(), code + at, code + modRm);
    out.push_back(BYTE(0x80 | (code[modRm] & 0x38) | kGatherGpr));
    for (int b = 0; b < 4; ++b)
        out.push_back(BYTE(uint32_t(table) >> (8 * b)));
    out.insert(out.end(), code + modRm + 1, code + load.at + size_t(load.length));
}

// "movq r11,xmm(r)", r of xmm0 to xmm15.
void PutLanePairToGpr(int r, std::vector<BYTE>& out)
{
    const BYTE bytes[]
        = {0x66, BYTE(0x49 | (r >= 8 ? 4 : 0)), 0x0F, 0x7E, BYTE(0xC0 | (r & 7) << 3 | kGatherGpr)};
    out.insert(out.end(), bytes, bytes + sizeof bytes);
}

// "mov r11,[ebp+disp]": two lanes of a slot from memory.
void PutLanePairFromSlot(int32_t disp, std::vector<BYTE>& out)
{
    const BYTE bytes[] = {0x4C, 0x8B, BYTE(0x85 | kGatherGpr << 3)};
    out.insert(out.end(), bytes, bytes + sizeof bytes);
    for (int b = 0; b < 4; ++b)
        out.push_back(BYTE(uint32_t(disp) >> (8 * b)));
}

// "shr r11,32": the pair's upper lane to the lower half.
void PutNextLane(std::vector<BYTE>& out)
{
    const BYTE bytes[] = {0x49, 0xC1, BYTE(0xE8 | kGatherGpr), 0x20};
    out.insert(out.end(), bytes, bytes + sizeof bytes);
}

// The four loads of a gather (instructions i to i + 11) with the lanes of
// xmm(r) (r of xmm0 to xmm15), or of the slot in memory for r = -1:
// lanes 2 and 3 go to xmm15 before any load can write the register.
void PutGather(const Program& program, size_t i, int r, std::vector<BYTE>& out)
{
    const int32_t slot = program.insns[i].disp;
    const int32_t table = program.insns[i + 1].imm;
    if (r >= 0) {
        const BYTE shuffle[]
            = {0x66, BYTE(0x44 | (r >= 8 ? 1 : 0)), 0x0F, 0x70, BYTE(0xC0 | kScratch << 3 | (r & 7)), 0xEE};
        out.insert(out.end(), shuffle, shuffle + sizeof shuffle);
        PutLanePairToGpr(r, out);
    } else {
        PutLanePairFromSlot(slot, out);
    }
    for (size_t k = 0; k < 4; ++k) {
        if (k == 2) {
            if (r >= 0)
                PutLanePairToGpr(8 + kScratch, out);
            else
                PutLanePairFromSlot(slot + 8, out);
        } else if (k == 1 || k == 3) {
            PutNextLane(out);
        }
        PutGatheredLoad(program.code, program.insns[i + 3 * k + 2], table, out);
    }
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
    if (copy.store == kHomeStore)
        return;
    if (copy.store >= 0) {
        copyRead[size_t(copy.store)] = true;
        return;
    }
    for (size_t s = 0; s < program.insns.size(); ++s)
        if (program.insns[s].kind == Kind::SlotStore && program.insns[s].disp == copy.slot)
            copyRead[s] = true;
}

// One rewriting pass over the code.
class Rewriter {
public:
    Rewriter(const Program& program, const Setup& setup, const std::vector<bool>& mayCopy,
        std::vector<BYTE>& bytes)
        : m_program(program), m_setup(setup), m_mayCopy(mayCopy), m_bytes(bytes)
    { }

    // Gives the number of reads forwarded; `copyRead` says which copies a
    // read took, `end` what holds at the end of the code.
    int Run(std::vector<bool>& copyRead, State& end);

private:
    void Forward(size_t i, State& state);
    void Gather(size_t i, State& state);
    void Store(size_t i, State& state);
    void AfterEffects(size_t i, State& state);
    void AimJumps();
    // Before the first instruction of code that runs once: "test r12d,r12d"
    // "jnz <its end>" "mov r12d,1".
    void PutOnceGuard(size_t i)
    {
        for (const Once& once : m_setup.once) {
            if (once.first != i)
                continue;
            const BYTE guard[] = {0x45, 0x85, 0xE4, 0x0F, 0x85, 0, 0, 0, 0, 0x41, 0xBC, 1, 0, 0, 0};
            m_onceJumps.emplace_back(m_bytes.size() + 5, once.end);
            m_bytes.insert(m_bytes.end(), guard, guard + sizeof guard);
        }
    }

    const Program& m_program;
    const Setup& m_setup;
    const std::vector<bool>& m_mayCopy;
    std::vector<BYTE>& m_bytes;
    std::vector<bool> m_copyRead;
    std::vector<size_t> m_newAt;
    std::vector<State> m_arriving;
    std::vector<std::pair<size_t, size_t>> m_onceJumps; // rel32 position, instruction jumped to
    int m_forwarded = 0;
};

// A read of a slot (or a lane of one) from a register holding it.
void Rewriter::Forward(size_t i, State& state)
{
    const Insn& insn = m_program.insns[i];
    const int32_t slot = insn.kind == Kind::LaneRead ? SlotOf(insn.disp) : insn.disp;
    const int held = Find(state.held, slot);
    const int spare = held >= 0 ? -1 : Find(state.copies, slot);
    if (held < 0 && spare < 0) {
        m_bytes.insert(m_bytes.end(), m_program.code + insn.at, m_program.code + insn.at + insn.length);
        return;
    }
    const int r = held >= 0 ? held : spare;
    if (insn.kind == Kind::LaneRead)
        PutLaneRead(int(insn.disp - slot) / 4, r, held < 0, insn.reg, m_bytes);
    else
        PutForwardedRead(m_program.code, insn, r, held < 0, m_bytes);
    if (spare >= 0)
        MarkCopyRead(m_program, state.copies[size_t(spare)], m_copyRead);
    ++m_forwarded;
}

// Instructions i to i + 11, a gather (IsGather).
void Rewriter::Gather(size_t i, State& state)
{
    const int32_t slot = m_program.insns[i].disp;
    const int held = Find(state.held, slot);
    const int spare = held >= 0 ? -1 : Find(state.copies, slot);
    PutGather(m_program, i, held >= 0 ? held : spare >= 0 ? 8 + spare : -1, m_bytes);
    if (spare >= 0)
        MarkCopyRead(m_program, state.copies[size_t(spare)], m_copyRead);
    m_forwarded += 4;
    for (size_t j = i; j < i + kGatherLength; ++j) {
        m_newAt[j] = m_newAt[i];
        AfterEffects(j, state);
    }
}

void Rewriter::Store(size_t i, State& state)
{
    const Insn& insn = m_program.insns[i];
    m_bytes.insert(m_bytes.end(), m_program.code + insn.at, m_program.code + insn.at + insn.length);
    DropOverlapping(state, insn.disp);
    const int home = FindHome(m_setup, insn.disp);
    if (home >= 0) {
        PutCopy(home, insn.reg, m_bytes);
        state.copies[size_t(home)] = Copy{true, insn.disp, INT_MAX, int(i)};
    }
    if (m_program.lastReads[i] < 0)
        return;
    state.held[size_t(insn.reg)] = Copy{true, insn.disp, m_program.lastReads[i], int(i)};
    if (home >= 0 || !m_mayCopy[i] || RegisterLasts(m_program, i))
        return;
    const int r = ChooseRegister(m_setup, state, int(i));
    if (r < 0)
        return;
    PutCopy(r, insn.reg, m_bytes);
    state.copies[size_t(r)] = Copy{true, insn.disp, m_program.lastReads[i], int(i)};
}

// What instruction i does to the state besides its own handling: the
// registers it writes, and where control goes.
void Rewriter::AfterEffects(size_t i, State& state)
{
    const Insn& insn = m_program.insns[i];
    switch (insn.kind) {
    case Kind::SlotWrite:
        DropOverlapping(state, insn.disp);
        break;
    case Kind::Wild:
        state = Reached();
        break;
    case Kind::Jump:
    case Kind::JumpAlways: {
        const size_t target = size_t(m_program.indexAt[insn.target]);
        if (target > i)
            m_arriving[target] = Meet(m_arriving[target], state);
        break;
    }
    default:
        break;
    }
    if (insn.xmmWritten >= 0)
        state.held[size_t(insn.xmmWritten)].valid = false;
    if (insn.kind == Kind::Return || insn.kind == Kind::JumpAlways)
        state.reached = false;
}

// The jumps' distances in the new layout; their lengths did not change.
void Rewriter::AimJumps()
{
    const std::vector<Insn>& insns = m_program.insns;
    for (size_t i = 0; i < insns.size(); ++i) {
        const Insn& insn = insns[i];
        if (insn.kind != Kind::Jump && insn.kind != Kind::JumpAlways)
            continue;
        const size_t end = m_newAt[i] + size_t(insn.length);
        const size_t target = m_newAt[size_t(m_program.indexAt[insn.target])];
        Put32At(m_bytes, end - 4, int32_t(int64_t(target) - int64_t(end)));
    }
    for (const auto& [at, target] : m_onceJumps)
        Put32At(m_bytes, at, int32_t(int64_t(m_newAt[target]) - int64_t(at + 4)));
}

int Rewriter::Run(std::vector<bool>& copyRead, State& end)
{
    const size_t count = m_program.insns.size();
    // A state arrives at a jump target from each jump; one jumped to from
    // later in the code starts without copies.
    m_arriving.assign(count + 1, State());
    m_newAt.assign(count + 1, 0);
    m_copyRead.assign(count, false);
    State state = Reached();
    for (const Home& home : m_setup.homes)
        state.copies[size_t(home.spare)] = Copy{true, home.slot, INT_MAX, kHomeStore};
    for (size_t i = 0; i < count;) {
        const Insn& insn = m_program.insns[i];
        state = m_program.joinsBackward[i] ? Reached() : Meet(state, m_arriving[i]);
        state.reached = true;
        m_newAt[i] = m_bytes.size();
        PutOnceGuard(i);
        if (insn.kind == Kind::LaneRead && IsGather(m_program, i)) {
            Gather(i, state);
            i += kGatherLength;
            continue;
        }
        if (insn.kind == Kind::SlotRead || insn.kind == Kind::LaneRead) {
            Forward(i, state);
        } else if (insn.kind == Kind::SlotStore) {
            Store(i, state);
        } else {
            m_bytes.insert(m_bytes.end(), m_program.code + insn.at, m_program.code + insn.at + insn.length);
        }
        AfterEffects(i, state);
        ++i;
    }
    m_newAt[count] = m_bytes.size();
    end = Meet(state, m_arriving[count]);
    AimJumps();
    copyRead = m_copyRead;
    return m_forwarded;
}

} // namespace

bool MakeProgram(const BYTE* code, size_t size, Program& program)
{
    program = Program();
    program.code = code;
    program.size = size;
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
    return true;
}

Outcome Rewrite(const Program& program, const Setup& setup, std::vector<BYTE>& bytes)
{
    // Once with a copy wherever one may serve, then with only the copies a
    // read took: the others cost an instruction and a register for nothing.
    const size_t count = program.insns.size();
    std::vector<bool> copyRead;
    State end;
    Outcome outcome;
    bytes.clear();
    bytes.reserve(program.size + program.size / 2);
    Rewriter(program, setup, std::vector<bool>(count, true), bytes).Run(copyRead, end);
    const std::vector<bool> mayCopy = copyRead;
    bytes.clear();
    outcome.forwarded = Rewriter(program, setup, mayCopy, bytes).Run(copyRead, end);
    for (const Home& home : setup.homes) {
        const Copy& copy = end.copies[size_t(home.spare)];
        outcome.homeKept.push_back(end.reached && copy.valid && copy.slot == home.slot);
    }
    return outcome;
}

} // namespace slot_code

bool ForwardStoredSlots(const BYTE* code, size_t size, std::vector<BYTE>& out)
{
    slot_code::Program program;
    if (!slot_code::MakeProgram(code, size, program))
        return false;
    std::vector<BYTE> bytes;
    if (slot_code::Rewrite(program, slot_code::Setup(), bytes).forwarded == 0)
        return false;
    out = std::move(bytes);
    return true;
}

} // namespace pf
