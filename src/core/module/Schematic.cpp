/*
 * Keeps one module's components and links in two ordered arrays and answers the editor's questions
 * about them. Each change of order also rewrites the position that the moved components or links
 * store, because RemoveLink and ReattachInst use those stored positions as indexes. The geometric
 * searches fetch rectangles at zoom 1.0 and sort copies, so they leave the arrays alone. The
 * statistics, Preset Manager and MIDI walks call themselves on the content of inner modules. The
 * destructor sets a flag that changes what RemoveLink does while components take their links down.
 */
#include "core/module/Schematic.h"

#include <algorithm>

#include "core/graph/Link.h"
#include "core/module/InstCustom.h"
#include "core/module/PresetServices.h"
#include "platform/win32/Locks.h"

namespace {

// A component's rectangle at zoom 1.0.
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // Right and Bottom lie just past the rectangle: left 10 and width 40 give 50, so a component
    // starting at 50 has a gap of 0.
    int Right() const { return left + width; }
    int Bottom() const { return top + height; }
};

Rect RectOf(CInstBase* inst)
{
    Rect r;
    inst->GetExtent(r.left, r.top, r.width, r.height, 1.0f);
    return r;
}

// Gives null for a null entry, for a component that is no module and for a module of another
// class, so the walks need to test only one pointer.
CInstCustom* AsSchematicModule(CInstBase* inst)
{
    return inst && inst->IsModule() ? dynamic_cast<CInstCustom*>(inst) : nullptr;
}

// The statistics counters (see CollectStatistics).
enum Counter {
    // These are positions in the stats array and must match the numbered list above
    // CollectStatistics.
    kLinks = 0,
    kModules = 1,
    kComponents = 2,
    kMostContents = 3,
    kContents = 4,
    kWireless = 5,
    kBuiltInLinks = 6,
    kBuiltInModules = 7,
    kBuiltInComponents = 8,
    kBuiltInDepth = 9,
    kSharedModules = 10,
};

} // namespace

CSchematic::CSchematic(CInstModuleBase* owner) : m_pOwner(owner) {}

CSchematic::~CSchematic()
{
    // Set before the first delete: from here on RemoveLink only empties slots, so the positions
    // stored in the other links stay true throughout the loop.
    m_destroying = true;
    // Each entry is emptied just before its component goes, so that nothing
    // its destructor sets off finds a component half destroyed.
    for (size_t i = 0; i < m_insts.size(); ++i) {
        CInstBase* inst = m_insts[i];
        if (!inst)
            continue;
        pf::ForgetPresetManagersOf(m_pOwner, inst, false);
        m_insts[i] = nullptr;
        delete inst;
    }
    m_insts.clear();
    // The links no component took down, in list order.
    std::vector<CLink*> links;
    // The list is swapped into a local first, so m_links is empty while the rest is deleted and a
    // RemoveLink arriving then matches no slot and returns. Slots emptied earlier are null, and
    // deleting null does nothing.
    links.swap(m_links);
    for (CLink* link : links)
        delete link;
}

CInstBase* CSchematic::GetInst(int position) const
{
    return pf::ElementOr(m_insts, position, static_cast<CInstBase*>(nullptr));
}

CLink* CSchematic::GetLink(int position) const
{
    return pf::ElementOr(m_links, position, static_cast<CLink*>(nullptr));
}

// ===========================================================================
// Adding and removing
// ===========================================================================

void CSchematic::AddInst(CInstBase* inst)
{
    pf::CheckGraphChange();
    if (!inst)
        return;
    // Read before push_back, when the count still equals the position the component is about to
    // take: the first one gets 0.
    inst->m_indexInParent = short(m_insts.size());
    m_insts.push_back(inst);
}

void CSchematic::AddLink(CLink* link)
{
    pf::CheckGraphChange();
    if (!link)
        return;
    // RemoveLink uses this slot to find the link without a search, so it has to be set before the
    // link can be removed.
    link->m_slotInContent = int32_t(m_links.size());
    m_links.push_back(link);
}

