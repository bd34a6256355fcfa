/*
 * Drives one preset manager through connected value sources and checks what comes out of it: the
 * order its outputs fire in, the values pulled from it, the state of the VST parameters wired
 * behind output 0, and the bytes it saves and loads. The fixture puts a source on each of inputs 0
 * to 4 and a probe on each of outputs 1 to 5. A test sets a source's field and then calls Fire,
 * and the probes append to one shared log, which tests clear before a later step whose order they
 * compare.
 */
#include "components/io/presets/PresetManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "components/io/HostTestSupport.h"
#include "components/io/plugins/VstParameters.h"
#include "core/module/InstCustom.h"
#include "engine/AudioHosts.h"
#include "engine/AudioRender.h"
#include "settings/ProductFlags.h"
#include "engine/Synth.h"
#include "platform/mfc/Archive.h"

using namespace io_test;

namespace {

using Log = std::vector<std::string>;

class PresetManagerTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        m_manager = Make<CInstPresetManager>(190);
        ASSERT_NE(m_manager, nullptr);
        // The sources are only connected here; a test has to call Fire to send a value. Input 0
        // takes the program count, 1 the current program, 2 a program name, 3 the lock and 4 the
        // save trigger.
        m_count = IntInto(m_manager, 0, 1);
        m_current = IntInto(m_manager, 1, 0);
        m_name = StringInto(m_manager, 2, "");
        m_lock = BoolInto(m_manager, 3, false);
        m_save = SourceInto(m_manager, 4, Trigger);
        // Each probe logs its own output number, so {"1", "2", "3"} reads as a firing order.
        // Output 0 gets no entry, as it leads to the parameters.
        for (int output = 1; output <= 5; ++output)
            LogOn(m_manager, output, std::to_string(output));
    }
    void TearDown() override
    {
        // HostToldAroundASwitch sets this global to 1, which would otherwise carry over into later
        // tests of the process. m_exported took its value when the fixture was constructed, before
        // SetUp ran.
        g_bExportedProduct = m_exported;
        HostTest::TearDown();
    }

    // A VST Parameter named `name` behind output 0.
    CInstVstParameter* Parameter(const char* name)
    {
        auto* parameter = Make<CInstVstParameter>(189);
        StringInto(parameter, 2, name);
        Connect(m_manager, 0, parameter, 0);
        return parameter;
    }
    // Appends `entry` to the log whenever output `out` of `from` fires.
    void LogOn(CInstBase* from, int out, const std::string& entry)
    {
        HostProbe* probe = ProbeOn(from, out);
        probe->m_hook = [this, entry] { m_log.push_back(entry); };
    }
    void SetCount(int count)
    {
        m_count->m_int = count;
        m_count->Fire();
    }
    // The program counts from zero: with four programs 3 is the last, and its default name is
    // "Program 4".
    void SetCurrent(int program)
    {
        m_current->m_int = program;
        m_current->Fire();
    }
    CString Pull(int output) { return m_manager->R2L_GetString(NextCallId(), short(output), 0); }
    int NextCallId() { return Engine().NextCallId(); }
    // Builds the stored name list: a 32-bit count, then for each name one length byte and its
    // characters with no terminator. {"Lead", "Pad"} takes 4 + 5 + 4 = 13 bytes. The length is
    // cast to a byte, so a name must stay below 256 bytes.
    static std::vector<BYTE> Names(uint32_t count, const std::vector<std::string>& names)
    {
        std::vector<BYTE> bytes;
        Put(bytes, count);
        for (const std::string& name : names) {
            Put(bytes, BYTE(name.size()));
            bytes.insert(bytes.end(), name.begin(), name.end());
        }
        return bytes;
    }

    CInstPresetManager* m_manager = nullptr;
    HostValueSource* m_count = nullptr;
    HostValueSource* m_current = nullptr;
    HostValueSource* m_name = nullptr;
    HostValueSource* m_lock = nullptr;
    HostValueSource* m_save = nullptr;
    Log m_log;
    BYTE m_exported = g_bExportedProduct;
};

