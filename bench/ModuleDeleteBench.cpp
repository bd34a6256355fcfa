// Deleting a module holding n links; counter ns_per_link. Shapes:
//  - chain: n + 1 components joined by n links, each connector holding one
//    or two;
//  - one_connector: n + 1 components, the outputs of the first n all
//    leading into the one input of the last, which the module deletes last,
//    so each link leaves that input's list while it still holds the others;
//  - one_pair: two components joined n times, output to input: the links
//    alone, all on one connector at each end;
//  - baseline_no_links: the n + 1 components of the first two without
//    links, so that (shape - baseline) / n is the links' own share.
// All grow linearly with n: a link that its component takes down leaves its
// connectors' lists and the content's list in constant time. The goals:
// 20,000 links on one connector in under 2 ms (one_pair, and the links'
// share of one_connector), and the time per link within 1.5x from 1,000 to
// 64,000 links for many connectors (chain) and for one (one_pair).
//
//   bench_module_delete --benchmark_filter=Delete
#include <benchmark/benchmark.h>

#include <mutex>
#include <vector>

#include "ChainWorld.h"

namespace {

using namespace bench_graph;

enum class Shape { Chain, OneConnector, OnePair };

// The components of the shape; with `linked`, its n links.
CInstCustom* BuildModule(int links, Shape shape, bool linked)
{
    CInstCustom* module = NewModule();
    std::vector<CInstBase*> insts;
    const int count = shape == Shape::OnePair ? 2 : links + 1;
    for (int i = 0; i < count; ++i)
        insts.push_back(module->AddInstAt(0, 0, kChainId, 1.0f));
    if (!linked)
        return module;
    for (int i = 0; i < links; ++i) {
        switch (shape) {
        case Shape::Chain:
            module->CreateLink(insts[size_t(i)], insts[size_t(i) + 1], 0, 0);
            break;
        case Shape::OneConnector:
            module->CreateLink(insts[size_t(i)], insts.back(), 0, 0);
            break;
        case Shape::OnePair:
            module->CreateLink(insts.front(), insts.back(), 0, 0);
            break;
        }
    }
    return module;
}

void DeleteModule(benchmark::State& state, Shape shape, bool linked)
{
    const int links = int(state.range(0));
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    for (auto _ : state) {
        state.PauseTiming();
        CInstCustom* module = BuildModule(links, shape, linked);
        state.ResumeTiming();
        delete module;
    }
    state.counters["ns_per_link"] = benchmark::Counter(
        double(links), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Sizes(benchmark::internal::Benchmark* bench)
{
    for (int links : {1000, 4000, 16000, 20000, 64000})
        bench->Arg(links);
    bench->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK_CAPTURE(DeleteModule, chain, Shape::Chain, true)->Apply(Sizes);
BENCHMARK_CAPTURE(DeleteModule, one_connector, Shape::OneConnector, true)->Apply(Sizes);
BENCHMARK_CAPTURE(DeleteModule, one_pair, Shape::OnePair, true)->Apply(Sizes);
BENCHMARK_CAPTURE(DeleteModule, baseline_no_links, Shape::Chain, false)->Apply(Sizes);
BENCHMARK_MAIN();
