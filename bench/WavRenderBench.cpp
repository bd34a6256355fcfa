// The reference voice (ReferenceVoiceGraph.h) rendered as
// `patchforge --render-to` renders it: the ASIO host with the "WAV File"
// driver, 256-frame blocks at 44.1 kHz, a 16-bit file, every note held. One
// iteration is 10 seconds of audio on an engine built for it. Counters:
// x_real_time (seconds of audio per second) and ns_per_frame.
//
// WavRender/File/V: the whole render, from the gate opening to the file
//   under its name: the driver's thread, the host's conversions, the engine
//   callback, the conversion into the file's frames and the writes. The file
//   lies on /dev/shm, so the figure leaves out what a disk adds to the final
//   flush.
// WavRender/Engine/V: the same engine (built the same way, on the same
//   host) called directly through the engine callback on memory buffers of
//   256 frames: the signal processing, the baseline. File - Engine per frame
//   is the output plumbing.
// V = 16 voices, and 0: the section without voices, where the plumbing is
//   most of what is measured.
//
// The goals: File/16 at 220 times real time or more, and the plumbing under
// 8 ns per frame, read from the medians of one run with
// --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
// (scripts/bench.sh), best on one core (taskset).
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ReferenceVoiceGraph.h"
#include "ReferenceVoiceModels.h"
#include "devices/AsioHost.h"
#include "engine/AudioHosts.h"
#include "engine/AudioRender.h"
#include "engine/Synth.h"
#include "platform/audio/AsioDriverList.h"
#include "platform/audio/WavFileAsioDriver.h"

using namespace reference_voice;

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 256;
constexpr int64_t kFrames = int64_t(kRate) * 10;

std::string RenderFolder()
{
    static const std::string folder = [] {
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/pf-bench-render-XXXXXX"
                                                            : "/tmp/pf-bench-render-XXXXXX";
        return mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
    }();
    return folder;
}

// The engine with the reference voice on the "WAV File" driver, its notes
// held; the driver is started and waits for the render's gate.
class WavRig {
public:
    explicit WavRig(int voices)
        : m_voices(voices), m_render(std::make_shared<CWavRender>(RenderFolder() + "/voice.wav", WavSampleFormat::Int16)),
          m_host(std::make_unique<CAsioDriverList>(Settings(m_render)), EngineAudioEntries())
    {
        m_render->SetFrames(kFrames);
        m_host.AsioHostCommand(kAsioBufferSize, kBlock);
        InstallAsioHost(&m_host);
        m_engine = std::make_unique<CSynth>();
        m_graph = BuildReferenceVoice(*m_engine);
        if (m_graph.out)
            PlayVoices(m_graph, FirstVoices(voices), true);
    }
    ~WavRig()
    {
        m_host.StopAndCloseAsio();
        m_engine.reset();
        InstallAsioHost(nullptr);
    }
    // What fails the row, empty when the rig runs the voices.
    std::string Fault()
    {
        if (!m_graph.out)
            return "the reference voice could not be built";
        if (m_host.GetAsioBufferSize() != kBlock || m_engine->GetSampleRate() != float(kRate))
            return "the driver does not run 256-frame blocks at 44.1 kHz";
        if (RunningVoices(m_graph) != m_voices)
            return "the engine does not run every voice played";
        return std::string();
    }
    CWavRender& Render() { return *m_render; }

private:
    static CAsioDriverSettings Settings(const std::shared_ptr<CWavRender>& render)
    {
        CAsioDriverSettings settings;
        settings.wavRender = render;
        settings.wavRenderOnly = true;
        return settings;
    }

    int m_voices;
    std::shared_ptr<CWavRender> m_render;
    CAsioHost m_host;
    std::unique_ptr<CSynth> m_engine;
    ReferenceVoiceGraph m_graph;
};

// Runs `render` (which answers why it failed, or nothing) on a new rig per
// iteration, timing it alone; a failure skips the row with its reason.
template <class Render> void TimeRenders(benchmark::State& state, Render&& render)
{
    BenchWorld();
    double seconds = 0;
    for (auto _ : state) {
        WavRig rig(int(state.range(0)));
        if (const std::string fault = rig.Fault(); !fault.empty()) {
            state.SkipWithError(fault.c_str());
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        const std::string failure = render(rig);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        seconds += elapsed.count();
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
    }
    const double frames = double(kFrames) * double(state.iterations());
    state.counters["x_real_time"] = frames / kRate / seconds;
    state.counters["ns_per_frame"] = seconds * 1e9 / frames;
}

void File(benchmark::State& state)
{
    TimeRenders(state, [](WavRig& rig) {
        rig.Render().OpenGate();
        return rig.Render().WaitUntilWritten(std::chrono::minutes(1)) ? std::string() : rig.Render().GetError();
    });
}

void Engine(benchmark::State& state)
{
    std::vector<float> buffers[4];
    float* channels[4];
    for (int c = 0; c < 4; ++c) {
        buffers[c].assign(kBlock, 0.0f);
        channels[c] = buffers[c].data();
    }
    int position = 0;
    TimeRenders(state, [&](WavRig&) {
        for (int64_t done = 0; done < kFrames; done += kBlock, position += kBlock)
            AsioEngineCallback(channels, channels + 2, 2, 2, kBlock, position);
        benchmark::DoNotOptimize(buffers[2].data());
        return std::string();
    });
}

} // namespace

BENCHMARK(File)->Name("WavRender/File")->Arg(0)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Engine)->Name("WavRender/Engine")->Arg(0)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