TEST_F(PresetManagerTest, NamesHelpRegistrationAndWholeness)
{
    EXPECT_EQ(m_manager->GetTypeName(), CString("Preset Manager"));
    EXPECT_EQ(m_manager->GetHelpText(),
        CString(
            "Drop this into a VST module to enable preset handling. You can set the number of presets and "
            "give each one a name.\nUse this component to control a set of Preset Parameter components"));
    EXPECT_EQ(Root()->GetOwnPresetManager(), m_manager);
    // Held by reference so that the counts below see the engine's live list after each unlink and
    // relink; a copy would keep repeating the first answer.
    const auto& listed = Engine().GetPresetManagers();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), m_manager), 1);

    m_manager->UnlinkAll();
    EXPECT_EQ(Root()->GetOwnPresetManager(), nullptr);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), m_manager), 0);
    // The count after relinking must be exactly 1, so a manager that entered itself twice would
    // fail here too.
    m_manager->RelinkAll();
    EXPECT_EQ(Root()->GetOwnPresetManager(), m_manager);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), m_manager), 1);

    Delete(m_manager);
    EXPECT_EQ(Root()->GetOwnPresetManager(), nullptr);
    EXPECT_TRUE(Engine().GetPresetManagers().empty());
    ExpectEveryTypeWhole({190});
}

// From 1 to 4 programs: the new ones named, the parameters told, outputs 1,
// 2 and 3 fired, the list of all four names.
TEST_F(PresetManagerTest, GrowingTheProgramCount)
{
    CInstVstParameter* parameter = Parameter("A");
    SetCount(4);
    EXPECT_EQ(parameter->GetProgramCount(), 4);
    EXPECT_EQ(m_log, (Log{"1", "2", "3"}));
    EXPECT_EQ(Pull(3), CString("Program 1\r\nProgram 2\r\nProgram 3\r\nProgram 4"));
    EXPECT_EQ(Pull(2), CString("Program 1"));

    m_log.clear();
    SetCount(4);
    SetCount(0);
    EXPECT_TRUE(m_log.empty()) << "the same count, and one outside 1-9999, send nothing";
    EXPECT_EQ(parameter->GetProgramCount(), 4);
    // With 0 at input 0 the text of output 0 reports no programs, while the parameter keeps its
    // four.
    EXPECT_EQ(Pull(0), CString("PRESET no programs"));
}

// From 4 to 2 with program 3 current: a notified switch to program 1 with
// the audio paused around the parameters' change, then the count outputs.
TEST_F(PresetManagerTest, ShrinkingSwitchesAroundTheParameters)
{
    CInstVstParameter* parameter = Parameter("A");
    SetCount(4);
    SetCurrent(3);
    EXPECT_EQ(parameter->GetCurrentProgram(), 3);
    std::vector<bool> paused;
    LogOn(parameter, 0, "parameter");
    // This is a second probe on the same output, added beside the one from LogOn, so "parameter"
    // still reaches the log. It samples the four pause states at the moment the parameter changes,
    // which is the only time they can be seen set.
    ProbeOn(parameter, 0)->m_hook = [&] {
        paused = {IsAsioPaused(), GetDirectSoundHost().IsDirectSoundPaused(), Engine().IsAudioPaused(),
            Engine().m_bCompileBlocked != 0};
    };
    m_log.clear();
    SetCount(2);
    // The first five entries are one notified switch: 4 before the parameters change, then 1, 2
    // and 5 after it. The last three are the count outputs, the same as when the count grows.
    EXPECT_EQ(m_log, (Log{"4", "parameter", "1", "2", "5", "1", "2", "3"}));
    EXPECT_EQ(paused, (std::vector<bool>{true, true, true, true}));
    // Index 3 does not exist among two programs, so the last valid one, 2 - 1 = 1, becomes
    // current.
    EXPECT_EQ(m_manager->GetCurrentProgram(), 1);
    EXPECT_EQ(parameter->GetCurrentProgram(), 1);
    EXPECT_FALSE(IsAsioPaused());
    EXPECT_FALSE(GetDirectSoundHost().IsDirectSoundPaused());
    EXPECT_FALSE(Engine().IsAudioPaused());
    EXPECT_EQ(Engine().GetRedrawSuspension(), 0);
    EXPECT_EQ(Engine().m_bCompileBlocked, 0);
    EXPECT_EQ(Engine().m_programSwitchDepth, 0);
}

