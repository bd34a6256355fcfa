// A whole run of a chain of diamonds, as the program opens one from
// elsewhere: load, compile, a few blocks rendered through the "WAV File"
// driver and the top panel painted (the schematic run of
// fuzz/SchematicRunFuzz.h). The chain is a Float and K Float Adds, each fed
// twice by the one before, into the audio outputs: the kept fixture
// tests/fixtures/exe/float-add-diamonds-40.pfe cut to K stages. A value
// pulled through it has 2^K paths. Shapes:
//  - diamonds: each Float Add fed twice;
//  - baseline_single: the same chain with each Float Add fed once (its
//    second input unlinked), so that diamonds / baseline_single is the
//    share of the second paths. It stays near 1 at every K when each link
//    computes its value once per walk; walked once per path, 24 stages
//    took seconds and 40 never ended.
//
//   bench_diamond_chain --benchmark_filter=Run
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SchematicRunFuzz.h"
#include "app/ProgramServices.h"
#include "platform/mfc/MessageBox.h"

namespace {

// Where the fixture's parts lie: its content count (Float, two outputs and
// 40 Float Adds) and the Float Adds' records (type 59, grid x, grid y, no
// caption), then the link count and the links, 9 bytes each (no bend
// points, start, output, end, input, order on the output and input), then
// the rest of the module record.
constexpr size_t kCountAt = 0x3b;
constexpr int kFixtureStages = 40;
constexpr size_t kLinkBytes = 9;

std::vector<uint8_t> Fixture()
{
    std::ifstream file(PF_FIXTURES_DIR "/exe/float-add-diamonds-40.pfe", std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void AppendLink(std::vector<uint8_t>& out, int start, int end, int input, int order)
{
    const uint8_t link[kLinkBytes] = {0, uint8_t(start), uint8_t(start >> 8), 0, uint8_t(end),
        uint8_t(end >> 8), uint8_t(input), uint8_t(order), 0};
    out.insert(out.end(), link, link + kLinkBytes);
}

// The fixture with `stages` Float Adds, each fed by the one before on
// both inputs, or on input 0 alone.
std::vector<uint8_t> Chain(int stages, bool diamonds)
{
    const std::vector<uint8_t> fixture = Fixture();
    if (fixture.size() < kCountAt + 1)
        return {};
    constexpr size_t kFixedEntries = 3; // the Float and the two outputs
    const uint8_t firstAdd[] = {0x3b, 0x00, 0x0a, 0x0a, 0x00};
    size_t addsAt = kCountAt + 1;
    while (addsAt + sizeof firstAdd <= fixture.size()
        && !std::equal(firstAdd, firstAdd + sizeof firstAdd, fixture.begin() + long(addsAt)))
        ++addsAt;
    const size_t linksAt = addsAt + sizeof firstAdd * kFixtureStages;
    const size_t restAt = linksAt + 2 + kLinkBytes * (2 * kFixtureStages + 2);
    if (restAt > fixture.size())
        return {};

    std::vector<uint8_t> out(fixture.begin(), fixture.begin() + long(addsAt));
    out[kCountAt] = uint8_t(kFixedEntries + size_t(stages));
    for (int i = 0; i < stages; ++i) {
        const uint8_t add[] = {0x3b, 0x00, uint8_t(std::min(10 + 4 * i, 255)), 0x0a, 0x00};
        out.insert(out.end(), add, add + sizeof add);
    }
    const int links = (diamonds ? 2 : 1) * stages + 2;
    out.push_back(uint8_t(links));
    out.push_back(uint8_t(links >> 8));
    for (int i = 0; i < stages; ++i) {
        const int from = i == 0 ? 0 : int(kFixedEntries) + i - 1;
        AppendLink(out, from, int(kFixedEntries) + i, 0, 0);
        if (diamonds)
            AppendLink(out, from, int(kFixedEntries) + i, 1, 1);
    }
    const int last = int(kFixedEntries) + stages - 1;
    AppendLink(out, last, 1, 0, 0);
    AppendLink(out, last, 2, 0, 1);
    out.insert(out.end(), fixture.begin() + long(restAt), fixture.end());
    return out;
}

struct RunEnv {
    RunEnv()
        : world(pf::ProgramSources()),
          wavPath("/tmp/pf-bench-diamonds-" + std::to_string(::getpid()) + ".wav")
    {
        pf::MessageService::Instance().SetEchoToStderr(false);
    }
    ~RunEnv()
    {
        app.ExitInstance();
        ::unlink(wavPath.c_str());
    }
    pf::ProgramServices world;
    CEXEApp app;
    std::string wavPath;
};

RunEnv& Env()
{
    static RunEnv env;
    return env;
}

void Run(benchmark::State& state, bool diamonds)
{
    const std::vector<uint8_t> bytes = Chain(int(state.range(0)), diamonds);
    if (bytes.empty()) {
        state.SkipWithError("the fixture float-add-diamonds-40.pfe could not be read");
        return;
    }
    RunEnv& env = Env();
    for (auto _ : state) {
        const pf_fuzz::SchematicRun run = pf_fuzz::RunSchematic(bytes.data(), bytes.size(), env.wavPath);
        if (!run.rendered) {
            state.SkipWithError("the chain did not render");
            return;
        }
    }
}

void Stages(benchmark::internal::Benchmark* bench)
{
    // 250: about as long a chain as one module's content holds.
    for (int stages : {16, 24, 40, 100, 250})
        bench->Arg(stages);
    bench->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK_CAPTURE(Run, diamonds, true)->Apply(Stages);
BENCHMARK_CAPTURE(Run, baseline_single, false)->Apply(Stages);
BENCHMARK_MAIN();
