// A front panel in the program's schematic window on a real X display (a
// private Xvfb server): clicks and moves made with xdotool reach the panel's
// components, the pointer takes the panel's cursor, and the screen shows
// what the panel renders off the window.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "PanelOnDisplay.h"
#include "platform/gdiplus/Image.h"
#include "platform/window/Ui.h"
#include "support/Golden.h"

namespace gui_test {
namespace {

using pf::ui::test::RunLoopUntil;

constexpr int kPanelWaitMs = kDisplayWaitMs;

class PanelXvfb : public PanelOnDisplay {
protected:
    // A GUI Object at (2, 1) of the panel, 6 x 4, with a mouse probe on it
    // that takes the presses it is given.
    void BuildPanel() override
    {
        m_object = AddGui<CInstGuiObject>(146);
        ValueSource* area = AddSource(pf::conn::Area);
        area->m_area = Gdiplus::RectF(2, 1, 6, 4);
        Link(area, 0, m_object, 1);
        m_object->m_viewRect = Gdiplus::RectF(0, 0, 6, 4);
        m_probe = AddProbe<MouseProbe>(m_object);
        m_probe->m_claimsHits = true;
        m_probe->m_capturesPress = true;
        m_probe->m_fill = Gdiplus::RectF(0, 0, 6, 4);
        m_probe->m_fillColour = 0xFF30A0E0;
    }

    bool WaitForKinds(size_t count)
    {
        return RunLoopUntil([&] { return m_probe->m_mice.size() >= count; }, kPanelWaitMs);
    }

    CInstGuiObject* m_object = nullptr;
    MouseProbe* m_probe = nullptr;
};

// A click inside the GUI Object reaches the probe: the press, the held
// release and the release, at the clicked point of its view (to a pixel).
TEST_F(PanelXvfb, AClickInsideTheGuiObjectReachesItsProbe)
{
    PointerTo(5, 3, {"click", "1"});
    ASSERT_TRUE(WaitForKinds(3));
    ASSERT_EQ(m_probe->Kinds(), (std::vector<int>{0, 2, 1}));
    for (int i : {0, 1}) {
        EXPECT_NEAR(m_probe->m_mice[size_t(i)].x, 3.0f, 1.0f / kZoom);
        EXPECT_NEAR(m_probe->m_mice[size_t(i)].y, 2.0f, 1.0f / kZoom);
    }

    m_probe->m_mice.clear();
    PointerTo(12, 6, {"click", "1"});
    PointerTo(5, 3);
    RunLoopUntil([] { return false; }, 300);
    EXPECT_TRUE(m_probe->m_mice.empty()) << "a click outside the GUI Object reaches nobody";
}

TEST_F(PanelXvfb, ThePointerTakesThePanelsCursor)
{
    m_probe->m_cursor = 1;
    PointerTo(5, 3);
    EXPECT_TRUE(RunLoopUntil([] { return pf::ui::CurrentCursorName() == "text"; }, kPanelWaitMs))
        << pf::ui::CurrentCursorName();
    PointerTo(12, 6);
    EXPECT_TRUE(RunLoopUntil([] { return pf::ui::CurrentCursorName() == "default"; }, kPanelWaitMs))
        << pf::ui::CurrentCursorName();
}

TEST_F(PanelXvfb, TheScreenShowsThePanelAsItRendersOffTheWindow)
{
    const std::unique_ptr<Gdiplus::Bitmap> rendered = Render(kZoom);
    const CPoint corner = ScreenPoint(0, 0);
    const CRect area(corner.x, corner.y, corner.x + int(rendered->GetWidth()),
                     corner.y + int(rendered->GetHeight()));
    const std::unique_ptr<Gdiplus::Bitmap> grab = pf::ui::test::GrabScreen(area);
    ASSERT_NE(grab, nullptr);
    EXPECT_TRUE(pf_test::ImagesAlike(*grab, *rendered, "gui/xvfb_panel_vs_render", 0.001));
}

} // namespace
} // namespace gui_test
