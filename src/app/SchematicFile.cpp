#include "app/SchematicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "shell/CommandLine.h"
#include "platform/mfc/WholeFile.h"
#include "platform/win32/Sha256.h"

namespace pf {
namespace {

// Closes the descriptor when the read ends, however it ends.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) { }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// What the file is when it is not a regular file.
const char* KindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "not a regular file but a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "not a regular file but a device";
    if (S_ISSOCK(mode))
        return "not a regular file but a socket";
    return "not a regular file";
}

// The name the descriptor was opened under, absolute; `fallback` when the
// system does not tell.
std::string OpenedPath(int fd, const std::string& fallback)
{
    std::vector<char> name(4096);
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), name.data(), name.size());
    if (length <= 0 || size_t(length) >= name.size())
        return fallback;
    return std::string(name.data(), size_t(length));
}

// Up to `size` bytes into a memory file of that capacity; false with the
// system's reason. A file that shrank meanwhile gives what it still holds.
bool ReadInto(int fd, size_t size, CMemFile& memory, std::string& reason)
{
    // The whole capacity at once, so that the writes below never copy.
    memory.SetLength(size);
    memory.SetLength(0);
    // Pieces of at most 1 MiB, no larger than the file: a schematic of a
    // few hundred bytes need not map and clear a megabyte.
    std::vector<char> piece(std::min(size, size_t(1) << 20));
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, piece.data(), std::min(piece.size(), size - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            reason = std::strerror(errno);
            return false;
        }
        if (got == 0)
            break;
        memory.Write(piece.data(), UINT(got));
        done += size_t(got);
    }
    memory.SeekToBegin();
    return true;
}

} // namespace

int ReadSchematicFile(const std::string& path, SchematicFile& schematic, std::string& reason)
{
    // Without blocking: opening a FIFO for reading would otherwise wait for
    // a writer for ever.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0) {
        reason = std::strerror(errno);
        return kExitCannotOpen;
    }
    struct stat info { };
    if (::fstat(fd.Get(), &info) != 0) {
        reason = std::strerror(errno);
        return kExitCannotOpen;
    }
    if (S_ISDIR(info.st_mode)) {
        reason = std::strerror(EISDIR);
        return kExitCannotOpen;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = KindOf(info.st_mode);
        return kExitCannotOpen;
    }
    if (info.st_size > kMaxSchematicBytes) {
        reason = "it is larger than 1 GiB";
        return kExitNotReadable;
    }
    auto memory = std::make_unique<CMemFile>();
    try {
        if (!ReadInto(fd.Get(), size_t(info.st_size), *memory, reason))
            return kExitCannotOpen;
    } catch (const CException& error) {
        // No memory for the file.
        reason = error.what();
        return kExitCannotOpen;
    }
    schematic.digest = Sha256Hex(memory->GetData(), size_t(memory->GetLength()));
    schematic.path = OpenedPath(fd.Get(), path);
    schematic.file = std::move(memory);
    // A save of this file that was killed must not leave its temporary
    // beside it for good.
    RemoveStaleSaveTemporaries(SaveFolderOf(CString(schematic.path)));
    return kExitDone;
}

bool IsNewSchematicPath(const std::string& path)
{
    struct stat info { };
    if (path.empty() || ::lstat(path.c_str(), &info) == 0 || errno != ENOENT)
        return false;
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace pf
