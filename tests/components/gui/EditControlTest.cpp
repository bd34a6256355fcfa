// The Edit Control off-screen: under a probe head whose window areas are
// set, in an engine whose window is a real window of the layer that records
// what the control tells it; the box typed into through the test driver.
#include "components/gui/controls/EditControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/gui/GuiTestSupport.h"
#include "core/GraphTestSupport.h"
#include "platform/gdiplus/PixelProbe.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"
#include "platform/window/display/TestDriver.h"

namespace gui_test {
namespace {

using pf::ui::test::Driver;
using pf::ui::test::KeycodeOf;

// The pins of the trigger probe on outputs 1 (the text) and 2 (editing).
constexpr short kTextPin = 0;
constexpr short kEditingPin = 1;

class EditControl : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        ASSERT_TRUE(m_window.CreateTop(CRect(0, 0, 400, 300)));
        m_engine->m_pSchematicWnd = &m_window;
        m_control = Make<CInstEditControl>(193);
        ASSERT_NE(m_control, nullptr);
        Link(Head(), 0, m_control, 0);
        m_area = NewSource(pf::conn::Area);
        m_area->m_area = Gdiplus::RectF(1, 1, 12, 2);
        Link(m_area, 0, m_control, 1);
        m_probe = NewTriggerProbe(pf::conn::Trigger, 2);
        Link(m_control, 1, m_probe, kTextPin);
        Link(m_control, 2, m_probe, kEditingPin);
        // The area lands at (80.2, 40.7) in the window, 96 x 16 pixels.
        Head()->m_windowOrigin = Gdiplus::PointF(72.2f, 32.7f);
        m_driver.Pump();
        m_probe->m_triggers.clear(); // the new links' triggers
    }
    void TearDown() override
    {
        m_engine->m_pSchematicWnd = nullptr;
        m_engine->m_pAltParentWnd = nullptr;
        GuiTest::TearDown();
    }
    // A press at a point of the view (grid squares), as the window makes it.
    CMouseEvent Press(float x, float y) { return Head()->Mouse(0, x, y); }
    const CPFGuiEdit& Box() const { return m_control->GetEditBox(); }
    bool Editing() { return m_control->R2L_GetBoolean(m_control->NextCallId(), 2); }
    CString Output() { return m_control->R2L_GetString(m_control->NextCallId(), 1, 0); }
    // The box's rectangle in its parent's client area.
    CRect BoxRect() const
    {
        CRect rect;
        Box().GetWindowRect(&rect);
        Box().GetParent()->ScreenToClient(&rect);
        return rect;
    }

    Driver m_driver;
    pf_test::EditWindow m_window;
    CInstEditControl* m_control = nullptr;
    ValueSource* m_area = nullptr;
    TriggerProbe* m_probe = nullptr;
};

// "Set Text" takes the String once per stamp and sends nothing; output 1
// gives the text, output 2 false while no box is open.
TEST_F(EditControl, SetTextTakesItsStringOncePerStamp)
{
    ValueSource* text = NewSource(pf::conn::String);
    Link(text, 0, m_control, 5);
    text->m_pullStamps.clear();
    text->m_string = "first";
    text->Fire(500);
    text->m_string = "second";
    text->Fire(500);
    EXPECT_EQ(m_control->GetText(), "first");
    EXPECT_EQ(text->m_pullStamps, (std::vector<int>{500}));
    text->Fire(501);
    EXPECT_EQ(Output(), "second");
    EXPECT_FALSE(Editing());
    EXPECT_EQ(m_control->R2L_GetString(m_control->NextCallId(), 2, 0), "");
    EXPECT_TRUE(m_probe->m_triggers.empty());

    // A copy's text comes with a change signal.
    m_control->SetEditText("copied");
    EXPECT_EQ(m_control->GetText(), "copied");
    EXPECT_EQ(m_probe->Pins(), (std::vector<short>{kTextPin}));
}

