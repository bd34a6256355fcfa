#include "components/io/midi/NoteEvent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "components/io/MidiTestSupport.h"
#include "platform/win32/Clock.h"

using namespace io_test;

namespace {

using std::chrono::milliseconds;

constexpr int kNoteEventOn = 144;
constexpr int kNoteEventOff = 128;
constexpr milliseconds kBound{5000};

// A Note Event in the engine with a probe on its output and int sources on
// its inputs 0-3 (set through SetInputs, then read as a load reads them).
class NoteEventWorld : public MidiProcessingWorld {
protected:
    void SetUp() override
    {
        MidiProcessingWorld::SetUp();
        m_note = Make<CInstNoteEvent>(263);
        ASSERT_NE(m_note, nullptr);
        m_probe = ProbeOn(m_note);
    }

    void LinkInputs(int channel, int note, int velocity, int duration)
    {
        const int values[] = {channel, note, velocity, duration};
        for (int input = 0; input < 4; ++input)
            m_sources[input] = IntInto(m_note, input, values[input]);
        m_note->OnAfterLoad();
    }
    void SetSource(int input, int value)
    {
        m_sources[input]->m_int = value;
        m_sources[input]->m_float = float(value);
    }
    void SetInput(int input, int value)
    {
        SetSource(input, value);
        m_note->L2R_TriggerId(Engine().NextCallId(), short(input));
    }
    void Send() { m_note->L2R_TriggerId(Engine().NextCallId(), 4); }
    void WaitUntilIdle() { ASSERT_TRUE(m_note->WaitUntilIdle(kBound)); }
    std::vector<std::string> Log() { return m_probe->Lines(); }

    CInstNoteEvent* m_note = nullptr;
    MidiProbe* m_probe = nullptr;
    ValueSource* m_sources[4] = {};
};

// On a manual clock counting milliseconds, installed for the whole test
// (the worker reads it until the world's end joins it).
class NoteEventManualClockThreads : public NoteEventWorld {
protected:
    pf::ManualClock m_clock{1000};
    pf::ScopedClock m_installed{m_clock};
};

using Lines = std::vector<std::string>;

TEST_F(NoteEventManualClockThreads, DefaultsBeforeLoadingAndUnlinkedInputsAfter)
{
    EXPECT_EQ(m_note->GetChannel(), 1);
    EXPECT_EQ(m_note->GetNote(), 64);
    EXPECT_EQ(m_note->GetVelocity(), 127);
    EXPECT_EQ(m_note->GetDurationMs(), 500);
    m_note->OnAfterLoad();
    EXPECT_EQ(m_note->GetChannel(), 1);
    EXPECT_EQ(m_note->GetNote(), 0);
    EXPECT_EQ(m_note->GetVelocity(), 0);
    EXPECT_EQ(m_note->GetDurationMs(), 0);
    Send();
    WaitUntilIdle();
    EXPECT_EQ(Log(), (Lines{"144 1 0 0", "128 1 0 0"}));
    EXPECT_EQ(m_clock.Counter(), 0) << "nobody moved the clock";
}

TEST_F(NoteEventManualClockThreads, DurationZeroSendsBothFromTheWorkerNoteOnFirst)
{
    LinkInputs(3, 60, 100, 0);
    Send();
    WaitUntilIdle();
    EXPECT_EQ(Log(), (Lines{"144 3 60 100", "128 3 60 0"}));
    const std::vector<MidiProbe::Entry> entries = m_probe->Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_NE(entries[0].thread, std::this_thread::get_id());
    EXPECT_EQ(entries[0].thread, entries[1].thread);
    EXPECT_NE(entries[0].message.stamp, entries[1].message.stamp);
    EXPECT_EQ(m_note->GetPendingNotes(), 0);
}

TEST_F(NoteEventManualClockThreads, TheNoteOffWaitsForTheDuration)
{
    LinkInputs(1, 60, 100, 500);
    Send();
    WaitUntilIdle();
    EXPECT_EQ(Log(), Lines{"144 1 60 100"});
    EXPECT_EQ(m_note->GetPendingNotes(), 1);
    m_clock.Advance(499);
    WaitUntilIdle();
    EXPECT_EQ(Log(), Lines{"144 1 60 100"});
    m_clock.Advance(1);
    WaitUntilIdle();
    EXPECT_EQ(Log(), (Lines{"144 1 60 100", "128 1 60 0"}));
    EXPECT_EQ(m_note->GetPendingNotes(), 0);
}

TEST_F(NoteEventManualClockThreads, OverlappingNotesEndInTheirOwnTime)
{
    LinkInputs(1, 60, 100, 1000);
    Send();
    m_clock.Advance(10);
    SetInput(1, 62);
    Send();
    WaitUntilIdle();
    EXPECT_EQ(Log(), (Lines{"144 1 60 100", "144 1 62 100"}));
    m_clock.Advance(990);
    WaitUntilIdle();
    EXPECT_EQ(Log(), (Lines{"144 1 60 100", "144 1 62 100", "128 1 60 0"}));
    m_clock.Advance(9);
    WaitUntilIdle();
    EXPECT_EQ(m_probe->Count(), 3u);
    m_clock.Advance(1);
    WaitUntilIdle();
    EXPECT_EQ(Log(), (Lines{"144 1 60 100", "144 1 62 100", "128 1 60 0", "128 1 62 0"}));
}

TEST_F(NoteEventManualClockThreads, APendingNoteKeepsItsCopyAndNegativeDurationsCountZero)
{
    LinkInputs(2, 60, 100, 100);
    Send();
    SetInput(0, 5);
    SetInput(1, 70);
    SetInput(2, 10);
    SetInput(3, 1);
    m_clock.Advance(100);
    WaitUntilIdle();
    EXPECT_EQ(Log(), (Lines{"144 2 60 100", "128 2 60 0"}));
    SetInput(3, -5);
    EXPECT_EQ(m_note->GetDurationMs(), -5);
    Send();
    WaitUntilIdle();
    EXPECT_EQ(Log(), (Lines{"144 2 60 100", "128 2 60 0", "144 5 70 10", "128 5 70 0"}));
}

// The stamps of a note are drawn when it is sent: new, and the note-on's
// before the note-off's.
TEST_F(NoteEventManualClockThreads, StampsAreDrawnAtTheSend)
{
    LinkInputs(1, 60, 100, 50);
    const int before = Engine().NextCallId();
    Send();
    const int after = Engine().NextCallId();
    m_clock.Advance(50);
    WaitUntilIdle();
    const std::vector<MidiMessage> sent = m_probe->Messages();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_GT(sent[0].stamp, before);
    EXPECT_LT(sent[0].stamp, sent[1].stamp);
    EXPECT_LT(sent[1].stamp, after);
}

TEST_F(NoteEventManualClockThreads, BeyondTheMostPendingNotesASendIsDroppedAndReportedOnce)
{
    LinkInputs(1, 60, 100, 1000);
    for (int i = 0; i <= CInstNoteEvent::kMaxPendingNotes; ++i)
        Send();
    Send();
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"A Note Event has too many notes waiting: the new one is not played"});
    EXPECT_EQ(m_note->GetPendingNotes(), CInstNoteEvent::kMaxPendingNotes);
    m_clock.Advance(1000);
    WaitUntilIdle();
    EXPECT_EQ(m_probe->Count(), 2u * CInstNoteEvent::kMaxPendingNotes);
    // Room again.
    Send();
    WaitUntilIdle();
    EXPECT_EQ(m_probe->Count(), 2u * CInstNoteEvent::kMaxPendingNotes + 1);
}