// Without notification the parameters still take the new program, but no output fires, not even
// the parameter's own. Passing -1 with notification keeps program 2 and runs the whole sequence
// again.
TEST_F(PresetManagerTest, SilentSwitchFiresNothing)
{
    CInstVstParameter* parameter = Parameter("A");
    SetCount(3);
    LogOn(parameter, 0, "parameter");
    m_log.clear();
    m_manager->SwitchProgram(2, false);
    EXPECT_TRUE(m_log.empty());
    EXPECT_EQ(parameter->GetCurrentProgram(), 2);
    EXPECT_EQ(Engine().m_programSwitchDepth, 0);
    m_manager->SwitchProgram(-1, true);
    EXPECT_EQ(m_log, (Log{"4", "parameter", "1", "2", "5"}));
    EXPECT_EQ(m_manager->GetCurrentProgram(), 2);
}

// In an exported product the host hears of the pause (5), the change (0)
// and the resumption (6), in that order.
TEST_F(PresetManagerTest, HostToldAroundASwitch)
{
    // A lambda without captures can reach a static but not a local. The static outlives the test
    // body, so it is emptied first in case the test is repeated in one process.
    static std::vector<int> codes;
    codes.clear();
    g_bExportedProduct = 1;
    Engine().SetHostCallback([](intptr_t, int code, void*) { codes.push_back(code); }, 0);
    m_manager->SwitchProgram(0, true);
    EXPECT_EQ(codes, (std::vector<int>{5, 0, 6}));
    codes.clear();
    // A silent switch still pauses and resumes, so the host hears 5 and 6 and only the change, 0,
    // is left out.
    m_manager->SwitchProgram(0, false);
    EXPECT_EQ(codes, (std::vector<int>{5, 6}));
}

// Input 2 names the current program but keeps at most 24 bytes: of the 30 sent, the letters up to
// x remain. Firing the save trigger then takes the same text from input 2 whole.
TEST_F(PresetManagerTest, NamesFromInputsTwoFourAndFive)
{
    SetCount(3);
    const std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
    m_name->m_string = thirty.c_str();
    m_log.clear();
    m_name->Fire();
    EXPECT_EQ(Pull(2), CString(thirty.substr(0, 24)));
    EXPECT_EQ(m_log, (Log{"2", "3"}));
    m_save->Fire();
    EXPECT_EQ(Pull(2), CString(thirty));

    // Cut before a sequence that would be split at byte 24.
    m_name->m_string = (std::string(23, 'x') + "\xC3\xA9").c_str();
    // The 23 letters and the two bytes of the last character make 25. A plain cut at 24 would
    // leave half a character, so both its bytes go and 23 remain.
    m_name->Fire();
    EXPECT_EQ(Pull(2), CString(std::string(23, 'x')));

    // Input 5 takes a comma-separated list and drops the spaces around a name. Two names for three
    // programs leave the third as it was.
    HostValueSource* names = StringInto(m_manager, 5, " Lead ,Pad");
    names->Fire();
    EXPECT_EQ(Pull(3), CString("Lead\r\nPad\r\nProgram 3"));
}

// While locked, input 2 changes nothing and a parameter's change stays out
// of its program; unlocking saves the current values into it first.
TEST_F(PresetManagerTest, LockAndUnlock)
{
    CInstVstParameter* parameter = Parameter("A");
    SetCount(2);
    m_lock->m_bool = true;
    m_lock->Fire();
    EXPECT_TRUE(m_manager->IsLocked());
    EXPECT_TRUE(parameter->IsLocked());
    m_name->m_string = "Locked";
    m_name->Fire();
    EXPECT_EQ(Pull(2), CString("Program 1"));

    HostValueSource* value = FloatInto(parameter, 1, 0.75f);
    value->Fire();
    EXPECT_EQ(parameter->GetStoredValue(0), 0.0f);
    // Input 2 was fired and ignored during the lock. Unlocking reads its text again, so the name
    // arrives without another Fire.
    m_lock->m_bool = false;
    m_lock->Fire();
    EXPECT_FALSE(parameter->IsLocked());
    EXPECT_EQ(parameter->GetStoredValue(0), 0.75f);
    EXPECT_EQ(Pull(2), CString("Locked")) << "input 2's text, whole, names the saved program";
}

