/*
 * Checks the synth engine through its public calls, mostly with tables whose rows pair an input
 * with the expected outcome and a loop that replays each row. Engines are built on the stack or
 * the heap, filled with doubles through AddToRoot, and judged by what their getters return and by
 * the lines the doubles write into a call log, where order counts. Locking is checked by comparing
 * a mutex's per-thread take count before and after a call. Audio state, application settings,
 * product flags and the recorded host calls live outside the engine, so tests set or clear them
 * before relying on them. Engines built later in one test therefore see whatever an earlier step
 * left there.
 */
#include "engine/Synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "codegen/assemblers/ProcessorFeatures.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "settings/AppSettings.h"
#include "settings/ProductFlags.h"
#include "engine/SoundProcess.h"
#include "platform/gdiplus/Region.h"
#include "platform/win32/Locks.h"
#include "support/EngineDoubles.h"

using namespace pf_test;

namespace {

using Lines = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Registration lists
// ---------------------------------------------------------------------------

// One component that can stand in every list.
class ListMember : public DoubleInst,
                   public CKeyListenerBase,
                   public CStreamTapBase,
                   public CAfterLoadBase,
                   public CPresetManagerBase {
public:
    using DoubleInst::DoubleInst;
    // The overrides have empty bodies or return null because the list tests compare addresses and
    // counts; no result of theirs is looked at.
    void OnKey(UINT, UINT, UINT) override {}
    void Compile(int, BYTE*, int, pf::CodeSink&) override {}
    void AllocateOffsets(int, int&) override {}
    void InitData(int, CSoundProcess*, int) override {}
    void Fire() override {}
    void BuildParameterMap() override {}
    CInstBase* FindManagedTarget() override { return nullptr; }
    void SendProgramState(int) override {}
};

// Turns a typed list into plain addresses so that lists of different base classes can share one
// expected value. T has to be polymorphic for the cast.
template <class T>
std::vector<const void*> Entries(const std::vector<T*>& list)
{
    std::vector<const void*> entries;
    // A pointer to a secondary base can differ from the address of the whole object. Casting to
    // const void* with dynamic_cast yields the start of the most derived object, which is what a
    // ListMember* converts to in the expected vectors. A plain conversion would make equal
    // components look different.
    for (T* entry : list)
        entries.push_back(dynamic_cast<const void*>(entry));
    return entries;
}

// What a second add of the same component does: kOnce ignores it, kAppend stores another entry,
// and kNone marks a list whose row has no add call at all.
enum class Adds { kOnce, kAppend, kNone };
// What one remove does to duplicates. From {a, a, b}, removing a leaves {b} under kAll and {a, b}
// under kFirst. The kFirst calls also return whether they found an entry.
enum class Removes { kAll, kFirst };

// Describes one list as plain function pointers plus the policy it follows, so a single test body
// can drive lists whose element types and signatures differ.
struct RegistrationRow {
    const char* name;
    bool (*add)(CSynth&, ListMember*);
    bool (*remove)(CSynth&, ListMember*);
    std::vector<const void*> (*list)(const CSynth&);
    Adds adds;
    // Also decides the expected answer for removing null: kFirst lists report false because
    // nothing was found, whatever refusesNull says.
    Removes removes;
    bool refusesNull; // the four linked lists answer false for null
    bool locked;      // add and remove take the engine mutex
};

// The lambdas capture nothing, which is what lets them convert to the function pointers in
// RegistrationRow. For a void call this one returns true, so a true from such a row says nothing
// about the list itself.
#define PF_VOID_OP(expr) [](CSynth& s, ListMember* m) { expr; return true; }
// Passes on the engine's own answer, so false for null or for a missing entry reaches the test.
#define PF_BOOL_OP(expr) [](CSynth& s, ListMember* m) { return expr; }
#define PF_LIST(getter) [](const CSynth& s) { return Entries(s.getter()); }

// A new registration list gets its row here. Passing a ListMember* to each call relies on the
// implicit conversion to whichever base that list stores, so ListMember must derive from every
// such base.
const RegistrationRow kRegistrationRows[] = {
    {"voice sources", PF_VOID_OP(s.AddVoiceSource(m)), PF_VOID_OP(s.RemoveVoiceSource(m)),
     PF_LIST(GetVoiceSources), Adds::kOnce, Removes::kAll, false, false},
    {"poly sections", PF_VOID_OP(s.AddPolyToMono(m)), PF_VOID_OP(s.RemovePolyToMono(m)),
     PF_LIST(GetPolySections), Adds::kOnce, Removes::kAll, false, false},
    {"key down", PF_VOID_OP(s.AddKeyDownInst(m)), PF_VOID_OP(s.RemoveKeyDownInst(m)),
     PF_LIST(GetKeyDownInsts), Adds::kOnce, Removes::kAll, false, false},
    {"key up", PF_VOID_OP(s.AddKeyUpInst(m)), PF_VOID_OP(s.RemoveKeyUpInst(m)), PF_LIST(GetKeyUpInsts),
     Adds::kOnce, Removes::kAll, false, false},
    {"mono taps", PF_VOID_OP(s.AddMonoTap(m)), PF_VOID_OP(s.RemoveMonoTap(m)), PF_LIST(GetMonoTaps),
     Adds::kOnce, Removes::kAll, false, false},
    {"graph taps", PF_VOID_OP(s.AddGraphTap(m)), PF_VOID_OP(s.RemoveGraphTap(m)), PF_LIST(GetGraphTaps),
     Adds::kOnce, Removes::kAll, false, false},
    {"debug", PF_VOID_OP(s.AddDebugInst(m)), PF_VOID_OP(s.RemoveDebugInst(m)), PF_LIST(GetDebugInsts),
     Adds::kOnce, Removes::kAll, false, false},
    {"after load", PF_VOID_OP(s.AddAfterLoadInst(m)), PF_VOID_OP(s.RemoveAfterLoadInst(m)),
     PF_LIST(GetAfterLoadInsts), Adds::kOnce, Removes::kAll, false, false},
    {"voice allocators", PF_VOID_OP(s.AddVoiceAllocator(m)), PF_VOID_OP(s.RemoveVoiceAllocator(m)),
     PF_LIST(GetVoiceAllocators), Adds::kOnce, Removes::kAll, false, false},
    {"registered", PF_BOOL_OP(s.RegisterInst(m)), PF_BOOL_OP(s.UnregisterInst(m)),
     PF_LIST(GetRegisteredInsts), Adds::kAppend, Removes::kAll, true, false},
    {"sample position", PF_BOOL_OP(s.AddSamplePositionInst(m)), PF_BOOL_OP(s.RemoveSamplePositionInst(m)),
     PF_LIST(GetSamplePositionInsts), Adds::kAppend, Removes::kAll, true, false},
    {"sample rate", PF_BOOL_OP(s.AddSampleRateInst(m)), PF_BOOL_OP(s.RemoveSampleRateInst(m)),
     PF_LIST(GetSampleRateInsts), Adds::kAppend, Removes::kAll, true, false},
    {"preset managers", PF_BOOL_OP(s.AddPresetManager(m)), PF_BOOL_OP(s.RemovePresetManager(m)),
     PF_LIST(GetPresetManagers), Adds::kAppend, Removes::kAll, true, false},
    {"hosted plug-ins", PF_VOID_OP(s.AddVstPlugin(m)), PF_VOID_OP(s.RemoveVstPlugin(m)),
     PF_LIST(GetVstPlugins), Adds::kAppend, Removes::kAll, false, true},
    {"display taps", PF_VOID_OP((void)s; (void)m), PF_VOID_OP(s.RemoveDisplayTap(m)),
     PF_LIST(GetDisplayTaps), Adds::kNone, Removes::kAll, false, true},
    {"host inputs", PF_VOID_OP(s.AddVstInput(m)), PF_BOOL_OP(s.RemoveVstInput(m)), PF_LIST(GetVstInputs),
     Adds::kAppend, Removes::kFirst, false, true},
    {"host outputs", PF_VOID_OP(s.AddMonoOut(m)), PF_BOOL_OP(s.RemoveMonoOut(m)), PF_LIST(GetMonoOuts),
     Adds::kAppend, Removes::kFirst, false, true},
};

#undef PF_VOID_OP
#undef PF_BOOL_OP
#undef PF_LIST

// Adds lock observation and member creation to the engine fixture. Both helpers are also available
// to the window tests, which derive from this class.
class SynthTest : public EngineTest {
protected:
    // Whether the call took the engine mutex on this thread.
    template <class F>
    static bool TakesEngineMutex(F call)
    {
        // Counting takes, instead of asking whether the mutex is held, also catches a lock that
        // was taken and released again inside the call. The call has to run on this thread, since
        // the count belongs to the current thread.
        const long before = pf::EngineMutex().TakeCountByCurrentThread();
        call();
        return pf::EngineMutex().TakeCountByCurrentThread() != before;
    }

