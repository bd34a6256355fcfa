// Shell Execute starting the test program for real (its arguments taken
// apart without a shell, Done after it ended, on the GUI thread, for every
// trigger, none for a deleted component), and (ProgramStartThreads) the GUI
// thread's loop running on while the program runs; Web URL handing
// addresses to a recording opener.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <glib.h>
#include <string>
#include <thread>
#include <vector>

#include "components/data/ClockedTestSupport.h"
#include "components/data/system/ProgramStart.h"
#include "platform/win32/Shell.h"
#include "support/RecordingOpener.h"
#include "support/TestEnv.h"

namespace pf_data_test {
namespace {

namespace fs = std::filesystem;

// Signal 0 sends nothing and only asks whether the process exists. Any error but ESRCH, such as a
// missing permission, means that it is still there.
bool IsGone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Waits (for a long while at most) until the condition holds.
template <class Condition> bool WaitFor(Condition condition)
{
    // The steady clock keeps the limit right when the system time is changed. The condition runs
    // at least once and may do work of its own, as the pumping in PumpUntilDone does.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// What the test program wrote about itself: the lines after "key ".
std::vector<std::string> Report(const std::string& path, const std::string& key)
{
    std::vector<std::string> lines;
    std::string text = pf_test::ReadFileText(path);
    size_t start = 0;
    while (start < text.size()) {
        // A last line without a line break is kept too: end is then npos, substr stops at the end
        // of the text, and start moves to the size to end the loop.
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        // The blank belongs to the prefix: with key "arg" the line "arg b c" gives "b c", while a
        // line starting with "args" is passed over.
        if (line.rfind(key + " ", 0) == 0)
            lines.push_back(line.substr(key.size() + 1));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// The environment the test program reads, for as long as the object lives.
class ChildSettings {
public:
    // The variables are set in the test's own process and reach the program when it starts, so the
    // object must exist before the trigger fires.
    ChildSettings(const std::string& report, int sleepMs)
    {
        ::setenv("PF_CHILD_REPORT", report.c_str(), 1);
        ::setenv("PF_CHILD_SLEEP_MS", std::to_string(sleepMs).c_str(), 1);
    }
    // The variables are removed, not set back to earlier values, so two of these objects must not
    // overlap.
    ~ChildSettings()
    {
        ::unsetenv("PF_CHILD_REPORT");
        ::unsetenv("PF_CHILD_SLEEP_MS");
    }
};

// A Shell Execute with its Path, Args and trigger sources and a probe on
// Done.
struct ShellRig {
    CInstShellExecute* shell;
    ValueSource* path;
    ValueSource* args;
    ValueSource* trigger;
    TriggerProbe* done;
};

class ProgramStart : public ClockedDataTest {
protected:
    void SetUp() override
    {
        ClockedDataTest::SetUp();
        m_dir = pf_test::ScratchDir("program-start");
        // Only the path is made here. A test can therefore take the file's existence as proof that
        // the program ran.
        m_report = m_dir + "/report";
    }

    ShellRig NewShell(const std::string& path, const std::string& args)
    {
        // Pin 0 takes the path, pin 1 the arguments and pin 2 the trigger. Setting the texts fires
        // nothing; the test starts the program through rig.trigger.
        auto* shell = Add<CInstShellExecute>(286);
        ShellRig rig{shell, SourceInto(shell, 0, String), SourceInto(shell, 1, String),
            SourceInto(shell, 2, Trigger), ProbeOn(shell, 0)};
        rig.path->m_string = path.c_str();
        rig.args->m_string = args.c_str();
        return rig;
    }
    // Runs posted work until the probe saw `count` Dones.
    bool PumpUntilDone(const ShellRig& rig, size_t count)
    {
        // Done arrives as posted work, so each round has to pump or the wait would run into its
        // limit. More Dones than asked for also end it, so a test that needs an exact number
        // checks it afterwards.
        return WaitFor([&] {
            m_driver.Pump();
            return rig.done->m_triggers.size() >= count;
        });
    }

    std::string m_dir;
    std::string m_report;
};

TEST_F(ProgramStart, ArgumentsAreSplitNeverInterpretedByAShell)
{
    const std::string victim = m_dir + "/x";
    pf_test::WriteFileText(victim, "still here");
    // The path is given with backslashes and must still start the program, which reports its own
    // name with forward slashes.
    std::string path = PF_SHELL_CHILD;
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    ChildSettings settings(m_report, 0);
    // A shell would end the command at the semicolon, delete the file and run id. Here the quotes
    // only keep "b c" together, and the rest arrives as plain words.
    ShellRig rig = NewShell(path, "a \"b c\" ; rm -rf " + victim + " $(id)");
    rig.trigger->Fire(1);
    ASSERT_TRUE(PumpUntilDone(rig, 1));
    EXPECT_EQ(Report(m_report, "arg"),
        (std::vector<std::string>{PF_SHELL_CHILD, "a", "b c", ";", "rm", "-rf", victim, "$(id)"}));
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_TRUE(NewStampsOnThisThread(*rig.done));
    // Done goes out under a stamp of its own, not under that of the trigger that started the
    // program.
    EXPECT_NE(rig.done->m_triggers[0].stamp, 1);
}

TEST_F(ProgramStart, DoneComesAlsoWhenNothingStarts)
{
    ChildSettings settings(m_report, 0);
    const std::string child = PF_SHELL_CHILD;
    // The whole line (path, blank, arguments) is at most 1,023 characters.
    const std::string fits(CInstShellExecute::kMaxCommandLine - child.size() - 1, 'a');
    struct Case {
        std::string path;
        std::string args;
        bool runs;
    };
    // In order: a missing program, an empty path, a line one character too long, a line of just
    // the full length, and no arguments at all.
    const Case cases[] = {{m_dir + "/no-such-program", "", false}, {"", "x", false},
        {child, fits + "a", false}, {child, fits, true}, {child, "", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " with " + std::to_string(c.args.size()) + " characters");
        // A report left by an earlier case would make a program that never started look as if it
        // had run.
        fs::remove(m_report);
        ShellRig rig = NewShell(c.path, c.args);
        rig.trigger->Fire(1);
        ASSERT_TRUE(PumpUntilDone(rig, 1));
        EXPECT_EQ(fs::exists(m_report), c.runs);
        if (c.runs) {
            // The program's own name is always the first entry, so no arguments give one entry and
            // the single long word gives two.
            EXPECT_EQ(Report(m_report, "arg").size(), c.args.empty() ? 1u : 2u);
        }
    }
}

TEST_F(ProgramStart, EachTriggerStartsItsOwnProgramWithItsOwnDone)
{
    ShellRig rig = NewShell(PF_SHELL_CHILD, "");
    rig.trigger->Fire(1);
    // Fired without pumping in between, so the second start does not wait for the first Done to be
    // handled.
    rig.trigger->Fire(2);
    // Triggers on the other pins start nothing.
    rig.shell->L2R_TriggerId(3, 0);
    rig.shell->L2R_TriggerId(4, 1);
    ASSERT_TRUE(PumpUntilDone(rig, 2));
    // One more round after the second Done delivers a surplus one that is already posted, before
    // the exact count is checked.
    m_driver.Pump();
    EXPECT_EQ(rig.done->m_triggers.size(), 2u);
    EXPECT_TRUE(NewStampsOnThisThread(*rig.done));
}

TEST_F(ProgramStart, ADeletedComponentGetsNoDoneAndTheProgramIsReaped)
{
    // The program sleeps for 300 ms, so that the component can be deleted while it is still
    // running.
    ChildSettings settings(m_report, 300);
    ShellRig rig = NewShell(PF_SHELL_CHILD, "");
    rig.trigger->Fire(1);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(m_report); }));
    const pid_t pid = pid_t(std::stoi(Report(m_report, "pid").at(0)));
    Delete(rig.shell);
    // A zombie still answers kill: gone means reaped.
    ASSERT_TRUE(WaitFor([&] { return IsGone(pid); }));
    // Pumped only after the program is gone, so that a Done posted at its end would reach the
    // probe here.
    m_driver.Pump();
    EXPECT_TRUE(rig.done->m_triggers.empty());
}

TEST_F(ProgramStart, WebUrlOpensOnlyWhatIsSafeToOpen)
{
    const std::string text = m_dir + "/page.txt";
    pf_test::WriteFileText(text, "x");
    pf_test::RecordingOpener opener;
    auto* web = Add<CInstWebUrl>(455);
    ValueSource* address = SourceInto(web, 0, String);
    ValueSource* trigger = SourceInto(web, 1, Trigger);
    // The first three are opened: a web address, a mail address and a text file, which is passed
    // on as a file address. The script address, the program, the directory, the text that looks
    // like an option and the empty text are refused.
    const std::string addresses[]
        = {"https://x.org/a?b", "mailto:a@b", text, "javascript:x", PF_SHELL_CHILD, m_dir, "-h", ""};
    int stamp = 1;
    for (const std::string& a : addresses) {
        address->m_string = a.c_str();
        trigger->Fire(stamp++);
    }
    // A trigger on the address pin opens nothing.
    address->m_string = "https://y.org";
    // The stamp is one that no earlier trigger used, so it is the pin that stops the opening and
    // not a repeated stamp.
    web->L2R_TriggerId(stamp, 0);
    EXPECT_EQ(opener.opened,
        (std::vector<std::string>{
            "https://x.org/a?b", "mailto:a@b", "file://" + fs::canonical(text).string()}));
}

// The GUI thread's loop on real time, without the test driver.
class ProgramStartThreads : public ClockedTestBuilders {
protected:
    void SetUp() override
    {
        ClockedTestBuilders::SetUp();
        pf::ui::Initialise(true);
        // The count is static because the timer calls a plain function without an object, so it
        // outlives a test and starts again from zero here.
        s_ticks = 0;
    }
    void TearDown() override
    {
        // Shut down in the reverse order of SetUp, before the base takes its parts down.
        pf::ui::Shutdown();
        ClockedTestBuilders::TearDown();
    }
    static void Tick(HWND, UINT, UINT_PTR, DWORD) { ++s_ticks; }

