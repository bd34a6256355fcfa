#include "components/io/midi/MidiToPoly.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <string>
#include <vector>

#include "codegen/HexText.h"
#include "components/dsp/streams/OfflineSection.h"
#include "components/dsp/streams/PolyToMono.h"
#include "components/io/audio/AudioOutputs.h"
#include "components/io/VoiceTestSupport.h"
#include "core/graph/OutConnector.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "platform/lowmem/CodeSink.h"

using namespace io_test;
using codegen_test::Hex;
using S = VoiceStep;

namespace {

const std::string kFree = " 1F s0 v0";

class MidiToPolyTest : public VoiceWorld {
protected:
    void SetUp() override
    {
        VoiceWorld::SetUp();
        m_source = Make<CInstMidiToPoly>(13);
        ASSERT_NE(m_source, nullptr);
        m_sink = SinkOn(m_source);
    }
    void Run(const VoiceStep& step) { Apply(step, m_source, *m_source); }

    CInstMidiToPoly* m_source = nullptr;
    VoiceSink* m_sink = nullptr;
};

// Notes fill the lanes of the first process, then a second; a released lane
// is reused only once its envelopes end at a block end; a process whose four
// lanes are free is deleted.
TEST_F(MidiToPolyTest, LanesFillReleaseAndFree)
{
    const VoiceCase cases[] = {
        {S::NoteOn(60), "A: 60+ s1 v0" + kFree + kFree + kFree,
         {"Start A0", "Start A1", "Start A2", "Start A3", "New A", "Free A"}},
        {S::NoteOn(62), "A: 60+ s1 v0 62+ s1 v0" + kFree + kFree, {"Start A1", "Copy A1"}},
        {S::NoteOn(64), "A: 60+ s1 v0 62+ s1 v0 64+ s1 v0" + kFree, {"Start A2", "Copy A2"}},
        {S::NoteOn(65), "A: 60+ s1 v0 62+ s1 v0 64+ s1 v0 65+ s1 v0", {"Start A3", "Copy A3"}},
        {S::NoteOn(67), "A: 60+ s1 v0 62+ s1 v0 64+ s1 v0 65+ s1 v0 | B: 67+ s1 v0" + kFree + kFree + kFree,
         {"Start B0", "Start B1", "Start B2", "Start B3", "New B", "Free B"}},
        // A repeated note-on while the note is gated changes nothing.
        {S::NoteOn(60, 90), "A: 60+ s1 v0 62+ s1 v0 64+ s1 v0 65+ s1 v0 | B: 67+ s1 v0" + kFree + kFree + kFree,
         {}},
        // Released, not free before the block ends: the next note goes on.
        {S::NoteOff(60), "A: 1 s1 v0 62+ s1 v0 64+ s1 v0 65+ s1 v0 | B: 67+ s1 v0" + kFree + kFree + kFree, {}},
        {S::NoteOn(69), "A: 1 s1 v0 62+ s1 v0 64+ s1 v0 65+ s1 v0 | B: 67+ s1 v0 69+ s1 v0" + kFree + kFree,
         {"Start B1", "Copy B1"}},
        // The release stage (4.0) and anything below 4.5 keep the lane.
        {S::EndOfBlock(), "A: 1 s1 v0 62+ s1 v0 64+ s1 v0 65+ s1 v0 | B: 67+ s1 v0 69+ s1 v0" + kFree + kFree, {}},
        {S::SetStage(0, 0, 4.49f), "A: 1 s1 v0 62+ s1 v0 64+ s1 v0 65+ s1 v0 | B: 67+ s1 v0 69+ s1 v0" + kFree + kFree,
         {}},
        {S::EndOfBlock(), "A: 1 s1 v0 62+ s1 v0 64+ s1 v0 65+ s1 v0 | B: 67+ s1 v0 69+ s1 v0" + kFree + kFree, {}},
        {S::SetStage(0, 0, 4.5f), "A: 1 s1 v0 62+ s1 v0 64+ s1 v0 65+ s1 v0 | B: 67+ s1 v0 69+ s1 v0" + kFree + kFree,
         {}},
        {S::EndOfBlock(), "A:" + kFree + " 62+ s1 v0 64+ s1 v0 65+ s1 v0 | B: 67+ s1 v0 69+ s1 v0" + kFree + kFree, {}},
        {S::NoteOn(71), "A: 71+ s1 v0 62+ s1 v0 64+ s1 v0 65+ s1 v0 | B: 67+ s1 v0 69+ s1 v0" + kFree + kFree,
         {"Start A0", "Copy A0"}},
        // Both voices of B end: B is deleted at the block end.
        {S::NoteOff(67), "A: 71+ s1 v0 62+ s1 v0 64+ s1 v0 65+ s1 v0 | B: 1 s1 v0 69+ s1 v0" + kFree + kFree, {}},
        {S::NoteOff(69), "A: 71+ s1 v0 62+ s1 v0 64+ s1 v0 65+ s1 v0 | B: 1 s1 v0 1 s1 v0" + kFree + kFree, {}},
        {S::SetStage(1, 0, 5.0f), "A: 71+ s1 v0 62+ s1 v0 64+ s1 v0 65+ s1 v0 | B: 1 s1 v0 1 s1 v0" + kFree + kFree,
         {}},
        {S::SetStage(1, 1, 5.0f), "A: 71+ s1 v0 62+ s1 v0 64+ s1 v0 65+ s1 v0 | B: 1 s1 v0 1 s1 v0" + kFree + kFree,
         {}},
        {S::EndOfBlock(), "A: 71+ s1 v0 62+ s1 v0 64+ s1 v0 65+ s1 v0", {}},
        // A new process gets a new letter.
        {S::NoteOn(72), "A: 71+ s1 v0 62+ s1 v0 64+ s1 v0 65+ s1 v0 | C: 72+ s1 v0" + kFree + kFree + kFree,
         {"Start C0", "Start C1", "Start C2", "Start C3", "New C", "Free C"}},
    };
    RunScenario(cases, m_source, *m_source, *m_sink);
    EXPECT_EQ(Engine().GetSoundProcesses().size(), 2u);
}

// The sustain pedal holds note-offs (also velocity-0 note-ons) until it
// comes up; a note-on first runs the held note-offs of its note.
TEST_F(MidiToPolyTest, SustainPedal)
{
    const std::string tail = kFree + kFree + kFree;
    const VoiceCase cases[] = {
        {S::Pedal(127), "", {}},
        {S::NoteOn(60), "A: 60+ s1 v0" + tail, {"*"}},
        {S::NoteOff(60), "A: 60+ s1 v0" + tail, {}},
        {S::Pedal(0), "A: 1 s1 v0" + tail, {}},
        // Down, off 60, on 60: the held off runs first, then a new voice.
        {S::NoteOn(60), "A: 1 s1 v0 60+ s1 v0" + kFree + kFree, {"Start A1", "Copy A1"}},
        {S::Pedal(127), "A: 1 s1 v0 60+ s1 v0" + kFree + kFree, {}},
        {S::NoteOff(60), "A: 1 s1 v0 60+ s1 v0" + kFree + kFree, {}},
        {S::NoteOn(60), "A: 1 s1 v0 1 s1 v0 60+ s1 v0" + kFree, {"Start A2", "Copy A2"}},
        // A velocity-0 note-on is held like a note-off.
        {S::Midi(144, 60, 0), "A: 1 s1 v0 1 s1 v0 60+ s1 v0" + kFree, {}},
        // A second 127 lifts the pedal.
        {S::Pedal(127), "A: 1 s1 v0 1 s1 v0 1 s1 v0" + kFree, {}},
        // 64 while up does nothing: the next note-off releases at once.
        {S::Pedal(64), "A: 1 s1 v0 1 s1 v0 1 s1 v0" + kFree, {}},
        {S::NoteOn(62), "A: 1 s1 v0 1 s1 v0 1 s1 v0 62+ s1 v0", {"*"}},
        {S::NoteOff(62), "A: 1 s1 v0 1 s1 v0 1 s1 v0 1 s1 v0", {}},
    };
    RunScenario(cases, m_source, *m_source, *m_sink);
    EXPECT_FALSE(m_source->IsSustained());
    EXPECT_TRUE(m_source->GetHeldNoteOffs().empty());
}

// A held note-off keeps the note, velocity and channel it came with.
TEST_F(MidiToPolyTest, HeldNoteOffKeepsItsFields)
{
    Run(S::Pedal(127));
    m_source->L2R_MidiEvent(0, 128, 7, 61, 33, 0);
    ASSERT_EQ(m_source->GetHeldNoteOffs().size(), 1u);
    const CMidiNoteEvent& held = *m_source->GetHeldNoteOffs()[0];
    EXPECT_EQ(held.m_status, 128);
    EXPECT_EQ(held.m_note, 61);
    EXPECT_EQ(held.m_velocity, 33);
    EXPECT_EQ(held.m_channel, 7);
}

// Note 1, which released and free lanes read, plays and releases like any
// other; notes outside 0-127 start nothing.
TEST_F(MidiToPolyTest, NoteOneAndNotesOutsideTheRange)
{
    const VoiceCase cases[] = {
        {S::NoteOn(1), "A: 1+ s1 v0" + kFree + kFree + kFree, {"*"}},
        {S::NoteOn(1), "A: 1+ s1 v0" + kFree + kFree + kFree, {}},
        {S::NoteOn(128), "A: 1+ s1 v0" + kFree + kFree + kFree, {}},
        {S::NoteOn(-1), "A: 1+ s1 v0" + kFree + kFree + kFree, {}},
        {S::NoteOn(2), "A: 1+ s1 v0 2+ s1 v0" + kFree + kFree, {"*"}},
        {S::NoteOff(1), "A: 1 s1 v0 2+ s1 v0" + kFree + kFree, {}},
        // Nothing gated holds 1 any more: the free lanes stay as they are.
        {S::NoteOff(1), "A: 1 s1 v0 2+ s1 v0" + kFree + kFree, {}},
    };
    RunScenario(cases, m_source, *m_source, *m_sink);
}

// With nothing bound downstream note-ons are ignored; note-offs still
// release the lanes that exist.
TEST_F(MidiToPolyTest, EmptyBoundListIgnoresNoteOnsAndStillReleases)
{
    Run(S::NoteOn(60));
    m_source->OnUnlinked();
    m_source->OnRelinked();
    ASSERT_TRUE(m_source->GetBoundInsts().empty());
    const VoiceCase cases[] = {
        {S::NoteOn(62), "A: 60+ s1 v0" + kFree + kFree + kFree, {}},
        {S::NoteOff(60), "A: 1 s1 v0" + kFree + kFree + kFree, {}},
    };
    RunScenario(cases, m_source, *m_source, *m_sink);
}

// Released lanes that never end make a new process for every note; the
// 1,001st is refused.
TEST_F(MidiToPolyTest, TheThousandAndFirstProcessIsRefused)
{
    constexpr int kProcesses = CInstVoiceLanesBase::kMaxProcesses;
    for (int i = 0; i < 4 * kProcesses; ++i) {
        Run(S::NoteOn(60));
        Run(S::NoteOff(60));
    }
    ASSERT_EQ(m_source->GetProcesses().size(), size_t(kProcesses));
    m_sink->TakeLog();
    Run(S::NoteOn(60));
    EXPECT_EQ(m_source->GetProcesses().size(), size_t(kProcesses));
    EXPECT_TRUE(m_sink->TakeLog().empty());
    for (CSoundProcess* process : m_source->GetProcesses())
        EXPECT_EQ(pf::FindGatedLane(*process, 60), -1);
}

// All notes off releases all four lanes of every process, held or free:
// the free ones are out of use until the next block end frees them; the
// held ones release their envelopes. The pedal and its held note-offs stay.
TEST_F(MidiToPolyTest, AllNotesOffReleasesEveryLane)
{
    Run(S::NoteOn(60));
    Run(S::NoteOn(62));
    Run(S::Pedal(127));
    Run(S::NoteOff(60));
    m_source->L2R_MidiAllNotesOff(0, 0);
    EXPECT_EQ(LanesText(*m_source), "A: 1 s1 v0 1 s1 v0 1 s0 v0 1 s0 v0");
    EXPECT_TRUE(m_source->IsSustained());
    EXPECT_EQ(m_source->GetHeldNoteOffs().size(), 1u);
    const VoiceCase cases[] = {
        {S::EndOfBlock(), "A: 1 s1 v0 1 s1 v0" + kFree + kFree, {}},
        {S::NoteOn(64), "A: 1 s1 v0 1 s1 v0 64+ s1 v0" + kFree, {"Start A2", "Copy A2"}},
    };
    RunScenario(cases, m_source, *m_source, *m_sink);
}

// ---------------------------------------------------------------------------
// Values, code, offsets and the dump

TEST_F(MidiToPolyTest, LaneValuesAreBitExact)
{
    EXPECT_EQ(CInstMidiToPoly::FrequencyValue(&Engine(), 69), 0.019954648f);
    EXPECT_EQ(CInstMidiToPoly::FrequencyValue(nullptr, 69), 0.019954648f);
    EXPECT_EQ(CInstMidiToPoly::VelocityValue(127), 1.0f);
    EXPECT_EQ(CInstMidiToPoly::VelocityValue(1), 0.007874016f);
    // Lookups are clamped to the table.
    EXPECT_EQ(CInstMidiToPoly::FrequencyValue(nullptr, 300), CInstMidiToPoly::FrequencyValue(nullptr, 127));

    // Through the slot, into a process's block.
    int offset = CSoundProcess::kHeaderSize;
    m_source->R2L_AllocateOffsets(Engine().NextCallId(), offset, 0);
    ASSERT_EQ(offset, CSoundProcess::kHeaderSize + 64);
    CSoundProcess process(&Engine(), offset);
    process.m_notes[2] = 69;
    process.m_velocities[2] = 127;
    for (short output = 0; output < 4; ++output)
        m_source->R2L_InitSound(0, &process, 2, output);
    const BYTE* block = process.GetDataBlock();
    const std::vector<int>& offsets = m_source->GetOutOffsets();
    EXPECT_EQ(pf::LoadDataFloat(block, offsets[0] + 8), 0.019954648f);
    EXPECT_EQ(pf::LoadDataFloat(block, offsets[1] + 8), 69.0f);
    EXPECT_EQ(pf::LoadDataFloat(block, offsets[2] + 8), 1.0f);
    EXPECT_EQ(pf::LoadDataWord(block, offsets[3] + 8), 0) << "the gate comes from the code";
}

TEST_F(MidiToPolyTest, WithoutAnEngineTheHalfRateIs22050)
{
    CInstMidiToPoly loose(nullptr, nullptr, ::GetSymbol(13), 0, 0);
    int offset = CSoundProcess::kHeaderSize;
    loose.R2L_AllocateOffsets(0, offset, 0);
    CSoundProcess process(nullptr, offset);
    process.m_notes[0] = 69;
    loose.R2L_InitSound(0, &process, 0, 0);
    EXPECT_EQ(pf::LoadDataFloat(process.GetDataBlock(), loose.GetOutOffsets()[0]), 0.019954648f);
}

TEST_F(MidiToPolyTest, GateCodeBytes)
{
    int offset = 5000;
    m_source->R2L_AllocateOffsets(Engine().NextCallId(), offset, 0);
    const struct {
        int stage;
        short output;
        const char* bytes;
    } cases[] = {
        {1, 3, "0F 28 85 10 10 00 00 0F 29 85 B8 13 00 00"}, // 5000 + 48
        {0, 3, ""},
        {2, 3, ""},
        {1, 0, ""},
        {1, 2, ""},
    };
    for (const auto& c : cases) {
        pf::CodeSink code = pf::CodeSink::Growable();
        m_source->R2L_Compile(0, nullptr, c.stage, code, c.output);
        EXPECT_EQ(Hex(code.Bytes().data(), code.Bytes().size()), c.bytes) << c.stage << " " << c.output;
    }
    // Without offsets nothing is written.
    CInstMidiToPoly fresh(nullptr, nullptr, ::GetSymbol(13), 0, 0);
    pf::CodeSink code = pf::CodeSink::Growable();
    fresh.R2L_Compile(0, nullptr, 1, code, 3);
    EXPECT_TRUE(code.Bytes().empty());
}

// Run in a section, output 3 holds the four gate masks of the block.
TEST_F(MidiToPolyTest, GateOutputCopiesTheGateMasks)
{
    pf::OfflineSection section(Engine(), 1, pf::conn::PolyBoolean);
    section.Connect(m_source, 3, 0);
    ASSERT_TRUE(section.Build());
    const uint32_t masks[4] = {0xFFFFFFFFu, 0u, 0xFFFFFFFFu, 0x12345678u};
    for (int lane = 0; lane < 4; ++lane)
        pf::StoreDataWord(section.GetDataBlock(), CSoundProcess::kGateMaskOffset + 4 * lane, int32_t(masks[lane]));
    section.Run(3);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(section.GetLaneBits(0, lane), masks[lane]) << lane;
}

TEST_F(MidiToPolyTest, OffsetBeyondTheOutputsIsReported)
{
    int offset = CSoundProcess::kHeaderSize;
    m_source->R2L_AllocateOffsets(Engine().NextCallId(), offset, 0);
    EXPECT_EQ(m_source->R2L_GetOffset(3), CSoundProcess::kHeaderSize + 48);
    EXPECT_EQ(m_source->R2L_GetOffset(4), -1);
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"CInstMidiToPoly::R2L_GetOffset> m_outOffsets.GetSize()=4 outIndex=4"});
}

