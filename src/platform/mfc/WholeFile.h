// Whole files read and written at once by the components that load and save
// files of their own: only regular files are read (a FIFO or device would
// block the caller), and a write replaces the target only once all of it is
// on disk. A target that is a stream (a FIFO, a character device such as
// /dev/null) is written into instead, and is never replaced by a file.
#pragma once

#include <functional>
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

// The reason given for a target that turned read-only after its replacement
// began (one that was read-only already had its caller's consent).
inline constexpr char kReadOnlyReason[] = "the file is read-only";
// The reason given for a target that exists and is neither a regular file
// nor a stream (a folder excepted, which is EISDIR): a block device, a
// socket.
inline constexpr char kNotAFileOrStreamReason[] = "not a regular file, a FIFO or a character device";

// Whether the path names a stream a replacement writes into: a FIFO or a
// character device, through its links. [any]
bool IsStreamTarget(const std::string& path);

// Whether both paths name one file, by whatever names: links, hard links,
// "x/../"; where neither is there yet, whether writing both would make the
// same one. [any]
bool NameOneFile(const std::string& a, const std::string& b);

// How a replacement meets a FIFO that nobody reads yet: it waits for the
// reader while `goOnWaiting` says so for the FIFO's path (as given to
// Open), asking again and again, and fails with EINTR once it says no;
// without it (empty, the default) and for the paths it does not wait for,
// the FIFO is refused at once (ENXIO), so that no caller waits for a reader
// that may never come. A program whose outputs may be FIFOs waits for
// those for as long as its run has not been asked to end. [any]
void SetFifoReaderWait(std::function<bool(const std::string& fifo)> goOnWaiting);

// A file replaced in steps, so that a caller learns whether the target can
// be written before it announces anything, and can write the bytes as they
// come: Open makes the temporary beside the target (as ReplaceFileContents
// does); Write appends to it; Commit gives it the target's name. On any
// failure, and when the object goes without a commit, the target is left as
// it was and no temporary file stays.
//
// The target is looked at again at the commit: the mode and owner it has
// then are the ones kept, and one that turned read-only since Open, or
// became something other than a regular file, is not replaced
// (kReadOnlyReason, kNotAFileOrStreamReason).
//
// A target that is a stream has no temporary: Open opens it for writing
// (a FIFO without a reader as SetFifoReaderWait says), Write writes into it
// (a reader gone gives EPIPE, never SIGPIPE), Commit closes it; what was
// written stays written. Any other target that
// exists and is not a regular file is refused at Open. Used by one thread
// at a time. [any]
class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // False, with the system's reason (and errno), when no temporary can be
    // made there (an empty path, a missing folder, one without write access,
    // a loop of links) or the stream cannot be opened; with
    // kNotAFileOrStreamReason for a target that is neither.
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
    // Whether the target is a stream, written into rather than replaced.
    bool IsStream() const { return m_stream; }

private:
    // Opens the stream at the path for writing.
    bool OpenStream(const std::string& path, std::string& reason);
    // The target as it is at the commit: its mode and owner are the ones
    // kept; false, with the reason, when it may no longer be replaced.
    bool LookAgainAtTarget(std::string& reason);
    // Closes the stream; false, with the reason, when the close failed.
    bool CommitStream(std::string& reason);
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
    // The target was read-only at Open: its caller chose to replace it.
    bool m_wasReadOnly = false;
    bool m_stream = false;
    int m_fd = -1;
};

// The file at a path kept while the path is replaced, so that a run whose
// later outputs fail can put it back: Keep before the replacement, then
// Restore, or nothing (the replacement stands). The file is held open, not
// named, so that a process ended meanwhile leaves nothing of it; Restore
// writes its bytes back under the path as a replacement does, with the mode
// and owner the path has then (the replacement kept the file's). A path
// through links keeps the file the links name; the links stay as they are.
// A path that names no file yet is emptied again by Restore; a stream has
// nothing to keep. Used by one thread at a time. [any]
class KeptFile {
public:
    KeptFile() = default;
    ~KeptFile();
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;

    // Keeps the file now at the path; false, with the reason, when it
    // cannot be kept (it cannot be read).
    bool Keep(const CString& path, std::string& reason);
    // Puts the kept file back under its name, or removes the file made
    // there since when there was none; false, with the reason, when that
    // failed (the replacement then stands).
    bool Restore(std::string& reason);

private:
    enum class Kind { kNothing, kAbsent, kKept };
    // Writes the kept bytes back over the target.
    bool PutBack(std::string& reason);
    // Lets go of the kept file.
    void Drop();

    Kind m_kind = Kind::kNothing;
    std::string m_target;
    int m_fd = -1;
};

// Puts the names in the folder (a rename into it, say) on the disk: 0, or
// the system's error. A file system that cannot sync a folder counts as
// done. [any]
int SyncFolder(const std::string& folder);

// True when the path (through its links) is a regular file that nobody may
// write by its mode, or the process may not write. [any]
bool IsReadOnlyFile(const CString& path);

// Whether the name is one a save gives its temporary:
// ".pf-save-PROCESS-COUNT-RANDOM", decimal, decimal and lower-case
// hexadecimal. [any]
bool IsSaveTemporaryName(const char* name);

// Removes the temporaries that killed saves left in the folder; those of
// saves still writing stay. [any]
void RemoveStaleSaveTemporaries(const std::string& folder);

// The same for the temporaries of another writer: removes the regular
// files of the folder whose names `isTemporaryName` accepts, that belong to
// this process's user and that no process holds locked (flock), as a writer
// holds its temporary while it lives. Links, folders, other users' files
// and files of other names stay. [any]
void RemoveStaleTemporaries(
    const std::string& folder, const std::function<bool(const char* name)>& isTemporaryName);

// The folder of the file a save of the path writes (through its links). [any]
std::string SaveFolderOf(const CString& path);

} // namespace pf
