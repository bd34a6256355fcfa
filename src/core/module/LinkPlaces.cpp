/*
 * Notes where a link stands while its module still lists it, and later puts it back in three
 * ascending passes: list position, order on the output, order on the input. Each pass works on its
 * own sorted copy of the records, so Restore changes none of them and can run again until Clear is
 * called. The records hold plain link pointers that Restore follows, so a recorded link must stay
 * alive until then. Record has to run before the link is taken out, because a link without a list
 * position is skipped.
 */
#include "core/module/LinkPlaces.h"

#include <algorithm>
#include <mutex>

#include "core/graph/InConnector.h"
#include "core/graph/Link.h"
#include "core/graph/OutConnector.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "platform/win32/Locks.h"

namespace {

using MutexLock = std::lock_guard<pf::RankedRecursiveMutex>;

// Null when the link has no module or the module is not a CInstCustom; Record and
// RestoreListPositions both skip the link then.
CSchematic* ContentOf(const CLink* link)
{
    auto* module = dynamic_cast<CInstCustom*>(link->GetModule());
    return module ? module->GetContent() : nullptr;
}

// The pointers alone are not enough: a link can still know its two connectors while it is detached
// from one of them, and such a link must not be moved.
bool IsAttached(const CLink* link)
{
    return link->GetStart() && link->GetEnd() && !link->IsDetachedAtStart() && !link->IsDetachedAtEnd();
}

// The places sorted by one key, ascending; equal keys keep recording order.
template <class Place, class Key>
std::vector<Place> SortedBy(std::vector<Place> places, Key key)
{
    // The key is a pointer to a member of Place, so one helper serves all three orders. Places on
    // different connectors often share an index, and the stable sort keeps those in the order they
    // were recorded.
    std::stable_sort(places.begin(), places.end(), [key](const Place& a, const Place& b) { return a.*key < b.*key; });
    return places;
}

} // namespace

void CLinkPlaces::Record(CLink* link)
{
    if (!link)
        return;
    const CSchematic* content = ContentOf(link);
    // A link without a module content gets the same -1 as one its content does not list, so the
    // one check below covers both.
    const int position = content ? content->IndexOfLink(link) : -1;
    if (position < 0)
        return;
    // A second record could be taken after the edit has already moved the link, so the first one
    // wins.
    if (std::any_of(m_places.begin(), m_places.end(), [link](const Place& place) { return place.link == link; }))
        return;
    m_places.push_back(Place{link, position, link->m_indexOnOutput, link->m_indexOnInput});
}

void CLinkPlaces::Record(const std::vector<CLink*>& links)
{
    for (CLink* link : links)
        Record(link);
}

void CLinkPlaces::Restore() const
{
    // Both locks are held across the two steps, so no other holder of either lock sees list
    // positions restored while the connector orders are still the old ones.
    MutexLock graph(pf::GraphMutex());
    MutexLock engine(pf::EngineMutex());
    RestoreListPositions();
    RestoreConnectorOrders();
}

void CLinkPlaces::RestoreListPositions() const
{
    // Ascending order matters. If P Q R came back as R P Q, moving P to 0 and then Q to 1 gives P
    // Q R; moving Q first would end in P R Q.
    for (const Place& place : SortedBy(m_places, &Place::listPosition)) {
        CSchematic* content = ContentOf(place.link);
        if (content && IsAttached(place.link))
            content->MoveLinkTo(place.link, place.listPosition);
    }
}

void CLinkPlaces::RestoreConnectorOrders() const
{
    for (const Place& place : SortedBy(m_places, &Place::onOutput)) {
        if (!IsAttached(place.link))
            continue;
        // The recorded index goes onto the link before ReinsertLink is called, so the connector
        // finds the old order there and not the one given on return.
        place.link->m_indexOnOutput = place.onOutput;
        place.link->GetStart()->ReinsertLink(place.link);
    }
    // The input side is a pass of its own because a link's rank among the links of its output says
    // nothing about its rank on its input.
    for (const Place& place : SortedBy(m_places, &Place::onInput)) {
        if (!IsAttached(place.link))
            continue;
        place.link->m_indexOnInput = place.onInput;
        place.link->GetEnd()->ReinsertLink(place.link);
    }
}
