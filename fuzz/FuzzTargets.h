// The fuzz entry functions of the readers of outside input. Each
// takes one input, must never crash or leak, and gives false when a property
// that must hold for every input failed. libFuzzer runs them through
// LLVMFuzzerTestOneInput (built with PF_FUZZ=ON); the test suite runs them
// over a bounded set of mutated inputs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pf_fuzz {

// The input is a whole program file with (or without) a package at its end.
bool FuzzPackageReader(const uint8_t* data, size_t size);

// The first byte chooses scrambling (bit 0); the rest is a package entry
// read through the schematic archive. Also stores the rest as a plain stream
// and checks that it reads back unchanged.
bool FuzzSchematicArchive(const uint8_t* data, size_t size);

// Byte 0 chooses the source kind (bit 0 set: Float, else Int), bytes 1 to 4
// are the pulled value's float bits, the rest is a Format String format.
// Checks that the text is at most the format's length + 1,100 bytes and
// empty whenever the format (up to its first NUL) holds "%s" or "%n".
bool FuzzFormatString(const uint8_t* data, size_t size);

// The input is an image file (any format or none), loaded as the one entry
// of an image pool section: the pool holds one holder, with a picture equal
// to the plain decoding of the same bytes, or empty when those fail.
bool FuzzImagePool(const uint8_t* data, size_t size);

// The input is the text of a settings file; an accepted text writes back to
// one that reads the same.
bool FuzzSettingsFile(const uint8_t* data, size_t size);

} // namespace pf_fuzz
