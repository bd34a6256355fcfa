// The editing object's selection: hit tests, selecting by click, list and
// rectangle, the actions the panel offers and the panel's geometry.
#include <gtest/gtest.h>

#include <vector>

#include "core/PanelTestSupport.h"
#include "core/module/InstCustom.h"
#include "core/symbol/ConnectorTypes.h"
#include "editor/SelectionTestSupport.h"
#include "settings/ProductFlags.h"

namespace {

using editor_test::SelectionWorld;
using Gdiplus::RectF;

// Runs an editing object against a root module at zoom 10, so one grid square is 10 pixels and
// expected pixel values follow from the grid positions. Each test builds components, selects or
// hits them through m_modifier, then compares the selection, the offered actions or the
// rectangles. Hit tests and action lists also depend on two program-wide settings, the
// exported-program flag and the module exporter. Tests change these freely and the fixture puts
// them back afterwards.
class Selection : public SelectionWorld {
protected:
    void TearDown() override
    {
        // Both settings outlive the fixture, so they are reset here, which also runs when an
        // ASSERT leaves a test early. Otherwise the next test would start as an exported program
        // or with export actions.
        g_bExportedProduct = 0;
        pf::SetModuleExporter(pf::ModuleExporter());
        SelectionWorld::TearDown();
    }
    // A component of the suite whose box is w x h squares at grid (x, y).
    CInstBase* Box(int x, int y, float w, float h) { return Recording(Symbol({}, {}, w, h), x, y); }
    std::vector<CString> ActionNames() const
    {
        // The names keep the order of the ids, so comparing the list checks the order of the
        // buttons as well as their presence.
        std::vector<CString> names;
        for (short id : m_modifier.GetValidActions())
            names.push_back(CSchematicModifier::GetActionName(id));
        return names;
    }
    CInstBase* Hit(int x, int y) const
    {
        CInstRef hit;
        // A miss gives nullptr whatever the reference holds, so tests can compare the result
        // directly.
        return m_modifier.HitTestInst(x, y, hit) ? hit.m_pInst : nullptr;
    }
    // A module showing a front panel of its own.
    CInstCustom* ModuleWithPanel(int x, int y)
    {
        CInstCustom* module = Module(x, y);
        module->AddContentInst(new pf_test::PanelGui(m_engine.get(), module, ::GetSymbol(16), 1, 1));
        return module;
    }
};

// Does nothing: the action list is only read here and no export is run, so the exporter just needs
// functions to be set.
void NoExport(CInstCustom&) { }

TEST_F(Selection, HitTestTakesTheLastSelectedThenTheLastInContent)
{
    // The boxes cover (100, 100) to (160, 140) and (120, 110) to (180, 150), so (130, 115) lies in
    // both and only the precedence rule decides.
    CInstBase* first = Box(10, 10, 6, 4);
    CInstBase* second = Box(12, 11, 6, 4);
    EXPECT_EQ(Hit(130, 115), second) << "neither selected: the later in content order";
    m_modifier.SetSelected(CInstRef(first), true);
    EXPECT_EQ(Hit(130, 115), first) << "the selected one";
    // Half-open: the left and top edges hit, the right and bottom do not.
    EXPECT_EQ(Hit(100, 100), first);
    // The last pixel inside the second box, whose right edge is 180 and bottom edge 150.
    EXPECT_EQ(Hit(179, 149), second);
    EXPECT_EQ(Hit(180, 150), nullptr);
}

TEST_F(Selection, ExportedProgramHitsOtherComponentsOnlyOnTheirCaptionLabel)
{
    CInstBase* value = FloatAt(10, 12);
    CInstCustom* module = Module(40, 10);
    value->m_caption = "f";
    const CInstRef ref(value);
    const RectF label = ref.GetLabelRect(kZoom);
    const int labelX = int(label.X + label.Width / 2);
    const int labelY = int(label.Y + label.Height / 2);
    const RectF body = ref.GetPixelRect(kZoom);
    const int bodyX = int(body.X + body.Width / 2);
    // Two pixels above the bottom edge, away from the caption. The assertion below makes sure the
    // point misses the label, or the body and caption cases would test the same thing.
    const int bodyY = int(body.GetBottom() - 2);
    ASSERT_FALSE(ref.HitLabel(bodyX, bodyY, kZoom));

    g_bExportedProduct = 1;
    EXPECT_EQ(Hit(bodyX, bodyY), nullptr) << "body";
    EXPECT_EQ(Hit(labelX, labelY), value) << "caption f";
    // The label rectangle was measured with caption "f". The same point is used again with the
    // caption empty, so only the caption and Ctrl differ between the cases.
    value->m_caption = "";
    HoldCtrl(true);
    EXPECT_EQ(Hit(labelX, labelY), value) << "empty caption with Ctrl";
    HoldCtrl(false);
    EXPECT_EQ(Hit(labelX, labelY), nullptr) << "empty caption without Ctrl";
    const RectF moduleBox = CInstRef(module).GetPixelRect(kZoom);
    EXPECT_EQ(Hit(int(moduleBox.X + 1), int(moduleBox.Y + 1)), module) << "a module by its body";

    g_bExportedProduct = 0;
    EXPECT_EQ(Hit(bodyX, bodyY), value) << "the editor hits the body";
}

TEST_F(Selection, ValidActionsFollowTheSelection)
{
    CInstBase* value = FloatAt(10, 10);
    m_modifier.SelectInsts({CInstRef(value)}, false);
    EXPECT_EQ(ActionNames(), (std::vector<CString>{"Delete", "Set Name", "Make Module"}));

    CInstCustom* a = ModuleWithPanel(10, 30);
    CInstCustom* b = ModuleWithPanel(30, 30);
    ASSERT_TRUE(CInstRef(a).HasPanel());
    // With two modules selected, "Set Name" is gone, while "Link Selected" and the two panel
    // toggles appear.
    m_modifier.SelectInsts(Refs({a, b}), false);
    EXPECT_EQ(ActionNames(), (std::vector<CString>{"Delete", "Make Module", "Link Selected", "Add to Toolbox",
                                 "Toggle Show in Parent", "Toggle Edit Panel"}));

    CInstCustom* audio = Module(50, 10);
    MakeIn(audio, 75, 2, 2); // Mono in
    MakeIn(audio, 76, 20, 2); // Mono out
    audio->ArrangeConnectors();
    ASSERT_TRUE(CInstRef(audio).IsAudioMidiOnly());
    m_modifier.SelectInsts({CInstRef(audio)}, false);
    const std::vector<CString> start{"Delete", "Set Name", "Move Into Module", "Make Module", "Add to Toolbox"};
    std::vector<CString> names = ActionNames();
    // Guards the iterator arithmetic below: begin() + 5 needs at least five names. Only the first
    // five are compared, so what follows them is left open.
    ASSERT_GE(names.size(), start.size());
    EXPECT_EQ(std::vector<CString>(names.begin(), names.begin() + 5), start) << "no exporter";
    EXPECT_EQ(std::count(names.begin(), names.end(), CString("Create VST/VSTi")), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), CString("Create Standalone")), 0);

    pf::SetModuleExporter({&NoExport, &NoExport});
    names = ActionNames();
    // Two more than the fixed start, so the last two names checked below cannot overlap the first
    // five.
    ASSERT_GE(names.size(), start.size() + 2);
    EXPECT_EQ(std::vector<CString>(names.begin(), names.begin() + 5), start);
    EXPECT_EQ(std::vector<CString>(names.end() - 2, names.end()),
        (std::vector<CString>{"Create VST/VSTi", "Create Standalone"}));

    // An id without a name gives an empty string, and an index below zero gives -1 instead of
    // reading outside the list.
    EXPECT_EQ(CSchematicModifier::GetActionName(9), "");
    EXPECT_EQ(m_modifier.GetValidAction(-1), -1);
    EXPECT_EQ(m_modifier.GetValidAction(0), CSchematicModifier::kDelete);
}

