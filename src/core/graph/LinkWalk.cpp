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
// Pull walks are numbered apart, in 64 bits, so that a number a link kept
// never comes round again.
std::atomic<uint64_t> g_pullWalks{1};

// Engines outside any root (components made alone) share one record of
// what they told.
pf::RelaxedBits<BYTE> g_toldWithoutRoot{0};

// "module NAME", as the user knows the module; a module without a name is
// named by what holds it.
CString Where(const CLink* link)
{
    CInstModuleBase* module = link ? link->GetModule() : nullptr;
    const CString name = module ? module->GetShownName() : CString();
    return name.IsEmpty() ? CString("an unnamed module") : CString("module ") + name;
}

// Marks the link as one where a walk was cut. Read first: a walk that is
// cut again and again at the same links does not write to them each time.
void MarkFrozen(CLink* link)
{
    if (!link->IsFrozen())
        link->SetFeedbackFlag(true);
}

} // namespace

void TellCut(WalkCut cut, const CLink* link)
{
    CInstModuleBase* module = link ? link->GetModule() : nullptr;
    CSynthBase* root = module ? module->GetRoot() : nullptr;
    const BYTE bit = BYTE(cut);
    const bool first = root ? root->TellsWalkCut(bit) : (g_toldWithoutRoot.FetchSet(bit) & bit) == 0;
    if (!first)
        return;
    CString text;
    switch (cut) {
    case WalkCut::kTooDeep:
        text.Format("A walk through the links of %s went %d links deep, more than the program "
                    "follows: values and events past that depth are cut.",
            Where(link).GetString(), ThisThreadWalk().depth);
        break;
    case WalkCut::kPushBudget:
        text.Format("The links of %s pass one event on more than %ld times where they fan out "
                    "and meet again: the rest of that event was dropped.",
            Where(link).GetString(), kWalkPushBudget);
        break;
    case WalkCut::kLongText:
        text.Format("A text in %s grew past %d characters where its links meet again: it was "
                    "cut.",
            Where(link).GetString(), CLink::kMaxLoopString);
        break;
    }
    MessageService::Instance().ShowLater(text.GetString());
}

ThreadWalk& ThisThreadWalk()
{
    thread_local ThreadWalk walk;
    return walk;
}

bool HandsOutAgain(long length)
{
    ThreadWalk& walk = ThisThreadWalk();
    if (walk.textAgainWalk != walk.pullWalk) {
        walk.textAgainWalk = walk.pullWalk;
        walk.textAgain = 0;
    }
    if (walk.textAgain + length > kWalkTextAgain)
        return false;
    walk.textAgain += length;
    return true;
}

bool StackHasRoom()
{
    return StackRoomLeft() > 0;
}

// ===========================================================================
// LinkCrossing
// ===========================================================================

LinkCrossing::LinkCrossing(CLink* link, const char* call, Carries carries)
    : m_walk(ThisThreadWalk()), m_call(call), m_link(link)
{
    if (carries != Carries::kPush && link->GetStart())
        m_source = link->GetStart()->GetOwner();
    if (Refuses(link, carries))
        return;
    m_allowed = true;
    Enter(carries);
}

bool LinkCrossing::Refuses(CLink* link, Carries carries)
{
    if (!StackHasRoom()) {
        // A push refused here spends the walk's budget as any push tried
        // does: a component that fans out at the stack's end would
        // otherwise try its sends there again after every one that passed.
        if (carries == Carries::kPush && --t_pushesLeft < 0)
            TellCut(WalkCut::kPushBudget, link);
        MarkFrozen(link);
        TellCut(WalkCut::kTooDeep, link);
        return true;
    }
    if (m_walk.depth == 0)
        m_walk.walk = g_walks.fetch_add(1, std::memory_order_relaxed);
    const bool loop = m_call && m_walk.links.Add(link, m_call) > 0;
    const bool spent = !loop && carries == Carries::kPush && --t_pushesLeft < 0;
    if (!loop && !spent)
        return false;
    if (m_call)
        m_walk.links.Remove(link, m_call);
    ++t_cuts;
    MarkFrozen(link);
    if (loop)
        m_walk.loopSeen = true;
    else
        TellCut(WalkCut::kPushBudget, link);
    return true;
}

void LinkCrossing::Enter(Carries carries)
{
    if (m_source && m_walk.sources.Add(m_source, nullptr) > 0)
        ++t_cuts;
    ++m_walk.depth;
    m_outerPullWalk = m_walk.pullWalk;
    m_outerCarries = m_walk.innermost;
    if (carries == Carries::kValue && m_outerCarries != Carries::kValue)
        m_walk.pullWalk = g_pullWalks.fetch_add(1, std::memory_order_relaxed);
    m_walk.innermost = carries;
}

LinkCrossing::~LinkCrossing()
{
    if (!m_allowed)
        return;
    if (m_call)
        m_walk.links.Remove(m_link, m_call);
    if (m_source)
        m_walk.sources.Remove(m_source, nullptr);
    m_walk.pullWalk = m_outerPullWalk;
    m_walk.innermost = m_outerCarries;
    if (--m_walk.depth == 0) {
        m_walk.loopSeen = false;
        t_pushesLeft = kWalkPushBudget;
    }
}

} // namespace pf::walk
