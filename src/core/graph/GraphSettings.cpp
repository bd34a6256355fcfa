/*
 * Reads the graph's settings by calling the source anew each time, and replaces the program's
 * source without touching its progress pump.
 */
#include "core/graph/GraphSettings.h"

#include "core/graph/EngineServices.h"

namespace pf {

void SetGraphSettingsSource(GraphSettingsSource source)
{
    EngineServices services = GetProgramEngineServices();
    services.settings = source;
    SetProgramEngineServices(services);
}

GraphSettings GetGraphSettings(const CSynthBase* root)
{
    const GraphSettingsSource source = GetEngineServices(root).settings;
    return source ? source() : GraphSettings();
}

} // namespace pf
