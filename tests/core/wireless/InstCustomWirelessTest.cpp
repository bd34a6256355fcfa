// The wireless searches of the module: who partners whom, and what an edit
// relinks.
#include "core/LinkingTestSupport.h"

namespace pf_test {
namespace {

using namespace pf::conn;

// Builds small trees of modules under m_top, fills them with wireless outputs and inputs, and
// compares the exact partner lists. Making a component links nothing here: the links come from
// Relink on an output, or from RelinkWirelessOf and RelinkWirelessOutputs on a module. An ordinary
// output searches the modules below its own, going deeper until a module has a matching output
// itself, while a module wireless output searches the siblings of its module. The collecting calls
// work the other way, from an input or a module up to the outputs that reach it. The vectors are
// compared in order, so the order of the search is checked too.
class InstCustomWirelessTest : public LinkingTest {};

// The search begins one level below the output's module, which is why the receiver in m_top is
// missing from the result. Neither sub nor deeper has an output "a", so the search passes through
// both, and a module's own inputs come before those of the modules nested in it.
TEST_F(InstCustomWirelessTest, InputsInTheOutputsOwnModuleAreNotPartnersThoseBelowAre)
{
    CInstWirelessOutput* output = Transmitter(m_top, "a");
    Receiver(m_top, "a");
    CInstCustom* sub = NewModule(m_top);
    CInstWirelessInput* below = Receiver(sub, "a");
    CInstCustom* deeper = NewModule(sub);
    CInstWirelessInput* deepest = Receiver(deeper, "a");

    output->Relink();
    EXPECT_EQ(PartnersOf(output), (std::vector<CInstWirelessInput*>{below, deepest}));
    EXPECT_EQ(OutputsOf(below), std::vector<CInstWirelessOutput*>{output});
}

TEST_F(InstCustomWirelessTest, CaptionsAndTypesMustMatchExactly)
{
    CInstWirelessOutput* output = Transmitter(m_top, "Gain");
    CInstCustom* sub = NewModule(m_top);
    // One near miss differs in case and the next in a trailing space, so captions are compared
    // without folding or trimming.
    Receiver(sub, "gain");
    Receiver(sub, "Gain ");
    CInstWirelessInput* typed = Receiver(sub, "Gain");
    // This input has the right caption, so the type is all that keeps it from matching, unlike the
    // one made next.
    typed->GetOutput(0)->SetType(Float);
    CInstWirelessInput* same = Receiver(sub, "Gain");

    output->Relink();
    EXPECT_EQ(PartnersOf(output), std::vector<CInstWirelessInput*>{same});
    EXPECT_TRUE(output->Matches(same));
    EXPECT_FALSE(output->Matches(typed));
    // Matches answers false for a null input; the cast gives the null the pointer type of an
    // input.
    EXPECT_FALSE(output->Matches(static_cast<CInstWirelessInput*>(nullptr)));
}

// The shield lies below sub, not around it. The input beside the inner output still belongs to the
// outer one, because an output does not reach into its own module, and whatever lies deeper goes
// to the inner output.
TEST_F(InstCustomWirelessTest, ASubModuleWithItsOwnOutputShieldsTheModulesBelowIt)
{
    CInstWirelessOutput* outer = Transmitter(m_top, "a");
    CInstCustom* sub = NewModule(m_top);
    CInstWirelessOutput* inner = Transmitter(sub, "a");
    CInstWirelessInput* inSub = Receiver(sub, "a");
    CInstCustom* subSub = NewModule(sub);
    CInstWirelessInput* inSubSub = Receiver(subSub, "a");

    outer->Relink();
    inner->Relink();
    EXPECT_EQ(PartnersOf(outer), std::vector<CInstWirelessInput*>{inSub});
    EXPECT_EQ(PartnersOf(inner), std::vector<CInstWirelessInput*>{inSubSub});
}

// The search of such a transmitter starts among the modules next to its own. The receivers in a
// and in m_top have the right caption but are passed over, which leaves the one in b.
TEST_F(InstCustomWirelessTest, AModuleWirelessOutputReachesItsSiblingsNotItsOwnModule)
{
    CInstCustom* a = NewModule(m_top);
    CInstWirelessOutput* transmitter = Transmitter(a, "m", 419);
    Receiver(a, "m");
    Receiver(m_top, "m");
    CInstCustom* b = NewModule(m_top);
    CInstWirelessInput* inB = Receiver(b, "m");

    transmitter->Relink();
    EXPECT_TRUE(transmitter->IsModuleWirelessOutput());
    EXPECT_EQ(PartnersOf(transmitter), std::vector<CInstWirelessInput*>{inB});
}

// On entering x the outer output finds that the child t has a matching transmitter. It then takes
// the input in t, which the transmitter cannot reach itself, and leaves y, a sibling of t, to the
// transmitter. Each input ends with one output: inX and inT with outer, inY with the transmitter.
TEST_F(InstCustomWirelessTest, AnInnerTransmitterModuleLeadsTheSearchOnlyIntoItself)
{
    // x holds an input, a transmitter module t (with an input) and a plain
    // module y (with an input).
    CInstWirelessOutput* outer = Transmitter(m_top, "a");
    CInstCustom* x = NewModule(m_top);
    CInstWirelessInput* inX = Receiver(x, "a");
    CInstCustom* t = NewModule(x);
    CInstWirelessOutput* transmitter = Transmitter(t, "a", 419);
    CInstWirelessInput* inT = Receiver(t, "a");
    CInstCustom* y = NewModule(x);
    CInstWirelessInput* inY = Receiver(y, "a");

    outer->Relink();
    transmitter->Relink();
    EXPECT_EQ(PartnersOf(outer), (std::vector<CInstWirelessInput*>{inX, inT}));
    EXPECT_EQ(PartnersOf(transmitter), std::vector<CInstWirelessInput*>{inY});
}

TEST_F(InstCustomWirelessTest, TheSearchEntersTheBuiltInModulesOfValueBoxes)
{
    CInstWirelessOutput* output = Transmitter(m_top, "a");
    // This module has no parent and is not in the content of m_top, so m_pBuiltIn of the value box
    // is the one way the search can reach it.
    CInstCustom control(&m_synth, nullptr, GetSymbol(1), 0, 0);
    CInstWirelessInput* inControl = Receiver(&control, "a");
    MakeAs<StubInst>(m_top, kValueBoxId)->m_pBuiltIn = &control;

    output->Relink();
    EXPECT_EQ(PartnersOf(output), std::vector<CInstWirelessInput*>{inControl});
    // The module is a local that ends with the test body, before the fixture does, so the link is
    // cut while both of its ends still exist.
    output->DetachPartners();
}

TEST_F(InstCustomWirelessTest, AnOutputOutsideAnyModuleFindsNoPartners)
{
    // With a null parent there is no module to search, and Relink leaves the partner list empty.
    CInstWirelessOutput loose(&m_synth, nullptr, GetSymbol(401), 0, 0);
    loose.Relink();
    EXPECT_EQ(loose.GetPartnerCount(), 0);
}

// ---------------------------------------------------------------------------
// The switched-on sub-graphs of a module take part in the searches. Their
// wireless components are View, and so are their partners here.

class SubGraphWirelessTest : public InstCustomWirelessTest {
protected:
    CInstWirelessOutput* ViewTransmitter(CInstCustom* module, const char* caption)
    {
        CInstWirelessOutput* output = Transmitter(module, caption);
        output->GetInput(0)->SetType(pf::conn::View);
        return output;
    }
    CInstWirelessInput* ViewReceiver(CInstCustom* module, const char* caption)
    {
        CInstWirelessInput* input = Receiver(module, caption);
        input->GetOutput(0)->SetType(pf::conn::View);
        return input;
    }
};

TEST_F(SubGraphWirelessTest, AFrontPanelInputIsAPartnerAndShieldsTheModulesBelow)
{
    CInstWirelessOutput* outer = ViewTransmitter(m_top, "v");
    CInstCustom* sub = NewModule(m_top);
    // The sub-graph's components have the module as parent but stand
    // outside its content.
    sub->CreateFrontPanelGraph();
    CInstWirelessInput& panelInput = *sub->GetFrontPanelGraphWirelessIn();
    panelInput.m_caption = "v";
    CInstWirelessInput* inSub = ViewReceiver(sub, "v");
    CInstCustom* subSub = NewModule(sub);
    ViewReceiver(subSub, "v");

    outer->Relink();
    // The panel input is listed before the ordinary input of the same module. The receiver in
    // subSub is absent although the test gave sub no output "v": the matching panel input is
    // enough to stop the search there.
    EXPECT_EQ(PartnersOf(outer), (std::vector<CInstWirelessInput*>{&panelInput, inSub}));

    outer->DetachPartners();
    std::vector<CInstWirelessInput*> unlinked;
    sub->CollectUnlinkedWirelessInputs(unlinked);
    // With outer detached, the three are inSub, the receiver in subSub and the panel input. Here
    // the panel input comes last, the reverse of its place among the partners.
    ASSERT_EQ(unlinked.size(), 3u);
    EXPECT_EQ(unlinked.back(), &panelInput);
}

TEST_F(SubGraphWirelessTest, SubGraphOutputsShieldAndComeFirstAmongTheOutputsAbove)
{
    CInstWirelessOutput* outer = ViewTransmitter(m_top, "Properties");
    CInstCustom* sub = NewModule(m_top);
    sub->CreateFrontPanelGraph();
    sub->CreatePropertiesGraph();
    CInstWirelessOutput& panelOutput = *sub->GetFrontPanelGraphWirelessOut();
    // The properties output has this caption from its creation, as the assertion below confirms,
    // so the panel output is renamed to make both match.
    panelOutput.m_caption = "Properties";
    CInstWirelessOutput& propertiesOutput = *sub->GetPropertiesGraphWirelessOut();
    ASSERT_EQ(propertiesOutput.m_caption, "Properties");
    CInstCustom* subSub = NewModule(sub);
    CInstWirelessInput* deep = ViewReceiver(subSub, "Properties");

    // Asked before the ordinary output is added to sub, so the answer can come from the sub-graphs
    // alone. For the same reason the relink that follows leaves outer without the input in subSub.
    EXPECT_TRUE(sub->HasMatchingWirelessOutput(outer));
    outer->Relink();
    EXPECT_EQ(outer->GetPartnerCount(), 0);

    CInstWirelessOutput* plain = ViewTransmitter(sub, "Properties");

    std::vector<CInstWirelessOutput*> above;
    // Called on sub, the parent of the module that holds the input, since an output does not serve
    // its own module. The matching output in m_top is not listed because sub already has some.
    sub->CollectOutputsReaching(deep, above);
    EXPECT_EQ(above,
              (std::vector<CInstWirelessOutput*>{&propertiesOutput, &panelOutput, plain}));

    sub->RelinkWirelessOutputs();
    EXPECT_EQ(PartnersOf(&panelOutput), std::vector<CInstWirelessInput*>{deep});
    EXPECT_EQ(PartnersOf(&propertiesOutput), std::vector<CInstWirelessInput*>{deep});
}

// ---------------------------------------------------------------------------
// Relinking what an edit touched

TEST_F(InstCustomWirelessTest, ANewInputIsFoundByTheOutputsThatReachIt)
{
    CInstWirelessOutput* output = Transmitter(m_top, "a");
    CInstCustom* sub = NewModule(m_top);
    output->Relink();
    ASSERT_EQ(output->GetPartnerCount(), 0);

    CInstWirelessInput* added = Receiver(sub, "a");
    // Given an input, the call works backwards: it finds the outputs that reach it and relinks
    // those. The test does not call Relink on the output again.
    sub->RelinkWirelessOf(added);
    EXPECT_EQ(PartnersOf(output), std::vector<CInstWirelessInput*>{added});
    EXPECT_EQ(OutputsOf(added), std::vector<CInstWirelessOutput*>{output});
}

TEST_F(InstCustomWirelessTest, ANewOutputTakesOverTheInputsItNowShields)
{
    CInstWirelessOutput* outer = Transmitter(m_top, "a");
    CInstCustom* sub = NewModule(m_top);
    CInstWirelessInput* inSub = Receiver(sub, "a");
    CInstCustom* subSub = NewModule(sub);
    CInstWirelessInput* inSubSub = Receiver(subSub, "a");
    outer->Relink();
    ASSERT_EQ(outer->GetPartnerCount(), 2);

    CInstWirelessOutput* inner = Transmitter(sub, "a");
    // Given an output, the call also has to deal with the one above, which now reaches less. The
    // input in subSub moves from outer to inner and must drop outer from its own list, while the
    // input in sub stays where it was.
    sub->RelinkWirelessOf(inner);
    EXPECT_EQ(PartnersOf(outer), std::vector<CInstWirelessInput*>{inSub});
    EXPECT_EQ(PartnersOf(inner), std::vector<CInstWirelessInput*>{inSubSub});
    EXPECT_EQ(OutputsOf(inSubSub), std::vector<CInstWirelessOutput*>{inner});
}

TEST_F(InstCustomWirelessTest, APlacedModuleLinksItsInputsAndItsTransmitters)
{
    CInstWirelessOutput* outer = Transmitter(m_top, "a");
    outer->Relink();

    // A module arrives (pasted) with an input and a transmitter of its own.
    CInstCustom* arrived = NewModule(m_top);
    CInstWirelessInput* inArrived = Receiver(arrived, "a");
    CInstWirelessOutput* transmitter = Transmitter(arrived, "b", 419);
    CInstCustom* sibling = NewModule(m_top);
    CInstWirelessInput* inSibling = Receiver(sibling, "b");

    std::vector<CInstWirelessInput*> unlinked;
    arrived->CollectUnlinkedWirelessInputs(unlinked);
    EXPECT_EQ(unlinked, std::vector<CInstWirelessInput*>{inArrived});

    // One call on the parent of the arrived module covers both directions: the output above finds
    // the module's input, and the module's transmitter finds the input in the sibling.
    m_top->RelinkWirelessOf(arrived);
    EXPECT_EQ(PartnersOf(outer), std::vector<CInstWirelessInput*>{inArrived});
    EXPECT_EQ(PartnersOf(transmitter), std::vector<CInstWirelessInput*>{inSibling});
    EXPECT_TRUE(arrived->HasModuleWirelessOutput());
    EXPECT_FALSE(sibling->HasModuleWirelessOutput());
}

TEST_F(InstCustomWirelessTest, OutputsAboveAreTakenFromTheNearestLevelThatHasAny)
{
    CInstWirelessOutput* top = Transmitter(m_top, "a");
    CInstCustom* mid = NewModule(m_top);
    CInstCustom* low = NewModule(mid);
    CInstWirelessInput* input = Receiver(low, "a");

    std::vector<CInstWirelessOutput*> found;
    // The climb starts at mid, finds no match there and goes on to m_top.
    mid->CollectOutputsReaching(input, found);
    EXPECT_EQ(found, std::vector<CInstWirelessOutput*>{top});

    CInstCustom* transmitterModule = NewModule(mid);
    CInstWirelessOutput* transmitter = Transmitter(transmitterModule, "a", 419);
    found.clear();
    // Now the level of mid has a transmitter, so the climb ends there and the output in m_top is
    // no longer listed.
    mid->CollectOutputsReaching(input, found);
    EXPECT_EQ(found, std::vector<CInstWirelessOutput*>{transmitter});
    found.clear();
    // Asked about an output, the call lists that output itself, since it stands at the level where
    // the climb begins.
    mid->CollectOutputsAbove(transmitter, found);
    EXPECT_EQ(found, std::vector<CInstWirelessOutput*>{transmitter});
}

TEST_F(InstCustomWirelessTest, RelinkingAModuleRelinksEveryOutputInside)
{
    CInstCustom* sub = NewModule(m_top);
    CInstWirelessOutput* first = Transmitter(sub, "a");
    CInstCustom* subSub = NewModule(sub);
    CInstWirelessOutput* second = Transmitter(subSub, "b");
    CInstCustom* deepest = NewModule(subSub);
    CInstWirelessInput* a = Receiver(deepest, "a");
    CInstWirelessInput* b = Receiver(deepest, "b");

    // The module it is called on has no outputs of its own, so the call must descend through sub
    // and subSub. The output "b" in subSub does not hold back the search for "a", because a shield
    // needs a match.
    m_top->RelinkWirelessOutputs();
    EXPECT_EQ(PartnersOf(first), std::vector<CInstWirelessInput*>{a});
    EXPECT_EQ(PartnersOf(second), std::vector<CInstWirelessInput*>{b});
}

} // namespace
} // namespace pf_test
