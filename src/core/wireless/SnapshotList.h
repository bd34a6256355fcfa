// SnapshotList: a list of component pointers that one thread edits while
// others walk it.
//
// The partner lists of the wireless components are walked by pushes and
// pulls on the MIDI, timer and GUI threads while the GUI thread relinks and
// edits them. A walk takes a snapshot (a shared, immutable copy) under a
// small lock and iterates that without holding anything; an edit builds a
// new list from the current one under the same lock and publishes it. A walk
// therefore sees the list either before or after an edit, never halfway,
// and never allocates.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace pf {

template <class T>
class SnapshotList {
public:
    using Items = std::vector<T*>;
    using Snapshot = std::shared_ptr<const Items>;

    SnapshotList() : m_items(std::make_shared<const Items>()) {}
    SnapshotList(const SnapshotList&) = delete;
    SnapshotList& operator=(const SnapshotList&) = delete;

    // The list as it stands; valid for as long as the caller keeps it. [any]
    Snapshot Get() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_items;
    }

    // Lets `edit` change a copy of the list and publishes the copy. The edit
    // runs under the lock: it must not call back into anything that walks or
    // edits this list. [gui]
    template <class F>
    void Edit(F edit)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto next = std::make_shared<Items>(*m_items);
        edit(*next);
        m_items = std::move(next);
    }

    // Empties the list and gives what it held. [gui]
    Items Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Items items = *m_items;
        m_items = std::make_shared<const Items>();
        return items;
    }

private:
    mutable std::mutex m_mutex;
    Snapshot m_items;
};

} // namespace pf
