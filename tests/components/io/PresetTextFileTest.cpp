/*
 * Drives one preset text file component through saves and loads and checks the file on disk, the
 * stored parameter values and the outputs that fired. The fixture feeds the path, both triggers
 * and the names into the inputs, and puts probes on outputs 1 to 3. A test hangs parameters on
 * output 0, sets the path with Use and then fires a trigger, so the path has to be set before the
 * trigger. Failing paths are held to the same standard: stored values, old files and the engine's
 * state must come through unchanged.
 */
#include "components/io/presets/PresetTextFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <csignal>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "components/io/HostTestSupport.h"
#include "components/io/plugins/VstParameters.h"
#include "engine/Synth.h"
#include "support/TestEnv.h"

using namespace io_test;

namespace {

class PresetTextFileTest : public HostTest {
protected:
    // The sources and probes attach to m_file, so the component has to exist before them.
    void SetUp() override
    {
        HostTest::SetUp();
        m_file = Make<CInstPresetTextFile>(191);
        m_path = StringInto(m_file, 0, "");
        m_save = SourceInto(m_file, 1, Trigger);
        m_load = SourceInto(m_file, 2, Trigger);
        m_names = StringInto(m_file, 5, "Lead, Pad");
        m_before = ProbeOn(m_file, 2);
        m_after = ProbeOn(m_file, 3);
        m_loaded = ProbeOn(m_file, 1);
        m_dir = pf_test::ScratchDir("preset-text-file");
    }

    // A VST Parameter named `name` behind output 0 with these programs.
    CInstVstParameter* Parameter(const char* name, const std::vector<float>& programs)
    {
        auto* parameter = Make<CInstVstParameter>(189);
        StringInto(parameter, 2, name);
        Connect(m_file, 0, parameter, 0);
        // The program count goes in before the values, so that indices 0 to size - 1 exist when
        // they are written: {0.5, 0.25} gives two programs, with 0.5 in program 0.
        parameter->L2R_SetNProgs(int(programs.size()), 0);
        for (size_t p = 0; p < programs.size(); ++p)
            parameter->SetStoredPresetValue(int(p), 0, programs[p]);
        return parameter;
    }
    void Use(const std::string& path) { m_path->m_string = path.c_str(); }
    // The scratch folder's files, temporary save files among them, sorted.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> entries;
        // A folder that cannot be opened gives an empty list, not a failure.
        if (DIR* dir = ::opendir(m_dir.c_str())) {
            // Dot names are skipped, which drops "." and "..", but names starting with ".pf-save"
            // are kept so that a leftover temporary file shows up in the comparison.
            while (const dirent* entry = ::readdir(dir))
                if (entry->d_name[0] != '.' || std::string(entry->d_name).rfind(".pf-save", 0) == 0)
                    entries.push_back(entry->d_name);
            ::closedir(dir);
        }
        // readdir promises no order, and the tests compare whole lists.
        std::sort(entries.begin(), entries.end());
        return entries;
    }
    // The order is load done (output 1), before (output 2), after (output 3), so a completed save
    // reads {0, 1, 1} and a completed load {1, 1, 1}.
    std::vector<size_t> Fired() const { return {m_loaded->Count(), m_before->Count(), m_after->Count()}; }
    void ExpectEngineRunning()
    {
        EXPECT_FALSE(Engine().IsAudioPaused());
        // Redraw suspension is a depth, so 0 means that every suspend was matched by a resume.
        EXPECT_EQ(Engine().GetRedrawSuspension(), 0);
        EXPECT_EQ(Engine().m_bCompileBlocked, 0);
        EXPECT_EQ(Engine().m_bProgramChange, 0);
    }

    CInstPresetTextFile* m_file = nullptr;
    HostValueSource* m_path = nullptr;
    HostValueSource* m_save = nullptr;
    HostValueSource* m_load = nullptr;
    HostValueSource* m_names = nullptr;
    HostProbe* m_before = nullptr;
    HostProbe* m_after = nullptr;
    HostProbe* m_loaded = nullptr;
    std::string m_dir;
};