// The stored slot leads straight to the entry; the search is only the fallback for a slot that
// does not. The link is read at once, so it must not be null.
void CSchematic::RemoveLink(CLink* link)
{
    pf::CheckGraphChange();
    const int32_t slot = link->m_slotInContent;
    // The slot counts only if the entry there is this very link, which rules out a negative, too
    // large or outdated one.
    const bool inSlot = slot >= 0 && size_t(slot) < m_links.size() && m_links[size_t(slot)] == link;
    if (m_destroying) {
        // Emptied, not erased: the positions of the others stay.
        if (inSlot)
            m_links[size_t(slot)] = nullptr;
        return;
    }
    const int at = inSlot ? slot : pf::IndexOf(m_links, link);
    if (at < 0)
        return;
    // Links behind the gap move down by one, while those before it keep their slots. Removing
    // position 1 of four links rewrites slots 1 and 2.
    m_links.erase(m_links.begin() + at);
    for (size_t i = size_t(at); i < m_links.size(); ++i)
        m_links[i]->m_slotInContent = int32_t(i);
}

int CSchematic::IndexOfLink(const CLink* link) const
{
    // Searches the list instead of reading the link's stored slot, so a link held by another
    // content gives -1.
    const auto at = std::find(m_links.begin(), m_links.end(), link);
    return at == m_links.end() ? -1 : int(at - m_links.begin());
}

void CSchematic::MoveLinkTo(CLink* link, int position)
{
    pf::CheckGraphChange();
    const int from = IndexOfLink(link);
    if (from < 0)
        return;
    m_links.erase(m_links.begin() + from);
    // The position is clamped after the erase and so counts in the shortened list. With links A B
    // C D, moving A to 2 gives B C A D; 3 or more puts it last, and a negative position puts it
    // first.
    const int to = std::max(0, std::min(position, int(m_links.size())));
    pf::InsertAt(m_links, to, link);
    // The links between the two places moved by one: their slots follow.
    for (int i = std::min(from, to); i <= std::max(from, to) && i < int(m_links.size()); ++i)
        m_links[size_t(i)]->m_slotInContent = int32_t(i);
}

void CSchematic::Renumber()
{
    // A null entry left by a load still takes up a number, so the components after it keep indexes
    // equal to their positions.
    pf::Renumber(m_insts, [](CInstBase* inst, int index) {
        if (inst)
            inst->m_indexInParent = short(index);
    });
}

// Renumber walks only listed components, so it leaves the removed one's m_indexInParent alone, and
// ReattachInst takes that as the place to return to.
void CSchematic::DetachInst(CInstBase* inst)
{
    pf::CheckGraphChange();
    if (!inst || !pf::RemoveFirst(m_insts, inst))
        return;
    pf::ForgetPresetManagersOf(m_pOwner, inst, true);
    inst->UnlinkAll();
    Renumber();
}

void CSchematic::ReattachInst(CInstBase* inst)
{
    pf::CheckGraphChange();
    if (!inst)
        return;
    // Several detached components must come back in reverse order. From A B C D, detaching B and
    // then C stores 1 for both; putting back C and then B restores A B C D, while B and then C
    // gives A C B D.
    pf::InsertAt(m_insts, inst->m_indexInParent, inst);
    inst->RelinkAll();
    Renumber();
}

// ===========================================================================
// Visits
// ===========================================================================

void CSchematic::NotifyLeaveView()
{
    for (CInstBase* inst : m_insts)
        if (inst)
            inst->Reserved14();
}

void CSchematic::NotifyEnterView()
{
    for (CInstBase* inst : m_insts)
        if (inst)
            inst->Reserved15();
}

void CSchematic::CreateInstWindows(CWnd* parent, float zoom, int scrollX, int scrollY)
{
    for (CInstBase* inst : m_insts)
        if (inst)
            inst->CreateFrontPanelWindow(parent, zoom, scrollX, scrollY);
}

void CSchematic::DestroyInstWindows()
{
    for (CInstBase* inst : m_insts)
        if (inst)
            inst->DestroyFrontPanelWindow();
}

// ===========================================================================
// Searches
// ===========================================================================

CInstBase* CSchematic::FindInstById(UINT controlId) const
{
    for (CInstBase* inst : m_insts)
        if (inst && inst->Reserved16(controlId))
            return inst;
    return nullptr;
}

void CSchematic::GetExtent(int& right, int& bottom) const
{
    // The maxima start at 0, so components lying wholly at negative coordinates do not pull the
    // result below 0.
    right = 0;
    bottom = 0;
    for (CInstBase* inst : m_insts) {
        if (!inst)
            continue;
        const Rect r = RectOf(inst);
        right = std::max(right, r.Right());
        bottom = std::max(bottom, r.Bottom());
    }
}

