// CPluginParameters: the host's side of the plug-in's parameters. Hosts
// call setParameter and getParameter from their audio thread as often as
// from their GUI, and neither may wait for the graph mutex there: a value
// the host sets is kept in an atomic cell and marked pending, and a worker
// of the instance hands it to the schematic under the graph mutex. The
// host reads back its cells, which the schematic's own changes (programs,
// chunks, automation) keep up to date. The same worker tells the schematic
// of other news from the audio thread (the host's transport), through its
// Applied call.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class CPluginParameters {
public:
    // Gives one value to the schematic; called with the graph mutex held.
    using Apply = std::function<void(int32_t index, float value)>;
    // Called by the worker after it has given values, without the graph
    // mutex.
    using Applied = std::function<void()>;

    // `count` cells, starting the worker. [gui]
    CPluginParameters(int32_t count, Apply apply, Applied applied);
    ~CPluginParameters(); // ends and joins the worker [gui]
    CPluginParameters(const CPluginParameters&) = delete;
    CPluginParameters& operator=(const CPluginParameters&) = delete;

    // Never blocks or allocates; indices out of range are ignored. [any]
    void Set(int32_t index, float value);
    float Get(int32_t index) const;
    // Wakes the worker without a value, for its Applied call alone. Never
    // blocks or allocates. [any]
    void Wake();
    // The schematic's value of a parameter, which the host reads next. [any]
    void Show(int32_t index, float value);
    // Gives the pending values to the schematic now. [graph mutex held]
    void Flush();

private:
    void Run();

    const int32_t m_count;
    Apply m_apply;
    Applied m_applied;
    std::unique_ptr<std::atomic<float>[]> m_values;
    std::unique_ptr<std::atomic<bool>[]> m_pending;
    std::atomic<bool> m_stopping{false};
    sem_t m_waiting;
    std::thread m_worker;
};
