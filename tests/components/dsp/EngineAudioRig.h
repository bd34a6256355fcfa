// Whole engines rendered through the driver layer: a fixture whose world
// registers the data, signal-processing and io folders (each test makes its
// own engine), an ASIO host over the Manual driver that the test steps
// block by block, and one over the "WAV File" driver whose float file is
// read back.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "components/data/DataComponents.h"
#include "components/data/values/ScalarValues.h"
#include "components/dsp/DspComponents.h"
#include "components/io/IoComponents.h"
#include "core/format/ModuleRecords.h"
#include "core/graph/FormatVersions.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "devices/AsioHost.h"
#include "engine/AudioHosts.h"
#include "engine/Synth.h"
#include "platform/audio/AsioDriverList.h"
#include "platform/audio/ManualAsioDriver.h"
#include "platform/audio/WavFileAsioDriver.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"
#include "support/CoreWorld.h"
#include "support/RootComponents.h"
#include "support/TestEnv.h"
#include "symbols/BuiltinSymbols.h"

namespace engine_rig {

constexpr int kRate = 44100;
constexpr short kAsioOut = 160;

// Both channels of a two-channel Float32 wave file.
struct Stereo {
    std::vector<float> left, right;
};

inline Stereo FloatWave(const std::vector<uint8_t>& file)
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

// ---------------------------------------------------------------------------
// The engine's ASIO host over one Manual driver "Dummy 2x2", installed for
// the rig's life; an ASIO Out selecting item 0 starts it, and each Switch
// renders one block on the calling thread, marked audio. Made before the
// engine, so that it goes after it.
class ManualAsio {
public:
    explicit ManualAsio(int blockSize)
        : m_driver(std::make_shared<CManualAsioDriver>("Dummy 2x2", 2, 2)), m_host(List(m_driver), EngineAudioEntries())
    {
        // Any block size the test asks for is one the driver allows.
        m_driver->SetBufferSizes(1, 8192, blockSize, 1);
        m_host.AsioHostCommand(kAsioBufferSize, blockSize);
        InstallAsioHost(&m_host);
    }
    ~ManualAsio()
    {
        Stop();
        InstallAsioHost(nullptr);
    }
    ManualAsio(const ManualAsio&) = delete;
    ManualAsio& operator=(const ManualAsio&) = delete;

    // One block into buffer half `half`; false when the driver is not
    // running. [rt]
    bool Switch(int32_t half) { return m_driver->Switch(half, true); }
    // What the last block into `half` left on output `channel`.
    const float* Output(int32_t channel, int32_t half) const
    {
        return static_cast<const float*>(m_driver->Buffer(false, channel, half));
    }
    // Stops the driver before the engine's components go. [gui]
    void Stop() { m_host.StopAndCloseAsio(); }

private:
    static std::unique_ptr<CAsioDriverList> List(const std::shared_ptr<CManualAsioDriver>& driver)
    {
        std::vector<CAsioDriverList::Entry> entries{CAsioDriverList::Kept(driver)};
        return std::make_unique<CAsioDriverList>(std::move(entries));
    }

    std::shared_ptr<CManualAsioDriver> m_driver;
    CAsioHost m_host;
};

// ---------------------------------------------------------------------------
// The engine's ASIO host over the "WAV File" driver writing `frames` stereo
// Float32 frames to `path` in blocks of 256, installed for the rig's life.
class WavAsio {
public:
    WavAsio(const std::string& path, int frames)
        : m_path(path), m_render(std::make_shared<CWavRender>(path, WavSampleFormat::Float32)),
          m_host(List(m_render), EngineAudioEntries())
    {
        m_render->SetFrames(frames);
        m_host.AsioHostCommand(kAsioBufferSize, 256);
        InstallAsioHost(&m_host);
    }
    ~WavAsio()
    {
        Stop();
        InstallAsioHost(nullptr);
    }
    WavAsio(const WavAsio&) = delete;
    WavAsio& operator=(const WavAsio&) = delete;

    // Lets the started driver write the whole file, then stops it. [gui]
    ::testing::AssertionResult Render()
    {
        m_render->OpenGate();
        const bool written = m_render->WaitUntilWritten(std::chrono::seconds(120));
        Stop();
        if (!written)
            return ::testing::AssertionFailure() << m_render->GetError();
        return ::testing::AssertionSuccess();
    }
    void Stop() { m_host.StopAndCloseAsio(); }
    Stereo Read() const { return FloatWave(pf_test::ReadFileBytes(m_path)); }

private:
    static std::unique_ptr<CAsioDriverList> List(const std::shared_ptr<CWavRender>& render)
    {
        CAsioDriverSettings settings;
        settings.wavRender = render;
        settings.wavRenderOnly = true;
        return std::make_unique<CAsioDriverList>(settings);
    }

    std::string m_path;
    std::shared_ptr<CWavRender> m_render;
    CAsioHost m_host;
};

// ---------------------------------------------------------------------------
// The program's world with the data, signal-processing and io folders; each
// test makes its engine (m_engine points at it) and holds the graph mutex
// where it walks the graph.
class EngineWorld : public ::testing::Test, protected pf_test::RootComponents {
protected:
    CSynth* BuilderEngine() override { return m_engine; }

    static void SetUpTestSuite()
    {
        s_world = std::make_unique<pf_test::CoreWorld>(pf::BuiltinSymbolBuilders(), pf::EngineServices(),
            std::vector<pf::ComponentFolderRegistration>{
                &pf::RegisterDataComponents, &pf::RegisterDspComponents, &pf::RegisterIoComponents});
        ASSERT_TRUE(s_world->AllComponentsRegistered());
        pf_test::SetInstallFolder(pf_test::ScratchDir("engine-rig-tables"));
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

    // Deletes the root module's components while the engine still exists.
    // [gui]
    void DeleteContent()
    {
        DeleteRootContent();
        m_engine = nullptr;
    }

    // An Int component (29) holding `value`. [gui, graph mutex held]
    CInstInt* IntOf(int value)
    {
        auto* inst = dynamic_cast<CInstInt*>(Make(29));
        if (inst)
            inst->SetValue(value);
        return inst;
    }

    // Writes the root module's content as a schematic stores it, then
    // deletes it. [gui, graph mutex held]
    ::testing::AssertionResult StoreContent(std::vector<BYTE>& bytes)
    {
        const bool written = pf::WriteModuleRecord(*Root(), bytes);
        DeleteContent();
        if (!written)
            return ::testing::AssertionFailure() << "the content was not written";
        return ::testing::AssertionSuccess();
    }
    // Reads stored content into the root module of `engine`, which becomes
    // the test's engine, and runs OnAfterLoad as the document does after
    // reading. [gui, graph mutex held]
    ::testing::AssertionResult LoadContent(CSynth& engine, const std::vector<BYTE>& bytes)
    {
        m_engine = &engine;
        if (!pf::ReadModuleRecord(*Root(), bytes.data(), bytes.size(), pf::kSchematicFormatVersion))
            return ::testing::AssertionFailure() << "the content was not read";
        Root()->OnAfterLoad();
        return ::testing::AssertionSuccess();
    }

    // The first component of the root module that is a T, or null.
    template <class T> T* Find()
    {
        for (int i = 0; i < Root()->GetContentSize(); ++i)
            if (auto* found = dynamic_cast<T*>(Root()->GetContentInst(i)))
                return found;
        return nullptr;
    }

    CSynth* m_engine = nullptr;
    static inline std::unique_ptr<pf_test::CoreWorld> s_world;
};

} // namespace engine_rig
