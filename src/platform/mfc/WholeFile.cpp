#include "platform/mfc/WholeFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/mfc/File.h"

namespace pf {

namespace {

// The process's file creation mask, read without changing it (umask() would
// change it for every thread meanwhile).
mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "Umask:") == 0)
            return mode_t(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 022;
}

// The hidden temporaries of saves in progress, beside their targets:
// the prefix, then the process, a count and a random part (TemporaryName).
constexpr char kTemporaryPrefix[] = ".pf-save-";
constexpr int kMaxLinkHops = 40;
// The longest each part of a temporary's name can be: an int and an
// unsigned in decimal, a long in hexadecimal.
constexpr size_t kMaxDecimalDigits = 10;
constexpr size_t kMaxHexDigits = 16;

// How often a FIFO without a reader is tried again, and whether to (empty:
// not at all; SetFifoReaderWait).
constexpr std::chrono::milliseconds kReaderLookInterval{20};
std::mutex g_readerWaitMutex;
std::function<bool(const std::string&)> g_readerWait;

std::function<bool(const std::string&)> ReaderWait()
{
    std::lock_guard<std::mutex> lock(g_readerWaitMutex);
    return g_readerWait;
}

std::string FolderOf(const std::string& target)
{
    const size_t slash = target.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : target.substr(0, slash);
}

// The file a save of `path` writes: symbolic links are followed, so the
// link stays and the file it names gets the new content (a dangling link
// names the file to make). False, with errno, for a loop of links.
bool ResolveSaveTarget(const std::string& path, std::string& target)
{
    target = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info { };
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return true;
        std::string link(size_t(PATH_MAX), '\0');
        const ssize_t got = ::readlink(target.c_str(), &link[0], link.size());
        if (got <= 0)
            return false;
        link.resize(size_t(got));
        const size_t slash = target.find_last_of('/');
        target = link[0] == '/' || slash == std::string::npos ? link : target.substr(0, slash + 1) + link;
    }
    errno = ELOOP;
    return false;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsStreamMode(mode_t mode)
{
    return S_ISFIFO(mode) || S_ISCHR(mode);
}

// The mode bits count even for a process that could write anyway (root).
bool IsReadOnlyTarget(const std::string& target, const struct stat& info)
{
    return (info.st_mode & 0222) == 0 || (::access(target.c_str(), W_OK) != 0 && errno == EACCES);
}

// Skips the digits of one part of a temporary's name; false when there are
// none or more than `most`.
bool SkipDigits(const char*& at, size_t most, bool hexadecimal)
{
    const char* start = at;
    while ((*at >= '0' && *at <= '9') || (hexadecimal && *at >= 'a' && *at <= 'f'))
        ++at;
    return at != start && size_t(at - start) <= most;
}

std::string TemporaryName(const std::string& folder)
{
    static std::atomic<unsigned> counter { 0 };
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, "%d-%u-%lx", int(::getpid()), counter++, long(std::random_device()()));
    return folder + "/" + kTemporaryPrefix + suffix;
}

// A named temporary, for folders whose file system makes no unnamed ones;
// locked before anything is written, so no other save takes it for stale.
int OpenNamedTemporary(const std::string& folder, std::string& temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = TemporaryName(folder);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0 || ::flock(fd, LOCK_EX) == 0)
            return fd;
        ::close(fd);
        ::unlink(temporary.c_str());
        return -1;
    }
    errno = EEXIST;
    return -1;
}

// Gives the unnamed temporary a hidden name beside the target, locked
// first, so that a kill before the rename leaves a file the next save
// recognises as stale.
bool LinkTemporary(int fd, const std::string& folder, std::string& temporary)
{
    if (::flock(fd, LOCK_EX) != 0)
        return false;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = TemporaryName(folder);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
            (errno == ENOENT && ::linkat(fd, "", AT_FDCWD, temporary.c_str(), AT_EMPTY_PATH) == 0))
            return true;
        if (errno != EEXIST)
            break;
    }
    temporary.clear();
    return false;
}

// Copies what the first descriptor holds, from its start, to the second.
bool CopyContents(int from, int to)
{
    char piece[65536];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(from, piece, sizeof piece, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        if (!WriteAll(to, piece, size_t(got)))
            return false;
        at += got;
    }
}

