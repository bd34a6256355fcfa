// The components of the code folder as the component factory knows them:
// one table sorted by type id, one row per id (the four code component ids
// are rows of one class with the mode each sets).
#pragma once

#include <cstddef>

#include "core/module/ComponentFactory.h"

namespace pf {

struct CodeComponentTable {
    const ComponentRow* rows;
    size_t count;
    const ComponentRow* begin() const { return rows; }
    const ComponentRow* end() const { return rows + count; }
};

// Every row, sorted by type id. [any]
CodeComponentTable GetCodeComponentTable();

// Registers every row with the component factory; false when the factory
// refused one. The program calls it once at start-up, before the first
// schematic is loaded. [gui]
bool RegisterCodeComponents();

} // namespace pf
