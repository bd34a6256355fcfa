// The world of the graph benchmarks (module deletion, schematic load and
// save): the program's world with the module reader's fuzz symbols, one
// component of its own (type 50, one Float input, one Float output, the
// base record) and an engine root, made once for the whole run.
#pragma once

#include <memory>
#include <mutex>

#include "ModuleReaderFuzz.h"
#include "app/ProgramServices.h"
#include "core/module/InstCustom.h"
#include "platform/win32/Locks.h"

namespace bench_graph {

constexpr short kChainId = 50;

class ChainInst : public CInstBase {
public:
    using CInstBase::CInstBase;
};

inline CInstBase* CreateChainInst(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE x,
                                  BYTE y)
{
    return new ChainInst(root, parent, symbol, x, y);
}

inline const pf::ComponentRow kChainRow[] = {{kChainId, "ChainInst", &CreateChainInst}};

inline void BuildBenchSymbols(CSymbolLibrary& library)
{
    pf_fuzz::BuildModuleReaderSymbols(library);
    std::unique_ptr<CSymbol> symbol = library.NewSymbol(kChainId);
    symbol->SetExtent(-1, 0, 8, 3);
    symbol->AddInput(pf::conn::Float, 0, 1, "in");
    symbol->AddOutput(pf::conn::Float, 6, 1, "out");
    library.StoreSymbol(std::move(symbol));
}

struct World {
    World() : services(pf_fuzz::FuzzSources({&BuildBenchSymbols, nullptr, nullptr}))
    {
        // Made first, so that the mutex outlives the world at exit.
        pf::GraphMutex();
        pf::RegisterComponents(kChainRow);
        engine = std::make_unique<pf_fuzz::ModuleReaderSynth>();
    }
    // The engine takes its graph apart under the graph mutex, as the
    // program's does.
    ~World()
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        engine.reset();
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    pf::ProgramServices services;
    std::unique_ptr<pf_fuzz::ModuleReaderSynth> engine;
};

inline World& TheWorld()
{
    static World world;
    return world;
}

// A new module in the engine's root module, not listed in its content.
inline CInstCustom* NewModule(CInstModuleBase* parent = nullptr)
{
    CSynthBase* engine = TheWorld().engine.get();
    return new CInstCustom(engine, parent ? parent : engine->GetRootModule(), GetSymbol(1), 0, 0);
}

} // namespace bench_graph
