#include "platform/mfc/WholeFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The hidden temporaries of saves in progress, beside their targets.
constexpr char kTemporaryPrefix[] = ".pf-save-";
constexpr int kMaxLinkHops = 40;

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

// The owner and group of the replaced file, as far as the process may give
// them; what it may not give stays its own.
void KeepOwner(int fd, const struct stat& existing)
{
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0 && ::fchown(fd, uid_t(-1), existing.st_gid) != 0)
        errno = 0;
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
    std::string target;
    if (path.std().empty() || !ResolveSaveTarget(path.std(), target)) {
        reason = std::strerror(path.std().empty() ? ENOENT : errno);
        return false;
    }
    const std::string folder = FolderOf(target);
    RemoveStaleSaveTemporaries(folder);
    struct stat existing { };
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    const mode_t mode = exists ? existing.st_mode & 07777 : 0666 & ~CurrentUmask();

    // The first step that fails names the reason.
    int error = 0;
    const auto step = [&error](bool ok) {
        if (!ok && !error)
            error = errno ? errno : EIO;
        return ok;
    };
    const auto fill = [&](int fd) {
        if (exists)
            KeepOwner(fd, existing);
        return step(::fchmod(fd, mode) == 0) && step(WriteAll(fd, bytes.data(), bytes.size())) &&
               step(::fsync(fd) == 0);
    };
    errno = 0;
    std::string temporary;
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && fill(fd);
    if (fd >= 0 && ok && !LinkTemporary(fd, folder, temporary)) {
        // No way to name it (no /proc, no right to link a descriptor): the
        // bytes go again into a temporary named from the start.
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        error = 0;
        errno = 0;
        fd = OpenNamedTemporary(folder, temporary);
        if (fd < 0) {
            reason = std::strerror(errno ? errno : EIO);
            return false;
        }
        ok = fill(fd);
    }
    ok = ok && step(std::rename(temporary.c_str(), target.c_str()) == 0);
    if (!ok && !temporary.empty())
        ::unlink(temporary.c_str());
    // Closed last: the lock tells other saves the temporary is in use.
    ok = step(::close(fd) == 0) && ok;
    if (!ok)
        reason = std::strerror(error);
    return ok;
}

bool IsReadOnlyFile(const CString& path)
{
    std::string target;
    struct stat info { };
    if (!ResolveSaveTarget(path.std(), target) || ::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // The mode bits count even for a process that could write anyway (root).
    return (info.st_mode & 0222) == 0 || (::access(target.c_str(), W_OK) != 0 && errno == EACCES);
}

void RemoveStaleSaveTemporaries(const std::string& folder)
{
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return;
    const int dir = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const size_t prefix = sizeof kTemporaryPrefix - 1;
        if (std::strncmp(entry->d_name, kTemporaryPrefix, prefix) != 0)
            continue;
        const int fd = ::openat(dir, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A save that is still writing holds the lock; a killed one no more.
        struct stat opened { }, named { };
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dir, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(opened, named))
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