TEST_F(MidiToPolyTest, VoiceStartListGetsTheFourOffsets)
{
    CVoiceStartList list;
    m_source->R2L_InitData(0, &list, 0);
    EXPECT_EQ(list.m_frequencyOffset, -1) << "nothing before the offsets are given";
    int offset = 6000;
    m_source->R2L_AllocateOffsets(Engine().NextCallId(), offset, 0);
    m_source->R2L_InitData(0, &list, 0);
    EXPECT_EQ(list.m_frequencyOffset, 6000);
    EXPECT_EQ(list.m_pitchOffset, 6016);
    EXPECT_EQ(list.m_velocityOffset, 6032);
    EXPECT_EQ(list.m_fourthOffset, 6048);
}

TEST_F(MidiToPolyTest, Dump)
{
    EXPECT_EQ(m_source->R2L_GetString(0, 0, 0), "No Sound Processes");
    for (int note : {60, 62, 64, 65, 67})
        Run(S::NoteOn(note));
    Run(S::NoteOff(62));
    EXPECT_EQ(m_source->R2L_GetString(0, 0, 0),
              "Sound Processes = 2\n"
              "\n***** Process 1 : Notes = 4 ****\n\n"
              "Channel 1 midi=60 note=On channel=Used releases=1\n"
              "Channel 2 midi=1 note=Off channel=Used releases=1\n"
              "Channel 3 midi=64 note=On channel=Used releases=1\n"
              "Channel 4 midi=65 note=On channel=Used releases=1\n"
              "\n***** Process 2 : Notes = 1 ****\n\n"
              "Channel 1 midi=67 note=On channel=Used releases=1\n"
              "Channel 2 midi=1 note=Off channel=Free releases=0\n"
              "Channel 3 midi=1 note=Off channel=Free releases=0\n"
              "Channel 4 midi=1 note=Off channel=Free releases=0\n");
}

