/*
 * Checks a module component from the outside: how it numbers connectors and sizes its box, edits
 * its content, finds and forgets preset managers and panels, and passes visits and clicks on. The
 * tests build small trees of modules and stub components below m_top, with m_synth in the role of
 * the engine. Some calls travel down through inner modules, such as the load visits and the
 * collecting functions, while others climb towards the root, such as the search for a managed
 * target. Results are read from return values and from the logs and counters the stubs keep.
 * Anything a test detaches from a content belongs to the test until it is reattached or deleted.
 */
#include "core/module/InstCustom.h"

#include <string>
#include <utility>
#include <vector>

#include "core/ModuleTestSupport.h"

namespace pf_test {
namespace {

using namespace pf::conn;

// Adds shortcuts for the Float boundary components, kind 3 for inputs and 5 for outputs, and for a
// module that shows a panel.
class InstCustomTest : public ModuleTest {
protected:
    CInstAllIn* FloatIn(CInstCustom* module, int x, int y)
    {
        return MakeAs<CInstAllIn>(module, 3, x, y);
    }
    CInstAllOut* FloatOut(CInstCustom* module, int x, int y)
    {
        return MakeAs<CInstAllOut>(module, 5, x, y);
    }
    // Sets the module's panel list and shown panel directly. Both are needed to mimic a shown
    // panel: some tests fill just the list, and that alone shows nothing.
    PanelStub* ShowPanel(CInstCustom* module, short typeId)
    {
        auto* panel = MakeAs<PanelStub>(module, typeId);
        module->m_guiList.push_back(panel);
        module->m_pShownPanel = panel;
        return panel;
    }
};

// ---------------------------------------------------------------------------
// Boundary connectors and the box

TEST_F(InstCustomTest, InputsAreNumberedFromTheTopOfTheContent)
{
    // Created out of order on purpose: sorting by y puts the two at 4 ahead of the one at 10, and
    // x settles the tie, 2 before 8. Creation order would give low, right, left.
    CInstAllIn* low = FloatIn(m_top, 5, 10);
    CInstAllIn* right = FloatIn(m_top, 8, 4);
    CInstAllIn* left = FloatIn(m_top, 2, 4);
    m_top->ArrangeConnectors();

    ASSERT_EQ(m_top->GetInputCount(), 3);
    const CInstAllIn* expected[] = {left, right, low};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(m_top->GetInnerInput(k), expected[k]);
        EXPECT_EQ(expected[k]->m_inIndex, k);
        EXPECT_EQ(m_top->GetInput(k)->m_index, k);
        // Pins stand two units apart starting at 2, so inputs 0, 1 and 2 sit at 2, 4 and 6. An x
        // of -1 is one unit left of the box.
        EXPECT_EQ(m_top->GetInput(k)->m_pinY, 2 * k + 2);
        EXPECT_EQ(m_top->GetInput(k)->m_pinX, -1);
        EXPECT_EQ(m_top->GetInput(k)->GetType(), Float);
        // The lookup from an inner component to its outer connector has to agree with the
        // numbering just checked.
        EXPECT_EQ(m_top->FindOuterInput(expected[k]), m_top->GetInput(k));
    }

