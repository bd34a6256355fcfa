// The range builders of the built-in symbols of the type ids 141 to 621,
// which the symbol library runs after the builder of the ids 1 to 140.
#pragma once

class CSymbolLibrary;

namespace pf {

// Builds the symbols of the type ids 141 to 445, every one of them, in id
// order. Once, at start-up, while the library is built. [gui]
void BuildSymbols141To445(CSymbolLibrary& library);

// Builds the symbols of the type ids 446 to 463, 467 to 481, 608, 613, 618
// and 621, in id order; the other ids up to 621 stay without a symbol. Runs
// last of the three range builders; the library sets the id count 622 after
// it. [gui]
void BuildSymbols446To621(CSymbolLibrary& library);

} // namespace pf
