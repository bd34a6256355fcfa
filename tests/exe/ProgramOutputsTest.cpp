// The outputs of a patchforge run and the lines it prints about them: an
// output that would replace the schematic being run, a render a signal
// stops, the notices a run shows later. The program is started as a user
// starts it, with no display and private settings.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "devices/AsioHost.h"
#include "platform/win32/Shell.h"
#include "shell/CommandLine.h"
#include "support/ProgramRun.h"
#include "support/TestEnv.h"

namespace {

using pf_test::RunProgram;
using Names = std::vector<std::string>;

// The lines of the output that hold `part`.
Names LinesHolding(const std::string& output, const std::string& part)
{
    std::istringstream lines(output);
    Names found;
    for (std::string line; std::getline(lines, line);)
        if (line.find(part) != std::string::npos)
            found.push_back(line);
    return found;
}

// Whether one of the process's threads goes by the name.
bool HasThreadNamed(pid_t pid, const std::string& name)
{
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            return true;
    }
    return false;
}

// A render, a screenshot or the editor's screenshot onto the schematic the
// run runs, a slip of the keyboard, is refused before anything starts: by
// the same path, a relative one, one through a folder and back, a symbolic
// link and a hard link, and onto a new schematic the editor would save
// there. An exported program's output onto its own file (which holds its
// schematic) likewise, and a screenshot onto the render, there or still to
// be made. The file keeps its bytes (or stays unmade) and nothing appears
// beside it. A copy of the schematic is another file: an output like any
// other; a device takes both outputs.
TEST(ProgramOutputs, AnOutputThatWouldReplaceTheSchematicOrTheRenderIsRefused)
{
    const std::filesystem::path folder = pf_test::ScratchDir("outputs-onto-the-schematic");
    const auto inFolder = [&folder](const std::string& name) { return (folder / name).string(); };
    const std::string song = inFolder("song.pfe");
    const std::vector<uint8_t> demo = pf_test::ReadFileBytes(PF_DEMO_SCHEMATIC);
    ASSERT_FALSE(demo.empty());
    pf_test::WriteFileBytes(song, demo.data(), demo.size());
    ASSERT_EQ(::symlink("song.pfe", inFolder("link.pfe").c_str()), 0);
    ASSERT_EQ(::link(song.c_str(), inFolder("hard.pfe").c_str()), 0);
    ASSERT_EQ(::mkdir(inFolder("x").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("made.wav", inFolder("dangling.wav").c_str()), 0);
    const std::string earlier = "an earlier render";
    pf_test::WriteFileText(inFolder("earlier.wav"), earlier);
    ASSERT_EQ(::link(inFolder("earlier.wav").c_str(), inFolder("earlier-too.wav").c_str()), 0);
    const std::vector<uint8_t> earlierBytes(earlier.begin(), earlier.end());
    const std::vector<uint8_t> none;
    const std::string program = inFolder("My Synth");
    const std::vector<uint8_t> exported = pf_test::ReadFileBytes(PF_DEMO_PROGRAM);
    ASSERT_FALSE(exported.empty());
    pf_test::WriteFileBytes(program, exported.data(), exported.size());
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    const Names entries = pf_test::FolderEntries(folder);

    const std::string schematicReplaced = "it would replace the schematic being run";
    const std::string renderReplaced = "the render is written to the same file";
    struct Case {
        std::string program;
        std::vector<std::string> arguments; // in the folder
        std::string output;                 // as given
        std::string reason;
        const std::vector<uint8_t>& bytes; // of the file named
    };
    const Case cases[] = {
        {PF_PATCHFORGE, {"--render-to", song, "--seconds", "1", song}, song, schematicReplaced, demo},
        {PF_PATCHFORGE, {"--render-to", "song.pfe", "--seconds", "1", song}, "song.pfe", schematicReplaced,
            demo},
        {PF_PATCHFORGE, {"--render-to", "./x/../song.pfe", "--seconds", "1", "song.pfe"}, "./x/../song.pfe",
            schematicReplaced, demo},
        {PF_PATCHFORGE, {"--render-to", "link.pfe", "--seconds", "1", "song.pfe"}, "link.pfe",
            schematicReplaced, demo},
        {PF_PATCHFORGE, {"--render-to", "hard.pfe", "--seconds", "1", "song.pfe"}, "hard.pfe",
            schematicReplaced, demo},
        {PF_PATCHFORGE, {"--headless", "--seconds", "0.2", "--screenshot", "link.pfe", "song.pfe"},
            "link.pfe", schematicReplaced, demo},
        {PF_PATCHFORGE, {"--headless", "--seconds", "0.2", "--screenshot", "hard.pfe", "song.pfe"},
            "hard.pfe", schematicReplaced, demo},
        {PF_PATCHFORGE, {"--edit", "--headless", "--seconds", "0.2", "--screenshot", "song.pfe", "link.pfe"},
            "song.pfe", schematicReplaced, demo},
        {PF_PATCHFORGE,
            {"--edit", "--headless", "--seconds", "0.2", "--screenshot", "new.pfe", "./x/../new.pfe"},
            "new.pfe", schematicReplaced, none},
        {program, {"--render-to", "My Synth", "--seconds", "1"}, "My Synth",
            "it would replace the program being run, which holds its schematic", exported},
        {PF_PATCHFORGE,
            {"--headless", "--render-to", "both.wav", "--screenshot", "./both.wav", "--seconds", "1",
                "song.pfe"},
            "./both.wav", renderReplaced, none},
        {PF_PATCHFORGE,
            {"--headless", "--render-to", "dangling.wav", "--screenshot", "made.wav", "--seconds", "1",
                "song.pfe"},
            "made.wav", renderReplaced, none},
        {PF_PATCHFORGE,
            {"--headless", "--render-to", "earlier.wav", "--screenshot", "earlier-too.wav", "--seconds", "1",
                "song.pfe"},
            "earlier-too.wav", renderReplaced, earlierBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.output);
        const auto [status, output] = RunProgram(c.program, c.arguments, folder);
        EXPECT_EQ(status, pf::kExitRenderFailed) << output;
        const std::string name = std::filesystem::path(c.program).filename().string();
        EXPECT_EQ(output, name + ": cannot write '" + c.output + "': " + c.reason + "\n");
        EXPECT_EQ(pf_test::ReadFileBytes((folder / c.output).string()), c.bytes);
        EXPECT_TRUE(pf_test::IsSymbolicLink(inFolder("link.pfe")));
        EXPECT_EQ(pf_test::FolderEntries(folder), entries);
    }

    std::filesystem::copy_file(song, inFolder("copy.pfe"));
    const auto [status, output]
        = RunProgram(PF_PATCHFORGE, {"--render-to", "copy.pfe", "--seconds", "0.1", "song.pfe"}, folder);
    EXPECT_EQ(status, pf::kExitDone) << output;
    EXPECT_EQ(output, "wrote copy.pfe (4410 frames, 2 channels, 44100 Hz)\n");
    EXPECT_EQ(pf_test::ReadFileBytes(song), demo);

    const auto [devices, devicesOutput] = RunProgram(PF_PATCHFORGE,
        {"--headless", "--render-to", "/dev/null", "--screenshot", "/dev/null", "--seconds", "0.1",
            "song.pfe"},
        folder);
    EXPECT_EQ(devices, pf::kExitDone) << devicesOutput;
}

// A render a signal stops before it is finished says so, naming the
// signal, and nothing else: not the driver's failure to open (a render has
// no device to fall back from, so it never "plays silently"), nor the
// interrupted call that cut the wait for a FIFO's reader. The signal comes
// once the audio host's worker is there, which is made right before the
// render's driver starts: into a FIFO nobody reads, the driver is waiting
// for the reader then; into a file, the render is about to begin or on
// its way. Either way nothing is replaced and the FIFO stays one.
TEST(ProgramOutputs, ARenderStoppedByASignalSaysSo)
{
    const std::filesystem::path folder = pf_test::ScratchDir("outputs-of-stopped-renders");
    const auto inFolder = [&folder](const std::string& name) { return (folder / name).string(); };
    ASSERT_EQ(::mkfifo(inFolder("fifo").c_str(), 0600), 0);
    pf_test::WriteFileText(inFolder("o.wav"), "earlier render");
    struct Case {
        const char* output;
        int signal;
        const char* name;
    };
    const Case cases[] = {
        {"fifo", SIGTERM, "SIGTERM"},
        {"o.wav", SIGINT, "SIGINT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const std::string target = inFolder(c.output);
        pf::ChildProcess program;
        pf::SpawnOptions options;
        options.captureOutput = true;
        ASSERT_TRUE(program.Start(
            {PF_PATCHFORGE, PF_DEMO_SCHEMATIC, "--render-to", target, "--seconds", "3600"}, options));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!HasThreadNamed(program.Pid(), kAsioWorkerThreadName)
            && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(HasThreadNamed(program.Pid(), kAsioWorkerThreadName));
        // Sent all the same, so that no render is left running.
        ::kill(program.Pid(), c.signal);
        const auto [status, output] = pf_test::FinishProgram(program);
        EXPECT_EQ(status, pf::kExitRenderFailed) << output;
        EXPECT_EQ(output,
            "patchforge: render to '" + target + "' not completed: stopped by " + c.name
                + " before it was finished\n");
    }
    EXPECT_EQ(pf_test::FileKind(inFolder("fifo")), unsigned(S_IFIFO));
    EXPECT_EQ(pf_test::ReadFileText(inFolder("o.wav")), "earlier render");
    EXPECT_EQ(pf_test::FolderEntries(folder), (Names{"fifo", "o.wav"}));
}

// A render past the process's file-size limit (`ulimit -f`) fails the run
// with the reason, where the limit's signal would have ended it without a
// word; the earlier file is kept and no temporary stays beside it.
TEST(ProgramOutputs, ARenderPastTheFileSizeLimitFailsAndKeepsTheEarlierFile)
{
    const std::filesystem::path folder = pf_test::ScratchDir("outputs-past-the-size-limit");
    const std::vector<uint8_t> demo = pf_test::ReadFileBytes(PF_DEMO_SCHEMATIC);
    pf_test::WriteFileBytes((folder / "song.pfe").string(), demo.data(), demo.size());
    pf_test::WriteFileText((folder / "o.wav").string(), "earlier render");
    const auto [status, output] = RunProgram("prlimit",
        {"--fsize=262144", "--", PF_PATCHFORGE, "--render-to", "o.wav", "--seconds", "5", "song.pfe"},
        folder.string());
    EXPECT_EQ(status, pf::kExitRenderFailed) << output;
    EXPECT_EQ(output, "patchforge: render to 'o.wav' not completed: cannot write o.wav: File too large\n");
    EXPECT_EQ(pf_test::ReadFileText((folder / "o.wav").string()), "earlier render");
    EXPECT_EQ(pf_test::FolderEntries(folder), (Names{"o.wav", "song.pfe"}));
}

// A notice shown later (a text cut where its links meet again, an event
// passed on too often) carries the program's name on stderr in every run,
// as the notices of the start do: whether it is shown while the window is
// up (whose title names the schematic) or after it has gone, in a render
// or in a run of its own.
TEST(ProgramOutputs, NoticesShownLaterCarryTheProgramsNameInEveryRun)
{
    const std::string fixtures = std::filesystem::absolute(pf_test::FixturesDir()).string() + "/exe/";
    const std::string wav = pf_test::ScratchDir("outputs-with-notices") + "/o.wav";
    const bool sanitized = pf_test::SanitizerShadowBytes(8) != 0;
    const struct {
        const char* file;
        std::vector<std::string> arguments;
        const char* notice;
    } cases[] = {
        {"string-text-diamonds-30.pfe", {"--headless", "--render-to", wav, "--seconds", "0.05"},
            "A text in module string-text-diamonds-30.pfe grew to"},
        {"string-text-diamonds-30.pfe", {"--headless", "--seconds", "0.05"},
            "A text in module string-text-diamonds-30.pfe grew to"},
        {"midi-chord-ring-60x8.pfe", {"--headless", "--seconds", sanitized ? "30" : "1"},
            "An event sent through the links of module midi-chord-ring-60x8.pfe was passed on"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.arguments[1]);
        std::vector<std::string> arguments = {fixtures + c.file};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const auto [status, output] = RunProgram(PF_PATCHFORGE, arguments);
        EXPECT_EQ(status, pf::kExitDone) << output;
        const Names told = LinesHolding(output, c.notice);
        ASSERT_EQ(told.size(), 1u) << output;
        EXPECT_EQ(told[0].rfind(std::string("Patchforge: ") + c.notice, 0), 0u) << told[0];
    }
}

} // namespace
