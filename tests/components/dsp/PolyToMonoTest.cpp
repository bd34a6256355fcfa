#include "components/dsp/streams/PolyToMono.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "codegen/HexText.h"
#include "components/dsp/DspTestSupport.h"
#include "core/graph/OutConnector.h"
#include "engine/SoundProcess.h"

using namespace dsp_test;
using codegen_test::Hex;

namespace {

// A voice source on MIDI to Poly's symbol: four output slots, their offsets
// handed to the voice-start list (the frequency's only when it has one),
// and a record of the rebuilds asked of it.
class VoiceSourceDouble : public CInstBase, public CVoiceSourceBase {
public:
    VoiceSourceDouble(CSynthBase* root, CInstModuleBase* parent, bool frequency)
        : CInstBase(root, parent, ::GetSymbol(13), 0, 0),
          m_bFrequency(frequency),
          m_pEngine(dynamic_cast<CSynth*>(root))
    {
        m_pEngine->AddVoiceSource(this);
    }
    ~VoiceSourceDouble() override { m_pEngine->RemoveVoiceSource(this); }

    void R2L_AllocateOffsets(int stamp, int& offset, short) override
    {
        if (stamp == m_stamp)
            return;
        m_stamp = stamp;
        m_offsets.clear();
        for (size_t i = 0; i < m_outputs.size(); ++i, offset += 16)
            m_offsets.push_back(offset);
    }
    int R2L_GetOffset(short index) override
    {
        return size_t(index) < m_offsets.size() ? m_offsets[size_t(index)] : -1;
    }
    void R2L_InitData(int, CInitDataContext* context, short) override
    {
        auto* list = dynamic_cast<CVoiceStartList*>(context);
        if (!list || m_offsets.size() < 4)
            return;
        list->m_frequencyOffset = m_bFrequency ? m_offsets[0] : -1;
        list->m_pitchOffset = m_offsets[1];
        list->m_velocityOffset = m_offsets[2];
        list->m_fourthOffset = m_offsets[3];
    }
    void RebuildVoiceSections(int stamp, BYTE*) override { m_rebuilds.push_back(stamp); }

    bool m_bFrequency;
    CSynth* m_pEngine;
    int m_stamp = -1;
    std::vector<int> m_offsets;
    std::vector<int> m_rebuilds;
};

// A reader downstream: says whether an audio output runs there, and counts
// the triggers reaching it.
class SinkDouble : public CInstBase {
public:
    SinkDouble(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, bool running)
        : CInstBase(root, parent, symbol, 0, 0), m_bRunning(running)
    { }
    bool L2R_AmIRunning(int, short) override { return m_bRunning; }
    void L2R_TriggerId(int, short) override { ++m_triggers; }

