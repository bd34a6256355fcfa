// An Edit Control on a panel in the program's schematic window on a real X
// display: clicked, typed into and ended with xdotool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PanelOnDisplay.h"
#include "components/gui/controls/EditControl.h"
#include "editor/window/SchematicWnd.h"
#include "platform/window/Ui.h"

namespace gui_test {
namespace {

using pf::ui::test::RunLoopUntil;

constexpr short kTextPin = 0;
constexpr short kEditingPin = 1;

class EditControlXvfb : public PanelOnDisplay {
protected:
    // The control at (1, 1) of the panel, 10 x 2; a trigger probe on its
    // outputs 1 and 2; a source for "only on finish"; and, on top of the
    // panel, a mouse probe that sees every press the panel gets.
    void BuildPanel() override
    {
        m_control = AddGui<CInstEditControl>(193);
        ASSERT_NE(m_control, nullptr);
        ValueSource* area = AddSource(pf::conn::Area);
        area->m_area = Gdiplus::RectF(1, 1, 10, 2);
        Link(area, 0, m_control, 1);
        m_finish = AddSource(pf::conn::Boolean);
        Link(m_finish, 0, m_control, 6);
        m_probe = AddTriggerProbe(pf::conn::Trigger, 2);
        Link(m_control, 1, m_probe, kTextPin);
        Link(m_control, 2, m_probe, kEditingPin);
        m_presses = AddProbe<MouseProbe>();
        m_presses->m_claimsHits = true;
    }

    const CPFGuiEdit& Box() const { return m_control->GetEditBox(); }
    bool WaitForBox(bool open)
    {
        return RunLoopUntil([&] { return (Box().GetSafeHwnd() != nullptr) == open; }, kDisplayWaitMs);
    }
    // Clicks the control and waits for its box, then clears the records.
    void OpenBox()
    {
        PointerTo(3, 2, {"click", "1"});
        ASSERT_TRUE(WaitForBox(true));
        ASSERT_TRUE(RunLoopUntil([&] { return CWnd::GetFocus() == &Box(); }, kDisplayWaitMs));
    }
    void Type(const std::string& text) { Xdotool({"type", "--delay", "20", text}); }
    void Key(const char* key) { Xdotool({"key", key}); }

    CInstEditControl* m_control = nullptr;
    ValueSource* m_finish = nullptr;
    TriggerProbe* m_probe = nullptr;
    MouseProbe* m_presses = nullptr;
};

// Click, "abc", Return: the text goes out and editing ends, with the
// triggers of each "only on finish" setting; the box stands where the
// window area puts it.
TEST_F(EditControlXvfb, ClickTypeAndReturn)
{
    struct Case {
        bool onlyOnFinish;
        std::vector<short> pins;
    };
    for (const Case& c : {Case{false, {kEditingPin, kTextPin, kTextPin, kTextPin, kEditingPin}},
             Case{true, {kEditingPin, kTextPin, kEditingPin}}}) {
        SCOPED_TRACE(c.onlyOnFinish ? "only on finish" : "every change");
        m_finish->m_bool = c.onlyOnFinish;
        m_control->SetEditText("");
        m_probe->m_triggers.clear();
        OpenBox();

        // The area's window area is (80, 56, 80, 16) at this zoom and origin.
        CRect expected(81, 57, 159, 71);
        Window()->ClientToScreen(&expected);
        CRect box;
        Box().GetWindowRect(&box);
        EXPECT_NEAR(box.left, expected.left, 1);
        EXPECT_NEAR(box.top, expected.top, 1);
        EXPECT_NEAR(box.right, expected.right, 1);
        EXPECT_NEAR(box.bottom, expected.bottom, 1);

        Type("abc");
        ASSERT_TRUE(RunLoopUntil([&] { return m_control->GetText() == "abc"; }, kDisplayWaitMs))
            << m_control->GetText().std();
        Key("Return");
        ASSERT_TRUE(WaitForBox(false));
        EXPECT_EQ(m_control->R2L_GetString(m_control->NextCallId(), 1, 0), "abc");
        EXPECT_FALSE(m_control->R2L_GetBoolean(m_control->NextCallId(), 2));
        EXPECT_EQ(m_probe->Pins(), c.pins);
    }
}

TEST_F(EditControlXvfb, EscapePutsTheOldTextBack)
{
    m_control->SetEditText("old");
    OpenBox();
    Type("abc");
    ASSERT_TRUE(RunLoopUntil([&] { return m_control->GetText() == "abc"; }, kDisplayWaitMs));
    Key("Escape");
    ASSERT_TRUE(WaitForBox(false));
    EXPECT_EQ(m_control->GetText(), "old");
}

// A click outside the box ends the edit, and its press reaches no
// component of the panel.
TEST_F(EditControlXvfb, AClickOutsideEndsTheEdit)
{
    OpenBox();
    m_presses->m_mice.clear();
    PointerTo(12, 6, {"click", "1"});
    ASSERT_TRUE(WaitForBox(false));
    RunLoopUntil([] { return false; }, 300);
    for (const MouseRecord& record : m_presses->m_mice)
        EXPECT_NE(record.kind, 0) << "a press reached the panel";
    EXPECT_EQ(CWnd::GetFocus(), Window());
}

// The box taking the focus from the schematic window on a real display is
// no focus change of the window: a click, "5" and Return hand no device
// over (no audio switch, no MIDI reopening) and the parent hears no code 3
// or 4.
TEST_F(EditControlXvfb, TheBoxTakingTheFocusIsNoFocusChangeOfTheWindow)
{
    PointerTo(14, 6, {"click", "1"});
    ASSERT_TRUE(RunLoopUntil([&] { return CWnd::GetFocus() == Window(); }, kDisplayWaitMs));
    RunLoopUntil([] { return false; }, 300);
    m_calls.Clear();
    Frame().m_codes.clear();

    OpenBox();
    Type("5");
    ASSERT_TRUE(RunLoopUntil([&] { return m_control->GetText() == "5"; }, kDisplayWaitMs));
    Key("Return");
    ASSERT_TRUE(WaitForBox(false));
    ASSERT_TRUE(RunLoopUntil([&] { return CWnd::GetFocus() == Window(); }, kDisplayWaitMs));
    RunLoopUntil([] { return false; }, 300);
    EXPECT_TRUE(m_calls.Starting("directsound.SetDirectSoundSynth").empty());
    EXPECT_TRUE(m_calls.Starting("asio.SetAsioSynth").empty());
    EXPECT_TRUE(Frame().m_codes.empty());
}

} // namespace
} // namespace gui_test
