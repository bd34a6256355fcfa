// The package at the end of a program file.
//
// An exported product is a copy of a run-time program with a package appended:
//
//   host file      the copied program, unchanged
//   entry data     the bytes of entry 0, entry 1, ... back to back
//   directory      per entry, in entry order: offset (u32), size (u32),
//                  the name's bytes (no terminator), name length (u32)
//   entry count    u32, 1 to 256
//   signature      the four bytes "VRPF"
//
// Numbers are little-endian; nothing is padded. An entry's offset is the
// absolute position of its first byte in the whole file as it stood when the
// entry was written, so any later change to the length of the host file (a
// packer step, strip) leaves the package unreadable. On this system the host
// is an ELF program or shared object; the ELF loader ignores bytes behind the
// last section, so they survive as long as nothing rewrites the file.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/mfc/File.h"
#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

// Result codes of the package reader, the package writer and the exporter.
enum PackageResult : int {
    kPackageCannotOpen = 1000,        // the package file cannot be opened for reading
    kPackageInvalidSignature = 1001,  // no signature, or a directory that cannot be right
    kPackageSuccess = 1002,
    kPackageCopyFailed = 1003,        // copying the run-time file to the target failed, or the target is in use
    kPackageNothingToDo = 1004,       // no entry in the directory or in the writer
    kPackageCannotWrite = 1005,       // the target cannot be opened or written, or a source fell short
    kPackageReopenFailed = 1006,      // the package file cannot be opened again for extraction
    kPackageNoRoom = 1007,            // the target's disk (or the user's quota on it) has no room left
};

// The result of a step that failed to write the target with the system's
// error `osError`: kPackageNoRoom when the disk or the user's quota is
// full, and kPackageCopyFailed when the file is in use (ETXTBSY), whichever
// step met it (making the file, the copy, the package, the sync, the
// rename), since the user's remedy is the same in each; `otherwise`, the
// step's own result, for any other cause. A memory file that cannot grow
// is no full disk.
int PackageWriteFailure(int osError, int otherwise);
// The system's error of the error a step raised: a CFileException's; 0 for
// any other error, and for a file error the system did not give (a memory
// file that cannot grow).
int PackageOsError(const CException& error);

inline constexpr char kPackageSignature[4] = {'V', 'R', 'P', 'F'};
inline constexpr UINT kMaxPackageEntries = 256;
inline constexpr UINT kMaxPackageNameLength = 1000;

// One record of the entry table of the reader and the writer. It never owns
// the file it points to.
class CPackageEntry {
public:
    CPackageEntry() = default;
    void Reset();

    CFile* m_pSourceFile = nullptr;   // writer: supplies the bytes; reader: null
    CString m_name;
    CString m_path;                   // kept empty
    uint32_t m_size = 0;
    uint32_t m_offset = 0;            // absolute position in the whole file
};

// Told after each entry is extracted or appended. [caller's thread]
using PackageProgressProc = void (*)(const CPackageEntry& entry, void* userValue);

class CPackageReader {
public:
    CPackageReader();
    ~CPackageReader() = default;
    CPackageReader(const CPackageReader&) = delete;
    CPackageReader& operator=(const CPackageReader&) = delete;

    // The in-memory files of the ".pfe" entries, the last entry of the
    // directory first. The caller owns the files it receives; opening the
    // path last opened again gives the same files without reading anything.
    // Shows "Invalid signature" or "Nothing to do"; other failures give an
    // empty list silently. [gui]
    std::vector<CFile*> Open(const CString& path);

    // Fills the entry table from the directory at the end of the file. A
    // directory that cannot be right (more than 256 entries, a name above
    // 1,000 bytes, an entry reaching beyond the data in front of the
    // directory, two entries sharing bytes) counts as an invalid signature
    // and leaves the table empty.
    int ReadDirectory(const CString& path);

    // Reads the directory of the remembered path again and extracts every
    // entry, the last first. [gui]
    int ExtractAll(PackageProgressProc progress = nullptr, void* userValue = nullptr);

