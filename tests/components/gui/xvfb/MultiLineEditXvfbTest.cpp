// A Multi-line Edit in the schematic shown by the program's schematic window
// on a real X display: its box placed by the window among the shown
// module's component windows, clicked and typed into with xdotool.
#include <gtest/gtest.h>

#include "PanelOnDisplay.h"
#include "components/gui/controls/MultiLineEdit.h"
#include "editor/window/SchematicWnd.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/Ui.h"

namespace gui_test {
namespace {

using pf::ui::test::RunLoopUntil;

class MultiLineEditXvfb : public PanelOnDisplay {
protected:
    // The Multi-line Edit at grid (10, 4) of the shown (root) module, whose
    // view origin is (16, 0) at zoom 8, its output on a trigger probe; the
    // window makes the component windows of the shown module.
    void BuildPanel() override
    {
        m_edit = Make<CInstMultiLineEdit>(25, 10, 4);
        ASSERT_NE(m_edit, nullptr);
        m_probe = Add<TriggerProbe>(OwnSymbol({pf::conn::Trigger}, {}), &m_triggerLog);
        Connect(m_edit, 0, m_probe, 0);
        Window()->PlaceComponentWindows();
        ASSERT_NE(m_edit->GetBox(), nullptr);
        ASSERT_TRUE(RunLoopUntil([&] { return m_edit->GetBox()->IsWindowVisible(); }, kDisplayWaitMs));
    }

    CInstMultiLineEdit* m_edit = nullptr;
    TriggerProbe* m_probe = nullptr;
};

// The box stands at its computed rectangle, (80, 48) and 256 x 304 in the
// window; clicked, it takes the keyboard, and one typed character is one
// trigger and the text on output 0.
TEST_F(MultiLineEditXvfb, TheBoxStandsInPlaceAndOneCharacterIsOneTrigger)
{
    const CWndEditML& box = *m_edit->GetBox();
    CRect expected(80, 48, 80 + 256, 48 + 304);
    Window()->ClientToScreen(&expected);
    CRect shown;
    box.GetWindowRect(&shown);
    EXPECT_NEAR(shown.left, expected.left, 1);
    EXPECT_NEAR(shown.top, expected.top, 1);
    EXPECT_NEAR(shown.right, expected.right, 1);
    EXPECT_NEAR(shown.bottom, expected.bottom, 1);

    PointerToScreen(CPoint(expected.left + 40, expected.top + 40), {"click", "1"});
    ASSERT_TRUE(RunLoopUntil([&] { return CWnd::GetFocus() == &box; }, kDisplayWaitMs));
    m_probe->m_triggers.clear();
    Xdotool({"type", "x"});
    ASSERT_TRUE(RunLoopUntil([&] { return !m_probe->m_triggers.empty(); }, kDisplayWaitMs));
    RunLoopUntil([] { return false; }, 300);
    EXPECT_EQ(m_probe->m_triggers.size(), 1u);
    EXPECT_EQ(m_edit->R2L_GetString(m_edit->NextCallId(), 0, 0), "x");
}

} // namespace
} // namespace gui_test
