// The front-panel edit state on a real panel (a Module GUI with GUI Objects
// sized by Area sources): selection by click, Shift and Alt, the panel's
// edges, snapping, the label's place and text, the child panels fed by the
// panel's wireless output (choosing, stacking, repainting, framing), and
// the overlay's frame and marks of items outside the panel.
#include "editor/tools/EditPanel.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>
#include <vector>

#include "components/gui/GuiTestSupport.h"
#include "components/gui/ModuleGui.h"
#include "core/module/ComponentFactory.h"
#include "core/wireless/Wireless.h"
#include "editor/window/SchematicWnd.h"
#include "settings/AppSettings.h"
#include "platform/gdiplus/DrawObserver.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/window/display/TestDriver.h"
#include "support/Golden.h"

namespace {

using Gdiplus::DrawCall;
using Gdiplus::DrawPrimitive;
using Gdiplus::RectF;
using pf::ui::test::KeycodeOf;

// Edits a front panel whose items get their size from linked Area sources and their place from a
// move. A test puts items or child panels on the top module, attaches the edit state to it, then
// clicks or selects and reads the selection, the label or the drawing calls. Points are given in
// panel pixels, 8 to a grid square unless a test names another zoom, and turned into window pixels
// on the way in. Items must be added before the attach, which is when the edit state takes in what
// is on the panel.
class EditPanelTest : public gui_test::PanelWorld {
protected:
    void SetUp() override
    {
        PanelWorld::SetUp();
        // The settings are global to the program and some tests change them, so a copy is kept for
        // TearDown to put back.
        m_settings = GetAppSettings();
    }
    void TearDown() override
    {
        // Put back before the base class takes its world down, so the next test starts with the
        // settings this one found.
        GetAppSettings() = m_settings;
        PanelWorld::TearDown();
    }
    // A GUI Object on the panel with the area (grid squares).
    CInstGuiObject* Item(const RectF& area)
    {
        auto* item = AddGui<CInstGuiObject>(146);
        EXPECT_NE(item, nullptr);
        gui_test::ValueSource* size = AddSource(pf::conn::Area);
        // The source supplies the size alone, through input 1 of the item. The position is set by
        // MoveItemBy, which counts from the panel's origin for a new item.
        size->m_area = RectF(0, 0, area.Width, area.Height);
        Link(size, 0, item, 1);
        item->MoveItemBy(area.X, area.Y);
        return item;
    }
    // A wireless output "panel" on the panel's view and a child panel per
    // list of areas: a module of its own in the top module holding a
    // wireless input "panel" with a GUI Object per area on its view.
    CInstWirelessOutput* ChildPanels(const std::vector<std::vector<RectF>>& panels)
    {
        auto* output = AddGui<CInstWirelessOutput>(401);
        EXPECT_NE(output, nullptr);
        // The wireless output and the inputs in the child modules find each other by this label,
        // so it has to be the same text on both sides.
        CInstRef(output).SetLabelText("panel");
        output->SetInType(0, pf::conn::View);
        for (const std::vector<RectF>& areas : panels) {
            // A child panel is a module of its own, so its items lie outside the top module's
            // content and reach the panel just through the wireless view connection.
            auto* child = static_cast<CInstCustom*>(CreateInst(BuilderEngine(), Top(), 1, 30, 4));
            Top()->AddContentInst(child);
            auto* input = static_cast<CInstWirelessInput*>(CreateInst(BuilderEngine(), child, 402, 4, 4));
            child->AddContentInst(input);
            CInstRef(input).SetLabelText("panel");
            input->GetOutput(0)->SetType(pf::conn::View);
            for (const RectF& area : areas) {
                auto* item = static_cast<CInstGuiObject*>(CreateInst(BuilderEngine(), child, 146, 10, 10));
                child->AddContentInst(item);
                auto* size = new gui_test::ValueSource(BuilderEngine(), child, OwnSymbol({}, {pf::conn::Area}), 0, 0);
                child->AddContentInst(size);
                size->m_area = RectF(0, 0, area.Width, area.Height);
                // Input 0 of the item takes the view from the wireless input, and input 1 takes
                // the area that sizes it.
                child->CreateLink(input, item, 0, 0);
                child->CreateLink(size, item, 0, 1);
                item->MoveItemBy(area.X, area.Y);
                // One flat list across the panels, in the order they are built: with two areas in
                // the first panel and one in the second, 0 and 1 belong to the first and 2 to the
                // second.
                m_childItems.push_back(item);
            }
        }
        // Comes last, when the inputs have their label and view type, so that the output can
        // connect to all of them.
        output->Relink();
        return output;
    }
    CEditPanel& Attached()
    {
        // May be called again after items were added or removed. Attaching to the same module
        // keeps the selection.
        m_panel.Attach(CInstRef(Top()));
        return m_panel;
    }
    // A panel-space point in window pixels.
    CPoint At(int x, int y, float zoom = kZoom) const { return m_panel.PanelToWindow(x, y, zoom); }
    // Takes the keys as click flags and the point in panel pixels. Returns false when no item lies
    // under the point.
    bool Click(UINT keys, int x, int y)
    {
        const CPoint p = At(x, y);
        return m_panel.ClickSelect(keys, p.x, p.y, kZoom);
    }
    // Paints the overlay and returns the calls drawn in exactly this colour, alpha included. The
    // parts of the overlay differ in colour, so a test can count one part at a time.
    std::vector<DrawCall> Paint(Gdiplus::ARGB colour)
    {
        Gdiplus::Bitmap image(400, 300, Gdiplus::PixelFormat32bppPARGB);
        Gdiplus::Graphics graphics(&image);
        // Has to exist before the painting starts, since it collects the calls made during its
        // lifetime.
        Gdiplus::DrawRecorder recorder;
        m_panel.Paint(graphics, kZoom, kOrigin);
        std::vector<DrawCall> found;
        for (const DrawCall& call : recorder.Calls())
            if (call.colour == colour)
                found.push_back(call);
        return found;
    }

