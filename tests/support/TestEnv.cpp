/*
 * Gives a test process a folder tree of its own and points its settings, caches and JACK client
 * name there or at names built from its process id. The tree is made on first use and removed at
 * exit; scratch folders are children of it. PrepareProcessEnvironment has to run before code that
 * reads these variables, the JACK name helpers among it. The rest are helpers for files, devices,
 * sockets and shell commands, and objects that change environment variables for their lifetime.
 */
#include "support/TestEnv.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/audio/JackAsioDriver.h"
#include "platform/win32/Registry.h"

namespace fs = std::filesystem;

namespace pf_test {
namespace {

// Declared ahead because ProcessRoot registers it as exit handler, while its own body calls
// ProcessRoot.
void RemoveProcessRoot();

// Never destroyed: the exit handler that removes the folder still reads it.
const fs::path& ProcessRoot()
{
    static const fs::path* root = [] {
        const char* base = std::getenv("PF_TEST_TMP");
        // With PF_TEST_TMP set to /tmp/t, process 42 gets /tmp/t/p42.
        auto* p = new fs::path(base ? fs::path(base) : fs::temp_directory_path() / "patchforge-tests");
        *p /= "p" + std::to_string(::getpid());
        // Process ids are reused, so a folder left by a killed process, which runs no exit
        // handlers, may have this name.
        fs::remove_all(*p);
        fs::create_directories(*p);
        std::atexit(RemoveProcessRoot);
        return p;
    }();
    return *root;
}

void RemoveProcessRoot()
{
    // The error_code form does not throw on a file system error; an exception leaving an exit
    // handler would terminate the program.
    std::error_code ec;
    fs::remove_all(ProcessRoot(), ec);
}

} // namespace

void PrepareProcessEnvironment()
{
    const fs::path config = ProcessRoot() / "config";
    fs::create_directories(config);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // What the program caches (the HTML page's compiled content filter).
    const fs::path cache = ProcessRoot() / "cache";
    fs::create_directories(cache);
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    ::setenv("PF_MACHINE_SETTINGS", (config / "machine.reg").c_str(), 1);
    ::unsetenv("DISPLAY");
    // Text metrics must not depend on the fonts of the machine.
    const fs::path fonts = fs::path(FixturesDir()) / "fonts" / "fonts.conf";
    if (fs::exists(fonts))
        ::setenv("FONTCONFIG_FILE", fonts.c_str(), 1);
    ::setenv("GDK_SCALE", "1", 1);
    // The JACK clients of the test programs, and of the programs they start,
    // go by a name of their own, which no user's program on another JACK
    // server takes (platform/audio/JackAsioDriver.h tells why it matters);
    // never the name of a test server, whose socket is named the same way.
    ::setenv(pf::kJackClientNameVariable, ("pf-client-" + std::to_string(::getpid())).c_str(), 1);
}

// Reads the variable that PrepareProcessEnvironment sets, so the name is empty while that variable
// is unset.
std::string TestJackClientName()
{
    const char* name = std::getenv(pf::kJackClientNameVariable);
    return name ? name : "";
}

std::string TestJackPort(const std::string& port)
{
    return TestJackClientName() + ":" + port;
}

uint64_t PeakMemoryBytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return uint64_t(usage.ru_maxrss) * 1024; // kilobytes on Linux
}

uint64_t SanitizerShadowBytes(uint64_t bytes)
{
#if defined(__SANITIZE_ADDRESS__)
    // 800 bytes of program memory add 100 of shadow.
    return bytes / 8;
#else
    (void)bytes;
    return 0;
#endif
}

// The same name gives the same path within a process, and asking again empties it, so folders
// needed side by side need different names.
std::string ScratchDir(const std::string& name)
{
    fs::path p = ProcessRoot() / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

// A failed ASSERT returns from this function only; the calling test goes on unless it checks for
// the failure.
void SetInstallFolder(const std::string& folder)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Vorlan\\Patchforge", 0, nullptr, 0,
                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    // The size counts the terminating null, which belongs to a REG_SZ value.
    ASSERT_EQ(RegSetValueEx(key, "Install Folder", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                  DWORD(folder.size() + 1)),
        ERROR_SUCCESS);
    RegCloseKey(key);
}

