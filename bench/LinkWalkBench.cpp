// Ordinary walks through the links of the program's components, one module
// of an engine root, under the graph mutex as every walk is:
//  - ValuePull: one pull of a chain's value with a new stamp, through the
//    link into a Float's input (CInConnector::GetFloat). The chain is a
//    Float holding 1 and K Float Adds: single, each fed once by the one
//    before (its second input unlinked); diamonds, each fed on both inputs
//    (2^K paths, one computation per link in a walk). baseline_unlinked
//    asks K unlinked Float Adds once each, so (single - baseline) / K is
//    what a link crossing costs. Counter ns_per_link: per link the pull
//    crosses (K + 1, or 2K + 1). K is 1, 8, 16, 31, 32, 33, 64, 100, 1,000
//    and 10,000 (a thread keeps its first 32 crossings apart from deeper
//    ones: a pull through 31 Float Adds nests 32, one through 32 nests 33),
//    or the depths PF_LINK_WALK_DEPTHS lists: numbers and ranges, each
//    range with a step where it has one, such as "1-40,44-100/4,1000".
//  - MidiPatch: 16 notes, each a note-on and a note-off, from a MIDI In
//    through two channel Filters (channel from an Int of 1) into a Midi
//    Mono and a MIDI Splitter; MidiSourceAlone sends the same messages out
//    of an unlinked MIDI In. Counter ns_per_link: per link a message crosses
//    (6: four pushes, two channel pulls).
// It uses only what the link-walk code has offered for a long time, so
// that scripts/bench-paired.sh can build this file unchanged into earlier
// commits and compare the walks there. The work of one iteration is a
// function of its own named Measured..., which is all that the script's
// callgrind mode counts; the pull or the notes that check the patch before
// the timing go round it, so that the one iteration counted finds the
// walk's tables grown.
//
//   bench_link_walk --benchmark_filter=ValuePull/single
//   PF_LINK_WALK_DEPTHS=1-100 bench_link_walk --benchmark_filter='ValuePull/(single|diamonds)'
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "ModuleReaderFuzz.h"
#include "components/data/values/ScalarValues.h"
#include "components/io/midi/MidiDevices.h"
#include "components/io/midi/MidiProcessing.h"
#include "core/graph/InConnector.h"
#include "core/graph/Link.h"
#include "core/graph/OutConnector.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "platform/win32/Locks.h"

namespace {

constexpr short kFloat = 11;
constexpr short kInt = 29;
constexpr short kFloatAdd = 59;
constexpr short kMidiIn = 144;
constexpr short kMidiSplitter = 235;
constexpr short kMidiMono = 239;
constexpr short kMidiFilter = 367;

constexpr int kNoteOff = 128;
constexpr int kNoteOn = 144;
constexpr int kNotes = 16;
constexpr int kFirstNote = 60;
constexpr int kLinksPerMessage = 6;

// The program's symbols and components, and a bare engine root; made once
// for the run.
pf_fuzz::ModuleReaderEnv& Env()
{
    static pf_fuzz::ModuleReaderEnv env(pf_fuzz::ProgramFuzzSources());
    return env;
}

// A module in the engine's root module (not listed in its content), which
// takes down what it holds. The graph mutex is held while it lives, as it
// is for every change and walk of a graph.
class Patch {
public:
    Patch() : m_module(new CInstCustom(m_root, m_root->GetRootModule(), GetSymbol(1), 0, 0)) { }
    ~Patch() { delete m_module; }
    Patch(const Patch&) = delete;
    Patch& operator=(const Patch&) = delete;