TEST_F(MidiToPolyTest, EngineMembershipAndReset)
{
    EXPECT_GE(pf::IndexOf(Engine().GetVoiceSources(), static_cast<CInstBase*>(m_source)), 0);
    EXPECT_GE(pf::IndexOf(Engine().GetRegisteredInsts(), static_cast<CInstBase*>(m_source)), 0);
    Run(S::NoteOn(60));
    ASSERT_EQ(Engine().GetSoundProcesses().size(), 1u);
    Engine().ClearVoices();
    EXPECT_TRUE(m_source->GetProcesses().empty());
    EXPECT_TRUE(Engine().GetSoundProcesses().empty());
    m_source->UnlinkAll();
    EXPECT_LT(pf::IndexOf(Engine().GetVoiceSources(), static_cast<CInstBase*>(m_source)), 0);
    EXPECT_LT(pf::IndexOf(Engine().GetRegisteredInsts(), static_cast<CInstBase*>(m_source)), 0);
    m_source->RelinkAll();
    EXPECT_EQ(pf::IndexOf(Engine().GetVoiceSources(), static_cast<CInstBase*>(m_source)), 0);
    EXPECT_EQ(m_source->GetTypeName(), "MIDI to Poly");
    EXPECT_EQ(m_source->GetHelpText(), "Converts MIDI notes to multi-channel frequency and pitch data");
}

