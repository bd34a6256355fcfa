/*
 * Drives a sound process through the life of its four lanes (start, legato, release, reset,
 * freeing) and then through the end of the process itself. The lane tests register envelope stages
 * that lie in the process's own data block, run a few calls and compare each lane as a line of
 * text. The later tests add an engine, which lists the processes with voices, moves ended ones to
 * a retired list under the engine mutex and frees them when that list is drained. Users and bound
 * outputs have to let go of a process before its memory goes, which the log and the binding counts
 * show. The last test runs lane operations against freeing on a second thread.
 */
#include "engine/SoundProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/graph/OutConnector.h"
#include "core/symbol/ConnectorTypes.h"
#include "engine/Synth.h"
#include "platform/lowmem/LowArena.h"
#include "platform/win32/Locks.h"
#include "support/EngineDoubles.h"
#include "support/GraphEvent.h"

using namespace pf_test;

namespace {

using Lines = std::vector<std::string>;
// Each of these offsets starts a row of four 4-byte words in the header, one per lane, so lane 2
// of a row lies 8 bytes after its start.
constexpr int kGate = CSoundProcess::kGateMaskOffset;
constexpr int kCounter = CSoundProcess::kStartCounterOffset;
constexpr int kActive = CSoundProcess::kActiveMaskOffset;

// Two envelope stage variables per lane in the component data of the block:
// a voice envelope (at 4176 + 16 lane) and a lane envelope (+4).
float* VoiceStage(CSoundProcess& p, int lane)
{
    return reinterpret_cast<float*>(p.GetDataBlock() + CSoundProcess::kHeaderSize + 16 * lane);
}

float* LaneStage(CSoundProcess& p, int lane)
{
    return VoiceStage(p, lane) + 1;
}

// A lane as one line: flags, note, released note, velocity, the three
// header words, and the voice and lane stages.
std::string LaneState(CSoundProcess& p, int lane)
{
    const size_t i = size_t(lane);
    const BYTE* block = p.GetDataBlock();
    char text[160];
    // With %g whole stages print without decimals and the float 4.7 prints as 4.7, and the
    // expected strings in the lane table are written to match.
    std::snprintf(text, sizeof text, "free=%d gate=%d note=%d rel=%d vel=%d gm=%d am=%d sc=%g st=%g,%g",
                  p.m_free[i], p.m_gate[i], p.m_notes[i], p.m_releasedNotes[i], p.m_velocities[i],
                  pf::LoadDataWord(block, kGate + 4 * lane), pf::LoadDataWord(block, kActive + 4 * lane),
                  double(pf::LoadDataFloat(block, kCounter + 4 * lane)), double(*VoiceStage(p, lane)),
                  double(*LaneStage(p, lane)));
    return text;
}

// A process with an envelope of each kind on every lane, stages at 0.
std::unique_ptr<CSoundProcess> NewProcess()
{
    // Built without an engine, so the lane calls act on the process alone. The last stage
    // registered below ends at byte 4176 + 48 + 8 = 4232, well inside the 8192 bytes.
    auto p = std::make_unique<CSoundProcess>(nullptr, 8192);
    for (int lane = 0; lane < 4; ++lane) {
        // The false marks an envelope whose stage follows the lane's starts and releases. One
        // registered with true keeps its stage, as the test of held stages shows.
        p->AddVoiceEnvelope(VoiceStage(*p, lane), lane, false);
        p->AddLaneEnvelope(LaneStage(*p, lane), lane, false);
    }
    return p;
}

// One row of the lane table: run acts on a new process, its answer is compared with result, and
// lanes 0 and 1 are then compared as LaneState text. Lanes 2 and 3 are not compared, so a row that
// uses them has to show the effect through its answer.
struct LaneCase {
    const char* name;
    std::function<int(CSoundProcess&)> run; // answers what it found, or 0
    int result;
    const char* lane0;
    const char* lane1;
};

// A lane that no call has touched. Note 1 is also what ReleaseLane leaves behind once the played
// note has moved to rel, so a 1 here does not tell a fresh lane from a released one.
const char* const kFreshLane = "free=1 gate=0 note=1 rel=0 vel=100 gm=0 am=0 sc=0 st=0,0";

const LaneCase kLaneCases[] = {
    {"a new process offers lane 0", [](CSoundProcess& p) { return p.FindFreeLane(); }, 0, kFreshLane,
     kFreshLane},
    {"no free lane once all four started",
     [](CSoundProcess& p) {
         // Notes 60 to 63 take lanes 0 to 3, so the search that follows finds nothing and answers
         // -1.
         for (int lane = 0; lane < 4; ++lane)
             p.StartLane(lane, 60 + lane, 90);
         return p.FindFreeLane();
     },
     -1, "free=0 gate=1 note=60 rel=0 vel=90 gm=-1 am=-1 sc=1 st=1,1",
     "free=0 gate=1 note=61 rel=0 vel=90 gm=-1 am=-1 sc=1 st=1,1"},
    {"note 1 finds a free lane", [](CSoundProcess& p) { return p.FindLaneByNote(1); }, 0, kFreshLane,
     kFreshLane},
    {"note and velocity are kept as bytes; every start counts",
     [](CSoundProcess& p) {
         p.StartLane(1, 60, 100);
         // Both values lose their upper bits: 300 - 256 = 44 and 356 - 256 = 100, so the lane is
         // then found under note 44. Starting the same lane twice brings its counter to 2.
         p.StartLane(1, 300, 356);
         return p.FindLaneByNote(44);
     },
     1, kFreshLane, "free=0 gate=1 note=44 rel=0 vel=100 gm=-1 am=-1 sc=2 st=1,1"},
    {"voice ids are searched",
     [](CSoundProcess& p) {
         p.m_voiceIds[2] = 77;
         // Packs both answers into one number: lane 2 for the known id and -1 for the unknown one
         // give 2 * 10 - 1 = 19.
         return p.FindLaneByVoice(77) * 10 + p.FindLaneByVoice(78);
     },
     19, kFreshLane, kFreshLane},
    {"release keeps the note and sets the stages to release",
     [](CSoundProcess& p) {
         p.StartLane(0, 64, 100);
         // Clears the gate and its mask but not the active mask. The lane stays active, and not
         // free, until FreeFinishedLanes finds its envelopes finished.
         p.ReleaseLane(0);
         return 0;
     },
     0, "free=0 gate=0 note=1 rel=64 vel=100 gm=0 am=-1 sc=1 st=4,4", kFreshLane},
    {"legato on a held lane takes note and velocity only",
     [](CSoundProcess& p) {
         p.StartLane(0, 64, 100);
         *VoiceStage(p, 0) = 2.0f;
         // The voice stage was moved to 2 beforehand, so st=2,1 proves that legato wrote neither
         // stage. A retrigger would have put both back to 1 and raised the counter.
         p.StartLaneLegato(0, 67, 80);
         return 0;
     },
     0, "free=0 gate=1 note=67 rel=0 vel=80 gm=-1 am=-1 sc=1 st=2,1", kFreshLane},
    {"legato on a released lane retriggers",
     [](CSoundProcess& p) {
         p.StartLane(0, 64, 100);
         p.ReleaseLane(0);
         // The gate is already down, so this works like a full start: the counter goes from 1 to 2
         // and the stages return to 1, while the released note 64 stays in rel.
         p.StartLaneLegato(0, 67, 80);
         return 0;
     },
     0, "free=0 gate=1 note=67 rel=64 vel=80 gm=-1 am=-1 sc=2 st=1,1", kFreshLane},
    {"legato on a free lane gates it without a retrigger",
     [](CSoundProcess& p) {
         // The lane becomes gated and active, yet its counter and stages stay at 0 because no
         // start has been made on it.
         p.StartLaneLegato(1, 67, 80);
         return 0;
     },
     0, kFreshLane, "free=0 gate=1 note=67 rel=0 vel=80 gm=-1 am=-1 sc=0 st=0,0"},
    {"reset gates without note, velocity or stages",
     [](CSoundProcess& p) {
         p.StartLane(0, 64, 90);
         p.StartLane(0, 64, 90);
         p.ReleaseLane(0);
         // The two starts bring the counter to 2, and the reset then sets it to 1 instead of
         // adding to it. After a single start the row could not tell a counter set to 1 from one
         // left alone.
         p.ResetLane(0, true);
         return 0;
     },
     0, "free=0 gate=1 note=1 rel=64 vel=90 gm=-1 am=-1 sc=1 st=4,4", kFreshLane},
    {"release of envelopes raises 2.0 to 4.0 and leaves 4.7",
     [](CSoundProcess& p) {
         p.StartLane(0, 64, 100);
         p.ReleaseLane(0);
         *VoiceStage(p, 0) = 2.0f;
         *LaneStage(p, 0) = 4.7f;
         // Release begins at stage 4, so 2.0 is raised to it, while 4.7 is already past that point
         // and must not be set back.
         p.ReleaseEnvelopes(0);
         return 0;
     },
     0, "free=0 gate=0 note=1 rel=64 vel=100 gm=0 am=-1 sc=1 st=4,4.7", kFreshLane},
    {"release of envelopes leaves a held or a free lane alone",
     [](CSoundProcess& p) {
         p.StartLane(0, 64, 100);
         *VoiceStage(p, 0) = 2.0f;
         *VoiceStage(p, 1) = 2.0f;
         // Lane 0 is still gated and lane 1 was never started. Both voice stages were put at 2 so
         // that a wrong release would show as 4.
         p.ReleaseEnvelopes(0);
         p.ReleaseEnvelopes(1);
         return 0;
     },
     0, "free=0 gate=1 note=64 rel=0 vel=100 gm=-1 am=-1 sc=1 st=2,1",
     "free=1 gate=0 note=1 rel=0 vel=100 gm=0 am=0 sc=0 st=2,0"},
    {"lanes outside 0 to 3 change nothing",
     [](CSoundProcess& p) {
         // Lane numbers on both sides of the range are tried. The envelope offered for lane 4 is
         // dropped, and asking for that lane's envelopes answers an empty list, hence the result
         // 0.
         p.StartLane(4, 60, 100);
         p.StartLaneLegato(-1, 60, 100);
         p.ResetLane(7, true);
         p.ReleaseLane(-1);
         p.ReleaseEnvelopes(4);
         p.AddVoiceEnvelope(VoiceStage(p, 0), 4, false);
         return int(p.GetVoiceEnvelopes(4).size());
     },
     0, kFreshLane, kFreshLane},
};

class SoundProcessTest : public EngineTest {};

TEST_F(SoundProcessTest, LaneOperationsFollowTheirCases)
{
    for (const LaneCase& c : kLaneCases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own process, so counters, stages and voice ids left by one row cannot
        // reach the next.
        std::unique_ptr<CSoundProcess> p = NewProcess();
        EXPECT_EQ(c.run(*p), c.result);
        EXPECT_EQ(LaneState(*p, 0), c.lane0);
        EXPECT_EQ(LaneState(*p, 1), c.lane1);
    }
}

TEST_F(SoundProcessTest, HeldStagesAndRefusedRegistrationsAreLeftAlone)
{
    std::unique_ptr<CSoundProcess> p = NewProcess();
    // The third float of lane 3's 16 bytes, next to its two stages, is registered as held. Neither
    // the start, which would write 1, nor the release, which would write 4, may change the 3.0
    // stored there.
    p->AddVoiceEnvelope(VoiceStage(*p, 3) + 2, 3, true);
    VoiceStage(*p, 3)[2] = 3.0f;
    p->StartLane(3, 60, 100);
    p->ReleaseLane(3);
    EXPECT_EQ(VoiceStage(*p, 3)[2], 3.0f);
    // While registrations are refused nothing is added.
    p->m_bAccepting = 0;
    // NewProcess has already given lane 3 one lane envelope, so a count that is still 1 afterwards
    // means this call was refused.
    p->AddLaneEnvelope(VoiceStage(*p, 3), 3, false);
    EXPECT_EQ(p->GetLaneEnvelopes(3).size(), 1u);
}

TEST_F(SoundProcessTest, SizedBlocksKeepTheHeaderAndStartZeroed)
{
    CSynth engine;
    // The requests 0 and 100 are smaller than the header and are raised to 4176, while 4176 and
    // 5000 are taken as they are.
    for (int size : {0, 100, 4176, 5000}) {
        std::unique_ptr<CSoundProcess> p(CSoundProcess::CSoundProcessSized(&engine, size));
        EXPECT_EQ(p->GetDataSize(), std::max(size, CSoundProcess::kHeaderSize));
        ASSERT_NE(p->GetDataBlock(), nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p->GetDataBlock()) % 16, 0u);
        // Reads whole 4-byte words. The resulting sizes are multiples of 4, so the last read of
        // the largest block covers bytes 4996 to 4999.
        for (int offset = 0; offset < p->GetDataSize(); offset += 4)
            ASSERT_EQ(pf::LoadDataWord(p->GetDataBlock(), offset), 0) << offset;
    }
    EXPECT_EQ(CSoundProcess(&engine).GetDataSize(), CSoundProcess::kDefaultDataSize);
}