// The owner and group of the replaced file, as far as the process may give
// them; what it may not give stays its own.
void KeepOwner(int fd, const struct stat& existing)
{
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0 && ::fchown(fd, uid_t(-1), existing.st_gid) != 0)
        errno = 0;
}

// Writes into a stream without the SIGPIPE that a reader gone away raises
// (its default ends the process): the write fails with EPIPE instead. The
// signal is held back on this thread for the write and taken away when the
// write raised it.
bool WriteToStream(int fd, const void* data, size_t size)
{
    sigset_t pipe, before, pending;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe, &before);
    const bool pendingBefore = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    const bool written = WriteAll(fd, data, size);
    const int error = errno;
    if (!written && error == EPIPE && !pendingBefore) {
        const timespec now{0, 0};
        while (::sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return written;
}

// Both containers of ReadRegularFile.
template <class Bytes>
bool ReadRegularFileInto(const CString& path, long long maxBytes, Bytes& bytes)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info { };
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxBytes;
    Bytes read;
    char piece[65536];
    while (ok) {
        const ssize_t got = ::read(fd, piece, sizeof piece);
        if (got < 0 && errno == EINTR)
            continue;
        ok = got >= 0 && read.size() + size_t(got) <= size_t(maxBytes);
        if (got <= 0)
            break;
        read.insert(read.end(), piece, piece + got);
    }
    ::close(fd);
    if (ok)
        bytes = std::move(read);
    return ok;
}

} // namespace

bool WriteAll(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

bool ReadRegularFile(const CString& path, long long maxBytes, std::string& bytes)
{
    return ReadRegularFileInto(path, maxBytes, bytes);
}

bool ReadRegularFile(const CString& path, long long maxBytes, std::vector<BYTE>& bytes)
{
    return ReadRegularFileInto(path, maxBytes, bytes);
}

bool ReplaceFileContents(const CString& path, const std::string& bytes)
{
    std::string reason;
    return ReplaceFileContents(path, bytes, reason);
}

bool ReplaceFileContents(const CString& path, const std::string& bytes, std::string& reason)
{
    FileReplacement replacement;
    return replacement.Open(path, reason) && replacement.Commit(bytes, reason);
}

void SetFifoReaderWait(std::function<bool(const std::string& fifo)> goOnWaiting)
{
    std::lock_guard<std::mutex> lock(g_readerWaitMutex);
    g_readerWait = std::move(goOnWaiting);
}

bool IsStreamTarget(const std::string& path)
{
    struct stat info { };
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && IsStreamMode(info.st_mode);
}

bool NameOneFile(const std::string& a, const std::string& b)
{
    struct stat first { };
    struct stat second { };
    const bool firstThere = ::stat(a.c_str(), &first) == 0;
    const bool secondThere = ::stat(b.c_str(), &second) == 0;
    if (firstThere || secondThere)
        return firstThere && secondThere && SameFile(first, second);
    std::string made[2];
    if (!ResolveSaveTarget(a, made[0]) || !ResolveSaveTarget(b, made[1]))
        return false;
    std::error_code error;
    for (std::string& where : made) {
        where = std::filesystem::weakly_canonical(std::filesystem::absolute(where, error), error).string();
        if (error)
            return false;
    }
    return made[0] == made[1];
}

FileReplacement::~FileReplacement()
{
    Discard();
}

bool FileReplacement::Open(const CString& path, std::string& reason)
{
    Discard();
    m_stream = false;
    // A write past the file-size limit fails with EFBIG, which the caller
    // reports, instead of ending the program without a word.
    IgnoreSignalLeftAtDefault(SIGXFSZ);
    // Through the links as the system follows them: /dev/stdout names the
    // process's own output, which no name resolved by hand reaches.
    struct stat info { };
    if (!path.std().empty() && ::stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
        if (IsStreamMode(info.st_mode))
            return OpenStream(path.std(), reason);
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        reason = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : kNotAFileOrStreamReason;
        return false;
    }
    if (path.std().empty() || !ResolveSaveTarget(path.std(), m_target)) {
        reason = std::strerror(path.std().empty() ? ENOENT : errno);
        return false;
    }
    m_folder = FolderOf(m_target);
    RemoveStaleSaveTemporaries(m_folder);
    m_exists = ::stat(m_target.c_str(), &m_existing) == 0;
    m_wasReadOnly = m_exists && IsReadOnlyTarget(m_target, m_existing);
    errno = 0;
    // Readable too: where it cannot be linked, its bytes are copied into a
    // named one.
    m_fd = ::open(m_folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_fd < 0)
        m_fd = OpenNamedTemporary(m_folder, m_temporary);
    if (m_fd < 0) {
        reason = std::strerror(errno ? errno : EIO);
        return false;
    }
    return true;
}

bool FileReplacement::OpenStream(const std::string& path, std::string& reason)
{
    // Never a blocking open: a FIFO nobody reads would hold the caller for
    // ever. One whose reader is not there yet is tried again while the
    // reader wait says so.
    const auto open = [&path](int& error) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        error = fd < 0 ? errno : 0;
        return fd;
    };
    int error = 0;
    int fd = open(error);
    const std::function<bool(const std::string&)> goOnWaiting = error == ENXIO ? ReaderWait() : nullptr;
    for (bool waited = false; error == ENXIO; waited = true) {
        if (!goOnWaiting || !goOnWaiting(path)) {
            error = waited ? EINTR : ENXIO;
            break;
        }
        std::this_thread::sleep_for(kReaderLookInterval);
        fd = open(error);
    }
    struct stat opened { };
    if (fd >= 0 && (::fstat(fd, &opened) != 0 || !IsStreamMode(opened.st_mode))) {
        // Swapped for something else since it was looked at.
        ::close(fd);
        fd = -1;
        error = EAGAIN;
    }
    if (fd < 0) {
        reason = std::strerror(error);
        errno = error;
        return false;
    }
    // Its writes wait for the reader rather than fail while it is slow.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_fd = fd;
    m_stream = true;
    m_target = path;
    m_folder.clear();
    return true;
}

