#pragma once
// The panel world of the display suites: the suite's private Xvfb server
// with the window layer on it, the panel's frame holding the keyboard, and
// xdotool driving the real pointer and keyboard.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/gui/GuiTestSupport.h"
#include "settings/AppSettings.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/xvfb/XvfbSupport.h"
#include "support/Golden.h"

namespace gui_test {

// Generous bounds for a loaded machine: nothing here is timed, a wait only
// gives up after this.
constexpr int kDisplayWaitMs = 30000;

class PanelOnDisplay : public PanelWorld {
protected:
    static void SetUpTestSuite()
    {
        PanelWorld::SetUpTestSuite();
        // The settings' first read may report a missing install folder: it
        // is made here, where the report is recorded, and not on the display,
        // where its message box would wait for an answer.
        GetAppSettings();
        s_display.Start();
    }
    static void TearDownTestSuite()
    {
        s_display.Stop();
        PanelWorld::TearDownTestSuite();
    }

    // Skips without Xvfb; the frame holds the keyboard and the display shows
    // what was painted once BuildPanel (the suite's components) has run.
    void SetUp() override
    {
        if (!pf_test::HaveProgram("Xvfb"))
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_EQ(s_display.Problem(), "");
        ASSERT_TRUE(pf_test::HaveProgram("xdotool")) << "xdotool is not installed";
        PanelWorld::SetUp();
        BuildPanel();
        ASSERT_TRUE(
            pf::ui::test::RunLoopUntil([&] { return pf::ui::test::HasKeyboard(&Frame()); }, kDisplayWaitMs));
        ASSERT_TRUE(pf::ui::test::WaitForDisplay(kDisplayWaitMs));
    }
    virtual void BuildPanel() = 0;

    // The display suites show the stand-alone program's front panel.
    FrontPanelProduct m_product;

    static void Xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        ASSERT_EQ(pf_test::RunProgram(args), 0);
    }
    // The pointer to a point of the panel (or of the screen), then the
    // further commands.
    // "mousemove --sync" waits for a motion that never comes when the
    // pointer already stands at its target: a step of one pixel first.
    void PointerTo(float x, float y, std::vector<std::string> then = {})
    {
        PointerToScreen(ScreenPoint(x, y), std::move(then));
    }
    static void PointerToScreen(CPoint screen, std::vector<std::string> then = {})
    {
        Xdotool({"mousemove", std::to_string(screen.x + 1), std::to_string(screen.y + 1)});
        std::vector<std::string> args{"mousemove", "--sync", std::to_string(screen.x),
                                      std::to_string(screen.y)};
        args.insert(args.end(), then.begin(), then.end());
        Xdotool(args);
    }

    // Whether a rectangle of the screen shows the golden image. A window the
    // layer has shown and painted reaches the screen once the server has
    // mapped and drawn it, late on a loaded machine: the rectangle is read
    // again, the loop running between reads, until it matches or the bound
    // passed; the last comparison is the answer.
    static ::testing::AssertionResult ScreenShows(const CRect& area, const std::string& golden, double pixelShare)
    {
        ::testing::AssertionResult result = ::testing::AssertionFailure() << "the screen could not be read";
        pf_test::PollUntil(
            [&] {
                pf::ui::test::RunLoopUntil([] { return false; }, 20);
                const std::unique_ptr<Gdiplus::Bitmap> shot = pf::ui::test::GrabScreen(area);
                if (shot)
                    result = pf_test::MatchesGoldenImage(*shot, golden, pixelShare);
                return bool(result);
            },
            kDisplayWaitMs);
        return result;
    }

    static inline pf_test::SuiteDisplay s_display;
};

} // namespace gui_test
