/*
 * Checks the parser of the program's command line, its usage text and the test of output paths
 * made before a run. One table holds argument lists that must parse, with the settings they give,
 * and another those that must fail, with the exact message. Arguments are read from left to right,
 * so an early --help or unknown option hides what follows it. Further tests cover the usage text,
 * with and without the editor, and the reasons given for a path that cannot be created.
 */
#include "shell/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestEnv.h"

namespace {

using pf::CommandLine;

// The list holds the arguments alone, without the program's name that argv would start with; an
// empty list passes a count of 0.
bool Parse(const std::vector<const char*>& args, CommandLine& line, std::string& error)
{
    return pf::ParseCommandLine(int(args.size()), args.data(), line, error);
}

TEST(CommandLine, AcceptedLines)
{
    struct Case {
        std::vector<const char*> args;
        CommandLine::Action action;
        // Also true for a row with --render-to, which sets it without --headless being given.
        bool headless;
        std::string renderTo;
        double seconds;
        std::string screenshot;
        std::string file;
        // The last three members have defaults, so a row names them only where it differs; a row
        // that sets edit must still spell out the rate and trust before it.
        int renderRate = pf::kDefaultRenderRate;
        bool trust = false;
        bool edit = false;
    };
    // The argument --screenshot=s=1.png is cut at the first equals sign only, which leaves s=1.png
    // as the value. A lone dash is a file name, and 86400 seconds, the upper limit, is still
    // taken.
    const Case cases[] = {
        {{}, CommandLine::Action::kRun, false, "", 0.0, "", ""},
        {{"x.pfe"}, CommandLine::Action::kRun, false, "", 0.0, "", "x.pfe"},
        {{"--headless", "x.pfe"}, CommandLine::Action::kRun, true, "", 0.0, "", "x.pfe"},
        {{"x.pfe", "--render-to", "o.wav", "--seconds", "2"}, CommandLine::Action::kRun, true,
         "o.wav", 2.0, "", "x.pfe"},
        {{"--seconds", "0.5", "--screenshot", "s.png"}, CommandLine::Action::kRun, false, "", 0.5,
         "s.png", ""},
        {{"-"}, CommandLine::Action::kRun, false, "", 0.0, "", "-"},
        {{"--trust", "x.pfe", "--headless"}, CommandLine::Action::kRun, true, "", 0.0, "", "x.pfe",
         pf::kDefaultRenderRate, true},
        {{"--help", "--bogus"}, CommandLine::Action::kHelp, false, "", 0.0, "", ""},
        {{"x.pfe", "--version"}, CommandLine::Action::kVersion, false, "", 0.0, "", "x.pfe"},
        {{"-h"}, CommandLine::Action::kHelp, false, "", 0.0, "", ""},
        {{"-V", "--bogus"}, CommandLine::Action::kVersion, false, "", 0.0, "", ""},
        // A value after "=", beside the one that follows.
        {{"--render-to=o.wav", "--seconds=1", "demo.pfe"}, CommandLine::Action::kRun, true, "o.wav", 1.0, "",
         "demo.pfe"},
        {{"--screenshot=s=1.png", "--seconds", "86400"}, CommandLine::Action::kRun, false, "", 86400.0,
         "s=1.png", ""},
        {{"x.pfe", "--render-to", "o.wav", "--seconds", "2", "--rate=48000"}, CommandLine::Action::kRun, true,
         "o.wav", 2.0, "", "x.pfe", 48000},
        // After "--" every argument is a FILE, "-" alone always is.
        {{"--", "--headless"}, CommandLine::Action::kRun, false, "", 0.0, "", "--headless"},
        {{"--edit", "f.pfe"}, CommandLine::Action::kRun, false, "", 0.0, "", "f.pfe", pf::kDefaultRenderRate,
         false, true},
        {{"--edit"}, CommandLine::Action::kRun, false, "", 0.0, "", "", pf::kDefaultRenderRate, false, true},
        {{"--screenshot", "p.png", "--edit", "--seconds=2", "f.pfe"}, CommandLine::Action::kRun, false, "", 2.0,
         "p.png", "f.pfe", pf::kDefaultRenderRate, false, true},
    };
    for (const Case& c : cases) {
        CommandLine line;
        std::string error;
        ASSERT_TRUE(Parse(c.args, line, error)) << error;
        EXPECT_EQ(line.action, c.action);
        // Help and version can end the parse before the rest is read, so the other settings of
        // such a row are not compared.
        if (c.action != CommandLine::Action::kRun)
            continue;
        EXPECT_EQ(line.headless, c.headless);
        EXPECT_EQ(line.renderTo, c.renderTo);
        EXPECT_EQ(line.seconds, c.seconds);
        EXPECT_EQ(line.screenshot, c.screenshot);
        EXPECT_EQ(line.file, c.file);
        EXPECT_EQ(line.renderRate, c.renderRate);
        EXPECT_EQ(line.trust, c.trust);
        EXPECT_EQ(line.edit, c.edit);
    }
}

TEST(CommandLine, RejectedLines)
{
    struct Case {
        std::vector<const char*> args;
        const char* error;
    };
    // The range of --seconds leaves out 0 and includes 86400: inf and 1e9 are numbers out of
    // range, while nan and 2s fail as no number at all. For --rate, 7999 and 192001 lie just
    // outside the two limits. Single-letter options cannot be joined, so -hV is one unknown
    // option.
    const Case cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--bogus", "--help"}, "unknown option --bogus"},
        {{"--bogus=1"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"-hV"}, "unknown option -hV"},
        {{"--seconds", "x"}, "--seconds: 'x' is not a number of seconds"},
        {{"--seconds", "nan"}, "--seconds: 'nan' is not a number of seconds"},
        {{"--seconds", "2s"}, "--seconds: '2s' is not a number of seconds"},
        {{"--seconds", "0"}, "--seconds must be above 0 and at most 86400"},
        {{"--seconds", "-1"}, "--seconds must be above 0 and at most 86400"},
        {{"--seconds", "1e9"}, "--seconds must be above 0 and at most 86400"},
        {{"--seconds=86401"}, "--seconds must be above 0 and at most 86400"},
        {{"--seconds", "inf"}, "--seconds must be above 0 and at most 86400"},
        {{"--seconds"}, "option --seconds needs a value"},
        {{"--seconds="}, "option --seconds needs a value"},
        {{"--render-to"}, "option --render-to needs a value"},
        {{"--screenshot", ""}, "option --screenshot needs a value"},
        {{"--headless=yes"}, "option --headless takes no value"},
        {{"--render-to", "o.wav"}, "--render-to needs --seconds"},
        {{"--rate", "48000"}, "--rate needs --render-to"},
        {{"--render-to", "o.wav", "--seconds", "1", "--rate", "48k"}, "--rate: '48k' is not a whole number of hertz"},
        {{"--render-to", "o.wav", "--seconds", "1", "--rate", "7999"}, "--rate must be from 8000 to 192000"},
        {{"--render-to", "o.wav", "--seconds", "1", "--rate=192001"}, "--rate must be from 8000 to 192000"},
        {{"--edit", "--render-to", "o.wav", "--seconds", "1", "f.pfe"}, "--edit and --render-to cannot go together"},
        {{"--edit=1"}, "option --edit takes no value"},
        {{"a.pfe", "b.pfe"}, "more than one FILE"},
        {{"a.pfe", "--", "b.pfe"}, "more than one FILE"},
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
    for (const char* option : {"--headless", "--render-to", "--seconds", "--rate", "--screenshot", "--trust",
                               "--edit", "--help", "-h", "--version", "-V", "FILE"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    EXPECT_EQ(usage.back(), '\n');
}

// The usage says how long a render can be: one wave file of 16-bit stereo
// holds at most 4 GiB, which is fewer seconds the higher the rate.
TEST(CommandLine, UsageSaysHowLongARenderCanBe)
{
    // A frame of 16-bit stereo is 4 bytes, so 1073741812 frames take 4294967248 bytes, 48 short of
    // 4 GiB. Divided by the rate and rounded down, that gives 24347 seconds at 44100 Hz and 5592
    // at 192000 Hz.
    const std::string usage = pf::UsageText();
    EXPECT_NE(usage.find("  --seconds N        run (or render) for N seconds, above 0 and at most 86400\n"
                         "                     (a render, one 16-bit stereo wave file of at most 4 GiB,\n"
                         "                     holds 1073741812 frames: N at most 1073741812 / HZ,\n"
                         "                     24347 at 44100 Hz, 5592 at 192000 Hz)\n"),
        std::string::npos)
        << usage;
}

// An exported application goes by its own name and is not the editor: its
// usage offers no --edit, and the option is unknown to it.
TEST(CommandLine, AProgramWithoutTheEditorNeitherOffersNorTakesEdit)
{
    const std::string usage = pf::UsageText("My Synth", false);
    // Searching backwards from position 0 can match only at the very start.
    EXPECT_EQ(usage.rfind("usage: My Synth [--headless]", 0), 0u) << usage;
    // The 16 spaces are the width of "usage: My Synth" and the blank after it, so the indent has
    // to follow the length of the name.
    EXPECT_NE(usage.find("\n                [--screenshot OUT.png]"), std::string::npos) << "aligned under the name";
    EXPECT_NE(usage.find("\n       My Synth -h | --help"), std::string::npos) << usage;
    EXPECT_EQ(usage.find("patchforge"), std::string::npos) << usage;
    EXPECT_EQ(usage.find("--edit"), std::string::npos) << usage;
    CommandLine line;
    std::string error;
    const std::vector<const char*> edit = {"--edit", "f.pfe"};
    // The last argument takes the editor away; the other options must go on working without it, as
    // the second parse shows.
    EXPECT_FALSE(pf::ParseCommandLine(int(edit.size()), edit.data(), line, error, false));
    EXPECT_EQ(error, "unknown option --edit");
    const std::vector<const char*> run = {"--seconds", "1", "f.pfe"};
    EXPECT_TRUE(pf::ParseCommandLine(int(run.size()), run.data(), line, error, false)) << error;
}

// A run checks that it can write its screenshot before it starts.
TEST(CommandLine, OutputsThatCannotBeCreatedSayWhy)
{
    const std::string dir = pf_test::ScratchDir("command-line");
    // This file serves twice, as an output that already exists and as a parent that is not a
    // folder.
    pf_test::WriteFileText(dir + "/file", "x");
    struct Case {
        std::string path;
        const char* reason; // null: can be created
    };
    const Case cases[] = {
        {dir + "/new.png", nullptr},
        {dir + "/file", nullptr}, // replaced at the end
        {"relative-in-the-working-folder.png", nullptr},
        {dir + "/missing/s.png", "No such file or directory"},
        {dir + "/file/s.png", "Not a directory"},
        {dir, "Is a directory"},
        {"", "No such file or directory"},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_EQ(pf::CanCreateFile(c.path, reason), c.reason == nullptr) << c.path;
        // A path that can be created must leave the reason empty.
        EXPECT_EQ(reason, c.reason ? c.reason : "") << c.path;
    }
}

} // namespace