    // Taking the component of input 1 out leaves inputs 0 and 1.
    m_top->GetContent()->DetachInst(right);
    ASSERT_EQ(m_top->GetInputCount(), 2);
    EXPECT_EQ(left->m_inIndex, 0);
    // low closes the gap: its index drops from 2 to 1 and its pin moves up from 6 to 4.
    EXPECT_EQ(low->m_inIndex, 1);
    EXPECT_EQ(m_top->GetInput(1)->m_pinY, 4);
    EXPECT_EQ(m_top->FindOuterInput(right), nullptr);
    // A detached component has no content to free it. Deleting it this late keeps the pointer
    // valid for the lookup above.
    delete right;
}

TEST_F(InstCustomTest, OutputsSitOneUnitInsideTheRightEdge)
{
    // The lower component is created first, so the numbering has to come from the position and not
    // from the order of creation.
    CInstAllOut* second = FloatOut(m_top, 20, 8);
    CInstAllOut* first = FloatOut(m_top, 20, 2);
    m_top->ArrangeConnectors();
    ASSERT_EQ(m_top->GetOutputCount(), 2);
    EXPECT_EQ(m_top->GetInnerOutput(0), first);
    EXPECT_EQ(first->m_outIndex, 0);
    EXPECT_EQ(second->m_outIndex, 1);
    // The box is 6 units wide without a panel, so the pin lands at x 5; output 1 has y 2 * 1 + 2 =
    // 4.
    EXPECT_EQ(m_top->GetOutput(1)->m_pinX, 6 - 1);
    EXPECT_EQ(m_top->GetOutput(1)->m_pinY, 4);
    EXPECT_EQ(m_top->FindOuterOutput(second), m_top->GetOutput(1));
}

TEST_F(InstCustomTest, BoxHeightHoldsTheConnectors)
{
    // Three inputs against one output, so the height has to follow the longer side: the last input
    // pin is at y 6.
    for (int y : {2, 6, 10})
        FloatIn(m_top, 2, y);
    FloatOut(m_top, 20, 2);
    // As the module record's reader does after loading, with the stored
    // box.
    m_top->SetWidth(float(m_top->GetGridWidth() + 2), 3.0f);
    // The stored height of 3 is raised to 8 to make room for the pins. The width given was 6 + 2 =
    // 8 and comes back as 6, because SetWidth counts two units more than the grid width.
    EXPECT_EQ(m_top->GetGridHeight(), 8);
    EXPECT_EQ(m_top->GetGridWidth(), 6);

    CInstCustom* empty = NewModule(m_top);
    // With neither connectors nor a panel the height falls back to 3, however large the stored one
    // is.
    empty->SetWidth(8.0f, 20.0f);
    EXPECT_EQ(empty->GetGridHeight(), 3) << "without a panel the stored height is not kept";
    empty->SetWidth(1.5f, 10.0f);
    // 1.5 less the two extra units would be negative; the width stops at 2.
    EXPECT_EQ(empty->GetGridWidth(), 2);
}

TEST_F(InstCustomTest, ShownPanelGivesTheBoxSize)
{
    PanelStub* panel = ShowPanel(m_top, kModuleGuiId);
    // With the panel shown the module reports 10 by 8, where an empty one without a panel is 6 by
    // 3.
    EXPECT_EQ(m_top->GetGridWidth(), 10);
    EXPECT_EQ(m_top->GetGridHeight(), 8);
    m_top->SetWidth(14.0f, 5.0f);
    // The same two units come off as for a plain box: 14 - 2 = 12.
    EXPECT_EQ(panel->m_width, 12);
    EXPECT_EQ(panel->m_height, 5) << "a panel keeps the height it is given";
    // A lower bound, since the test does not fix how often the panel is fitted during a resize.
    EXPECT_GE(panel->m_fits, 1);
}

TEST_F(InstCustomTest, ZoomIsNeverBelowOne)
{
    EXPECT_EQ(m_top->GetZoom(), 8.0f) << "the Default Zoom setting";
    // One value below the limit, one on it and one above: 0.5 is raised to 1, the others are kept
    // as given.
    const std::pair<float, float> cases[] = {{0.5f, 1.0f}, {1.0f, 1.0f}, {2.5f, 2.5f}};
    for (const auto& [given, kept] : cases) {
        m_top->SetZoom(given);
        EXPECT_EQ(m_top->GetZoom(), kept) << given;
    }
    // Unlike the zoom, the origin has no lower limit; -3 must come back unchanged.
    m_top->SetViewOrigin(12.5f, -3.0f);
    float x = 0, y = 0;
    m_top->GetViewOrigin(x, y);
    EXPECT_EQ(x, 12.5f);
    EXPECT_EQ(y, -3.0f);
}

// With the same four sizes a first argument of 2 gives a step of 6, while 0 is raised to 1; a
// negative one also ends at 1. A step of zero would leave an animation that advances by it without
// an end.
TEST_F(InstCustomTest, AnimationStepGrowsWithTheAreaAndIsNeverZero)
{
    EXPECT_EQ(CInstCustom::AnimationStep(1, 10, 8, 20, 16), 1);
    EXPECT_EQ(CInstCustom::AnimationStep(2, 40, 30, 10, 8), 6);
    EXPECT_EQ(CInstCustom::AnimationStep(0, 40, 30, 10, 8), 1);
    EXPECT_EQ(CInstCustom::AnimationStep(-4, 10, 8, 20, 16), 1);
}

// ---------------------------------------------------------------------------
// Content helpers

TEST_F(InstCustomTest, AddInstAtRoundsThePixelPositionToTheGrid)
{
    CInstBase* inst = m_top->AddInstAt(31, 15, kValueBoxId, 8.0f);
    ASSERT_NE(inst, nullptr);
    // 31 / 8 = 3.875 and 15 / 8 = 1.875 round up to 4 and 2; cutting the fraction off would give 3
    // and 1.
    EXPECT_EQ(inst->m_gridX, 4);
    EXPECT_EQ(inst->m_gridY, 2);
    EXPECT_EQ(m_top->GetContentInst(0), inst);

    // Each of the four refused calls spoils one argument: x, y, the type id and the zoom, where 0
    // could not serve as a divisor.
    EXPECT_EQ(m_top->AddInstAt(-1, 15, kValueBoxId, 8.0f), nullptr);
    EXPECT_EQ(m_top->AddInstAt(31, -1, kValueBoxId, 8.0f), nullptr);
    EXPECT_EQ(m_top->AddInstAt(31, 15, kTestId, 8.0f), nullptr);
    EXPECT_EQ(m_top->AddInstAt(31, 15, kValueBoxId, 0.0f), nullptr);
    // Still the one component from the first call, so a refused call leaves nothing half added.
    EXPECT_EQ(m_top->GetContentSize(), 1);
}

TEST_F(InstCustomTest, DroppingFromTheToolboxTellsTheEngine)
{
    CInstBase* inst = m_top->DropInstFromToolbox(16, 16, GetSymbol(kValueBoxId), 8.0f, 0, 0,
                                                 nullptr);
    ASSERT_NE(inst, nullptr);
    // A successful drop reports exactly one change to the engine.
    EXPECT_EQ(m_synth.m_changes, std::vector<int>{7});
    EXPECT_EQ(m_top->DropInstFromToolbox(-16, 16, GetSymbol(kValueBoxId), 8.0f, 0, 0, nullptr),
              nullptr);
    // The refused drop must not be reported, or the engine would react to a change that did not
    // happen.
    EXPECT_EQ(m_synth.m_changes.size(), 1u);
}

TEST_F(InstCustomTest, CreateLinkChecksBothIndices)
{
    CInstBase* a = Make(m_top, kValueBoxId, 0, 0);
    CInstBase* b = Make(m_top, kValueBoxId, 10, 0);
    // The value boxes have a single connector on either side, so index 1 is already past the end.
    // Each call has one bad index, which shows that the two are checked separately.
    EXPECT_EQ(m_top->CreateLink(a, b, 1, 0), nullptr);
    EXPECT_EQ(m_top->CreateLink(a, b, 0, 1), nullptr);
    EXPECT_EQ(m_top->CreateLink(a, b, -1, 0), nullptr);
    EXPECT_EQ(m_top->GetContent()->GetLinkCount(), 0);

    // A good link has to be known in four places: its own module pointer, the content's list, and
    // the connectors at both ends.
    CLink* link = m_top->CreateLink(a, b, 0, 0);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetModule(), m_top);
    EXPECT_EQ(m_top->GetContent()->GetLink(0), link);
    EXPECT_EQ(a->GetOutput(0)->GetLink(0), link);
    EXPECT_EQ(b->GetInput(0)->GetLink(0), link);
}

