// patchforge --edit on a real X display (a private Xvfb server): the editor
// frame on the demo schematic, its picture saved at the end of the run; on a
// file still to be made, a new schematic that Ctrl+S saves there; the frame
// closed in order however the run ends.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdiplus/Image.h"
#include "support/ProgramRun.h"
#include "platform/window/xvfb/XvfbSupport.h"
#include "support/Golden.h"
#include "support/TestEnv.h"

namespace {

// Generous for a loaded machine: nothing here is timed.
constexpr int kRunMs = 60000;

class PatchforgeEditXvfb : public pf_test::DisplaySuite {
protected:
    void SetUp() override
    {
        DisplaySuite::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The editor reads the user's settings: without an install folder
        // the program would ask for one in a message box.
        m_dir = pf_test::ScratchDir("patchforge-edit-xvfb");
        pf_test::SetInstallFolder(m_dir);
    }

    std::string m_dir;

};


TEST_F(PatchforgeEditXvfb, TheDemoOpensInTheEditorAndItsPictureShowsItsComponents)
{
    if (!pf_test::HaveProgram("xdotool"))
        GTEST_SKIP() << "xdotool missing";
    const std::string shot = m_dir + "/p.png";
    pf_test::Program program;
    ASSERT_TRUE(program.Start({PF_PATCHFORGE, "--edit", PF_DEMO_SCHEMATIC, "--screenshot", shot, "--seconds", "2"}));
    // Without an audio device the program says it plays silently, in a
    // box that waits for the user: Return answers it.
    ASSERT_TRUE(pf_test::PollUntil(
        [&] {
            if (program.Poll())
                return true;
            pf_test::RunProgram({"xdotool", "key", "Return"});
            return false;
        },
        kRunMs));
    ASSERT_EQ(program.Status(), 0) << program.Err();
    const std::vector<uint8_t> bytes = pf_test::ReadFileBytes(shot);
    ASSERT_FALSE(bytes.empty());
    const Gdiplus::Bitmap picture(std::vector<BYTE>(bytes.begin(), bytes.end()));
    EXPECT_TRUE(pf_test::MatchesGoldenImage(picture, "exe/edit-mode-demo", pf_test::kTextPixelShare));
}

TEST_F(PatchforgeEditXvfb, AFileStillToBeMadeIsANewSchematicThatSaveWritesThere)
{
    if (!pf_test::HaveProgram("xdotool"))
        GTEST_SKIP() << "xdotool missing";
    const std::string schematic = m_dir + "/fresh.pfe";
    pf_test::Program program;
    ASSERT_TRUE(program.Start({PF_PATCHFORGE, "--edit", schematic, "--seconds", "600"}));
    std::string window;
    ASSERT_TRUE(pf_test::PollUntil(
        [&] {
            if (pf_test::RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^fresh.pfe - Patchforge Editor$"},
                    &window) == 0 && !window.empty())
                return true;
            return program.Poll();
        },
        kRunMs));
    ASSERT_FALSE(program.Poll()) << program.Err();
    window = window.substr(0, window.find('\n'));
    EXPECT_TRUE(pf_test::ReadFileBytes(schematic).empty()) << "nothing is written before Save";
    ASSERT_EQ(pf_test::RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "ctrl+s"}), 0);
    EXPECT_TRUE(pf_test::PollUntil([&] { return !pf_test::ReadFileBytes(schematic).empty(); }, kRunMs))
        << "Save wrote nothing: " << program.Err();
    program.Signal(SIGTERM);
    ASSERT_TRUE(program.Wait(kRunMs));
    EXPECT_EQ(program.Status(), 0) << program.Err();
    // What was saved is a schematic the program runs.
    const auto [status, output] = pf_test::RunProgram(PF_PATCHFORGE, {"--headless", "--seconds", "0.2", schematic});
    EXPECT_EQ(status, 0) << output;
}

// The first visible window of the program whose name matches the pattern;
// empty when there is none.
std::string VisibleWindowOf(const pf_test::Program& program, const std::string& pattern)
{
    std::string out;
    if (pf_test::RunProgram({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                                std::to_string(program.Pid()), "--name", pattern},
            &out)
        != 0)
        return std::string();
    return out.substr(0, out.find('\n'));
}

// A module panel drawn down the links of its GUI output
// (editor-close-abort.pfe) is drawn again as the editor closes: the
// schematic window loses the focus on its way out. The run ends by its
// seconds and by SIGTERM outside any event, or from the File menu inside
// one; each time the program ends in order, where a graph walk without the
// graph mutex would abort it. The load says in a box that two of the file's
// links cannot be made: Return answers it.
TEST_F(PatchforgeEditXvfb, TheEditorClosesInOrderHoweverTheRunEnds)
{
    if (!pf_test::HaveProgram("xdotool"))
        GTEST_SKIP() << "xdotool missing";
    const std::string schematic
        = std::filesystem::absolute(pf_test::FixturesDir() + "/exe/editor-close-abort.pfe").string();
    enum class End { kSeconds, kSigterm, kFileExit, kNewThenSigterm };
    const struct {
        const char* name;
        End end;
    } cases[] = {
        {"its seconds", End::kSeconds},
        {"SIGTERM", End::kSigterm},
        {"File, Exit", End::kFileExit},
        // The run's end reads the device the document plays on: the new
        // document's, not the one New let go.
        {"New, then SIGTERM", End::kNewThenSigterm},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pf_test::Program program;
        ASSERT_TRUE(program.Start(
            {PF_PATCHFORGE, "--edit", schematic, "--seconds", c.end == End::kSeconds ? "2" : "600"}));
        // The load's box comes once the editor shows: the editor, once the
        // box has been answered.
        std::string editor;
        bool answered = false;
        ASSERT_TRUE(pf_test::PollUntil(
            [&] {
                if (program.Poll())
                    return true;
                const std::string box = VisibleWindowOf(program, "^Patchforge$");
                if (!box.empty()) {
                    answered
                        = pf_test::RunProgram({"xdotool", "windowfocus", "--sync", box, "key", "Return"}) == 0
                        || answered;
                    return false;
                }
                if (answered)
                    editor = VisibleWindowOf(program, "^editor-close-abort.pfe - Patchforge Editor$");
                return !editor.empty();
            },
            kRunMs));
        if (c.end == End::kNewThenSigterm) {
            ASSERT_EQ(pf_test::RunProgram({"xdotool", "windowfocus", "--sync", editor, "key", "ctrl+n"}), 0);
            ASSERT_TRUE(pf_test::PollUntil(
                [&] { return program.Poll() || !VisibleWindowOf(program, "^Untitled - Patchforge Editor$").empty(); },
                kRunMs));
        }
        if (c.end == End::kSigterm || c.end == End::kNewThenSigterm) {
            ASSERT_FALSE(program.Poll()) << program.Err();
            program.Signal(SIGTERM);
        } else if (c.end == End::kFileExit) {
            ASSERT_FALSE(program.Poll()) << program.Err();
            ASSERT_EQ(pf_test::RunProgram(
                          {"xdotool", "windowfocus", "--sync", editor, "key", "--delay", "60", "alt+f"}),
                0);
            ASSERT_EQ(pf_test::RunProgram({"xdotool", "key", "--delay", "60", "End", "Return"}), 0);
        }
        ASSERT_TRUE(program.Wait(kRunMs)) << "the program did not end";
        EXPECT_EQ(program.Status(), 0) << program.Err();
    }
}

} // namespace