// ---------------------------------------------------------------------------
// Freeing lanes
// ---------------------------------------------------------------------------

struct FreeCase {
    std::vector<float> stages; // voice envelope stages of lane 0
    bool gated;
    bool freed;
};

// A stage counts as finished from 4.5 on, so 4.4 keeps the lane. One unfinished envelope is enough
// to hold it, as in {4.7, 4.4}, and a lane without envelopes goes as soon as its gate is down.
// While the gate is up, nothing frees it.
const FreeCase kFreeCases[] = {
    {{}, false, true},
    {{4.4f}, false, false},
    {{4.5f}, false, true},
    {{4.7f}, false, true},
    {{4.7f, 4.4f}, false, false},
    {{4.7f, 4.5f}, false, true},
    {{}, true, false},
    {{4.7f}, true, false},
};

TEST_F(SoundProcessTest, ALaneIsFreedWhenUngatedAndEveryVoiceEnvelopeIsFinished)
{
    for (const FreeCase& c : kFreeCases) {
        SCOPED_TRACE(testing::Message() << c.stages.size() << " stages, gated " << c.gated);
        CSoundProcess p(nullptr, 8192);
        p.StartLane(0, 60, 100);
        p.StartLane(1, 61, 100); // keeps the process alive
        p.m_voiceIds[0] = 5;
        for (size_t i = 0; i < c.stages.size(); ++i)
            p.AddVoiceEnvelope(VoiceStage(p, 0) + i, 0, false);
        if (!c.gated)
            p.ReleaseLane(0);
        // Written after the release, which sets the registered stages to 4 and would overwrite the
        // values under test.
        for (size_t i = 0; i < c.stages.size(); ++i)
            VoiceStage(p, 0)[i] = c.stages[i];
        p.FreeFinishedLanes(64);
        EXPECT_EQ(p.m_free[0], c.freed ? 1 : 0);
        // Freeing a lane also drops its envelope registrations, so the next voice on that lane has
        // to register its own.
        EXPECT_EQ(p.GetVoiceEnvelopes(0).empty(), c.freed || c.stages.empty());
        EXPECT_EQ(pf::LoadDataWord(p.GetDataBlock(), kActive), c.freed ? 0 : -1);
        EXPECT_EQ(pf::LoadDataFloat(p.GetDataBlock(), kCounter), c.freed ? 0.0f : 1.0f);
        // The release age grows by the number passed in, here 64, even in the call that frees the
        // lane. A gated lane stays at 0.
        EXPECT_EQ(p.m_releaseAge[0], c.gated ? 0 : 64);
        EXPECT_EQ(p.m_releaseAge[1], 0);
    }
}