TEST_F(Selection, SelectingByListClickAndRectangle)
{
    CInstBase* a = Box(10, 10, 4, 2);
    CInstBase* b = Box(20, 10, 4, 2);
    // With true each entry toggles: a goes in, b goes in, then the second a takes a out again,
    // leaving b.
    m_modifier.SelectInsts(Refs({a, b, a}), true);
    EXPECT_EQ(m_modifier.GetSelection(), Refs({b})) << "toggled in, out and in";

    EXPECT_TRUE(m_modifier.SelectAt(105, 105, false));
    EXPECT_EQ(m_modifier.GetSelection(), Refs({a}));
    EXPECT_TRUE(m_modifier.SelectAt(205, 105, true));
    EXPECT_EQ(m_modifier.GetSelection(), Refs({a, b}));
    // A click on empty ground returns false and keeps the selection, even without the adding flag.
    EXPECT_FALSE(m_modifier.SelectAt(5, 5, false)) << "nothing there";
    EXPECT_EQ(m_modifier.GetSelection(), Refs({a, b}));

    // a is (100, 100, 40, 20), b (200, 100, 40, 20).
    m_modifier.SelectInRect(100, 100, 210, 120, true, false);
    // a ends at (140, 120), on the rectangle's bottom edge, and still counts as enclosed. b runs
    // from 200 to 240 and passes the right edge at 210.
    EXPECT_EQ(m_modifier.GetSelection(), Refs({a})) << "enclosed, edges touching";
    m_modifier.SelectInRect(100, 100, 210, 120, false, false);
    EXPECT_EQ(m_modifier.GetSelection(), Refs({a, b})) << "overlapping";
    // The rectangle fills exactly the gap between a's right edge at 140 and b's left edge at 200.
    // The earlier selection is replaced by an empty one.
    m_modifier.SelectInRect(140, 90, 200, 130, false, false);
    EXPECT_TRUE(m_modifier.GetSelection().empty()) << "edges touching do not overlap";
}