bool FileReplacement::Write(const void* data, size_t size)
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    return m_stream ? WriteToStream(m_fd, data, size) : WriteAll(m_fd, data, size);
}

bool FileReplacement::LookAgainAtTarget(std::string& reason)
{
    struct stat now { };
    const bool exists = ::stat(m_target.c_str(), &now) == 0;
    if (exists && !S_ISREG(now.st_mode)) {
        errno = S_ISDIR(now.st_mode) ? EISDIR : EINVAL;
        reason = S_ISDIR(now.st_mode) ? std::strerror(EISDIR) : kNotAFileOrStreamReason;
        return false;
    }
    // Made read-only while the bytes were written: nobody agreed to its
    // replacement.
    if (exists && !m_wasReadOnly && IsReadOnlyTarget(m_target, now)) {
        errno = EACCES;
        reason = kReadOnlyReason;
        return false;
    }
    m_exists = exists;
    if (exists)
        m_existing = now;
    return true;
}

bool FileReplacement::CommitStream(std::string& reason)
{
    const bool closed = ::close(m_fd) == 0;
    const int error = errno;
    m_fd = -1;
    m_stream = false;
    if (!closed) {
        reason = std::strerror(error);
        errno = error;
    }
    return closed;
}

bool FileReplacement::Finish()
{
    const mode_t mode = m_exists ? m_existing.st_mode & 07777 : 0666 & ~CurrentUmask();
    if (m_exists)
        KeepOwner(m_fd, m_existing);
    return ::fchmod(m_fd, mode) == 0 && ::fsync(m_fd) == 0;
}

bool FileReplacement::NameTemporary()
{
    if (!m_temporary.empty() || LinkTemporary(m_fd, m_folder, m_temporary))
        return true;
    // No way to name the unnamed one (no /proc, no right to link a
    // descriptor): its bytes go into a temporary named from the start.
    const int unnamed = m_fd;
    errno = 0;
    m_fd = OpenNamedTemporary(m_folder, m_temporary);
    const bool copied = m_fd >= 0 && CopyContents(unnamed, m_fd) && Finish();
    ::close(unnamed);
    return copied;
}

bool FileReplacement::Commit(const std::string& bytes, std::string& reason)
{
    if (Write(bytes.data(), bytes.size()))
        return Commit(reason);
    reason = std::strerror(errno ? errno : EIO);
    Discard();
    return false;
}