// The user learns of the dropped note after the moment it was sent, as of
// the program's other later notices: it carries the program's name, in its
// box and in its line on stderr, not the title of whatever window is up.
TEST_F(NoteEventManualClockThreads, TheTooManyNotesNoticeCarriesTheProgramsNameAsTheOtherLaterNoticesDo)
{
    const std::string notice = "A Note Event has too many notes waiting: the new one is not played";
    pf::MessageService& service = pf::MessageService::Instance();
    service.SetLaterCaption("Patchforge");
    service.SetEchoToStderr(true);
    LinkInputs(1, 60, 100, 1000);
    ::testing::internal::CaptureStderr();
    for (int i = 0; i <= CInstNoteEvent::kMaxPendingNotes; ++i)
        Send();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    service.SetEchoToStderr(false);
    service.SetLaterCaption(std::string());
    std::vector<std::string> captions;
    for (const pf::MessageService::Box& box : service.RecordedBoxes())
        if (box.text == notice)
            captions.push_back(box.caption);
    EXPECT_EQ(captions, std::vector<std::string>{"Patchforge"});
    EXPECT_NE(printed.find("Patchforge: " + notice + "\n"), std::string::npos) << printed;
    m_clock.Advance(1000);
    WaitUntilIdle();
}

TEST_F(NoteEventManualClockThreads, OtherTriggersRefreshOneValueEach)
{
    LinkInputs(4, 61, 90, 20);
    SetSource(0, 7);
    SetSource(2, 30);
    m_note->L2R_TriggerId(Engine().NextCallId(), 2);
    EXPECT_EQ(m_note->GetChannel(), 4);
    EXPECT_EQ(m_note->GetVelocity(), 30);
    m_note->L2R_TriggerId(Engine().NextCallId(), 0);
    EXPECT_EQ(m_note->GetChannel(), 7);
    EXPECT_EQ(m_note->GetNote(), 61);
    EXPECT_EQ(m_note->GetDurationMs(), 20);
    EXPECT_EQ(m_probe->Count(), 0u);
}

