// The run time of exported plug-ins: small schematics exported through the
// plug-in export, then played as a host plays them, through the record
// their entry hands out.
#include "app/plugin/PluginShell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

#include "ExportedPlugins.h"
#include "components/io/plugins/HostTransport.h"
#include "devices/VstPluginHost.h"
#include "editor/references/InstRef.h"
#include "engine/AudioRender.h"
#include "export/ExportDialogs.h"
#include "platform/vst/VstLibrary.h"
#include "platform/win32/Locks.h"
#include "platform/window/display/TestDriver.h"
#include "settings/AppSettings.h"
#include "support/ProgramRun.h"

namespace {

using namespace export_test;
namespace vst = pf::vst;

constexpr short kXMidiIn = 6;
constexpr short kXMidiOut = 331;
constexpr short kMidiControlChange = 166;
constexpr short kTicker25 = 181;
constexpr short kCounter = 326;
constexpr short kSamplePosition = 180;
constexpr short kPpqPosition = 467;
constexpr short kBarStartPosition = 468;
constexpr short kTimeSignature = 469;
constexpr short kTempoStream = 470;
constexpr short kIsPlayingStream = 471;
constexpr short kOfflineMode = 473;
constexpr short kTempoValue = 474;
constexpr short kIsPlayingValue = 475;
constexpr int kRate = 44100;

// The host's side: its transport and the MIDI the plug-in sent it, which
// comes on the plug-in's own MIDI thread.
struct TestHost {
    vst::VstTimeInfo time{};
    // Whether audioMasterGetTime answers the record above, and the answer
    // to audioMasterGetCurrentProcessLevel.
    bool answersTime = true;
    intptr_t processLevel = 0;
    // audioMasterAutomate: (index, value), which come on the plug-in's
    // worker.
    std::vector<std::pair<int32_t, float>> automated;
    std::mutex mutex;
    std::condition_variable received;
    std::vector<std::array<int, 3>> midi;
    // audioMasterIOChanged: how often, and the delay the record held then.
    std::atomic<int> ioChanged{0};
    std::atomic<int32_t> announcedDelay{-1};
};
TestHost* g_host = nullptr;

intptr_t HostCallback(
    vst::VstEffect* effect, int32_t opcode, int32_t index, intptr_t, void* pointer, float option)
{
    if (opcode == vst::kHostIoChanged && effect) {
        g_host->announcedDelay.store(effect->initialDelay);
        g_host->ioChanged.fetch_add(1);
        return 1;
    }
    if (opcode == vst::kHostGetTime)
        return g_host->answersTime ? reinterpret_cast<intptr_t>(&g_host->time) : 0;
    if (opcode == vst::kHostGetCurrentProcessLevel)
        return g_host->processLevel;
    if (opcode == vst::kHostAutomate) {
        std::lock_guard<std::mutex> lock(g_host->mutex);
        g_host->automated.emplace_back(index, option);
        g_host->received.notify_all();
        return 0;
    }
    if (opcode == vst::kHostProcessEvents) {
        const auto* list = static_cast<const vst::VstEventList*>(pointer);
        std::lock_guard<std::mutex> lock(g_host->mutex);
        for (int32_t i = 0; i < list->eventCount; ++i) {
            const auto* event = reinterpret_cast<const vst::VstMidiEvent*>(list->events[i]);
            g_host->midi.push_back({event->midiData[0], event->midiData[1], event->midiData[2]});
        }
        g_host->received.notify_all();
        return 1;
    }
    return opcode == vst::kHostVersion ? 2400 : 0;
}

// The host's MIDI straight back to the host.
void BuildMidiThrough(CInstCustom& top)
{
    Link(top, Add(top, kXMidiIn, 2, 2), 0, Add(top, kXMidiOut, 20, 2), 0);
}

// What a host reads of and hears from a plug-in, besides its audio: the
// gain of BuildGain, behind a Preset Manager of three named programs whose
// current program follows controller 7 of the host's MIDI; a parameter
// "Tempo" with a display text and a unit that Timing Info sets from the
// host's tempo; the host's MIDI sent straight back.
void BuildShellHostFacing(CInstCustom& top)
{
    BuildGain(top);
    CInstBase* manager = top.FindInstByType(kPresetManager);
    ASSERT_NE(manager, nullptr);
    StringInto(top, manager, 5, "Soft, Mid, Loud");
    manager->L2R_TriggerId(top.GetRoot()->NextCallId(), 5);
    CInstBase* midiIn = Add(top, kXMidiIn, 2, 30);
    Link(top, midiIn, 0, Add(top, kXMidiOut, 20, 30), 0);
    CInstBase* controller = Add(top, kMidiControlChange, 20, 36);
    Link(top, midiIn, 0, controller, 0);
    IntInto(top, controller, 1, 7);
    Link(top, controller, 0, manager, 1);
    CInstBase* tempo = Add(top, kVstParameter, 40, 30);
    Link(top, manager, 0, tempo, 0);
    StringInto(top, tempo, 2, "Tempo");
    StringInto(top, tempo, 3, "fast");
    StringInto(top, tempo, 4, "bpm");
    Link(top, Add(top, kTimingInfo, 20, 42), 1, tempo, 1);
}

// A parameter "Ticks" (behind a Preset Manager) that counts a Ticker 25's
// ticks: the host hears of it only when the plug-in's timers run.
void BuildShellTicking(CInstCustom& top)
{
    CInstBase* manager = Add(top, kPresetManager, 30, 2);
    CInstBase* ticks = Add(top, kVstParameter, 40, 2);
    Link(top, manager, 0, ticks, 0);
    StringInto(top, ticks, 2, "Ticks");
    CInstBase* counter = Add(top, kCounter, 20, 10);
    Link(top, Add(top, kTicker25, 2, 10), 0, counter, 0);
    Link(top, counter, 0, ticks, 1);
}

// Host parameters behind a Preset Manager, each with its "can be automated"
// input as the row says (-1: unlinked, which counts as yes): the single
// parameters Alpha, Beta and "Epsilon Long", the arrays Gamma of three and
// Delta of two. The host sees them sorted by name.
void BuildAutomatable(CInstCustom& top)
{
    CInstBase* manager = Add(top, kPresetManager, 30, 2);
    const struct {
        short type;
        const char* name;
        int entries; // arrays only
        int automatable;
    } rows[] = {{kVstParameter, "Alpha", 0, -1}, {kVstParameter, "Beta", 0, 0},
        {kVstParameter, "Epsilon Long", 0, 1}, {kVstParameterArray, "Gamma", 3, -1},
        {kVstParameterArray, "Delta", 2, 0}};
    int y = 2;
    for (const auto& row : rows) {
        const bool array = row.type == kVstParameterArray;
        CInstBase* parameter = Add(top, row.type, 40, y += 6);
        Link(top, manager, 0, parameter, 0);
        StringInto(top, parameter, array ? 4 : 2, row.name);
        if (array)
            IntInto(top, parameter, 1, row.entries);
        if (row.automatable >= 0)
            BooleanInto(top, parameter, array ? 7 : 5, row.automatable != 0);
    }
}

// A host parameter `name` behind `manager` that takes the value of `from`'s
// output 0 whenever it fires (a boolean is pulled as 1.0 or 0.0).
void ParameterFollowing(CInstCustom& top, CInstBase* manager, const char* name, CInstBase* from, int y)
{
    CInstBase* parameter = Add(top, kVstParameter, 80, y);
    Link(top, manager, 0, parameter, 0);
    StringInto(top, parameter, 2, name);
    Link(top, from, 0, parameter, 1);
}

// The host's transport as the schematic sees it. On the outputs, in order:
// Sample Position, the stream Tempo, PPQ Position, Bar Start Position, Time
// Signature's numerator and denominator and the stream Is Playing. Host
// parameters, sorted by name: "Offline", "Playing" and "Tempo", which
// follow the value components Offline Mode, Is Playing and Tempo.
constexpr int kTransportOutputs = 7;
void BuildTransport(CInstCustom& top)
{
    int y = 2;
    for (short type : {kSamplePosition, kTempoStream, kPpqPosition, kBarStartPosition}) {
        y += 6;
        Link(top, Add(top, type, 2, y), 0, Add(top, kHostMonoOut, 20, y), 0);
    }
    y += 6;
    CInstBase* signature = Add(top, kTimeSignature, 2, y);
    Link(top, signature, 0, Add(top, kHostMonoOut, 20, y), 0);
    Link(top, signature, 1, Add(top, kHostMonoOut, 20, y + 6), 0);
    y += 12;
    Link(top, Add(top, kIsPlayingStream, 2, y), 0, Add(top, kHostMonoOut, 20, y), 0);

    CInstBase* manager = Add(top, kPresetManager, 60, 2);
    ParameterFollowing(top, manager, "Offline", Add(top, kOfflineMode, 40, 60), 60);
    ParameterFollowing(top, manager, "Playing", Add(top, kIsPlayingValue, 40, 70), 70);
    ParameterFollowing(top, manager, "Tempo", Add(top, kTempoValue, 40, 80), 80);
}

class PluginShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = pf_test::ScratchDir("plugin-shell");
        m_install = m_dir + "/install";
        ASSERT_TRUE(CopyRuntimeFiles(m_install)) << "the build's run-time files";
        m_host = std::make_unique<TestHost>();
        g_host = m_host.get();
        g_host->time.sampleRate = kRate;
        g_host->time.tempo = 120.0;
    }
    void TearDown() override
    {
        // Closed as a host closes them, holding none of the engine's locks.
        pf::GraphMutexReleaseScope release;
        for (vst::VstEffect* effect : m_effects)
            effect->dispatcher(effect, vst::kEffClose, 0, 0, nullptr, 0.0f);
        g_host = nullptr;
    }

    std::string Export(const std::function<void(CInstCustom&)>& build, const char* name)
    {
        return ExportPlugin(m_install, m_dir + "/plugins", build, name);
    }

    // A new instance of the plug-in at `path`, opened and resumed as a host
    // does, on a thread that holds none of the engine's locks; closed at the
    // end of the test.
    vst::VstEffect* Open(const std::string& path)
    {
        pf::GraphMutexReleaseScope release;
        CPluginShell* shell = CPluginShell::Create(path, &HostCallback);
        return shell ? Start(shell->Effect()) : nullptr;
    }

    // The same, with the exported file loaded as a host loads it: its own
    // copy of the engine, reached only through its entry and the record,
    // calling the test's host.
    vst::VstEffect* OpenLibrary(const std::string& path)
    {
        pf::GraphMutexReleaseScope release;
        m_libraries.push_back(std::make_unique<vst::Library>());
        vst::Library& library = *m_libraries.back();
        const vst::EntryProc entry = library.Open(path.c_str()) ? library.FindEntry() : nullptr;
        vst::VstEffect* effect = entry ? entry(&HostCallback) : nullptr;
        return effect ? Start(effect) : nullptr;
    }

    vst::VstEffect* Start(vst::VstEffect* effect)
    {
        m_effects.push_back(effect);
        effect->dispatcher(effect, vst::kEffOpen, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, vst::kEffSetSampleRate, 0, 0, nullptr, float(kRate));
        effect->dispatcher(effect, vst::kEffSetBlockSize, 0, 512, nullptr, 0.0f);
        effect->dispatcher(effect, vst::kEffMainsChanged, 0, 1, nullptr, 0.0f);
        return effect;
    }

    static std::string Text(vst::VstEffect* effect, int32_t opcode, int32_t index)
    {
        char text[256] = {};
        effect->dispatcher(effect, opcode, index, 0, text, 0.0f);
        return text;
    }

    // `frames` of the plug-in's first output, with `in` on its first input.
    static std::vector<float> Play(vst::VstEffect* effect, int frames, float in = 0.0f)
    {
        std::vector<float> input(size_t(frames), in);
        std::vector<float> output(size_t(frames), -9.0f);
        float* inputs[1] = {input.data()};
        float* outputs[1] = {output.data()};
        for (int at = 0; at < frames; at += 512) {
            const int count = std::min(512, frames - at);
            inputs[0] = input.data() + at;
            outputs[0] = output.data() + at;
            effect->processReplacing(effect, inputs, outputs, count);
        }
        return output;
    }

    // One block of `frames` of every output, by the replacing process or
    // by the accumulating one (into silence).
    static std::vector<std::vector<float>> PlayAll(
        vst::VstEffect* effect, int frames, bool accumulating = false)
    {
        std::vector<std::vector<float>> outputs(
            size_t(effect->outputCount), std::vector<float>(size_t(frames)));
        std::vector<float*> channels;
        for (auto& output : outputs)
            channels.push_back(output.data());
        if (accumulating)
            effect->process(effect, nullptr, channels.data(), frames);
        else
            effect->processReplacing(effect, nullptr, channels.data(), frames);
        return outputs;
    }

    // Waits, bounded, until the host was told parameter `index` is `value`.
    static bool AutomatedTo(int32_t index, float value)
    {
        std::unique_lock<std::mutex> lock(g_host->mutex);
        return g_host->received.wait_for(lock, std::chrono::seconds(5), [&] {
            return std::find(g_host->automated.begin(), g_host->automated.end(), std::make_pair(index, value))
                != g_host->automated.end();
        });
    }

    // Plays blocks with `in` on the input until the output is `level`: the
    // host's parameter values reach the schematic through the instance's
    // worker, within a block or two. False past a bounded wait.
    static bool ReachesLevel(vst::VstEffect* effect, float in, float level)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        do {
            if (std::fabs(Play(effect, 512, in).back() - level) < 1e-6f)
                return true;
            std::this_thread::yield();
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    std::unique_ptr<TestHost> m_host;
    std::string m_dir, m_install;
    // Unloaded after their effects are closed.
    std::vector<std::unique_ptr<vst::Library>> m_libraries;
    std::vector<vst::VstEffect*> m_effects;
};