    // The settings as they were before the test.
    CAppSettings m_settings;
    CEditPanel m_panel;
    // The items of the child panels in the order they were made. The panels' modules own them.
    std::vector<CInstBase*> m_childItems;
};

TEST_F(EditPanelTest, ShiftClickTogglesAndAltClickCyclesThroughCoveredItems)
{
    CInstGuiObject* below = Item(RectF(1, 1, 4, 4));
    CInstGuiObject* above = Item(RectF(2, 2, 4, 4));
    // Items are listed from the bottom up, so the one added last lies on top.
    ASSERT_EQ(Attached().GetItems(), (std::vector<CInstBase*>{below, above}));

    // At 8 pixels a square, the lower item covers 8 to 40 and the upper one 16 to 48 in both
    // directions. (24, 24) lies in both, (10, 10) in the lower one alone and (100, 60) in neither.
    EXPECT_TRUE(Click(0, 24, 24));
    EXPECT_EQ(m_panel.GetSelection(), (std::vector<CInstBase*>{above})) << "the top item";
    EXPECT_TRUE(Click(CEditPanel::kShiftKey, 24, 24));
    EXPECT_TRUE(m_panel.GetSelection().empty()) << "Shift on a selected item";
    EXPECT_TRUE(Click(CEditPanel::kShiftKey, 10, 10));
    EXPECT_EQ(m_panel.GetSelection(), (std::vector<CInstBase*>{below})) << "Shift on an unselected item";
    // A click that hits nothing reports false and leaves the selection for the caller to deal
    // with.
    EXPECT_FALSE(Click(0, 100, 60));
    EXPECT_EQ(m_panel.GetSelection(), (std::vector<CInstBase*>{below}));

    // A plain click selects the top item again, which gives the Alt clicks a known place to start
    // from.
    Click(0, 24, 24);
    // Alt is not among the click flags, which stay 0 below. It is read from the keyboard, so the
    // driver has to hold the key down.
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
    // The right and bottom cases are measured from the panel's real size, so they hold whatever
    // size the panel has.
    const RectF panel = CInstRef(Top()).GetPanelRect(kZoom);
    struct Case {
        const char* where;
        int x, y;
        int edge;
    };
    // An edge can be caught from either side, as the right one is 1 pixel inside and the bottom
    // one 1 pixel outside, but not from 10 pixels away. Where two edges are in reach the nearer
    // wins: 1 from the top beats 2 from the left.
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
    // The press selects the item, whose origin is then stored as the point to snap. At zoom 8 that
    // origin is (5, 8).
    ASSERT_TRUE(m_panel.PressSelect(p.x, p.y, kZoom));
    m_panel.StoreSnapOrigin(kZoom);
    float dx = 10.0f, dy = 0.0f;
    // Snapping on, clamping off. The origin would go to 5 + 10 = 15, the nearest multiple of 8 is
    // 16, and so the delta becomes 11. It is the item's origin that lands on the grid, not the
    // mouse.
    m_panel.SnapDelta(dx, dy, 8.0f, true, false);
    EXPECT_FLOAT_EQ(dx, 11.0f) << "the origin lands on 16";
    // SnapDelta writes its result into the arguments, so both are set again for the second call.
    dx = -20.0f;
    dy = -20.0f;
    // Snapping off, clamping on. 5 - 20 and 8 - 20 are both below zero, so the deltas are cut to
    // -5 and -8, which put the origin at exactly (0, 0).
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
    // Half a square at zoom 10 leaves 5 pixels above the selection, too few for a label 14 pixels
    // high. That is what sends it below, to 5 + 20 = 25.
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
    // Pixels are counted at the default zoom and not at the zoom passed in: square (2, 3) at zoom
    // 10 is (20, 30), where zoom 20 would give (40, 60).
    EXPECT_EQ(m_panel.GetLabelText(20.0f), "Knob (20,30) pxl");
    GetAppSettings().m_bShowMeasurementsInPixels = false;
    EXPECT_EQ(m_panel.GetLabelText(20.0f), "Knob (2,3) sqr");

    // The item is now at 2.25 squares, which is 22.5 pixels at the default zoom. The fraction is
    // needed to bring a decimal sign into the text.
    item->MoveItemBy(0.25f, 0.0f); // x 45 pixels at zoom 20
    GetAppSettings().m_bShowMeasurementsInPixels = true;
    // A null locale name asks for the current one without changing it. The answer is copied into a
    // string because the next setlocale call may overwrite the buffer it points to.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale here";
    const std::string text = m_panel.GetLabelText(20.0f).std();
    // Restored before the comparison, so that nothing after the label text runs with a decimal
    // comma.
    std::setlocale(LC_NUMERIC, before.c_str());
    EXPECT_EQ(text, "Knob (22.5,30) pxl");
}

TEST_F(EditPanelTest, ItemsOutsideThePanelAreMarkedRed)
{
    const RectF panel = CInstRef(Top()).GetPanelRect(kZoom);
    // An item beyond the left edge is marked by a vertical line and one below the panel by a
    // horizontal one. An item off in both directions gets one of each, and an item inside gets
    // none.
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
            // The line is vertical when its two ends share the same X.
            EXPECT_EQ(line.points[0].X == line.points[1].X, c.vertical);
        }
        if (c.lines == 1 && c.vertical) {
            // The line runs outside the left edge over the item's extent.
            const float left = 104.0f - kOrigin.X;
            EXPECT_LT(marks[0].points[0].X, left);
            // The item covers rows 2 to 4, so at zoom 8 the line goes from 48 + 16 = 64 to 48 + 32
            // = 80.
            EXPECT_FLOAT_EQ(marks[0].points[0].Y, 48.0f + 2.0f * kZoom);
            EXPECT_FLOAT_EQ(marks[0].points[1].Y, 48.0f + 4.0f * kZoom);
        }
        // Taken out of the module before it is deleted, so the content keeps no pointer to it and
        // the next case counts the marks of its own item alone.
        Top()->GetContent()->DetachInst(item);
        delete item;
        (void)panel;
    }
}

