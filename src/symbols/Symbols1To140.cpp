#include "symbols/Symbols1To140.h"

#include "symbols/Symbols1To140_p.h"

namespace pf {

std::vector<symdef::SymbolDef> SymbolDefs1To140()
{
    std::vector<symdef::SymbolDef> defs;
    defs.reserve(140);
    for (auto tableOf : {SymbolDefs1To30, SymbolDefs31To60, SymbolDefs61To90, SymbolDefs91To115,
                         SymbolDefs116To140}) {
        std::vector<symdef::SymbolDef> table = tableOf();
        defs.insert(defs.end(), table.begin(), table.end());
    }
    return defs;
}

void BuildSymbols1To140(CSymbolLibrary& library)
{
    // The rows exist only while they are built: the symbols keep copies of
    // everything they need.
    const std::vector<symdef::SymbolDef> defs = SymbolDefs1To140();
    symdef::BuildSymbols(library, defs.data(), defs.size());
}

} // namespace pf
