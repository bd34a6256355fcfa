/*
 * Checks what CSynth compiles, when it does so and which bytes come out. The tests hang instrument
 * doubles on an engine's root, register them for their roles, trigger a compile, then read the two
 * code buffers, the root process's data block and the call log. Stage 0 of a contributor's code
 * goes to buffer B, which a full own compile runs once; stages 1 to 3 go to buffer A, which the
 * audio side calls. The audio state and g_bExportedProduct live outside the engine and help decide
 * which section is compiled, so they must be set before the compile under test.
 */
#include "engine/Synth.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "settings/ProductFlags.h"
#include "engine/SoundProcess.h"
#include "platform/lowmem/LowArena.h"
#include "platform/lowmem/SectionCall.h"
#include "platform/win32/Locks.h"
#include "support/EngineDoubles.h"
#include "support/GraphEvent.h"

using namespace pf_test;

namespace {

using Lines = std::vector<std::string>;

// A group is at most a space, two digits and the terminator, which just fills the four chars. The
// first byte gets no space, so the result can be compared directly with strings built by Join.
std::string Hex(const BYTE* bytes, size_t count)
{
    std::string text;
    char group[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(group, sizeof group, i ? " %02X" : "%02X", bytes[i]);
        text += group;
    }
    return text;
}

// Empty parts are skipped and a space goes in only once there is text, so {"", "55", "C3"} gives
// "55 C3" with no stray separator.
std::string Join(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& part : parts)
        if (!part.empty())
            text += (text.empty() ? "" : " ") + part;
    return text;
}

// Fixture that wires doubles into an engine. They share m_log, so calls on different instruments
// land in one sequence and their order can be compared.
class SynthCompileTest : public EngineTest {
protected:
    // A host audio output fed by a stream source with the marker.
    StreamSourceDouble* AddHostOutput(CSynth& engine, int marker)
    {
        auto* source = AddToRoot<StreamSourceDouble>(engine, MonoOutSymbol(), &m_log,
                                                     "source" + std::to_string(marker), marker);
        auto* output = AddToRoot<HostOutputDouble>(engine, MonoInSymbol(), &m_log,
                                                   "out" + std::to_string(marker));
        // The link has to be there before a compile: an output that is registered but has no
        // source adds no code to the section.
        Connect(engine, source, 0, output, 0);
        engine.AddMonoOut(output);
        return source;
    }
    // Mono and graph taps are the same double and differ only in the engine list they join. The
    // own section places the mono list before the graph list.
    StreamTapDouble* AddTap(CSynth& engine, int marker, bool graph)
    {
        auto* tap = AddToRoot<StreamTapDouble>(engine, PlainSymbol(), &m_log, "tap" + std::to_string(marker),
                                               marker);
        if (graph)
            engine.AddGraphTap(tap);
        else
            engine.AddMonoTap(tap);
        return tap;
    }
    // The bytes of a buffer up to and including its closing "pop ebp; ret".
    static std::string Section(const BYTE* code, size_t length) { return Hex(code, length); }
};

// ---------------------------------------------------------------------------
// Which compile runs
// ---------------------------------------------------------------------------

struct CompileRow {
    // Nonzero gives "nothing" in the rows below even when a driver is selected and its state is
    // running.
    BYTE blocked;
    BYTE exported;
    // 0 means neither output runs, 1 goes with the DirectSound output and 2 with the ASIO output.
    int state;
    // 0 is a valid selection, so "none" has to be tested as -1 and not as zero.
    int asioOut;     // selected driver, -1 none
    int directSound; // selected device, -1 none
    const char* ran; // "nothing", "own", "asio", "ds"
};

