// SHA-256 (FIPS 180-4) of a byte string: the fingerprint by which the
// program remembers a file the user trusted, so that a changed file is asked
// about again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pf {

using Sha256Digest = std::array<uint8_t, 32>;

// The digest of `size` bytes at `data`. [any]
Sha256Digest Sha256(const void* data, size_t size);

// The digest as 64 lower-case hexadecimal digits. [any]
std::string Sha256Hex(const void* data, size_t size);

} // namespace pf
