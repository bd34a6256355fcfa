// The module's panels: the GUI registry and the shown panel, the editor's
// panel switches with their animation, the mouse and cursor over the box,
// the generated front-panel and properties sub-graphs and their blocks in
// the module record.
#include <gtest/gtest.h>

#include "core/PanelTestSupport.h"
#include "core/format/ModuleRecords.h"

namespace pf_test {
namespace {

using namespace pf::conn;

class ModulePanels : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        m_module = NewModule(m_top, 10, 5);
    }
    PanelGui* FrontGui(int x = 1, int y = 1)
    {
        return MakeAs<PanelGui>(m_module, kModuleGuiId, x, y);
    }
    PanelGui* PropertiesGui(int x = 1, int y = 12)
    {
        return MakeAs<PanelGui>(m_module, kPropertiesGuiId, x, y);
    }
    // Deletes a component of the module's content, as the editor does.
    void Delete(CInstBase* inst)
    {
        m_module->GetContent()->DetachInst(inst);
        delete inst;
    }

    CInstCustom* m_module = nullptr;
};

// ---------------------------------------------------------------------------
// Registry and shown panel

TEST_F(ModulePanels, TheFirstFrontPanelGuiBecomesShownAndRecorded)
{
    EXPECT_EQ(m_module->GetShownPanel(), nullptr);
    EXPECT_FLOAT_EQ(m_module->GetPanelWidth(), 0.0f);
    EXPECT_TRUE(m_module->HasBorder());
    EXPECT_FALSE(m_module->GetPanelFlag(0));

    PanelGui* gui = FrontGui();
    EXPECT_EQ(m_module->m_pShownPanel, gui);
    EXPECT_EQ(m_module->m_pFrontPanel, gui);
    EXPECT_EQ(m_module->CountFrontPanelGuis(), 1);
    EXPECT_EQ(gui->m_fits, 1);
    EXPECT_EQ(m_module->GetGridWidth(), gui->m_width);
    gui->m_view = Gdiplus::RectF(1, 2, 3, 4);
    EXPECT_FLOAT_EQ(m_module->GetPanelX(), 1.0f);
    EXPECT_FLOAT_EQ(m_module->GetPanelY(), 2.0f);
    EXPECT_FLOAT_EQ(m_module->GetPanelWidth(), 3.0f);
    EXPECT_FLOAT_EQ(m_module->GetPanelHeight(), 4.0f);
    m_module->SetPanelRect(0, 1, 5, 6);
    EXPECT_FLOAT_EQ(gui->m_view.Width, 5.0f);
    gui->m_border = false;
    EXPECT_FALSE(m_module->HasBorder());

    // Null: no panel shown or recorded.
    m_module->AddGuiComponent(nullptr);
    EXPECT_EQ(m_module->m_pShownPanel, nullptr);
    EXPECT_EQ(m_module->m_pFrontPanel, nullptr);
}

TEST_F(ModulePanels, APropertiesGuiDoesNotStealTheShownFrontPanel)
{
    PanelGui* front = FrontGui();
    PanelGui* properties = PropertiesGui();
    EXPECT_EQ(m_module->m_pShownPanel, front);
    EXPECT_TRUE(m_module->HasPropertiesGui());
    EXPECT_EQ(m_module->FindPropertiesGui(), properties);
    EXPECT_FALSE(m_module->IsShowingPropertiesGui());

    // In a module without a panel it is shown, but not recorded as the
    // front panel.
    CInstCustom* other = NewModule(m_top, 30, 5);
    auto* alone = MakeAs<PanelGui>(other, kPropertiesGuiId, 1, 1);
    EXPECT_EQ(other->m_pShownPanel, alone);
    EXPECT_EQ(other->m_pFrontPanel, nullptr);
}

TEST_F(ModulePanels, RemovingTheShownPropertiesPanelShowsTheRecordedFrontPanel)
{
    PanelGui* front = FrontGui();
    PanelGui* properties = PropertiesGui();
    m_module->TogglePanelView();
    ASSERT_EQ(m_module->m_pShownPanel, properties);
    ASSERT_EQ(m_module->m_pFrontPanel, front);
    Delete(properties);
    EXPECT_EQ(m_module->m_pShownPanel, front);
    Delete(front);
    EXPECT_EQ(m_module->m_pShownPanel, nullptr);
    EXPECT_EQ(m_module->m_pFrontPanel, nullptr);
    EXPECT_TRUE(m_module->m_guiList.empty());
}