    ListMember* NewMember(CSynth& engine, const char* name)
    {
        return AddToRoot<ListMember>(engine, PlainSymbol(), &m_log, name);
    }
};

// Runs every row against one engine and the same three members. Each row that can add empties its
// list again before the next row starts.
TEST_F(SynthTest, RegistrationListsAddRemoveAndLockAsTheirRowsSay)
{
    CSynth engine;
    ListMember* a = NewMember(engine, "a");
    ListMember* b = NewMember(engine, "b");
    ListMember* stranger = NewMember(engine, "stranger");
    for (const RegistrationRow& row : kRegistrationRows) {
        SCOPED_TRACE(row.name);
        // Null must leave the list empty whatever the call answers. Void adds answer true through
        // their macro, while the four lists with refusesNull set answer false themselves.
        EXPECT_EQ(row.add(engine, nullptr), !row.refusesNull);
        EXPECT_EQ(row.remove(engine, nullptr), row.removes == Removes::kFirst ? false : !row.refusesNull);
        EXPECT_TRUE(row.list(engine).empty());

        // This adds a for the first time, so the add below is already the duplicate. The row
        // without an add call is left out because its empty lambda takes no lock even though the
        // row is marked locked.
        if (row.adds != Adds::kNone) {
            EXPECT_EQ(TakesEngineMutex([&] { row.add(engine, a); }), row.locked);
        }
        row.add(engine, a);
        row.add(engine, b);
        std::vector<const void*> expected;
        // With a added twice and b once, a kOnce list holds {a, b} and a kAppend list holds {a, a,
        // b}. For kNone the expected vector stays empty.
        if (row.adds == Adds::kOnce)
            expected = {a, b};
        else if (row.adds == Adds::kAppend)
            expected = {a, a, b};
        EXPECT_EQ(row.list(engine), expected);

        // A component that is not listed changes nothing.
        EXPECT_EQ(TakesEngineMutex([&] { row.remove(engine, stranger); }), row.locked);
        EXPECT_EQ(row.list(engine), expected);
        // The list without an add call has been checked for null and for an unlisted component by
        // now; the removals below need an entry to work on.
        if (row.adds == Adds::kNone)
            continue;
        bool removed = false;
        EXPECT_EQ(TakesEngineMutex([&] { removed = row.remove(engine, a); }), row.locked);
        EXPECT_TRUE(removed);
        // Under kFirst one of the two copies of a survives, giving {a, b}. Under kAll only b is
        // left, whether a had been stored once or twice.
        expected = row.removes == Removes::kFirst ? std::vector<const void*>{a, b} : std::vector<const void*>{b};
        EXPECT_EQ(row.list(engine), expected);
        // Looping until the list is empty copes with both removal policies, and gives the check
        // below a list in which a is certainly absent.
        while (!row.list(engine).empty()) {
            row.remove(engine, a);
            row.remove(engine, b);
        }
        // Only the kFirst calls report a missing entry, so the false answer is not asked of the
        // other rows.
        if (row.removes == Removes::kFirst) {
            EXPECT_FALSE(row.remove(engine, a));
        }
    }
}

TEST_F(SynthTest, DebugPresentFollowsTheDebugList)
{
    CSynth engine;
    ListMember* a = NewMember(engine, "a");
    ListMember* b = NewMember(engine, "b");
    EXPECT_FALSE(engine.HasDebugInsts());
    engine.AddDebugInst(a);
    engine.AddDebugInst(b);
    EXPECT_TRUE(engine.HasDebugInsts());
    // One of two entries goes, so the flag must still be up. A flag simply cleared on any removal
    // would pass with a single component and fail here.
    engine.RemoveDebugInst(a);
    EXPECT_TRUE(engine.HasDebugInsts());
    engine.RemoveDebugInst(b);
    EXPECT_FALSE(engine.HasDebugInsts());
}

// ---------------------------------------------------------------------------
// Devices
// ---------------------------------------------------------------------------

// -2: the component is absent; -1: present without a selection.
struct DeviceRow {
    // 0 is stopped, 1 is DirectSound running and 2 is ASIO running; the value goes straight to
    // SetAudioState.
    int state;
    int asioOut;
    int asioIn;
    int directSound;
    // Whose sound process is expected. A device's own process is current only while its kind of
    // audio runs and it has a selection; otherwise it is the root's.
    const char* current; // "root", "asio" or "ds"
    bool hasAsioIo;
    // The output's selection wins, then the input's, and -1 means neither has one. With out 2 and
    // in 4 the driver is 2; with out -1 and in 4 it is 4. This does not depend on the audio state.
    int asioDriver;
    bool hasDirectSound;
    int directSoundDevice;
};

// The cases separate being present, being selected and running. For example, {2, -1, 4, ...} runs
// ASIO with only the input selected: the driver is 4, yet the current process remains the root's
// because the output has no selection.
const DeviceRow kDeviceRows[] = {
    {0, -2, -2, -2, "root", false, -1, false, -1},
    {0, 3, -2, 1, "root", true, 3, true, 1},
    {2, 3, -2, -2, "asio", true, 3, false, -1},
    {2, -1, 4, -2, "root", true, 4, false, -1},
    {2, 2, 4, -2, "asio", true, 2, false, -1},
    {2, -2, -1, 0, "root", false, -1, true, 0},
    // DirectSound runs: its process, though an ASIO Out has a driver.
    {1, 5, -2, 0, "ds", true, 5, true, 0},
    {1, -2, -2, -1, "root", false, -1, false, -1},
    {1, 2, 1, -2, "root", true, 2, false, -1},
};

// Builds a new engine per row and adds only the devices the row asks for. Pointers such as
// m_pAsioOut are set by hand, standing for the engine's knowledge of its devices.
TEST_F(SynthTest, CurrentProcessAndSelectionsFollowAudioStateAndSelections)
{
    for (const DeviceRow& row : kDeviceRows) {
        SCOPED_TRACE(testing::Message() << "state " << row.state << " out " << row.asioOut << " in "
                                        << row.asioIn << " ds " << row.directSound);
        CSynth engine;
        AsioOutDouble* asioOut = nullptr;
        DirectSoundOutDouble* directSound = nullptr;
        // -1 passes this test on purpose: the component is created and linked, but carries no
        // selection.
        if (row.asioOut > -2) {
            asioOut = AddToRoot<AsioOutDouble>(engine, PlainSymbol(160), &m_log, "asioOut");
            asioOut->m_selected = row.asioOut;
            engine.m_pAsioOut = asioOut;
        }
        if (row.asioIn > -2) {
            auto* asioIn = AddToRoot<AsioInDouble>(engine, PlainSymbol(158), &m_log, "asioIn");
            asioIn->m_selected = row.asioIn;
            engine.m_pAsioIn = asioIn;
        }
        if (row.directSound > -2) {
            directSound = AddToRoot<DirectSoundOutDouble>(engine, PlainSymbol(169), &m_log, "ds");
            directSound->m_selected = row.directSound;
            engine.m_pDirectSoundOut = directSound;
        }
        SetAudioState(row.state);
        // Made a std::string so that the comparisons below look at the characters; comparing the
        // const char* with a literal would compare addresses.
        const std::string current = std::string(row.current);
        // A row may name "asio" or "ds" only if it also creates that device, because the pointer
        // is dereferenced here without a check.
        CSoundProcess* expected = current == "asio" ? asioOut->m_pProcess
                                  : current == "ds" ? directSound->m_pProcess
                                                    : engine.GetRootSoundProcess();
        EXPECT_EQ(engine.GetCurrentSoundProcess(), expected);
        EXPECT_EQ(engine.HasAsioIo(), row.hasAsioIo);
        EXPECT_EQ(engine.GetAsioDriver(), row.asioDriver);
        EXPECT_EQ(engine.HasDirectSoundOut(), row.hasDirectSound);
        EXPECT_EQ(engine.GetDirectSoundDevice(), row.directSoundDevice);
        // The state is not part of the engine, so it is set back before this row's engine is
        // destroyed and the next one is built.
        SetAudioState(0);
    }
}

// The engine answers 0 unless ASIO is the running kind of audio. The 256, 64, 2048 and 32 come
// from the installed host double, so they change together with it.
TEST_F(SynthTest, AsioBufferSizesAreTheHostsOnlyWhileAsioRuns)
{
    CSynth engine;
    EXPECT_EQ(engine.GetAsioBufferSize(), 0);
    SetAudioState(CSynth::kAudioAsio);
    EXPECT_EQ(engine.GetAsioBufferSize(), 256);
    EXPECT_EQ(engine.GetAsioMinBufferSize(), 64);
    EXPECT_EQ(engine.GetAsioMaxBufferSize(), 2048);
    EXPECT_EQ(engine.GetAsioBufferGranularity(), 32);
    SetAudioState(CSynth::kAudioDirectSound);
    EXPECT_EQ(engine.GetAsioMaxBufferSize(), 0);
}

TEST_F(SynthTest, HostsWithoutDevicesFailStartsAndListNothing)
{
    // The doubles have to go before the hosts are fetched, so that the two references below are to
    // the hosts in use without them.
    m_hosts.reset();
    CAsioHostBase& asio = GetAsioHost();
    CDirectSoundHostBase& directSound = GetDirectSoundHost();
    EXPECT_FALSE(asio.StartAsioEngine(0, 32, 32, nullptr));
    EXPECT_FALSE(directSound.InitDirectSound(0));
    // The list starts with an entry to show that listing clears it; starting from an empty list, a
    // call that did nothing would pass as well.
    CStringArray names{"stale"};
    asio.ListAsioDrivers(names);
    EXPECT_TRUE(names.empty());
    directSound.ListDirectSoundOutputs(names);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(asio.GetAsioInputCount() + asio.GetAsioOutputCount() + asio.GetAsioBufferSize(), 0);
    EXPECT_TRUE(asio.GetAsioOutputName(0).IsEmpty());
    asio.ShowAsioControlPanel();
    EXPECT_EQ(Messages(), Lines{"No driver open"});
    // Installs the doubles again, leaving the fixture as the test found it.
    m_hosts = std::make_unique<InstalledHostDoubles>(&m_log);
}

// ---------------------------------------------------------------------------
// The graph mutex
// ---------------------------------------------------------------------------

struct GraphLockRow {
    const char* name;
    void (*call)(CSynth&);
    bool takesGraphMutex;
};

// The rows run in order on one engine, so each call meets the state left by those above it.
// TogglePcKeyboardMidi must take the lock even here, where the engine has no MIDI input to toggle.
// The last three are the audio-path calls, which must not take the graph mutex.
const GraphLockRow kGraphLockRows[] = {
    {"Compile (own section)", [](CSynth& s) { s.CompileOwnSection(true); }, true},
    {"RecompileRunning", [](CSynth& s) { s.RecompileRunning(true); }, true},
    {"CompileTapSection", [](CSynth& s) { s.CompileTapSection(12345); }, true},
    {"OnSchematicChanged", [](CSynth& s) { s.OnSchematicChanged(true, true, true); }, true},
    {"ResetVoiceAllocators", [](CSynth& s) { s.ResetVoiceAllocators(); }, true},
    {"Relink", [](CSynth& s) { s.Relink(); }, true},
    {"ClearVoices", [](CSynth& s) { s.ClearVoices(); }, true},
    {"TriggerAfterLoad", [](CSynth& s) { s.TriggerAfterLoad(); }, true},
    {"ReevaluatePresetManagers", [](CSynth& s) { s.ReevaluatePresetManagers(); }, true},
    {"GetSchematicStats", [](CSynth& s) { pf::SchematicStats stats; s.GetSchematicStats(stats); }, true},
    {"TogglePcKeyboardMidi", [](CSynth& s) { s.TogglePcKeyboardMidi(); }, true},
    {"ShowModule", [](CSynth& s) { s.ShowModule(s.GetRootModule()); }, true},
    {"FreeFinishedVoices", [](CSynth& s) { s.FreeFinishedVoices(64); }, false},
    {"CollectRetiredProcesses", [](CSynth& s) { s.CollectRetiredProcesses(); }, false},
    {"GetCurrentSoundProcess", [](CSynth& s) { s.GetCurrentSoundProcess(); }, false},
};

TEST_F(SynthTest, EntryPointsThatWalkTheGraphTakeTheGraphMutexAndTheAudioPathDoesNot)
{
    CSynth engine;
    // The harness holds the graph mutex around each test; this one watches
    // who takes it.
    pf::GraphMutexReleaseScope released;
    for (const GraphLockRow& row : kGraphLockRows) {
        SCOPED_TRACE(row.name);
        // Read anew for each row, because the count carries over from the calls before.
        const long before = pf::GraphMutex().TakeCountByCurrentThread();
        row.call(engine);
        EXPECT_EQ(pf::GraphMutex().TakeCountByCurrentThread() != before, row.takesGraphMutex);
        // Both mutexes must be free again on return; a lock left held would also distort what the
        // following rows observe.
        EXPECT_FALSE(pf::GraphMutex().IsHeldByCurrentThread());
        EXPECT_FALSE(pf::EngineMutex().IsHeldByCurrentThread());
    }
}

// ---------------------------------------------------------------------------
// Shared-module ids
// ---------------------------------------------------------------------------

TEST_F(SynthTest, NewInstIdCountsThenSkipsIdsInUseOnceItHasWrapped)
{
    CSynth engine;
    CInstCustom* root = engine.GetRootInstCustom();
    const std::set<WORD> inUse = {1, 2, 3, 100, 0xFFFE};
    // Modules carrying them, one nested inside another.
    CInstCustom* outer = nullptr;
    // The set iterates in ascending order, so the module with id 1 is created first and becomes
    // outer, and the one with id 100 goes inside it. That makes the later search for used ids look
    // below the top level.
    for (WORD id : inUse) {
        CInstCustom* parent = outer && id == 100 ? outer : root;
        auto* module = new CInstCustom(&engine, parent, nullptr, 1, 1);
        module->SetSharedId(id);
        parent->GetContent()->AddInst(module);
        if (!outer)
            outer = module;
    }
    // Id 1 is handed out although a module already carries it: until the counter has wrapped,
    // NewInstId counts without looking at the modules.
    EXPECT_EQ(engine.NewInstId(), 1);
    EXPECT_EQ(engine.NewInstId(), 2);
    for (int call = 3; call <= 0xFFFE; ++call)
        ASSERT_EQ(engine.NewInstId(), WORD(call));
    // The counter has wrapped: every further id is one that no module
    // carries, counting on from the lowest free one.
    WORD expected = 1;
    // Starting from 1, the inner loop steps over 2 and 3, so the first id after the wrap is 4.
    // Further on 99 is followed by 101, since 100 is in use by the nested module. The 4466 calls
    // of this loop end at id 4470.
    for (int call = 0xFFFF; call <= 70000; ++call) {
        do
            ++expected;
        while (inUse.count(expected));
        ASSERT_EQ(engine.NewInstId(), expected) << "call " << call;
    }
}

// ---------------------------------------------------------------------------
// Construction and destruction
// ---------------------------------------------------------------------------

TEST_F(SynthTest, ConstructionSetsTheEnginesStartingState)
{
    // The probe must be in place before the engine is built, because construction is what sets the
    // flag from it.
    CSynth::SetSse2Probe([] { return false; });
    auto engine = std::make_unique<CSynth>();
    EXPECT_FALSE(GetSse2Flag());
    EXPECT_EQ(engine->GetSampleRate(), 44100.0f);
    EXPECT_EQ(engine->GetFileVersion(), 94);
    EXPECT_EQ(engine->GetCpuLoad(), -1.0f);
    EXPECT_EQ(engine->m_bLoaded, 1);
    EXPECT_EQ(engine->m_bPooledImages, 1);
    EXPECT_FALSE(engine->IsAudioPaused());
    EXPECT_EQ(engine->GetRootModule(), engine->GetShownModule());
    EXPECT_EQ(engine->GetRootModule()->GetRoot(), engine.get());
    EXPECT_EQ(engine->GetRootSoundProcess()->GetDataSize(), CSoundProcess::kDefaultDataSize);
    EXPECT_EQ(engine->GetCodeBufferA()[0], 0xC3);
    EXPECT_EQ(engine->GetCodeBufferB()[0], 0xC3);
    // A new engine is appended, so the newest one is at the back of the list.
    EXPECT_EQ(engine->GetEngineList().back(), engine.get());
    engine.reset();
    // A second engine with the opposite answer shows that the probe is asked again at construction
    // and that the flag is not kept from the first time.
    CSynth::SetSse2Probe([] { return true; });
    CSynth second;
    EXPECT_TRUE(GetSse2Flag());
}

// A voice source that notes whether audio was paused when it was cleared.
class PauseProbe : public DoubleInst {
public:
    using DoubleInst::DoubleInst;
    // The paused state has to be read inside the call, as the engine is gone by the time the test
    // looks at the log.
    void ResetVoices() override { Record(m_pEngine->IsAudioPaused() ? "ResetVoices paused" : "ResetVoices"); }
};

TEST_F(SynthTest, DestructionHoldsTheEngineMutexFromVoicesToTheRootModule)
{
    auto engine = std::make_unique<CSynth>();
    auto* voices = AddToRoot<PauseProbe>(*engine, PlainSymbol(), &m_log, "voices");
    engine->AddVoiceSource(voices);
    // Shared resources are released only when the last engine goes, so the log expected below
    // holds only if no other engine is alive.
    ASSERT_EQ(CSynth::GetEngineList().size(), 1u);
    engine.reset();
    // The order is the rule here: voices are reset with audio already paused, shared resources are
    // released while the component still exists, both hosts forget the engine, and only then is
    // the component deleted. The [E] on every line marks the engine mutex as held throughout.
    EXPECT_EQ(m_log.Lines(), (Lines{"voices.ResetVoices paused [E]", "voices.ReleaseShared [E]",
                                    "asio.ForgetAsioSynth [E]", "directsound.ReleaseDirectSoundSynth [E]",
                                    "voices.deleted [E]"}));
    EXPECT_TRUE(CSynth::GetEngineList().empty());
}

TEST_F(SynthTest, SharedResourcesAreReleasedOnceWhenTheLastEngineGoes)
{
    auto first = std::make_unique<CSynth>();
    auto second = std::make_unique<CSynth>();
    AddToRoot<DoubleInst>(*first, PlainSymbol(), &m_log, "first");
    AddToRoot<DoubleInst>(*second, PlainSymbol(), &m_log, "second");
    // Another engine is still listed, so this component is deleted without a ReleaseShared call.
    // When the second engine goes, the call reaches that engine's component alone.
    first.reset();
    EXPECT_TRUE(m_log.Starting("first.ReleaseShared").empty());
    second.reset();
    EXPECT_EQ(m_log.Starting("second.ReleaseShared"), Lines{"second.ReleaseShared"});
    EXPECT_TRUE(m_log.Starting("first.ReleaseShared").empty());
}

// ---------------------------------------------------------------------------
// Small operations
// ---------------------------------------------------------------------------

TEST_F(SynthTest, VoicesAfterLoadAndPresetManagersRunInListOrder)
{
    CSynth engine;
    auto* v1 = AddToRoot<DoubleInst>(engine, PlainSymbol(), &m_log, "v1");
    auto* v2 = AddToRoot<DoubleInst>(engine, PlainSymbol(), &m_log, "v2");
    auto* l1 = AddToRoot<AfterLoadDouble>(engine, PlainSymbol(), &m_log, "l1");
    auto* l2 = AddToRoot<AfterLoadDouble>(engine, PlainSymbol(), &m_log, "l2");
    auto* p1 = AddToRoot<PresetManagerDouble>(engine, PlainSymbol(), &m_log, "p1");
    auto* p2 = AddToRoot<PresetManagerDouble>(engine, PlainSymbol(), &m_log, "p2");
    // Voice sources and after-load components are registered in the reverse of their creation
    // order, so the log tells list order from the order inside the module.
    engine.AddVoiceSource(v2);
    engine.AddVoiceSource(v1);
    engine.AddAfterLoadInst(l2);
    engine.AddAfterLoadInst(l1);
    engine.AddPresetManager(p1);
    engine.AddPresetManager(p2);
    engine.ClearVoices();
    engine.TriggerAfterLoad();
    engine.ReevaluatePresetManagers();
    EXPECT_EQ(m_log.Lines(), (Lines{"v2.ResetVoices", "v1.ResetVoices", "l2.Fire", "l1.Fire",
                                    "p1.SendProgramState 1 depth 1", "p2.SendProgramState 1 depth 1"}));
    // The redraw suspension must be back at zero once the preset managers have run; any depth left
    // over would keep later redraws from reaching the window.
    EXPECT_EQ(engine.GetRedrawSuspension(), 0);
}

TEST_F(SynthTest, StatisticsAreZeroedAndCollectedOverTheRootModule)
{
    CSynth engine;
    AddToRoot<DoubleInst>(engine, PlainSymbol(), &m_log, "a");
    auto* module = new CInstCustom(&engine, engine.GetRootInstCustom(), nullptr, 1, 1);
    engine.GetRootInstCustom()->GetContent()->AddInst(module);
    pf::SchematicStats expected{};
    // Collects directly from the root's content into a zeroed record, giving a reference that does
    // not depend on how GetSchematicStats prepares its argument.
    engine.GetRootInstCustom()->GetContent()->CollectStatistics(expected);
    pf::SchematicStats stats;
    // Filled with a nonzero value so that counts added on top of old contents would show up as 77
    // too many.
    stats.fill(77);
    engine.GetSchematicStats(stats);
    EXPECT_EQ(stats, expected);
    EXPECT_EQ(stats[1], 1); // one module
}

TEST_F(SynthTest, PcKeyboardToggleUsesTheTakingMidiInOrSelectsTheFirstMidiIn)
{
    CSynth engine;
    auto* first = AddToRoot<MidiInDouble>(engine, PlainSymbol(144), &m_log, "first");
    auto* second = AddToRoot<MidiInDouble>(engine, PlainSymbol(144), &m_log, "second");
    EXPECT_FALSE(engine.HasPcKeyboardMidi());
    // No MIDI input has taken the PC keyboard yet, so the engine falls back to the first one and
    // selects its item 0.
    engine.TogglePcKeyboardMidi();
    EXPECT_EQ(first->m_selectedItems, std::vector<int>{0});
    // Set by hand, since toggling the double leaves this pointer null. From here on, toggles go to
    // this input and not to the first one.
    engine.m_pPcKeyboardMidiIn = second;
    EXPECT_TRUE(engine.HasPcKeyboardMidi());
    engine.TogglePcKeyboardMidi();
    engine.TogglePcKeyboardMidi();
    EXPECT_EQ(m_log.Lines(), (Lines{"first.ToggleItem 0", "second.ToggleItem 0", "second.ToggleItem 0"}));
}

// ---------------------------------------------------------------------------
// Host callback
// ---------------------------------------------------------------------------

struct HostCall {
    // The codes seen in these tests: 0 from HostNotify, 1 for MIDI, 2 for automation and 3 for
    // redraws waiting to be taken.
    int code;
    // The user value comes first, then the arguments in the order the host receives them, all
    // converted to float so that one vector type fits every code.
    std::vector<float> values;
};

// Global because the callback is a plain function. Entries stay until cleared, so a test clears
// the list before it counts.
std::vector<HostCall> g_hostCalls;

void RecordHostCall(intptr_t user, int code, void* argument)
{
    HostCall call{code, {float(user)}};
    // The argument is an array of pointers whose length and types depend on the code: four ints
    // for 1, an int and a float for 2. It must not be dereferenced for other codes, which is why
    // only the user value is kept for them.
    void** pointers = static_cast<void**>(argument);
    if (code == 1)
        for (int i = 0; i < 4; ++i)
            call.values.push_back(float(*static_cast<int*>(pointers[i])));
    if (code == 2) {
        call.values.push_back(float(*static_cast<int*>(pointers[0])));
        call.values.push_back(*static_cast<float*>(pointers[1]));
    }
    g_hostCalls.push_back(call);
}

struct HostRow {
    BYTE exported;
    BYTE standalone;
    bool notifies;
    bool plugin; // MIDI and automation reach the host
};

// The standalone flag matters only together with the exported one: alone it leaves everything off,
// and with it the general notification stays while MIDI and automation stop.
const HostRow kHostRows[] = {
    {0, 0, false, false},
    {1, 0, true, true},
    {1, 1, true, false},
    {0, 1, false, false},
};

TEST_F(SynthTest, HostCallbackIsGatedByProductAndGetsItsArgumentsInOrder)
{
    CSynth engine;
    engine.HostNotify(); // no callback installed: nothing
    // The 7 is handed back on every call and turns up as the first recorded value.
    engine.SetHostCallback(&RecordHostCall, 7);
    for (const HostRow& row : kHostRows) {
        SCOPED_TRACE(testing::Message() << int(row.exported) << int(row.standalone));
        g_bExportedProduct = row.exported;
        g_bStandaloneApp = row.standalone;
        g_hostCalls.clear();
        engine.HostNotify();
        engine.HostSendMidi(144, 3, 60, 100);
        engine.HostAutomateParameter(5, 0.25f);
        std::vector<int> codes;
        for (const HostCall& call : g_hostCalls)
            codes.push_back(call.code);
        std::vector<int> expected;
        if (row.notifies)
            expected.push_back(0);
        // Indexes 1 and 2 are right because a row with plugin set also has notifies set, which
        // puts code 0 at index 0.
        if (row.plugin) {
            expected.push_back(1);
            expected.push_back(2);
            // The channel is lowered by one; the user value comes first.
            EXPECT_EQ(g_hostCalls[1].values, (std::vector<float>{7, 144, 2, 60, 100}));
            EXPECT_EQ(g_hostCalls[2].values, (std::vector<float>{7, 5, 0.25f}));
        }
        EXPECT_EQ(codes, expected);
    }
}

// ---------------------------------------------------------------------------
// The schematic window
// ---------------------------------------------------------------------------

enum class Ask { kArea, kComponent, kWhole };

struct RedrawRow {
    bool window;
    // How many times redraws are suspended before the request; any depth above zero keeps the
    // window untouched.
    int depth;
    bool visible;
    Ask ask;
    bool navigator;
    // The application setting: 0 refreshes the navigator with argument 1, 1 refreshes it with
    // argument 0, and 2 leaves it alone. It counts only if the request asks for a navigator
    // refresh.
    int navigatorUpdates;
    Lines expected;
};

// The dialog is invalidated in every row, even when the window is missing, hidden or suspended.
// The first three rows each close one of those gates, and the others vary what is repainted and
// how the navigator follows.
const RedrawRow kRedrawRows[] = {
    {false, 0, true, Ask::kWhole, true, 0, {"dialog.InvalidateDialog"}},
    {true, 1, true, Ask::kWhole, true, 0, {"dialog.InvalidateDialog"}},
    {true, 0, false, Ask::kComponent, true, 0, {"dialog.InvalidateDialog"}},
    {true, 0, true, Ask::kArea, false, 0,
     {"dialog.InvalidateDialog", "view.RepaintComponentArea c (1,2,30,40)"}},
    {true, 0, true, Ask::kComponent, false, 0, {"dialog.InvalidateDialog", "view.RepaintComponent c"}},
    {true, 0, true, Ask::kWhole, false, 0, {"dialog.InvalidateDialog", "view.RepaintNow"}},
    {true, 0, true, Ask::kWhole, true, 0,
     {"dialog.InvalidateDialog", "view.RepaintNow", "view.RefreshNavigator 1"}},
    {true, 0, true, Ask::kWhole, true, 1,
     {"dialog.InvalidateDialog", "view.RepaintNow", "view.RefreshNavigator 0"}},
    {true, 0, true, Ask::kWhole, true, 2, {"dialog.InvalidateDialog", "view.RepaintNow"}},
};

// Saves and restores the navigator setting around each test, since it belongs to the application
// and would otherwise carry over into later tests.
class SynthViewTest : public SynthTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the setting is read and restored
        // while the fixture is in place.
        SynthTest::SetUp();
        m_navigatorUpdates = GetAppSettings().m_navigatorUpdates;
    }
    void TearDown() override
    {
        GetAppSettings().m_navigatorUpdates = m_navigatorUpdates;
        SynthTest::TearDown();
    }

    int m_navigatorUpdates = 2;
};

