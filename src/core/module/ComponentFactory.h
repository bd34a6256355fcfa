// The component factory: a 16-bit type id becomes a new component of its
// class, placed at a grid position inside a module.
//
// The factory is a registry from type id to a creation function. Every
// subsystem that defines component classes registers them from its own
// folder with one explicit table sorted by type id, in a
// Register<Folder>Components() function that the program calls once at
// start-up, before the first schematic is loaded:
//
//   const pf::ComponentRow kDataComponents[] = {
//       {7, "CInstFloatToString", &Create<CInstFloatToString>},
//       ...
//   };
//   void RegisterDataComponents() { pf::RegisterComponents(kDataComponents); }
//
// A creator receives the standard constructor arguments (engine root,
// parent module, the symbol of the id, grid x, grid y) and does whatever
// else its ids need after construction (a code component's mode, a sixth
// constructor argument). An id without a registered row answers null,
// exactly as an id without a class.
//
// The registry is written only at start-up and read without locks from the
// thread that loads or edits a schematic.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/mfc/Types.h"

class CInstBase;
class CInstModuleBase;
class CSymbol;
class CSynthBase;

namespace pf {

using ComponentCreator = CInstBase* (*)(CSynthBase* root, CInstModuleBase* parent,
                                        const CSymbol* symbol, BYTE gridX, BYTE gridY);

// One row of a folder's table: the type id, the class it creates (for
// diagnostics) and the creation function.
struct ComponentRow {
    short typeId;
    const char* className;
    ComponentCreator create;
};

// Registers the rows. Refused, leaving the registry as it was for that row:
// an id outside 1 to 621, 444 (read as 137 before any lookup, so it needs no
// row), an id that has a symbol but no class (14, 39, 429, 430, 462, 463), a
// null creator, and an id already registered with another creator (the same
// creator again is accepted, so a folder may register twice). False when any
// row was refused. [gui]
bool RegisterComponents(const ComponentRow* rows, size_t count);
template <size_t N>
bool RegisterComponents(const ComponentRow (&rows)[N])
{
    return RegisterComponents(rows, N);
}

// Removes an id's row (tests that register stand-ins); false when it had
// none. [gui]
bool UnregisterComponent(short typeId);

// The row registered for an id, as registered (no alias); null when none.
// [any]
const ComponentRow* FindComponentRow(short typeId);

// Keeps the registry as it is when the scope begins and puts it back when
// the scope ends: every row registered meanwhile goes, every row removed
// meanwhile comes back. The program's composition root holds one around
// all it registers, so that no world leaves its components registered for
// the next one in the process. [gui]
class ComponentRegistryScope {
public:
    ComponentRegistryScope();
    ~ComponentRegistryScope();
    ComponentRegistryScope(const ComponentRegistryScope&) = delete;
    ComponentRegistryScope& operator=(const ComponentRegistryScope&) = delete;

private:
    std::vector<ComponentRow> m_saved;
};

} // namespace pf

// Makes the component of a type id at a grid position (0 to 255) inside
// `parent`, with the engine root `root` (null outside an engine). 444 is
// read as 137. Null when the id is not below the symbol table's id count or
// not above 0, when the id has no symbol or no registered class, when the
// engine already holds its one XMIDI In (6), XLeft Out (9) or XRight Out
// (10), when a module boundary id has no module to belong to, or when the
// allocation fails. The component is not placed in the content; the module
// boundary ids also give the parent module its outer connector. [gui]
CInstBase* CreateInst(CSynthBase* root, CInstModuleBase* parent, short typeId, int gridX,
                      int gridY);
