// The component reference's structure operations on a real engine: taking a
// component out of its module and putting it back, copies, opening modules,
// synchronised copies, the counterpart of a component in a saved-and-loaded
// copy, the poly-section test, drawing at an offset, the wireless relinks
// and retriggers, the module queries, the content counts and the export
// commands; and a property over every registered type id.
#include "editor/references/InstRef.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/data/DataTestSupport.h"
#include "core/GraphTestSupport.h"
#include "core/PanelTestSupport.h"
#include "core/graph/Link.h"
#include "core/module/ComponentFactory.h"
#include "core/module/ModuleIO.h"
#include "core/module/Schematic.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/wireless/Wireless.h"
#include "editor/EditorTestSupport.h"
#include "settings/AppSettings.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"
#include "platform/gdiplus/Matrix.h"
#include "support/TestEnv.h"

namespace {

using namespace pf::conn;
using editor_test::EditorWorld;
using editor_test::RecordingInst;

// Stand-ins for the Module GUI and the Module Properties GUI where the
// program does not make them yet: the generated sub-graphs are made of them.
const pf::ComponentRow kPanelStandIns[] = {
    {16, "PanelGui", &pf_test::CreateStub<pf_test::PanelGui>},
    {400, "PanelGui", &pf_test::CreateStub<pf_test::PanelGui>},
};

class InstRefStructure : public EditorWorld {
protected:
    static void SetUpTestSuite()
    {
        EditorWorld::SetUpTestSuite();
        for (const pf::ComponentRow& row : kPanelStandIns)
            if (!pf::FindComponentRow(row.typeId) && pf::RegisterComponents(&row, 1))
                StandIns().push_back(row.typeId);
    }
    static void TearDownTestSuite()
    {
        for (short id : StandIns())
            pf::UnregisterComponent(id);
        StandIns().clear();
        EditorWorld::TearDownTestSuite();
    }
    static std::vector<short>& StandIns()
    {
        static std::vector<short> ids;
        return ids;
    }

    CInstCustom* ModuleIn(CInstCustom* module, int gridX = 3, int gridY = 3)
    {
        return dynamic_cast<CInstCustom*>(MakeIn(module, 1, gridX, gridY));
    }
    // A component of the suite with one Float input and one Float output.
    RecordingInst* Through(CInstCustom* module, int gridX, const char* name)
    {
        return Recording(Symbol({{Float, 0, 1}}, {{Float, 6, 1}}), gridX, 0, name, module);
    }
    // A component of the suite with the pins given, recording its triggers.
    pf_test::ValueInst* Value(
        CInstCustom* module, const std::vector<int>& inputs, const std::vector<int>& outputs)
    {
        auto* inst = new pf_test::ValueInst(m_engine.get(), module, OwnSymbol(inputs, outputs));
        module->AddContentInst(inst);
        return inst;
    }
    static CLink* Link(CInstBase* from, int outNumber, CInstBase* to, int inIndex, bool notify = true)
    {
        return CInstRef(from).CreateLink(outNumber, CInstRef(to), inIndex, notify);
    }
    // A value component made a property of its module, with its built-in
    // control module loaded.
    CInstBase* PropertyValue(CInstCustom* module)
    {
        CInstBase* value = MakeIn(module, 11);
        value->CloseEdit();
        EXPECT_NE(pf::GetBuiltInModule(value), nullptr);
        return value;
    }
    CInstCustom* Shown() { return dynamic_cast<CInstCustom*>(m_engine->GetShownModule()); }