    static std::atomic<int> s_ticks;
};

std::atomic<int> ProgramStartThreads::s_ticks{0};

TEST_F(ProgramStartThreads, TheLoopRunsOnWhileTheProgramRunsAndDoneFollowsItsEnd)
{
    const std::string report = pf_test::ScratchDir("program-start-loop") + "/report";
    ChildSettings settings(report, 300);
    auto* shell = Add<CInstShellExecute>(286);
    ValueSource* path = SourceInto(shell, 0, String);
    path->m_string = PF_SHELL_CHILD;
    SourceInto(shell, 1, String);
    ValueSource* trigger = SourceInto(shell, 2, Trigger);
    ActionProbe* done = NewActionProbe();
    Wire(shell, 0, done, 0);
    int ticksAtDone = -1;
    bool reapedAtDone = false;
    // The action runs inside the Done trigger, so both values show the state at that moment and
    // not after the loop has ended.
    done->m_action = [&] {
        ticksAtDone = s_ticks;
        const std::vector<std::string> pid = Report(report, "pid");
        // A missing report gives false here instead of reading past an empty list.
        reapedAtDone = !pid.empty() && IsGone(pid_t(std::stoi(pid[0])));
    };
    // With a tick every 20 ms, about 15 fit into the program's 300 ms. A loop that stood still
    // until the program ended would have counted none.
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, &Tick);
    trigger->Fire(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (done->m_triggers.empty() && std::chrono::steady_clock::now() < deadline) {
        // The call does not block, so the deadline is checked even when no event comes; the short
        // sleep keeps an idle loop from using a whole core.
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(1000);
    }
    KillTimer(nullptr, timer);
    ASSERT_EQ(done->m_triggers.size(), 1u);
    EXPECT_EQ(done->m_triggers[0].thread, std::this_thread::get_id());
    // The start value of -1 fails this check as well if the action never ran.
    EXPECT_GT(ticksAtDone, 0);
    EXPECT_TRUE(reapedAtDone);
}

} // namespace
} // namespace pf_data_test
