#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include <unistd.h>

#include "platform/midi/MidiKit.h"
#include "platform/midi/RecordingReceiver.h"
#include "platform/win32/Locks.h"

namespace {

using midi::CMIDIInDevice;
using midi::CMIDIOutDevice;

bool MachineHasSequencer()
{
    return access("/dev/snd/seq", R_OK | W_OK) == 0;
}

// The kit is started and shut down without the graph mutex (a delivery may
// be waiting for it), so the suite releases the hold the harness keeps
// around the tests of suites that start no threads.
class AlsaSequencer : public ::testing::Test {
protected:
    void TearDown() override
    {
        pf::GraphMutexReleaseScope unlocked;
        midi::ShutDownKit();
    }
};

// The round trip runs the kit's input thread.
class AlsaSequencerThreads : public AlsaSequencer {};

// Starts the kit on the sequencer device and gives what it printed.
std::string OutputOfStart(const char* sequencerDevice)
{
    pf::GraphMutexReleaseScope unlocked;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    midi::StartSequencerKit(sequencerDevice);
    return ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
}

TEST_F(AlsaSequencer, WithoutASequencerTheListsAreEmptyAndNothingIsPrinted)
{
    std::vector<const char*> devices = {"/nonexistent/snd/seq"};
    if (!MachineHasSequencer())
        devices.push_back("/dev/snd/seq"); // the program's own start, on this machine
    for (const char* device : devices) {
        SCOPED_TRACE(device);
        EXPECT_EQ(OutputOfStart(device), "");
        EXPECT_EQ(CMIDIInDevice::GetNumDevs(), 0u);
        EXPECT_EQ(CMIDIOutDevice::GetNumDevs(), 0u);
        EXPECT_THROW(CMIDIInDevice::GetDevCaps(0), midi::CMIDIInException);
        EXPECT_THROW(CMIDIOutDevice(0), midi::CMIDIOutException);
    }
}

// The index of the first device of the direction named like the kernel's
// MIDI Through port, or -1.
template <class Device>
int FindThroughPort()
{
    for (UINT i = 0; i < Device::GetNumDevs(); ++i)
        if (Device::GetDevCaps(i).m_name.Find("Midi Through") == 0)
            return int(i);
    return -1;
}

TEST_F(AlsaSequencerThreads, MessagesGoRoundThroughTheSequencer)
{
    if (!MachineHasSequencer())
        GTEST_SKIP() << "no /dev/snd/seq";
    midi::StartSequencerKit();
    // The MIDI Through client (snd-seq-dummy) sends on what our output port
    // sends it to our input port.
    const int in = FindThroughPort<CMIDIInDevice>();
    const int out = FindThroughPort<CMIDIOutDevice>();
    if (in < 0 || out < 0)
        GTEST_SKIP() << "no Midi Through port (snd-seq-dummy)";
    auto receiver = std::make_shared<CRecordingReceiver>();
    CMIDIInDevice input(static_cast<UINT>(in), receiver);
    CMIDIOutDevice output(static_cast<UINT>(out));
    input.Open();
    input.StartRecording();
    output.Open();
    const std::vector<DWORD> sent = {0x643C93, 0x003C83, 0x0A07B0, 0x0512C0, 0x402000E1};
    for (DWORD message : sent)
        output.SendShortMessage(message);
    ASSERT_TRUE(receiver->WaitFor(sent.size(), std::chrono::seconds(30)));
    EXPECT_EQ(receiver->Messages(), (std::vector<DWORD>{0x643C93, 0x003C83, 0x0A07B0, 0x12C0, 0x2000E1}));
    EXPECT_TRUE(receiver->AllOnMidiThread());
}

} // namespace
