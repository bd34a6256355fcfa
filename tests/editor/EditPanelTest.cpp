// The front-panel edit state on a real panel (a Module GUI with GUI Objects
// sized by Area sources): selection by click, Shift and Alt, the panel's
// edges, snapping, the label's place and text, and the overlay's frame and
// marks of items outside the panel.
#include "editor/EditPanel.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>
#include <vector>

#include "components/gui/GuiTestSupport.h"
#include "components/gui/ModuleGui.h"
#include "editor/SchematicWnd.h"
#include "exe/AppSettings.h"
#include "platform/gdiplus/DrawObserver.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/window/TestDriver.h"
#include "support/Golden.h"

namespace {

using Gdiplus::DrawCall;
using Gdiplus::DrawPrimitive;
using Gdiplus::RectF;
using pf::ui::test::KeycodeOf;

class EditPanelTest : public gui_test::PanelWorld {
protected:
    void SetUp() override
    {
        PanelWorld::SetUp();
        m_settings = GetAppSettings();
    }
    void TearDown() override
    {
        GetAppSettings() = m_settings;
        PanelWorld::TearDown();
    }
    // A GUI Object on the panel with the area (grid squares).
    CInstGuiObject* Item(const RectF& area)
    {
        auto* item = AddGui<CInstGuiObject>(146);
        EXPECT_NE(item, nullptr);
        gui_test::ValueSource* size = AddSource(pf::conn::Area);
        size->m_area = RectF(0, 0, area.Width, area.Height);
        Link(size, 0, item, 1);
        item->MoveItemBy(area.X, area.Y);
        return item;
    }
    CEditPanel& Attached()
    {
        m_panel.Attach(CInstRef(Top()));
        return m_panel;
    }
    // A panel-space point in window pixels.
    CPoint At(int x, int y, float zoom = kZoom) const { return m_panel.PanelToWindow(x, y, zoom); }
    bool Click(UINT keys, int x, int y)
    {
        const CPoint p = At(x, y);
        return m_panel.ClickSelect(keys, p.x, p.y, kZoom);
    }
    std::vector<DrawCall> Paint(Gdiplus::ARGB colour)
    {
        Gdiplus::Bitmap image(400, 300, Gdiplus::PixelFormat32bppPARGB);
        Gdiplus::Graphics graphics(&image);
        Gdiplus::DrawRecorder recorder;
        m_panel.Paint(graphics, kZoom, kOrigin);
        std::vector<DrawCall> found;
        for (const DrawCall& call : recorder.Calls())
            if (call.colour == colour)
                found.push_back(call);
        return found;
    }