TEST_F(ModulePanels, AnUnregisteredGuiChangesNothing)
{
    PanelGui* front = FrontGui();
    PanelGui* properties = PropertiesGui();
    m_module->TogglePanelView();
    CInstBase* stranger = Make(m_top, kFloatSinkProbeId);
    m_module->RemoveGuiComponent(stranger);
    m_module->RemoveGuiComponent(nullptr);
    EXPECT_EQ(m_module->m_pShownPanel, properties);
    EXPECT_EQ(m_module->m_pFrontPanel, front);
    EXPECT_EQ(m_module->m_guiList.size(), 2u);
}

TEST_F(ModulePanels, FrontPanelToggleFlipsTheFirstFrontPanelGui)
{
    EXPECT_FALSE(m_module->GetFrontPanelToggle());
    m_module->FlipFrontPanelToggle(); // nothing without one
    PanelGui* gui = FrontGui();
    EXPECT_TRUE(m_module->GetFrontPanelToggle());
    m_module->FlipFrontPanelToggle();
    EXPECT_FALSE(gui->m_active);
    EXPECT_FALSE(m_module->GetFrontPanelToggle());
}

// ---------------------------------------------------------------------------
// Switching panels

TEST_F(ModulePanels, ShowFrontPanelViewToggles)
{
    PanelGui* gui = FrontGui();
    gui->m_width = 12;
    gui->m_height = 9;
    ASSERT_EQ(m_module->GetGridWidth(), 12);

    m_module->ShowFrontPanelView();
    EXPECT_EQ(m_module->m_pShownPanel, nullptr);
    EXPECT_EQ(m_module->m_pFrontPanel, nullptr);
    EXPECT_EQ(m_module->GetGridWidth(), m_module->m_gridWidth);
    EXPECT_EQ(m_module->GetGridHeight(), m_module->m_gridHeight);

    m_module->ShowFrontPanelView();
    EXPECT_EQ(m_module->m_pShownPanel, gui);
    EXPECT_EQ(m_module->m_pFrontPanel, gui);
    EXPECT_EQ(m_module->GetGridWidth(), 12);

    // From the properties panel it shows the front panel.
    PropertiesGui();
    m_module->TogglePanelView();
    ASSERT_TRUE(m_module->IsShowingPropertiesGui());
    m_module->ShowFrontPanelView();
    EXPECT_EQ(m_module->m_pShownPanel, gui);
}

TEST_F(ModulePanels, TogglePanelViewWithoutPanelsLeavesNoneShown)
{
    m_module->m_flags = 1;
    m_module->TogglePanelView();
    EXPECT_EQ(m_module->m_pShownPanel, nullptr);
    EXPECT_EQ(m_module->m_flags, 0); // the kept-open bit goes
}

TEST_F(ModulePanels, TogglePanelViewTellsTheValueBoxesInside)
{
    FrontGui();
    PropertiesGui();
    auto* box = MakeAs<OwnerStub>(m_module, kValueBoxId, 12, 2);
    m_module->TogglePanelView();
    m_module->TogglePanelView();
    EXPECT_EQ(box->m_log,
              (std::vector<std::string>{"create", "values", "update"}));
}

TEST_F(ModulePanels, AnimationStepsFollowTheSpeedAndTheLargerArea)
{
    // 10 x 8 to 20 x 16 at speed 1: 1 x max(1, 320 x 0.0025 -> 0) = 1.
    EXPECT_EQ(CInstCustom::AnimationStep(1, 10, 8, 20, 16), 1);
    // 40 x 30 at speed 2: 2 x 3 = 6.
    EXPECT_EQ(CInstCustom::AnimationStep(2, 40, 30, 6, 3), 6);
    EXPECT_EQ(CInstCustom::AnimationStep(2, 6, 3, 40, 30), 6);
    // A speed of 0 or below still moves.
    EXPECT_EQ(CInstCustom::AnimationStep(0, 40, 30, 6, 3), 1);
    EXPECT_EQ(CInstCustom::AnimationStep(-5, 10, 8, 20, 16), 1);
}

