// The interface between the MIDI kit and its back ends (the ALSA sequencer,
// the in-process loopback). The kit owns the device bookkeeping (which device
// object has which device open, which receiver records on it) and the input
// thread; a back end only knows its devices and moves bytes.
#pragma once

#include <memory>
#include <vector>

#include <poll.h>

#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

namespace midi {

enum class Direction { In, Out };

// "input" or "output", for error texts.
const char* DirectionName(Direction direction);

// Throws CMIDIInException or CMIDIOutException with the text.
[[noreturn]] void ThrowMIDIError(Direction direction, const CString& text);

// "There is no MIDI input device 3."
[[noreturn]] void ThrowNoDevice(Direction direction, UINT device);

// The number of bytes of the short message that starts with this status byte;
// 0 for a byte that starts none (data bytes, system exclusive).
int ShortMessageLength(BYTE status);

// What the kit offers a back end's input side.
class CMIDIDelivery {
public:
    // Hands one short message from input device `device` to the receiver of
    // the device object that records on it, with the milliseconds since it
    // started recording; drops it when no object records on the device. The
    // kit holds its own reference to the receiver for the call, so the device
    // object may be closed and its receiver released meanwhile. Called without
    // any back-end lock held. [midi]
    virtual void Deliver(UINT device, DWORD message) = 0;

protected:
    ~CMIDIDelivery() = default;
};

// One back end. The kit calls every member except ReadInput with the kit lock
// held, so the calls of the GUI side never overlap; the input thread calls
// ReadInput without it, and a back end whose input shares state with its
// other members guards that state with a lock of its own, taken after the
// kit lock.
class CMIDIBackEnd {
public:
    virtual ~CMIDIBackEnd() = default;

    virtual UINT GetCount(Direction direction) const = 0;
    // The device's name; throws the direction's exception when the device
    // cannot tell it.
    virtual CString GetName(Direction direction, UINT device) const = 0;
    // Checks that a device object can be made for the device; throws the
    // direction's exception when not.
    virtual void Prepare(Direction direction, UINT device) = 0;
    // Connects the device (input: its messages start arriving; output: it
    // takes messages); throws the direction's exception on failure.
    virtual void Open(Direction direction, UINT device) = 0;
    // Disconnects an open device; never fails (a device that vanished is
    // closed already).
    virtual void Close(Direction direction, UINT device) = 0;
    // Sends a short message to an open output device; throws
    // CMIDIOutException on failure.
    virtual void Send(UINT device, DWORD message) = 0;

    // The descriptors the input thread polls for input; read once when the
    // thread starts.
    virtual std::vector<pollfd> GetInputDescriptors() = 0;
    // Called on the input thread when one of those descriptors is ready:
    // reads what is pending and delivers it in arrival order. [midi]
    virtual void ReadInput(CMIDIDelivery& delivery) = 0;
};

// Replaces the program-wide back end (after shutting down the current one,
// see ShutDownKit). Null leaves the kit without devices. [gui]
void InstallBackEnd(std::unique_ptr<CMIDIBackEnd> backEnd);

// Starts the input thread unless it runs; false when it cannot start. [any]
bool StartInputThread();

// The ALSA sequencer client, or null when the machine has no sequencer or the
// client cannot be set up (nothing is printed either way).
std::unique_ptr<CMIDIBackEnd> OpenSequencer(const char* sequencerDevice);

} // namespace midi
