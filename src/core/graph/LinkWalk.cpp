#include "core/graph/LinkWalk_p.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "core/graph/InstModuleBase.h"
#include "core/graph/Link.h"
#include "core/graph/OutConnector.h"
#include "core/graph/SynthBase.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/ThreadStack.h"

namespace pf::walk {

// ===========================================================================
// CrossingTable
// ===========================================================================

namespace {

constexpr size_t kFirstSlots = 64;

} // namespace

// Multiplicative hashing: the high bits of the product mix every bit of
// both pointers.
inline size_t CrossingTable::Home(const void* first, const void* second) const
{
    const uint64_t a = reinterpret_cast<uintptr_t>(first);
    const uint64_t b = reinterpret_cast<uintptr_t>(second);
    return size_t(((a ^ (b * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull) >> m_shift);
}

inline size_t CrossingTable::Find(const void* first, const void* second) const
{
    const size_t mask = m_slots.size() - 1;
    size_t i = Home(first, second);
    for (const Slot* slot = &m_slots[i]; slot->generation == m_generation; slot = &m_slots[i]) {
        if (slot->first == first && slot->second == second)
            break;
        i = (i + 1) & mask;
    }
    return i;
}

void CrossingTable::Rebuild()
{
    size_t held = 0;
    for (const Slot& slot : m_slots)
        held += slot.generation == m_generation && slot.count > 0;
    size_t size = std::max(kFirstSlots, m_slots.size());
    while (4 * (held + 1) > size)
        size *= 2;
    std::vector<Slot> old(size);
    old.swap(m_slots);
    m_shift = 64 - unsigned(__builtin_ctzll(size));
    const unsigned generation = m_generation;
    m_generation = 1;
    m_used = 0;
    for (const Slot& slot : old) {
        if (slot.generation == generation && slot.count > 0) {
            m_slots[Find(slot.first, slot.second)] = {slot.first, slot.second, slot.count, m_generation};
            ++m_used;
        }
    }
}

inline int CrossingTable::Add(const void* first, const void* second, uint32_t& at)
{
    // Kept at most half full, so that a probe ends soon.
    if (2 * (m_used + 1) > m_slots.size())
        Rebuild();
    at = uint32_t(Find(first, second));
    Slot& slot = m_slots[at];
    if (slot.generation != m_generation) {
        slot = {first, second, 0, m_generation};
        ++m_used;
    }
    return slot.count++;
}

inline void CrossingTable::Remove(uint32_t at, const void* first, const void* second)
{
    // A pair stands in one place at most, so a place that holds it is the
    // one Add gave; a table made anew since has moved it.
    Slot* slot = &m_slots[at];
    if (slot->generation != m_generation || slot->first != first || slot->second != second)
        slot = &m_slots[Find(first, second)];
    if (slot->generation == m_generation && slot->count > 0)
        --slot->count;
}

void CrossingTable::Clear()
{
    m_used = 0;
    if (++m_generation == 0) {
        for (Slot& slot : m_slots)
            slot.generation = 0;
        m_generation = 1;
    }
}

// ===========================================================================
// The thread's walks
// ===========================================================================

namespace {

std::atomic<int> g_walks{0};
// Pull walks are numbered apart, in 64 bits, each thread in a range of its
// own, so that a number a link kept never comes round again.
std::atomic<uint64_t> g_pullWalkRanges{1};
constexpr int kPullWalkRangeBits = 40;

// Engines outside any root (components made alone) share one record of
// what they told.
pf::RelaxedBits<BYTE> g_toldWithoutRoot{0};

thread_local std::unique_ptr<FarCrossings> t_far;

// Marks the link as one where a walk was cut. Read first: a walk that is
// cut again and again at the same links does not write to them each time.
void MarkFrozen(CLink* link)
{
    if (!link->IsFrozen())
        link->SetFeedbackFlag(true);
}

CString CutText(WalkCut cut, const CLink* link)
{
    const ThreadWalk& walk = t_walk;
    CString text;
    if (cut == WalkCut::kTooDeep)
        text.Format("A walk through the links of %s went %d links deep, more than the program "
                    "follows: values and events past that depth are cut.",
            WhereIs(link).GetString(), walk.depth + walk.triggerDepth);
    else
        text.Format("An event sent through the links of %s was passed on more than %ld times: the "
                    "rest of that event was dropped.",
            WhereIs(link).GetString(), kWalkPushBudget);
    return text;
}

} // namespace

bool FirstToTell(WalkCut cut, const CLink* link)
{
    CInstModuleBase* module = link ? link->GetModule() : nullptr;
    CSynthBase* root = module ? module->GetRoot() : nullptr;
    const BYTE bit = BYTE(cut);
    return root ? root->TellsWalkCut(bit) : (g_toldWithoutRoot.FetchSet(bit) & bit) == 0;
}

// "module NAME", as the user knows the module: by its caption; the top
// module, which has none, by its file, and a module without a caption
// inside it by the file that holds it.
CString WhereIs(const CLink* link)
{
    CInstModuleBase* module = link ? link->GetModule() : nullptr;
    if (!module)
        return "an unnamed module";
    if (!module->m_caption.IsEmpty())
        return "module " + module->m_caption;
    CSynthBase* root = module->GetRoot();
    const CString file = root ? root->GetDocumentName() : CString();
    if (file.IsEmpty())
        return "an unnamed module";
    const bool top = module->m_pParentInstCustom && module->m_pParentInstCustom == root->GetRootModule();
    return (top ? "module " : "a module inside ") + file;
}

void TellCut(WalkCut cut, const CLink* link)
{
    if (FirstToTell(cut, link))
        MessageService::Instance().ShowLater(CutText(cut, link).GetString());
}

// ===========================================================================
// LinkCrossing's slow paths
// ===========================================================================

namespace {

void AddToTables(FarCrossings& far, FarCrossings::Held& held, const void* link, const char* call,
                 const void* source, bool& again, bool& reentered)
{
    again = call && far.links.Add(link, call, held.link) > 0;
    reentered = source && far.sources.Add(source, nullptr, held.source) > 0;
}

void RemoveFromTables(FarCrossings& far, const FarCrossings::Held& held, const void* link, const char* call,
                      const void* source)
{
    if (call)
        far.links.Remove(held.link, link, call);
    if (source)
        far.sources.Remove(held.source, source, nullptr);
}

} // namespace

void NearSummary::Take(const Crossing* near, int from)
{
    if (from == 0 || m_held + kNearCrossings - from > kHeldBeforeAnew) {
        std::fill(std::begin(m_links), std::end(m_links), 0);
        std::fill(std::begin(m_sources), std::end(m_sources), 0);
        m_held = 0;
        from = 0;
    }
    for (int i = from; i < kNearCrossings; ++i) {
        // A crossing without a call never comes round as a loop.
        if (near[i].call)
            Set(m_links, near[i].link);
        if (near[i].source)
            Set(m_sources, near[i].source);
    }
    m_held += kNearCrossings - from;
}

// The near crossings are summed up when a walk first goes past them, and
// again only where it came back among them, so that a walk that goes in and
// out past them sums up each of them once at most.
void LinkCrossing::EnterFar(CLink* link, Carries carries, Loop loop)
{
    ThreadWalk& walk = t_walk;
    if (StackRoomLeft() == 0) {
        detail::RefuseAtStackEnd(link, carries);
        return;
    }
    if (!walk.far) {
        t_far = std::make_unique<FarCrossings>();
        walk.far = t_far.get();
    }
    FarCrossings& far = *walk.far;
    if (walk.nearSummed < kNearCrossings) {
        far.near.Take(walk.near, walk.nearSummed);
        walk.nearSummed = kNearCrossings;
    }
    const char* nearCall = m_call && far.near.MayHoldLink(link) ? m_call : nullptr;
    const void* nearSource = m_source && far.near.MayHoldSource(m_source) ? m_source : nullptr;
    bool again = false, reentered = false;
    if (nearCall || nearSource)
        detail::ScanNear(walk.near, kNearCrossings, link, nearCall, nearSource, again, reentered);
    if (again && loop == Loop::kRefused) {
        detail::RefuseLoop(link);
        return;
    }
    const size_t past = size_t(walk.depth - kNearCrossings);
    if (far.held.size() <= past)
        far.held.resize(2 * past + 16);
    FarCrossings::Held& held = far.held[past];
    bool farAgain = false, farReentered = false;
    AddToTables(far, held, link, m_call, m_source, farAgain, farReentered);
    again |= farAgain;
    reentered |= farReentered;
    if (again && loop == Loop::kRefused) {
        RemoveFromTables(far, held, link, m_call, m_source);
        detail::RefuseLoop(link);
        return;
    }
    if (carries == Carries::kPush && ++walk.pushesUsed > kWalkPushBudget) {
        RemoveFromTables(far, held, link, m_call, m_source);
        detail::RefuseSpent(link);
        return;
    }
    Enter(walk, walk.depth, carries, again, reentered);
}

namespace detail {

void LeaveFar(ThreadWalk& walk, const void* link, const char* call, const void* source)
{
    FarCrossings& far = *walk.far;
    if (walk.depth > kNearCrossings) {
        RemoveFromTables(far, far.held[size_t(walk.depth - kNearCrossings)], link, call, source);
        return;
    }
    // The last far crossing leaves: the tables hold nothing more.
    far.links.Clear();
    far.sources.Clear();
}

void RefuseAtStackEnd(CLink* link, Carries carries)
{
    // A push refused here spends the walk's budget as any push tried does:
    // a component that fans out at the stack's end would otherwise try its
    // sends there again after every one that passed.
    if (carries == Carries::kPush && ++t_walk.pushesUsed > kWalkPushBudget)
        TellCut(WalkCut::kPushBudget, link);
    MarkFrozen(link);
    TellCut(WalkCut::kTooDeep, link);
}

void RefuseLoop(CLink* link)
{
    ++t_walk.cuts;
    t_walk.loopSeen = true;
    MarkFrozen(link);
}

void RefuseSpent(CLink* link)
{
    ++t_walk.cuts;
    MarkFrozen(link);
    TellCut(WalkCut::kPushBudget, link);
}

uint64_t FirstPullWalk()
{
    return g_pullWalkRanges.fetch_add(1, std::memory_order_relaxed) << kPullWalkRangeBits;
}

int NewWalkNumber()
{
    int number = 0;
    while (number == 0)
        number = g_walks.fetch_add(1, std::memory_order_relaxed) + 1;
    return number;
}

} // namespace detail

} // namespace pf::walk
