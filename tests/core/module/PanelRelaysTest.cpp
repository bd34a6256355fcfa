// The front-panel chain relays and the developer marker.
#include "core/module/PanelRelays.h"

#include "core/LinkingTestSupport.h"

namespace pf_test {
namespace {

using namespace pf::conn;

// Requests run both ways here. L2R calls on m_toChild go down to the To Parent MGUI relays in the
// child modules and on to the GUI probes linked behind them; R2L calls on such a relay climb to
// the To Child MGUIs that serves it and on to the parent's GUI. The probes write what reaches them
// to ProbeLog, which the tests compare.
class PanelRelaysTest : public LinkingTest {
protected:
    // Parent module p: its Module GUI feeds a To Child MGUIs.
    void SetUp() override
    {
        LinkingTest::SetUp();
        m_parent = NewModule(m_top);
        m_parentGui = Gui(m_parent, "P");
        m_toChild = MakeAs<CInstToChildMGuis>(m_parent, 187);
        Connect(m_parent, m_parentGui, 0, m_toChild, 0);
        // The probe keeps the relay it reaches in a plain field, so the field is set by hand to
        // agree with the link made above.
        m_parentGui->m_pToChildMGuis = m_toChild;
        // Drops whatever building the modules logged, so that a test sees its own calls.
        ProbeLog().clear();
    }
    GuiProbe* Gui(CInstCustom* module, const char* caption)
    {
        auto* gui = MakeNamed<GuiProbe>(module, kProbeModuleGuiId, caption);
        // The GUI is entered in the module's list by hand, in the order of creation.
        module->m_guiList.push_back(gui);
        return gui;
    }
    // A child module whose Module GUI takes its view from a To Parent MGUI.
    CInstCustom* Child(CInstCustom* parent, const char* caption, CInstToParentMgui** relay = nullptr)
    {
        CInstCustom* child = NewModule(parent);
        GuiProbe* gui = Gui(child, caption);
        auto* toParent = MakeAs<CInstToParentMgui>(child, 188);
        // The relay feeds the GUI's view input, which puts it between the GUI and the panel above:
        // paint and mouse calls pass through it downwards, redraw requests upwards.
        Connect(child, toParent, 0, gui, 0);
        m_guis.push_back(gui);
        if (relay)
            *relay = toParent;
        return child;
    }