// The frequency of a signal from its rising zero crossings.
double MeasuredFrequency(const std::vector<float>& samples)
{
    int first = -1, last = -1, crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
            if (first < 0)
                first = int(i);
            last = int(i);
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * double(kRate) / double(last - first) : 0.0;
}

// The host's MIDI and the host's parameter values reach the schematic on
// workers of the instance, which take the graph mutex: these tests are no
// graph event of the test thread.
class PluginShellThreads : public PluginShellTest { };

TEST_F(PluginShellTest, TheBareRunTimeFileAnswersNoEffect)
{
    EXPECT_EQ(CPluginShell::Create(m_install + "/patchforge-plugin.so", &HostCallback), nullptr);
}

TEST_F(PluginShellTest, ADamagedPackageIsRefusedWithAMessage)
{
    const std::string path = Export(&BuildGain, "Gain");
    std::vector<uint8_t> bytes = pf_test::ReadFileBytes(path);
    struct stat runtime {};
    ASSERT_EQ(::stat((m_install + "/patchforge-plugin.so").c_str(), &runtime), 0);
    ASSERT_GT(bytes.size(), size_t(runtime.st_size) + 64);
    // The package's first bytes, behind the run-time file, made garbage;
    // its end, which marks the file as holding one, is kept.
    for (size_t i = size_t(runtime.st_size); i < size_t(runtime.st_size) + 48; ++i)
        bytes[i] ^= 0x5A;
    const std::string damaged = m_dir + "/Damaged.so";
    pf_test::WriteFileBytes(damaged, bytes.data(), bytes.size());
    pf::ui::test::Driver driver;
    {
        pf::GraphMutexReleaseScope release;
        EXPECT_EQ(CPluginShell::Create(damaged, &HostCallback), nullptr);
    }
    ASSERT_EQ(driver.ShownBoxes().size(), 1u);
    EXPECT_NE(driver.ShownBoxes()[0].text.find("damaged"), std::string::npos) << driver.ShownBoxes()[0].text;
}

