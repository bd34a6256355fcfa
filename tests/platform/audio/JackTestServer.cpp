#include "JackTestServer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

#include "platform/audio/JackAsioDriver.h"

namespace pf_test {

namespace {

// libjack names a client's notification socket after the client alone
// (/dev/shm/jack_<client>_<uid>_0), not after its server, and removes and
// binds it again as the client opens, until its server has connected.
// Clients of one name opened at once on two servers take or remove each
// other's socket, and a server then refuses its client ("Cannot notify add
// client"; the program finds no JACK device, or cannot open it). The test
// programs' own clients go by names of their own (pf-client-<pid>,
// support/TestEnv.h), which neither a user's "Patchforge" nor another run
// takes; JACK's tools that the tests run (jack_lsp, jack_rec ...) do not.
// ctest's resource lock keeps the JACK tests of one run one at a time; this
// lock does so for every run on the machine. It lies beside the sockets,
// whose names it guards, one per user as they are.
std::string MachineLockPath()
{
    return "/dev/shm/pf-jack-tests-" + std::to_string(getuid()) + ".lock";
}

// A whole JACK test of another run takes seconds; a run holding it longer
// is stuck.
constexpr std::chrono::minutes kMachineTurnWait{5};

} // namespace

bool JackTestServer::Installed()
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && access((folder + "/jackd").c_str(), X_OK) == 0)
            return true;
    return false;
}

JackTestServer::JackTestServer(int sampleRate)
    : m_name("pf-test-" + std::to_string(getpid())), m_sampleRate(sampleRate)
{
    setenv("JACK_DEFAULT_SERVER", m_name.c_str(), 1);
    if (!TakeMachineTurn())
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!m_process && !Launch())
            return;
        if ((m_answers = CJackAsioDriver::ServerAnswers()))
            return;
        if (m_ended.load()) {
            Reap();
            if (Log().find("Too many servers already active") != std::string::npos)
                ForgetDeadServers();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

JackTestServer::~JackTestServer()
{
    Stop();
    unsetenv("JACK_DEFAULT_SERVER");
}

bool JackTestServer::TakeMachineTurn()
{
    const std::string path = MachineLockPath();
    m_turn = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    std::string failure;
    if (m_turn < 0)
        failure = "cannot open " + path + ": " + std::strerror(errno);
    const auto deadline = std::chrono::steady_clock::now() + kMachineTurnWait;
    while (failure.empty() && flock(m_turn, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            failure = "cannot lock " + path + ": " + std::strerror(errno);
        else if (std::chrono::steady_clock::now() > deadline)
            failure = "the JACK test of another run on this machine held " + path + " for "
                + std::to_string(kMachineTurnWait.count()) + " minutes";
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (failure.empty())
        return true;
    AppendLog("JackTestServer: " + failure + "\n");
    GiveMachineTurnBack();
    return false;
}

// Closing the file ends the lock; the file stays for the next test.
void JackTestServer::GiveMachineTurnBack()
{
    if (m_turn >= 0)
        close(m_turn);
    m_turn = -1;
}

bool JackTestServer::Launch()
{
    pf::SpawnOptions options;
    options.captureOutput = true;  // its banner and xrun reports stay out of the test log
    m_process = std::make_unique<pf::ChildProcess>();
    if (!m_process->Start(
            {"jackd", "-n", m_name, "--no-realtime", "-d", "dummy", "-r", std::to_string(m_sampleRate), "-p", "256"},
            options)) {
        m_process.reset();
        return false;
    }
    m_ended = false;
    m_drain = std::thread([this, process = m_process.get()] {
        char buffer[4096];
        for (long n; (n = process->ReadOutput(buffer, sizeof(buffer))) > 0;) {
            std::lock_guard<std::mutex> lock(m_logMutex);
            if (m_log.size() < 16384)
                m_log.append(buffer, size_t(n));
        }
        m_ended = true;
    });
    return true;
}

void JackTestServer::Reap()
{
    m_process->Wait();
    m_drain.join();
    m_process.reset();
}

// JACK keeps its servers in one shared registry of eight places, and a place
// is given back only when a server of the same name registers again. Servers
// that were killed under other names (a crashed test, a SIGKILL by hand) can
// fill it for good, and then no server starts until the registry goes. It is
// removed only while no JACK server runs on this machine: a live server's
// place is never taken from it.
void JackTestServer::ForgetDeadServers()
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream comm(entry.path() / "comm");
        std::string command;
        if (std::getline(comm, command) && (command == "jackd" || command == "jackdbus"))
            return;
    }
    const std::regex segment("jack-" + std::to_string(getuid()) + "-[0-9]+|jack-shm-registry");
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error))
        if (std::regex_match(entry.path().filename().string(), segment))
            std::filesystem::remove(entry.path(), error);
    std::fprintf(stderr, "JackTestServer: JACK's server registry was full of servers that had ended "
                         "without leaving it; it was removed.\n");
}

std::string JackTestServer::Log() const
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    return "jackd printed:\n" + m_log;
}

void JackTestServer::AppendLog(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    m_log += text;
}

void JackTestServer::Stop()
{
    if (m_process) {
        kill(m_process->Pid(), SIGTERM);
        Reap();
        m_answers = false;
        // A server stopped under a client leaves the client's semaphore behind.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error))
            if (entry.path().filename().string().find("_" + m_name + "_") != std::string::npos)
                std::filesystem::remove(entry.path(), error);
    }
    GiveMachineTurnBack();
}

} // namespace pf_test
