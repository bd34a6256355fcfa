/*
 * Starts child processes and collects what they print, and gives the window suites of a test
 * program an Xvfb server to draw on. SuiteDisplay::Start saves the environment, starts the server,
 * exports its variables and only then starts the window layer, which reads them; Stop shuts the
 * layer down and restores the variables but leaves the server running. A Program goes from Start
 * through repeated Poll calls, which empty its pipes and look for its exit, to its collected
 * output and status. Waiting loops measure against a steady clock, so setting the system time does
 * not disturb them.
 */
#include "XvfbSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "platform/window/Ui.h"

extern char** environ;

namespace pf_test {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point Deadline(int ms = kDeadlineMs)
{
    return Clock::now() + std::chrono::milliseconds(ms);
}

int MsLeft(Clock::time_point deadline)
{
    return int(std::max<int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
}

// The result points into the given strings, so they must outlive it and stay unchanged. The null
// at the end is what the spawn call needs to find the end of the list.
std::vector<char*> CStrings(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// This process's environment with the given entries replaced, added or
// ("NAME=") removed.
std::vector<std::string> Environment(const std::vector<std::string>& changes)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const std::string& change : changes) {
        // The name keeps its '=', so "GDK_SCALE=2" replaces "GDK_SCALE=1" but leaves
        // "GDK_SCALE_X=1" alone. Each change must contain an '=': without one, npos + 1 wraps to 0
        // and the empty name matches every entry.
        const std::string name = change.substr(0, change.find('=') + 1);
        env.erase(std::remove_if(
                      env.begin(), env.end(), [&](const std::string& e) { return e.rfind(name, 0) == 0; }),
            env.end());
        if (change.size() > name.size())
            env.push_back(change);
    }
    return env;
}

// Connects to the display's Unix socket and hangs up at once: display "99" is /tmp/.X11-unix/X99.
// Success shows only that something listens there.
bool Answers(const std::string& number)
{
    const std::string path = "/tmp/.X11-unix/X" + number;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the copy stops one byte short, so the path stays terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

} // namespace

// Looks through PATH from left to right without running anything. Empty entries are skipped:
// "/a::/b" tries /a and then /b.
bool HaveProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        const size_t colon = dirs.find(':', start);
        const std::string dir
            = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
        if (colon == std::string::npos)
            return false;
        start = colon + 1;
    }
}

// After a failure error holds the text of the last attempt. A success on a later attempt leaves
// the earlier text there, so callers must go by the return value.
bool XvfbServer::Start(std::string& error)
{
    for (int attempt = 0; attempt < 3; ++attempt)
        if (StartOnce(error))
            return true;
    return false;
}

bool XvfbServer::StartOnce(std::string& error)
{
    int fds[2];
    // Close-on-exec keeps both original ends out of the child; the copy made by dup2 does not
    // inherit the flag and stays open.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = "no pipe";
        return false;
    }
    // The write end reaches Xvfb as descriptor 3: it writes its display
    // number there once it listens.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // -noreset: the server would otherwise start over each time its last
    // client leaves (the probe below is one), dropping whoever connects then.
    std::vector<std::string> args{
        "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv = CStrings(args);
    const int spawned = ::posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        // A failed spawn leaves the pid unspecified; -1 makes Stop() do nothing.
        m_pid = -1;
        error = "Xvfb could not be started";
        return false;
    }
    // One deadline covers both reading the number and probing the socket.
    const Clock::time_point deadline = Deadline(kServerStartMs);
    std::string number;
    char ch = 0;
    while (MsLeft(deadline) > 0) {
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, MsLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        const ssize_t got = ::read(fds[0], &ch, 1);
        if (got < 0 && errno == EINTR)
            continue;
        // The number ends at the newline, so "99\n" gives "99". End of file also ends it, which
        // happens when Xvfb dies, since this process has closed its own write end.
        if (got != 1 || ch == '\n')
            break;
        number += ch;
    }
    ::close(fds[0]);
    while (!number.empty() && !Answers(number) && MsLeft(deadline) > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Asked once more because the loop above also ends when time runs out.
    if (number.empty() || !Answers(number)) {
        // Ends and reaps this server, so that the next attempt can reuse m_pid.
        Stop();
        error = "Xvfb did not answer within the deadline";
        return false;
    }
    m_display = ":" + number;
    ExportEnvironment();
    return true;
}

