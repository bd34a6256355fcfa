// The heads of front panels: the GUI Object and the Module GUI in a parent
// view (offsets, clips, once per stamp, mouse routing, the window rectangle
// and the redraw of a region), the view rectangle's margins and anchors,
// the stored form, and the Module GUI's paint from its module, straight and
// through the cached panel image.
#include "components/gui/ModuleGui.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/gui/GuiTestSupport.h"
#include "core/SchematicFormatKit.h"
#include "core/format/ModuleRecords.h"
#include "core/graph/FormatVersions.h"
#include "core/graph/InConnector.h"
#include "core/module/ComponentFactory.h"
#include "core/module/Schematic.h"
#include "settings/AppSettings.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/PixelProbe.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"
#include "support/TestEnv.h"

namespace gui_test {
namespace {

using pf_test::Bytes;

constexpr Gdiplus::ARGB kWhite = 0xFFFFFFFF;
constexpr Gdiplus::ARGB kBlack = 0xFF000000;
constexpr Gdiplus::ARGB kRed = 0xFFFF0000;
constexpr Gdiplus::ARGB kBlue = 0xFF0000FF;

constexpr short kGuiObjectId = 146;
constexpr short kModuleGuiId = 16;
constexpr short kPropertiesGuiId = 400;

class ModuleGuiTest : public GuiTest {
protected:
    // A Module GUI of the root module with a 20 x 10 box and the view (1, 1,
    // 16, 8), its View Input linked from the probe root.
    CInstModuleGui* ChildPanel()
    {
        auto* gui = Make<CInstModuleGui>(kModuleGuiId);
        gui->SetBoxSize(20, 10);
        gui->SetViewRect(1, 1, 16, 8, true);
        Link(Head(), 0, gui);
        return gui;
    }
    // A GUI Object below the probe root at (x, y) whose Area is (x, y,
    // width, height) and whose stored view is width x height.
    CInstGuiObject* GuiObject(float x, float y, float width, float height)
    {
        auto* object = Make<CInstGuiObject>(kGuiObjectId);
        ValueSource* area = NewSource(pf::conn::Area);
        area->m_area = Gdiplus::RectF(x, y, width, height);
        Link(area, 0, object, 1);
        area->Fire(NextStamp());
        object->m_viewRect = Gdiplus::RectF(0, 0, width, height);
        Link(Head(), 0, object);
        return object;
    }
    int NextStamp() { return m_engine->NextCallId(); }
};

// ---------------------------------------------------------------------------
// Painting

TEST_F(ModuleGuiTest, AModuleGuiWithNothingOnItsViewDrawsNothingAndHitsNothing)
{
    auto* gui = Make<CInstModuleGui>(kModuleGuiId);
    gui->SetBoxSize(20, 10);
    gui->SetViewRect(1, 1, 16, 8, true);
    EXPECT_TRUE(gui->IsViewUnlinked());
    Gdiplus::Bitmap picture(200, 120, Gdiplus::PixelFormat32bppARGB);
    Gdiplus::Graphics graphics(&picture);
    graphics.Clear(Gdiplus::Color(kWhite));
    for (bool cached : {false, true})
        gui->PaintView(1, 1, &graphics, 8.0f, nullptr, nullptr, cached);
    EXPECT_EQ(pf_test::InkCount(picture, kWhite), 0);
    EXPECT_FALSE(gui->HitTest(2, 2));
    EXPECT_EQ(gui->GetMouseCursor(2, 2), -1);

    NewPaintProbe();
    Link(gui, 0, Root()->GetContentInst(Root()->GetContentSize() - 1));
    EXPECT_FALSE(gui->IsViewUnlinked());
}

// A child Module GUI at X 3, Y 2 (from its inputs) in a parent view painted
// with offsets (-16, -8): its children are offset by its place and clipped
// to its view, one pixel wider and taller; at a zoom other than the
// "Default Zoom" the clip grows by a pixel on every side too.
TEST_F(ModuleGuiTest, AChildPanelOffsetsAndClipsItsChildren)
{
    CInstModuleGui* gui = ChildPanel();
    ValueSource* x = NewSource(pf::conn::Float);
    ValueSource* y = NewSource(pf::conn::Float);
    Link(x, 0, gui, 1);
    Link(y, 0, gui, 2);
    x->m_float = 3;
    y->m_float = 2;
    x->Fire(NextStamp());
    y->Fire(NextStamp());
    PaintProbe* probe = NewPaintProbe();
    Link(gui, 0, probe);

    struct Case {
        float zoom;
        AreaValues childClip;
        AreaValues surfaceClip;
    };
    const Case cases[] = {
        {8.0f, {0, 0, 128, 64}, {40, 24, 129, 65}},
        {10.0f, {0, 0, 160, 80}, {45, 27, 163, 83}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        probe->m_paints.clear();
        Gdiplus::Bitmap surface(400, 200, Gdiplus::PixelFormat32bppARGB);
        Gdiplus::Graphics graphics(&surface);
        Head()->Paint(graphics, -16, -8, c.zoom);
        ASSERT_EQ(probe->m_paints.size(), 1u);
        const PaintRecord& paint = probe->m_paints[0];
        EXPECT_EQ(paint.x, -16 - 3 * c.zoom);
        EXPECT_EQ(paint.y, -8 - 2 * c.zoom);
        ASSERT_TRUE(paint.clip);
        EXPECT_EQ(Values(*paint.clip), c.childClip);
        ASSERT_TRUE(paint.surfaceClip);
        EXPECT_EQ(Values(*paint.surfaceClip), c.surfaceClip);
        Gdiplus::RectF after;
        graphics.GetClipBounds(&after);
        EXPECT_GT(after.Width, 1000.0f) << "the caller's clip comes back";
    }
}

TEST_F(ModuleGuiTest, ACallersClipNarrowsTheChildrensClipOrStopsThePaint)
{
    CInstModuleGui* gui = ChildPanel();
    gui->m_x = 3;
    gui->m_y = 2;
    PaintProbe* probe = NewPaintProbe();
    Link(gui, 0, probe);
    Gdiplus::Bitmap surface(400, 200, Gdiplus::PixelFormat32bppARGB);
    Gdiplus::Graphics graphics(&surface);

    const Gdiplus::RectF meets(20, 10, 50, 30);
    Head()->Paint(graphics, -16, -8, 8.0f, nullptr, &meets);
    ASSERT_EQ(probe->m_paints.size(), 1u);
    EXPECT_EQ(Values(*probe->m_paints[0].clip), (AreaValues{0, 0, 46, 24}));
    EXPECT_EQ(Values(*probe->m_paints[0].surfaceClip), (AreaValues{40, 24, 47, 25}));

    const Gdiplus::RectF beside(0, 0, 24, 40);
    Head()->Paint(graphics, -16, -8, 8.0f, nullptr, &beside);
    EXPECT_EQ(probe->m_paints.size(), 1u) << "a clip that does not meet the view paints nothing below";
}

// Reached along two paths in one pass, a GUI Object paints its children
// once; a shown byte of 0 paints nothing.
TEST_F(ModuleGuiTest, TwoPathsToOneGuiObjectPaintItsChildrenOnce)
{
    auto* object = Make<CInstGuiObject>(kGuiObjectId);
    ValueSource* area = NewSource(pf::conn::Area);
    area->m_area = Gdiplus::RectF(0, 0, 4, 4);
    Link(area, 0, object, 1);
    CInstGuiBase* left = NewGuiBase();
    CInstGuiBase* right = NewGuiBase();
    Link(Head(), 0, left);
    Link(Head(), 0, right);
    Link(left, 0, object);
    Link(right, 0, object);
    PaintProbe* probe = NewPaintProbe();
    Link(object, 0, probe);

    Render(8.0f);
    EXPECT_EQ(probe->m_paints.size(), 1u);
    object->SetActive(false);
    Render(8.0f);
    EXPECT_EQ(probe->m_paints.size(), 1u);
}

// ---------------------------------------------------------------------------
// Mouse records, hit tests and cursor queries through a GUI Object at (2, 1)
// with a 4 x 3 view.

TEST_F(ModuleGuiTest, AGuiObjectPassesMouseRecordsByKindAndPlace)
{
    CInstGuiObject* object = GuiObject(2, 1, 4, 3);
    MouseProbe* probe = NewMouseProbe();
    Link(object, 0, probe);

    struct Case {
        int kind;
        float x, y;
        bool passed;
    };
    const Case cases[] = {
        {0, 3, 2, true},  {0, 7, 2, false}, {0, 1.5f, 2, false}, {3, 7, 2, true},   {3, -5, -5, true},
        {1, 6, 4, true},  {1, 6.5f, 4, false}, {5, 3, 2, true}, {5, 3, 4.5f, false}, {6, 9, 9, false},
        {7, 2, 1, true},  {8, 20, 1, false}, {4, 3, 2, false},  {2, 3, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " at " << c.x << ", " << c.y);
        probe->m_mice.clear();
        const CMouseEvent back = Head()->Mouse(c.kind, c.x, c.y);
        ASSERT_EQ(probe->m_mice.size(), c.passed ? 1u : 0u);
        if (c.passed) {
            EXPECT_EQ(probe->m_mice[0].x, c.x - 2);
            EXPECT_EQ(probe->m_mice[0].y, c.y - 1);
            EXPECT_EQ(probe->m_mice[0].panelX, c.x) << "panel coordinates are not moved";
        }
        EXPECT_EQ(back.m_x, c.x) << "put back";
        EXPECT_EQ(back.m_y, c.y);
    }

    // A press that captures: the drag and the release reach the probe
    // wherever they are, along the capture link only.
    probe->m_capturesPress = true;
    MouseProbe* sibling = NewMouseProbe();
    Link(object, 0, sibling);
    probe->m_mice.clear();
    Head()->Mouse(0, 3, 2);
    sibling->m_mice.clear();
    Head()->Mouse(4, 30, 20);
    Head()->Mouse(2, 30, 20);
    EXPECT_EQ(probe->Kinds(), (std::vector<int>{0, 4, 2}));
    EXPECT_EQ(probe->m_mice[1].x, 28);
    EXPECT_TRUE(sibling->m_mice.empty());
    EXPECT_EQ(object->GetMouseCaptureValue(), 0) << "the release forgot the link";
    Head()->Mouse(4, 3, 2);
    EXPECT_EQ(probe->Kinds(), (std::vector<int>{0, 4, 2}));
}

TEST_F(ModuleGuiTest, HitTestsAndCursorsPassInsideTheStoredViewOncePerStamp)
{
    CInstGuiObject* object = GuiObject(2, 1, 4, 3);
    PaintProbe* probe = NewPaintProbe();
    probe->m_claimsHits = true;
    probe->m_cursor = 1;
    probe->m_joins = true;
    Link(object, 0, probe);
    EXPECT_TRUE(Head()->HitTest(3, 2));
    EXPECT_TRUE(Head()->HitTest(6, 4)) << "edges are inside";
    EXPECT_FALSE(Head()->HitTest(6.5f, 2));
    EXPECT_EQ(Head()->Cursor(3, 2), 1);
    EXPECT_EQ(Head()->Cursor(1, 2), -1);

    // The same stamp again (a second path) is answered once.
    COutConnector* output = Head()->GetOutput(0);
    const int stamp = NextStamp();
    EXPECT_TRUE(output->HitTest(1, stamp, 3, 2));
    EXPECT_FALSE(object->L2R_HitTest(1, stamp, 3, 2, 0));
    object->SetActive(false);
    EXPECT_FALSE(Head()->HitTest(3, 2));
    EXPECT_EQ(Head()->Cursor(3, 2), -1);
    EXPECT_TRUE(Head()->GuiInsts().empty()) << "a node that is not shown is not collected";
    object->SetActive(true);
    EXPECT_EQ(Head()->GuiInsts(), (CInstPtrArray{object})) << "the collection stops at the node";
}

// The window's records through the Module GUI: moves only while mouse moves
// are enabled (the linked input, else the default); a captured drag always.
class ModuleGuiPanel : public PanelWorld {};

TEST_F(ModuleGuiPanel, MovesReachThePanelOnlyWhileEnabledButACapturedDragAlways)
{
    auto* probe = AddProbe<MouseProbe>();
    probe->m_claimsHits = true;
    probe->m_capturesPress = true;
    Move(2, 2);
    Move(3, 2);
    EXPECT_TRUE(probe->m_mice.empty()) << "no moves below the Module GUI";
    Press(2, 2);
    Move(30, 20);
    Release(30, 20);
    EXPECT_EQ(probe->Kinds(), (std::vector<int>{0, 4, 2, 1}));
    EXPECT_EQ(probe->m_mice[0].x, 2.0f) << "grid squares of the panel's view";
    EXPECT_EQ(probe->m_mice[0].y, 2.0f);
    EXPECT_EQ(probe->m_mice[0].panelX, 2.0f);
    EXPECT_EQ(probe->m_mice[1].x, 30.0f);

    probe->m_mice.clear();
    Gui()->SetMouseDefault(true);
    Move(4, 2);
    EXPECT_FALSE(probe->m_mice.empty());
    EXPECT_EQ(probe->m_mice[0].kind, 3);

    ValueSource* off = AddSource(pf::conn::Boolean);
    Link(off, 0, Gui(), 4);
    probe->m_mice.clear();
    Move(5, 2);
    EXPECT_TRUE(probe->m_mice.empty()) << "a linked input counts, not the default";
}

// ---------------------------------------------------------------------------
// The window rectangle

// (0.5, 0.25, 3, 2) below a GUI Object at (2, 1): the Module GUI converts it
// itself where its module sits in the module the window shows (or took the
// press), else asks up its View Input.
TEST_F(ModuleGuiPanel, TheWindowRectangleOfAnAreaIsInTheWindowsClientPixels)
{
    auto* object = AddGui<CInstGuiObject>(kGuiObjectId);
    object->MoveItemBy(2, 1);
    auto* probe = AddProbe<PaintProbe>(object);
    float x = 0.5f, y = 0.25f, width = 3, height = 2;
    ASSERT_TRUE(probe->WndArea(x, y, width, height));
    EXPECT_EQ((AreaValues{x, y, width, height}), (AreaValues{92, 58, 24, 16}));
    const CPoint client = ClientPoint(2.5f, 1.25f);
    EXPECT_EQ(CPoint(int(x), int(y)), client);
}

TEST_F(ModuleGuiTest, ANestedPanelAsksUpItsViewInputUnlessItsModuleTookThePress)
{
    CInstModuleGui* gui = ChildPanel();
    gui->m_x = 3;
    gui->m_y = 2;
    PaintProbe* probe = NewPaintProbe();
    Link(gui, 0, probe);
    Head()->m_windowOrigin = Gdiplus::PointF(100, 50);

    float x = 1, y = 1, width = 2, height = 2;
    ASSERT_TRUE(probe->WndArea(x, y, width, height));
    EXPECT_EQ((AreaValues{x, y, width, height}), (AreaValues{132, 74, 16, 16}));

    // The module that took the press converts with the shown module's view.
    m_engine->m_pMouseOwnerModule = Root();
    Root()->SetViewOrigin(4, 0);
    x = 1, y = 1, width = 2, height = 2;
    ASSERT_TRUE(probe->WndArea(x, y, width, height));
    m_engine->m_pMouseOwnerModule = nullptr;
    const float rootX = float(Root()->m_gridX);
    const float rootY = float(Root()->m_gridY);
    EXPECT_EQ((AreaValues{x, y, width, height}),
              (AreaValues{8 * (rootX + 1) - 4 + 8 * 1, 8 * (rootY + 1) + 8 * 1, 16, 16}));

    Head()->m_answersWndArea = false;
    x = 1, y = 1, width = 2, height = 2;
    EXPECT_FALSE(probe->WndArea(x, y, width, height));
    EXPECT_EQ((AreaValues{x, y, width, height}), (AreaValues{1, 1, 2, 2}));
}

// ---------------------------------------------------------------------------
// Redraw requests

// A region from below goes up the View Input moved by (X, Y); the window
// repaints it, moved by the view rectangle, while the module sits in the
// shown module and redraws are not suspended.
TEST_F(ModuleGuiTest, ARegionGoesUpAndToTheWindowUnlessRedrawsAreSuspended)
{
    pf_test::CallLog calls;
    pf_test::ViewDouble view(&calls);
    m_engine->m_pSchematicWnd = &view;
    auto* module = new CInstCustom(m_engine.get(), Root(), ::GetSymbol(1), 10, 5);
    Root()->AddContentInst(module);
    auto* gui = dynamic_cast<CInstModuleGui*>(CreateInst(m_engine.get(), module, kModuleGuiId, 0, 0));
    ASSERT_NE(gui, nullptr);
    module->AddContentInst(gui);
    gui->SetBoxSize(20, 10);
    gui->SetViewRect(1, 1, 16, 8, true);
    gui->m_x = 3;
    gui->m_y = 2;
    auto* head = new ProbeRoot(m_engine.get(), module, Head()->GetSymbol());
    module->AddContentInst(head);
    auto* probe =
        new PaintProbe(m_engine.get(), module, OwnSymbol({pf::conn::View}, {pf::conn::View}), &m_log);
    module->AddContentInst(probe);
    module->CreateLink(head, gui, 0, 0);
    module->CreateLink(gui, probe, 0, 0);

    probe->InvalidateRegion(Gdiplus::RectF(1, 1, 2, 2));
    ASSERT_EQ(head->m_regions.size(), 1u);
    EXPECT_EQ(Values(*head->m_regions[0].bounds), (AreaValues{4, 3, 2, 2}));
    // Grid (10 + 1 + 1, 5 + 1 + 1) at zoom 8, two pixels wider and taller.
    EXPECT_EQ(calls.Starting("view.RepaintComponentArea"),
              (std::vector<std::string>{"view.RepaintComponentArea ? (96,56,18,18)"}));

    calls.Clear();
    probe->Invalidate();
    ASSERT_EQ(head->m_regions.size(), 2u);
    EXPECT_EQ(Values(*head->m_regions[1].bounds), (AreaValues{3, 2, 16, 8}));
    EXPECT_EQ(calls.Starting("view.RepaintComponentArea"),
              (std::vector<std::string>{"view.RepaintComponentArea ? (88,48,130,66)"}));

    calls.Clear();
    m_engine->RaiseRedrawSuspension();
    probe->InvalidateRegion(Gdiplus::RectF(1, 1, 2, 2));
    m_engine->LowerRedrawSuspension();
    EXPECT_EQ(head->m_regions.size(), 3u) << "the parent view still hears of it";
    EXPECT_TRUE(calls.Starting("view.RepaintComponentArea").empty());
    m_engine->m_pSchematicWnd = nullptr;
}

// A GUI Object turns a redraw of its whole view into the region of its
// area, moved by (X, Y); without an area there is nothing to redraw. The
// region handed up is a copy: the caller's stays where it was.
TEST_F(ModuleGuiTest, AGuiObjectSendsRegionsUpMovedByItsPlace)
{
    CInstGuiObject* object = GuiObject(2, 1, 4, 3);
    PaintProbe* probe = NewPaintProbe();
    Link(object, 0, probe);
    probe->Invalidate();
    ASSERT_EQ(Head()->m_regions.size(), 1u);
    EXPECT_EQ(Values(*Head()->m_regions[0].bounds), (AreaValues{2, 1, 4, 3}));

    Gdiplus::Region region(Gdiplus::RectF(1, 1, 1, 1));
    object->R2L_InvalidateRegion(NextStamp(), &region, 0);
    Gdiplus::RectF bounds;
    region.GetBounds(&bounds, nullptr);
    EXPECT_EQ(Values(bounds), (AreaValues{1, 1, 1, 1}));
    EXPECT_EQ(Values(*Head()->m_regions[1].bounds), (AreaValues{3, 2, 1, 1}));

    CInstGuiObject* bare = Make<CInstGuiObject>(kGuiObjectId);
    Link(Head(), 0, bare);
    bare->R2L_Invalidate(NextStamp(), 0);
    EXPECT_EQ(Head()->m_regions.size(), 2u);
}

// ---------------------------------------------------------------------------
// The view rectangle

TEST_F(ModuleGuiTest, SetViewRectRoundsClampsTwiceAndAnchorsByEquality)
{
    struct Case {
        bool hideBorder;
        AreaValues asked;
        AreaValues kept;
        BYTE anchors;
    };
    const Case cases[] = {
        {false, {0, 0, 20, 10}, {1, 1, 16, 8}, 0x0F},
        {false, {2.5f, 1.4f, 5, 3}, {3, 1, 5, 3}, 0x02},
        {false, {15, 8, 10, 5}, {7, 4, 10, 5}, 0x0C},
        {false, {1, 1, 40, 20}, {1, 1, 16, 8}, 0x0F},
        {false, {-2.5f, -0.5f, 0.4f, 0.4f}, {1, 1, 1, 1}, 0x03},
        {true, {-1, 0, 20, 10}, {-1, 0, 20, 10}, 0x0F},
        {true, {-3, -3, 30, 30}, {-1, 0, 20, 10}, 0x0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.hideBorder ? "no border " : "border ") << c.asked[0] << ", "
                                        << c.asked[1] << ", " << c.asked[2] << ", " << c.asked[3]);
        auto* gui = Make<CInstModuleGui>(kModuleGuiId);
        gui->SetBoxSize(20, 10);
        if (c.hideBorder) {
            ValueSource* hide = NewSource(pf::conn::Boolean);
            hide->m_bool = true;
            Link(hide, 0, gui, 3);
        }
        EXPECT_EQ(gui->HasBorder(), !c.hideBorder);
        gui->SetViewRect(c.asked[0], c.asked[1], c.asked[2], c.asked[3], true);
        EXPECT_EQ(Values(gui->GetViewRect()), c.kept);
        EXPECT_EQ(int(gui->GetAnchorFlags()), int(c.anchors));
    }
}

// Clamped once, the view stays put when the box is fitted again: also a
// view larger than its box, and a box too small for its margins (the view
// keeps to the low margins then).
TEST_F(ModuleGuiTest, AFittedViewStaysPutWhenFittedAgain)
{
    struct Case {
        int boxWidth, boxHeight;
        AreaValues view;
        AreaValues kept;
    };
    const Case cases[] = {
        {20, 10, {1, 1, 40, 20}, {1, 1, 16, 8}},
        {20, 10, {-5, 12, 3, 3}, {1, 6, 1, 3}},
        {2, 3, {0, 1, 1, 1}, {1, 1, 1, 1}},
        {4, 1, {3, 3, 3, 3}, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "box " << c.boxWidth << " x " << c.boxHeight);
        auto* gui = Make<CInstModuleGui>(kModuleGuiId);
        gui->m_anchors = 0;
        gui->SetBoxSize(c.boxWidth, c.boxHeight);
        gui->m_viewRect = Gdiplus::RectF(c.view[0], c.view[1], c.view[2], c.view[3]);
        gui->FitToPanel();
        EXPECT_EQ(Values(gui->GetViewRect()), c.kept);
        gui->FitToPanel();
        EXPECT_EQ(Values(gui->GetViewRect()), c.kept) << "fitted again";
    }
}

// The anchors stay as they were without recompute; a change of the box
// moves the anchored edges (FitToPanel); each change is announced below.
TEST_F(ModuleGuiTest, AnchoredEdgesFollowTheBoxAndChangesAreAnnounced)
{
    auto* gui = Make<CInstModuleGui>(kModuleGuiId);
    gui->SetBoxSize(20, 10);
    gui->SetViewRect(1, 1, 16, 8, true);
    gui->SetViewRect(3, 2, 5, 3, false);
    EXPECT_EQ(int(gui->GetAnchorFlags()), 0x0F) << "no recompute";
    PaintProbe* below = NewPaintProbe();
    Link(gui, 0, below);
    TriggerProbe* width = NewTriggerProbe();
    TriggerProbe* height = NewTriggerProbe();
    Link(gui, 1, width);
    Link(gui, 2, height);
    width->m_triggers.clear();
    height->m_triggers.clear();

    gui->SetBoxSize(24, 12);
    gui->FitToPanel();
    EXPECT_EQ(Values(gui->GetViewRect()), (AreaValues{3, 2, 18, 9}));
    EXPECT_EQ(gui->R2L_GetFloat(NextStamp(), 1), 18.0f);
    EXPECT_EQ(gui->R2L_GetFloat(NextStamp(), 2), 9.0f);
    ASSERT_EQ(below->m_downCalls.size(), 1u);
    EXPECT_EQ(below->m_downCalls[0].slot, "L2R_ViewAreaChanged");
    EXPECT_EQ(width->m_triggers.size(), 1u);
    EXPECT_EQ(height->m_triggers.size(), 1u);
    EXPECT_NE(width->m_triggers[0].stamp, height->m_triggers[0].stamp);
    EXPECT_TRUE(gui->ContainsPoint(3, 2));
    EXPECT_TRUE(gui->ContainsPoint(21, 11));
    EXPECT_FALSE(gui->ContainsPoint(21.5f, 5));
    EXPECT_TRUE(gui->HitTestFrontPanel(10, 5));
}

// The shown panel's new size grows the module's box and the module lays
// out again around it.
TEST_F(ModuleGuiPanel, SetViewSizeGrowsTheBoxAndTheModuleLaysOutAgain)
{
    Gui()->SetViewSize(18, 9);
    EXPECT_EQ(Gui()->GetBoxWidth(), kBoxWidth + 2);
    EXPECT_EQ(Gui()->GetBoxHeight(), kBoxHeight + 1);
    EXPECT_EQ(Top()->GetGridWidth(), kBoxWidth + 2);
    EXPECT_EQ(Values(Gui()->GetViewRect()), (AreaValues{1, 1, 18, 9}));
}

TEST_F(ModuleGuiTest, ThePropertiesPanelHasItsBoxItsBorderAndItsMouseSwitch)
{
    auto* properties = Make<CInstModulePropertiesGui>(kPropertiesGuiId);
    ASSERT_NE(properties, nullptr);
    EXPECT_TRUE(properties->IsPropertiesGui());
    EXPECT_EQ(properties->GetBoxWidth(), 20);
    EXPECT_EQ(properties->GetBoxHeight(), 8);
    ValueSource* mouse = NewSource(pf::conn::Boolean);
    mouse->m_bool = true;
    Link(mouse, 0, properties, 3);
    EXPECT_TRUE(properties->HasBorder()) << "input 3 is its mouse switch, not a border switch";

    MouseProbe* probe = NewMouseProbe();
    Link(properties, 0, probe);
    CMouseEvent move;
    move.kind = 3;
    properties->OnLButtonDown(&move);
    EXPECT_EQ(probe->Kinds(), (std::vector<int>{3}));
    EXPECT_FALSE(Make<CInstModuleGui>(kModuleGuiId)->IsPropertiesGui());
}

// ---------------------------------------------------------------------------
// The stored form

struct StoredCase {
    const char* what;
    short typeId;
    WORD version;
    Bytes data;
    float x, y;
    int boxWidth, boxHeight;
    AreaValues view;
    BYTE anchors;
    BYTE shown;
    size_t left; // bytes the load leaves unread
};

TEST_F(ModuleGuiTest, StoredDataIsReadAtItsVersions)
{
    const Bytes rect = Bytes().F32(2).F32(3).F32(4).F32(5);
    const StoredCase cases[] = {
        {"Module GUI before 10: nothing", kModuleGuiId, 9, Bytes().F32(7).F32(8), 0, 0, 6, 3, {1, 1, 2, 1},
         0x0F, 1, 8},
        {"Module GUI at 10: X and Y", kModuleGuiId, 10, Bytes().F32(7).F32(8), 7, 8, 6, 3, {1, 1, 2, 1}, 0x0F,
         1, 0},
        {"GUI Object at 9: X and Y", kGuiObjectId, 9, Bytes().F32(7).F32(8), 7, 8, 6, 3, {1, 1, 2, 1}, 0x0F,
         1, 0},
        {"at 53: the box", kGuiObjectId, 53, Bytes().F32(7).F32(8).I32(30).I32(12), 7, 8, 30, 12,
         {1, 1, 2, 1}, 0x0F, 1, 0},
        {"at 55, anchored with bit 4", kGuiObjectId, 55, Bytes().F32(7).F32(8).I32(30).I32(12).U8(0x1F), 7,
         8, 30, 12, {-1, 0, 28, 12}, 0x1F, 1, 0},
        {"at 55, anchored without bit 4", kGuiObjectId, 55, Bytes().F32(7).F32(8).I32(30).I32(12).U8(0x0F),
         7, 8, 30, 12, {1, 1, 26, 10}, 0x0F, 1, 0},
        {"at 55, partly anchored", kGuiObjectId, 55,
         Bytes().F32(7).F32(8).I32(30).I32(12).U8(0x03).Append(rect), 7, 8, 30, 12, {2, 3, 4, 5}, 0x03, 1,
         0},
        {"at 56: the shown byte", kModuleGuiId, 56,
         Bytes().F32(7).F32(8).I32(30).I32(12).U8(0x01).Append(rect).U8(0), 7, 8, 30, 12, {2, 3, 4, 5},
         0x01, 0, 0},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CInstBase> made(CreateInst(m_engine.get(), nullptr, c.typeId, 0, 0));
        auto* node = dynamic_cast<CInstGuiObject*>(made.get());
        ASSERT_NE(node, nullptr);
        std::vector<BYTE> bytes = c.data.Data();
        CMemFile file(bytes.data(), UINT(bytes.size()));
        CArchive archive(&file, CArchive::load);
        node->LoadData(archive, c.version);
        // What is left is counted up to the end of the data.
        size_t left = 0;
        try {
            for (BYTE unread = 0;; ++left)
                archive >> unread;
        } catch (...) {
        }
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(node->m_x, c.x);
        EXPECT_EQ(node->m_y, c.y);
        EXPECT_EQ(node->GetBoxWidth(), c.boxWidth);
        EXPECT_EQ(node->GetBoxHeight(), c.boxHeight);
        EXPECT_EQ(Values(node->GetViewRect()), c.view);
        EXPECT_EQ(int(node->GetAnchorFlags()), int(c.anchors));
        EXPECT_EQ(int(node->m_shown), int(c.shown));
    }
}

// The current layout: the rectangle only where an edge is not anchored, the
// no-border bit once the border was hidden (it stays), and records cut short
// are refused with a message.
TEST_F(ModuleGuiTest, TheCurrentLayoutIsWrittenAndEveryTruncationRefused)
{
    auto* gui = Make<CInstModuleGui>(kModuleGuiId);
    gui->SetBoxSize(20, 10);
    gui->SetViewRect(1, 1, 16, 8, true);
    gui->m_x = 1.5f;
    const auto saved = [](CInstBase* inst) {
        CMemFile file(256);
        {
            CArchive archive(&file, CArchive::store);
            inst->SaveData(archive);
        }
        return std::vector<BYTE>(file.GetData(), file.GetData() + file.GetLength());
    };
    EXPECT_EQ(saved(gui), Bytes().F32(1.5f).F32(0).I32(20).I32(10).U8(0x0F).U8(1).Data());
    gui->SetViewRect(3, 2, 5, 3, true);
    EXPECT_EQ(saved(gui),
              Bytes().F32(1.5f).F32(0).I32(20).I32(10).U8(0x00).F32(3).F32(2).F32(5).F32(3).U8(1).Data());
    ValueSource* hide = NewSource(pf::conn::Boolean);
    hide->m_bool = true;
    CLink* link = Link(hide, 0, gui, 3);
    saved(gui);
    DeleteLink(link);
    EXPECT_EQ(int(gui->GetAnchorFlags()), 0x10) << "the bit stays once the border was hidden";

    for (short typeId : {kModuleGuiId, kGuiObjectId, kPropertiesGuiId}) {
        SCOPED_TRACE(typeId);
        auto module = std::make_unique<CInstCustom>(m_engine.get(), Root(), ::GetSymbol(1), 0, 0);
        CInstBase* inst = CreateInst(m_engine.get(), module.get(), typeId, 3, 4);
        ASSERT_NE(inst, nullptr);
        module->GetContent()->AddInst(inst);
        std::vector<BYTE> record;
        ASSERT_TRUE(pf::WriteModuleRecord(*module, record));
        for (size_t cut = 0; cut < record.size(); ++cut) {
            pf::MessageService::Instance().ClearRecord();
            CInstCustom again(m_engine.get(), nullptr, ::GetSymbol(1), 0, 0);
            EXPECT_FALSE(pf::ReadModuleRecord(again, record.data(), cut, pf::kSchematicFormatVersion))
                << "cut at " << cut;
            EXPECT_FALSE(Messages().empty()) << "cut at " << cut;
        }
    }
}

// ---------------------------------------------------------------------------
// Painting from the module: straight and through the cached image

class ModuleGuiPaint : public PanelWorld {
protected:
    void SetUp() override
    {
        PanelWorld::SetUp();
        m_probe = AddProbe<PaintProbe>();
        m_probe->m_fill = Gdiplus::RectF(2, 1, 5, 3);
        m_probe->m_fillColour = kRed;
    }
    // The panel painted from the module on a picture of the view's size at
    // zoom 8, smoothed as the schematic is drawn (the cached image is drawn
    // so too).
    std::unique_ptr<Gdiplus::Bitmap> Paint(bool cached)
    {
        auto picture = std::make_unique<Gdiplus::Bitmap>(128, 64, Gdiplus::PixelFormat32bppARGB);
        Gdiplus::Graphics graphics(picture.get());
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
        graphics.Clear(Gdiplus::Color(kBlack));
        Gui()->PaintView(0, 0, &graphics, 8.0f, nullptr, nullptr, cached);
        return picture;
    }
    // The red of the fill as painted straight.
    int StraightRed()
    {
        const int red = pf_test::CountColour(*Paint(false), kRed);
        EXPECT_GT(red, 38 * 22);
        return red;
    }

