// What one frame of the ASIO render path costs. AsioBlock/F: the engine
// callback on a period of F frames with an ASIO Out whose block runs an
// empty generated section (55 8B EF 5D C3) for every frame through
// pf::RunSectionBlock, the block entry the audio outputs use (registers and
// control word set once per block), gathering lane 0 into two channels, and
// frees the finished voices of 8 sound processes. PlainFrameLoop/F: the same
// path calling a plain (not inlined) C++ function per frame and copying the
// lane itself, the baseline. Counter ns_per_frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "core/module/InstCustom.h"
#include "core/symbol/Symbol.h"
#include "core/symbol/SymbolLibrary.h"
#include "engine/AudioRender.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "platform/win32/Locks.h"
#include "support/EngineDoubles.h"

namespace {

using FrameCall = pf_test::SectionAsioOutDouble::FrameCall;

constexpr int kProcesses = 8;

void RenderPeriods(benchmark::State& state, FrameCall call)
{
    const int frames = int(state.range(0));
    // As the program does, the graph is built, compiled and taken apart
    // under the graph mutex, which the benchmark's thread holds throughout.
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    pf::SymbolLibraryScope library(pf::SymbolRangeBuilders{});
    const std::unique_ptr<CSymbol> symbol = pf::GetSymbolLibrary()->NewSymbol(160);
    CSynth engine;
    auto* out = new pf_test::SectionAsioOutDouble(&engine, symbol.get(), nullptr, "out");
    engine.GetRootInstCustom()->AddContentInst(out);
    out->m_frameCall = call;
    out->m_selected = 0;
    engine.m_pAsioOut = out;
    {
        std::lock_guard<pf::RankedRecursiveMutex> lock(pf::EngineMutex());
        DriveAsioComponentsNoLock(&engine);
        CSynth::SetAudioStateNoLock(CSynth::kAudioAsio);
    }
    engine.Compile(true);
    // Each holds a voice, so every block walks all of them and frees none;
    // the engine deletes them.
    for (int i = 0; i < kProcesses; ++i)
        (new CSoundProcess(&engine, 8192))->ResetLane(0, true);

    std::vector<float> channels[4];
    float* pointers[4];
    for (int c = 0; c < 4; ++c) {
        channels[c].assign(size_t(frames), 0.0f);
        pointers[c] = channels[c].data();
    }
    int position = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        AsioEngineCallback(pointers, pointers + 2, 2, 2, frames, position);
        position += frames;
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    state.counters["ns_per_frame"] = elapsed.count() / (double(state.iterations()) * frames);

    std::lock_guard<pf::RankedRecursiveMutex> lock(pf::EngineMutex());
    ForgetAsioComponentsNoLock();
    CSynth::SetAudioStateNoLock(CSynth::kAudioStopped);
}

void AsioBlock(benchmark::State& state)
{
    RenderPeriods(state, FrameCall::kSectionBlock);
}

void PlainFrameLoop(benchmark::State& state)
{
    RenderPeriods(state, FrameCall::kPlainFunction);
}

BENCHMARK(AsioBlock)->Arg(64)->Arg(256)->Arg(4096)->Arg(8192);
BENCHMARK(PlainFrameLoop)->Arg(64)->Arg(256)->Arg(4096)->Arg(8192);

} // namespace

BENCHMARK_MAIN();
