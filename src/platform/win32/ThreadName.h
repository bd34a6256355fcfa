// Names the calling thread, as SetThreadDescription does on Windows, so that
// debuggers, profilers and /proc/self/task/*/comm tell the program's threads
// apart. The kernel keeps the first 15 bytes of a name.
#pragma once

namespace pf {

// [any]
void SetCurrentThreadName(const char* name);

} // namespace pf