TEST_F(SoundProcessTest, TheOwnerHearsOfEachEndingVoiceWithANonZeroIdOnce)
{
    CSynth engine;
    auto* owner = AddToRoot<MidiToVoicesDouble>(engine, PlainSymbol(365), &m_log, "owner");
    CSoundProcess p(&engine, 8192);
    p.m_pOwner = owner;
    p.StartLane(0, 60, 100);
    p.StartLane(1, 62, 100);
    p.StartLane(2, 64, 100);
    p.m_voiceIds[0] = 11;
    p.m_voiceIds[1] = 0;
    p.m_voiceIds[2] = 13;
    p.ReleaseLane(0);
    p.ReleaseLane(1);
    // Neither released lane has envelopes, so both end in this first call. Lane 0 is reported with
    // its id 11 and its released note 60, and lane 1 stays unreported because its id is 0. Lane 2
    // is still gated, which keeps the process going, and the second call finds no newly ended
    // voice.
    p.FreeFinishedLanes(32);
    p.FreeFinishedLanes(32);
    EXPECT_EQ(m_log.Lines(), Lines{"owner.VoiceFinished 11 60 [E]"});
}

// ---------------------------------------------------------------------------
// The end of a process
// ---------------------------------------------------------------------------

class SoundProcessEndTest : public SoundProcessTest {
protected:
    // A component with a Float output, whose bindings are the real thing.
    COutConnector* NewBoundOutput(CSynth& engine, CSoundProcess* p)
    {
        std::unique_ptr<CSymbol> symbol = pf::GetSymbolLibrary()->NewSymbol(53);
        symbol->AddOutput(pf::conn::Float, 6, 3, "out0");
        m_symbols.push_back(std::move(symbol));
        auto* inst = AddToRoot<DoubleInst>(engine, m_symbols.back().get(), &m_log, "bound");
        COutConnector* output = inst->GetOutput(0);
        // The output's values begin right behind the header, the part of the block that belongs to
        // the components.
        int offset = CSoundProcess::kHeaderSize;
        output->AllocateOffsets(engine.NextCallId(), offset);
        output->BindSoundProcess(0, p, 0, 4);
        return output;
    }

