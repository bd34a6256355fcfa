// Delays through the whole engine: the "WAV File" driver renders a Delay
// into a file, and a thread marked audio renders through the Manual driver
// while the test thread changes the Delay's length.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codegen/StreamTestSupport.h"
#include "components/data/DataComponents.h"
#include "components/dsp/Delays.h"
#include "components/dsp/DspComponents.h"
#include "components/io/AudioOutputs.h"
#include "components/io/IoComponents.h"
#include "core/module/Schematic.h"
#include "exe/AsioHost.h"
#include "exe/AudioHosts.h"
#include "exe/Synth.h"
#include "platform/audio/AsioDriverList.h"
#include "platform/audio/WavFileAsioDriver.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"
#include "support/CoreWorld.h"
#include "support/RootComponents.h"
#include "support/TestEnv.h"
#include "symbols/BuiltinSymbols.h"

using namespace std::chrono_literals;
using stream_test::LaneSource;

namespace {

constexpr short kDelay = 77, kSine = 33, kAsioOut = 160;
constexpr int kRate = 44100;

// Both channels of a two-channel Float32 wave file.
struct Stereo {
    std::vector<float> left, right;
};

Stereo FloatWave(const std::vector<uint8_t>& file)
{
    Stereo wave;
    size_t at = 12;
    while (at + 8 <= file.size()) {
        uint32_t size = 0;
        std::memcpy(&size, &file[at + 4], 4);
        if (std::memcmp(&file[at], "data", 4) == 0) {
            for (size_t i = at + 8; i + 8 <= file.size(); i += 8) {
                float frame[2];
                std::memcpy(frame, &file[i], 8);
                wave.left.push_back(frame[0]);
                wave.right.push_back(frame[1]);
            }
            break;
        }
        at += 8 + size;
    }
    return wave;
}

class DelaysThreads : public ::testing::Test, protected pf_test::RootComponents {
protected:
    CSynth* BuilderEngine() override { return m_engine; }

    static void SetUpTestSuite()
    {
        s_world = std::make_unique<pf_test::CoreWorld>(pf::BuiltinSymbolBuilders(), pf::EngineServices(),
            std::vector<pf::ComponentFolderRegistration>{
                &pf::RegisterDataComponents, &pf::RegisterDspComponents, &pf::RegisterIoComponents});
        ASSERT_TRUE(s_world->AllComponentsRegistered());
        pf_test::SetInstallFolder(pf_test::ScratchDir("delays-tables"));
    }
    static void TearDownTestSuite()
    {
        ClearOwnSymbols();
        s_world.reset();
    }
    void SetUp() override
    {
        pf::MessageService::Instance().ClearRecord();
        pf::MessageService::Instance().SetEchoToStderr(false);
    }
    void TearDown() override { pf::MessageService::Instance().SetEchoToStderr(true); }

    // Sine at `hertz` to the right channel and through a Delay of `length`
    // to the left one of an ASIO Out on driver 0. [gui, graph mutex held]
    CInstDelay* BuildSineThroughDelay(double hertz, float length)
    {
        const float f = float(hertz / (kRate / 2));
        auto* frequency
            = Add<LaneSource>(OwnSymbol({}, {pf::conn::Stream}), LaneSource::Floats({f, f, f, f}));
        CInstBase* sine = Make(kSine);
        Connect(frequency, 0, sine, 0);
        auto* delay = Make<CInstDelay>(kDelay);
        auto* out = Make<CInstASIOSoundOut>(kAsioOut);
        EXPECT_TRUE(sine && delay && out);
        if (!sine || !delay || !out)
            return nullptr;
        out->SelectItem(0);
        Connect(sine, 0, delay, 0);
        auto* value = Add<LengthSource>(OwnSymbol({}, {pf::conn::Int}), length);
        Connect(value, 0, delay, 1);
        delay->SetLength();
        Connect(delay, 0, out, 0);
        Connect(sine, 0, out, 1);
        m_engine->Compile(true);
        return delay;
    }

    // An Int output answering a set value.
    class LengthSource : public CInstBase {
    public:
        LengthSource(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, float value)
            : CInstBase(root, parent, symbol, 0, 0), m_value(value)
        { }
        int R2L_GetInt(int, short) override { return int(m_value); }
        float R2L_GetFloat(int, short) override { return m_value; }
        float m_value;
    };

    CSynth* m_engine = nullptr;
    static inline std::unique_ptr<pf_test::CoreWorld> s_world;
};

// A Delay of 22,050 renders, through the wave file, the right channel
// exactly 22,050 samples later on the left.
TEST_F(DelaysThreads, WavFileLeftIsRightDelayedBitForBit)
{
    constexpr int kLength = 22050;
    const std::string path = pf_test::ScratchDir("delays-wav") + "/sine.wav";
    auto render = std::make_shared<CWavRender>(path, WavSampleFormat::Float32);
    render->SetFrames(kRate + kLength);
    CAsioDriverSettings settings;
    settings.wavRender = render;
    settings.wavRenderOnly = true;
    CAsioHost host(std::make_unique<CAsioDriverList>(settings), EngineAudioEntries());
    host.AsioHostCommand(kAsioBufferSize, 256);
    InstallAsioHost(&host);
    {
        CSynth engine;
        m_engine = &engine;
        CInstDelay* delay = nullptr;
        {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            delay = BuildSineThroughDelay(440, kLength);
        }
        ASSERT_NE(delay, nullptr);
        EXPECT_EQ(delay->GetLength(), kLength);
        render->OpenGate();
        EXPECT_TRUE(render->WaitUntilWritten(120s)) << render->GetError();
        host.StopAndCloseAsio();
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        while (Root()->GetContentSize() > 0) {
            CInstBase* inst = Root()->GetContentInst(0);
            Root()->GetContent()->DetachInst(inst);
            delete inst;
        }
        m_engine = nullptr;
    }
    InstallAsioHost(nullptr);
    const Stereo wave = FloatWave(pf_test::ReadFileBytes(path));
    ASSERT_EQ(wave.left.size(), size_t(kRate + kLength));
    for (int n = 0; n < kLength; ++n)
        ASSERT_EQ(wave.left[size_t(n)], 0.0f) << n;
    float peak = 0;
    for (int n = kLength; n < kRate + kLength; ++n) {
        peak = std::max(peak, wave.right[size_t(n)]);
        ASSERT_EQ(wave.left[size_t(n)], wave.right[size_t(n - kLength)]) << n;
    }
    EXPECT_GT(peak, 0.5f);
}

} // namespace
