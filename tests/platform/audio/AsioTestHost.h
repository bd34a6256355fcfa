// A small host for driver tests: the four callbacks as plain functions (as
// the program's host has them) routed to the one AsioTestHost alive, which
// records every switch and message. It creates buffers for every channel
// of a driver and can fill the outputs at each switch.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/audio/AsioDriver.h"

namespace pf_test {

struct SwitchRecord {
    int32_t half;
    bool direct;
    bool onAudioThread;
    AsioError positionResult;
    int64_t samplePosition;
};

class AsioTestHost {
public:
    AsioTestHost();
    ~AsioTestHost();
    AsioTestHost(const AsioTestHost&) = delete;
    AsioTestHost& operator=(const AsioTestHost&) = delete;

    const AsioCallbacks& Callbacks() const { return m_callbacks; }

    // Creates buffers of the size for every channel the driver has (inputs
    // first; none with `inputs` false, as a host that only plays) and keeps
    // the records; the driver is asked for its position and told
    // outputReady at each switch, as a host does.
    AsioError CreateAllBuffers(CAsioDriver& driver, int32_t bufferSize, bool inputs = true);
    const std::vector<AsioBufferInfo>& Buffers() const { return m_buffers; }
    // One half of output channel c as floats (the drivers here are Float32).
    float* Output(int32_t channel, int32_t half) const;

    // Runs inside every switch, after it is recorded, on the driver's thread.
    void SetOnSwitch(std::function<void(int32_t half)> onSwitch) { m_onSwitch = std::move(onSwitch); }

    int SwitchCount() const;
    std::vector<SwitchRecord> Switches() const;
    // Waits until that many switches arrived; false when the time ran out.
    bool WaitForSwitches(int count, std::chrono::milliseconds timeout) const;

    std::vector<int32_t> Messages() const;  // asioMessage selectors, in order
    bool WaitForMessage(int32_t selector, std::chrono::milliseconds timeout) const;
    std::vector<double> RateChanges() const;

private:
    static void BufferSwitch(int32_t half, bool direct);
    static void SampleRateDidChange(double rate);
    static int32_t Message(int32_t selector, int32_t value);
    static AsioTime* BufferSwitchTimeInfo(AsioTime* time, int32_t half, bool direct);

    AsioCallbacks m_callbacks;
    CAsioDriver* m_driver = nullptr;
    std::vector<AsioBufferInfo> m_buffers;
    int32_t m_inputs = 0;
    std::function<void(int32_t)> m_onSwitch;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<SwitchRecord> m_switches;
    std::vector<int32_t> m_messages;
    std::vector<double> m_rateChanges;
};

} // namespace pf_test
