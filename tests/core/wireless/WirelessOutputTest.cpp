// The wireless output: its place in the engine's lists, its partner list,
// the pushes it passes on, its type adaptation and its record.
#include "core/LinkingTestSupport.h"

namespace pf_test {
namespace {

using namespace pf::conn;

// These tests build small module trees of wireless outputs and inputs, call the output directly
// and check what reaches its partners and the engine. The two helper methods create receivers in
// modules below the output and then call Relink, which fills the partner list. Each probe behind a
// receiver records the calls that arrive through it, so a test can tell which partners were
// reached, how often and in what order. Many pushes carry a number as first argument that marks
// one pass through the network, and the tests repeat or change it to show when a push is taken
// again.
class WirelessOutputTest : public LinkingTest {
protected:
    // An output in the top module with `count` partners in a sub-module,
    // each feeding a probe (named p0, p1 ...) through a Template input.
    CInstWirelessOutput* WithPartners(int count, const char* caption = "w")
    {
        CInstWirelessOutput* output = Transmitter(m_top, caption);
        CInstCustom* sub = NewModule(m_top);
        for (int i = 0; i < count; ++i) {
            CInstWirelessInput* input = Receiver(sub, caption);
            const std::string name = "p" + std::to_string(i);
            Probe* probe = MakeNamed(sub, kFreeSinkId, name.c_str());
            Connect(sub, input, 0, probe, 0);
            m_probes.push_back(probe);
        }
        // All receivers and their probes exist by now, so this one call pairs the output with
        // every one of them.
        output->Relink();
        for (Probe* probe : m_probes) {
            probe->m_triggers.clear(); // the new links' own notices
            probe->m_linkChanged.clear();
        }
        return output;
    }
    // Three View partners in three sub-modules, with the order numbers given.
    CInstWirelessOutput* ViewOutputWithOrders(const std::vector<short>& orders)
    {
        CInstWirelessOutput* output = Transmitter(m_top, "view");
        // The type has to be View before Relink runs, because the partner list is sorted by order
        // number only for View outputs.
        output->SetInType(0, View);
        for (short order : orders) {
            CInstWirelessInput* input = Receiver(NewModule(m_top), "view");
            input->GetOutput(0)->SetType(View);
            input->m_order = order;
            m_inputs.push_back(input);
        }
        output->Relink();
        return output;
    }
    // Reads the numbers in partner list order, not in creation order, so a result of 0, 1, 2 means
    // that numbers and list positions agree.
    static std::vector<short> Orders(CInstWirelessOutput* output)
    {
        std::vector<short> orders;
        for (CInstWirelessInput* input : PartnersOf(output))
            orders.push_back(input->m_order);
        return orders;
    }

