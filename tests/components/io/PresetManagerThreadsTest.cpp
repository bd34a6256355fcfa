// Program switches while an audio thread renders the engine through the
// Manual driver: every switch finishes, also one made while the switching
// thread holds the engine mutex, which the audio callback waits for.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "components/data/DataComponents.h"
#include "components/dsp/DspComponents.h"
#include "components/io/AudioOutputs.h"
#include "components/io/IoComponents.h"
#include "components/io/PresetManager.h"
#include "components/io/VstParameters.h"
#include "core/module/Schematic.h"
#include "exe/AsioHost.h"
#include "exe/AudioHosts.h"
#include "exe/AudioRender.h"
#include "exe/Synth.h"
#include "platform/audio/AsioDriverList.h"
#include "platform/audio/ManualAsioDriver.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"
#include "support/CoreWorld.h"
#include "support/RootComponents.h"
#include "symbols/BuiltinSymbols.h"

namespace {

constexpr short kAsioOut = 160, kPresetManager = 190, kVstParameter = 189;
constexpr int kBlock = 256;

class PresetManagerThreads : public ::testing::Test, protected pf_test::RootComponents {
protected:
    CSynth* BuilderEngine() override { return m_engine.get(); }

    static void SetUpTestSuite()
    {
        s_world = std::make_unique<pf_test::CoreWorld>(pf::BuiltinSymbolBuilders(), pf::EngineServices(),
            std::vector<pf::ComponentFolderRegistration>{
                &pf::RegisterDataComponents, &pf::RegisterDspComponents, &pf::RegisterIoComponents});
        ASSERT_TRUE(s_world->AllComponentsRegistered());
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
        m_driver = std::make_shared<CManualAsioDriver>("Dummy 2x2", 2, 2);
        std::vector<CAsioDriverList::Entry> entries{CAsioDriverList::Kept(m_driver)};
        m_host = std::make_unique<CAsioHost>(
            std::make_unique<CAsioDriverList>(std::move(entries)), EngineAudioEntries());
        m_host->AsioHostCommand(kAsioBufferSize, kBlock);
        InstallAsioHost(m_host.get());
        m_engine = std::make_unique<CSynth>();
    }
    void TearDown() override
    {
        m_host->StopAndCloseAsio();
        {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            DeleteRootContent();
        }
        m_engine.reset();
        InstallAsioHost(nullptr);
        pf::MessageService::Instance().SetEchoToStderr(true);
    }

    // A manager of four programs driving one parameter, and an ASIO Out on
    // the Manual driver. [gui]
    void Build()
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        m_manager = Make<CInstPresetManager>(kPresetManager);
        auto* parameter = Make<CInstVstParameter>(kVstParameter);
        auto* out = Make<CInstASIOSoundOut>(kAsioOut);
        ASSERT_TRUE(m_manager && parameter && out);
        Connect(m_manager, 0, parameter, 0);
        parameter->L2R_SetNProgs(4, 0);
        out->SelectItem(0);
        m_engine->Compile(true);
    }
    // Renders blocks on a thread marked audio until told to stop.
    void StartAudio()
    {
        m_audio = std::thread([this] {
            for (int32_t half = 0; !m_stop.load(); half ^= 1) {
                if (!m_driver->Switch(half, true))
                    m_stopped = true;
                ++m_blocks;
            }
        });
    }
    void StopAudio()
    {
        while (m_blocks.load() < 4 && !m_stopped.load())
            std::this_thread::yield();
        m_stop = true;
        m_audio.join();
    }

    std::unique_ptr<CSynth> m_engine;
    std::shared_ptr<CManualAsioDriver> m_driver;
    std::unique_ptr<CAsioHost> m_host;
    CInstPresetManager* m_manager = nullptr;
    std::thread m_audio;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_stopped{false};
    std::atomic<int> m_blocks{0};
    static inline std::unique_ptr<pf_test::CoreWorld> s_world;
};

TEST_F(PresetManagerThreads, SwitchesWhileTheAudioThreadRenders)
{
    Build();
    StartAudio();
    for (int round = 0; round < 1000; ++round) {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        m_manager->SwitchProgram(round % 4, round % 2 == 0);
    }
    StopAudio();
    EXPECT_FALSE(m_stopped.load());
    EXPECT_EQ(m_manager->GetCurrentProgram(), 3);
    EXPECT_FALSE(IsAsioPaused());
    EXPECT_FALSE(m_engine->IsAudioPaused());
}

// A switch reached while the thread holds the engine mutex (as code running
// under it may): it takes no audio-switch mutex then, so it cannot wait on
// the audio callback, which waits on the engine mutex and plays silence.
TEST_F(PresetManagerThreads, SwitchUnderTheEngineMutexFinishes)
{
    Build();
    StartAudio();
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
        for (int program : {1, 2, 0})
            m_manager->SwitchProgram(program, true);
        EXPECT_EQ(m_manager->GetCurrentProgram(), 0);
    }
    StopAudio();
    EXPECT_FALSE(m_stopped.load());
    EXPECT_FALSE(IsAsioPaused());
}

} // namespace