TEST_F(EditPanelTest, AllFourAnchorsLeaveTheFrameWithoutDarkEdges)
{
    Attached();
    // A precondition: a new module has its panel flag set for each of the four edges. The dark
    // colour counted next must then be absent, while the frame is still drawn once.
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
    // The opaque dark colour is used once, for the shadow of the label text, so finding a single
    // string shows that one label was drawn.
    const std::vector<DrawCall> shadows = Paint(0xFF404040);
    ASSERT_EQ(shadows.size(), 1u);
    EXPECT_EQ(shadows[0].primitive, DrawPrimitive::String);
    EXPECT_EQ(Paint(0x64FFFFFF).size(), 1u) << "the unselected item's dashed frame";
    // Four handles on each of four sides make 16, and they belong to the one selected item.
    EXPECT_EQ(Paint(0xE6FFFFFF).size(), 16u) << "four handles on each side";
}

// Two child panels at zoom 8: A of the areas (1, 1, 4, 2) and (6, 1, 2,
// 2), B of (2, 4, 3, 2). The one under a point is found from the last back,
// chosen with its items, and moved in the stacking order.
TEST_F(EditPanelTest, ChildPanelsAreFoundChosenAndStacked)
{
    CInstWirelessOutput* output = ChildPanels({{RectF(1, 1, 4, 2), RectF(6, 1, 2, 2)}, {RectF(2, 4, 3, 2)}});
    ASSERT_EQ(Attached().GetSubPanels().size(), 2u);
    // These copies are used to the end of the test, after the stacking has changed and the panel
    // has been attached again. GetOrder gives the present place, not the one at the time of
    // copying.
    const CSubPanelRef a = m_panel.GetSubPanels()[0];
    const CSubPanelRef b = m_panel.GetSubPanels()[1];
    EXPECT_EQ(a.GetOutput(), output);
    struct Case {
        int x, y;
        const CSubPanelRef* expected;
    };
    // In pixels, panel A covers x 8 to 40 and 48 to 64, and panel B covers x 16 to 40 from y 32 to
    // 48. (44, 12) falls in the gap between the two areas of A and finds nothing, so it is the
    // areas that count and not the rectangle around them.
    for (const Case& c : {Case{20, 12, &a}, Case{60, 20, &a}, Case{20, 36, &b}, Case{44, 12, nullptr}}) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        const CPoint p = At(c.x, c.y);
        const CSubPanelRef* found = m_panel.FindSubPanelAt(p.x, p.y, kZoom);
        // A child panel is known by its wireless input, so the inputs are compared and not the
        // addresses of the entries.
        EXPECT_EQ(found ? found->GetInput() : nullptr, c.expected ? c.expected->GetInput() : nullptr);
    }

    const CPoint onB = At(20, 36);
    EXPECT_TRUE(m_panel.SelectSubPanelAt(onB.x, onB.y, kZoom));
    EXPECT_EQ(m_panel.GetSelectedSubPanel().GetInput(), b.GetInput());
    EXPECT_EQ(m_panel.GetSelection(), (std::vector<CInstBase*>{m_childItems[2]}));
    const CPoint onA = At(60, 20);
    EXPECT_TRUE(m_panel.SelectSubPanelAt(onA.x, onA.y, kZoom));
    EXPECT_EQ(m_panel.GetSelection(), (std::vector<CInstBase*>{m_childItems[0], m_childItems[1]}));

    // A is the bottom one of two.
    EXPECT_TRUE(m_panel.CanBringForward());
    EXPECT_FALSE(m_panel.CanSendBackward());
    // Order 0 is the bottom, so with two panels 1 is the top. The answers about moving forward and
    // backward then change places.
    CEditPanel::MoveSubPanel(m_panel.GetSelectedSubPanel(), 1);
    EXPECT_EQ(a.GetOrder(), 1);
    EXPECT_FALSE(m_panel.CanBringForward());
    EXPECT_TRUE(m_panel.CanSendBackward());
    CEditPanel::MoveSubPanel(CSubPanelRef(a.GetInput(), nullptr), 0);
    EXPECT_EQ(a.GetOrder(), 1) << "an entry without its output moves nothing";
    Attached();
    EXPECT_EQ(m_panel.GetSelectedSubPanel().GetInput(), a.GetInput()) << "kept by a new attach";

    const CPoint nowhere = At(44, 12);
    EXPECT_FALSE(m_panel.SelectSubPanelAt(nowhere.x, nowhere.y, kZoom));
    // A miss drops the chosen child panel but leaves the selected items alone. With no panel
    // chosen there is nothing to move either way, even though A's two items are still selected.
    EXPECT_EQ(m_panel.GetSelectedSubPanel().GetInput(), nullptr);
    EXPECT_EQ(m_panel.GetSelection().size(), 2u) << "the selection stays";
    EXPECT_FALSE(m_panel.CanBringForward());
    EXPECT_FALSE(m_panel.CanSendBackward());
}

