// The reference voice (bench/ReferenceVoiceGraph.h) through the whole
// engine, against its models outside the engine (bench/ReferenceVoiceModels.h):
// the hand-written SSE2 model against the scalar one, and the engine's render
// through the "WAV File" driver, read back from the file, against the scalar
// model, with the lane forms on and off.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "EngineAudioRig.h"
#include "ReferenceVoiceGraph.h"
#include "ReferenceVoiceModels.h"
#include "codegen/assemblers/ProcessorFeatures.h"
#include "components/code/CodeComponent.h"
#include "components/code/CodeComponents.h"
#include "components/data/DataComponents.h"
#include "components/dsp/DspComponents.h"
#include "components/dsp/streams/OfflineSection.h"
#include "components/dsp/streams/PolyToMono.h"
#include "components/dsp/SignalAnalysis.h"
#include "components/io/audio/AudioOutputs.h"
#include "components/io/IoComponents.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "devices/AsioHost.h"
#include "engine/AudioHosts.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "platform/audio/AsioDriverList.h"
#include "platform/audio/WavFileAsioDriver.h"
#include "platform/lowmem/LowCode.h"
#include "support/RegisterPatterns.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"
#include "support/TestEnv.h"

using namespace reference_voice;
using namespace std::chrono_literals;

namespace {

constexpr int kReferenceVoiceRate = 44100;
constexpr int kReferenceVoiceFrames = 2 * kReferenceVoiceRate;
// The first 64-frame block boundary at 75 % of the run.
constexpr int kReleaseAt = (kReferenceVoiceFrames * 3 / 4 + kBlockFrames - 1) / kBlockFrames * kBlockFrames;

// The left channel of a two-channel Float32 wave file.
std::vector<float> FloatWaveLeft(const std::vector<uint8_t>& file)
{
    std::vector<float> left;
    size_t at = 12;
    while (at + 8 <= file.size()) {
        uint32_t size = 0;
        std::memcpy(&size, &file[at + 4], 4);
        if (std::memcmp(&file[at], "data", 4) == 0) {
            for (size_t i = at + 8; i + 8 <= file.size(); i += 8) {
                float sample;
                std::memcpy(&sample, &file[i], 4);
                left.push_back(sample);
            }
            break;
        }
        at += 8 + size;
    }
    return left;
}

double Peak(const std::vector<float>& x)
{
    double peak = 0;
    for (float v : x)
        peak = std::max(peak, double(std::fabs(v)));
    return peak;
}

// Where the renders are kept for listening: the tests' temporary folder,
// which outlives the run.
std::string ListeningFolder()
{
    const char* tmp = std::getenv("PF_TEST_TMP");
    const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/reference-voice";
    std::filesystem::create_directories(folder);
    return folder;
}

class ReferenceVoiceTest : public engine_rig::EngineWorld {
protected:
    void TearDown() override
    {
        SetLaneFormsFlag(true);
        EngineWorld::TearDown();
    }

    struct Render {
        std::vector<float> file;        // what the engine wrote
        std::vector<VoiceInput> inputs; // what its voice starts wrote
    };

