// Program switches while an audio thread renders the engine through the
// Manual driver: every switch finishes, also one made while the switching
// thread holds the engine mutex, which the audio callback waits for.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "components/dsp/EngineAudioRig.h"
#include "components/io/audio/AudioOutputs.h"
#include "components/io/presets/PresetManager.h"
#include "components/io/plugins/VstParameters.h"
#include "engine/AudioRender.h"

namespace {

constexpr short kPresetManager = 190, kVstParameter = 189;
constexpr int kBlock = 256;

class PresetManagerThreads : public engine_rig::EngineWorld {
protected:
    void SetUp() override
    {
        EngineWorld::SetUp();
        m_engine = m_ownEngine.get();
    }
    void TearDown() override
    {
        m_asio.Stop();
        {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            DeleteContent();
        }
        EngineWorld::TearDown();
    }

    // A manager of four programs driving one parameter, and an ASIO Out on
    // the Manual driver. [gui]
    void Build()
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        m_manager = Make<CInstPresetManager>(kPresetManager);
        auto* parameter = Make<CInstVstParameter>(kVstParameter);
        auto* out = Make<CInstASIOSoundOut>(engine_rig::kAsioOut);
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
                if (!m_asio.Switch(half))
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

    // Made before the engine, so that it goes after it.
    engine_rig::ManualAsio m_asio{kBlock};
    std::unique_ptr<CSynth> m_ownEngine = std::make_unique<CSynth>();
    CInstPresetManager* m_manager = nullptr;
    std::thread m_audio;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_stopped{false};
    std::atomic<int> m_blocks{0};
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
