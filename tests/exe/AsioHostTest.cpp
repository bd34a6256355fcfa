/*
 * Tests CAsioHost, which opens an audio driver from a list, passes its buffer switches to the
 * engine and answers numbered commands. Most tests build the host with MakeHost() on a
 * CManualAsioDriver, start it, trigger switches by hand and then compare the calls the driver saw
 * with the blocks and calls recorded by EngineEntriesDouble. Later ones connect a real CSynth
 * through EngineAudioEntries() or run the other drivers. Control goes from Start() or a command to
 * the driver, and audio comes back from the driver's switch through the host to the engine
 * entries. The message record outlives a host, so the table tests clear it between rows.
 */
#include "devices/AsioHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AudioEntriesDouble.h"
#include "settings/ProductFlags.h"
#include "engine/Synth.h"
#include "platform/audio/AsioDriverList.h"
#include "platform/audio/JackAsioDriver.h"
#include "platform/audio/ManualAsioDriver.h"
#include "platform/audio/NullAsioDriver.h"
#include "platform/audio/WavFileAsioDriver.h"
#include "platform/audio/CallbackHold.h"
#include "platform/audio/JackTestServer.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"
#include "support/AudioChecks.h"
#include "support/EngineDoubles.h"
#include "support/GraphEvent.h"
#include "support/TestEnv.h"

using namespace pf_test;
using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;
using ManualDriver = std::shared_ptr<CManualAsioDriver>;
using EngineLock = std::lock_guard<pf::RankedRecursiveMutex>;

// The boxes shown so far as "caption|text".
Lines Boxes()
{
    Lines boxes;
    for (const pf::MessageService::Box& box : pf::MessageService::Instance().RecordedBoxes())
        boxes.push_back(box.caption + "|" + box.text);
    return boxes;
}

// The methods the host called, in order, space-separated.
std::string Methods(const CManualAsioDriver& driver)
{
    // Separators go between the names only, so the result can be compared as a whole with a
    // literal: an extra, missing or reordered call fails the test.
    std::string methods;
    for (const AsioMethod method : driver.CalledMethods())
        methods += (methods.empty() ? "" : " ") + std::string(AsioMethodName(method));
    return methods;
}

std::vector<int> Positions(const std::vector<AsioBlock>& blocks)
{
    std::vector<int> positions;
    for (const AsioBlock& block : blocks)
        positions.push_back(block.position);
    return positions;
}

// A thread that ended may stay listed a moment after its join.
int TaskCountOnceItIs(const char* name, int expected)
{
    // Polls for up to five seconds and returns the last count seen, whether or not it matches, so
    // a failing comparison shows the real number.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    int count = TaskCountNamed(name);
    while (count != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
        count = TaskCountNamed(name);
    }
    return count;
}