// Two insertion passes over rectangles fetched once: the first sorts by left edge, the second
// lifts a component in front of one that lies below it in the same column. Nothing is cached, so
// each step in the editor sees the current layout.
std::vector<CInstBase*> CSchematic::ReadingOrder(bool valueBoxesOnly) const
{
    struct Entry {
        CInstBase* inst;
        Rect rect;
    };
    // By left edge; equal edges keep content order.
    std::vector<Entry> byLeft;
    for (CInstBase* inst : m_insts) {
        if (!inst || (valueBoxesOnly && !inst->IsValueBox()))
            continue;
        const Entry entry{inst, RectOf(inst)};
        auto at = std::find_if(byLeft.begin(), byLeft.end(), [&](const Entry& other) {
            // Strictly greater, so a component with an equal left edge goes behind those already
            // placed.
            return other.rect.left > entry.rect.left;
        });
        byLeft.insert(at, entry);
    }
    // Down each column: a component goes before the first placed one that
    // lies lower and overlaps it by more than three quarters of their mean
    // width.
    std::vector<Entry> order;
    for (const Entry& c : byLeft) {
        auto at = std::find_if(order.begin(), order.end(), [&](const Entry& r) {
            const int overlap =
                std::min(c.rect.Right(), r.rect.Right()) - std::max(c.rect.left, r.rect.left);
            // 0.375 times the sum of the widths is three quarters of their mean. Two components
            // 100 wide need an overlap above 75: left edges 0 and 20 overlap by 80 and share a
            // column, 0 and 30 overlap by 70 and do not. A horizontal gap makes the overlap
            // negative.
            return double(overlap) > 0.375 * double(c.rect.width + r.rect.width) &&
                   r.rect.top > c.rect.top;
        });
        // Without a match `at` is the end, so the component follows all those placed so far.
        order.insert(at, c);
    }
    std::vector<CInstBase*> result;
    result.reserve(order.size());
    for (const Entry& entry : order)
        result.push_back(entry.inst);
    return result;
}

CInstBase* CSchematic::StepInst(CInstBase* inst, bool valueBoxesOnly, int step) const
{
    const std::vector<CInstBase*> order = ReadingOrder(valueBoxesOnly);
    if (order.empty())
        return nullptr;
    if (!inst)
        return order.front();
    const int at = pf::IndexOf(order, inst);
    if (at < 0)
        return nullptr;
    const int count = int(order.size());
    // Adding count first keeps the remainder from going negative: from position 0 of 5 with step
    // -1, (0 - 1 + 5) % 5 gives 4, the last.
    return order[size_t((at + step + count) % count)];
}

CInstBase* CSchematic::GetNextInst(CInstBase* inst, bool valueBoxesOnly) const
{
    return StepInst(inst, valueBoxesOnly, 1);
}

CInstBase* CSchematic::GetPrevInst(CInstBase* inst, bool valueBoxesOnly) const
{
    return StepInst(inst, valueBoxesOnly, -1);
}

namespace {

// The neighbour walk: every other component that `near` accepts beside p,
// inserted before the first entry that `before` puts after it.
template <class Near, class Before>
bool CollectNeighbours(const std::vector<CInstBase*>& insts, CInstBase* inst, CInstPtrArray& list, Near near,
                       Before before)
{
    if (!inst)
        return false;
    const Rect p = RectOf(inst);
    for (CInstBase* candidate : insts) {
        if (!candidate || candidate == inst)
            continue;
        const Rect c = RectOf(candidate);
        if (!near(p, c))
            continue;
        // The list is added to, not cleared. Entries the caller already had take part in the
        // ordering and make the result true even when nothing new is found, and a second call with
        // the same list enters the neighbours again.
        auto at = std::find_if(list.begin(), list.end(),
                               [&](CInstBase* entry) { return before(p, c, RectOf(entry)); });
        list.insert(at, candidate);
    }
    return !list.empty();
}

} // namespace

bool CSchematic::FindNeighboursH(CInstBase* inst, CInstPtrArray& list, int distance) const
{
    return CollectNeighbours(
        m_insts, inst, list,
        [&](const Rect& p, const Rect& c) {
            // Edges that just touch vertically count, but the gap must stay below the distance:
            // with p ending at 50 and a distance of 20, a left edge of 69 passes and 70 does not.
            return c.left >= p.Right() && c.Bottom() >= p.top && c.top <= p.Bottom() &&
                   c.left - p.Right() < distance;
        },
        [](const Rect& p, const Rect& c, const Rect& e) {
            return e.left > c.left || (e.left == c.left && e.top - p.top > c.top - p.top);
        });
}