    CAppSettings m_settings;
    CEditPanel m_panel;
};

TEST_F(EditPanelTest, ShiftClickTogglesAndAltClickCyclesThroughCoveredItems)
{
    CInstGuiObject* below = Item(RectF(1, 1, 4, 4));
    CInstGuiObject* above = Item(RectF(2, 2, 4, 4));
    ASSERT_EQ(Attached().GetItems(), (std::vector<CInstBase*>{below, above}));

    EXPECT_TRUE(Click(0, 24, 24));
    EXPECT_EQ(m_panel.GetSelection(), (std::vector<CInstBase*>{above})) << "the top item";
    EXPECT_TRUE(Click(CEditPanel::kShiftKey, 24, 24));
    EXPECT_TRUE(m_panel.GetSelection().empty()) << "Shift on a selected item";
    EXPECT_TRUE(Click(CEditPanel::kShiftKey, 10, 10));
    EXPECT_EQ(m_panel.GetSelection(), (std::vector<CInstBase*>{below})) << "Shift on an unselected item";
    EXPECT_FALSE(Click(0, 100, 60));
    EXPECT_EQ(m_panel.GetSelection(), (std::vector<CInstBase*>{below}));

    Click(0, 24, 24);
    m_driver->KeyDown(KeycodeOf(VK_MENU));
    EXPECT_TRUE(Click(0, 24, 24));
    EXPECT_EQ(m_panel.GetSelection(), (std::vector<CInstBase*>{below})) << "the covered item alone";
    EXPECT_TRUE(Click(0, 24, 24));
    EXPECT_EQ(m_panel.GetSelection(), (std::vector<CInstBase*>{above})) << "wrapped to the top";
    m_driver->KeyUp(KeycodeOf(VK_MENU));

    // A new attach to the same module keeps the selection.
    Attached();
    EXPECT_EQ(m_panel.GetSelection(), (std::vector<CInstBase*>{above}));
}

TEST_F(EditPanelTest, TheEdgeUnderThePoint)
{
    Attached();
    const RectF panel = CInstRef(Top()).GetPanelRect(kZoom);
    struct Case {
        const char* where;
        int x, y;
        int edge;
    };
    const Case cases[] = {
        {"2 inside the left edge, 10 from the others", 2, 10, CEditPanel::kLeftEdge},
        {"near the top-left, dl 2, dt 1", 2, 1, CEditPanel::kTopEdge},
        {"on the right edge", int(panel.Width) - 1, 20, CEditPanel::kRightEdge},
        {"on the bottom edge", 40, int(panel.Height) + 1, CEditPanel::kBottomEdge},
        {"inside", 40, 20, CEditPanel::kNoEdge},
        {"far outside", -10, 20, CEditPanel::kNoEdge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const CPoint p = At(c.x, c.y);
        EXPECT_EQ(m_panel.HitPanelEdge(p.x, p.y, kZoom), c.edge);
    }
}

TEST_F(EditPanelTest, SnappingLandsTheOriginOnTheGridAndClampsAtZero)
{
    Item(RectF(0.625f, 1, 2, 2)); // at panel pixel x 5
    Attached();
    const CPoint p = At(6, 10);
    ASSERT_TRUE(m_panel.PressSelect(p.x, p.y, kZoom));
    m_panel.StoreSnapOrigin(kZoom);
    float dx = 10.0f, dy = 0.0f;
    m_panel.SnapDelta(dx, dy, 8.0f, true, false);
    EXPECT_FLOAT_EQ(dx, 11.0f) << "the origin lands on 16";
    dx = -20.0f;
    dy = -20.0f;
    m_panel.SnapDelta(dx, dy, 8.0f, false, true);
    EXPECT_FLOAT_EQ(dx, -5.0f);
    EXPECT_FLOAT_EQ(dy, -8.0f);
}

TEST_F(EditPanelTest, TheLabelGoesBelowASelectionNearTheTop)
{
    Item(RectF(1, 0.5f, 2, 2));
    Attached();
    const CPoint p = At(15, 10, 10.0f);
    ASSERT_TRUE(m_panel.PressSelect(p.x, p.y, 10.0f));
    const RectF bounds = m_panel.GetSelectionBounds(10.0f);
    ASSERT_FLOAT_EQ(bounds.Y, 5.0f);
    const RectF label = m_panel.GetLabelBox(10.0f);
    EXPECT_FLOAT_EQ(label.Y, bounds.Y + bounds.Height);
    EXPECT_FLOAT_EQ(label.Width, 200.0f);
    EXPECT_FLOAT_EQ(label.Height, 14.0f);
}

TEST_F(EditPanelTest, TheLabelNamesTheModuleAndThePlaceInTheCLocale)
{
    Top()->m_caption = "Knob";
    CInstGuiObject* item = Item(RectF(2, 3, 2, 2));
    Attached();
    m_panel.SelectItems({item}, false);
    GetAppSettings().m_defaultZoom = 10.0f;
    GetAppSettings().m_bShowMeasurementsInPixels = true;
    EXPECT_EQ(m_panel.GetLabelText(20.0f), "Knob (20,30) pxl");
    GetAppSettings().m_bShowMeasurementsInPixels = false;
    EXPECT_EQ(m_panel.GetLabelText(20.0f), "Knob (2,3) sqr");

    item->MoveItemBy(0.25f, 0.0f); // x 45 pixels at zoom 20
    GetAppSettings().m_bShowMeasurementsInPixels = true;
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale here";
    const std::string text = m_panel.GetLabelText(20.0f).std();
    std::setlocale(LC_NUMERIC, before.c_str());
    EXPECT_EQ(text, "Knob (22.5,30) pxl");
}

TEST_F(EditPanelTest, ItemsOutsideThePanelAreMarkedRed)
{
    const RectF panel = CInstRef(Top()).GetPanelRect(kZoom);
    struct Case {
        const char* where;
        RectF area;
        size_t lines;
        bool vertical;
    };
    const Case cases[] = {
        {"left, within the height", RectF(-5, 2, 3, 2), 1, true},
        {"above and left", RectF(-5, -5, 3, 2), 2, true},
        {"below", RectF(4, 12, 3, 2), 1, false},
        {"inside", RectF(4, 2, 3, 2), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        CInstGuiObject* item = Item(c.area);
        Attached();
        const std::vector<DrawCall> marks = Paint(0xFFFF0000);
        ASSERT_EQ(marks.size(), c.lines);
        if (c.lines == 1) {
            const DrawCall& line = marks[0];
            EXPECT_EQ(line.points[0].X == line.points[1].X, c.vertical);
        }
        if (c.lines == 1 && c.vertical) {
            // The line runs outside the left edge over the item's extent.
            const float left = 104.0f - kOrigin.X;
            EXPECT_LT(marks[0].points[0].X, left);
            EXPECT_FLOAT_EQ(marks[0].points[0].Y, 48.0f + 2.0f * kZoom);
            EXPECT_FLOAT_EQ(marks[0].points[1].Y, 48.0f + 4.0f * kZoom);
        }
        Top()->GetContent()->DetachInst(item);
        delete item;
        (void)panel;
    }
}

TEST_F(EditPanelTest, AllFourAnchorsLeaveTheFrameWithoutDarkEdges)
{
    Attached();
    for (int edge = 0; edge < 4; ++edge)
        ASSERT_TRUE(CInstRef(Top()).GetPanelFlag(edge));
    EXPECT_TRUE(Paint(0xC8404040).empty());
    EXPECT_EQ(Paint(0x5A404040).size(), 1u) << "the frame itself";
}

TEST_F(EditPanelTest, TheSelectedItemsFrameGripAndLabel)
{
    CInstGuiObject* item = Item(RectF(2, 3, 4, 2));
    Item(RectF(8, 3, 4, 2));
    Attached();
    m_panel.SelectItems({item}, false);
    EXPECT_EQ(Paint(0x964064FA).size(), 1u) << "the single item's grip";
    const std::vector<DrawCall> shadows = Paint(0xFF404040);
    ASSERT_EQ(shadows.size(), 1u);
    EXPECT_EQ(shadows[0].primitive, DrawPrimitive::String);
    EXPECT_EQ(Paint(0x64FFFFFF).size(), 1u) << "the unselected item's dashed frame";
    EXPECT_EQ(Paint(0xE6FFFFFF).size(), 16u) << "four handles on each side";
}

// The module whose panel is edited, selected in the editor: its items'
// frames, the selected item's grip and its label over the panel.
TEST_F(EditPanelTest, GoldenOfAPanelBeingEdited)
{
    Top()->m_caption = "Knob";
    CInstGuiObject* item = Item(RectF(2, 2, 4, 2));
    Item(RectF(8, 4, 5, 3));
    CInstRef(Top()).TogglePanelEdit();
    ASSERT_FALSE(CInstRef(Top()).IsPanelLive());
    CEditPanel& panel = Window()->GetEditPanel();
    panel.Attach(CInstRef(Top()));
    panel.SelectItems({item}, false);
    Window()->GetModifier().SetSelected(CInstRef(Top()), true);
    Gdiplus::Bitmap picture(kWindow.Width(), kWindow.Height(), Gdiplus::PixelFormat32bppPARGB);
    {
        Gdiplus::Graphics graphics(&picture);
        Window()->RedrawAll();
        Window()->Render(graphics);
    }
    EXPECT_TRUE(pf_test::MatchesGoldenImage(picture, "editor/edit-panel", pf_test::kTextPixelShare));
}

} // namespace