TEST_F(SynthViewTest, RedrawIsGatedThenRepaintsWhatWasAsked)
{
    for (const RedrawRow& row : kRedrawRows) {
        SCOPED_TRACE(testing::Message() << "window " << row.window << " depth " << row.depth << " visible "
                                        << row.visible << " ask " << int(row.ask) << " navigator "
                                        << row.navigator << " setting " << row.navigatorUpdates);
        CallLog log;
        ViewDouble view(&log); // outlives the engine, which tells it of its components going
        CSynth engine;
        CustomDialogDouble dialog(&log);
        view.m_visible = row.visible;
        engine.m_pCustomDialog = &dialog;
        if (row.window)
            engine.m_pSchematicWnd = &view;
        for (int i = 0; i < row.depth; ++i)
            engine.RaiseRedrawSuspension();
        GetAppSettings().m_navigatorUpdates = row.navigatorUpdates;
        // The component gets no log of its own, so the compared lines come from the view and the
        // dialog only.
        auto* component = AddToRoot<DoubleInst>(engine, PlainSymbol(), nullptr, "c");
        CRedrawRequest request;
        request.component = row.ask == Ask::kWhole ? nullptr : component;
        request.areaOnly = row.ask == Ask::kArea;
        // Filled in for every row, which shows that the rectangle is ignored when areaOnly is
        // false: the kComponent row logs a repaint without coordinates.
        request.area = Gdiplus::Rect(1, 2, 30, 40);
        request.refreshNavigator = row.navigator;
        engine.Redraw(request);
        EXPECT_EQ(log.Lines(), row.expected);
        // Every raise is paired with a lower, so the engine is destroyed with its suspension back
        // at zero.
        for (int i = 0; i < row.depth; ++i)
            engine.LowerRedrawSuspension();
    }
}