    // Both vectors keep creation order, which the partner list may not share. The test framework
    // builds a new fixture for each test, so they start empty.
    std::vector<Probe*> m_probes;
    std::vector<CInstWirelessInput*> m_inputs;
};

TEST_F(WirelessOutputTest, OutputsJoinAndLeaveTheEnginesLists)
{
    // The engine may already hold instances from the fixture, so the test compares against this
    // count instead of a fixed number.
    const size_t registered = m_synth.GetRegisteredInsts().size();
    CInstWirelessOutput* first = Transmitter(m_top, "a");
    CInstWirelessOutput* second = Transmitter(m_top, "a", 419);
    EXPECT_EQ(m_synth.GetWirelessOutputs(), (CInstPtrArray{first, second}));
    EXPECT_EQ(m_synth.GetRegisteredInsts().size(), registered + 2);

    // The second call must change nothing: the output is already off the list, and the other
    // output has to stay on it.
    first->OnUnlinked();
    first->OnUnlinked();
    EXPECT_EQ(m_synth.GetWirelessOutputs(), CInstPtrArray{second});
    // Switching back on appends at the end, so the first output now stands behind the second.
    // Registration is separate and does not change with these calls.
    first->OnRelinked();
    first->OnRelinked();
    EXPECT_EQ(m_synth.GetWirelessOutputs(), (CInstPtrArray{second, first}))
        << "switched on once, listed once";
    EXPECT_EQ(m_synth.GetRegisteredInsts().size(), registered + 2);

    // Detaching from the module also takes the output off the wireless list, and reattaching puts
    // it back at the end.
    m_top->GetContent()->DetachInst(second);
    EXPECT_EQ(m_synth.GetWirelessOutputs(), CInstPtrArray{first});
    m_top->GetContent()->ReattachInst(second);
    EXPECT_EQ(m_synth.GetWirelessOutputs(), (CInstPtrArray{first, second}));
}

TEST_F(WirelessOutputTest, NamesAndAnswersOfTheTwoKinds)
{
    CInstWirelessOutput* plain = Transmitter(m_top, "a");
    CInstWirelessOutput* module = Transmitter(m_top, "a", 419);
    EXPECT_EQ(std::string(plain->GetTypeName()), "Wireless Output");
    EXPECT_EQ(std::string(module->GetTypeName()), "Module Wireless Output");
    // The help texts are compared character by character, so any change of wording in the
    // component must be made here too.
    EXPECT_EQ(std::string(plain->GetHelpText()),
              "Wireless link output connector. This automatically creates a wireless link "
              "between itself and matching wirelss inputs below it in the module hierarchy");
    EXPECT_EQ(std::string(module->GetHelpText()),
              "Makes the parent module into a wireless transmitter. This automatically creates "
              "a wireless link between the parent module and matching wirelss inputs below the "
              "parent module it in the module hierarchy");
    EXPECT_TRUE(plain->IsWirelessOutput());
    // This holds for both kinds, so it cannot tell them apart; IsModuleWirelessOutput is the
    // question to which the plain kind answers no.
    EXPECT_TRUE(plain->IsModuleOutput(0));
    EXPECT_TRUE(module->IsModuleOutput(0));
    EXPECT_FALSE(plain->IsModuleWirelessOutput());
}

TEST_F(WirelessOutputTest, PartnerListOperations)
{
    CInstWirelessOutput* output = Transmitter(m_top, "a");
    CInstCustom* sub = NewModule(m_top);
    CInstWirelessInput* a = Receiver(sub, "a");
    CInstWirelessInput* b = Receiver(sub, "a");
    CInstWirelessInput* c = Receiver(sub, "a");
    CInstWirelessInput* other = Receiver(sub, "b");

    EXPECT_TRUE(output->AddPartner(a));
    // The captions differ, "b" against "a", so the partner is refused and the list still holds one
    // entry.
    EXPECT_FALSE(output->AddPartner(other));
    // Positions are clamped to the list. From {a}, position -3 puts b in front, giving {b, a}, and
    // position 7 puts c at the end, giving {b, a, c}. The next two calls add nothing: a is already
    // listed and the other input has the wrong caption.
    output->InsertPartner(b, -3);
    output->InsertPartner(c, 7);
    output->InsertPartner(a, 0);
    output->InsertPartner(other, 0);
    EXPECT_EQ(PartnersOf(output), (std::vector<CInstWirelessInput*>{b, a, c}));

    output->RemovePartner(a);
    EXPECT_EQ(PartnersOf(output), (std::vector<CInstWirelessInput*>{b, c}));

    // The link is entered on the inputs' side as well, so the zero counts below show that
    // DetachPartners clears both ends.
    b->AddOutput(output);
    c->AddOutput(output);
    output->DetachPartners();
    EXPECT_EQ(output->GetPartnerCount(), 0);
    EXPECT_EQ(b->GetPartnerCount(), 0);
    EXPECT_EQ(c->GetPartnerCount(), 0);
}

TEST_F(WirelessOutputTest, ViewPartnersAreOrderedByTheirOrderNumbersAndRenumbered)
{
    // Sorted by number, 2, 5, 9 are the inputs with index 1, 0 and 2. Relink then renumbers them
    // 0, 1, 2 by position, which makes the input that had 2 the first.
    CInstWirelessOutput* output = ViewOutputWithOrders({5, 2, 9});
    EXPECT_EQ(PartnersOf(output),
              (std::vector<CInstWirelessInput*>{m_inputs[1], m_inputs[0], m_inputs[2]}));
    EXPECT_EQ(Orders(output), (std::vector<short>{0, 1, 2}));
    EXPECT_TRUE(m_inputs[1]->IsFirstInOrder());
}

TEST_F(WirelessOutputTest, OrderNumbersOfOtherTypesAreLeftAlone)
{
    CInstWirelessOutput* output = Transmitter(m_top, "a");
    CInstWirelessInput* first = Receiver(NewModule(m_top), "a");
    first->m_order = 5;
    CInstWirelessInput* second = Receiver(NewModule(m_top), "a");
    second->m_order = 2;
    // No View type is set here, so Relink neither sorts nor renumbers. Sorting would have put the
    // input with 2 before the one with 5.
    output->Relink();
    EXPECT_EQ(PartnersOf(output), (std::vector<CInstWirelessInput*>{first, second}));
    EXPECT_EQ(Orders(output), (std::vector<short>{5, 2}));
}

TEST_F(WirelessOutputTest, MovePartnerRestacksViewPartners)
{
    CInstWirelessOutput* output = ViewOutputWithOrders({0, 1, 2});
    CInstWirelessInput* a = m_inputs[0];
    CInstWirelessInput* b = m_inputs[1];
    CInstWirelessInput* c = m_inputs[2];

    // The index is the place in the finished list: {a, b, c} becomes {a, c, b}, and the numbers
    // are dealt out again so that b now has 2.
    output->MovePartner(b, 2);
    EXPECT_EQ(PartnersOf(output), (std::vector<CInstWirelessInput*>{a, c, b}));
    EXPECT_EQ(Orders(output), (std::vector<short>{0, 1, 2}));
    EXPECT_TRUE(output->IsLastPartner(b));
    EXPECT_FALSE(output->IsLastPartner(c));

    // With three partners the valid indexes are 0 to 2, so 3 and -1 are ignored, and 0 is where
    // this partner already stands.
    output->MovePartner(a, 3);
    output->MovePartner(a, -1);
    output->MovePartner(a, 0);
    EXPECT_EQ(PartnersOf(output), (std::vector<CInstWirelessInput*>{a, c, b})) << "no moves";

    output->MovePartner(b, 0);
    EXPECT_EQ(PartnersOf(output), (std::vector<CInstWirelessInput*>{b, a, c}));
}

TEST_F(WirelessOutputTest, MovePartnerNeedsTwoPartnersAndIsLastPartnerOfAnEmptyList)
{
    CInstWirelessOutput* output = ViewOutputWithOrders({0});
    output->MovePartner(m_inputs[0], 0);
    EXPECT_EQ(output->GetPartnerCount(), 1);
    output->DetachPartners();
    // The answer fits a comparison of the input's order number with the partner count minus one.
    // With no partners that is -1, so only the input set to -1 below counts as last.
    EXPECT_FALSE(output->IsLastPartner(m_inputs[0]));
    m_inputs[0]->m_order = -1;
    EXPECT_TRUE(output->IsLastPartner(m_inputs[0]));
}

TEST_F(WirelessOutputTest, PushesGoDownEveryPartnersLinks)
{
    CInstWirelessOutput* output = WithPartners(2);
    output->L2R_TriggerId(77, 0);
    EXPECT_EQ(m_probes[0]->m_triggers, std::vector<int>{77});
    EXPECT_EQ(m_probes[1]->m_triggers, std::vector<int>{77});

    // Painting goes through the partners first to last, so a later partner paints over an earlier
    // one. The mouse takes the opposite direction.
    output->L2R_Paint(5, nullptr, 0, 0, 8, 0, nullptr, nullptr);
    EXPECT_EQ(ProbeLog(), (std::vector<std::string>{"p0:paint", "p1:paint"}));
}

TEST_F(WirelessOutputTest, MouseAndCursorGoToThePartnersLastFirst)
{
    CInstWirelessOutput* output = WithPartners(2);
    CMouseEvent event;
    output->L2R_MouseEvent(1, &event, 0);
    EXPECT_EQ(ProbeLog(), (std::vector<std::string>{"p1:mouse", "p0:mouse"}));

    // -1 stands for no cursor, and the output returns it when no partner offers one.
    EXPECT_EQ(output->L2R_GetMouseCursor(2, 0, 1, 1), -1);
    m_probes[0]->m_cursor = 5;
    m_probes[1]->m_cursor = 7;
    // The last partner is asked first, so its 7 wins over the 5. Once it answers -1, the search
    // goes on to the first partner and finds 5.
    EXPECT_EQ(output->L2R_GetMouseCursor(3, 0, 1, 1), 7);
    m_probes[1]->m_cursor = -1;
    EXPECT_EQ(output->L2R_GetMouseCursor(4, 0, 1, 1), 5);
}

TEST_F(WirelessOutputTest, HitTestsStopAtTheFirstPartnerThatAnswers)
{
    CInstWirelessOutput* output = WithPartners(2);
    EXPECT_FALSE(output->L2R_HitTest(0, 1, 1, 1, 0));
    // The failed hit test asked the partners too, so its entries must go before the log can show
    // where the next one stops.
    ProbeLog().clear();
    m_probes[0]->m_hit = true;
    EXPECT_TRUE(output->L2R_HitTest(0, 2, 1, 1, 0));
    // Hit tests run first to last, and p1 is missing from the log because p0 has already answered.
    EXPECT_EQ(ProbeLog(), std::vector<std::string>{"p0:hit"});
    EXPECT_EQ(output->L2R_GetRule(3, 0), nullptr);
}

TEST_F(WirelessOutputTest, AfterLoadNoRedrawFiresEveryPartnerOnceWithRedrawsSuspended)
{
    CInstWirelessOutput* output = WithPartners(2);
    output->AfterLoadNoRedraw();
    // These are assertions that end the test, since the lines below index the first element and
    // would read past an empty vector.
    ASSERT_EQ(m_probes[0]->m_triggers.size(), 1u);
    ASSERT_EQ(m_probes[1]->m_triggers.size(), 1u);
    // Both partners get the same number, so the whole pass counts as one trigger. The depth of 1
    // was noted by the probe during the trigger, and the suspension is back at 0 afterwards.
    EXPECT_EQ(m_probes[0]->m_triggers[0], m_probes[1]->m_triggers[0]);
    EXPECT_EQ(m_probes[0]->m_redrawDepthAtTrigger, 1);
    EXPECT_EQ(m_synth.GetRedrawSuspension(), 0);
}

TEST_F(WirelessOutputTest, TheWirelessOutputCollectionTakesEachOutputOncePerStamp)
{
    CInstWirelessOutput* output = Transmitter(m_top, "a");
    CInstPtrArray list;
    // Number 10 adds the output once and its repeat is skipped; 11 is a new pass and adds it
    // again. The list itself is not searched for duplicates, hence two equal entries.
    output->L2R_GetWirelessOuts(10, &list, 0);
    output->L2R_GetWirelessOuts(10, &list, 0);
    output->L2R_GetWirelessOuts(11, &list, 0);
    EXPECT_EQ(list, (CInstPtrArray{output, output}));
}

TEST_F(WirelessOutputTest, AnOutputFedByAPropertiesGuiIsCaptionedProperties)
{
    CInstBase* gui = Make(m_top, kPropertiesGuiId);
    CInstWirelessOutput* unnamed = Transmitter(m_top, "");
    CInstWirelessOutput* named = Transmitter(m_top, "Mine");
    Connect(m_top, gui, 0, unnamed, 0);
    // A caption set beforehand survives the connection to the same source.
    Connect(m_top, gui, 0, named, 0);
    EXPECT_EQ(std::string(unnamed->m_caption), "Properties");
    EXPECT_EQ(std::string(named->m_caption), "Mine");
    EXPECT_EQ(unnamed->GetInput(0)->GetType(), View) << "the input took its source's type";

    CInstWirelessOutput* fromFloat = Transmitter(m_top, "");
    // Connecting a Float source does not bring the Properties caption, so the kind of source
    // decides.
    Connect(m_top, MakeNamed(m_top, kFloatSourceId, "f"), 0, fromFloat, 0);
    EXPECT_EQ(std::string(fromFloat->m_caption), "");
}

TEST_F(WirelessOutputTest, AnAdaptiveInputWithoutLinksGoesBackToTemplate)
{
    Probe* source = nullptr;
    CInstWirelessOutput* output = FedTransmitter(m_top, "a", kFloatSourceId, &source);
    EXPECT_EQ(output->GetInput(0)->GetType(), Float);
    EXPECT_TRUE(output->IsInAdaptive(0));
    // This removes the only link, and with nothing left to take a type from, the input returns to
    // Template.
    Disconnect(output->GetInput(0)->GetLink(0));
    EXPECT_EQ(output->GetInput(0)->GetType(), Template);

    output->SetInType(0, Float);
    EXPECT_EQ(output->m_typeFlags, 1);
    EXPECT_FALSE(output->IsInAdaptive(0));
    // The input has no links at this point either, but flag 1 marks its type as chosen, so the
    // notice does not reset it.
    output->OnInLinkChanged(0);
    EXPECT_EQ(output->GetInput(0)->GetType(), Float) << "a fixed type stays";
}

TEST_F(WirelessOutputTest, AFixedPolyOutputPushesItsTypeUpstreamOncePerStamp)
{
    Probe* source = nullptr;
    CInstWirelessOutput* output = FedTransmitter(m_top, "a", kMonoSourceId, &source);
    output->SetInType(0, Poly);
    EXPECT_TRUE(output->IsFixedStream());
    ASSERT_EQ(source->m_typesPushed, std::vector<int>{Poly}) << "the setting itself";

    // The first call pushes Poly upstream and the repeat with 500 is ignored, which makes two
    // entries with the one from SetInType. The new number 501 adds the third.
    output->L2R_LinkChanged(500, 0);
    output->L2R_LinkChanged(500, 0);
    EXPECT_EQ(source->m_typesPushed, (std::vector<int>{Poly, Poly}));
    output->L2R_LinkChanged(501, 0);
    EXPECT_EQ(source->m_typesPushed, (std::vector<int>{Poly, Poly, Poly}));
}

TEST_F(WirelessOutputTest, SettingStreamFollowsStreamsAndRelinksThePartners)
{
    CInstWirelessOutput* output = WithPartners(1);
    // The flags read as sums: 3 is 1 + 2 and 5 is 1 + 4, where 1 is what a chosen type such as
    // Float sets alone. Choosing Template clears them all, which makes the input adaptive again.
    output->SetInType(0, Stream);
    EXPECT_EQ(output->m_typeFlags, 3);
    EXPECT_TRUE(output->FollowsStreams());
    EXPECT_TRUE(output->IsInAdapts(0));
    // WithPartners cleared the earlier notices, so this one comes from the change of type, which
    // relinks the partners.
    ASSERT_EQ(m_probes[0]->m_linkChanged.size(), 1u);

    output->SetInType(0, StreamBoolean);
    EXPECT_EQ(output->m_typeFlags, 5);
    EXPECT_TRUE(output->IsInStreamAdapts(0));

    output->SetInType(0, Template);
    EXPECT_EQ(output->m_typeFlags, 0);
}

TEST_F(WirelessOutputTest, TypesFromAPartnerAreTakenOnlyByStreamInputs)
{
    Probe* source = nullptr;
    CInstWirelessOutput* output = FedTransmitter(m_top, "a", kMonoSourceId, &source);
    EXPECT_EQ(output->GetInput(0)->GetType(), Mono);
    // The Mono was taken from the source and not chosen, so it may change, and the new type is
    // passed on to the source as well.
    output->R2L_SetInOutType(40, Poly, 0);
    EXPECT_EQ(output->GetInput(0)->GetType(), Poly) << "an adaptive Mono follows";
    EXPECT_EQ(source->m_typesPushed, std::vector<int>{Poly});

    CInstWirelessOutput* floats = FedTransmitter(m_top, "b", kFloatSourceId);
    floats->R2L_SetInOutType(41, Poly, 0);
    EXPECT_EQ(floats->GetInput(0)->GetType(), Float);

    // Choosing Mono sets the fixed flag, and that alone makes the difference to the first case.
    // Each push uses a new number, so a refusal cannot be put down to a repeated one.
    output->SetInType(0, Mono);
    output->R2L_SetInOutType(42, Poly, 0);
    EXPECT_EQ(output->GetInput(0)->GetType(), Mono) << "a fixed Mono does not";
}

TEST_F(WirelessOutputTest, ACopyGoesBackToWhatItsFlagsFollow)
{
    CInstWirelessOutput* adaptive = FedTransmitter(m_top, "a", kFloatSourceId);
    auto* copy = dynamic_cast<CInstWirelessOutput*>(adaptive->Duplicate(m_top));
    ASSERT_NE(copy, nullptr);
    // The copy has no source link, so the Float that the original took from its source does not
    // carry over.
    EXPECT_EQ(copy->GetInput(0)->GetType(), Template);
    EXPECT_EQ(std::string(copy->m_caption), "a");

    CInstWirelessOutput* stream = Transmitter(m_top, "s");
    stream->SetInType(0, Stream);
    auto* streamCopy = dynamic_cast<CInstWirelessOutput*>(stream->Duplicate(m_top));
    ASSERT_NE(streamCopy, nullptr);
    // Here the type was chosen and is held by the flags, so the copy keeps it without any link.
    EXPECT_EQ(streamCopy->GetInput(0)->GetType(), Stream);
    EXPECT_EQ(streamCopy->m_typeFlags, 3);
}

TEST_F(WirelessOutputTest, TheRecordKeepsTypeAndFlags)
{
    CInstWirelessOutput* output = Transmitter(m_top, "name");
    output->SetInType(0, StreamBoolean);
    auto* copy = dynamic_cast<CInstWirelessOutput*>(RoundTrip(output, m_top));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetInput(0)->GetType(), StreamBoolean);
    EXPECT_EQ(copy->m_typeFlags, 5);
    EXPECT_EQ(std::string(copy->m_caption), "name");

