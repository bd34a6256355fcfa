// scripts/run.sh builds the target pf_run_files; every tool the README tells
// the reader to run from build/tools must be among the programs that target
// builds, as ninja's build graph of this build folder says.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>

#include "support/TestEnv.h"

namespace {

std::string OutputOf(const std::string& command)
{
    std::string output;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
            output.append(chunk, n);
        ::pclose(pipe);
    }
    return output;
}

// "build/tools/NAME" as the README writes them, without "build/".
std::set<std::string> ToolsTheReadmeNames()
{
    const std::string readme = pf_test::ReadFileText(PF_SOURCE_DIR "/README.md");
    const std::regex tool(R"(build/(tools/[A-Za-z0-9_]+))");
    std::set<std::string> tools;
    const std::sregex_iterator end;
    for (auto it = std::sregex_iterator(readme.begin(), readme.end(), tool); it != end; ++it)
        tools.insert((*it)[1].str());
    return tools;
}

TEST(RunScript, BuildsEveryToolTheReadmeNames)
{
    const std::string script = pf_test::ReadFileText(PF_SOURCE_DIR "/scripts/run.sh");
    EXPECT_NE(script.find("pf_build \"$ROOT/build\" pf_run_files"), std::string::npos);
    if (pf_test::ReadFileText(PF_BUILD_DIR "/build.ninja").empty())
        GTEST_SKIP() << "not a ninja build";
    const std::set<std::string> tools = ToolsTheReadmeNames();
    ASSERT_FALSE(tools.empty()) << "the README names no tool";
    // The target's inputs, one to a line after four spaces.
    const std::string inputs = OutputOf("ninja -C '" PF_BUILD_DIR "' -t query pf_run_files 2>&1");
    for (const std::string& tool : tools)
        EXPECT_NE(inputs.find("\n    " + tool + "\n"), std::string::npos) << tool << " is not built:\n" << inputs;
}

} // namespace
