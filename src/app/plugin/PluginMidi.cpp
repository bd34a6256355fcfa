/*
 * Passes channel messages from one pushing thread to a worker through a ring and a semaphore. Push
 * fills a slot, publishes it and posts; Run wakes, empties the ring through Deliver, then calls
 * m_delivered. Only Push moves m_written and only Run moves m_read, so the ring needs no lock.
 */
#include "app/plugin/PluginMidi.h"

#include <cerrno>
#include <mutex>
#include <utility>

#include "core/graph/InstBase.h"
#include "engine/EngineNeighbours.h"
#include "engine/Synth.h"
#include "platform/win32/Locks.h"

CPluginMidiQueue::CPluginMidiQueue(CSynth& engine, Delivered delivered)
    : m_engine(engine), m_delivered(std::move(delivered))
{
    sem_init(&m_waiting, 0, 0);
    m_worker = std::thread([this] { Run(); });
}

CPluginMidiQueue::~CPluginMidiQueue()
{
    // Set before the post, so that the worker it wakes sees the flag and returns.
    m_stopping.store(true, std::memory_order_release);
    sem_post(&m_waiting);
    m_worker.join();
    sem_destroy(&m_waiting);
}

bool CPluginMidiQueue::Push(const unsigned char* bytes)
{
    if (bytes[0] < 0x80 || bytes[0] >= 0xF0)
        return false;
    const uint32_t written = m_written.load(std::memory_order_relaxed);
    // The counters run on and wrap; their unsigned difference is the fill: 1030 written and 6 read
    // gives 1024, full.
    if (written - m_read.load(std::memory_order_acquire) >= kCapacity)
        return false;
    m_ring[written % kCapacity] = {bytes[0], uint8_t(bytes[1] & 0x7F), uint8_t(bytes[2] & 0x7F)};
    m_written.store(written + 1, std::memory_order_release);
    // sem_post neither blocks nor allocates: fit for the audio thread.
    sem_post(&m_waiting);
    return true;
}

void CPluginMidiQueue::Run()
{
    pf::SetThreadRole(pf::ThreadRole::Midi);
    for (;;) {
        while (sem_wait(&m_waiting) != 0 && errno == EINTR) {
        }
        if (m_stopping.load(std::memory_order_acquire))
            return;
        uint32_t read = m_read.load(std::memory_order_relaxed);
        while (read != m_written.load(std::memory_order_acquire)) {
            Deliver(m_ring[read % kCapacity]);
            // Released only after Deliver has used the slot, as Push may then overwrite it.
            m_read.store(++read, std::memory_order_release);
        }
        if (m_delivered)
            m_delivered();
    }
}

void CPluginMidiQueue::Deliver(const Event& event)
{
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    // Status 0x93 goes out as 0x90 on channel 4; if the cast yields null, the event is dropped.
    if (auto* xMidiIn = dynamic_cast<CXMidiInBase*>(m_engine.m_pXMidiIn))
        xMidiIn->SendMidiMessage(
            m_engine.NextCallId(), event.status & 0xF0, (event.status & 0x0F) + 1, event.data1, event.data2);
}
