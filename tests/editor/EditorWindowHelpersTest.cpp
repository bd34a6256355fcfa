// The editor's window helpers off-screen beside a real schematic window:
// the hover highlight's capture and repaints, the creation record's type,
// the toolbox's link to the schematic window and its hand-over of modules
// (timed on the driver's manual clock), and the zoom control's slider.
#include "editor/window/EditorWindowHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "editor/tools/Toolbox.h"
#include "editor/EditorViewTestSupport.h"
#include "platform/window/Ui.h"

namespace editor_test {
namespace {

using Gdiplus::RectF;

// Fixture that adds one probe to the view world: what a step left to repaint in the schematic
// window.
class EditorWindowHelpersTest : public EditorViewWorld {
protected:
    // The bounds of the area waiting for a repaint, in client pixels, and an empty rectangle when
    // nothing waits. Reading does not clear it, so a test calls ValidateRect(nullptr) before a
    // step to see that step's share alone.
    CRect UpdateRect() const
    {
        CRect rect;
        m_window->GetUpdateRect(&rect);
        return rect;
    }
};

TEST_F(EditorWindowHelpersTest, AHoverHighlightHoldsTheMouseWhileActiveAndRepaintsOnlyChanges)
{
    CHoverHighlight hover(m_window.get());
    m_window->ValidateRect(nullptr);
    hover.Update(true, RectF(10.5f, 10.0f, 20.0f, 20.0f), true);
    EXPECT_TRUE(hover.IsActive());
    EXPECT_EQ(CWnd::GetCapture(), m_window.get());
    // The fractional rectangle is widened to whole pixels: x runs from 10.5 to 30.5 and becomes 10
    // to 31, while y is whole already and stays 10 to 30.
    EXPECT_EQ(UpdateRect(), CRect(10, 10, 31, 30));

    m_window->ValidateRect(nullptr);
    hover.Update(true, RectF(10.5f, 10.0f, 20.0f, 20.0f), true);
    EXPECT_TRUE(hover.IsActive());
    EXPECT_TRUE(UpdateRect().IsRectEmpty()) << "the same rectangle repaints nothing";

    // Changing the rectangle takes two updates. This one drops the old highlight and repaints its
    // area, not the new one; the same call repeated below then activates the new rectangle.
    hover.Update(true, RectF(50, 50, 10, 10), true);
    EXPECT_FALSE(hover.IsActive()) << "another rectangle: inactive until the next update";
    EXPECT_EQ(UpdateRect(), CRect(10, 10, 31, 30));

    m_window->ValidateRect(nullptr);
    hover.Update(true, RectF(50, 50, 10, 10), true);
    ASSERT_TRUE(hover.IsActive());
    m_window->ValidateRect(nullptr);
    hover.Update(false, RectF(), true);
    EXPECT_FALSE(hover.IsActive());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    // The release repaints the rectangle that was held, 50 to 60 both ways, although the call
    // passed an empty one.
    EXPECT_EQ(UpdateRect(), CRect(50, 50, 60, 60));
    EXPECT_TRUE(CSchematicModifier::SameRect(hover.GetRect(), RectF()));

    // The rectangle passed here is not empty, so a repaint caused by the argument rather than by a
    // held highlight would show up.
    m_window->ValidateRect(nullptr);
    hover.Update(false, RectF(1, 1, 1, 1), true);
    EXPECT_TRUE(UpdateRect().IsRectEmpty()) << "inactive: nothing to release";
}

TEST_F(EditorWindowHelpersTest, ACreationRecordNamesItsSymbolsTypeElseTheComponentsElseNone)
{
    const CSymbol* symbol = Symbol({}, {});
    CInstSpec bySymbol(symbol);
    EXPECT_EQ(bySymbol.GetTypeId(), kSuiteTypeId);
    CInstSpec byComponent;
    byComponent.m_pInst = Make(11, 8, 8);
    ASSERT_NE(byComponent.m_pInst, nullptr);
    EXPECT_EQ(byComponent.GetTypeId(), 11);
    // Both sources are set now, 900 from the symbol and 11 from the component, which makes the
    // precedence visible.
    byComponent.m_pSymbol = symbol;
    EXPECT_EQ(byComponent.GetTypeId(), kSuiteTypeId) << "the symbol comes first";
    EXPECT_EQ(CInstSpec().GetTypeId(), -1);
}

// The toolbox's owner: records the notices of modules handed over, and
// closes itself at the first when asked.
class ToolboxOwner : public CWnd {
public:
    // Records the notice by value, since the record behind lParam is relied on only during the
    // call, and does so before the window may go.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        const auto* notice = reinterpret_cast<const CToolboxNotify*>(lParam);
        notices.push_back(*notice);
        ids.push_back(int(wParam));
        // Destroying the owner also destroys its child, the toolbox window, while AddModules is
        // still running. The owner's C++ object lives on in the test, so the base call below still
        // has an object to work on.
        if (closesAtFirst)
            DestroyWindow();
        return CWnd::OnNotify(wParam, lParam, result);
    }
    std::vector<CToolboxNotify> notices;
    std::vector<int> ids;
    bool closesAtFirst = false;
};

TEST_F(EditorWindowHelpersTest, ModulesHandedToTheToolboxReachItsOwnerWithPausesOnTheClock)
{
    ToolboxOwner owner;
    ASSERT_TRUE(owner.CreateEx(
        0, nullptr, "toolbox", WS_OVERLAPPED | WS_CAPTION, 500, 40, 200, 300, nullptr, nullptr));
    owner.ShowWindow(SW_SHOW);
    CToolboxItemWnd toolbox;
    ASSERT_TRUE(toolbox.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 300), &owner, 7));
    CInstBase* first = Make(11, 30, 2);
    CInstBase* last = Make(11, 30, 8);
    // AddModules takes the drop point in screen pixels, and the notice gives it back as (30, 40).
    // The toolbox sits at the owner's client origin, so the figure is the same measured from
    // either window.
    CPoint drop(30, 40);
    toolbox.ClientToScreen(&drop);

    const int64_t start = ClockMs();
    toolbox.AddModules(drop, {CInstRef(first), CInstRef(m_a), CInstRef(last)});
    // The pause follows the value components too, not just the module: 3 entries x 250 ms = 750.
    // The exact comparison works because the clock is a manual one.
    EXPECT_EQ(ClockMs() - start, 750) << "250 ms after each entry, on the layer's clock";
    // Of the three entries only m_a is a module, so the two value components around it cause no
    // notice.
    ASSERT_EQ(owner.notices.size(), 1u);
    const CToolboxNotify& notice = owner.notices[0];
    EXPECT_EQ(notice.header.code, CToolboxItemWnd::kNotifyAddModule);
    EXPECT_EQ(notice.header.hwndFrom, toolbox.GetSafeHwnd());
    EXPECT_EQ(notice.header.idFrom, 7u);
    EXPECT_EQ(owner.ids, std::vector<int>{7});
    EXPECT_EQ(notice.module.m_pInst, m_a);
    // The notice carries a module, so its creation record stays empty and has no type.
    EXPECT_EQ(notice.spec.GetTypeId(), -1);
    EXPECT_EQ(notice.point, CPoint(30, 40));
    EXPECT_EQ(CWnd::GetFocus(), &toolbox);

    // An owner that goes at the first notice hears nothing more.
    owner.notices.clear();
    owner.closesAtFirst = true;
    // Two modules would normally mean two notices; the second must be dropped because the owner's
    // window is gone after the first.
    toolbox.AddModules(drop, {CInstRef(m_a), CInstRef(m_a)});
    EXPECT_EQ(owner.notices.size(), 1u);
    EXPECT_EQ(owner.GetSafeHwnd(), nullptr);
}

