// The addresses of the engine's wave tables that assembler text names:
// "table_sine" and "table_saw" in the one-pass assembler, "sine",
// "sawtooth" and "triangle" in the staged assembler; the stored form of a
// code block writes them at its table sites. The engine registers where they
// come from; the assemblers and the record reader only ask, so none of them
// depends on another for it.
#pragma once

#include <cstdint>

// Gives the address of the first element of an engine lookup table
// (kTableSine, kTableSawtooth or kTableTriangle of Code.h), or 0 while the
// table does not exist.
using AsmTableAddressSource = uint32_t (*)(int tableKind);

// Registered once by the engine; the address is asked for at each assembly
// that names a table, so code gets the table as it stands then. [any]
void SetAsmTableAddressSource(AsmTableAddressSource source);
uint32_t GetAsmTableAddress(int tableKind);