TEST_F(SynthViewTest, RepaintInstAndCaptureNeedAWindow)
{
    ViewDouble view(&m_log); // outlives the engine, which tells it of its components going
    CSynth engine;
    auto* component = AddToRoot<DoubleInst>(engine, PlainSymbol(), nullptr, "c");
    // Without a window both calls must return quietly, which the empty log confirms. The same
    // calls are repeated below once the view is attached.
    engine.RepaintInst(component, true);
    engine.CaptureMouse();
    EXPECT_TRUE(m_log.Lines().empty());
    engine.m_pSchematicWnd = &view;
    // With setting 0 a navigator refresh is logged at once, so the log shows that the second
    // argument of RepaintInst decides whether one is made.
    GetAppSettings().m_navigatorUpdates = 0;
    engine.RepaintInst(component, true);
    engine.RepaintInst(component, false);
    engine.CaptureMouse();
    EXPECT_EQ(m_log.Lines(), (Lines{"view.RepaintComponentEdges c links", "view.RefreshNavigator 1",
                                    "view.RepaintComponentEdges c links", "view.CaptureMouse"}));
}

TEST_F(SynthViewTest, CollectedRedrawsTellTheHostOncePerBatch)
{
    ViewDouble view(&m_log); // outlives the engine, which tells it of its components going
    CSynth engine;
    engine.m_pSchematicWnd = &view;
    engine.SetHostCallback(&RecordHostCall, 0);
    g_hostCalls.clear();
    CSynth::SetRedrawsCollected(true);
    const Gdiplus::Rect a(1, 1, 2, 2);
    const Gdiplus::Rect b(5, 5, 2, 2);
    // The first collected redraw notifies the host, and the next two join the same batch silently.
    // Nothing reaches the view in the meantime.
    engine.Redraw(&a);
    engine.Redraw(&b);
    engine.Redraw(nullptr);
    ASSERT_EQ(g_hostCalls.size(), 1u);
    EXPECT_EQ(g_hostCalls[0].code, 3);
    EXPECT_TRUE(m_log.Lines().empty());
    std::vector<Gdiplus::Rect> areas;
    bool all = false;
    // Taking the batch returns both rectangles and sets all, because the null redraw asked for
    // everything. It also ends the batch, so the next redraw notifies the host again.
    engine.TakePendingRedraws(areas, all);
    EXPECT_EQ(areas.size(), 2u);
    EXPECT_TRUE(all);
    engine.Redraw(&a); // a new batch
    EXPECT_EQ(g_hostCalls.size(), 2u);
}

