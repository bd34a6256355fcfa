// scripts/bench-paired.sh costs a newcomer minutes of builds and leaves
// worktrees beside the clone, so it tells how to run it before it does
// anything: --help prints its command line and every option it takes, what
// a run costs, where its worktrees go and which way a ratio reads, and
// exits having installed, built and made nothing. docs/PERFORMANCE.md gives
// the same command lines.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/TestEnv.h"

namespace {

const std::string kScript = PF_SOURCE_DIR "/scripts/bench-paired.sh";

// The options the script's parser takes: "    --rounds)", "    -h | --help)".
std::set<std::string> ParsedOptions()
{
    const std::string script = pf_test::ReadFileText(kScript);
    const std::regex option(R"(\n +(-[-a-z]+)(?: \| (--[-a-z]+))?\))");
    std::set<std::string> options;
    for (auto it = std::sregex_iterator(script.begin(), script.end(), option); it != std::sregex_iterator(); ++it)
        for (size_t group = 1; group < it->size(); ++group)
            if ((*it)[group].matched)
                options.insert((*it)[group].str());
    return options;
}

// The lines of the text that run the script ("  scripts/bench-paired.sh ...").
std::set<std::string> CommandLines(const std::string& text)
{
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("scripts/bench-paired.sh ");
        if (at != std::string::npos && line.find_first_not_of(' ') == at && line.find('[') == std::string::npos)
            lines.insert(line.substr(at, line.find("  #", at) - at));
    }
    return lines;
}

TEST(BenchPairedScript, HelpTellsHowToRunItCostsWhereItWritesAndHowARatioReads)
{
    // What a run goes on to use, each in front of the real one and
    // leaving a mark when used.
    const std::string stubs = pf_test::ScratchDir("bench-paired-stubs");
    const std::string used = stubs + "/used";
    for (const char* tool : {"apt-get", "dpkg", "dpkg-query", "sudo", "git", "cmake", "ninja", "valgrind", "taskset",
                             "python3", "mktemp"}) {
        pf_test::WriteFileText(stubs + "/" + tool, "#!/bin/sh\necho \"$0 $*\" >>'" + used + "'\nexit 1\n");
        ASSERT_EQ(pf_test::RunShellCommand("chmod +x '" + stubs + "/" + tool + "'").first, 0);
    }
    for (const char* asked : {"--help", "-h"}) {
        SCOPED_TRACE(asked);
        const auto [status, help] = pf_test::RunShellCommand("PATH='" + stubs + "':\"$PATH\" /bin/bash '" + kScript +
                                                             "' --rounds 3 " + asked + " 2>&1");
        EXPECT_EQ(status, 0) << help;
        EXPECT_EQ(pf_test::ReadFileText(used), "") << "the help installed, built or made something";
        EXPECT_NE(help.find("scripts/bench-paired.sh [options] [commit...]"), std::string::npos) << help;
        for (const std::string& option : ParsedOptions())
            EXPECT_TRUE(help.find(" " + option + " ") != std::string::npos ||
                        help.find(" " + option + ",") != std::string::npos)
                << option << " is not in the help:\n" << help;
        EXPECT_NE(help.find("10-30 minutes"), std::string::npos) << "the cost of a first run";
        EXPECT_NE(help.find("<clone>/../heads/<sha>"), std::string::npos) << "where the worktrees go";
        EXPECT_NE(help.find("below 1.00 A is faster"), std::string::npos) << "which way a ratio reads";
        EXPECT_EQ(help.find("#"), std::string::npos) << "the comment's marks are left out:\n" << help;
    }

    const std::string help = pf_test::RunShellCommand("/bin/bash '" + kScript + "' --help").second;
    const std::string performance = pf_test::ReadFileText(PF_SOURCE_DIR "/docs/PERFORMANCE.md");
    const std::set<std::string> examples = CommandLines(help);
    ASSERT_FALSE(examples.empty()) << help;
    for (const std::string& example : examples)
        EXPECT_NE(performance.find(example), std::string::npos) << example << " is not in docs/PERFORMANCE.md";
    for (const char* told : {"scripts/bench-paired.sh --help", "10-30 minutes", "../heads/<sha>", "Below 1.00"})
        EXPECT_NE(performance.find(told), std::string::npos) << told << " is not in docs/PERFORMANCE.md";
}

} // namespace
