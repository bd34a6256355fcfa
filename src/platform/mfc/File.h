// CFile over POSIX files and CMemFile over a growable memory block. Errors
// raise CFileException; reading at the end is not an error (Read gives the
// bytes there were).
#pragma once

#include <cstddef>
#include <string>

#include "platform/mfc/Exception.h"
#include "platform/mfc/Object.h"
#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

class CFileException : public CException {
public:
    enum Cause {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    CFileException(int cause, int osError, const CString& fileName);

    // The cause that matches an errno value.
    static int OsErrorToCause(int osError);

    int m_cause;
    int m_lOsError;
    CString m_strFileName;
};

class CFile : public CObject {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        // Sharing modes are accepted and ignored: POSIX files have no
        // mandatory sharing locks.
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
        // Our own: creates a file that does not exist yet (O_CREAT | O_EXCL |
        // O_NOFOLLOW); anything at the name, a symbolic link too, fails the
        // open and is never followed.
        modeCreateNew = 0x10000,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

    CFile() = default;
    // Opens at once; failure raises CFileException.
    CFile(const char* fileName, UINT openFlags);
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Names are used as UTF-8; a name that is not valid UTF-8 is read as
    // Windows-1252 (pf::ToDisplayUtf8). Gives false and fills *error (when
    // given) on failure. Files are never inherited by child processes.
    // Opening for writing sets SIGXFSZ to be ignored (unless the program
    // handles it), so a write past the file-size limit raises
    // CFileException instead of ending the program.
    virtual bool Open(const char* fileName, UINT openFlags, CFileException* error = nullptr);

    // Reads up to count bytes and gives how many were read: fewer only at
    // the end of the file.
    virtual UINT Read(void* buffer, UINT count);
    virtual void Write(const void* buffer, UINT count);
    virtual ULONGLONG Seek(LONGLONG offset, UINT from);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetPosition() const;
    virtual ULONGLONG GetLength() const;
    virtual void SetLength(ULONGLONG length);
    virtual void Flush();
    virtual void Close();
    // Closes without raising anything.
    virtual void Abort();

    virtual bool IsOpen() const { return m_hFile != hFileNull; }
    const CString& GetFilePath() const { return m_strFileName; }
    CString GetFileName() const;

    // Moves a finished file into place, replacing any file of the new name:
    // the file's contents reach the disk before the rename and the new name
    // after it, so a crash or power loss leaves either the old file or the
    // whole new one. A file that cannot be synced is not moved
    // (CFileException).
    static void Rename(const char* oldName, const char* newName);
    static void Remove(const char* fileName);

    static constexpr int hFileNull = -1;
    int m_hFile = hFileNull;

protected:
    [[noreturn]] void ThrowOsError(int osError) const;

    CString m_strFileName;
};

namespace pf {

// A signal whose default action ends the program, raised where a call can
// fail with an error code instead (a write past the file-size limit, a write
// to a socket whose other end has gone), ignored: the call fails and the
// program reports it. A handler the program installed itself is left alone.
// [any]
void IgnoreSignalLeftAtDefault(int signal);

// The memory files (memfd) some parts live in, the code pages and the
// display's modules, are files like any other to the process's file-size
// limit (`ulimit -f`): one that cannot grow to its size for that limit
// (EFBIG) is told to the handler the program set, with what it holds
// ("code pages") and the bytes it needed. A program that cannot do without
// them ends there; without a handler the part fails as when the memory runs
// out. [any]
using MemoryFileLimitHandler = void (*)(const char* what, unsigned long long bytes);
void SetMemoryFileLimitHandler(MemoryFileLimitHandler handler);
void ReportMemoryFileLimit(const char* what, unsigned long long bytes);

// Opens "<target>.saving", beside the target, as a new file for writing
// (modeCreateNew): the temporary of a save that is renamed over the target
// once written. Whatever is left under that name (the temporary of a save
// that was killed, a symbolic link planted there) is removed first, never
// followed; a folder there fails the open. The temporary's name goes to
// `temporary`. False, the file not open, when it cannot be made. [any]
bool OpenSaveTemporary(CFile& file, const std::string& target, std::string& temporary);

} // namespace pf

// A file in memory. Grows in steps of the grow size; a grow size of 0 makes
// the size fixed (writing beyond it raises CFileException diskFull).
class CMemFile : public CFile {
public:
    explicit CMemFile(UINT growBytes = 1024);
    CMemFile(BYTE* buffer, UINT size, UINT growBytes = 0);
    ~CMemFile() override;

    // Uses the caller's buffer, whose bytes all count as the file's content,
    // without taking it over: it is neither freed nor reallocated. When a
    // write needs more room than it has (grow size not 0), the content moves
    // to a buffer of the file's own.
    void Attach(BYTE* buffer, UINT size, UINT growBytes = 0);
    // Gives up the current buffer and empties the file. The buffer is the
    // attached one if the content never moved; otherwise one the file
    // allocated, which the caller releases with free().
    BYTE* Detach();

    bool Open(const char* fileName, UINT openFlags, CFileException* error = nullptr) override;
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetPosition() const override { return m_nPosition; }
    ULONGLONG GetLength() const override { return m_nFileSize; }
    void SetLength(ULONGLONG length) override;
    void Flush() override {}
    void Close() override;
    void Abort() override { Close(); }
    bool IsOpen() const override { return true; }

    // The content in place (GetLength bytes), valid until the next write.
    const BYTE* GetData() const { return m_lpBuffer; }

    // Memory files are limited to what a 32-bit size can hold.
    static constexpr size_t kMaxSize = 0x7FFFFFFF;

private:
    void GrowTo(size_t newSize);
    void FreeOwned();

    BYTE* m_lpBuffer = nullptr;
    size_t m_nBufferSize = 0;
    size_t m_nFileSize = 0;
    size_t m_nPosition = 0;
    UINT m_nGrowBytes = 1024;
    bool m_bOwned = false;
};
