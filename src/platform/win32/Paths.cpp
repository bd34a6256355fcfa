#include "platform/win32/Paths.h"

#include <dlfcn.h>
#include <sys/auxv.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/mfc/WholeFile.h"

namespace fs = std::filesystem;

namespace pf {
namespace {

int CopyContents(int in, int out)
{
    std::vector<char> buffer(1 << 16);
    while (true) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        if (!WriteAll(out, buffer.data(), size_t(n)))
            return errno;
    }
}

// Moves the finished copy onto the target, replacing it.
int RenameOver(const std::string& temp, const std::string& to)
{
    return ::rename(temp.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Gives the finished copy the target's name unless a file of that name has
// appeared meanwhile: a hard link fails instead of replacing; file systems
// without hard links fall back to a check and a rename.
int RenameBeside(const std::string& temp, const std::string& to)
{
    if (::link(temp.c_str(), to.c_str()) == 0)
        return 0;
    if (errno == EEXIST || ::access(to.c_str(), F_OK) == 0)
        return EEXIST;
    return RenameOver(temp, to);
}

} // namespace

std::string ToNativePath(const std::string& path)
{
    std::string native = path;
    for (char& c : native)
        if (c == '\\')
            c = kPathSeparator;
    return native;
}

std::string GetModuleFileName()
{
    std::vector<char> buffer(PATH_MAX + 1);
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0 || size_t(n) >= buffer.size() - 1)
        return std::string();
    return std::string(buffer.data(), size_t(n));
}

std::string GetModuleFileNameOf(const void* addressInModule)
{
    Dl_info info{};
    if (!addressInModule || ::dladdr(addressInModule, &info) == 0 || !info.dli_fname)
        return std::string();
    // The main program is reported under the name it was started with, which
    // may be relative or a link: its real file is the one the kernel knows.
    Dl_info programInfo{};
    const void* programHeaders = reinterpret_cast<const void*>(::getauxval(AT_PHDR));
    if (programHeaders && ::dladdr(programHeaders, &programInfo) != 0
        && programInfo.dli_fbase == info.dli_fbase)
        return GetModuleFileName();
    std::vector<char> resolved(PATH_MAX + 1);
    if (::realpath(info.dli_fname, resolved.data()))
        return resolved.data();
    return info.dli_fname;
}

std::string GetHomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return std::string();
}

int CopyFileReplacing(const std::string& from, const std::string& to, bool overwrite)
{
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    struct stat info {};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(in);
        return error ? error : EINVAL;
    }
    struct stat target {};
    if (::stat(to.c_str(), &target) == 0) {
        if (!overwrite || S_ISDIR(target.st_mode)) {
            ::close(in);
            return S_ISDIR(target.st_mode) ? EISDIR : EEXIST;
        }
        if (target.st_dev == info.st_dev && target.st_ino == info.st_ino) {
            ::close(in);
            return 0;
        }
    }
    const fs::path parent = fs::path(to).parent_path();
    std::error_code ec;
    if (!parent.empty())
        fs::create_directories(parent, ec);

    std::string temp = to + ".copy-XXXXXX";
    int out = ::mkstemp(temp.data());
    if (out < 0) {
        int error = errno;
        ::close(in);
        return error;
    }
    int error = CopyContents(in, out);
    ::close(in);
    if (error == 0 && ::fchmod(out, info.st_mode & 07777) != 0)
        error = errno;
    if (error == 0 && ::fsync(out) != 0)
        error = errno;
    if (::close(out) != 0 && error == 0)
        error = errno;
    if (error == 0)
        error = overwrite ? RenameOver(temp, to) : RenameBeside(temp, to);
    ::unlink(temp.c_str());   // left only when the copy was not taken, or linked
    // The new name on the disk too: a power cut must not take the copy back.
    if (error == 0)
        error = SyncFolder(parent.empty() ? std::string(".") : parent.string());
    return error;
}

} // namespace pf

BOOL CopyFile(const char* existingFileName, const char* newFileName, BOOL failIfExists)
{
    if (!existingFileName || !newFileName)
        return FALSE;
    return pf::CopyFileReplacing(pf::ToNativePath(existingFileName), pf::ToNativePath(newFileName),
                                 !failIfExists) == 0
               ? TRUE
               : FALSE;
}
