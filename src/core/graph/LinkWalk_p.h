// The walks of one thread through the links (Link.cpp): the crossings in
// progress, the walk they belong to and what cut it, and the notices that
// tell the user once where a schematic goes past what a walk follows.
//
// A crossing is one call crossing one link. It is refused
// - where the thread's stack has no room for another (below the walk's
//   first crossing, which the stack's reserve always holds): the chain is
//   nested deeper than the walk can follow. Every path that reaches the
//   link that deep is cut alike, so the answers above it are kept for the
//   rest of the walk as any other;
// - where the same call is crossing the same link further out: the walk
//   came round a loop. What a loop answers depends on where the walk
//   entered it, so nothing computed while it was cut is kept. A push that
//   carries data goes round instead, as often as its link's count allows
//   (CLink::CountsDataPass);
// - where the walk has spent its pushes: one walk passes at most
//   kWalkPushBudget pushes, whatever the fan-out of the components it meets.
//
// Ordinary walks are shallow: the first kNearCrossings crossings of a
// thread are kept in a small array that a crossing scans, and only those
// past it go into tables, so that a deep chain costs the same at every
// depth and a short one no more than a scan of a few pointers. The near
// crossings stay out of the tables, also while a walk is deeper, so that
// one just past them pays for the few crossings past them alone: those
// test a summary of the near ones and scan them only where it may hold
// theirs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"
#include "platform/win32/ThreadStack.h"

class CLink;

namespace pf::walk {

// What a crossing carries: a push to the end, a pull with effects (or one
// whose answer is not kept) to the start, or a pull whose answer the link
// keeps for its pull walk.
enum class Carries : BYTE { kNone, kPush, kPull, kValue };

// The pushes one walk passes (crossings tried, refused ones too) before
// the rest of it is dropped: far beyond any panel's paint or any chain of
// chords a player would build. A walk whose components multiply its events
// without end goes depth first, so when its budget is spent every component
// on its stack still runs the rest of its sends: those are dropped at the
// cost of a compare (PushesSpent), and the budget is small enough that they
// end in well under a second.
inline constexpr long kWalkPushBudget = 250000;

// The crossings a thread keeps in its array; deeper ones go into tables.
inline constexpr int kNearCrossings = 32;

// A call crossing a link: the link, the call's name (null for one that may
// cross the same link again inside itself) and, for a pull, the component
// it asks.
struct Crossing {
    const void* link;
    const char* call;
    const void* source;
};

// How many times each pair of pointers is held: the links each call is
// crossing, the components each pull is asking, past the near crossings.
// Open addressing, grown as the walk deepens. A pair that drops to 0 keeps
// its slot until the walk comes back among the near crossings, which
// empties the table at once: a slot of an earlier generation is empty.
class CrossingTable {
public:
    // Adds one to the pair's count and gives the count it had; `at` is
    // where the pair stands, for Remove.
    int Add(const void* first, const void* second, uint32_t& at);
    // Takes one from the pair's count; `at` is where Add put it, unless the
    // table was made anew since.
    void Remove(uint32_t at, const void* first, const void* second);
    // Empties the table: every pair is at 0.
    void Clear();

private:
    struct Slot {
        const void* first = nullptr;
        const void* second = nullptr;
        int count = 0;
        unsigned generation = 0;
    };
    size_t Home(const void* first, const void* second) const;
    size_t Find(const void* first, const void* second) const;
    // Makes the table anew with the pairs above 0, larger where they fill
    // more than a quarter of it.
    void Rebuild();

