// Holds a callback open on its thread until the test lets it go, so a test
// can close or stop something while a callback is inside.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace pf_test {

class CallbackHold {
public:
    // Inside the callback: says it arrived and waits to be released.
    void HoldHere()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_held = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
        m_ended = true;
    }

    void WaitUntilHeld()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_held; });
    }

    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

    // Whether the held callback has got past HoldHere.
    bool Ended() const { return m_ended.load(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
    std::atomic<bool> m_ended{false};
};

} // namespace pf_test
