// The stacks of the threads that walk the component graph.
//
// A walk nests one call per link it crosses, so the depth of a schematic's
// chains is bounded by the stack of the thread that walks it. The program
// gives its threads room for deep chains at start-up, and the walk asks
// how much room is left before it crosses the next link, so that a chain
// deeper than the room is cut there instead of overflowing the stack.
#pragma once

#include <cstddef>

namespace pf {

// Gives the threads that may walk the graph room for deep chains (a link
// nests a few hundred bytes of stack): the main thread's stack limit is
// raised to kMainWalkStackBytes (its stack grows on demand up to the limit
// in force when it grows), and threads started afterwards are made with
// kThreadWalkStackBytes. Called before any thread starts. Not for a library
// inside another program (the plug-in), whose threads are its host's. [gui]
void GiveThreadsWalkStacks();

inline constexpr size_t kMainWalkStackBytes = size_t(64) << 20;
inline constexpr size_t kThreadWalkStackBytes = size_t(16) << 20;

// Bytes between the caller's frame and the lowest address its thread's
// stack may reach, less the room kept for the deepest work a component
// does at the end of a walk (drawing text, reading a file); 0 when that
// reserve is reached. Learned once per thread. [any]
size_t StackRoomLeft();

} // namespace pf