TEST_F(InstCustomTest, FindsByTypeAndTooltipText)
{
    EXPECT_EQ(m_top->GetTooltipText(), "");
    auto* help = MakeAs<TooltipStub>(m_top, kTooltipId);
    // The source text holds a backslash followed by n as two characters. GetTooltipText has to
    // turn them into real line breaks, as the comparison further down expects.
    help->m_text = "first\\nsecond\\n";
    EXPECT_EQ(m_top->FindTooltipHelp(), help);
    EXPECT_EQ(m_top->FindInstByType(kTooltipId), help);
    EXPECT_EQ(m_top->FindInstByType(kTimerId), nullptr);
    EXPECT_EQ(m_top->GetTooltipText(), "first\nsecond\n");
    // Of a module holding two, the one found last speaks for it.
    auto* later = MakeAs<TooltipStub>(m_top, kTooltipId);
    later->m_text = "later";
    EXPECT_EQ(m_top->FindTooltipHelp(), later);
    // The two searches differ when there are duplicates: the general one by type stays with the
    // first component, the tooltip one moves on to the last.
    EXPECT_EQ(m_top->FindInstByType(kTooltipId), help);
    EXPECT_EQ(m_top->GetTooltipText(), "later");
}

// The instrument layout is the narrower of the two questions: in this table just Midi in with two
// Mono outputs passes it. Losing one output, or having Mono as the input, makes it false while the
// audio and Midi test stays true.
TEST_F(InstCustomTest, ExportLayoutsDependOnTheOuterTypes)
{
    struct Case {
        std::vector<short> kinds; // module input and output type ids
        bool audioMidiOnly;
        bool instrument;
    };
    const Case cases[] = {
        {{73, 76, 76}, true, true},     // Midi in, two Mono out
        {{73, 139, 76}, false, false},  // a Template output
        {{75, 76}, true, false},        // Mono in, Mono out
        {{73, 76}, true, false},        // one output only
        {{76}, false, false},           // no input
        {{3, 76, 76}, false, false},    // a Float input
    };
    for (const Case& c : cases) {
        CInstCustom* module = NewModule(m_top);
        int y = 0;
        // The increment happens before the call, so the components sit at y 4, 8 and 12 and become
        // connectors in the order of the kinds list.
        for (short kind : c.kinds)
            Make(module, kind, 2, y += 4);
        SCOPED_TRACE(testing::PrintToString(c.kinds));
        EXPECT_EQ(module->IsAudioMidiOnly(), c.audioMidiOnly);
        EXPECT_EQ(module->IsInstrumentLayout(), c.instrument);
    }
}

// The two export commands reach the installed exporter with the module; with
// none installed (or an empty record) they do nothing.
std::vector<std::pair<std::string, CInstCustom*>> g_exports;

