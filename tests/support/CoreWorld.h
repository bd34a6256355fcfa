// CoreWorld: the program's world for a test suite, its composition root
// (exe/ProgramServices.h) built as main builds it but with the suite's own
// symbols and, where a suite gives them, its engine services; headless and
// without table addresses. Everything it installed is taken down with it, so
// no suite leaves services installed for the next.
//
// A fixture keeps one for the suite (SetUpTestSuite / TearDownTestSuite) and
// registers its stand-in components after it, unregistering them before it
// goes.
#pragma once

#include "exe/ProgramServices.h"

namespace pf_test {

class CoreWorld {
public:
    explicit CoreWorld(const pf::SymbolRangeBuilders& symbols,
                       const pf::EngineServices& engine = pf::EngineServices())
        : m_services(Sources(symbols, engine))
    {
    }

    const pf::EngineServices& GetEngineServices() const { return m_services.GetEngineServices(); }

private:
    static pf::ProgramServiceSources Sources(const pf::SymbolRangeBuilders& symbols,
                                             const pf::EngineServices& engine)
    {
        pf::ProgramServiceSources sources;
        sources.symbols = symbols;
        sources.engine = engine;
        return sources;
    }

    pf::ProgramServices m_services;
};

} // namespace pf_test
