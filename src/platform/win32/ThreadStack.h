// The stacks of the threads that walk the component graph.
//
// A walk nests one call per link it crosses, so the depth of a schematic's
// chains is bounded by the stack of the thread that walks it. The program
// gives its threads room for deep chains at start-up, and the walk asks
// whether room is left before it crosses the next link, so that a chain
// deeper than the room is cut there instead of overflowing the stack.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pf {

// Gives the threads that may walk the graph room for deep chains (a link
// nests a few hundred bytes of stack): the main thread's stack limit is
// raised to kMainWalkStackBytes where the hard limit allows (its stack grows
// on demand up to the limit in force when it grows), and threads started
// afterwards are made with kThreadWalkStackBytes, whatever the limit the
// program was started under (a large one would give each of them a stack
// that large). Called before any thread starts. Not for a library inside
// another program (the plug-in), whose threads are its host's. [gui]
void GiveThreadsWalkStacks();

inline constexpr size_t kMainWalkStackBytes = size_t(64) << 20;
inline constexpr size_t kThreadWalkStackBytes = size_t(16) << 20;

// The kernel keeps this gap between a stack that grows on demand (the main
// thread's) and the mapping beneath it (256 pages by default).
inline constexpr uintptr_t kStackGuardGapBytes = uintptr_t(1) << 20;

// The lowest address the main thread's walks may take its stack down to:
// its mapping ends at `top`, grows while it stays within `limit` bytes of
// it (the soft stack limit; 0 for none) and stops short of the guard gap
// above the mapping beneath it, which ends at `belowEnd` (0 for none). A
// larger limit than kMainWalkStackBytes, or none, is walked as that one: a
// walk that never ends (components that trigger themselves with a new
// stamp each time) would otherwise nest until memory runs out. [any]
uintptr_t LowestMainStackAddress(uintptr_t top, uintptr_t belowEnd, uint64_t limit);

// The main thread's stack as LearnThreadStack tells it, its mappings read
// from `maps` (the process's map in /proc). Where that cannot be read (no
// /proc mounted), the stack's top is the end of the page that holds the
// program's file name, which the kernel puts at the top of the stack, and
// its limit bounds it. Called on the main thread. [any]
void LearnMainStack(const char* maps, uintptr_t& low, uintptr_t& size);

// The calling thread's stack: the lowest address its walks may reach and
// the bytes from there to its top; false where they cannot be learned.
// [any]
bool LearnThreadStack(uintptr_t& low, uintptr_t& size);

// The lowest address the calling thread's walks may reach: the lowest its
// stack can reach, plus the room kept for the deepest work a component does
// at the end of a walk (drawing text, reading a file). Learned at the
// thread's first walk. [any]
uintptr_t LearnWalkStackFloor();

namespace stack_detail {
inline thread_local uintptr_t t_walkFloor = 0;
} // namespace stack_detail

// Bytes between the caller's frame and its thread's walk floor; 0 when the
// floor is reached. [any]
inline size_t StackRoomLeft()
{
    uintptr_t floor = stack_detail::t_walkFloor;
    if (floor == 0)
        floor = stack_detail::t_walkFloor = LearnWalkStackFloor();
    const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    return here > floor ? size_t(here - floor) : 0;
}

} // namespace pf