TEST_F(InstCustomTest, ExportCommandsGoToTheInstalledExporter)
{
    // The list is at file scope and outlives the test, so entries from an earlier run in the same
    // process are removed first.
    g_exports.clear();
    // The exporter is shared by the whole process. The calls below can show that nothing happens
    // only if no other test has left one installed.
    ASSERT_FALSE(pf::HasModuleExporter());
    m_top->ExportExe();
    m_top->ExportVstPlugin();
    EXPECT_TRUE(g_exports.empty());

    pf::ModuleExporter exporter;
    exporter.exportVstPlugin = [](CInstCustom& module) { g_exports.push_back({"vst", &module}); };
    exporter.exportExe = [](CInstCustom& module) { g_exports.push_back({"exe", &module}); };
    pf::SetModuleExporter(exporter);
    EXPECT_TRUE(pf::HasModuleExporter());
    CInstCustom* inner = NewModule(m_top);
    inner->ExportExe();
    m_top->ExportVstPlugin();
    // Installing an empty record is the way to uninstall. It also keeps later tests from reaching
    // these callbacks.
    pf::SetModuleExporter(pf::ModuleExporter());
    EXPECT_FALSE(pf::HasModuleExporter());
    m_top->ExportExe();

    const std::vector<std::pair<std::string, CInstCustom*>> expected = {{"exe", inner}, {"vst", m_top}};
    EXPECT_EQ(g_exports, expected);
}

TEST_F(InstCustomTest, PinTypeTestAsksOutputsForMonoWhenPolyIsChosen)
{
    Make(m_top, 3, 2, 2);   // Float input
    Make(m_top, 76, 20, 2); // Mono output
    EXPECT_TRUE(m_top->HasPinOfType(Float));
    EXPECT_TRUE(m_top->HasPinOfType(7)) << "chooser 7 is Mono";
    // No connector here is Poly. The answer is true because the outputs are asked for Mono
    // instead, and the one at x 20 is Mono.
    EXPECT_TRUE(m_top->HasPinOfType(Poly)) << "outputs are asked for Mono";
    EXPECT_FALSE(m_top->HasPinOfType(Int));
}

TEST_F(InstCustomTest, CollectsTimerLikeComponentsAtEveryDepth)
{
    auto* timer = MakeAs<StubInst>(m_top, kTimerId);
    timer->m_timerLike = true;
    CInstCustom* inner = NewModule(m_top);
    auto* deep = MakeAs<StubInst>(inner, kTimerId);
    deep->m_timerLike = true;
    // Has no timer flag, so it must be missing from the list.
    Make(inner, kValueBoxId);

    CInstPtrArray list;
    EXPECT_TRUE(m_top->CollectFlaggedInsts(list));
    // The order counts too: m_top's own timer comes before the one found by descending into the
    // inner module.
    EXPECT_EQ(list, (CInstPtrArray{timer, deep}));
}

TEST_F(InstCustomTest, BuiltInModuleVisitsReachValueBoxesAtEveryDepth)
{
    auto* box = MakeAs<StubInst>(m_top, kValueBoxId);
    CInstCustom inner(&m_synth, nullptr, GetSymbol(1), 0, 0);
    // Both boxes may share one built-in module, as the test looks just at which visits arrive. The
    // box without one must log nothing.
    box->m_pBuiltIn = &inner;
    CInstCustom* child = NewModule(m_top);
    auto* deepBox = MakeAs<StubInst>(child, kValueBoxId);
    deepBox->m_pBuiltIn = &inner;
    auto* plain = MakeAs<StubInst>(m_top, kValueBoxId);

    m_top->CreateBuiltInModules();
    m_top->GetBuiltInModuleValues();
    m_top->UpdateBuiltInModules();
    const std::vector<std::string> expected = {"create", "values", "update"};
    EXPECT_EQ(box->m_log, expected);
    EXPECT_EQ(deepBox->m_log, expected);
    EXPECT_TRUE(plain->m_log.empty());
}

TEST_F(InstCustomTest, DeveloperComponentHidesTheModuleFromTheToolbox)
{
    CInstCustom* inner = NewModule(m_top);
    // Taken before the developer component goes in. It proves that the module was in the group to
    // begin with, so the later false comes from that component.
    const bool before = inner->IsInGroup();
    Make(inner, kDeveloperId);
    EXPECT_FALSE(inner->IsInGroup());
    EXPECT_TRUE(before) << "no connector of a type outside the group";
}

// ---------------------------------------------------------------------------
// Shared modules

