// CLinkPlaces: where links stand, taken before they leave the graph and put
// back once they have returned. A link that is disabled, or detached with a
// component taken out of its module, comes back appended to its module's
// link list and, where other links left or came meanwhile, at another place
// on its connectors. An undo must give back the very schematic it started
// from, byte for byte when saved, so the editor records the places of the
// links an edit takes out and restores them after the edit is undone:
// the position in the module's link list and the order on the start output
// and on the end input.
//
// Restoring moves each recorded link to its recorded position in ascending
// order of positions, list by list. That gives back the recorded order
// exactly when every link not recorded keeps its relative order and the
// lists hold the same links as when the places were taken (links made
// later stand after them), which is what an undo in reverse order of the
// edits leaves. Links not fully attached are left where they are.
//
// Everything here runs on the GUI thread with the graph mutex held; the
// list changes are made under the engine mutex, as every attach is. [gui]
#pragma once

#include <vector>

#include "platform/mfc/Types.h"

class CLink;

class CLinkPlaces {
public:
    // Records the link's places; nothing for null or a link that is not
    // listed in a module's content. A link recorded twice keeps its first
    // places.
    void Record(CLink* link);
    void Record(const std::vector<CLink*>& links);
    // Moves every recorded link that is attached at both ends back to its
    // recorded places; the connectors are not told (their links are the
    // same, only their order changed back). [gui]
    void Restore() const;
    bool IsEmpty() const { return m_places.empty(); }
    void Clear() { m_places.clear(); }

private:
    struct Place {
        CLink* link = nullptr;
        int listPosition = 0;
        BYTE onOutput = 0;
        BYTE onInput = 0;
    };
    void RestoreListPositions() const;
    void RestoreConnectorOrders() const;

    std::vector<Place> m_places;
};
