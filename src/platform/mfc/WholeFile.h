// Whole files read and written at once by the components that load and save
// files of their own: only regular files are read (a FIFO or device would
// block the caller), and a write replaces the target only once all of it is
// on disk.
#pragma once

#include <string>

#include <sys/stat.h>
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
// over the target, whose mode, and owner as far as the process may give
// it, are kept; on any failure the target is left as it was and no
// temporary file stays. The temporary has no name until it is whole, so a
// save killed while it writes leaves nothing; what a kill between naming
// and renaming leaves, the next save in that folder removes. The file
// reaches the disk before the rename and the new name after it, so that a
// power cut brings back neither the old file nor a part of the new one. A
// symbolic link is followed: the file it names is replaced and the link
// kept. [gui]
bool ReplaceFileContents(const CString& path, const std::string& bytes);
// The same, with the system's reason for a failure. [gui]
bool ReplaceFileContents(const CString& path, const std::string& bytes, std::string& reason);

// A file replaced in steps, so that a caller learns whether the target can
// be written before it announces anything, and can write the bytes as they
// come: Open makes the temporary beside the target (as ReplaceFileContents
// does); Write appends to it; Commit gives it the target's name. On any
// failure, and when the object goes without a commit, the target is left as
// it was and no temporary file stays. Used by one thread at a time. [any]
class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // False, with the system's reason (and errno), when no temporary can be
    // made there (an empty path, a missing folder, one without write access,
    // a loop of links).
    bool Open(const CString& path, std::string& reason);
    // Appends the bytes; false, with errno, when the replacement is not open
    // or the write fails (the replacement stays open: the caller discards
    // it).
    bool Write(const void* data, size_t size);
    // Gives the temporary the target's mode and owner, puts it on the disk,
    // renames it over the target and puts the new name on the disk. False,
    // with the reason (and errno), when the replacement was not open or any
    // step fails; the replacement is closed either way.
    bool Commit(std::string& reason);
    // Write, then Commit.
    bool Commit(const std::string& bytes, std::string& reason);
    bool IsOpen() const { return m_fd >= 0; }

private:
    // Gives the temporary the target's mode and owner and puts it on the
    // disk.
    bool Finish();
    // A name for the whole temporary beside the target (linked, or a named
    // copy where an unnamed file cannot be linked).
    bool NameTemporary();
    // Closes and removes the temporary file.
    void Discard();

    std::string m_target;
    std::string m_folder;
    // Empty while the temporary is unnamed.
    std::string m_temporary;
    struct stat m_existing { };
    bool m_exists = false;
    int m_fd = -1;
};

// Puts the names in the folder (a rename into it, say) on the disk: 0, or
// the system's error. A file system that cannot sync a folder counts as
// done. [any]
int SyncFolder(const std::string& folder);

// True when the path (through its links) is a regular file that nobody may
// write by its mode, or the process may not write. [any]
bool IsReadOnlyFile(const CString& path);

// Removes the temporaries that killed saves left in the folder; those of
// saves still writing stay. [any]
void RemoveStaleSaveTemporaries(const std::string& folder);

// The same for the temporaries of another writer: removes the regular
// files of the folder whose names `isTemporaryName` accepts and that no
// process holds locked (flock), as a writer holds its temporary while it
// lives. Links, folders and files of other names stay. [any]
void RemoveStaleTemporaries(const std::string& folder, bool (*isTemporaryName)(const char* name));

// The folder of the file a save of the path writes (through its links). [any]
std::string SaveFolderOf(const CString& path);

} // namespace pf
