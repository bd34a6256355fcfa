// The editor frame on a real X display (a private Xvfb server): the start-up
// patchforge --edit runs, in this process, on the demo schematic; the frame
// shows what the off-screen suite's picture shows.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/window/display/TestDriver.h"
#include "platform/window/xvfb/XvfbSupport.h"
#include "support/EditorHost.h"
#include "support/Golden.h"
#include "support/ProgramDisplay.h"
#include "support/TestEnv.h"

namespace {

constexpr int kShowMs = 30000;

class SchematicWndXvfb : public pf_test::ProgramDisplayTest { };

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
                shown = pf_test::MatchesGoldenImage(
                    *picture, "editor/edit-mode-demo", pf_test::kTextPixelShare);
            return bool(shown);
        },
        kShowMs);
    EXPECT_TRUE(shown);
}

} // namespace
