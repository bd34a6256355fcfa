/*
 * Carries file work over POSIX descriptors and over a block of memory behind one interface,
 * turning failures into CFileException. In the descriptor half, a failing call's errno is mapped
 * to a portable cause and thrown together with the file's name, while interrupted opens, reads and
 * writes are retried. The memory half keeps a buffer, its capacity, the content length and a
 * position, and each write first makes room, then zeroes any gap, then copies. A save opens a
 * temporary beside its target, writes and closes it, and then renames it over the target.
 */
#include "platform/mfc/File.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/mfc/Numbers.h"

namespace {

// Causes without a case here fall through to the general text "file error".
const char* FileCauseText(int cause)
{
    switch (cause) {
    case CFileException::fileNotFound: return "file not found";
    case CFileException::badPath: return "bad path";
    case CFileException::tooManyOpenFiles: return "too many open files";
    case CFileException::accessDenied: return "access denied";
    case CFileException::invalidFile: return "invalid file";
    case CFileException::directoryFull: return "directory full";
    case CFileException::badSeek: return "bad seek";
    case CFileException::hardIO: return "hardware I/O error";
    case CFileException::lockViolation: return "lock violation";
    case CFileException::diskFull: return "disk full";
    case CFileException::endOfFile: return "end of file";
    default: return "file error";
    }
}

// A write past the process's file-size limit raises SIGXFSZ, whose default
// action ends the program; ignored, the write fails with EFBIG and becomes a
// CFileException like a full disk, so a save reports its failure and keeps
// the previous file.
void IgnoreFileSizeSignal()
{
    pf::IgnoreSignalLeftAtDefault(SIGXFSZ);
}

// fsync of what `path` names (a file or a folder); 0 or the error.
int SyncPath(const std::string& path)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno;
    // EINVAL means the file system cannot sync this kind of object, which counts as success. The
    // error is taken before the close, which could overwrite errno.
    const int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return error;
}

// Examples: "a.dat" gives ".", "/a.dat" gives "/" and "dir/a.dat" gives "dir". The root needs its
// own case because cutting at slash 0 would leave an empty path.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A full disk while writing save.dat reads "save.dat: disk full (No space left on device)"; an
// osError of 0 leaves out the bracketed part.
CString ExceptionText(int cause, int osError, const CString& fileName)
{
    std::string text = pf::FormatC("%s: %s", pf::ToDisplayUtf8(fileName).c_str(), FileCauseText(cause));
    if (osError)
        text += pf::FormatC(" (%s)", std::strerror(osError));
    return CString(text);
}

} // namespace

// ---------------------------------------------------------------------------
// CFileException

CFileException::CFileException(int cause, int osError, const CString& fileName)
    : CException(ExceptionText(cause, osError, fileName)), m_cause(cause), m_lOsError(osError),
      m_strFileName(fileName)
{
}

// Several errno values share one cause, so the exact one survives only in m_lOsError. Values
// without a case become genericException.
int CFileException::OsErrorToCause(int osError)
{
    switch (osError) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST: return accessDenied;
    case EBADF: return invalidFile;
    case EINVAL:
    case ESPIPE: return badSeek;
    case EIO: return hardIO;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return diskFull;
    case ETXTBSY:
    case EBUSY: return sharingViolation;
    default: return genericException;
    }
}

// ---------------------------------------------------------------------------
// CFile

CFile::CFile(const char* fileName, UINT openFlags)
{
    // A placeholder that Open overwrites on failure, so what is thrown carries the real cause and
    // name.
    CFileException error(CFileException::none, 0, CString());
    if (!Open(fileName, openFlags, &error))
        throw error;
}

// Closes the descriptor directly and ignores the result, since a destructor must not throw.
// Callers that need to know about a failed close call Close first.
CFile::~CFile()
{
    if (m_hFile != hFileNull)
        ::close(m_hFile);
}

