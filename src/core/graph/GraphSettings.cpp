#include "core/graph/GraphSettings.h"

#include <atomic>

namespace pf {

namespace {

std::atomic<GraphSettingsSource> g_source{nullptr};

} // namespace

void SetGraphSettingsSource(GraphSettingsSource source)
{
    g_source.store(source, std::memory_order_release);
}

GraphSettings GetGraphSettings()
{
    GraphSettingsSource source = g_source.load(std::memory_order_acquire);
    return source ? source() : GraphSettings();
}

} // namespace pf
