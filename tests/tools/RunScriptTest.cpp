// scripts/run.sh builds the target pf_run_files; every tool the README tells
// the reader to run from build/tools, and every file it names in
// build/examples, must be among what that target builds, as ninja's build
// graph of this build folder says.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestEnv.h"

namespace {

// "build/tools/NAME" and "build/examples/NAME" as the README writes them,
// without "build/".
std::set<std::string> BuiltFilesTheReadmeNames()
{
    const std::string readme = pf_test::ReadFileText(PF_SOURCE_DIR "/README.md");
    const std::regex path(R"(build/((?:tools|examples)/[A-Za-z0-9_.-]*[A-Za-z0-9_-]))");
    std::set<std::string> files;
    const std::sregex_iterator end;
    for (auto it = std::sregex_iterator(readme.begin(), readme.end(), path); it != end; ++it)
        files.insert((*it)[1].str());
    return files;
}

// Everything the target depends on in ninja's graph, however deep, but the
// sources (absolute paths); its direct inputs first.
std::set<std::string> BuiltFor(const std::string& target)
{
    std::set<std::string> seen;
    std::vector<std::string> next{target};
    while (!next.empty()) {
        std::string command = "ninja -C '" PF_BUILD_DIR "' -t query";
        for (const std::string& node : next)
            command += " '" + node + "'";
        next.clear();
        // Per node: "NODE:", "  input: RULE", the inputs indented by four
        // (implicit ones after "| ", order-only ones after "|| "), then
        // "  outputs:" and the nodes built from it.
        std::istringstream lines(pf_test::RunShellCommand(command + " 2>&1").second);
        bool inputs = false;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("  input:", 0) == 0 || line.rfind("  outputs:", 0) == 0) {
                inputs = line.rfind("  input:", 0) == 0;
                continue;
            }
            if (!inputs || line.rfind("    ", 0) != 0)
                continue;
            const size_t at = line.find_first_not_of("| ", 4);
            if (at == std::string::npos || line[at] == '/')
                continue;
            const std::string node = line.substr(at);
            if (seen.insert(node).second)
                next.push_back(node);
        }
    }
    return seen;
}

TEST(RunScript, BuildsEveryToolAndExampleTheReadmeNames)
{
    const std::string script = pf_test::ReadFileText(PF_SOURCE_DIR "/scripts/run.sh");
    EXPECT_NE(script.find("pf_build \"$ROOT/build\" pf_run_files"), std::string::npos);
    if (pf_test::ReadFileText(PF_BUILD_DIR "/build.ninja").empty())
        GTEST_SKIP() << "not a ninja build";
    const std::set<std::string> files = BuiltFilesTheReadmeNames();
    ASSERT_NE(files.count("tools/pf_wavcheck"), 0u) << "the README names no tool";
    ASSERT_NE(files.count("examples/patchforge-panel"), 0u) << "the README names no example";
    const std::set<std::string> built = BuiltFor("pf_run_files");
    ASSERT_NE(built.count("patchforge"), 0u) << "ninja's graph could not be read";
    for (const std::string& file : files)
        EXPECT_NE(built.count(file), 0u) << file << " is not built by scripts/run.sh";
}

} // namespace