// The link between a toolbox and a schematic window is made from either
// side and undone by either going.
TEST_F(EditorWindowHelpersTest, AToolboxAndASchematicWindowKnowEachOtherUntilOneGoes)
{
    class CountingToolbox : public CToolboxItemWnd {
    public:
        // Counts the paints and then paints as usual, so a repaint can be told from a mere request
        // for one.
        void OnPaint(CPaintDC& dc) override
        {
            ++paints;
            CToolboxItemWnd::OnPaint(dc);
        }
        int paints = 0;
    };
    CountingToolbox first;
    ASSERT_TRUE(first.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(210, 0, 260, 50), &m_frame, 3));
    first.AttachSchematicWnd(m_window.get());
    EXPECT_EQ(m_window->GetToolboxWnd(), &first);
    // Runs the paints still pending from creating and attaching the toolbox, so the count taken
    // next changes by RedrawToolbox alone. No pump follows that call, which proves it paints
    // before returning.
    m_driver.Pump();
    const int paints = first.paints;
    m_window->RedrawToolbox();
    EXPECT_EQ(first.paints, paints + 1) << "at once";

    {
        // This toolbox never gets a window; the link joins the two objects and needs no handle.
        // Linking it also releases the first toolbox, as a schematic window knows one toolbox at a
        // time.
        CToolboxItemWnd second;
        m_window->SetToolboxWnd(&second);
        EXPECT_EQ(second.GetSchematicWnd(), m_window.get());
        EXPECT_EQ(first.GetSchematicWnd(), nullptr);
    }
    EXPECT_EQ(m_window->GetToolboxWnd(), nullptr) << "the toolbox went";

    first.AttachSchematicWnd(m_window.get());
    first.AttachSchematicWnd(nullptr);
    EXPECT_EQ(m_window->GetToolboxWnd(), nullptr);
    first.AttachSchematicWnd(m_window.get());
    // The toolbox outlives the window here, so the window has to clear the toolbox's pointer as it
    // goes. The reset in TearDown then finds nothing to delete.
    m_window.reset();
    EXPECT_EQ(first.GetSchematicWnd(), nullptr) << "the window went";
}

