#include "components/io/midi/MidiDevices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/io/VoiceTestSupport.h"
#include "engine/MidiDevices.h"
#include "engine/Synth.h"

using namespace io_test;

namespace {

using Lines = std::vector<std::string>;

DWORD Packed(int status, int channel, int data1, int data2)
{
    return DWORD(status | channel) | DWORD(data1) << 8 | DWORD(data2) << 16;
}

// The MIDI kit is installed per test, which the harness's graph-mutex hold
// would forbid: every suite here takes the mutex itself (MidiWorld).
class MidiDevicesThreads : public MidiWorld {};

// Lists, availability and output.

TEST_F(MidiDevicesThreads, ListsShowTheDevicesAndTheKitsErrorText)
{
    auto* midiIn = Make<CInstMidiIn>(144);
    auto* midiOut = Make<CInstMidiOut>(330);
    ASSERT_EQ(midiIn->GetItemCount(), 6);
    ASSERT_EQ(midiOut->GetItemCount(), 5);
    const struct {
        CInstMidiDeviceBase* inst;
        int item;
        const char* text; // null: the kit's error text
        bool unavailable;
    } cases[] = {
        {midiIn, 0, "PC Keyboard", false}, {midiIn, 1, "In 0", false}, {midiIn, 2, nullptr, true},
        {midiIn, 3, "In 2", false},        {midiIn, 5, "In 4", false}, {midiOut, 0, "Out 0", false},
        {midiOut, 2, "Out 2", false},      {midiOut, 3, nullptr, true}, {midiOut, 4, "Out 4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const CString text = c.inst->GetItemText(c.item);
        if (c.text) {
            EXPECT_EQ(text, c.text);
        } else {
            EXPECT_FALSE(text.IsEmpty());
            EXPECT_EQ(text.Find("In 1") >= 0 || text.Find("Out 3") >= 0, true) << text.GetString();
        }
        EXPECT_EQ(c.inst->IsItemUnavailable(c.item), c.unavailable);
    }
    // A failed device cannot be selected by a click.
    midiOut->ToggleItem(3);
    EXPECT_FALSE(midiOut->IsItemSelected(3));
    EXPECT_EQ(midiIn->GetEmptyListText(), "<no devices>");
    EXPECT_EQ(midiIn->GetTypeName(), "MIDI In");
    EXPECT_EQ(midiOut->GetTypeName(), "MIDI Out");
}

TEST_F(MidiDevicesThreads, PcKeyboardBelongsToOneMidiIn)
{
    auto* first = Make<CInstMidiIn>(144);
    auto* second = Make<CInstMidiIn>(144);
    first->ToggleItem(0);
    EXPECT_TRUE(first->IsItemSelected(0));
    EXPECT_TRUE(Engine().HasPcKeyboardMidi());
    EXPECT_TRUE(second->IsItemUnavailable(0));
    second->ToggleItem(0);
    EXPECT_FALSE(second->IsItemSelected(0));
    // A click on its own selected item deselects it.
    first->ToggleItem(0);
    EXPECT_FALSE(first->IsItemSelected(0));
    EXPECT_FALSE(Engine().HasPcKeyboardMidi());
    EXPECT_FALSE(second->IsItemUnavailable(0));
}

// Devices 0 and 2 selected: a note-on on channel 1 goes to both on device
// channel 0; a device another MIDI Out uses is unavailable to this one.
TEST_F(MidiDevicesThreads, MidiOutSendsToEverySelectedDevice)
{
    auto* midiOut = Make<CInstMidiOut>(330);
    auto* other = Make<CInstMidiOut>(330);
    EXPECT_EQ(midiOut->SelectItem(0), 0);
    EXPECT_EQ(midiOut->SelectItem(2), 2);
    EXPECT_TRUE(other->IsItemUnavailable(2));
    other->ToggleItem(2);
    EXPECT_FALSE(other->IsItemSelected(2));
    midiOut->L2R_MidiEvent(0, 144, 1, 60, 100, 0);
    EXPECT_EQ(m_loop.GetSent(0), std::vector<DWORD>{Packed(0x90, 0, 60, 100)});
    EXPECT_TRUE(m_loop.GetSent(1).empty());
    EXPECT_EQ(m_loop.GetSent(2), std::vector<DWORD>{Packed(0x90, 0, 60, 100)});
    EXPECT_EQ(Engine().m_midiOutUsers[0], midiOut);
    // Unlinked, the slots are free; relinked, the devices are taken again.
    midiOut->UnlinkAll();
    EXPECT_EQ(Engine().m_midiOutUsers[0], nullptr);
    EXPECT_FALSE(other->IsItemUnavailable(2));
    midiOut->RelinkAll();
    EXPECT_EQ(Engine().m_midiOutUsers[2], midiOut);
    EXPECT_TRUE(midiOut->IsItemSelected(0));
}

TEST_F(MidiDevicesThreads, FailingOpensAndStoredIndicesBeyondTheList)
{
    auto* midiOut = Make<CInstMidiOut>(330);
    EXPECT_EQ(midiOut->SelectItem(4), -1);
    EXPECT_EQ(midiOut->GetSelectedCount(), 0);
    EXPECT_EQ(midiOut->SelectItem(7), -1);
    // A stored selection: device 1 and an index beyond the list.
    std::vector<BYTE> bytes = Saved(*midiOut);
    bytes.resize(bytes.size() - sizeof(int32_t));
    Put<int32_t>(bytes, 2);
    Put<int32_t>(bytes, 1);
    Put<int32_t>(bytes, 40);
    Load(*midiOut, bytes);
    EXPECT_TRUE(midiOut->IsItemSelected(1));
    EXPECT_FALSE(midiOut->IsItemSelected(40));
    EXPECT_EQ(midiOut->GetSelectedCount(), 1);
    // Without an engine nothing can be selected.
    CInstMidiOut loose(nullptr, nullptr, ::GetSymbol(330), 0, 0);
    EXPECT_EQ(loose.SelectItem(0), -1);
}

// ---------------------------------------------------------------------------
// Input devices: opening one starts the kit's input thread.

// A note from input device 3 leaves output 0 with the channel counted from 1.
TEST_F(MidiDevicesThreads, InputReachesOutputZeroWithChannelPlusOne)
{
    auto* midiIn = Make<CInstMidiIn>(144);
    MidiRecorder* recorder = Recorder(midiIn);
    EXPECT_EQ(midiIn->SelectItem(4), 4);
    EXPECT_EQ(Engine().m_midiInUsers[3], midiIn);
    m_loop.Inject(3, Packed(0x90, 2, 60, 100));
    m_loop.Inject(3, Packed(0x80, 15, 60, 0));
    WaitForDeliveries();
    EXPECT_EQ(recorder->Log(), (Lines{"144 3 60 100", "128 16 60 0"}));
}

TEST_F(MidiDevicesThreads, SelectionOpensAndReopens)
{
    auto* midiIn = Make<CInstMidiIn>(144);
    auto* other = Make<CInstMidiIn>(144);
    MidiRecorder* recorder = Recorder(midiIn);
    // A device that fails to open is not selected.
    EXPECT_EQ(midiIn->SelectItem(5), -1);
    EXPECT_FALSE(midiIn->IsItemSelected(5));
    // A failed-capabilities device cannot be selected by a click.
    midiIn->ToggleItem(2);
    EXPECT_FALSE(midiIn->IsItemSelected(2));

    midiIn->ToggleItem(1);
    ASSERT_TRUE(midiIn->IsItemSelected(1));
    EXPECT_TRUE(other->IsItemUnavailable(1));
    midiIn->ToggleItem(1);
    EXPECT_FALSE(midiIn->IsItemSelected(1));
    EXPECT_EQ(Engine().m_midiInUsers[0], nullptr);
    // Closed by the engine meanwhile: selecting again reopens it.
    CloseMidiInDevices();
    midiIn->ToggleItem(1);
    EXPECT_TRUE(midiIn->IsItemSelected(1));
    ASSERT_NE(GetMidiInDevice(0), nullptr);
    m_loop.Inject(0, Packed(0x90, 0, 64, 90));
    WaitForDeliveries();
    EXPECT_EQ(recorder->Log(), Lines{"144 1 64 90"});

    // Unlink frees the slot, relink reopens.
    midiIn->UnlinkAll();
    EXPECT_EQ(Engine().m_midiInUsers[0], nullptr);
    midiIn->RelinkAll();
    EXPECT_EQ(Engine().m_midiInUsers[0], midiIn);
    // The engine deselects a device it cannot reopen.
    midiIn->DeselectDevice(0);
    EXPECT_FALSE(midiIn->IsItemSelected(1));
}

} // namespace
