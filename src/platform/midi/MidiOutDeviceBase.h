// The MIDI output device as the graph's MIDI messages see it.
#pragma once

#include "platform/mfc/Types.h"

// The MIDI output as a message sends itself to it; the engine's MIDI device
// bookkeeping implements it over the output device.
class CMidiOutDeviceBase {
public:
    virtual ~CMidiOutDeviceBase() = default;
    // Sends a packed short message; nothing while the device is not open. A
    // device error is raised as the device layer's output-device exception.
    // [gui] [midi]
    virtual void SendShortMessage(DWORD message) = 0;
};
