/*
 * Plays the host's side of an ASIO driver in tests. The driver's callbacks are plain functions
 * without a user pointer, so they reach the object through one file-wide pointer, which the
 * constructor sets and the destructor clears. CreateAllBuffers comes first, since it remembers the
 * driver that each switch then queries. Callbacks append to the record vectors under the mutex;
 * test threads read copies of them or wait on the condition variable.
 */
#include "AsioTestHost.h"

#include <cassert>

#include "platform/win32/Locks.h"

namespace pf_test {
namespace {

AsioTestHost* g_host = nullptr;

} // namespace

AsioTestHost::AsioTestHost()
    : m_callbacks{&AsioTestHost::BufferSwitch, &AsioTestHost::SampleRateDidChange, &AsioTestHost::Message,
                  &AsioTestHost::BufferSwitchTimeInfo}
{
    assert(g_host == nullptr);
    g_host = this;
    // Room for 4096 records up front keeps push_back from allocating inside a switch until that
    // many have arrived.
    m_switches.reserve(4096);
}

AsioTestHost::~AsioTestHost()
{
    g_host = nullptr;
}

AsioError AsioTestHost::CreateAllBuffers(CAsioDriver& driver, int32_t bufferSize, bool withInputs)
{
    int32_t inputs = 0, outputs = 0;
    if (const AsioError error = driver.getChannels(&inputs, &outputs))
        return error;
    if (!withInputs)
        inputs = 0;
    // The driver is stored before createBuffers, so a switch that came before that call returned
    // would already find it. If getChannels fails, the earlier driver and buffers stay as they
    // were.
    m_driver = &driver;
    m_inputs = inputs;
    m_buffers.clear();
    for (int32_t c = 0; c < inputs; ++c)
        m_buffers.push_back({1, c, {nullptr, nullptr}});
    for (int32_t c = 0; c < outputs; ++c)
        m_buffers.push_back({0, c, {nullptr, nullptr}});
    return driver.createBuffers(m_buffers.data(), int32_t(m_buffers.size()), bufferSize, &m_callbacks);
}

float* AsioTestHost::Output(int32_t channel, int32_t half) const
{
    // Inputs fill the front of the list, so with 2 inputs, output channel 1 is entry 3.
    return static_cast<float*>(m_buffers[size_t(m_inputs + channel)].buffers[half]);
}

int AsioTestHost::SwitchCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_switches.size());
}

std::vector<SwitchRecord> AsioTestHost::Switches() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_switches;
}

bool AsioTestHost::WaitForSwitches(int count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is tested before waiting, so switches that already arrived count. The records
    // are never cleared: the count runs from construction, not from this call.
    return m_changed.wait_for(lock, timeout, [&] { return int(m_switches.size()) >= count; });
}

std::vector<int32_t> AsioTestHost::Messages() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

bool AsioTestHost::WaitForMessage(int32_t selector, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] {
        for (int32_t m : m_messages)
            if (m == selector)
                return true;
        return false;
    });
}

std::vector<double> AsioTestHost::RateChanges() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rateChanges;
}

void AsioTestHost::BufferSwitch(int32_t half, bool direct)
{
    AsioTestHost& host = *g_host;
    SwitchRecord record{half, direct, pf::IsAudioThread(), kAsioNotPresent, -1};
    int64_t systemTime = 0;
    if (host.m_driver != nullptr)
        record.positionResult = host.m_driver->getSamplePosition(&record.samplePosition, &systemTime);
    if (host.m_onSwitch)
        host.m_onSwitch(half);
    if (host.m_driver != nullptr)
        host.m_driver->outputReady();
    std::lock_guard<std::mutex> lock(host.m_mutex);
    // The record goes in last, so a test that sees N switches knows the fill function has finished
    // for each of them.
    host.m_switches.push_back(record);
    host.m_changed.notify_all();
}

void AsioTestHost::SampleRateDidChange(double rate)
{
    std::lock_guard<std::mutex> lock(g_host->m_mutex);
    // Nothing waits for rate changes, so there is no notify here.
    g_host->m_rateChanges.push_back(rate);
}

int32_t AsioTestHost::Message(int32_t selector, int32_t)
{
    std::lock_guard<std::mutex> lock(g_host->m_mutex);
    g_host->m_messages.push_back(selector);
    g_host->m_changed.notify_all();
    // Only a reset request is answered with 1, as accepted; other selectors are recorded too but
    // get 0.
    return selector == kAsioResetRequest ? 1 : 0;
}

AsioTime* AsioTestHost::BufferSwitchTimeInfo(AsioTime*, int32_t half, bool direct)
{
    BufferSwitch(half, direct);
    return nullptr;
}

} // namespace pf_test