TEST_F(PluginShellTest, TheRecordHasTheSchematicsInputsOutputsParametersAndPrograms)
{
    vst::VstEffect* effect = Open(Export(&BuildGain, "Gain"));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->magic, vst::kEffectMagic);
    EXPECT_EQ(effect->inputCount, 1);
    EXPECT_EQ(effect->outputCount, 1);
    EXPECT_EQ(effect->paramCount, 1);
    EXPECT_EQ(effect->programCount, 3);
    EXPECT_EQ(effect->uniqueId, int32_t('P') << 24 | 'f' << 16 | '0' << 8 | '1');
    EXPECT_TRUE(effect->flags & vst::kFlagCanReplace);
    EXPECT_EQ(Text(effect, vst::kEffGetParamName, 0), "Gain-1");
    EXPECT_EQ(Text(effect, vst::kEffGetParamLabel, 0), "x");
    EXPECT_EQ(Text(effect, vst::kEffGetEffectName, 0), "Gain");
    EXPECT_EQ(Text(effect, vst::kEffGetProgramNameIndexed, 0), "Program 1");
}

TEST_F(PluginShellThreads, TheGainFollowsSetParameter)
{
    vst::VstEffect* effect = Open(Export(&BuildGain, "Gain"));
    ASSERT_NE(effect, nullptr);
    effect->setParameter(effect, 0, 0.5f);
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), 0.5f);
    EXPECT_TRUE(ReachesLevel(effect, 0.8f, 0.4f));
    effect->setParameter(effect, 0, 0.25f);
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), 0.25f);
    EXPECT_TRUE(ReachesLevel(effect, 0.8f, 0.2f));
}

