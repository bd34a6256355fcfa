// A JACK server of the test's own: `jackd -n pf-test-<pid> --no-realtime
// -d dummy -r RATE -p 256` (RATE 44100 unless given), a real server paced by
// the dummy back end.
// JACK_DEFAULT_SERVER names it for the test's clients while it lives; it is
// stopped by its pid (SIGTERM, so it leaves no shared memory behind). The
// clients of the test programs, and of the programs they start, go by
// "pf-client-<pid>" where the program's go by "Patchforge"
// (pf_test::TestJackClientName), so that a user's program playing on
// another JACK server cannot take their sockets, nor they its.
// The test servers of every run of the suites on this machine (other build
// trees, other work trees, a second ctest) run one at a time: each holds a
// lock from before its start until it has ended (JackTestServer.cpp tells
// why). So a process holds at most one at a time, and a process started
// under one must not start one of its own.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/win32/Shell.h"

namespace pf_test {

class JackTestServer {
public:
    // Whether a jackd program is on PATH.
    static bool Installed();

    // Waits (at most 5 minutes) for the test server of another run to end,
    // then starts the server and waits (at most 20 s) until it answers. A
    // server that gives up at once (JACK allows a few servers per machine,
    // and servers of other programs may hold them all) is started again.
    explicit JackTestServer(int sampleRate = 44100);
    ~JackTestServer();
    JackTestServer(const JackTestServer&) = delete;
    JackTestServer& operator=(const JackTestServer&) = delete;

    bool Answers() const { return m_answers; }
    const std::string& Name() const { return m_name; }
    // What the server printed (the start of it), for failure messages.
    std::string Log() const;
    // Ends the server and waits for it.
    void Stop();

private:
    bool TakeMachineTurn();
    void GiveMachineTurnBack();
    bool Launch();
    void Reap();
    void ForgetDeadServers();
    void AppendLog(const std::string& text);

    std::string m_name;
    int m_sampleRate;
    std::unique_ptr<pf::ChildProcess> m_process;
    std::thread m_drain;  // reads the server's output until it ends
    std::atomic<bool> m_ended{false};
    mutable std::mutex m_logMutex;
    std::string m_log;
    bool m_answers = false;
    int m_turn = -1;  // the machine's lock file, open while this server holds it
};

} // namespace pf_test

// Skips the test on a machine without jackd.
#define PF_SKIP_WITHOUT_JACKD()                             \
    do {                                                    \
        if (!pf_test::JackTestServer::Installed())          \
            GTEST_SKIP() << "jackd not installed";          \
    } while (0)