    // The instances are given bare pointers to these symbols, so the fixture owns them. Each
    // test's engine is a local of the test body and is destroyed before the fixture's members.
    std::vector<std::unique_ptr<CSymbol>> m_symbols;
};

TEST_F(SoundProcessEndTest, AProcessThatEndsRetiresAndIsFreedOnlyWhenTheListIsDrained)
{
    CSynth engine;
    auto* user1 = AddToRoot<DoubleInst>(engine, PlainSymbol(), &m_log, "user1");
    auto* user2 = AddToRoot<DoubleInst>(engine, PlainSymbol(), &m_log, "user2");
    auto* p = new CSoundProcess(&engine, 8192);
    p->AddUser(user1);
    p->AddUser(user2);
    // Adding the same user again must not list it twice: the log below expects a single notice for
    // user1.
    p->AddUser(user1);
    COutConnector* output = NewBoundOutput(engine, p);
    ASSERT_EQ(output->GetBindingCount(), 1);
    p->ResetLane(0, true);
    // Gating a lane puts the process on the engine's list, and repeating it must not add a second
    // entry.
    p->ResetLane(0, true);
    EXPECT_EQ(engine.GetSoundProcesses(), std::vector<CSoundProcess*>{p});
    p->ReleaseLane(0);
    m_log.Clear();

    // Counted before the voice ends, so the later checks can tell retiring, which leaves the count
    // as it is, from freeing, which lowers it by one.
    const size_t liveBlocks = pf::LowArena::Instance().GetStats().liveBlocks;
    {
        pf::AudioThreadScope audio;
        std::lock_guard<pf::RankedRecursiveMutex> lock(pf::EngineMutex());
        // The released lane has no envelopes and ends at once, which leaves the process without a
        // voice. It is unbound, its users are told and it is retired, but no arena memory is given
        // back on the audio thread.
        engine.FreeFinishedVoices(256);
    }
    EXPECT_TRUE(engine.GetSoundProcesses().empty());
    EXPECT_EQ(output->GetBindingCount(), 0);
    EXPECT_EQ(m_log.Lines(), (Lines{"user1.RemoveVoiceRef [E]", "user2.RemoveVoiceRef [E]"}));
    EXPECT_EQ(engine.GetRetiredProcessCount(), 1);
    EXPECT_EQ(pf::LowArena::Instance().GetStats().liveBlocks, liveBlocks);

    // From here on p is a dangling pointer, since draining the list deletes the process together
    // with its block.
    engine.CollectRetiredProcesses();
    EXPECT_EQ(engine.GetRetiredProcessCount(), 0);
    EXPECT_EQ(pf::LowArena::Instance().GetStats().liveBlocks, liveBlocks - 1);
}