TEST_F(ModulePanels, AnimatedSwitchRepaintsEveryStep)
{
    PanelGui* front = FrontGui();
    front->m_width = 10;
    front->m_height = 8;
    PanelGui* properties = PropertiesGui();
    properties->m_width = 20;
    properties->m_height = 16;
    m_module->UpdateLayout();
    m_view.m_pSelected = m_module;
    TestSettings().moduleAnimationSpeed = 1;

    m_module->TogglePanelView();
    EXPECT_EQ(m_module->m_pShownPanel, properties);
    // Ten steps of width, then eight of height, one grid unit each.
    EXPECT_EQ(m_view.m_repaints.size(), 18u);
    EXPECT_EQ(properties->m_width, 20);
    EXPECT_EQ(properties->m_height, 16);
    // Each repaint covers the box before and after the step, widened by
    // half the zoom.
    const Gdiplus::Rect& last = m_view.m_repaints.back();
    int x = 0, y = 0, w = 0, h = 0;
    m_module->GetExtent(x, y, w, h, m_top->GetZoom());
    EXPECT_EQ(last.X, x - 4);
    EXPECT_EQ(last.Y + last.Height, y + h + 4);

    // Without the setting: at once.
    m_view.m_repaints.clear();
    TestSettings().animateModules = false;
    m_module->TogglePanelView();
    EXPECT_EQ(m_module->m_pShownPanel, front);
    EXPECT_TRUE(m_view.m_repaints.empty());
}

TEST_F(ModulePanels, AModuleByTheRightEdgeMovesInAndBack)
{
    // The module's box reaches x (10 - 1 + 10) x 8 = 152 with its front
    // panel; the window ends at 180, the properties panel needs 20 units.
    PanelGui* front = FrontGui();
    front->m_width = 10;
    front->m_height = 8;
    PanelGui* properties = PropertiesGui();
    properties->m_width = 20;
    properties->m_height = 8;
    m_module->UpdateLayout();
    m_view.m_pSelected = m_module;
    m_view.m_client = Gdiplus::Rect(0, 0, 180, 400);
    TestSettings().moduleAnimationSpeed = 1;

    m_module->TogglePanelView();
    ASSERT_EQ(m_module->m_pShownPanel, properties);
    const int shift = m_module->m_panelShiftX;
    EXPECT_GT(shift, 0);
    EXPECT_EQ(m_module->m_gridX, 10 - shift);
    int x = 0, y = 0, w = 0, h = 0;
    m_module->GetExtent(x, y, w, h, m_top->GetZoom());
    EXPECT_LE(x + w, 180 + 8);

    // The front panel again: back by the same total; ShowFrontPanelView
    // would not have moved it.
    m_module->TogglePanelView();
    EXPECT_EQ(m_module->m_pShownPanel, front);
    EXPECT_EQ(m_module->m_gridX, 10);
    EXPECT_EQ(m_module->m_panelShiftX, 0);
}

TEST_F(ModulePanels, EditModeAndHitsGoToThePanelInsideItsView)
{
    PanelGui* gui = FrontGui();
    gui->m_view = Gdiplus::RectF(1, 1, 4, 2);
    gui->m_cursor = 7;
    const float z = m_top->GetZoom(); // the parent's zoom
    // Grid (10, 5) + view (1, 1): the view starts at pixel (88, 48) at zoom 8.
    EXPECT_EQ(m_module->GetEditMode(int(11.5f * z), int(6.5f * z)), 7);
    EXPECT_FLOAT_EQ(gui->m_lastPoint.X, 0.5f);
    EXPECT_FLOAT_EQ(gui->m_lastPoint.Y, 0.5f);
    // Over the box but outside the view rectangle.
    EXPECT_EQ(m_module->GetEditMode(int(10.0f * z), int(5.5f * z)), 0);
    // The panel's -1 becomes 0.
    gui->m_cursor = -1;
    EXPECT_EQ(m_module->GetEditMode(int(11.5f * z), int(6.5f * z)), 0);

    EXPECT_TRUE(m_module->OnLButtonDblClk(1.0f, 1.0f)); // edges included
    EXPECT_FALSE(m_module->OnLButtonDblClk(0.5f, 1.0f));
}

