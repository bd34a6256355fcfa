#pragma once
// A private X server for the display tests, and the programs they run on it
// (xdotool, xclip), always by argument vector, never through a shell. Every
// wait polls against a deadline, 5 seconds unless the caller gives another;
// a starting server is given 30.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pf_test {

constexpr int kDeadlineMs = 5000;
// Xvfb comes up in well under a second, but a machine busy with parallel
// builds and tests has kept it for several.
constexpr int kServerStartMs = 30000;

// True when the program is found on PATH.
bool HaveProgram(const std::string& name);

// Xvfb on a display it picks itself (-displayfd), 1280 x 1024 x 24, no TCP.
class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer() { Stop(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts the server and waits until it answers; then points DISPLAY,
    // GDK_BACKEND, GDK_SCALE, NO_AT_BRIDGE and GSETTINGS_BACKEND of this
    // process at it. A server that ends before it answers (two starting at
    // once on a busy machine) is started again, three times at most. On
    // failure answers false with the reason.
    bool Start(std::string& error);
    void Stop();
    const std::string& Display() const { return m_display; }
    // Points DISPLAY, GDK_BACKEND, GDK_SCALE, NO_AT_BRIDGE and
    // GSETTINGS_BACKEND of this process at the server.
    void ExportEnvironment() const;

private:
    bool StartOnce(std::string& error);

    pid_t m_pid = -1;
    std::string m_display;
};

// The display of a whole suite: a server and, on it, the window layer of
// this process. Start in SetUpTestSuite (nothing happens where Xvfb is
// missing), Stop in TearDownTestSuite. The server is the process's one,
// started by the first suite and kept until the program exits.
class SuiteDisplay {
public:
    void Start();
    void Stop();
    // Empty once the layer runs on the server; else why not.
    std::string Problem() const;
    const std::string& Display() const { return m_server->Display(); }

private:
    XvfbServer* m_server = nullptr;
    std::string m_error;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_savedEnvironment;
};

// The fixture of a suite whose tests share one Xvfb server: started before
// the suite's first test, stopped after its last. Each test skips without
// Xvfb and fails when the server did not start; a suite's own SetUp calls
// this one first and returns when IsSkipped() or HasFatalFailure().
class DisplaySuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_display.Start(); }
    static void TearDownTestSuite() { s_display.Stop(); }
    void SetUp() override
    {
        if (!HaveProgram("Xvfb"))
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_EQ(s_display.Problem(), "");
    }

    static SuiteDisplay s_display;
};

// A started program whose output is collected.
class Program {
public:
    Program() = default;
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // env: "NAME=value" entries replacing or adding to this process's
    // environment; "NAME=" alone removes the name. input goes to its
    // standard input.
    bool Start(const std::vector<std::string>& argv, const std::string& input = std::string(),
        const std::vector<std::string>& env = {});
    // Collects output; true once the program has ended.
    bool Poll();
    // Waits (at most deadlineMs) for the end; false when it did not end.
    bool Wait(int deadlineMs = kDeadlineMs);
    int Status() const { return m_status; }
    pid_t Pid() const { return m_pid; }
    // Sends `signal` while the program runs; false once it has been reaped,
    // when its pid is gone (kill(-1) would reach every process of the user).
    bool Signal(int signal) const;
    const std::string& Out() const { return m_out; }
    const std::string& Err() const { return m_err; }

private:
    void Drain(int& fd, std::string& into);

    pid_t m_pid = -1;
    int m_outFd = -1;
    int m_errFd = -1;
    int m_status = -1;
    std::string m_out;
    std::string m_err;
};

// Runs a program to its end (at most deadlineMs); its exit status, -1 when
// it could not run or did not end.
int RunProgram(
    const std::vector<std::string>& argv, std::string* out = nullptr, int deadlineMs = kDeadlineMs);

// Asks `done` every 50 ms until it answers true (true) or the bound passed
// (false).
bool PollUntil(const std::function<bool()>& done, int boundMs);

// The 32-bit numbers of an X window's property (a window id as xdotool
// prints it), read with xprop; empty when the window or property is not
// there.
std::vector<unsigned long> WindowCardinals(const std::string& windowId, const std::string& property);

} // namespace pf_test