// ---------------------------------------------------------------------------
// Real generated code: voices through Poly to Mono in an ASIO Out.

class MidiToPolyRenderTest : public VoiceWorld {
protected:
    // MIDI to Poly -> [voice] -> Poly to Mono -> ASIO Out, running.
    void Build(int voiceType = 0)
    {
        m_source = Make<CInstMidiToPoly>(13);
        m_polyToMono = Make<CInstPolyToMono>(8);
        if (voiceType) {
            CInstBase* voice = Make(short(voiceType));
            ASSERT_NE(voice, nullptr);
            Connect(m_source, 0, voice, 0);
            Connect(voice, 0, m_polyToMono, 0);
        } else {
            Connect(m_source, 0, m_polyToMono, 0);
        }
        m_out = Make<CInstASIOSoundOut>(160);
        ASSERT_NE(m_out, nullptr);
        m_out->SelectItem(0); // the driver's channels become its inputs
        Connect(m_polyToMono, 0, m_out, 0);
        Engine().Compile(true);
    }
    void Note(int status, int note)
    {
        m_source->L2R_MidiEvent(Engine().NextCallId(), status, 1, note, 100, 0);
    }
    std::vector<float> Block(int frames)
    {
        std::vector<std::vector<float>> buffers(2, std::vector<float>(size_t(frames), -9.0f));
        float* pointers[2] = {buffers[0].data(), buffers[1].data()};
        std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
        m_out->ProcessBlock(nullptr, pointers, 0, 2, frames, 0);
        return buffers[0];
    }

