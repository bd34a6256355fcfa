/*
 * Checks how programs are started, how files are copied through SHFileOperation, and which
 * addresses may be handed to the desktop. Command lines are split into arguments without any
 * shell, and the tests pass shell syntax on purpose to show that it arrives as plain text. A child
 * is started, read to the end of its output and then waited for. Opening an address goes through a
 * recorder, so the tests see what would have been opened. Real processes and files in scratch
 * folders are used, so the usual command line tools must be present.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/win32/Shell.h"
#include "support/RecordingOpener.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// Collects output until ReadOutput gives 0 or less. Tests call it before Wait, because a child
// that fills its pipe would block while nobody reads. The small buffer makes longer output take
// several reads.
std::string RunAndCapture(pf::ChildProcess& process)
{
    std::string output;
    char buffer[100];
    long n;
    while ((n = process.ReadOutput(buffer, sizeof buffer)) > 0)
        output.append(buffer, size_t(n));
    return output;
}

// A double-zero-terminated name list.
std::string NameList(std::initializer_list<std::string> names)
{
    // For the names a and b this gives a, zero, b, zero, zero. An empty list gives a single zero,
    // which reads as a list without names.
    std::string list;
    for (const std::string& n : names)
        list += n + '\0';
    return list + '\0';
}

// Runs one copy through SHFileOperation and returns its code. The operation only points into the
// two strings, which live until the call has returned.
int Copy(const std::string& from, const std::string& to, FILEOP_FLAGS flags, BOOL* aborted = nullptr)
{
    SHFILEOPSTRUCT op{};
    op.wFunc = FO_COPY;
    op.pFrom = from.c_str();
    op.pTo = to.c_str();
    op.fFlags = flags;
    int result = SHFileOperation(&op);
    if (aborted)
        *aborted = op.fAnyOperationsAborted;
    return result;
}

} // namespace

TEST(ShellTest, CommandLinesSplitByTheWindowsRules)
{
    struct Case {
        const char* line;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"prog a  b\tc", {"prog", "a", "b", "c"}},
        {"prog \"a b\" c", {"prog", "a b", "c"}},
        {"prog \"\"", {"prog", ""}},
        {"prog a\"b c\"d", {"prog", "ab cd"}},
        {"prog \\\"x", {"prog", "\"x"}},
        {"prog \\\\\"x y\"", {"prog", "\\x y"}},
        {"prog \\\\\\\"x", {"prog", "\\\"x"}},
        {"prog C:\\dir\\ x", {"prog", "C:\\dir\\", "x"}},
        {"prog \"say \"\"hi\"\"\"", {"prog", "say \"hi\""}},
        {"upx  --compress-resources=0 --strip-loadconf \"/tmp/a b.exe\"",
         {"upx", "--compress-resources=0", "--strip-loadconf", "/tmp/a b.exe"}},
        {"prog $(touch x) ; rm -rf *", {"prog", "$(touch", "x)", ";", "rm", "-rf", "*"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pf::SplitCommandLine(c.line), c.args) << c.line;
}

TEST(ShellTest, ChildOutputIsCapturedWithoutAShell)
{
    const std::string dir = pf_test::ScratchDir("spawn");
    pf::ChildProcess process;
    pf::SpawnOptions options;
    options.captureOutput = true;
    options.workingFolder = dir;
    // With a shell in between, the first argument would create a file named injected in the
    // working folder and the star would list its files. The test looks for that file at the end.
    ASSERT_TRUE(process.Start({"echo", "$(touch injected)", ";", "*"}, options));
    EXPECT_EQ(RunAndCapture(process), "$(touch injected) ; *\n");
    EXPECT_EQ(process.Wait(), 0);
    EXPECT_FALSE(fs::exists(dir + "/injected"));
}

TEST(ShellTest, ChildRunsInItsFolderAndGivesItsExitCode)
{
    const std::string dir = pf_test::ScratchDir("spawn-folder");
    pf::ChildProcess pwd;
    pf::SpawnOptions options;
    options.captureOutput = true;
    options.workingFolder = dir;
    ASSERT_TRUE(pwd.Start({"pwd"}, options));
    // The expected path has its links resolved, so the test also holds where the scratch folder is
    // reached through one.
    EXPECT_EQ(RunAndCapture(pwd), fs::canonical(dir).string() + "\n");
    EXPECT_EQ(pwd.Wait(), 0);
    // The system hands out an exit status once, so a second Wait must answer from what the first
    // one kept.
    EXPECT_EQ(pwd.Wait(), 0);

    pf::ChildProcess failing;
    ASSERT_TRUE(failing.Start({"false"}));
    // Output was not captured here, so there is nothing to read and the call reports the end at
    // once, even without a buffer.
    EXPECT_EQ(failing.ReadOutput(nullptr, 0), 0);
    EXPECT_EQ(failing.Wait(), 1);
}

// The environment the child gets: this process's, with the entries added
// and a variable of the same name replaced.
TEST(ShellTest, ChildGetsTheAddedEnvironment)
{
    ::setenv("PF_SHELL_REPLACED", "before", 1);
    pf::ChildProcess env;
    pf::SpawnOptions options;
    options.captureOutput = true;
    options.environment = {"PF_SHELL_ADDED=one two", "PF_SHELL_REPLACED=after"};
    ASSERT_TRUE(env.Start({"env"}, options));
    const std::string output = RunAndCapture(env);
    EXPECT_EQ(env.Wait(), 0);
    ::unsetenv("PF_SHELL_REPLACED");
    // The line breaks on both sides make sure a whole entry matches and not the tail of another.
    EXPECT_NE(output.find("\nPF_SHELL_ADDED=one two\n"), std::string::npos) << output;
    EXPECT_NE(output.find("\nPF_SHELL_REPLACED=after\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("PF_SHELL_REPLACED=before"), std::string::npos) << output;
    EXPECT_NE(output.find("PATH="), std::string::npos) << "the rest is kept";
}

// The bounded waits: a program that stays silent and running is waited
// for no longer than asked, and one that speaks and ends is seen at once.
TEST(ShellTest, BoundedWaitsForOutputAndForTheEnd)
{
    using namespace std::chrono_literals;
    pf::ChildProcess silent;
    pf::SpawnOptions options;
    options.captureOutput = true;
    ASSERT_TRUE(silent.Start({"sleep", "600"}, options));
    // The child is alive and has written nothing, so both waits must run out of time and say so.
    EXPECT_FALSE(silent.WaitForOutput(10ms));
    EXPECT_FALSE(silent.WaitFor(10ms));
    ::kill(silent.Pid(), SIGKILL);
    // 60 s is only a limit for slow machines; the wait ends as soon as the child does.
    EXPECT_TRUE(silent.WaitFor(60s));
    // A child ended by a signal reports 128 plus the signal number, as shells do: 128 + 9 = 137.
    EXPECT_EQ(silent.Wait(), 128 + SIGKILL);

    pf::ChildProcess speaking;
    ASSERT_TRUE(speaking.Start({"echo", "done"}, options));
    EXPECT_TRUE(speaking.WaitForOutput(60s));
    EXPECT_EQ(RunAndCapture(speaking), "done\n");
    // The output has been read to its end, but the process may take a moment longer to finish,
    // hence a wait of its own.
    EXPECT_TRUE(speaking.WaitFor(60s));
    EXPECT_EQ(speaking.Wait(), 0);
}

TEST(ShellTest, AProgramThatCannotStartIsReported)
{
    pf::ChildProcess process;
    EXPECT_FALSE(process.Start({"/no/such/program"}));
    EXPECT_FALSE(process.IsStarted());
    // Without a child there is no exit code, and -1 cannot be mistaken for one.
    EXPECT_EQ(process.Wait(), -1);
    EXPECT_FALSE(process.Start({}));
    pf::SpawnOptions options;
    // The program itself exists, so the missing folder is the one reason left for failure.
    options.workingFolder = "/no/such/folder";
    EXPECT_FALSE(process.Start({"true"}, options));
}

TEST(ShellTest, ShellOpenStartsAnExecutableWithItsParameters)
{
    const std::string dir = pf_test::ScratchDir("open");
    const std::string script = dir + "/write-args";
    // The script writes to a temporary name and renames it when done, so once args.txt exists it
    // is complete and the loop below cannot read half of it.
    pf_test::WriteFileText(script, "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/args.txt.tmp\"\n"
                      "mv \"$(dirname \"$0\")/args.txt.tmp\" \"$(dirname \"$0\")/args.txt\"\n");
    ::chmod(script.c_str(), 0755);
    // Three parameters: the quotes hold two words together, and $HOME must arrive unexpanded.
    ASSERT_TRUE(pf::ShellOpen(script, "one \"two words\" $HOME"));
    const std::string result = dir + "/args.txt";
    // ShellOpen gives back no process to wait for, so the test looks for the file, for 500 * 10 ms
    // = 5 s at most.
    for (int i = 0; i < 500 && !fs::exists(result); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(pf_test::ReadFileText(result), "one|two words|$HOME|");
    EXPECT_FALSE(pf::ShellOpen(""));
}

TEST(ShellTest, FileOperationCopiesToANameOrIntoAFolder)
{
    const std::string dir = pf_test::ScratchDir("fileop");
    pf_test::WriteFileText(dir + "/a.txt", "A");
    pf_test::WriteFileText(dir + "/b.txt", "B");
    fs::create_directories(dir + "/folder");

    // Nothing is there under the target name, so it is taken as the new file's name; the backslash
    // is converted on the way.
    EXPECT_EQ(Copy(NameList({dir + "/a.txt"}), NameList({dir + "\\renamed.txt"}), 0x94), 0);
    EXPECT_EQ(pf_test::ReadFileText(dir + "/renamed.txt"), "A");

    // The target is an existing folder, so the file goes into it under its own name.
    EXPECT_EQ(Copy(NameList({dir + "/a.txt"}), NameList({dir + "/folder"}), 0x94), 0);
    EXPECT_EQ(pf_test::ReadFileText(dir + "/folder/a.txt"), "A");

    // Several sources with one target need a folder, so the missing one is created.
    EXPECT_EQ(Copy(NameList({dir + "/a.txt", dir + "/b.txt"}), NameList({dir + "/new folder"}), 0x94), 0);
    EXPECT_EQ(pf_test::ReadFileText(dir + "/new folder/a.txt"), "A");
    EXPECT_EQ(pf_test::ReadFileText(dir + "/new folder/b.txt"), "B");

    // With FOF_MULTIDESTFILES the lists are matched by position: a.txt goes to x1 and b.txt to x2.
    EXPECT_EQ(Copy(NameList({dir + "/a.txt", dir + "/b.txt"}), NameList({dir + "/x1", dir + "/x2"}),
                   FOF_MULTIDESTFILES | FOF_NOCONFIRMATION),
              0);
    EXPECT_EQ(pf_test::ReadFileText(dir + "/x1"), "A");
    EXPECT_EQ(pf_test::ReadFileText(dir + "/x2"), "B");
}

TEST(ShellTest, FileOperationFailures)
{
    const std::string dir = pf_test::ScratchDir("fileop-fail");
    pf_test::WriteFileText(dir + "/a.txt", "A");
    pf_test::WriteFileText(dir + "/old.txt", "old");

    BOOL aborted = FALSE;
    // The target exists and FOF_NOCONFIRMATION is not given, so the copy counts as cancelled and
    // the old file stays as it was.
    EXPECT_EQ(Copy(NameList({dir + "/a.txt"}), NameList({dir + "/old.txt"}), FOF_SILENT, &aborted), ERROR_CANCELLED);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(pf_test::ReadFileText(dir + "/old.txt"), "old");
    EXPECT_EQ(Copy(NameList({dir + "/a.txt"}), NameList({dir + "/old.txt"}), 0x94, &aborted), 0);
    EXPECT_FALSE(aborted);
    EXPECT_EQ(pf_test::ReadFileText(dir + "/old.txt"), "A");

    EXPECT_EQ(Copy(NameList({dir + "/missing"}), NameList({dir + "/x"}), 0x94), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Copy(NameList({}), NameList({dir + "/x"}), 0x94), ERROR_INVALID_PARAMETER);
    // Two targets for one source do not pair up, so the request is refused.
    EXPECT_EQ(Copy(NameList({dir + "/a.txt"}), NameList({dir + "/x", dir + "/y"}), 0x94), ERROR_INVALID_PARAMETER);
    SHFILEOPSTRUCT move{};
    move.wFunc = FO_MOVE;
    EXPECT_EQ(SHFileOperation(&move), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SHFileOperation(nullptr), ERROR_INVALID_PARAMETER);
}

namespace {

// The lines of a child's report that start with the key, without it.
std::vector<std::string> ReportLines(const std::string& report, const std::string& key)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < report.size()) {
        size_t end = report.find('\n', start);
        // The last line may lack a line break; it then runs to the end of the report.
        if (end == std::string::npos)
            end = report.size();
        const std::string line = report.substr(start, end - start);
        // The space is part of the match: for the key fd, "fd 2" gives "2", while a line starting
        // with a longer word is passed over.
        if (line.rfind(key + " ", 0) == 0)
            lines.push_back(line.substr(key.size() + 1));
        start = end + 1;
    }
    return lines;
}

} // namespace

// A descriptor this process holds without O_CLOEXEC (a pipe end a library
// left inheritable) never reaches the child.
TEST(ShellTest, TheChildGetsDescriptorsZeroToTwoOnly)
{
    // Plain pipe makes both ends inheritable, which is just the situation the test needs.
    int leaked[2];
    ASSERT_EQ(::pipe(leaked), 0);
    const std::string report = pf_test::ScratchDir("fds") + "/report";
    ::setenv("PF_CHILD_REPORT", report.c_str(), 1);
    pf::ChildProcess process;
    pf::SpawnOptions options;
    options.captureOutput = true;
    // The helper program learns from PF_CHILD_REPORT, set in this process and inherited, where to
    // put its report.
    ASSERT_TRUE(process.Start({PF_SHELL_CHILD}, options));
    const std::string output = RunAndCapture(process);
    EXPECT_EQ(process.Wait(), 0);
    ::unsetenv("PF_CHILD_REPORT");
    ::close(leaked[0]);
    ::close(leaked[1]);
    EXPECT_NE(output.find("line 9 of the child's output"), std::string::npos);
    // The two pipe ends must be missing from the list, and so must any descriptor that Start used
    // for its own purposes.
    EXPECT_EQ(ReportLines(pf_test::ReadFileText(report), "fd"), (std::vector<std::string>{"0", "1", "2"}));
}

TEST(ShellTest, OpenAddressHandsOnWebAddressesAndPlainDocuments)
{
    const std::string dir = pf_test::ScratchDir("address");
    // The blanks in the name test the percent encoding in both directions.
    const std::string text = dir + "/notes and more.txt";
    pf_test::WriteFileText(text, "x");
    ::chmod(text.c_str(), 0644);
    // Stands in for the real opener and must exist before the calls whose addresses it records.
    pf_test::RecordingOpener opener;
    for (const char* address : {"https://x.org/a?b", "HTTP://x.org", "mailto:a@b"})
        EXPECT_TRUE(pf::OpenAddress(address)) << address;
    EXPECT_TRUE(pf::OpenAddress(text));
    EXPECT_TRUE(pf::OpenAddress("file://" + dir + "/notes%20and%20more.txt"));
    const std::string uri = "file://" + fs::canonical(dir).string() + "/notes%20and%20more.txt";
    // Web addresses pass through unchanged, capitals included. The plain path and the file address
    // both end as the same encoded, link-free address, so it appears twice.
    EXPECT_EQ(opener.opened,
              (std::vector<std::string>{"https://x.org/a?b", "HTTP://x.org", "mailto:a@b", uri, uri}));
}

TEST(ShellTest, OpenAddressRefusesWhatCouldRunSomething)
{
    const std::string dir = pf_test::ScratchDir("refused");
    const std::string program = dir + "/program";
    pf_test::WriteFileText(program, "#!/bin/sh\n");
    ::chmod(program.c_str(), 0755);
    // Not executable, yet refused: a launcher can start a program whatever its permission bits
    // say.
    const std::string launcher = dir + "/app.desktop";
    pf_test::WriteFileText(launcher, "[Desktop Entry]\n");
    ::chmod(launcher.c_str(), 0644);
    // The harmless ending must not decide; what the link leads to does.
    const std::string linkToProgram = dir + "/program.txt";
    fs::create_symlink(program, linkToProgram);
    pf_test::RecordingOpener opener;
    // The rest are a folder, a missing file, schemes not on offer, a leading dash that could pass
    // for an option, a line break, an empty text, a file address naming another host and a
    // relative path.
    const std::string refused[] = {program, "file://" + program, launcher, linkToProgram, dir, dir + "/missing.txt",
        "javascript:x", "smb://h", "-h", "http://a\nb", "", "file://otherhost" + launcher, "relative.txt"};
    for (const std::string& address : refused)
        EXPECT_FALSE(pf::OpenAddress(address)) << address;
    // A refusal has to come before the opener is reached, not just show in the result.
    EXPECT_TRUE(opener.opened.empty());
}
