// The tooltip window off-screen on the driver's manual clock: showing after
// the pointer rests, hiding on time, on a move or a click, the fast mode,
// the screen edges, the lines and their styles, its picture; and the
// schematic window's front panels, where a module's Tooltip Help is the only
// tip there is.
#include "editor/tools/ToolTip.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/data/values/StringValue.h"
#include "components/gui/GuiTestSupport.h"
#include "core/SymbolTestSupport.h"
#include "editor/window/EditorDraw.h"
#include "editor/window/SchematicWnd.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/Ui.h"
#include "support/Golden.h"

namespace {

using pf::ui::test::Driver;

// A top-level window whose tooltip hears its mouse messages first, as the
// schematic window's does.
class OwnerWnd : public CWnd {
public:
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->hwnd == m_hWnd)
            tip.RelayOwnerEvent(msg);
        return CWnd::PreTranslateMessage(msg);
    }
    CPFToolTipCtrl tip{this};
};

class ToolTip : public ::testing::Test {
public:
    static void SetUpTestSuite() { pf_test::UseTestFonts(); }
    void SetUp() override
    {
        ASSERT_TRUE(m_owner.CreateEx(
            0, nullptr, "owner", WS_OVERLAPPED | WS_CAPTION, 100, 100, 300, 200, nullptr, nullptr));
        m_owner.ShowWindow(SW_SHOW);
        m_driver.Focus(&m_owner);
    }
    void TearDown() override { m_owner.DestroyWindow(); }

    CPFToolTipCtrl& Tip() { return m_owner.tip; }
    CPoint Screen(CPoint client) const
    {
        m_owner.ClientToScreen(&client);
        return client;
    }
    // The pointer comes to rest at a client point (two moves: the first
    // one may name the tool, the second starts the wait).
    void Rest(CPoint client)
    {
        m_driver.Move(Screen(client + CPoint(1, 1)));
        m_driver.Move(Screen(client));
    }
    bool Shown() { return Tip().IsWindowVisible() != FALSE; }
    CRect TipRect()
    {
        CRect rect;
        Tip().GetWindowRect(&rect);
        return rect;
    }
    // Shows a tip and hides it by a move, so that it counts as a tip in a
    // row.
    void ShowAndHideByMove(int restMs)
    {
        Tip().ShowText("tip", CRect(0, 0, 200, 150));
        Rest(CPoint(20, 20));
        m_driver.Advance(restMs);
        ASSERT_TRUE(Shown());
        m_driver.Move(Screen(CPoint(40, 40)));
        ASSERT_FALSE(Shown());
    }

    Driver m_driver;
    OwnerWnd m_owner;
};

TEST_F(ToolTip, APointerAtRestShowsTheTipBelowRightOfItUntilItsTimeIsUp)
{
    Tip().ShowText("Title\nline", CRect(10, 10, 110, 60));
    Rest(CPoint(20, 20));
    EXPECT_EQ(Tip().GetState(), 1);
    m_driver.Advance(999);
    EXPECT_FALSE(Shown());
    m_driver.Advance(1);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(Tip().GetState(), 2);
    const CPoint pointer = Screen(CPoint(20, 20));
    const CSize size = Tip().MeasureTip();
    EXPECT_EQ(TipRect(), CRect(pointer + CPoint(8, 24), size));
    EXPECT_NE(CWnd::GetFocus(), &Tip()) << "the tip takes no focus";

    m_driver.Advance(2999);
    EXPECT_TRUE(Shown());
    m_driver.Advance(1);
    EXPECT_FALSE(Shown());
    EXPECT_TRUE(Tip().GetToolRect().IsRectEmpty()) << "the same tip waits for the owner to name it again";
    Rest(CPoint(30, 30));
    m_driver.Advance(1000);
    EXPECT_FALSE(Shown());
}

