// Saving and loading a schematic of 10,000 components and 20,000 links: a
// module holding 40 modules of 250 components each, every component's
// output linked to the next two components of its module (each connector
// holds two links). Each row handles the whole record in memory:
//
// SchematicLoad/Save: the module record written into bytes.
// SchematicLoad/Load: the bytes read into a new module (components made by
//   the factory, records read, links joined and put in their stored order).
// SchematicLoad/Build: the same graph made through the graph API, the
//   baseline of Load: what making the components and links costs without
//   the reader.
//
// The goal: Save + Load under 5 ms.
//
// Load and Build run on a heap that keeps freed memory, set with mallopt. That
// setting is process-wide and glibc cannot undo it (it also fixes the mmap
// threshold, which slows Save's growing buffers several times over), so they
// run in a child process of their own, before Save runs in this one: each
// process prints its own report.
//
//   bench_schematic_load --benchmark_repetitions=9
//       --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include <memory>
#include <mutex>
#include <vector>

#include "ChainWorld.h"
#include "core/format/ModuleRecords.h"
#include "core/graph/FormatVersions.h"

namespace {

using namespace bench_graph;

constexpr int kModules = 40;
constexpr int kPerModule = 250;

using GraphLock = std::lock_guard<pf::RankedRecursiveMutex>;

// The heap as a program that keeps running has it: freed memory is kept,
// not given back to the system (and faulted in again by the next load).
void KeepFreedMemory()
{
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

// Deletes the graph outside the timed part, and with it the heap's merging
// of the freed blocks, which the next large allocation would otherwise do.
void DeleteUntimed(benchmark::State& state, CInstCustom* top)
{
    state.PauseTiming();
    delete top;
    void* large = malloc(size_t(1) << 16);
    benchmark::DoNotOptimize(large);
    free(large);
    state.ResumeTiming();
}

CInstCustom* BuildSchematic()
{
    CInstCustom* top = NewModule();
    for (int m = 0; m < kModules; ++m) {
        auto* module = NewModule(top);
        top->AddContentInst(module);
        std::vector<CInstBase*> insts;
        for (int i = 0; i < kPerModule; ++i)
            insts.push_back(module->AddInstAt(0, 0, kChainId, 1.0f));
        for (int i = 0; i < kPerModule; ++i)
            for (int step = 1; step <= 2; ++step)
                module->CreateLink(insts[size_t(i)], insts[size_t((i + step) % kPerModule)], 0, 0);
    }
    return top;
}

std::vector<BYTE> SavedSchematic()
{
    GraphLock graph(pf::GraphMutex());
    std::unique_ptr<CInstCustom> top(BuildSchematic());
    std::vector<BYTE> bytes;
    pf::WriteModuleRecord(*top, bytes);
    return bytes;
}

void Save(benchmark::State& state)
{
    GraphLock graph(pf::GraphMutex());
    std::unique_ptr<CInstCustom> top(BuildSchematic());
    std::vector<BYTE> bytes;
    for (auto _ : state) {
        bytes.clear();
        if (!pf::WriteModuleRecord(*top, bytes))
            state.SkipWithError("the schematic was not saved");
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = double(bytes.size());
}

void Load(benchmark::State& state)
{
    const std::vector<BYTE> bytes = SavedSchematic();
    GraphLock graph(pf::GraphMutex());
    for (auto _ : state) {
        auto* top = NewModule();
        if (!pf::ReadModuleRecord(*top, bytes.data(), bytes.size(), GetFileVersion()))
            state.SkipWithError("the schematic did not load");
        DeleteUntimed(state, top);
    }
}

void Build(benchmark::State& state)
{
    GraphLock graph(pf::GraphMutex());
    for (auto _ : state)
        DeleteUntimed(state, BuildSchematic());
}

// Registers and runs the rows of one heap; the command line's own
// filter and repetitions apply to each.
int RunRows(int argc, char** argv, bool keptHeap)
{
    if (keptHeap) {
        KeepFreedMemory();
        benchmark::RegisterBenchmark("SchematicLoad/Load", Load)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("SchematicLoad/Build", Build)->Unit(benchmark::kMillisecond);
    } else {
        benchmark::RegisterBenchmark("SchematicLoad/Save", Save)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("bench_schematic_load: fork");
        return 1;
    }
    if (child == 0) {
        // _exit: the child leaves the parent's objects to the parent.
        const int code = RunRows(argc, argv, true);
        std::cout.flush();
        std::fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 1;
    return RunRows(argc, argv, false);
}