    // Reads one entry from the open package file; an entry whose name ends
    // in ".pfe" (case-sensitive) becomes a new in-memory file at the end of
    // the list. An entry the file no longer holds whole is dropped.
    int ExtractEntry(CFile& file, UINT index);

    // The bytes of the last entry named exactly `name` in the directory read
    // last, read again from the file opened last. False when there is none,
    // it is larger than maxSize, or the file no longer holds it whole. [gui]
    bool ReadEntry(const CString& name, std::vector<BYTE>& bytes, uint32_t maxSize);

    // Empties the table and the list; the files already handed out stay with
    // their owners.
    void Reset();

    UINT GetEntryCount() const { return m_entryCount; }
    const CPackageEntry& GetEntry(UINT index) const { return m_entries[index]; }
    UINT GetDirectoryLength() const { return m_directoryLength; }

private:
    CPackageEntry m_entries[kMaxPackageEntries];
    UINT m_entryCount = 0;
    UINT m_directoryLength = 0;   // from the first directory byte to the end of the file
    std::vector<CFile*> m_schematicFiles;
    BYTE m_bOpened = 0;
    CString m_path;
};

class CPackageWriter {
public:
    CPackageWriter();
    ~CPackageWriter() = default;
    CPackageWriter(const CPackageWriter&) = delete;
    CPackageWriter& operator=(const CPackageWriter&) = delete;

    void Reset();

    // Adds the file (positioned at 0 by the caller and kept open until the
    // package is written) under `name`; its size is its length now. Gives 0
    // and changes nothing for a null file, a 257th entry, a name above 1,000
    // bytes (the reader could not read it) or a file of 4 GiB or more.
    int AddEntry(CFile* file, const CString& name);

    // Copies the run-time file to the target (its permission bits with it)
    // and appends the package to the copy. [gui]
    int CopyAndAppend(const CString& runtimePath, const CString& targetPath,
                      PackageProgressProc progress = nullptr, void* userValue = nullptr);

    // Copies the run-time file into the target, open for writing at its
    // start, and appends the package after it: the target is never opened
    // by name, so nothing put at its name meanwhile is written through.
    // 1003 when the run-time file cannot be read or copied, 1007 when the
    // target's disk has no room left. [gui]
    int AppendToCopy(const CString& runtimePath, CFile& target, PackageProgressProc progress = nullptr,
                     void* userValue = nullptr);

    // Appends the entries, the directory, the count and the signature at the
    // target's current position. A file error, or a source that ends before
    // its recorded size, stops with 1005 (1007 when the target's disk has no
    // room left); what was written stays.
    int WriteEntries(CFile& target, PackageProgressProc progress = nullptr, void* userValue = nullptr);

    // The system's error that made the last CopyAndAppend, AppendToCopy or
    // WriteEntries fail (EACCES, EFBIG, ENOSPC ...), in reading the
    // run-time file or in writing the target, so that the caller can name
    // it; 0 after a success, and after a failure the system gave no error
    // for (a source that fell short, the file copy of CopyAndAppend).
    int GetOsError() const { return m_osError; }

    UINT GetEntryCount() const { return m_entryCount; }
    const CPackageEntry& GetEntry(UINT index) const { return m_entries[index]; }

private:
    // The result of a step that raised `error`, whose system error is kept.
    int Failed(const CException& error, int otherwise);

    CPackageEntry m_entries[kMaxPackageEntries];
    UINT m_entryCount = 0;
    int m_osError = 0;
};

// A byte block that grows as files are appended to it; the caller owns the
// block and frees it with free().
struct FileBuffer {
    BYTE* m_pData = nullptr;
    size_t m_used = 0;
    size_t m_capacity = 0;
};

// Appends the file's content to the buffer, growing the block to exactly
// the size needed; the used size grows by the bytes actually read. True when
// the whole file was appended; false when the file cannot be opened or read
// whole or the block cannot grow (the buffer then holds what was read).
bool AppendFileToBuffer(FileBuffer& buffer, const CString& path);