    CInstMidiToPoly* m_source = nullptr;
    CInstPolyToMono* m_polyToMono = nullptr;
    CInstASIOSoundOut* m_out = nullptr;
};

// The sum of the held notes' frequency values; released voices without
// envelopes leave after one block.
TEST_F(MidiToPolyRenderTest, RendersTheSumOfTheHeldFrequencies)
{
    Build();
    ASSERT_EQ(m_source->GetBoundInsts().size(), 1u);
    for (int note : {60, 64, 67, 69, 72})
        Note(144, note);
    ASSERT_EQ(m_source->GetProcesses().size(), 2u);
    float expected = 0.0f;
    for (int note : {60, 64, 67, 69, 72})
        expected += CInstMidiToPoly::FrequencyValue(&Engine(), note);
    for (float sample : Block(64))
        EXPECT_NEAR(sample, expected, 1e-6f);

    for (int note : {60, 64, 67, 69, 72})
        Note(128, note);
    Block(64);
    EXPECT_TRUE(m_source->GetProcesses().empty());
    EXPECT_TRUE(Engine().GetSoundProcesses().empty());
    for (float sample : Block(64))
        EXPECT_EQ(sample, 0.0f);
}

// A Sine voice reads its table through a lane value: every lane of a new
// process is started before the voice code runs on it, so the lanes without
// a voice read a valid table too (and are masked out of the sum).
TEST_F(MidiToPolyRenderTest, SineVoiceRunsInEveryLaneOfANewProcess)
{
    constexpr short kSine = 33;
    Build(kSine);
    Note(144, 69);
    ASSERT_EQ(m_source->GetProcesses().size(), 1u);
    double peak = 0.0;
    for (int block = 0; block < 8; ++block)
        for (float sample : Block(256)) {
            ASSERT_TRUE(std::isfinite(sample));
            peak = std::max(peak, double(std::fabs(sample)));
        }
    EXPECT_GT(peak, 0.5);
    EXPECT_LT(peak, 1.01);
}

