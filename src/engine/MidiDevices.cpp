#include "engine/MidiDevices.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "core/graph/MidiShortMessage.h"
#include "engine/EngineNeighbours.h"
#include "engine/Synth.h"
#include "platform/win32/Locks.h"

namespace {

using GraphLock = std::lock_guard<pf::RankedRecursiveMutex>;
constexpr int kSlots = CSynth::kMidiDeviceSlots;

// The three program-wide tables. The input tables belong to the GUI thread;
// the output table to whoever holds its lock.
struct CMidiDeviceTables {
    std::array<std::unique_ptr<midi::CMIDIInDevice>, kSlots> in;
    std::array<std::shared_ptr<CSynthMidiReceiver>, kSlots> receivers;
    std::array<std::unique_ptr<midi::CMIDIOutDevice>, kSlots> out;
    std::mutex outLock;
};

CMidiDeviceTables& Tables()
{
    // Never destroyed: a device object still open at exit would close itself
    // through a kit that static destruction may already have ended.
    static auto* tables = new CMidiDeviceTables;
    return *tables;
}

bool IsSlot(int index)
{
    return index >= 0 && index < kSlots;
}

// The commands a device's input passes on to the graph.
bool IsPassedCommand(int command)
{
    switch (command) {
    case 0x80: // note off
    case 0x90: // note on
    case 0xB0: // control change
    case 0xD0: // channel pressure
    case 0xE0: // pitch bend
        return true;
    default:
        return false;
    }
}

// A command of a channel message (128 note off to 224 pitch bend). Status
// and channel share one byte, so anything else would send another message:
// a channel of -1 (a component's channel 0) turns a note into a system
// reset.
bool IsChannelCommand(int status)
{
    return status >= 0x80 && status <= 0xE0 && (status & 0x0F) == 0;
}

// Stops and closes the device object of an input entry and releases its
// receiver, detached first, so that a delivery still under way reaches
// nothing; both entries are clear after it.
void CloseMidiInEntry(int index)
{
    CMidiDeviceTables& tables = Tables();
    if (std::unique_ptr<midi::CMIDIInDevice>& device = tables.in[index]) {
        device->StopRecording();
        device->Close();
        device.reset();
    }
    if (std::shared_ptr<CSynthMidiReceiver>& receiver = tables.receivers[index]) {
        receiver->Detach();
        receiver.reset();
    }
}

} // namespace

// ===========================================================================
// CSynthMidiReceiver
// ===========================================================================

void CSynthMidiReceiver::ReceiveMsg(DWORD message, DWORD timeStamp)
{
    const CMidiShortMessage msg(message, timeStamp);
    if (!IsPassedCommand(msg.GetCommand()))
        return;
    GraphLock graph(pf::GraphMutex());
    if (m_pSynth)
        m_pSynth->OnMidiIn(m_deviceIndex, msg.GetCommand(), msg.GetChannel(), msg.GetData1(), msg.GetData2());
}

void CSynthMidiReceiver::Detach()
{
    GraphLock graph(pf::GraphMutex());
    m_pSynth = nullptr;
}

void DetachMidiReceivers(CSynth* engine)
{
    GraphLock graph(pf::GraphMutex());
    for (const std::shared_ptr<CSynthMidiReceiver>& receiver : Tables().receivers)
        if (receiver && receiver->GetSynth() == engine)
            receiver->Detach();
}

void CSynth::OnMidiIn(int deviceIndex, int status, int channel, int data1, int data2)
{
    if (deviceIndex < 0 || deviceIndex >= kMidiDeviceSlots || IsHeld())
        return;
    if (CMidiInBase* user = m_midiInUsers[deviceIndex])
        user->SendMidiMessage(status, channel + 1, data1, data2);
}

// ===========================================================================
// Opening and closing
// ===========================================================================

