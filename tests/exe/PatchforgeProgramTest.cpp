// The patchforge program run as a user runs it: started by posix_spawn with
// no display and private settings, its exit code and output checked.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "exe/CommandLine.h"
#include "platform/win32/Shell.h"
#include "support/ProgramRun.h"
#include "support/TestEnv.h"

namespace {

using pf_test::RunProgram;

class PatchforgeProgram : public ::testing::Test {
protected:
    void SetUp() override { m_dir = pf_test::ScratchDir("patchforge"); }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    std::string m_dir;
};

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST_F(PatchforgeProgram, HelpVersionAndBadCommandLines)
{
    struct Case {
        std::vector<std::string> arguments;
        int exit;
        const char* output;
    };
    const Case cases[] = {
        {{"--help"}, pf::kExitDone, "usage: patchforge"},
        {{"--version"}, pf::kExitDone, "patchforge " PF_VERSION},
        {{"--seconds", "x"}, pf::kExitUsage, "usage: patchforge"},
        {{"--bogus"}, pf::kExitUsage, "patchforge: unknown option --bogus\nusage:"},
        {{"--render-to", "o.wav"}, pf::kExitUsage, "--render-to needs --seconds"},
    };
    for (const Case& c : cases) {
        const auto [status, output] = RunProgram(PF_PATCHFORGE, c.arguments);
        EXPECT_EQ(status, c.exit) << c.arguments[0];
        EXPECT_TRUE(Contains(output, c.output)) << output;
    }
}

TEST_F(PatchforgeProgram, FilesThatCannotBeRunCreateNoOutput)
{
    const std::string wav = Path("o.wav");
    const std::vector<uint8_t> demo = pf_test::ReadFileBytes(PF_DEMO_SCHEMATIC);
    ASSERT_GT(demo.size(), 16u);
    pf_test::WriteFileBytes(Path("half.pfe"), demo.data(), demo.size() / 2);
    std::string noise(1024, '\0');
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);
    pf_test::WriteFileText(Path("noise.pfe"), noise);

    struct Case {
        std::string file;
        bool existingOutput;
        int exit;
        std::string message;
    };
    const Case cases[] = {
        {Path("missing.pfe"), false, pf::kExitCannotOpen,
         "patchforge: cannot open '" + Path("missing.pfe") + "': No such file or directory"},
        {m_dir, false, pf::kExitCannotOpen, "patchforge: cannot open '" + m_dir + "': Is a directory"},
        {Path("half.pfe"), true, pf::kExitNotReadable,
         "patchforge: '" + Path("half.pfe") + "' is not a readable schematic: "},
        {Path("noise.pfe"), true, pf::kExitNotReadable,
         "patchforge: '" + Path("noise.pfe") + "' is not a readable schematic: "},
    };
    for (const Case& c : cases) {
        std::remove(wav.c_str());
        if (c.existingOutput)
            pf_test::WriteFileText(wav, "earlier render");
        const auto [status, output] =
            RunProgram(PF_PATCHFORGE, {c.file, "--render-to", wav, "--seconds", "1"});
        EXPECT_EQ(status, c.exit) << c.file;
        EXPECT_TRUE(Contains(output, c.message)) << output;
        if (c.existingOutput)
            EXPECT_EQ(pf_test::ReadFileText(wav), "earlier render");
        else
            EXPECT_TRUE(pf_test::ReadFileBytes(wav).empty());
    }
}

TEST_F(PatchforgeProgram, RenderToAFolderThatDoesNotExistIsNotCompleted)
{
    const auto [status, output] = RunProgram(
        PF_PATCHFORGE, {PF_DEMO_SCHEMATIC, "--render-to", "/nonexistent/o.wav", "--seconds", "1"});
    EXPECT_EQ(status, pf::kExitRenderFailed);
    EXPECT_TRUE(Contains(output, "patchforge: render to '/nonexistent/o.wav' not completed")) << output;
}

TEST_F(PatchforgeProgram, HeadlessRunsEndAfterTheirSecondsWithAScreenshot)
{
    const std::string png = Path("start.png");
    const auto [status, output] =
        RunProgram(PF_PATCHFORGE, {"--headless", "--seconds", "0.2", "--screenshot", png});
    EXPECT_EQ(status, pf::kExitDone) << output;
    const std::vector<uint8_t> bytes = pf_test::ReadFileBytes(png);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes[1], 'P');
    EXPECT_EQ(bytes[2], 'N');
    EXPECT_EQ(bytes[3], 'G');
}

TEST_F(PatchforgeProgram, TheDemoProgramRunsItsPackage)
{
    const auto [status, output] = RunProgram(PF_DEMO_PROGRAM, {"--seconds", "0.2"});
    EXPECT_EQ(status, pf::kExitDone) << output;
    EXPECT_FALSE(Contains(output, "damaged")) << output;
}

TEST_F(PatchforgeProgram, SigtermEndsAHeadlessRunInOrder)
{
    pf::ChildProcess child;
    ASSERT_TRUE(child.Start({PF_PATCHFORGE, PF_DEMO_SCHEMATIC, "--headless", "--seconds", "60"}));
    // Long enough for the program to have started its loop; a signal that
    // came earlier would end it by the signal (128 + 15) instead.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(::kill(child.Pid(), SIGTERM), 0);
    EXPECT_EQ(child.Wait(), pf::kExitDone);
}

} // namespace
