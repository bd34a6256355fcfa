#include "components/io/midi/MidiToVoices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/io/VoiceTestSupport.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"

using namespace io_test;
using S = VoiceStep;

namespace {

const std::string kMidiToVoicesFree = " 1F s0 v0";
const std::string kMidiToVoicesNew[] = {"Start A0", "Start A1", "Start A2", "Start A3", "New A", "Free A"};

class MidiToVoicesTest : public VoiceWorld {
protected:
    void SetUp() override
    {
        VoiceWorld::SetUp();
        m_voices = Make<CInstMidiToVoices>(365);
        m_poly = Make<CInstVoicesToPoly>(366);
        ASSERT_NE(m_voices, nullptr);
        ASSERT_NE(m_poly, nullptr);
        Connect(m_voices, 0, m_poly, 0);
        m_maximum = Setting(pf::conn::Int, 2, 1);
        m_hold = Setting(pf::conn::Boolean, 1, 2);
        m_stealAttack = Setting(pf::conn::Boolean, 0, 3);
        m_returnAttack = Setting(pf::conn::Boolean, 0, 4);
        m_sink = SinkOn(m_poly);
    }
    SettingSource* Setting(int type, int value, int input)
    {
        auto* setting = Add<SettingSource>(OwnSymbol({}, {type}), value);
        Connect(setting, 0, m_voices, input);
        return setting;
    }
    void Run(const VoiceStep& step) { Apply(step, m_voices, *m_poly); }

