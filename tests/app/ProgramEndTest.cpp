// The program's end when its schematic never lets go, as a user meets it:
// patchforge started by posix_spawn with no display and private settings
// on the endless schematics (EndlessSchematic.h), whose loops run for ever
// on the GUI thread or on a worker that holds the graph mutex. SIGTERM,
// SIGINT, SIGHUP and the end of --seconds each end such a run within its
// shut-down time, with the exit code of an interrupted run, and leave none
// of its outputs: an earlier render stays as it was and nothing appears
// beside it.
// A screenshot whose paint is slow (PF_SCREENSHOT_DELAY) costs a run none
// of its finished outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/ProgramServices.h"
#include "platform/win32/Shell.h"
#include "shell/CommandLine.h"
#include "shell/RunEnd.h"
#include "support/EndlessSchematic.h"
#include "support/TestEnv.h"

namespace {

using namespace std::chrono_literals;
using pf_test::EndlessOn;

// Far beyond the shut-down time: a run that has not ended by then never
// will.
constexpr auto kHangBound = 60s;

class ProgramEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_world = std::make_unique<pf::ProgramServices>(pf::ProgramSources()); }
    static void TearDownTestSuite() { s_world.reset(); }
    void SetUp() override
    {
        m_dir = pf_test::ScratchDir("program-end");
        pf_test::SetInstallFolder(m_dir);
    }

    // The endless schematic in a file of the folder; its path.
    std::string Endless(EndlessOn where) const
    {
        const std::string path = m_dir + (where == EndlessOn::kWorker ? "/worker-loops.pfe" : "/loops.pfe");
        pf_test::WriteEndlessSchematic(path, where);
        return path;
    }

    std::string m_dir;

private:
    static inline std::unique_ptr<pf::ProgramServices> s_world;
};

// A case's own folder, holding an earlier render in o.wav.
std::string FolderWithAnEarlierRender(const char* name)
{
    const std::string folder = pf_test::ScratchDir(std::string("program-end-") + name);
    pf_test::WriteFileText(folder + "/o.wav", "earlier render");
    return folder;
}

// One run of the program, its output collected as it comes.
class EndlessRun {
public:
    explicit EndlessRun(std::vector<std::string> arguments, std::vector<std::string> environment = {})
    {
        pf::SpawnOptions options;
        options.captureOutput = true;
        options.environment = std::move(environment);
        arguments.insert(arguments.begin(), PF_PATCHFORGE);
        m_started = m_child.Start(arguments, options);
    }
    ~EndlessRun()
    {
        // One that never ended is not left behind.
        if (m_started && !m_child.WaitFor(0ms))
            ::kill(m_child.Pid(), SIGKILL);
    }
    EndlessRun(const EndlessRun&) = delete;
    EndlessRun& operator=(const EndlessRun&) = delete;

    bool IsStarted() const { return m_started; }
    // Reads until the output holds `text`; false when the output ended or
    // stayed silent for the bound first.
    bool ReadUntil(const std::string& text)
    {
        while (m_output.find(text) == std::string::npos) {
            if (!m_child.WaitForOutput(kHangBound) || !ReadSome())
                return false;
        }
        return true;
    }
    // Never to pid -1, which would be every process there is.
    void Signal(int signal)
    {
        if (m_child.IsStarted())
            ::kill(m_child.Pid(), signal);
    }
    // The exit code once the run ended by the deadline; -2 when it did not.
    int EndedBy(std::chrono::steady_clock::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (!m_child.WaitFor(std::max(left, std::chrono::milliseconds(0))))
            return -2;
        while (ReadSome()) {
        }
        return m_child.Wait();
    }
    const std::string& Output() const { return m_output; }

private:
    bool ReadSome()
    {
        char chunk[4096];
        const long n = m_child.ReadOutput(chunk, sizeof chunk);
        if (n > 0)
            m_output.append(chunk, size_t(n));
        return n > 0;
    }

    pf::ChildProcess m_child;
    bool m_started = false;
    std::string m_output;
};

