// The walks of one thread through the links (Link.cpp): the crossings in
// progress, the walk they belong to and what cut it, and the notices that
// tell the user once where a schematic goes past what a walk follows.
//
// A crossing is one call crossing one link. It is refused
// - where the thread's stack has no room for another (LinkCrossing below):
//   the chain is nested deeper than the walk can follow. Every path that
//   reaches the link that deep is cut alike, so the answers above it are
//   kept for the rest of the walk as any other;
// - where the same call is crossing the same link further out: the walk
//   came round a loop. What a loop answers depends on where the walk
//   entered it, so nothing computed while it was cut is kept;
// - where the walk has spent its pushes: one walk passes at most
//   kWalkPushBudget pushes, whatever the fan-out of the links it meets.
// The check that a crossing comes round a loop looks the pair up in a table
// of the thread's crossings at work, so it costs the same at any depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/mfc/Types.h"

class CInstBase;
class CLink;

namespace pf::walk {

// What a crossing carries: a push to the end, a pull with effects (or one
// whose answer is not kept) to the start, or a pull whose answer the link
// keeps for its pull walk.
enum class Carries : BYTE { kNone, kPush, kPull, kValue };

// The pushes one walk passes (crossings tried, refused ones too) before
// the rest of it is dropped: far beyond any panel's paint or any chord's
// notes. A walk that fans out without end goes depth first, so when its
// budget is spent every component on its stack still runs the rest of its
// sends: those are dropped at the cost of a compare (PushesSpent), and the
// budget is small enough that they end in well under a second.
inline constexpr long kWalkPushBudget = 100000;

// The pushes the calling thread's walk may still pass; back to the budget
// whenever the thread's walk ends. A plain value, so that a push reads it
// before anything else.
inline thread_local long t_pushesLeft = kWalkPushBudget;

// Whether the calling thread's walk has spent its pushes. [any]
inline bool PushesSpent()
{
    return t_pushesLeft < 0;
}

// How many calls the calling thread's walks have cut so far by loops,
// counts and budgets, so that a pull can tell whether its answer met a cut.
inline thread_local uint64_t t_cuts = 0;

// The characters of long texts one pull walk hands out again to further
// paths of the walk: a text split in two and joined again passes, a text
// doubled at every meeting of a chain of diamonds is cut once past it.
inline constexpr long kWalkTextAgain = 256L << 10;

// Whether a link may hand out a long text of `length` characters again in
// the calling thread's pull walk; counts it when it may. [any]
bool HandsOutAgain(long length);

// How many times each pair of pointers is held: the links each call is
// crossing, the components each pull is asking. Open addressing, grown as
// the walk deepens; an empty slot has a null first pointer.
class CrossingTable {
public:
    // Adds one to the pair's count and gives the count it had.
    int Add(const void* first, const void* second);
    // Takes one from the pair's count; a pair at 0 leaves the table.
    void Remove(const void* first, const void* second);

private:
    struct Slot {
        const void* first = nullptr;
        const void* second = nullptr;
        int count = 0;
    };
    size_t Home(const void* first, const void* second) const;
    size_t Find(const void* first, const void* second) const;
    void Grow();

    std::vector<Slot> m_slots;
    size_t m_used = 0;
};

// The cuts the user is told of, once per engine (CSynthBase::TellsWalkCut).
enum class WalkCut : BYTE { kTooDeep = 0x01, kPushBudget = 0x02, kLongText = 0x04 };

// Tells the user, the first time in the link's engine, that a walk was cut
// at the link: which module, and what it means for the values or events
// past the cut. Never blocks: a display shows it once the GUI loop runs.
// [any]
void TellCut(WalkCut cut, const CLink* link);

// The calling thread's walks. [any]
struct ThreadWalk {
    int depth = 0;               // crossings at work
    int walk = 0;                // the number of the walk they belong to
    bool loopSeen = false;       // a crossing came round a loop
    uint64_t pullWalk = 0;       // the pull walk of the innermost value pulls
    Carries innermost = Carries::kNone;
    uint64_t textAgainWalk = 0;  // the pull walk of textAgain
    long textAgain = 0;          // long text it handed out again
    CrossingTable links;         // (link, call) of the crossings at work
    CrossingTable sources;       // (component, null) that pulls are asking
};
ThreadWalk& ThisThreadWalk();

// Whether the calling thread's stack has room for another crossing. [any]
bool StackHasRoom();

// One crossing for its lifetime; see the file comment. A refused crossing
// marks the link frozen and the call answers its neutral value. A pull that
// reaches a component whose output another pull of this thread is still
// asking is let through but counted as a cut: what it answers depends on
// where the loop was entered. A value pull opens a pull walk unless the
// crossing it nests in is a value pull too. Only this thread's tables are
// touched when the crossing ends, since the call may have taken the link
// down.
class LinkCrossing {
public:
    // `call` names the crossing for the loop check; null for a call that
    // may cross the same link again inside itself.
    LinkCrossing(CLink* link, const char* call, Carries carries);
    ~LinkCrossing();
    LinkCrossing(const LinkCrossing&) = delete;
    LinkCrossing& operator=(const LinkCrossing&) = delete;

    bool Allowed() const { return m_allowed; }
    // Whether this thread's walk has come round a loop before this crossing.
    bool LoopSeen() const { return m_walk.loopSeen; }
    // The number of this thread's walk.
    int WalkNumber() const { return m_walk.walk; }
    // The number of the pull walk this crossing belongs to, and the cuts of
    // the thread so far.
    uint64_t PullWalk() const { return m_walk.pullWalk; }
    uint64_t Cuts() const { return t_cuts; }

private:
    bool Refuses(CLink* link, Carries carries);
    void Enter(Carries carries);

    ThreadWalk& m_walk;
    const char* m_call;
    const void* m_link;
    const CInstBase* m_source = nullptr;
    uint64_t m_outerPullWalk = 0;
    Carries m_outerCarries = Carries::kNone;
    bool m_allowed = false;
};

// Counts a call cut by a count of the link's own (a dropped repeat). [any]
inline void CountCut()
{
    ++t_cuts;
}

} // namespace pf::walk
