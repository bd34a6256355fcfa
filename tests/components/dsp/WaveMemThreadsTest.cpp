// Wave readers, writers, Mono Counter and the Wave File player through the
// whole engine: a thread marked audio renders through the Manual driver
// while the test thread replaces the Mem block they work on, or resets the
// counter; the "WAV File" driver renders the player into a file.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../../fuzz/WavBuilder.h"
#include "EngineAudioRig.h"
#include "codegen/StreamTestSupport.h"
#include "components/data/DataComponents.h"
#include "components/dsp/DspComponents.h"
#include "components/dsp/wavefiles/WaveFilePlayer.h"
#include "components/dsp/wavefiles/WaveReaders.h"
#include "components/dsp/wavefiles/WaveWriters.h"
#include "components/io/audio/AudioOutputs.h"
#include "components/io/IoComponents.h"
#include "core/graph/OutConnector.h"
#include "core/module/Schematic.h"
#include "devices/AsioHost.h"
#include "engine/AudioHosts.h"
#include "engine/MemBlock.h"
#include "engine/Synth.h"
#include "platform/audio/AsioDriverList.h"
#include "platform/audio/ManualAsioDriver.h"
#include "platform/audio/WavFileAsioDriver.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"
#include "support/RootComponents.h"
#include "support/TestEnv.h"

namespace {

constexpr short kAsioOut = 160, kStreamAdd = 15, kMonoCounter = 343, kWaveRead = 451, kWaveWrite = 355,
                kWaveReadByte = 379, kWaveFilePlayer = 156;
constexpr int kBlock = 256;

// A String output answering the text set.
class NameSource : public CInstBase {
public:
    using CInstBase::CInstBase;
    CString R2L_GetString(int, short, int) override { return m_text; }

    CString m_text;
};

// A Mem creator whose block the test replaces, in the order readers rely
// on: the new block current, the trigger on output 0, the old one dead.
class BlockMaker : public CInstBase {
public:
    using CInstBase::CInstBase;
    CMemBlock* R2L_GetMem(int, short) override { return m_mem.Block(); }

    // A block of `floats` floats, each `value`. [gui]
    void Replace(int floats, float value)
    {
        pf::OwnedMem next(pf::NewMemBuffer(int64_t(floats) * 4));
        ASSERT_NE(next.Data(), nullptr);
        for (int i = 0; i < floats; ++i)
            next.Data()[i] = value;
        next.AddBlock(next.Data(), floats * 4, 1);
        pf::ReplaceMemBlock(m_mem, std::move(next), [this] { GetOutput(0)->SendTrigger(NextCallId()); });
    }

    pf::OwnedMem m_mem;
};

class WaveMemThreads : public engine_rig::EngineWorld {
protected:
    void TearDown() override
    {
        if (m_host) {
            m_host->StopAndCloseAsio();
            InstallAsioHost(nullptr);
        }
        EngineWorld::TearDown();
    }

    // The engine's ASIO host over the drivers. [gui]
    void InstallHost(std::unique_ptr<CAsioDriverList> drivers)
    {
        m_host = std::make_unique<CAsioHost>(std::move(drivers), EngineAudioEntries());
        m_host->AsioHostCommand(kAsioBufferSize, kBlock);
        InstallAsioHost(m_host.get());
    }
    // The Manual driver, whose blocks the test renders itself. [gui]
    void InstallManualDriver()
    {
        m_driver = std::make_shared<CManualAsioDriver>("Dummy 2x2", 2, 2);
        std::vector<CAsioDriverList::Entry> entries{CAsioDriverList::Kept(m_driver)};
        InstallHost(std::make_unique<CAsioDriverList>(std::move(entries)));
    }

