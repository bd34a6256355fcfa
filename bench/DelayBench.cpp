// Sixteen Delays in series, each iteration one second at 44.1 kHz in
// 256-frame blocks of a precomputed input; counter ns_per_delay (per Delay
// and sample).
//
// DelayChain/Generated/L: the real engine, ASIO In -> 16 Delays of length L
//   -> ASIO Out, with ASIO In's and ASIO Out's ProcessBlock on memory
//   buffers (the Manual driver selected).
// DelayChain/Hand/L: hand-written C++ in the engine's structure: per frame
//   one function, never inlined, runs the 16 delay steps, each reading
//   position, length and line from a 16-byte aligned state block and
//   writing them back; the lines placed as the engine places its holders.
// L = 64, 4,096, 262,143.
//
// The figure is the median Generated over the median Hand of one run with
// --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "components/data/DataComponents.h"
#include "components/data/values/ScalarValues.h"
#include "components/dsp/filters/Delays.h"
#include "components/dsp/DspComponents.h"
#include "components/io/audio/AsioIn.h"
#include "components/io/audio/AudioOutputs.h"
#include "components/io/IoComponents.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "devices/AsioHost.h"
#include "engine/AudioHosts.h"
#include "engine/Synth.h"
#include "platform/audio/AsioDriverList.h"
#include "platform/audio/ManualAsioDriver.h"
#include "platform/lowmem/LowMem.h"
#include "platform/win32/Locks.h"
#include "support/CoreWorld.h"
#include "symbols/BuiltinSymbols.h"

namespace {

constexpr int kSecond = 44100;
constexpr int kBlock = 256;
constexpr int kChain = 16;
constexpr short kDelay = 77, kInt = 29, kAsioIn = 158, kAsioOut = 160;

void World()
{
    static pf_test::CoreWorld world(pf::BuiltinSymbolBuilders(), pf::EngineServices(),
        std::vector<pf::ComponentFolderRegistration>{
            &pf::RegisterDataComponents, &pf::RegisterDspComponents, &pf::RegisterIoComponents});
}

// One second of input, the same for both forms.
const std::vector<float>& Input()
{
    static const std::vector<float> input = [] {
        std::vector<float> x(kSecond);
        for (int n = 0; n < kSecond; ++n)
            x[size_t(n)] = float(0.5 * std::sin(0.0627 * n));
        return x;
    }();
    return input;
}

// Nanoseconds per Delay and sample; `block(offset, frames)` renders one
// block of the second.
template <class Block> void TimeSeconds(benchmark::State& state, Block&& block)
{
    double nanoseconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int done = 0; done < kSecond; done += kBlock)
            block(done, std::min(kBlock, kSecond - done));
        nanoseconds
            += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ns_per_delay"] = nanoseconds / (double(state.iterations()) * kSecond * kChain);
}

// ---------------------------------------------------------------------------
struct alignas(16) SDelayState {
    int32_t position;
    int32_t length;
    float* line;
};

// One frame through the chain, as the generated code does it: the output
// before the input is stored, the position wrapped at the length.
__attribute__((noinline)) float ChainFrame(SDelayState* states, float x)
{
    for (int k = 0; k < kChain; ++k) {
        SDelayState& s = states[k];
        const float y = s.line[s.position & (CInstDelay::kLineSize - 1)];
        s.line[s.position & (CInstDelay::kLineSize - 1)] = x;
        if (++s.position == s.length)
            s.position = 0;
        x = y;
    }
    return x;
}

void HandChain(benchmark::State& state)
{
    const int length = int(state.range(0));
    constexpr size_t kPage = 4096;
    std::vector<pf::LowBuffer> lines;
    std::vector<SDelayState> states(kChain);
    for (int k = 0; k < kChain; ++k) {
        lines.emplace_back(sizeof(CInstDelay::SLine) + kPage);
        const uintptr_t base = reinterpret_cast<uintptr_t>(lines.back().Get());
        const uintptr_t shift = (size_t(k) * 64 + kPage - base % kPage) % kPage;
        states[size_t(k)] = {0, length, reinterpret_cast<float*>(base + shift)};
    }
    std::vector<float> left(kBlock), right(kBlock);
    const std::vector<float>& input = Input();
    TimeSeconds(state, [&](int offset, int frames) {
        for (int i = 0; i < frames; ++i)
            left[size_t(i)] = ChainFrame(states.data(), input[size_t(offset + i)]);
        benchmark::DoNotOptimize(left.data());
    });
}