// False when the time ran out first.
bool WaitForCalls(const CManualAsioDriver& driver, AsioMethod method, int64_t count)
{
    // Returns as soon as the count is reached or passed. It polls because the calls may come from
    // another thread, such as the host's worker.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (driver.CallCount(method) < count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// What opening and starting a driver calls, for a 2x2 driver.
constexpr const char* kOpenAndStart2x2 =
    "init getChannels getBufferSize getSampleRate outputReady createBuffers "
    "getChannelInfo getChannelInfo getChannelInfo getChannelInfo start";

// Owns the host under test together with the double that records what the host passes to the
// engine. The host is replaceable, because the table tests build a fresh one for each row.
class AsioHostTest : public EngineTest {
protected:
    void TearDown() override
    {
        // The host goes before the base class tears down its part, since it may still have a
        // worker thread and an open driver that call into the entries.
        m_host.reset();
        EngineTest::TearDown();
    }

    // Wraps drivers that the test also holds, so the test can trigger switches and read the call
    // record of the very object the host opens.
    CAsioHost& MakeHost(const std::vector<ManualDriver>& drivers)
    {
        std::vector<CAsioDriverList::Entry> entries;
        for (const ManualDriver& driver : drivers)
            entries.push_back(CAsioDriverList::Kept(driver));
        return MakeHost(std::make_unique<CAsioDriverList>(std::move(entries)));
    }

    CAsioHost& MakeHost(std::unique_ptr<CAsioDriverList> drivers)
    {
        // The old host is destroyed before the new one is constructed. Assigning directly would
        // build the new host while the old one still had its driver and worker.
        m_host.reset();
        m_host = std::make_unique<CAsioHost>(std::move(drivers), EngineEntriesDouble::Entries());
        // The double is told about the new host after each replacement; its old pointer would
        // refer to a destroyed object.
        m_entries.asioHost = m_host.get();
        return *m_host;
    }

    // As the engine starts and stops ASIO: 32 channels asked each way.
    bool Start(int driver = 0, int inputs = 32, int outputs = 32)
    {
        // Start() and Stop() hold the engine mutex for the length of the host call and release it
        // on return. A test can therefore wait for blocks between the two without keeping the
        // engine locked.
        EngineLock lock(pf::EngineMutex());
        return m_host->StartAsioEngine(driver, inputs, outputs, nullptr);
    }

    void Stop()
    {
        EngineLock lock(pf::EngineMutex());
        m_host->StopAsioEngine();
    }

    // Declared before the host, so that the host is destroyed first if it is still there when the
    // fixture goes.
    EngineEntriesDouble m_entries;
    std::unique_ptr<CAsioHost> m_host;
};

using AsioHostThreads = AsioHostTest;

// ---------------------------------------------------------------------------
// The commands
// ---------------------------------------------------------------------------

struct CommandRow {
    // A command, or a short group of them, with the text it must produce in both states of the
    // host. The result and the output parameters are folded into one string so that a single
    // comparison covers them.
    const char* name;
    std::string (*run)(CAsioHost& host);
    const char* withoutDriver;
    const char* withDriver;  // "Dummy 2x2" open and started
};

std::string Result(intptr_t result)
{
    return std::to_string(result);
}

std::string BoxesAfter(intptr_t result)
{
    // The command has already run when this body starts, because it is the argument of the call.
    // The boxes read here therefore include the one it showed.
    std::string text = Result(result);
    for (const std::string& box : Boxes())
        text += " [" + box + "]";
    return text;
}

// Commands are given by number, as callers pass them, with up to two integer arguments that may
// carry pointers. The list in these tests has two drivers, so index 1 is the last valid name and
// index 2 is out of range. Listing works without an open driver, while sizes and channel names
// then come back as zeros and empty strings.
const CommandRow kCommandRows[] = {
    {"6 control panel", [](CAsioHost& h) { return BoxesAfter(h.AsioHostCommand(6)); },
     "2 [ASIO Panel|No driver open]", "2 [|Dummy 2x2\n44100 Hz, 256 frames per buffer]"},
    {"7 driver count", [](CAsioHost& h) { return Result(h.AsioHostCommand(7)); }, "2", "2"},
    {"8 driver name",
     [](CAsioHost& h) {
         // The buffer starts with "x" so that a command that left it untouched would be noticed;
         // even the out-of-range case has to write a text.
         char name[kAsioDriverNameSize] = "x";
         return Result(h.AsioHostCommand(8, 1, reinterpret_cast<intptr_t>(name))) + " " + name;
     },
     "0 Dummy 8x8", "0 Dummy 8x8"},
    {"8 driver name beyond the list",
     [](CAsioHost& h) {
         char name[kAsioDriverNameSize] = "x";
         return Result(h.AsioHostCommand(8, 2, reinterpret_cast<intptr_t>(name))) + " " + name;
     },
     "-1 Out Of Range", "-1 Out Of Range"},
    {"9 sizes in use, minimum, maximum, granularity",
     [](CAsioHost& h) {
         // A first argument of 0 makes command 9 a query and the second picks the figure: 0 the
         // size in use, 1 the minimum, 2 the maximum, 3 the granularity. The unknown 4 answers 0.
         return Result(h.AsioHostCommand(9, 0, 0)) + " " + Result(h.AsioHostCommand(9, 0, 1)) + " " +
                Result(h.AsioHostCommand(9, 0, 2)) + " " + Result(h.AsioHostCommand(9, 0, 3)) + " " +
                Result(h.AsioHostCommand(9, 0, 4));
     },
     "0 0 0 0 0", "256 32 8192 32 0"},
    {"10 rate as a float",
     [](CAsioHost& h) {
         float rate = 0.0f;
         const intptr_t result = h.AsioHostCommand(10, 0, reinterpret_cast<intptr_t>(&rate));
         return Result(result) + " " + std::to_string(int(rate));
     },
     "0 44100", "0 44100"},
    // A running driver refuses another rate; the host keeps what it reports.
    {"10 a new rate",
     [](CAsioHost& h) {
         const intptr_t result = h.AsioHostCommand(10, 48000);
         return Result(result) + " " + std::to_string(int(h.GetAsioSampleRate()));
     },
     "0 48000", "0 44100"},
    {"11 and 12", [](CAsioHost& h) { return Result(h.AsioHostCommand(11, 1, 2)) + Result(h.AsioHostCommand(12, 1, 2)); },
     "00", "00"},
    {"13 channel counts",
     [](CAsioHost& h) {
         // Starts at 7 so that the zeros expected without a driver prove that the command wrote
         // both counts although it returned -1.
         int32_t inputs = 7, outputs = 7;
         const intptr_t result =
             h.AsioHostCommand(13, reinterpret_cast<intptr_t>(&inputs), reinterpret_cast<intptr_t>(&outputs));
         return Result(result) + " " + std::to_string(inputs) + " " + std::to_string(outputs);
     },
     "-1 0 0", "0 2 2"},
    {"14 output name",
     [](CAsioHost& h) {
         char name[32] = "x";
         return Result(h.AsioHostCommand(14, 1, reinterpret_cast<intptr_t>(name))) + " '" + name + "'";
     },
     "0 ''", "0 'Output 2'"},
    {"14 output name beyond the driver",
     [](CAsioHost& h) {
         char name[32] = "x";
         return Result(h.AsioHostCommand(14, 2, reinterpret_cast<intptr_t>(name))) + " '" + name + "'";
     },
     "0 ''", "0 ''"},
    {"16 input name",
     [](CAsioHost& h) {
         char name[32] = "x";
         return Result(h.AsioHostCommand(16, 0, reinterpret_cast<intptr_t>(name))) + " '" + name + "'";
     },
     "0 ''", "0 'Input 1'"},
    {"queries", [](CAsioHost& h) {
         // Channel indexes start at 0 but the driver's names start at 1, so input 1 is "Input 2"
         // and output 0 is "Output 1".
         return std::to_string(h.GetAsioInputCount()) + " " + std::to_string(h.GetAsioOutputCount()) + " '" +
                h.GetAsioInputName(1).GetString() + "' '" + h.GetAsioOutputName(0).GetString() + "'";
     },
     "0 0 '' ''", "2 2 'Input 2' 'Output 1'"},
};

TEST_F(AsioHostTest, CommandsWithoutADriver)
{
    for (const CommandRow& row : kCommandRows) {
        SCOPED_TRACE(row.name);
        // A new host for each row, because some commands change it: the row that asks for 48000
        // would otherwise alter the rate seen later.
        MakeHost({std::make_shared<CManualAsioDriver>("Dummy 2x2", 2, 2),
                  std::make_shared<CManualAsioDriver>("Dummy 8x8", 8, 8)});
        pf::MessageService::Instance().ClearRecord();
        EXPECT_EQ(row.run(*m_host), row.withoutDriver);
    }
}

TEST_F(AsioHostThreads, CommandsWithADriver)
{
    for (const CommandRow& row : kCommandRows) {
        SCOPED_TRACE(row.name);
        MakeHost({std::make_shared<CManualAsioDriver>("Dummy 2x2", 2, 2),
                  std::make_shared<CManualAsioDriver>("Dummy 8x8", 8, 8)});
        ASSERT_TRUE(Start(0));
        // Cleared after the start, so only boxes shown by the command itself end up in the
        // compared text.
        pf::MessageService::Instance().ClearRecord();
        EXPECT_EQ(row.run(*m_host), row.withDriver);
        Stop();
    }
}

TEST_F(AsioHostTest, ListsTheDrivers)
{
    MakeHost({std::make_shared<CManualAsioDriver>("Dummy 2x2", 2, 2),
              std::make_shared<CManualAsioDriver>("Dummy 10x10", 10, 10)});
    // The stale entry shows that the list is replaced and not appended to.
    CStringArray names{CString("stale")};
    m_host->ListAsioDrivers(names);
    EXPECT_EQ(names, (CStringArray{CString("Dummy 2x2"), CString("Dummy 10x10")}));
}

// ---------------------------------------------------------------------------
// Channels and buffer sizes
// ---------------------------------------------------------------------------

struct ChannelRow {
    // What the driver offers, what the engine asks for and what has to be used: the smaller of the
    // two in each direction, and at most 31.
    const char* name;
    int driverInputs, driverOutputs;
    int askedInputs, askedOutputs;
    bool runs;
    int usedInputs, usedOutputs;
};

const ChannelRow kChannelRows[] = {
    {"32 asked of a 32-channel driver use 31", 32, 32, 32, 32, true, 31, 31},
    {"32 asked of 8 inputs and 2 outputs", 8, 2, 32, 32, true, 8, 2},
    {"fewer asked than the driver has", 8, 8, 3, 1, true, 3, 1},
    {"more asked than the driver has", 2, 2, 3, 5, true, 2, 2},
    {"none asked makes no buffers", 2, 2, 0, 0, false, 0, 0},
};

TEST_F(AsioHostThreads, UsesTheAskedChannelsUpTo31)
{
    for (const ChannelRow& row : kChannelRows) {
        SCOPED_TRACE(row.name);
        const ManualDriver driver = std::make_shared<CManualAsioDriver>("Dummy", row.driverInputs, row.driverOutputs);
        MakeHost({driver});
        pf::MessageService::Instance().ClearRecord();
        ASSERT_EQ(Start(0, row.askedInputs, row.askedOutputs), row.runs);
        if (!row.runs) {
            // With no channel in use there is nothing to make buffers for. The start fails with a
            // box before the driver's start is reached, so no switch can be tried and the row ends
            // here.
            EXPECT_EQ(Boxes(), Lines{"Failed to create buffers|"});
            EXPECT_EQ(driver->CallCount(AsioMethod::start), 0);
            continue;
        }
        for (const AsioCall& call : driver->Calls()) {
            if (call.method == AsioMethod::createBuffers) {
                // For createBuffers the record keeps the number of channels in first and the
                // buffer size in second. Inputs and outputs are counted together: 8 inputs and 2
                // outputs give 10.
                EXPECT_EQ(call.first, row.usedInputs + row.usedOutputs);
            }
        }
        // The double keeps its blocks from row to row, so the block of this row is found by the
        // count taken just before the switch.
        const size_t before = m_entries.Blocks().size();
        ASSERT_TRUE(driver->Switch(0, true));
        const AsioBlock block = m_entries.Blocks().at(before);
        EXPECT_EQ(block.inputs, row.usedInputs);
        EXPECT_EQ(block.outputs, row.usedOutputs);
        Stop();
    }
}

TEST_F(AsioHostThreads, ChannelMasksOfTheCommandChooseTheChannels)
{
    const ManualDriver driver = std::make_shared<CManualAsioDriver>("Dummy 8x8", 8, 8);
    MakeHost({driver});
    // Bit 31 never counts; bits 0, 1 and 3 of the inputs, bit 2 of the outputs.
    EXPECT_EQ(m_host->AsioHostCommand(15, 0x8000000B, 0x80000004), 0);
    // Goes through the start command by command: 0 hands over the engine's callback, 1 opens and
    // starts the driver, and 3 sets the host running. The masks were set before the open because
    // that is when the buffers are made.
    m_host->AsioHostCommand(0, reinterpret_cast<intptr_t>(EngineEntriesDouble::Entries().asioEngineCallback));
    ASSERT_EQ(m_host->AsioHostCommand(1, 0), kAsioOk);
    m_host->AsioHostCommand(3);
    for (int channel = 0; channel < 8; ++channel) {
        // Buffers exist just for the chosen channels. 0x8000000B has bits 0, 1, 3 and 31 set,
        // which leaves three inputs; 0x80000004 has bits 2 and 31, which leaves one output. The
        // block below must report the same counts.
        EXPECT_EQ(driver->Buffer(true, channel, 0) != nullptr, channel == 0 || channel == 1 || channel == 3)
            << channel;
        EXPECT_EQ(driver->Buffer(false, channel, 0) != nullptr, channel == 2) << channel;
    }
    ASSERT_TRUE(driver->Switch(1, true));
    ASSERT_EQ(m_entries.Blocks().size(), 1u);
    EXPECT_EQ(m_entries.Blocks()[0].inputs, 3);
    EXPECT_EQ(m_entries.Blocks()[0].outputs, 1);
    m_host->AsioHostCommand(2);

    // A mask naming a channel the driver does not have makes no buffers.
    pf::MessageService::Instance().ClearRecord();
    // 0x101 has bits 0 and 8 set, and the driver's last channel is 7. The whole open fails;
    // channel 0 is not opened alone. The start count below stays at 1 from the earlier open.
    m_host->AsioHostCommand(15, 0x101, 0x1);
    EXPECT_EQ(m_host->AsioHostCommand(1, 0), -1);
    EXPECT_EQ(Boxes(), Lines{"Failed to create buffers|"});
    EXPECT_EQ(driver->CallCount(AsioMethod::start), 1);
    m_host->AsioHostCommand(2);
}

struct SizeRow {
    const char* name;
    // The limits the driver reports, in frames. A size can be chosen if it lies within them and is
    // the minimum plus a whole number of granularity steps.
    int32_t minimum, maximum, preferred, granularity;
    int32_t asked;  // 0: nothing asked
    int32_t chosen;
};

// With minimum 32 and step 32, 512 is 32 + 15 * 32 and is taken, while 500 falls between 480 and
// 512 and gives the preferred 256. It is not rounded to a neighbour. 8224 would be the next step
// but exceeds the maximum. With granularity -1 even 512, a power of two, gives way to the
// preferred size.
const SizeRow kSizeRows[] = {
    {"the asked size is a step", 32, 8192, 256, 32, 512, 512},
    {"the asked size is the minimum", 32, 8192, 256, 32, 32, 32},
    {"the asked size is the maximum", 32, 8192, 256, 32, 8192, 8192},
    {"the asked size falls between steps", 32, 8192, 256, 32, 500, 256},
    {"the asked size is beyond the maximum", 32, 8192, 256, 32, 8224, 256},
    {"the asked size is below the minimum", 64, 8192, 256, 32, 32, 256},
    {"nothing asked", 32, 8192, 256, 32, 0, 256},
    {"granularity 0 offers the preferred size only", 32, 8192, 256, 0, 512, 256},
    {"powers of two give the preferred size", 32, 8192, 256, -1, 512, 256},
    {"a single size", 128, 128, 128, 32, 128, 128},
};

TEST_F(AsioHostThreads, ChoosesTheBufferSize)
{
    for (const SizeRow& row : kSizeRows) {
        SCOPED_TRACE(row.name);
        const ManualDriver driver = std::make_shared<CManualAsioDriver>();
        driver->SetBufferSizes(row.minimum, row.maximum, row.preferred, row.granularity);
        MakeHost({driver});
        // An asked size of 0 is not sent, because command 9 with 0 is the query form.
        if (row.asked != 0)
            m_host->AsioHostCommand(9, row.asked);
        ASSERT_TRUE(Start());
        // The size in use is read in two ways and must agree with the size handed to createBuffers
        // below. The limits must come back as the driver gave them, whatever was chosen.
        EXPECT_EQ(m_host->AsioHostCommand(9, 0, 0), row.chosen);
        EXPECT_EQ(m_host->GetAsioBufferSize(), row.chosen);
        EXPECT_EQ(m_host->AsioHostCommand(9, 0, 1), row.minimum);
        EXPECT_EQ(m_host->AsioHostCommand(9, 0, 2), row.maximum);
        EXPECT_EQ(m_host->AsioHostCommand(9, 0, 3), row.granularity);
        for (const AsioCall& call : driver->Calls()) {
            if (call.method == AsioMethod::createBuffers) {
                EXPECT_EQ(call.second, row.chosen);
            }
        }
        Stop();
    }
}

TEST_F(AsioHostThreads, ASizeAskedWhileRunningWaitsForTheNextOpen)
{
    const ManualDriver driver = std::make_shared<CManualAsioDriver>();
    MakeHost({driver});
    ASSERT_TRUE(Start());
    // The buffers of a running driver are already made at 256 frames, so the wish is stored and
    // takes effect when the next start makes new ones.
    m_host->AsioHostCommand(9, 1024);
    EXPECT_EQ(m_host->AsioHostCommand(9, 0, 0), 256);
    ASSERT_TRUE(driver->Switch(0, true));
    EXPECT_EQ(m_entries.Blocks().back().frames, 256);
    Stop();
    ASSERT_TRUE(Start());
    ASSERT_TRUE(driver->Switch(0, true));
    EXPECT_EQ(m_entries.Blocks().back().frames, 1024);
    // The first block lies one buffer before zero, so its position follows the size: -256 at 256
    // frames, -1024 here.
    EXPECT_EQ(m_entries.Blocks().back().position, -1024);
    Stop();
}

// ---------------------------------------------------------------------------
// The driver's messages
// ---------------------------------------------------------------------------

struct MessageRow {
    // The two arguments of the driver's message callback and the answer the host must give.
    int32_t selector, value, answer;
};

// With selector 1 the value names another selector, and the answer has to agree with that
// selector's own row: 3, 5, 6 and 7 answer 1 both ways, 4 and 8 answer 0 both ways. Selector 2
// answers 2 whatever the value is, and unknown ones such as 42 answer 0. Claiming support for a
// selector here means handling it as well.
const MessageRow kMessageRows[] = {
    {1, 1, 0}, {1, 2, 1}, {1, 3, 1}, {1, 4, 0}, {1, 5, 1}, {1, 6, 1}, {1, 7, 1}, {1, 8, 0}, {1, 99, 0},
    {2, 0, 2}, {2, 77, 2}, {3, 0, 1}, {4, 512, 0}, {5, 0, 1}, {6, 0, 1}, {7, 0, 1}, {8, 0, 0}, {0, 0, 0},
    {42, 1, 0},
};

TEST_F(AsioHostThreads, AnswersTheDriversMessagesAndPassesRateChangesOn)
{
    const ManualDriver driver = std::make_shared<CManualAsioDriver>();
    MakeHost({driver});
    ASSERT_TRUE(Start());
    for (const MessageRow& row : kMessageRows)
        EXPECT_EQ(driver->Message(row.selector, row.value), row.answer)
            << "asioMessage(" << row.selector << ", " << row.value << ")";
    driver->RateChanged(48000.0);
    // The comparison is with the complete record, so it also shows that none of the messages above
    // caused a recorded call into the engine.
    EXPECT_EQ(m_entries.Calls(), Lines{"RateChanged 48000"});
    Stop();
}

// ---------------------------------------------------------------------------
// Driver failures
// ---------------------------------------------------------------------------

struct FailureRow {
    // One driver method made to fail, whether the host still gets the driver running, the exact
    // calls made, and the boxes shown.
    const char* name;
    AsioMethod method;
    bool runs;
    const char* methods;  // what the failing start called
    Lines boxes;
};

// The call lists show how far an open goes on after a failure. A failed getChannels skips the size
// and rate queries and relies on stored values; a failed getChannelInfo ends the queries after the
// first channel. Where the driver does not run after createBuffers or start failed, stop and
// disposeBuffers still follow, so the cleanup does not depend on a successful start.
const FailureRow kFailureRows[] = {
    {"init", AsioMethod::init, false, "init", {}},
    {"getChannels: opening goes on with the channels and sizes stored before", AsioMethod::getChannels, true,
     "init getChannels createBuffers getChannelInfo getChannelInfo getChannelInfo getChannelInfo start",
     {"Error|getChannels failed"}},
    {"getBufferSize: opening goes on with the size stored before", AsioMethod::getBufferSize, true,
     "init getChannels getBufferSize createBuffers getChannelInfo getChannelInfo getChannelInfo getChannelInfo "
     "start",
     {"Error|getBufferSize failed"}},
    {"getSampleRate", AsioMethod::getSampleRate, true, kOpenAndStart2x2, {}},
    {"createBuffers: no start", AsioMethod::createBuffers, false,
     "init getChannels getBufferSize getSampleRate outputReady createBuffers stop disposeBuffers",
     {"Failed to create buffers|"}},
    {"getChannelInfo: the buffers exist, so the driver starts", AsioMethod::getChannelInfo, true,
     "init getChannels getBufferSize getSampleRate outputReady createBuffers getChannelInfo start",
     {"Failed to create buffers|"}},
    {"start: the driver is closed again", AsioMethod::start, false,
     "init getChannels getBufferSize getSampleRate outputReady createBuffers getChannelInfo getChannelInfo "
     "getChannelInfo getChannelInfo start stop disposeBuffers",
     {}},
};

TEST_F(AsioHostThreads, DriverFailures)
{
    for (const FailureRow& row : kFailureRows) {
        SCOPED_TRACE(row.name);
        const ManualDriver driver = std::make_shared<CManualAsioDriver>();
        MakeHost({driver});
        // A good open first stores the driver's channels and sizes.
        ASSERT_TRUE(Start());
        Stop();
        // The good open made the same calls. They are dropped here so that the list compared below
        // holds the failing start alone.
        driver->ClearCalls();
        pf::MessageService::Instance().ClearRecord();

        driver->Fail(row.method, kAsioHardwareFailure);
        EXPECT_EQ(Start(), row.runs);
        EXPECT_EQ(Methods(*driver), row.methods);
        EXPECT_EQ(Boxes(), row.boxes);
        // A driver that does not run is not left loaded.
        EXPECT_EQ(m_host->GetAsioInputCount(), row.runs ? 2 : 0);
        if (row.runs) {
            ASSERT_TRUE(driver->Switch(0, true));
            EXPECT_EQ(m_entries.Blocks().back().inputs, 2);
            // For the rows that failed in getChannels or getBufferSize, the 2 inputs and 256
            // frames can only come from the good open before.
            EXPECT_EQ(m_entries.Blocks().back().frames, 256);
        }
        Stop();
    }
}

// ---------------------------------------------------------------------------
// Buffer switches
// ---------------------------------------------------------------------------

TEST_F(AsioHostThreads, DirectAndWorkerSwitchesConvertAndCountPositions)
{
    const ManualDriver driver = std::make_shared<CManualAsioDriver>();
    // Gives input 0 and output 1 integer formats and leaves the other two channels as they are, so
    // one block passes through several conversions.
    driver->SetSampleType(true, 0, kAsioInt16LSB);
    driver->SetSampleType(false, 1, kAsioInt32LSB);
    MakeHost({driver});
    // Filled by whichever thread runs the block, without a lock. The switches must therefore not
    // overlap, which the wait for the worker further down ensures.
    std::vector<float> firstInputs;
    m_entries.onBlock = [&](float** inputs, float** outputs, int frames) {
        firstInputs.push_back(inputs[0][0]);
        for (int i = 0; i < frames; ++i) {
            outputs[0][i] = 0.25f;
            outputs[1][i] = 0.5f;
        }
    };
    ASSERT_TRUE(Start());
    // Full scale for 16 bits is 32768, so 16384 reads as 0.5 and -32768 as -1.0. The two buffer
    // halves hold different values, which shows that a switch reads the half it names.
    static_cast<int16_t*>(driver->Buffer(true, 0, 0))[0] = 16384;
    static_cast<int16_t*>(driver->Buffer(true, 0, 1))[0] = -32768;

    // The second argument decides where the block is processed: true runs it within the call on
    // this thread, false leaves it to the host's worker. The thread ids checked below tell the two
    // apart.
    ASSERT_TRUE(driver->Switch(0, true));
    ASSERT_TRUE(driver->Switch(1, false));
    // The worker's switch ends with outputReady (opening asked once).
    ASSERT_TRUE(WaitForCalls(*driver, AsioMethod::outputReady, 3));
    ASSERT_TRUE(driver->Switch(0, true));
    ASSERT_TRUE(driver->Switch(1, true));

    const std::vector<AsioBlock> blocks = m_entries.Blocks();
    ASSERT_EQ(blocks.size(), 4u);
    // The count starts one buffer before zero and grows by 256 for each switch, no matter which
    // thread processed it.
    EXPECT_EQ(Positions(blocks), (std::vector<int>{-256, 0, 256, 512}));
    EXPECT_EQ(blocks[0].thread, std::this_thread::get_id());
    EXPECT_NE(blocks[1].thread, std::this_thread::get_id());
    for (const AsioBlock& block : blocks) {
        EXPECT_TRUE(block.audioThread);
        EXPECT_EQ(block.frames, 256);
        EXPECT_EQ(block.inputs, 2);
        EXPECT_EQ(block.outputs, 2);
    }
    EXPECT_EQ(firstInputs, (std::vector<float>{0.5f, -1.0f, 0.5f, -1.0f}));
    for (int half = 0; half < 2; ++half) {
        // Frame 255 is the last of the block, so the conversion has to cover its full length. As a
        // 32-bit integer 0.5 is 1073741823, half of 2147483647 with the fraction dropped.
        EXPECT_EQ(static_cast<float*>(driver->Buffer(false, 0, half))[255], 0.25f);
        EXPECT_EQ(static_cast<int32_t*>(driver->Buffer(false, 1, half))[255], 1073741823);
    }

    // Paused, a switch does nothing; running again starts the count anew.
    m_host->AsioHostCommand(4);
    // Switch still reports success while the host is paused; the unchanged number of blocks is
    // what shows that nothing reached the engine.
    ASSERT_TRUE(driver->Switch(0, true));
    EXPECT_EQ(m_entries.Blocks().size(), 4u);
    m_host->AsioHostCommand(3);
    ASSERT_TRUE(driver->Switch(0, true));
    EXPECT_EQ(m_entries.Blocks().back().position, -256);
    Stop();
}

TEST_F(AsioHostThreads, StartStopCyclesKeepOneWorkerForTheHostsLife)
{
    MakeHost(std::make_unique<CAsioDriverList>(std::vector<CAsioDriverList::Entry>{
        {"Null", [] { return std::make_shared<CNullAsioDriver>(); }}}));
    // The threads are counted by name: a sanitizer or a library may start
    // threads of its own at any time.
    EXPECT_EQ(TaskCountNamed(kAsioWorkerThreadName), 0);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(m_entries.WaitForBlocks(1, 10s));
    // Read without polling: a block has arrived, so the thread that paces the driver must exist.
    EXPECT_EQ(TaskCountNamed(kNullPacerThreadName), 1);
    Stop();
    // The worker stays; the driver's pacing thread has ended.
    EXPECT_EQ(TaskCountOnceItIs(kAsioWorkerThreadName, 1), 1);
    EXPECT_EQ(TaskCountOnceItIs(kNullPacerThreadName, 0), 0);
    for (int cycle = 0; cycle < 100; ++cycle) {
        // A worker left behind by a cycle would raise the count checked after the loop, and a
        // hundred cycles make even an occasional leak likely to show.
        ASSERT_TRUE(Start()) << cycle;
        Stop();
    }
    EXPECT_EQ(TaskCountOnceItIs(kAsioWorkerThreadName, 1), 1);
    EXPECT_EQ(TaskCountOnceItIs(kNullPacerThreadName, 0), 0);
    // The worker ends with the shutdown command, while the host object itself still exists.
    m_host->AsioHostCommand(5);
    EXPECT_EQ(TaskCountOnceItIs(kAsioWorkerThreadName, 0), 0);
}

TEST_F(AsioHostThreads, AStopDuringAWorkerSwitchDisposesOnlyAfterItEnds)
{
    const ManualDriver driver = std::make_shared<CManualAsioDriver>();
    MakeHost({driver});
    // Holds the worker inside the engine callback until it is released, which turns a narrow race
    // between stop and a running switch into a fixed order of events.
    CallbackHold hold;
    m_entries.onBlock = [&](float**, float** outputs, int frames) {
        hold.HoldHere();
        // Still the host's buffers: freed only after the switch.
        outputs[1][frames - 1] = 1.0f;
    };
    ASSERT_TRUE(Start());
    ASSERT_TRUE(driver->Switch(0, false));
    // The stop may begin only when the worker is known to be inside the callback; otherwise it
    // could finish before the switch had started, and the test would prove nothing.
    hold.WaitUntilHeld();

    // Stop() has to wait for the held switch, so it runs on its own thread. On this one it would
    // block before Release() could be reached.
    std::thread stopper([&] { Stop(); });
    // An EXPECT, so that the test goes on to release and join: an ASSERT would return here and
    // destroy a thread that is still joinable, which terminates the program.
    EXPECT_TRUE(WaitForCalls(*driver, AsioMethod::stop, 1));
    // The driver has been told to stop, yet its buffers are still there because the worker has not
    // left the callback. They may be freed just once, after the release.
    EXPECT_EQ(driver->CallCount(AsioMethod::disposeBuffers), 0);
    hold.Release();
    stopper.join();
    EXPECT_TRUE(hold.Ended());
    EXPECT_EQ(driver->CallCount(AsioMethod::disposeBuffers), 1);
}

// ---------------------------------------------------------------------------
// One sequence of calls, run against every driver of the program
// ---------------------------------------------------------------------------

class AsioHostConformanceThreads : public AsioHostTest, public ::testing::WithParamInterface<const char*> {};

// Holds the drivers to one contract: open with two channels each way, deliver blocks of one size
// at consecutive positions, close, and open again. What differs is how the blocks come about: the
// manual driver is switched by the test, the others run by themselves.
TEST_P(AsioHostConformanceThreads, OpensRunsAndClosesTheDriver)
{
    const std::string kind = GetParam();
    ManualDriver manual;
    std::shared_ptr<CWavRender> render;
    std::unique_ptr<JackTestServer> server;
    std::vector<CAsioDriverList::Entry> entries;
    if (kind == "Manual") {
        manual = std::make_shared<CManualAsioDriver>();
        entries.push_back(CAsioDriverList::Kept(manual));
    } else if (kind == "Null") {
        entries.push_back({"Null", [] { return std::make_shared<CNullAsioDriver>(); }});
    } else if (kind == "WavFile") {
        render = std::make_shared<CWavRender>(ScratchDir("asio-wav") + "/out.wav", WavSampleFormat::Float32);
        // Four blocks of 256 frames, 1024 in total, to match the four blocks awaited below.
        render->SetFrames(4 * 256);
        render->OpenGate();
        entries.push_back({"WAV File", [render] { return std::make_shared<CWavFileAsioDriver>(render); }});
    } else {
        // Without the jackd program the test is skipped and not failed, so the suite can run on
        // machines that lack it.
        if (!JackTestServer::Installed())
            GTEST_SKIP() << "jackd not installed";
        server = std::make_unique<JackTestServer>();
        ASSERT_TRUE(server->Answers()) << server->Log();
        entries.push_back({"JACK", [] { return std::make_shared<CJackAsioDriver>(); }});
    }
    MakeHost(std::make_unique<CAsioDriverList>(std::move(entries)));

    ASSERT_TRUE(Start());
    EXPECT_EQ(m_host->GetAsioInputCount(), 2);
    EXPECT_EQ(m_host->GetAsioOutputCount(), 2);
    const int size = m_host->GetAsioBufferSize();
    if (manual) {
        // half & 1 alternates between the two buffer halves, 0, 1, 0, 1, as a real driver does.
        for (int half = 0; half < 4; ++half)
            ASSERT_TRUE(manual->Switch(half & 1, true));
    }
    // An ASSERT, because the loop below reads blocks 0 to 3 without checking the size of the list.
    ASSERT_TRUE(m_entries.WaitForBlocks(4, 10s));
    Stop();
    const std::vector<AsioBlock> blocks = m_entries.Blocks();
    // A driver that runs by itself may deliver more than four blocks before the stop, so just the
    // first four are compared. Their positions are -size, 0, size and 2 * size.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(blocks[size_t(k)].position, (k - 1) * size) << k;
        EXPECT_EQ(blocks[size_t(k)].frames, size);
        EXPECT_EQ(blocks[size_t(k)].inputs, 2);
        EXPECT_EQ(blocks[size_t(k)].outputs, 2);
    }
    if (render) {
        EXPECT_TRUE(render->WaitUntilWritten(10s)) << render->GetError();
    }
    if (manual) {
        // Each switch asks for the sample position before the block and reports outputReady after
        // it, hence four such pairs between the start and the stop.
        EXPECT_EQ(Methods(*manual),
                  std::string(kOpenAndStart2x2) +
                      " getSamplePosition outputReady getSamplePosition outputReady getSamplePosition outputReady"
                      " getSamplePosition outputReady stop disposeBuffers");
    }

    // The same driver opens and runs again.
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_host->GetAsioBufferSize(), size);
    Stop();
    // After the stop the host holds no driver and reports no channels. The empty box list covers
    // the whole test, both runs included.
    EXPECT_EQ(m_host->GetAsioInputCount(), 0);
    EXPECT_TRUE(Boxes().empty());
}

