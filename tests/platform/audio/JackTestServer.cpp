#include "JackTestServer.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

#include "platform/audio/JackAsioDriver.h"

namespace pf_test {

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

void JackTestServer::Stop()
{
    if (!m_process)
        return;
    kill(m_process->Pid(), SIGTERM);
    Reap();
    m_answers = false;
    // A server stopped under a client leaves the client's semaphore behind.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error))
        if (entry.path().filename().string().find("_" + m_name + "_") != std::string::npos)
            std::filesystem::remove(entry.path(), error);
}

} // namespace pf_test