// The running output comes first, and the own section is the fallback of an exported product.
// Exported with state 2 and driver 0 gives "asio"; with driver -1 it gives "own", and without the
// export "nothing". The other output is no substitute: state 2 with driver -1 and DirectSound
// device 0 does not give "ds".
const CompileRow kCompileRows[] = {
    {1, 1, 2, 0, 0, "nothing"},
    {1, 1, 0, -1, -1, "nothing"},
    {0, 0, 0, -1, -1, "nothing"},
    {0, 0, 0, 0, 0, "nothing"},
    {0, 1, 0, 0, 0, "own"},
    {0, 0, 2, 0, -1, "asio"},
    {0, 1, 2, 0, 0, "asio"},
    {0, 0, 2, -1, 0, "nothing"},
    {0, 1, 2, -1, 0, "own"},
    {0, 0, 1, 0, 3, "ds"},
    {0, 0, 1, 0, -1, "nothing"},
    {0, 1, 1, 0, -1, "own"},
};

TEST_F(SynthCompileTest, CompileRunsTheRunningOutputsSectionOrTheOwnSectionOrNothing)
{
    for (const CompileRow& row : kCompileRows) {
        SCOPED_TRACE(testing::Message() << "blocked " << int(row.blocked) << " exported " << int(row.exported)
                                        << " state " << row.state << " asio " << row.asioOut << " ds "
                                        << row.directSound);
        CSynth engine;
        auto* asioOut = AddToRoot<AsioOutDouble>(engine, PlainSymbol(160), &m_log, "asio");
        auto* directSound = AddToRoot<DirectSoundOutDouble>(engine, PlainSymbol(169), &m_log, "ds");
        asioOut->m_selected = row.asioOut;
        directSound->m_selected = row.directSound;
        engine.m_pAsioOut = asioOut;
        engine.m_pDirectSoundOut = directSound;
        // Only the own section tells the sample-position listeners.
        engine.AddSamplePositionInst(AddToRoot<DoubleInst>(engine, PlainSymbol(), &m_log, "own"));
        engine.m_bCompileBlocked = row.blocked;
        g_bExportedProduct = row.exported;
        SetAudioState(row.state);
        // Building the graph may have logged calls already, so the log is emptied to hold just the
        // one compile under test.
        m_log.Clear();
        engine.Compile(true);
        // The loop goes on after a match and a later one replaces an earlier one, so an own
        // compile running beside the ASIO one would report "own" and fail the row. The name is the
        // text before the dot: "asio.FullCompile" gives "asio".
        std::string ran = "nothing";
        for (const char* section : {"asio.FullCompile", "ds.FullCompile", "own.OnSamplePosition"})
            if (!m_log.Starting(section).empty())
                ran = std::string(section).substr(0, std::string(section).find('.'));
        EXPECT_EQ(ran, row.ran);
        // The state outlives this row's engine. Back at 0, the next row builds its graph with no
        // output running.
        SetAudioState(0);
    }
}

// The expected order drops voice references and resets voices first, hands out data offsets ahead
// of the compile, and relinks last, when the process holds the data block that the links must
// point into.
TEST_F(SynthCompileTest, RecompileRunningDetachesClearsLaysOutCompilesAndRelinksInOrder)
{
    CSynth engine;
    auto* asioOut = AddToRoot<AsioOutDouble>(engine, PlainSymbol(160), &m_log, "asio");
    asioOut->m_selected = 1;
    engine.m_pAsioOut = asioOut;
    auto* user = AddToRoot<DoubleInst>(engine, PlainSymbol(), &m_log, "user");
    asioOut->m_pProcess->AddUser(user);
    auto* voices = AddToRoot<DoubleInst>(engine, PlainSymbol(), &m_log, "voices");
    auto* poly1 = AddToRoot<DoubleInst>(engine, PlainSymbol(), &m_log, "poly1");
    auto* poly2 = AddToRoot<DoubleInst>(engine, PlainSymbol(), &m_log, "poly2");
    // Unequal sizes make the running offset visible. poly2 is registered first and gets 4176, and
    // its 20 bytes put poly1 at 4196. Registered the other way round, poly2 would land at 4276.
    poly1->m_voiceDataSize = 100;
    poly2->m_voiceDataSize = 20;
    engine.AddVoiceSource(voices);
    engine.AddPolyToMono(poly2);
    engine.AddPolyToMono(poly1);
    SetAudioState(CSynth::kAudioAsio);
    m_log.Clear();

    const int next = engine.RecompileRunning(true);
    EXPECT_EQ(m_log.Lines(), (Lines{"user.RemoveVoiceRef [E]", "voices.ResetVoices [E]",
                                    "poly2.SetVoiceData 4176 [E]", "poly1.SetVoiceData 4196 [E]",
                                    "asio.FullCompile [E]", "voices.RebuildVoiceLinks [E]"}));
    EXPECT_EQ(voices->m_lastVoiceBlock, asioOut->m_pProcess->GetDataBlock());
    // The result is one past the last stamp used for relinking, and the engine's own counter must
    // agree with it, or a later call could reuse a stamp.
    EXPECT_EQ(next, voices->m_lastStamp + 1);
    EXPECT_EQ(engine.NextCallId(), next);

    m_log.Clear();
    // With false the recompile must leave out the voice reset.
    engine.RecompileRunning(false);
    EXPECT_TRUE(m_log.Starting("voices.ResetVoices").empty());
}

