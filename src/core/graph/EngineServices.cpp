#include "core/graph/EngineServices.h"

#include <atomic>

#include "core/graph/SynthBase.h"

namespace pf {

namespace {

// The program's record, field by field, so that each is read whole from any
// thread.
std::atomic<GraphSettingsSource> g_settings{nullptr};
std::atomic<ProgressMessagePump> g_progressPump{nullptr};

} // namespace

void SetProgramEngineServices(const EngineServices& services)
{
    g_settings.store(services.settings, std::memory_order_release);
    g_progressPump.store(services.progressPump, std::memory_order_release);
}

EngineServices GetProgramEngineServices()
{
    EngineServices services;
    services.settings = g_settings.load(std::memory_order_acquire);
    services.progressPump = g_progressPump.load(std::memory_order_acquire);
    return services;
}

EngineServices GetEngineServices(const CSynthBase* root)
{
    const EngineServices* own = root ? root->GetOwnServices() : nullptr;
    return own ? *own : GetProgramEngineServices();
}

} // namespace pf