TEST_F(ModulePanels, ThePanelsViewReachesWirelessOutputsAndTheirPartners)
{
    auto* out = MakeAs<CInstWirelessOutput>(m_module, kWirelessOutId, 10, 1);
    CInstWirelessOutput* found = out;
    CInstPtrArray list;
    EXPECT_FALSE(m_module->GetPanelWirelessOutputs(&list, found)); // no panel
    EXPECT_EQ(found, nullptr);

    PanelGui* gui = FrontGui();
    out->m_caption = "view";
    out->SetInType(0, View);
    Connect(m_module, gui, 0, out, 0);
    CInstCustom* inner = NewModule(m_module, 2, 10);
    auto* in = MakeAs<CInstWirelessInput>(inner, kWirelessInId, 1, 1);
    in->m_caption = "view";
    in->SetOutType(0, View);
    out->Relink();
    ASSERT_EQ(out->GetPartnerCount(), 1);

    EXPECT_TRUE(m_module->GetPanelWirelessOutputs(&list, found));
    EXPECT_EQ(found, out);
    EXPECT_EQ(list, CInstPtrArray{in});
}

// ---------------------------------------------------------------------------
// Generated sub-graphs

TEST_F(ModulePanels, TheFrontPanelSubGraphIsAViewChainOutsideTheContent)
{
    EXPECT_TRUE(m_module->CanToggleFrontPanelGraph());
    EXPECT_FALSE(m_module->IsFrontPanelGraphOn());
    EXPECT_EQ(m_module->GetFrontPanelGraphGui(), nullptr);
    const int contentBefore = m_module->GetContent()->GetInstCount();

    m_module->ToggleFrontPanelGraph();
    ASSERT_TRUE(m_module->IsFrontPanelGraphOn());
    auto* gui = dynamic_cast<PanelGui*>(m_module->GetFrontPanelGraphGui());
    CInstWirelessInput* in = m_module->GetFrontPanelGraphWirelessIn();
    CInstWirelessOutput* out = m_module->GetFrontPanelGraphWirelessOut();
    ASSERT_NE(gui, nullptr);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(m_module->IsFrontPanelGraphGui(gui));
    EXPECT_TRUE(m_module->IsFrontPanelGraphWirelessIn(in));
    EXPECT_TRUE(m_module->IsFrontPanelGraphWirelessOut(out));
    EXPECT_FALSE(m_module->IsFrontPanelGraphGui(nullptr));
    EXPECT_FALSE(m_module->IsPropertiesGraphWirelessOut(out));
    // Shown, with mouse moves on; its parts are the module's but not in its
    // content, nor are their links in the content's link list.
    EXPECT_EQ(m_module->m_pShownPanel, gui);
    EXPECT_EQ(m_module->m_pFrontPanel, gui);
    EXPECT_TRUE(gui->m_mouse);
    EXPECT_EQ(gui->GetParent(), m_module);
    EXPECT_EQ(m_module->GetContent()->GetInstCount(), contentBefore);
    EXPECT_EQ(m_module->GetContent()->GetLinkCount(), 0);
    EXPECT_EQ(in->GetOutput(0)->GetType(), View);
    EXPECT_EQ(out->GetInput(0)->GetType(), View);
    ASSERT_EQ(gui->GetInput(0)->GetLinkCount(), 1);
    EXPECT_EQ(gui->GetInput(0)->GetLinks()[0]->GetStart(), in->GetOutput(0));
    ASSERT_EQ(gui->GetOutput(0)->GetLinkCount(), 1);
    EXPECT_EQ(gui->GetOutput(0)->GetLinks()[0]->GetEnd(), out->GetInput(0));

    // The wireless searches see the switched-on parts.
    pf::SubGraphWireless wireless = pf::GetSubGraphWireless(m_module);
    EXPECT_EQ(wireless.frontPanelInput, in);
    EXPECT_EQ(wireless.frontPanelOutput, out);

    // Off: unregistered, links out of the connectors, nothing shown.
    m_module->ToggleFrontPanelGraph();
    EXPECT_FALSE(m_module->IsFrontPanelGraphOn());
    EXPECT_EQ(m_module->GetFrontPanelGraphGui(), gui);
    EXPECT_EQ(m_module->m_pShownPanel, nullptr);
    EXPECT_EQ(gui->GetInput(0)->GetLinkCount(), 0);
    EXPECT_EQ(pf::GetSubGraphWireless(m_module).frontPanelInput, nullptr);

    // On again: the same parts, registered and linked, still not listed.
    m_module->ToggleFrontPanelGraph();
    EXPECT_TRUE(m_module->IsFrontPanelGraphOn());
    EXPECT_EQ(m_module->GetFrontPanelGraphGui(), gui);
    EXPECT_EQ(m_module->m_pShownPanel, gui);
    EXPECT_EQ(gui->GetInput(0)->GetLinkCount(), 1);
    EXPECT_EQ(m_module->GetContent()->GetLinkCount(), 0);
}