    // The control module of the value components.
    pf_data_test::ScopedControlModule m_editControl{184};
};

// ===== Taking out and putting back =============================================

TEST_F(InstRefStructure, RemovedComponentComesBackAtItsIndexWithItsLinks)
{
    CInstCustom* module = Module(4, 4);
    RecordingInst* a = Through(module, 0, "a");
    RecordingInst* b = Through(module, 10, "b");
    RecordingInst* c = Through(module, 20, "c");
    CLink* in = Link(a, 1, b, 0);
    CLink* out = Link(b, 1, c, 0);
    ASSERT_TRUE(in && out);
    const Gdiplus::Rect size = CInstRef(module).GetGridRect();

    const CInstRef ref(b);
    ref.RemoveFromModule();
    EXPECT_EQ(module->GetContent()->GetInstCount(), 2);
    EXPECT_EQ(c->m_indexInParent, 1);
    EXPECT_TRUE(a->GetOutput(0)->GetLinks().empty());
    EXPECT_TRUE(c->GetInput(0)->GetLinks().empty());
    ref.RemoveFromModule(); // no longer in the content: nothing

    ref.ReinsertIntoModule();
    ref.ReinsertIntoModule(); // in the content again: nothing
    ASSERT_EQ(module->GetContent()->GetInstCount(), 3);
    EXPECT_EQ(module->GetContent()->GetInst(1), b);
    EXPECT_EQ(b->m_indexInParent, 1);
    EXPECT_EQ(c->m_indexInParent, 2);
    EXPECT_EQ(a->GetOutput(0)->GetLinks(), std::vector<CLink*>{in});
    EXPECT_EQ(b->GetInput(0)->GetLinks(), std::vector<CLink*>{in});
    EXPECT_EQ(b->GetOutput(0)->GetLinks(), std::vector<CLink*>{out});
    EXPECT_EQ(c->GetInput(0)->GetLinks(), std::vector<CLink*>{out});
    EXPECT_TRUE(CInstRef(module).GetGridRect().Equals(size));
}

TEST_F(InstRefStructure, TakingOutABoundaryComponentRefitsTheModule)
{
    CInstCustom* module = Module(4, 4);
    for (int k = 0; k < 3; ++k)
        MakeIn(module, 5, 20, 2 + 4 * k); // Float module outputs
    module->ArrangeConnectors();
    const Gdiplus::Rect three = CInstRef(module).GetGridRect();
    const CInstRef last(module->GetContent()->GetInst(2));

    last.RemoveFromModule();
    EXPECT_EQ(module->GetOutputCount(), 2);
    EXPECT_LT(CInstRef(module).GetGridRect().Height, three.Height);
    EXPECT_EQ(CInstRef(module).GetGridRect().Width, three.Width);

    last.ReinsertIntoModule();
    EXPECT_EQ(module->GetOutputCount(), 3);
    EXPECT_TRUE(CInstRef(module).GetGridRect().Equals(three));
    EXPECT_EQ(module->GetInnerOutput(2), last.m_pInst);
}

TEST_F(InstRefStructure, ArrangingTheParentOrdersItsConnectorsByPlace)
{
    CInstCustom* module = Module();
    CInstBase* first = MakeIn(module, 3, 2, 2); // Float module inputs
    CInstBase* second = MakeIn(module, 3, 2, 8);
    module->ArrangeConnectors();
    ASSERT_EQ(module->GetInnerInput(0), first);
    CInstRef(second).MoveBy(0, -8, 8);
    CInstRef(second).ArrangeParentConnectors();
    EXPECT_EQ(module->GetInnerInput(0), second);
    EXPECT_EQ(module->GetInnerInput(1), first);
}

TEST_F(InstRefStructure, DuplicateIntoAModuleOnly)
{
    CInstCustom* target = Module(30, 0);
    CInstBase* value = Make(11, 2, 3);
    value->m_caption = "gain";
    const CInstRef copy = CInstRef(value).DuplicateInto(CInstRef(target));
    ASSERT_FALSE(copy.IsEmpty());
    EXPECT_EQ(copy.m_bFlag, 0);
    EXPECT_EQ(copy.GetParent(), CInstRef(target));
    EXPECT_EQ(copy.GetCaption(), "gain");
    EXPECT_EQ(target->GetContent()->GetInstCount(), 1);
    EXPECT_TRUE(CInstRef(value).DuplicateInto(CInstRef(Make(11))).IsEmpty()) << "not a module";
    EXPECT_TRUE(CInstRef(value).DuplicateInto(CInstRef()).IsEmpty());
}

TEST_F(InstRefStructure, DeleteTakesTheComponentsLinksDown)
{
    CInstCustom* module = Module();
    RecordingInst* a = Through(module, 0, "a");
    RecordingInst* b = Through(module, 10, "b");
    ASSERT_NE(Link(a, 1, b, 0), nullptr);
    const CInstRef ref(b);
    ref.RemoveFromModule();
    ref.Delete();
    EXPECT_TRUE(a->GetOutput(0)->GetLinks().empty());
    EXPECT_EQ(module->GetContent()->GetInstCount(), 1);
}

// ===== Opening and synchronised copies =========================================

TEST_F(InstRefStructure, ShowInsideOpensModulesAndTheHolderOfARef)
{
    CInstCustom* outer = Module();
    CInstCustom* inner = ModuleIn(outer);
    CInstBase* ref = MakeIn(outer, 120);
    ASSERT_TRUE(inner && ref);

    EXPECT_TRUE(CInstRef(inner).ShowInside(nullptr, 12.0f, 5, 6));
    EXPECT_EQ(Shown(), inner);
    EXPECT_TRUE(CInstRef(ref).ShowInside(nullptr, 8.0f, 0, 0));
    EXPECT_EQ(Shown(), outer);
    EXPECT_FALSE(CInstRef(Make(11)).ShowInside(nullptr, 8.0f, 0, 0));
    EXPECT_EQ(Shown(), outer);
    EXPECT_FALSE(CInstRef().ShowInside(nullptr, 8.0f, 0, 0));
}

TEST_F(InstRefStructure, SharedAncestorIsTheNearestModuleWithCopies)
{
    CInstCustom* synced = Module();
    CInstCustom* copy = Module();
    synced->SetSharedId(7);
    copy->SetSharedId(7);
    CInstCustom* inner = ModuleIn(synced);
    CInstBase* deep = MakeIn(inner, 11);
    CInstCustom* plain = Module();
    CInstBase* elsewhere = MakeIn(plain, 11);

    EXPECT_EQ(CInstRef(deep).FindSharedAncestor(), CInstRef(synced));
    EXPECT_EQ(CInstRef(inner).FindSharedAncestor(), CInstRef(synced));
    EXPECT_EQ(CInstRef(synced).FindSharedAncestor(), CInstRef(synced));
    EXPECT_TRUE(CInstRef(elsewhere).FindSharedAncestor().IsEmpty());
    EXPECT_TRUE(CInstRef(plain).FindSharedAncestor().IsEmpty());

    EXPECT_TRUE(CInstRef(synced).HasSameSharedId(CInstRef(copy)));
    EXPECT_FALSE(CInstRef(synced).HasSameSharedId(CInstRef(plain)));
    EXPECT_FALSE(CInstRef(plain).HasSameSharedId(CInstRef(Module()))) << "id 0 is no id";
    EXPECT_EQ(CInstRef(synced).CountSharedCopies(), 2);
    EXPECT_EQ(CInstRef(plain).CountSharedCopies(), 0);
}

// ===== MapToCopy ===============================================================

// Module, sub-module and components, with the sub-module's front-panel and
// properties sub-graphs on and a property value keeping its control module;
// the copy is the top module saved and read back.
class MapToCopy : public InstRefStructure {
protected:
    void SetUp() override
    {
        InstRefStructure::SetUp();
        m_top = Module(4, 4);
        MakeIn(m_top, 11);
        m_sub = ModuleIn(m_top, 20, 4);
        MakeIn(m_sub, 11, 2, 2);
        MakeIn(m_sub, 33, 2, 8); // Sine
        m_value = PropertyValue(m_sub);
        m_sub->ToggleFrontPanelGraph();
        m_sub->TogglePropertiesGraph();
        ASSERT_TRUE(m_sub->IsFrontPanelGraphOn() && m_sub->IsPropertiesGraphOn());
        m_copy = dynamic_cast<CInstCustom*>(m_top->Duplicate(Root()));
        ASSERT_NE(m_copy, nullptr);
        m_copySub = dynamic_cast<CInstCustom*>(m_copy->GetContent()->GetInst(1));
        ASSERT_NE(m_copySub, nullptr);
    }
    CInstRef Mapped(CInstBase* inst, BYTE flag = 0) const
    {
        return CInstRef(inst).MapToCopy(CInstRef(m_top), CInstRef(m_copy), flag);
    }

