#include "core/graph/LinkWalk_p.h"

#include <atomic>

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

size_t CrossingTable::Home(const void* first, const void* second) const
{
    const size_t a = reinterpret_cast<uintptr_t>(first);
    const size_t b = reinterpret_cast<uintptr_t>(second);
    size_t h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull + (a << 6) + (a >> 2));
    h ^= h >> 29;
    return h & (m_slots.size() - 1);
}

size_t CrossingTable::Find(const void* first, const void* second) const
{
    size_t i = Home(first, second);
    while (m_slots[i].first && (m_slots[i].first != first || m_slots[i].second != second))
        i = (i + 1) & (m_slots.size() - 1);
    return i;
}

void CrossingTable::Grow()
{
    std::vector<Slot> old(m_slots.empty() ? kFirstSlots : 2 * m_slots.size());
    old.swap(m_slots);
    for (const Slot& slot : old)
        if (slot.first)
            m_slots[Find(slot.first, slot.second)] = slot;
}

int CrossingTable::Add(const void* first, const void* second)
{
    // Kept at most half full, so that a probe ends soon.
    if (2 * (m_used + 1) > m_slots.size())
        Grow();
    Slot& slot = m_slots[Find(first, second)];
    if (!slot.first) {
        slot.first = first;
        slot.second = second;
        ++m_used;
    }
    return slot.count++;
}

void CrossingTable::Remove(const void* first, const void* second)
{
    if (m_slots.empty())
        return;
    size_t i = Find(first, second);
    if (!m_slots[i].first || --m_slots[i].count > 0)
        return;
    // Removed by moving back the slots after it that would no longer be
    // found past the hole (linear probing keeps no tombstones).
    const size_t mask = m_slots.size() - 1;
    size_t hole = i;
    for (size_t j = (i + 1) & mask; m_slots[j].first; j = (j + 1) & mask) {
        const size_t home = Home(m_slots[j].first, m_slots[j].second);
        const bool mustMove = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
        if (mustMove) {
            m_slots[hole] = m_slots[j];
            hole = j;
        }
    }
    m_slots[hole] = Slot();
    --m_used;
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

// "module NAME", as the user knows the module: by its caption; the top
// module, which has none, by its file, and a module without a caption
// inside it by the file that holds it.
CString Where(const CLink* link)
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

// Marks the link as one where a walk was cut. Read first: a walk that is
// cut again and again at the same links does not write to them each time.
void MarkFrozen(CLink* link)
{
    if (!link->IsFrozen())
        link->SetFeedbackFlag(true);
}

CString CutText(WalkCut cut, const CLink* link, long length, long cutTo)
{
    const ThreadWalk& walk = t_walk;
    CString text;
    switch (cut) {
    case WalkCut::kTooDeep:
        text.Format("A walk through the links of %s went %d links deep, more than the program "
                    "follows: values and events past that depth are cut.",
            Where(link).GetString(), walk.depth + walk.triggerDepth);
        break;
    case WalkCut::kPushBudget:
        text.Format("An event sent through the links of %s was passed on more than %ld times: the "
                    "rest of that event was dropped.",
            Where(link).GetString(), kWalkPushBudget);
        break;
    case WalkCut::kLongText:
        text.Format("A text in %s grew to %ld characters where its links meet again and again: it "
                    "was cut to its first %ld.",
            Where(link).GetString(), length, cutTo);
        break;
    case WalkCut::kLoopText:
        text.Format("A text in %s grew round a loop of its links: it was cut at %ld characters.",
            Where(link).GetString(), cutTo);
        break;
    case WalkCut::kRegrownText:
        text.Format("A text in %s grew to %ld characters as one event passed it again and again: it "
                    "was cut to its first %ld.",
            Where(link).GetString(), length, cutTo);
        break;
    }
    return text;
}

} // namespace

void TellCut(WalkCut cut, const CLink* link, long length, long cutTo)
{
    CInstModuleBase* module = link ? link->GetModule() : nullptr;
    CSynthBase* root = module ? module->GetRoot() : nullptr;
    const BYTE bit = BYTE(cut);
    const bool first = root ? root->TellsWalkCut(bit) : (g_toldWithoutRoot.FetchSet(bit) & bit) == 0;
    if (first)
        MessageService::Instance().ShowLater(CutText(cut, link, length, cutTo).GetString());
}

// ===========================================================================
// LinkCrossing's slow paths
// ===========================================================================

namespace {

void AddToTables(FarCrossings& far, const void* link, const char* call, const void* source, bool& again,
                 bool& reentered)
{
    again = call && far.links.Add(link, call) > 0;
    reentered = source && far.sources.Add(source, nullptr) > 0;
}

void RemoveFromTables(FarCrossings& far, const void* link, const char* call, const void* source)
{
    if (call)
        far.links.Remove(link, call);
    if (source)
        far.sources.Remove(source, nullptr);
}

} // namespace

// The near crossings go into the tables once, when a walk first goes past
// them, and leave them as they end: a walk that goes in and out past its
// near crossings takes each in once at most.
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
    bool again = false, reentered = false;
    for (; walk.nearInTables < kNearCrossings; ++walk.nearInTables) {
        const Crossing& near = walk.near[walk.nearInTables];
        AddToTables(far, near.link, near.call, near.source, again, reentered);
    }
    AddToTables(far, link, m_call, m_source, again, reentered);
    if (again && loop == Loop::kRefused) {
        RemoveFromTables(far, link, m_call, m_source);
        detail::RefuseLoop(link);
        return;
    }
    if (carries == Carries::kPush && ++walk.pushesUsed > kWalkPushBudget) {
        RemoveFromTables(far, link, m_call, m_source);
        detail::RefuseSpent(link);
        return;
    }
    Enter(walk, walk.depth, carries, again, reentered);
}

namespace detail {

void LeaveTables(ThreadWalk& walk, int depth, const void* link, const char* call, const void* source)
{
    RemoveFromTables(*walk.far, link, call, source);
    if (depth < kNearCrossings)
        walk.nearInTables = depth;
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
