// LivenessToken: how work that outlives the call that queued it (a start
// posted to the GUI thread, a worker thread, a sleep with the graph mutex
// released) finds out whether its component still exists. The component
// owns the token and drops it in its destructor; the queued work keeps a
// watch and reads it before it touches the component.
//
// Both the drop and every read happen under the graph mutex, which orders
// them: the component is deleted under it (CheckGraphChange), and queued
// work takes it before it reads the watch.
#pragma once

#include <memory>

namespace pf::data {

class LivenessToken {
public:
    using Watch = std::shared_ptr<const bool>;

    LivenessToken() : m_alive(std::make_shared<bool>(true)) { }
    ~LivenessToken() { *m_alive = false; }
    LivenessToken(const LivenessToken&) = delete;
    LivenessToken& operator=(const LivenessToken&) = delete;

    // A watch that reads true while the owner lives. [any] (graph lock held)
    Watch GetWatch() const { return m_alive; }

private:
    std::shared_ptr<bool> m_alive;
};

} // namespace pf::data