bool CFile::Open(const char* fileName, UINT openFlags, CFileException* error)
{
    // Reopening an object drops its previous file without reporting close errors.
    if (m_hFile != hFileNull)
        Abort();
    m_strFileName = fileName ? fileName : "";
    int flags = O_CLOEXEC;
    // The low two bits hold the access mode; the value 3 matches no mode and opens for reading.
    switch (openFlags & 3) {
    case modeWrite: flags |= O_WRONLY; break;
    case modeReadWrite: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
    }
    if ((openFlags & 3) != modeRead)
        IgnoreFileSizeSignal();
    // modeCreateNew takes precedence over modeCreate. With modeCreate alone an existing file is
    // emptied, unless modeNoTruncate is also given.
    if (openFlags & modeCreateNew) {
        flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
    } else if (openFlags & modeCreate) {
        flags |= O_CREAT;
        if (!(openFlags & modeNoTruncate))
            flags |= O_TRUNC;
    }
    std::string nativeName = pf::ToDisplayUtf8(m_strFileName);
    int fd;
    do {
        fd = ::open(nativeName.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Saved at once, because building the exception's strings may change errno.
        int osError = errno;
        if (error)
            *error = CFileException(CFileException::OsErrorToCause(osError), osError, m_strFileName);
        return false;
    }
    // open() succeeds on a folder when only reading is asked for, so folders are turned away here
    // with the same EISDIR that opening one for writing gives.
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = CFileException(CFileException::accessDenied, EISDIR, m_strFileName);
        return false;
    }
    // Set only after every check has passed, so a failed Open leaves the object closed.
    m_hFile = fd;
    return true;
}

void CFile::ThrowOsError(int osError) const
{
    throw CFileException(CFileException::OsErrorToCause(osError), osError, m_strFileName);
}

UINT CFile::Read(void* buffer, UINT count)
{
    if (m_hFile == hFileNull)
        throw CFileException(CFileException::invalidFile, 0, m_strFileName);
    BYTE* p = static_cast<BYTE*>(buffer);
    UINT done = 0;
    // A single read may return less than asked for, so the loop goes on until count is reached or
    // read gives 0, the end of the file.
    while (done < count) {
        ssize_t n = ::read(m_hFile, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowOsError(errno);
        }
        if (n == 0)
            break;
        done += UINT(n);
    }
    return done;
}

void CFile::Write(const void* buffer, UINT count)
{
    if (m_hFile == hFileNull)
        throw CFileException(CFileException::invalidFile, 0, m_strFileName);
    const BYTE* p = static_cast<const BYTE*>(buffer);
    UINT done = 0;
    while (done < count) {
        ssize_t n = ::write(m_hFile, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowOsError(errno);
        }
        // Without this, a write that accepts nothing would repeat forever; it is reported as a
        // full disk.
        if (n == 0)
            ThrowOsError(ENOSPC);
        done += UINT(n);
    }
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from)
{
    if (m_hFile == hFileNull)
        throw CFileException(CFileException::invalidFile, 0, m_strFileName);
    // Any origin other than current or end counts from the beginning.
    int whence = from == current ? SEEK_CUR : from == end ? SEEK_END : SEEK_SET;
    off_t at = ::lseek(m_hFile, off_t(offset), whence);
    if (at < 0)
        ThrowOsError(errno);
    return ULONGLONG(at);
}

ULONGLONG CFile::GetPosition() const
{
    if (m_hFile == hFileNull)
        throw CFileException(CFileException::invalidFile, 0, m_strFileName);
    // Moving by 0 from the current place only reports the position.
    off_t at = ::lseek(m_hFile, 0, SEEK_CUR);
    if (at < 0)
        ThrowOsError(errno);
    return ULONGLONG(at);
}

ULONGLONG CFile::GetLength() const
{
    if (m_hFile == hFileNull)
        throw CFileException(CFileException::invalidFile, 0, m_strFileName);
    struct stat st;
    if (::fstat(m_hFile, &st) != 0)
        ThrowOsError(errno);
    return ULONGLONG(st.st_size);
}

void CFile::SetLength(ULONGLONG length)
{
    if (m_hFile == hFileNull)
        throw CFileException(CFileException::invalidFile, 0, m_strFileName);
    // The file position stays where it was; bytes added by lengthening read as zero.
    if (::ftruncate(m_hFile, off_t(length)) != 0)
        ThrowOsError(errno);
}

void CFile::Flush()
{
    // EINVAL comes from objects that cannot be synced, such as pipes, and is no failure. Flushing
    // a closed file does nothing.
    if (m_hFile != hFileNull && ::fsync(m_hFile) != 0 && errno != EINVAL)
        ThrowOsError(errno);
}

void CFile::Close()
{
    if (m_hFile == hFileNull)
        return;
    // The member is cleared before the close, so even when this throws, the destructor does not
    // close the same number again; by then it could belong to another file.
    int fd = m_hFile;
    m_hFile = hFileNull;
    // A failed close can mean lost data (deferred write errors on network
    // file systems), so it is reported like a failed write.
    if (::close(fd) != 0 && errno != EINTR)
        ThrowOsError(errno);
}

