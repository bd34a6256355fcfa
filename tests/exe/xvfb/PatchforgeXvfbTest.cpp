// The patchforge program on a real X display: a private Xvfb server per
// test, the program started with DISPLAY set and its window found with
// xdotool.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gdiplus/Image.h"
#include "platform/mfc/File.h"
#include "platform/window/xvfb/XvfbSupport.h"
#include "support/Golden.h"
#include "support/TestEnv.h"

namespace {

using pf_test::Program;
using pf_test::XvfbServer;

class PatchforgeXvfb : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!pf_test::HaveProgram("Xvfb") || !pf_test::HaveProgram("xdotool"))
            GTEST_SKIP() << "Xvfb or xdotool missing";
        std::string error;
        ASSERT_TRUE(m_server.Start(error)) << error;
        m_dir = pf_test::ScratchDir("patchforge-xvfb");
    }

    // The program's top-level window, found by its process.
    static std::string WindowOf(int pid)
    {
        std::string out;
        const int status = pf_test::RunProgram(
            {"xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(pid)}, &out);
        if (status != 0)
            return std::string();
        return out.substr(0, out.find('\n'));
    }

    static std::unique_ptr<Gdiplus::Bitmap> LoadPng(const std::string& path)
    {
        const std::vector<uint8_t> bytes = pf_test::ReadFileBytes(path);
        if (bytes.empty())
            return nullptr;
        return std::make_unique<Gdiplus::Bitmap>(std::vector<BYTE>(bytes.begin(), bytes.end()));
    }

    XvfbServer m_server;
    std::string m_dir;
};

TEST_F(PatchforgeXvfb, TheStartPictureFillsTheClientArea)
{
    const std::string shot = m_dir + "/start.png";
    Program program;
    ASSERT_TRUE(program.Start({PF_PATCHFORGE, "--seconds", "2", "--screenshot", shot}));
    EXPECT_FALSE(WindowOf(program.Pid()).empty());
    ASSERT_TRUE(program.Wait());
    EXPECT_EQ(program.Status(), 0) << program.Err();
    std::unique_ptr<Gdiplus::Bitmap> picture = LoadPng(shot);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(pf_test::MatchesGoldenImage(*picture, "exe/start-picture"));
}

} // namespace
