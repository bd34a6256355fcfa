// CLinkList: the link list that inputs and outputs share. It holds the
// connector's links in their order; each link carries its position on that
// side in one order field of CLink (m_indexOnOutput on an output,
// m_indexOnInput on an input), as a byte, and its place in the list's slots.
//
// Removals and renumbering are settled lazily: a removal leaves an empty slot
// and a renumbering is only noted, so taking n links off one connector costs
// O(n), not O(n^2). Every read (the count, an element, the whole list, a
// walk) settles first: the empty slots close up and every link gets its
// position, so what a reader sees is exactly the eager list. The one thing a
// removal settles at once is the order of the link that leaves while it may
// come back (Remove): its position, which a reattach puts it back at. Code
// that reads a link's order field directly reads it through the link's
// IndexOnOutput and IndexOnInput, which settle the list first.
//
// The walks go by position and re-read the list at every step, so that a
// receiver that edits the list (a rare relink inside a push) cannot make the
// walk read past its end. Every walk over a link list and every change of
// one passes through here, so the thread contract is checked here
// (pf::CheckGraphWalk and pf::CheckGraphChange, debug builds): the graph
// mutex held, and never on an audio thread. A read that settles is a change.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/mfc/Types.h"
#include "platform/win32/Locks.h"

class CLink;

class CLinkList {
public:
    enum class Side : uint8_t { Output, Input };

    explicit CLinkList(Side side) : m_side(side) { }
    CLinkList(const CLinkList&) = delete;
    CLinkList& operator=(const CLinkList&) = delete;

    // ----- The settled list
    size_t size() const { return Settled().size(); }
    bool empty() const { return size() == 0; }
    CLink* operator[](size_t position) const { return Settled()[position]; }
    CLink* front() const { return Settled().front(); }
    std::vector<CLink*>::const_iterator begin() const { return Settled().begin(); }
    std::vector<CLink*>::const_iterator end() const { return Settled().end(); }
    const std::vector<CLink*>& Links() const { return Settled(); }
    // The link at the position, null outside the list.
    CLink* At(int position) const;

    // Calls f for every link by position, re-reading the list at each step.
    template <class F>
    void ForEach(F f) const
    {
        pf::CheckGraphWalk();
        for (size_t i = 0; i < size(); ++i)
            f((*this)[i]);
    }
    // Runs `step` (a detach or reattach, which edits the list) on every link
    // of the list as it stands now.
    void EachOfCopy(void (CLink::*step)()) const;

    // ----- Changes
    // Appends: with `renumber` every link gets its position; with
    // `keepStoredOrder` the link keeps the order it carries (SortByStoredOrder
    // puts the list in that order once all are in); else only the new link
    // gets its position. Answers the position it was appended at.
    int Add(CLink* link, bool renumber, bool keepStoredOrder);
    // Orders the list by the links' orders when a link joined with an order
    // below the one before it; equal orders keep the order in which the
    // links arrived. A list in order is left as it is, so a reader that asks
    // once per link sorts each list once.
    void SortByStoredOrder();
    // Takes the link out; its order names the position it had, for a later
    // Reinsert. The others are renumbered.
    void Remove(CLink* link);
    // Takes out a link that leaves for good or for another connector: its
    // order is left as it was.
    void Drop(CLink* link);
    // Puts the link back at the position its order names (the end when that
    // is beyond it), taking it out first if it is still listed, then
    // renumbers.
    void Reinsert(CLink* link);
    // Moves link `from` (-1: the last) to position `to` (-1 or the count
    // after removal: the end) and renumbers. False, changing nothing, for an
    // index out of range or a move onto itself.
    bool Move(int from, int to);
    // Empties the list, handing over its links in order.
    std::vector<CLink*> TakeAll();

private:
    const std::vector<CLink*>& Settled() const
    {
        if (m_stale)
            SettleNow();
        return m_slots;
    }
    void SettleNow() const;
    // The link's position now, for a link in its slot.
    size_t PositionOf(size_t slot) const;
    // The link's slot, or -1 when it is not listed here.
    int64_t SlotOf(const CLink* link) const;
    void Vacate(size_t slot);
    BYTE& OrderOf(CLink* link) const;
    int32_t& SlotFieldOf(CLink* link) const;

    // The links in order, with null in the slots of links taken out since
    // the last settle. A link's slot field is its index here.
    mutable std::vector<CLink*> m_slots;
    mutable size_t m_holes = 0;
    mutable size_t m_firstHole = 0; // lowest and highest empty slot
    mutable size_t m_lastHole = 0;
    // Empty slots to close or positions to hand out.
    mutable bool m_stale = false;
    // A link joined with an order below the one before it.
    mutable bool m_unsorted = false;
    // Links joined with stored orders since the last renumbering: the
    // orders need not be the positions.
    mutable bool m_storedOrders = false;
    const Side m_side;
};