    CInstMidiToVoices* m_voices = nullptr;
    CInstVoicesToPoly* m_poly = nullptr;
    SettingSource* m_maximum = nullptr;
    SettingSource* m_hold = nullptr;
    SettingSource* m_stealAttack = nullptr;
    SettingSource* m_returnAttack = nullptr;
    VoiceSink* m_sink = nullptr;
};

using Voice = std::pair<int, int>;
using VoiceList = std::vector<Voice>;

// Maximum 2, 60, 62, 64 held: 64 steals 60's voice (the oldest); with hold
// on, releasing 64 gives the voice back to 60 (updated, or attacked when
// input 4 says so); releasing 60 then releases it.
TEST_F(MidiToVoicesTest, StealingAndReturningWithHold)
{
    for (int returnAttack : {0, 1}) {
        SCOPED_TRACE(returnAttack);
        m_returnAttack->m_value = returnAttack;
        const std::string returned = returnAttack ? "60+ s2 v1" : "60+ s1 v1";
        const VoiceCase cases[] = {
            {S::NoteOn(60), "A: 60+ s1 v1" + kMidiToVoicesFree + kMidiToVoicesFree + kMidiToVoicesFree, {kMidiToVoicesNew, kMidiToVoicesNew + 6}},
            {S::NoteOn(62), "A: 60+ s1 v1 62+ s1 v2" + kMidiToVoicesFree + kMidiToVoicesFree, {"Start A1", "Copy A1"}},
            {S::NoteOn(64), "A: 64+ s1 v1 62+ s1 v2" + kMidiToVoicesFree + kMidiToVoicesFree, {"Update A0"}},
            {S::NoteOff(64), "A: " + returned + " 62+ s1 v2" + kMidiToVoicesFree + kMidiToVoicesFree, {"Update A0"}},
            {S::NoteOff(60), "A: 1 " + returned.substr(4) + " 62+ s1 v2" + kMidiToVoicesFree + kMidiToVoicesFree, {"Release A0"}},
        };
        RunScenario(cases, m_voices, *m_poly, *m_sink);
        EXPECT_EQ(m_voices->GetVoices(), (VoiceList{{m_firstVoiceId, 60}, {m_firstVoiceId + 1, 62}}));
        EXPECT_TRUE(m_voices->GetStolenNotes().empty());
        // The next round starts afresh.
        Engine().ClearVoices();
        m_voices->ResetVoices();
        m_names = ProcessNames();
        m_firstVoiceId += 2;
    }
}

TEST_F(MidiToVoicesTest, StealingWithoutHoldForgetsTheNote)
{
    m_hold->m_value = 0;
    m_stealAttack->m_value = 1;
    const VoiceCase cases[] = {
        {S::NoteOn(60), "A: 60+ s1 v1" + kMidiToVoicesFree + kMidiToVoicesFree + kMidiToVoicesFree, {"*"}},
        {S::NoteOn(62), "A: 60+ s1 v1 62+ s1 v2" + kMidiToVoicesFree + kMidiToVoicesFree, {"*"}},
        // Retrigger when stealing: an attack, the lane restarts.
        {S::NoteOn(64), "A: 64+ s2 v1 62+ s1 v2" + kMidiToVoicesFree + kMidiToVoicesFree, {"Update A0"}},
        {S::NoteOff(64), "A: 1 s2 v1 62+ s1 v2" + kMidiToVoicesFree + kMidiToVoicesFree, {"Release A0"}},
        {S::NoteOff(60), "A: 1 s2 v1 62+ s1 v2" + kMidiToVoicesFree + kMidiToVoicesFree, {}},
    };
    RunScenario(cases, m_voices, *m_poly, *m_sink);
    EXPECT_TRUE(m_voices->GetStolenNotes().empty());
}

// A stolen note whose key comes up first is not given its voice back.
TEST_F(MidiToVoicesTest, StolenKeyReleasedEarlyIsNotReturned)
{
    const VoiceCase cases[] = {
        {S::NoteOn(60), "A: 60+ s1 v1" + kMidiToVoicesFree + kMidiToVoicesFree + kMidiToVoicesFree, {"*"}},
        {S::NoteOn(62), "A: 60+ s1 v1 62+ s1 v2" + kMidiToVoicesFree + kMidiToVoicesFree, {"*"}},
        {S::NoteOn(64), "A: 64+ s1 v1 62+ s1 v2" + kMidiToVoicesFree + kMidiToVoicesFree, {"Update A0"}},
        {S::NoteOff(60), "A: 64+ s1 v1 62+ s1 v2" + kMidiToVoicesFree + kMidiToVoicesFree, {}},
        {S::NoteOff(64), "A: 1 s1 v1 62+ s1 v2" + kMidiToVoicesFree + kMidiToVoicesFree, {"Release A0"}},
    };
    RunScenario(cases, m_voices, *m_poly, *m_sink);
}

// A releasing note struck again keeps its voice and lane; with a maximum of
// 0 releasing voices are stolen, without voices nothing happens.
TEST_F(MidiToVoicesTest, ReleasingVoicesAreReusedAndStolen)
{
    const VoiceCase cases[] = {
        {S::NoteOn(60), "A: 60+ s1 v1" + kMidiToVoicesFree + kMidiToVoicesFree + kMidiToVoicesFree, {"*"}},
        {S::NoteOff(60), "A: 1 s1 v1" + kMidiToVoicesFree + kMidiToVoicesFree + kMidiToVoicesFree, {"Release A0"}},
        {S::NoteOn(60), "A: 60+ s2 v1" + kMidiToVoicesFree + kMidiToVoicesFree + kMidiToVoicesFree, {"Update A0"}},
        {S::NoteOff(60), "A: 1 s2 v1" + kMidiToVoicesFree + kMidiToVoicesFree + kMidiToVoicesFree, {"Release A0"}},
    };
    RunScenario(cases, m_voices, *m_poly, *m_sink);
    m_maximum->m_value = 0;
    const VoiceCase stealing[] = {
        // Legato on a releasing lane restarts it.
        {S::NoteOn(62), "A: 62+ s3 v1" + kMidiToVoicesFree + kMidiToVoicesFree + kMidiToVoicesFree, {"Update A0"}},
        {S::NoteOff(62), "A: 1 s3 v1" + kMidiToVoicesFree + kMidiToVoicesFree + kMidiToVoicesFree, {"Release A0"}},
        {S::SetStage(0, 0, 4.5f), "A: 1 s3 v1" + kMidiToVoicesFree + kMidiToVoicesFree + kMidiToVoicesFree, {}},
        // The lane ends: the voice leaves the list, the process goes.
        {S::EndOfBlock(), "", {}},
        {S::NoteOn(64), "", {}},
    };
    RunScenario(stealing, m_voices, *m_poly, *m_sink);
    EXPECT_TRUE(m_voices->GetVoices().empty());
}

// The sustain table runs on Midi to Voices too.
TEST_F(MidiToVoicesTest, SustainHoldsNoteOffs)
{
    const VoiceCase cases[] = {
        {S::Pedal(127), "", {}},
        {S::NoteOn(60), "A: 60+ s1 v1" + kMidiToVoicesFree + kMidiToVoicesFree + kMidiToVoicesFree, {"*"}},
        {S::NoteOff(60), "A: 60+ s1 v1" + kMidiToVoicesFree + kMidiToVoicesFree + kMidiToVoicesFree, {}},
        {S::Midi(144, 60, 0), "A: 60+ s1 v1" + kMidiToVoicesFree + kMidiToVoicesFree + kMidiToVoicesFree, {}},
        // Both held note-offs of 60 run: the voice is released twice.
        {S::Pedal(0), "A: 1 s1 v1" + kMidiToVoicesFree + kMidiToVoicesFree + kMidiToVoicesFree, {"Release A0", "Release A0"}},
    };
    RunScenario(cases, m_voices, *m_poly, *m_sink);
}

// Ids from the shared counter; the dump lists stolen notes and voices, and
// loses a voice once its lane has ended at a block end.
TEST_F(MidiToVoicesTest, Dumps)
{
    Run(S::NoteOn(60));
    Run(S::NoteOn(64));
    EXPECT_EQ(m_voices->R2L_GetString(0, 0, 0), "***** Voices ***** \r\nid=1 note=60\r\nid=2 note=64\r\n");
    Run(S::NoteOn(67));
    EXPECT_EQ(m_voices->R2L_GetString(0, 0, 0),
              "***** Stolen ***** \r\nnote=60\r\n***** Voices ***** \r\nid=2 note=64\r\nid=1 note=67\r\n");
    Run(S::NoteOff(60));
    Run(S::NoteOff(64));
    Run(S::SetStage(0, 1, 4.5f));
    Run(S::EndOfBlock());
    EXPECT_EQ(m_voices->GetVoices(), (VoiceList{{1, 67}}));
    EXPECT_EQ(m_voices->R2L_GetString(0, 0, 0), "***** Voices ***** \r\nid=1 note=67\r\n");
    // A new voice takes the next id, never a used one.
    Run(S::NoteOn(70));
    EXPECT_EQ(m_voices->GetVoices(), (VoiceList{{1, 67}, {3, 70}}));
}

// All notes off releases every voice and forgets the keys and stolen notes.
TEST_F(MidiToVoicesTest, AllNotesOff)
{
    Run(S::NoteOn(60));
    Run(S::NoteOn(62));
    Run(S::NoteOn(64));
    ASSERT_EQ(m_voices->GetStolenNotes().size(), 1u);
    m_sink->TakeLog();
    m_voices->L2R_MidiAllNotesOff(0, 0);
    EXPECT_EQ(m_sink->TakeLog(), (std::vector<std::string>{"Release A1", "Release A0"}));
    EXPECT_TRUE(m_voices->GetStolenNotes().empty());
    EXPECT_FALSE(m_voices->IsKeyDown(62));
    EXPECT_EQ(m_voices->GetVoices().size(), 2u);
}

// Two Midi to Voices on one Voices to Poly: each hears of its own finished
// voices; a deleted one is forgotten.
TEST_F(MidiToVoicesTest, TwoSourcesEachHearOfTheirVoices)
{
    auto* second = Make<CInstMidiToVoices>(365);
    Connect(second, 0, m_poly, 0);
    auto* maximum = Add<SettingSource>(OwnSymbol({}, {pf::conn::Int}), 4);
    Connect(maximum, 0, second, 1);
    m_poly->RebuildVoiceLinks(Engine().NextCallId(), nullptr);

    Run(S::NoteOn(60));
    second->L2R_MidiEvent(0, 144, 1, 72, 100, 0);
    second->L2R_MidiEvent(0, 144, 1, 74, 100, 0);
    ASSERT_EQ(m_voices->GetVoices().size(), 1u);
    ASSERT_EQ(second->GetVoices().size(), 2u);
    Run(S::NoteOff(60));
    second->L2R_MidiEvent(0, 128, 1, 72, 0, 0);
    for (int lane = 0; lane < 2; ++lane)
        Run(S::SetStage(0, lane, 5.0f));
    Run(S::EndOfBlock());
    EXPECT_TRUE(m_voices->GetVoices().empty());
    EXPECT_EQ(second->GetVoices(), (VoiceList{{3, 74}}));
    EXPECT_EQ(second->R2L_GetString(0, 0, 0), "***** Voices ***** \r\nid=3 note=74\r\n");

    // Unlinked, the second source forgets its voices and is no longer told.
    second->L2R_MidiEvent(0, 128, 1, 74, 0, 0);
    second->UnlinkAll();
    EXPECT_TRUE(second->GetVoices().empty());
    Run(S::SetStage(0, 2, 5.0f));
    Run(S::EndOfBlock());
    EXPECT_TRUE(m_poly->GetProcesses().empty());
    EXPECT_TRUE(second->GetVoices().empty());
}

// A deleted Midi to Voices is forgotten as the owner of its lanes.
TEST_F(MidiToVoicesTest, DeletedSourceIsNotTold)
{
    auto* loose = new CInstMidiToVoices(&Engine(), Root(), ::GetSymbol(365), 0, 0);
    m_poly->L2R_VoiceNew(0, 77, 60, 100, loose, 0);
    m_poly->L2R_VoiceRelease(0, 77, 60, 0, 0);
    ASSERT_EQ(m_poly->GetProcesses().size(), 1u);
    delete loose;
    Run(S::SetStage(0, 0, 5.0f));
    Run(S::EndOfBlock());
    EXPECT_TRUE(m_poly->GetProcesses().empty());
}

TEST_F(MidiToVoicesTest, VoicesToPolyOffsetsAndNames)
{
    EXPECT_EQ(m_poly->R2L_GetOffset(4), CSoundProcess::kStartCounterOffset);
    int offset = CSoundProcess::kHeaderSize;
    m_poly->R2L_AllocateOffsets(Engine().NextCallId(), offset, 0);
    EXPECT_EQ(offset, CSoundProcess::kHeaderSize + 80);
    EXPECT_EQ(m_poly->R2L_GetOffset(3), CSoundProcess::kHeaderSize + 48);
    EXPECT_EQ(m_poly->R2L_GetOffset(4), CSoundProcess::kStartCounterOffset);
    EXPECT_EQ(m_poly->R2L_GetOffset(5), -1);
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"CInstMidiToPoly::R2L_GetOffset> m_outOffsets.GetSize()=5 outIndex=5"});
    EXPECT_EQ(m_poly->GetTypeName(), "Voices to Poly");
    EXPECT_EQ(m_voices->GetTypeName(), "Midi to Voices");
    EXPECT_EQ(m_voices->GetHelpText(), "Pairs with the Voices to Poly primitive to provide voice managed data");
}

// The engine's reset of the voice allocators forgets the voices; unlinking
// a Midi to Voices leaves the allocators.
TEST_F(MidiToVoicesTest, EngineResets)
{
    Run(S::NoteOn(60));
    Run(S::NoteOn(62));
    Engine().ResetVoiceAllocators();
    EXPECT_TRUE(m_voices->GetVoices().empty());
    EXPECT_FALSE(m_voices->IsKeyDown(60));
    m_voices->UnlinkAll();
    EXPECT_LT(pf::IndexOf(Engine().GetVoiceAllocators(), static_cast<CInstBase*>(m_voices)), 0);
    m_voices->RelinkAll();
    EXPECT_GE(pf::IndexOf(Engine().GetVoiceAllocators(), static_cast<CInstBase*>(m_voices)), 0);
}

} // namespace
