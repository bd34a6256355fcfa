// The reference voice (ReferenceVoiceGraph.h) rendered four ways, each
// iteration one second of audio at 44.1 kHz in 64-frame blocks with every
// note held; counter ns_per_sample_voice.
//
// ReferenceVoice/HandSse2/V: the hand-written SSE2 model, the baseline.
// ReferenceVoice/Generated/V: the real engine, ASIO Out's ProcessBlock on
//   memory buffers (the Manual driver selected), the engine's freeing of
//   finished voices included; the lane forms on (the default).
// ReferenceVoice/PartTexts/V: the same with the components' one-lane texts.
// ReferenceVoice/Scalar/V: the scalar model, one voice at a time.
// ReferenceVoice/Paired/V: HandSse2 and Generated taking turns block by
//   block in one run, each block timed; counters the median block of each
//   in ns_per_sample_voice and their ratio, which a loaded machine moves
//   far less than the ratio of two benchmarks run one after the other.
// V = 4, 16, 48, 64 voices, every voice a note of its own (VoiceNote); an
// engine row fails unless the engine runs every voice it counts.
//
// SectionRecompile/100: one component's text assembled again plus the
// engine's compile of a main section of 100 components.
//
// One process, default MXCSR. Unless the command line sets its own
// repetitions, every row runs 9 times in random interleaving and only the
// aggregates are reported; a single run of each row moves with the load of a
// shared machine far more than the ratios do. The console report ends with
// the figures: the median Generated (and PartTexts) over the median HandSse2
// at each voice count, and the Paired row's median ratio, with the load
// average and the date of the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "ReferenceVoiceGraph.h"
#include "ReferenceVoiceModels.h"
#include "app/ProgramServices.h"
#include "codegen/assemblers/ProcessorFeatures.h"
#include "codegen/stream/StreamBase.h"
#include "components/io/audio/AudioOutputs.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "devices/AsioHost.h"
#include "engine/AudioHosts.h"
#include "engine/Synth.h"
#include "platform/audio/AsioDriverList.h"
#include "platform/audio/ManualAsioDriver.h"
#include "platform/win32/Locks.h"

using namespace reference_voice;

namespace {

constexpr int kSecond = 44100;

// The program's world (ReferenceVoiceGraph.h).
pf::ProgramServices& World()
{
    return BenchWorld();
}

// Nanoseconds per sample and voice over the timed loop: `run` is called once
// per iteration and renders one second of `voices` voices.
template <class Run> void TimeSeconds(benchmark::State& state, int voices, Run&& run)
{
    double nanoseconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run();
        nanoseconds
            += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ns_per_sample_voice"]
        = nanoseconds / (double(state.iterations()) * double(kSecond) * double(voices));
}

// Calls block(out, frames) for one second in 64-frame blocks.
template <class Block> void OneSecond(float* out, Block&& block)
{
    for (int done = 0; done < kSecond; done += kBlockFrames) {
        const int frames = std::min(kBlockFrames, kSecond - done);
        block(out, frames);
    }
}

std::vector<VoiceInput> Inputs(int voices)
{
    CSynth engine;
    return EngineVoiceInputs(engine, FirstVoices(voices));
}

void HandSse2Voices(benchmark::State& state)
{
    World();
    const int voices = int(state.range(0));
    HandSse2 hand(Inputs(voices), EngineTables());
    std::vector<float> out(kBlockFrames);
    TimeSeconds(state, voices, [&] {
        OneSecond(out.data(), [&](float* block, int frames) { hand.RenderBlock(block, frames); });
        benchmark::DoNotOptimize(out.data());
    });
}

void ScalarVoices(benchmark::State& state)
{
    World();
    const int voices = int(state.range(0));
    const Tables tables = EngineTables();
    std::vector<ScalarVoice> models;
    for (const VoiceInput& input : Inputs(voices))
        models.emplace_back(input, tables);
    std::vector<float> out(kSecond);
    TimeSeconds(state, voices, [&] {
        std::fill(out.begin(), out.end(), 0.0f);
        for (ScalarVoice& voice : models)
            for (int n = 0; n < kSecond; ++n)
                out[size_t(n)] += voice.Next(n % kBlockFrames);
        benchmark::DoNotOptimize(out.data());
    });
}

// The engine with the reference voice on a Manual driver.
class EngineRig {
public:
    EngineRig(int voices, bool laneForms)
        : m_driver(std::make_shared<CManualAsioDriver>()),
          m_host(std::make_unique<CAsioDriverList>(
                     std::vector<CAsioDriverList::Entry>{CAsioDriverList::Kept(m_driver)}),
              EngineAudioEntries())
    {
        InstallAsioHost(&m_host);
        // The flag holds for the rig's life: the compiles that voice starts
        // bring follow it too (the store forwarding of the voice code).
        SetLaneFormsFlag(laneForms);
        m_engine = std::make_unique<CSynth>();
        m_graph = BuildReferenceVoice(*m_engine);
        if (m_graph.out)
            PlayVoices(m_graph, FirstVoices(voices), true);
    }
    ~EngineRig()
    {
        m_host.StopAndCloseAsio();
        m_engine.reset();
        InstallAsioHost(nullptr);
        SetLaneFormsFlag(true);
    }
    bool Ok() const { return m_graph.out != nullptr; }
    int Running() const { return RunningVoices(m_graph); }

