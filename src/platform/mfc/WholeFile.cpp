#include "platform/mfc/WholeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <fcntl.h>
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

// The mode the new file gets: the target's when it exists, else what a
// newly created file would get.
mode_t ModeFor(const std::string& target)
{
    struct stat info { };
    if (::stat(target.c_str(), &info) == 0)
        return info.st_mode & 07777;
    return 0666 & ~CurrentUmask();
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

FileReplacement::~FileReplacement()
{
    Discard();
}

bool FileReplacement::Open(const CString& path, std::string& reason)
{
    Discard();
    m_target = path.std();
    if (m_target.empty()) {
        reason = std::strerror(ENOENT);
        return false;
    }
    const size_t slash = m_target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : m_target.substr(0, slash + 1);
    m_temporary = folder + (slash == std::string::npos ? "/" : "") + ".pf-save-XXXXXX";
    m_fd = ::mkostemp(&m_temporary[0], O_CLOEXEC);
    if (m_fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

bool FileReplacement::Commit(const std::string& bytes, std::string& reason)
{
    if (m_fd < 0) {
        reason = std::strerror(EBADF);
        return false;
    }
    // The first step that fails names the reason.
    int error = 0;
    const auto step = [&error](bool ok) {
        if (!ok && !error)
            error = errno ? errno : EIO;
        return ok;
    };
    errno = 0;
    bool ok = step(::fchmod(m_fd, ModeFor(m_target)) == 0) && step(WriteAll(m_fd, bytes.data(), bytes.size())) &&
              step(::fsync(m_fd) == 0);
    ok = step(::close(m_fd) == 0) && ok;
    m_fd = -1;
    ok = ok && step(std::rename(m_temporary.c_str(), m_target.c_str()) == 0);
    if (!ok) {
        ::unlink(m_temporary.c_str());
        reason = std::strerror(error);
    }
    m_temporary.clear();
    return ok;
}

void FileReplacement::Discard()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

} // namespace pf
