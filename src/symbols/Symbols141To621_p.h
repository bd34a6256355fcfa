// The definition tables behind the range builders of the type ids 141 to
// 621, one per file, and the colours they share.
#pragma once

#include <vector>

#include "core/symbol/SymbolBuilders.h"

namespace pf {
namespace symdef141 {

// The colours of these symbols, A,R,G,B.
const CSymbolColour kGrey(255, 128, 128, 128);
const CSymbolColour kWhite(255, 255, 255, 255);
const CSymbolColour kGreen(255, 0, 96, 0);
const CSymbolColour kDarkRed(255, 64, 0, 0);
const CSymbolColour kClear(0, 0, 0, 0);
const CSymbolColour kBlack(255, 0, 0, 0);
const CSymbolColour kBlue(255, 0, 0, 255);
const CSymbolColour kSlate(255, 64, 64, 128);
const CSymbolColour kDarkGrey(255, 64, 64, 64);
const CSymbolColour kTaupe(255, 100, 90, 80);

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