std::string FixturesDir()
{
    const char* dir = std::getenv("PF_TEST_FIXTURES");
    return dir ? dir : "fixtures";
}

// A file that cannot be opened leaves the stream iterator at its end, so the result looks the same
// as for an empty file.
std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads the pipe to its end before pclose waits, so a command with much output does not block on a
// full pipe. Standard error is not captured unless the command redirects it.
std::pair<int, std::string> RunShellCommand(const std::string& command)
{
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {-1, std::string()};
    std::string output;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        output.append(chunk, n);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string ReadmeSection(const std::string& start)
{
    const std::string readme = ReadFileText(FixturesDir() + "/../../README.md");
    const size_t from = readme.find(start);
    if (from == std::string::npos)
        return std::string();
    std::string line;
    // Without a later heading, find gives npos, and the count is still large enough to reach the
    // end of the text. A heading passed as `start` is not taken for the next one, as the search
    // wants a line break before it. "a  b\n c" becomes "a b c"; leading blanks are dropped, but
    // one trailing space may stay.
    for (const char c : readme.substr(from, readme.find("\n## ", from) - from))
        if (!std::isspace(static_cast<unsigned char>(c)))
            line += c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    return line;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        ::closedir(dir);
    }
    // readdir promises no order; sorting lets tests compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}

// The enum's values are the minor numbers under major 1, the memory driver, so they go straight
// into makedev: kFull makes device 1:7. A node that exists already makes mknod fail, which gives
// an empty path.
std::string MemoryDevicePath(const std::string& folder, const std::string& name, MemoryDevice device)
{
    if (::geteuid() != 0)
        return device == MemoryDevice::kNull ? "/dev/null" : "/dev/full";
    const std::string path = folder + "/" + name;
    if (::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, unsigned(device))) != 0)
        return std::string();
    // A folder on a file system mounted without devices holds the node but
    // opens none.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        ::unlink(path.c_str());
        return std::string();
    }
    ::close(fd);
    return path;
}

// lstat looks at the link itself; stat, as in FileKind, would follow it, so a link to nothing is a
// link here but has kind 0 there.
bool IsSymbolicLink(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

unsigned FileKind(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

int BindSocketFile(const std::string& path)
{
    sockaddr_un address{};
    // The path must leave room for its null: 107 characters fit a 108-byte sun_path.
    if (path.size() >= sizeof address.sun_path)
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // bind fails when the path exists already. When socket itself failed, this is skipped and its
    // -1 is returned. On success the caller owns the descriptor, and closing it leaves the file in
    // place.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void WriteFileText(const std::string& path, const std::string& text)
{
    WriteFileBytes(path, text.data(), text.size());
}

void WriteFileBytes(const std::string& path, const void* data, size_t size)
{
    const fs::path parent = fs::path(path).parent_path();
    std::error_code ec;
    if (!parent.empty())
        fs::create_directories(parent, ec);
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(static_cast<const char*>(data), std::streamsize(size));
}

ScopedEnvironment::ScopedEnvironment(std::initializer_list<std::pair<std::string, const char*>> values)
{
    for (const auto& [name, value] : values) {
        const char* before = std::getenv(name.c_str());
        // The old value is copied before the variable changes, since setenv may invalidate the
        // pointer that getenv gave.
        m_saved.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
        if (value)
            ::setenv(name.c_str(), value, 1);
        else
            ::unsetenv(name.c_str());
    }
}

ScopedEnvironment::~ScopedEnvironment()
{
    // Backwards, so that a name listed twice ends as it was: with A=1 at first, then set to 2 and
    // 3, the saved values are 1 and 2, and undoing restores 2, then 1.
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        if (it->second)
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            ::unsetenv(it->first.c_str());
    }
}

// The string behind c_str() lives until the member is constructed, and setenv copies it, so no
// pointer to it is kept.
NoAudioDevices::NoAudioDevices()
    : m_environment({{"JACK_DEFAULT_SERVER", ("pf-no-server-" + std::to_string(::getpid())).c_str()}})
{ }

bool NoAudioDevices::Hold() const
{
    std::error_code error;
    return !fs::exists("/dev/snd", error);
}

} // namespace pf_test