TEST_F(PresetManagerTest, PulledValues)
{
    SetCount(4);
    SetCurrent(1);
    // The text shows the zero-based current program over the last index, 4 - 1 = 3, and then the
    // total.
    EXPECT_EQ(Pull(0), CString("PRESET prog=1/3 total=4"));
    EXPECT_EQ(m_manager->R2L_GetInt(NextCallId(), 0), 1);
    EXPECT_EQ(m_manager->R2L_GetInt(NextCallId(), 1), 1);
    EXPECT_EQ(m_manager->R2L_GetInt(NextCallId(), 2), 0);
    EXPECT_EQ(Pull(4), CString());
}

// Host indices by order number, then name byte for byte; an array takes one
// per element; a parameter that neither stores nor automates takes none.
TEST_F(PresetManagerTest, ParameterMap)
{
    struct Case {
        int orderA, orderB;
        std::vector<int> expected; // host indices of A and B
    };
    // B is connected before A in each case, so the tie at 5 shows that the name decides and not
    // the order of connection.
    for (const Case& c : {Case{1, 2, {0, 1}}, Case{2, 1, {1, 0}}, Case{5, 5, {0, 1}}}) {
        CInstVstParameter* b = Parameter("B");
        CInstVstParameter* a = Parameter("A");
        a->SetOrder(c.orderA);
        b->SetOrder(c.orderB);
        m_manager->BuildParameterMap();
        EXPECT_EQ((std::vector<int>{a->GetHostIndex(), b->GetHostIndex()}), c.expected);
        EXPECT_EQ(m_manager->CountParameters(), 2);
        // Both go before the next case, which expects exactly two parameters.
        Delete(a);
        Delete(b);
    }

    auto* array = Make<CInstVstParameterArray>(409);
    Connect(m_manager, 0, array, 0);
    IntInto(array, 1, 3)->Fire();
    ASSERT_EQ(array->GetElementCount(), 3);
    array->SetOrder(0);
    CInstVstParameter* next = Parameter("A");
    next->SetOrder(1);
    CInstVstParameter* neither = Parameter("N");
    BoolInto(neither, 5, false);
    BoolInto(neither, 6, false);
    m_manager->BuildParameterMap();
    // The array's three elements take host indices 0, 1 and 2, so the next parameter starts at 3.
    // The table repeats the array's pointer for each of them, which lets a host index lead
    // straight to its owner.
    EXPECT_EQ(array->GetHostIndex(), 0);
    EXPECT_EQ(next->GetHostIndex(), 3);
    EXPECT_EQ(neither->GetHostIndex(), -1);
    EXPECT_EQ(m_manager->GetParameterTable(), (std::vector<CInstVstParamBase*>{array, array, array, next}));
    EXPECT_EQ(m_manager->CountParameters(), 4);
    EXPECT_EQ(m_manager->GetHostValueCount(), size_t(4 + 8));
}

// Downstream covers indirect connections: beyond hangs behind the parameter, not on the manager
// itself. The root's chosen target is returned only when it lies downstream of this manager; aside
// has no connection and gives null.
TEST_F(PresetManagerTest, PresetRouting)
{
    CInstVstParameter* parameter = Parameter("A");
    auto* beyond = Make<CInstVstParameter>(189);
    Connect(parameter, 0, beyond, 0);
    auto* aside = Make<CInstVstParameter>(189);
    EXPECT_TRUE(CInstPresetManager::IsDownstream(parameter, m_manager));
    EXPECT_TRUE(CInstPresetManager::IsDownstream(beyond, m_manager));
    EXPECT_FALSE(CInstPresetManager::IsDownstream(aside, m_manager));

    EXPECT_EQ(m_manager->FindManagedTarget(), nullptr);
    Root()->SetToChildPresets(aside);
    EXPECT_EQ(m_manager->FindManagedTarget(), nullptr);
    Root()->SetToChildPresets(beyond);
    EXPECT_EQ(m_manager->FindManagedTarget(), beyond);
    // Takes the choice back, so the root does not enter teardown still pointing at beyond.
    Root()->SetToChildPresets(nullptr);
}

