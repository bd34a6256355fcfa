// The scripts install packages through scripts/common.sh's pf_apt_get. While
// another package install holds apt's locks (a new machine's automatic
// updates in its first minutes) it says once that it waits and tries again,
// up to PF_APT_WAIT_SECONDS; any other failure stands at once. Run here
// against an apt-get of the test's own, first in PATH, that answers as apt
// does when its lock is taken: "E: Could not get lock ..." and status 100.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>

#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

struct AptRun {
    int status = -1;
    std::string out;
    std::string err;
};

class PackageInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = pf_test::ScratchDir("package-install");
        fs::create_directories(m_dir + "/bin");
        // Answers as apt-get with its lock taken for as many calls as the
        // file "locked" says, then as "answer" says; notes each call's
        // arguments and whether it was asked for no questions.
        WriteProgram("apt-get",
            "n=$(cat \"$PF_FAKE/calls\" 2>/dev/null || echo 0); echo $((n + 1)) > \"$PF_FAKE/calls\"\n"
            "echo \"$DEBIAN_FRONTEND $*\" >> \"$PF_FAKE/arguments\"\n"
            "if [ \"$n\" -lt \"$(cat \"$PF_FAKE/locked\")\" ]; then\n"
            "  echo 'E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)' "
            ">&2\n"
            "  echo 'E: Unable to lock directory /var/lib/apt/lists/' >&2\n"
            "  exit 100\n"
            "fi\n"
            "case \"$(cat \"$PF_FAKE/answer\")\" in\n"
            "  ok) echo 'Reading package lists...'; exit 0 ;;\n"
            "  *) echo 'E: Unable to locate package nosuch' >&2; exit 100 ;;\n"
            "esac\n");
        // Where the test does not run as root, pf_apt_get asks sudo.
        WriteProgram("sudo", "exec \"$@\"\n");
    }

    void WriteProgram(const std::string& name, const std::string& body)
    {
        const std::string path = m_dir + "/bin/" + name;
        pf_test::WriteFileText(path, "#!/bin/sh\n" + body);
        fs::permissions(path, fs::perms::owner_all);
    }

    // pf_apt_get update -qq, apt's lock taken for `locked` calls.
    AptRun AptGet(int locked, const char* answer, int waitSeconds)
    {
        pf_test::WriteFileText(m_dir + "/locked", std::to_string(locked));
        pf_test::WriteFileText(m_dir + "/answer", answer);
        fs::remove(m_dir + "/calls");
        fs::remove(m_dir + "/arguments");
        const std::string command = "PF_FAKE='" + m_dir + "' PATH='" + m_dir
            + "/bin':\"$PATH\" PF_APT_WAIT_SECONDS=" + std::to_string(waitSeconds)
            + " bash -c 'source \"$1\" && pf_apt_get update -qq' _ '" PF_SOURCE_DIR "/scripts/common.sh' 2>'"
            + m_dir + "/err'";
        AptRun run;
        std::tie(run.status, run.out) = pf_test::RunShellCommand(command);
        run.err = pf_test::ReadFileText(m_dir + "/err");
        return run;
    }
    int Calls() const { return std::stoi(pf_test::ReadFileText(m_dir + "/calls")); }
    std::string Arguments() const { return pf_test::ReadFileText(m_dir + "/arguments"); }

    std::string m_dir;
};

// The line that says the scripts wait.
std::string Waiting(const std::string& span)
{
    return "Waiting for another package install to finish (up to " + span + ")...\n";
}

TEST_F(PackageInstall, AnotherInstallIsWaitedForAndSaidSoOnce)
{
    const struct {
        const char* name;
        int locked;
        const char* answer;
        int waitSeconds;
        int status;
        int calls; // -1: as many as the wait allows, more than one
        bool waiting;
        const char* error; // what stderr holds; "" for nothing
    } cases[] = {
        {"no other install", 0, "ok", 300, 0, 1, false, ""},
        {"another install for two tries", 2, "ok", 300, 0, 3, true, ""},
        {"another install longer than the wait", 1000, "ok", 3, 100, -1, true, "E: Could not get lock"},
        {"a failure of another kind", 0, "fail", 300, 100, 1, false, "E: Unable to locate package nosuch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AptRun run = AptGet(c.locked, c.answer, c.waitSeconds);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.calls >= 0)
            EXPECT_EQ(Calls(), c.calls);
        else
            EXPECT_GT(Calls(), 1);
        const std::string waiting
            = c.waiting ? Waiting(c.waitSeconds == 300 ? "5 minutes" : "3 seconds") : "";
        EXPECT_EQ(run.out, waiting + (c.status == 0 ? "Reading package lists...\n" : ""));
        if (*c.error)
            EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        else
            EXPECT_EQ(run.err, "");
        // No questions; the first try takes no lock that is held, and the
        // tries after it wait for dpkg's lock in apt-get too, as long as
        // the wait has left.
        std::istringstream calls(Arguments());
        std::string first;
        std::getline(calls, first);
        EXPECT_EQ(first, "noninteractive -o DPkg::Lock::Timeout=0 update -qq");
        for (std::string call; std::getline(calls, call);) {
            int timeout = -1;
            ASSERT_EQ(
                std::sscanf(call.c_str(), "noninteractive -o DPkg::Lock::Timeout=%d update -qq", &timeout), 1)
                << call;
            EXPECT_LE(timeout, c.waitSeconds);
            if (c.waitSeconds == 300) {
                EXPECT_GT(timeout, 0);
            }
        }
    }
}

} // namespace
