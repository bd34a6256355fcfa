#include <gtest/gtest.h>

#include <jack/jack.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AsioTestHost.h"
#include "JackTestServer.h"
#include "platform/audio/AsioDriverList.h"
#include "platform/audio/JackAsioDriver.h"
#include "platform/audio/JackMessages_p.h"
#include "platform/win32/Shell.h"
#include "support/TestEnv.h"

namespace {

using namespace std::chrono_literals;

// A port of the driver's client, which goes by the test program's name
// (the program's "Patchforge"); `number` is what the server adds to a name
// taken already ("-01").
std::string Own(const std::string& port, const std::string& number = "")
{
    return pf::JackClientName() + number + ":" + port;
}

std::vector<std::string> ListNames()
{
    CAsioDriverList list(CAsioDriverSettings{});
    std::vector<std::string> names;
    char name[kAsioDriverNameSize];
    for (int32_t i = 0; i < list.Count(); ++i) {
        list.GetName(i, name);
        names.push_back(name);
    }
    return names;
}

// What a command prints, standard output and error together.
std::string Output(const std::vector<std::string>& argv)
{
    pf::ChildProcess process;
    pf::SpawnOptions options;
    options.captureOutput = true;
    if (!process.Start(argv, options))
        return std::string();
    std::string text;
    char buffer[4096];
    for (long n; (n = process.ReadOutput(buffer, sizeof(buffer))) > 0;)
        text.append(buffer, size_t(n));
    process.Wait();
    return text;
}

// Port -> the ports it is connected to, as jack_lsp -c prints them.
std::map<std::string, std::vector<std::string>> Connections()
{
    std::map<std::string, std::vector<std::string>> connections;
    std::istringstream lines(Output({"jack_lsp", "-c"}));
    std::string port;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty())
            continue;
        if (line[0] == ' ') {
            connections[port].push_back(line.substr(line.find_first_not_of(' ')));
        } else {
            port = line;
            connections[port];
        }
    }
    return connections;
}

// A started JACK driver with buffers for its two inputs and outputs.
// True once another client lists the port (or, with `listed` false, no
// longer lists it); false when the bound passed. Other clients see ports
// made or dropped a moment later.
bool ListsPortWithin(const std::string& port, std::chrono::milliseconds bound, bool listed = true)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while ((Connections().count(port) != 0) != listed) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

struct JackRun {
    explicit JackRun(bool inputs = true)
    {
        EXPECT_TRUE(driver.init(nullptr));
        EXPECT_EQ(host.CreateAllBuffers(driver, 256, inputs), kAsioOk);
        EXPECT_EQ(driver.start(), kAsioOk);
    }

    pf_test::AsioTestHost host;
    CJackAsioDriver driver;
};

// True when no switch arrives for a while.
bool SwitchesStay(const pf_test::AsioTestHost& host)
{
    const int count = host.SwitchCount();
    std::this_thread::sleep_for(50ms);
    return host.SwitchCount() == count;
}

} // namespace

TEST(JackAsioDriverThreads, IsListedOnlyWhileTheServerRuns)
{
    PF_SKIP_WITHOUT_JACKD();
    setenv("JACK_DEFAULT_SERVER", ("pf-test-" + std::to_string(getpid())).c_str(), 1);
    EXPECT_EQ(ListNames(), std::vector<std::string>{"Null"});
    {
        pf_test::JackTestServer server;
        ASSERT_TRUE(server.Answers()) << server.Log();
        EXPECT_EQ(ListNames(), (std::vector<std::string>{"JACK", "Null"}));
        server.Stop();
        EXPECT_EQ(ListNames(), std::vector<std::string>{"Null"});
    }
}

TEST(JackAsioDriverThreads, RunsAtTheServersPaceConnectedToThePhysicalPorts)
{
    PF_SKIP_WITHOUT_JACKD();
    pf_test::JackTestServer server;
    ASSERT_TRUE(server.Answers()) << server.Log();
    const auto start = std::chrono::steady_clock::now();
    JackRun run;
    // 344 periods of 256 frames at 44,100 Hz are 2.0 s.
    ASSERT_TRUE(run.host.WaitForSwitches(344, 10s));
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.8);

    using Ports = std::vector<std::string>;
    std::map<std::string, Ports> connections = Connections();
    EXPECT_EQ(connections[Own("out_1")], Ports{"system:playback_1"});
    EXPECT_EQ(connections[Own("out_2")], Ports{"system:playback_2"});
    EXPECT_EQ(connections[Own("in_1")], Ports{"system:capture_1"});
    EXPECT_EQ(connections[Own("in_2")], Ports{"system:capture_2"});

    ASSERT_EQ(run.driver.stop(), kAsioOk);
    EXPECT_TRUE(SwitchesStay(run.host));
    connections = Connections();
    ASSERT_EQ(connections.count(Own("out_1")), 1u);
    EXPECT_EQ(connections[Own("out_1")], Ports{});
}

