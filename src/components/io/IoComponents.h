// The components of the audio, MIDI and host-interface folder as the
// component factory knows them: one table sorted by type id.
#pragma once

#include <cstddef>

#include "core/module/ComponentFactory.h"

namespace pf {

struct IoComponentTable {
    const ComponentRow* rows;
    size_t count;
    const ComponentRow* begin() const { return rows; }
    const ComponentRow* end() const { return rows + count; }
};

// Every row, sorted by type id. [any]
IoComponentTable GetIoComponentTable();

// Registers every row with the component factory; false when the factory
// refused one. The program calls it once at start-up, before the first
// schematic is loaded. [gui]
bool RegisterIoComponents();

} // namespace pf
