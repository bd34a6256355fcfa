#include "app/plugin/PluginParameters.h"

#include <cerrno>
#include <chrono>
#include <mutex>
#include <utility>

#include "platform/win32/Locks.h"

CPluginParameters::CPluginParameters(int32_t count, Apply apply, Applied applied)
    : m_count(count > 0 ? count : 0),
      m_apply(std::move(apply)),
      m_applied(std::move(applied)),
      m_values(new std::atomic<float>[size_t(m_count)]()),
      m_pending(new std::atomic<bool>[size_t(m_count)]())
{
    sem_init(&m_waiting, 0, 0);
    m_worker = std::thread([this] { Run(); });
}

CPluginParameters::~CPluginParameters()
{
    m_stopping.store(true, std::memory_order_release);
    sem_post(&m_waiting);
    m_worker.join();
    sem_destroy(&m_waiting);
}

void CPluginParameters::Set(int32_t index, float value)
{
    if (index < 0 || index >= m_count)
        return;
    m_values[size_t(index)].store(value, std::memory_order_relaxed);
    m_pending[size_t(index)].store(true, std::memory_order_release);
    // sem_post neither blocks nor allocates: fit for the audio thread.
    sem_post(&m_waiting);
}

void CPluginParameters::Wake()
{
    sem_post(&m_waiting);
}

float CPluginParameters::Get(int32_t index) const
{
    return index >= 0 && index < m_count ? m_values[size_t(index)].load(std::memory_order_relaxed) : 0.0f;
}

void CPluginParameters::Show(int32_t index, float value)
{
    if (index >= 0 && index < m_count)
        m_values[size_t(index)].store(value, std::memory_order_relaxed);
}

void CPluginParameters::Flush()
{
    // Taking a flag under the graph mutex and applying its value before
    // letting go keeps the worker and a flush of the GUI thread in order.
    for (int32_t i = 0; i < m_count; ++i)
        if (m_pending[size_t(i)].exchange(false, std::memory_order_acq_rel))
            m_apply(i, m_values[size_t(i)].load(std::memory_order_relaxed));
}

void CPluginParameters::Run()
{
    pf::SetThreadRole(pf::ThreadRole::Worker);
    for (;;) {
        while (sem_wait(&m_waiting) != 0 && errno == EINTR) {
        }
        if (m_stopping.load(std::memory_order_acquire))
            return;
        // A bounded wait in turn with the stop flag: the instance may be
        // closed by a thread that holds the graph mutex.
        while (!pf::GraphMutex().try_lock_for(std::chrono::milliseconds(10)))
            if (m_stopping.load(std::memory_order_acquire))
                return;
        {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex(), std::adopt_lock);
            Flush();
        }
        if (m_applied)
            m_applied();
    }
}