void CFile::Abort()
{
    if (m_hFile != hFileNull) {
        ::close(m_hFile);
        m_hFile = hFileNull;
    }
}

CString CFile::GetFileName() const
{
    // The later of the two separators wins: in "a/b\c.txt" they are at 1 and 3, so the name starts
    // at 4. With neither, the index is -1 and the whole path is returned.
    int slash = std::max(m_strFileName.ReverseFind('/'), m_strFileName.ReverseFind('\\'));
    return m_strFileName.Mid(slash + 1);
}

void CFile::Rename(const char* oldName, const char* newName)
{
    std::string from = pf::ToDisplayUtf8(CString(oldName));
    std::string to = pf::ToDisplayUtf8(CString(newName));
    // The rename is tried only if the sync succeeded, and one variable carries the error of
    // whichever step failed.
    int osError = SyncPath(from);
    if (osError == 0 && ::rename(from.c_str(), to.c_str()) != 0)
        osError = errno;
    if (osError != 0)
        throw CFileException(CFileException::OsErrorToCause(osError), osError, CString(oldName));
    // The new name reaches the disk with its folder. The move has happened
    // by now, so a folder that cannot be synced is not reported as a failure.
    SyncPath(FolderOf(to));
}

void CFile::Remove(const char* fileName)
{
    std::string name = pf::ToDisplayUtf8(CString(fileName));
    if (::unlink(name.c_str()) != 0) {
        int osError = errno;
        throw CFileException(CFileException::OsErrorToCause(osError), osError, CString(fileName));
    }
}

namespace pf {

void IgnoreSignalLeftAtDefault(int signal)
{
    // The first sigaction call only queries. The signal is changed only if it still has its
    // default action, so an installed handler stays.
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(signal, &ignore, nullptr);
    }
}

namespace {
// Atomic, so setting and reporting may happen on different threads without a lock.
std::atomic<MemoryFileLimitHandler> g_memoryFileLimitHandler{nullptr};
} // namespace

void SetMemoryFileLimitHandler(MemoryFileLimitHandler handler)
{
    g_memoryFileLimitHandler = handler;
}

void ReportMemoryFileLimit(const char* what, unsigned long long bytes)
{
    // Loaded once into a local, so the pointer tested is the one called even if the handler is
    // replaced meanwhile.
    if (const MemoryFileLimitHandler handler = g_memoryFileLimitHandler)
        handler(what, bytes);
}

bool OpenSaveTemporary(CFile& file, const std::string& target, std::string& temporary)
{
    temporary = target + ".saving";
    const std::string native = ToDisplayUtf8(CString(temporary.c_str()));
    // lstat looks at a symbolic link itself, and unlink removes the link rather than its target.
    // The unlink result needs no check: if anything is still there, the exclusive open below
    // fails.
    struct stat left {};
    if (::lstat(native.c_str(), &left) == 0 && !S_ISDIR(left.st_mode))
        ::unlink(native.c_str());
    return file.Open(temporary.c_str(), CFile::modeCreateNew | CFile::modeWrite | CFile::typeBinary);
}

} // namespace pf

// ---------------------------------------------------------------------------
// CMemFile

CMemFile::CMemFile(UINT growBytes) : m_nGrowBytes(growBytes ? growBytes : 1024)
{
    m_strFileName = "memory file";
}

// A grow size of 0 is kept here and fixes the size, whereas the other constructor replaces 0 with
// 1024.
CMemFile::CMemFile(BYTE* buffer, UINT size, UINT growBytes)
{
    m_strFileName = "memory file";
    Attach(buffer, size, growBytes);
}

CMemFile::~CMemFile()
{
    FreeOwned();
}

void CMemFile::FreeOwned()
{
    // An attached buffer belongs to the caller and is only forgotten, not freed.
    if (m_bOwned)
        std::free(m_lpBuffer);
    m_lpBuffer = nullptr;
    m_bOwned = false;
    m_nBufferSize = m_nFileSize = m_nPosition = 0;
}

void CMemFile::Attach(BYTE* buffer, UINT size, UINT growBytes)
{
    FreeOwned();
    m_lpBuffer = buffer;
    // A null buffer makes an empty file whatever size says.
    m_nBufferSize = m_nFileSize = buffer ? std::min<size_t>(size, kMaxSize) : 0;
    m_nGrowBytes = growBytes;
    m_bOwned = false;
}