// One thread plays notes, one renders blocks, the GUI thread recompiles:
// a bounded run for the thread checkers.
class MidiToPolyThreads : public MidiToPolyRenderTest {};

TEST_F(MidiToPolyThreads, NotesRenderingAndRecompilesTogether)
{
    Build();
    m_graph.unlock();
    std::atomic<bool> stop{false};
    std::thread render([&] {
        pf::ThreadRoleScope role(pf::ThreadRole::Audio);
        std::vector<float> left(64), right(64);
        float* pointers[2] = {left.data(), right.data()};
        while (!stop.load()) {
            std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
            m_out->ProcessBlock(nullptr, pointers, 0, 2, 64, 0);
        }
    });
    std::thread notes([&] {
        pf::ThreadRoleScope role(pf::ThreadRole::Midi);
        for (int i = 0; i < 400; ++i) {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            const int note = 48 + i % 24;
            m_source->L2R_MidiEvent(Engine().NextCallId(), i % 3 == 2 ? 128 : 144, 1, note, 100, 0);
        }
    });
    for (int i = 0; i < 20; ++i) {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        Engine().Compile(i % 2 == 0);
    }
    notes.join();
    stop = true;
    render.join();
    m_graph.lock();
    EXPECT_LE(m_source->GetProcesses().size(), size_t(CInstVoiceLanesBase::kMaxProcesses));
}

} // namespace