    CInstCustom* m_top = nullptr;
    CInstCustom* m_sub = nullptr;
    CInstBase* m_value = nullptr;
    CInstCustom* m_copy = nullptr;
    CInstCustom* m_copySub = nullptr;
};

TEST_F(MapToCopy, ContentComponentsMapToTheirCounterparts)
{
    for (CInstBase* inst : {m_top->GetContent()->GetInst(0), static_cast<CInstBase*>(m_sub),
             m_sub->GetContent()->GetInst(0), m_sub->GetContent()->GetInst(1), m_value}) {
        SCOPED_TRACE(inst->GetTypeId());
        const CInstRef mapped = Mapped(inst);
        ASSERT_FALSE(mapped.IsEmpty());
        EXPECT_NE(mapped.m_pInst, inst);
        EXPECT_EQ(mapped.GetTypeId(), CInstRef(inst).GetTypeId());
        EXPECT_EQ(mapped.m_pInst->m_indexInParent, inst->m_indexInParent);
        EXPECT_TRUE(mapped.m_pInst->IsInsideModule(m_copy));
        EXPECT_EQ(mapped.m_bFlag, 0);
    }
}

TEST_F(MapToCopy, SubGraphComponentsMapToTheCopysSubGraphs)
{
    const CInstRef sub(m_sub);
    const CInstRef copySub(m_copySub);
    const std::pair<CInstRef, CInstRef> cases[] = {
        {sub.GetFrontPanelGraphGui(), copySub.GetFrontPanelGraphGui()},                 // c + 0
        {sub.GetPropertiesGraphGui(), copySub.GetPropertiesGraphGui()},                 // c + 1
        {sub.GetFrontPanelGraphWirelessIn(), copySub.GetFrontPanelGraphWirelessIn()},   // c + 2
        {sub.GetFrontPanelGraphWirelessOut(), copySub.GetFrontPanelGraphWirelessOut()}, // c + 3
        {sub.GetPropertiesGraphWirelessOut(), copySub.GetPropertiesGraphWirelessOut()}, // c + 4
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.first.IsEmpty());
        ASSERT_FALSE(c.second.IsEmpty());
        SCOPED_TRACE(c.first.GetTypeId());
        EXPECT_EQ(Mapped(c.first.m_pInst), c.second);
    }
}

