// Valid inputs for the fuzz entry functions: the starting corpus of the
// libFuzzer runs and the inputs the test suite mutates.
#pragma once

#include <cstdint>
#include <vector>

namespace pf_fuzz {

// A small program file with a package of a zipped and a plain schematic
// entry and an other entry.
std::vector<uint8_t> PackagedProgramSeed();

// The scramble flag byte followed by a schematic archive of a short stream.
std::vector<uint8_t> SchematicArchiveSeed(bool scrambled);

} // namespace pf_fuzz