// ---------------------------------------------------------------------------
// The own section
// ---------------------------------------------------------------------------

TEST_F(SynthCompileTest, OwnSectionWithoutContributorsIsTheFrameInBothBuffers)
{
    // Set ahead of the constructor, because the buffers are read straight after it: construction
    // alone has to leave a callable section.
    g_bExportedProduct = 1;
    CSynth engine;
    // These bytes are push ebp; mov ebp,edi; pop ebp; ret, so calling a section without
    // contributors just returns.
    EXPECT_EQ(Hex(engine.GetCodeBufferA(), 5), "55 8B EF 5D C3");
    EXPECT_EQ(Hex(engine.GetCodeBufferB(), 5), "55 8B EF 5D C3");
    EXPECT_EQ(engine.GetRootSoundProcess()->GetDataSize(), CSoundProcess::kHeaderSize);
    BYTE* block = engine.GetRootSoundProcess()->GetDataBlock();
    // Lane 0 is all ones and lanes 1 to 3 are zero: the own section works with one active lane out
    // of four.
    EXPECT_EQ(pf::LoadDataWord(block, CSoundProcess::kActiveMaskOffset), -1);
    for (int lane = 1; lane < 4; ++lane)
        EXPECT_EQ(pf::LoadDataWord(block, CSoundProcess::kActiveMaskOffset + 4 * lane), 0);
    EXPECT_TRUE(engine.GetOwnSectionOffsets().empty());
}

