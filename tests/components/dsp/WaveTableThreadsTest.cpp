// Wave Table and Wave Table Read in a whole engine: a thread marked audio
// renders through the Manual driver while the test thread rebuilds and
// deletes; the "WAV File" driver renders a reader into a file; a schematic
// is saved and read back.
#include "components/dsp/sources/WaveTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "codegen/StreamTestSupport.h"
#include "components/data/arrays/ArrayValues.h"
#include "components/dsp/EngineAudioRig.h"
#include "components/dsp/WaveTableTestSupport.h"
#include "components/io/audio/AudioOutputs.h"
#include "platform/lowmem/LowArena.h"
#include "platform/win32/Locks.h"

using namespace wave_table_test;
using engine_rig::kAsioOut;
using engine_rig::kRate;
using stream_test::LaneSource;

namespace {

constexpr short kWaveTableThreadsWaveTableRead = 608, kWaveTableThreadsWaveTable = 621, kFloatArray = 350;
constexpr int kWaveTableThreadsBlock = 256;

double Correlation(const float* a, const Signal& b)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        ab += a[i] * b[i];
        aa += double(a[i]) * a[i];
        bb += b[i] * b[i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

class WaveTableThreads : public engine_rig::EngineWorld {
protected:
    // A Wave Table built from `points`, read at `hertz` by a Wave Table Read
    // whose output goes to the left channel of a running ASIO Out. [gui,
    // graph mutex held]
    void BuildReader(const std::vector<float>& points, double hertz)
    {
        m_source = Add<ArraySource>(OwnSymbol({}, {pf::conn::FloatArray}), BYTE(0), BYTE(0));
        m_source->m_values = points;
        m_table = Make<CInstWaveTable>(kWaveTableThreadsWaveTable);
        m_reader = Make<CInstWaveTableRead>(kWaveTableThreadsWaveTableRead);
        auto* out = Make<CInstASIOSoundOut>(kAsioOut);
        ASSERT_TRUE(m_table && m_reader && out);
        Connect(m_source, 0, m_table, 0);
        m_table->L2R_TriggerId(m_engine->NextCallId(), 1);
        const float f = float(hertz / (kRate / 2));
        Connect(Add<LaneSource>(OwnSymbol({}, {pf::conn::Stream}), LaneSource::Floats({f, f, f, f})), 0,
            m_reader, 0);
        Connect(m_table, 0, m_reader, 2);
        m_reader->OnAfterLoad(); // as after loading: the links are in place
        out->SelectItem(0);
        Connect(m_reader, 0, out, 0);
        m_engine->Compile(true);
    }
    // Deletes one component of the root module. [gui]
    void Delete(CInstBase* inst)
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        Root()->GetContent()->DetachInst(inst);
        delete inst;
    }
    static size_t LiveLowBlocks() { return pf::LowArena::Instance().GetStats().liveBlocks; }

    ArraySource* m_source = nullptr;
    CInstWaveTable* m_table = nullptr;
    CInstWaveTableRead* m_reader = nullptr;
};

// A thread marked audio renders 256-frame blocks while the test thread
// rebuilds the table from a sine to its negation and back 1,000 times:
// every block plays one whole table, never a mixture of both. Then the
// Wave Table and the reader are deleted between blocks: no fault, and the
// reader's holder goes only with the next compile.
TEST_F(WaveTableThreads, RebuildsAndDeletesWhileTheAudioThreadRenders)
{
    engine_rig::ManualAsio driver(kWaveTableThreadsBlock);
    CSynth engine;
    m_engine = &engine;
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        BuildReader(Sine(1), double(kRate) / kWaveTableThreadsBlock); // one period per block: every block the same
    }
    ASSERT_TRUE(driver.Switch(0));
    const Signal reference(driver.Output(0, 0), driver.Output(0, 0) + kWaveTableThreadsBlock);

