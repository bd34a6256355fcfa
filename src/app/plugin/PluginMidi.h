// CPluginMidiQueue: the host's MIDI events on their way into the schematic.
// The host hands them over on its audio thread, which may not walk the
// graph: they wait in a fixed ring, and a worker of the instance (the
// plug-in's MIDI input thread) sends them out of the engine's XMIDI In
// under the graph mutex, in the order they came.
#pragma once

#include <semaphore.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

class CSynth;

class CPluginMidiQueue {
public:
    // Events the ring holds; more wait on the host until the worker has
    // taken some (they are dropped, not waited for).
    static constexpr uint32_t kCapacity = 1024;

    // Called by the worker after it has sent what it found waiting, without
    // the graph mutex.
    using Delivered = std::function<void()>;

    CPluginMidiQueue(CSynth& engine, Delivered delivered); // starts the worker [gui]
    ~CPluginMidiQueue();                                   // ends and joins it [gui]
    CPluginMidiQueue(const CPluginMidiQueue&) = delete;
    CPluginMidiQueue& operator=(const CPluginMidiQueue&) = delete;

    // A channel message's three bytes; system messages are left out. False
    // when the ring is full. Never blocks or allocates. [audio]
    bool Push(const unsigned char* bytes);

private:
    struct Event {
        uint8_t status;
        uint8_t data1;
        uint8_t data2;
    };
    void Run();
    void Deliver(const Event& event);

    CSynth& m_engine;
    Delivered m_delivered;
    std::array<Event, kCapacity> m_ring{};
    std::atomic<uint32_t> m_written{0};
    std::atomic<uint32_t> m_read{0};
    std::atomic<bool> m_stopping{false};
    sem_t m_waiting;
    std::thread m_worker;
};