TEST_F(PluginShellTest, AProgramChangeAndAChunkRestoreTheValues)
{
    vst::VstEffect* effect = Open(Export(&BuildGain, "Gain"));
    ASSERT_NE(effect, nullptr);
    effect->setParameter(effect, 0, 0.75f);
    effect->dispatcher(effect, vst::kEffSetProgram, 0, 1, nullptr, 0.0f);
    EXPECT_EQ(effect->dispatcher(effect, vst::kEffGetProgram, 0, 0, nullptr, 0.0f), 1);
    effect->setParameter(effect, 0, 0.125f);
    effect->dispatcher(effect, vst::kEffSetProgram, 0, 0, nullptr, 0.0f);
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), 0.75f);
    EXPECT_NEAR(Play(effect, 512, 1.0f).back(), 0.75f, 1e-6f);

    void* data = nullptr;
    const intptr_t size = effect->dispatcher(effect, vst::kEffGetChunk, 0, 0, &data, 0.0f);
    ASSERT_GT(size, 0);
    const std::vector<char> chunk(static_cast<char*>(data), static_cast<char*>(data) + size);
    effect->dispatcher(effect, vst::kEffSetProgram, 0, 1, nullptr, 0.0f);
    effect->setParameter(effect, 0, 0.5f);
    EXPECT_EQ(
        effect->dispatcher(effect, vst::kEffSetChunk, 0, size, const_cast<char*>(chunk.data()), 0.0f), 1);
    EXPECT_EQ(effect->dispatcher(effect, vst::kEffGetProgram, 0, 0, nullptr, 0.0f), 0);
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), 0.75f);
    EXPECT_NEAR(Play(effect, 512, 1.0f).back(), 0.75f, 1e-6f);

    // A chunk that is not one of ours changes nothing.
    const char foreign[16] = "not a chunk";
    EXPECT_EQ(
        effect->dispatcher(effect, vst::kEffSetChunk, 0, sizeof foreign, const_cast<char*>(foreign), 0.0f),
        0);
    EXPECT_EQ(
        effect->dispatcher(effect, vst::kEffSetChunk, 0, size - 1, const_cast<char*>(chunk.data()), 0.0f), 0);
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), 0.75f);
}

TEST_F(PluginShellTest, TheSinePlaysAt440HzAndTheHostsTempoReachesTimingInfo)
{
    vst::VstEffect* effect = Open(Export(&BuildSine, "Sine"));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->inputCount, 0);
    EXPECT_EQ(effect->outputCount, 1);
    g_host->time.tempo = 97.0;
    g_host->time.flags = 0x400 | 0x2;
    const std::vector<float> out = Play(effect, kRate);
    EXPECT_NEAR(MeasuredFrequency(out), 440.0, 1.0);
    float peak = 0.0f;
    for (float sample : out)
        peak = std::max(peak, std::fabs(sample));
    EXPECT_NEAR(peak, 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(pf::HostTransport().tempo.load(), 97.0f);

    // The GUI thread's idle passes the transport on.
    effect->dispatcher(effect, vst::kEffEditIdle, 0, 0, nullptr, 0.0f);
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    const auto& timing = pf::GetHostListeners(pf::HostList::kTimingInfo);
    ASSERT_EQ(timing.size(), 1u);
    EXPECT_FLOAT_EQ(timing[0]->R2L_GetFloat(timing[0]->NextCallId(), 1), 97.0f);
    EXPECT_TRUE(timing[0]->R2L_GetBoolean(timing[0]->NextCallId(), 2));
}

TEST_F(PluginShellThreads, TwoInstancesPlayAndKeepTheirValuesApart)
{
    const std::string path = Export(&BuildGain, "Gain");
    vst::VstEffect* first = Open(path);
    vst::VstEffect* second = Open(path);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->setParameter(first, 0, 0.5f);
    second->setParameter(second, 0, 0.25f);
    EXPECT_TRUE(ReachesLevel(first, 1.0f, 0.5f));
    EXPECT_TRUE(ReachesLevel(second, 1.0f, 0.25f));
    EXPECT_NEAR(Play(first, 512, 1.0f).back(), 0.5f, 1e-6f);
}