// Each way to end a run that never lets go, the runs side by side: a
// signal comes once the loops have started (the Message Box said so), the
// end of --seconds by itself.
TEST_F(ProgramEnd, ARunThatNeverLetsGoEndsInTimeAndLeavesNoOutput)
{
    struct Case {
        const char* name;
        EndlessOn where;
        int signal; // 0: the end of --seconds ends the run
        bool render;
        const char* cause;
    };
    const Case cases[] = {
        {"SIGTERM", EndlessOn::kGuiThread, SIGTERM, false, "of SIGTERM"},
        {"SIGINT", EndlessOn::kGuiThread, SIGINT, false, "of SIGINT"},
        {"SIGHUP", EndlessOn::kGuiThread, SIGHUP, false, "of SIGHUP"},
        {"seconds", EndlessOn::kGuiThread, 0, false, "of the end of --seconds"},
        {"worker", EndlessOn::kWorker, 0, false, "of the end of --seconds"},
        {"render", EndlessOn::kGuiThread, SIGTERM, true, "of SIGTERM"},
    };
    const std::string onGui = Endless(EndlessOn::kGuiThread);
    const std::string onWorker = Endless(EndlessOn::kWorker);
    std::vector<std::unique_ptr<EndlessRun>> runs;
    std::vector<std::string> folders;
    for (const Case& c : cases) {
        const std::string folder = FolderWithAnEarlierRender(c.name);
        folders.push_back(folder);
        std::vector<std::string> arguments = {"--headless", c.where == EndlessOn::kWorker ? onWorker : onGui};
        if (c.render)
            arguments.insert(arguments.end(), {"--render-to", folder + "/o.wav", "--seconds", "1"});
        else
            arguments.insert(
                arguments.end(), {"--seconds", c.signal ? "3600" : "0.5", "--screenshot", folder + "/s.png"});
        runs.push_back(std::make_unique<EndlessRun>(arguments));
        ASSERT_TRUE(runs.back()->IsStarted()) << c.name;
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        if (cases[i].signal == 0)
            continue;
        ASSERT_TRUE(runs[i]->ReadUntil(pf_test::kEndlessLoopsStart)) << cases[i].name << ":\n"
                                                                     << runs[i]->Output();
        runs[i]->Signal(cases[i].signal);
    }
    const auto deadline = std::chrono::steady_clock::now() + kHangBound;
    for (size_t i = 0; i < runs.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runs[i]->EndedBy(deadline), pf::kExitInterrupted) << runs[i]->Output();
        EXPECT_NE(runs[i]->Output().find("patchforge: the run was ended: its shut-down did not finish within "
                      + std::to_string(pf::kShutDownSeconds) + " seconds " + c.cause + "\n"),
            std::string::npos)
            << runs[i]->Output();
        const std::string& folder = folders[i];
        EXPECT_EQ(pf_test::FolderEntries(folder), std::vector<std::string>{"o.wav"});
        EXPECT_EQ(pf_test::ReadFileText(folder + "/o.wav"), "earlier render");
    }
}

// Waits (a long while at most) until the file holds a wave of its own.
bool WaitForRender(const std::string& path)
{
    const auto deadline = std::chrono::steady_clock::now() + kHangBound;
    while (std::chrono::steady_clock::now() < deadline) {
        if (pf_test::ReadFileText(path).rfind("RIFF", 0) == 0)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// A render of the demo with a screenshot whose paint takes longer than the
// shut-down's time: the paint is not counted, so the run writes both. A
// signal once the render is named ends the paint's freedom: the run is
// ended as interrupted, without the picture, and the finished render stays.
TEST_F(ProgramEnd, ASlowScreenshotPaintLosesNoFinishedOutput)
{
    struct Case {
        const char* name;
        int paintSeconds;
        int signal; // sent once the render is named; 0: none
        int exit;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"slow paint", pf::kShutDownSeconds + 1, 0, pf::kExitDone, {"o.wav", "s.png"}},
        {"signal during the paint", 3600, SIGTERM, pf::kExitInterrupted, {"o.wav"}},
    };
    std::vector<std::unique_ptr<EndlessRun>> runs;
    std::vector<std::string> folders;
    for (const Case& c : cases) {
        const std::string folder = FolderWithAnEarlierRender(c.name);
        folders.push_back(folder);
        runs.push_back(std::make_unique<EndlessRun>(
            std::vector<std::string>{PF_DEMO_SCHEMATIC, "--render-to", folder + "/o.wav", "--seconds", "0.5",
                "--screenshot", folder + "/s.png"},
            std::vector<std::string>{"PF_SCREENSHOT_DELAY=" + std::to_string(c.paintSeconds)}));
        ASSERT_TRUE(runs.back()->IsStarted()) << c.name;
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        if (cases[i].signal == 0)
            continue;
        ASSERT_TRUE(WaitForRender(folders[i] + "/o.wav")) << cases[i].name;
        runs[i]->Signal(cases[i].signal);
    }
    const auto deadline = std::chrono::steady_clock::now() + kHangBound;
    for (size_t i = 0; i < runs.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runs[i]->EndedBy(deadline), c.exit) << runs[i]->Output();
        EXPECT_EQ(pf_test::FolderEntries(folders[i]), c.files);
        EXPECT_EQ(pf_test::ReadFileText(folders[i] + "/o.wav").rfind("RIFF", 0), 0u);
        if (c.exit == pf::kExitDone) {
            EXPECT_EQ(pf_test::ReadFileText(folders[i] + "/s.png").substr(1, 3), "PNG");
            EXPECT_EQ(
                runs[i]->Output(), "wrote " + folders[i] + "/o.wav (22050 frames, 2 channels, 44100 Hz)\n");
        } else {
            EXPECT_NE(
                runs[i]->Output().find("patchforge: the run was ended: its shut-down did not finish within "
                    + std::to_string(pf::kShutDownSeconds) + " seconds"),
                std::string::npos)
                << runs[i]->Output();
        }
    }
}

} // namespace
