// The definition tables behind the range builders of the type ids 141 to
// 621, one per file.
#pragma once

#include <vector>

#include "core/symbol/SymbolBuilders.h"

namespace pf {
namespace symdef141 {

// Each table in id order.
std::vector<symdef::SymbolDef> SymbolDefs141To172();
std::vector<symdef::SymbolDef> SymbolDefs173To204();
std::vector<symdef::SymbolDef> SymbolDefs205To236();
std::vector<symdef::SymbolDef> SymbolDefs237To269();
std::vector<symdef::SymbolDef> SymbolDefs270To299();
std::vector<symdef::SymbolDef> SymbolDefs300To329();
std::vector<symdef::SymbolDef> SymbolDefs330To359();
std::vector<symdef::SymbolDef> SymbolDefs360To409();
std::vector<symdef::SymbolDef> SymbolDefs410To445();
std::vector<symdef::SymbolDef> SymbolDefs446To621();

// What BuildSymbols141To445 builds: the nine tables of 141 to 445 joined, in
// id order.
std::vector<symdef::SymbolDef> SymbolDefs141To445();

} // namespace symdef141
} // namespace pf