// Overwrites values already set. It runs again for each suite because SuiteDisplay::Stop puts the
// old ones back.
void XvfbServer::ExportEnvironment() const
{
    ::setenv("DISPLAY", m_display.c_str(), 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("GDK_SCALE", "1", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    // The file chooser keeps its settings in memory: no session bus here.
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
}

void XvfbServer::Stop()
{
    // kill() with 0 or -1 would signal a whole group of processes.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    const Clock::time_point deadline = Deadline();
    int status = 0;
    // waitpid answers 0 while the server still runs; a server that ignores SIGTERM past the
    // deadline is killed.
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
        if (MsLeft(deadline) == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_pid = -1;
}

void SuiteDisplay::Start()
{
    if (!HaveProgram("Xvfb"))
        return;
    // GTK keeps the display it first opened for the life of the process, so
    // the suites of one test program share one server: started by the first,
    // stopped when the program exits.
    m_savedEnvironment.clear();
    for (const char* name : {"DISPLAY", "GDK_BACKEND", "GDK_SCALE", "NO_AT_BRIDGE", "GSETTINGS_BACKEND"}) {
        const char* value = std::getenv(name);
        // An unset variable is kept apart from an empty one, so that Stop can unset it again.
        m_savedEnvironment.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    // Function statics are initialised once, so a failed start is not tried again: later suites
    // get the same error.
    static XvfbServer server;
    static std::string startError;
    static const bool started = server.Start(startError);
    // Set even when the start failed, so that Problem() reports the actual error instead of a
    // missing program.
    m_server = &server;
    m_error = started ? std::string() : startError;
    if (started)
        server.ExportEnvironment();
    // An earlier suite of the same process may have left the layer running
    // off-screen; this suite's windows belong on the display.
    if (pf::ui::IsInitialised() && pf::ui::CurrentBackend() != pf::ui::BackendKind::Display)
        pf::ui::Shutdown();
    if (started && pf::ui::Initialise() != pf::ui::BackendKind::Display)
        m_error = "the window layer did not start on the display";
}

void SuiteDisplay::Stop()
{
    if (pf::ui::IsInitialised())
        pf::ui::Shutdown();
    m_server = nullptr;
    // Later suites of the program see the environment they would have seen
    // without this one.
    for (const auto& [name, value] : m_savedEnvironment) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    m_savedEnvironment.clear();
}

// An empty answer means the display is ready.
std::string SuiteDisplay::Problem() const
{
    return m_server ? m_error : "Xvfb is not installed";
}

// The pid is dropped once the child is reaped, so a signal cannot hit another process that got the
// same number.
bool Program::Signal(int signal) const
{
    return m_pid > 0 && ::kill(m_pid, signal) == 0;
}

// A child still running is killed and reaped, so no test leaves one behind.
Program::~Program()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    for (int fd : {m_outFd, m_errFd})
        if (fd >= 0)
            ::close(fd);
}

bool Program::Start(
    const std::vector<std::string>& argvIn, const std::string& input, const std::vector<std::string>& env)
{
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC))
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> args = argvIn;
    std::vector<char*> argv = CStrings(args);
    std::vector<std::string> envStrings = Environment(env);
    std::vector<char*> envp = CStrings(envStrings);
    const int spawned = ::posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned == 0 && !input.empty()) {
        const ssize_t written = ::write(in[1], input.data(), input.size());
        (void)written;
    }
    ::close(in[1]);
    // Taken over before the result is checked, so the destructor closes them after a failed spawn
    // too.
    m_outFd = out[0];
    m_errFd = err[0];
    if (spawned != 0) {
        m_pid = -1;
        return false;
    }
    ::fcntl(m_outFd, F_SETFL, O_NONBLOCK);
    ::fcntl(m_errFd, F_SETFL, O_NONBLOCK);
    return true;
}

// Reads until the pipe is empty for now or at its end. It relies on the descriptor being
// non-blocking; at end of file it sets the caller's fd to -1, so later calls and the destructor
// skip it.
void Program::Drain(int& fd, std::string& into)
{
    if (fd < 0)
        return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, size_t(n));
            continue;
        }
        if (n == 0) {
            ::close(fd);
            fd = -1;
        }
        return;
    }
}

// Returns true once the child has ended. Draining on every call keeps a child with much output
// from blocking on a full pipe.
bool Program::Poll()
{
    Drain(m_outFd, m_out);
    Drain(m_errFd, m_err);
    if (m_pid <= 0)
        return true;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) != m_pid)
        return false;
    m_pid = -1;
    // Exit code 3 gives 3; death by a signal gives -1.
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // What it wrote last.
    Drain(m_outFd, m_out);
    Drain(m_errFd, m_err);
    return true;
}

// Polls at least once, even with a deadline of 0. On a timeout the child keeps running, and the
// caller may wait again or let the destructor kill it.
bool Program::Wait(int deadlineMs)
{
    const Clock::time_point deadline = Deadline(deadlineMs);
    while (!Poll()) {
        if (MsLeft(deadline) == 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// -1 stands for a failed start, a timeout or death by a signal; in the first two cases out is left
// untouched.
int RunProgram(const std::vector<std::string>& argv, std::string* out, int deadlineMs)
{
    Program program;
    if (!program.Start(argv) || !program.Wait(deadlineMs))
        return -1;
    if (out)
        *out = program.Out();
    return program.Status();
}

// The condition is checked before the time, so a bound of 0 still tests it once. The bound does
// not interrupt a slow done().
bool PollUntil(const std::function<bool()>& done, int boundMs)
{
    const Clock::time_point bound = Deadline(boundMs);
    while (!done()) {
        if (Clock::now() > bound)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Takes the list after the '=' in xprop's answer: "NAME = 4, 0" gives 4 and 0, as strtoul skips
// the blanks. A failed run or an answer without '=' gives an empty list.
std::vector<unsigned long> WindowCardinals(const std::string& windowId, const std::string& property)
{
    std::string text;
    if (RunProgram({"xprop", "-notype", "-id", windowId, "-f", property, "32c", property}, &text) != 0)
        return {};
    const size_t equals = text.find('=');
    if (equals == std::string::npos)
        return {};
    std::vector<unsigned long> values;
    std::istringstream numbers(text.substr(equals + 1));
    for (std::string item; std::getline(numbers, item, ',');)
        values.push_back(std::strtoul(item.c_str(), nullptr, 10));
    return values;
}

SuiteDisplay DisplaySuite::s_display;

} // namespace pf_test
