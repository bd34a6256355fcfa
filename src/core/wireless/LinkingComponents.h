// The core's components that join parts of a schematic beyond plain links:
// wireless outputs and inputs, buses, the preset and front-panel relays, the
// developer marker and the module pointers.
#pragma once

namespace pf {

// Registers their classes with the component factory, one row per type id.
// RegisterCoreComponents calls it. [gui]
void RegisterLinkingComponents();

} // namespace pf
