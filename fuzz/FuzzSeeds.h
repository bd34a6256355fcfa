// Valid inputs for the fuzz entry functions: the starting corpus of the
// libFuzzer runs and the inputs the test suite mutates.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pf_fuzz {

// A small program file with a package of a zipped and a plain schematic
// entry and an other entry.
std::vector<uint8_t> PackagedProgramSeed();

// The scramble flag byte followed by a schematic archive of a short stream.
std::vector<uint8_t> SchematicArchiveSeed(bool scrambled);

// A small translucent picture in each image format the decoders read (PNG,
// BMP, GIF, JPEG, TIFF), named by their file extensions.
std::vector<std::pair<const char*, std::vector<uint8_t>>> ImageSeeds();

// Stored data of the bitmap components (ImageRecordFuzz.h), with the
// component byte before it: a Sample & Hold record of each of the pictures
// of ImageSeeds, and an array of four records (PNG, none, JPEG, BMP).
std::vector<std::pair<std::string, std::vector<uint8_t>>> ImageRecordSeeds();

// A settings file with values of every kind the store writes.
std::vector<uint8_t> SettingsFileSeed();

} // namespace pf_fuzz