TEST_F(InstCustomTest, SharedCopiesAreCountedOverTheEngine)
{
    // The second copy is placed in another branch, two levels below the root, so a count confined
    // to m_top's surroundings would miss it.
    CInstCustom* other = NewModule(m_synth.m_pRootModule);
    CInstCustom* nested = NewModule(other);
    EXPECT_EQ(m_top->CountSharedCopies(), 0);
    EXPECT_FALSE(m_top->HasSharedCopies());

    m_top->SetSharedId(5);
    // The module counts itself, which is why HasSharedCopies needs at least two.
    EXPECT_EQ(m_top->CountSharedCopies(), 1);
    EXPECT_FALSE(m_top->HasSharedCopies());

    nested->SetSharedId(5);
    EXPECT_EQ(m_top->CountSharedCopies(), 2);
    EXPECT_TRUE(m_top->HasSharedCopies());
    EXPECT_TRUE(nested->HasSharedCopies());

    // 0 stands for no shared id: it is not in use even though modules without an id exist.
    EXPECT_FALSE(pf::ModuleIdInUse(0, m_synth.m_pRootModule, nullptr));
    EXPECT_FALSE(pf::ModuleIdInUse(5, Make(m_top, kValueBoxId), nullptr));
    // other has no id itself, but nested inside it carries 5. The false shows that leaving a
    // module out also leaves out what it contains.
    EXPECT_FALSE(pf::ModuleIdInUse(5, other, other));

    CInstCustom loose(nullptr, nullptr, GetSymbol(1), 0, 0);
    loose.SetSharedId(5);
    // m_top and nested carry the same id, but without an engine there is no tree to search them
    // in.
    EXPECT_EQ(loose.CountSharedCopies(), 1) << "without an engine only itself";
    EXPECT_FALSE(loose.HasSharedCopies());
}

// ---------------------------------------------------------------------------
// Preset and front-panel chains

TEST_F(InstCustomTest, PresetManagerIsKeptFromAnInnerModule)
{
    CInstCustom* mid = NewModule(m_top);
    CInstCustom* deep = NewModule(mid);
    auto* manager = MakeAs<PresetManagerStub>(deep, kPresetManagerId);
    EXPECT_EQ(deep->GetOwnPresetManager(), manager) << "the manager registers itself";
    EXPECT_EQ(m_top->GetOwnPresetManager(), nullptr);
    // The search reaches two levels down, although m_top holds no reference of its own yet.
    EXPECT_EQ(m_top->GetPresetManager(), manager);

    m_top->InitPresetManager();
    EXPECT_EQ(m_top->GetOwnPresetManager(), manager);
    // InitPresetManager stores what the search finds and has the manager build exactly once.
    EXPECT_EQ(manager->m_builds, 1);
}

TEST_F(InstCustomTest, ModulesAboveForgetAManagerThatLeaves)
{
    CInstCustom* mid = NewModule(m_top);
    CInstCustom* deep = NewModule(mid);
    auto* manager = MakeAs<PresetManagerStub>(deep, kPresetManagerId);
    m_top->InitPresetManager();
    mid->InitPresetManager();

    // Taking the module that holds it out of the top module.
    m_top->GetContent()->DetachInst(mid);
    EXPECT_EQ(m_top->GetOwnPresetManager(), nullptr);
    // The reference is dropped just where the path to the manager is cut. Below the cut nothing
    // has changed, so mid keeps its own.
    EXPECT_EQ(mid->GetOwnPresetManager(), manager) << "still inside mid";
    m_top->GetContent()->ReattachInst(mid);
    EXPECT_EQ(m_top->GetPresetManager(), manager) << "found again by the search";

    // Taking the manager itself out keeps its own module's reference for
    // undo and clears the others.
    m_top->InitPresetManager();
    deep->GetContent()->DetachInst(manager);
    EXPECT_EQ(deep->GetOwnPresetManager(), manager);
    EXPECT_EQ(mid->GetOwnPresetManager(), nullptr);
    EXPECT_EQ(m_top->GetOwnPresetManager(), nullptr);
    deep->GetContent()->ReattachInst(manager);

    // A manager going away clears every module above that names it.
    m_top->InitPresetManager();
    // Detaching leaves deep's reference standing, as checked before; it is the manager's
    // destruction that has to clear it, or deep would point at freed memory.
    deep->GetContent()->DetachInst(manager);
    delete manager;
    EXPECT_EQ(deep->GetOwnPresetManager(), nullptr);
    EXPECT_EQ(m_top->GetPresetManager(), nullptr);
}