TEST_F(Selection, ActionPanelGeometry)
{
    CInstBase* box = Box(10, 5, 4, 2);
    m_modifier.SelectInsts({CInstRef(box)}, false);
    const RectF extent = m_modifier.GetSelectionExtent(true);
    ASSERT_TRUE(CSchematicModifier::SameRect(extent, RectF(100, 50, 40, 20)));
    // Buttons start 5 pixels right of the extent's left edge and 1 below its bottom: 100 + 5 and
    // 70 + 1. Each is 20 wide, so button 2 starts at 105 + 2 * 20 = 145.
    EXPECT_TRUE(CSchematicModifier::SameRect(m_modifier.GetSelectionButtonRect(0), RectF(105, 71, 20, 20)));
    EXPECT_TRUE(CSchematicModifier::SameRect(m_modifier.GetSelectionButtonRect(2), RectF(145, 71, 20, 20)));
    ASSERT_EQ(m_modifier.GetActionCount(), 3);
    // The width is 20 for each action plus 25: 3 * 20 + 25 = 85. The module below has seven
    // actions, giving 7 * 20 + 25 = 165.
    EXPECT_TRUE(CSchematicModifier::SameRect(m_modifier.GetActionPanelRect(100, 70), RectF(100, 70, 85, 22)));

    const struct {
        float x, y;
        int button;
    } hits[] = {{105, 71, 0}, {124.5f, 90.5f, 0}, {125, 71, 1}, {104.5f, 80, -1}, {110, 91, -1}};
    // Button 0 covers 105 up to but not including 125 across, and 71 up to 91 down. So x = 125
    // already belongs to button 1, and y = 91 hits nothing.
    for (const auto& hit : hits)
        EXPECT_EQ(m_modifier.HitActionButton(hit.x, hit.y), hit.button) << hit.x << ", " << hit.y;

    CInstBase* flat = Box(30, 5, 0, 2);
    m_modifier.SelectInsts({CInstRef(flat)}, false);
    const RectF button = m_modifier.GetSelectionButtonRect(0);
    // A button rectangle is still computed for the flat box, yet a point one pixel inside it hits
    // no button.
    EXPECT_EQ(m_modifier.HitActionButton(button.X + 1, button.Y + 1), -1) << "zero-width extent";

    CInstCustom* module = Module(60, 5);
    m_modifier.SelectInsts({CInstRef(module)}, false);
    ASSERT_EQ(m_modifier.GetActionCount(), 7);
    EXPECT_TRUE(CSchematicModifier::SameRect(m_modifier.GetActionPanelRect(100, 70), RectF(100, 70, 165, 22)));
}

TEST_F(Selection, BoundsTakeInnerLinksCaptionsAndThePanel)
{
    CInstBase* a = FloatAt(10, 10);
    CInstBase* b = FloatAt(30, 10);
    CLink* link = Link(a, 0, b, 0);
    ASSERT_NE(link, nullptr);
    link->Points().Add(20, 40); // far below both boxes
    const std::vector<CInstRef> both = Refs({a, b});
    const RectF boxes = m_modifier.GetInstsBounds(both, false, false);
    const RectF withLink = m_modifier.GetInstsBounds(both, true, false);
    EXPECT_FLOAT_EQ(withLink.Y, boxes.Y);
    // The added point lies at 40 squares, 400 pixels down, so the bottom must pass 390 only if the
    // link is counted.
    EXPECT_GT(withLink.GetBottom(), 390.0f);
    EXPECT_FLOAT_EQ(m_modifier.GetInstsBounds(Refs({a}), true, false).GetBottom(), boxes.GetBottom())
        << "the link is not inner to {a}";
    a->m_caption = "caption";
    EXPECT_LT(m_modifier.GetInstsBounds(both, false, true).Y, boxes.Y);
    // An empty list gives an empty rectangle, even when links and captions are asked for.
    EXPECT_TRUE(CSchematicModifier::SameRect(m_modifier.GetInstsBounds({}, true, true), RectF()));

    EXPECT_TRUE(CSchematicModifier::SameRect(m_modifier.GetSelectionBounds(true), RectF()));
    m_modifier.SelectInsts(Refs({a}), false);
    const RectF bounds = m_modifier.GetSelectionBounds(true);
    // Only a is selected, yet the link to b counts here, unlike in GetInstsBounds, which takes a
    // link only when both its ends are in the list.
    EXPECT_GT(bounds.GetBottom(), 390.0f) << "links touching the selection";
    EXPECT_GE(bounds.GetBottom(), m_modifier.GetSelectionButtonRect(0).GetBottom());
    // Without the touching links, the bottom is that of a plus a margin of 2 * 11 + 1 + 5 = 28
    // pixels at zoom 10.
    EXPECT_FLOAT_EQ(m_modifier.GetSelectionBounds(false).GetBottom(),
        m_modifier.GetInstsBounds(Refs({a}), true, true).GetBottom() + 2 * (kZoom + 1) + 1 + kZoom / 2);
}

} // namespace
