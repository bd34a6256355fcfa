#include "exe/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pf::CommandLine;

bool Parse(const std::vector<const char*>& args, CommandLine& line, std::string& error)
{
    return pf::ParseCommandLine(int(args.size()), args.data(), line, error);
}

TEST(CommandLine, AcceptedLines)
{
    struct Case {
        std::vector<const char*> args;
        CommandLine::Action action;
        bool headless;
        std::string renderTo;
        double seconds;
        std::string screenshot;
        std::string file;
        bool trust = false;
    };
    const Case cases[] = {
        {{}, CommandLine::Action::kRun, false, "", 0.0, "", ""},
        {{"x.pfe"}, CommandLine::Action::kRun, false, "", 0.0, "", "x.pfe"},
        {{"--headless", "x.pfe"}, CommandLine::Action::kRun, true, "", 0.0, "", "x.pfe"},
        {{"x.pfe", "--render-to", "o.wav", "--seconds", "2"}, CommandLine::Action::kRun, true,
         "o.wav", 2.0, "", "x.pfe"},
        {{"--seconds", "0.5", "--screenshot", "s.png"}, CommandLine::Action::kRun, false, "", 0.5,
         "s.png", ""},
        {{"-"}, CommandLine::Action::kRun, false, "", 0.0, "", "-"},
        {{"--trust", "x.pfe", "--headless"}, CommandLine::Action::kRun, true, "", 0.0, "", "x.pfe", true},
        {{"--help", "--bogus"}, CommandLine::Action::kHelp, false, "", 0.0, "", ""},
        {{"x.pfe", "--version"}, CommandLine::Action::kVersion, false, "", 0.0, "", "x.pfe"},
    };
    for (const Case& c : cases) {
        CommandLine line;
        std::string error;
        ASSERT_TRUE(Parse(c.args, line, error)) << error;
        EXPECT_EQ(line.action, c.action);
        if (c.action != CommandLine::Action::kRun)
            continue;
        EXPECT_EQ(line.headless, c.headless);
        EXPECT_EQ(line.renderTo, c.renderTo);
        EXPECT_EQ(line.seconds, c.seconds);
        EXPECT_EQ(line.screenshot, c.screenshot);
        EXPECT_EQ(line.file, c.file);
        EXPECT_EQ(line.trust, c.trust);
    }
}

TEST(CommandLine, RejectedLines)
{
    struct Case {
        std::vector<const char*> args;
        const char* error;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--bogus", "--help"}, "unknown option --bogus"},
        {{"--seconds", "x"}, "--seconds: 'x' is not a number of seconds"},
        {{"--seconds", "0"}, "--seconds: '0' is not a number of seconds"},
        {{"--seconds", "-1"}, "--seconds: '-1' is not a number of seconds"},
        {{"--seconds", "nan"}, "--seconds: 'nan' is not a number of seconds"},
        {{"--seconds", "2s"}, "--seconds: '2s' is not a number of seconds"},
        {{"--seconds", "86401"}, "--seconds: '86401' is not a number of seconds"},
        {{"--seconds"}, "option --seconds needs a value"},
        {{"--render-to"}, "option --render-to needs a value"},
        {{"--screenshot", ""}, "option --screenshot needs a value"},
        {{"--render-to", "o.wav"}, "--render-to needs --seconds"},
        {{"a.pfe", "b.pfe"}, "more than one FILE"},
    };
    for (const Case& c : cases) {
        CommandLine line;
        std::string error;
        EXPECT_FALSE(Parse(c.args, line, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST(CommandLine, UsageNamesEveryOption)
{
    const std::string usage = pf::UsageText();
    for (const char* option : {"--headless", "--render-to", "--seconds", "--screenshot", "--trust", "--help",
                               "--version", "FILE"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    EXPECT_EQ(usage.back(), '\n');
}

} // namespace