    // The voices from frame 0, released at kReleaseAt, rendered by the
    // engine through the "WAV File" driver in 64-frame blocks; `compiled`
    // runs once the voice is compiled and playing, before the render.
    static Render RenderThroughWavFile(const std::vector<int>& voices, float gain, const std::string& path,
                                       const std::function<void(CSynth&)>& compiled = nullptr)
    {
        Render result;
        auto render = std::make_shared<CWavRender>(path, WavSampleFormat::Float32);
        render->SetFrames(kReferenceVoiceFrames);
        CAsioDriverSettings settings;
        settings.wavRender = render;
        settings.wavRenderOnly = true;
        CAsioHost host(std::make_unique<CAsioDriverList>(settings), EngineAudioEntries());
        host.AsioHostCommand(kAsioBufferSize, kBlockFrames);
        InstallAsioHost(&host);
        {
            CSynth engine;
            const ReferenceVoiceGraph graph = BuildReferenceVoice(engine, gain);
            EXPECT_NE(graph.out, nullptr);
            if (graph.out) {
                EXPECT_EQ(engine.GetSampleRate(), float(kReferenceVoiceRate));
                EXPECT_EQ(host.GetAsioBufferSize(), kBlockFrames);
                result.inputs = EngineVoiceInputs(engine, voices);
                PlayVoices(graph, voices, true);
                if (compiled)
                    compiled(engine);
                render->SetBlockHook([&](int64_t written) {
                    if (written == kReleaseAt)
                        PlayVoices(graph, voices, false);
                });
                render->OpenGate();
                EXPECT_TRUE(render->WaitUntilWritten(120s)) << render->GetError();
            }
            host.StopAndCloseAsio();
        }
        InstallAsioHost(nullptr);
        result.file = FloatWaveLeft(pf_test::ReadFileBytes(path));
        return result;
    }
};

// The renders run the driver's thread and the host's worker: the test takes
// the graph mutex only where the GUI thread would (ReferenceVoiceGraph.h).
class ReferenceVoiceThreads : public ReferenceVoiceTest { };

// Per voice the hand-written SSE2 model is the scalar model, bit for bit;
// sixteen voices mixed its way agree within 1e-6 of the peak.
TEST_F(ReferenceVoiceTest, HandSse2MatchesTheScalarModel)
{
    const Tables tables = EngineTables();
    ASSERT_TRUE(tables.sine && tables.sawtooth);
    CSynth engine;
    for (int v : {0, 5, 9}) {
        SCOPED_TRACE(v);
        const std::vector<VoiceInput> input = {EngineVoiceInput(engine, v)};
        const std::vector<float> scalar = RenderScalar(input, tables, kReferenceVoiceFrames, kReleaseAt);
        const std::vector<float> hand = RenderHandSse2(input, tables, kReferenceVoiceFrames, kReleaseAt);
        ASSERT_GT(Peak(scalar), 0.05);
        for (size_t n = 0; n < scalar.size(); ++n)
            ASSERT_EQ(hand[n], scalar[n]) << "frame " << n;
    }
    const std::vector<VoiceInput> voices = EngineVoiceInputs(engine, FirstVoices(16));
    const std::vector<float> scalar = RenderScalar(voices, tables, kReferenceVoiceFrames, kReleaseAt);
    const std::vector<float> hand = RenderHandSse2(voices, tables, kReferenceVoiceFrames, kReleaseAt);
    const double peak = Peak(scalar);
    for (size_t n = 0; n < scalar.size(); ++n)
        ASSERT_NEAR(hand[n], scalar[n], 1e-6 * peak) << "frame " << n;
}

// The engine's render, read back from the wave file, is the scalar model's
// within 1e-4 of the peak: voices 0, 5 and 9 alone and sixteen voices
// scaled by 1/16, with the lane forms on and with the components' one-lane
// texts, and the two renders agree within 1e-4 of the peak. The last
// renders stay in the test folder for listening.
TEST_F(ReferenceVoiceThreads, EngineRenderMatchesTheScalarModel)
{
    const Tables tables = EngineTables();
    struct Case {
        std::vector<int> voices;
        float gain;
        const char* name;
    };
    const Case cases[] = {
        {{0}, 0.0f, "voice0"},
        {{5}, 0.0f, "voice5"},
        {{9}, 0.0f, "voice9"},
        {FirstVoices(16), 1.0f / 16, "voices16"},
    };
    const std::string folder = ListeningFolder();
    std::map<std::string, std::vector<float>> withLaneForms;
    for (bool laneForms : {true, false}) {
        SetLaneFormsFlag(laneForms);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (laneForms ? ", lane forms" : ", one-lane texts"));
            const std::string path = folder + "/" + c.name + (laneForms ? "" : "-one-lane") + ".wav";
            const Render render = RenderThroughWavFile(c.voices, c.gain, path);
            ASSERT_EQ(render.file.size(), size_t(kReferenceVoiceFrames));
            std::vector<float> model = RenderScalar(render.inputs, tables, kReferenceVoiceFrames, kReleaseAt);
            if (c.gain != 0.0f)
                for (float& v : model)
                    v *= c.gain;
            const double peak = Peak(model);
            ASSERT_GT(peak, 0.01);
            for (size_t n = 0; n < model.size(); ++n)
                ASSERT_NEAR(render.file[n], model[n], 1e-4 * peak) << "frame " << n;
            // The release ends the voices well before the end of the run.
            EXPECT_EQ(render.file.back(), 0.0f);
            if (laneForms) {
                withLaneForms[c.name] = render.file;
                continue;
            }
            const std::vector<float>& other = withLaneForms[c.name];
            for (size_t n = 0; n < model.size(); ++n)
                ASSERT_NEAR(other[n], render.file[n], 1e-4 * peak) << "frame " << n;
        }
    }
    EXPECT_TRUE(pf::MessageService::Instance().Recorded().empty())
        << ::testing::PrintToString(pf::MessageService::Instance().Recorded());
}

// The same world with the code components.
class ReferenceVoiceCodeThreads : public ReferenceVoiceThreads {
protected:
    static void SetUpTestSuite()
    {
        s_world = std::make_unique<pf_test::CoreWorld>(pf::BuiltinSymbolBuilders(), pf::EngineServices(),
            std::vector<pf::ComponentFolderRegistration>{&pf::RegisterDataComponents, &pf::RegisterDspComponents,
                &pf::RegisterIoComponents, &pf::RegisterCodeComponents});
        ASSERT_TRUE(s_world->AllComponentsRegistered());
        pf_test::SetInstallFolder(pf_test::ScratchDir("engine-rig-tables"));
    }
};