// A host that makes no input buffers only plays: the driver has no input
// ports, so nothing is connected to the server's capture ports, and its
// outputs play as ever.
TEST(JackAsioDriverThreads, AHostThatOnlyPlaysLeavesTheCapturePortsAlone)
{
    PF_SKIP_WITHOUT_JACKD();
    pf_test::JackTestServer server;
    ASSERT_TRUE(server.Answers()) << server.Log();
    JackRun run(false);
    ASSERT_TRUE(run.host.WaitForSwitches(4, 10s));
    ASSERT_TRUE(ListsPortWithin(Own("out_2"), 5s));

    using Ports = std::vector<std::string>;
    std::map<std::string, Ports> connections = Connections();
    EXPECT_EQ(connections[Own("out_1")], Ports{"system:playback_1"});
    EXPECT_EQ(connections[Own("out_2")], Ports{"system:playback_2"});
    EXPECT_EQ(connections.count(Own("in_1")), 0u);
    EXPECT_EQ(connections.count(Own("in_2")), 0u);
    EXPECT_EQ(connections["system:capture_1"], Ports{});
    EXPECT_EQ(connections["system:capture_2"], Ports{});
}

TEST(JackAsioDriverThreads, APeriodChangeStopsTheSwitchesAndAsksForAReset)
{
    PF_SKIP_WITHOUT_JACKD();
    pf_test::JackTestServer server;
    ASSERT_TRUE(server.Answers()) << server.Log();
    JackRun run;
    ASSERT_TRUE(run.host.WaitForSwitches(10, 10s));
    Output({"jack_bufsize", "512"});
    ASSERT_TRUE(run.host.WaitForMessage(kAsioResetRequest, 10s));
    EXPECT_TRUE(SwitchesStay(run.host));
    EXPECT_EQ(run.driver.stop(), kAsioOk);
    EXPECT_EQ(run.driver.disposeBuffers(), kAsioOk);

    // Opened again, it takes the new period.
    CJackAsioDriver reopened;
    ASSERT_TRUE(reopened.init(nullptr));
    int32_t minimum = 0, maximum = 0, preferred = 0, granularity = -1;
    ASSERT_EQ(reopened.getBufferSize(&minimum, &maximum, &preferred, &granularity), kAsioOk);
    EXPECT_EQ((std::vector<int32_t>{minimum, maximum, preferred, granularity}),
              (std::vector<int32_t>{512, 512, 512, 0}));
}

// Also when a client is asked for in between, as a device menu's look for
// a server does: libjack then frees every client left from the server that
// went, so the driver's must be closed before.
TEST(JackAsioDriverThreads, StopAndCloseWorkAfterTheServerWentAway)
{
    PF_SKIP_WITHOUT_JACKD();
    pf_test::JackTestServer server;
    ASSERT_TRUE(server.Answers()) << server.Log();
    auto run = std::make_unique<JackRun>();
    ASSERT_TRUE(run->host.WaitForSwitches(10, 10s));
    server.Stop();
    ASSERT_TRUE(run->host.WaitForMessage(kAsioResetRequest, 10s));
    EXPECT_TRUE(SwitchesStay(run->host));
    EXPECT_FALSE(CJackAsioDriver::ServerAnswers());
    EXPECT_EQ(run->driver.stop(), kAsioOk);
    EXPECT_EQ(run->driver.disposeBuffers(), kAsioOk);
    EXPECT_EQ(run->driver.start(), kAsioInvalidMode);
    EXPECT_FALSE(run->driver.init(nullptr));
    run.reset();
}

// The driver list's check for a server opens the client the JACK driver
// then takes (at the program's start, on a worker). When the server ends
// before the driver takes it, the driver is not started on it, and nothing
// asks the gone server anything: libjack would write to its closed socket
// (SIGPIPE) and read its unmapped memory. Also when another client was
// asked for in between, straight from libjack as the audio library's JACK
// host asks, on another thread: libjack then frees every client left from
// the server that went, so the driver's is closed before.
TEST(JackAsioDriverThreads, AClientWhoseServerEndedBeforeTheDriverTookItIsNotUsed)
{
    PF_SKIP_WITHOUT_JACKD();
    const std::function<void()> between[] = {
        [] {},
        [] {
            std::thread([] {
                jack_status_t status;
                if (jack_client_t* other = jack_client_open("pf-other", JackNoStartServer, &status))
                    jack_client_close(other);
            }).join();
        },
    };
    for (const auto& meanwhile : between) {
        pf_test::JackTestServer server;
        ASSERT_TRUE(server.Answers()) << server.Log();
        CJackAsioDriver::ClientPtr client = CJackAsioDriver::OpenServerClient();
        ASSERT_NE(client, nullptr);
        server.Stop();
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!pf::JackClientOfGoneServerOpen() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(pf::JackClientOfGoneServerOpen()) << "the server's end was heard";
        meanwhile();
        CJackAsioDriver driver(std::move(client));
        EXPECT_FALSE(driver.init(nullptr));
    }
}

