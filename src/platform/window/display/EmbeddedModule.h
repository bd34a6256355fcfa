// Loading a module whose bytes are part of the program: they are written to
// an anonymous memory file and loaded from there, so that the program stays
// one file (an exported program is a copy of it) and still leaves a
// library's dependencies unloaded until it is first needed. The module
// stays loaded for the process's life.
#pragma once

namespace pf::ui {

// The named entry of the module held in [begin, end), loaded once per call;
// null after one line on stderr saying why (`what` names the module there).
// The memory file is named `fileName` (its name in /proc/self/maps).
// [any]
void* LoadEmbeddedModule(const char* fileName, const char* what, const unsigned char* begin,
    const unsigned char* end, const char* entry);

} // namespace pf::ui