struct RegionRow {
    int gridX;
    int gridY;
    float zoom;
    float originX;
    float originY;
    Gdiplus::RectF region;
    Gdiplus::Rect expected; // window pixels: left, top, width, height
};

// The truncated left edge is the one used to find the right edge. In the third row left is 3.3 *
// 12.5 = 41.25, cut to 41; right is 41 + 13.75 + 2 = 56.75, cut to 56, so the width is 15. Keeping
// the fraction of left would give 57 and a width of 16. The last row shows that edges may be
// negative.
const RegionRow kRegionRows[] = {
    // left = (gx + rx) z - ox; right = left + rw z + 2, both truncated.
    {10, 4, 8.0f, 0.0f, 0.0f, {1.0f, 2.0f, 3.0f, 4.0f}, {88, 48, 26, 34}},
    {10, 4, 8.0f, 20.5f, 7.25f, {1.0f, 2.0f, 3.0f, 4.0f}, {67, 40, 26, 34}},
    {3, 3, 12.5f, 0.0f, 0.0f, {0.3f, 0.1f, 1.1f, 0.7f}, {41, 38, 15, 10}},
    {0, 0, 8.0f, 100.0f, 100.0f, {2.0f, 2.0f, 1.0f, 1.0f}, {-84, -84, 10, 10}},
};

