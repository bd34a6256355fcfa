// The MIDI device kit: input and output devices by index, a receiver that
// gets every short message of an input device, and the kit's exceptions.
//
// One back end serves the whole program: the ALSA sequencer
// (StartSequencerKit, at program start) or the in-process loopback of the
// tests (MidiLoopback.h). Without a kit, or on a machine without a sequencer,
// both device lists are empty.
//
// Input arrives on the kit's input thread, one message at a time in arrival
// order. The kit holds its own reference to a receiver for each delivery, so
// closing a device never waits for a delivery in progress: after Close (or
// StopRecording) returns, at most the one delivery that had already started
// may still run, and it keeps its receiver alive until it returns.
#pragma once

#include <memory>

#include "platform/mfc/Exception.h"
#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"
#include "platform/midi/MidiOutDeviceBase.h"

namespace midi {

// ---------------------------------------------------------------------------
// Exceptions: the text says which device failed and why.
class CMIDIInException : public CException {
public:
    explicit CMIDIInException(const CString& text) : CException(text) {}
};

class CMIDIOutException : public CException {
public:
    explicit CMIDIOutException(const CString& text) : CException(text) {}
};

// ---------------------------------------------------------------------------
// What a device tells about itself; the device lists show the name.
struct CMIDIDevCaps {
    CString m_name;
};

// ---------------------------------------------------------------------------
// Gets the short messages of an input device. Receivers are shared: the
// device object and the kit (for each delivery) hold references, so the
// owner releases its reference instead of deleting the receiver.
class CMIDIReceiver {
public:
    virtual ~CMIDIReceiver() = default;
    // One short message packed as bits 0-7 status, 8-15 data 1, 16-23 data
    // 2, with the milliseconds since the device started recording. Called
    // without any kit lock held; must not throw. [midi]
    virtual void ReceiveMsg(DWORD message, DWORD timeStamp) = 0;
};

// ---------------------------------------------------------------------------
// An input device.
class CMIDIInDevice {
public:
    // A device object for input device `deviceId` delivering to `receiver`;
    // throws CMIDIInException when the kit has no such device or cannot use
    // it. [gui]
    CMIDIInDevice(UINT deviceId, std::shared_ptr<CMIDIReceiver> receiver);
    // Closes the device. [gui]
    ~CMIDIInDevice();
    CMIDIInDevice(const CMIDIInDevice&) = delete;
    CMIDIInDevice& operator=(const CMIDIInDevice&) = delete;

    // Opens the device (nothing when this object has it open already);
    // throws CMIDIInException when it cannot be opened, also when another
    // device object has it open. [gui]
    void Open();
    // Closes the device; nothing when it is not open. Never waits for a
    // delivery in progress. [gui]
    void Close();
    // Starts delivering to the receiver; time stamps count from here. Throws
    // CMIDIInException when the device is not open. [gui]
    void StartRecording();
    // Stops delivering; messages that arrive meanwhile are dropped. Never
    // waits for a delivery in progress. [gui]
    void StopRecording();

    bool IsOpen() const;
    bool IsRecording() const;
    UINT GetDevID() const { return m_deviceId; }
    // Delivers to this receiver from the next message on. [gui]
    void SetReceiver(std::shared_ptr<CMIDIReceiver> receiver);
    const std::shared_ptr<CMIDIReceiver>& GetReceiver() const { return m_receiver; }

    // The number of input devices of the kit. [any]
    static UINT GetNumDevs();
    // Throws CMIDIInException when the device does not exist or cannot tell
    // its capabilities. [any]
    static CMIDIDevCaps GetDevCaps(UINT deviceId);

private:
    UINT m_deviceId;
    std::shared_ptr<CMIDIReceiver> m_receiver;
};

// ---------------------------------------------------------------------------
// An output device. A short message sends itself to it through
// CMidiShortMessage::SendMsg.
class CMIDIOutDevice : public CMidiOutDeviceBase {
public:
    // A device object for output device `deviceId`; throws
    // CMIDIOutException when the kit has no such device or cannot use it.
    // [gui]
    explicit CMIDIOutDevice(UINT deviceId);
    // Closes the device. [gui]
    ~CMIDIOutDevice() override;
    CMIDIOutDevice(const CMIDIOutDevice&) = delete;
    CMIDIOutDevice& operator=(const CMIDIOutDevice&) = delete;

    // Opens the device (nothing when this object has it open already);
    // throws CMIDIOutException when it cannot be opened, also when another
    // device object has it open. [gui]
    void Open();
    // Closes the device; nothing when it is not open. [gui]
    void Close();
    bool IsOpen() const;
    UINT GetDevID() const { return m_deviceId; }

    // Sends a packed short message; nothing while the device is not open.
    // Throws CMIDIOutException when the device fails or the word starts with
    // no status byte of a short message. [any]
    void SendShortMessage(DWORD message) override;

    // The number of output devices of the kit. [any]
    static UINT GetNumDevs();
    // Throws CMIDIOutException when the device does not exist or cannot tell
    // its capabilities. [any]
    static CMIDIDevCaps GetDevCaps(UINT deviceId);

private:
    UINT m_deviceId;
};

// ---------------------------------------------------------------------------
// The program-wide kit.

// Makes the ALSA sequencer the kit's back end: one client "Patchforge" with an
// input and an output port; the devices are the other clients' readable
// (input) and writable (output) ports present now, in client:port order.
// Without `sequencerDevice` on the machine, or when the client cannot be set
// up, the kit has no devices and nothing is printed. Shuts down the kit
// running before. [gui]
void StartSequencerKit(const char* sequencerDevice = "/dev/snd/seq");

// Closes every open device, ends the input thread (it finishes the delivery in
// progress first) and drops the back end; the device lists are empty after it.
// Device objects left over count as closed. Must not be called with the graph
// mutex held: a delivery in progress may be waiting for it. [gui]
void ShutDownKit();

} // namespace midi