TEST_F(MapToCopy, BuiltInModulesAreEnteredAndMadeOnceInTheCopy)
{
    auto* control = dynamic_cast<CInstCustom*>(pf::GetBuiltInModule(m_value));
    ASSERT_NE(control, nullptr);
    ASSERT_GT(control->GetContent()->GetInstCount(), 1);
    CInstBase* inside = control->GetContent()->GetInst(1);
    CInstBase* copyValue = m_copySub->GetContent()->GetInst(m_value->m_indexInParent);
    ASSERT_EQ(pf::GetBuiltInModule(copyValue), nullptr) << "a loaded value keeps no control module yet";

    const CInstRef mapped = Mapped(inside);
    CInstModuleBase* made = pf::GetBuiltInModule(copyValue);
    ASSERT_NE(made, nullptr);
    ASSERT_FALSE(mapped.IsEmpty());
    EXPECT_EQ(mapped.GetParent().m_pInst, made);
    EXPECT_EQ(mapped.GetTypeId(), CInstRef(inside).GetTypeId());
    EXPECT_EQ(mapped.m_pInst->m_indexInParent, inside->m_indexInParent);

    EXPECT_EQ(Mapped(inside), mapped);
    EXPECT_EQ(pf::GetBuiltInModule(copyValue), made) << "made once";
    EXPECT_EQ(Mapped(control).m_pInst, made);
}

TEST_F(MapToCopy, RootsOutsidersAndMissingSteps)
{
    EXPECT_EQ(Mapped(m_top, 3).m_pInst, m_copy);
    EXPECT_EQ(Mapped(m_top, 3).m_bFlag, 3);
    EXPECT_TRUE(Mapped(Make(11)).IsEmpty()) << "outside fromRoot";
    EXPECT_TRUE(Mapped(m_copySub).IsEmpty()) << "inside the copy, not fromRoot";
    EXPECT_TRUE(CInstRef().MapToCopy(CInstRef(m_top), CInstRef(m_copy), 3).IsEmpty());
}

// A copy in another state than its original (an edit replayed into it
// later): a step it does not have leads nowhere, and a step to a sub-graph
// component is never read as a content component.
TEST_F(MapToCopy, StepsTheCopyDoesNotHaveLeadNowhere)
{
    CInstBase* last = m_sub->GetContent()->GetInst(2);
    CInstBase* gone = m_copySub->GetContent()->GetInst(2);
    CInstRef(gone).RemoveFromModule();
    delete gone;
    EXPECT_TRUE(Mapped(last).IsEmpty());
    EXPECT_EQ(Mapped(m_sub->GetContent()->GetInst(1)).GetTypeId(), 33);
    // Two more components than the original: still the copy's sub-graph.
    MakeIn(m_copySub, 11);
    MakeIn(m_copySub, 11);
    const CInstRef gui = CInstRef(m_sub).GetFrontPanelGraphGui();
    EXPECT_EQ(Mapped(gui.m_pInst), CInstRef(m_copySub).GetFrontPanelGraphGui());
    m_copySub->ToggleFrontPanelGraph();
    EXPECT_TRUE(Mapped(gui.m_pInst).IsEmpty()) << "switched off in the copy";
}

// ===== The poly-section test ===================================================

// A Float to Poly feeding a Poly to Mono, and a Stream Add feeding a Signal
// Analyser (or nothing): a link from the first's Poly output to the Add
// would make one poly section of both.
TEST_F(InstRefStructure, PolySectionWithAPolyToMonoAndAnAnalyserConflicts)
{
    CInstBase* floatToPoly = Make(19);
    CInstBase* polyToMono = Make(8);
    CInstBase* add = Make(15);
    ASSERT_NE(Link(floatToPoly, 1, polyToMono, 0, false), nullptr);
    const CInstRef start(floatToPoly);
    const int polyOut = start.GetInputCount();
    ASSERT_EQ(start.GetConnectorType(polyOut), Poly);
    ASSERT_EQ(CInstRef(add).GetInputType(0), Stream);

    EXPECT_FALSE(CInstRef::PolySectionConflict(start, polyOut, CInstRef(add), 0)) << "no analyser";
    CInstBase* analyser = Make(145);
    ASSERT_NE(Link(add, 2, analyser, 0, false), nullptr);
    EXPECT_TRUE(CInstRef::PolySectionConflict(start, polyOut, CInstRef(add), 0));
    // From the Poly to Mono's input, as when a link is drawn backwards.
    EXPECT_TRUE(CInstRef::PolySectionConflict(CInstRef(polyToMono), 0, CInstRef(add), 0));

    // Two Float connectors: nothing collected, no stamp taken.
    CInstBase* a = Make(11);
    CInstBase* b = Make(11);
    const int before = m_engine->NextCallId();
    EXPECT_FALSE(CInstRef::PolySectionConflict(CInstRef(a), 1, CInstRef(b), 0));
    EXPECT_EQ(m_engine->NextCallId(), before + 1);
    EXPECT_FALSE(CInstRef::PolySectionConflict(CInstRef(), 0, CInstRef(add), 0));
    EXPECT_FALSE(CInstRef::PolySectionConflict(start, polyOut, CInstRef(), 0));
}