TEST_F(SynthViewTest, RedrawRegionConvertsGridUnitsToWindowPixels)
{
    // Setting 2 keeps navigator lines out of the log, so each row expects exactly one line.
    GetAppSettings().m_navigatorUpdates = 2;
    for (const RegionRow& row : kRegionRows) {
        CallLog log;
        ViewDouble view(&log); // outlives the engine, which tells it of its components going
        CSynth engine;
        engine.m_pSchematicWnd = &view;
        CInstCustom* root = engine.GetRootInstCustom();
        // Zoom and origin belong to the root module, which is the one shown in a new engine, and
        // must be set before the region is converted.
        root->SetZoom(row.zoom);
        root->SetViewOrigin(row.originX, row.originY);
        auto* component = AddToRoot<DoubleInst>(engine, PlainSymbol(), nullptr, "c");
        component->m_gridX = BYTE(row.gridX);
        component->m_gridY = BYTE(row.gridY);
        engine.RedrawRegion(component, Gdiplus::Region(row.region));
        char expected[96];
        std::snprintf(expected, sizeof expected, "view.RepaintComponentArea c (%d,%d,%d,%d)", row.expected.X,
                      row.expected.Y, row.expected.Width, row.expected.Height);
        EXPECT_EQ(log.Lines(), Lines{expected});
    }
}

