// The symbols of every built-in type id, as the program hands them to the
// symbol library at start-up:
//
//   pf::SymbolLibraryScope symbols(pf::BuiltinSymbolBuilders());
#pragma once

#include "core/symbol/SymbolLibrary.h"

namespace pf {

// The three range builders of the built-in symbols (ids 1 to 140, 141 to
// 445, 446 to 621), to be run in that order. [any]
SymbolRangeBuilders BuiltinSymbolBuilders();

} // namespace pf
