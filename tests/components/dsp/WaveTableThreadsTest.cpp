#include "components/dsp/WaveTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "components/dsp/DspTestSupport.h"
#include "components/dsp/WaveTableTestSupport.h"
#include "platform/win32/Locks.h"

using namespace dsp_test;
using namespace wave_table_test;

namespace {

constexpr short kWaveTableRead = 608, kWaveTable = 621;
constexpr int kBlock = 256;

class WaveTableThreads : public DspTest { };

double Correlation(const Signal& a, const Signal& b)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// An audio thread renders blocks while the GUI side rebuilds the table from
// a sine to its negation and back: every block plays one whole table, never
// a mixture of both.
TEST_F(WaveTableThreads, RebuildsNeverReachAHalfBlock)
{
    // The test thread is the GUI thread: its graph walks hold the graph mutex.
    std::lock_guard<pf::RankedRecursiveMutex> event(pf::GraphMutex());
    ArraySource* source = Add<ArraySource>(OwnSymbol({}, {FloatArray}), BYTE(0), BYTE(0));
    source->m_values = Sine(1);
    auto* table = Make<CInstWaveTable>(kWaveTable);
    Connect(source, 0, table, 0);
    table->L2R_TriggerId(m_engine->NextCallId(), 1);
    auto* reader = Make<CInstWaveTableRead>(kWaveTableRead);
    const float f = 2.0f / kBlock; // one period per block: every block the same
    Connect(Floats({f, f, f, f}, Stream), 0, reader, 0);
    Connect(table, 0, reader, 2);
    reader->OnAfterLoad();
    pf::OfflineSection section(*m_engine, 1, Mono);
    section.Connect(reader, 0, 0);
    ASSERT_TRUE(section.Build());
    const Signal reference = Render(section, kBlock);

    std::atomic<bool> done{false};
    std::atomic<int> blocks{0}, mixed{0};
    std::thread audio([&] {
        pf::ThreadRoleScope role(pf::ThreadRole::Audio);
        while (!done.load()) {
            Signal block;
            {
                std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
                block = Render(section, kBlock);
            }
            if (std::fabs(Correlation(block, reference)) < 0.999)
                ++mixed;
            ++blocks;
        }
    });
    for (int i = 0; i < 1000; ++i) {
        source->m_values = Sine(i % 2 == 0 ? -1.0f : 1.0f);
        table->L2R_TriggerId(m_engine->NextCallId(), 1);
    }
    while (blocks.load() < 10)
        std::this_thread::yield();
    done = true;
    audio.join();
    EXPECT_EQ(mixed.load(), 0) << "of " << blocks.load() << " blocks";
}

} // namespace