TEST_F(ModulePanels, PlacingAModuleGuiSetsTheSubGraphAsideAndDeletingItRestoresIt)
{
    m_module->CreateFrontPanelGraph();
    CInstBase* generated = m_module->GetFrontPanelGraphGui();
    ASSERT_EQ(m_module->m_pShownPanel, generated);

    PanelGui* placed = FrontGui();
    EXPECT_FALSE(m_module->IsFrontPanelGraphOn());
    EXPECT_EQ(m_module->m_pShownPanel, placed);
    EXPECT_EQ(m_module->m_pFrontPanel, placed);
    EXPECT_EQ(m_module->CountFrontPanelGuis(), 1);
    EXPECT_FALSE(m_module->CanToggleFrontPanelGraph());
    m_module->CreateFrontPanelGraph(); // nothing while a Module GUI exists
    EXPECT_FALSE(m_module->IsFrontPanelGraphOn());

    Delete(placed);
    EXPECT_TRUE(m_module->IsFrontPanelGraphOn());
    EXPECT_EQ(m_module->m_pShownPanel, generated);
    EXPECT_EQ(m_module->m_pFrontPanel, generated);
}

TEST_F(ModulePanels, ThePropertiesSubGraphFeedsAWirelessOutputCalledProperties)
{
    PanelGui* front = FrontGui();
    m_module->TogglePropertiesGraph();
    ASSERT_TRUE(m_module->IsPropertiesGraphOn());
    auto* gui = dynamic_cast<PanelGui*>(m_module->GetPropertiesGraphGui());
    CInstWirelessOutput* out = m_module->GetPropertiesGraphWirelessOut();
    ASSERT_NE(gui, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->m_caption, "Properties");
    EXPECT_EQ(out->GetInput(0)->GetType(), View);
    EXPECT_TRUE(gui->m_mouse);
    EXPECT_EQ(m_module->m_pShownPanel, front); // a front panel stays shown
    EXPECT_EQ(pf::GetSubGraphWireless(m_module).propertiesOutput, out);

    // A hand-placed properties GUI sets it aside; its deletion restores it.
    PanelGui* placed = PropertiesGui();
    EXPECT_FALSE(m_module->IsPropertiesGraphOn());
    EXPECT_FALSE(m_module->CanTogglePropertiesGraph());
    Delete(placed);
    EXPECT_TRUE(m_module->IsPropertiesGraphOn());
    m_module->TogglePropertiesGraph();
    EXPECT_FALSE(m_module->IsPropertiesGraphOn());
    EXPECT_TRUE(m_module->CanTogglePropertiesGraph());
}

TEST_F(ModulePanels, RelinkingPropertiesOutputsReachesTheValueBoxesControlModules)
{
    // A "Properties" wireless output in the module and the sub-graph's: both
    // find the wireless input "Properties" of an inner module.
    auto* named = MakeAs<CInstWirelessOutput>(m_module, kWirelessOutId, 12, 1);
    named->m_caption = "Properties";
    named->SetInType(0, View);
    CInstCustom* inner = NewModule(m_module, 2, 10);
    auto* in = MakeAs<CInstWirelessInput>(inner, kWirelessInId, 1, 1);
    in->m_caption = "Properties";
    in->SetOutType(0, View);
    m_module->CreatePropertiesGraph();
    m_module->RelinkPropertiesOutputs();
    EXPECT_EQ(named->GetPartnerCount(), 1);
    EXPECT_EQ(m_module->GetPropertiesGraphWirelessOut()->GetPartnerCount(), 1);
}