TEST_F(SoundProcessEndTest, RetiredProcessesGoAtTheNextRegistrationOrCompile)
{
    CSynth engine;
    // A released voice in a registered process.
    auto releasedVoice = [&] {
        auto* p = new CSoundProcess(&engine, 4176);
        p->ResetLane(2, true);
        p->ReleaseLane(2);
    };
    auto endBlock = [&] {
        std::lock_guard<pf::RankedRecursiveMutex> lock(pf::EngineMutex());
        engine.FreeFinishedVoices(1);
    };
    releasedVoice();
    releasedVoice();
    endBlock();
    EXPECT_EQ(engine.GetRetiredProcessCount(), 2);
    // Declared after the engine and so destroyed before it. Its lane 0 stays gated, so the later
    // endBlock calls retire only what releasedVoice made.
    CSoundProcess next(&engine, 4176);
    next.ResetLane(0, true);
    EXPECT_EQ(engine.GetRetiredProcessCount(), 0);
    EXPECT_EQ(engine.GetSoundProcesses(), std::vector<CSoundProcess*>{&next});
    releasedVoice();
    endBlock();
    EXPECT_EQ(engine.GetRetiredProcessCount(), 1);
    engine.CompileOwnSection(false);
    EXPECT_EQ(engine.GetRetiredProcessCount(), 0);
    releasedVoice();
    endBlock(); // the engine's destructor takes this one
}