    PaintProbe* m_probe = nullptr;
};

TEST_F(ModuleGuiPaint, TheCachedImageShowsWhatTheStraightPaintShows)
{
    const std::unique_ptr<Gdiplus::Bitmap> straight = Paint(false);
    EXPECT_EQ(Gui()->GetPanelImage(), nullptr);
    const int red = pf_test::CountColour(*straight, kRed);
    EXPECT_GT(red, 38 * 22);
    const std::unique_ptr<Gdiplus::Bitmap> cached = Paint(true);
    ASSERT_NE(Gui()->GetPanelImage(), nullptr) << "kept: the module is in the shown module";
    EXPECT_EQ(Gui()->GetPanelImage()->GetWidth(), 129u);
    EXPECT_EQ(Gui()->GetPanelImage()->GetHeight(), 65u);
    EXPECT_EQ(m_probe->m_paints.back().x, 0.0f) << "the image is painted at its own origin";
    EXPECT_TRUE(pf_test::ImagesAlike(*cached, *straight, "gui/cached_vs_straight", 0.0));
    EXPECT_EQ(pf_test::CountColour(*cached, kRed), red);

    // While the engine keeps the images, the old one is shown again.
    m_probe->m_fillColour = kBlue;
    CSynth* engine = BuilderEngine();
    engine->m_bCachedPainting = 1;
    const size_t paints = m_probe->m_paints.size();
    EXPECT_EQ(pf_test::CountColour(*Paint(true), kRed), red);
    EXPECT_EQ(m_probe->m_paints.size(), paints);
    engine->m_bCachedPainting = 0;
    EXPECT_EQ(pf_test::CountColour(*Paint(true), kBlue), red);
}

TEST_F(ModuleGuiPaint, UnderMemoryOverSpeedTheImageOfAModuleOutOfViewIsDropped)
{
    pf_test::SetInstallFolder(pf_test::ScratchDir("module-gui-memory"));
    CAppSettings& settings = GetAppSettings();
    const bool before = settings.m_bMemoryOverSpeed;
    settings.m_bMemoryOverSpeed = true;
    Paint(true);
    EXPECT_NE(Gui()->GetPanelImage(), nullptr) << "the module is in the shown module";
    BuilderEngine()->ShowModule(Top());
    EXPECT_EQ(pf_test::CountColour(*Paint(true), kRed), StraightRed());
    EXPECT_EQ(Gui()->GetPanelImage(), nullptr);
    settings.m_bMemoryOverSpeed = before;
}

// An image the drawing layer cannot make: the panel is painted straight.
TEST_F(ModuleGuiPaint, APanelTooLargeForAnImageIsPaintedStraight)
{
    m_probe->m_fill.reset();
    Gdiplus::Bitmap picture(64, 64, Gdiplus::PixelFormat32bppARGB);
    Gdiplus::Graphics graphics(&picture);
    Gui()->PaintView(1, 1, &graphics, 5000.0f, nullptr, nullptr, true);
    EXPECT_EQ(Gui()->GetPanelImage(), nullptr);
    ASSERT_EQ(m_probe->m_paints.size(), 1u);
    EXPECT_EQ(m_probe->m_paints[0].x, -5000.0f) << "offsets of the straight paint";
    EXPECT_EQ(m_probe->m_paints[0].zoom, 5000.0f);
}

} // namespace
} // namespace gui_test