// ===== Drawing =================================================================

TEST_F(InstRefStructure, DrawAtMovesTheDrawingAndRestoresTheGraphics)
{
    CInstBase* value = Make(11, 6, 5);
    const float zoom = 8.0f;
    auto draw = [&](float dx, float dy) {
        auto image = std::make_unique<Gdiplus::Bitmap>(160, 120);
        Gdiplus::Graphics graphics(image.get());
        graphics.Clear(Gdiplus::Color(0xFF000000));
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeNone);
        CInstRef(value).DrawAt(&graphics, zoom, dx, dy);
        Gdiplus::Matrix matrix;
        graphics.GetTransform(&matrix);
        EXPECT_TRUE(matrix.IsIdentity());
        EXPECT_EQ(graphics.GetSmoothingMode(), Gdiplus::SmoothingModeNone);
        return image;
    };
    const auto inPlace = draw(0, 0);
    const auto moved = draw(3 * zoom, 2 * zoom);
    int ink = 0;
    for (int y = 0; y + 16 < 120; ++y) {
        for (int x = 0; x + 24 < 160; ++x) {
            Gdiplus::Color here, there;
            moved->GetPixel(x, y, &here);
            inPlace->GetPixel(x + 24, y + 16, &there);
            ASSERT_EQ(here.GetValue(), there.GetValue()) << x << "," << y;
            ink += here.GetValue() != 0xFF000000 ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 50);
}

// ===== Wireless ================================================================

// A Float source into a Wireless Output "x" in the root module; a module
// below holding a Wireless Input "x" that feeds a recording component.
class WirelessRefs : public InstRefStructure {
protected:
    void SetUp() override
    {
        InstRefStructure::SetUp();
        m_source = Value(Root(), {}, {Float});
        m_output = Wireless(Root(), 401, "x");
        ASSERT_NE(Link(m_source, 0, m_output, 0), nullptr);
        m_module = Module(20, 0);
        m_input = Wireless(m_module, 402, "x");
        m_sink = Value(m_module, {Float}, {});
        ASSERT_NE(Link(m_input, 0, m_sink, 0), nullptr);
        m_sink->m_triggers.clear();
    }
    // A wireless component of the Float type with its link name.
    CInstBase* Wireless(CInstCustom* module, short typeId, const char* name)
    {
        CInstBase* inst = MakeIn(module, typeId);
        inst->m_caption = name;
        CInstRef(inst).SetConnectorType(0, Float);
        return inst;
    }
    int Partners(CInstBase* output) const
    {
        return dynamic_cast<CInstWirelessOutput*>(output)->GetPartnerCount();
    }
    std::vector<pf_test::ValueInst::Trigger>& Triggers() { return m_sink->m_triggers; }

    pf_test::ValueInst* m_source = nullptr;
    CInstBase* m_output = nullptr;
    CInstCustom* m_module = nullptr;
    CInstBase* m_input = nullptr;
    pf_test::ValueInst* m_sink = nullptr;
};

TEST_F(WirelessRefs, CountRelinksFindsThePartnersAndCountsThem)
{
    EXPECT_EQ(CInstRef(m_output).CountRelinks(), 1);
    EXPECT_EQ(CInstRef(m_input).CountRelinks(), 1);
    EXPECT_EQ(CInstRef(m_sink).CountRelinks(), 0);

    // A renamed input leaves, and comes back with its old name.
    m_input->m_caption = "y";
    EXPECT_EQ(CInstRef(m_input).CountRelinks(), 0);
    EXPECT_EQ(CInstRef(m_output).CountRelinks(), 0);
    m_input->m_caption = "x";
    EXPECT_EQ(CInstRef(m_input).CountRelinks(), 1);
    EXPECT_EQ(Partners(m_output), 1);
    // The root module, which has no parent, relinks the whole engine.
    m_input->m_caption = "y";
    EXPECT_EQ(CInstRef(Root()).CountRelinks(), 0);
    EXPECT_EQ(Partners(m_output), 0);
}

TEST_F(WirelessRefs, RelinkWirelessAndRelinkWirelessOutputs)
{
    CInstRef(m_output).RelinkWireless();
    ASSERT_EQ(Partners(m_output), 1);
    m_input->m_caption = "y";
    CInstRef(m_module).RelinkWirelessOutputs(); // nothing of "x" inside
    EXPECT_EQ(Partners(m_output), 1);
    CInstRef(Root()).RelinkWirelessOutputs();
    EXPECT_EQ(Partners(m_output), 0);
}

