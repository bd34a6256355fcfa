// The preset-structure relays: program requests carried into child modules
// and preset changes carried up to the nearest manager.
#include "core/module/PresetRelays.h"

#include "core/LinkingTestSupport.h"

namespace pf_test {
namespace {

using namespace pf::conn;

// Program requests enter at m_toChild in module a, cross into b through m_toParent, and end at the
// two parameters, which log them. Preset changes take the opposite way, from a parameter's input
// up to a manager probe, which records them in m_presetChanges.
class PresetRelaysTest : public LinkingTest {
protected:
    // Module a holds a manager linked to a To Child Presets; its child b a
    // To Parent Manager linked to two preset parameters.
    void SetUp() override
    {
        LinkingTest::SetUp();
        m_a = NewModule(m_top);
        m_manager = MakeNamed<ManagerProbe>(m_a, kManagerId, "manager");
        m_toChild = MakeAs<CInstToChildPresets>(m_a, 202);
        Connect(m_a, m_manager, 0, m_toChild, 0);
        // This field, not the link above, decides whether the manager counts as reaching the
        // relay. One test clears it and leaves the link in place.
        m_manager->m_pTarget = m_toChild;
        m_b = NewModule(m_a);
        m_toParent = MakeAs<CInstToParentManager>(m_b, 203);
        m_first = MakeNamed(m_b, kPresetSinkId, "first");
        m_second = MakeNamed(m_b, kPresetSinkId, "second");
        // Both parameters hang on the same output. The order of these two links is the order in
        // which requests and collections visit them.
        Connect(m_b, m_toParent, 0, m_first, 0);
        Connect(m_b, m_toParent, 0, m_second, 0);
        ProbeLog().clear();
    }

