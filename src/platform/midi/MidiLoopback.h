// The in-process loopback back end of the MIDI kit, for tests: devices are
// added by name, any of them can be made to fail, input messages are injected
// from any thread and delivered on the kit's input thread in injection order,
// and what is sent to an output device is recorded.
#pragma once

#include <memory>
#include <vector>

#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

namespace midi {

class CLoopbackState;

// A handle on one installed loopback; copies share it. It stays usable after
// the kit moved on to another back end, but then nothing it does reaches the
// kit.
class CMIDILoopback {
public:
    // How a device fails; each failure raises the direction's exception with
    // a text naming the device.
    enum class Failure {
        None,
        Caps,         // reading its capabilities
        Construction, // making a device object for it
        Open,         // opening it
        Send,         // sending to it (output devices)
    };

    explicit CMIDILoopback(std::shared_ptr<CLoopbackState> state) : m_state(std::move(state)) {}

    // Appends a device to the list; gives its index. [gui]
    UINT AddInDevice(const CString& name, Failure failure = Failure::None);
    UINT AddOutDevice(const CString& name, Failure failure = Failure::None);

    // Queues a packed short message from input device `device`. The kit
    // delivers it to the receiver of the device object recording on the
    // device when its turn comes, or drops it when none does then. [any]
    void Inject(UINT device, DWORD message);
    // Waits until every message injected so far was delivered or dropped.
    // Not while a receiver waits for the calling thread. [gui]
    void WaitUntilDelivered();

    // The short messages output device `device` was sent, in order. [any]
    std::vector<DWORD> GetSent(UINT device) const;

private:
    std::shared_ptr<CLoopbackState> m_state;
};

// Makes a new loopback without devices the kit's back end, after shutting
// down the kit running before (see ShutDownKit). [gui]
CMIDILoopback InstallLoopbackKit();

} // namespace midi