// A press inside the area takes the press, opens the box and captures the
// view chain; typing "hello" and ending it: the triggers with and without
// "only on finish", and Escape putting the old text back. The box is opened
// again for every case and ends once each time.
TEST_F(EditControl, TypingAndEndingSendTheTriggers)
{
    struct Case {
        const char* name;
        bool onlyOnFinish;
        UINT endKey;
        const char* text;
        std::vector<short> pins;
    };
    const std::vector<short> opened{kEditingPin};
    const Case cases[] = {
        {"Return", false, VK_RETURN, "hello",
            {kEditingPin, kTextPin, kTextPin, kTextPin, kTextPin, kTextPin, kEditingPin}},
        {"Return, only on finish", true, VK_RETURN, "hello", {kEditingPin, kTextPin, kEditingPin}},
        {"Escape", false, VK_ESCAPE, "old",
            {kEditingPin, kTextPin, kTextPin, kTextPin, kTextPin, kTextPin, kTextPin, kEditingPin}},
        {"Escape, only on finish", true, VK_ESCAPE, "old", {kEditingPin, kTextPin, kEditingPin}},
    };
    ValueSource* finish = NewSource(pf::conn::Boolean);
    Link(finish, 0, m_control, 6);
    size_t openings = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        finish->m_bool = c.onlyOnFinish;
        m_control->SetEditText("old");
        m_probe->m_triggers.clear();
        Head()->m_captures.clear();

        const CMouseEvent press = Press(2, 2);
        EXPECT_EQ(press.m_result2, 1) << "the press is taken";
        ASSERT_NE(Box().GetSafeHwnd(), nullptr);
        EXPECT_EQ(CWnd::GetFocus(), &Box());
        EXPECT_TRUE(Editing());
        EXPECT_EQ(m_probe->Pins(), opened);
        ASSERT_EQ(Head()->m_captures.size(), 1u);
        EXPECT_TRUE(Head()->m_captures[0].capture);

        m_driver.Type("hello");
        EXPECT_EQ(m_control->GetText(), "hello");
        m_driver.Key(KeycodeOf(c.endKey));
        EXPECT_EQ(Box().GetSafeHwnd(), nullptr);
        EXPECT_FALSE(Editing());
        EXPECT_EQ(Output(), c.text);
        EXPECT_EQ(m_probe->Pins(), c.pins);
        EXPECT_EQ(m_window.m_headers.size(), ++openings) << "the box, opened again, ends again once";
    }
}

