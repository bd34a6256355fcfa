// The popup list window off-screen: its placement worked out from given
// measures, and a real list opened over a window of the layer, followed by
// the pointer and released through the test driver on the manual clock.
#include "components/gui/controls/PopupList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/gui/GuiTestSupport.h"
#include "components/gui/controls/ListControls.h"
#include "core/GraphTestSupport.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/Ui.h"

namespace gui_test {
namespace {

using Placement = CPFGuiPopupList::Placement;

// Opening places the window at the box's left, `row` rows above it, and
// scrolls so that the selection lies over the box.
TEST(PopupListPlacement, TheSelectionLiesOverTheBox)
{
    struct Case {
        const char* name;
        CRect box;
        int textWidth, rowHeight, items, rows, selected, firstVisible;
        CRect window;
        int expectedFirst;
    };
    const Case cases[] = {
        // Rows 12-19 shown, index 18 in row 6: six rows above the box.
        {"20 items, index 18", {100, 200, 140, 216}, 30, 16, 20, 8, 18, 0, {100, 104, 142, 234}, 12},
        {"20 items, index 10", {100, 200, 140, 216}, 30, 16, 20, 8, 10, 0, {100, 136, 142, 266}, 6},
        {"20 items, index 2", {100, 200, 140, 216}, 30, 16, 20, 8, 2, 9, {100, 168, 142, 298}, 0},
        {"no selection keeps the scroll", {100, 200, 140, 216}, 30, 16, 20, 8, -1, 5, {100, 136, 142, 266}, 5},
        {"a list that shrank", {100, 200, 140, 216}, 30, 16, 3, 3, -1, 12, {100, 184, 140, 234}, 0},
        {"empty", {100, 200, 140, 216}, 0, 0, 0, 0, -1, 0, {100, 200, 140, 202}, 0},
        // Arrows: 60 + 12 beside a box of 40; a wider box gives its width.
        // No selection: the middle row (4) over the box; 130 pixels high.
        {"arrows widen", {0, 50, 40, 66}, 60, 16, 12, 8, -1, 0, {0, -14, 72, 116}, 0},
        {"a wider box", {0, 50, 90, 66}, 60, 16, 12, 8, -1, 0, {0, -14, 90, 116}, 0},
        {"no arrows", {0, 50, 40, 66}, 60, 16, 8, 8, -1, 0, {0, -14, 64, 116}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Placement placed =
            CPFGuiPopupList::Place(c.box, c.textWidth, c.rowHeight, c.items, c.rows, c.selected, c.firstVisible);
        EXPECT_EQ(placed.window, c.window);
        EXPECT_EQ(placed.firstVisible, c.expectedFirst);
    }
}

// A list of a Popup List Control, opened over a window of the layer.
class PopupList : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        ASSERT_TRUE(m_window.CreateTop(CRect(0, 300, 400, 600)));
        m_engine->m_pSchematicWnd = &m_window;
        m_control = Make<CInstPopupListControl>(194);
        ASSERT_NE(m_control, nullptr);
        m_probe = NewTriggerProbe(pf::conn::Trigger, 2);
        Link(m_control, 1, m_probe, 0);
        Link(m_control, 2, m_probe, 1);
        m_driver.Pump();
        m_probe->m_triggers.clear();
    }
    void TearDown() override
    {
        m_engine->m_pSchematicWnd = nullptr;
        GuiTest::TearDown();
    }
    CPFGuiPopupList& List() { return m_control->GetPopup(); }
    // Items "item 0" ... opened over the box (client pixels of the window)
    // with `selected` highlighted.
    void Open(int items, int selected, const CRect& box = CRect(100, 20, 160, 36))
    {
        List().m_items.clear();
        for (int i = 0; i < items; ++i)
            List().m_items.push_back(CString(("item " + std::to_string(i)).c_str()));
        List().m_selected = selected;
        List().ShowPopup(&m_window, box.left, box.top, box.right, box.bottom, "Arial", 0);
    }
    CRect ListRect()
    {
        CRect rect;
        List().GetWindowRect(&rect);
        return rect;
    }
    // The screen point in the middle of a row.
    CPoint RowPoint(int row)
    {
        const CRect rect = ListRect();
        return CPoint(rect.left + 5, rect.top + row * List().GetRowHeight() + List().GetRowHeight() / 2);
    }