// Buffer A is ordered by stage first and contributor second: stage 1 of all four, then stage 2,
// then stage 3. The log runs the other way, with one instrument emitting stages 0 to 3 before the
// next is asked, so the compile has to keep the stages apart and join them afterwards.
TEST_F(SynthCompileTest, OwnSectionLaysOutOutputsThenMonoTapsThenGraphTapsStageByStage)
{
    CSynth engine;
    StreamSourceDouble* s1 = AddHostOutput(engine, 1);
    StreamSourceDouble* s2 = AddHostOutput(engine, 2);
    // With nothing connected, this output emits no code and takes no data, yet it keeps its place
    // as a nullptr in the own section offsets.
    auto* unlinked = AddToRoot<HostOutputDouble>(engine, MonoInSymbol(), &m_log, "unlinked");
    engine.AddMonoOut(unlinked);
    StreamTapDouble* mono = AddTap(engine, 3, false);
    StreamTapDouble* graph = AddTap(engine, 4, true);
    // This flag puts s2 in the list that GetVstPlugins returns; s1, left at its default, stays out
    // of it.
    s2->m_collecting = true;
    auto* position = AddToRoot<DoubleInst>(engine, PlainSymbol(), &m_log, "position");
    engine.AddSamplePositionInst(position);
    m_log.Clear();

    engine.CompileOwnSection(true);

    std::vector<std::string> a{"55 8B EF"};
    for (int stage = 1; stage <= 3; ++stage)
        for (const StreamCode* code : {&s1->m_code, &s2->m_code, &mono->m_code, &graph->m_code})
            a.push_back(code->Hex(stage));
    a.push_back("5D C3");
    const std::string b =
        Join({"55 8B EF", s1->m_code.Hex(0), s2->m_code.Hex(0), mono->m_code.Hex(0), graph->m_code.Hex(0), "5D C3"});
    // Twelve stages of 5 bytes between 3 opening and 2 closing bytes make 65 in buffer A; buffer B
    // has four stages and 25 bytes.
    EXPECT_EQ(Section(engine.GetCodeBufferA(), 3 + 12 * 5 + 2), Join(a));
    EXPECT_EQ(Section(engine.GetCodeBufferB(), 3 + 4 * 5 + 2), b);

    // Offsets from 4176 in the same order; the data block is their size.
    EXPECT_EQ(s1->m_code.offset, 4176);
    EXPECT_EQ(s2->m_code.offset, 4192);
    EXPECT_EQ(mono->m_code.offset, 4208);
    EXPECT_EQ(graph->m_code.offset, 4224);
    CSoundProcess* root = engine.GetRootSoundProcess();
    // Four contributors take 16 bytes each after the 4176 of the header: 4176 + 4 * 16 = 4240.
    EXPECT_EQ(root->GetDataSize(), 4240);
    BYTE* block = root->GetDataBlock();
    // One entry per registered output, in order of registration. Taps have data offsets too but
    // get no entry here.
    EXPECT_EQ(engine.GetOwnSectionOffsets(),
              (std::vector<float*>{reinterpret_cast<float*>(block + 4176), reinterpret_cast<float*>(block + 4192),
                                   nullptr}));
    EXPECT_EQ(engine.GetVstPlugins(), CInstPtrArray{s2});
    EXPECT_EQ(m_log.Lines(),
              (Lines{"position.OnSamplePosition [E]", "source1.InitSound 0 [E]", "source1.InitSound 1 [E]",
                     "source1.InitSound 2 [E]", "source1.InitSound 3 [E]", "source2.InitSound 0 [E]",
                     "source2.InitSound 1 [E]", "source2.InitSound 2 [E]", "source2.InitSound 3 [E]",
                     "tap3.InitData 0 [E]", "tap3.InitData 1 [E]", "tap3.InitData 2 [E]", "tap3.InitData 3 [E]",
                     "tap4.InitData 0 [E]", "tap4.InitData 1 [E]", "tap4.InitData 2 [E]",
                     "tap4.InitData 3 [E]"}));
}

TEST_F(SynthCompileTest, InitialisationBufferRunsOncePerFullCompileAndNotForATapCompile)
{
    CSynth engine;
    StreamTapDouble* counter = AddTap(engine, 5, false);
    // The counter's stage 0 code adds to the word at its data offset, so that word tells how often
    // buffer B ran on the current block.
    counter->m_code.countStage = 0;
    for (int compile = 0; compile < 3; ++compile) {
        engine.CompileOwnSection(false);
        // Still 1 after the third compile and not 3: a full compile starts from a zeroed word and
        // runs the buffer once.
        EXPECT_EQ(pf::LoadDataWord(engine.GetRootSoundProcess()->GetDataBlock(), counter->m_code.offset), 1);
    }
    engine.CompileTapSection(1000);
    // A second run of buffer B on this block would have made it 2.
    EXPECT_EQ(pf::LoadDataWord(engine.GetRootSoundProcess()->GetDataBlock(), counter->m_code.offset), 1);
}

