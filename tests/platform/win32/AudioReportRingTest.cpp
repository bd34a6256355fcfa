/*
 * Checks the ring that carries reports from audio threads to the message service. Push stores a
 * kind and two numbers, and DrainToMessages later turns each entry into its text, hands it to the
 * service and returns how many texts it produced. The tests compare the service's record with the
 * expected texts, and also cover a full ring, the cost of a push and two threads pushing at once.
 */
#include "platform/win32/AudioReportRing.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"
#include "support/RealTimeCheck.h"

namespace {

using pf::AudioReport;
using pf::AudioReportRing;
using Strings = std::vector<std::string>;

// The message service is one shared instance, so its record is cleared before each test; otherwise
// Shown() would still hold the texts of the test before. The echo to stderr is off only while a
// test runs.
class AudioReportRingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::MessageService::Instance().ClearRecord();
        pf::MessageService::Instance().SetEchoToStderr(false);
    }
    void TearDown() override { pf::MessageService::Instance().SetEchoToStderr(true); }

    static Strings Shown() { return pf::MessageService::Instance().Recorded(); }
    static std::string Busy(int first, int second)
    {
        return AudioReportRing::TextOf({AudioReport::kEngineBusy, first, second});
    }
    // Reports of rates that all differ are each shown: none repeats the one
    // before.
    static std::string Rate(int first, int second)
    {
        return AudioReportRing::TextOf({AudioReport::kSampleRateChanged, first, second});
    }

    AudioReportRing m_ring;
};

TEST_F(AudioReportRingTest, ReportsBecomeTheirTextsInOrder)
{
    // The wording is pinned here with literals. The other tests build their expected texts with
    // TextOf itself, so they check order and number, not wording.
    EXPECT_EQ(Busy(512, 3),
              "Audio: the engine was busy; a block of 512 frames was played as silence (3 so far).");
    // The second number is the fraction in millionths: 250000 becomes .250000.
    EXPECT_EQ(Rate(48000, 250000), "CSynth::AllSampleRateChanged> sampleRate=48000.250000");
    EXPECT_TRUE(m_ring.Push(AudioReport::kEngineBusy, 256, 1));
    EXPECT_TRUE(m_ring.Push(AudioReport::kSampleRateChanged, 48000, 0));
    EXPECT_EQ(m_ring.DrainToMessages(), 2);
    EXPECT_EQ(Shown(), (Strings{Busy(256, 1), Rate(48000, 0)}));
    EXPECT_EQ(m_ring.DrainToMessages(), 0);
    EXPECT_EQ(Shown().size(), 2u);
}

TEST_F(AudioReportRingTest, AFullRingDropsPushesAndTheDrainSaysHowManyWereLost)
{
    const int capacity = int(AudioReportRing::kCapacity);
    Strings expected;
    for (int i = 0; i < capacity + 3; ++i) {
        // With 256 entries, pushes 0 to 255 are stored and 256, 257 and 258 are refused, which
        // makes the 3 lost reports below.
        EXPECT_EQ(m_ring.Push(AudioReport::kSampleRateChanged, i, 0), i < capacity) << i;
        if (i < capacity)
            expected.push_back(Rate(i, 0));
    }
    expected.push_back("Audio: 3 reports were lost while the report queue (256 entries) was full.");
    // The line about the loss counts as one more text and comes after the 256 stored reports.
    EXPECT_EQ(m_ring.DrainToMessages(), capacity + 1);
    EXPECT_EQ(Shown(), expected);

    // Drained, the ring takes reports again, over the cells of the first lap,
    // and the loss was reported once.
    pf::MessageService::Instance().ClearRecord();
    for (int i = 0; i < capacity; ++i)
        EXPECT_TRUE(m_ring.Push(AudioReport::kSampleRateChanged, -i, 1));
    AudioReportRing::Entry entry;
    ASSERT_TRUE(m_ring.Pop(entry));
    EXPECT_EQ(entry.first, 0);
    EXPECT_EQ(entry.second, 1);
    // Pop took the oldest entry, so 255 are left. A loss counted twice would make this 256.
    EXPECT_EQ(m_ring.DrainToMessages(), capacity - 1);
    EXPECT_EQ(Shown().back(), Rate(-(capacity - 1), 1));
}

TEST_F(AudioReportRingTest, APushTakesNoLockAndAllocatesNothing)
{
    {
        pf_test::AllocationCounter control; // sees what it counts
        // The volatile pointer keeps the optimizer from removing the new and delete pair, which
        // would leave the counter nothing to see.
        int* volatile allocated = new int(1);
        delete allocated;
        EXPECT_GT(control.Allocations(), 0);
        EXPECT_GT(control.Frees(), 0);
    }
    pf_test::ExpectRealTime("Push", [&] { m_ring.Push(AudioReport::kEngineBusy, 64, 1); });
    // One push is already stored, so this many more are sure to fill the ring.
    for (int i = 0; i < int(AudioReportRing::kCapacity); ++i)
        m_ring.Push(AudioReport::kEngineBusy, 64, 1);
    pf_test::ExpectRealTime("Push into a full ring",
                            [&] { m_ring.Push(AudioReport::kEngineBusy, 64, 1); });
}

// Two audio threads push while the GUI thread drains: every report arrives
// once, each thread's in the order it pushed them (all differ, so each is
// shown).
class AudioReportRingThreads : public AudioReportRingTest {};

TEST_F(AudioReportRingThreads, ReportsFromAudioThreadsArriveOnceInOrderOnTheGuiThread)
{
    constexpr int kPerThread = 100; // both together stay below the capacity
    const auto push = [&](int thread) {
        pf::AudioThreadScope audio;
        for (int i = 0; i < kPerThread; ++i)
            m_ring.Push(AudioReport::kSampleRateChanged, thread, i);
    };
    pf::ThreadRoleScope gui(pf::ThreadRole::Gui);
    std::thread first(push, 1);
    std::thread second(push, 2);
    int shown = 0;
    // Only the count ends this loop, so it relies on no push being refused: 200 reports fit into
    // 256 entries even if no drain runs in between.
    while (shown < 2 * kPerThread)
        shown += m_ring.DrainToMessages();
    first.join();
    second.join();
    EXPECT_EQ(m_ring.DrainToMessages(), 0);

    const Strings texts = Shown();
    ASSERT_EQ(texts.size(), size_t(2 * kPerThread));
    for (int thread = 1; thread <= 2; ++thread) {
        Strings mine;
        // The two threads may interleave in any way, so the texts are sorted by thread first. The
        // rate is the thread number, and the dot after it ends the number.
        for (const std::string& text : texts)
            if (text.find("sampleRate=" + std::to_string(thread) + ".") != std::string::npos)
                mine.push_back(text);
        Strings expected;
        for (int i = 0; i < kPerThread; ++i)
            expected.push_back(Rate(thread, i));
        EXPECT_EQ(mine, expected) << "thread " << thread;
    }
}

} // namespace
