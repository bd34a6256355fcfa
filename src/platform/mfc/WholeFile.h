// Whole files read and written at once by the components that load and save
// files of their own: only regular files are read (a FIFO or device would
// block the caller), and a write replaces the target only once all of it is
// on disk.
#pragma once

#include <string>
#include <vector>

#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

namespace pf {

// Writes all the bytes to the descriptor, going on after interruptions and
// partial writes; false, with errno, when a write fails. [any]
bool WriteAll(int fd, const void* data, size_t size);

// Reads a regular file of at most maxBytes; false for anything else. [gui]
bool ReadRegularFile(const CString& path, long long maxBytes, std::string& bytes);
bool ReadRegularFile(const CString& path, long long maxBytes, std::vector<BYTE>& bytes);

// Writes the bytes into a temporary file beside the target and renames it
// over the target, whose mode is kept; on any failure the target is left as
// it was and no temporary file stays. [gui]
bool ReplaceFileContents(const CString& path, const std::string& bytes);
// The same, with the system's reason for a failure. [gui]
bool ReplaceFileContents(const CString& path, const std::string& bytes, std::string& reason);

} // namespace pf