TEST_F(PresetTextFileTest, NamesHelpAndWholeness)
{
    EXPECT_EQ(m_file->GetTypeName(), CString("Preset Text File"));
    EXPECT_EQ(
        m_file->GetHelpText(), CString("Allows you to save preset data to or load data from a text file"));
    EXPECT_FALSE(m_file->TriggerOnNewLink(1));
    ExpectEveryTypeWhole({191});
}

TEST_F(PresetTextFileTest, SavesTheTableOfTheParametersBehindItsOutput)
{
    Parameter("A", {0.5f, 0.25f});
    Parameter("B", {1.0f, 0.0f});
    Use(m_dir + "/two.txt");
    m_save->Fire();
    // The expected text is the same fixture that the load test reads, so both directions are held
    // to one format.
    EXPECT_EQ(pf_test::ReadFileText(m_dir + "/two.txt"),
        pf_test::ReadFileText(pf_test::FixturesDir() + "/presets/two-params.txt"));
    EXPECT_EQ(Fired(), (std::vector<size_t>{0, 1, 1}));
}

TEST_F(PresetTextFileTest, LoadsATableIntoTheParametersWithTheEngineHeldStill)
{
    CInstVstParameter* a = Parameter("A", {0, 0});
    CInstVstParameter* b = Parameter("B", {0, 0});
    // Program 1 is current before the load, so the current value must follow the newly loaded 0.25
    // and not stay at 0.
    a->L2R_SetCurrentProg(1, 1, 0);
    int redrawDepthSeen = -1;
    bool pausedSeen = false;
    // The hook runs while output 2 fires, in the middle of the load, and captures what would be
    // gone once Fire returns. The starting values -1 and false fail the checks if the hook never
    // runs.
    m_before->m_hook = [&] {
        redrawDepthSeen = Engine().GetRedrawSuspension();
        pausedSeen = Engine().IsAudioPaused();
    };
    Use(pf_test::FixturesDir() + "/presets/two-params.txt");
    m_load->Fire();
    EXPECT_EQ(redrawDepthSeen, 1);
    EXPECT_TRUE(pausedSeen);
    ExpectEngineRunning();
    EXPECT_EQ(a->GetStoredValue(0), 0.5f);
    EXPECT_EQ(a->GetStoredValue(1), 0.25f);
    EXPECT_EQ(a->GetCurrentValue(), 0.25f);
    EXPECT_EQ(b->GetStoredValue(0), 1.0f);
    // The names text "Lead, Pad" comes back with one name per line, joined by CR LF.
    EXPECT_EQ(m_file->R2L_GetString(0, 1, 0), CString("Lead\r\nPad"));
    EXPECT_EQ(m_file->R2L_GetString(0, 0, 0), CString());
    EXPECT_EQ(Fired(), (std::vector<size_t>{1, 1, 1}));
}

TEST_F(PresetTextFileTest, FilesThatCannotBeReadChangeNothing)
{
    // The value 7 is not among the values the fixture holds for A, so even a partial load would
    // show.
    CInstVstParameter* a = Parameter("A", {7, 7});
    const std::string fifo = m_dir + "/fifo";
    // Opening a FIFO for reading normally blocks until a writer appears, so a load that simply
    // opened the path would hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = m_dir + "/big.txt";
    // The text starts with a valid table and goes on with 17 MiB of newlines, so it has to be
    // refused for its size, as its beginning would load.
    pf_test::WriteFileText(big,
        pf_test::ReadFileText(pf_test::FixturesDir() + "/presets/two-params.txt")
            + std::string(17 * 1024 * 1024, '\n'));
    for (const std::string& path : {fifo, big, m_dir + "/missing.txt"}) {
        SCOPED_TRACE(path);
        Use(path);
        m_load->Fire();
        ExpectEngineRunning();
        EXPECT_EQ(a->GetStoredValue(0), 7.0f);
        EXPECT_EQ(Fired(), (std::vector<size_t>{0, 0, 0}));
    }
}

TEST_F(PresetTextFileTest, NothingSelectedLeavesAnExistingFileAndFiresNothing)
{
    CInstVstParameter* hidden = Parameter("H", {1});
    // Switching off input 6 takes the one parameter out of the save, which leaves nothing to
    // write.
    BoolInto(hidden, 6, false);
    const std::string existing = m_dir + "/existing.txt";
    pf_test::WriteFileText(existing, "keep me");
    Use(existing);
    m_save->Fire();
    EXPECT_EQ(pf_test::ReadFileText(existing), "keep me");
    const std::string fresh = m_dir + "/fresh.txt";
    Use(fresh);
    m_save->Fire();
    // A new path still ends up as an empty file, while the existing file above keeps its text.
    struct stat info { };
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(Fired(), (std::vector<size_t>{0, 0, 0}));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"existing.txt", "fresh.txt"})) << "a temporary file stayed";
}

