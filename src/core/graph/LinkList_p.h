// The link list that inputs and outputs share (InConnector.cpp and
// OutConnector.cpp only): the connector's links in their order, each link
// holding its position on that side in one order field of CLink
// (m_indexOnOutput on an output, m_indexOnInput on an input).
//
// Every walk over a link list and every change of one passes through here,
// so the thread contract is checked here (pf::CheckGraphWalk and
// pf::CheckGraphChange, debug builds): the graph mutex held, and never on an
// audio thread.
#pragma once

#include <algorithm>
#include <vector>

#include "core/graph/Link.h"
#include "platform/mfc/Collections.h"
#include "platform/win32/Locks.h"

namespace pf::links {

using OrderField = BYTE CLink::*;

// The links are walked by position and re-read at every step, so that a
// receiver that edits the list (a rare relink inside a push) cannot make the
// walk read past its end.
template <class F>
void ForEachLink(const std::vector<CLink*>& links, F f)
{
    CheckGraphWalk();
    for (size_t i = 0; i < links.size(); ++i)
        f(links[i]);
}

inline void Renumber(std::vector<CLink*>& links, OrderField order)
{
    pf::Renumber(links, [order](CLink* link, int i) { link->*order = BYTE(i); });
}

// Appends: with `renumber` every link gets its position; with
// `keepStoredOrder` the link keeps the order it carries (SortByStoredOrder
// puts the list in that order once all are in); else only the new link gets
// its position. Answers the position it was appended at.
inline int Add(std::vector<CLink*>& links, CLink* link, OrderField order, bool renumber,
               bool keepStoredOrder)
{
    CheckGraphChange();
    links.push_back(link);
    const int position = int(links.size()) - 1;
    if (renumber)
        Renumber(links, order);
    else if (!keepStoredOrder)
        link->*order = BYTE(position);
    return position;
}

// Equal orders keep the order in which the links arrived.
inline void SortByStoredOrder(std::vector<CLink*>& links, OrderField order)
{
    CheckGraphChange();
    std::stable_sort(links.begin(), links.end(),
                     [order](const CLink* a, const CLink* b) { return a->*order < b->*order; });
}

inline void Remove(std::vector<CLink*>& links, CLink* link, OrderField order)
{
    CheckGraphChange();
    pf::RemoveFirst(links, link);
    Renumber(links, order);
}

// A link that is still listed is taken out first, so it never stands twice.
inline void Reinsert(std::vector<CLink*>& links, CLink* link, OrderField order)
{
    CheckGraphChange();
    pf::RemoveEvery(links, link);
    pf::InsertAt(links, int(link->*order), link);
    Renumber(links, order);
}

// Runs `step` (a detach or reattach, which edits the list) on every link of
// the list as it stands now.
inline void EachOfCopy(const std::vector<CLink*>& links, void (CLink::*step)())
{
    CheckGraphChange();
    const std::vector<CLink*> copy = links;
    for (CLink* link : copy)
        (link->*step)();
}

} // namespace pf::links