TEST_F(SynthViewTest, ShowingModulesMovesTheWindowsAndTheShownModule)
{
    CSynth engine;
    CInstCustom* root = engine.GetRootInstCustom();
    auto* child = new CInstCustom(&engine, root, nullptr, 1, 1);
    root->GetContent()->AddInst(child);
    auto* inner = new DoubleInst(&engine, PlainSymbol(), &m_log, "inner");
    // The parent link is set explicitly, as ShowModuleOf has to get from the component to the
    // module that contains it.
    inner->SetParent(child);
    child->GetContent()->AddInst(inner);
    engine.ShowModuleOf(inner);
    EXPECT_EQ(engine.GetShownModule(), child);
    engine.ShowModule(root);
    EXPECT_EQ(engine.GetShownModule(), root);
    engine.ShowModule(child);
    EXPECT_EQ(engine.GetShownModule(), child);
    engine.ShowModule(nullptr); // not a module: nothing
    EXPECT_EQ(engine.GetShownModule(), child);
}

} // namespace

namespace {

// A settings source is a plain function and cannot carry a zoom value with it, hence the two named
// functions below, each with a fixed zoom that tells its engine from the other.
pf::GraphSettings ZoomSettings(float zoom)
{
    pf::GraphSettings settings;
    settings.defaultZoom = zoom;
    return settings;
}
pf::GraphSettings NearSettings() { return ZoomSettings(4.0f); }
pf::GraphSettings FarSettings() { return ZoomSettings(11.0f); }

// Only the settings source is replaced; the rest of the record keeps its defaults.
pf::EngineServices ServicesWith(pf::GraphSettingsSource settings)
{
    pf::EngineServices services;
    services.settings = settings;
    return services;
}

} // namespace

