#include "components/io/midi/MidiBuffer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "components/io/midi/MidiDevices.h"
#include "components/io/MidiTestSupport.h"
#include "components/io/VoiceTestSupport.h"

using namespace io_test;

namespace {

constexpr short kFlush = 1;
constexpr short kClear = 2;

using Lines = std::vector<std::string>;

// A Midi Buffer fed by a script, with probes on both outputs.
class MidiBufferTest : public MidiProcessingWorld {
protected:
    void SetUp() override
    {
        MidiProcessingWorld::SetUp();
        m_buffer = Make<CInstMidiBuffer>(339);
        ASSERT_NE(m_buffer, nullptr);
        m_script = ScriptInto(m_buffer);
        m_probe = ProbeOn(m_buffer);
        m_done = TriggersOf(m_buffer);
    }
    void Trigger(short input) { m_buffer->L2R_TriggerId(Engine().NextCallId(), input); }
    Lines Sent() { return m_probe->Lines(); }

    CInstMidiBuffer* m_buffer = nullptr;
    MidiScript* m_script = nullptr;
    MidiProbe* m_probe = nullptr;
    TriggerProbe* m_done = nullptr;
};

TEST_F(MidiBufferTest, FlushingAnEmptyBufferOnlySaysDone)
{
    Trigger(kFlush);
    EXPECT_TRUE(Sent().empty());
    ASSERT_EQ(m_done->m_triggers.size(), 1u);
    EXPECT_EQ(m_done->m_triggers[0].pin, 1);
}

TEST_F(MidiBufferTest, AFlushSendsEveryMessageInArrivalOrderWithNewStampsThenDone)
{
    m_script->Push({{101, 144, 1, 60, 100}, {102, 128, 1, 60, 0}, {103, 128, 1, 60, 0}});
    EXPECT_TRUE(Sent().empty()) << "nothing before the flush";
    Trigger(0);
    EXPECT_TRUE(Sent().empty()) << "input 0 takes no trigger";
    const int before = Engine().NextCallId();
    Trigger(kFlush);
    EXPECT_EQ(Sent(), (Lines{"144 1 60 100", "128 1 60 0", "128 1 60 0"}));
    const std::vector<MidiMessage> sent = m_probe->Messages();
    std::set<int> stamps;
    for (const MidiMessage& m : sent) {
        EXPECT_GT(m.stamp, before);
        stamps.insert(m.stamp);
    }
    EXPECT_EQ(stamps.size(), 3u);
    ASSERT_EQ(m_done->m_triggers.size(), 1u);
    EXPECT_GT(m_done->m_triggers[0].stamp, sent.back().stamp) << "done comes last";
    EXPECT_EQ(m_buffer->GetEventCount(), 0u);
    // A second flush has nothing left.
    Trigger(kFlush);
    EXPECT_EQ(m_probe->Count(), 3u);
    EXPECT_EQ(m_done->m_triggers.size(), 2u);
}

TEST_F(MidiBufferTest, ClearForgetsWithoutSending)
{
    m_script->Push({{101, 144, 1, 60, 100}, {102, 176, 2, 7, 10}});
    Trigger(kClear);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(m_done->m_triggers.empty());
    Trigger(kFlush);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(m_done->m_triggers.size(), 1u);
}

// Output 0 linked back to input 0: the flush sends what it took once, and
// the echoes wait for the next flush.
TEST_F(MidiBufferTest, AnEchoOfTheFlushWaitsForTheNextOne)
{
    LinkIn(m_buffer, 0, m_buffer, 0, false);
    m_script->Push({{101, 144, 1, 60, 100}, {102, 144, 1, 64, 100}, {103, 128, 1, 60, 0}});
    Trigger(kFlush);
    EXPECT_EQ(Sent(), (Lines{"144 1 60 100", "144 1 64 100", "128 1 60 0"}));
    EXPECT_EQ(m_buffer->GetEventCount(), 3u);
    Trigger(kFlush);
    EXPECT_EQ(m_probe->Count(), 6u);
    EXPECT_EQ(m_buffer->GetEventCount(), 3u);
}

TEST_F(MidiBufferTest, KeepsAtMostTheBoundUntilAFlush)
{
    std::vector<MidiMessage> many;
    for (int i = 0; i < 70000; ++i)
        many.push_back({i + 1, 144, 1, i % 128, (i / 128) % 128});
    m_script->Push(many);
    EXPECT_EQ(m_buffer->GetEventCount(), CInstMidiBuffer::kMaxEvents);
    Trigger(kFlush);
    const std::vector<MidiMessage> sent = m_probe->Messages();
    ASSERT_EQ(sent.size(), CInstMidiBuffer::kMaxEvents);
    EXPECT_EQ(sent.back().data1, int((CInstMidiBuffer::kMaxEvents - 1) % 128)) << "the first ones are kept";
    // Room again after the flush.
    m_script->Push({{1, 128, 1, 1, 0}});
    EXPECT_EQ(m_buffer->GetEventCount(), 1u);
}

// Each value is kept as the 16-bit value a message holds.
TEST_F(MidiBufferTest, ValuesAreKeptAs16Bits)
{
    m_script->Push({{1, 144, 1, 70000, -1}});
    Trigger(kFlush);
    EXPECT_EQ(Sent(), Lines{"144 1 4464 -1"});
}

// ----- Filled by the MIDI input thread while the GUI thread flushes.

class MidiBufferThreads : public MidiWorld { };

// Every message is sent once, in order, or forgotten by a clear, however the
// MIDI thread's deliveries fall between the flushes and clears. A delivery
// takes the graph mutex, which the test holds while it counts what a clear
// forgets and while it triggers. The last message arrives after the last
// clear, so some are always sent.
TEST_F(MidiBufferThreads, MessagesFromTheMidiThreadAreDeliveredAtMostOnceInOrder)
{
    auto* midiIn = Make<CInstMidiIn>(144);
    auto* buffer = Make<CInstMidiBuffer>(339);
    auto* probe = Add<MidiProbe>(OwnSymbol({pf::conn::Midi}, {}), 0, 0);
    Connect(midiIn, 0, buffer, 0);
    Connect(buffer, 0, probe, 0);
    ASSERT_EQ(midiIn->SelectItem(1), 1);
    constexpr int kMessages = 5000;
    const auto inject = [this](int sequence) {
        m_loop.Inject(0, DWORD(0x90 | (sequence % 128) << 8 | ((sequence / 128) % 128) << 16));
    };
    for (int i = 0; i < kMessages; ++i)
        inject(i);
    size_t cleared = 0;
    for (int round = 0; round < 1000; ++round) {
        const bool clear = round % 10 == 9;
        if (clear)
            cleared += buffer->GetEventCount();
        buffer->L2R_TriggerId(Engine().NextCallId(), clear ? kClear : kFlush);
        m_graph.unlock();
        std::this_thread::yield();
        m_graph.lock();
    }
    WaitForDeliveries();
    inject(kMessages);
    WaitForDeliveries();
    buffer->L2R_TriggerId(Engine().NextCallId(), kFlush);
    const std::vector<MidiMessage> sent = probe->Messages();
    ASSERT_FALSE(sent.empty());
    int previous = -1;
    for (const MidiMessage& m : sent) {
        const int sequence = m.data1 + 128 * m.data2;
        ASSERT_GT(sequence, previous) << "out of order or twice";
        previous = sequence;
    }
    EXPECT_EQ(previous, kMessages) << "the message after the last clear";
    EXPECT_EQ(sent.size() + cleared, size_t(kMessages) + 1) << cleared << " cleared";
    EXPECT_TRUE(Messages().empty());
}

} // namespace
