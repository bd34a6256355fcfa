// A MIDI receiver for the kit's tests: keeps every message it gets and the
// role of the thread that delivered it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/midi/MidiKit.h"
#include "platform/win32/Locks.h"

class CRecordingReceiver : public midi::CMIDIReceiver {
public:
    void ReceiveMsg(DWORD message, DWORD) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_messages.push_back(message);
        m_onMidiThread = m_onMidiThread && pf::CurrentThreadRole() == pf::ThreadRole::Midi;
        m_arrived.notify_all();
    }

    std::vector<DWORD> Messages() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_messages;
    }

    // True when every message came on a thread that named itself the MIDI
    // thread.
    bool AllOnMidiThread() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_onMidiThread;
    }

    // Waits until `count` messages arrived. The guard only keeps a broken
    // device from hanging the suite; it measures nothing.
    bool WaitFor(size_t count, std::chrono::seconds guard)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_arrived.wait_for(lock, guard, [&] { return m_messages.size() >= count; });
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<DWORD> m_messages;
    bool m_onMidiThread = true;
};
