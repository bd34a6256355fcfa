// The engine held still while many parameters change at once (a preset file
// load, a program switch): for the life of the scope the output is muted,
// redraws, compiling and schematic-change handling are suspended, and the
// voices are cleared at the start; at the end all of it is put back as it
// was (on every path out, exceptions included), the voice allocators are
// reset, the window repainted and the host told. Without an engine the
// scope does nothing.
//
// Threads: GUI thread with the graph mutex held; the engine mutex is taken
// only for the two short sections, never across the caller's work.
#pragma once

#include "platform/mfc/Types.h"

class CSynth;

namespace pf::io {

class ProgramChangeScope {
public:
    // With `quiet`, the end skips the voice reset, repaint and host
    // notification (a silent program switch). [gui]
    explicit ProgramChangeScope(CSynth* engine, bool quiet = false);
    ~ProgramChangeScope();
    ProgramChangeScope(const ProgramChangeScope&) = delete;
    ProgramChangeScope& operator=(const ProgramChangeScope&) = delete;

private:
    CSynth* m_engine;
    bool m_quiet;
    bool m_wasPaused = false;
    BYTE m_compileBlocked = 0;
    BYTE m_programChange = 0;
};

} // namespace pf::io
