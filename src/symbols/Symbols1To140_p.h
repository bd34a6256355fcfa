// The tables of the symbols 1 to 140, one function per file, each giving
// its rows in id order.
#pragma once

#include <vector>

#include "core/symbol/SymbolBuilders.h"

namespace pf {

std::vector<symdef::SymbolDef> SymbolDefs1To30();
std::vector<symdef::SymbolDef> SymbolDefs31To60();
std::vector<symdef::SymbolDef> SymbolDefs61To90();
std::vector<symdef::SymbolDef> SymbolDefs91To115();
std::vector<symdef::SymbolDef> SymbolDefs116To140();

} // namespace pf