    void Block(int frames)
    {
        float* outputs[2] = {m_left.data(), m_right.data()};
        std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
        m_graph.out->ProcessBlock(nullptr, outputs, 0, 2, frames, 0);
    }
    const float* Left() const { return m_left.data(); }

private:
    std::shared_ptr<CManualAsioDriver> m_driver;
    CAsioHost m_host;
    std::unique_ptr<CSynth> m_engine;
    ReferenceVoiceGraph m_graph;
    std::vector<float> m_left = std::vector<float>(kBlockFrames), m_right = std::vector<float>(kBlockFrames);
};

// False (the row skipped with the reason) unless the voice was built and
// the engine runs every voice played: the figure is per voice.
bool Ready(benchmark::State& state, const EngineRig& rig, int voices)
{
    if (!rig.Ok())
        state.SkipWithError("the reference voice could not be built");
    else if (rig.Running() != voices)
        state.SkipWithError("the engine does not run every voice played");
    else
        return true;
    return false;
}

void EngineVoices(benchmark::State& state, bool laneForms)
{
    World();
    const int voices = int(state.range(0));
    EngineRig rig(voices, laneForms);
    if (!Ready(state, rig, voices))
        return;
    TimeSeconds(state, voices, [&] {
        OneSecond(nullptr, [&](float*, int frames) { rig.Block(frames); });
        benchmark::DoNotOptimize(rig.Left());
    });
}

void GeneratedVoices(benchmark::State& state)
{
    EngineVoices(state, true);
}

void PartTextVoices(benchmark::State& state)
{
    EngineVoices(state, false);
}

// The time `q` of the way from the fastest to the slowest.
double Quantile(std::vector<double> times, double q)
{
    const auto at = times.begin() + std::ptrdiff_t(double(times.size() - 1) * q);
    std::nth_element(times.begin(), at, times.end());
    return *at;
}

double Median(const std::vector<double>& times)
{
    return Quantile(times, 0.5);
}

void PairedVoices(benchmark::State& state)
{
    World();
    const int voices = int(state.range(0));
    EngineRig rig(voices, true);
    if (!Ready(state, rig, voices))
        return;
    HandSse2 hand(Inputs(voices), EngineTables());
    std::vector<float> out(kBlockFrames);
    std::vector<double> handTimes, engineTimes;
    using Clock = std::chrono::steady_clock;
    const auto nanoseconds = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double, std::nano>(to - from).count();
    };
    for (auto _ : state) {
        OneSecond(out.data(), [&](float* block, int frames) {
            const auto start = Clock::now();
            hand.RenderBlock(block, frames);
            const auto between = Clock::now();
            rig.Block(frames);
            const auto end = Clock::now();
            handTimes.push_back(nanoseconds(start, between) / double(frames * voices));
            engineTimes.push_back(nanoseconds(between, end) / double(frames * voices));
        });
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(rig.Left());
    }
    const double handMedian = Median(handTimes), engineMedian = Median(engineTimes);
    state.counters["hand_ns_per_sample_voice"] = handMedian;
    state.counters["generated_ns_per_sample_voice"] = engineMedian;
    state.counters["ratio"] = engineMedian / handMedian;
    // The fastest tenth of the blocks: what a shared core adds falls away.
    const double handFast = Quantile(handTimes, 0.1), engineFast = Quantile(engineTimes, 0.1);
    state.counters["ratio_fast"] = engineFast / handFast;
}

