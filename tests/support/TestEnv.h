#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pf_test {

// Points the settings store at a private folder of this process and drops the
// display, so that message boxes are recorded instead of shown.
void PrepareProcessEnvironment();

// A fresh, empty folder for the calling test (removed at process exit).
std::string ScratchDir(const std::string& name);

// The most memory this process has held at once so far (its peak resident
// size), in bytes.
uint64_t PeakMemoryBytes();

// What AddressSanitizer adds to `bytes` of the program's own memory in a
// sanitizer build (its shadow: a byte per eight); 0 in other builds.
uint64_t SanitizerShadowBytes(uint64_t bytes);

// Records `folder` as the machine's "Install Folder" (where the authoring
// tool keeps its table files) in this process's own settings.
void SetInstallFolder(const std::string& folder);

// The folder of kept fixtures (tests/fixtures).
std::string FixturesDir();

// The whole file, byte for byte; empty when it cannot be read.
std::string ReadFileText(const std::string& path);
std::vector<uint8_t> ReadFileBytes(const std::string& path);

// Replaces the file with exactly these bytes, making its folder first.
void WriteFileText(const std::string& path, const std::string& text);
void WriteFileBytes(const std::string& path, const void* data, size_t size);

}