TEST_F(ToolTip, AMoveOrAClickHidesItAtOnceAndAPendingTipCanBeCancelled)
{
    struct Case {
        const char* name;
        bool whileShown;
        void (*act)(ToolTip&);
    };
    const Case cases[] = {
        {"a move over the owner", true, [](ToolTip& t) { t.m_driver.Move(t.Screen(CPoint(150, 20))); }},
        {"a move onto the tip", true, [](ToolTip& t) { t.m_driver.Move(t.Screen(CPoint(40, 50))); }},
        {"a click", true, [](ToolTip& t) { t.m_driver.Press(t.Screen(CPoint(20, 20))); }},
        {"deactivating", false, [](ToolTip& t) { t.Tip().Activate(false); }},
        {"the pointer leaving", false, [](ToolTip& t) { t.m_driver.Move(CPoint(5, 5)); }},
        {"the owner naming no tool", false, [](ToolTip& t) { t.Tip().ClearTool(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tip().ShowText("tip", CRect(0, 0, 200, 150));
        Rest(CPoint(20, 20));
        if (c.whileShown) {
            m_driver.Advance(1000);
            ASSERT_TRUE(Shown());
        }
        c.act(*this);
        EXPECT_FALSE(Shown());
        m_driver.Advance(5000);
        EXPECT_FALSE(Shown());
        EXPECT_EQ(Tip().GetState(), 0);
        m_driver.Release(Screen(CPoint(20, 20)));
        m_driver.Advance(5000);
    }
}

// Three tips each shown within 2000 ms of the last hide: the fourth needs
// only 100 ms; 2000 ms without a tip end the fast mode.
TEST_F(ToolTip, TipsInQuickSuccessionComeFast)
{
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ShowAndHideByMove(1000);
    }
    EXPECT_TRUE(Tip().IsFastMode());
    ShowAndHideByMove(100);
    m_driver.Advance(2000);
    EXPECT_FALSE(Tip().IsFastMode());
    EXPECT_EQ(Tip().GetTipsInRow(), 0);
    Tip().ShowText("tip", CRect(0, 0, 200, 150));
    Rest(CPoint(20, 20));
    m_driver.Advance(100);
    EXPECT_FALSE(Shown());
    m_driver.Advance(900);
    EXPECT_TRUE(Shown());
}

// Near the right edge of the screen the tip moves left to end there; near
// the bottom it stays below the pointer.
TEST_F(ToolTip, AtTheRightScreenEdgeTheTipMovesLeftAtTheBottomItStays)
{
    const int right = GetSystemMetrics(SM_CXFULLSCREEN);
    m_owner.MoveWindow(right - 150, 900, 150, 100);
    Tip().ShowText("A tip wide enough to need the room", CRect(0, 0, 150, 100));
    Rest(CPoint(140, 90));
    m_driver.Advance(1000);
    ASSERT_TRUE(Shown());
    const CPoint pointer = Screen(CPoint(140, 90));
    EXPECT_EQ(TipRect().right, right);
    EXPECT_EQ(TipRect().Width(), Tip().MeasureTip().cx);
    EXPECT_EQ(TipRect().top, pointer.y + 24) << "below the screen's bottom edge";
}

TEST_F(ToolTip, TheTextSplitsAtLineBreaksAndTheFirstOfSeveralLinesIsBold)
{
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a", {"a"}},
        {"a\nb\nc", {"a", "b", "c"}},
        {"a\r\nb", {"a", "b"}},
        {"", {}},
        {"a\n", {"a"}},
        {"a\n\nb", {"a", "", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> lines;
        for (const CString& line : SplitLines(c.text))
            lines.push_back(line.GetString());
        EXPECT_EQ(lines, c.lines);
    }
    EXPECT_EQ(CPFToolTipCtrl::LineStyle(0, 3), Gdiplus::FontStyleBold);
    EXPECT_EQ(CPFToolTipCtrl::LineStyle(1, 3), Gdiplus::FontStyleRegular);
    EXPECT_EQ(CPFToolTipCtrl::LineStyle(0, 1), Gdiplus::FontStyleRegular);

    // The measure follows: a title is measured bold, a single line regular.
    Gdiplus::Bitmap surface(1, 1);
    Gdiplus::Graphics graphics(&surface);
    const float regular = MeasureText(graphics, "Oscillator", "Tahoma", 10.5f, 0, 600.0f).Width;
    const float bold = MeasureText(graphics, "Oscillator", "Tahoma", 10.5f, 1, 600.0f).Width;
    ASSERT_GT(bold, regular);
    Tip().ShowText("Oscillator", CRect());
    EXPECT_EQ(Tip().MeasureTip().cx, int(regular) + 12);
    Tip().ShowText("Oscillator\nx", CRect());
    EXPECT_EQ(Tip().MeasureTip().cx, int(bold) + 12);
}

TEST_F(ToolTip, AThreeLineTipIsDrawnWithItsTitleInBold)
{
    Tip().ShowText("Oscillator\nMakes a sine wave\nFrequency in Hz", CRect(0, 0, 200, 150));
    Rest(CPoint(20, 20));
    m_driver.Advance(1000);
    ASSERT_TRUE(Shown());
    m_driver.Pump();
    const std::unique_ptr<Gdiplus::Bitmap> shot = pf::ui::test::Screenshot(&Tip());
    ASSERT_NE(shot, nullptr);
    EXPECT_TRUE(pf_test::MatchesGoldenImage(*shot, "editor/tooltip-three-lines"));
}

TEST_F(ToolTip, WithoutAnOwnerThereIsNoTip)
{
    CPFToolTipCtrl lone;
    EXPECT_FALSE(lone.Create(nullptr));
    EXPECT_FALSE(lone.CreateForOwner());
    lone.ShowText("tip", CRect(0, 0, 10, 10));
    EXPECT_EQ(lone.GetSafeHwnd(), nullptr);
    EXPECT_TRUE(lone.GetText().IsEmpty());
    EXPECT_STREQ(lone.GetRuntimeClass()->m_lpszClassName, "CPFToolTipCtrl");
}

// ---------------------------------------------------------------------------
// The schematic window's front panels: the top module with a Tooltip Help
// shows its text while the pointer rests on its panel.
class SchematicWndToolTip : public gui_test::PanelWorld {
protected:
    CPFToolTipCtrl& Tip() { return Window()->GetToolTip(); }
    bool Shown() { return Tip().GetSafeHwnd() && Tip().IsWindowVisible(); }
    void Rest(float x, float y)
    {
        Move(x + 1, y);
        Move(x, y);
    }
    // A Tooltip Help in the top module, its text from a String.
    void AddTooltipHelp(const char* text)
    {
        auto* help = CreateInst(BuilderEngine(), Top(), 170, 30, 2);
        auto* string = dynamic_cast<CInstString*>(CreateInst(BuilderEngine(), Top(), 88, 30, 8));
        ASSERT_TRUE(help && string);
        Top()->AddContentInst(help);
        Top()->AddContentInst(string);
        string->SetValue(text);
        Link(string, 0, help, 0);
    }
};

TEST_F(SchematicWndToolTip, OnlyAModuleWithTooltipHelpShowsATip)
{
    Rest(2, 3);
    m_driver->Advance(2000);
    EXPECT_FALSE(Shown()) << "no Tooltip Help: no tip";

    AddTooltipHelp("Volume\\nTurn it up");
    Rest(2, 3);
    m_driver->Advance(1000);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(std::string(Tip().GetText().GetString()), "Volume\nTurn it up");
    CRect tip;
    Tip().GetWindowRect(&tip);
    EXPECT_EQ(tip.TopLeft(), ScreenPoint(2, 3) + CPoint(8, 24));

    m_driver->Leave();
    EXPECT_FALSE(Shown());
    EXPECT_TRUE(Tip().GetToolRect().IsRectEmpty());

    // While a component holds the mouse no tip comes.
    gui_test::MouseProbe* probe = AddProbe<gui_test::MouseProbe>();
    probe->m_claimsHits = true;
    probe->m_capturesPress = true;
    Press(2, 3);
    Rest(3, 3);
    m_driver->Advance(2000);
    EXPECT_FALSE(Shown());
    Release(3, 3);
}

} // namespace
