/*
 * Hands out the range builders as functions without calling them; symbols are built when the
 * receiver runs them.
 */
#include "symbols/BuiltinSymbols.h"

#include "symbols/Symbols141To621.h"
#include "symbols/Symbols1To140.h"

namespace pf {

SymbolRangeBuilders BuiltinSymbolBuilders()
{
    SymbolRangeBuilders builders;
    builders.ids1To140 = BuildSymbols1To140;
    builders.ids141To445 = BuildSymbols141To445;
    builders.ids446To621 = BuildSymbols446To621;
    return builders;
}

} // namespace pf