    // The third argument is the version the data is read as. Under 59 the stored 5 becomes 1, so
    // the extra stream bit is lost.
    auto* old = dynamic_cast<CInstWirelessOutput*>(RoundTrip(output, m_top, 59));
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->m_typeFlags, 1) << "before version 60 any flags read as fixed";
}

TEST_F(WirelessOutputTest, ATypeCodeOutOfRangeFailsTheLoad)
{
    CMemFile file;
    {
        // The block ends the storing archive before the loading one opens on the same file, and
        // Close writes out what is still buffered.
        CArchive out(&file, CArchive::store);
        out << int32_t(45) << BYTE(0);
        out.Close();
    }
    // Writing leaves the position at the end. Without this, loading would run into the end of the
    // file and could throw the same exception type, so the test would pass without checking the
    // type code.
    file.SeekToBegin();
    CArchive in(&file, CArchive::load);
    CInstWirelessOutput* output = Transmitter(m_top, "a");
    EXPECT_THROW(output->LoadData(in, 94), CArchiveException);
    // The failed load must leave the input's type as it was.
    EXPECT_EQ(output->GetInput(0)->GetType(), Template);
}

TEST_F(WirelessOutputTest, TheEngineWideRelinkHoldsTheEngineMutex)
{
    CInstWirelessOutput* first = Transmitter(m_top, "a");
    CInstWirelessOutput* second = Transmitter(m_top, "b");
    CInstCustom* sub = NewModule(m_top);
    CInstWirelessInput* a = Receiver(sub, "a");
    CInstWirelessInput* b = Receiver(sub, "b");
    Probe* watcher = MakeNamed(sub, kFloatSinkId, "watcher");
    // A stale partner that the relink must drop.
    first->AddPartner(Receiver(m_top, "a"));

    pf::RelinkEngineWireless(&m_synth);
    // The probe noted the lock state while the search ran, since a check after the call could only
    // see the mutex released.
    EXPECT_TRUE(watcher->m_engineLockedDuringSearch);
    EXPECT_FALSE(pf::EngineMutex().IsHeldByCurrentThread());
    EXPECT_EQ(PartnersOf(first), std::vector<CInstWirelessInput*>{a});
    EXPECT_EQ(PartnersOf(second), std::vector<CInstWirelessInput*>{b});
    // A null engine is allowed, and the check is simply that the call returns.
    pf::RelinkEngineWireless(nullptr);
}