bool OpenMidiIn(CSynth* engine, int index)
{
    if (!IsSlot(index) || UINT(index) >= midi::CMIDIInDevice::GetNumDevs())
        return false;
    CMidiDeviceTables& tables = Tables();
    if (tables.receivers[index])
        return true;
    auto receiver = std::make_shared<CSynthMidiReceiver>(engine, index);
    tables.receivers[index] = receiver;
    std::unique_ptr<midi::CMIDIInDevice>& device = tables.in[index];
    if (!device) {
        try {
            device = std::make_unique<midi::CMIDIInDevice>(UINT(index), receiver);
        } catch (const midi::CMIDIInException&) {
            // A receiver left behind would make the next open answer true
            // with no device behind it.
            tables.receivers[index].reset();
            throw;
        }
    } else {
        device->SetReceiver(receiver);
    }
    try {
        device->Open();
        device->StartRecording();
    } catch (const midi::CMIDIInException&) {
        CloseMidiInEntry(index);
        return false;
    }
    return true;
}

bool OpenMidiOut(CSynth*, int index)
{
    if (!IsSlot(index) || UINT(index) >= midi::CMIDIOutDevice::GetNumDevs())
        return false;
    CMidiDeviceTables& tables = Tables();
    std::lock_guard<std::mutex> lock(tables.outLock);
    std::unique_ptr<midi::CMIDIOutDevice>& device = tables.out[index];
    if (!device)
        device = std::make_unique<midi::CMIDIOutDevice>(UINT(index));
    try {
        device->Open();
    } catch (const midi::CMIDIOutException&) {
        device.reset();
        return false;
    }
    return true;
}

void CloseMidiInDevices()
{
    for (int index = 0; index < kSlots; ++index)
        CloseMidiInEntry(index);
}

void CloseMidiOutDevices()
{
    CMidiDeviceTables& tables = Tables();
    std::lock_guard<std::mutex> lock(tables.outLock);
    for (std::unique_ptr<midi::CMIDIOutDevice>& device : tables.out)
        if (device) {
            device->Close();
            device.reset();
        }
}

void OpenMidiDevices(CSynth* engine)
{
    CloseMidiInDevices();
    CloseMidiOutDevices();
    if (!engine || engine->IsHeld())
        return;
    // The user tables and the components' selections change under it.
    GraphLock graph(pf::GraphMutex());
    const int inCount = int(std::min<UINT>(midi::CMIDIInDevice::GetNumDevs(), kSlots));
    for (int index = 0; index < inCount; ++index) {
        if (CMidiInBase* user = engine->m_midiInUsers[index]) {
            try {
                OpenMidiIn(engine, index);
            } catch (const midi::CMIDIInException&) {
                user->DeselectDevice(index);
            }
        }
    }
    const int outCount = int(std::min<UINT>(midi::CMIDIOutDevice::GetNumDevs(), kSlots));
    for (int index = 0; index < outCount; ++index) {
        if (CMidiOutBase* user = engine->m_midiOutUsers[index]) {
            try {
                OpenMidiOut(engine, index);
            } catch (const midi::CMIDIOutException&) {
                user->DeselectDevice(index);
            }
        }
    }
}

bool SendMidiOut(int index, int status, int channel, int data1, int data2)
{
    if (!IsSlot(index) || !IsChannelCommand(status) || channel < 0 || channel > 15)
        return false;
    CMidiDeviceTables& tables = Tables();
    std::lock_guard<std::mutex> lock(tables.outLock);
    if (!tables.out[index])
        return false;
    try {
        CMidiShortMessage(status, channel, data1, data2).SendMsg(*tables.out[index]);
    } catch (const midi::CMIDIOutException&) {
        return false;
    }
    return true;
}

// ===========================================================================
// The tables
// ===========================================================================

midi::CMIDIInDevice* GetMidiInDevice(int index)
{
    return IsSlot(index) ? Tables().in[index].get() : nullptr;
}

CSynthMidiReceiver* GetMidiReceiver(int index)
{
    return IsSlot(index) ? Tables().receivers[index].get() : nullptr;
}

midi::CMIDIOutDevice* GetMidiOutDevice(int index)
{
    return IsSlot(index) ? Tables().out[index].get() : nullptr;
}
