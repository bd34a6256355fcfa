// The program's MIDI devices: the input and output devices of the MIDI kit
// (platform/midi/MidiKit.h), opened by device index on behalf of the MIDI In
// and MIDI Out components of the engine whose schematic window has the focus.
//
// Program-wide, indexed by device index 0..kMidiDeviceSlots - 1: the input
// device objects, their receivers and the output device objects; an entry is
// null while its device is closed. Devices from index kMidiDeviceSlots on are
// never opened.
//
// Threads and locks:
// - Opening and closing run on the GUI thread; the input tables are touched
//   there only.
// - Input arrives on the kit's input thread. Each message enters the graph
//   with the graph mutex held (CSynthMidiReceiver::ReceiveMsg takes it around
//   CSynth::OnMidiIn), never the engine mutex, which a MIDI Events handler
//   would hold through its sleeps.
// - A receiver is released, never deleted, when its device closes: the kit
//   holds a reference for each delivery, so closing never waits for the MIDI
//   thread. A released receiver is detached from its engine first (under the
//   graph mutex), and the engine's destructor detaches those still bound to
//   it, so a message that arrives late reaches nothing.
// - The output table has a lock of its own: SendMidiOut runs on whatever
//   thread pushes MIDI to a MIDI Out component. It is taken after the graph
//   mutex and before the kit's lock.
#pragma once

#include <memory>

#include "platform/mfc/Types.h"
#include "platform/midi/MidiKit.h"

class CSynth;

// ---------------------------------------------------------------------------
// CSynthMidiReceiver: gets the short messages of one input device and hands
// the channel messages to the engine it was opened for.
class CSynthMidiReceiver : public midi::CMIDIReceiver {
public:
    // Bound to no engine, device index -1.
    CSynthMidiReceiver() = default;
    CSynthMidiReceiver(CSynth* engine, int deviceIndex) : m_pSynth(engine), m_deviceIndex(deviceIndex) {}

    // Unpacks the message; note off (128), note on (144), control change
    // (176), channel pressure (208) and pitch bend (224) go to the engine's
    // OnMidiIn under the graph mutex; polyphonic pressure (160), program
    // change (192) and system messages are dropped, as is everything once
    // the receiver is detached. [midi]
    void ReceiveMsg(DWORD message, DWORD timeStamp) override;

    // Unbinds the receiver from its engine; a delivery in progress finishes
    // first (it holds the graph mutex). [gui]
    void Detach();

    // (graph lock held) [any]
    CSynth* GetSynth() const { return m_pSynth; }
    int GetDeviceIndex() const { return m_deviceIndex; }

private:
    CSynth* m_pSynth = nullptr; // written and read under the graph mutex
    const int m_deviceIndex = -1;
};

// ---------------------------------------------------------------------------
// Opening and closing

// Opens input device `index` for the engine and starts receiving. True when
// it is open, also when it was open already (for whichever engine); false
// for an index outside 0..99 (without asking the kit), one not below the
// kit's device count, or a device that fails to open (the entries are
// cleared and nothing is shown). A device object that cannot be made raises
// the kit's CMIDIInException, leaving both entries clear. [gui]
bool OpenMidiIn(CSynth* engine, int index);

// The same for output device `index`; a device object that cannot be made
// raises CMIDIOutException, leaving the entry clear. [gui]
bool OpenMidiOut(CSynth* engine, int index);

// Stop, close and delete every input device object, detach and release its
// receiver; every entry is clear after it. Never waits for a delivery. [gui]
void CloseMidiInDevices();
// Close and delete every output device object. [gui]
void CloseMidiOutDevices();

// Closes every device, then, with an engine, opens the input and output
// devices its MIDI In and MIDI Out components selected (engine user tables,
// devices below the kit's counts); none for an engine that holds its
// schematic back. A device object that cannot be made makes
// its component deselect the device (DeselectDevice) and the rest are still
// opened. Called when a schematic window gains the focus, and with null at
// application exit. [gui]
void OpenMidiDevices(CSynth* engine);

// Sends the short message (status command 128-224, channel 0-15, two data
// bytes) to output device `index`; false when that device is not open, the
// command or channel is outside those ranges (they share the status byte),
// or sending failed (the kit's error text is not shown). [any]
bool SendMidiOut(int index, int status, int channel, int data1, int data2);

// Detaches every receiver in the table that is bound to the engine; its
// destructor calls it. (graph lock held) [gui]
void DetachMidiReceivers(CSynth* engine);

// ---------------------------------------------------------------------------
// The tables, for the shell's diagnostics and the tests; null when closed or
// for an index outside 0..99. [gui]
midi::CMIDIInDevice* GetMidiInDevice(int index);
CSynthMidiReceiver* GetMidiReceiver(int index);
midi::CMIDIOutDevice* GetMidiOutDevice(int index);
