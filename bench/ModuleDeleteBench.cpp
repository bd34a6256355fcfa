// Deleting a module whose content is a chain of n components, joined by
// n - 1 links, against the same module without its links (the baseline).
// Both grow linearly with n: a link that its component takes down leaves the
// content's list in constant time.
//
//   bench_module_delete --benchmark_filter=Delete
#include <benchmark/benchmark.h>

#include <memory>

#include "ModuleReaderFuzz.h"
#include "core/module/InstCustom.h"
#include "app/ProgramServices.h"

namespace {

constexpr short kChainId = 50;

// A component with one float input and one float output.
class ChainInst : public CInstBase {
public:
    using CInstBase::CInstBase;
};

CInstBase* CreateChainInst(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                           BYTE x, BYTE y)
{
    return new ChainInst(root, parent, symbol, x, y);
}

const pf::ComponentRow kChainRow[] = {{kChainId, "ChainInst", &CreateChainInst}};

void BuildBenchSymbols(CSymbolLibrary& library)
{
    pf_fuzz::BuildModuleReaderSymbols(library);
    std::unique_ptr<CSymbol> symbol = library.NewSymbol(kChainId);
    symbol->SetExtent(-1, 0, 8, 3);
    symbol->AddInput(pf::conn::Float, 0, 1, "in");
    symbol->AddOutput(pf::conn::Float, 6, 1, "out");
    library.StoreSymbol(std::move(symbol));
}

// The program's world with the bench's symbols and component, and an
// engine, for the whole run.
struct World {
    World() : services(pf_fuzz::FuzzSources({&BuildBenchSymbols, nullptr, nullptr}))
    {
        pf::RegisterComponents(kChainRow);
        engine = std::make_unique<pf_fuzz::ModuleReaderSynth>();
    }

    pf::ProgramServices services;
    std::unique_ptr<pf_fuzz::ModuleReaderSynth> engine;
};

World& TheWorld()
{
    static World world;
    return world;
}

CInstCustom* BuildChain(int count, bool linked)
{
    CSynthBase* engine = TheWorld().engine.get();
    auto* module = new CInstCustom(engine, engine->GetRootModule(), GetSymbol(1), 0, 0);
    CInstBase* previous = nullptr;
    for (int i = 0; i < count; ++i) {
        CInstBase* inst = module->AddInstAt(0, 0, kChainId, 1.0f);
        if (linked && previous)
            module->CreateLink(previous, inst, 0, 0);
        previous = inst;
    }
    return module;
}

void DeleteModule(benchmark::State& state, bool linked)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        CInstCustom* module = BuildChain(count, linked);
        state.ResumeTiming();
        delete module;
    }
    state.SetComplexityN(count);
}

} // namespace

BENCHMARK_CAPTURE(DeleteModule, links, true)
    ->RangeMultiplier(2)
    ->Range(1 << 11, 1 << 15)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DeleteModule, baseline_no_links, false)
    ->RangeMultiplier(2)
    ->Range(1 << 11, 1 << 15)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