class ZoomControlTest : public EditorViewWorld {
protected:
    // 212 pixels wide: a track of 200 pixels from x 6.
    void SetUp() override
    {
        EditorViewWorld::SetUp();
        ASSERT_TRUE(
            m_control.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 250, 212, 270), &m_frame, 4));
    }
    // A point of the control's middle row, in the screen pixels the driver takes. x may lie
    // outside the control, as the drag test needs.
    CPoint ScreenAt(int x)
    {
        CPoint point(x, 10);
        m_control.ClientToScreen(&point);
        return point;
    }
    // The colour in the middle of the thumb, which tells an active control from an inactive one.
    // Pending paints run first, or the shot would show the previous state. The control starts at x
    // 0 and y 250 of the frame, so only y needs an offset.
    Gdiplus::ARGB ThumbPixel()
    {
        m_driver.Pump();
        const std::unique_ptr<Gdiplus::Bitmap> shot = pf::ui::test::Screenshot(&m_frame);
        Gdiplus::Color colour;
        shot->GetPixel(int(m_control.TrackX(m_control.GetScale().GetPosition())), 250 + 10, &colour);
        return colour.GetValue();
    }

    // Destroyed after TearDown has deleted the schematic window and its modifier, so a control
    // still attached then must already have been let go by the modifier.
    CZoomControl m_control;
};

TEST_F(ZoomControlTest, AttachedItShowsTheZoomAndADragSetsIt)
{
    // Set before attaching, so the position of 1 below shows that attaching reads the current
    // zoom.
    Modifier().SetZoom(200.0f);
    Modifier().AttachZoomControl(&m_control);
    EXPECT_EQ(m_control.GetModifier(), &Modifier());
    EXPECT_TRUE(m_control.GetScale().IsActive());
    EXPECT_EQ(m_control.GetScale().GetMinimum(), 1.0f);
    EXPECT_EQ(m_control.GetScale().GetMaximum(), 200.0f);
    EXPECT_EQ(m_control.GetScale().GetStep(), 0.01f);
    EXPECT_EQ(m_control.GetScale().GetPosition(), 1.0f);
    EXPECT_EQ(ThumbPixel(), 0xFF5087E1u);

    // The middle of the track reads the scale backwards: 1 + 199 x 9 / 99.
    m_driver.Press(ScreenAt(106));
    m_driver.Release(ScreenAt(106));
    // Where the 9 comes from: x 106 is (106 - 6) / 200 = 0.5 of the track, 100 to the power 0.5 is
    // 10, and (10 - 1) / 99 of the range of 199 above 1 gives a zoom of about 19.09.
    EXPECT_NEAR(Modifier().GetZoom(), 1.0f + 9.0f * 199.0f / 99.0f, 0.01f);
    EXPECT_NEAR(m_control.GetScale().GetPosition(), 0.5f, 0.001f);

    m_driver.Press(ScreenAt(106));
    // x 300 lies past the control's 212 pixels, so the control has to keep receiving the mouse
    // outside its own window. The place works out at 1.47 and is held at 1, the zoom of 200.
    m_driver.Move(ScreenAt(300));
    EXPECT_EQ(Modifier().GetZoom(), 200.0f) << "the drag follows beyond the track's end";
    m_driver.Release(ScreenAt(300));
    Modifier().ChangeZoom(1.0f, true);
    EXPECT_EQ(m_control.GetScale().GetPosition(), 0.0f) << "the control follows the modifier";
}

TEST_F(ZoomControlTest, DetachedOrLeftByItsModifierItIsInactive)
{
    m_control.Attach(&Modifier());
    EXPECT_EQ(Modifier().GetZoomControl(), &m_control);
    Modifier().SetZoom(8.0f);
    m_control.Attach(nullptr);
    EXPECT_EQ(Modifier().GetZoomControl(), nullptr);
    EXPECT_FALSE(m_control.GetScale().IsActive());
    EXPECT_EQ(ThumbPixel(), 0xFFC0C0C0u);
    // Attached, this click would set a zoom close to the maximum, as (200 - 6) / 200 = 0.97;
    // detached, it must leave the 8 alone.
    m_driver.Click(ScreenAt(200));
    EXPECT_EQ(Modifier().GetZoom(), 8.0f);

    CZoomControl other;
    Modifier().AttachZoomControl(&m_control);
    Modifier().AttachZoomControl(&other);
    EXPECT_EQ(m_control.GetModifier(), nullptr) << "the control attached before is let go";
    // Deleting the window takes its modifier along, and the control that is still attached must
    // end up without a pointer to it and inactive.
    m_window.reset();
    EXPECT_EQ(other.GetModifier(), nullptr);
    EXPECT_FALSE(other.GetScale().IsActive());
}

} // namespace
} // namespace editor_test