TEST_F(SynthCompileTest, TapCompileAssemblesOncePerKeyOnTheCurrentRootProcess)
{
    CSynth engine;
    StreamTapDouble* tap = AddTap(engine, 6, false);
    engine.CompileOwnSection(false);
    CSoundProcess* root = engine.GetRootSoundProcess();
    // One tap gives 3 + 3 * 5 + 2 = 20 bytes.
    const std::string before = Hex(engine.GetCodeBufferA(), 3 + 3 * 5 + 2);

    // The marker changes the bytes that the tap emits, so a buffer still showing the old marker
    // proves that nothing was assembled.
    tap->m_code.marker = 7;
    engine.CompileTapSection(42);
    const std::string first = Hex(engine.GetCodeBufferA(), 3 + 3 * 5 + 2);
    EXPECT_NE(first, before);
    EXPECT_EQ(first, Join({"55 8B EF", tap->m_code.Hex(1), tap->m_code.Hex(2), tap->m_code.Hex(3), "5D C3"}));
    tap->m_code.marker = 8;
    // Key 42 is the one assembled last, so marker 8 is ignored and the bytes of marker 7 stay. Key
    // 43 then picks it up. A caller must change the key for an edit to reach the code.
    engine.CompileTapSection(42);
    EXPECT_EQ(Hex(engine.GetCodeBufferA(), 3 + 3 * 5 + 2), first);
    engine.CompileTapSection(43);
    EXPECT_NE(Hex(engine.GetCodeBufferA(), 3 + 3 * 5 + 2), first);
    EXPECT_EQ(engine.GetRootSoundProcess(), root);
}

// Going over the limit in buffer A disables both buffers, although buffer B, with one stage per
// tap, stays far below 50,000 bytes.
TEST_F(SynthCompileTest, OversizedSectionNeverRunsAndIsReported)
{
    CSynth engine;
    StreamTapDouble* big = AddTap(engine, 9, false);
    big->m_code.bytesPerStage = 20000; // three stages: 60,000 bytes in buffer A
    StreamTapDouble* counter = AddTap(engine, 10, false);
    counter->m_code.countStage = 0;
    engine.CompileOwnSection(false);
    // C3 is a bare ret, so a call into either buffer returns at once and does not enter a partly
    // written section.
    EXPECT_EQ(engine.GetCodeBufferA()[0], 0xC3);
    EXPECT_EQ(engine.GetCodeBufferB()[0], 0xC3);
    EXPECT_EQ(pf::LoadDataWord(engine.GetRootSoundProcess()->GetDataBlock(), counter->m_code.offset), 0);
    EXPECT_EQ(Messages(), Lines{"CSynth::CompileOwnSection> error: code>50000"});

    // The failure must not stick: once the code fits again, the next compile writes the frame and
    // runs the initialisation.
    big->m_code.bytesPerStage = 5;
    engine.CompileOwnSection(false);
    EXPECT_EQ(engine.GetCodeBufferA()[0], 0x55);
    EXPECT_EQ(pf::LoadDataWord(engine.GetRootSoundProcess()->GetDataBlock(), counter->m_code.offset), 1);
}

// ---------------------------------------------------------------------------
// Reactions to edits
// ---------------------------------------------------------------------------

TEST_F(SynthCompileTest, VoiceAllocatorResetReachesMidiToVoicesAndRecompilesWhileAudioRuns)
{
    CSynth engine;
    auto* allocator = AddToRoot<DoubleInst>(engine, PlainSymbol(365), &m_log, "allocator");
    auto* other = AddToRoot<DoubleInst>(engine, PlainSymbol(366), &m_log, "other");
    auto* asioOut = AddToRoot<AsioOutDouble>(engine, PlainSymbol(160), &m_log, "asio");
    asioOut->m_selected = 0;
    engine.m_pAsioOut = asioOut;
    // Both are registered as voice allocators, but only the one with symbol 365 may be reset; 366
    // must stay out of the log.
    engine.AddVoiceAllocator(other);
    engine.AddVoiceAllocator(allocator);
    m_log.Clear();
    engine.ResetVoiceAllocators();
    EXPECT_EQ(m_log.Lines(), Lines{"allocator.ResetVoices"});
    SetAudioState(CSynth::kAudioAsio);
    m_log.Clear();
    engine.ResetVoiceAllocators();
    // The filter keeps lines beginning with "a", which covers both the allocator and the ASIO
    // double. The reset has to come before the compile.
    EXPECT_EQ(m_log.Starting("a"), (Lines{"allocator.ResetVoices", "asio.FullCompile"}));
}