    std::vector<Slot> m_slots;
    size_t m_used = 0; // slots of this generation, pairs at 0 too
    unsigned m_generation = 1;
    unsigned m_shift = 64; // Home keeps the hash's bits from here on up
};

// The near crossings as a far crossing tests them: a bit for each link a
// call is crossing and each component a pull is asking, so that a far
// crossing scans the near ones only where its own bit is set. The bits of
// near crossings that have left since stay set until the summary is made
// anew: they cost a scan, never a refusal.
class NearSummary {
public:
    // Adds the near crossings from `from` on, all of them afresh when
    // `from` is 0 or the summary holds too many that have left.
    void Take(const Crossing* near, int from);
    bool MayHoldLink(const void* link) const { return Has(m_links, link); }
    bool MayHoldSource(const void* source) const { return Has(m_sources, source); }

private:
    // 512 bits of each kind for at most twice the near crossings: a far
    // crossing scans them for fewer than one in ten.
    static constexpr int kBitsLog2 = 9;
    static constexpr int kWords = (1 << kBitsLog2) / 64;
    static constexpr int kHeldBeforeAnew = 2 * kNearCrossings;

    static unsigned Bit(const void* pointer)
    {
        return unsigned((reinterpret_cast<uintptr_t>(pointer) * 0x9E3779B97F4A7C15ull) >> (64 - kBitsLog2));
    }
    static bool Has(const uint64_t* words, const void* pointer)
    {
        const unsigned bit = Bit(pointer);
        return (words[bit >> 6] >> (bit & 63)) & 1;
    }
    static void Set(uint64_t* words, const void* pointer)
    {
        const unsigned bit = Bit(pointer);
        words[bit >> 6] |= uint64_t(1) << (bit & 63);
    }

    uint64_t m_links[kWords] = {};
    uint64_t m_sources[kWords] = {};
    int m_held = 0; // crossings added since the bits were cleared
};

// The crossings of a thread past its near ones.
struct FarCrossings {
    // Where a far crossing's pairs stand in the tables, by its depth past
    // the near ones.
    struct Held {
        uint32_t link;
        uint32_t source;
    };
    CrossingTable links;   // (link, call)
    CrossingTable sources; // (component, null)
    std::vector<Held> held;
    NearSummary near;
};

// The calling thread's walks. Constant-initialised and trivially destroyed,
// so that a crossing reaches it at a fixed offset from the thread pointer.
// [any]
struct ThreadWalk {
    int depth;            // crossings at work
    int triggerDepth;     // triggers at work, which cross no LinkCrossing
    int walk;             // the walk's number once asked for; 0 before
    bool loopSeen;        // a crossing came round a loop
    Carries innermost;    // what the innermost crossing carries
    long pushesUsed;      // pushes tried by the walk
    uint64_t pullWalk;    // the pull walk of the innermost value pulls
    uint64_t pullWalks;   // the last pull walk the thread numbered
    uint64_t cuts;        // calls cut so far by loops, counts and budgets
    Crossing near[kNearCrossings];
    FarCrossings* far;    // made at the thread's first crossing past the near ones
    int nearSummed;       // the near crossings far's summary holds, from the first
};
inline thread_local ThreadWalk t_walk{};

// Whether a trigger is at work on the calling thread. [any]
inline bool TriggerAtWork()
{
    return t_walk.triggerDepth > 0;
}

// Whether the calling thread's walk has spent its pushes. [any]
inline bool PushesSpent()
{
    return t_walk.pushesUsed > kWalkPushBudget;
}

// Counts a call cut by a count of the link's own (a dropped repeat). [any]
inline void CountCut()
{
    ++t_walk.cuts;
}

// The cuts the user is told of, once per engine (CSynthBase::TellsWalkCut).
enum class WalkCut : BYTE {
    kTooDeep = 0x01,
    kPushBudget = 0x02,
    kLongText = 0x04,
    kLoopText = 0x08,
    kRegrownText = 0x10,
};

// Tells the user, the first time in the link's engine, that a walk was cut
// at the link: which module, and what it means for the events past the
// cut. Never blocks: a display shows it once the GUI loop runs. The cuts
// of texts are told through their own notices (LinkTexts_p.h). [any]
void TellCut(WalkCut cut, const CLink* link);

// Whether this is the first cut of its kind in the link's engine, which the
// caller then tells. [any]
bool FirstToTell(WalkCut cut, const CLink* link);

// The module of the link as the user knows it: "module NAME". [any]
CString WhereIs(const CLink* link);

// ----- Crossings -------------------------------------------------------------

// One crossing for its lifetime; see the file comment. A refused crossing
// marks the link frozen and the call answers its neutral value. A pull that
// reaches a component whose output another pull of this thread is still
// asking is let through but counted as a cut: what it answers depends on
// where the loop was entered. A value pull opens a pull walk unless the
// crossing it nests in is a value pull too. Only this thread's records are
// touched when the crossing ends, since the call may have taken the link
// down.
class LinkCrossing {
public:
    // What a crossing does where its call comes round to a link it is
    // still crossing: refused, or let through for the link's count.
    enum class Loop : BYTE { kRefused, kCounted };