TEST_F(SoundProcessEndTest, ARetiredProcessRegisteredAgainLeavesTheRetiredList)
{
    CSynth engine;
    auto* p = new CSoundProcess(&engine, 4176);
    p->ResetLane(0, true);
    p->ReleaseLane(0);
    {
        std::lock_guard<pf::RankedRecursiveMutex> lock(pf::EngineMutex());
        engine.FreeFinishedVoices(1);
    }
    ASSERT_EQ(engine.GetRetiredProcessCount(), 1);
    // A voice component still holding it starts a voice in it.
    p->ResetLane(1, true);
    EXPECT_EQ(engine.GetRetiredProcessCount(), 0);
    EXPECT_EQ(engine.GetSoundProcesses(), std::vector<CSoundProcess*>{p});
    p->Delete(nullptr);
    EXPECT_TRUE(engine.GetSoundProcesses().empty());
}

TEST_F(SoundProcessEndTest, DeleteTellsEveryUserButTheExceptedOne)
{
    CSynth engine;
    auto* keeper = AddToRoot<DoubleInst>(engine, PlainSymbol(), &m_log, "keeper");
    auto* other = AddToRoot<DoubleInst>(engine, PlainSymbol(), &m_log, "other");
    auto* p = new CSoundProcess(&engine, 4176);
    p->AddUser(keeper);
    p->AddUser(other);
    COutConnector* output = NewBoundOutput(engine, p);
    p->ResetLane(0, true);
    m_log.Clear();
    // The excepted user gets no notice, so a caller that passes itself has to drop its own pointer
    // to the process.
    p->Delete(keeper);
    EXPECT_EQ(m_log.Lines(), Lines{"other.RemoveVoiceRef [E]"});
    EXPECT_TRUE(engine.GetSoundProcesses().empty());
    EXPECT_EQ(output->GetBindingCount(), 0);
}

// A process deleted without DetachAll (the engine's own-section process
// goes so) tells the users it still lists, which must not keep its address.
TEST_F(SoundProcessEndTest, ADeletedProcessTellsTheUsersItStillLists)
{
    CSynth engine;
    auto* user = AddToRoot<DoubleInst>(engine, PlainSymbol(), &m_log, "user");
    auto* p = new CSoundProcess(&engine, 4176);
    p->AddUser(user);
    m_log.Clear();
    delete p;
    EXPECT_EQ(m_log.Lines(), Lines{"user.RemoveVoiceRef [E]"});
}

// A user that goes away first leaves the process and is not told later.
TEST_F(SoundProcessEndTest, RemovedUserIsNotTold)
{
    CSynth engine;
    auto* gone = AddToRoot<DoubleInst>(engine, PlainSymbol(), &m_log, "gone");
    auto* other = AddToRoot<DoubleInst>(engine, PlainSymbol(), &m_log, "other");
    auto* p = new CSoundProcess(&engine, 4176);
    p->AddUser(gone);
    p->AddUser(other);
    p->RemoveUser(gone);
    // The second removal finds no entry and must leave the remaining user in place.
    p->RemoveUser(gone);
    EXPECT_EQ(p->GetUsers(), std::vector<CInstBase*>{other});
    m_log.Clear();
    p->Delete(nullptr);
    EXPECT_EQ(m_log.Lines(), Lines{"other.RemoveVoiceRef [E]"});
}

