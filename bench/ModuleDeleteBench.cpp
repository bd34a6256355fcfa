// Deleting a module whose content is a chain of n components, joined by
// n - 1 links, against the same module without its links (the baseline).
// Both grow linearly with n: a link that its component takes down leaves the
// content's list in constant time.
//
//   bench_module_delete --benchmark_filter=Delete
#include <benchmark/benchmark.h>

#include "NodeWorld.h"

namespace {

pf_bench::NodeWorld& TheWorld()
{
    static pf_bench::NodeWorld world;
    return world;
}

CInstCustom* BuildChain(int count, bool linked)
{
    CInstCustom* module = TheWorld().NewModule();
    CInstBase* previous = nullptr;
    for (int i = 0; i < count; ++i) {
        CInstBase* inst = module->AddInstAt(0, 0, pf_bench::kNodeId, 1.0f);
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