TEST_F(PluginShellThreads, HostMidiGoesThroughTheSchematicAndBackToTheHost)
{
    vst::VstEffect* effect = Open(Export(&BuildMidiThrough, "Through"));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(
        effect->dispatcher(effect, vst::kEffCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvent"), 0.0f), 1);
    vst::VstMidiEvent events[3] = {};
    const unsigned char bytes[3][3] = {{0x93, 60, 100}, {0xF8, 0, 0}, {0x83, 60, 0}};
    struct {
        vst::VstEventList head;
        vst::VstEvent* more[1];
    } three{};
    for (int i = 0; i < 3; ++i) {
        events[i].type = vst::kEventTypeMidi;
        events[i].byteSize = vst::kMidiEventByteSize;
        std::memcpy(events[i].midiData, bytes[i], 3);
    }
    three.head.eventCount = 3;
    three.head.events[0] = reinterpret_cast<vst::VstEvent*>(&events[0]);
    three.head.events[1] = reinterpret_cast<vst::VstEvent*>(&events[1]);
    three.more[0] = reinterpret_cast<vst::VstEvent*>(&events[2]);
    EXPECT_EQ(effect->dispatcher(effect, vst::kEffProcessEvents, 0, 0, &three.head, 0.0f), 1);

    // The clock tick is no channel message; the note on and off come back,
    // on the channel they were sent on.
    std::unique_lock<std::mutex> lock(g_host->mutex);
    EXPECT_TRUE(
        g_host->received.wait_for(lock, std::chrono::seconds(5), [] { return g_host->midi.size() >= 2; }));
    const std::vector<std::array<int, 3>> expected = {{0x93, 60, 100}, {0x83, 60, 0}};
    EXPECT_EQ(g_host->midi, expected);
}

// Hosts set and read parameters on their audio thread: neither call, nor
// the block, waits for a graph walk of another thread; the value set
// meanwhile reaches the schematic once the walk is over.
TEST_F(PluginShellThreads, ParameterCallsAndBlocksDoNotWaitForTheGraph)
{
    vst::VstEffect* effect = Open(Export(&BuildGain, "Gain"));
    ASSERT_NE(effect, nullptr);
    effect->setParameter(effect, 0, 0.5f);
    ASSERT_TRUE(ReachesLevel(effect, 1.0f, 0.5f));

    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, release = false;
    std::thread walker([&] {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        std::unique_lock<std::mutex> lock(mutex);
        held = true;
        changed.notify_all();
        // Let go after a while even if the test thread is stuck, so that a
        // fault fails the test instead of hanging it.
        changed.wait_for(lock, std::chrono::seconds(3), [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return held; });
    }
    const auto start = std::chrono::steady_clock::now();
    effect->setParameter(effect, 0, 0.25f);
    const float read = effect->getParameter(effect, 0);
    const float during = Play(effect, 512, 1.0f).back();
    const auto spent = std::chrono::steady_clock::now() - start;
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    changed.notify_all();
    walker.join();
    EXPECT_LT(spent, std::chrono::seconds(1)) << "the calls waited for the graph mutex";
    EXPECT_FLOAT_EQ(read, 0.25f);
    EXPECT_NEAR(during, 0.5f, 1e-6f) << "the schematic had the old value while the graph was busy";
    EXPECT_TRUE(ReachesLevel(effect, 1.0f, 0.25f));
}

// The program's own VST host, loading an exported file as a host
// application does: the plug-in is its own copy of the engine, in a library
// of its own, and is reached only through its entry and the record. What
// the plug-in tells the host is recorded; it comes on the plug-in's threads.
class ProgramHost : public CVstHostOwner {
public:
    explicit ProgramHost(const std::string& path) : host(this) { loaded = host.Load(path.c_str()); }
    void SendPluginMidi(int status, int channel, int data1, int data2) override
    {
        Record([&] { midi.push_back({status, channel, data1, data2}); });
    }
    void OnUpdateDisplay() override
    {
        Record([&] { ++displayUpdates; });
    }
    void OnPluginAutomate(int index, float value) override
    {
        Record([&] { automated.emplace_back(index, value); });
    }
    double HostSampleRate() const override { return kRate; }

    // Waits, bounded, until `done` holds of the records; false past it.
    bool WaitFor(const std::function<bool()>& done)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return told.wait_for(lock, std::chrono::seconds(5), done);
    }
    float Get(int32_t index) { return host.GetEffect()->getParameter(host.GetEffect(), index); }
    intptr_t Program() { return host.Dispatch(vst::kEffGetProgram, 0, 0, nullptr, 0.0f); }

    std::mutex mutex;
    std::condition_variable told;
    std::vector<std::array<int, 4>> midi;
    std::vector<std::pair<int, float>> automated;
    int displayUpdates = 0;
    CVstPluginHost host;
    int loaded = -1;

private:
    void Record(const std::function<void()>& change)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            change();
        }
        told.notify_all();
    }
};

TEST_F(PluginShellTest, TheExportedFilePlaysTheSineInTheProgramsHost)
{
    ProgramHost program(Export(&BuildSine, "Sine"));
    ASSERT_EQ(program.loaded, CVstPluginHost::kLoaded);
    EXPECT_EQ(program.host.GetInputCount(), 0);
    EXPECT_EQ(program.host.GetOutputCount(), 1);
    EXPECT_EQ(std::string(program.host.GetEffectName()), "Sine");
    const std::vector<float> out = Play(program.host.GetEffect(), kRate);
    EXPECT_NEAR(MeasuredFrequency(out), 440.0, 1.0);
    float peak = 0.0f;
    for (float sample : out)
        peak = std::max(peak, std::fabs(sample));
    EXPECT_NEAR(peak, 0.5f, 0.01f);
}

TEST_F(PluginShellThreads, TwoInstancesInTheProgramsHostKeepTheirParametersApart)
{
    const std::string path = Export(&BuildGain, "Gain");
    ProgramHost first(path), second(path);
    ASSERT_EQ(first.loaded, CVstPluginHost::kLoaded);
    ASSERT_EQ(second.loaded, CVstPluginHost::kLoaded);
    vst::VstEffect* a = first.host.GetEffect();
    vst::VstEffect* b = second.host.GetEffect();
    EXPECT_EQ(a->paramCount, 1);
    EXPECT_EQ(a->programCount, 3);
    EXPECT_EQ(std::string(first.host.DispatchText(vst::kEffGetParamName, 0)), "Gain-1");
    a->setParameter(a, 0, 0.5f);
    b->setParameter(b, 0, 0.25f);
    EXPECT_TRUE(ReachesLevel(a, 1.0f, 0.5f));
    EXPECT_TRUE(ReachesLevel(b, 1.0f, 0.25f));
    EXPECT_NEAR(Play(a, 512, 1.0f).back(), 0.5f, 1e-6f);
}

// The delay of a Delay Compensation that After Load triggers is the
// record's initial delay once the plug-in is open, wherever the component
// sits; a negative one means none.
TEST_F(PluginShellTest, TheExportedFileReportsItsDelayCompensation)
{
    struct ShellDelayRow {
        bool nested;
        int samples;
        int32_t reported;
    };
    const ShellDelayRow rows[] = {{false, 64, 64}, {true, 64, 64}, {false, -5, 0}};
    int made = 0;
    for (const ShellDelayRow& row : rows) {
        const std::string name = "Delayed" + std::to_string(made++);
        vst::VstEffect* effect = OpenLibrary(Export(
            [&row](CInstCustom& top) { BuildShellDelay(top, row.nested, row.samples); }, name.c_str()));
        ASSERT_NE(effect, nullptr) << name;
        EXPECT_EQ(effect->initialDelay, row.reported) << name;
    }
    EXPECT_EQ(g_host->ioChanged.load(), 0) << "nothing changed after the plug-in was opened";
}

