// CoreWorld: the program's world for a test suite, its composition root
// (app/ProgramServices.h) built as main builds it but with the suite's own
// symbols and, where a suite gives them, its engine services and the
// component folders it tests; headless and without table addresses. Everything it installed is taken down with it, so
// no suite leaves services installed for the next.
//
// A fixture keeps one for the suite (SetUpTestSuite / TearDownTestSuite) and
// registers its stand-in components after it, unregistering them before it
// goes.
#pragma once

#include <utility>
#include <vector>

#include "app/ProgramServices.h"

namespace pf_test {

class CoreWorld {
public:
    explicit CoreWorld(const pf::SymbolRangeBuilders& symbols,
                       const pf::EngineServices& engine = pf::EngineServices(),
                       std::vector<pf::ComponentFolderRegistration> folders = {})
        : m_services(Sources(symbols, engine, std::move(folders)))
    {
    }

    const pf::EngineServices& GetEngineServices() const { return m_services.GetEngineServices(); }
    bool AllComponentsRegistered() const { return m_services.AllComponentsRegistered(); }

private:
    static pf::ProgramServiceSources Sources(const pf::SymbolRangeBuilders& symbols,
                                             const pf::EngineServices& engine,
                                             std::vector<pf::ComponentFolderRegistration> folders)
    {
        pf::ProgramServiceSources sources;
        sources.symbols = symbols;
        sources.engine = engine;
        sources.componentFolders = std::move(folders);
        return sources;
    }

    pf::ProgramServices m_services;
};

} // namespace pf_test