// Each change refreshes the navigator at once; the end repaints the whole
// window and reaches it as one bare notice of the box (id 1), never as a
// value change.
TEST_F(EditControl, ChangesRefreshTheNavigatorAndTheEndRepaintsTheWindow)
{
    Press(2, 2);
    ASSERT_NE(Box().GetSafeHwnd(), nullptr);
    const HWND box = Box().GetSafeHwnd();
    EXPECT_EQ(Box().GetParent(), &m_window);
    EXPECT_EQ(Box().GetDlgCtrlID(), int(CInstEditControl::kEditBoxId));
    m_window.m_navigatorRefreshes.clear();
    m_driver.Type("abc");
    EXPECT_EQ(m_window.m_navigatorRefreshes, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(m_window.m_repaints, 0);

    m_driver.Key(KeycodeOf(VK_RETURN));
    EXPECT_EQ(m_window.m_repaints, 1);
    EXPECT_TRUE(m_window.m_notices.empty());
    ASSERT_EQ(m_window.m_headers.size(), 1u);
    EXPECT_EQ(m_window.m_headers[0].wParam, WPARAM(CInstEditControl::kEditBoxId));
    EXPECT_EQ(m_window.m_headers[0].idFrom, UINT_PTR(CInstEditControl::kEditBoxId));
    EXPECT_EQ(m_window.m_headers[0].code, kInPlaceEditEndCode);
    EXPECT_EQ(m_window.m_headers[0].hwndFrom, box);
}

// With an alternative parent window the box is its child and its changes
// leave the navigator alone; cleared, the box is the engine window's again.
TEST_F(EditControl, TheBoxOpensInTheAlternativeParentWhileOneIsSet)
{
    pf_test::EditWindow dialog;
    ASSERT_TRUE(dialog.CreateTop(CRect(500, 0, 800, 200)));
    m_engine->m_pAltParentWnd = &dialog;
    Press(2, 2);
    ASSERT_NE(Box().GetSafeHwnd(), nullptr);
    EXPECT_EQ(Box().GetParent(), &dialog);
    EXPECT_EQ(BoxRect(), CRect(81, 42, 175, 56));
    m_window.m_navigatorRefreshes.clear();
    m_driver.Type("xy");
    EXPECT_TRUE(m_window.m_navigatorRefreshes.empty());
    m_driver.Key(KeycodeOf(VK_TAB));
    EXPECT_EQ(dialog.m_headers.size(), 1u);
    EXPECT_TRUE(m_window.m_headers.empty());

    m_engine->m_pAltParentWnd = nullptr;
    Press(2, 2);
    EXPECT_EQ(Box().GetParent(), &m_window);
    m_driver.Type("z");
    EXPECT_EQ(m_window.m_navigatorRefreshes.size(), 2u) << "the opening text, then the typed letter";
    m_driver.Key(KeycodeOf(VK_RETURN));
}

// The box's rectangle from the window area the chain answers: a pixel and
// a half in at the top left, half a pixel in at the bottom right, each
// truncated; no box where the chain answers no window area.
TEST_F(EditControl, TheBoxSitsInsideTheAnsweredWindowArea)
{
    Press(2, 2);
    ASSERT_NE(Box().GetSafeHwnd(), nullptr);
    ASSERT_FALSE(Head()->m_wndAreas.empty());
    EXPECT_EQ(Values(Head()->m_wndAreas.back().area), (AreaValues{1, 1, 12, 2}));
    EXPECT_EQ(BoxRect(), CRect(81, 42, 175, 56));
    m_driver.Key(KeycodeOf(VK_RETURN));

    Head()->m_answersWndArea = false;
    m_probe->m_triggers.clear();
    Press(2, 2);
    EXPECT_EQ(Box().GetSafeHwnd(), nullptr);
    EXPECT_TRUE(m_probe->m_triggers.empty());
}

// The box takes its typeface and style from the Font, and the text and
// background colours as Windows colours (black and white without them).
TEST_F(EditControl, TheBoxTakesTheFontAndTheColours)
{
    Press(2, 2);
    EXPECT_EQ(Box().GetTextColour(), RGB(0, 0, 0));
    EXPECT_EQ(Box().GetBackColour(), RGB(255, 255, 255));
    ASSERT_NE(Box().GetTextFont(), nullptr);
    EXPECT_EQ(Box().GetTextFont()->GetGdiplusFont()->GetStyle(), Gdiplus::FontStyleRegular);
    m_driver.Key(KeycodeOf(VK_RETURN));

    auto* font = Make(215);
    ValueSource* face = NewSource(pf::conn::String);
    ValueSource* style = NewSource(pf::conn::String);
    face->m_string = "Courier New";
    style->m_string = "bold";
    Link(face, 0, font, 0);
    Link(style, 0, font, 2);
    Link(font, 0, m_control, 2);
    ValueSource* text = NewSource(pf::conn::Colour);
    ValueSource* back = NewSource(pf::conn::Colour);
    text->m_colour = 0x80102030;
    back->m_colour = 0xFFA0B0C0;
    Link(text, 0, m_control, 3);
    Link(back, 0, m_control, 4);
    Press(2, 2);
    EXPECT_EQ(Box().GetTextColour(), RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(Box().GetBackColour(), RGB(0xA0, 0xB0, 0xC0));
    ASSERT_NE(Box().GetTextFont(), nullptr);
    const Gdiplus::Font* boxFont = Box().GetTextFont()->GetGdiplusFont();
    EXPECT_EQ(boxFont->GetStyle(), Gdiplus::FontStyleBold);
    Gdiplus::FontFamily family;
    boxFont->GetFamily(&family);
    char name[Gdiplus::LF_FACESIZE] = {};
    family.GetFamilyName(name);
    EXPECT_STREQ(name, "Courier New");
    EXPECT_EQ(Box().GetTextFont()->GetHeight(), 14) << "the box's client height";
    m_driver.Key(KeycodeOf(VK_RETURN));
}

// Presses the control does not take go on to the components after it: one
// while another component holds the engine's capture, and one outside the
// area. Hit tests: the components after it, else the area.
TEST_F(EditControl, PressesItDoesNotTakeGoOn)
{
    MouseProbe* after = NewMouseProbe();
    Link(m_control, 0, after, 0);
    m_engine->m_pMouseCaptureInst = m_area;
    Press(2, 2);
    m_engine->m_pMouseCaptureInst = nullptr;
    EXPECT_EQ(Box().GetSafeHwnd(), nullptr);
    Press(14, 2);
    EXPECT_EQ(Box().GetSafeHwnd(), nullptr);
    EXPECT_EQ(after->Kinds(), (std::vector<int>{0, 0}));
    EXPECT_TRUE(m_probe->m_triggers.empty());

    EXPECT_TRUE(Head()->HitTest(13, 3)) << "edges included";
    EXPECT_FALSE(Head()->HitTest(14, 2));
    after->m_claimsHits = true;
    EXPECT_TRUE(Head()->HitTest(14, 2));

    const CMouseEvent move = Head()->Mouse(3, 2, 2);
    EXPECT_EQ(move.m_result2, 0);
    EXPECT_EQ(after->Kinds().back(), 3);
}

// The cursor over the area is 1, unless a component after it answers.
TEST_F(EditControl, TheCursorOverTheArea)
{
    EXPECT_EQ(Head()->Cursor(2, 2), 1);
    EXPECT_EQ(Head()->Cursor(14, 2), -1);
    PaintProbe* after = NewPaintProbe();
    Link(m_control, 0, after, 0);
    after->m_cursor = 3;
    EXPECT_EQ(Head()->Cursor(2, 2), 3);
    EXPECT_EQ(Head()->Cursor(14, 2), 3);
}

// The Edit Control deleted while its box is open: the box closes, telling
// nobody (the sanitizer trees check that nothing reaches the component).
TEST_F(EditControl, DeletedWhileItsBoxIsOpen)
{
    Press(2, 2);
    const HWND box = Box().GetSafeHwnd();
    ASSERT_NE(box, nullptr);
    m_probe->m_triggers.clear();
    m_window.m_navigatorRefreshes.clear();
    Root()->GetContent()->DetachInst(m_control);
    delete m_control;
    m_control = nullptr;
    EXPECT_EQ(CWnd::FromHandle(box), nullptr);
    EXPECT_EQ(CWnd::GetFocus(), &m_window);
    EXPECT_TRUE(m_probe->m_triggers.empty());
    EXPECT_TRUE(m_window.m_headers.empty());
    EXPECT_EQ(m_window.m_repaints, 0);
    m_driver.Type("x");
    m_driver.Key(KeycodeOf(VK_RETURN));
    EXPECT_TRUE(m_window.m_navigatorRefreshes.empty());
}

// Without an engine the control opens nothing, but still takes the press.
TEST_F(EditControl, OutsideAnEngineNothingOpens)
{
    std::unique_ptr<CInstBase> loose(CreateInst(nullptr, nullptr, 193, 0, 0));
    auto* control = dynamic_cast<CInstEditControl*>(loose.get());
    ASSERT_NE(control, nullptr);
    CMouseEvent press;
    press.kind = 0;
    control->L2R_MouseEvent(1, &press, 0);
    EXPECT_EQ(control->GetEditBox().GetSafeHwnd(), nullptr);
}

// The text in the area in the colour of input 3 (opaque black without),
// then the paint goes on; without an area nothing is drawn and it stops.
TEST_F(EditControl, PaintDrawsTheTextInTheArea)
{
    PaintProbe* after = NewPaintProbe();
    Link(m_control, 0, after, 0);
    m_control->SetEditText("MMMMMM");
    ValueSource* colour = NewSource(pf::conn::Colour);
    colour->m_colour = 0xFF0000FF;
    Link(colour, 0, m_control, 3);
    const std::unique_ptr<Gdiplus::Bitmap> image = Render(8.0f);
    EXPECT_GT(pf_test::CountColour(*image, 0xFF0000FF), 0);
    const pf_test::InkBox ink = pf_test::InkBounds(*image, 0xFFFFFFFF, 60);
    ASSERT_FALSE(ink.Empty());
    // The area is (8, 8) to (104, 24): the text starts at its left edge (a
    // centred one would start near 26) and stays inside it, below the eighth
    // of a square it drops.
    EXPECT_GE(ink.left, 8);
    EXPECT_LT(ink.left, 16);
    EXPECT_GE(ink.top, 9);
    EXPECT_LE(ink.bottom, 24);
    EXPECT_EQ(after->m_paints.size(), 1u);

    m_area->m_area.reset();
    Render(8.0f);
    EXPECT_EQ(after->m_paints.size(), 1u) << "no area: the paint stops";
}

// The text is the control's stored data.
TEST_F(EditControl, TheTextIsStored)
{
    m_control->SetEditText("stored text");
    CMemFile file(256);
    {
        CArchive archive(&file, CArchive::store, 256);
        m_control->SaveData(archive);
    }
    auto* again = Make<CInstEditControl>(193);
    file.SeekToBegin();
    CArchive archive(&file, CArchive::load, 256);
    again->LoadData(archive, 94);
    EXPECT_EQ(again->GetText(), "stored text");
}

} // namespace
} // namespace gui_test