// ----- On the steady clock and across threads

class NoteEventThreads : public NoteEventWorld {
protected:
    // Deletes the Note Event as the editor does, then joins its worker
    // outside the graph mutex: none is left.
    void DeleteNoteAndJoinItsWorker()
    {
        Root()->GetContent()->DetachInst(m_note);
        delete m_note;
        m_note = nullptr;
        {
            pf::GraphMutexReleaseScope release;
            pf::io::JoinRetiredNoteWorkers();
        }
        EXPECT_EQ(pf::io::NoteWorkerThreadCount(), 0u);
    }
};

TEST_F(NoteEventThreads, NoteOffsFollowTheirSendsOnTheRealClock)
{
    LinkInputs(1, 60, 100, 100);
    const auto first = std::chrono::steady_clock::now();
    Send();
    {
        pf::GraphMutexReleaseScope release;
        std::this_thread::sleep_for(milliseconds(10));
    }
    const auto second = std::chrono::steady_clock::now();
    Send();
    ASSERT_TRUE(m_probe->WaitFor(4, kBound));
    const std::vector<MidiProbe::Entry> entries = m_probe->Entries();
    EXPECT_EQ(Log(), (Lines{"144 1 60 100", "144 1 60 100", "128 1 60 0", "128 1 60 0"}));
    // Each note-off waits its whole length from its own send; how late it
    // may come on a loaded machine is not this test's business.
    EXPECT_GE(entries[2].time - first, milliseconds(100));
    EXPECT_GE(entries[3].time - second, milliseconds(100));
}

// Sends from the GUI thread and from a worker thread that takes the graph
// mutex for each trigger, as a Trigger Thread does.
TEST_F(NoteEventThreads, SendsFromTwoThreadsGiveWholeNotes)
{
    LinkInputs(1, 60, 100, 1);
    constexpr int kSends = 200;
    std::thread other([&] {
        pf::SetThreadRole(pf::ThreadRole::Worker);
        for (int i = 0; i < kSends; ++i) {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            m_note->L2R_TriggerId(m_note->NextCallId(), 4);
        }
    });
    for (int i = 0; i < kSends; ++i) {
        Send();
        pf::GraphMutexReleaseScope release;
        std::this_thread::yield();
    }
    {
        pf::GraphMutexReleaseScope release;
        other.join();
    }
    ASSERT_TRUE(m_probe->WaitFor(4 * kSends, kBound));
    ASSERT_TRUE(m_note->WaitUntilIdle(kBound));
    const std::vector<MidiMessage> sent = m_probe->Messages();
    ASSERT_EQ(sent.size(), size_t(4 * kSends));
    // A note's stamps are drawn together, the note-on's first.
    std::set<int> open;
    int ons = 0;
    for (const MidiMessage& m : sent) {
        if (m.status == kNoteEventOn) {
            ++ons;
            EXPECT_TRUE(open.insert(m.stamp).second);
        } else {
            ASSERT_EQ(m.status, kNoteEventOff);
            EXPECT_EQ(open.erase(m.stamp - 1), 1u) << "note-off " << m.stamp << " before its note-on";
        }
    }
    EXPECT_EQ(ons, 2 * kSends);
    EXPECT_TRUE(open.empty());
    EXPECT_TRUE(Messages().empty());
}

TEST_F(NoteEventThreads, DeletedWithNotesPendingSendsNothingMore)
{
    LinkInputs(1, 60, 100, 60000);
    for (int i = 0; i < 50; ++i)
        Send();
    ASSERT_TRUE(m_probe->WaitFor(50, kBound));
    EXPECT_EQ(m_note->GetPendingNotes(), 50);
    EXPECT_GE(pf::io::NoteWorkerThreadCount(), 1u);
    DeleteNoteAndJoinItsWorker();
    EXPECT_EQ(m_probe->Count(), 50u);
}

// Deleted while its worker waits for the graph mutex with notes due: the
// worker ends without sending once it gets the mutex.
TEST_F(NoteEventThreads, DeletedWhileItsWorkerWaitsForTheGraphMutex)
{
    LinkInputs(1, 60, 100, 0);
    for (int i = 0; i < 50; ++i)
        Send();
    // The worker cannot send while this thread holds the graph mutex.
    DeleteNoteAndJoinItsWorker();
    EXPECT_EQ(m_probe->Count(), 0u);
}

} // namespace
