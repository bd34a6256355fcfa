// ProgramServices: the composition root of the program's services, the one
// place where the subsystems are joined at start-up. It sits above every
// folder of the program (the component folders link the shell, so only a
// place above them can register them): the symbol library,
// the core's hooks, the component registration of every folder, the
// value-record hooks, the memory-reader query, the engines' services (the
// settings source and the progress pump), the table-address source, the
// message presenter and the module exporter.
//
// main builds it, so do the test fixtures that need the program's world
// (tests/support/CoreWorld.h) and the fuzz targets; each gives the sources
// it stands in for and keeps the program's for the rest. The object takes
// down everything it installed, in reverse order, so that nothing stays
// installed for the next one in the process. One lives at a time; it is
// built and destroyed on the GUI thread, before any other thread runs.
#pragma once

#include <memory>
#include <vector>

#include "codegen/assemblers/AsmTableAddress.h"
#include "core/graph/EngineServices.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "core/symbol/SymbolLibrary.h"
#include "platform/mfc/MessageBox.h"

namespace pf {

// A component folder's registration (Register<Folder>Components): false
// when the factory refused a row.
using ComponentFolderRegistration = bool (*)();

// Where the services come from.
struct ProgramServiceSources {
    // The symbol of every type id.
    SymbolRangeBuilders symbols;
    // The component folders registered after the core's own components.
    std::vector<ComponentFolderRegistration> componentFolders;
    // What engines built without their own services read.
    EngineServices engine;
    // The addresses of the engine's lookup tables for generated code that
    // names them; null: none.
    AsmTableAddressSource tableAddresses = nullptr;
    // The window layer's message boxes; empty: headless (recorded and
    // printed to stderr).
    MessageService::Presenter presenter;
    // The shell's exports of a module, which the editor's export commands
    // reach; empty: none (the commands do nothing).
    ModuleExporter exporter;
};

// The program's own sources: the built-in symbols, every component folder,
// the settings read from the user's settings and the product flags, the
// progress dialog's pump, the engine's lookup tables and the shell's
// exporter; no presenter (the window layer installs its own when it
// starts).
ProgramServiceSources ProgramSources();

class ProgramServices {
public:
    // Installs everything, in dependency order. [gui]
    explicit ProgramServices(const ProgramServiceSources& sources);
    // Joins the Trigger Thread workers with the graph mutex released (a
    // caller inside an event holds it; the workers need it to end), then
    // removes everything again, in reverse order. [gui]
    ~ProgramServices();
    ProgramServices(const ProgramServices&) = delete;
    ProgramServices& operator=(const ProgramServices&) = delete;

    // The services an engine root of the program is built with. [gui]
    const EngineServices& GetEngineServices() const { return m_engine; }
    // False when a component folder's registration refused a row. [gui]
    bool AllComponentsRegistered() const { return m_allComponents; }

private:
    std::unique_ptr<SymbolLibraryScope> m_symbols;
    ComponentRegistryScope m_components;
    bool m_allComponents = true;
    EngineServices m_engine;
    bool m_presenter;
    bool m_exporter;
};

} // namespace pf