TEST_F(InstCustomTest, DeletingAModuleClearsTheReferencesAboveFirst)
{
    CInstCustom* mid = NewModule(m_top);
    MakeAs<PresetManagerStub>(mid, kPresetManagerId);
    m_top->InitPresetManager();
    // Without a stored reference above the manager the deletion would have nothing to clear and
    // the test would prove nothing.
    ASSERT_NE(m_top->GetOwnPresetManager(), nullptr);
    delete m_synth.m_pRootModule;
    // Gives the engine a valid root module again before the fixture is taken down.
    m_synth.m_pRootModule = new CInstCustom(&m_synth, nullptr, GetSymbol(1), 0, 0);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(InstCustomTest, ManagedTargetComesFromTheFirstModuleWithBothParts)
{
    CInstCustom* inner = NewModule(m_top);
    auto* innerManager = MakeAs<PresetManagerStub>(inner, kPresetManagerId);
    CInstBase* innerTarget = Make(inner, kValueBoxId);
    innerManager->m_pTarget = innerTarget;
    auto* topManager = MakeAs<PresetManagerStub>(m_top, kPresetManagerId);
    CInstBase* topTarget = Make(m_top, kValueBoxId);
    topManager->m_pTarget = topTarget;
    // Lives in m_top but is later registered with inner as well; for this test it matters only
    // that the reference is set.
    CInstBase* toChild = Make(m_top, kValueBoxId);

    EXPECT_EQ(inner->FindManagedTarget(), nullptr) << "no To Child Presets anywhere";
    m_top->SetToChildPresets(toChild);
    // inner has a manager but no To Child Presets, so the climb passes it by and stops at m_top,
    // which now has both.
    EXPECT_EQ(inner->FindManagedTarget(), topTarget);
    inner->SetToChildPresets(toChild);
    // With both parts in place the nearer module wins over m_top.
    EXPECT_EQ(inner->FindManagedTarget(), innerTarget);
    inner->ClearToChildPresets(topTarget);
    EXPECT_EQ(inner->GetToChildPresets(), toChild) << "only the registered one is cleared";
    inner->ClearToChildPresets(toChild);
    EXPECT_EQ(inner->GetToChildPresets(), nullptr);
}

TEST_F(InstCustomTest, ToParentManagersAreCollectedBelowModulesWithoutManagers)
{
    CInstBase* own = Make(m_top, kToParentManagerId);
    CInstCustom* free = NewModule(m_top);
    CInstBase* inFree = Make(free, kToParentManagerId);
    CInstCustom* managed = NewModule(m_top);
    // A module with its own preset manager keeps its To Parent managers to itself, so the next
    // component must not be collected. free has no manager and is searched.
    Make(managed, kPresetManagerId);
    Make(managed, kToParentManagerId);

    CInstPtrArray list;
    m_top->CollectToParentManagers(list);
    EXPECT_EQ(list, (CInstPtrArray{own, inFree}));
}

TEST_F(InstCustomTest, PanelChainsFollowTheModuleGuis)
{
    // child: a Module GUI whose View input comes from a To Parent MGUI.
    CInstCustom* child = NewModule(m_top);
    auto* gui = MakeAs<PanelStub>(child, kModuleGuiId);
    // Placed ahead of the Module GUI in the list, so the search has to pass over a panel of
    // another kind.
    child->m_guiList.push_back(MakeAs<PanelStub>(child, kPropertiesGuiId));
    child->m_guiList.push_back(gui);
    CInstBase* toParent = Make(child, kToParentMGuiId);
    // The value box is linked to the same input before the To Parent MGUI, so looking at the first
    // link alone would miss it.
    Connect(child, Make(child, kValueBoxId), 0, gui, 0, false);
    Connect(child, toParent, 0, gui, 0, false);
    EXPECT_EQ(child->FindToParentMGui(), toParent);

    // grandchild inside child, with its own To Parent MGUI.
    CInstCustom* grandchild = NewModule(child);
    auto* innerGui = MakeAs<PanelStub>(grandchild, kModuleGuiId);
    grandchild->m_guiList.push_back(innerGui);
    CInstBase* innerToParent = Make(grandchild, kToParentMGuiId);
    Connect(grandchild, innerToParent, 0, innerGui, 0, false);

    CInstPtrArray list;
    m_top->CollectPanelGuiInsts(list);
    // Both levels contribute as long as child has no relay list of its own, the outer one first.
    EXPECT_EQ(list, (CInstPtrArray{toParent, innerToParent}));

    // Once child has a To Child MGUIs list its own relays serve the
    // grandchild.
    CInstBase* relay = Make(child, kValueBoxId);
    child->SetToChildMGuis(relay);
    gui->m_pToChildMGuis = relay;
    EXPECT_EQ(child->GetChildMGuiList(), relay);
    list.clear();
    m_top->CollectPanelGuiInsts(list);
    // The descent now stops at child: its own To Parent MGUI still counts, the grandchild's no
    // longer does.
    EXPECT_EQ(list, CInstPtrArray{toParent});

    // The same relay is found from below by climbing one module up.
    EXPECT_EQ(grandchild->FindChildMGuiList(), relay);
    EXPECT_EQ(m_top->FindChildMGuiList(), nullptr) << "ends at the engine's root module";
}

// A property connector of a control module, answering for a value box.
class PropertyInStub : public CInstAllIn {
public:
    using CInstAllIn::CInstAllIn;
    bool IsPropertyConnector() override { return true; }
    CInstBase* GetPropertyOwner() override { return m_pOwner; }
    // Set by the test and not owned. Null means that the control module has nowhere to climb to.
    CInstBase* m_pOwner = nullptr;
};

TEST_F(InstCustomTest, ChildGuiListClimbsOutOfAPropertiesModuleThroughItsOwner)
{
    CInstCustom* panelModule = NewModule(m_top);
    auto* gui = MakeAs<PanelStub>(panelModule, kModuleGuiId);
    panelModule->m_guiList.push_back(gui);
    CInstBase* relay = Make(panelModule, kValueBoxId);
    panelModule->SetToChildMGuis(relay);
    gui->m_pToChildMGuis = relay;
    CInstBase* owner = Make(panelModule, kValueBoxId);

    // The control module stands outside every content.
    CInstCustom control(&m_synth, nullptr, GetSymbol(1), 0, 0);
    // Creates outer connector 0 with an ordinary component, whose place the property stub then
    // takes. The plain one is deleted last, once the module has stopped referring to it.
    CInstAllIn* plain = control.AddInput(Float, GetSymbol(3), 0, 0);
    auto* property = new PropertyInStub(&m_synth, &control, GetSymbol(3), 0, 0);
    property->m_pOwner = owner;
    property->SetConnectorOwnerIndexIn(0);
    control.ReplaceInnerInput(0, property);
    control.GetContent()->AddInst(property);
    delete plain;

    // control has no parent module, so the one way out is through the property connector's owner,
    // which sits in the panel's module.
    EXPECT_EQ(control.FindChildMGuiList(), relay);
    property->m_pOwner = nullptr;
    EXPECT_EQ(control.FindChildMGuiList(), nullptr);
}

// ---------------------------------------------------------------------------
// Slots

TEST_F(InstCustomTest, KindCodesMapAsTheModuleSays)
{
    EXPECT_EQ(m_top->GetInstKind(), 3);
    // Codes 2 and 3 share the result 3, and the two codes outside 0 to 4 give 0.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 3}, {4, 6}, {5, 0}, {-1, 0}};
    for (const auto& [code, mapped] : cases)
        EXPECT_EQ(m_top->MapKindCode(code), mapped) << code;
    EXPECT_EQ(m_top->GetTypeName(), "Module");
    EXPECT_EQ(m_top->GetHelpText(),
              "Empty module component. Use this to section off parts of your schematic into "
              "reusable blocks or to create a VST/VSTi");
    EXPECT_TRUE(m_top->IsModule());
    EXPECT_EQ(m_top->GetRoot(), &m_synth);
}

TEST_F(InstCustomTest, NumberingCountsVariablesThroughInnerModules)
{
    auto* first = MakeAs<StubInst>(m_top, kValueBoxId);
    first->m_variable = true;
    CInstCustom* inner = NewModule(m_top);
    auto* a = MakeAs<StubInst>(inner, kValueBoxId);
    auto* b = MakeAs<StubInst>(inner, kValueBoxId);
    a->m_variable = b->m_variable = true;
    auto* quiet = MakeAs<StubInst>(m_top, kValueBoxId);
    auto* last = MakeAs<StubInst>(m_top, kValueBoxId);
    last->m_variable = true;

    EXPECT_TRUE(m_top->HasFrontPanel());
    // Variables are counted in content order: first takes one, inner two and last one, 1 + 2 + 1 =
    // 4.
    EXPECT_EQ(m_top->GetNumberCount(), 4);
    EXPECT_EQ(first->m_stateValue, 0);
    EXPECT_EQ(inner->GetNumberBase(), 1);
    // Numbers inside a module start again at 0. The place in the whole is inner's base plus the
    // local number, so b is 1 + 1 = 2.
    EXPECT_EQ(a->m_stateValue, 0);
    EXPECT_EQ(b->m_stateValue, 1);
    EXPECT_EQ(inner->GetNumberCount(), 2);
    // A component that is not a variable is given the next free number without using it up, so
    // last has 3 as well.
    EXPECT_EQ(quiet->m_stateValue, 3);
    EXPECT_EQ(last->m_stateValue, 3);

    CInstCustom* none = NewModule(m_top);
    EXPECT_FALSE(none->HasFrontPanel());
    EXPECT_EQ(none->GetNumberCount(), 0);
}

TEST_F(InstCustomTest, SwitchingOffTellsRegisteredComponentsInside)
{
    CInstCustom* inner = NewModule(m_top);
    auto* timer = MakeAs<StubInst>(inner, kTimerId);
    timer->m_timerLike = true;
    CInstCustom* deep = NewModule(inner);
    auto* registered = MakeAs<StubInst>(deep, kValueBoxId);
    // Registered with the engine like the other but placed beside inner, so it must hear nothing.
    auto* outside = MakeAs<StubInst>(m_top, kValueBoxId);
    m_synth.RegisterInst(registered);
    m_synth.RegisterInst(outside);

    inner->UnlinkAll();
    // The timer gets the visit itself, while the registered component two levels down is told that
    // the modules around it were switched off. The log words differ accordingly.
    EXPECT_EQ(timer->m_log, std::vector<std::string>{"unlink"});
    EXPECT_EQ(registered->m_log, std::vector<std::string>{"unlinked"});
    EXPECT_TRUE(outside->m_log.empty());

    inner->RelinkAll();
    EXPECT_EQ(timer->m_log, (std::vector<std::string>{"unlink", "relink"}));
    EXPECT_EQ(registered->m_log, (std::vector<std::string>{"unlinked", "relinked"}));
    // There was no UnlinkAll since the last RelinkAll, so there is nothing left to announce.
    inner->RelinkAll();
    EXPECT_EQ(registered->m_log.size(), 2u) << "told once";
}

TEST_F(InstCustomTest, LoadVisitsReachEveryComponent)
{
    auto* box = MakeAs<StubInst>(m_top, kValueBoxId);
    CInstCustom* inner = NewModule(m_top);
    auto* deep = MakeAs<StubInst>(inner, kValueBoxId);
    CInstBase* relay = Make(m_top, kValueBoxId);
    // Makes relay the module's To Child MGUIs list, which is how it receives the reload that the
    // plain boxes do not.
    m_top->SetToChildMGuis(relay);

    m_top->OnAfterLoad();
    m_top->AfterLoadNoRedraw();
    m_top->ReleaseShared();
    m_top->OnReload();
    EXPECT_EQ(box->m_log, (std::vector<std::string>{"afterload", "noredraw", "release"}))
        << "a component that is not a module does not reload";
    EXPECT_EQ(deep->m_log,
              (std::vector<std::string>{"afterload", "noredraw", "release"}));
    EXPECT_EQ(static_cast<StubInst*>(relay)->m_log.back(), "reload");
    // A suspension of redrawing left open by one of the visits would show here as a count above 0.
    EXPECT_EQ(m_synth.GetRedrawSuspension(), 0);
}

TEST_F(InstCustomTest, ClicksGoToTheShownPanelWithTheModuleAsMouseOwner)
{
    CMouseEvent press;
    m_top->OnLButtonDown(&press); // no panel: nothing
    PanelStub* panel = ShowPanel(m_top, kModuleGuiId);
    for (int kind : {0, 1, 5, 7, 8}) {
        press.kind = kind;
        m_top->OnLButtonDown(&press);
        // The owner has to be captured during the click, because it is null again once the call
        // returns. Kind 1 is the exception and arrives without an owner.
        EXPECT_EQ(panel->m_ownerDuringClick, kind == 1 ? nullptr : m_top) << kind;
        EXPECT_EQ(m_synth.m_pMouseOwnerModule, nullptr);
    }
    EXPECT_EQ(panel->m_clicks, (std::vector<int>{0, 1, 5, 7, 8}));
}

TEST_F(InstCustomTest, PanelQueriesUseTheViewRectangle)
{
    // Without a shown panel the three queries answer neutrally and do not fail.
    EXPECT_FALSE(m_top->OnLButtonDblClk(2, 2));
    EXPECT_EQ(m_top->GetEditMode(96, 96), 0);
    EXPECT_FALSE(m_top->HasFrontPanelFlag());

    PanelStub* panel = ShowPanel(m_top, kModuleGuiId); // view (1, 1, 6, 4)
    // The view covers x 1 to 7 and y 1 to 5, so (7, 5) is its far corner. The panel receives the
    // point relative to the view: 7 - 1 = 6.
    EXPECT_TRUE(m_top->OnLButtonDblClk(7, 5)) << "edges included";
    EXPECT_EQ(panel->m_lastPoint.X, 6.0f);
    EXPECT_FALSE(m_top->OnLButtonDblClk(0.5f, 2));

    // The top module at grid (10, 10) in a parent of zoom 8: pixel 96 is
    // grid 2 inside the module.
    panel->m_cursor = 3;
    // 96 / 8 = 12, less the module's position 10 gives 2; taking off the view's left edge leaves
    // the 1 checked next.
    EXPECT_EQ(m_top->GetEditMode(96, 96), 3);
    EXPECT_EQ(panel->m_lastPoint.X, 1.0f);
    panel->m_cursor = -1;
    // A cursor of -1 means the panel has none to offer, and the module reports 0 instead.
    EXPECT_EQ(m_top->GetEditMode(96, 96), 0);
    panel->m_cursor = 3;
    // 80 / 8 - 10 = 0 lies left of the view, which begins at 1, so the panel's cursor 3 is not
    // used.
    EXPECT_EQ(m_top->GetEditMode(80, 80), 0) << "outside the view";

    panel->m_capture = 2;
    EXPECT_TRUE(m_top->HasFrontPanelFlag());
}

TEST_F(InstCustomTest, DestructorForgetsTheLastExport)
{
    CInstCustom* module = NewModule(m_top);
    m_synth.m_pLastExportedModule = module;
    // Taken out of the content first, so that the delete below is the only one and m_top keeps no
    // pointer to it.
    m_top->GetContent()->DetachInst(module);
    delete module;
    // Left in place, the engine's pointer would refer to a deleted module.
    EXPECT_EQ(m_synth.m_pLastExportedModule, nullptr);
}

} // namespace
} // namespace pf_test