    // `source`: the component a pull asks; null for a push.
    LinkCrossing(CLink* link, const char* call, Carries carries, const void* source,
                 Loop loop = Loop::kRefused);
    ~LinkCrossing();
    LinkCrossing(const LinkCrossing&) = delete;
    LinkCrossing& operator=(const LinkCrossing&) = delete;

    bool Allowed() const { return m_allowed; }
    // Whether the same call crosses the link further out on this thread
    // (with Loop::kCounted).
    bool Reenters() const { return m_reenters; }
    // Whether this thread's walk has come round a loop before this crossing.
    bool LoopSeen() const { return t_walk.loopSeen; }
    // The number of this thread's walk, which stands for a stamp where a
    // push carries none.
    int WalkNumber() const;
    // The number of the pull walk this crossing belongs to, and the cuts of
    // the thread so far.
    uint64_t PullWalk() const { return t_walk.pullWalk; }
    uint64_t Cuts() const { return t_walk.cuts; }

private:
    // A crossing past the thread's near ones, out of line: looked up in the
    // near ones and the far tables, and entered in the tables.
    void EnterFar(CLink* link, Carries carries, Loop loop);
    void Enter(ThreadWalk& walk, int depth, Carries carries, bool again, bool reentered);

    const void* m_link;
    const char* m_call;
    const void* m_source;
    uint64_t m_outerPullWalk = 0;
    Carries m_outerCarries = Carries::kNone;
    bool m_allowed = false;
    bool m_reenters = false;
};

// The crossings' slow paths, out of line.
namespace detail {
// Whether the first `count` near crossings hold the link crossed by the
// same call (`again`) and the component asked (`reentered`); a null `call`
// or `source` is not looked for.
__attribute__((always_inline)) inline void ScanNear(const Crossing* near, int count, const void* link,
                                                    const char* call, const void* source, bool& again,
                                                    bool& reentered)
{
    // A crossing of the same link is rare: the call is compared out of the
    // loop's way.
    for (int i = 0; i < count; ++i) {
        const Crossing& crossing = near[i];
        if (source)
            reentered |= crossing.source == source;
        if (__builtin_expect(crossing.link == link, 0) && call)
            again |= crossing.call == call;
    }
}
// Takes a far crossing out of the tables.
void LeaveFar(ThreadWalk& walk, const void* link, const char* call, const void* source);
// A crossing refused where the stack has no room, round a loop, or past the
// push budget.
void RefuseAtStackEnd(CLink* link, Carries carries);
void RefuseLoop(CLink* link);
void RefuseSpent(CLink* link);
uint64_t FirstPullWalk();
int NewWalkNumber();
} // namespace detail

// Inlined into every call that crosses a link, so that each drops what its
// kind of crossing never needs.
__attribute__((always_inline)) inline LinkCrossing::LinkCrossing(CLink* link, const char* call, Carries carries,
                                                                  const void* source, Loop loop)
    : m_link(link), m_call(call), m_source(source)
{
    ThreadWalk& walk = t_walk;
    const int depth = walk.depth;
    if (depth >= kNearCrossings) {
        EnterFar(link, carries, loop);
        return;
    }
    if (depth + walk.triggerDepth > 0 && StackRoomLeft() == 0) {
        detail::RefuseAtStackEnd(link, carries);
        return;
    }
    bool again = false, reentered = false;
    detail::ScanNear(walk.near, depth, link, call, source, again, reentered);
    if (again && loop == Loop::kRefused) {
        detail::RefuseLoop(link);
        return;
    }
    if (carries == Carries::kPush && ++walk.pushesUsed > kWalkPushBudget) {
        detail::RefuseSpent(link);
        return;
    }
    walk.near[depth] = {link, call, source};
    Enter(walk, depth, carries, again, reentered);
}

inline void LinkCrossing::Enter(ThreadWalk& walk, int depth, Carries carries, bool again, bool reentered)
{
    m_allowed = true;
    m_reenters = again;
    if (reentered)
        ++walk.cuts;
    walk.depth = depth + 1;
    m_outerPullWalk = walk.pullWalk;
    m_outerCarries = walk.innermost;
    if (carries == Carries::kValue && m_outerCarries != Carries::kValue)
        walk.pullWalk = walk.pullWalks ? ++walk.pullWalks : (walk.pullWalks = detail::FirstPullWalk());
    walk.innermost = carries;
}

__attribute__((always_inline)) inline LinkCrossing::~LinkCrossing()
{
    if (!m_allowed)
        return;
    ThreadWalk& walk = t_walk;
    const int depth = --walk.depth;
    // A near crossing that leaves frees its place for another, which the
    // summary does not hold.
    if (depth >= kNearCrossings)
        detail::LeaveFar(walk, m_link, m_call, m_source);
    else if (depth < walk.nearSummed)
        walk.nearSummed = depth;
    walk.pullWalk = m_outerPullWalk;
    walk.innermost = m_outerCarries;
    if (depth == 0) {
        walk.loopSeen = false;
        walk.pushesUsed = 0;
        walk.walk = 0;
    }
}

inline int LinkCrossing::WalkNumber() const
{
    ThreadWalk& walk = t_walk;
    if (walk.walk == 0)
        walk.walk = detail::NewWalkNumber();
    return walk.walk;
}

// A trigger crosses no LinkCrossing (its count is its guard), but a chain
// of them nests as deep as a pull's: it holds one of these while it passes
// its trigger on. Where the stack has no room below the walk's first
// crossing, the trigger is refused, and every push of a trigger that starts
// after it is dropped until the outermost trigger returns (PushCut): a loop
// of components that each send a new stamp on two outputs would otherwise
// go down to the stack's end again from every level it built. [any]
class TriggerNesting {
public:
    TriggerNesting() : m_allowed(HasRoom())
    {
        if (m_allowed)
            ++t_walk.triggerDepth;
    }
    ~TriggerNesting()
    {
        if (m_allowed && --t_walk.triggerDepth == 0)
            t_pushCut = false;
    }
    TriggerNesting(const TriggerNesting&) = delete;
    TriggerNesting& operator=(const TriggerNesting&) = delete;
    bool Allowed() const { return m_allowed; }
    // Whether a trigger of the calling thread's outermost trigger was
    // refused for room: a push of a trigger starting now is dropped.
    static bool PushCut() { return t_pushCut; }

private:
    static bool HasRoom()
    {
        const ThreadWalk& walk = t_walk;
        if (walk.depth + walk.triggerDepth == 0 || StackRoomLeft() > 0)
            return true;
        // A trigger sent outside any other (by a pull or a note) has no
        // outermost trigger to end the cut.
        t_pushCut = walk.triggerDepth > 0;
        return false;
    }

    static inline thread_local bool t_pushCut = false;
    bool m_allowed;
};

} // namespace pf::walk