// No page is writable and executable at once: not the voice's code while
// it plays, nor the code of an Assembler and a "Code" component compiled
// and run beside it, nor the trampolines, nor the entry code.
TEST_F(ReferenceVoiceCodeThreads, NoMappingIsWritableAndExecutableWhileGeneratedCodeRuns)
{
    struct UserCode {
        short typeId;
        const char* text;
        float lane;
    };
    const UserCode texts[] = {
        {22, "streamout b; float h=0.5;\r\nmovaps xmm0,h;\r\nmovaps b,xmm0;\r\n", 0.5f},
        {154, "streamout b; b = 0.25;", 0.25f},
    };
    std::vector<std::string> mappings{"not looked at"};
    const Render render = RenderThroughWavFile({5}, 0.0f, ListeningFolder() + "/voice5-code.wav", [&](CSynth& engine) {
        // The changes and the offline runs are the GUI thread's.
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        std::vector<std::unique_ptr<pf::OfflineSection>> sections;
        for (const UserCode& user : texts) {
            CInstCustom* root = engine.GetRootInstCustom();
            auto* code = dynamic_cast<CInstCode*>(CreateInst(&engine, root, user.typeId, 0, 0));
            ASSERT_NE(code, nullptr);
            root->AddContentInst(code);
            code->SetText(user.text);
            sections.push_back(std::make_unique<pf::OfflineSection>(engine));
            ASSERT_NE(sections.back()->Connect(code, 1, 0), nullptr);
            ASSERT_TRUE(sections.back()->Build());
            sections.back()->Run(1);
            EXPECT_EQ(sections.back()->GetLane(0, 0), user.lane) << user.typeId;
        }
        mappings = pf_test::WritableExecutableMappings();
    });
    EXPECT_EQ(render.file.size(), size_t(kReferenceVoiceFrames));
    EXPECT_EQ(mappings, std::vector<std::string>{});
}

// Sixteen voices, released at a block boundary, rendered by ASIO Out's
// block run (the loop running the block form of the voice code) and by
// the section's code called frame by frame without the block's end told
// (the voice code per frame): the same numbers, bit for bit.
TEST_F(ReferenceVoiceTest, BlockFormIsTheFrameFormBitForBit)
{
    constexpr int kBlocks = 320, kReleaseBlock = 150;
    std::vector<float> renders[2];
    for (bool blockForm : {false, true}) {
        SCOPED_TRACE(blockForm ? "block form" : "frame form");
        std::vector<float>& out = renders[blockForm];
        engine_rig::ManualAsio driver(kBlockFrames);
        CSynth engine;
        m_engine = &engine;
        const ReferenceVoiceGraph graph = BuildReferenceVoice(engine, 1.0f / 16);
        ASSERT_NE(graph.out, nullptr);
        auto* polyToMono = Find<CInstPolyToMono>();
        ASSERT_NE(polyToMono, nullptr);
        PlayVoices(graph, FirstVoices(16), true);
        EXPECT_TRUE(polyToMono->UsesBlockForm());
        COutputSection& section = graph.out->GetSection();
        for (int b = 0; b < kBlocks; ++b) {
            if (b == kReleaseBlock)
                PlayVoices(graph, FirstVoices(16), false);
            if (blockForm) {
                ASSERT_TRUE(driver.Switch(b & 1));
                const float* left = driver.Output(0, b & 1);
                out.insert(out.end(), left, left + kBlockFrames);
                continue;
            }
            std::lock_guard<pf::RankedRecursiveMutex> lock(pf::EngineMutex());
            // From registers of a fixed pattern: the voices' section writes
            // more than its block, so it runs once a frame.
            const pf_test::PatternEntry entry(section.GetCode(), 0);
            for (int frame = 0; frame < kBlockFrames; ++frame) {
                entry.Call(section.GetSoundProcess()->GetDataBlock(), frame);
                out.push_back(*section.GetBinding(0));
            }
            engine.FreeFinishedVoices(kBlockFrames);
        }
        driver.Stop();
        DeleteContent();
    }
    ASSERT_EQ(renders[0].size(), renders[1].size());
    EXPECT_GT(Peak(renders[0]), 0.01);
    EXPECT_EQ(renders[0].back(), 0.0f);
    for (size_t n = 0; n < renders[0].size(); ++n)
        ASSERT_EQ(renders[1][n], renders[0][n]) << "frame " << n;
}

// Voice 5 plays note 61: its spectral peak lies at 277.18 Hz within one bin.
TEST_F(ReferenceVoiceThreads, VoiceFivePeaksAtItsNote)
{
    const Render render = RenderThroughWavFile({5}, 0.0f, ListeningFolder() + "/voice5-spectrum.wav");
    ASSERT_EQ(render.file.size(), size_t(kReferenceVoiceFrames));
    constexpr size_t kSize = 32768;
    // The sustained part, after the attack and decay.
    const signal_analysis::Signal x(render.file.begin() + 8192, render.file.begin() + 8192 + kSize);
    const signal_analysis::Signal power = signal_analysis::PowerSpectrum(
        signal_analysis::Windowed(x, signal_analysis::BlackmanHarris(kSize)));
    const size_t peak = size_t(std::max_element(power.begin() + 1, power.end()) - power.begin());
    const double bin = double(kReferenceVoiceRate) / double(kSize);
    EXPECT_NEAR(double(peak) * bin, 277.18, bin);
}

} // namespace
