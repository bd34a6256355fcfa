#include "core/graph/LinkList.h"

#include <algorithm>

#include "core/graph/Link.h"

BYTE& CLinkList::OrderOf(CLink* link) const
{
    return m_side == Side::Output ? link->m_indexOnOutput : link->m_indexOnInput;
}

int32_t& CLinkList::SlotFieldOf(CLink* link) const
{
    return m_side == Side::Output ? link->m_slotOnOutput : link->m_slotOnInput;
}

void CLinkList::SettleNow() const
{
    pf::CheckGraphChange();
    if (m_holes > 0)
        m_slots.erase(std::remove(m_slots.begin() + std::ptrdiff_t(m_firstHole), m_slots.end(), nullptr),
                      m_slots.end());
    for (size_t i = 0; i < m_slots.size(); ++i) {
        OrderOf(m_slots[i]) = BYTE(i);
        SlotFieldOf(m_slots[i]) = int32_t(i);
    }
    m_holes = 0;
    m_stale = false;
    m_unsorted = false;
    m_storedOrders = false;
}

size_t CLinkList::PositionOf(size_t slot) const
{
    if (m_holes == 0 || slot < m_firstHole)
        return slot;
    if (slot > m_lastHole)
        return slot - m_holes;
    // Empty slots on both sides: their count below this one is not kept.
    CLink* link = m_slots[slot];
    SettleNow();
    return size_t(SlotFieldOf(link));
}

int64_t CLinkList::SlotOf(const CLink* link) const
{
    const int32_t slot = m_side == Side::Output ? link->m_slotOnOutput : link->m_slotOnInput;
    if (slot >= 0 && size_t(slot) < m_slots.size() && m_slots[size_t(slot)] == link)
        return slot;
    // Not listed here, or listed twice by a caller that added it twice: the
    // first occurrence, as the list stands.
    const std::vector<CLink*>& links = Settled();
    const auto at = std::find(links.begin(), links.end(), link);
    return at == links.end() ? -1 : int64_t(at - links.begin());
}

void CLinkList::Vacate(size_t slot)
{
    // The others are renumbered: nothing changes for them when the last
    // link goes from a list whose orders are its positions.
    if (m_storedOrders)
        m_stale = true;
    if (slot + 1 == m_slots.size()) {
        m_slots.pop_back();
        // Trailing empty slots go with it; the others wait for the settle.
        while (!m_slots.empty() && m_slots.back() == nullptr) {
            m_slots.pop_back();
            --m_holes;
        }
        // The bounds may now lie beyond the empty slots left: PositionOf
        // only needs them to enclose them.
        if (m_holes == 0)
            m_firstHole = m_lastHole = 0;
        return;
    }
    m_slots[slot] = nullptr;
    m_firstHole = m_holes == 0 ? slot : std::min(m_firstHole, slot);
    m_lastHole = m_holes == 0 ? slot : std::max(m_lastHole, slot);
    ++m_holes;
    m_stale = true;
}

CLink* CLinkList::At(int position) const
{
    const std::vector<CLink*>& links = Settled();
    return position >= 0 && size_t(position) < links.size() ? links[size_t(position)] : nullptr;
}

void CLinkList::EachOfCopy(void (CLink::*step)()) const
{
    pf::CheckGraphChange();
    const std::vector<CLink*> copy = Settled();
    for (CLink* link : copy)
        (link->*step)();
}

int CLinkList::Add(CLink* link, bool renumber, bool keepStoredOrder)
{
    pf::CheckGraphChange();
    if (keepStoredOrder) {
        // The positions noted so far belong to the links before this one.
        Settled();
        m_storedOrders = true;
    }
    const int position = int(m_slots.size() - m_holes);
    SlotFieldOf(link) = int32_t(m_slots.size());
    // Room for a few at once: most connectors hold one to four links.
    if (m_slots.capacity() == 0)
        m_slots.reserve(4);
    m_slots.push_back(link);
    // Every other link has its position already unless one is owed or a
    // link carries a stored order.
    if (renumber && (m_stale || m_storedOrders))
        m_stale = true;
    else if (!keepStoredOrder)
        OrderOf(link) = BYTE(position);
    // Settled, the list is in order; else the sort needs to know.
    if (!m_stale && m_slots.size() > 1 && OrderOf(link) < OrderOf(m_slots[m_slots.size() - 2]))
        m_unsorted = true;
    return position;
}

void CLinkList::SortByStoredOrder()
{
    pf::CheckGraphChange();
    if (!m_unsorted)
        return;
    m_unsorted = false;
    Settled();
    std::stable_sort(m_slots.begin(), m_slots.end(),
                     [this](CLink* a, CLink* b) { return OrderOf(a) < OrderOf(b); });
    for (size_t i = 0; i < m_slots.size(); ++i)
        SlotFieldOf(m_slots[i]) = int32_t(i);
}

void CLinkList::Remove(CLink* link)
{
    pf::CheckGraphChange();
    const int64_t slot = SlotOf(link);
    if (slot < 0)
        return;
    // A settled list has its positions, or the stored orders a reader has
    // not sorted yet, which the link keeps.
    if (m_stale)
        OrderOf(link) = BYTE(PositionOf(size_t(slot)));
    Vacate(size_t(SlotOf(link)));
}

void CLinkList::Drop(CLink* link)
{
    pf::CheckGraphChange();
    const int64_t slot = SlotOf(link);
    if (slot >= 0)
        Vacate(size_t(slot));
}

void CLinkList::Reinsert(CLink* link)
{
    pf::CheckGraphChange();
    Settled();
    m_slots.erase(std::remove(m_slots.begin(), m_slots.end(), link), m_slots.end());
    const size_t at = std::min(size_t(OrderOf(link)), m_slots.size());
    m_slots.insert(m_slots.begin() + std::ptrdiff_t(at), link);
    m_stale = true;
}

bool CLinkList::Move(int from, int to)
{
    pf::CheckGraphChange();
    Settled();
    const int count = int(m_slots.size());
    if (count == 0 || from < -1 || to < -1 || from > count || to > count)
        return false;
    if (from == -1)
        from = count - 1;
    if (from >= count || from == to)
        return false;
    CLink* link = m_slots[size_t(from)];
    m_slots.erase(m_slots.begin() + from);
    if (to == -1 || to >= int(m_slots.size()))
        m_slots.push_back(link);
    else
        m_slots.insert(m_slots.begin() + to, link);
    m_stale = true;
    return true;
}

std::vector<CLink*> CLinkList::TakeAll()
{
    std::vector<CLink*> links;
    links.swap(m_slots);
    if (m_holes > 0)
        links.erase(std::remove(links.begin(), links.end(), nullptr), links.end());
    m_holes = m_firstHole = m_lastHole = 0;
    m_stale = false;
    m_unsorted = false;
    m_storedOrders = false;
    return links;
}