// Clearing the ownership flag first lets FreeOwned reset the fields without freeing the block
// being handed out.
BYTE* CMemFile::Detach()
{
    BYTE* buffer = m_lpBuffer;
    m_bOwned = false;   // the caller has it now
    FreeOwned();
    return buffer;
}

// Memory files have no name to open, so this fails every time.
bool CMemFile::Open(const char*, UINT, CFileException* error)
{
    if (error)
        *error = CFileException(CFileException::genericException, 0, m_strFileName);
    return false;
}

void CMemFile::GrowTo(size_t newSize)
{
    if (newSize <= m_nBufferSize)
        return;
    if (m_nGrowBytes == 0 || newSize > kMaxSize)
        throw CFileException(CFileException::diskFull, 0, m_strFileName);
    // At least doubling keeps many small writes linear overall.
    size_t wanted = std::max(newSize, m_nBufferSize * 2);
    // Rounds up to whole grow steps. With steps of 1024 and a 1024-byte buffer, a need of 1500
    // doubles to 2048, exactly 2 steps; a need of 3000 takes 3 steps, 3072 bytes.
    size_t steps = (wanted + m_nGrowBytes - 1) / m_nGrowBytes;
    size_t capacity = std::min(steps * m_nGrowBytes, kMaxSize);
    BYTE* bigger;
    // realloc carries the content along, but an attached buffer is the caller's, so its content is
    // copied into a new block. If allocation fails, the members still describe the old, intact
    // buffer.
    if (m_bOwned) {
        bigger = static_cast<BYTE*>(std::realloc(m_lpBuffer, capacity));
    } else {
        bigger = static_cast<BYTE*>(std::malloc(capacity));
        if (bigger && m_nFileSize)
            std::memcpy(bigger, m_lpBuffer, m_nFileSize);
    }
    if (!bigger)
        throw CFileException(CFileException::diskFull, ENOMEM, m_strFileName);
    m_lpBuffer = bigger;
    m_nBufferSize = capacity;
    m_bOwned = true;
}

UINT CMemFile::Read(void* buffer, UINT count)
{
    // Seek may have left the position past the end; this test also keeps the subtraction below
    // from wrapping.
    if (m_nPosition >= m_nFileSize || count == 0)
        return 0;
    size_t n = std::min<size_t>(count, m_nFileSize - m_nPosition);
    std::memcpy(buffer, m_lpBuffer + m_nPosition, n);
    m_nPosition += n;
    return UINT(n);
}

void CMemFile::Write(const void* buffer, UINT count)
{
    if (count == 0)
        return;
    // Example: length 10, position 12 and 4 bytes to write give an end of 16, with bytes 10 and 11
    // zeroed.
    size_t endAt = m_nPosition + count;
    if (endAt > kMaxSize)
        throw CFileException(CFileException::diskFull, 0, m_strFileName);
    GrowTo(endAt);
    // Writing beyond the end (after a seek) leaves zero bytes in the gap.
    if (m_nPosition > m_nFileSize)
        std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
    std::memcpy(m_lpBuffer + m_nPosition, buffer, count);
    m_nPosition = endAt;
    // Overwriting in the middle does not shorten the file: 20 bytes written at 10 in a file of 100
    // leave its length at 100.
    m_nFileSize = std::max(m_nFileSize, endAt);
}

ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from)
{
    LONGLONG base = from == current ? LONGLONG(m_nPosition) : from == end ? LONGLONG(m_nFileSize) : 0;
    LONGLONG at = base + offset;
    if (offset > LONGLONG(kMaxSize) || at < 0 || at > LONGLONG(kMaxSize))
        throw CFileException(CFileException::badSeek, 0, m_strFileName);
    // A position past the end is accepted up to kMaxSize; nothing grows until a write happens
    // there.
    m_nPosition = size_t(at);
    return ULONGLONG(at);
}

void CMemFile::SetLength(ULONGLONG length)
{
    if (length > kMaxSize)
        throw CFileException(CFileException::diskFull, 0, m_strFileName);
    // Shortening keeps the buffer's capacity, since GrowTo never shrinks it.
    GrowTo(size_t(length));
    if (length > m_nFileSize)
        std::memset(m_lpBuffer + m_nFileSize, 0, size_t(length) - m_nFileSize);
    m_nFileSize = size_t(length);
    // A position beyond the new length is pulled back to the end.
    m_nPosition = std::min(m_nPosition, m_nFileSize);
}

// Closing discards the content, so data still needed must be taken with Detach or copied
// beforehand.
void CMemFile::Close()
{
    FreeOwned();
}
