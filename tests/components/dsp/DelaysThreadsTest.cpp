// Delays through the whole engine: the "WAV File" driver renders a Delay
// into a file, and a thread marked audio renders through the Manual driver
// while the test thread changes the Delay's length.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "codegen/StreamTestSupport.h"
#include "components/dsp/filters/Delays.h"
#include "components/dsp/DspTestSupport.h"
#include "components/dsp/EngineAudioRig.h"
#include "components/io/audio/AudioOutputs.h"
#include "core/module/Schematic.h"
#include "platform/lowmem/LowArena.h"

using stream_test::LaneSource;
using stream_test::TextInst;

namespace {

using engine_rig::kAsioOut;
using engine_rig::kRate;
using engine_rig::Stereo;

constexpr short kDelay = 77, kSine = 33;

class DelaysThreads : public engine_rig::EngineWorld {
protected:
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
        auto* value = Add<dsp_test::ValueSource>(OwnSymbol({}, {pf::conn::Int}), length);
        Connect(value, 0, delay, 1);
        delay->SetLength();
        Connect(delay, 0, out, 0);
        Connect(sine, 0, out, 1);
        m_engine->Compile(true);
        return delay;
    }
};

// A Delay of 22,050 renders, through the wave file, the right channel
// exactly 22,050 samples later on the left.
TEST_F(DelaysThreads, WavFileLeftIsRightDelayedBitForBit)
{
    constexpr int kLength = 22050;
    engine_rig::WavAsio wav(pf_test::ScratchDir("delays-wav") + "/sine.wav", kRate + kLength);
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
        EXPECT_TRUE(wav.Render());
        DeleteContent();
    }
    const Stereo wave = wav.Read();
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

// A thread marked audio renders 256-frame blocks through the Manual driver
// (a ramp to the right channel, and through a Delay to the left) while the
// test thread sets 1,000 lengths: every block is rendered with one length,
// and each of its left samples is 0 (the line was cleared) or the right
// one exactly that length earlier. Then the Delay is deleted mid-render: no
// fault, and its holder goes only with the next compile.
TEST_F(DelaysThreads, LengthChangesWhileTheAudioThreadRenders)
{
    constexpr int kBlock = 256;
    constexpr float kSteps = 1048576.0f; // the ramp's steps per unit, kept below full scale
    engine_rig::ManualAsio driver(kBlock);
    {
        CSynth engine;
        m_engine = &engine;
        CInstDelay* delay = nullptr;
        dsp_test::ValueSource* length = nullptr;
        {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            auto* ramp = Add<TextInst>(OwnSymbol({}, {pf::conn::Mono}),
                "float n=0.0;float step=0.00000095367431640625;movaps xmm0,n;addps xmm0,step;movaps n,xmm0;"
                "movaps out0,xmm0;");
            delay = Make<CInstDelay>(kDelay);
            auto* out = Make<CInstASIOSoundOut>(kAsioOut);
            ASSERT_TRUE(delay && out);
            out->SelectItem(0);
            Connect(ramp, 0, delay, 0);
            length = Add<dsp_test::ValueSource>(OwnSymbol({}, {pf::conn::Int}), 1.0f);
            Connect(length, 0, delay, 1);
            delay->SetLength();
            Connect(delay, 0, out, 0);
            Connect(ramp, 0, out, 1);
            engine.Compile(true);
        }

        std::atomic<bool> stop{false};
        std::atomic<bool> deleted{false};
        std::atomic<int> blocks{0};
        std::atomic<int> allowed{0};
        std::string fault; // written by the audio thread, read after the join
        std::atomic<bool> failed{false};
        std::atomic<long> checked{0};
        std::thread audio([&] {
            for (int32_t half = 0; !stop.load(); half ^= 1) {
                while (blocks.load() >= allowed.load() && !stop.load())
                    std::this_thread::yield();
                const int before = deleted.load() ? 0 : delay->GetLength();
                if (!driver.Switch(half)) {
                    fault = "the driver stopped";
                    failed = true;
                    return;
                }
                const int after = deleted.load() ? 0 : delay->GetLength();
                ++blocks;
                if (before != after || before == 0 || failed.load())
                    continue; // a change between two blocks
                const auto* left = driver.Output(0, half);
                const auto* right = driver.Output(1, half);
                for (int i = 0; i < kBlock && !failed.load(); ++i) {
                    if (left[i] == 0)
                        continue;
                    ++checked;
                    if ((right[i] - left[i]) * kSteps != float(before)) {
                        fault = "left " + std::to_string(left[i]) + " right " + std::to_string(right[i])
                            + " length " + std::to_string(before);
                        failed = true;
                    }
                }
            }
        });
        auto waitBlocks = [&](int count) {
            const int target = allowed += count;
            while (blocks.load() < target && !failed.load())
                std::this_thread::yield();
        };
        for (int change = 0; change < 1000 && !failed.load(); ++change) {
            {
                std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
                length->m_value = float(1 + (change * 7919) % 700);
                delay->SetLength();
            }
            waitBlocks(change % 3);
        }
        waitBlocks(4);

        const size_t live = pf::LowArena::Instance().GetStats().liveBytes;
        {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            deleted = true;
            Root()->GetContent()->DetachInst(delay);
            delete delay;
        }
        waitBlocks(8);
        EXPECT_GT(
            pf::LowArena::Instance().GetStats().liveBytes + sizeof(CInstDelay::SLine), live); // still held
        {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            engine.Compile(true);
        }
        waitBlocks(4);
        stop = true;
        audio.join();
        EXPECT_EQ(fault, "");
        EXPECT_GT(checked.load(), 10000);
        EXPECT_LE(pf::LowArena::Instance().GetStats().liveBytes + sizeof(CInstDelay::SLine), live);

        driver.Stop();
        DeleteContent();
    }
}

// A schematic with a Delay whose length comes from an Int of 500, saved and
// read into another engine's root module, delays by 500 there.
using DelaysSchematicTest = DelaysThreads;

TEST_F(DelaysSchematicTest, SavedAndReloadedDelayKeepsItsLength)
{
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    std::vector<BYTE> bytes;
    {
        CSynth saved;
        m_engine = &saved;
        CInstInt* value = IntOf(500);
        auto* delay = Make<CInstDelay>(kDelay);
        ASSERT_TRUE(value && delay);
        Connect(value, 0, delay, 1);
        delay->SetLength();
        ASSERT_TRUE(StoreContent(bytes));
    }
    CSynth loaded;
    ASSERT_TRUE(LoadContent(loaded, bytes));
    CInstDelay* delay = Find<CInstDelay>();
    ASSERT_NE(delay, nullptr);
    EXPECT_EQ(delay->GetLength(), 500);

    auto* impulse = Add<TextInst>(OwnSymbol({}, {pf::conn::Mono}),
        "float n=0.0;float one=1.0;movaps xmm0,n;cmpps xmm0,one,0;andps xmm0,one;movaps out0,xmm0;"
        "movaps xmm1,n;addps xmm1,one;movaps n,xmm1;");
    Connect(impulse, 0, delay, 0);
    {
        pf::OfflineSection section(loaded, 1, pf::conn::Mono);
        section.Connect(delay, 0, 0);
        ASSERT_TRUE(section.Build());
        std::vector<int> nonZero;
        for (int frame = 0; frame < 600; ++frame) {
            section.Run(1);
            if (section.GetLane(0, 0) != 0)
                nonZero.push_back(frame);
        }
        // The impulse at frame 1 leaves the Delay 500 frames later.
        EXPECT_EQ(nonZero, std::vector<int>{501});
    }
    DeleteContent();
}

} // namespace
