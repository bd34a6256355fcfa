/*
 * Drives the MIDI kit through a loopback in place of real hardware and checks what comes out at
 * the far end. A test adds named devices to the loopback, builds input or output objects on their
 * index, and opens them. Output is checked by sending through an object and reading back what the
 * loopback holds for that device. Input is injected into the loopback and reaches the object's
 * receiver on the kit's input thread, so a test waits for delivery before it reads results. Input
 * needs an open and then a start of recording. Receivers that block or count their live instances
 * show how closing, replacing and releasing behave while messages are in flight.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/graph/MidiShortMessage.h"
#include "platform/midi/MidiKit.h"
#include "platform/midi/MidiLoopback.h"
#include "platform/midi/RecordingReceiver.h"
#include "platform/win32/Locks.h"

namespace {

using midi::CMIDIInDevice;
using midi::CMIDILoopback;
using midi::CMIDIOutDevice;
using Failure = CMIDILoopback::Failure;

// The kit is installed and shut down without the graph mutex (a delivery may
// be waiting for it), so these release the hold the harness keeps around the
// tests of suites that start no threads.
CMIDILoopback InstallLoopback()
{
    pf::GraphMutexReleaseScope unlocked;
    return midi::InstallLoopbackKit();
}

// Each test gets its own fixture object, so the member initializer installs a fresh, empty kit
// before the body runs and TearDown shuts it down after the body's device objects are gone.
class MidiKit : public ::testing::Test {
protected:
    void TearDown() override
    {
        pf::GraphMutexReleaseScope unlocked;
        midi::ShutDownKit();
    }

    // A test that installs another kit must assign the new handle here, so that the devices it
    // adds next and the output it reads belong to that kit.
    CMIDILoopback m_loop = InstallLoopback();
};

// The tests that open an input device, which starts the kit's input thread.
class MidiKitThreads : public MidiKit {};

// ---------------------------------------------------------------------------
// Failures

template <class Device>
void OpenChecked(Device& device)
{
    // A failed Open must leave the object closed. The bare throw passes the same exception on, so
    // FailureOf can still tell its type and text.
    try {
        device.Open();
    } catch (...) {
        EXPECT_FALSE(device.IsOpen());
        throw;
    }
    EXPECT_TRUE(device.IsOpen());
}

// The steps from here on share one signature so that the failure table can point to them. Results
// are discarded, since only the exception counts.
void InCaps(UINT device)
{
    CMIDIInDevice::GetDevCaps(device);
}

void OutCaps(UINT device)
{
    CMIDIOutDevice::GetDevCaps(device);
}

void InConstruct(UINT device)
{
    CMIDIInDevice object(device, std::make_shared<CRecordingReceiver>());
}

void OutConstruct(UINT device)
{
    CMIDIOutDevice object(device);
}

void InOpen(UINT device)
{
    CMIDIInDevice object(device, std::make_shared<CRecordingReceiver>());
    OpenChecked(object);
}

void OutOpen(UINT device)
{
    CMIDIOutDevice object(device);
    OpenChecked(object);
}

// Both objects can be built on the same device number. The refusal is expected from the second
// Open, while the first object is still in scope and holds the device.
void InOpenTwice(UINT device)
{
    CMIDIInDevice first(device, std::make_shared<CRecordingReceiver>());
    CMIDIInDevice second(device, std::make_shared<CRecordingReceiver>());
    first.Open();
    OpenChecked(second);
}

void OutOpenTwice(UINT device)
{
    CMIDIOutDevice first(device);
    CMIDIOutDevice second(device);
    first.Open();
    OpenChecked(second);
}

// Recording without an open raises an exception, whereas sending on an unopened output is silently
// ignored.
void InRecordUnopened(UINT device)
{
    CMIDIInDevice object(device, std::make_shared<CRecordingReceiver>());
    object.StartRecording();
}

// The status is in the low byte: 0x93 is a note on, then note 0x3C (60) and velocity 0x64 (100).
void OutSendNote(UINT device)
{
    CMIDIOutDevice object(device);
    object.Open();
    object.SendShortMessage(0x643C93);
}

// 0xF0 begins a system exclusive message, which has no fixed length and so cannot be a short
// message. The device itself works; the refusal is for the message.
void OutSendSystemExclusive(UINT device)
{
    CMIDIOutDevice object(device);
    object.Open();
    object.SendShortMessage(0xF0);
}

// Runs the step and names the exception it raised with its text; empty when
// it raised none.
std::string FailureOf(const std::function<void(UINT)>& step, UINT device)
{
    // Only the kit's two exception types are turned into text. Any other exception leaves this
    // function and fails the test.
    try {
        step(device);
    } catch (const midi::CMIDIInException& e) {
        return std::string("CMIDIInException: ") + e.GetErrorMessage().GetString();
    } catch (const midi::CMIDIOutException& e) {
        return std::string("CMIDIOutException: ") + e.GetErrorMessage().GetString();
    }
    return "";
}

struct FailureCase {
    Failure failure; // of device 1, "Broken", in both directions; device 0, "Fine", never fails
    void (*step)(UINT device);
    // The test adds two devices in each direction, so 0 and 1 exist and 2 is the first index past
    // the end.
    UINT device;
    // Compared whole with the text from FailureOf, so it begins with the exception's type, a colon
    // and a space.
    const char* raised;
};

// Rows with a failure use device 1, which is set up to fail that way. Rows with Failure::None use
// a step that is wrong in itself or an index that does not exist.
const FailureCase kFailureCases[] = {
    {Failure::Caps, InCaps, 1, "CMIDIInException: MIDI input device 1 (Broken) does not tell its capabilities."},
    {Failure::Caps, OutCaps, 1, "CMIDIOutException: MIDI output device 1 (Broken) does not tell its capabilities."},
    {Failure::Construction, InConstruct, 1, "CMIDIInException: MIDI input device 1 (Broken) cannot be set up."},
    {Failure::Construction, OutConstruct, 1, "CMIDIOutException: MIDI output device 1 (Broken) cannot be set up."},
    {Failure::Open, InOpen, 1, "CMIDIInException: MIDI input device 1 (Broken) refuses to open."},
    {Failure::Open, OutOpen, 1, "CMIDIOutException: MIDI output device 1 (Broken) refuses to open."},
    {Failure::Send, OutSendNote, 1, "CMIDIOutException: MIDI output device 1 (Broken) refuses the message."},
    {Failure::None, InCaps, 2, "CMIDIInException: There is no MIDI input device 2."},
    {Failure::None, InConstruct, 2, "CMIDIInException: There is no MIDI input device 2."},
    {Failure::None, OutCaps, 2, "CMIDIOutException: There is no MIDI output device 2."},
    {Failure::None, OutConstruct, 2, "CMIDIOutException: There is no MIDI output device 2."},
    {Failure::None, InOpenTwice, 0, "CMIDIInException: MIDI input device 0 is already open."},
    {Failure::None, OutOpenTwice, 0, "CMIDIOutException: MIDI output device 0 is already open."},
    {Failure::None, InRecordUnopened, 0, "CMIDIInException: MIDI input device 0 is not open."},
    {Failure::None, OutSendSystemExclusive, 0, "CMIDIOutException: MIDI output device 0: 000000F0 is not a short message."},
};

TEST_F(MidiKitThreads, EachFailureRaisesTheDirectionsExceptionWithItsText)
{
    for (const FailureCase& c : kFailureCases) {
        SCOPED_TRACE(c.raised);
        // Devices are appended to the lists, so without a new kit the second row's devices would
        // become 2 and 3, and device 1 would keep the first row's failure.
        m_loop = InstallLoopback();
        m_loop.AddInDevice("Fine");
        m_loop.AddInDevice("Broken", c.failure);
        m_loop.AddOutDevice("Fine");
        m_loop.AddOutDevice("Broken", c.failure);
        EXPECT_EQ(FailureOf(c.step, c.device), c.raised);
        // The control run on device 0 shows that the failure stays with the broken device. Rows
        // with Failure::None have no such run, because their steps are expected to fail on working
        // devices too.
        if (c.failure != Failure::None) {
            EXPECT_EQ(FailureOf(c.step, 0), "") << "the same step on a device that works";
        }
    }
}

TEST_F(MidiKit, ListsTheDevicesInTheOrderTheyWereAdded)
{
    EXPECT_EQ(CMIDIInDevice::GetNumDevs(), 0u);
    m_loop.AddInDevice("Keys");
    m_loop.AddInDevice("Pads");
    m_loop.AddOutDevice("Synth");
    // The counts are asserted, not just expected, because GetDevCaps throws for an index past the
    // end of the list.
    ASSERT_EQ(CMIDIInDevice::GetNumDevs(), 2u);
    ASSERT_EQ(CMIDIOutDevice::GetNumDevs(), 1u);
    EXPECT_EQ(CMIDIInDevice::GetDevCaps(0).m_name, "Keys");
    EXPECT_EQ(CMIDIInDevice::GetDevCaps(1).m_name, "Pads");
    EXPECT_EQ(CMIDIOutDevice::GetDevCaps(0).m_name, "Synth");
}

// ---------------------------------------------------------------------------
// Output

struct SendCase {
    // Status in bits 0-7, first data byte in bits 8-15, second in bits 16-23.
    DWORD message;
    // The same message with the data bytes its status does not use set to zero and the top bit of
    // the others cleared. For 0x00C0FF90, 0xFF becomes 0x7F and 0xC0 becomes 0x40, which gives
    // 0x407F90.
    DWORD sent;
};

const SendCase kSendCases[] = {
    {0x00643C93, 0x643C93}, // note on, channel 3
    {0xAB643C93, 0x643C93}, // bits 24-31 are no part of a short message
    {0x007F12C5, 0x0012C5}, // program change: one data byte
    {0x00C0FF90, 0x407F90}, // a data byte with its top bit set would be a status byte on the wire
    {0x00123FF2, 0x123FF2}, // song position: two data bytes
    {0x00FFFFF8, 0x0000F8}, // clock: the status byte alone
};

TEST_F(MidiKit, OutputGoesToItsOwnDeviceAsNormalizedShortMessages)
{
    m_loop.AddOutDevice("Synth");
    m_loop.AddOutDevice("Drums");
    CMIDIOutDevice synth(0);
    CMIDIOutDevice drums(1);
    synth.SendShortMessage(0x643C93); // not open yet: nothing
    synth.Open();
    drums.Open();
    std::vector<DWORD> expected;
    for (const SendCase& c : kSendCases) {
        synth.SendShortMessage(c.message);
        expected.push_back(c.sent);
    }
    // A message of the core sends itself through the device.
    CMidiShortMessage(0x80, 3, 60, 0).SendMsg(drums);
    synth.Close();
    synth.SendShortMessage(0x643C93); // closed: nothing
    // Comparing the whole list also proves that the sends before Open and after Close left
    // nothing, as either would add an entry.
    EXPECT_EQ(m_loop.GetSent(0), expected);
    // Status 0x80 with channel 3 is 0x83, note 60 is 0x3C and the velocity is 0. The single entry
    // also shows that nothing sent to the synth arrived here.
    EXPECT_EQ(m_loop.GetSent(1), std::vector<DWORD>{0x003C83});
}

TEST_F(MidiKitThreads, ShutDownEmptiesTheListsAndLeavesDeviceObjectsClosed)
{
    m_loop.AddInDevice("Keys");
    m_loop.AddOutDevice("Synth");
    auto receiver = std::make_shared<CRecordingReceiver>();
    CMIDIInDevice keys(0, receiver);
    CMIDIOutDevice synth(0);
    keys.Open();
    keys.StartRecording();
    synth.Open();
    // The device objects are still alive and open here, so the shutdown has to close them itself.
    midi::ShutDownKit();
    EXPECT_EQ(CMIDIInDevice::GetNumDevs(), 0u);
    EXPECT_EQ(CMIDIOutDevice::GetNumDevs(), 0u);
    EXPECT_FALSE(keys.IsOpen());
    EXPECT_FALSE(keys.IsRecording());
    EXPECT_FALSE(synth.IsOpen());
    // The two references left are the local pointer and the one held by the keys object.
    EXPECT_EQ(receiver.use_count(), 2) << "the kit released its reference";
    // Calls on an object whose kit is gone must do nothing, neither raise nor reach the loopback.
    synth.SendShortMessage(0x643C93);
    keys.Close();
    EXPECT_TRUE(m_loop.GetSent(0).empty());
    // A kit started again does not hand the device to the old object.
    m_loop = InstallLoopback();
    m_loop.AddOutDevice("Synth");
    CMIDIOutDevice again(0);
    // The new device has the same index as the one synth was built on, yet opening it must not
    // make synth open.
    again.Open();
    EXPECT_FALSE(synth.IsOpen());
}

// ---------------------------------------------------------------------------
// Input

TEST_F(MidiKitThreads, DeliversEachDevicesMessagesInOrderWhileItRecords)
{
    for (const char* name : {"Keys", "Pads", "Pedals"})
        m_loop.AddInDevice(name);
    auto keysReceiver = std::make_shared<CRecordingReceiver>();
    auto pedalsReceiver = std::make_shared<CRecordingReceiver>();
    auto laterReceiver = std::make_shared<CRecordingReceiver>();
    CMIDIInDevice keys(0, keysReceiver);
    CMIDIInDevice pedals(2, pedalsReceiver);
    keys.Open();
    pedals.Open();
    m_loop.Inject(0, 0x000190); // open but not recording: dropped
    // Settles the dropped message before recording starts, so that it cannot be handled while the
    // device already records.
    m_loop.WaitUntilDelivered();
    keys.StartRecording();
    pedals.StartRecording();
    // Device 2 gets two interleaved streams. For note 2 it receives 0x7F0290 and then 0x0240B0.
    // Device 1 gets messages too, but no object is open on it.
    for (DWORD note = 0; note < 20; ++note) {
        m_loop.Inject(note % 3, 0x7F0090 | note << 8);
        m_loop.Inject(2, 0x0040B0 | note << 16);
    }
    // Without this wait, messages still under way could go to the receiver set on the next line.
    m_loop.WaitUntilDelivered();
    pedals.SetReceiver(laterReceiver);
    m_loop.Inject(2, 0x002040E0);
    keys.StopRecording();
    m_loop.Inject(0, 0x000290); // stopped: dropped
    m_loop.WaitUntilDelivered();

    // Built in the order of injection: 7 messages for keys (notes 0, 3 to 18) and 26 for pedals (6
    // notes and 20 controllers).
    std::vector<DWORD> keysExpected;
    std::vector<DWORD> pedalsExpected;
    for (DWORD note = 0; note < 20; ++note) {
        if (note % 3 == 0)
            keysExpected.push_back(0x7F0090 | note << 8);
        if (note % 3 == 2)
            pedalsExpected.push_back(0x7F0090 | note << 8);
        pedalsExpected.push_back(0x0040B0 | note << 16);
    }
    EXPECT_EQ(keysReceiver->Messages(), keysExpected);
    EXPECT_EQ(pedalsReceiver->Messages(), pedalsExpected);
    EXPECT_EQ(laterReceiver->Messages(), std::vector<DWORD>{0x002040E0});
    EXPECT_TRUE(keysReceiver->AllOnMidiThread());
    EXPECT_TRUE(pedalsReceiver->AllOnMidiThread());
}

// Holds its first delivery until the test lets it go on.
class CBlockingReceiver : public midi::CMIDIReceiver {
public:
    // Counts live instances in a counter owned by the test, which can thus see the destruction
    // after giving up its own pointers. The counter must outlive the receiver.
    explicit CBlockingReceiver(std::atomic<int>& alive) : m_alive(alive) { ++m_alive; }
    ~CBlockingReceiver() override { --m_alive; }

    void ReceiveMsg(DWORD message, DWORD) override
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_messages.push_back(message);
        m_entered = true;
        m_changed.notify_all();
        // Waiting releases the lock, so the test thread can enter WaitUntilEntered and GoOn
        // meanwhile. The flag is never cleared, so deliveries after GoOn pass straight through.
        m_changed.wait(lock, [&] { return m_goOn; });
    }
    void WaitUntilEntered()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // Returns at once if the delivery came first, since the flag stays set.
        m_changed.wait(lock, [&] { return m_entered; });
    }
    void GoOn()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_goOn = true;
        m_changed.notify_all();
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_messages.size();
    }

private:
    std::atomic<int>& m_alive;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<DWORD> m_messages;
    bool m_entered = false;
    bool m_goOn = false;
};

TEST_F(MidiKitThreads, ClosingNeverWaitsForADeliveryAndItsReceiverOutlivesIt)
{
    m_loop.AddInDevice("Keys");
    std::atomic<int> alive{0};
    auto receiver = std::make_shared<CBlockingReceiver>(alive);
    // Needed to reach the receiver once the shared pointers are reset. It stays valid only while
    // the held delivery keeps its reference.
    CBlockingReceiver* raw = receiver.get();
    auto device = std::make_unique<CMIDIInDevice>(0, receiver);
    device->Open();
    device->StartRecording();
    m_loop.Inject(0, 0x643C90);
    raw->WaitUntilEntered();
    // The delivery is held inside the receiver; none of this may wait for it.
    device->Close();
    device.reset();
    receiver.reset();
    m_loop.Inject(0, 0x003C80); // after the close: dropped
    EXPECT_EQ(alive, 1) << "the delivery in progress keeps its receiver";
    // This is the last use of the raw pointer: once let go, the delivery may drop the last
    // reference and destroy the receiver.
    raw->GoOn();
    m_loop.WaitUntilDelivered();
    EXPECT_EQ(alive, 0) << "released when the delivery returned";
}

// One test thread's messages: device seq % kDevices, status 0x90 | thread,
// data 1 and 2 the sequence number's two 7-bit halves.
constexpr UINT kDevices = 4;
// The thread number goes into the low four bits of the status. A higher count also needs more -1
// entries in m_last, as missing ones would be 0 and make sequence number 0 a fault.
constexpr int kInjectors = 4;
// Must stay within 14 bits (at most 16384), because the sequence number travels in two 7-bit data
// bytes.
constexpr DWORD kPerInjector = 2500;

// Thread 2 with sequence number 300 gives 0x022C92: 300 is 2 * 128 + 44, so data 1 is 0x2C and
// data 2 is 2.
DWORD StressMessage(int thread, DWORD seq)
{
    return DWORD(0x90 | thread) | (seq & 0x7F) << 8 | (seq >> 7) << 16;
}

// Checks what it gets as it gets it: its own device only, and each thread's
// sequence numbers rising.
class CStressReceiver : public midi::CMIDIReceiver {
public:
    CStressReceiver(UINT device, std::atomic<int>& alive, std::atomic<int>& faults)
        : m_device(device), m_alive(alive), m_faults(faults)
    {
        ++m_alive;
    }
    ~CStressReceiver() override { --m_alive; }

    void ReceiveMsg(DWORD message, DWORD) override
    {
        const int thread = message & 0x0F;
        // Puts the halves together again: 0x2C and 2 give 44 + 256 = 300.
        const long seq = long((message >> 8) & 0x7F) | long((message >> 16) & 0x7F) << 7;
        // Numbers must rise but may skip, since messages that arrive while the device is closed or
        // not recording are dropped. A repeated number is a fault as well.
        if (seq % kDevices != m_device || thread >= kInjectors || seq <= m_last[thread])
            ++m_faults;
        m_last[thread] = seq;
        ++m_count;
        std::this_thread::yield(); // widens the window in which the device is closed under it
    }
    int Count() const { return m_count; }

private:
    const UINT m_device;
    std::atomic<int>& m_alive;
    std::atomic<int>& m_faults;
    // Atomic because the test thread reads it while the kit's input thread does the counting.
    std::atomic<int> m_count{0};
    // Starts below zero so that sequence number 0 is accepted as a thread's first.
    long m_last[kInjectors] = {-1, -1, -1, -1};
};

TEST_F(MidiKitThreads, ManyInjectingThreadsWhileReceiversAreOpenedClosedAndReleased)
{
    // All devices have the same name; they are told apart by index alone.
    for (UINT d = 0; d < kDevices; ++d)
        m_loop.AddInDevice("Keys");
    // The counters are declared ahead of the receivers and threads that hold references to them,
    // so they are destroyed last.
    std::atomic<int> alive{0};
    std::atomic<int> faults{0};
    std::atomic<int> injectorsLeft{kInjectors};
    std::vector<std::thread> injectors;
    for (int t = 0; t < kInjectors; ++t)
        injectors.emplace_back([&, t] {
            for (DWORD seq = 0; seq < kPerInjector; ++seq)
                m_loop.Inject(seq % kDevices, StressMessage(t, seq));
            --injectorsLeft;
        });
    // The GUI side: devices come and go in three ways while messages flow.
    for (int round = 0; round < 300 || injectorsLeft > 0; ++round) {
        // Devices repeat every 4 rounds and the ways of closing every 3, so 12 rounds cover each
        // pairing and 300 rounds cover each 25 times. The loop goes on past 300 while an injector
        // is still running.
        const UINT device = UINT(round) % kDevices;
        auto receiver = std::make_shared<CStressReceiver>(device, alive, faults);
        auto object = std::make_unique<CMIDIInDevice>(device, receiver);
        object->Open();
        object->StartRecording();
        std::this_thread::yield();
        switch (round % 3) {
        case 0: // close, then release the receiver
            object->Close();
            receiver.reset();
            object.reset();
            break;
        // The object is destroyed without a Close, so its destructor has to close the device.
        case 1: // release the receiver while open, then stop and destroy
            receiver.reset();
            object->StopRecording();
            object.reset();
            break;
        default: // hand the device to another receiver, then destroy
            // The new receiver has no pointer in the test, so only the device side keeps it alive,
            // and destroying the object must release it.
            object->SetReceiver(std::make_shared<CStressReceiver>(device, alive, faults));
            receiver.reset();
            object.reset();
            break;
        }
    }
    for (std::thread& t : injectors)
        t.join();
    // Comes after the joins, so no message can follow the ones it waits for, and no delivery still
    // holds a receiver when the count is checked.
    m_loop.WaitUntilDelivered();
    EXPECT_EQ(alive, 0) << "every receiver was released";

    // With the devices open and nothing else going on, nothing is lost.
    std::vector<std::shared_ptr<CStressReceiver>> receivers;
    std::vector<std::unique_ptr<CMIDIInDevice>> objects;
    // New receivers are needed here, because the sequence numbers begin at 0 again and an earlier
    // receiver would take them for out of order.
    for (UINT d = 0; d < kDevices; ++d) {
        receivers.push_back(std::make_shared<CStressReceiver>(d, alive, faults));
        objects.push_back(std::make_unique<CMIDIInDevice>(d, receivers.back()));
        objects.back()->Open();
        objects.back()->StartRecording();
    }
    for (DWORD seq = 0; seq < 400; ++seq)
        m_loop.Inject(seq % kDevices, StressMessage(0, seq));
    m_loop.WaitUntilDelivered();
    for (UINT d = 0; d < kDevices; ++d)
        EXPECT_EQ(receivers[d]->Count(), 100);
    // Covers both phases, as all the receivers share the one counter.
    EXPECT_EQ(faults, 0) << "a message reached another device's receiver or came out of order";
}

} // namespace