    // A component of the factory in the module's content; null when the
    // factory made none of that class.
    template <class T = CInstBase> T* Add(short typeId)
    {
        CInstBase* inst = CreateInst(m_root, m_module, typeId, 2, 2);
        if (inst)
            m_module->AddContentInst(inst);
        return dynamic_cast<T*>(inst);
    }
    // A link with both connectors told, as the editor links; false when
    // the module refused it.
    bool Link(CInstBase* from, int out, CInstBase* to, int in)
    {
        CLink* link = from && to ? m_module->CreateLink(from, to, out, in) : nullptr;
        if (!link)
            return false;
        link->GetStart()->LinksChanged();
        link->GetEnd()->OnLinksChanged();
        return true;
    }
    int NewStamp() { return m_root->NextCallId(); }

private:
    // The world is made before the mutex is taken, as the program's is.
    CSynthBase* m_root = Env().Root();
    std::lock_guard<pf::RankedRecursiveMutex> m_graph{pf::GraphMutex()};
    CInstCustom* m_module;
};

void PerLink(benchmark::State& state, double links)
{
    state.counters["ns_per_link"] = benchmark::Counter(
        links, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

enum class Feed { kSingle, kDiamonds };

[[gnu::noinline]] float MeasuredPull(CInConnector& input, int stamp)
{
    return input.GetFloat(stamp);
}

void ValuePull(benchmark::State& state, Feed feed)
{
    const int adds = int(state.range(0));
    Patch patch;
    auto* source = patch.Add<CInstFloat>(kFloat);
    if (!source) {
        state.SkipWithError("the factory made no Float");
        return;
    }
    source->SetValue(1.0f);
    CInstBase* last = source;
    for (int i = 0; i < adds; ++i) {
        CInstBase* add = patch.Add(kFloatAdd);
        if (!patch.Link(last, 0, add, 0) || (feed == Feed::kDiamonds && !patch.Link(last, 0, add, 1))) {
            state.SkipWithError("the chain could not be linked");
            return;
        }
        last = add;
    }
    CInstBase* sink = patch.Add(kFloat);
    if (!patch.Link(last, 0, sink, 0)) {
        state.SkipWithError("the chain could not be linked");
        return;
    }
    CInConnector* input = sink->GetInput(0);
    // A pull cut anywhere in the chain answers something else.
    const float expected = feed == Feed::kDiamonds ? std::ldexp(1.0f, adds) : 1.0f;
    if (input->GetFloat(patch.NewStamp()) != expected) {
        state.SkipWithError("the pull did not reach the chain's head");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(MeasuredPull(*input, patch.NewStamp()));
    PerLink(state, (feed == Feed::kDiamonds ? 2.0 : 1.0) * adds + 1);
}

[[gnu::noinline]] float MeasuredUnlinked(const std::vector<CInstBase*>& adds, int stamp)
{
    float sum = 0.0f;
    for (CInstBase* add : adds)
        sum += add->R2L_GetFloat(stamp, 0);
    return sum;
}

void ValuePullBaseline(benchmark::State& state)
{
    const int adds = int(state.range(0));
    Patch patch;
    std::vector<CInstBase*> insts;
    for (int i = 0; i < adds; ++i) {
        insts.push_back(patch.Add(kFloatAdd));
        if (!insts.back()) {
            state.SkipWithError("the factory made no Float Add");
            return;
        }
    }
    MeasuredUnlinked(insts, patch.NewStamp());
    for (auto _ : state)
        benchmark::DoNotOptimize(MeasuredUnlinked(insts, patch.NewStamp()));
}

// A number of digits at `at`, taken off it; false where none stands there
// or it is past kMostDepth.
constexpr long kMostDepth = 1000000;
bool TakeNumber(const char*& at, int& value)
{
    if (*at < '0' || *at > '9')
        return false;
    char* end = nullptr;
    const long number = std::strtol(at, &end, 10);
    if (number > kMostDepth)
        return false;
    value = int(number);
    at = end;
    return true;
}

// The depths of PF_LINK_WALK_DEPTHS ("8", "1-100", "4-100/4", separated
// by commas); false where the text is not such a list.
bool ParseDepths(const char* text, std::vector<int>& depths)
{
    for (const char* at = text;; ++at) {
        int first = 0, step = 1;
        if (!TakeNumber(at, first))
            return false;
        int last = first;
        if (*at == '-' && !TakeNumber(++at, last))
            return false;
        if (*at == '/' && !TakeNumber(++at, step))
            return false;
        if (first < 1 || last < first || step < 1 || (*at != ',' && *at != '\0'))
            return false;
        for (int depth = first; depth <= last; depth += step)
            depths.push_back(depth);
        if (*at == '\0')
            return true;
    }
}

// The chains' lengths: a few from one Float Add to more than any
// schematic holds, among them those that nest the walk's 32 near crossings
// and one and two past them, or those PF_LINK_WALK_DEPTHS lists. A list
// that cannot be read stops the program before it measures anything.
void Lengths(benchmark::internal::Benchmark* bench)
{
    static const std::vector<int> lengths = [] {
        std::vector<int> depths;
        const char* listed = std::getenv("PF_LINK_WALK_DEPTHS");
        if (!listed || !*listed)
            return std::vector<int>{1, 8, 16, 31, 32, 33, 64, 100, 1000, 10000};
        if (!ParseDepths(listed, depths)) {
            std::fprintf(stderr,
                "bench_link_walk: PF_LINK_WALK_DEPTHS=\"%s\" is not a list of depths from 1 to "
                "%ld such as \"1-40,44-100/4,1000\"\n",
                listed, kMostDepth);
            std::exit(2);
        }
        std::sort(depths.begin(), depths.end());
        depths.erase(std::unique(depths.begin(), depths.end()), depths.end());
        return depths;
    }();
    for (int adds : lengths)
        bench->Arg(adds);
}

// The 16 notes out of the MIDI In.
void SendNotes(CInstMidiIn& source)
{
    for (int note = kFirstNote; note < kFirstNote + kNotes; ++note) {
        source.SendMidiMessage(kNoteOn, 1, note, 100);
        source.SendMidiMessage(kNoteOff, 1, note, 0);
    }
}

[[gnu::noinline]] void MeasuredNotes(CInstMidiIn& source)
{
    SendNotes(source);
}

void MidiPatch(benchmark::State& state)
{
    Patch patch;
    auto* source = patch.Add<CInstMidiIn>(kMidiIn);
    auto* channel = patch.Add<CInstInt>(kInt);
    CInstBase* first = patch.Add(kMidiFilter);
    CInstBase* second = patch.Add(kMidiFilter);
    CInstBase* mono = patch.Add(kMidiMono);
    auto* splitter = patch.Add<CInstMidiSplitter>(kMidiSplitter);
    if (!source || !channel || !splitter) {
        state.SkipWithError("the factory did not make the patch's components");
        return;
    }
    channel->SetValue(1);
    if (!patch.Link(source, 0, first, 0) || !patch.Link(channel, 0, first, 1)
        || !patch.Link(first, 0, second, 0) || !patch.Link(channel, 0, second, 1)
        || !patch.Link(second, 0, mono, 0) || !patch.Link(second, 0, splitter, 0)) {
        state.SkipWithError("the patch could not be linked");
        return;
    }
    SendNotes(*source);
    if (splitter->R2L_GetInt(0, 0) != kNoteOff || splitter->R2L_GetInt(0, 2) != kFirstNote + kNotes - 1) {
        state.SkipWithError("the notes did not reach the Splitter");
        return;
    }
    for (auto _ : state)
        MeasuredNotes(*source);
    PerLink(state, 2.0 * kNotes * kLinksPerMessage);
}

void MidiSourceAlone(benchmark::State& state)
{
    Patch patch;
    auto* source = patch.Add<CInstMidiIn>(kMidiIn);
    if (!source) {
        state.SkipWithError("the factory made no MIDI In");
        return;
    }
    SendNotes(*source);
    for (auto _ : state)
        MeasuredNotes(*source);
}

} // namespace

BENCHMARK_CAPTURE(ValuePull, single, Feed::kSingle)->Apply(Lengths);
BENCHMARK_CAPTURE(ValuePull, diamonds, Feed::kDiamonds)->Apply(Lengths);
BENCHMARK(ValuePullBaseline)->Name("ValuePull/baseline_unlinked")->Apply(Lengths);
BENCHMARK(MidiPatch);
BENCHMARK(MidiSourceAlone);
BENCHMARK_MAIN();