// The stored form by file version: the lock byte from 24, the program count
// from 64; every truncation refused; a name count the data cannot hold
// refused with a message before anything is read.
TEST_F(PresetManagerTest, StoredForm)
{
    std::vector<BYTE> current = Names(2, {"Lead", "Pad"});
    Put(current, BYTE(1));
    Put(current, int32_t(3));
    struct Case {
        WORD version;
        size_t length;
        bool locked;
        int programs;
    };
    const size_t names = Names(2, {"Lead", "Pad"}).size();
    // The names fill 13 bytes, the lock byte makes 14 and the program count 18. Each version gets
    // just the bytes it stores; a field it lacks keeps its default, unlocked or one program.
    for (const Case& c :
        {Case{23, names, false, 1}, Case{24, names + 1, true, 1}, Case{63, names + 1, true, 1},
            Case{64, current.size(), true, 3}, Case{94, current.size(), true, 3}}) {
        SCOPED_TRACE(c.version);
        auto* manager = Make<CInstPresetManager>(190);
        Load(*manager, std::vector<BYTE>(current.begin(), current.begin() + long(c.length)), c.version);
        EXPECT_EQ(manager->GetProgramNames(), (CStringArray{CString("Lead"), CString("Pad")}));
        EXPECT_EQ(manager->IsLocked(), c.locked);
        EXPECT_EQ(manager->GetProgramCount(), c.programs);
        if (c.version == 94) {
            EXPECT_EQ(Saved(*manager), current);
        }
        Delete(manager);
    }
    // Tries each prefix from 0 to 17 bytes, with a new manager every time so that nothing left by
    // a failed load can affect the next.
    for (size_t cut = 0; cut < current.size(); ++cut) {
        SCOPED_TRACE(cut);
        auto* manager = Make<CInstPresetManager>(190);
        EXPECT_THROW(Load(*manager, std::vector<BYTE>(current.begin(), current.begin() + long(cut))),
            CArchiveException);
        Delete(manager);
    }
    pf::MessageService::Instance().ClearRecord();
    std::vector<BYTE> huge;
    // Claims 2147483648 names with 60 bytes behind the count. Each name needs at least its length
    // byte, so the data cannot hold them.
    Put(huge, uint32_t(1) << 31);
    huge.resize(64, 0);
    EXPECT_THROW(Load(*m_manager, huge), CArchiveException);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"The data stored in a Preset Manager is damaged"}));

    // Only names below the program count are written.
    auto* fewer = Make<CInstPresetManager>(190);
    std::vector<BYTE> many = Names(3, {"a", "b", "c"});
    Put(many, BYTE(0));
    Put(many, int32_t(2));
    Load(*fewer, many);
    // The stored name count has to drop from 3 to 2 along with the name; otherwise a reader would
    // take the lock byte for the length of a third name.
    std::vector<BYTE> two = Names(2, {"a", "b"});
    Put(two, BYTE(0));
    Put(two, int32_t(2));
    EXPECT_EQ(Saved(*fewer), two);
}

// A document load: the count from input 0 while it is still 1, and the
// current program from input 1, sent down to the parameters.
TEST_F(PresetManagerTest, ProgramStateAfterLoad)
{
    CInstVstParameter* parameter = Parameter("A");
    // Neither source is fired, so OnAfterLoad has to pull both values itself. Program 4 exists
    // only once the count is 5, which is why the count matters before the current program.
    m_count->m_int = 5;
    m_current->m_int = 4;
    m_manager->OnAfterLoad();
    EXPECT_EQ(m_manager->GetProgramCount(), 5);
    EXPECT_EQ(parameter->GetProgramCount(), 5);
    EXPECT_EQ(parameter->GetCurrentProgram(), 4);
}

} // namespace