TEST_F(SynthCompileTest, SchematicChangeResetsRefreshesAndReevaluatesUnderTheEngineMutex)
{
    CSynth engine;
    auto* allocator = AddToRoot<DoubleInst>(engine, PlainSymbol(365), &m_log, "allocator");
    // This one is registered for no role, so its OnReload shows that a refresh walks the root's
    // content and not just the engine's lists.
    AddToRoot<DoubleInst>(engine, PlainSymbol(), &m_log, "shown");
    auto* manager = AddToRoot<PresetManagerDouble>(engine, PlainSymbol(), &m_log, "manager");
    auto* module = new CInstCustom(&engine, engine.GetRootInstCustom(), nullptr, 1, 1);
    engine.GetRootInstCustom()->GetContent()->AddInst(module);
    engine.AddVoiceAllocator(allocator);
    engine.AddPresetManager(manager);
    m_log.Clear();

    // While a program change is under way, even a call with all three arguments true must do
    // nothing.
    engine.m_bProgramChange = 1;
    engine.OnSchematicChanged(true, true, true);
    EXPECT_TRUE(m_log.Lines().empty());
    engine.m_bProgramChange = 0;
    engine.OnSchematicChanged(true, true, false);
    EXPECT_EQ(m_log.Lines(), Lines{"allocator.ResetVoices [E]"});
    m_log.Clear();
    engine.OnSchematicChanged(false, false, true);
    // Reloads come in the order the instruments were added to the root, and the preset manager
    // sends its program state after the last of them.
    EXPECT_EQ(m_log.Lines(), (Lines{"allocator.OnReload [E]", "shown.OnReload [E]", "manager.OnReload [E]",
                                    "manager.SendProgramState 1 depth 1 [E]"}));
}

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------

// Buffer A runs on another thread the way an audio callback runs it (a
// bounded wait for the engine mutex, the section on the current process's
// block) while the GUI thread recompiles the own section again and again.
// The test thread is the GUI thread: it builds and takes down the graph
// holding the graph mutex, which the threads it starts never take.
class SynthCompileThreads : public pf_test::GraphEvent, public SynthCompileTest {};

// Full compiles replace code and data while another thread calls them. The engine mutex has to
// cover both, so that the thread sees a code buffer together with the block it was laid out for.
TEST_F(SynthCompileThreads, OwnSectionRunsOnAnotherThreadWhileTheGuiThreadRecompiles)
{
    CSynth engine;
    AddHostOutput(engine, 1);
    StreamTapDouble* counter = AddTap(engine, 2, false);
    // Stage 1 lies in buffer A, so here the word counts runs by the audio thread and not
    // initialisations.
    counter->m_code.countStage = 1;
    engine.CompileOwnSection(false);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        pf::AudioThreadScope role;
        while (!stop.load()) {
            // The wait is bounded so that the loop comes back to check stop even when the
            // compiling thread holds the mutex.
            if (!pf::EngineMutex().try_lock_for(std::chrono::milliseconds(1)))
                continue;
            // Fetched anew under the lock in each round, since a compile in between may have
            // changed the current process or its block.
            BYTE* block = engine.GetCurrentSoundProcess()->GetDataBlock();
            pf::CallSection(engine.GetCodeBufferA(), block, 0);
            pf::EngineMutex().unlock();
            ++blocks;
        }
    });
    for (int compile = 0; compile < 1000; ++compile)
        engine.CompileOwnSection(compile % 2 == 0);
    // The last section runs at least once before the thread stops.
    const int seen = blocks.load();
    // Two more are needed because the count goes up after the unlock. With seen at 10, block 11
    // may have run before the last compile and been counted late; block 12 surely began after it.
    while (blocks.load() < seen + 2)
        std::this_thread::yield();
    stop = true;
    // The thread uses engine, stop and blocks by reference, so it must end before they go out of
    // scope.
    audio.join();
    std::lock_guard<pf::RankedRecursiveMutex> lock(pf::EngineMutex());
    EXPECT_GE(pf::LoadDataWord(engine.GetRootSoundProcess()->GetDataBlock(), counter->m_code.offset), 1);
}

} // namespace
