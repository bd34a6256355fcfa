// The editor frame on a real X display (a private Xvfb server): the start-up
// patchforge --edit runs, in this process, on the demo schematic; the frame
// shows what the off-screen suite's picture shows.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/ProgramServices.h"
#include "platform/window/TestDriver.h"
#include "platform/window/xvfb/XvfbSupport.h"
#include "support/EditorHost.h"
#include "support/Golden.h"
#include "support/TestEnv.h"

namespace {

constexpr int kShowMs = 30000;

class SchematicWndXvfb : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_display.Start();
        s_services = std::make_unique<pf::ProgramServices>(pf::ProgramSources());
    }
    static void TearDownTestSuite()
    {
        s_services.reset();
        s_display.Stop();
    }
    void SetUp() override
    {
        if (!pf_test::HaveProgram("Xvfb"))
            GTEST_SKIP() << "Xvfb missing";
        ASSERT_EQ(s_display.Problem(), "");
        // The editor reads the user's settings: without an install folder
        // they would ask for one in a message box.
        pf_test::SetInstallFolder(pf_test::ScratchDir("schematic-wnd-xvfb"));
    }

    static pf_test::SuiteDisplay s_display;
    static std::unique_ptr<pf::ProgramServices> s_services;
};

pf_test::SuiteDisplay SchematicWndXvfb::s_display;
std::unique_ptr<pf::ProgramServices> SchematicWndXvfb::s_services;

TEST_F(SchematicWndXvfb, TheEditorFrameOnTheDemoShowsWhatItShowsOffScreen)
{
    pf_test::EditorHost host(PF_DEMO_SCHEMATIC, true);
    ASSERT_TRUE(host.Opened());
    ::testing::AssertionResult shown = ::testing::AssertionFailure() << "nothing shown";
    pf_test::PollUntil(
        [&] {
            pf::ui::test::RunLoopUntil([] { return false; }, 50);
            const std::unique_ptr<Gdiplus::Bitmap> picture = host.Picture();
            if (picture)
                shown = pf_test::MatchesGoldenImage(*picture, "editor/edit-mode-demo", pf_test::kTextPixelShare);
            return bool(shown);
        },
        kShowMs);
    EXPECT_TRUE(shown);
}

} // namespace