// A selected item of a child panel repaints the whole child panel; only a
// child panel of several areas is framed.
TEST_F(EditPanelTest, ChildPanelsInTheRepaintAndTheOverlay)
{
    ChildPanels({{RectF(1, 1, 4, 2), RectF(6, 1, 2, 2)}, {RectF(2, 4, 3, 2)}});
    Attached();
    m_panel.SelectItems({m_childItems[1]}, false); // the area at panel pixel x 48
    const CRect invalid = m_panel.GetInvalidRect(kZoom, Gdiplus::PointF());
    // The selected area starts at pixel 48 and the first one at 8. An invalid rectangle that
    // covered just the selected item would leave the rest of the child panel unpainted.
    EXPECT_LE(invalid.left, At(8, 8).x) << "reaches the child panel's first area";
    const std::vector<DrawCall> frames = Paint(CSubPanelRef::kFrameColour);
    ASSERT_EQ(frames.size(), 1u) << "child panel A only";
    // The pen grows with the zoom: 0.1875 of a square is 1.5 pixels at zoom 8.
    EXPECT_FLOAT_EQ(frames[0].penWidth, 0.1875f * kZoom);
}

// The module whose panel is edited, selected in the editor: its items'
// frames, the selected item's grip and its label over the panel.
TEST_F(EditPanelTest, GoldenOfAPanelBeingEdited)
{
    Top()->m_caption = "Knob";
    CInstGuiObject* item = Item(RectF(2, 2, 4, 2));
    Item(RectF(8, 4, 5, 3));
    // Switches the panel from live use to editing. The check after it makes sure the picture is
    // not taken of a live panel.
    CInstRef(Top()).TogglePanelEdit();
    ASSERT_FALSE(CInstRef(Top()).IsPanelLive());
    // The window draws the overlay from its own edit state, so this test sets that one up and not
    // the fixture's m_panel.
    CEditPanel& panel = Window()->GetEditPanel();
    panel.Attach(CInstRef(Top()));
    panel.SelectItems({item}, false);
    Window()->GetModifier().SetSelected(CInstRef(Top()), true);
    Gdiplus::Bitmap picture(kWindow.Width(), kWindow.Height(), Gdiplus::PixelFormat32bppPARGB);
    {
        // The graphics object is closed with this block, so the drawing is finished before the
        // bitmap is compared.
        Gdiplus::Graphics graphics(&picture);
        Window()->RedrawAll();
        Window()->Render(graphics);
    }
    // Text may come out slightly different from one machine to another, so a share of the pixels
    // is allowed to differ.
    EXPECT_TRUE(pf_test::MatchesGoldenImage(picture, "editor/edit-panel", pf_test::kTextPixelShare));
}

} // namespace