TEST_F(WirelessRefs, RetriggersSendOneTriggerWithANewStamp)
{
    CInstRef(m_output).RelinkWireless();
    CInstRef(m_output).RetriggerWirelessOutput();
    ASSERT_EQ(Triggers().size(), 1u);
    EXPECT_EQ(Triggers()[0].stamp, m_engine->NextCallId() - 1);

    Triggers().clear();
    CInstRef(m_input).RetriggerWirelessInput();
    ASSERT_EQ(Triggers().size(), 1u);
    EXPECT_EQ(Triggers()[0].stamp, m_engine->NextCallId() - 1);

    // Only the kind that answers: not on each other's operation, not on
    // the sink, not without links.
    Triggers().clear();
    CInstRef(m_input).RetriggerWirelessOutput();
    CInstRef(m_output).RetriggerWirelessInput();
    CInstRef(m_sink).RetriggerWirelessOutput();
    CInstBase* unlinked = Wireless(Root(), 401, "x");
    CInstRef(unlinked).RelinkWireless();
    ASSERT_EQ(Partners(unlinked), 1);
    CInstRef(unlinked).RetriggerWirelessOutput();
    EXPECT_TRUE(Triggers().empty());
}

TEST_F(WirelessRefs, AModuleWirelessOutputIsNotRetriggered)
{
    // A transmitter module beside the receiving module.
    CInstCustom* transmitter = Module(40, 0);
    CInstBase* moduleOutput = Wireless(transmitter, 419, "x");
    ASSERT_NE(Link(Value(transmitter, {}, {Float}), 0, moduleOutput, 0), nullptr);
    EXPECT_EQ(CInstRef(moduleOutput).CountRelinks(), 1);
    Triggers().clear();

    CInstRef(moduleOutput).RetriggerWirelessOutput();
    EXPECT_TRUE(Triggers().empty());
    moduleOutput->L2R_TriggerId(m_engine->NextCallId(), 0);
    EXPECT_EQ(Triggers().size(), 1u) << "the fixture would deliver one";
}

// ===== Module queries ==========================================================

TEST_F(InstRefStructure, ViewStateOfAModule)
{
    const CInstRef module(Module());
    module.SetZoom(12.5f);
    module.SetViewOrigin(30, 40);
    EXPECT_FLOAT_EQ(module.GetZoom(), 12.5f);
    EXPECT_FLOAT_EQ(module.GetViewOrigin().X, 30.0f);
    EXPECT_FLOAT_EQ(module.GetViewOrigin().Y, 40.0f);
    module.SetZoom(0.5f);
    EXPECT_FLOAT_EQ(module.GetZoom(), 1.0f);

    module.SetModuleFlag(true);
    EXPECT_TRUE(module.GetModuleFlag());
    module.SetModuleFlag(false);
    EXPECT_FALSE(module.GetModuleFlag());
}

