#pragma once
// The test thread as the program's GUI thread: it walks and changes the
// graph only while it holds the graph mutex, as the window layer holds it
// around each event's handler.
#include "platform/win32/Locks.h"

namespace pf_test {

// Holds the graph mutex for its life. TestMain makes every test one such
// event, except the suites that start threads (names ending in Threads) and
// death tests, which state their locks themselves: a fixture of those that
// builds a graph derives from GraphEvent first, so that building and taking
// down the graph happen inside it, and the test releases the mutex
// (pf::GraphMutexReleaseScope) while its threads run.
class GraphEvent {
public:
    GraphEvent() { pf::GraphMutex().lock(); }
    ~GraphEvent() { pf::GraphMutex().unlock(); }
    GraphEvent(const GraphEvent&) = delete;
    GraphEvent& operator=(const GraphEvent&) = delete;
};

} // namespace pf_test
