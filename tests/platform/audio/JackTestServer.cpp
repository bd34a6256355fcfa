#include "JackTestServer.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <thread>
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

JackTestServer::JackTestServer() : m_name("pf-test-" + std::to_string(getpid()))
{
    setenv("JACK_DEFAULT_SERVER", m_name.c_str(), 1);
    pf::SpawnOptions options;
    options.captureOutput = true;  // its banner and xrun reports stay out of the test log
    m_process = std::make_unique<pf::ChildProcess>();
    if (!m_process->Start({"jackd", "-n", m_name, "--no-realtime", "-d", "dummy", "-r", "44100", "-p", "256"},
                          options)) {
        m_process.reset();
        return;
    }
    m_drain = std::thread([process = m_process.get()] {
        char buffer[4096];
        while (process->ReadOutput(buffer, sizeof(buffer)) > 0) {
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(m_answers = CJackAsioDriver::ServerAnswers()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

JackTestServer::~JackTestServer()
{
    Stop();
    unsetenv("JACK_DEFAULT_SERVER");
}

void JackTestServer::Stop()
{
    if (!m_process)
        return;
    kill(m_process->Pid(), SIGTERM);
    m_process->Wait();
    m_drain.join();
    m_process.reset();
    m_answers = false;
}

} // namespace pf_test