// A delay that changes while the plug-in runs (here through a host
// parameter) is in the record when the host is told with
// audioMasterIOChanged.
TEST_F(PluginShellThreads, AChangedDelayIsAnnouncedToTheHost)
{
    vst::VstEffect* effect
        = OpenLibrary(Export([](CInstCustom& top) { BuildShellDelay(top, false, 64); }, "Latency"));
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->initialDelay, 64);
    effect->setParameter(effect, 0, 64.0f);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (g_host->ioChanged.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(g_host->ioChanged.load(), 1);
    EXPECT_EQ(g_host->announcedDelay.load(), 128);
    EXPECT_EQ(effect->initialDelay, 128);
}

// The program's host reads the texts, programs and chunk of the exported
// file as it reads any plug-in's.
TEST_F(PluginShellThreads, TheProgramsHostReadsTextsProgramsAndChunks)
{
    ProgramHost program(Export(&BuildShellHostFacing, "Facing"));
    ASSERT_EQ(program.loaded, CVstPluginHost::kLoaded);
    vst::VstEffect* effect = program.host.GetEffect();
    EXPECT_EQ(effect->paramCount, 2);
    EXPECT_EQ(effect->programCount, 3);
    const struct {
        int32_t opcode, index;
        const char* text;
    } texts[] = {
        {vst::kEffGetParamName, 0, "Gain-1"},
        {vst::kEffGetParamLabel, 0, "x"},
        {vst::kEffGetParamName, 1, "Tempo"},
        {vst::kEffGetParamDisplay, 1, "fast"},
        {vst::kEffGetParamLabel, 1, "bpm"},
        {vst::kEffGetProgramNameIndexed, 0, "Soft"},
        {vst::kEffGetProgramNameIndexed, 2, "Loud"},
        {vst::kEffGetProgramName, 0, "Soft"},
        {vst::kEffGetEffectName, 0, "Facing"},
    };
    for (const auto& row : texts)
        EXPECT_EQ(std::string(program.host.DispatchText(row.opcode, row.index)), row.text)
            << "opcode " << row.opcode << " index " << row.index;

    // Program 0 keeps 0.75, program 1 0.125; the chunk of program 0 brings
    // both back after another program and value.
    effect->setParameter(effect, 0, 0.75f);
    program.host.Dispatch(vst::kEffSetProgram, 0, 1, nullptr, 0.0f);
    EXPECT_EQ(std::string(program.host.DispatchText(vst::kEffGetProgramName, 0)), "Mid");
    effect->setParameter(effect, 0, 0.125f);
    program.host.Dispatch(vst::kEffSetProgram, 0, 0, nullptr, 0.0f);
    EXPECT_FLOAT_EQ(program.Get(0), 0.75f);
    void* data = nullptr;
    const intptr_t size = program.host.Dispatch(vst::kEffGetChunk, 0, 0, &data, 0.0f);
    ASSERT_GT(size, 0);
    std::vector<char> chunk(static_cast<char*>(data), static_cast<char*>(data) + size);
    program.host.Dispatch(vst::kEffSetProgram, 0, 1, nullptr, 0.0f);
    EXPECT_FLOAT_EQ(program.Get(0), 0.125f);
    EXPECT_EQ(program.host.Dispatch(vst::kEffSetChunk, 0, size, chunk.data(), 0.0f), 1);
    EXPECT_EQ(program.Program(), 0);
    EXPECT_FLOAT_EQ(program.Get(0), 0.75f);
    EXPECT_TRUE(ReachesLevel(effect, 1.0f, 0.75f));
}

// The plug-in's own changes reach the program's host: the host's tempo,
// passed on by the idle call, sets the parameter "Tempo" through Timing
// Info, which the host is told as automation; a program switch that the
// host's MIDI makes inside the schematic asks the host to read the values
// again, and the values it reads are the new program's; the host's MIDI
// comes back to it.
TEST_F(PluginShellThreads, ThePlugInsOwnChangesReachTheProgramsHost)
{
    ProgramHost program(Export(&BuildShellHostFacing, "Facing"));
    ASSERT_EQ(program.loaded, CVstPluginHost::kLoaded);
    vst::VstEffect* effect = program.host.GetEffect();
    program.host.GetTimeInfo().tempo = 97.0;
    program.host.GetTimeInfo().flags = 0x400 | 0x2;
    effect->setParameter(effect, 0, 0.75f);
    ASSERT_TRUE(ReachesLevel(effect, 1.0f, 0.75f));
    program.host.Dispatch(vst::kEffIdle, 0, 0, nullptr, 0.0f);
    {
        std::lock_guard<std::mutex> lock(program.mutex);
        const std::vector<std::pair<int, float>> expected = {{1, 97.0f}};
        EXPECT_EQ(program.automated, expected);
    }
    EXPECT_FLOAT_EQ(program.Get(1), 97.0f);

    vst::VstMidiEvent event{};
    event.type = vst::kEventTypeMidi;
    event.byteSize = vst::kMidiEventByteSize;
    const unsigned char controller[3] = {0xB2, 7, 2};
    std::memcpy(event.midiData, controller, 3);
    vst::VstEventList list{};
    list.eventCount = 1;
    list.events[0] = reinterpret_cast<vst::VstEvent*>(&event);
    EXPECT_EQ(program.host.Dispatch(vst::kEffProcessEvents, 0, 0, &list, 0.0f), 1);
    EXPECT_TRUE(program.WaitFor([&] { return program.displayUpdates > 0 && !program.midi.empty(); }));
    EXPECT_EQ(program.Program(), 2);
    EXPECT_FLOAT_EQ(program.Get(0), 0.0f) << "program 3's gain, never set";
    EXPECT_NEAR(Play(effect, 512, 1.0f).back(), 0.0f, 1e-6f);
    std::lock_guard<std::mutex> lock(program.mutex);
    const std::vector<std::array<int, 4>> through = {{0xB0, 2, 7, 2}};
    EXPECT_EQ(program.midi, through);
}