// ---------------------------------------------------------------------------
class EngineChain {
public:
    explicit EngineChain(int length)
        : m_driver(std::make_shared<CManualAsioDriver>()),
          m_host(std::make_unique<CAsioDriverList>(
                     std::vector<CAsioDriverList::Entry>{CAsioDriverList::Kept(m_driver)}),
              EngineAudioEntries())
    {
        m_host.AsioHostCommand(kAsioBufferSize, kBlock);
        InstallAsioHost(&m_host);
        m_engine = std::make_unique<CSynth>();
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        m_in = dynamic_cast<CInstASIOSoundIn*>(Make(kAsioIn));
        m_out = dynamic_cast<CInstASIOSoundOut*>(Make(kAsioOut));
        auto* value = dynamic_cast<CInstInt*>(Make(kInt));
        if (!m_in || !m_out || !value)
            return;
        value->SetValue(length);
        m_out->SelectItem(0);
        m_in->SelectItem(0);
        CInstBase* previous = m_in;
        for (int k = 0; k < kChain; ++k) {
            auto* delay = dynamic_cast<CInstDelay*>(Make(kDelay));
            if (!delay)
                return;
            Root()->CreateLink(previous, delay, 0, 0);
            Root()->CreateLink(value, delay, 0, 1);
            delay->SetLength();
            previous = delay;
        }
        Root()->CreateLink(previous, m_out, 0, 0);
        m_engine->Compile(true);
        m_ok = m_out->GetSection().IsCompiled();
    }
    ~EngineChain()
    {
        m_host.StopAndCloseAsio();
        m_engine.reset();
        InstallAsioHost(nullptr);
    }
    bool Ok() const { return m_ok; }

    void Block(const float* input, int frames)
    {
        float* inputs[2] = {const_cast<float*>(input), const_cast<float*>(input)};
        float* outputs[2] = {m_left.data(), m_right.data()};
        std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
        m_in->ProcessBlock(inputs, nullptr, 2, 0, frames, 0);
        m_out->ProcessBlock(nullptr, outputs, 0, 2, frames, 0);
    }
    const float* Left() const { return m_left.data(); }

private:
    CInstCustom* Root() { return m_engine->GetRootInstCustom(); }
    CInstBase* Make(short typeId)
    {
        CInstBase* inst = CreateInst(m_engine.get(), Root(), typeId, 0, 0);
        if (inst)
            Root()->AddContentInst(inst);
        return inst;
    }

    std::shared_ptr<CManualAsioDriver> m_driver;
    CAsioHost m_host;
    std::unique_ptr<CSynth> m_engine;
    CInstASIOSoundIn* m_in = nullptr;
    CInstASIOSoundOut* m_out = nullptr;
    bool m_ok = false;
    std::vector<float> m_left = std::vector<float>(kBlock), m_right = std::vector<float>(kBlock);
};

void GeneratedChain(benchmark::State& state)
{
    World();
    EngineChain chain(int(state.range(0)));
    if (!chain.Ok()) {
        state.SkipWithError("the chain could not be built");
        return;
    }
    const std::vector<float>& input = Input();
    TimeSeconds(state, [&](int offset, int frames) {
        chain.Block(input.data() + offset, frames);
        benchmark::DoNotOptimize(chain.Left());
    });
}

} // namespace

BENCHMARK(GeneratedChain)
    ->Name("DelayChain/Generated")
    ->Arg(64)
    ->Arg(4096)
    ->Arg(262143)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(HandChain)->Name("DelayChain/Hand")->Arg(64)->Arg(4096)->Arg(262143)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