// ---------------------------------------------------------------------------
// The module record

class PanelRecords : public ModulePanels {
protected:
    CInstCustom* RoundTrip(CInstCustom* module)
    {
        std::vector<BYTE> bytes;
        EXPECT_TRUE(pf::WriteModuleRecord(*module, bytes));
        auto* copy = new CInstCustom(&m_synth, m_top, GetSymbol(1), 0, 0);
        m_top->GetContent()->AddInst(copy);
        EXPECT_TRUE(pf::ReadModuleRecord(*copy, bytes.data(), bytes.size(), 94));
        return copy;
    }
};

TEST_F(PanelRecords, PanelModeThreeRoundTrips)
{
    PanelGui* front = FrontGui();
    PanelGui* properties = PropertiesGui();
    m_module->TogglePanelView();
    ASSERT_EQ(m_module->m_pShownPanel, properties);
    ASSERT_EQ(m_module->m_pFrontPanel, front);

    CInstCustom* copy = RoundTrip(m_module);
    EXPECT_TRUE(copy->IsShowingPropertiesGui());
    ASSERT_NE(copy->m_pFrontPanel, nullptr);
    EXPECT_EQ(copy->m_pFrontPanel, copy->FindFrontPanelGui());
    EXPECT_EQ(copy->m_pShownPanel, copy->FindPropertiesGui());
}

TEST_F(PanelRecords, SwitchedOnSubGraphsAreStoredWithTheirBlocks)
{
    m_module->CreateFrontPanelGraph();
    m_module->CreatePropertiesGraph();
    auto* gui = dynamic_cast<PanelGui*>(m_module->GetFrontPanelGraphGui());
    gui->m_width = 14;
    gui->m_view = Gdiplus::RectF(1, 1, 12, 7);
    m_module->GetFrontPanelGraphWirelessIn()->m_order = 3;

    CInstCustom* copy = RoundTrip(m_module);
    ASSERT_TRUE(copy->IsFrontPanelGraphOn());
    ASSERT_TRUE(copy->IsPropertiesGraphOn());
    auto* copied = dynamic_cast<PanelGui*>(copy->GetFrontPanelGraphGui());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->m_width, 14);
    EXPECT_FLOAT_EQ(copied->m_view.Width, 12.0f);
    EXPECT_EQ(copy->GetFrontPanelGraphWirelessIn()->m_order, 3);
    EXPECT_EQ(copy->m_pShownPanel, copied);
    EXPECT_EQ(copy->GetPropertiesGraphWirelessOut()->m_caption, "Properties");

    // A switched-off sub-graph is not stored.
    m_module->ToggleFrontPanelGraph();
    CInstCustom* second = RoundTrip(m_module);
    EXPECT_EQ(second->GetFrontPanelGraphGui(), nullptr);
    EXPECT_TRUE(second->IsPropertiesGraphOn());
}

TEST_F(PanelRecords, AStoredSubGraphBesideAPlacedModuleGuiIsReadAndSetAside)
{
    // A record the program never writes: a switched-on front-panel
    // sub-graph beside a Module GUI of the content.
    m_module->CreateFrontPanelGraph();
    PanelGui* placed = FrontGui();
    ASSERT_FALSE(m_module->IsFrontPanelGraphOn());
    m_module->GetFrontPanelGraph()->Switch(true);
    ASSERT_TRUE(m_module->IsFrontPanelGraphOn());
    (void)placed;

    // Read back, the block is consumed and the placed GUI keeps its place.
    CInstCustom* copy = RoundTrip(m_module);
    ASSERT_NE(copy->GetFrontPanelGraphGui(), nullptr);
    EXPECT_FALSE(copy->IsFrontPanelGraphOn());
    EXPECT_TRUE(copy->GetFrontPanelGraph()->IsSetAside());
    EXPECT_EQ(copy->m_pShownPanel, copy->FindFrontPanelGui());
    EXPECT_NE(copy->m_pShownPanel, copy->GetFrontPanelGraphGui());
}

} // namespace
} // namespace pf_test
