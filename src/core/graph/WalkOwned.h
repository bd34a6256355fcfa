// pf::WalkOwned<T>: the object a component answers to pulls of one kind
// when it makes that object anew (a pen, a font, a string format, a float
// list or array, a point array ...), owned by the component.
//
// A replaced object is not deleted at once: the walk that was handed it may
// still use it, since its puller may pull again (the same component through
// another link, which replaces it) before reading the first answer, and a
// link gives the answer it kept to the later paths of its pull walk
// (Link.h). It goes when the thread lets go of its outermost hold of the
// graph mutex, inside which every walk runs (pf::DeleteAfterGraphHold); a
// thread that holds none deletes it at once. The object held last goes with
// the holder.
#pragma once

#include <memory>
#include <utility>

#include "platform/win32/Locks.h"

namespace pf {

// Hands `object` to the end of the calling thread's hold of the graph mutex
// (at once without one). [any]
template <class T> void DeleteAfterGraphHold(std::unique_ptr<T> object)
{
    DeleteAfterGraphHold(object.release(), [](void* doomed) { delete static_cast<T*>(doomed); });
}

template <class T> class WalkOwned {
public:
    WalkOwned() = default;
    WalkOwned(const WalkOwned&) = delete;
    WalkOwned& operator=(const WalkOwned&) = delete;

    T* get() const { return m_object.get(); }
    T* operator->() const { return m_object.get(); }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    // Holds `object` from now on (none: holds nothing) and answers it; the
    // one held before lives to the end of the hold. [any]
    T* Replace(std::unique_ptr<T> object)
    {
        std::unique_ptr<T> replaced = std::exchange(m_object, std::move(object));
        DeleteAfterGraphHold(std::move(replaced));
        return m_object.get();
    }
    void reset() { Replace(nullptr); }

private:
    std::unique_ptr<T> m_object;
};

} // namespace pf