    bool m_bRunning;
    int m_triggers = 0;
};

class PolyToMonoTest : public PolySectionTest {
protected:
    static void SetActive(CSoundProcess* process, const std::array<bool, 4>& lanes)
    {
        for (int lane = 0; lane < 4; ++lane)
            pf::StoreDataWord(process->GetDataBlock(), CSoundProcess::kActiveMaskOffset + 4 * lane,
                lanes[size_t(lane)] ? -1 : 0);
    }
    // Every byte of the process's block from 16 on, a pattern.
    static void Fill(CSoundProcess* process)
    {
        BYTE* block = process->GetDataBlock();
        for (int i = pf::kZeroSlotEnd; i < process->GetDataSize(); ++i)
            block[i] = BYTE(i * 7 + 1);
    }
    static std::vector<BYTE> Snapshot(const CSoundProcess* process)
    {
        const BYTE* block = process->GetDataBlock();
        return std::vector<BYTE>(block, block + process->GetDataSize());
    }
    void ExpectSumsOfActiveLanes();
};

// The sum of every active lane of every registered process, in every lane of
// the Mono output; lanes without a voice count nothing. The same with the
// lane forms (the voice code of every process first, the total in SSE2) and
// with the one-lane texts (x87 total).
TEST_F(PolyToMonoTest, MonoOutputIsTheSumOfTheActiveLanes)
{
    for (bool laneForms : {true, false}) {
        SCOPED_TRACE(laneForms ? "lane forms" : "one-lane texts");
        SetLaneFormsFlag(laneForms);
        ExpectSumsOfActiveLanes();
    }
}

void PolyToMonoTest::ExpectSumsOfActiveLanes()
{
    struct Case {
        const char* name;
        int processes;
        std::array<bool, 4> first, second;
        float sum;
    };
    const Case cases[] = {
        {"no process", 0, {}, {}, 0},
        {"lanes 0 and 2", 1, {true, false, true, false}, {}, 1 + 4},
        {"all, then lanes 1 and 3", 2, {true, true, true, true}, {false, true, false, true},
            1 + 2 + 4 + 8 + 32 + 128},
        {"second process's lane 0", 2, {}, {true, false, false, false}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_processes.clear();
        LaneSource* voices = Floats({0, 0, 0, 0});
        CInstPolyToMono* polyToMono = PolyToMono(voices);
        Compile(polyToMono);
        const int polyOffset = voices->GetOutOffsets()[0];
        float value = 1;
        for (int p = 0; p < c.processes; ++p) {
            CSoundProcess* process = NewProcess(polyToMono);
            polyToMono->OnVoiceProcessNew(process);
            for (int lane = 0; lane < 4; ++lane, value *= 2)
                pf::StoreDataFloat(process->GetDataBlock(), polyOffset + 4 * lane, value);
            SetActive(process, p == 0 ? c.first : c.second);
        }
        EXPECT_EQ(polyToMono->GetProcessCount(), c.processes);
        m_section->Run(3);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(m_section->GetLane(0, lane), c.sum) << lane;
    }
}

// A voice whose state carries from frame to frame: a phase in each lane and
// a one-pole filter of it.
const char* const kCarriedVoice
    = "float step=0.0371;float one=1.0;float coeff=0.3;movaps xmm0,phase;addps xmm0,step;movaps xmm1,xmm0;"
      "cmpps xmm1,one,5;andps xmm1,one;subps xmm0,xmm1;movaps phase,xmm0;subps xmm0,lp;mulps xmm0,coeff;"
      "addps xmm0,lp;movaps lp,xmm0;movaps out0,xmm0;";

// With the lane forms the loop runs each process's frames back to back
// (the block form of the voice code) when the host tells where the frames
// of a block end, and calls the voice code per frame otherwise: both give
// the same bytes, in the Mono output and in every process's block, across
// stretches of blocks, voices started and lanes copied between them.
TEST_F(PolyToMonoTest, BlockFormGivesTheFrameFormsBytes)
{
    TextInst* voice = Text({}, {Poly}, kCarriedVoice);
    CInstPolyToMono* polyToMono = PolyToMono(voice);
    Compile(polyToMono);
    ASSERT_TRUE(polyToMono->UsesBlockForm());
    CSoundProcess* first = NewProcess(polyToMono);
    CSoundProcess* second = NewProcess(polyToMono);
    StartVoice(polyToMono, first, 0);
    StartVoice(polyToMono, first, 2);
    StartVoice(polyToMono, second, 1);
    const std::vector<BYTE> startFirst = Snapshot(first), startSecond = Snapshot(second);

    // Frames run per call and what happens before each call.
    struct Step {
        int frames;
        int startLane; // in the second process; -1 for none
        int copyLane;  // of the first process; -1 for none
    };
    const Step steps[] = {{1, -1, -1}, {40, -1, -1}, {200, 3, -1}, {5, -1, 2}, {64, 0, 0}, {300, -1, -1}};
    struct Seen {
        std::array<uint32_t, 4> mono;
        std::vector<BYTE> first, second;
    };
    std::vector<Seen> seen[2];
    for (bool announce : {false, true}) {
        SCOPED_TRACE(announce ? "block form" : "frame form");
        ASSERT_TRUE(m_section->Build());
        std::memcpy(first->GetDataBlock(), startFirst.data(), startFirst.size());
        std::memcpy(second->GetDataBlock(), startSecond.data(), startSecond.size());
        for (const Step& step : steps) {
            if (step.startLane >= 0)
                StartVoice(polyToMono, second, step.startLane);
            if (step.copyLane >= 0)
                polyToMono->OnVoiceLaneCopy(m_engine->NextCallId(), first, step.copyLane);
            m_section->Run(step.frames, 64, announce);
            seen[announce].push_back({Bits(*m_section), Snapshot(first), Snapshot(second)});
        }
    }
    for (size_t i = 0; i < seen[0].size(); ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i);
        EXPECT_EQ(seen[1][i].mono, seen[0][i].mono);
        EXPECT_TRUE(seen[1][i].first == seen[0][i].first);
        EXPECT_TRUE(seen[1][i].second == seen[0][i].second);
    }
    EXPECT_NE(seen[0].back().mono, seen[0].front().mono);
}

// The block form runs only while no registered process runs another Poly
// to Mono's section as well, and not for voice code reading memory outside
// its data block other than the engine's tables: that code runs per frame.
TEST_F(PolyToMonoTest, BlockFormOnlyWhereNothingElseTouchesTheBlocks)
{
    TextInst* voice = Text({}, {Poly}, kCarriedVoice);
    CInstPolyToMono* polyToMono = PolyToMono(voice);
    Compile(polyToMono);
    auto* other = Make<CInstPolyToMono>(8);
    Connect(voice, 0, other, 0);
    int size = CSoundProcess::kHeaderSize;
    other->SetVoiceData(m_engine->NextCallId(), size);
    other->RebuildVoiceLinks(m_engine->NextCallId(), m_section->GetDataBlock());
    CSoundProcess* process = NewProcess(polyToMono);
    polyToMono->OnVoiceProcessNew(process);
    other->OnVoiceProcessNew(NewProcess(other));
    EXPECT_TRUE(polyToMono->UsesBlockForm());
    other->OnVoiceProcessNew(process);
    EXPECT_FALSE(polyToMono->UsesBlockForm());
    EXPECT_FALSE(other->UsesBlockForm());
    Root()->GetContent()->DetachInst(other);
    delete other;
    EXPECT_TRUE(polyToMono->UsesBlockForm());

    // A cell of the host's, read by address.
    pf::LowBuffer cell(16);
    *cell.As<float>() = 0.5f;
    CString text;
    pf::FormatCodeAddress(text, "mov eax,%d;movss xmm0,[eax];movaps out0,xmm0;", cell.Get());
    CInstPolyToMono* reader = PolyToMono(Text({}, {Poly}, text));
    Compile(reader);
    EXPECT_FALSE(reader->UsesBlockForm());
    StartVoice(reader, NewProcess(reader), 0);
    m_section->Run(10, 64);
    EXPECT_EQ(m_section->GetLane(0, 0), 0.5f);

    SetLaneFormsFlag(false);
    Compile(polyToMono);
    EXPECT_FALSE(polyToMono->UsesBlockForm());
}

// A voice start runs the init code for its lane on a copy of the block and
// takes back that lane of every slot: the other lanes and the zero slot keep
// every byte.
TEST_F(PolyToMonoTest, LaneCopyChangesOnlyItsLane)
{
    TextInst* voice = Text({}, {Poly}, "float level=0.0;stage 0;movaps xmm0,level;movaps out0,xmm0;");
    CInstPolyToMono* polyToMono = PolyToMono(voice);
    Compile(polyToMono);
    CSoundProcess* process = NewProcess(polyToMono, 64);
    Fill(process);
    const std::vector<BYTE> before = Snapshot(process);
    polyToMono->OnVoiceLaneCopy(m_engine->NextCallId(), process, 2);

    const std::vector<BYTE> after = Snapshot(process);
    const int out = voice->GetOutOffsets()[0];
    const int level = voice->GetCode()->FindVar("level")->m_offset;
    for (int at = 0; at < process->GetDataSize(); at += 4) {
        const BYTE* expected = at == out + 8 ? &before[size_t(level + 8)] : &before[size_t(at)];
        EXPECT_EQ(std::memcmp(&after[size_t(at)], expected, 4), 0) << at;
    }
}

// A voice start writes the voice source's frequency (note frequency over half
// the sample rate), pitch and velocity into the lane, restarts the section's
// variables and binds its value inputs; nothing else of the block changes,
// and nothing is written for an offset the source did not give.
TEST_F(PolyToMonoTest, VoiceStartWritesTheLaneValues)
{
    for (bool frequency : {true, false}) {
        SCOPED_TRACE(frequency);
        m_processes.clear();
        auto* source = Add<VoiceSourceDouble>(frequency);
        TextInst* voice = Text(
            {Poly, Poly}, {Poly}, "float level=2.5;movaps xmm0,in0;mulps xmm0,level;movaps out0,xmm0;");
        ValueSource* value = Value(0.75f);
        Connect(source, 0, voice, 0);
        Connect(value, 0, voice, 1);
        CInstPolyToMono* polyToMono = PolyToMono(voice);
        Compile(polyToMono);
        CSoundProcess* process = NewProcess(polyToMono);
        Fill(process);
        process->StartLane(1, 69, 127);
        std::vector<BYTE> expected = Snapshot(process);
        polyToMono->OnVoiceLaneStart(m_engine->NextCallId(), process, 1);

        const auto put
            = [&expected](int offset, float f) { std::memcpy(&expected[size_t(offset + 4)], &f, 4); };
        if (frequency)
            put(source->m_offsets[0], 0.019954648f);
        put(source->m_offsets[1], 69.0f);
        put(source->m_offsets[2], float(127 * 0.007874016));
        put(voice->GetCode()->FindVar("level")->m_offset, 2.5f);
        put(voice->GetOutOffsets()[0], 0.0f);
        put(value->m_outputs[0]->GetOffset(), 0.75f);
        EXPECT_EQ(Snapshot(process), expected);
    }
}

TEST_F(PolyToMonoTest, FramesOfTheVoiceAndInitCodeAndTheLoop)
{
    CInstPolyToMono* polyToMono = PolyToMono(Floats({1, 2, 3, 4}));
    Compile(polyToMono);
    EXPECT_EQ(Hex(polyToMono->GetVoiceCode(), 4), "55 53 8B EF"); // ebx saved as well
    EXPECT_EQ(Hex(polyToMono->GetInitCode(), 3), "55 8B EF");
    const std::string main = Hex(m_section->GetCode(), m_section->GetResult().code.size);
    EXPECT_NE(main.find("FF CB"), std::string::npos) << main; // dec ebx, two bytes
    // The lane total: shufps with the halves swapped, then the pairs.
    EXPECT_NE(main.find("0F C6 C0 4E"), std::string::npos) << main;
    EXPECT_NE(main.find("0F C6 C0 B1"), std::string::npos) << main;
    EXPECT_EQ(main.find("D9 85"), std::string::npos) << main;

    SetLaneFormsFlag(false);
    Compile(polyToMono);
    const std::string oneLane = Hex(m_section->GetCode(), m_section->GetResult().code.size);
    EXPECT_NE(oneLane.find("D9 85"), std::string::npos) << oneLane; // fld mono[0]
    EXPECT_EQ(oneLane.find("0F C6"), std::string::npos) << oneLane;

    const CString dump = polyToMono->R2L_GetString(m_engine->NextCallId(), 1, 0);
    CString head;
    head.Format("Data Size=%d\r\n***** Init ***** \r\n", polyToMono->GetVoiceDataSize(0));
    EXPECT_EQ(dump.Left(head.GetLength()), head);
    EXPECT_GT(dump.Find("***** Sample Rate ***** \r\n"), head.GetLength());
}

// At most 1,000 processes, reported once per compile; a process whose block
// cannot hold the section's data is never registered.
TEST_F(PolyToMonoTest, ProcessesBeyondTheTableAreRefused)
{
    CInstPolyToMono* polyToMono = PolyToMono(Floats({1, 1, 1, 1}));
    Compile(polyToMono);
    for (int i = 0; i < CInstPolyToMono::kMaxProcesses; ++i)
        polyToMono->OnVoiceProcessNew(NewProcess(polyToMono));
    EXPECT_EQ(polyToMono->GetProcessCount(), 1000);
    polyToMono->OnVoiceProcessNew(NewProcess(polyToMono));
    polyToMono->OnVoiceProcessNew(NewProcess(polyToMono));
    EXPECT_EQ(polyToMono->GetProcessCount(), 1000);
    const std::vector<std::string> refusal
        = {"A Poly to Mono plays at most 1000 sound processes (of four voices each): voices beyond them "
           "are not heard"};
    EXPECT_EQ(Messages(), refusal);

    m_processes.erase(m_processes.begin()); // deleted: it leaves the table
    EXPECT_EQ(polyToMono->GetProcessCount(), 999);
    polyToMono->OnVoiceProcessNew(NewProcess(polyToMono, -16));
    EXPECT_EQ(polyToMono->GetProcessCount(), 999);
    m_section->Run(1);

    polyToMono->vCompile(m_engine->NextCallId(), m_section->GetDataBlock());
    polyToMono->OnVoiceProcessNew(NewProcess(polyToMono));
    polyToMono->OnVoiceProcessNew(NewProcess(polyToMono));
    EXPECT_EQ(Messages().size(), 2u); // once more for the new compile
}

// Voice or init code longer than 59,000 bytes is reported and still run; code
// that would pass the 80,000-byte buffer is not written and does nothing.
TEST_F(PolyToMonoTest, OversizedPolySections)
{
    struct Case {
        const char* prefix;
        int lines; // 7 bytes each
        bool init;
        bool runs;
        const char* message;
    };
    const Case cases[] = {
        {"", 9000, false, true, "CInstPolyToMono::vCompile> error: code>59000"},
        {"", 12000, false, false, "CInstPolyToMono::vCompile> error: code>59000"},
        {"stage 0;", 9000, true, true, "CInstPolyToMono::vCompile> error: init code>59000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lines << (c.init ? " init" : " voice"));
        pf::MessageService::Instance().ClearRecord();
        CString text = c.prefix;
        for (int i = 0; i < c.lines; ++i)
            text += "movaps out0,xmm0;";
        CInstPolyToMono* polyToMono = PolyToMono(Text({}, {Poly}, text));
        Compile(polyToMono);
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        const BYTE* code = c.init ? polyToMono->GetInitCode() : polyToMono->GetVoiceCode();
        EXPECT_EQ(code[0], c.runs ? 0x55 : 0xC3);
        polyToMono->OnVoiceProcessNew(NewProcess(polyToMono));
        m_section->Run(1);
    }
}

// The collection walk: Poly to Mono joins an empty list, a list headed by
// anything but a voice source, and a voice source's list only while an
// audio output downstream runs (the source is then its own).
TEST_F(PolyToMonoTest, CollectionWalk)
{
    struct Case {
        const char* name;
        bool voiceHead;
        bool otherHead;
        bool running;
        bool joins;
    };
    const Case cases[] = {
        {"empty list", false, false, false, true},
        {"other head", false, true, false, true},
        {"voice source, running", true, false, true, true},
        {"voice source, silent", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* polyToMono = Make<CInstPolyToMono>(8);
        Connect(polyToMono, 0, Add<SinkDouble>(OwnSymbol({Mono}, {}), c.running), 0);
        CInstPtrArray list;
        CInstBase* head = c.voiceHead ? static_cast<CInstBase*>(Add<VoiceSourceDouble>(true))
            : c.otherHead             ? Make(15)
                                      : nullptr;
        if (head)
            list.push_back(head);
        const int stamp = m_engine->NextCallId();
        polyToMono->L2R_GetCompileInsts(stamp, &list, 0);
        EXPECT_EQ(pf::IndexOf(list, polyToMono) >= 0, c.joins);
        EXPECT_EQ(polyToMono->GetVoiceSource(), c.voiceHead && c.joins ? head : nullptr);
        EXPECT_TRUE(polyToMono->IsCompiledFor(stamp));
    }
}

// A relink asks the voice source to rebuild its sections, unless a block of
// the section was built since its offsets were given (that takes a full
// compile); the String output fires either way.
TEST_F(PolyToMonoTest, RelinkRebuildsThroughTheVoiceSource)
{
    for (bool rebuilt : {false, true}) {
        SCOPED_TRACE(rebuilt);
        auto* source = Add<VoiceSourceDouble>(true);
        TextInst* voice = Text({Poly}, {Poly}, "movaps xmm0,in0;movaps out0,xmm0;");
        Connect(source, 0, voice, 0);
        CInstPolyToMono* polyToMono = PolyToMono(voice);
        auto* dump = Add<SinkDouble>(OwnSymbol({String}, {}), false);
        Connect(polyToMono, 1, dump, 0);
        Connect(polyToMono, 0, Add<SinkDouble>(OwnSymbol({Mono}, {}), true), 0);
        Compile(polyToMono);
        CInstPtrArray list(1, source);
        polyToMono->L2R_GetCompileInsts(m_engine->NextCallId(), &list, 0);
        ASSERT_EQ(polyToMono->GetVoiceSource(), source);
        if (rebuilt)
            voice->Rebuild("float gain=2.0;movaps xmm0,in0;mulps xmm0,gain;movaps out0,xmm0;");

        const int triggers = dump->m_triggers;
        const int stamp = m_engine->NextCallId();
        polyToMono->L2R_ReLink(stamp, 0);
        polyToMono->L2R_ReLink(stamp, 0); // once per stamp
        EXPECT_EQ(source->m_rebuilds, rebuilt ? std::vector<int>{} : std::vector<int>{stamp});
        EXPECT_EQ(dump->m_triggers, triggers + 1);
    }
}

// The engine's list of poly sections follows the component in and out of
// the graph.
TEST_F(PolyToMonoTest, RegistersWithTheEngine)
{
    const auto listed = [this](CInstBase* inst) {
        const CInstPtrArray& list = m_engine->GetPolySections();
        return int(std::count(list.begin(), list.end(), inst));
    };
    auto* polyToMono = new CInstPolyToMono(m_engine.get(), Root(), GetSymbol(8), 0, 0);
    EXPECT_EQ(listed(polyToMono), 1);
    EXPECT_EQ(polyToMono->GetTypeName(), CString("Poly to Mono"));
    EXPECT_EQ(polyToMono->GetHelpText(),
        CString("Converts a collection of multi-channel signals into one single channel signal"));
    polyToMono->UnlinkAll();
    EXPECT_EQ(listed(polyToMono), 0);
    polyToMono->RelinkAll();
    polyToMono->RelinkAll();
    EXPECT_EQ(listed(polyToMono), 1);
    delete polyToMono;
    EXPECT_EQ(listed(polyToMono), 0);
}

} // namespace
