// The range builders of the type ids 141 to 621 over their definition
// tables.
#include "symbols/Symbols141To621.h"

#include "symbols/Symbols141To621_p.h"

namespace pf {

namespace symdef141 {

// Joins the nine partial tables into one, in ascending order of their id ranges. A new partial
// table has to be listed here, or its definitions never reach BuildSymbols141To445.
std::vector<symdef::SymbolDef> SymbolDefs141To445()
{
    using Table = std::vector<symdef::SymbolDef> (*)();
    const Table tables[] = {SymbolDefs141To172, SymbolDefs173To204, SymbolDefs205To236,
                            SymbolDefs237To269, SymbolDefs270To299, SymbolDefs300To329,
                            SymbolDefs330To359, SymbolDefs360To409, SymbolDefs410To445};
    std::vector<symdef::SymbolDef> defs;
    for (Table table : tables) {
        std::vector<symdef::SymbolDef> part = table();
        defs.insert(defs.end(), part.begin(), part.end());
    }
    return defs;
}

} // namespace symdef141

// `defs` owns the definitions during the build and is destroyed on return, so the pointer passed
// on is valid for this call only.
void BuildSymbols141To445(CSymbolLibrary& library)
{
    const std::vector<symdef::SymbolDef> defs = symdef141::SymbolDefs141To445();
    symdef::BuildSymbols(library, defs.data(), defs.size());
}

// This range comes as one ready table, so nothing is joined first.
void BuildSymbols446To621(CSymbolLibrary& library)
{
    const std::vector<symdef::SymbolDef> defs = symdef141::SymbolDefs446To621();
    symdef::BuildSymbols(library, defs.data(), defs.size());
}

} // namespace pf
