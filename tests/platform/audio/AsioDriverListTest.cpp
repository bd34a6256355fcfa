/*
 * Checks which drivers a list offers for given settings, and how it hands them out by index. Lists
 * are built either from settings or from entries that wrap existing drivers; the tests then read
 * the names, open entries and release them. Open gives out a plain pointer while the list keeps
 * the ownership, so a pointer is good only as long as the list holds the driver. The last test
 * shows that destroying the list also ends a running driver's switches.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "AsioTestHost.h"
#include "platform/audio/AsioDriverList.h"
#include "platform/audio/ManualAsioDriver.h"
#include "platform/audio/WavFileAsioDriver.h"
#include "support/TestEnv.h"

namespace {

// Reads names by index from 0 up to Count, so the result also shows the order in which the drivers
// are listed.
std::vector<std::string> Names(const CAsioDriverList& list)
{
    std::vector<std::string> names;
    char name[kAsioDriverNameSize];
    for (int32_t i = 0; i < list.Count(); ++i) {
        EXPECT_TRUE(list.GetName(i, name));
        names.push_back(name);
    }
    return names;
}

// No JACK server answers under this name.
class NoJackServer {
public:
    // The process id makes a clash with a real server's name unlikely. The object has to live as
    // long as a list may look for JACK, because the destructor removes the variable again.
    NoJackServer() { setenv("JACK_DEFAULT_SERVER", ("pf-none-" + std::to_string(getpid())).c_str(), 1); }
    ~NoJackServer() { unsetenv("JACK_DEFAULT_SERVER"); }
};

} // namespace

TEST(AsioDriverList, ListsTheDriversTheSettingsGive)
{
    NoJackServer noServer;
    auto render = std::make_shared<CWavRender>(pf_test::ScratchDir("list") + "/out.wav", WavSampleFormat::Int16);
    // The render comes first and Null last. The first two rows differ only in listJack and give
    // the same names, since no server answers.
    const struct {
        bool render;
        bool renderOnly;
        bool listJack;
        std::vector<std::string> names;
    } rows[] = {
        {false, false, true, {"Null"}},
        {false, false, false, {"Null"}},
        {true, false, true, {"WAV File", "Null"}},
        {true, true, true, {"WAV File"}},
        {false, true, true, {"Null"}},  // alone only when there is a render
    };
    for (const auto& row : rows) {
        CAsioDriverSettings settings;
        settings.wavRender = row.render ? render : nullptr;
        settings.wavRenderOnly = row.renderOnly;
        settings.listJack = row.listJack;
        CAsioDriverList list(settings);
        EXPECT_EQ(Names(list), row.names);
    }
}

// A start asks the JACK server on a worker while it loads: a check the
// settings give is called at the list's first use, once (here no server
// answers, so "JACK" is not listed).
TEST(AsioDriverList, CallsAGivenJackCheckAtItsFirstUseOnce)
{
    int checks = 0;
    CAsioDriverSettings settings;
    settings.jackClient = [&checks] {
        ++checks;
        return CJackAsioDriver::ClientPtr();
    };
    CAsioDriverList list(settings);
    EXPECT_EQ(checks, 0);
    EXPECT_EQ(Names(list), std::vector<std::string>{"Null"});
    CAsioDriver* driver = nullptr;
    // Opening is a second use of the list; the count must stay at the one call that reading the
    // names caused.
    EXPECT_EQ(list.Open(0, &driver), 0);
    EXPECT_EQ(checks, 1);
}

TEST(AsioDriverList, RefusesIndicesOutsideAndCutsLongNames)
{
    const std::string longName(200, 'x');
    auto manual = std::make_shared<CManualAsioDriver>(longName);
    CAsioDriverList list({CAsioDriverList::Kept(manual)});
    // The eight bytes past the allowed size keep their '#' only if GetName stops in time. The cut
    // name is one character shorter than the size, leaving room for the terminator.
    char name[kAsioDriverNameSize + 8];
    std::memset(name, '#', sizeof(name));
    ASSERT_TRUE(list.GetName(0, name));
    EXPECT_EQ(std::string(name), longName.substr(0, kAsioDriverNameSize - 1));
    EXPECT_EQ(name[kAsioDriverNameSize], '#');
    // With one entry only index 0 is valid; -1 and 1 are its nearest neighbours.
    for (const int32_t index : {-1, 1, 128}) {
        CAsioDriver* driver = reinterpret_cast<CAsioDriver*>(1);
        EXPECT_FALSE(list.GetName(index, name));
        EXPECT_EQ(list.Open(index, &driver), -1);
    }
}

TEST(AsioDriverList, OpensKeptDriversByIndexAndLetsThemGo)
{
    auto small = std::make_shared<CManualAsioDriver>("Dummy 2x2", 2, 2);
    auto middle = std::make_shared<CManualAsioDriver>("Dummy 8x8", 8, 8);
    auto large = std::make_shared<CManualAsioDriver>("Dummy 10x10", 10, 10);
    CAsioDriverList list({CAsioDriverList::Kept(small), CAsioDriverList::Kept(middle), CAsioDriverList::Kept(large)});
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Dummy 2x2", "Dummy 8x8", "Dummy 10x10"}));

    CAsioDriver* driver = nullptr;
    ASSERT_EQ(list.Open(1, &driver), 0);
    EXPECT_EQ(driver, middle.get());
    CAsioDriver* again = nullptr;
    // Opening an open entry gives the same object and takes no further reference, so the count
    // below is 3 and not 4.
    ASSERT_EQ(list.Open(1, &again), 0);
    EXPECT_EQ(again, driver);
    EXPECT_EQ(middle.use_count(), 3);  // ours, the entry's, the open one
    list.Release(1);
    list.Release(1);
    EXPECT_EQ(middle.use_count(), 2);
}

TEST(AsioDriverListThreads, ReleasingOrDroppingTheListStopsARunningDriver)
{
    // Declared before the list so that it outlives the driver, which calls into it from its own
    // thread.
    pf_test::AsioTestHost host;
    // Without a render and without JACK, Null is the only entry and has index 0.
    auto list = std::make_unique<CAsioDriverList>(CAsioDriverSettings{nullptr, false, false, nullptr});
    CAsioDriver* driver = nullptr;
    ASSERT_EQ(list->Open(0, &driver), 0);
    ASSERT_TRUE(driver->init(nullptr));
    ASSERT_EQ(host.CreateAllBuffers(*driver, 256), kAsioOk);
    ASSERT_EQ(driver->start(), kAsioOk);
    ASSERT_TRUE(host.WaitForSwitches(2, std::chrono::seconds(10)));
    // Neither stop nor disposeBuffers is called first, so ending the switches is left to the
    // list's destruction. The driver pointer must not be used from here on.
    list.reset();
    const int count = host.SwitchCount();
    // 256 frames at 44100 Hz last about 5.8 ms, so a driver still running in real time would
    // switch about three times in this pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(host.SwitchCount(), count);
}