// A main section of 100 components: a chain of Mono Stream Adds with a Mono
// Biquad Filter in its middle, into an ASIO Out. Each iteration the filter's
// text is assembled again and the engine compiles.
void SectionRecompile(benchmark::State& state)
{
    World();
    constexpr short kMonoBiquad = 79, kMonoAdd = 298;
    const int count = int(state.range(0));
    auto driver = std::make_shared<CManualAsioDriver>();
    CAsioHost host(
        std::make_unique<CAsioDriverList>(std::vector<CAsioDriverList::Entry>{CAsioDriverList::Kept(driver)}),
        EngineAudioEntries());
    InstallAsioHost(&host);
    {
        CSynth engine;
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        CInstCustom* root = engine.GetRootInstCustom();
        std::vector<CInstDynBase2*> chain;
        for (int i = 0; i < count; ++i) {
            const short typeId = i == count / 2 ? kMonoBiquad : kMonoAdd;
            auto* inst = dynamic_cast<CInstDynBase2*>(CreateInst(&engine, root, typeId, 0, 0));
            root->AddContentInst(inst);
            if (!chain.empty())
                root->CreateLink(chain.back(), inst, 0, 0);
            chain.push_back(inst);
        }
        auto* out = dynamic_cast<CInstASIOSoundOut*>(CreateInst(&engine, root, 160, 0, 0));
        root->AddContentInst(out);
        out->SelectItem(0);
        root->CreateLink(chain.back(), out, 0, 0);
        engine.Compile(true);
        CInstDynBase2* edited = chain[size_t(count / 2)];
        if (!out->GetSection().IsCompiled())
            state.SkipWithError("the section did not compile");
        for (auto _ : state) {
            edited->BuildCode();
            engine.Compile(false);
        }
        host.StopAndCloseAsio();
    }
    InstallAsioHost(nullptr);
}

} // namespace

BENCHMARK(HandSse2Voices)
    ->Name("ReferenceVoice/HandSse2")
    ->Arg(4)
    ->Arg(16)
    ->Arg(48)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(GeneratedVoices)
    ->Name("ReferenceVoice/Generated")
    ->Arg(4)
    ->Arg(16)
    ->Arg(48)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PartTextVoices)
    ->Name("ReferenceVoice/PartTexts")
    ->Arg(4)
    ->Arg(16)
    ->Arg(48)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ScalarVoices)
    ->Name("ReferenceVoice/Scalar")
    ->Arg(4)
    ->Arg(16)
    ->Arg(48)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PairedVoices)
    ->Name("ReferenceVoice/Paired")
    ->Arg(4)
    ->Arg(16)
    ->Arg(48)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SectionRecompile)->Arg(100)->Unit(benchmark::kMicrosecond);

namespace {

// The console report, then the figures from the rows' medians.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    FigureReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) { }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.aggregate_name != "median")
                continue;
            const char* counter
                = run.run_name.function_name == "ReferenceVoice/Paired" ? "ratio" : "ns_per_sample_voice";
            const auto found = run.counters.find(counter);
            if (found != run.counters.end())
                m_medians[run.run_name.function_name][std::atoi(run.run_name.args.c_str())]
                    = found->second.value;
            m_repetitions = run.repetitions;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (m_medians.empty())
            return;
        std::printf("\nFigures, medians of %lld interleaved runs (load average %s, %s):\n",
            static_cast<long long>(m_repetitions), LoadAverage().c_str(), Now().c_str());
        PrintRatio("Generated / HandSse2", m_medians["ReferenceVoice/Generated"]);
        PrintRatio("PartTexts / HandSse2", m_medians["ReferenceVoice/PartTexts"]);
        PrintPaired();
    }

private:
    // Median by voice count.
    using Row = std::map<int, double>;

    void PrintRatio(const char* title, const Row& row)
    {
        const Row& hand = m_medians["ReferenceVoice/HandSse2"];
        std::string line;
        for (const auto& [voices, value] : row) {
            const auto base = hand.find(voices);
            if (base != hand.end() && base->second > 0)
                line += Format("  %d voices %.2f", voices, value / base->second);
        }
        if (!line.empty())
            std::printf("  %-22s%s\n", title, line.c_str());
    }

    void PrintPaired()
    {
        std::string line;
        for (const auto& [voices, ratio] : m_medians["ReferenceVoice/Paired"])
            line += Format("  %d voices %.2f", voices, ratio);
        if (!line.empty())
            std::printf("  %-22s%s\n", "Paired ratio", line.c_str());
    }

    static std::string Format(const char* format, int voices, double value)
    {
        char text[64];
        std::snprintf(text, sizeof text, format, voices, value);
        return text;
    }

    static std::string LoadAverage()
    {
        std::ifstream file("/proc/loadavg");
        std::string one, five, fifteen;
        file >> one >> five >> fifteen;
        return one + " " + five + " " + fifteen;
    }

    static std::string Now()
    {
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
        return text;
    }

    std::map<std::string, Row> m_medians;
    int64_t m_repetitions = 0;
};

bool HasOption(int argc, char** argv, const char* prefix)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    static char repetitions[] = "--benchmark_repetitions=9";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
    std::vector<char*> args(argv, argv + argc);
    if (!HasOption(argc, argv, "--benchmark_repetitions"))
        args.insert(args.begin() + 1, {repetitions, interleaving, aggregatesOnly});
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    if (HasOption(argc, argv, "--benchmark_format")) {
        benchmark::RunSpecifiedBenchmarks();
    } else {
        FigureReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    benchmark::Shutdown();
    return 0;
}