// A host that runs no GLib loop and never opens the editor gives the plug-in
// only its idle calls: the schematic's timers tick in them.
TEST_F(PluginShellThreads, TheSchematicsTimersTickInTheHostsIdleCalls)
{
    ProgramHost program(Export(&BuildShellTicking, "Ticking"));
    ASSERT_EQ(program.loaded, CVstPluginHost::kLoaded);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto automatedTwice = [&] {
        std::lock_guard<std::mutex> lock(program.mutex);
        return program.automated.size() >= 2;
    };
    while (!automatedTwice() && std::chrono::steady_clock::now() < deadline) {
        program.host.Dispatch(vst::kEffIdle, 0, 0, nullptr, 0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(automatedTwice()) << "the ticks reach the host";
    std::lock_guard<std::mutex> lock(program.mutex);
    EXPECT_EQ(program.automated[0].first, 0);
    EXPECT_LT(program.automated[0].second, program.automated[1].second);
}

TEST_F(PluginShellTest, TheProgramsHostIsRefusedADamagedPlugInWithAMessage)
{
    const std::string path = Export(&BuildGain, "Gain");
    std::vector<uint8_t> bytes = pf_test::ReadFileBytes(path);
    struct stat runtime {};
    ASSERT_EQ(::stat((m_install + "/patchforge-plugin.so").c_str(), &runtime), 0);
    ASSERT_GT(bytes.size(), size_t(runtime.st_size) + 64);
    for (size_t i = size_t(runtime.st_size); i < size_t(runtime.st_size) + 48; ++i)
        bytes[i] ^= 0x5A;
    const std::string damaged = m_dir + "/Damaged.so";
    pf_test::WriteFileBytes(damaged, bytes.data(), bytes.size());
    // The plug-in's own message service, with no display, writes to the
    // process's error stream.
    ::testing::internal::CaptureStderr();
    ProgramHost program(damaged);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(program.loaded, CVstPluginHost::kNoEffect);
    EXPECT_NE(said.find("damaged"), std::string::npos) << said;
}

// Hosts let the user change, and record automation of, only the parameters
// that answer opcode 26 with 1: each answers from its "can be automated"
// input, every element of an array alike; its properties carry its whole
// name, and the first seven characters as the short one.
TEST_F(PluginShellTest, EachParameterAnswersWhetherTheHostMayAutomateIt)
{
    vst::VstEffect* effect = OpenLibrary(Export(&BuildAutomatable, "Automatable"));
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->paramCount, 8);
    const struct {
        int32_t index;
        const char* name;
        const char* shortName;
        intptr_t automatable;
    } rows[] = {{0, "Alpha", "Alpha", 1}, {1, "Beta", "Beta", 0}, {2, "Delta-1", "Delta-1", 0},
        {3, "Delta-2", "Delta-2", 0}, {4, "Epsilon Long", "Epsilon", 1}, {5, "Gamma-1", "Gamma-1", 1},
        {6, "Gamma-2", "Gamma-2", 1}, {7, "Gamma-3", "Gamma-3", 1}, {8, "", "", 0}, {-1, "", "", 0}};
    for (const auto& row : rows) {
        EXPECT_EQ(Text(effect, vst::kEffGetParamName, row.index), row.name) << row.index;
        EXPECT_EQ(
            effect->dispatcher(effect, vst::kEffCanBeAutomated, row.index, 0, nullptr, 0.0f), row.automatable)
            << row.index << " " << row.name;
        vst::VstParameterProperties properties{};
        EXPECT_EQ(
            effect->dispatcher(effect, vst::kEffGetParameterProperties, row.index, 0, &properties, 0.0f),
            row.name[0] ? 1 : 0)
            << row.index;
        EXPECT_EQ(std::string(properties.label), row.name) << row.index;
        EXPECT_EQ(std::string(properties.shortLabel), row.shortName) << row.index;
    }
}

// What a host asks while it scans, of three kinds of plug-in: an effect on
// the host's audio; one that plays the host's MIDI and sends MIDI back, an
// instrument; an effect that takes the host's audio and MIDI. A can-do
// answers 1 (yes), -1 (no) or 0 (not known).
TEST_F(PluginShellTest, AHostsScanQuestionsAreAnswered)
{
    const char* const features[]
        = {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents", "sendVstMidiEvent",
            "receiveVstTimeInfo", "offline", "bypass", "midiProgramNames", "plugAsChannelInsert"};
    const struct {
        const char* name;
        std::function<void(CInstCustom&)> build;
        intptr_t category;
        std::vector<intptr_t> canDo; // in the order of `features`
    } rows[] = {
        {"Gain", &BuildGain, 1, {-1, -1, -1, -1, 1, -1, -1, -1, 0}},
        {"Through", &BuildMidiThrough, 2, {1, 1, 1, 1, 1, -1, -1, -1, 0}},
        {"MidiGain",
            [](CInstCustom& top) {
                BuildGain(top);
                Add(top, kXMidiIn, 2, 30);
            },
            1, {1, 1, -1, -1, 1, -1, -1, -1, 0}},
    };
    for (const auto& row : rows) {
        vst::VstEffect* effect = OpenLibrary(Export(row.build, row.name));
        ASSERT_NE(effect, nullptr) << row.name;
        EXPECT_EQ(effect->dispatcher(effect, vst::kEffGetPlugCategory, 0, 0, nullptr, 0.0f), row.category)
            << row.name;
        EXPECT_EQ((effect->flags & vst::kFlagIsSynth) != 0, row.category == 2) << row.name;
        for (size_t i = 0; i < std::size(features); ++i)
            EXPECT_EQ(effect->dispatcher(effect, vst::kEffCanDo, 0, 0, const_cast<char*>(features[i]), 0.0f),
                row.canDo[i])
                << row.name << " " << features[i];
        EXPECT_EQ(Text(effect, vst::kEffGetVendorString, 0), "Patchforge") << row.name;
        EXPECT_EQ(Text(effect, vst::kEffGetProductString, 0), row.name);
        EXPECT_EQ(Text(effect, vst::kEffGetEffectName, 0), row.name);
        EXPECT_EQ(effect->dispatcher(effect, vst::kEffGetVendorVersion, 0, 0, nullptr, 0.0f), 1) << row.name;
        EXPECT_EQ(effect->version, 1) << row.name;
        EXPECT_EQ(effect->dispatcher(effect, vst::kEffGetVstVersion, 0, 0, nullptr, 0.0f), 2400) << row.name;
        EXPECT_EQ(effect->dispatcher(effect, vst::kEffCanDo, 0, 0, nullptr, 0.0f), 0) << row.name;
    }
}

// At every block the schematic has the host's sample position, tempo,
// musical position, bar start, time signature and play state; its value
// components hear of a change, and of the host's offline rendering, without
// an idle call. A host that answers no time has the position counted in
// played frames.
TEST_F(PluginShellThreads, TheHostsTransportReachesTheSchematicAtEveryBlock)
{
    vst::VstEffect* effect = OpenLibrary(Export(&BuildTransport, "Transport"));
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->outputCount, kTransportOutputs);
    ASSERT_EQ(effect->paramCount, 3);
    vst::VstTimeInfo& time = g_host->time;
    time.samplePosition = 1000.0;
    time.tempo = 97.5;
    time.quarterNotePosition = 3.25;
    time.barStartPosition = 3.0;
    time.signatureNumerator = 6;
    time.signatureDenominator = 8;
    time.flags = vst::kTimeTransportPlaying | vst::kTimeTempoValid | vst::kTimePpqValid | vst::kTimeBarsValid
        | vst::kTimeSignatureValid;
    g_host->processLevel = vst::kProcessLevelOffline;
    const float expected[kTransportOutputs] = {1000.0f, 97.5f, 3.25f, 3.0f, 6.0f, 8.0f, 1.0f};
    const auto first = PlayAll(effect, 512);
    for (int c = 0; c < kTransportOutputs; ++c) {
        EXPECT_FLOAT_EQ(first[size_t(c)].front(), expected[c]) << "output " << c;
        EXPECT_FLOAT_EQ(first[size_t(c)].back(), expected[c]) << "output " << c;
    }
    EXPECT_TRUE(AutomatedTo(0, 1.0f)) << "Offline Mode told the schematic";
    EXPECT_TRUE(AutomatedTo(1, 1.0f)) << "Is Playing told the schematic";
    EXPECT_TRUE(AutomatedTo(2, 97.5f)) << "Tempo told the schematic";
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), 1.0f);

    // Blocks longer than the engine's are played in parts, each at its own
    // position, by either process.
    for (bool accumulating : {false, true}) {
        time.samplePosition = 20000.0;
        const auto parts = PlayAll(effect, pf::kMaxRenderFrames + 100, accumulating);
        EXPECT_FLOAT_EQ(parts[0][0], 20000.0f) << accumulating;
        EXPECT_FLOAT_EQ(parts[0][pf::kMaxRenderFrames - 1], 20000.0f) << accumulating;
        EXPECT_FLOAT_EQ(parts[0][pf::kMaxRenderFrames], 20000.0f + float(pf::kMaxRenderFrames))
            << accumulating;
    }

    // The host stops: its position stays; then it answers no time at all,
    // and the blocks count on from where its last one ended.
    time.flags &= ~vst::kTimeTransportPlaying;
    time.samplePosition = 1512.0;
    g_host->processLevel = 2;
    EXPECT_FLOAT_EQ(PlayAll(effect, 512)[0].back(), 1512.0f);
    EXPECT_FLOAT_EQ(PlayAll(effect, 512)[6].back(), 0.0f) << "not playing";
    EXPECT_TRUE(AutomatedTo(0, 0.0f)) << "no longer offline";
    EXPECT_TRUE(AutomatedTo(1, 0.0f)) << "no longer playing";
    g_host->answersTime = false;
    EXPECT_FLOAT_EQ(PlayAll(effect, 512)[0].back(), 2024.0f);
    EXPECT_FLOAT_EQ(PlayAll(effect, 256)[0].back(), 2536.0f);
    EXPECT_FLOAT_EQ(PlayAll(effect, 512)[0].back(), 2792.0f);
}