TEST_F(InstRefStructure, PanelStatesOfAModule)
{
    auto panel = [&](CInstCustom* module, short typeId) {
        auto* gui = new pf_test::PanelGui(m_engine.get(), module, ::GetSymbol(typeId), 1, 1);
        module->AddContentInst(gui);
        return gui;
    };
    CInstCustom* bare = Module();
    CInstCustom* front = Module();
    pf_test::PanelGui* frontGui = panel(front, 16);
    frontGui->m_border = false;
    CInstCustom* both = Module();
    panel(both, 16);
    panel(both, 400);

    struct Row {
        const char* name;
        CInstCustom* module;
        bool bordered, hasPanel, live, frontGui, propertiesGui, showingProperties, lacksFront;
    };
    const Row rows[] = {
        {"bare", bare, true, false, true, false, false, false, true},
        {"front", front, false, true, true, true, false, false, false},
        {"both", both, true, true, true, true, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CInstRef ref(row.module);
        EXPECT_EQ(ref.IsBorderedModule(), row.bordered);
        EXPECT_EQ(ref.HasPanel(), row.hasPanel);
        EXPECT_EQ(ref.IsPanelLive(), row.live);
        EXPECT_EQ(ref.HasFrontPanelGui(), row.frontGui);
        EXPECT_EQ(ref.HasPropertiesGui(), row.propertiesGui);
        EXPECT_EQ(ref.IsShowingPropertiesGui(), row.showingProperties);
        EXPECT_EQ(ref.LacksFrontPanel(), row.lacksFront);
    }

    // Editing the panel makes it dead to the mouse; without a panel the
    // flag changes nothing that shows.
    CInstRef(front).TogglePanelEdit();
    EXPECT_FALSE(CInstRef(front).IsPanelLive());
    CInstRef(front).TogglePanelEdit();
    EXPECT_TRUE(CInstRef(front).IsPanelLive());
    CInstRef(bare).TogglePanelEdit();
    EXPECT_TRUE(CInstRef(bare).IsPanelLive());

    // Properties and front panel: the properties panel shows with the
    // front panel kept aside, the keep-open flag cleared.
    CInstRef(both).SetModuleFlag(true);
    CInstRef(both).TogglePanelView();
    EXPECT_TRUE(CInstRef(both).IsShowingPropertiesGui());
    EXPECT_FALSE(CInstRef(both).LacksFrontPanel());
    EXPECT_FALSE(CInstRef(both).GetModuleFlag());
    CInstRef(both).TogglePanelView();
    EXPECT_FALSE(CInstRef(both).IsShowingPropertiesGui());
    CInstRef(front).TogglePanelView(); // no properties GUI: nothing
    EXPECT_TRUE(CInstRef(front).HasPanel());

    // The front panel hidden and shown again.
    CInstRef(front).ShowFrontPanelView();
    EXPECT_FALSE(CInstRef(front).HasPanel());
    EXPECT_TRUE(CInstRef(front).LacksFrontPanel());
    CInstRef(front).ShowFrontPanelView();
    EXPECT_TRUE(CInstRef(front).HasPanel());

    // Shown in the parent: the front-panel GUI's active switch.
    EXPECT_TRUE(CInstRef(front).IsShownInParent());
    CInstRef(front).ToggleShowInParent();
    EXPECT_FALSE(frontGui->m_active);
    EXPECT_FALSE(CInstRef(front).IsShownInParent());
    CInstRef(bare).ToggleShowInParent();
    EXPECT_FALSE(CInstRef(bare).IsShownInParent());
}

TEST_F(InstRefStructure, GeneratedSubGraphsAreReachedWhileOn)
{
    CInstCustom* module = Module();
    const CInstRef ref(module);
    EXPECT_TRUE(ref.CanToggleFrontPanelGraph());
    ref.ToggleFrontPanelGraph();
    ref.TogglePropertiesGraph();
    EXPECT_EQ(ref.GetFrontPanelGraphGui().GetTypeId(), 16);
    EXPECT_EQ(ref.GetFrontPanelGraphWirelessIn().GetTypeId(), 402);
    EXPECT_EQ(ref.GetFrontPanelGraphWirelessOut().GetTypeId(), 401);
    EXPECT_EQ(ref.GetPropertiesGraphGui().GetTypeId(), 400);
    EXPECT_EQ(ref.GetPropertiesGraphWirelessOut().GetTypeId(), 401);

    ref.ToggleFrontPanelGraph();
    ref.TogglePropertiesGraph();
    EXPECT_TRUE(ref.GetFrontPanelGraphGui().IsEmpty());
    EXPECT_TRUE(ref.GetFrontPanelGraphWirelessIn().IsEmpty());
    EXPECT_TRUE(ref.GetFrontPanelGraphWirelessOut().IsEmpty());
    EXPECT_TRUE(ref.GetPropertiesGraphGui().IsEmpty());
    EXPECT_TRUE(ref.GetPropertiesGraphWirelessOut().IsEmpty());
    EXPECT_NE(module->GetFrontPanelGraphGui(), nullptr) << "switched off, not gone";

    // A hand-placed Module GUI forbids switching the generated one on.
    MakeIn(module, 16);
    EXPECT_FALSE(ref.CanToggleFrontPanelGraph());
    ref.ToggleFrontPanelGraph();
    EXPECT_TRUE(ref.GetFrontPanelGraphGui().IsEmpty());
}

TEST_F(InstRefStructure, LayoutAndTransmitterQuestions)
{
    CInstCustom* audio = Module();
    MakeIn(audio, 75, 2, 2);  // Mono in
    MakeIn(audio, 76, 20, 2); // Mono out
    audio->ArrangeConnectors();
    CInstCustom* transmitter = Module();
    MakeIn(transmitter, 419);
    EXPECT_TRUE(CInstRef(audio).IsAudioMidiOnly());
    EXPECT_FALSE(CInstRef(transmitter).IsAudioMidiOnly());
    EXPECT_TRUE(CInstRef(transmitter).HasModuleWirelessOutput());
    EXPECT_FALSE(CInstRef(audio).HasModuleWirelessOutput());
}

TEST_F(InstRefStructure, CountContentsCountsNestedModulesNotBuiltInOnes)
{
    // Three components (a value with its control module, a component with
    // two inputs, one unlinked) and a sub-module holding two; three links
    // beside them and one inside the sub-module.
    CInstCustom* module = Module();
    CInstBase* value = PropertyValue(module);
    Through(module, 40, "unlinked");
    RecordingInst* a = Recording(Symbol({{Float, 0, 1}, {Float, 0, 3}}, {{Float, 6, 1}}), 10, 0, "a", module);
    CInstCustom* sub = ModuleIn(module, 20, 0);
    RecordingInst* b = Through(sub, 0, "b");
    RecordingInst* c = Through(sub, 10, "c");
    const int valueOut = CInstRef(value).GetInputCount();
    ASSERT_GT(valueOut, 0);
    ASSERT_TRUE(Link(value, valueOut, a, 0) && Link(value, valueOut, a, 1) && Link(a, 2, value, 0)
        && Link(b, 1, c, 0));
    ASSERT_GT(dynamic_cast<CInstCustom*>(pf::GetBuiltInModule(value))->GetContent()->GetInstCount(), 0);

    const CInstRef::ContentCounts counts = CInstRef(module).CountContents();
    EXPECT_EQ(counts.components, 6);
    EXPECT_EQ(counts.links, 4);
    EXPECT_EQ(CInstRef(value).CountContents().components, 0);
}

// ===== Export ==================================================================

std::vector<std::string> g_exportedNames;

class ExportCommands : public InstRefStructure {
protected:
    void SetUp() override
    {
        InstRefStructure::SetUp();
        m_folder = pf_test::ScratchDir("export-commands") + "/a/b/plugins";
        m_savedFolder = GetAppSettings().m_pluginsFolder;
        GetAppSettings().m_pluginsFolder = m_folder.c_str();
        g_exportedNames.clear();
    }
    void TearDown() override
    {
        pf::SetModuleExporter(pf::ModuleExporter());
        GetAppSettings().m_pluginsFolder = m_savedFolder;
        InstRefStructure::TearDown();
    }
    bool FolderMade() const { return std::filesystem::is_directory(m_folder); }

    std::string m_folder;
    CString m_savedFolder;
};

TEST_F(ExportCommands, WithoutAnExporterNothingHappens)
{
    const CInstRef module(Module());
    module.ExportExe();
    module.ExportVstPlugin();
    EXPECT_FALSE(pf::HasModuleExporter());
    EXPECT_FALSE(FolderMade());
}

TEST_F(ExportCommands, TheFoldersAreMadeThenTheModuleExported)
{
    pf::ModuleExporter exporter;
    exporter.exportVstPlugin
        = [](CInstCustom& module) { g_exportedNames.push_back("vst " + module.m_caption.std()); };
    exporter.exportExe = [](CInstCustom& module) { g_exportedNames.push_back("exe " + module.m_caption.std()); };
    pf::SetModuleExporter(exporter);
    CInstCustom* module = Module();
    module->m_caption = "synth";

    CInstRef(Make(11)).ExportExe();
    EXPECT_FALSE(FolderMade()) << "not a module";
    CInstRef(module).ExportExe();
    EXPECT_TRUE(FolderMade());
    CInstRef(module).ExportVstPlugin();
    EXPECT_EQ(g_exportedNames, (std::vector<std::string>{"exe synth", "vst synth"}));
}

// ===== Every registered type ===================================================

// A copy made into another module stores the same record as its original.
// A code component builds its code block when it is read, so the copy of one
// never compiled stores the block its original lacks: for those the record
// reaches its fixed point with the first copy, and a copy of the copy
// stores the same record as the copy.
TEST_F(InstRefStructure, EveryRegisteredTypeDuplicatesIntoAnIdenticalRecord)
{
    const short compiledWhenRead[] = {22, 154, 155};
    CInstCustom* from = Module();
    CInstCustom* to = Module();
    int checked = 0;
    for (short id = 1; id <= 621; ++id) {
        if (!pf::FindComponentRow(id))
            continue;
        SCOPED_TRACE(id);
        CInstBase* original = MakeIn(from, id, 7, 9);
        ASSERT_NE(original, nullptr);
        const CInstRef copy = CInstRef(original).DuplicateInto(CInstRef(to));
        if (m_engine->GetOnePerEngineHolder(id) == original) {
            EXPECT_TRUE(copy.IsEmpty()) << "a second of a kind the engine holds once";
            CInstRef(original).RemoveFromModule();
            CInstRef(original).Delete();
            continue;
        }
        ASSERT_FALSE(copy.IsEmpty());
        EXPECT_EQ(copy.GetParent(), CInstRef(to));
        std::vector<CInstRef> made = {CInstRef(original), copy};
        CInstRef compared(original);
        CInstRef checkedCopy = copy;
        if (std::count(std::begin(compiledWhenRead), std::end(compiledWhenRead), id) > 0) {
            compared = copy;
            checkedCopy = copy.DuplicateInto(CInstRef(to));
            ASSERT_FALSE(checkedCopy.IsEmpty());
            made.push_back(checkedCopy);
        }
        // The grid position is the only part a copy may place elsewhere.
        checkedCopy.m_pInst->MoveTo(compared.m_pInst->m_gridX, compared.m_pInst->m_gridY, 1.0f);
        EXPECT_EQ(Saved(*checkedCopy.m_pInst), Saved(*compared.m_pInst));
        for (const CInstRef& ref : made) {
            ref.RemoveFromModule();
            ref.Delete();
        }
        ++checked;
    }
    EXPECT_GT(checked, 300);
}

} // namespace