    // An ASIO Out on the Manual driver playing `left` and `right`. [gui,
    // graph mutex held]
    void Play(CInstBase* left, int leftOutput, CInstBase* right, int rightOutput)
    {
        auto* out = Make<CInstASIOSoundOut>(kAsioOut);
        ASSERT_NE(out, nullptr);
        out->SelectItem(0);
        Connect(left, leftOutput, out, 0);
        Connect(right, rightOutput, out, 1);
        m_engine->Compile(true);
    }
    // One block on a thread marked audio; false when the driver stopped.
    bool Render(int32_t half) { return m_driver->Switch(half, true); }
    const float* Output(int channel, int32_t half) const
    {
        return static_cast<const float*>(m_driver->Buffer(false, channel, half));
    }
    std::shared_ptr<CManualAsioDriver> m_driver;
    std::unique_ptr<CAsioHost> m_host;
};

// Readers and a writer on one creator's block, indexed by a Mono Counter,
// render without pause while the creator replaces the block 1,000 times,
// alternately longer and shorter, with the indices past the shorter one: no
// fault, and the driver keeps running.
TEST_F(WaveMemThreads, BlockReplacedWhileTheAudioThreadRenders)
{
    InstallManualDriver();
    CSynth engine;
    m_engine = &engine;
    BlockMaker* maker = nullptr;
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        maker = Add<BlockMaker>(OwnSymbol({}, {pf::conn::Mem}), BYTE(0), BYTE(0));
        maker->Replace(64, 0.5f);
        CInstBase* counter = Make(kMonoCounter);
        CInstBase* reader = Make(kWaveRead);
        CInstBase* byteReader = Make(kWaveReadByte);
        CInstBase* writer = Make(kWaveWrite);
        ASSERT_TRUE(counter && reader && byteReader && writer);
        for (CInstBase* inst : {reader, byteReader, writer}) {
            Connect(maker, 0, inst, 0);
            Connect(counter, 0, inst, 1);
            inst->L2R_TriggerId(engine.NextCallId(), 0);
        }
        Connect(counter, 0, writer, 2);
        CInstBase* add = Make(kStreamAdd);
        ASSERT_NE(add, nullptr);
        Connect(byteReader, 0, add, 0);
        Connect(writer, 0, add, 1);
        Play(reader, 0, add, 0);
    }
    std::atomic<bool> stop{false};
    std::atomic<bool> stopped{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        for (int32_t half = 0; !stop.load() && !stopped.load(); half ^= 1) {
            stopped = !Render(half);
            ++blocks;
        }
    });
    for (int round = 0; round < 1000 && !stopped.load(); ++round) {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        maker->Replace(round % 2 ? 64 : 200, float(round));
    }
    while (blocks.load() < 8 && !stopped.load())
        std::this_thread::yield();
    stop = true;
    audio.join();
    EXPECT_FALSE(stopped.load());
    DeleteContent();
}

// The test thread resets a Mono Counter before each block the audio thread
// renders: every block starts at 0 and counts on, so no reset is lost.
TEST_F(WaveMemThreads, CounterResetsShowAtTheStartOfTheNextBlock)
{
    InstallManualDriver();
    CSynth engine;
    m_engine = &engine;
    CInstMonoCounter* counter = nullptr;
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        counter = Make<CInstMonoCounter>(kMonoCounter);
        ASSERT_NE(counter, nullptr);
        // The count as a Mono value within full scale (the driver clips at
        // 1): divided by 1,024, which keeps it exact.
        auto* mono = Add<stream_test::TextInst>(OwnSymbol({pf::conn::Poly}, {pf::conn::Mono}),
            CString("float k=0.0009765625;movaps xmm0,in0;mulps xmm0,k;movaps out0,xmm0;"));
        Connect(counter, 0, mono, 0);
        Play(mono, 0, mono, 0);
    }
    std::atomic<int> blocks{0};
    std::atomic<int> allowed{0};
    std::atomic<bool> stop{false};
    std::string fault; // written by the audio thread before `failed`, read after the join
    std::atomic<bool> failed{false};
    std::thread audio([&] {
        for (int32_t half = 0; !stop.load() && !failed.load(); half ^= 1) {
            while (blocks.load() >= allowed.load() && !stop.load())
                std::this_thread::yield();
            if (stop.load())
                break;
            if (!Render(half)) {
                fault = "the driver stopped";
                failed = true;
            }
            const float* left = Output(0, half);
            for (int i = 0; i < kBlock && !failed.load(); ++i) {
                if (left[i] != float(i) / 1024) {
                    fault = "block " + std::to_string(blocks.load()) + " sample " + std::to_string(i) + " is "
                        + std::to_string(left[i]);
                    failed = true;
                }
            }
            ++blocks;
        }
    });
    for (int round = 0; round < 1000 && !failed.load(); ++round) {
        {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            counter->L2R_TriggerId(engine.NextCallId(), 0);
        }
        const int target = ++allowed;
        while (blocks.load() < target && !failed.load())
            std::this_thread::yield();
    }
    stop = true;
    audio.join();
    EXPECT_EQ(fault, "");
    EXPECT_EQ(blocks.load(), 1000);
    DeleteContent();
}