// Two engine roots of one process, each built with its own services: each
// root module and each module made inside reads its own engine's settings,
// and an engine built without a record reads the program's.
TEST_F(SynthTest, TwoEnginesWithTheirOwnServicesKeepTheirSettingsApart)
{
    CSynth near(ServicesWith(&NearSettings));
    CSynth far(ServicesWith(&FarSettings));
    CSynth program;
    EXPECT_EQ(pf::GetGraphSettings(&near).defaultZoom, 4.0f);
    EXPECT_EQ(pf::GetGraphSettings(&far).defaultZoom, 11.0f);
    // Compared with what a null engine reads instead of a fixed number, so the check holds
    // whatever default zoom the program uses.
    EXPECT_EQ(pf::GetGraphSettings(&program).defaultZoom,
              pf::GetGraphSettings(nullptr).defaultZoom);
    // Both engines are alive while the modules are made, so a source shared between engines would
    // give one of the modules the wrong zoom: 4 is expected in the first and 11 in the second.
    for (CSynth* engine : {&near, &far}) {
        auto* module = new CInstCustom(engine, engine->GetRootInstCustom(), GetSymbol(1), 0, 0);
        engine->GetRootInstCustom()->AddContentInst(module);
        EXPECT_EQ(module->GetZoom(), pf::GetGraphSettings(engine).defaultZoom);
    }
}