    CInstCustom* m_a = nullptr;
    CInstCustom* m_b = nullptr;
    ManagerProbe* m_manager = nullptr;
    CInstToChildPresets* m_toChild = nullptr;
    CInstToParentManager* m_toParent = nullptr;
    Probe* m_first = nullptr;
    Probe* m_second = nullptr;
};

TEST_F(PresetRelaysTest, ProgramRequestsReachThePresetsInChildModules)
{
    EXPECT_EQ(m_a->GetToChildPresets(), m_toChild);
    m_toChild->L2R_SetCurrentProg(3, 1, 0);
    m_toChild->L2R_SetNProgs(8, 0);
    m_toChild->L2R_SaveCurrentProg(0);
    // A request reaches both parameters before the next one starts, and the program number 3 and
    // its second argument 1 arrive unchanged.
    EXPECT_EQ(ProbeLog(), (std::vector<std::string>{"first:prog 3,1", "second:prog 3,1",
                                                    "first:nprogs 8", "second:nprogs 8",
                                                    "first:save", "second:save"}));
    CInstPtrArray presets;
    m_toChild->L2R_GetPresetInsts(&presets, 0);
    // The collection holds the parameters themselves, not the relay they were reached through.
    EXPECT_EQ(presets, (CInstPtrArray{m_first, m_second}));
}

TEST_F(PresetRelaysTest, AChildWithItsOwnManagerIsLeftOut)
{
    // Module c lies inside b and has both a manager and a relay. Its own manager serves that
    // relay, so a's To Child Presets must collect b's relay alone.
    CInstCustom* c = NewModule(m_b);
    Make(c, kPresetManagerId);
    Make(c, 203);
    EXPECT_EQ(m_toChild->CollectRelays(), CInstPtrArray{m_toParent});
}

TEST_F(PresetRelaysTest, ASecondToChildPresetsReplacesTheFirst)
{
    auto* second = MakeAs<CInstToChildPresets>(m_a, 202);
    EXPECT_EQ(m_a->GetToChildPresets(), second);
    m_a->GetContent()->DetachInst(second);
    delete second;
    // Deleting the second one leaves the module with none registered, even though m_toChild is
    // still there.
    EXPECT_EQ(m_a->GetToChildPresets(), nullptr);

    m_toChild->UnlinkAll();
    EXPECT_EQ(m_a->GetToChildPresets(), nullptr);
    // Relinking is what registers a To Child Presets again, so undoing a removal has to go through
    // it.
    m_toChild->RelinkAll();
    EXPECT_EQ(m_a->GetToChildPresets(), m_toChild);
}

TEST_F(PresetRelaysTest, APresetChangeGoesUpToTheManagerAbove)
{
    // The change starts at the parameter's input, follows the link back to m_toParent and climbs
    // from there. The parameter passes itself along, so the manager can tell where the change came
    // from.
    m_first->GetInput(0)->PresetChange(5, m_first);
    EXPECT_EQ(m_manager->m_presetChanges, CInstPtrArray{m_first});
}

TEST_F(PresetRelaysTest, APresetChangeSkipsTheRelaysOwnModule)
{
    // b gets a manager and a To Child Presets of its own: changes from b
    // still go to a's manager.
    auto* own = MakeNamed<ManagerProbe>(m_b, kManagerId, "own");
    // Here b holds a complete pair, a manager that reaches a To Child Presets. It is still passed
    // over, because the search starts in the module above the relay and not in the relay's own.
    auto* ownToChild = MakeAs<CInstToChildPresets>(m_b, 202);
    own->m_pTarget = ownToChild;
    Connect(m_b, own, 0, ownToChild, 0);
    m_first->GetInput(0)->PresetChange(6, m_first);
    EXPECT_TRUE(own->m_presetChanges.empty());
    EXPECT_EQ(m_manager->m_presetChanges, CInstPtrArray{m_first});
}

TEST_F(PresetRelaysTest, AModuleWhoseManagerDoesNotReachItsRelayIsPassed)
{
    // a's manager no longer reaches a's To Child Presets; the top module
    // has a manager that does.
    m_manager->m_pTarget = nullptr;
    // The search must not stop at a just because a has a manager. That manager reaches no relay,
    // so the search goes on one level up, where both conditions hold.
    auto* topManager = MakeNamed<ManagerProbe>(m_top, kManagerId, "top");
    auto* topToChild = MakeAs<CInstToChildPresets>(m_top, 202);
    Connect(m_top, topManager, 0, topToChild, 0);
    topManager->m_pTarget = topToChild;
    m_first->GetInput(0)->PresetChange(7, m_first);
    EXPECT_TRUE(m_manager->m_presetChanges.empty());
    EXPECT_EQ(topManager->m_presetChanges, CInstPtrArray{m_first});
}

TEST_F(PresetRelaysTest, RelaysWithoutAModuleAboveDoNothing)
{
    CInstToParentManager loose(&m_synth, nullptr, GetSymbol(203), 0, 0);
    loose.R2L_PresetChange(1, nullptr, 0);
    // This relay does have a module, but the root has none above it, so the climb ends at once.
    // The null parameter must do no harm on the way.
    auto* atTop = MakeAs<CInstToParentManager>(m_synth.m_pRootModule, 203);
    atTop->R2L_PresetChange(2, nullptr, 0);
    CInstToChildPresets orphan(&m_synth, nullptr, GetSymbol(202), 0, 0);
    EXPECT_TRUE(orphan.CollectRelays().empty());
    // With no relays to collect, the request has no receiver and must simply come to nothing.
    orphan.L2R_SetNProgs(4, 0);
    EXPECT_TRUE(ProbeLog().empty());
    EXPECT_TRUE(m_manager->m_presetChanges.empty());
}

TEST_F(PresetRelaysTest, APresetSectionPassesCountProgramAndCollectionOnly)
{
    auto* section = MakeAs<CInstPresetSection>(m_b, 192);
    Probe* parameter = MakeNamed(m_b, kPresetSinkId, "p");
    Connect(m_b, section, 0, parameter, 0);
    ProbeLog().clear();
    section->L2R_SetNProgs(4, 0);
    section->L2R_SetCurrentProg(2, 0, 0);
    section->L2R_SaveCurrentProg(0);
    // Neither the save nor the lock request may get past the section. Four calls go in, and the
    // log below holds two entries, in the order of the calls.
    section->L2R_SetLock(1, 0);
    EXPECT_EQ(ProbeLog(), (std::vector<std::string>{"p:nprogs 4", "p:prog 2,0"}));
    CInstPtrArray presets;
    // Collection is the third kind of request let through. It leaves no log entry, so it is
    // checked by the array it fills.
    section->L2R_GetPresetInsts(&presets, 0);
    EXPECT_EQ(presets, CInstPtrArray{parameter});
}

TEST_F(PresetRelaysTest, NamesAndHelp)
{
    EXPECT_EQ(std::string(m_toChild->GetTypeName()), "To Child Presets");
    EXPECT_EQ(std::string(m_toParent->GetTypeName()), "To Parent Manager");
    // The two relays answer this query differently: true for the one facing the parent, false for
    // the one facing the children.
    EXPECT_TRUE(m_toParent->Reserved142());
    EXPECT_FALSE(m_toChild->Reserved142());
    auto* section = MakeAs<CInstPresetSection>(m_b, 192);
    EXPECT_EQ(std::string(section->GetTypeName()), "Preset Section");
    EXPECT_EQ(std::string(section->GetHelpText()), "");
    EXPECT_EQ(std::string(m_toChild->GetHelpText()),
              "The Preset Manager component will automatically link to presets contained "
              "within child modules that are attached to a From Parent Manager component. The "
              "To Child Presets component is provided to allow you to control when those links "
              "are establised.\nThis is an advanced component and is not usually needed");
    EXPECT_EQ(std::string(m_toParent->GetHelpText()),
              "Attach this to the Preset input of a Preset Parameter component if you want to "
              "automatically link to the Preset Manager without having to create any links. "
              "This can be useful when you have many modules that make up your synth and you "
              "want to avoid cluttering your schematic by linking the Preset Manager to every "
              "module");
}

} // namespace
} // namespace pf_test
