// The outputs of a patchforge run and the lines it prints about them: an
// output that would replace the schematic being run, a render a signal
// stops, the notices a run shows later. The program is started as a user
// starts it, with no display and private settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "devices/AsioHost.h"
#include "platform/win32/Shell.h"
#include "shell/CommandLine.h"
#include "support/FifoReader.h"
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

// Whether the process ignores the signal, as its status tells.
bool IgnoresSignal(pid_t pid, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigIgn:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
    return false;
}

// Whether the thread of the render's audio host has come within a long
// while.
bool WaitForAsioWorker(pid_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!HasThreadNamed(pid, kAsioWorkerThreadName) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return HasThreadNamed(pid, kAsioWorkerThreadName);
}

// A render a signal stops before it is finished (SIGINT, SIGTERM, or the
// SIGHUP of a closed terminal) says so, naming the signal, and nothing
// else: not the driver's failure to open (a render has no device to fall
// back from, so it never "plays silently"), nor the interrupted call that
// cut the wait for a FIFO's reader. The signal comes once the audio host's
// worker is there, which is made right before the render's driver starts:
// into a FIFO nobody reads, the driver is waiting for the reader then; into
// a file, the render is about to begin or on its way. Either way nothing is
// replaced and the FIFO stays one.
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
        {"fifo", SIGHUP, "SIGHUP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const std::string target = inFolder(c.output);
        pf::ChildProcess program;
        pf::SpawnOptions options;
        options.captureOutput = true;
        ASSERT_TRUE(program.Start(
            {PF_PATCHFORGE, PF_DEMO_SCHEMATIC, "--render-to", target, "--seconds", "3600"}, options));
        EXPECT_TRUE(WaitForAsioWorker(program.Pid()));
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

// A run started with hangups ignored (nohup) keeps them ignored: SIGHUP
// while the render waits for its FIFO's reader leaves it waiting, and the
// reader that comes then gets the whole render.
TEST(ProgramOutputs, ARunStartedWithHangupsIgnoredRendersOnThroughSIGHUP)
{
    const std::filesystem::path folder = pf_test::ScratchDir("outputs-with-hangups-ignored");
    const std::string fifo = (folder / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    pf::ChildProcess program;
    pf::SpawnOptions options;
    options.captureOutput = true;
    ASSERT_TRUE(program.Start({"sh", "-c", "trap '' HUP; exec \"$0\" \"$@\"", PF_PATCHFORGE,
                                  PF_DEMO_SCHEMATIC, "--render-to", fifo, "--seconds", "0.1"},
        options));
    EXPECT_TRUE(WaitForAsioWorker(program.Pid()));
    // Ignored still, so the signal is dropped as it comes.
    EXPECT_TRUE(IgnoresSignal(program.Pid(), SIGHUP));
    ::kill(program.Pid(), SIGHUP);
    pf_test::FifoReader reader(fifo);
    const auto [status, output] = pf_test::FinishProgram(program);
    const std::string wave = reader.Finish();
    EXPECT_EQ(status, pf::kExitDone) << output;
    EXPECT_EQ(output, "wrote " + fifo + " (4410 frames, 2 channels, 44100 Hz)\n");
    EXPECT_EQ(wave.size(), 44u + 4410u * 4u);
}

// The standard output that takes a render or a screenshot takes that alone,
// whichever of the two it is: the "wrote" line goes to standard error. The
// program's standard output is a pipe, as in `patchforge ... | cat > out`.
TEST(ProgramOutputs, AnOutputOnTheStandardOutputIsAllThatGoesThere)
{
    const std::filesystem::path folder = pf_test::ScratchDir("outputs-on-the-standard-output");
    const std::vector<uint8_t> demo = pf_test::ReadFileBytes(PF_DEMO_SCHEMATIC);
    pf_test::WriteFileBytes((folder / "panel.pfe").string(), demo.data(), demo.size());
    const std::vector<uint8_t> pngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const std::vector<uint8_t> pngEnd = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    struct Case {
        const char* name;
        std::vector<std::string> outputs;
        std::string wrote; // the render's name in its line
        bool picture;      // else a wave goes to the standard output
    };
    const Case cases[] = {
        {"screenshot", {"--render-to", "x.wav", "--screenshot", "/dev/stdout"}, "x.wav", true},
        {"render", {"--render-to", "/dev/stdout", "--screenshot", "x.png"}, "/dev/stdout", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"-o", "pipefail", "-c", "\"$0\" \"$@\" | cat > out",
            PF_PATCHFORGE, "--headless", "--seconds", "0.5"};
        arguments.insert(arguments.end(), c.outputs.begin(), c.outputs.end());
        arguments.push_back("panel.pfe");
        const auto [status, errors] = RunProgram("bash", arguments, folder.string());
        EXPECT_EQ(status, pf::kExitDone) << errors;
        EXPECT_EQ(errors, "wrote " + c.wrote + " (22050 frames, 2 channels, 44100 Hz)\n");
        const std::vector<uint8_t> out = pf_test::ReadFileBytes((folder / "out").string());
        if (c.picture) {
            ASSERT_GT(out.size(), pngSignature.size() + pngEnd.size());
            EXPECT_TRUE(std::equal(pngSignature.begin(), pngSignature.end(), out.begin()));
            EXPECT_TRUE(std::equal(pngEnd.begin(), pngEnd.end(), out.end() - long(pngEnd.size())))
                << "the picture ends in its last chunk";
        } else {
            EXPECT_EQ(out.size(), 44u + 22050u * 4u);
            EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "RIFF");
        }
    }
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

// Under a file-size limit (`ulimit -f 32`) too small for the memory file
// of the program's code pages, a run says so and ends with its exit code,
// where the limit's signal would end it at its start without a word: a
// render and a run that plays alike. The earlier render stays and nothing
// appears beside it.
TEST(ProgramOutputs, ARunUnderAFileSizeLimitTooSmallForItsCodeSaysSo)
{
    const std::filesystem::path folder = pf_test::ScratchDir("outputs-under-a-small-size-limit");
    const std::vector<uint8_t> demo = pf_test::ReadFileBytes(PF_DEMO_SCHEMATIC);
    pf_test::WriteFileBytes((folder / "song.pfe").string(), demo.data(), demo.size());
    pf_test::WriteFileText((folder / "o.wav").string(), "earlier render");
    // The size the code pages ask for is theirs to choose.
    const std::regex told(
        "patchforge: cannot run under a file-size limit of 32768 bytes \\(ulimit -f\\): the "
        "memory file of its code pages needs [0-9]+ bytes\n");
    const struct {
        const char* name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"render", {"--render-to", "o.wav", "--seconds", "0.5"}},
        {"play", {"--headless", "--seconds", "0.5"}},
    };
    // Where a mount namespace can be made, the run gets a /dev/shm of its
    // own, which it must leave empty: the run ends before its audio worker
    // opens a JACK client, which would make JACK's database there (and
    // leave it broken for every later client on the machine, ended
    // half-made).
    const bool ownShm = RunProgram("unshare", {"-m", "mount", "-t", "tmpfs", "tmpfs", "/dev/shm"}).first == 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"--fsize=32768", "--", PF_PATCHFORGE};
        if (ownShm)
            arguments.insert(arguments.begin(),
                {"-m", "sh", "-c",
                    "mount -t tmpfs tmpfs /dev/shm && { \"$@\"; status=$?; ls -A /dev/shm; exit $status; }",
                    "sh", "prlimit"});
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.push_back("song.pfe");
        const auto [status, output] = RunProgram(ownShm ? "unshare" : "prlimit", arguments, folder.string());
        EXPECT_EQ(status, pf::kExitFileSizeLimit) << output;
        EXPECT_TRUE(std::regex_match(output, told)) << output;
        EXPECT_EQ(pf_test::ReadFileText((folder / "o.wav").string()), "earlier render");
        EXPECT_EQ(pf_test::FolderEntries(folder), (Names{"o.wav", "song.pfe"}));
    }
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
    // Under a sanitizer the walks take ten times as long: a run that plays
    // lasts until they are done, so that its shut-down has nothing to wait
    // for.
    const bool sanitized = pf_test::SanitizerShadowBytes(8) != 0;
    const struct {
        const char* file;
        std::vector<std::string> arguments;
        const char* notice;
    } cases[] = {
        {"string-text-diamonds-30.pfe", {"--headless", "--render-to", wav, "--seconds", "0.05"},
            "A text in module string-text-diamonds-30.pfe grew to"},
        {"string-text-diamonds-30.pfe", {"--headless", "--seconds", sanitized ? "30" : "0.05"},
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
