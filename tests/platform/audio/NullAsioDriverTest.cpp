#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "AsioTestHost.h"
#include "platform/audio/NullAsioDriver.h"

namespace {

using namespace std::chrono_literals;

constexpr int64_t kStart = 1000;

// The nanoseconds from the start to deadline k at 256 frames and 44,100 Hz.
int64_t Offset(int64_t k)
{
    return std::llround((long double)k * 256.0L * 1e9L / 44100.0L);
}

// Time that jumps to each deadline the driver sleeps until (plus a lateness
// the test gives for some of them); after the given number of sleeps it
// holds the driver until released.
class ScriptedPacer : public pf::AsioPacer {
public:
    ScriptedPacer(size_t holdAfter, std::map<size_t, int64_t> lateness)
        : m_holdAfter(holdAfter), m_lateness(std::move(lateness))
    {
    }

    int64_t Now() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_now;
    }

    void SleepUntil(int64_t deadline) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_deadlines.push_back(deadline);
        m_now = std::max(m_now, deadline) + m_lateness[m_deadlines.size() - 1];
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_released || m_deadlines.size() < m_holdAfter; });
    }

    std::vector<int64_t> WaitForHold()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_deadlines.size() >= m_holdAfter; });
        return m_deadlines;
    }

    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    const size_t m_holdAfter;
    std::map<size_t, int64_t> m_lateness;  // by sleep index
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int64_t m_now = kStart;
    std::vector<int64_t> m_deadlines;
    bool m_released = false;
};

// Runs a Null driver on the pacer until it holds; the deadlines it slept to.
std::vector<int64_t> PacedDeadlines(const std::shared_ptr<ScriptedPacer>& pacer, int* switchesAtHold)
{
    CNullAsioDriver driver(pacer);
    pf_test::AsioTestHost host;
    EXPECT_TRUE(driver.init(nullptr));
    EXPECT_EQ(host.CreateAllBuffers(driver, 256), kAsioOk);
    EXPECT_EQ(driver.start(), kAsioOk);
    const std::vector<int64_t> deadlines = pacer->WaitForHold();
    *switchesAtHold = host.SwitchCount();
    pacer->Release();
    EXPECT_EQ(driver.stop(), kAsioOk);
    return deadlines;
}

} // namespace

TEST(NullAsioDriverThreads, DeadlinesAreAbsoluteAndDoNotDrift)
{
    // 11,025 periods of 256 frames are exactly 64 s.
    auto pacer = std::make_shared<ScriptedPacer>(11025, std::map<size_t, int64_t>{});
    int switches = 0;
    const std::vector<int64_t> deadlines = PacedDeadlines(pacer, &switches);
    ASSERT_EQ(deadlines.size(), 11025u);
    EXPECT_EQ(switches, 11024);  // one switch after each sleep but the one it holds in
    for (size_t i = 0; i < deadlines.size(); ++i)
        ASSERT_EQ(deadlines[i], kStart + Offset(int64_t(i) + 1)) << "deadline " << i + 1;
    EXPECT_EQ(deadlines.back(), kStart + 64000000000);
}

TEST(NullAsioDriverThreads, AnOverrunSkipsTheMissedPeriodsWithoutABurst)
{
    // Woken 3.5 periods late from the 5th sleep: deadlines 6 to 8 have
    // passed when the switch ends, so the next sleep is to deadline 9; a
    // wake-up late by less than a period misses nothing.
    const int64_t period = Offset(1);
    auto pacer = std::make_shared<ScriptedPacer>(
        10, std::map<size_t, int64_t>{{4, period * 7 / 2}, {6, period / 2}});
    int switches = 0;
    const std::vector<int64_t> deadlines = PacedDeadlines(pacer, &switches);
    const std::vector<int64_t> periods = {1, 2, 3, 4, 5, 9, 10, 11, 12, 13};
    ASSERT_EQ(deadlines.size(), periods.size());
    for (size_t i = 0; i < periods.size(); ++i)
        EXPECT_EQ(deadlines[i], kStart + Offset(periods[i])) << "sleep " << i;
    EXPECT_EQ(switches, 9);
}

TEST(NullAsioDriverThreads, ARealSecondGivesItsSwitchesNoSooner)
{
    CNullAsioDriver driver;
    pf_test::AsioTestHost host;
    ASSERT_TRUE(driver.init(nullptr));
    ASSERT_EQ(host.CreateAllBuffers(driver, 256), kAsioOk);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(driver.start(), kAsioOk);
    // 172 periods of 256 frames are 0.998 s.
    ASSERT_TRUE(host.WaitForSwitches(172, 10s));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 0.9);
    ASSERT_EQ(driver.stop(), kAsioOk);
}
