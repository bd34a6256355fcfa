/*
 * Loads a text file into a component's string and saves a string to a file, each when a trigger
 * arrives. A load resolves the pulled path, reads the file up to a size limit, gives its lines CR
 * LF ends, and only then replaces the held text and notifies outputs 0 and 1. A save pulls the
 * text before the path and swaps the new contents in through a temporary file. On failure neither
 * sends anything on, and a failed load keeps the earlier text.
 */
#include "components/data/TextFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "components/data/WaveFiles.h"

namespace pf::data {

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
    // Used when the status file can't be read or has no such line; a new file then gets 0666 &
    // ~022 = 0644.
    return 022;
}

bool WriteAll(int fd, const std::string& bytes)
{
    // A write may take fewer bytes than asked, so each round continues at the first unwritten
    // byte; an interrupted call is simply repeated.
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += size_t(written);
    }
    return true;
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

} // namespace

std::string LinesWithCrLf(const std::string& bytes)
{
    std::string text;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        const size_t next = end == std::string::npos ? bytes.size() : end + 1;
        // A last line without a newline gets an end too: "a\r\nb" becomes "a\r\nb\r\n", while
        // empty input stays empty.
        if (end == std::string::npos)
            end = bytes.size();
        else if (end > start && bytes[end - 1] == '\r')
            --end;
        text.append(bytes, start, end - start);
        text += "\r\n";
        start = next;
    }
    return text;
}

bool ReadRegularFile(const CString& path, long long maxBytes, std::string& bytes)
{
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the
    // regular-file check could refuse it.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info { };
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxBytes;
    std::string read;
    char piece[65536];
    while (ok) {
        const ssize_t got = ::read(fd, piece, sizeof piece);
        if (got < 0 && errno == EINTR)
            continue;
        // The limit is checked again per piece because the file can grow after fstat.
        ok = got >= 0 && read.size() + size_t(got) <= size_t(maxBytes);
        if (got <= 0)
            break;
        read.append(piece, size_t(got));
    }
    ::close(fd);
    // The caller's string is left untouched on failure.
    if (ok)
        bytes = std::move(read);
    return ok;
}

bool ReplaceFileContents(const CString& path, const std::string& bytes)
{
    const std::string target = path.std();
    if (target.empty())
        return false;
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    // Placed in the target's own folder so that the rename stays within one file system, where it
    // replaces the target in a single step.
    std::string temporary = folder + (slash == std::string::npos ? "/" : "") + ".pf-save-XXXXXX";
    const int fd = ::mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0)
        return false;
    // mkostemp creates the file with mode 0600, hence the fchmod. The fsync comes before the
    // rename so that the target's name doesn't pass to data not yet on disk.
    bool ok = ::fchmod(fd, ModeFor(target)) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // The close stands first in the condition so that it runs even after a failed step.
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

} // namespace pf::data

// ===========================================================================
// CInstTextLoad
// ===========================================================================

CString CInstTextLoad::R2L_GetString(int /*stamp*/, short /*index*/, int /*mode*/)
{
    return m_text;
}

void CInstTextLoad::L2R_TriggerId(int /*stamp*/, short index)
{
    if (index != 1)
        return;
    const CString path = pf::data::ResolveComponentPath(*this, PullString(0, NextCallId()));
    std::string bytes;
    if (!pf::data::ReadRegularFile(path, pf::data::kMaxTextFileBytes, bytes))
        return;
    m_text = CString(pf::data::LinesWithCrLf(bytes));
    SendFresh(0);
    SendFresh(1);
}

// ===========================================================================
// CInstTextSave
// ===========================================================================

void CInstTextSave::L2R_TriggerId(int /*stamp*/, short index)
{
    if (index != 2)
        return;
    const CString text = PullString(0, NextCallId());
    const CString path = pf::data::ResolveComponentPath(*this, PullString(1, NextCallId()));
    if (pf::data::ReplaceFileContents(path, text.std()))
        SendFresh(0);
}