// The Wave File player through the "WAV File" driver writing floats: the
// frames of a 16-bit file come out scaled, bit for bit, in both channels.
TEST_F(WaveMemThreads, PlayerThroughTheWavFileDriver)
{
    constexpr int kFrames = 1000;
    constexpr float kScale = 3.0518509e-05f;
    pf_fuzz::WavBuilder wave;
    wave.channels = 2;
    for (int i = 0; i < kFrames; ++i) {
        wave.samples.push_back(32767 - 65 * i);
        wave.samples.push_back(-32767 + 31 * i);
    }
    const std::string folder = pf_test::ScratchDir("wave-player-wav");
    const std::string input = folder + "/input.wav";
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        const std::vector<uint8_t> bytes = wave.Build();
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const std::string path = folder + "/output.wav";
    auto render = std::make_shared<CWavRender>(path, WavSampleFormat::Float32);
    render->SetFrames(2 * kFrames);
    CAsioDriverSettings settings;
    settings.wavRender = render;
    settings.wavRenderOnly = true;
    InstallHost(std::make_unique<CAsioDriverList>(settings));
    {
        CSynth engine;
        m_engine = &engine;
        {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            auto* player = Make<CInstWaveFilePlayer>(kWaveFilePlayer);
            ASSERT_NE(player, nullptr);
            auto* name = Add<NameSource>(OwnSymbol({}, {pf::conn::String}), BYTE(0), BYTE(0));
            name->m_text = CString(input);
            Connect(name, 0, player, 0);
            player->L2R_TriggerId(engine.NextCallId(), 0);
            ASSERT_EQ(player->GetFrameCount(), kFrames);
            Play(player, 0, player, 1);
        }
        render->OpenGate();
        EXPECT_TRUE(render->WaitUntilWritten(std::chrono::seconds(120))) << render->GetError();
        m_host->StopAndCloseAsio();
        DeleteContent();
    }
    const std::vector<uint8_t> file = pf_test::ReadFileBytes(path);
    std::vector<float> left, right;
    for (size_t at = 12; at + 8 <= file.size();) {
        uint32_t size = 0;
        std::memcpy(&size, &file[at + 4], 4);
        if (std::memcmp(&file[at], "data", 4) != 0) {
            at += 8 + size;
            continue;
        }
        for (size_t i = at + 8; i + 8 <= file.size(); i += 8) {
            float frame[2];
            std::memcpy(frame, &file[i], 8);
            left.push_back(frame[0]);
            right.push_back(frame[1]);
        }
        break;
    }
    ASSERT_EQ(left.size(), size_t(2 * kFrames));
    for (int i = 0; i < 2 * kFrames; ++i) {
        const bool played = i < kFrames;
        ASSERT_EQ(left[size_t(i)], played ? float(32767 - 65 * i) * kScale : 0.0f) << i;
        ASSERT_EQ(right[size_t(i)], played ? float(-32767 + 31 * i) * kScale : 0.0f) << i;
    }
}

} // namespace
