// The top of the core: what the rest of the program calls to set the core
// up at start-up, above its six rooms (symbol, graph, module, wireless,
// format, draw; each uses only the rooms before it).
//
// A room reaches a body that lives in a room above it only through a hook
// that InitCore installs; the program's composition root calls InitCore
// and RegisterCoreComponents once at start-up, before the first schematic
// is loaded, and ExitCore when it is taken down. Everything here runs on
// the GUI thread.
#pragma once

namespace pf {

// Installs the core's cycle-breaking hooks (each is named where it is
// installed, with the cycle it breaks). Installing them again changes
// nothing. [gui]
void InitCore();
// Removes them: modules then draw as plain components, and their records
// can be neither read nor written. [gui]
void ExitCore();

// Registers the core's own component ids with the factory, one table
// sorted by type id: the module, its input and output kinds and the
// linking components (wireless, buses, relays, pointers). [gui]
void RegisterCoreComponents();
// Removes those rows again. [gui]
void UnregisterCoreComponents();

} // namespace pf
