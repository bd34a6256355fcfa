// Zip containers held in memory, read and written through minizip with
// memory I/O callbacks of our own (the library brings file I/O only).
#pragma once

#include <cstddef>
#include <vector>

#include "platform/mfc/File.h"
#include "platform/mfc/Types.h"

namespace pf {

enum class UnzipResult {
    kComplete,    // the whole entry arrived and its checksum matched
    kNotZip,      // no container, or a container without an entry
    kFailed,      // the library stopped with an error part way (or the checksum failed)
    kTooLarge,    // the entry would exceed the limit; nothing is kept
};

// The chunk the unzipper hands over at a time.
inline constexpr size_t kUnzipChunk = 1000000;

// Unzips the first entry of the container `data` (its name is not looked at)
// and writes it to `out` at its current position: exactly the bytes each
// call of the library gives, in chunks of up to kUnzipChunk. On kFailed
// `out` keeps what was unzipped before the error; on kTooLarge everything
// written is taken back. File errors of `out` are the caller's (CException).
UnzipResult UnzipFirstEntry(const BYTE* data, size_t size, CFile& out, size_t limit);

// A container with one deflated entry `name` holding `data`. False, with
// `container` empty, when the library fails or the container would need
// more than maxSize bytes.
bool ZipSingleEntry(const BYTE* data, size_t size, const char* name, size_t maxSize,
                    std::vector<BYTE>& container);

} // namespace pf
