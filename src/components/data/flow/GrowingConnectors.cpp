/*
 * Moves connectors between a component's visible side and an ordered spare list as links come and
 * go. Connectors leave from the end of the side and enter at the front of the spares, so taking
 * the front spare restores them in their old order. Placement renumbers each one from the current
 * count.
 */
#include "components/data/flow/GrowingConnectors.h"

#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "core/symbol/ConnectorTypes.h"

template <class Connector>
CGrowingConnectors<Connector>::CGrowingConnectors(
    CInstBase& owner, std::vector<Connector*>& side, int minimumCount, int pinX)
    : m_owner(owner), m_side(side), m_minimumCount(minimumCount), m_pinX(pinX)
{ }

template <class Connector> CGrowingConnectors<Connector>::~CGrowingConnectors()
{
    for (Connector* spare : m_spares)
        delete spare;
}

template <class Connector> void CGrowingConnectors<Connector>::Place(Connector* connector, int type)
{
    // Must be read before the push: as number 2 the connector gets index 2 and row 7.
    const int number = Count();
    connector->m_index = BYTE(number);
    connector->m_pinY = decltype(connector->m_pinY)(2 * number + 3);
    connector->SetType(type);
    m_side.push_back(connector);
}

template <class Connector> Connector* CGrowingConnectors<Connector>::TakeFrontSpare()
{
    Connector* spare = m_spares.front();
    m_spares.erase(m_spares.begin());
    return spare;
}

template <class Connector> Connector* CGrowingConnectors<Connector>::Append(int type)
{
    if (Count() >= kMaxCount)
        return nullptr;
    Connector* connector
        = m_spares.empty() ? new Connector(&m_owner, m_pinX, 2 * Count() + 3) : TakeFrontSpare();
    Place(connector, type);
    return connector;
}

template <class Connector> void CGrowingConnectors<Connector>::Grow(int type)
{
    int lastLinked = -1;
    // Searches from the back, because a linked spare needs the unlinked ones before it to regain
    // its old number.
    for (int i = int(m_spares.size()) - 1; i >= 0 && lastLinked < 0; --i)
        if (HasLink(m_spares[size_t(i)]))
            lastLinked = i;
    for (int i = 0; i <= lastLinked; ++i)
        Place(TakeFrontSpare(), type);
    if (!m_side.empty() && HasLink(Last())) {
        Last()->SetType(type);
        Append(pf::conn::Template);
    }
}

template <class Connector> void CGrowingConnectors<Connector>::Shrink()
{
    // With four connectors and a link only on number 0, numbers 3 and 2 leave and number 1 stays
    // as the free one. The minimum must be at least 1, or the second look-back would run off the
    // list.
    while (Count() > m_minimumCount && !HasLink(m_side[m_side.size() - 1])
        && !HasLink(m_side[m_side.size() - 2])) {
        m_spares.insert(m_spares.begin(), m_side.back());
        m_side.pop_back();
    }
    if (!m_side.empty())
        Last()->SetType(pf::conn::Template);
}

// The bodies live in this source file, so the two connector types in use are instantiated here for
// other files to link against.
template class CGrowingConnectors<CInConnector>;
template class CGrowingConnectors<COutConnector>;