    CInstCustom* m_parent = nullptr;
    GuiProbe* m_parentGui = nullptr;
    CInstToChildMGuis* m_toChild = nullptr;
    // The GUIs made by Child, in creation order; the parent's own GUI is not among them.
    std::vector<GuiProbe*> m_guis;
};

TEST_F(PanelRelaysTest, PaintingTheParentPanelPaintsTheChildPanels)
{
    Child(m_parent, "C1");
    Child(m_parent, "C2");
    ProbeLog().clear();
    m_toChild->L2R_Paint(1, nullptr, 0, 0, 8, 0, nullptr, nullptr);
    EXPECT_EQ(ProbeLog(), (std::vector<std::string>{"C1:paint", "C2:paint"}));
    ProbeLog().clear();
    CMouseEvent event;
    // Mouse events go through the children in the reverse of the painting order, so the panel
    // painted last, C2, gets the event first.
    m_toChild->L2R_MouseEvent(2, &event, 0);
    EXPECT_EQ(ProbeLog(), (std::vector<std::string>{"C2:mouse", "C1:mouse"}));
    CInstPtrArray guis;
    m_toChild->L2R_GetGuiInsts(3, &guis, 0);
    EXPECT_EQ(guis, (CInstPtrArray{m_guis[0], m_guis[1]}));
}

TEST_F(PanelRelaysTest, TheHitTestStopsAtTheFirstChildThatIsHit)
{
    Child(m_parent, "C1");
    Child(m_parent, "C2");
    ProbeLog().clear();
    EXPECT_FALSE(m_toChild->L2R_HitTest(0, 1, 1, 1, 0));
    m_guis[0]->m_hit = true;
    ProbeLog().clear();
    // C1 is asked first and reports a hit, so C2 must not be asked at all. Its absence from the
    // log proves the early stop, which the return value alone would not.
    EXPECT_TRUE(m_toChild->L2R_HitTest(0, 2, 1, 1, 0));
    EXPECT_EQ(ProbeLog(), std::vector<std::string>{"C1:hit"});
}

TEST_F(PanelRelaysTest, AChildServedByItsOwnRelayKeepsItsGrandchildren)
{
    CInstToParentMgui* childRelay = nullptr;
    CInstCustom* child = Child(m_parent, "C", &childRelay);
    GuiProbe* childGui = m_guis.back();
    auto* childToChild = MakeAs<CInstToChildMGuis>(child, 187);
    Connect(child, childGui, 0, childToChild, 0);
    // From here on C has a To Child MGUIs of its own, so D's relay belongs to that one and must
    // not show up in the parent's list as well. Otherwise D would be served by two relays.
    childGui->m_pToChildMGuis = childToChild;
    CInstToParentMgui* grandRelay = nullptr;
    Child(child, "D", &grandRelay);

    EXPECT_EQ(m_toChild->GetRelays(), CInstPtrArray{childRelay});
    EXPECT_EQ(childToChild->GetRelays(), CInstPtrArray{grandRelay});
    // The upward search has to agree with the lists above: a relay listed by a To Child MGUIs must
    // find that same one when it looks up.
    EXPECT_EQ(grandRelay->FindServingRelay(), childToChild);
    EXPECT_EQ(childRelay->FindServingRelay(), m_toChild);
}

TEST_F(PanelRelaysTest, ARedrawOfAChildPanelReachesTheParentChain)
{
    CInstToParentMgui* relay = nullptr;
    Child(m_parent, "C", &relay);
    ProbeLog().clear();
    relay->R2L_Invalidate(1, 0);
    EXPECT_EQ(ProbeLog(), std::vector<std::string>{"P:invalidate"});
    float x = 1, y = 2, w = 3, h = 4;
    EXPECT_TRUE(relay->R2L_GetWndArea(2, x, y, w, h, 0));
    // The position is passed by reference and altered on the way up: x goes from 1 to 101 and y
    // from 2 to 202.
    EXPECT_EQ(std::vector<float>({x, y}), std::vector<float>({101, 202}));
}

TEST_F(PanelRelaysTest, WithoutAServingRelayRequestsAreDropped)
{
    CInstToParentMgui* relay = nullptr;
    // The new module sits directly in m_top, which holds no To Child MGUIs. The one in m_parent
    // belongs to a sibling module and must not be picked up.
    Child(m_top, "lost", &relay);
    ProbeLog().clear();
    EXPECT_EQ(relay->FindServingRelay(), nullptr);
    relay->R2L_Invalidate(1, 0);
    relay->R2L_SetMouseCapture(2, nullptr, 0);
    float x = 1, y = 2, w = 3, h = 4;
    EXPECT_FALSE(relay->R2L_GetWndArea(3, x, y, w, h, 0));
    EXPECT_TRUE(ProbeLog().empty());
    // With no module around it, the relay has nowhere to start its search and must return null.
    CInstToParentMgui loose(&m_synth, nullptr, GetSymbol(188), 0, 0);
    EXPECT_EQ(loose.FindServingRelay(), nullptr);
}

TEST_F(PanelRelaysTest, TheRelayListIsKeptUntilItIsEmptied)
{
    Child(m_parent, "C1");
    // This first call builds the list and keeps it, so C2, added next, stays unseen until the
    // reload of the parent empties the list and the following call builds it anew.
    EXPECT_EQ(m_toChild->GetRelays().size(), 1u);
    Child(m_parent, "C2");
    EXPECT_EQ(m_toChild->GetRelays().size(), 1u) << "a child added later is not seen yet";
    m_parent->OnReload();
    EXPECT_EQ(m_toChild->GetRelays().size(), 2u);

    Child(m_parent, "C3");
    // Unlinking withdraws the registration from the module and empties the list. After relinking,
    // the next lookup therefore finds C3 too, without a reload.
    m_toChild->UnlinkAll();
    EXPECT_EQ(m_parent->GetToChildMGuis(), nullptr);
    m_toChild->RelinkAll();
    EXPECT_EQ(m_parent->GetToChildMGuis(), m_toChild);
    EXPECT_EQ(m_toChild->GetRelays().size(), 3u);
}

TEST_F(PanelRelaysTest, RegistrationFollowsTheLastToChildMGuis)
{
    EXPECT_EQ(m_parent->GetToChildMGuis(), m_toChild);
    auto* second = MakeAs<CInstToChildMGuis>(m_parent, 187);
    EXPECT_EQ(m_parent->GetToChildMGuis(), second);
    // The component is taken out of the content before it is deleted, so the content is not left
    // with a dangling pointer.
    m_parent->GetContent()->DetachInst(second);
    delete second;
    // The module does not fall back to the first To Child MGUIs, although that one still exists.
    EXPECT_EQ(m_parent->GetToChildMGuis(), nullptr);
    CInstToChildMGuis orphan(&m_synth, nullptr, GetSymbol(187), 0, 0);
    EXPECT_TRUE(orphan.GetRelays().empty());
    EXPECT_FALSE(orphan.L2R_HitTest(0, 1, 1, 1, 0));
}

TEST_F(PanelRelaysTest, ADeveloperComponentHidesItsModule)
{
    CInstCustom* module = NewModule(m_top);
    EXPECT_TRUE(module->IsInGroup());
    // Just placing the component in the module is enough to change the answer of IsInGroup; no
    // link is needed.
    auto* developer = MakeAs<CInstDeveloper>(module, 405);
    ASSERT_NE(developer, nullptr);
    EXPECT_FALSE(module->IsInGroup());
    EXPECT_EQ(std::string(developer->GetTypeName()), "Developer");
    EXPECT_EQ(std::string(developer->GetHelpText()),
              "Place inside a module to make it only show in developer mode");
}

TEST_F(PanelRelaysTest, NamesAndHelp)
{
    auto* toParent = MakeAs<CInstToParentMgui>(m_top, 188);
    EXPECT_EQ(std::string(m_toChild->GetTypeName()), "To Child MGUIs");
    EXPECT_EQ(std::string(toParent->GetTypeName()), "To Parent MGUI");
    EXPECT_TRUE(toParent->Reserved141());
    EXPECT_FALSE(m_toChild->Reserved141());
    // The help texts are compared character by character, spelling included, so a change to the
    // wording in the component has to be made here too.
    EXPECT_EQ(std::string(m_toChild->GetHelpText()),
              "The Module GUI component will automatically link to child Module GUIs if these "
              "are attached to a From Parent MGUI component. The To Child MGUIs mponent is "
              "provided to allow you to control when those links are establised.\nThis is an "
              "advanced component and is not usually needed");
    EXPECT_EQ(std::string(toParent->GetHelpText()),
              "Attach this to the View Input input of a Module GUI component if you want to "
              "automatically link to the next Module GUI above it in the schematic hierarchy "
              "without having to create any links.\nThis can be useful when you have many "
              "modules that make up your synth and you want to avoid cluttering your schematic "
              "by linking the front panel MGUI to every module.");
}

} // namespace
} // namespace pf_test