bool CSchematic::FindNeighboursV(CInstBase* inst, CInstPtrArray& list, int distance) const
{
    return CollectNeighbours(
        m_insts, inst, list,
        [&](const Rect& p, const Rect& c) {
            return c.Bottom() <= p.top && c.Right() >= p.left && c.left <= p.Right() &&
                   p.top - c.Bottom() < distance;
        },
        [](const Rect&, const Rect& c, const Rect& e) {
            return e.top < c.top || (e.top == c.top && e.left > c.left);
        });
}

bool CSchematic::FindNeighboursLeft(CInstBase* inst, CInstPtrArray& list, int distance) const
{
    return CollectNeighbours(
        m_insts, inst, list,
        [&](const Rect& p, const Rect& c) {
            return c.Right() <= p.left && c.Bottom() >= p.top && c.top <= p.Bottom() &&
                   p.left - c.Right() < distance;
        },
        [](const Rect& p, const Rect& c, const Rect& e) {
            // Ranked by right edge, the side the gap is measured from; among equal ones the higher
            // component comes first.
            return e.Right() < c.Right() || (e.Right() == c.Right() && e.top - p.top > c.top - p.top);
        });
}

// The counters:
//   0  links in contents outside built-in modules
//   1  modules outside built-in modules
//   2  other components outside built-in modules
//   3  the largest value counter 4 reached
//   4  contents walked
//   5  wireless connections (the engine root adds them)
//   6  links in contents inside built-in modules
//   7  modules inside built-in modules
//   8  other components inside built-in modules
//   9  the built-in nesting depth while walking
//   10 modules that have shared copies
void CSchematic::CollectStatistics(pf::SchematicStats& stats) const
{
    // The counters are added to and never cleared here, so the caller decides what they start
    // from.
    stats[kContents] += 1;
    stats[kMostContents] = std::max(stats[kMostContents], stats[kContents]);
    // Read once for the whole content: the depth is raised and lowered in pairs below, so it is
    // back at this value after each component.
    const bool builtIn = stats[kBuiltInDepth] > 0;
    for (CInstBase* inst : m_insts) {
        if (!inst)
            continue;
        if (CInstCustom* module = AsSchematicModule(inst)) {
            if (module->HasSharedCopies())
                stats[kSharedModules] += 1;
            stats[builtIn ? kBuiltInModules : kModules] += 1;
            module->GetContent()->CollectStatistics(stats);
        } else {
            stats[builtIn ? kBuiltInComponents : kComponents] += 1;
        }
        if (auto* builtInModule = dynamic_cast<CInstCustom*>(pf::GetBuiltInModule(inst))) {
            // The built-in module itself enters no module counter. Only its content is walked,
            // with the depth raised so that its links, modules and components land in counters 6
            // to 8. A depth instead of a flag keeps this right when built-in modules nest.
            stats[kBuiltInDepth] += 1;
            builtInModule->GetContent()->CollectStatistics(stats);
            stats[kBuiltInDepth] -= 1;
        }
    }
    stats[builtIn ? kBuiltInLinks : kLinks] += int32_t(m_links.size());
}

CInstBase* CSchematic::FindPresetManager() const
{
    for (CInstBase* inst : m_insts) {
        CInstCustom* module = AsSchematicModule(inst);
        if (!module)
            continue;
        // A module's own manager wins over one deeper inside it, and each module is searched to
        // the bottom before the next one is looked at.
        CInstBase* manager = module->GetOwnPresetManager();
        if (!manager)
            manager = module->GetContent()->FindPresetManager();
        if (manager)
            return manager;
    }
    return nullptr;
}

bool CSchematic::EnsureMidiInSelected()
{
    for (CInstBase* inst : m_insts) {
        if (!inst)
            continue;
        if (inst->GetTypeId() == 144) {
            auto* items = dynamic_cast<CSelectorItemsBase*>(inst);
            // The test comes first because the call is a toggle, which must not hit an item that
            // is already selected. Such a component is passed over and the walk goes on; after one
            // toggle the whole search ends.
            if (items && !items->IsItemSelected(0)) {
                items->ToggleItem(0);
                return true;
            }
        }
        CInstCustom* module = AsSchematicModule(inst);
        if (module && module->GetContent()->EnsureMidiInSelected())
            return true;
    }
    return false;
}
