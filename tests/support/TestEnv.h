#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pf_test {

// Points the settings store at a private folder of this process and drops the
// display, so that message boxes are recorded instead of shown; names the
// JACK clients of the process and of the programs it starts.
void PrepareProcessEnvironment();

// The name the JACK clients of this test program, and of the programs it
// starts, go by in place of "Patchforge": "pf-client-<pid>".
std::string TestJackClientName();
// A port of that name's client: "pf-client-<pid>:" and `port`.
std::string TestJackPort(const std::string& port);

// A fresh, empty folder for the calling test (removed at process exit).
std::string ScratchDir(const std::string& name);

// The most memory this process has held at once so far (its peak resident
// size), in bytes.
uint64_t PeakMemoryBytes();

// What AddressSanitizer adds to `bytes` of the program's own memory in a
// sanitizer build (its shadow: a byte per eight); 0 in other builds.
uint64_t SanitizerShadowBytes(uint64_t bytes);

// Records `folder` as the machine's "Install Folder" (where the authoring
// tool keeps its table files) in this process's own settings.
void SetInstallFolder(const std::string& folder);

// The folder of kept fixtures (tests/fixtures).
std::string FixturesDir();

// The README's text from `start` up to the next "## " heading, every run
// of blanks and line breaks made one space, so that words the README
// wraps read as a line; empty when the README does not hold `start`.
std::string ReadmeSection(const std::string& start);

// A command run by the shell: its exit status (-1 when it did not exit)
// and what it wrote to its standard output.
std::pair<int, std::string> RunShellCommand(const std::string& command);

// The whole file, byte for byte; empty when it cannot be read.
std::string ReadFileText(const std::string& path);
std::vector<uint8_t> ReadFileBytes(const std::string& path);

// The names in the folder, the hidden ones included, sorted; none when it
// cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);

// The memory driver's character devices a test writes into: /dev/null's
// kind, which takes everything, and /dev/full's, whose writes fail as on a
// full disk.
enum class MemoryDevice { kNull = 3, kFull = 7 };

// Such a device for a test to write into, named `name` in the folder when
// this process may make devices (the super-user), so that a fault that
// replaced it would harm nothing; else the system's own (/dev/null,
// /dev/full), which such a process cannot replace either. Empty when the
// super-user may make none there.
std::string MemoryDevicePath(const std::string& folder, const std::string& name, MemoryDevice device);

// Whether the path is a symbolic link itself.
bool IsSymbolicLink(const std::string& path);
// The kind of file at the path, through its links (S_IFREG, S_IFIFO ...);
// 0 when there is none.
unsigned FileKind(const std::string& path);
// A Unix socket bound at the path, which makes a file of that kind there;
// its descriptor, -1 when it cannot be made.
int BindSocketFile(const std::string& path);

// Replaces the file with exactly these bytes, making its folder first.
void WriteFileText(const std::string& path, const std::string& text);
void WriteFileBytes(const std::string& path, const void* data, size_t size);

// Environment variables of this process (and of the programs it starts) set
// or, for a null value, removed while the object lives; then as they were.
// For a test's own thread, before other threads start.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(std::initializer_list<std::pair<std::string, const char*>> values);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Where the program a test starts looks for audio devices and finds none:
// its JACK clients look for a server of a name none has. ALSA's cards cannot
// be hidden from PortAudio (an empty ALSA configuration makes it assert), so
// Hold() tells whether the machine has none. [gui]
class NoAudioDevices {
public:
    NoAudioDevices();
    // False on a machine with sound cards (/dev/snd), where PortAudio finds
    // a device.
    bool Hold() const;

private:
    ScopedEnvironment m_environment;
};

} // namespace pf_test