// The parameter becomes part of the test's name, where googletest accepts letters, digits and
// underscores, so a value with a space such as "WAV File" would not do.
INSTANTIATE_TEST_SUITE_P(Drivers, AsioHostConformanceThreads,
                         ::testing::Values("Manual", "Null", "WavFile", "Jack"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// ---------------------------------------------------------------------------
// The driven engine and the end of the host
// ---------------------------------------------------------------------------

struct EngineRow {
    // The steps are taken on a fresh host with two engines, A and B. The row then gives the calls
    // the engines must have received, the engine the host names as driven, and whether the driver
    // runs at the end.
    const char* name;
    bool bHasDriver;
    void (*steps)(CAsioHost& host, CSynth& a, CSynth& b);
    Lines calls;
    const char* driven;  // "A", "B" or ""
    bool running;
};

// The digit after the engine is the argument recorded with the call: 1 for the starts, 0 for the
// stops. When an engine is replaced, the old one is stopped before the new one starts. With null
// or a forgotten engine no StopAsio is recorded, yet the driver no longer runs: the host stops it
// itself without calling the engine.
const EngineRow kEngineRows[] = {
    {"the first engine starts from its input", true, [](CAsioHost& h, CSynth& a, CSynth&) { h.SetAsioSynth(&a); },
     {"StartAsio A 1"}, "A", true},
    {"the same engine again changes nothing", true,
     [](CAsioHost& h, CSynth& a, CSynth&) {
         h.SetAsioSynth(&a);
         h.SetAsioSynth(&a);
     },
     {"StartAsio A 1"}, "A", true},
    {"an engine with a driver takes over", true,
     [](CAsioHost& h, CSynth& a, CSynth& b) {
         h.SetAsioSynth(&a);
         h.SetAsioSynth(&b);
     },
     {"StartAsio A 1", "StopAsio A 0", "StartAsio B 1"}, "B", true},
    {"an engine without a driver is only remembered", false,
     [](CAsioHost& h, CSynth& a, CSynth& b) {
         h.SetAsioSynth(&a);
         h.SetAsioSynth(&b);
     },
     {"StartAsio A 1", "StopAsio A 0"}, "B", false},
    {"null stops and forgets", true,
     [](CAsioHost& h, CSynth& a, CSynth&) {
         h.SetAsioSynth(&a);
         h.SetAsioSynth(nullptr);
     },
     {"StartAsio A 1"}, "", false},
    {"forgetting the driven engine stops it", true,
     [](CAsioHost& h, CSynth& a, CSynth&) {
         h.SetAsioSynth(&a);
         // Forgetting an engine is done under the engine mutex, unlike SetAsioSynth, which these
         // steps call without taking it.
         EngineLock lock(pf::EngineMutex());
         h.ForgetAsioSynth(&a);
     },
     {"StartAsio A 1"}, "", false},
    {"forgetting another engine changes nothing", true,
     [](CAsioHost& h, CSynth& a, CSynth& b) {
         h.SetAsioSynth(&a);
         EngineLock lock(pf::EngineMutex());
         h.ForgetAsioSynth(&b);
     },
     {"StartAsio A 1"}, "A", true},
};

TEST_F(AsioHostThreads, DrivesTheEngineWithTheFocus)
{
    for (const EngineRow& row : kEngineRows) {
        SCOPED_TRACE(row.name);
        const ManualDriver driver = std::make_shared<CManualAsioDriver>();
        MakeHost({driver});
        m_entries.ClearCalls();
        CSynth a, b;
        // Gives the engines the names under which the double records their calls.
        m_entries.Name(&a, "A");
        m_entries.Name(&b, "B");
        {
            // The event ends with this block, so both graphs are complete before the steps run.
            GraphEvent event;
            auto* outA = AddToRoot<AsioOutDouble>(a, PlainSymbol(), &m_log, "out A");
            auto* outB = AddToRoot<AsioOutDouble>(b, PlainSymbol(), &m_log, "out B");
            a.m_pAsioOut = outA;
            b.m_pAsioOut = outB;
            outA->m_selected = 0;
            // A selection of -1 means no driver. B then becomes the driven engine without being
            // started, and A's driver stays stopped.
            outB->m_selected = row.bHasDriver ? 0 : -1;
        }

        row.steps(*m_host, a, b);
        EXPECT_EQ(m_entries.Calls(), row.calls);
        CSynth* driven = m_host->GetAsioSynth();
        // "?" stands for a pointer that is neither engine, so a stale pointer fails with a
        // readable message.
        EXPECT_EQ(driven == &a ? "A" : driven == &b ? "B" : driven ? "?" : "", std::string(row.driven));
        EXPECT_EQ(driver->IsRunning(), row.running);
        // The host still refers to the driven engine, and a and b are destroyed at the end of this
        // round, so the host has to go first.
        m_host.reset();
    }
}

TEST_F(AsioHostThreads, AnEngineThatStartedItsDriverItselfIsOnlyRemembered)
{
    // As a load's default ASIO Out does: its selection starts the engine's
    // driver, then the document makes the engine the driven one.
    const ManualDriver driver = std::make_shared<CManualAsioDriver>();
    // Uses the engine's real entries, not the recording double, so StartAsio() and the host act on
    // each other as they do in the program. The host is declared outside the inner block and so
    // outlives the engine.
    CAsioHost host(std::make_unique<CAsioDriverList>(std::vector<CAsioDriverList::Entry>{CAsioDriverList::Kept(driver)}),
                   EngineAudioEntries());
    InstallAsioHost(&host);
    {
        CSynth engine;
        {
            GraphEvent event;
            auto* out = AddToRoot<AsioOutDouble>(engine, PlainSymbol(160), &m_log, "out");
            out->m_selected = 0;
            engine.m_pAsioOut = out;
        }
        // The engine starts its driver before the host has been told about it; that order is the
        // case under test.
        engine.StartAsio(false);
        ASSERT_EQ(CSynth::GetAudioState(), CSynth::kAudioAsio);
        host.SetAsioSynth(&engine);
        EXPECT_EQ(host.GetAsioSynth(), &engine);
        EXPECT_TRUE(driver->IsRunning());
        // One start and no stop: making the engine the driven one must not restart audio that it
        // already has running.
        EXPECT_EQ(driver->CallCount(AsioMethod::start), 1);
        EXPECT_EQ(driver->CallCount(AsioMethod::stop), 0);
    }
    // Puts the fixture's host back before the local one is destroyed, so the installed pointer
    // does not outlive its target.
    InstallAsioHost(&m_hosts->asio);
}

// ---------------------------------------------------------------------------
// The engine itself through the host
// ---------------------------------------------------------------------------

// An ASIO Out that writes a ramp into its first two channels, one step of
// 1/256 per frame it rendered, and keeps the position of its first block.
class RampAsioOut : public AsioOutDouble {
public:
    using AsioOutDouble::AsioOutDouble;

    // Repeats after 256 frames: frame 255 gives 255/256, frame 256 gives 0 again, and frame 300
    // gives 44/256.
    static float Value(int64_t frame) { return float(frame % 256) / 256.0f; }

    void ProcessBlock(float**, float** outputs, int, int outputCount, int frames, int position) override
    {
        // True for the first block alone, because m_frame grows with the frames rendered and is
        // not taken from the position.
        if (m_frame == 0)
            m_firstPosition.store(position);
        // m_frame advances once per frame, outside the channel loop, so both channels carry the
        // same value. It runs on across blocks, and a lost or repeated block would break the ramp
        // in the file.
        for (int i = 0; i < frames; ++i, ++m_frame)
            for (int channel = 0; channel < std::min(outputCount, 2); ++channel)
                outputs[channel][i] = Value(m_frame);
    }

    int64_t m_frame = 0;  // the render thread's
    // Written by the thread that renders and read by the test, hence atomic. The initial 1 cannot
    // be mistaken for a first position, which is a negative block size.
    std::atomic<int> m_firstPosition{1};
};

TEST_F(AsioHostThreads, TheEngineRendersThroughTheHostIntoAWaveFile)
{
    // Not a multiple of the block size on purpose of the count below: 1000 frames are three blocks
    // of 256 and 232 frames of a fourth, so the file has to end within a block.
    constexpr int64_t kFrames = 1000;
    const std::string folder = ScratchDir("asio-engine");
    const std::string path = folder + "/out.wav";
    // Where the engine keeps its table files.
    SetInstallFolder(folder);
    auto render = std::make_shared<CWavRender>(path, WavSampleFormat::Int16);
    render->SetFrames(kFrames);
    CAsioDriverSettings settings;
    settings.wavRender = render;
    settings.wavRenderOnly = true;
    CAsioHost host(std::make_unique<CAsioDriverList>(settings), EngineAudioEntries());
    InstallAsioHost(&host);
    {
        CSynth engine;
        RampAsioOut* out = nullptr;
        {
            GraphEvent event;
            out = AddToRoot<RampAsioOut>(engine, PlainSymbol(160), &m_log, "out");
            out->m_selected = 0;
            engine.m_pAsioOut = out;
        }
        // As a schematic window taking the focus does: CSynth::StartAsio.
        host.SetAsioSynth(&engine);
        EXPECT_EQ(CSynth::GetAudioState(), CSynth::kAudioAsio);
        EXPECT_EQ(host.GetAsioSynth(), &engine);
        // Opened after the engine has become the driven one, so the file can start with the first
        // frame that the engine renders.
        render->OpenGate();
        ASSERT_TRUE(render->WaitUntilWritten(10s)) << render->GetError();
        EXPECT_EQ(out->m_firstPosition.load(), -256);
    }
    // The engine left the host as it went.
    EXPECT_EQ(host.GetAsioSynth(), nullptr);
    EXPECT_EQ(host.GetAsioOutputCount(), 0);
    InstallAsioHost(&m_hosts->asio);

    const std::vector<int16_t> left = WaveLeftChannel(ReadFileBytes(path));
    ASSERT_EQ(left.size(), size_t(kFrames));
    // The sample is the ramp value times 32767.49999 with the fraction dropped: frame 1 gives
    // 127.998 and so 127, frame 128 gives 16383.75 and so 16383. Checking from frame 0 also shows
    // that the block at position -256 is written and not skipped.
    for (int64_t k = 0; k < kFrames; ++k)
        ASSERT_EQ(left[size_t(k)], int16_t(int64_t(double(RampAsioOut::Value(k)) * 32767.49999))) << k;
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

TEST_F(AsioHostThreads, AnEngineDeletedWhileItDrivesAsioLeavesAudioStoppedForTheNext)
{
    const ManualDriver driver = std::make_shared<CManualAsioDriver>();
    std::vector<CAsioDriverList::Entry> drivers = {CAsioDriverList::Kept(driver)};
    CAsioHost host(std::make_unique<CAsioDriverList>(std::move(drivers)), EngineAudioEntries());
    InstallAsioHost(&host);
    // The stand-alone program compiles an engine's own section when its
    // audio starts from silence.
    g_bExportedProduct = 1;
    g_bStandaloneApp = 1;
    // Gives an engine an ASIO Out that selects driver 0. The graph event closes when the lambda
    // returns, before the engine is started.
    auto addOut = [this](CSynth& engine, const std::string& name) {
        GraphEvent event;
        auto* out = AddToRoot<AsioOutDouble>(engine, PlainSymbol(160), &m_log, name);
        out->m_selected = 0;
        engine.m_pAsioOut = out;
    };
    {
        CSynth a;
        addOut(a, "out A");
        a.StartAsio(false);
        ASSERT_EQ(CSynth::GetAudioState(), CSynth::kAudioAsio);
        ASSERT_TRUE(driver->IsRunning());
    }
    // The audio state is static and shared by the engines, so the destructor of A has to reset it.
    // If it still said ASIO, B's start would not count as a start from silence.
    EXPECT_EQ(CSynth::GetAudioState(), CSynth::kAudioStopped);
    EXPECT_FALSE(driver->IsRunning());
    {
        CSynth b;
        addOut(b, "out B");
        {
            GraphEvent event;
            b.AddVoiceSource(AddToRoot<DoubleInst>(b, PlainSymbol(), &m_log, "voices"));
        }
        // Building the graph may log calls of its own. After clearing, the one rebuild expected
        // below can come from the start alone.
        m_log.Clear();
        b.StartAsio(false);
        EXPECT_EQ(m_log.Starting("voices.RebuildVoiceLinks"), Lines{"voices.RebuildVoiceLinks"})
            << "the start compiles B's section";
        EXPECT_EQ(CSynth::GetAudioState(), CSynth::kAudioAsio);
        EXPECT_TRUE(driver->IsRunning());
    }
    EXPECT_EQ(CSynth::GetAudioState(), CSynth::kAudioStopped);
    InstallAsioHost(&m_hosts->asio);
}

TEST_F(AsioHostThreads, ShuttingDownClosesTheDriverAndEndsTheList)
{
    const ManualDriver driver = std::make_shared<CManualAsioDriver>();
    MakeHost({driver});
    ASSERT_EQ(m_host->AsioHostCommand(1, 0), kAsioOk);
    driver->ClearCalls();
    // Shutting down also closes an open driver, with no separate stop beforehand. Afterwards the
    // list is empty: the count is 0, index 0 is out of range, and both ways of opening a driver
    // fail.
    EXPECT_EQ(m_host->AsioHostCommand(5), 0);
    EXPECT_EQ(Methods(*driver), "stop disposeBuffers");
    EXPECT_EQ(m_host->AsioHostCommand(7), 0);
    char name[kAsioDriverNameSize] = "";
    EXPECT_EQ(m_host->AsioHostCommand(8, 0, reinterpret_cast<intptr_t>(name)), -1);
    EXPECT_STREQ(name, "Out Of Range");
    EXPECT_EQ(m_host->AsioHostCommand(1, 0), -1);
    EXPECT_FALSE(Start());
}

TEST_F(AsioHostThreads, OpeningAgainClosesTheOpenDriverFirst)
{
    const ManualDriver first = std::make_shared<CManualAsioDriver>("Dummy 2x2", 2, 2);
    const ManualDriver second = std::make_shared<CManualAsioDriver>("Dummy 8x8", 8, 8);
    MakeHost({first, second});
    ASSERT_EQ(m_host->AsioHostCommand(1, 0), kAsioOk);
    first->ClearCalls();
    // The first open cut the channels in use to the first driver's.
    m_host->AsioHostCommand(15, 0xFF, 0xFF);
    ASSERT_EQ(m_host->AsioHostCommand(1, 1), kAsioOk);
    // The host closes the first driver by itself when another is opened; no stop command was
    // given.
    EXPECT_EQ(Methods(*first), "stop disposeBuffers");
    EXPECT_TRUE(second->IsRunning());
    EXPECT_EQ(m_host->GetAsioInputCount(), 8);
}

} // namespace
