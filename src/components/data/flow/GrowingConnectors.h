// CGrowingConnectors: the growing side of the Selector (its inputs) and of
// the Multiplexer (its outputs), one template so that the two cannot drift
// apart.
//
// The last connector of the side is always an unlinked Template connector,
// the bottom one: linking it adds another, unlinking trailing connectors
// removes them. Removed connectors wait, in order, in a spare list and are
// reused, so that undo and redo re-attach their links to the very connector
// objects they were made on; a link re-attached to a spare brings it, and
// every spare before it, back. A connector's index is a byte: the side stops
// growing at 255 connectors (the last one may then hold a link).
//
// Connector k sits at the given pin column and row 2k + 3, its index byte
// k. Everything runs on the GUI thread, under the graph mutex.
#pragma once

#include <vector>

class CInstBase;

template <class Connector> class CGrowingConnectors {
public:
    static constexpr int kMaxCount = 255;

    // The side is the owner's connector list, which keeps at least
    // `minimumCount` connectors. [gui]
    CGrowingConnectors(CInstBase& owner, std::vector<Connector*>& side, int minimumCount, int pinX);
    // Deletes the spares (the owner deletes the connectors of its list).
    ~CGrowingConnectors();
    CGrowingConnectors(const CGrowingConnectors&) = delete;
    CGrowingConnectors& operator=(const CGrowingConnectors&) = delete;

    int Count() const { return int(m_side.size()); }
    Connector* Last() const { return m_side.back(); }
    const std::vector<Connector*>& Spares() const { return m_spares; }

    // Appends the front spare, else a new connector, of the type; null once
    // the side holds kMaxCount connectors. [gui]
    Connector* Append(int type);
    // Brings back the spares up to the last one that holds a link (giving
    // each the type), then, when the last connector has a link, gives it the
    // type and appends an empty Template connector. [gui]
    void Grow(int type);
    // While the side holds more than its minimum and neither the last
    // connector nor the one before it has a link, the last one becomes the
    // front spare; the bottom connector then becomes Template. [gui]
    void Shrink();

private:
    static bool HasLink(const Connector* connector) { return connector->GetLinkCount() > 0; }
    // Puts a connector at the end of the side as number k. [gui]
    void Place(Connector* connector, int type);
    Connector* TakeFrontSpare();

    CInstBase& m_owner;
    std::vector<Connector*>& m_side;
    std::vector<Connector*> m_spares; // owned
    const int m_minimumCount;
    const int m_pinX;
};
