// The components of the signal-processing folder as the component factory
// knows them: one table sorted by type id, one row per id (the Stream and the
// Mono id of a class are rows of their own).
#pragma once

#include <cstddef>

#include "core/module/ComponentFactory.h"

namespace pf {

struct DspComponentTable {
    const ComponentRow* rows;
    size_t count;
    const ComponentRow* begin() const { return rows; }
    const ComponentRow* end() const { return rows + count; }
};

// Every row, sorted by type id. [any]
DspComponentTable GetDspComponentTable();

// Registers every row with the component factory; false when the factory
// refused one. The program calls it once at start-up, before the first
// schematic is loaded. [gui]
bool RegisterDspComponents();

} // namespace pf