bool FileReplacement::Commit(std::string& reason)
{
    if (m_fd < 0) {
        reason = std::strerror(EBADF);
        return false;
    }
    if (m_stream)
        return CommitStream(reason);
    if (!LookAgainAtTarget(reason)) {
        const int error = errno;
        Discard();
        errno = error;
        return false;
    }
    errno = 0;
    bool ok = Finish() && NameTemporary() && std::rename(m_temporary.c_str(), m_target.c_str()) == 0;
    int error = ok ? 0 : errno ? errno : EIO;
    if (!ok && !m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
    // After the rename: without it a power cut could bring the old file back.
    if (ok && (error = SyncFolder(m_folder)) != 0)
        ok = false;
    // Closed last: the lock tells other saves the temporary is in use.
    const bool closed = m_fd < 0 || ::close(m_fd) == 0;
    if (ok && !closed)
        error = errno ? errno : EIO;
    m_fd = -1;
    if (!ok || !closed) {
        reason = std::strerror(error);
        errno = error;
    }
    return ok && closed;
}

void FileReplacement::Discard()
{
    if (m_fd < 0)
        return;
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
    ::close(m_fd);
    m_fd = -1;
    m_stream = false;
}

KeptFile::~KeptFile()
{
    Drop();
}

bool KeptFile::Keep(const CString& path, std::string& reason)
{
    Drop();
    m_kind = Kind::kNothing;
    // A stream is written into, not replaced: there is nothing to keep.
    if (IsStreamTarget(path.std()))
        return true;
    struct stat info { };
    if (path.std().empty() || !ResolveSaveTarget(path.std(), m_target)) {
        reason = std::strerror(path.std().empty() ? ENOENT : errno);
        return false;
    }
    if (::lstat(m_target.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            reason = std::strerror(errno);
            return false;
        }
        m_kind = Kind::kAbsent;
        return true;
    }
    if (!S_ISREG(info.st_mode))
        return true;
    m_fd = ::open(m_target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    m_kind = Kind::kKept;
    return true;
}

bool KeptFile::Restore(std::string& reason)
{
    bool restored = true;
    struct stat made { };
    switch (m_kind) {
    case Kind::kNothing:
        break;
    case Kind::kAbsent:
        // Only the file made there: a link put there since is not followed.
        if (::lstat(m_target.c_str(), &made) == 0 && S_ISREG(made.st_mode)
            && ::unlink(m_target.c_str()) != 0) {
            reason = std::strerror(errno);
            restored = false;
        }
        if (restored)
            SyncFolder(FolderOf(m_target));
        break;
    case Kind::kKept:
        restored = PutBack(reason);
        break;
    }
    Drop();
    m_kind = Kind::kNothing;
    return restored;
}

bool KeptFile::PutBack(std::string& reason)
{
    FileReplacement replacement;
    if (!replacement.Open(m_target.c_str(), reason))
        return false;
    char piece[65536];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(m_fd, piece, sizeof piece, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0)
            break;
        if (got < 0 || !replacement.Write(piece, size_t(got))) {
            reason = std::strerror(errno ? errno : EIO);
            return false;
        }
        at += got;
    }
    return replacement.Commit(reason);
}

void KeptFile::Drop()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return error;
}

bool IsReadOnlyFile(const CString& path)
{
    std::string target;
    struct stat info { };
    if (!ResolveSaveTarget(path.std(), target) || ::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return IsReadOnlyTarget(target, info);
}

bool IsSaveTemporaryName(const char* name)
{
    if (std::strncmp(name, kTemporaryPrefix, sizeof kTemporaryPrefix - 1) != 0)
        return false;
    const char* at = name + sizeof kTemporaryPrefix - 1;
    return SkipDigits(at, kMaxDecimalDigits, false) && *at++ == '-'
        && SkipDigits(at, kMaxDecimalDigits, false) && *at++ == '-' && SkipDigits(at, kMaxHexDigits, true)
        && *at == '\0';
}

void RemoveStaleSaveTemporaries(const std::string& folder)
{
    RemoveStaleTemporaries(folder, &IsSaveTemporaryName);
}

void RemoveStaleTemporaries(
    const std::string& folder, const std::function<bool(const char* name)>& isTemporaryName)
{
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return;
    const int dir = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        if (!isTemporaryName(entry->d_name))
            continue;
        const int fd = ::openat(dir, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A writer that is still writing holds the lock; a killed one no more.
        // Another user's file is never this process's temporary.
        struct stat opened { }, named { };
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(dir, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(opened, named))
            ::unlinkat(dir, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(listing);
}

std::string SaveFolderOf(const CString& path)
{
    std::string target;
    return FolderOf(ResolveSaveTarget(path.std(), target) ? target : path.std());
}

} // namespace pf