TEST_F(SoundProcessEndTest, NewDataUnbindsTheOutputsOfTheOldBlock)
{
    CSynth engine;
    CSoundProcess p(&engine, 4176);
    COutConnector* output = NewBoundOutput(engine, &p);
    // The binding refers to the old block, so replacing the block has to undo it. The output stays
    // unbound until someone binds it again.
    p.AllocateData(10000);
    EXPECT_EQ(output->GetBindingCount(), 0);
    EXPECT_EQ(p.GetDataSize(), 10000);
    EXPECT_NE(p.GetDataBlock(), nullptr);
}

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------

// A voice component's view of its process, which the audio thread may end.
class VoiceHolder : public DoubleInst {
public:
    using DoubleInst::DoubleInst;
    void RemoveVoiceRef(CSoundProcessBase* process) override
    {
        CSoundProcess* expected = static_cast<CSoundProcess*>(process);
        // Clears the pointer only if it still names the ending process. If the GUI thread has
        // stored a newer one in the meantime, the exchange fails and that one stays.
        m_process.compare_exchange_strong(expected, nullptr);
    }
    std::atomic<CSoundProcess*> m_process{nullptr};
};

// The test thread is the GUI thread: it builds and takes down the graph
// holding the graph mutex, which the threads it starts never take.
class SoundProcessThreads : public pf_test::GraphEvent, public SoundProcessTest {};

// One thread starts and releases lanes while the other ends finished voices, which can retire the
// process in the middle of a round. There is no expectation to check: the run has to come to its
// end without a deadlock or a crash.
TEST_F(SoundProcessThreads, LaneOperationsRaceFreeingOnTheAudioThread)
{
    CSynth engine;
    auto* holder = AddToRoot<VoiceHolder>(engine, PlainSymbol(), nullptr, "holder");
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread audio([&] {
        pf::AudioThreadScope role;
        // One take a round, at any point of it, as render periods come at
        // their own pace: a thread taking the engine mutex back the moment
        // it let it go would starve the lane operations waiting for it.
        int seen = -1;
        while (!stop.load()) {
            if (rounds.load() == seen) {
                std::this_thread::yield();
                continue;
            }
            // A timed try instead of a plain lock, so the loop gets back to its stop test even
            // while the other thread holds the mutex.
            if (!pf::EngineMutex().try_lock_for(std::chrono::milliseconds(1)))
                continue;
            // Read again under the mutex, because the round may have moved on during the wait and
            // this take then counts for the newer one.
            seen = rounds.load();
            engine.FreeFinishedVoices(64);
            pf::EngineMutex().unlock();
        }
    });
    for (int round = 0; round < 100000; ++round) {
        rounds.store(round);
        // The audio thread may retire this process right after the load. Its memory goes only when
        // a registration or a collect drains the list, and both happen on this thread, so p can be
        // used until the end of the round.
        CSoundProcess* p = holder->m_process.load();
        if (!p) {
            p = new CSoundProcess(&engine, 4176);
            p->AddUser(holder);
            holder->m_process = p;
        }
        const int lane = p->FindFreeLane();
        // Every third round leaves its lane gated, so the four lanes fill up in time. Releasing
        // them all lets the audio thread end the whole process, and a later round then builds a
        // new one.
        if (lane < 0) {
            p->ReleaseAllLanes();
            continue;
        }
        p->StartLane(lane, 40 + round % 40, 100);
        p->ResetLane(lane, true);
        if (round % 3 != 0)
            p->ReleaseLane(lane);
        // Comes after the last use of p in the round, since p itself may be on the list by now.
        if (round % 1000 == 0)
            engine.CollectRetiredProcesses();
    }
    stop = true;
    audio.join();
    // With the audio thread joined nothing else can change the pointer. The holder is excepted
    // from the notice, and its stale pointer is not read again.
    if (CSoundProcess* p = holder->m_process.load())
        p->Delete(holder);
}

} // namespace
