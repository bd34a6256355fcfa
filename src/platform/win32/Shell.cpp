/*
 * Copies files from zero-separated name lists, runs child programs through posix_spawn, and opens
 * programs, documents and addresses on top of that. A child moves from Start through ReadOutput or
 * the timed waits to Wait or EndGroup; its pid and the m_waited flag decide whether signalling or
 * reaping it is still allowed. OpenAddress filters its text through AddressToOpen before an opener
 * sees it, while ShellOpen chooses between running the target and passing it to xdg-open. Both may
 * drop their ChildProcess at once, since its destructor leaves the reaping to a background thread.
 * The replaceable opener is the one piece of state shared between threads here, and a mutex guards
 * it.
 */
#include "platform/win32/Shell.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/win32/Locks.h"
#include "platform/win32/Paths.h"

extern char** environ;

namespace {

// Reads names until it meets an empty one, so "a\0b\0\0" gives "a" and "b". The list must end in
// two zero bytes, or the walk runs past its end; a null list gives no names.
std::vector<std::string> NameList(const char* list)
{
    std::vector<std::string> names;
    if (!list)
        return names;
    while (*list) {
        names.emplace_back(list);
        list += names.back().size() + 1;
    }
    return names;
}

bool IsFolder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string BaseName(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinFolder(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// Copies one file and turns the errno result into a Windows code. An existing target without
// FOF_NOCONFIRMATION counts as the user's refusal: the abort flag is set and the caller's loop
// stops on the nonzero code.
int CopyOne(const std::string& from, const std::string& to, SHFILEOPSTRUCT& op)
{
    const bool replace = (op.fFlags & FOF_NOCONFIRMATION) != 0;
    int error = pf::CopyFileReplacing(from, to, replace);
    if (error == EEXIST && !replace) {
        op.fAnyOperationsAborted = TRUE;
        return ERROR_CANCELLED;
    }
    return pf::ErrorFromErrno(error);
}

// An exit code passes through unchanged and a signal is shifted by 128, so a program killed by
// SIGKILL (9) gives 137. A program that itself exits with 137 looks the same.
int WaitStatusToCode(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

int SHFileOperation(SHFILEOPSTRUCT* op)
{
    if (!op || op->wFunc != FO_COPY)
        return ERROR_INVALID_PARAMETER;
    op->fAnyOperationsAborted = FALSE;
    std::vector<std::string> sources = NameList(op->pFrom);
    std::vector<std::string> targets = NameList(op->pTo);
    if (sources.empty() || targets.empty())
        return ERROR_INVALID_PARAMETER;
    // Conversion has to come before the loops below, because BaseName and JoinFolder know only '/'
    // as a separator.
    for (std::string& name : sources)
        name = pf::ToNativePath(name);
    for (std::string& name : targets)
        name = pf::ToNativePath(name);

    if (op->fFlags & FOF_MULTIDESTFILES) {
        // Checked before the first copy, so lists that don't pair up leave the disk untouched. A
        // failure inside the loop, by contrast, keeps the files already copied.
        if (targets.size() != sources.size())
            return ERROR_INVALID_PARAMETER;
        for (size_t i = 0; i < sources.size(); ++i) {
            const std::string to = IsFolder(targets[i]) ? JoinFolder(targets[i], BaseName(sources[i])) : targets[i];
            if (int error = CopyOne(sources[i], to, *op))
                return error;
        }
        return ERROR_SUCCESS;
    }
    if (targets.size() != 1)
        return ERROR_INVALID_PARAMETER;
    // Several sources force the folder reading even when the target doesn't exist yet; otherwise
    // each copy would land on the same name.
    const bool intoFolder = sources.size() > 1 || IsFolder(targets[0]);
    for (const std::string& from : sources) {
        const std::string to = intoFolder ? JoinFolder(targets[0], BaseName(from)) : targets[0];
        if (int error = CopyOne(from, to, *op))
            return error;
    }
    return ERROR_SUCCESS;
}

namespace pf {

// Walks the text once with two flags: quoted says whether blanks separate, inArgument whether an
// argument has begun. The text a "b c" "" gives three arguments: a, b c and an empty one.
std::vector<std::string> SplitCommandLine(const std::string& commandLine)
{
    std::vector<std::string> args;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    size_t i = 0;
    const size_t n = commandLine.size();
    while (i < n) {
        char c = commandLine[i];
        if (!quoted && (c == ' ' || c == '\t')) {
            if (inArgument) {
                args.push_back(current);
                current.clear();
                inArgument = false;
            }
            ++i;
            continue;
        }
        // Set before the character is examined, so that a bare pair of quotes, which adds no
        // characters, still yields an empty argument.
        inArgument = true;
        if (c == '\\') {
            size_t count = 0;
            while (i < n && commandLine[i] == '\\') {
                ++count;
                ++i;
            }
            // Three backslashes and a quote give one backslash and a literal quote, which is
            // consumed here. With two backslashes the quote stays unread, and the next turn of the
            // loop uses it to switch quoting.
            if (i < n && commandLine[i] == '"') {
                current.append(count / 2, '\\');
                if (count % 2 == 1) {
                    current.push_back('"');
                    ++i;
                }
            } else {
                current.append(count, '\\');
            }
            continue;
        }
        if (c == '"') {
            if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
                current.push_back('"');
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        current.push_back(c);
        ++i;
    }
    // The end of the text closes the last argument, even inside an unclosed quote.
    if (inArgument)
        args.push_back(current);
    return args;
}

ChildProcess::~ChildProcess()
{
    if (m_output >= 0)
        ::close(m_output);
    if (m_pid <= 0 || m_waited)
        return;
    int status = 0;
    // Zero means the child is still running. Any other result means it was reaped just now or
    // can't be waited for, so no thread is needed.
    if (::waitpid(m_pid, &status, WNOHANG) != 0)
        return;
    // The thread outlives this object, so it captures a copy of the pid rather than the member.
    const pid_t pid = m_pid;
    std::thread([pid] {
        SetThreadRole(ThreadRole::Worker);
        int ignored = 0;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

namespace {

// This process's environment with the entries added, each replacing the
// variable of its name; the pointers live as long as `added` and environ.
std::vector<char*> EnvironmentWith(const std::vector<std::string>& added)
{
    const auto replaced = [&added](const char* entry) {
        for (const std::string& extra : added) {
            const size_t name = extra.find('=');
            // Comparing name + 1 characters takes in the '=', so an added "PATH=x" replaces
            // "PATH=..." but leaves "PATHEXT=..." alone.
            if (name != std::string::npos && std::strncmp(entry, extra.c_str(), name + 1) == 0)
                return true;
        }
        return false;
    };
    std::vector<char*> entries;
    for (char** entry = environ; *entry; ++entry)
        if (!replaced(*entry))
            entries.push_back(*entry);
    for (const std::string& extra : added)
        entries.push_back(const_cast<char*>(extra.c_str()));
    entries.push_back(nullptr);
    return entries;
}

} // namespace

// Members change only after a successful spawn, so a failed Start can be tried again. Once one has
// succeeded, the object refuses another, even after Wait.
bool ChildProcess::Start(const std::vector<std::string>& argv, const SpawnOptions& options)
{
    if (m_pid > 0 || argv.empty() || argv[0].empty())
        return false;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    // O_CLOEXEC keeps both pipe ends out of programs started elsewhere at the same time; the
    // copies made by dup2 below don't carry the flag.
    if (options.captureOutput && ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (options.captureOutput) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    }
    // Only 0-2 go to the child: a descriptor some library opened without
    // O_CLOEXEC (another child's pipe end among them) would otherwise stay
    // open in the program and in whatever it leaves running.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!options.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, ToNativePath(options.workingFolder).c_str());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Ignored signals and the signal mask survive exec. The child therefore gets SIGPIPE back at
    // its default and an empty mask, whatever this process has set.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (options.ownProcessGroup) {
        // Group 0 makes the child's own pid the group number, which is why EndGroup can signal
        // -m_pid.
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);

    pid_t pid = -1;
    std::vector<char*> environment = EnvironmentWith(options.environment);
    int error = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environment.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copy of the write end, or ReadOutput would never see the end of the
    // output.
    if (options.captureOutput)
        ::close(pipeFds[1]);
    if (error != 0) {
        if (options.captureOutput)
            ::close(pipeFds[0]);
        return false;
    }
    m_pid = pid;
    m_output = options.captureOutput ? pipeFds[0] : -1;
    m_waited = false;
    m_exitCode = -1;
    return true;
}

long ChildProcess::ReadOutput(char* buffer, size_t size)
{
    if (m_output < 0)
        return 0;
    while (true) {
        ssize_t n = ::read(m_output, buffer, size);
        if (n >= 0)
            return long(n);
        if (errno != EINTR)
            return -1;
    }
}

int ChildProcess::Wait()
{
    if (m_pid <= 0)
        return -1;
    // The stored code answers repeated calls; a second waitpid on a reaped pid would fail or could
    // meet a new child that got the same number.
    if (m_waited)
        return m_exitCode;
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(m_pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    m_waited = true;
    m_exitCode = result == m_pid ? WaitStatusToCode(status) : -1;
    return m_exitCode;
}

bool ChildProcess::WaitForOutput(std::chrono::milliseconds timeout)
{
    if (m_output < 0)
        return true;
    pollfd ready {m_output, POLLIN, 0};
    int result;
    do {
        result = ::poll(&ready, 1, int(timeout.count()));
    } while (result < 0 && errno == EINTR);
    // Hang-up and poll errors also count as ready, because ReadOutput then returns the end or the
    // error without waiting for data.
    return result != 0;
}

bool ChildProcess::WaitFor(std::chrono::milliseconds timeout)
{
    if (m_pid <= 0 || m_waited)
        return true;
    if (!HasEndedWithin(timeout))
        return false;
    Wait();
    return true;
}

bool ChildProcess::HasEndedWithin(std::chrono::milliseconds timeout) const
{
    // A descriptor that becomes readable when the process ends.
    const int ended = int(::syscall(SYS_pidfd_open, m_pid, 0));
    if (ended >= 0) {
        pollfd ready{ended, POLLIN, 0};
        int result;
        do {
            result = ::poll(&ready, 1, int(timeout.count()));
        } while (result < 0 && errno == EINTR);
        ::close(ended);
        return result != 0;
    }
    // A kernel without it: asked again and again until the time is up.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Zeroed so that si_pid stays 0 while the child runs. WNOWAIT leaves an ended child
        // unreaped, so Wait can still collect its code.
        siginfo_t info{};
        if (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno != EINTR)
            return true;
        if (info.si_pid == m_pid)
            return true;
        // Tested after the child was asked, so a zero timeout still gets one real answer.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int ChildProcess::EndGroup(std::chrono::milliseconds grace)
{
    if (m_pid <= 0)
        return -1;
    // After the reaping the number may belong to another group, so nothing is signalled then.
    if (!m_waited) {
        ::kill(-m_pid, SIGTERM);
        // The result doesn't matter: SIGKILL follows either way, since group members may outlive
        // the leader.
        HasEndedWithin(grace);
        // Whatever of the group outlived the program, or the grace.
        ::kill(-m_pid, SIGKILL);
    }
    return Wait();
}

namespace {

struct OpenerSlot {
    std::mutex mutex;
    AddressOpener opener;
};

OpenerSlot& Opener()
{
    // Never deleted, so the slot stays usable for threads still running while static objects are
    // destroyed.
    static auto* slot = new OpenerSlot;
    return *slot;
}

void StartDesktopOpener(const std::string& uri)
{
    ChildProcess process;
    process.Start({"xdg-open", uri});
}

// Only the text is lowered, so the prefix must be given in lower case.
bool HasPrefixNoCase(const std::string& text, const char* prefix)
{
    const size_t n = std::char_traits<char>::length(prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

// Bytes from 0x80 up pass, which lets UTF-8 names through.
bool HasControlCharacter(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The path of a local file URI, percent escapes decoded; empty when the
// URI names another host or holds a broken escape or a zero byte.
std::string FileUriPath(const std::string& uri)
{
    std::string rest = uri.substr(7);
    if (HasPrefixNoCase(rest, "localhost/"))
        rest = rest.substr(9);
    if (rest.empty() || rest[0] != '/')
        return std::string();
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path.push_back(rest[i]);
            continue;
        }
        const int high = i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
        const int low = i + 2 < rest.size() ? HexValue(rest[i + 2]) : -1;
        // A decoded zero byte would cut the path short in the C calls that follow.
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return std::string();
        path.push_back(char(high * 16 + low));
        i += 2;
    }
    return path;
}

// Escapes byte by byte, so a space (0x20) becomes %20 and a two-byte UTF-8 letter becomes two
// escapes.
std::string FileUriOf(const std::string& path)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || std::strchr("/-._~", c) != nullptr) {
            uri.push_back(c);
        } else {
            uri.push_back('%');
            uri.push_back(hex[u >> 4]);
            uri.push_back(hex[u & 15]);
        }
    }
    return uri;
}

// A document the desktop may open: an existing regular file that nobody may
// execute and that is no .desktop launcher (the opener runs both). The name
// checked is the file's own, after links are followed.
bool IsOpenableDocument(const std::string& path)
{
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
        return false;
    struct stat info {};
    if (::stat(resolved, &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 0111) != 0)
        return false;
    const std::string name(resolved);
    return !(name.size() >= 8 && HasPrefixNoCase(name.substr(name.size() - 8), ".desktop"));
}

// What the opener is handed for a text, or empty when the text is refused.
std::string AddressToOpen(const std::string& text)
{
    // The opener could take a leading '-' for an option.
    if (text.empty() || text[0] == '-' || HasControlCharacter(text))
        return std::string();
    if (HasPrefixNoCase(text, "http://") || HasPrefixNoCase(text, "https://") || HasPrefixNoCase(text, "mailto:"))
        return text;
    std::string path;
    if (HasPrefixNoCase(text, "file://"))
        path = FileUriPath(text);
    else if (ToNativePath(text).rfind('/', 0) == 0)
        path = ToNativePath(text);
    if (path.empty() || !IsOpenableDocument(path))
        return std::string();
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? FileUriOf(resolved) : std::string();
}

} // namespace

void SetAddressOpener(AddressOpener opener)
{
    OpenerSlot& slot = Opener();
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.opener = std::move(opener);
}

bool OpenAddress(const std::string& text)
{
    const std::string uri = AddressToOpen(text);
    if (uri.empty())
        return false;
    // Copied under the lock but called outside it, so an opener may itself call SetAddressOpener
    // without deadlock.
    AddressOpener opener;
    {
        OpenerSlot& slot = Opener();
        std::lock_guard<std::mutex> lock(slot.mutex);
        opener = slot.opener;
    }
    if (opener)
        opener(uri);
    else
        StartDesktopOpener(uri);
    return true;
}

bool ShellOpen(const std::string& target, const std::string& parameters, const std::string& workingFolder)
{
    if (target.empty())
        return false;
    const std::string native = ToNativePath(target);
    struct stat info {};
    const bool exists = ::stat(native.c_str(), &info) == 0;
    std::vector<std::string> argv;
    if (exists && S_ISREG(info.st_mode) && ::access(native.c_str(), X_OK) == 0) {
        // Without a slash posix_spawnp would search PATH instead of taking the file that was just
        // checked.
        argv.push_back(native.find('/') == std::string::npos ? "./" + native : native);
        for (std::string& a : SplitCommandLine(parameters))
            argv.push_back(std::move(a));
    } else {
        // An address is passed as written; only a name of an existing file
        // is a path.
        argv = {"xdg-open", exists ? native : target};
    }
    ChildProcess process;
    SpawnOptions options;
    options.workingFolder = workingFolder;
    return process.Start(argv, options);
}

} // namespace pf
