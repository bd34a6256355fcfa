// The symbols of the type ids 1 to 140: the first of the three range
// builders that the symbol library runs at start-up (CSymbolLibrary.h).
#pragma once

#include <vector>

#include "core/symbol/SymbolBuilders.h"

class CSymbolLibrary;

namespace pf {

// Builds the symbols of the ids 1 to 140 into the library, in id order;
// every id of the range gets one. [gui] (start-up, before other threads)
void BuildSymbols1To140(CSymbolLibrary& library);

// The definitions that BuildSymbols1To140 builds, in id order, one per id.
// [any]
std::vector<symdef::SymbolDef> SymbolDefs1To140();

} // namespace pf