// The driver list's check for a server keeps its client under the program's
// name for the JACK driver, which runs on it instead of opening a second
// one: a client opened after the check (its driver initialised, so its
// ports are there) is given the next name, and it is the one left when the
// list's driver goes. A list whose client no driver
// took lets it go (when asked, or when another driver opens), and the name
// is free again.
TEST(JackAsioDriverThreads, TheDriverListsCheckingClientIsTheJackDriversClient)
{
    PF_SKIP_WITHOUT_JACKD();
    pf_test::JackTestServer server;
    ASSERT_TRUE(server.Answers()) << server.Log();
    std::optional<CJackAsioDriver> other;
    {
        CAsioDriverList list(CAsioDriverSettings{});
        other.emplace();
        ASSERT_TRUE(other->init(nullptr));
        CAsioDriver* driver = nullptr;
        ASSERT_EQ(list.Open(0, &driver), 0);
        ASSERT_TRUE(driver->init(nullptr));
        pf_test::AsioTestHost host;
        ASSERT_EQ(host.CreateAllBuffers(*driver, 256), kAsioOk);
        ASSERT_EQ(driver->start(), kAsioOk);
        EXPECT_TRUE(ListsPortWithin(Own("out_1"), 5s)) << Output({"jack_lsp"});
        EXPECT_TRUE(ListsPortWithin(Own("out_1", "-01"), 5s)) << Output({"jack_lsp"});
        EXPECT_EQ(driver->disposeBuffers(), kAsioOk);
    }
    EXPECT_TRUE(ListsPortWithin(Own("out_1"), 5s, false)) << Output({"jack_lsp"});
    EXPECT_TRUE(ListsPortWithin(Own("out_1", "-01"), 5s)) << Output({"jack_lsp"});
    other.reset();

    const std::function<void(CAsioDriverList&)> lettingGo[] = {
        [](CAsioDriverList& list) { list.LetGoOfUntakenClient(); },
        [](CAsioDriverList& list) {
            CAsioDriver* null = nullptr;
            EXPECT_EQ(list.Open(1, &null), 0);
        },
    };
    for (const auto& letGo : lettingGo) {
        CAsioDriverList list(CAsioDriverSettings{});
        letGo(list);
        JackRun alone;
        EXPECT_TRUE(ListsPortWithin(Own("out_1"), 5s)) << Output({"jack_lsp"});
    }
}

// The driver's client registers under the name the program gives (an
// exported program's file name), kept within what JACK takes: a colon, which
// would run into the port's name, becomes a dash; a name too long is cut,
// never inside a character; an empty one leaves the name the program goes
// by (the test program's own here).
TEST(JackAsioDriverThreads, TheClientGoesByTheNameGivenWithinWhatJackTakes)
{
    PF_SKIP_WITHOUT_JACKD();
    pf_test::JackTestServer server;
    ASSERT_TRUE(server.Answers()) << server.Log();
    const struct {
        std::string given;
        std::string client;
    } cases[] = {
        {"Jack Synth", "Jack Synth"},
        {"My:Synth", "My-Synth"},
        {std::string(100, 'x'), std::string(48, 'x')},
        {std::string(47, 'x') + "\xC3\xA9", std::string(47, 'x')},
        {"", pf_test::TestJackClientName()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        pf::SetJackClientName(c.given);
        EXPECT_EQ(pf::JackClientName(), c.client);
        {
            JackRun run;
            EXPECT_TRUE(ListsPortWithin(c.client + ":out_1", 5s)) << Output({"jack_lsp"});
        }
        EXPECT_TRUE(ListsPortWithin(c.client + ":out_1", 5s, false)) << Output({"jack_lsp"});
    }
    pf::SetJackClientName("");
}

// The program's clients go by "Patchforge"; a test program names its own
// (PF_JACK_CLIENT_NAME, set for it and the programs it starts from its
// start), kept within what JACK takes as a given name is, so that a user's
// Patchforge playing on another JACK server meets no test client of its
// name.
TEST(JackAsioDriver, TheProgramGoesByPatchforgeAndATestProgramByANameOfItsOwn)
{
    const std::string tests = pf_test::TestJackClientName();
    EXPECT_EQ(tests.rfind("pf-client-", 0), 0u) << tests;
    EXPECT_EQ(pf::JackClientName(), tests) << "from the process's start";
    const struct {
        const char* variable;
        std::string client;
    } cases[] = {
        {nullptr, "Patchforge"},
        {"", "Patchforge"},
        {"pf:client", "pf-client"},
        {"tests", "tests"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable ? c.variable : "unset");
        const pf_test::ScopedEnvironment environment({{pf::kJackClientNameVariable, c.variable}});
        pf::SetJackClientName("");
        EXPECT_EQ(pf::JackClientName(), c.client);
        pf::SetJackClientName("Jack Synth");
        EXPECT_EQ(pf::JackClientName(), std::string("Jack Synth")) << "a given name goes first";
    }
    pf::SetJackClientName("");
    EXPECT_EQ(pf::JackClientName(), tests);
}