// A schematic that mutes on "before" and lets go on "after" must never get
// the one without the other: a file that cannot be created fires neither.
TEST_F(PresetTextFileTest, ASaveWhoseFileCannotBeCreatedFiresNothing)
{
    Parameter("A", {0.5f});
    for (const std::string& path : {m_dir + "/no-such-folder/a.txt", std::string()}) {
        SCOPED_TRACE(path);
        Use(path);
        m_save->Fire();
        EXPECT_EQ(Fired(), (std::vector<size_t>{0, 0, 0}));
    }
    // The save must not create the missing folder on its own.
    EXPECT_EQ(::access((m_dir + "/no-such-folder").c_str(), F_OK), -1);
    EXPECT_TRUE(Entries().empty()) << "something was written beside the missing folder";
}

// A write that the file size limit stops midway (in a child, since the limit
// and the ignored signal are the process's) keeps the old file, leaves no
// temporary file and fires no output 3.
TEST_F(PresetTextFileTest, ASaveStoppedMidwayKeepsTheOldFile)
{
    // 2000 values of at least eight characters ("0.500000") make over 16000 bytes, well past the
    // 4096 byte limit set below.
    Parameter("A", std::vector<float>(2000, 0.5f));
    const std::string old = m_dir + "/old.txt";
    pf_test::WriteFileText(old, "old contents");
    Use(old);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGXFSZ would end the child by default. Once it is ignored, the write past the limit
        // fails with an error that the save can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The child reports through its exit status, because a failed expectation recorded there
        // would be lost with the process. _exit also keeps it from running the parent's cleanup
        // and exit handlers.
        m_save->Fire();
        ::_exit(m_before->Count() == 1 && m_after->Count() == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // False if a signal ended the child, so a crash is not mistaken for a result.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(pf_test::ReadFileText(old), "old contents");
    EXPECT_EQ(Entries(), std::vector<std::string>{"old.txt"});
}

TEST_F(PresetTextFileTest, SaveThenLoadGivesTheSameStoredValues)
{
    Parameter("A", {0.125f, -3.5f});
    Parameter("B", {1, 2});
    Parameter("D", {-1, 0});
    auto* array = Make<CInstVstParameterArray>(409);
    StringInto(array, 4, "C");
    // The array gets its two elements before any are stored; the saved header shows the size as
    // "Float Array (2)".
    IntInto(array, 1, 2)->Fire();
    Connect(m_file, 0, array, 0);
    array->L2R_SetNProgs(2, 0);
    // Element e of program p holds 10 * p + e, so program 1 is {10, 11} and swapped indices would
    // show.
    for (int p = 0; p < 2; ++p)
        for (int e = 0; e < 2; ++e)
            array->SetStoredPresetValue(p, e, float(10 * p + e));
    const std::string first = m_dir + "/first.txt";
    Use(first);
    m_save->Fire();
    const std::string saved = pf_test::ReadFileText(first);
    // Rows are elements and columns are programs: element 0 is row 1, with 0 from program 0 and 10
    // from program 1.
    ASSERT_NE(saved.find("C\tFloat Array (2)\r\n1\t\t0.000000\t10.000000\r\n"), std::string::npos) << saved;
    // Overwriting with 99 makes sure that the values checked next come from the load.
    for (int p = 0; p < 2; ++p)
        for (int e = 0; e < 2; ++e)
            array->SetStoredPresetValue(p, e, 99);
    m_load->Fire();
    EXPECT_EQ(array->GetProgram(1), (CFloatArray{10, 11}));
    const std::string second = m_dir + "/second.txt";
    Use(second);
    m_save->Fire();
    // Comparing the two texts covers the plain parameters as well, which are not checked one by
    // one.
    EXPECT_EQ(pf_test::ReadFileText(second), saved);
}

} // namespace