TEST_F(WirelessOutputTest, APushThatComesBackRoundAWirelessLoopEnds)
{
    // The partner input sits in a module whose output feeds the wireless
    // output: relinks and type pushes run round the loop.
    CInstWirelessOutput* output = Transmitter(m_top, "loop");
    CInstCustom* sub = NewModule(m_top);
    CInstWirelessInput* input = Receiver(sub, "loop");
    CInstBase* moduleOutput = Make(sub, 139);
    Connect(sub, input, 0, moduleOutput, 0);
    // The module's connectors are arranged before the outer link below uses its output 0.
    sub->ArrangeConnectors();
    Connect(m_top, sub, 0, output, 0);
    // SetType changes the types directly and leaves the flags alone, so the output's input stays
    // free to follow the Mono pushed later.
    output->GetInput(0)->SetType(Stream);
    input->GetOutput(0)->SetType(Stream);
    output->Relink();
    ASSERT_EQ(output->GetPartnerCount(), 1);

    // The notice goes from the output to its partner, out through the module and back into the
    // output. It has to stop when it meets its own number again, or the call would never return.
    output->L2R_LinkChanged(900, 0);
    // The type push runs against the signal direction, from the partner back to the output, and
    // takes the new number 901 so that it is not mistaken for the previous pass.
    input->R2L_SetInOutType(901, Mono, 0);
    EXPECT_EQ(output->GetInput(0)->GetType(), Mono);
}

} // namespace
} // namespace pf_test
