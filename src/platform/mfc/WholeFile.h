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

// A file replaced in two steps, so that a caller learns whether the target
// can be written before it announces anything: Open creates the temporary
// file beside the target; Commit writes the bytes into it and renames it
// over the target, whose mode is kept. On any failure, and when the object
// goes without a commit, the target is left as it was and no temporary file
// stays. [gui]
class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // False, with the system's reason, when no temporary can be created
    // there (an empty path, a missing folder, one without write access).
    bool Open(const CString& path, std::string& reason);
    // False, with the reason, when the replacement was not open or any step
    // fails; the replacement is closed either way.
    bool Commit(const std::string& bytes, std::string& reason);
    bool IsOpen() const { return m_fd >= 0; }

private:
    // Closes and removes the temporary file.
    void Discard();

    std::string m_target;
    std::string m_temporary;
    int m_fd = -1;
};

// Writes the bytes into a temporary file beside the target and renames it
// over the target, whose mode is kept; on any failure the target is left as
// it was and no temporary file stays (FileReplacement in one step). [gui]
bool ReplaceFileContents(const CString& path, const std::string& bytes);
// The same, with the system's reason for a failure. [gui]
bool ReplaceFileContents(const CString& path, const std::string& bytes, std::string& reason);

} // namespace pf