// A host may end with effects still open, or unload the file after its last
// close and load it again: its process ends normally every way. The host is
// a process of its own, a plain one that loads the file with dlopen; the
// plug-ins are the gain, and one with workers and timers running (the
// host-facing schematic with the ticking one).
TEST_F(PluginShellTest, AHostEndsNormallyWithEffectsOpenOrTheFileUnloaded)
{
    const std::string plugins[] = {Export(&BuildGain, "Gain"),
        Export(
            [](CInstCustom& top) {
                BuildShellHostFacing(top);
                Link(top, Add(top, kTicker25, 2, 50), 0, Add(top, kCounter, 20, 50), 0);
            },
            "Busy")};
    const struct {
        const char* mode;
        size_t blocks;
    } rows[] = {{"return-open", 1}, {"exit-open", 1}, {"two-exit", 2}, {"close-unload", 1}, {"reload", 2}};
    for (const std::string& path : plugins)
        for (const auto& row : rows) {
            const auto [status, output] = pf_test::RunProgram(PF_PLUGIN_HOST_CHILD, {path, row.mode});
            EXPECT_EQ(status, 0) << path << " " << row.mode << ":\n" << output;
            size_t blocks = 0;
            for (size_t at = output.find("played"); at != std::string::npos;
                 at = output.find("played", at + 1))
                ++blocks;
            EXPECT_EQ(blocks, row.blocks) << path << " " << row.mode << ":\n" << output;
        }
}

} // namespace