    pf::ui::test::Driver m_driver;
    pf_test::EditWindow m_window;
    CInstPopupListControl* m_control = nullptr;
    TriggerProbe* m_probe = nullptr;
};

// Opened over the box: the selected row over it, the list a keep-above tool
// window owned by the window, holding the capture.
TEST_F(PopupList, OpensWithTheSelectionOverTheBoxAndTakesTheCapture)
{
    Open(20, 18);
    ASSERT_TRUE(List().IsOpen());
    EXPECT_TRUE(List().IsWindowVisible());
    EXPECT_EQ(CWnd::GetCapture(), &List());
    EXPECT_EQ(List().GetExStyle() & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW), WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
    EXPECT_EQ(List().GetOwner(), &m_window);
    EXPECT_EQ(List().GetFirstVisible(), 12);
    EXPECT_EQ(List().GetVisibleRows(), 8);
    const int rowHeight = List().GetRowHeight();
    EXPECT_GT(rowHeight, 8);
    EXPECT_EQ(ListRect().top, 320 - 6 * rowHeight);
    EXPECT_EQ(ListRect().Height(), 8 * rowHeight + 2);
    EXPECT_EQ(ListRect().left, 100);
    m_driver.Release(RowPoint(6));
    EXPECT_FALSE(List().IsOpen());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

// An empty list opens two pixels high and chooses nothing; a missing text
// clears the selection and keeps the scroll.
TEST_F(PopupList, EmptyListsAndMissingTexts)
{
    Open(0, -1);
    EXPECT_EQ(ListRect().Height(), 2);
    EXPECT_EQ(List().GetSelectedText(), "");
    m_driver.Release(CPoint(101, 321));
    EXPECT_TRUE(m_probe->m_triggers.empty());

    Open(20, 18);
    m_driver.Release(CPoint(5, 5));
    List().SelectByText("missing");
    EXPECT_EQ(List().m_selected, -1);
    EXPECT_EQ(List().GetFirstVisible(), 12);
}

// Outside the list, within its left and right edges, timer 1 scrolls by
// (y - top) / 50 items a tick, at least one up; on the bottom edge the step
// is kept; back inside the timer stops.
TEST_F(PopupList, ThePointerAboveOrBelowScrolls)
{
    Open(40, 20);
    const CRect rect = ListRect();
    const int first = List().GetFirstVisible();
    m_driver.Move(RowPoint(2));
    m_driver.Move(CPoint(rect.left + 5, rect.top - 120));
    EXPECT_EQ(List().GetScrollStep(), -2);
    EXPECT_EQ(List().m_selected, -1);
    m_driver.Advance(100);
    EXPECT_EQ(List().GetFirstVisible(), first - 2);
    m_driver.Move(CPoint(rect.left + 5, rect.top - 3));
    EXPECT_EQ(List().GetScrollStep(), -1);
    m_driver.Advance(100);
    EXPECT_EQ(List().GetFirstVisible(), first - 3);

    m_driver.Move(CPoint(rect.left + 5, rect.bottom + 10));
    EXPECT_EQ(List().GetScrollStep(), (rect.Height() + 10) / 50);
    m_driver.Move(CPoint(rect.left + 5, rect.bottom));
    EXPECT_EQ(List().GetScrollStep(), (rect.Height() + 10) / 50) << "the bottom edge keeps the step";
    m_driver.Move(RowPoint(1));
    const int stopped = List().GetFirstVisible();
    m_driver.Advance(300);
    EXPECT_EQ(List().GetFirstVisible(), stopped);
    m_driver.Move(CPoint(rect.left + 5, rect.top - 500));
    m_driver.Advance(2000);
    EXPECT_EQ(List().GetFirstVisible(), 0) << "stops at the top";
    m_driver.Release(CPoint(5, 5));
}

// A release on a row reaches the owner with that row's text; on the bottom
// edge or outside nothing reaches it.
TEST_F(PopupList, AReleaseOnARowReachesTheOwner)
{
    ValueSource* list = NewSource(pf::conn::String);
    list->m_string = "item 0,item 1,item 2,item 3";
    Link(list, 0, m_control, 5);
    list->Fire(m_control->NextCallId());
    struct Case {
        const char* name;
        bool onBottomEdge;
        CPoint outside;
        std::string text;
        size_t triggers;
    };
    const Case cases[] = {
        {"a row", false, CPoint(), "item 2", 2},
        {"the bottom edge", true, CPoint(), "item 0", 0},
        {"outside", false, CPoint(390, 590), "item 0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_control->SetEditText("item 0");
        m_probe->m_triggers.clear();
        Open(4, 0);
        const CRect rect = ListRect();
        m_driver.Move(RowPoint(1));
        CPoint at = RowPoint(2);
        if (c.onBottomEdge)
            at = CPoint(rect.left + 5, rect.bottom);
        else if (c.outside != CPoint())
            at = c.outside;
        m_driver.Release(at);
        EXPECT_FALSE(List().IsOpen());
        EXPECT_EQ(m_control->GetText().std(), c.text);
        EXPECT_EQ(m_probe->m_triggers.size(), c.triggers);
    }
}

// The capture taken away closes the list without a word.
TEST_F(PopupList, LosingTheCaptureClosesIt)
{
    Open(4, 1);
    m_window.SetCapture();
    EXPECT_FALSE(List().IsOpen());
    ReleaseCapture();
    EXPECT_TRUE(m_probe->m_triggers.empty());
}

} // namespace
} // namespace gui_test