    std::atomic<bool> stop{false};
    std::atomic<bool> stopped{false};
    std::atomic<bool> deleting{false}; // from then on the output may hold
    std::atomic<int> blocks{0}, mixed{0}, checked{0};
    std::thread audio([&] {
        for (int32_t half = 1; !stop.load(); half ^= 1) {
            const bool check = !deleting.load();
            if (!driver.Switch(half)) {
                stopped = true;
                return;
            }
            ++blocks;
            const float* block = driver.Output(0, half);
            // A block whose engine lock wait ran out is silent.
            const bool silent = std::all_of(block, block + kWaveTableThreadsBlock, [](float v) { return v == 0.0f; });
            if (!check || silent)
                continue;
            ++checked;
            if (std::fabs(Correlation(block, reference)) < 0.999)
                ++mixed;
        }
    });
    auto waitBlocks = [&](int count) {
        const int target = blocks.load() + count;
        while (blocks.load() < target && !stopped.load())
            std::this_thread::yield();
    };
    for (int i = 0; i < 1000; ++i) {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        m_source->m_values = Sine(i % 2 == 0 ? -1.0f : 1.0f);
        m_table->L2R_TriggerId(m_engine->NextCallId(), 1);
    }
    waitBlocks(10);

    deleting = true;
    waitBlocks(2); // the block in flight when the flag was set is checked
    Delete(m_table);
    waitBlocks(4);
    const size_t live = LiveLowBlocks();
    Delete(m_reader);
    waitBlocks(4);
    EXPECT_EQ(LiveLowBlocks(), live); // the code compiled before still reads it
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        engine.Compile(true);
    }
    waitBlocks(4);
    stop = true;
    audio.join();
    EXPECT_FALSE(stopped.load());
    EXPECT_LT(LiveLowBlocks(), live);
    EXPECT_EQ(mixed.load(), 0) << "of " << blocks.load() << " blocks";
    EXPECT_GT(checked.load(), 0);
    driver.Stop();
    DeleteContent();
}

// ===========================================================================
// Rendered to a file and stored
// ===========================================================================

using WaveTableEngineTest = WaveTableThreads;

// A saw table read at 440 Hz through the "WAV File" driver peaks at 440 Hz.
TEST_F(WaveTableEngineTest, WavFileDriverPlays440Hz)
{
    constexpr int kFrames = 65536;
    engine_rig::WavAsio wav(pf_test::ScratchDir("wave-table-wav") + "/saw.wav", kFrames);
    {
        CSynth engine;
        m_engine = &engine;
        {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            BuildReader(Saw(), 440);
        }
        ASSERT_TRUE(wav.Render());
        DeleteContent();
    }
    const engine_rig::Stereo wave = wav.Read();
    ASSERT_EQ(wave.left.size(), size_t(kFrames));
    const Signal x(wave.left.begin(), wave.left.end());
    const Signal power = PowerSpectrum(Windowed(x, BlackmanHarris(x.size())));
    const size_t peak = size_t(std::max_element(power.begin() + 1, power.end()) - power.begin());
    EXPECT_NEAR(double(peak), 440.0 * kFrames / kRate, 1.0);
}

// Float Array -> Wave Table -> Wave Table Read, saved and read into another
// engine, builds the same table bytes, and the reader plays it.
TEST_F(WaveTableEngineTest, SavedAndReloadedSchematicRebuildsTheSameTable)
{
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    std::vector<BYTE> bytes;
    std::vector<float> built;
    {
        CSynth saved;
        m_engine = &saved;
        auto* array = dynamic_cast<CInstFloatArray*>(Make(kFloatArray));
        auto* table = Make<CInstWaveTable>(kWaveTableThreadsWaveTable);
        auto* reader = Make<CInstWaveTableRead>(kWaveTableThreadsWaveTableRead);
        ASSERT_TRUE(array && table && reader);
        array->m_values = Square();
        Connect(array, 0, table, 0);
        Connect(table, 0, reader, 2);
        table->L2R_TriggerId(saved.NextCallId(), 1);
        built.assign(table->GetTable(), table->GetTable() + kPoints * kPoints);
        ASSERT_TRUE(StoreContent(bytes));
    }
    CSynth loaded;
    ASSERT_TRUE(LoadContent(loaded, bytes));
    auto* table = Find<CInstWaveTable>();
    auto* reader = Find<CInstWaveTableRead>();
    ASSERT_TRUE(table && reader);
    EXPECT_EQ(std::memcmp(table->GetTable(), built.data(), built.size() * sizeof(float)), 0);
    EXPECT_NE(std::count(built.begin(), built.end(), 0.0f), std::ptrdiff_t(built.size()));
    EXPECT_EQ(reader->GetTablePointer(), table->GetTable());
    DeleteContent();
}

} // namespace
